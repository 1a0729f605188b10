// The screen for assistive technology: a polite live region that says what each new
// screen is once the program waits for a key on it (the prompt, the menu with its
// highlighted entry, the article's title and author with the share read and the lines in
// its window, the exit screen, any other text screen), and the menu as lists with the
// open menu and the highlighted entry marked, from the program's own menu state (the
// host's screen map).
//
// An article is read aloud as it scrolls: once the scrolling rests, the lines that came
// into the window since the last words are said, then the share read. (The reader keeps
// the keys of the program, as a sighted reader does, and hears each page as it comes;
// reading the text window in the browser's own reading mode would mean leaving the
// program at every page.)

// How long the article must stand before what scrolled into it is said, so that a held
// key or a run of line steps says it once.
const SCROLL_REST_MS = 600;

// The rows of the article viewer: "Title: ...", "Author: ...  Read: n%", and its window of
// 14 lines, which ends three rows above the title's.
const TITLE_ROW = /^\s*Title:\s*(.*?)\s*$/;
const AUTHOR_ROW = /^\s*Author:\s*(.*?)\s+Read:\s*(\d+)%\s*$/;
const WINDOW_ROWS = 14;
const WINDOW_END = 3;

// A title or entry without the dots the tool bar frames it with.
const bare = (text) => text.replace(/^[\s·]+|[\s·]+$/g, '');

// A row without its frames and art: box-drawing, block and shade characters, the square
// bullet and the small dots the frames end in, each as a space, so that columns stay
// where they stand.
const unframed = (row) => row.replace(/[\u2500-\u25a0\u2219]/g, ' ');

// Words spaced out letter by letter ("i  s  s  u  e") as the word; runs of dots away.
const spoken = (text) =>
  text
    .replace(/[·•]{2,}/g, ' ')
    .replace(/(?<!\S)\p{L}(?: {1,2}\p{L})+(?!\S)/gu, (w) => w.replace(/ /g, ''))
    .replace(/\s+/g, ' ')
    .trim();

// Whether a piece of a screen says something (a word, not a stray mark).
const wordy = (text) => /\p{L}{2}|\p{N}/u.test(text);

// The words of a text screen in reading order. A row falls into pieces where three or
// more spaces part them; a run of rows where some row has two pieces or more side by
// side is a set of columns, read one column after the other, top to bottom; everything
// else is read row by row.
export function readingOrder(rows) {
  const pieces = rows.map((row) => {
    const out = [];
    for (const m of unframed(row).matchAll(/\S+(?: {1,2}\S+)*/g)) {
      const text = spoken(m[0]);
      if (wordy(text)) out.push({ x: m.index, end: m.index + m[0].length, text });
    }
    return out;
  });
  const words = [];
  for (let r = 0; r < pieces.length;) {
    if (!pieces[r].length) {
      ++r;
      continue;
    }
    let end = r;
    while (end < pieces.length && pieces[end].length) ++end;
    const run = pieces.slice(r, end);
    if (run.every((p) => p.length === 1)) {
      for (const p of run) words.push(p[0].text);
    } else {
      // The columns: the spans the pieces of those rows cover, overlapping ones merged;
      // each piece goes to the column it starts in (or the first after it).
      const spans = run
        .filter((p) => p.length > 1)
        .flat()
        .sort((a, b) => a.x - b.x);
      const columns = [];
      for (const q of spans) {
        const last = columns.at(-1);
        if (last && q.x < last.end) last.end = Math.max(last.end, q.end);
        else columns.push({ end: q.end, texts: [] });
      }
      for (const q of run.flat()) {
        const c = columns.findIndex((col) => q.x < col.end);
        columns.at(c < 0 ? -1 : c).texts.push(q.text);
      }
      for (const column of columns) words.push(...column.texts);
    }
    r = end;
  }
  return words.join(' ');
}

// The lines of an article's window as they are said: no frames, none blank.
const windowLines = (lines) => lines.map((l) => spoken(unframed(l))).filter(Boolean);

// The lines of `now` that were not in the window `before`: those that scrolled in, by
// the shortest shift that keeps the rest in place; all of them when none does.
export function scrolledIn(before, now) {
  const n = now.length;
  if (!before || before.length !== n) return now;
  for (let d = 0; d < n; ++d) {
    let down = true,
      up = d > 0;
    for (let i = 0; i + d < n && (down || up); ++i) {
      if (now[i] !== before[i + d]) down = false;
      if (now[i + d] !== before[i]) up = false;
    }
    if (down) return now.slice(n - d);
    if (up) return now.slice(0, d);
  }
  return now;
}

