// Scaling: the screen fills the room it has (the window less a scroll bar and the
// on-screen keys) in the VGA's shape or the CRT's 4:3, at any device-pixel ratio and
// zoom, centred, sharp: every run of one colour along a row of the VGA's pixels shows as
// a run of its share of device pixels (even strokes, no dropped pixel, column or row).
// With whole pixels only, the largest whole number of device pixels per pixel that fits,
// crisp (every pixel of the canvas one of the 16 VGA colours), as before.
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

// Pixels of the canvas in the screenshot (device pixels) that are no VGA colour, counted.
async function blended(s, geo) {
  const r = geo.pixel_ratio;
  const img = decodePng(
    Buffer.from(await s.page.screenshot({ type: 'png', encoding: 'base64' }), 'base64'),
  );
  const left = Math.ceil(geo.left * r);
  const top = Math.ceil(geo.top * r);
  const right = Math.floor((geo.left + 720 * geo.scale_x) * r);
  const bottom = Math.floor((geo.top + 400 * geo.scale_y) * r);
  let off = 0;
  for (let y = top; y < bottom; ++y)
    for (let x = left; x < right; ++x) if (!kVga.has(img.rgb(x, y).join(','))) ++off;
  return off;
}

// Sets the window (CSS pixels) and the device-pixel ratio, and waits until the page has
// fitted the screen to them.
async function resize(s, [width, height], ratio) {
  await s.page.setViewport({ width, height, deviceScaleFactor: ratio });
  await s.page.waitForFunction(
    ([w, h, r]) =>
      window.innerWidth === w &&
      window.innerHeight === h &&
      Math.abs(window.devicePixelRatio - r) < 1e-3 &&
      new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))).then(
        () => true,
      ),
    { timeout: 5000 },
    [width, height, ratio],
  );
  return s.call('geometry');
}

// What every fitted screen must be: all of it in the window (less a scroll bar), the
// scale a whole number of device pixels when 1:1 fits and the largest that does, else the
// largest share that shows all of it; crisp at whole scales.
async function checkFit(s, what, ratio, tall) {
  const geo = await s.call('geometry');
  const [width, height] = await s.page.evaluate(() => [
    document.body.clientWidth,
    document.documentElement.clientHeight,
  ]);
  ratio = geo.pixel_ratio;
  const d = geo.device_scale;
  const room = [width * ratio, height * ratio];
  const fits = (n) => 720 * n <= room[0] + 0.5 && 400 * n * tall <= room[1] + 0.5;
  assert.ok(fits(d), `${what}: ${d} device pixels per pixel do not fit`);
  if (fits(1)) {
    assert.ok(Number.isInteger(d) && !fits(d + 1), `${what}: ${d} is not the largest whole scale`);
  } else {
    assert.ok(d < 1 && !fits(d * 1.02), `${what}: ${d} is not the largest scale that fits`);
  }
  assert.ok(
    Math.abs(720 * geo.scale_x * ratio - 720 * d) < 0.5,
    `${what}: the canvas is ${geo.scale_x} CSS px`,
  );
  assert.ok(Math.abs(geo.scale_y - geo.scale_x * tall) < 0.01, `${what}: the rows' shape`);
  const right = geo.left + 720 * geo.scale_x;
  const bottom = geo.top + 400 * geo.scale_y;
  assert.ok(
    geo.left >= 0 && geo.top >= 0 && right <= width + 0.01 && bottom <= height + 0.01,
    `${what}: the screen at ${JSON.stringify(geo)} is not all in the window`,
  );
  if (d >= 1) assert.equal(await blended(s, geo), 0, `${what}: pixels of no VGA colour`);
  return geo;
}

test(
  'whole pixels: the largest whole device-pixel scale at every ratio, all 80 columns',
  {
    timeout: 300000,
  },
  async () => {
    const ratios = [1, 1.1, 1.25, 1.5, 2, 3];
    const windows = [
      [1280, 800],
      [1024, 768],
      [800, 600],
      [640, 360], // a phone on its side
      [360, 640], // a phone upright
    ];
    const s = await openEdition({ query: '?pixels=whole' });
    try {
      await s.ready();
      await s.step(k('n'));
      for (const ratio of ratios)
        for (const win of windows) {
          await resize(s, win, ratio);
          await checkFit(s, `${win.join('x')} at ${ratio}`, ratio, 1);
        }
      assert.equal(s.problems.length, 0, s.problems.join('\n'));
    } finally {
      await s.close();
    }
  },
);

