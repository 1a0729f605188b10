// Offline and on the home screen: after one visit the issue reads again with the server
// gone (music included, once the player was fetched); the browser finds the page
// installable; a new build replaces the old one's cache whole, never mixed with it.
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

// The files the build's worker keeps, as its sw.js lists them.
function workerFiles(site) {
  const sw = readFileSync(path.join(site, 'sw.js'), 'utf8');
  const list = (name) => JSON.parse(new RegExp(`const ${name} = (\\[.*?\\]);`, 's').exec(sw)[1]);
  const cache = /const CACHE = '([^']+)'/.exec(sw)[1];
  return { cache, core: list('CORE'), later: list('LATER') };
}

// Waits until the page's worker controls it and its cache holds `count` files; returns
// the names of the caches there are.
async function kept(page, count) {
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
  return page.evaluate(async () => (await caches.keys()).filter((c) => c.startsWith('vtx-')));
}

test(
  'after one visit the issue reads, with music, with the server gone',
  { timeout: 240000 },
  async () => {
    const files = workerFiles(dir);
    const s = await openEdition({ plain: true });
    try {
      await s.ready();
      await s.step(k('y'));
      await s.page.waitForFunction(() => window.vtx.audio().module === 'playing', {
        timeout: 30000,
      });
      // The whole site, and of the player what the page loaded: its one gzipped worklet.
      assert.deepEqual(await kept(s.page, files.core.length + 2), [files.cache]);
      const player = await s.page.evaluate(async (name) => {
        const keys = await (await caches.open(name)).keys();
        return keys.map((r) => new URL(r.url).pathname).filter((p) => p.startsWith('/player/'));
      }, files.cache);
      assert.deepEqual(player.sort(), ['/player/chiptune3.js', '/player/worklet.js.gz']);
      if (browserName === 'chromium') {
        const cdp = await s.page.createCDPSession();
        const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
        assert.deepEqual(installabilityErrors, [], 'the page can be installed');
      }
      await s.server.close();
      const names = ['y', 'ArrowDown', 'Enter', 'End', 'Escape', 'Escape', 'Escape'];
      const want = referenceScreens(names.map(k));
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
  },
);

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
      s.server.setRoot(a);
      await s.page.reload({ waitUntil: 'load' });
      s.sent = 0;
      await s.ready();
      await s.step(k('n'));
      assert.deepEqual(await kept(s.page, fa.core.length), [fa.cache]);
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
      // With no page of the old build left, the next one is the new build's alone.
      const url = s.page.url();
      await s.page.close();
      s.page = await s.browser.newPage();
      await s.page.goto(url, { waitUntil: 'load' });
      await s.page.waitForFunction(
        async (want) => {
          const names = (await caches.keys()).filter((c) => c.startsWith('vtx-'));
          return names.length === 1 && names[0] === want;
        },
        { timeout: 30000, polling: 100 },
        fb.cache,
      );
      assert.ok((await css()).includes('build b'), 'the new page comes from the new build');
    } finally {
      await s.close();
    }
  } finally {
    rmSync(tmp, { recursive: true, force: true });
  }
});
