// The machine's screen as the VGA colour text mode showed it: the cells drawn on a
// canvas from the 8x16 font, blinking at the VGA's rate, scaled to the window, with the
// rows also as text in the page (selectable, searchable, read by screen readers).

export const COLS = 80;
export const ROWS = 25;
export const CELL_W = 9;
export const CELL_H = 16;
export const WIDTH = COLS * CELL_W;
export const HEIGHT = ROWS * CELL_H;
// The VGA's 70 Hz text mode: the cursor changes phase every 8 frames, blinking text
// every 16.
const CURSOR_HALF_MS = 8000 / 70;
const TEXT_HALF_MS = 16000 / 70;
// The BIOS cursor of a 16-line font covers lines 13 and 14; the solid one all 16.
const CURSOR_LINES = { 1: [0, 15], 2: [13, 14] };
// The CRT showed the 720x400 mode on a 4:3 tube: each pixel 1.35 times as tall as wide.
const CRT_ASPECT = (WIDTH * 3) / 4 / HEIGHT;

// Device pixels per pixel for a width x height image in a room of device pixels: the
// largest whole number that fits, or below 1 the share that fits.
export function deviceScale(width, height, room) {
  const fits = Math.min(room.w / width, room.h / height);
  return fits >= 1 ? Math.floor(fits) : fits;
}

// The longest CSS length, at most `device` device pixels, that the browser's layout (in
// 64ths of a CSS pixel) holds exactly and that ends on a whole device pixel: where an
// image placed there starts, so that its edges are not blended with the page.
function onDevicePixel(device, ratio) {
  for (let n = Math.floor((device / ratio) * 64); n > 0; --n) {
    const d = (n / 64) * ratio;
    if (Math.abs(d - Math.round(d)) < 1e-3) return n / 64;
  }
  return 0;
}

// The cells redrawn, as one rectangle copied to the canvas.
class Dirty {
  constructor() {
    this.left = COLS;
    this.top = ROWS;
    this.right = -1;
    this.bottom = -1;
  }

  add(i) {
    const c = i % COLS;
    const r = (i / COLS) | 0;
    this.left = Math.min(this.left, c);
    this.right = Math.max(this.right, c);
    this.top = Math.min(this.top, r);
    this.bottom = Math.max(this.bottom, r);
  }

  put(ctx, image) {
    if (this.right < 0) return;
    ctx.putImageData(
      image,
      0,
      0,
      this.left * CELL_W,
      this.top * CELL_H,
      (this.right - this.left + 1) * CELL_W,
      (this.bottom - this.top + 1) * CELL_H,
    );
  }
}

export class Screen {
  // The page's elements: the canvas (in its box, with the text layer), the picture and
  // its box, the bar under the screen and the 4:3 check box.
  constructor({ canvas, textLayer, picture, pictureBox, bar, crtBox }) {
    Object.assign(this, { canvas, textLayer, picture, pictureBox, bar, crtBox });
    this.box = canvas.parentElement;
    this.scale = { device: 1, ratio: 1, x: 1, y: 1 };
    this.ctx = canvas.getContext('2d', { alpha: false });
    this.image = this.ctx.createImageData(WIDTH, HEIGHT);
    this.pixels = new Uint32Array(this.image.data.buffer);
    this.font = null; // 256 glyphs x 16 rows, bit 7 leftmost
    this.glyphText = null; // code page 437 byte -> the character it shows
    this.colours = new Uint32Array(16);
    this.video = new Uint8Array(COLS * ROWS * 2); // the rows as last presented
    this.cursor = { x: 1, y: 1, shape: 2 };
    this.frames = 0;
    this.heldPhase = null;
    this.shownText = '';
    this.blinkTimer = null;
    this.drawn = new Uint8Array(COLS * ROWS * 2);
    this.drawnCursor = -1;
    this.drawnPhase = { text: -1 };
    // A reader who asks the system for reduced motion gets a steady screen: blinking
    // text and the cursor shown all the time.
    this.steady = window.matchMedia('(prefers-reduced-motion: reduce)');
    // The room other parts of the page take beside or under the screen (the on-screen
    // keys), in CSS pixels, and who places them once the screen is placed.
    this.reserved = () => ({ w: 0, h: 0 });
    this.onFit = () => {};
  }

