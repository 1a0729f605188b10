// The machine's screen as the VGA colour text mode showed it: the cells drawn from the
// 8x16 font into an image of 720x400, blinking at the VGA's rate, scaled to fill the
// window, with the rows also as text in the page (selectable, searchable, read by screen
// readers). The cursor is an element of its own over the canvas, blinked by a CSS
// animation, so that its blink costs the page no drawing.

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

// The screen's size in a room of device pixels, rows `aspect` times as tall as wide, and
// the whole-number copy of every pixel (`kx` x `ky` device pixels) the canvas holds.
// Sharp (the default): all the room the shape allows, in whole device pixels; the copy
// is the nearest whole number, which the browser stretches or shrinks, smoothed, by the
// rest (at most 1.5 times up, 0.75 down), so that mostly the device pixel where two
// pixels meet is blended: strokes stay even and no row is dropped. (The whole number
// below alone blurs every edge over a whole pixel at scales just under 2; the one above
// alone drops thin strokes at scales just over 1.) `wholeOnly`: the largest whole number
// that fits, as the whole-pixel control asks, never smoothed (the 4:3 rows stretched by
// repeating some), or the share that fits, smoothed, when not even 1:1 does.
export function screenScale(room, aspect, wholeOnly) {
  const fits = Math.min(room.w / WIDTH, room.h / (HEIGHT * aspect));
  const smooth = !(wholeOnly && fits >= 1);
  const s = smooth ? fits : Math.floor(fits);
  const w = Math.max(1, Math.floor(WIDTH * s + 1e-6));
  const h = Math.max(1, Math.floor(HEIGHT * s * aspect + 1e-6));
  const whole = (x) => (smooth ? Math.round(x) : Math.floor(x + 1e-6));
  const kx = Math.max(1, whole(w / WIDTH));
  const ky = Math.max(1, whole(h / HEIGHT));
  return { w, h, kx, ky, smooth };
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

// The window's room in CSS pixels, less the scroll bar's (whose gutter the page keeps
// whether the bar shows or not; the root's clientWidth counts it while no bar shows).
function pageRoom() {
  const root = document.documentElement;
  return { w: Math.min(root.clientWidth, document.body.clientWidth), h: root.clientHeight };
}

// Where a box `device` device pixels from the edge starts, in CSS pixels: on the last
// whole device pixel up to it that the layout (in 64ths of a CSS pixel) can hold, when
// the zoom has one within `slack` device pixels; else simply there, to a 64th. (At some
// zooms whole device pixels are rare: 192.5 % has one every 77, and snapping to them
// would throw the screen to the window's edge.)
function nearDevicePixel(device, ratio, slack) {
  const snapped = onDevicePixel(device, ratio);
  if (device - snapped * ratio <= slack) return snapped;
  return Math.max(0, Math.floor((device / ratio) * 64) / 64);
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

  // Puts the rectangle into the 720x400 canvas `ctx`, and from there onto the canvas
  // shown: through `area` where it scales, else copied `kx` x `ky` device pixels per
  // pixel.
  put(ctx, image, { out, kx, ky, area }) {
    if (this.right < 0) return;
    const [x, y] = [this.left * CELL_W, this.top * CELL_H];
    const [w, h] = [(this.right - this.left + 1) * CELL_W, (this.bottom - this.top + 1) * CELL_H];
    ctx.putImageData(image, 0, 0, x, y, w, h);
    if (area) area.put(out, x, y, w, h);
    else out.drawImage(ctx.canvas, x, y, w, h, x * kx, y * ky, w * kx, h * ky);
  }
}

// The screen scaled by `sx` x `sy` (1 to 2) into a canvas of exactly the device pixels it
// takes, each of them the mean of the pixels it covers (at most two each way): the
// device pixel where two pixels meet is blended by their shares, every other one is its
// pixel's colour. What a whole-number copy smoothed by the browser gives at twice and
// more, where at these scales the browser's smoothing would blur every edge.
export class AreaScale {
  constructor(pixels, w, h) {
    this.pixels = pixels; // the 720x400 screen, RGBA words
    this.w = w;
    this.h = h;
    const spans = (n, from) => {
      const first = new Int32Array(n);
      const share = new Float32Array(n); // of `first`; the next one has the rest
      const s = n / from;
      for (let i = 0; i < n; ++i) {
        const a = Math.min(from - 1, Math.floor(i / s + 1e-9));
        first[i] = a;
        share[i] = Math.min(1, Math.max(0, (a + 1) * s - i));
      }
      return { first, share, s };
    };
    this.cols = spans(w, WIDTH);
    this.rows = spans(h, HEIGHT);
  }

  // Scales the screen's rectangle (x, y, w, h) into `out`.
  put(out, x, y, w, h) {
    const { cols, rows, pixels } = this;
    const x0 = Math.floor(x * cols.s),
      x1 = Math.min(this.w, Math.ceil((x + w) * cols.s));
    const y0 = Math.floor(y * rows.s),
      y1 = Math.min(this.h, Math.ceil((y + h) * rows.s));
    if (x1 <= x0 || y1 <= y0) return;
    const image = new ImageData(x1 - x0, y1 - y0);
    const words = new Uint32Array(image.data.buffer);
    const mix = (p, q, t) => {
      let v = 0;
      for (let sh = 0; sh < 32; sh += 8) {
        const c = Math.round(((p >>> sh) & 255) * t + ((q >>> sh) & 255) * (1 - t));
        v |= c << sh;
      }
      return v >>> 0;
    };
    let o = 0;
    for (let Y = y0; Y < y1; ++Y) {
      const r = rows.first[Y],
        rt = rows.share[Y];
      const top = r * WIDTH,
        below = Math.min(HEIGHT - 1, r + 1) * WIDTH;
      for (let X = x0; X < x1; ++X, ++o) {
        const c = cols.first[X],
          ct = cols.share[X];
        const d = Math.min(WIDTH - 1, c + 1);
        const a = pixels[top + c];
        let v = ct < 1 && pixels[top + d] !== a ? mix(a, pixels[top + d], ct) : a;
        if (rt < 1) {
          const b = pixels[below + c];
          const u = ct < 1 && pixels[below + d] !== b ? mix(b, pixels[below + d], ct) : b;
          if (u !== v) v = mix(v, u, rt);
        }
        words[o] = v;
      }
    }
    out.putImageData(image, x0, y0);
  }
}

export class Screen {
  // The page's elements: the canvas (in its box, with the cursor and the text layer), the
  // picture and its box, the bar under the screen, the 4:3 and whole-pixel check boxes.
  constructor({ canvas, cursorMark, textLayer, picture, pictureBox, bar, crtBox, wholeBox }) {
    Object.assign(this, { canvas, cursorMark, textLayer, picture, pictureBox, bar, crtBox });
    this.wholeBox = wholeBox;
    this.behind = [bar, ...document.querySelectorAll('#vtx-reading-hint')];
    this.box = canvas.parentElement;
    this.scale = { device: 1, ratio: 1, x: 1, y: 1, kx: 1, ky: 1, sharp: false, area: null };
    // The screen at 720x400, drawn cell by cell; the canvas shown holds it copied at the
    // scale's whole-number part.
    const source = document.createElement('canvas');
    source.width = WIDTH;
    source.height = HEIGHT;
    this.ctx = source.getContext('2d', { alpha: false });
    this.out = canvas.getContext('2d', { alpha: false });
    this.scale.out = this.out;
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
    this.drawnPhase = { text: -1 };
    this.shownCursor = '';
    // A reader who asks the system for reduced motion gets a steady screen: blinking
    // text and the cursor shown all the time.
    this.steady = window.matchMedia('(prefers-reduced-motion: reduce)');
    // The room other parts of the page take beside or under the screen (the on-screen
    // keys), in CSS pixels, and who places them once the screen is placed.
    this.reserved = () => ({ w: 0, h: 0 });
    // What stands over a picture (the on-screen keys, when shown), or null.
    this.overPicture = () => null;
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
    this.placeCursor();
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
  // changes nothing (a blinking space) then costs the browser no frame.
  drawCell(i, phase) {
    const { video, colours, font, pixels } = this;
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
    let changed = 0;
    for (let y = 0; y < CELL_H; ++y, p += WIDTH) {
      const bits = shown ? font[glyph + y] : 0;
      for (let x = 0; x < CELL_W; ++x) {
        const lit = x < 8 ? bits & (0x80 >> x) : line && bits & 1;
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
    for (let i = 0; i < COLS * ROWS; ++i) {
      if (
        all ||
        video[i * 2] !== drawn[i * 2] ||
        video[i * 2 + 1] !== drawn[i * 2 + 1] ||
        (flip && video[i * 2 + 1] & 0x80)
      ) {
        if (this.drawCell(i, phase) || all) dirty.add(i);
      }
    }
    dirty.put(this.ctx, this.image, this.scale);
    drawn.set(video);
    this.drawnPhase = phase;
  }

  // The cursor's mark over its cell: the scan lines of its shape in the cell's
  // foreground colour, hidden where that changes no pixel. Its blink is the page's CSS
  // animation, started in the phase the VGA's clock gives.
  placeCursor() {
    const mark = this.cursorMark;
    const { cursor, scale } = this;
    let key = 'none';
    if (this.font && this.cursorBlinkShows()) {
      const [from, to] = CURSOR_LINES[cursor.shape] || CURSOR_LINES[2];
      const attr = this.video[((cursor.y - 1) * COLS + cursor.x - 1) * 2 + 1];
      key = [cursor.x, cursor.y, from, to, attr & 15, scale.x, scale.y].join();
      if (key !== this.shownCursor) {
        const c = this.colours[attr & 15];
        const x0 = (cursor.x - 1) * CELL_W * scale.x;
        const y0 = ((cursor.y - 1) * CELL_H + from) * scale.y;
        const y1 = ((cursor.y - 1) * CELL_H + to + 1) * scale.y;
        Object.assign(mark.style, {
          left: x0 + 'px',
          top: y0 + 'px',
          width: CELL_W * scale.x + 'px',
          height: y1 - y0 + 'px',
          background: `rgb(${c & 255},${(c >> 8) & 255},${(c >> 16) & 255})`,
        });
      }
    }
    if (key === this.shownCursor) return;
    const was = this.shownCursor;
    this.shownCursor = key;
    if (key === 'none') {
      mark.hidden = true;
      return;
    }
    if (was === 'none' || was === '' || mark.hidden) {
      // Shown afresh: the animation starts over, at the phase of the clock now.
      mark.hidden = false;
      mark.style.animationName = 'none';
      void mark.offsetWidth;
      mark.style.animationDelay = -(performance.now() % (2 * CURSOR_HALF_MS)) + 'ms';
      mark.style.animationName = '';
    }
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

  // Follows the blinking text's phase while any shows: its cells redrawn when the phase
  // changes. Each change costs the browser a frame, and nothing else wakes the page while
  // the program waits (the cursor blinks by itself).
  blink() {
    this.blinkTimer = null;
    if (!this.font || document.hidden) return;
    const phase = this.phases();
    const blinking = this.heldPhase === null && this.hasBlinkingText();
    if (blinking && phase.text !== this.drawnPhase.text) this.draw(false);
    if (!blinking || this.steady.matches) return;
    const now = performance.now();
    this.blinkTimer = setTimeout(
      () => this.blink(),
      Math.ceil(TEXT_HALF_MS - (now % TEXT_HALF_MS)) + 1,
    );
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

  // Fits the screen to the window (less a scroll bar, less the room the on-screen keys
  // take), centred, in the VGA's shape or with 4:3 in the CRT's; see screenScale. The bar
  // under the screen follows it, scrolled to when the window has no room left for it.
  fit() {
    const { canvas, textLayer, box } = this;
    const ratio = window.devicePixelRatio || 1;
    const room0 = pageRoom();
    const taken = this.reserved();
    const room = {
      w: Math.max(1, (room0.w - taken.w) * ratio),
      h: Math.max(1, (room0.h - taken.h) * ratio),
    };
    const aspect = this.crtBox.checked ? CRT_ASPECT : 1;
    const fit = screenScale(room, aspect, this.wholeBox.checked);
    const w = fit.w / ratio;
    const h = fit.h / ratio;
    // From 1 to 2 device pixels per pixel the page scales the screen itself (AreaScale).
    const byArea = fit.smooth && fit.w >= WIDTH && fit.w < 2 * WIDTH && fit.h < 2 * HEIGHT;
    const [cw, ch] = byArea ? [fit.w, fit.h] : [WIDTH * fit.kx, HEIGHT * fit.ky];
    this.scale = {
      device: fit.w / WIDTH,
      ratio,
      x: w / WIDTH,
      y: h / HEIGHT,
      kx: byArea ? 1 : fit.kx,
      ky: byArea ? 1 : fit.ky,
      sharp: fit.smooth && (fit.w !== cw || fit.h !== ch),
      out: this.out,
      area: byArea ? new AreaScale(this.pixels, fit.w, fit.h) : null,
    };
    if (canvas.width !== cw || canvas.height !== ch) {
      canvas.width = cw;
      canvas.height = ch;
    }
    this.out.imageSmoothingEnabled = false;
    if (byArea) this.scale.area.put(this.out, 0, 0, WIDTH, HEIGHT);
    else this.out.drawImage(this.ctx.canvas, 0, 0, cw, ch);
    canvas.classList.toggle('vtx-sharp', this.scale.sharp);
    for (const e of [canvas, textLayer, box]) {
      e.style.width = w + 'px';
      e.style.height = h + 'px';
    }
    // Centred (at the top in a window taller than wide, a phone held upright, with what
    // goes under it close by), its corner on a whole device pixel where the zoom has one
    // near.
    const bar = this.bar.offsetHeight * ratio;
    const slack = fit.smooth ? 1 : 8;
    const upright = room0.h > room0.w;
    box.style.marginLeft = nearDevicePixel((room.w - fit.w) / 2, ratio, slack) + 'px';
    box.style.marginTop = upright
      ? '0px'
      : nearDevicePixel((room.h - fit.h - bar) / 2, ratio, slack) + 'px';
    const cellW = CELL_W * this.scale.x;
    const cellH = CELL_H * this.scale.y;
    const size = Math.max(1, Math.floor(cellH * 0.8));
    const probe = document.createElement('canvas').getContext('2d');
    probe.font = `${size}px ${getComputedStyle(textLayer).fontFamily}`;
    const advance = probe.measureText('MMMMMMMMMM').width / 10;
    textLayer.style.fontSize = size + 'px';
    textLayer.style.lineHeight = cellH + 'px';
    textLayer.style.letterSpacing = cellW - advance + 'px';
    this.shownCursor = '';
    this.placeCursor();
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
      whole_scale: [this.scale.kx, this.scale.ky],
      sharp: this.scale.sharp,
      by_area: this.scale.area !== null,
    };
  }

  // The screen as drawn (720x400, the cursor apart), each pixel as its colour's number
  // in hexadecimal, row by row.
  colourIndices() {
    const index = new Map(Array.from(this.colours, (c, i) => [c, i.toString(16)]));
    let out = '';
    for (const p of this.pixels) out += index.get(p) ?? '?';
    return out;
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
    // What the picture covers takes no focus meanwhile (the on-screen keys stay over it).
    for (const e of this.behind) e.inert = true;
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
    for (const e of this.behind) e.inert = false;
  }

  // The picture, in whole device pixels per pixel where it fits, centred in the window
  // less its scroll bar, or where the on-screen keys stand over it, in the largest part
  // of the window beside them (above or below, left or right) that they leave it.
  fitPicture() {
    const { picture } = this;
    const ratio = window.devicePixelRatio || 1;
    const room0 = pageRoom();
    const keys = this.overPicture();
    let parts = [{ x: 0, y: 0, w: room0.w, h: room0.h }];
    if (keys) {
      const k = keys.getBoundingClientRect();
      parts = [
        { x: 0, y: 0, w: room0.w, h: k.top },
        { x: 0, y: k.bottom, w: room0.w, h: room0.h - k.bottom },
        { x: 0, y: 0, w: k.left, h: room0.h },
        { x: k.right, y: 0, w: room0.w - k.right, h: room0.h },
      ].filter((r) => r.w > 0 && r.h > 0);
    }
    let best = null;
    for (const r of parts) {
      const d = deviceScale(picture.width, picture.height, { w: r.w * ratio, h: r.h * ratio });
      if (!best || d > best.d) best = { ...r, d };
    }
    const w = picture.width * best.d;
    const h = picture.height * best.d;
    picture.style.width = w / ratio + 'px';
    picture.style.height = h / ratio + 'px';
    picture.style.left = onDevicePixel(best.x * ratio + (best.w * ratio - w) / 2, ratio) + 'px';
    picture.style.top = onDevicePixel(best.y * ratio + (best.h * ratio - h) / 2, ratio) + 'px';
  }
}
