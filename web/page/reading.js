// The reading view: the article the reader shows, as the page's own text (the browser's
// font and size, wrapped to the window, scrolled as any page), with its title and
// author. The screen and the program stay as they are underneath; closing the view
// brings the reader's window to the line that was at the top of the view, by the keys
// the reader takes: Home, then Page Down and Down.

// Lines the reader's Page Down moves, and lines in its window.
const PAGE_STEP = 13;
const VIEW_LINES = 14;

// Where the reader's window can start nearest to line `top` of an article of `count`
// lines: it never starts past the last full window.
export function windowTop(top, count) {
  return Math.min(Math.max(1, top), Math.max(1, count - (VIEW_LINES - 1)));
}

// The keys that bring the reader's window from anywhere to start at line `top`.
export function keysToLine(top, count) {
  const steps = windowTop(top, count) - 1;
  const keys = ['Home'];
  for (let i = 0; i < Math.floor(steps / PAGE_STEP); ++i) keys.push('Page Down');
  for (let i = 0; i < steps % PAGE_STEP; ++i) keys.push('Down');
  return keys;
}

// Box drawing and block characters: a line with any is drawn, not prose.
const ART = /[\u2500-\u259f]/;
// What starts an item of a list: a bullet, a dash, a number.
const ITEM = /^\s*([■∙•*-]|\d+[.)])\s/;

// The article's lines as blocks of the reading view: the prose lines of a paragraph (or
// of an item of a list) joined into one, to be wrapped to the window; lines drawn with
// box characters, and lines indented four or more (code, tables), kept as they are.
// Each block: {text, first, last (line numbers from 1), pre}.
export function blocks(lines) {
  const out = [];
  let para = null;
  lines.forEach((line, i) => {
    const n = i + 1;
    if (line.trim() === '') {
      para = null;
      return;
    }
    if (ART.test(line) || /^ {4}/.test(line)) {
      para = null;
      out.push({ text: line, first: n, last: n, pre: true });
      return;
    }
    if (para && !ITEM.test(line)) {
      para.text += ' ' + line.trim();
      para.last = n;
      return;
    }
    para = { text: line.trim(), first: n, last: n, pre: false };
    out.push(para);
  });
  return out;
}

export class ReadingView {
  // `view` is the view's section (with its title, author, text and close button),
  // `stage` what it stands in for; `openButton` and `hint` are shown while an article is
  // on the screen; `keys` the program's key queue; `onClose` hears when the screen is
  // back.
  constructor({ view, title, author, text, openButton, closeButton, hint, stage, keys, onClose }) {
    Object.assign(this, { view, title, author, text, openButton, closeButton, hint, stage });
    Object.assign(this, { keys, onClose });
    this.article = null; // as the screen map has it
    this.shown = ''; // which article the text holds
    openButton.addEventListener('click', () => this.open());
    for (const link of hint.querySelectorAll('a'))
      link.addEventListener('click', (e) => {
        e.preventDefault();
        this.open();
      });
    closeButton.addEventListener('click', () => this.close());
    view.addEventListener('keydown', (e) => {
      if (e.key === 'Escape' && !e.ctrlKey && !e.altKey && !e.metaKey) {
        e.preventDefault();
        this.close();
      }
    });
  }

  get isOpen() {
    return !this.view.hidden;
  }

  // The screen map handed over with each screen (program.js).
  setMap(map) {
    this.article = (map && map.article) || null;
    const on = this.article !== null;
    this.openButton.hidden = !on;
    this.hint.hidden = !on;
  }

  open() {
    const a = this.article;
    if (!a || this.isOpen) return;
    const id = JSON.stringify([a.title, a.author, a.lines.length, a.lines[0]]);
    if (id !== this.shown) {
      this.shown = id;
      this.title.textContent = a.title || 'Untitled';
      this.author.textContent = a.author ? `by ${a.author}` : '';
      this.blocks = blocks(a.lines);
      this.text.replaceChildren(
        ...this.blocks.map((b) => {
          const e = document.createElement(b.pre ? 'pre' : 'p');
          e.textContent = b.text;
          return e;
        }),
      );
    }
    this.stage.hidden = true;
    this.view.hidden = false;
    this.openedAt = a.top;
    window.scrollTo(0, 0);
    if (a.top > 1) window.scrollTo(0, this.lineTop(a.top) - this.below());
    this.closeButton.focus({ preventScroll: true });
  }

  // Where the text starts to show, under the view's bar that stays at the top.
  below() {
    return this.closeButton.parentElement.getBoundingClientRect().bottom;
  }

  // Where line n (from 1) starts in the window: its block's top, or the share of a
  // paragraph's height its lines before it take.
  lineTop(n) {
    const i = this.blocks.findIndex((b) => b.last >= n);
    if (i < 0) return this.text.getBoundingClientRect().bottom;
    const b = this.blocks[i];
    const r = this.text.children[i].getBoundingClientRect();
    return r.top + (r.height * (Math.max(n, b.first) - b.first)) / (b.last - b.first + 1);
  }

  // The number (from 1) of the first line whose text shows at the top of the window.
  topLine() {
    const top = this.below() + 1;
    const children = this.text.children;
    for (let i = 0; i < children.length; ++i) {
      const r = children[i].getBoundingClientRect();
      if (r.bottom <= top) continue;
      const b = this.blocks[i];
      if (r.top >= top) return b.first;
      const share = (top - r.top) / r.height;
      return Math.min(b.last, b.first + Math.floor(share * (b.last - b.first + 1)));
    }
    return this.article ? this.article.lines.length : 1;
  }

  close() {
    if (!this.isOpen) return;
    const top = this.topLine();
    this.view.hidden = true;
    this.stage.hidden = false;
    window.scrollTo(0, 0);
    this.onClose();
    const a = this.article;
    if (a && windowTop(top, a.lines.length) !== a.top)
      for (const k of keysToLine(top, a.lines.length)) this.keys.sendNamed(k);
  }
}