test(
  'whole pixels: zooming in never makes the screen smaller; 4:3 takes the largest whole scale',
  {
    timeout: 300000,
  },
  async () => {
    const s = await openEdition({ query: '?pixels=whole' });
    try {
      await s.ready();
      await s.step(k('n'));
      // A 1920x1080 window (device pixels) zoomed from 100 % to 200 %.
      let widest = 0;
      for (const zoom of [1, 1.1, 1.25, 1.5, 1.75, 2]) {
        const win = [Math.floor(1920 / zoom), Math.floor(1080 / zoom)];
        await resize(s, win, zoom);
        const geo = await checkFit(s, `1920x1080 at ${zoom * 100} %`, zoom, 1);
        const device = Math.round(720 * geo.scale_x * zoom);
        assert.ok(device >= widest, `zoomed to ${zoom * 100} %: ${device} device pixels wide`);
        assert.equal(geo.device_scale, 2, `zoomed to ${zoom * 100} %: the scale`);
        widest = device;
      }
      await s.page.click('#vtx-crt');
      for (const [win, ratio, scale] of [
        [[1920, 1080], 1, 2],
        [[1600, 1200], 1, 2],
        [[1280, 720], 1.5, 2],
        [[800, 600], 1, 1],
      ]) {
        const geo = await resize(s, win, ratio);
        await checkFit(s, `4:3 in ${win.join('x')} at ${ratio}`, ratio, 1.35);
        assert.equal(geo.device_scale, scale, `4:3 in ${win.join('x')} at ${ratio}: the scale`);
      }
      assert.equal(s.problems.length, 0, s.problems.join('\n'));
    } finally {
      await s.close();
    }
  },
);

// The VGA colour nearest to an RGB triple, by number.
function nearest(rgb, among) {
  let best = among[0],
    d = Infinity;
  for (const i of among) {
    const c = kPalette[i];
    const e = (c[0] - rgb[0]) ** 2 + (c[1] - rgb[1]) ** 2 + (c[2] - rgb[2]) ** 2;
    if (e < d) [best, d] = [i, e];
  }
  return best;
}
const kPalette = [...kVga].map((c) => c.split(',').map(Number));

// The sharp scale's promise, checked on a screenshot against the screen as drawn, along
// chosen rows of VGA pixels, at the pixels that stand in a vertical stroke (the ones above
// and below alike, so that only the row's own neighbours blend in): no pixel lost (the
// device pixel at its centre is nearest to its own colour among it and its two
// neighbours, where nearest-neighbour scaling would show a neighbour's for every column
// it drops), and strokes even (every stroke one pixel wide between wider runs of another
// colour shows as `scale` device pixels of ink, within half a device pixel: smoothing may
// spread it, not thin or widen it).
async function strokes(s, geo, rows) {
  const r = geo.pixel_ratio;
  const src = await s.call('screenColours');
  const img = decodePng(
    Buffer.from(
      await s.page.screenshot({ type: 'png', encoding: 'base64', captureBeyondViewport: false }),
      'base64',
    ),
  );
  const left = geo.left * r,
    top = geo.top * r;
  const sx = geo.scale_x * r,
    sy = geo.scale_y * r;
  const at = (y, x) => parseInt(src[y * 720 + x], 16);
  const upright = (y, x) => at(y - 1, x) === at(y, x) && at(y + 1, x) === at(y, x);
  const bad = [];
  for (const y of rows) {
    const dy = Math.floor(top + (y + 0.5) * sy);
    for (let x = 0; x < 720 && bad.length < 5; ++x) {
      const own = at(y, x);
      if (!upright(y, x)) continue;
      const among = [x - 1, x, x + 1].filter((i) => i >= 0 && i < 720).map((i) => at(y, i));
      const dx = Math.floor(left + (x + 0.5) * sx);
      const rgb = img.rgb(dx, dy);
      if (
        nearest(rgb, among) !== own &&
        kPalette[nearest(rgb, among)].join() !== kPalette[own].join()
      )
        bad.push(`pixel (${x},${y}) colour ${own} shows as ${rgb}`);
      // A one-pixel stroke between two runs of two pixels or more of one other colour.
      if (x < 2 || x > 717) continue;
      const bg = at(y, x - 1);
      if (own === bg || at(y, x + 1) !== bg || at(y, x - 2) !== bg || at(y, x + 2) !== bg) continue;
      if (![-2, -1, 1, 2].every((d) => upright(y, x + d))) continue;
      const [f, b] = [kPalette[own], kPalette[bg]];
      const span = f.map((c, i) => c - b[i]);
      const len2 = span.reduce((n, c) => n + c * c, 0);
      let ink = 0;
      for (let px = Math.floor(left + (x - 1) * sx); px < Math.ceil(left + (x + 2) * sx); ++px) {
        const c = img.rgb(px, dy);
        ink += c.reduce((n, v, i) => n + (v - b[i]) * span[i], 0) / len2;
      }
      if (Math.abs(ink - sx) > 0.5)
        bad.push(`stroke (${x},${y}) colour ${own} on ${bg}: ${ink.toFixed(2)} device pixels`);
    }
    if (bad.length >= 5) break;
  }
  return bad;
}

