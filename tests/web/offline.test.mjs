// Offline and on the home screen: a first visit moves each file once and at most 1.3 MB
// whatever its answer; after it the issue reads again with the server gone, music
// included (the player came while the prompt waited), and a picture once it was shown;
// the browser finds the page installable; a new build replaces the old one's cache
// whole, never mixed with it, and carries over what it shares with it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, cpSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import { browserName, openEdition, webDir } from './lib/browser.mjs';
import { k } from './lib/keys.mjs';
import { referenceScreens, screenDiff } from './lib/reference.mjs';

const dir = webDir();
const here = path.dirname(fileURLToPath(import.meta.url));
const kTemplate = path.join(here, '../../web/offline/sw.js.in');
const kScript = path.join(here, '../../web/offline/sw.cmake');

// The files the build's worker knows, as its sw.js lists them.
function workerFiles(site) {
  const sw = readFileSync(path.join(site, 'sw.js'), 'utf8');
  const value = (name) =>
    JSON.parse(new RegExp(`const ${name} = ([[{].*?[\\]}]);`, 's').exec(sw)[1]);
  const cache = /const CACHE = '([^']+)'/.exec(sw)[1];
  return { cache, sums: value('SUMS'), core: value('CORE'), onUse: value('ON_USE') };
}

// What the worker keeps after a first visit, whatever its answer: every visit's files
// and the music player's two (its one gzipped worklet and the script beside it).
const kPlayer = ['player/chiptune3.js', 'player/worklet.js.gz'];

// Waits until the page's worker controls it and its cache holds `count` files; returns
// the names of the caches there are.
async function kept(page, count) {
  try {
    await page.waitForFunction(
      async (n) => {
        if (!navigator.serviceWorker.controller) return false;
        const names = (await caches.keys()).filter((c) => c.startsWith('vtx-'));
        if (names.length !== 1) return false;
        return (await (await caches.open(names[0])).keys()).length >= n;
      },
      { timeout: 30000, polling: 100 },
      count,
    );
  } catch (err) {
    // What there was instead, to tell why.
    const seen = await page.evaluate(async () => {
      const names = (await caches.keys()).filter((c) => c.startsWith('vtx-'));
      const held = {};
      for (const name of names)
        held[name] = (await (await caches.open(name)).keys()).map((r) => new URL(r.url).pathname);
      const registration = await navigator.serviceWorker.getRegistration();
      return {
        controlled: !!navigator.serviceWorker.controller,
        active: registration?.active?.state ?? null,
        waiting: registration?.waiting?.state ?? null,
        installing: registration?.installing?.state ?? null,
        held,
      };
    });
    err.message += `: wanted ${count} files kept, found ${JSON.stringify(seen)}`;
    throw err;
  }
  return page.evaluate(async () => (await caches.keys()).filter((c) => c.startsWith('vtx-')));
}

// The files a cache holds, by name in the site.
const cached = (page, name) =>
  page.evaluate(async (n) => {
    const keys = await (await caches.open(n)).keys();
    return keys.map((r) => new URL(r.url).pathname.slice(1)).sort();
  }, name);

// Waits until the server has had no request for `ms`.
async function quiet(server, ms = 1500) {
  for (let n = -1; n !== server.requests.length;) {
    n = server.requests.length;
    await new Promise((r) => setTimeout(r, ms));
  }
}

const kFirstVisitBytes = 1.3e6;

test(
  'a first visit moves each file once, keeps what it used, and reads offline after',
  { timeout: 480000 },
  async () => {
    const files = workerFiles(dir);
    const names = ['y', 'ArrowDown', 'Enter', 'End', 'Escape', 'Escape', 'Escape'];
    const want = referenceScreens(names.map(k));
    // The first visit's answer: with "n" the player came all the same while the prompt
    // waited, and is kept, so that the music plays offline later.
    for (const answer of ['y', 'n']) {
      const s = await openEdition({ plain: true });
      try {
        await s.ready();
        await s.step(k(answer));
        if (answer === 'y')
          await s.page.waitForFunction(() => window.vtx.audio().module === 'playing', {
            timeout: 30000,
          });
        const whole = files.core.length + kPlayer.length;
        assert.deepEqual(await kept(s.page, whole), [files.cache], answer);
        await quiet(s.server);
        assert.deepEqual(
          await cached(s.page, files.cache),
          [...files.core, ...kPlayer].sort(),
          `after "${answer}": every visit's files and the player, no picture`,
        );
        const wire = s.server.bytesOnWire();
        assert.ok(
          wire <= kFirstVisitBytes,
          `after "${answer}": the first visit moved ${wire} bytes, more than ${kFirstVisitBytes}`,
        );
        const times = (p) => s.server.requests.filter((r) => r.path === p).length;
        for (const p of ['/vtx.js', '/vtx.wasm', '/vtx.data', '/font.bin', '/player/worklet.js.gz'])
          assert.equal(times(p), 1, `after "${answer}": ${p} fetched once`);
        if (browserName === 'chromium') {
          const cdp = await s.page.createCDPSession();
          const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
          assert.deepEqual(installabilityErrors, [], 'the page can be installed');
        }

        await s.server.close();
        await s.page.reload({ waitUntil: 'load' });
        s.sent = 0;
        await s.ready();
        for (const [i, name] of names.entries()) {
          await s.step(k(name));
          const got = { video: await s.video(), cursor: await s.cursor() };
          const diff = screenDiff(want[i + 1], got);
          assert.equal(diff.length, 0, `offline, after ${name}:\n${diff.join('\n')}`);
          if (i === 0) {
            await s.page.waitForFunction(() => window.vtx.audio().module === 'playing', {
              timeout: 30000,
            });
          }
        }
        assert.equal(await s.state(), 'exited');
        assert.deepEqual(s.problems, []);
      } finally {
        await s.close();
      }
    }
  },
);

