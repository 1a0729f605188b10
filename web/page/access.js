// The screen for assistive technology: a polite live region that says what each new
// screen is once the program waits for a key on it (the prompt, the menu with its
// highlighted entry, the article's title and author with the share read, the exit
// screen, any other text screen), and the menu as lists with the open menu and the
// highlighted entry marked, from the program's own menu state (the host's screen map).

// How long the reader's share read must stand before it is said again, so that each
// line step does not say it.
const PERCENT_REST_MS = 1500;

// The rows of the article viewer: "Title: ...", "Author: ...  Read: n%".
const TITLE_ROW = /^\s*Title:\s*(.*?)\s*$/;
const AUTHOR_ROW = /^\s*Author:\s*(.*?)\s+Read:\s*(\d+)%\s*$/;

// A title or entry without the dots the tool bar frames it with.
const bare = (text) => text.replace(/^[\s·]+|[\s·]+$/g, '');

export class Access {
  // `live` is the live region, `menu` the element the menu's lists go into.
  constructor({ live, menu }) {
    Object.assign(this, { live, menu });
    this.map = null;
    this.said = ''; // what the last new screen was, as its identity
    this.percentTimer = null;
    this.shownMenu = '';
  }

  // The screen map the host handed over with the screen (null: none yet).
  setMap(map) {
    this.map = map;
    this.showMenu();
  }

  // The program waits for a key on the screen whose rows are `text`: says what it is
  // when it is a new one.
  settled(text) {
    const { id, words, percent } = this.describe(text.split('\n'));
    if (id === this.said) {
      if (percent !== undefined) this.percentChanged(words, percent);
      return;
    }
    this.said = id;
    this.lastPercent = percent;
    clearTimeout(this.percentTimer);
    this.say(words);
  }

  // Forgets the screens said (a new run of the program).
  reset() {
    this.said = '';
    this.map = null;
    this.showMenu();
    this.live.textContent = '';
  }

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
    for (let r = 0; r + 1 < rows.length; ++r) {
      const t = TITLE_ROW.exec(rows[r]);
      const a = t && AUTHOR_ROW.exec(rows[r + 1]);
      if (a) {
        const percent = Number(a[2]);
        return {
          id: `article ${t[1]} ${a[1]}`,
          words: `${t[1]} by ${a[1]}, ${percent} % read`,
          percent,
        };
      }
    }
    // Any other screen by its lines of words (the art and the frames left out).
    const words = rows
      .map((r) => r.trim())
      .filter((r) => /\p{L}{2}/u.test(r))
      .join(' ');
    return { id: `text ${words}`, words };
  }

  // The article scrolled: its share read is said once the scrolling rests.
  percentChanged(words, percent) {
    if (percent === this.lastPercent) return;
    clearTimeout(this.percentTimer);
    this.percentTimer = setTimeout(() => {
      this.lastPercent = percent;
      this.say(`${percent} % read`);
    }, PERCENT_REST_MS);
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
