// Input without a keyboard: on-screen keys, and taps, clicks, swipes and the wheel on the
// screen. Each becomes keys the program reads, queued by name exactly as the keyboard
// queues them (keys.js), so the program's key loops see nothing new.

// The on-screen keys: their accessible names, and what each shows.
export const SCREEN_KEYS = [
  ['Y', 'Y'],
  ['N', 'N'],
  ['Esc', 'Esc'],
  ['Home', 'Home'],
  ['Up', '↑'],
  ['Page Up', 'PgUp'],
  ['Left', '←'],
  ['Enter', 'Enter'],
  ['Right', '→'],
  ['End', 'End'],
  ['Down', '↓'],
  ['Page Down', 'PgDn'],
];

// A press that moves less than this (CSS pixels) is a tap, not a swipe.
const TAP_SLOP = 10;
// A swipe faster than this at its end (CSS pixels per millisecond) is a fling: it pages.
const FLING_SPEED = 0.5;
// A line of text as the browser scrolls it when a wheel gives pixels: its default font
// size at normal line height (about 19 CSS px; a notch of 100 px is some 5 lines).
let textLine = 0;
function textLinePixels() {
  if (!textLine) {
    const probe = document.createElement('div');
    probe.style.cssText = 'position:absolute;visibility:hidden;font:medium/normal sans-serif';
    probe.textContent = 'x';
    document.body.append(probe);
    textLine = probe.getBoundingClientRect().height || 19;
    probe.remove();
  }
  return textLine;
}

// The key each gesture sends, by the names of keys.js. Swiping up moves the text up, as
// Down does; a fling pages the same way.
export function swipeKey(rows) {
  return rows > 0 ? 'Up' : 'Down';
}
export function flingKey(speed) {
  return speed > 0 ? 'Page Up' : 'Page Down';
}

// Wheel notches: the browsers give a notch as about 100 pixels, or as 3 lines.
const PIXELS_PER_NOTCH = 100;
const LINES_PER_NOTCH = 3;

// The steps a wheel movement makes (deltaY in the event's deltaMode: 0 pixels, 1 lines, 2
// pages), and whether each is a line key or a page key. Over text (`linePx` set: a line of
// text in pixels) as many lines as the browser would scroll text; elsewhere (a menu) one
// step per notch.
export function wheelSteps(deltaY, deltaMode, linePx = 0) {
  if (deltaMode === 2) return { per: deltaY, line: false };
  if (linePx) return { per: deltaMode === 1 ? deltaY : deltaY / linePx, line: true };
  return {
    per: deltaMode === 1 ? deltaY / LINES_PER_NOTCH : deltaY / PIXELS_PER_NOTCH,
    line: true,
  };
}

// The target of the screen map (program.js) that covers cell (x, y), from 1; or null.
export function targetAt(map, x, y) {
  if (!map) return null;
  for (const t of map.targets) {
    if (x >= t.x && x < t.x + t.w && y >= t.y && y < t.y + t.h) return t;
  }
  return null;
}

// The on-screen keys in `panel` (filled here), shown or hidden by `toggle`; shown at
// first where the primary pointer is coarse (a touch screen). `onChange` hears when they
// come or go (the screen then fits itself to the room left).
export class ScreenKeys {
  constructor({ panel, toggle, keys, onChange }) {
    Object.assign(this, { panel, toggle, keys, onChange });
    this.portrait = window.matchMedia('(orientation: portrait)');
    for (const [name, shown] of SCREEN_KEYS) {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = shown;
      if (shown !== name) b.setAttribute('aria-label', name);
      // The key goes when the finger or button goes down on it, as a keyboard's key does
      // (the browser hands a finger's lifting over a frame later); focus stays where it
      // was (the screen keeps the keyboard's keys), and a press selects nothing. A click
      // from the keyboard (Enter or Space on the focused button, detail 0) sends it too.
      b.addEventListener('pointerdown', (e) => {
        e.preventDefault();
        if (e.isPrimary && e.button <= 0) this.keys.sendNamed(name);
      });
      b.addEventListener('click', (e) => {
        if (e.detail === 0) this.keys.sendNamed(name);
      });
      panel.append(b);
    }
    toggle.addEventListener('click', () => this.show(panel.hidden));
    this.show(window.matchMedia('(pointer: coarse)').matches);
  }

  show(on) {
    this.panel.hidden = !on;
    this.toggle.setAttribute('aria-pressed', on ? 'true' : 'false');
    this.onChange();
  }

  // The room the keys take beside the screen (landscape) or under it (portrait), in CSS
  // pixels, with the gap between.
  room() {
    if (this.panel.hidden) return { w: 0, h: 0 };
    const gap = 12;
    return this.portrait.matches
      ? { w: 0, h: this.panel.offsetHeight + gap }
      : { w: this.panel.offsetWidth + 2 * gap, h: 0 }; // a gap at the window's edge too
  }

  // In landscape, beside the screen's box as placed, centred on its height.
  place(box) {
    if (this.panel.hidden || this.portrait.matches) return;
    this.panel.style.left = box.offsetLeft + box.offsetWidth + 12 + 'px';
    this.panel.style.top =
      Math.max(0, box.offsetTop + (box.offsetHeight - this.panel.offsetHeight) / 2) + 'px';
  }
}

