// Pictures: where the program starts the viewer, the page shows the picture at its own
// size, every pixel as the viewer's decoder reads it, scaled by a whole factor; a key
// brings the menu back as it was.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import test from 'node:test';

import { openEdition, webDir } from './lib/browser.mjs';
import { k } from './lib/keys.mjs';

webDir();

// The picture files in the order of the picture action's table.
const kFiles = [
  'VTX5.DAT',
  'VTX6.DAT',
  'VTX7.DAT',
  'VTX8.DAT',
  'VTX9.DAT',
  'VTX10.DAT',
  'VTX11.DAT',
  'VTX12.DAT',
];

function reference(file) {
  const bin = process.env.VTX_PICTURE_REFERENCE,
    dir = process.env.VTX_ISSUE_DIR;
  if (!bin || !dir) throw new Error('VTX_PICTURE_REFERENCE and VTX_ISSUE_DIR must be set');
  const out = execFileSync(bin, [path.join(dir, file)], { maxBuffer: 64 << 20 });
  const nl = out.indexOf(10);
  const [width, height] = out.subarray(0, nl).toString().split(' ').map(Number);
  return { width, height, rgb: out.subarray(nl + 1) };
}

kFiles.forEach((file, i) => {
  test(`picture ${i + 1} (${file})`, { timeout: 120000 }, async () => {
    const want = reference(file);
    const s = await openEdition({ query: `?picture=${i + 1}` });
    try {
      await s.ready();
      const menu = await s.video();
      await s.step(k('Enter'));
      const got = await s.page.evaluate(() => {
        const c = document.getElementById('vtx-picture');
        const box = document.getElementById('vtx-picture-box');
        const shown = box && !box.hidden && c.getBoundingClientRect().width > 0;
        const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        const r = c.getBoundingClientRect();
        return {
          shown,
          width: c.width,
          height: c.height,
          scale: [r.width / c.width, r.height / c.height],
          rgba: Array.from(px),
        };
      });
      assert.ok(got.shown, 'the picture is shown');
      assert.deepEqual(
        [got.width, got.height],
        [want.width, want.height],
        'the picture at its own size',
      );
      assert.ok(
        got.scale[0] === got.scale[1] && Number.isInteger(got.scale[0]) && got.scale[0] >= 1,
        `scaled by a whole factor: ${got.scale}`,
      );
      const bad = [];
      for (let p = 0; p < want.width * want.height && bad.length < 10; ++p) {
        const w = want.rgb.subarray(p * 3, p * 3 + 3),
          g = got.rgba.slice(p * 4, p * 4 + 4);
        if (w[0] !== g[0] || w[1] !== g[1] || w[2] !== g[2] || g[3] !== 255)
          bad.push(
            `(${p % want.width},${Math.floor(p / want.width)}) want ${Array.from(w)} got ${g}`,
          );
      }
      assert.deepEqual(bad, [], 'pixels as the viewer decodes them');
      // Any key: the picture goes, the menu comes back as it was. The key is the
      // viewer's, as in the terminal, not one for the reader's key queue.
      await s.press(k('x'));
      await s.until('the picture to go', () => document.getElementById('vtx-picture-box').hidden);
      await s.settle();
      assert.equal(
        await s.page.evaluate(() => document.getElementById('vtx-picture-box').hidden),
        true,
        'the picture is gone',
      );
      assert.deepEqual(await s.video(), menu, 'the menu is back');
      assert.equal(s.problems.length, 0, s.problems.join('\n'));
    } finally {
      await s.close();
    }
  });
});

// A picture that cannot be shown: the viewer's reason on a text screen of its own, as
// the terminal's viewer shows it, until a key; then the menu as it was.
test(
  "a missing or damaged picture shows the viewer's error until a key",
  {
    timeout: 120000,
  },
  async () => {
    const cases = [
      {
        what: 'missing',
        answer: { status: 404, body: 'not found' },
        says: /^VTX5\.DAT: picture cannot be shown: cannot open: HTTP 404 Press any key\.$/,
      },
      {
        what: 'damaged',
        answer: { status: 200, body: 'no picture at all' },
        says: /^VTX5\.DAT: damaged picture: \S.* Press any key\.$/,
      },
    ];
    for (const c of cases) {
      const s = await openEdition({ query: '?picture=1', answers: { '/VTX5.DAT': c.answer } });
      try {
        await s.ready();
        const menu = await s.video();
        await s.step(k('Enter'));
        const shown = await s.page.evaluate(() => {
          const box = document.getElementById('vtx-picture-box');
          const canvas = document.getElementById('vtx-picture');
          const px = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
          // The rows of cells that hold any lit pixel, and the colours used.
          const rows = new Set();
          const colours = new Set();
          for (let i = 0; i < px.length; i += 4) {
            colours.add(`${px[i]},${px[i + 1]},${px[i + 2]}`);
            if (px[i]) rows.add(Math.floor(i / 4 / canvas.width / 16) + 1);
          }
          return {
            shown: !box.hidden,
            label: canvas.getAttribute('aria-label'),
            size: [canvas.width, canvas.height],
            rows: [...rows],
            colours: [...colours].sort(),
          };
        });
        assert.ok(shown.shown, `${c.what}: the viewer's screen is up`);
        assert.match(shown.label, c.says, `${c.what}: what it says`);
        assert.deepEqual(shown.size, [720, 400], `${c.what}: a text screen`);
        const [first, last, before] = [shown.rows[0], shown.rows.at(-1), shown.rows.at(-2)];
        assert.ok(
          first === 1 && last === before + 2,
          `${c.what}: the reason, a blank row, the prompt`,
        );
        assert.deepEqual(shown.colours, ['0,0,0', '170,170,170'], `${c.what}: grey on black`);
        await s.press(k('x'));
        await s.until('the screen to go', () => document.getElementById('vtx-picture-box').hidden);
        await s.settle();
        assert.deepEqual(await s.video(), menu, `${c.what}: the menu is back`);
        const others = s.problems.filter((p) => !/VTX5\.DAT/.test(p));
        assert.deepEqual(others, [], `${c.what}: nothing else went wrong`);
      } finally {
        await s.close();
      }
    }
  },
);
