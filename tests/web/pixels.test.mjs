// Pixels: chosen cells of a screenshot of the page are the font's glyph in the VGA
// colours of the cell's attribute, nine pixels wide (the line-drawing glyphs 0xC0-0xDF
// repeat their eighth column, the others leave the ninth blank), blinking cells in both
// phases of the blink. The page runs with whole pixels only (?pixels=whole), where every
// pixel of the screen is a square of device pixels that the screenshot can be read at.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import { openEdition, webDir } from './lib/browser.mjs';
import { k } from './lib/keys.mjs';
import { decodePng } from './lib/png.mjs';

const dir = webDir();
const font = readFileSync(path.join(dir, 'font.bin'));

const kVga = [
  [0x00, 0x00, 0x00],
  [0x00, 0x00, 0xaa],
  [0x00, 0xaa, 0x00],
  [0x00, 0xaa, 0xaa],
  [0xaa, 0x00, 0x00],
  [0xaa, 0x00, 0xaa],
  [0xaa, 0x55, 0x00],
  [0xaa, 0xaa, 0xaa],
  [0x55, 0x55, 0x55],
  [0x55, 0x55, 0xff],
  [0x55, 0xff, 0x55],
  [0x55, 0xff, 0xff],
  [0xff, 0x55, 0x55],
  [0xff, 0x55, 0xff],
  [0xff, 0xff, 0x55],
  [0xff, 0xff, 0xff],
];

// Whether pixel (px 0-8, py 0-15) of glyph g is set.
function lit(g, px, py) {
  const row = font[g * 16 + py];
  if (px < 8) return (row & (0x80 >> px)) !== 0;
  return g >= 0xc0 && g <= 0xdf && (row & 1) !== 0;
}

const column8Set = (g) =>
  Array.from({ length: 16 }, (_, py) => font[g * 16 + py] & 1).some(Boolean);

// The cell's pixels as drawn; `shown` false draws a blinking cell in its off phase.
function expectedPixel(g, attr, px, py, shown) {
  const fg = attr & 15,
    bg = (attr >> 4) & 7;
  const on = lit(g, px, py) && (shown || (attr & 0x80) === 0);
  return kVga[on ? fg : bg];
}

async function shot(s) {
  return decodePng(
    Buffer.from(await s.page.screenshot({ type: 'png', encoding: 'base64' }), 'base64'),
  );
}

// Differences between the screenshot and the cell (x, y 1-based), as text; empty if equal.
function cellDiff(img, geo, video, x, y, shown) {
  const g = video[((y - 1) * 80 + x - 1) * 2],
    attr = video[((y - 1) * 80 + x - 1) * 2 + 1];
  const bad = [];
  for (let py = 0; py < 16; ++py) {
    for (let px = 0; px < 9; ++px) {
      const sx = Math.floor(geo.left + ((x - 1) * 9 + px + 0.5) * geo.scale_x);
      const sy = Math.floor(geo.top + ((y - 1) * 16 + py + 0.5) * geo.scale_y);
      const want = expectedPixel(g, attr, px, py, shown),
        got = img.rgb(sx, sy);
      if (want.some((c, i) => c !== got[i])) bad.push(`(${px},${py}) want ${want} got ${got}`);
    }
  }
  return bad.length
    ? [
        `cell (${x},${y}) glyph ${g.toString(16)} attr ${attr.toString(16)}: ` +
          `${bad.length} pixels differ`,
        ...bad.slice(0, 8),
      ]
    : [];
}

// Cells of the screen of each kind the test wants, away from the cursor.
function chooseCells(video, cursor) {
  const picks = {};
  const kinds = {
    'line-drawing glyph with its eighth column set': (g, a) =>
      g >= 0xc0 && g <= 0xdf && column8Set(g) && (a & 15) !== ((a >> 4) & 7),
    'other glyph with its eighth column set (ninth stays blank)': (g, a) =>
      (g < 0xc0 || g > 0xdf) && column8Set(g) && (a & 15) !== ((a >> 4) & 7),
    letter: (g) => (g >= 0x41 && g <= 0x5a) || (g >= 0x61 && g <= 0x7a),
    'letter on a coloured background': (g, a) =>
      ((g >= 0x41 && g <= 0x5a) || (g >= 0x61 && g <= 0x7a)) && (a & 0x70) !== 0,
    'space on a coloured background': (g, a) => g === 0x20 && (a & 0x70) !== 0,
  };
  for (let i = 0; i < 2000; ++i) {
    const x = (i % 80) + 1,
      y = Math.floor(i / 80) + 1;
    if (Math.abs(x - cursor.x) <= 1 && Math.abs(y - cursor.y) <= 1) continue;
    for (const [name, want] of Object.entries(kinds))
      if (!picks[name] && want(video[i * 2], video[i * 2 + 1])) picks[name] = [x, y];
  }
  return picks;
}

