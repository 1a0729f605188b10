// No errors: a whole session with music (prompt, menus, an article, a picture-free exit
// and a restart) leaves nothing at the error level in the browser's console, no uncaught
// exception and no failed request; the page's own icon answers the favicon request.
import assert from 'node:assert/strict';
import test from 'node:test';

import { openEdition, webDir } from './lib/browser.mjs';
import { k } from './lib/keys.mjs';

webDir();

test('a whole session leaves the console clean', { timeout: 240000 }, async () => {
  const s = await openEdition();
  try {
    await s.ready();
    const keys = [
      'y',
      'ArrowRight',
      'ArrowDown',
      'Enter',
      'PageDown',
      'End',
      'Escape',
      'ArrowLeft',
      'Space',
      'Escape',
      'Escape',
      'Escape',
    ];
    for (const name of keys) await s.step(k(name));
    assert.equal(await s.state(), 'exited');
    await s.restart();
    await s.step(k('n'));
    // The icon the page names is served from its own folder.
    const icon = await s.page.evaluate(
      () => document.querySelector('link[rel~="icon"]')?.href ?? null,
    );
    assert.ok(icon, 'the page names its icon');
    assert.ok(icon.startsWith(s.server.url), `the icon comes from the page's folder: ${icon}`);
    const res = await fetch(icon);
    assert.equal(res.status, 200, `the icon ${icon} is answered`);
    // Whatever the browser asked for, the folder answered.
    const missing = s.server.requests.filter((r) => r.status !== 200 && r.status !== 304);
    assert.deepEqual(missing, [], 'requests not answered');
    assert.equal(s.problems.length, 0, s.problems.join('\n'));
  } finally {
    await s.close();
  }
});