// What every sharp fit must be: in the room (the window less the scroll bar), filling it
// in one direction within one VGA pixel, in the shape asked for within a device pixel,
// centred across (no jump to an edge).
async function checkSharp(s, what, tall) {
  const geo = await s.call('geometry');
  // The room less the scroll bar's gutter, which the page keeps (the root's clientWidth
  // counts it while no bar shows).
  const [width, height] = await s.page.evaluate(() => [
    document.body.clientWidth,
    document.documentElement.clientHeight,
  ]);
  const w = 720 * geo.scale_x,
    h = 400 * geo.scale_y;
  assert.ok(
    geo.left >= -0.01 && geo.top >= -0.01 && geo.left + w <= width + 0.01 && h <= height + 0.01,
    `${what}: the screen at ${JSON.stringify(geo)} is not all in the ${width}x${height} room`,
  );
  assert.ok(
    width - w < geo.scale_x || height - h < geo.scale_y,
    `${what}: ${w}x${h} leaves more than a pixel of ${width}x${height}`,
  );
  assert.ok(
    Math.abs(h - w * (400 / 720) * tall) * geo.pixel_ratio <= 1.01,
    `${what}: ${w}x${h} is not the screen's shape`,
  );
  assert.ok(
    Math.abs(geo.left - (width - w) / 2) <= 1,
    `${what}: at ${geo.left}, not centred in ${width}`,
  );
  return geo;
}

// Rows of VGA pixels the stroke check reads: all the menu's text rows' middles and edges.
const kRows = Array.from({ length: 66 }, (_, i) => i * 6 + 3);

test(
  'sharp: the screen fills the window at every ratio and zoom, strokes even',
  {
    timeout: 600000,
  },
  async () => {
    const ratios = [1, 1.1, 1.25, 1.5, 2, 3];
    const windows = [
      [1400, 1000],
      [1024, 768],
      [640, 360], // a phone on its side
      [360, 640], // a phone upright
    ];
    // A 1920x1080 window (device pixels), zoomed from 100 % to 250 %.
    const zooms = [1, 1.1, 1.25, 1.5, 1.75, 1.9, 1.925, 2, 2.25, 2.5];
    const s = await openEdition();
    try {
      await s.ready();
      await s.step(k('n'));
      await s.call('holdBlink', 1);
      const cases = [];
      for (const ratio of ratios) for (const win of windows) cases.push([win, ratio]);
      for (const zoom of zooms)
        cases.push([[Math.floor(1920 / zoom), Math.floor(1080 / zoom)], zoom]);
      for (const [win, ratio] of cases) {
        const what = `${win.join('x')} at ${ratio}`;
        await resize(s, win, ratio);
        const geo = await checkSharp(s, what, 1);
        if (geo.device_scale >= 1) {
          const bad = await strokes(s, geo, kRows);
          assert.deepEqual(bad, [], `${what}: strokes`);
        }
      }
      await s.page.click('#vtx-crt');
      for (const [win, ratio] of [
        [[1920, 1080], 1],
        [[1400, 1000], 1.25],
        [[412, 915], 2.625],
      ]) {
        await resize(s, win, ratio);
        await checkSharp(s, `4:3 in ${win.join('x')} at ${ratio}`, 1.35);
      }
      assert.equal(s.problems.length, 0, s.problems.join('\n'));
    } finally {
      await s.close();
    }
  },
);