test(
  'cells of the menu and the exit screen as the VGA draws them',
  { timeout: 120000 },
  async () => {
    assert.equal(font.length, 4096, 'font.bin holds 256 glyphs of 16 rows');
    const s = await openEdition({ query: '?pixels=whole' });
    try {
      await s.ready();
      await s.call('holdBlink', 1);
      const seen = new Set();
      // The main menu, and the exit screen (its rules and marks).
      for (const keys of [['n'], ['Escape']]) {
        for (const name of keys) await s.step(k(name));
        const [video, cursor, geo] = [await s.video(), await s.cursor(), await s.call('geometry')];
        const img = await shot(s);
        for (const [kind, [x, y]] of Object.entries(chooseCells(video, cursor))) {
          seen.add(kind);
          const diff = cellDiff(img, geo, video, x, y, true);
          assert.equal(diff.length, 0, `${kind}:\n${diff.join('\n')}`);
        }
      }
      assert.ok(seen.has('line-drawing glyph with its eighth column set'));
      assert.ok(seen.has('other glyph with its eighth column set (ninth stays blank)'));
    } finally {
      await s.close();
    }
  },
);

// The picture viewer's start error ("ERROR: " in blinking light red) is a screen of the
// program with blinking cells: the page shows it when told to have no viewer.
test('blinking cells in both phases, the steady ones unchanged', { timeout: 120000 }, async () => {
  const s = await openEdition({ query: '?picture=1&viewer=none&pixels=whole' });
  try {
    await s.ready();
    await s.step(k('Enter'));
    const [video, cursor, geo] = [await s.video(), await s.cursor(), await s.call('geometry')];
    const litCell = (want) => {
      for (let i = 0; i < 2000; ++i) {
        const x = (i % 80) + 1,
          y = Math.floor(i / 80) + 1;
        if (Math.abs(x - cursor.x) <= 1 && Math.abs(y - cursor.y) <= 1) continue;
        const g = video[i * 2],
          a = video[i * 2 + 1];
        if (want(a) && g > 0x20 && g < 0x7f && (a & 15) !== ((a >> 4) & 7)) return [x, y];
      }
      return null;
    };
    const blinking = litCell((a) => (a & 0x80) !== 0),
      steady = litCell((a) => !(a & 0x80));
    assert.ok(blinking, 'the error screen has a blinking letter');
    assert.ok(steady, 'and a steady one');
    const phases = [];
    for (const phase of [0, 1]) {
      await s.call('holdBlink', phase);
      await s.until('the blink phase', (p) => window.vtx.blinkPhase().text === p, phase);
      await new Promise((r) => setTimeout(r, 100)); // a frame to show it
      const img = await shot(s);
      assert.deepEqual(
        cellDiff(img, geo, video, ...steady, true),
        [],
        `steady cell, phase ${phase}`,
      );
      const shown = cellDiff(img, geo, video, ...blinking, true);
      const hidden = cellDiff(img, geo, video, ...blinking, false);
      phases.push({ shown: shown.length === 0, hidden: hidden.length === 0, shown_diff: shown });
    }
    assert.ok(
      phases.every((p) => p.shown || p.hidden),
      `blinking cell neither shown nor hidden:\n` +
        phases.map((p) => p.shown_diff.join('\n')).join('\n'),
    );
    assert.ok(
      phases.some((p) => p.shown) && phases.some((p) => p.hidden),
      `one phase shows the text, the other hides it: ${JSON.stringify(phases.map((p) => p.shown))}`,
    );
    await s.call('holdBlink', null);
    assert.equal(s.problems.length, 0, s.problems.join('\n'));
  } finally {
    await s.close();
  }
});

// The cursor as the program sets it: the normal cursor is the cell's last two scan lines but
// one (13 and 14) in its foreground colour, over the glyph; no cursor leaves the cell as it
// is. Readers who ask for reduced motion get a steady cursor, which the screenshot can catch.
test('the cursor in the shape the program sets', { timeout: 120000 }, async () => {
  const s = await openEdition({
    query: '?pixels=whole',
    media: [{ name: 'prefers-reduced-motion', value: 'reduce' }],
  });
  try {
    await s.ready();
    for (const [keys, shape] of [
      [[], 2],
      [['n', 'Escape'], 0],
    ]) {
      for (const name of keys) await s.step(k(name));
      const [video, cursor, geo] = [await s.video(), await s.cursor(), await s.call('geometry')];
      assert.equal(cursor.shape, shape);
      assert.equal((await s.call('blinkPhase')).cursor, 1, 'a steady cursor');
      const img = await shot(s);
      const i = ((cursor.y - 1) * 80 + cursor.x - 1) * 2,
        fg = video[i + 1] & 15;
      const bad = [];
      for (let py = 0; py < 16; ++py) {
        for (let px = 0; px < 9; ++px) {
          const sx = Math.floor(geo.left + ((cursor.x - 1) * 9 + px + 0.5) * geo.scale_x);
          const sy = Math.floor(geo.top + ((cursor.y - 1) * 16 + py + 0.5) * geo.scale_y);
          const bar = shape === 2 && (py === 13 || py === 14);
          const want = bar ? kVga[fg] : expectedPixel(video[i], video[i + 1], px, py, true);
          const got = img.rgb(sx, sy);
          if (want.some((c, j) => c !== got[j])) bad.push(`(${px},${py}) want ${want} got ${got}`);
        }
      }
      assert.deepEqual(bad, [], `cursor cell (${cursor.x},${cursor.y}), shape ${shape}`);
    }
  } finally {
    await s.close();
  }
});