export class Access {
  // `live` is the live region, `menu` the element the menu's lists go into.
  constructor({ live, menu }) {
    Object.assign(this, { live, menu });
    this.map = null;
    this.said = ''; // what the last new screen was, as its identity
    this.restTimer = null;
    this.article = null; // the article's window and share as last said: {lines, percent}
    this.shownMenu = '';
  }

  // The screen map the host handed over with the screen (null: none yet).
  setMap(map) {
    this.map = map;
    this.showMenu();
  }

  // The program waits for a key on the screen whose rows are `text`: says what it is
  // when it is a new one; an article that scrolled, once it rests.
  settled(text) {
    const screen = this.describe(text.split('\n'));
    clearTimeout(this.restTimer);
    if (screen.id !== this.said) {
      this.said = screen.id;
      this.article = screen.article ?? null;
      this.say(screen.words);
    } else if (screen.article) {
      this.restTimer = setTimeout(() => this.scrolled(screen.article), SCROLL_REST_MS);
    }
  }

  // Forgets the screens said (a new run of the program).
  reset() {
    this.said = '';
    this.map = null;
    this.article = null;
    clearTimeout(this.restTimer);
    this.showMenu();
    this.live.textContent = '';
  }

  // What the screen is: {id, words}, and for an article its window and share read.
  describe(rows) {
    const menu = this.map && this.map.menu;
    if (menu) {
      const title = menu.titles[menu.open - 1];
      const entry = menu.entries[menu.selected - 1];
      const where = title ? `Menu ${bare(title.text)}` : 'Menu';
      const words = entry
        ? `${where}: ${bare(entry.text)}, ${menu.selected} of ${menu.entries.length}`
        : where;
      return { id: `menu ${menu.open} ${menu.selected}`, words };
    }
    for (let r = WINDOW_ROWS + WINDOW_END - 1; r + 1 < rows.length; ++r) {
      const t = TITLE_ROW.exec(rows[r]);
      const a = t && AUTHOR_ROW.exec(rows[r + 1]);
      if (a) {
        const percent = Number(a[2]);
        const top = r - WINDOW_END - WINDOW_ROWS + 1;
        const article = { lines: rows.slice(top, top + WINDOW_ROWS), percent };
        const lines = windowLines(article.lines);
        return {
          id: `article ${t[1]} ${a[1]}`,
          words: [`${t[1]} by ${a[1]}, ${percent} % read.`, ...lines].join('\n'),
          article,
        };
      }
    }
    // Any other screen by its words in reading order (the art and the frames left out).
    const words = readingOrder(rows);
    return { id: `text ${words}`, words };
  }

  // The article scrolled and rests: the lines that came into its window since the last
  // words, then the share read.
  scrolled(article) {
    const before = this.article;
    if (
      before &&
      before.percent === article.percent &&
      before.lines.join() === article.lines.join()
    )
      return;
    this.article = article;
    const lines = windowLines(scrolledIn(before && before.lines, article.lines));
    this.say([...lines, `${article.percent} % read`].join('\n'));
  }

  // Says `words` now.
  say(words) {
    // The same words twice are still said twice: the region is emptied first.
    this.live.textContent = '';
    this.live.textContent = words;
  }

  // The menu as two lists: the tool bar's titles with the open one marked, and the open
  // menu's entries with the highlighted one marked.
  showMenu() {
    const menu = this.map && this.map.menu;
    const key = JSON.stringify(menu);
    if (key === this.shownMenu) return;
    this.shownMenu = key;
    this.menu.replaceChildren();
    this.menu.hidden = !menu;
    if (!menu) return;
    const list = (label, items, current) => {
      const ul = document.createElement('ul');
      ul.setAttribute('aria-label', label);
      items.forEach((item, i) => {
        const li = document.createElement('li');
        li.textContent = bare(item.text);
        if (i + 1 === current) li.setAttribute('aria-current', 'true');
        ul.append(li);
      });
      this.menu.append(ul);
    };
    list('Menus', menu.titles, menu.open);
    const open = menu.titles[menu.open - 1];
    if (open && menu.entries.length) {
      list(`${bare(open.text)} entries`, menu.entries, menu.selected);
    }
  }
}
