// The page's key encoder without a browser: keydown events as the bytes an xterm sends,
// the named keys of on-screen buttons, and the queue the program takes them from.
import assert from 'node:assert/strict';
import test from 'node:test';

import {
  KeyQueue,
  NAMED_KEYS,
  namedKeyBytes,
  programKeyBytes,
  terminalBytes,
} from '../../web/page/keys.js';

const ev = (key, more = {}) => ({
  key,
  code: '',
  shiftKey: false,
  altKey: false,
  ctrlKey: false,
  metaKey: false,
  isComposing: false,
  ...more,
});
const shift = { shiftKey: true };
const ctrl = { ctrlKey: true };
const alt = { altKey: true };

test('keydown events become the bytes an xterm sends', () => {
  const cases = [
    // The cursor block: CSI, with the modifier parameter when one is held.
    [ev('ArrowUp'), '\x1b[A'],
    [ev('ArrowLeft', ctrl), '\x1b[1;5D'],
    [ev('Home', shift), '\x1b[1;2H'],
    [ev('End', { altKey: true, ctrlKey: true }), '\x1b[1;7F'],
    [ev('Clear'), '\x1b[E'],
    // F1-F4 as SS3, or CSI 1;m with a modifier; the others as CSI n ~.
    [ev('F1'), '\x1bOP'],
    [ev('F4', shift), '\x1b[1;2S'],
    [ev('F5'), '\x1b[15~'],
    [ev('F12', ctrl), '\x1b[24;5~'],
    [ev('PageDown'), '\x1b[6~'],
    [ev('Delete', alt), '\x1b[3;3~'],
    // Keys of their own.
    [ev('Escape'), '\x1b'],
    [ev('Enter'), '\r'],
    [ev('Enter', alt), '\x1b\r'],
    [ev('Backspace'), '\x7f'],
    [ev('Tab'), '\t'],
    [ev('Tab', shift), '\x1b[Z'],
    [ev('Tab', { shiftKey: true, ctrlKey: true }), '\x1b[1;6Z'],
    // Characters: Ctrl makes control codes, Alt an Escape before the key's own letter
    // (whatever the layout makes of it), Ctrl+Alt is AltGr and gives the character.
    [ev('y', { code: 'KeyY' }), 'y'],
    [ev('Y', { code: 'KeyY', shiftKey: true }), 'Y'],
    [ev(' ', { code: 'Space' }), ' '],
    [ev('a', { code: 'KeyA', ctrlKey: true }), '\x01'],
    [ev('Z', { code: 'KeyZ', ctrlKey: true, shiftKey: true }), '\x1a'],
    [ev(' ', { code: 'Space', ctrlKey: true }), '\0'],
    [ev('ø', { code: 'KeyO', altKey: true }), '\x1bo'],
    [ev('¡', { code: 'Digit1', altKey: true }), '\x1b1'],
    [ev('-', { code: 'Minus', altKey: true }), '\x1b-'],
    [ev('@', { code: 'KeyQ', altKey: true, ctrlKey: true }), '@'],
    // Left to the browser: Meta, composition, keys without a character, Ctrl with a
    // character that has no control code.
    [ev('ArrowUp', { metaKey: true }), null],
    [ev('a', { isComposing: true }), null],
    [ev('Shift', shift), null],
    [ev('Dead'), null],
    [ev('F13'), null],
    [ev('=', { code: 'Equal', ctrlKey: true }), null],
  ];
  const wrong = cases
    .map(([e, want]) => [e, want, terminalBytes(e)])
    .filter(([, want, got]) => want !== got)
    .map(
      ([e, want, got]) =>
        `  ${JSON.stringify(e)}: want ${JSON.stringify(want)} got ${JSON.stringify(got)}`,
    );
  assert.deepEqual(wrong, [], `keys encoded wrongly:\n${wrong.join('\n')}`);
});

test("Ctrl+C copies when text is selected, and is the program's key when not", () => {
  const e = ev('c', { code: 'KeyC', ctrlKey: true });
  assert.equal(terminalBytes(e, { selection: true }), null);
  assert.equal(terminalBytes(e, { selection: false }), '\x03');
});

test('the page takes only the keys the program reads, and leaves the rest to the browser', () => {
  const taken = [
    ev('y', { code: 'KeyY' }),
    ev('N', { code: 'KeyN', shiftKey: true }),
    ev('ArrowDown'),
    ev('ArrowUp', shift),
    ev('PageUp'),
    ev('End'),
    ev('Enter'),
    ev(' ', { code: 'Space' }),
    ev('Escape'),
  ];
  const left = [
    ev('Tab'),
    ev('Tab', shift),
    ev('F5'),
    ev('F6'),
    ev('F11'),
    ev('r', { code: 'KeyR', ctrlKey: true }),
    ev('f', { code: 'KeyF', ctrlKey: true }),
    ev('l', { code: 'KeyL', ctrlKey: true }),
    ev('ArrowLeft', alt),
    ev('PageDown', ctrl),
    ev('Home', ctrl),
    ev('n', { code: 'KeyN', altKey: true }),
    ev('y', { code: 'KeyY', metaKey: true }),
    ev('x', { code: 'KeyX' }),
    ev('Backspace'),
    ev('Delete'),
  ];
  for (const e of taken) assert.equal(programKeyBytes(e), terminalBytes(e), JSON.stringify(e));
  for (const e of left) assert.equal(programKeyBytes(e), null, JSON.stringify(e));
  // A viewer that ends on any key takes any character too, but no shortcut.
  assert.equal(programKeyBytes(ev('x', { code: 'KeyX' }), { anyKey: true }), 'x');
  assert.equal(programKeyBytes(ev('F5'), { anyKey: true }), null);
  assert.equal(programKeyBytes(ev('r', { code: 'KeyR', ctrlKey: true }), { anyKey: true }), null);
});

test('each named key sends what its key on the keyboard sends', () => {
  const keyboard = {
    Y: ev('y', { code: 'KeyY' }),
    N: ev('n', { code: 'KeyN' }),
    Up: ev('ArrowUp'),
    Down: ev('ArrowDown'),
    Left: ev('ArrowLeft'),
    Right: ev('ArrowRight'),
    'Page Up': ev('PageUp'),
    'Page Down': ev('PageDown'),
    Home: ev('Home'),
    End: ev('End'),
    Enter: ev('Enter'),
    Esc: ev('Escape'),
  };
  assert.deepEqual(Object.keys(NAMED_KEYS).sort(), Object.keys(keyboard).sort());
  for (const [name, e] of Object.entries(keyboard))
    assert.equal(namedKeyBytes(name), terminalBytes(e), name);
  assert.throws(() => namedKeyBytes('F1'), /no key named F1/);
});

test('the queue hands keys over oldest first, dropping one that does not fit', () => {
  const q = new KeyQueue();
  let heard = 0;
  q.onKey = () => ++heard;
  q.push('\x1b[A');
  q.sendNamed('Esc');
  q.push('é');
  assert.equal(heard, 3);
  const heap = new Uint8Array(8);
  assert.equal(q.take(heap, 1, 2), 0, 'three bytes in two');
  assert.equal(q.length, 2, 'the key that did not fit is gone');
  assert.equal(q.take(heap, 1, 8), 1);
  assert.equal(heap[1], 0x1b);
  assert.equal(q.take(heap, 4, 8), 2);
  assert.deepEqual([...heap.subarray(4, 6)], [0xc3, 0xa9], 'characters as UTF-8');
  assert.equal(q.take(heap, 0, 8), 0, 'nothing left');
});