test('a picture once shown is kept, and shows offline', { timeout: 120000 }, async () => {
  const files = workerFiles(dir);
  const s = await openEdition({ query: '?picture=1', plain: true });
  const shown = () =>
    s.page.evaluate(() => {
      const box = document.getElementById('vtx-picture-box');
      return !box.hidden && document.getElementById('vtx-picture').ariaLabel === 'Picture';
    });
  try {
    await s.ready();
    await s.step(k('Enter'));
    assert.ok(await shown(), 'the picture is shown');
    await kept(s.page, files.core.length + 1);
    await s.page.waitForFunction(
      async (name) => !!(await (await caches.open(name)).match('VTX5.DAT')),
      { timeout: 30000, polling: 100 },
      files.cache,
    );
    const pictures = (await cached(s.page, files.cache)).filter((f) => /^VTX\d+\.DAT$/.test(f));
    assert.deepEqual(pictures, ['VTX5.DAT'], 'the picture shown, and no other');
    await s.server.close();
    await s.page.reload({ waitUntil: 'load' });
    s.sent = 0;
    await s.ready();
    await s.step(k('Enter'));
    assert.ok(await shown(), 'the picture is shown offline');
    assert.deepEqual(s.problems, []);
  } finally {
    await s.close();
  }
});

test('a new build replaces the old cache whole', { timeout: 240000 }, async () => {
  const tmp = mkdtempSync(path.join(os.tmpdir(), 'vtx-builds-'));
  try {
    const [a, b] = ['a', 'b'].map((n) => path.join(tmp, n));
    cpSync(dir, a, { recursive: true });
    cpSync(dir, b, { recursive: true });
    appendFileSync(path.join(b, 'vtx.css'), '\n/* build b */\n');
    execFileSync('cmake', [`-DSITE=${b}`, `-DTEMPLATE=${kTemplate}`, '-P', kScript]);
    const [fa, fb] = [workerFiles(a), workerFiles(b)];
    assert.notEqual(fa.cache, fb.cache, 'a changed file names a new cache');

    const s = await openEdition({ plain: true });
    try {
      // The first worker active before the reload: a page whose navigation came while
      // it was still installing stays outside it (its claim finds no such page yet).
      await s.page.evaluate(async () => {
        await navigator.serviceWorker.ready;
      });
      s.server.setRoot(a);
      await s.page.reload({ waitUntil: 'load' });
      s.sent = 0;
      await s.ready();
      await s.step(k('n'));
      assert.deepEqual(await kept(s.page, fa.core.length + kPlayer.length), [fa.cache]);
      await quiet(s.server);
      const css = () => s.page.evaluate(async () => (await fetch('vtx.css')).text());
      // The new build on the server: the open page stays on the old one entirely.
      s.server.setRoot(b);
      await s.page.reload({ waitUntil: 'load' });
      s.sent = 0;
      await s.ready();
      await s.step(k('n'));
      await s.page.evaluate(async () => {
        const r = await navigator.serviceWorker.getRegistration();
        await r.update();
        await new Promise((resolve) => {
          const ready = () => r.waiting && resolve();
          if (r.waiting) resolve();
          else (r.installing ?? r.waiting)?.addEventListener('statechange', ready);
          setTimeout(resolve, 20000);
        });
      });
      assert.ok(!(await css()).includes('build b'), 'the old page is served by the old build');
      const before = s.server.requests.length;
      // With no page of the old build left, the next one is the new build's alone.
      const url = s.page.url();
      await s.page.close();
      // The waiting worker takes over once no page of the old build is left. A page opened
      // just as the old one goes may still be counted as the old build's, and is then
      // served by it, so a page is opened afresh until the new build has it.
      const deadline = Date.now() + 90000;
      for (;;) {
        s.page = await s.browser.newPage();
        await s.page.goto(url, { waitUntil: 'load' });
        try {
          await s.page.waitForFunction(
            async (want) => {
              const names = (await caches.keys()).filter((c) => c.startsWith('vtx-'));
              return names.length === 1 && names[0] === want;
            },
            { timeout: 10000, polling: 100 },
            fb.cache,
          );
          break;
        } catch (err) {
          if (Date.now() > deadline) throw err;
          await s.page.close();
        }
      }
      assert.ok((await css()).includes('build b'), 'the new page comes from the new build');
      // What did not change came over from the old cache, the player with it.
      const fetched = s.server.requests.slice(before).map((r) => r.path);
      assert.ok(!fetched.includes('/vtx.wasm'), `the program is carried over: ${fetched}`);
      assert.ok(!fetched.includes('/player/worklet.js.gz'), `the player is carried over`);
      assert.ok((await cached(s.page, fb.cache)).includes('player/worklet.js.gz'));
    } finally {
      await s.close();
    }
  } finally {
    rmSync(tmp, { recursive: true, force: true });
  }
});
