// The keyboard as the program reads it: each key (as puppeteer names it, with its
// modifiers) and the BIOS bytes the terminal edition's decoder makes of it, plain keys as
// their byte and extended keys as 0 and the scan code, as the PC's keyboard BIOS gave
// them; `read` when the program reads the key, so that the page takes it (it leaves the
// others to the browser).

// The keys the program reads: the prompt's letters, the cursor keys, PgUp/PgDn,
// Home/End, Enter, Space, Escape; with Shift they are the same keys.
const kRead = new Set([
  'y',
  'n',
  'Shift+y',
  'Shift+n',
  'Escape',
  'Enter',
  'Space',
  ...['Home', 'End', 'PageUp', 'PageDown', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight']
    .map((k) => [k, `Shift+${k}`])
    .flat(),
]);

function key(name, k, mods, bios) {
  return { name, key: k, mods, bios, read: kRead.has(name) };
}
const ext = (scan) => [0, scan];

// The cursor block: plain (Shift gives the same), with Ctrl, with Alt.
const kCursor = [
  ['Home', 71, 119, 151],
  ['ArrowUp', 72, 141, 152],
  ['PageUp', 73, 132, 153],
  ['ArrowLeft', 75, 115, 155],
  ['ArrowRight', 77, 116, 157],
  ['End', 79, 117, 159],
  ['ArrowDown', 80, 145, 160],
  ['PageDown', 81, 118, 161],
  ['Insert', 82, 146, 162],
  ['Delete', 83, 147, 163],
];

// Scan codes of the letter keys, 'a' to 'z'.
const kLetterScan = [
  30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45,
  21, 44,
];

// F1-F10 run from the first code of each row, F11-F12 from the second.
const kFunctionBase = {
  '': [59, 133],
  Shift: [84, 135],
  Control: [94, 137],
  Alt: [104, 139],
};

export function keyTable() {
  const t = [];
  for (const [k, plain, ctrl, alt] of kCursor) {
    t.push(key(k, k, [], ext(plain)));
    t.push(key(`Shift+${k}`, k, ['Shift'], ext(plain)));
    t.push(key(`Ctrl+${k}`, k, ['Control'], ext(ctrl)));
    t.push(key(`Alt+${k}`, k, ['Alt'], ext(alt)));
  }
  for (const [mod, [low, high]] of Object.entries(kFunctionBase)) {
    for (let n = 1; n <= 12; ++n) {
      const name = (mod ? `${mod === 'Control' ? 'Ctrl' : mod}+` : '') + `F${n}`;
      t.push(key(name, `F${n}`, mod ? [mod] : [], ext(n <= 10 ? low + n - 1 : high + n - 11)));
    }
  }
  for (let i = 0; i < 26; ++i) {
    const c = String.fromCharCode(97 + i);
    t.push(key(c, `Key${c.toUpperCase()}`, [], [97 + i]));
    t.push(key(`Shift+${c}`, `Key${c.toUpperCase()}`, ['Shift'], [65 + i]));
    t.push(key(`Alt+${c}`, `Key${c.toUpperCase()}`, ['Alt'], ext(kLetterScan[i])));
  }
  for (let d = 0; d <= 9; ++d) {
    t.push(key(`${d}`, `Digit${d}`, [], [48 + d]));
    t.push(key(`Alt+${d}`, `Digit${d}`, ['Alt'], ext(d === 0 ? 129 : 119 + d)));
  }
  t.push(key('Escape', 'Escape', [], [27]));
  t.push(key('Enter', 'Enter', [], [13]));
  t.push(key('Space', ' ', [], [32]));
  t.push(key('Backspace', 'Backspace', [], [8]));
  t.push(key('Tab', 'Tab', [], [9]));
  t.push(key('Shift+Tab', 'Tab', ['Shift'], ext(15)));
  // Some of the browser's own shortcuts.
  for (const c of 'rfl')
    t.push(key(`Ctrl+${c}`, `Key${c.toUpperCase()}`, ['Control'], [c.charCodeAt(0) - 96]));
  return t;
}

// Looks a key up by its name in the table ("ArrowDown", "Ctrl+F4", "n", ...).
const kByName = new Map(keyTable().map((k) => [k.name, k]));
export function k(name) {
  const found = kByName.get(name);
  if (!found) throw new Error(`no key named ${name}`);
  return found;
}

// Bytes as the hex step the native reference reads ("0048").
export function hexStep(bytes) {
  return bytes.map((b) => b.toString(16).padStart(2, '0')).join('');
}