  // The glyph and colour tables: code page 437 as Unicode code points, the 16 colours
  // as RGB triples.
  setTables(cp437, palette) {
    this.glyphText = Array.from(cp437, (cp) =>
      cp === 0 || cp === 0xa0 ? ' ' : String.fromCodePoint(cp),
    );
    for (let i = 0; i < 16; ++i) {
      const [r, g, b] = [palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]];
      this.colours[i] = (0xff << 24) | (b << 16) | (g << 8) | r; // RGBA bytes, little-endian
    }
  }

  // Shows the cells and the cursor the program presented.
  present(cells, x, y, shape) {
    this.video.set(cells);
    this.cursor = { x, y, shape };
    this.draw(false);
    ++this.frames;
    this.updateText();
    this.scheduleBlink();
  }

  phases() {
    const held = this.heldPhase;
    if (this.steady.matches) return { text: held !== null ? held : 1, cursor: 1 };
    const now = performance.now();
    const text = held !== null ? held : Math.floor(now / TEXT_HALF_MS) % 2 === 0 ? 1 : 0;
    return { text, cursor: Math.floor(now / CURSOR_HALF_MS) % 2 === 0 ? 1 : 0 };
  }

  // Holds blinking text in one phase (1 shown, 0 hidden), or lets it blink (null).
  holdBlink(phase) {
    this.heldPhase = phase === null || phase === undefined ? null : phase ? 1 : 0;
    if (this.font) {
      this.draw(true);
      this.scheduleBlink();
    }
  }

  cursorVisible() {
    const c = this.cursor;
    return c.shape !== 0 && c.x >= 1 && c.x <= COLS && c.y >= 1 && c.y <= ROWS;
  }

  // Draws cell i into the image; true when any of its pixels changed. A blink that
  // changes nothing (the cursor in a cell whose colours are the same, a blinking space)
  // then costs the browser no frame.
  drawCell(i, phase) {
    const { video, colours, font, pixels, cursor } = this;
    const ch = video[i * 2];
    const attr = video[i * 2 + 1];
    const bg = colours[(attr >> 4) & 7];
    const shown = !(attr & 0x80) || phase.text === 1;
    const fg = colours[attr & 15];
    const col = i % COLS;
    const row = (i / COLS) | 0;
    const line = ch >= 0xc0 && ch <= 0xdf; // line drawing: the ninth column repeats the eighth
    let p = row * CELL_H * WIDTH + col * CELL_W;
    const glyph = ch * CELL_H;
    let from = 99;
    let to = -1;
    if (
      phase.cursor === 1 &&
      this.cursorVisible() &&
      cursor.x - 1 === col &&
      cursor.y - 1 === row
    ) {
      [from, to] = CURSOR_LINES[cursor.shape] || CURSOR_LINES[2];
    }
    let changed = 0;
    for (let y = 0; y < CELL_H; ++y, p += WIDTH) {
      const bar = y >= from && y <= to;
      const bits = shown ? font[glyph + y] : 0;
      for (let x = 0; x < CELL_W; ++x) {
        const lit = bar || (x < 8 ? bits & (0x80 >> x) : line && bits & 1);
        const v = lit ? fg : bg;
        changed |= pixels[p + x] ^ v;
        pixels[p + x] = v;
      }
    }
    return changed !== 0;
  }

  // Draws the cells that differ from the last drawing (all of them when `all`), and the
  // blinking ones when their phase changed.
  draw(all) {
    const { video, drawn } = this;
    const phase = this.phases();
    const dirty = new Dirty();
    const flip = phase.text !== this.drawnPhase.text;
    const cursorCell = this.cursorVisible() ? (this.cursor.y - 1) * COLS + this.cursor.x - 1 : -1;
    for (let i = 0; i < COLS * ROWS; ++i) {
      if (
        all ||
        video[i * 2] !== drawn[i * 2] ||
        video[i * 2 + 1] !== drawn[i * 2 + 1] ||
        (flip && video[i * 2 + 1] & 0x80) ||
        i === cursorCell ||
        i === this.drawnCursor
      ) {
        if (this.drawCell(i, phase) || all) dirty.add(i);
      }
    }
    dirty.put(this.ctx, this.image);
    drawn.set(video);
    this.drawnCursor = cursorCell;
    this.drawnPhase = phase;
  }

  // Whether the cursor's blink shows at all: in a cell whose two colours are the same,
  // or whose glyph already fills the bar's lines, it changes no pixel, and the page need
  // not wake for it.
  cursorBlinkShows() {
    if (!this.cursorVisible()) return false;
    const { video, colours, font, cursor } = this;
    const i = (cursor.y - 1) * COLS + cursor.x - 1;
    const ch = video[i * 2];
    const attr = video[i * 2 + 1];
    if (colours[attr & 15] === colours[(attr >> 4) & 7]) return false;
    if (attr & 0x80) return true; // its glyph blinks away under the bar
    const [from, to] = CURSOR_LINES[cursor.shape] || CURSOR_LINES[2];
    const line = ch >= 0xc0 && ch <= 0xdf;
    for (let y = from; y <= to; ++y) {
      const bits = font[ch * CELL_H + y];
      if (bits !== 0xff || !line) return true;
    }
    return false;
  }

  // Whether any cell's blink shows: one with bit 7 set, a glyph with pixels, and two
  // different colours. (Blinking spaces change nothing.)
  hasBlinkingText() {
    const { video, colours, font } = this;
    for (let i = 0; i < COLS * ROWS; ++i) {
      const attr = video[i * 2 + 1];
      if (!(attr & 0x80) || colours[attr & 15] === colours[(attr >> 4) & 7]) continue;
      const glyph = video[i * 2] * CELL_H;
      for (let y = 0; y < CELL_H; ++y) if (font[glyph + y]) return true;
    }
    return false;
  }

  // Follows the blink phases while anything blinks: the cursor's cell and the blinking
  // text redrawn when their phase changes. Each change costs the browser a frame, and
  // nothing else wakes the page while the program waits.
  blink() {
    this.blinkTimer = null;
    if (!this.font || document.hidden) return;
    const phase = this.phases();
    const blinking = this.heldPhase === null && this.hasBlinkingText();
    if (blinking && phase.text !== this.drawnPhase.text) this.draw(false);
    const cursorOn = this.cursorBlinkShows();
    if (cursorOn && phase.cursor !== this.drawnPhase.cursor) {
      const i = (this.cursor.y - 1) * COLS + this.cursor.x - 1;
      if (this.drawCell(i, phase)) {
        const d = new Dirty();
        d.add(i);
        d.put(this.ctx, this.image);
      }
      this.drawnPhase.cursor = phase.cursor;
    }
    if ((!cursorOn && !blinking) || this.steady.matches) return;
    const now = performance.now();
    const half = cursorOn ? CURSOR_HALF_MS : TEXT_HALF_MS; // the text's boundaries are the cursor's too
    this.blinkTimer = setTimeout(() => this.blink(), Math.ceil(half - (now % half)) + 1);
  }

  scheduleBlink() {
    if (this.blinkTimer !== null) clearTimeout(this.blinkTimer);
    this.blinkTimer = null;
    this.blink();
  }

  // The rows as text, each without the spaces that end it.
  text() {
    const lines = [];
    for (let r = 0; r < ROWS; ++r) {
      let s = '';
      for (let c = 0; c < COLS; ++c) s += this.glyphText[this.video[(r * COLS + c) * 2]];
      lines.push(s.replace(/\s+$/, ''));
    }
    return lines.join('\n');
  }

  updateText() {
    if (!this.glyphText) return;
    const text = this.text();
    if (text !== this.shownText) this.textLayer.textContent = this.shownText = text;
  }

  // The scale in device pixels: the largest whole number of them per VGA pixel with which
  // the screen fits the window, so that every VGA pixel is drawn as the same square of
  // device pixels whatever the browser's zoom or the system's scaling; in a window too
  // small even for 1:1 (a portrait phone), the scale at which all of it still shows.
  // With 4:3 the rows are stretched to the CRT's shape. The bar under the screen follows
  // it, scrolled to when the window has no room left for it.
  fit() {
    const { canvas, textLayer, box } = this;
    const ratio = window.devicePixelRatio || 1;
    const root = document.documentElement;
    const taken = this.reserved();
    const room = {
      w: (root.clientWidth - taken.w) * ratio,
      h: (root.clientHeight - taken.h) * ratio,
    };
    const aspect = this.crtBox.checked ? CRT_ASPECT : 1;
    const device = deviceScale(WIDTH, HEIGHT * aspect, room);
    const w = (WIDTH * device) / ratio;
    const h = (HEIGHT * device * aspect) / ratio;
    this.scale = { device, ratio, x: device / ratio, y: (device * aspect) / ratio };
    for (const e of [canvas, textLayer, box]) {
      e.style.width = w + 'px';
      e.style.height = h + 'px';
    }
    // Centred, its corner on a whole device pixel.
    const bar = this.bar.offsetHeight * ratio;
    box.style.marginLeft = onDevicePixel((room.w - w * ratio) / 2, ratio) + 'px';
    box.style.marginTop = onDevicePixel((room.h - h * ratio - bar) / 2, ratio) + 'px';
    const cellW = CELL_W * this.scale.x;
    const cellH = CELL_H * this.scale.y;
    const size = Math.max(1, Math.floor(cellH * 0.8));
    const probe = document.createElement('canvas').getContext('2d');
    probe.font = `${size}px ${getComputedStyle(textLayer).fontFamily}`;
    const advance = probe.measureText('MMMMMMMMMM').width / 10;
    textLayer.style.fontSize = size + 'px';
    textLayer.style.lineHeight = cellH + 'px';
    textLayer.style.letterSpacing = cellW - advance + 'px';
    if (!this.pictureBox.hidden) this.fitPicture();
    this.onFit();
  }

  // The canvas's place and scale in CSS pixels.
  geometry() {
    const r = this.canvas.getBoundingClientRect();
    return {
      scale_x: r.width / WIDTH,
      scale_y: r.height / HEIGHT,
      cell_w: CELL_W,
      cell_h: CELL_H,
      left: r.left,
      top: r.top,
      device_scale: this.scale.device,
      pixel_ratio: this.scale.ratio,
    };
  }

  // A picture in the viewer's graphics mode, over the whole window.
  showPicture(rgba, width, height) {
    const { picture } = this;
    picture.width = width;
    picture.height = height;
    picture
      .getContext('2d')
      .putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer), width, height), 0, 0);
    this.pictureBox.hidden = false;
    this.fitPicture();
  }

  // A text screen of the viewer's own over the whole window, as the picture is: the
  // lines of `text` (CR LF between them) grey on black from the top left, in the font.
  showMessage(text) {
    const cells = new Uint8Array(COLS * ROWS * 2);
    for (let i = 1; i < cells.length; i += 2) cells[i] = 0x07;
    let x = 0;
    let y = 0;
    for (const c of text) {
      if (c === '\r') x = 0;
      else if (c === '\n') ++y;
      else {
        if (x === COLS) [x, y] = [0, y + 1];
        if (y < ROWS) cells[(y * COLS + x) * 2] = c.charCodeAt(0) < 0x7f ? c.charCodeAt(0) : 0x3f;
        ++x;
      }
    }
    const image = new ImageData(WIDTH, HEIGHT);
    const px = new Uint32Array(image.data.buffer);
    for (let i = 0; i < COLS * ROWS; ++i) {
      const glyph = cells[i * 2] * CELL_H;
      const origin = ((i / COLS) | 0) * CELL_H * WIDTH + (i % COLS) * CELL_W;
      for (let row = 0; row < CELL_H; ++row) {
        const bits = this.font[glyph + row];
        for (let col = 0; col < CELL_W; ++col) {
          const lit = col < 8 && bits & (0x80 >> col);
          px[origin + row * WIDTH + col] = this.colours[lit ? 7 : 0];
        }
      }
    }
    this.picture.setAttribute('aria-label', text.replace(/\s+/g, ' '));
    this.showPicture(new Uint8Array(image.data.buffer), WIDTH, HEIGHT);
  }

  hidePicture() {
    this.picture.setAttribute('aria-label', 'Picture');
    this.pictureBox.hidden = true;
  }

  // The picture, like the screen, in whole device pixels per pixel where it fits.
  fitPicture() {
    const { picture } = this;
    const ratio = window.devicePixelRatio || 1;
    const room = { w: window.innerWidth * ratio, h: window.innerHeight * ratio };
    const device = deviceScale(picture.width, picture.height, room);
    const w = picture.width * device;
    const h = picture.height * device;
    picture.style.width = w / ratio + 'px';
    picture.style.height = h / ratio + 'px';
    picture.style.left = onDevicePixel((room.w - w) / 2, ratio) + 'px';
    picture.style.top = onDevicePixel((room.h - h) / 2, ratio) + 'px';
  }
}
