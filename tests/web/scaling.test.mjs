// Scaling: the screen grows with the window in whole pixels only, stays crisp (every
// pixel of the canvas one of the 16 VGA colours, none blended), and takes the 4:3 shape
// of a CRT when asked.
import assert from 'node:assert/strict';
import test from 'node:test';

import { openEdition } from './lib/browser.mjs';
import { k } from './lib/keys.mjs';
import { decodePng } from './lib/png.mjs';

const kVga = new Set([
  '0,0,0',
  '0,0,170',
  '0,170,0',
  '0,170,170',
  '170,0,0',
  '170,0,170',
  '170,85,0',
  '170,170,170',
  '85,85,85',
  '85,85,255',
  '85,255,85',
  '85,255,255',
  '255,85,85',
  '255,85,255',
  '255,255,85',
  '255,255,255',
]);

// Pixels of the canvas in the screenshot that are no VGA colour, counted.
async function blended(s, geo) {
  const img = decodePng(
    Buffer.from(await s.page.screenshot({ type: 'png', encoding: 'base64' }), 'base64'),
  );
  const left = Math.ceil(geo.left),
    top = Math.ceil(geo.top);
  const right = Math.floor(geo.left + 720 * geo.scale_x),
    bottom = Math.floor(geo.top + 400 * geo.scale_y);
  let off = 0;
  for (let y = top; y < bottom; ++y)
    for (let x = left; x < right; ++x) if (!kVga.has(img.rgb(x, y).join(','))) ++off;
  return off;
}

test(
  'whole pixels that fit the window, crisp, and 4:3 on request',
  { timeout: 300000 },
  async () => {
    const cases = [
      { viewport: [800, 600], aspect: '', scale: 1 },
      { viewport: [1600, 1000], aspect: '', scale: 2 },
      { viewport: [2400, 1400], aspect: '', scale: 3 },
      { viewport: [1600, 1200], aspect: '4:3', scale: 2 },
    ];
    for (const c of cases) {
      const what = `${c.viewport.join('x')}${c.aspect ? ' at 4:3' : ''}`;
      const s = await openEdition({ query: c.aspect ? `?aspect=${c.aspect}` : '' });
      try {
        await s.page.setViewport({ width: c.viewport[0], height: c.viewport[1] });
        await s.ready();
        await s.step(k('n'));
        const geo = await s.call('geometry');
        assert.equal(geo.scale_x, c.scale, `${what}: the width's scale`);
        const tall = c.aspect ? 1.35 : 1;
        assert.ok(
          Math.abs(geo.scale_y - c.scale * tall) < 0.01,
          `${what}: the height's scale is ${geo.scale_y}, not ${c.scale * tall}`,
        );
        assert.ok(
          geo.left >= 0 && geo.left + 720 * geo.scale_x <= c.viewport[0],
          `${what}: the screen fits the window's width`,
        );
        assert.equal(await blended(s, geo), 0, `${what}: pixels of no VGA colour`);
      } finally {
        await s.close();
      }
    }
  },
);
