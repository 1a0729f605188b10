// Scaling: the screen takes the largest whole number of device pixels per VGA pixel that
// fits the window, whatever the device-pixel ratio (zoom, the system's scaling), stays
// crisp (every pixel of the canvas one of the 16 VGA colours, none blended), shows all
// 80 columns even in a window too small for 1:1, never shrinks when zooming in, and takes
// the 4:3 shape of a CRT when asked.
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
    document.documentElement.clientWidth,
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
  'the largest whole device-pixel scale at every ratio, all 80 columns in narrow windows',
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
    const s = await openEdition();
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
  'zooming in never makes the screen smaller; 4:3 takes the largest whole scale',
  {
    timeout: 300000,
  },
  async () => {
    const s = await openEdition();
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
