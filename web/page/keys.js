// The keyboard as a terminal sends it: each key event becomes the bytes an xterm sends
// for it (the program's own key decoder makes BIOS keys of those), queued until the
// program takes them. Pure but for the queue; nothing here touches the page, so the
// encoder runs under node as well.

const CSI = '\x1b[';
const SS3 = '\x1bO';
const CURSOR_KEYS = {
  ArrowUp: 'A',
  ArrowDown: 'B',
  ArrowRight: 'C',
  ArrowLeft: 'D',
  Home: 'H',
  End: 'F',
  Clear: 'E',
};
const SS3_KEYS = { F1: 'P', F2: 'Q', F3: 'R', F4: 'S' };
const TILDE_KEYS = {
  Insert: 2,
  Delete: 3,
  PageUp: 5,
  PageDown: 6,
  F5: 15,
  F6: 17,
  F7: 18,
  F8: 19,
  F9: 20,
  F10: 21,
  F11: 23,
  F12: 24,
};

// The bytes an xterm sends for a keydown event (its key, code and modifier flags), or
// null for a key the page leaves to the browser. `selection` tells whether text of the
// page is selected: Ctrl+C then copies it.
export function terminalBytes(e, { selection = false } = {}) {
  if (e.metaKey || e.isComposing) return null;
  const k = e.key;
  const m = 1 + (e.shiftKey ? 1 : 0) + (e.altKey ? 2 : 0) + (e.ctrlKey ? 4 : 0);
  if (k in CURSOR_KEYS) return m > 1 ? `${CSI}1;${m}${CURSOR_KEYS[k]}` : CSI + CURSOR_KEYS[k];
  if (k in SS3_KEYS) return m > 1 ? `${CSI}1;${m}${SS3_KEYS[k]}` : SS3 + SS3_KEYS[k];
  if (k in TILDE_KEYS) return m > 1 ? `${CSI}${TILDE_KEYS[k]};${m}~` : `${CSI}${TILDE_KEYS[k]}~`;
  const alt = e.altKey && !e.ctrlKey ? '\x1b' : ''; // Ctrl+Alt is AltGr on many keyboards
  switch (k) {
    case 'Escape':
      return '\x1b';
    case 'Enter':
      return alt + '\r';
    case 'Backspace':
      return alt + '\x7f';
    case 'Tab':
      return e.shiftKey ? (m > 2 ? `${CSI}1;${m}Z` : CSI + 'Z') : alt + '\t';
  }
  if ([...k].length !== 1) return null; // modifiers, dead keys and the like
  if (e.ctrlKey && !e.altKey) {
    if (k === 'c' && selection) return null; // copying the screen's text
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

// The keys the program reads: Y and N (the start-up prompt), the cursor keys, PgUp/PgDn,
// Home/End, Enter, Space and Escape. Shift may be held (the program reads the same key).
const READ_KEYS = new Set([
  'y',
  'Y',
  'n',
  'N',
  'ArrowUp',
  'ArrowDown',
  'ArrowLeft',
  'ArrowRight',
  'PageUp',
  'PageDown',
  'Home',
  'End',
  'Enter',
  ' ',
  'Escape',
]);

// The bytes of a key the page takes for the program, or null for one it leaves to the
// browser: every key the program does not read (Tab, F-keys, other letters) and every
// combination with Ctrl, Alt or Meta, which the program ignores and the browser has its
// shortcuts on. With `anyKey` (a viewer that ends on any key is up) any key that makes a
// character is taken too.
export function programKeyBytes(e, { anyKey = false } = {}) {
  if (e.ctrlKey || e.altKey || e.metaKey || e.isComposing) return null;
  if (!READ_KEYS.has(e.key) && !(anyKey && [...e.key].length === 1)) return null;
  return terminalBytes(e);
}

// The keys the program reads, by the names on-screen keys and pointer input give them,
// as the keydown events they stand for.
export const NAMED_KEYS = {
  Y: { key: 'y', code: 'KeyY' },
  N: { key: 'n', code: 'KeyN' },
  Up: { key: 'ArrowUp' },
  Down: { key: 'ArrowDown' },
  Left: { key: 'ArrowLeft' },
  Right: { key: 'ArrowRight' },
  'Page Up': { key: 'PageUp' },
  'Page Down': { key: 'PageDown' },
  Home: { key: 'Home' },
  End: { key: 'End' },
  Enter: { key: 'Enter' },
  Esc: { key: 'Escape' },
};

// The bytes of a named key, exactly as the keyboard sends them.
export function namedKeyBytes(name) {
  const event = NAMED_KEYS[name];
  if (!event) throw new Error(`no key named ${name}`);
  return terminalBytes(event);
}

const utf8 = new TextEncoder();

// Key events not yet taken by the program, each as its terminal bytes. `onKey` hears of
// every key queued (the program's wait ends on it).
export class KeyQueue {
  constructor() {
    this.keys = [];
    this.onKey = () => {};
  }

  get length() {
    return this.keys.length;
  }

  clear() {
    this.keys = [];
  }

  // Queues the bytes of one key.
  push(bytes) {
    this.keys.push(utf8.encode(bytes));
    this.onKey();
  }

  // Queues a key by its name in NAMED_KEYS, as on-screen keys and pointer input do.
  sendNamed(name) {
    this.push(namedKeyBytes(name));
  }

  // Copies the oldest key into heap at out when it fits in room bytes; returns its
  // length. A key longer than room is dropped (0).
  take(heap, out, room) {
    const k = this.keys.shift();
    if (!k || k.length > room) return 0;
    heap.set(k, out);
    return k.length;
  }
}
