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
      this.text.replaceChildren(
        ...a.lines.map((line) => {
          const p = document.createElement('div');
          p.textContent = line === '' ? ' ' : line;
          return p;
        }),
      );
    }
    this.stage.hidden = true;
    this.view.hidden = false;
    this.openedAt = a.top;
    const line = this.text.children[a.top - 1];
    window.scrollTo(0, 0);
    if (a.top > 1 && line) window.scrollTo(0, line.getBoundingClientRect().top - this.below());
    this.closeButton.focus({ preventScroll: true });
  }

  // Where the text starts to show, under the view's bar that stays at the top.
  below() {
    return this.closeButton.parentElement.getBoundingClientRect().bottom;
  }

  // The number (from 1) of the first line whose text shows at the top of the window.
  topLine() {
    const lines = this.text.children;
    const top = this.below() + 1;
    for (let i = 0; i < lines.length; ++i)
      if (lines[i].getBoundingClientRect().bottom > top) return i + 1;
    return lines.length || 1;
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