// Whether the screenshot shows the normal cursor's bar (scan lines 13 and 14 of its cell in
// the cell's foreground colour) or the cell as it is without it.
async function cursorBar(s) {
  const [video, cursor, geo] = [await s.video(), await s.cursor(), await s.call('geometry')];
  assert.equal(cursor.shape, 2);
  const img = await shot(s);
  const i = ((cursor.y - 1) * 80 + cursor.x - 1) * 2,
    fg = kVga[video[i + 1] & 15];
  let bar = 0,
    cell = 0;
  for (const py of [13, 14]) {
    for (let px = 0; px < 9; ++px) {
      const sx = Math.floor(geo.left + ((cursor.x - 1) * 9 + px + 0.5) * geo.scale_x);
      const sy = Math.floor(geo.top + ((cursor.y - 1) * 16 + py + 0.5) * geo.scale_y);
      const got = img.rgb(sx, sy);
      const plain = expectedPixel(video[i], video[i + 1], px, py, true);
      if (fg.every((c, j) => c === got[j])) ++bar;
      if (plain.every((c, j) => c === got[j])) ++cell;
    }
  }
  assert.ok(bar === 18 || cell === 18, `the cursor's cell is neither with nor without its bar`);
  assert.ok(bar < 18 || cell < 18, `the cell looks the same with and without the bar`);
  return bar === 18;
}

// The bar as drawn in screenshots: the kinds seen. It looks until it has seen both, or
// for at least 1.2 s and 12 screenshots: a loaded machine may take longer than a blink
// for one screenshot, so a window of time alone could catch a single phase.
async function barSeen(s) {
  const seen = new Set();
  const until = performance.now() + 1200;
  for (let shots = 0; seen.size < 2 && (shots < 12 || performance.now() < until); ++shots) {
    seen.add(await cursorBar(s));
    await new Promise((r) => setTimeout(r, 37));
  }
  return seen;
}

// Canvas updates and timers the page makes in `ms` milliseconds.
function pageWork(s, ms) {
  return s.page.evaluate(async (span) => {
    const proto = CanvasRenderingContext2D.prototype,
      put = proto.putImageData;
    const timeout = window.setTimeout;
    const n = { puts: 0, timers: 0 };
    proto.putImageData = function (...a) {
      ++n.puts;
      return put.apply(this, a);
    };
    window.setTimeout = (...a) => {
      ++n.timers;
      return timeout(...a);
    };
    await new Promise((r) => timeout(r, span));
    proto.putImageData = put;
    window.setTimeout = timeout;
    return n;
  }, ms);
}

// The cursor blinks where its blink shows (the prompt's, grey on black), by itself: the
// page neither draws nor sets a timer for it. In the menu it
// sits in a grey-on-grey cell, where a blink changes no pixel: the page then draws nothing
// for it, so the browser makes no frames while the menu waits, and the program waiting for
// a key sleeps until the next key event: no timer runs for it.
test(
  'the cursor blinks where it shows; the waiting menu draws nothing and rarely wakes',
  { timeout: 120000 },
  async () => {
    const s = await openEdition({ query: '?pixels=whole' });
    try {
      await s.ready();
      assert.deepEqual([...(await barSeen(s))].sort(), [false, true], 'at the prompt');
      assert.deepEqual(await pageWork(s, 2000), { puts: 0, timers: 0 }, 'the prompt blinking');
      await s.step(k('n'));
      const [video, cursor] = [await s.video(), await s.cursor()];
      const attr = video[((cursor.y - 1) * 80 + cursor.x - 1) * 2 + 1];
      assert.ok(
        cursor.visible && (attr & 15) === ((attr >> 4) & 7),
        `the menu's cursor is in a cell of one colour (attribute ${attr})`,
      );
      const counts = await pageWork(s, 4000);
      assert.equal(counts.puts, 0, 'canvas updates in 4 s of the menu waiting');
      assert.equal(counts.timers, 0, 'timers set in 4 s of the menu waiting');
    } finally {
      await s.close();
    }
  },
);
