// The page's sums without a browser: the screen's scale for a room of device pixels, the
// reading view's blocks, and the keys that bring the reader to a line.
import assert from 'node:assert/strict';
import test from 'node:test';

import { blocks, keysToLine } from '../../web/page/reading.js';
import { screenScale } from '../../web/page/screen.js';

test('the screen scale: all the room in the shape; whole pixels when asked', () => {
  const cases = [
    // [room w, h (device pixels), aspect, whole only, want {w, h, kx, ky, smooth}]
    [[1385, 1000], 1, false, { w: 1385, h: 769, kx: 2, ky: 2, smooth: true }],
    [[1440, 1000], 1, false, { w: 1440, h: 800, kx: 2, ky: 2, smooth: true }], // just 2
    [[1000, 420], 1, false, { w: 756, h: 420, kx: 1, ky: 1, smooth: true }], // by the height
    [[2880, 1700], 1, false, { w: 2880, h: 1600, kx: 4, ky: 4, smooth: true }],
    [[3100, 2000], 1, false, { w: 3100, h: 1722, kx: 4, ky: 4, smooth: true }],
    [[360, 640], 1, false, { w: 360, h: 200, kx: 1, ky: 1, smooth: true }], // below 1:1
    [[1385, 1000], 1, true, { w: 720, h: 400, kx: 1, ky: 1, smooth: false }],
    [[1440, 1000], 1, true, { w: 1440, h: 800, kx: 2, ky: 2, smooth: false }],
    [[360, 640], 1, true, { w: 360, h: 200, kx: 1, ky: 1, smooth: true }], // no whole scale
    [[1920, 1080], 1.35, false, { w: 1440, h: 1080, kx: 2, ky: 3, smooth: true }], // 4:3
    [[1920, 1200], 1.35, true, { w: 1440, h: 1080, kx: 2, ky: 2, smooth: false }],
  ];
  for (const [[w, h], aspect, whole, want] of cases)
    assert.deepEqual(screenScale({ w, h }, aspect, whole), want, `${w}x${h} ${aspect} ${whole}`);
});

test("the keys to the reader's line: Home, then Page Down and Down", () => {
  const keys = (list) => list.flatMap(([name, n]) => Array(n).fill(name));
  const cases = [
    // [line, lines in the article, want]
    [1, 190, ['Home']],
    [
      2,
      190,
      keys([
        ['Home', 1],
        ['Down', 1],
      ]),
    ],
    [
      40,
      190,
      keys([
        ['Home', 1],
        ['Page Down', 3],
      ]),
    ],
    [
      42,
      190,
      keys([
        ['Home', 1],
        ['Page Down', 3],
        ['Down', 2],
      ]),
    ],
    [
      300,
      190,
      keys([
        ['Home', 1],
        ['Page Down', 13],
        ['Down', 7],
      ]),
    ], // the last window: 177
    [5, 10, ['Home']], // all of it in one window
  ];
  for (const [line, count, want] of cases)
    assert.deepEqual(keysToLine(line, count), want, `line ${line} of ${count}`);
});

test('the reading view: prose joined, list items apart, drawn and indented lines kept', () => {
  const lines = [
    '─── NEWS ───',
    ' The first paragraph starts here',
    ' and goes on here.',
    '',
    ' ■ An item of a list',
    '   that wraps.',
    ' ■ Another item.',
    '    mov ax, 13h',
    '    int 10h',
    ' After the code.',
  ];
  assert.deepEqual(blocks(lines), [
    { text: '─── NEWS ───', first: 1, last: 1, pre: true },
    { text: 'The first paragraph starts here and goes on here.', first: 2, last: 3, pre: false },
    { text: '■ An item of a list that wraps.', first: 5, last: 6, pre: false },
    { text: '■ Another item.', first: 7, last: 7, pre: false },
    { text: '    mov ax, 13h', first: 8, last: 8, pre: true },
    { text: '    int 10h', first: 9, last: 9, pre: true },
    { text: 'After the code.', first: 10, last: 10, pre: false },
  ]);
});
