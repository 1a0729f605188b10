// Keys: every key the program reads, pressed as real keyboard events, queues its BIOS
// bytes and is kept from the browser; every other key, the browser's shortcuts among
// them, is left to the browser and queues nothing.
import assert from 'node:assert/strict';
import test from 'node:test';

import { openEdition, webDir } from './lib/browser.mjs';
import { keyTable } from './lib/keys.mjs';

webDir();

// Bytes that answer the start-up prompt ('y', 'Y', 'n', 'N'). The other keys are pressed
// at the prompt, which ignores them; then "n" answers it, and the rest are pressed in
// the menu, which ignores them too. (While the program sleeps after the answer, keys
// wait in the page and reach the queue later.)
const kAnswers = new Set([0x79, 0x59, 0x6e, 0x4e]);
const answers = (key) => key.bios.length === 1 && kAnswers.has(key.bios[0]);

// Records, for every keydown, whether the page took it; then keeps the browser from
// acting on it, so that F5 reloads nothing here.
function recordDefaults() {
  window.__defaults = [];
  window.addEventListener('keydown', (e) => {
    window.__defaults.push([e.key, e.ctrlKey, e.altKey, e.shiftKey, e.defaultPrevented]);
    e.preventDefault();
  });
}

async function pressAndRead(s, key) {
  const before = await s.page.evaluate(() => window.vtx.keyLog().length);
  await s.press(key);
  if (key.read) {
    await s.page
      .waitForFunction(
        (n, len) => window.vtx.keyLog().length >= n + len,
        { timeout: 2000, polling: 10 },
        before,
        key.bios.length,
      )
      .catch(() => {});
  }
  // Nothing more may follow from the one key.
  await new Promise((r) => setTimeout(r, 20));
  const got = await s.page.evaluate((n) => Array.from(window.vtx.keyLog()).slice(n), before);
  s.sent = before + (key.read ? key.bios.length : 0);
  return got;
}

test(
  'the keys the program reads reach it as their BIOS bytes; the browser keeps the rest',
  {
    timeout: 180000,
  },
  async () => {
    const s = await openEdition();
    try {
      await s.ready();
      await s.page.evaluate(recordDefaults);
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
        const got = await pressAndRead(s, key);
        const want = key.read ? key.bios : [];
        if (JSON.stringify(got) !== JSON.stringify(want))
          wrong.push(`  ${key.name.padEnd(16)} want [${want}] got [${got}]`);
      }
      assert.equal(
        wrong.length,
        0,
        `${wrong.length} of ${order.length} keys queue other bytes:\n${wrong.join('\n')}`,
      );
      // Each keydown in the order pressed (modifier keys' own events aside): taken (its
      // default prevented) exactly when the program reads the key.
      const downs = (await s.page.evaluate(() => window.__defaults)).filter(
        ([name]) => !['Shift', 'Control', 'Alt'].includes(name),
      );
      assert.equal(downs.length, order.length, 'one keydown per key');
      const misjudged = order
        .map((key, i) => [key, downs[i][4]])
        .filter(([key, prevented]) => key.read !== prevented)
        .map(([key, prevented]) => `${key.name} ${prevented ? 'taken' : 'left to the browser'}`);
      assert.deepEqual(misjudged, [], 'keys taken from or left to the browser wrongly');
      assert.equal(s.problems.length, 0, s.problems.join('\n'));
    } finally {
      await s.close();
    }
  },
);
