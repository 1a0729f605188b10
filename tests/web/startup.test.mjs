// Start-up failures: where the page cannot start the issue (opened from a file, a
// Content Security Policy that forbids WebAssembly, no WebAssembly) it says in its status
// line what happened and what to do, instead of "Loading…"; without Web Audio the issue
// goes on in silence and says so.
import assert from 'node:assert/strict';
import path from 'node:path';
import test from 'node:test';
import { pathToFileURL } from 'node:url';

import { launchBrowser, openEdition, webDir } from './lib/browser.mjs';
import { k } from './lib/keys.mjs';

const dir = webDir();

const status = (page) => page.$eval('#vtx-status', (e) => e.textContent);

async function statusSays(page, pattern) {
  await page
    .waitForFunction(
      (p) => new RegExp(p).test(document.getElementById('vtx-status').textContent),
      { timeout: 15000, polling: 50 },
      pattern.source,
    )
    .catch(async () => assert.fail(`the status says ${JSON.stringify(await status(page))}`));
}

test('the page says why it cannot start, and what to do', { timeout: 120000 }, async () => {
  const cases = [
    {
      what: 'opened from a file',
      file: true,
      says: /opened from a file.*scripts\/web.*static server/,
    },
    {
      what: 'a Content Security Policy without wasm-unsafe-eval',
      headers: { 'Content-Security-Policy': "script-src 'self'" },
      says: /Content Security Policy forbids WebAssembly.*'wasm-unsafe-eval'.*scripts\/web/,
    },
    {
      what: 'no WebAssembly',
      beforeLoad: (page) => page.evaluateOnNewDocument(() => delete window.WebAssembly),
      says: /cannot run WebAssembly.*current browser/,
    },
  ];
  for (const c of cases) {
    if (c.file) {
      const browser = await launchBrowser();
      try {
        const page = await browser.newPage();
        await page.goto(pathToFileURL(path.join(dir, 'index.html')).href);
        await statusSays(page, c.says);
      } finally {
        await browser.close();
      }
      continue;
    }
    const s = await openEdition({ headers: c.headers, beforeLoad: c.beforeLoad });
    try {
      await statusSays(s.page, c.says);
      assert.notEqual(await s.state(), 'running', `${c.what}: the issue does not run`);
    } finally {
      await s.close();
    }
  }
});

test('without Web Audio the issue goes on in silence and says so', { timeout: 60000 }, async () => {
  const s = await openEdition({
    beforeLoad: (page) =>
      page.evaluateOnNewDocument(() => {
        delete window.AudioContext;
        delete window.webkitAudioContext;
      }),
  });
  try {
    await s.ready();
    await s.step(k('y'));
    assert.match(await status(s.page), /no Web Audio: the issue goes on without music/);
    assert.equal((await s.audio()).context, 'none');
    assert.equal(await s.state(), 'running', 'the menu is up');
    assert.equal(s.problems.length, 0, s.problems.join('\n'));
  } finally {
    await s.close();
  }
});