// Pointer input on the screen (its box: the text layer lies over the canvas): a tap or click on a place of the screen map sends
// that place's keys (a title opens its menu, an entry its article, a choice of the prompt
// answers it, the closing prompt ends); a vertical swipe sends a line key per row swiped
// and a fling a page key; the wheel a line key per notch.
//
// A second finger makes the gesture a pinch, which is the browser's (it zooms the page):
// the press ends and sends nothing more. While a picture (or the viewer's own text
// screen) covers the window, a tap or click anywhere on it closes it, as a key does.
export class ScreenPointer {
  constructor({ area, canvas, keys, program, pictureShown }) {
    Object.assign(this, { canvas, keys, program, pictureShown });
    this.press = null; // the pointer held down: where it started, rows sent, last moves
    this.wheel = 0; // lines not yet sent
    this.touches = new Set(); // the fingers down on the screen
    this.area = area;
    area.addEventListener('pointerdown', (e) => this.down(e));
    area.addEventListener('pointermove', (e) => {
      this.move(e);
      this.hover(e);
    });
    area.addEventListener('pointerup', (e) => this.up(e));
    area.addEventListener('pointercancel', (e) => {
      this.touches.delete(e.pointerId);
      this.press = null;
    });
    area.addEventListener('wheel', (e) => this.onWheel(e), { passive: false });
  }

  rowHeight() {
    return this.canvas.getBoundingClientRect().height / 25;
  }

  // The cell (from 1) under a pointer event.
  cell(e) {
    const r = this.canvas.getBoundingClientRect();
    return {
      x: Math.floor(((e.clientX - r.left) / r.width) * 80) + 1,
      y: Math.floor(((e.clientY - r.top) / r.height) * 25) + 1,
    };
  }

  down(e) {
    if (e.pointerType === 'touch') {
      this.touches.add(e.pointerId);
      if (this.touches.size > 1) {
        this.press = null; // a pinch
        return;
      }
    }
    if (!e.isPrimary || e.button > 0) return;
    this.press = { x: e.clientX, y: e.clientY, sent: 0, moved: false, track: [] };
    this.press.picture = this.pictureShown();
    this.press.track.push({ y: e.clientY, t: e.timeStamp });
    if (e.pointerType !== 'mouse') this.area.setPointerCapture?.(e.pointerId);
  }

  move(e) {
    const p = this.press;
    if (!p || !e.isPrimary) return;
    if (Math.hypot(e.clientX - p.x, e.clientY - p.y) > TAP_SLOP) p.moved = true;
    p.track.push({ y: e.clientY, t: e.timeStamp });
    while (p.track.length > 2 && e.timeStamp - p.track[0].t > 100) p.track.shift();
    if (e.pointerType === 'mouse' || p.picture) return; // a mouse drags to select the text
    // One line key per row the finger has moved since it went down.
    const rows = Math.trunc((e.clientY - p.y) / this.rowHeight());
    while (p.sent !== rows) {
      const step = rows > p.sent ? 1 : -1;
      this.keys.sendNamed(swipeKey(step));
      p.sent += step;
    }
  }

  up(e) {
    this.touches.delete(e.pointerId);
    const p = this.press;
    this.press = null;
    if (!p || !e.isPrimary) return;
    if (p.picture) {
      if (!p.moved && this.pictureShown() && this.program.state === 'running')
        this.keys.sendNamed('Esc');
      return;
    }
    if (!p.moved) {
      this.tap(this.cell(e));
      return;
    }
    if (e.pointerType === 'mouse') return;
    const first = p.track[0];
    const dt = e.timeStamp - first.t;
    const speed = (e.clientY - first.y) / Math.max(dt, 1);
    if (Math.abs(speed) >= FLING_SPEED) this.keys.sendNamed(flingKey(speed));
  }

  // A tap counts on the screen the program waits on: while it still works through keys
  // or draws, what stands where may be about to change.
  tap({ x, y }) {
    if (!this.program.waitsForKey()) return;
    const t = targetAt(this.program.screenMap, x, y);
    if (!t) return;
    for (const name of t.keys) this.keys.sendNamed(name);
  }

  // Over a place that means something, a mouse shows it can be clicked.
  hover(e) {
    if (e.pointerType !== 'mouse' || this.press) return;
    const { x, y } = this.cell(e);
    const t =
      !this.pictureShown() && this.program.waitsForKey()
        ? targetAt(this.program.screenMap, x, y)
        : null;
    const want = t ? 'pointer' : '';
    if (this.area.style.cursor !== want) this.area.style.cursor = want;
  }

  onWheel(e) {
    if (this.program.state !== 'running' || e.ctrlKey) return; // Ctrl+wheel zooms the page
    if (this.pictureShown()) return;
    e.preventDefault();
    const text = this.program.screenMap && this.program.screenMap.article;
    const { per, line } = wheelSteps(e.deltaY, e.deltaMode, text ? textLinePixels() : 0);
    if (Math.sign(per) !== Math.sign(this.wheel)) this.wheel = 0; // turned the other way
    this.wheel += per;
    while (Math.abs(this.wheel) >= 1) {
      const step = Math.sign(this.wheel);
      if (line) this.keys.sendNamed(step > 0 ? 'Down' : 'Up');
      else this.keys.sendNamed(step > 0 ? 'Page Down' : 'Page Up');
      this.wheel -= step;
    }
  }
}
