// The page around the program: draws the machine's screen as the VGA colour text mode
// showed it, turns keyboard events into the bytes a terminal sends for them (the
// program's own key decoder makes BIOS keys of those), runs the music in Web Audio, and
// offers window.vtx to look at all of it from outside.
'use strict';

(function () {
  const COLS = 80, ROWS = 25, CELL_W = 9, CELL_H = 16;
  const WIDTH = COLS * CELL_W, HEIGHT = ROWS * CELL_H;
  // The VGA's 70 Hz text mode: the cursor changes phase every 8 frames, blinking text
  // every 16.
  const CURSOR_HALF_MS = 8000 / 70, TEXT_HALF_MS = 16000 / 70;
  // The BIOS cursor of a 16-line font covers lines 13 and 14; the solid one all 16.
  const CURSOR_LINES = { 1: [0, 15], 2: [13, 14] };
  // The CRT showed the 720x400 mode on a 4:3 tube: each pixel 1.35 times as tall as wide.
  const CRT_ASPECT = (WIDTH * 3) / 4 / HEIGHT;

  const screen = document.getElementById('vtx-screen');
  const picture = document.getElementById('vtx-picture');
  const pictureBox = document.getElementById('vtx-picture-box');
  const textLayer = document.getElementById('vtx-text');
  const crtBox = document.getElementById('vtx-crt');
  const statusLine = document.getElementById('vtx-status');
  const restartButton = document.getElementById('vtx-restart');
  const query = new URLSearchParams(location.search);

  const ctx = screen.getContext('2d', { alpha: false });
  const image = ctx.createImageData(WIDTH, HEIGHT);
  const pixels = new Uint32Array(image.data.buffer);

  let font = null;            // 256 glyphs x 16 rows, bit 7 leftmost
  let glyphText = null;       // code page 437 byte -> the character it shows
  let colours = new Uint32Array(16);
  let video = new Uint8Array(COLS * ROWS * 2);  // the rows as last presented
  let cursor = { x: 1, y: 1, shape: 2 };
  let state = 'loading';
  let waiting = false;
  let frames = 0;
  let heldPhase = null;
  let shownText = '';
  let keys = [];              // key events not yet taken, each its terminal bytes
  let waiter = null;          // the program's pending wait
  let blinkTimer = null;
  let drawnPhase = { text: -1 };
  let scale = { x: 1, y: 1 };
  let fetched = null;
  let keyLog = [];            // BIOS key bytes the program's key queue received

  // ---- screen -------------------------------------------------------------------------

  // A reader who asks the system for reduced motion gets a steady screen: blinking text
  // and the cursor shown all the time.
  const steady = window.matchMedia('(prefers-reduced-motion: reduce)');

  function phases() {
    if (steady.matches) return { text: heldPhase !== null ? heldPhase : 1, cursor: 1 };
    const now = performance.now();
    const text = heldPhase !== null ? heldPhase : Math.floor(now / TEXT_HALF_MS) % 2 === 0 ? 1 : 0;
    return { text, cursor: Math.floor(now / CURSOR_HALF_MS) % 2 === 0 ? 1 : 0 };
  }

  function cursorVisible() {
    return cursor.shape !== 0 && cursor.x >= 1 && cursor.x <= COLS && cursor.y >= 1 && cursor.y <= ROWS;
  }

  // Draws cell i into the image; true when any of its pixels changed. A blink that
  // changes nothing (the cursor in a cell whose colours are the same, a blinking space)
  // then costs the browser no frame.
  function drawCell(i, phase) {
    const ch = video[i * 2], attr = video[i * 2 + 1];
    const bg = colours[(attr >> 4) & 7];
    const shown = !(attr & 0x80) || phase.text === 1;
    const fg = colours[attr & 15];
    const col = i % COLS, row = (i / COLS) | 0;
    const line = ch >= 0xc0 && ch <= 0xdf;  // line drawing: the ninth column repeats the eighth
    let p = row * CELL_H * WIDTH + col * CELL_W;
    const glyph = ch * CELL_H;
    let from = 99, to = -1;
    if (phase.cursor === 1 && cursorVisible() && cursor.x - 1 === col && cursor.y - 1 === row) {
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

  // The cells redrawn, as one rectangle copied to the canvas.
  class Dirty {
    constructor() { this.left = COLS; this.top = ROWS; this.right = -1; this.bottom = -1; }
    add(i) {
      const c = i % COLS, r = (i / COLS) | 0;
      this.left = Math.min(this.left, c); this.right = Math.max(this.right, c);
      this.top = Math.min(this.top, r); this.bottom = Math.max(this.bottom, r);
    }
    put() {
      if (this.right < 0) return;
      ctx.putImageData(image, 0, 0, this.left * CELL_W, this.top * CELL_H,
        (this.right - this.left + 1) * CELL_W, (this.bottom - this.top + 1) * CELL_H);
    }
  }

  // Draws the cells that differ from the last drawing (all of them when `all`), and the
  // blinking ones when their phase changed.
  let drawn = new Uint8Array(COLS * ROWS * 2);
  let drawnCursor = -1;
  function drawScreen(all) {
    const phase = phases();
    const dirty = new Dirty();
    const flip = phase.text !== drawnPhase.text;
    const cursorCell = cursorVisible() ? (cursor.y - 1) * COLS + cursor.x - 1 : -1;
    for (let i = 0; i < COLS * ROWS; ++i) {
      if (all || video[i * 2] !== drawn[i * 2] || video[i * 2 + 1] !== drawn[i * 2 + 1] ||
          (flip && video[i * 2 + 1] & 0x80) || i === cursorCell || i === drawnCursor) {
        if (drawCell(i, phase) || all) dirty.add(i);
      }
    }
    dirty.put();
    drawn.set(video);
    drawnCursor = cursorCell;
    drawnPhase = phase;
  }

  // Whether the cursor's blink shows at all: in a cell whose two colours are the same, or
  // whose glyph already fills the bar's lines, it changes no pixel, and the page need not
  // wake for it.
  function cursorBlinkShows() {
    if (!cursorVisible()) return false;
    const i = (cursor.y - 1) * COLS + cursor.x - 1;
    const ch = video[i * 2], attr = video[i * 2 + 1];
    if (colours[attr & 15] === colours[(attr >> 4) & 7]) return false;
    if (attr & 0x80) return true;  // its glyph blinks away under the bar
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
  function hasBlinkingText() {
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
  function blink() {
    blinkTimer = null;
    if (!font || document.hidden) return;
    const phase = phases();
    const blinking = heldPhase === null && hasBlinkingText();
    if (blinking && phase.text !== drawnPhase.text) drawScreen(false);
    const cursorOn = cursorBlinkShows();
    if (cursorOn && phase.cursor !== drawnPhase.cursor) {
      const i = (cursor.y - 1) * COLS + cursor.x - 1;
      if (drawCell(i, phase)) {
        const d = new Dirty();
        d.add(i);
        d.put();
      }
      drawnPhase.cursor = phase.cursor;
    }
    if ((!cursorOn && !blinking) || steady.matches) return;
    const now = performance.now();
    const half = cursorOn ? CURSOR_HALF_MS : TEXT_HALF_MS;  // the text's boundaries are the cursor's too
    blinkTimer = setTimeout(blink, Math.ceil(half - (now % half)) + 1);
  }

  function scheduleBlink() {
    if (blinkTimer !== null) clearTimeout(blinkTimer);
    blinkTimer = null;
    blink();
  }

  function updateText() {
    if (!glyphText) return;
    const lines = [];
    for (let r = 0; r < ROWS; ++r) {
      let s = '';
      for (let c = 0; c < COLS; ++c) s += glyphText[video[(r * COLS + c) * 2]];
      lines.push(s.replace(/\s+$/, ''));
    }
    const text = lines.join('\n');
    if (text !== shownText) textLayer.textContent = shownText = text;
  }

  // Whole pixels that fit the window; with 4:3 the rows are stretched to the CRT's shape.
  function fit() {
    const bar = document.getElementById('vtx-bar').offsetHeight;
    const availW = Math.max(WIDTH, window.innerWidth - 16);
    const availH = Math.max(HEIGHT, window.innerHeight - bar - 16);
    const aspect = crtBox.checked ? CRT_ASPECT : 1;
    const s = Math.max(1, Math.floor(Math.min(availW / WIDTH, availH / (HEIGHT * aspect))));
    scale = { x: s, y: s * aspect };
    const w = WIDTH * scale.x, h = HEIGHT * scale.y;
    screen.style.width = w + 'px';
    screen.style.height = h + 'px';
    textLayer.style.width = w + 'px';
    textLayer.style.height = h + 'px';
    const cellW = CELL_W * scale.x, cellH = CELL_H * scale.y;
    const size = Math.floor(cellH * 0.8);
    const probe = document.createElement('canvas').getContext('2d');
    probe.font = `${size}px ${getComputedStyle(textLayer).fontFamily}`;
    const advance = probe.measureText('MMMMMMMMMM').width / 10;
    textLayer.style.fontSize = size + 'px';
    textLayer.style.lineHeight = cellH + 'px';
    textLayer.style.letterSpacing = cellW - advance + 'px';
    if (!pictureBox.hidden) fitPicture();
  }

  function fitPicture() {
    const w = window.innerWidth, h = window.innerHeight;
    const s = Math.max(1, Math.floor(Math.min(w / picture.width, h / picture.height)));
    picture.style.width = picture.width * s + 'px';
    picture.style.height = picture.height * s + 'px';
  }

  // ---- keys ---------------------------------------------------------------------------

  const CSI = '\x1b[', SS3 = '\x1bO';
  const CURSOR_KEYS = { ArrowUp: 'A', ArrowDown: 'B', ArrowRight: 'C', ArrowLeft: 'D', Home: 'H', End: 'F', Clear: 'E' };
  const SS3_KEYS = { F1: 'P', F2: 'Q', F3: 'R', F4: 'S' };
  const TILDE_KEYS = {
    Insert: 2, Delete: 3, PageUp: 5, PageDown: 6,
    F5: 15, F6: 17, F7: 18, F8: 19, F9: 20, F10: 21, F11: 23, F12: 24,
  };

  // The bytes an xterm sends for the key, or null for a key the page leaves to the browser.
  function terminalBytes(e) {
    if (e.metaKey || e.isComposing) return null;
    const k = e.key;
    const m = 1 + (e.shiftKey ? 1 : 0) + (e.altKey ? 2 : 0) + (e.ctrlKey ? 4 : 0);
    if (k in CURSOR_KEYS) return m > 1 ? `${CSI}1;${m}${CURSOR_KEYS[k]}` : CSI + CURSOR_KEYS[k];
    if (k in SS3_KEYS) return m > 1 ? `${CSI}1;${m}${SS3_KEYS[k]}` : SS3 + SS3_KEYS[k];
    if (k in TILDE_KEYS) return m > 1 ? `${CSI}${TILDE_KEYS[k]};${m}~` : `${CSI}${TILDE_KEYS[k]}~`;
    const alt = e.altKey && !e.ctrlKey ? '\x1b' : '';  // Ctrl+Alt is AltGr on many keyboards
    switch (k) {
      case 'Escape': return '\x1b';
      case 'Enter': return alt + '\r';
      case 'Backspace': return alt + '\x7f';
      case 'Tab': return e.shiftKey ? (m > 2 ? `${CSI}1;${m}Z` : CSI + 'Z') : alt + '\t';
    }
    if ([...k].length !== 1) return null;  // modifiers, dead keys and the like
    if (e.ctrlKey && !e.altKey) {
      if (k === 'c' && String(window.getSelection())) return null;  // copying the screen's text
      const c = k.toLowerCase().charCodeAt(0);
      if (c >= 97 && c <= 122) return String.fromCharCode(c - 96);
      if (k === ' ' || k === '@' || k === '2') return '\0';
      return null;
    }
    if (alt) {
      const code = /^Key([A-Z])$/.exec(e.code) || /^Digit([0-9])$/.exec(e.code);
      return '\x1b' + (code ? code[1].toLowerCase() : k);
    }
    return k;
  }

  const utf8 = new TextEncoder();

  function onKey(e) {
    if (state !== 'running') return;
    const focus = document.activeElement;
    if (focus && focus !== document.body && focus !== screen) return;  // the page's own controls
    const s = terminalBytes(e);
    if (s === null) return;
    e.preventDefault();
    e.stopPropagation();
    keys.push(utf8.encode(s));
    if (audio.ctx && audio.ctx.state === 'suspended') audio.ctx.resume();
    if (waiter && waiter.wakeOnKey) waiter.done();
  }

  // ---- music --------------------------------------------------------------------------

  const audio = { ctx: null, master: null, analyser: null, player: null, module: 'none', volume: 64, pending: null };

  function withTimeout(promise, ms) {
    return Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error('timed out')), ms))]);
  }

  async function audioOpen() {
    if (audio.ctx && audio.ctx.state !== 'closed') return true;
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass || !window.AudioWorkletNode) return false;
    let context = null;
    try {
      context = new AudioContextClass();
      const { ChiptuneJsPlayer } = await import('./player/chiptune3.js');
      const master = context.createGain();
      const analyser = context.createAnalyser();
      analyser.fftSize = 2048;
      const player = new ChiptuneJsPlayer({ context, repeatCount: -1, stereoSeparation: 70 });
      await withTimeout(new Promise((resolve) => player.onInitialized(resolve)), 10000);
      player.onMetadata(() => { if (audio.pending) audio.pending(true); });
      player.onError(() => { if (audio.pending) audio.pending(false); });
      player.gain.connect(master);
      master.connect(analyser);
      analyser.connect(context.destination);
      Object.assign(audio, { ctx: context, master, analyser, player, module: 'none', volume: 64 });
      return true;
    } catch (err) {
      console.warn('vtx: no music:', err && err.message ? err.message : err);
      if (context) context.close();
      return false;
    }
  }

  function audioStart() {
    if (audio.ctx && audio.ctx.state === 'suspended') audio.ctx.resume();
  }

  function audioClose() {
    if (audio.player) audio.player.stop();
    if (audio.ctx && audio.ctx.state !== 'closed') audio.ctx.close();
    audio.player = null;
  }

  // The master volume, 0 to 64, as the mixer applies it: the steps of a fade glide over
  // a few milliseconds; a bigger jump is a new setting and holds at once.
  function audioVolume(v) {
    if (!audio.master) return;
    const gain = audio.master.gain, now = audio.ctx.currentTime;
    const g = Math.max(0, Math.min(64, v)) / 64;
    gain.cancelScheduledValues(now);
    if (Math.abs(v - audio.volume) > 16) {
      gain.setValueAtTime(g, now);
    } else {
      gain.setValueAtTime(gain.value, now);
      gain.linearRampToValueAtTime(g, now + 0.02);
    }
    audio.volume = v;
  }

  async function modulePlay(bytes, loop) {
    if (!audio.player) return false;
    const accepted = new Promise((resolve) => { audio.pending = resolve; });
    audio.player.setRepeatCount(loop ? -1 : 0);
    audio.player.play(bytes.buffer);
    let ok = false;
    try { ok = await withTimeout(accepted, 5000); } catch (err) { ok = false; }
    audio.pending = null;
    if (ok) audio.module = 'playing';
    else audio.player.stop();
    return ok;
  }

  function moduleStop() {
    if (audio.player) audio.player.stop();
    if (audio.module === 'playing') audio.module = 'stopped';
  }

  function moduleFreed() {
    audio.module = 'freed';
  }

  function audioReport() {
    const context = audio.ctx ? audio.ctx.state : 'none';
    let level = 0;
    if (audio.analyser && context === 'running') {
      const buf = new Float32Array(audio.analyser.fftSize);
      audio.analyser.getFloatTimeDomainData(buf);
      let sum = 0;
      for (const s of buf) sum += s * s;
      level = Math.sqrt(sum / buf.length);
    }
    return { context, gain: audio.master ? audio.master.gain.value : 0, level, module: audio.module };
  }

  // ---- the program's side (Module.page) -------------------------------------------------

  const page = {
    started(cp437, palette) {
      glyphText = Array.from(cp437, (cp) => (cp === 0 || cp === 0xa0 ? ' ' : String.fromCodePoint(cp)));
      for (let i = 0; i < 16; ++i) {
        const [r, g, b] = [palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]];
        colours[i] = (0xff << 24) | (b << 16) | (g << 8) | r;  // RGBA bytes, little-endian
      }
      state = 'running';
      statusLine.textContent = '';
      screen.focus();
    },
    exited() {
      state = 'exited';
      waiting = false;
      statusLine.textContent = 'The issue has ended.';
      restartButton.hidden = false;
      restartButton.focus();
    },
    present(cells, x, y, shape) {
      video.set(cells);
      cursor = { x, y, shape };
      drawScreen(false);
      ++frames;
      updateText();
      scheduleBlink();
    },
    takeKey(heap, out, room) {
      if (!keys.length) return 0;
      const k = keys[0];
      if (k.length > room) { keys.shift(); return 0; }
      keys.shift();
      heap.set(k, out);
      return k.length;
    },
    setWaiting(w) { waiting = w; },
    keyByte(b) { keyLog.push(b); },
    wait(ms, wakeOnKey) {
      return new Promise((resolve) => {
        if (wakeOnKey && keys.length) { resolve(); return; }
        let timer = null;
        const w = {
          wakeOnKey,
          done() {
            if (timer !== null) clearTimeout(timer);
            if (waiter === w) waiter = null;
            resolve();
          },
        };
        waiter = w;
        if (ms >= 0) timer = setTimeout(w.done, ms);
      });
    },
    menuRequest() {
      if (query.get('ascii') === '1') return -1;
      return Math.max(0, parseInt(query.get('picture') || '0', 10) || 0);
    },
    viewerWanted() { return query.get('viewer') !== 'none'; },
    async fetchFile(name) {
      try {
        const response = await fetch(name);
        if (!response.ok) return -1;
        fetched = new Uint8Array(await response.arrayBuffer());
        return fetched.length;
      } catch (err) {
        return -1;
      }
    },
    fetchedCopy(heap, out) { if (fetched) heap.set(fetched, out); fetched = null; },
    showPicture(rgba, width, height) {
      picture.width = width;
      picture.height = height;
      picture.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer), width, height), 0, 0);
      pictureBox.hidden = false;
      fitPicture();
    },
    hidePicture() { pictureBox.hidden = true; },
    audioOpen, audioStart, audioClose, audioVolume, modulePlay, moduleStop, moduleFreed,
  };

  // ---- start, restart, window.vtx -------------------------------------------------------

  async function start() {
    state = 'loading';
    keys = [];
    waiter = null;
    waiting = false;
    restartButton.hidden = true;
    statusLine.textContent = 'Loading…';
    Object.assign(audio, { ctx: null, master: null, analyser: null, player: null, module: 'none', volume: 64 });
    if (!font) font = new Uint8Array(await (await fetch('font.bin')).arrayBuffer());
    await createVtx({
      page,
      onExit: () => page.exited(),
      print: (s) => console.log(s),
      printErr: (s) => console.warn(s),
    });
  }

  window.vtx = {
    video: () => video.slice(),
    cursor: () => ({ x: cursor.x, y: cursor.y, shape: cursor.shape, visible: cursorVisible() }),
    waiting: () => state === 'running' && waiting && keys.length === 0,
    state: () => state,
    audio: audioReport,
    geometry: () => {
      const r = screen.getBoundingClientRect();
      return { scale_x: r.width / WIDTH, scale_y: r.height / HEIGHT, cell_w: CELL_W, cell_h: CELL_H, left: r.left, top: r.top };
    },
    blinkPhase: () => {
      const p = phases();
      return { text: p.text, cursor: p.cursor };
    },
    holdBlink: (phase) => {
      heldPhase = phase === null || phase === undefined ? null : phase ? 1 : 0;
      if (font) { drawScreen(true); scheduleBlink(); }
    },
    frames: () => frames,
    keyLog: () => keyLog.slice(),
    clearKeyLog: () => { keyLog = []; },
    restart: () => {
      if (state !== 'exited') return false;
      start();
      return true;
    },
  };

  // The program's exit unwinds it with an ExitStatus, which ends in a promise of the
  // waits it made; that is the normal end, not an error.
  window.addEventListener('unhandledrejection', (e) => {
    if (e.reason && e.reason.name === 'ExitStatus') e.preventDefault();
  });
  window.addEventListener('keydown', onKey, true);
  window.addEventListener('resize', fit);
  // A hidden page blinks nothing; it picks the phases up again when shown.
  document.addEventListener('visibilitychange', scheduleBlink);
  crtBox.checked = query.get('aspect') === '4:3';
  crtBox.addEventListener('change', () => { fit(); screen.focus(); });
  restartButton.addEventListener('click', () => { window.vtx.restart(); });
  fit();
  start();
})();
