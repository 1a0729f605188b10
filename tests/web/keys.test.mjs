// Keys: every key of the table, pressed as real keyboard events, queues its BIOS bytes;
// the keys the browser would act on itself are kept from it.
import assert from 'node:assert/strict';
import test from 'node:test';

import { openEdition, webDir } from './lib/browser.mjs';
import { keyTable } from './lib/keys.mjs';

webDir();

// Bytes that answer the start-up prompt ('y', 'Y', 'n', 'N', also as an extended key's
// second byte). The other keys are pressed at the prompt, which ignores them; then "n"
// answers it, and the rest are pressed in the menu, which ignores them too. (While the
// program sleeps after the answer, keys wait in the page and reach the queue later.)
const kAnswers = new Set([0x79, 0x59, 0x6e, 0x4e]);
const answers = (key) => key.bios.some((b) => kAnswers.has(b));

// Keys whose default action (scrolling, paging, focus moves, help) the page must stop.
const kBrowserKeys = /^(Arrow|Page|Home$|End$|Space$|Tab$|Backspace$|F\d+$)/;

test(
  'every key of the table reaches the program as its BIOS bytes',
  { timeout: 180000 },
  async () => {
    const s = await openEdition();
    try {
      await s.ready();
      assert.equal(
        await s.page.evaluate(() => typeof window.vtx.keyLog),
        'function',
        'the page lists the key bytes it queued (window.vtx.keyLog())',
      );
      await s.page.evaluate(() => {
        window.__defaults = [];
        window.addEventListener('keydown', (e) =>
          window.__defaults.push([e.key, e.defaultPrevented]),
        );
      });
      const table = keyTable();
      const n = table.find((t) => t.name === 'n');
      const order = [
        ...table.filter((t) => !answers(t)),
        n,
        ...table.filter((t) => answers(t) && t !== n),
      ];
      const wrong = [];
      for (const key of order) {
        if (key === order[order.indexOf(n) + 1]) await s.settle(); // the menu is up
        const before = await s.page.evaluate(() => window.vtx.keyLog().length);
        await s.press(key);
        const got = await s.page
          .waitForFunction(
            (n, len) =>
              window.vtx.keyLog().length >= n + len && Array.from(window.vtx.keyLog()).slice(n),
            { timeout: 2000, polling: 10 },
            before,
            key.bios.length,
          )
          .then((h) => h.jsonValue())
          .catch(async () =>
            Array.from(
              await s.page.evaluate((n) => Array.from(window.vtx.keyLog()).slice(n), before),
            ),
          );
        // Nothing more may follow from the one key.
        await new Promise((r) => setTimeout(r, 20));
        const all = await s.page.evaluate((n) => Array.from(window.vtx.keyLog()).slice(n), before);
        if (
          JSON.stringify(all) !== JSON.stringify(key.bios) ||
          JSON.stringify(got) !== JSON.stringify(key.bios)
        )
          wrong.push(`  ${key.name.padEnd(16)} want [${key.bios}] got [${all}]`);
        s.sent = before + key.bios.length;
      }
      assert.equal(
        wrong.length,
        0,
        `${wrong.length} of ${order.length} keys queue other bytes:\n${wrong.join('\n')}`,
      );
      const defaults = await s.page.evaluate(() => window.__defaults);
      const leaked = defaults.filter(
        ([name, prevented]) => kBrowserKeys.test(name === ' ' ? 'Space' : name) && !prevented,
      );
      assert.deepEqual([...new Set(leaked.map(([name]) => name))], [], 'keys left to the browser');
      assert.equal(s.problems.length, 0, s.problems.join('\n'));
    } finally {
      await s.close();
    }
  },
);
