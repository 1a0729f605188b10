// One program, two hosts, the same screen: scripted sessions in the browser, compared
// after every key with the native program on the headless test host, byte for byte; the
// page's text layer holds the same rows as text.
import assert from 'node:assert/strict';
import test from 'node:test';

import { openEdition, part, webDir } from './lib/browser.mjs';
import { k } from './lib/keys.mjs';
import { referenceScreens, screenDiff, textRows } from './lib/reference.mjs';

webDir();

const repeat = (n, name) => Array(n).fill(name);

// Every article of one menu: opened, scrolled to its end and back by each reading key,
// closed; Space opens the last one. (One session per menu, so that they run side by side.)
function everyArticle(menu) {
  const keys = ['n', ...repeat(menu - 1, 'ArrowRight')];
  const count = [2, 4, 4][menu - 1];
  for (let s = 1; s <= count; ++s) {
    keys.push(
      s === 4 ? 'Space' : 'Enter',
      'PageDown',
      'ArrowDown',
      'End',
      'ArrowDown',
      'PageDown',
      'PageUp',
      'ArrowUp',
      'Home',
      'ArrowUp',
      'Escape',
      'ArrowDown',
    );
  }
  keys.push('Escape', 'Escape');
  return keys;
}

const sessions = {
  // The prompt ignores other keys; the menus wrap around both ways; the exit screen waits
  // for Escape among other keys.
  'prompt, menu moves and wrap-arounds, exit': [
    'x',
    'Enter',
    'Escape',
    'F1',
    'n',
    ...repeat(3, 'ArrowRight'),
    'ArrowLeft',
    'ArrowLeft',
    'ArrowUp',
    'ArrowUp',
    ...repeat(5, 'ArrowDown'),
    'ArrowRight',
    'ArrowUp',
    'Home',
    'PageDown',
    'a',
    'Escape',
    'q',
    'Enter',
    'Escape',
  ],
  'every article of the first menu to its end': everyArticle(1),
  'every article of the second menu to its end': everyArticle(2),
  'every article of the third menu to its end': everyArticle(3),
  'music chosen: the same screens': [
    'y',
    'ArrowDown',
    'Enter',
    'End',
    'Escape',
    'Escape',
    'Escape',
  ],
};

// The ASCII screen action on every entry (the page's ascii mode, the menu alone): each
// screen streamed through DOS standard output and its ANSI driver, closed with Escape.
function everyAsciiScreen() {
  const keys = [];
  for (const count of [2, 4, 4]) {
    for (let s = 1; s <= count; ++s) keys.push('Enter', 'Escape', 'ArrowDown');
    keys.push('ArrowRight');
  }
  keys.push('Escape');
  return keys;
}

const runs = [
  ...Object.entries(sessions).map(([title, names]) => ({ title, names })),
  { title: 'every ASCII screen', names: everyAsciiScreen(), ascii: true },
];

for (const { title, names, ascii = false } of part(runs)) {
  test(title, { timeout: 240000 }, async () => {
    const keys = names.map(k);
    const want = referenceScreens(keys, { ascii });
    const s = await openEdition({ query: ascii ? '?ascii=1' : '' });
    try {
      await s.ready();
      const check = async (i, label) => {
        const got = { video: await s.video(), cursor: await s.cursor() };
        const diff = screenDiff(want[i], got);
        assert.equal(diff.length, 0, `${title}: screen after ${label}:\n${diff.join('\n')}`);
        if (want[i].ended) assert.equal(await s.state(), 'exited', `after ${label}`);
        // The same rows as text in the page, for selecting, finding and reading aloud.
        const text = await s.page.$eval('#vtx-text', (e) => e.textContent);
        assert.deepEqual(
          text.split('\n').map((r) => r.replace(/ +$/, '')),
          textRows(want[i].video),
          `${title}: #vtx-text after ${label}`,
        );
      };
      await check(0, 'start');
      for (let i = 0; i < keys.length && i + 1 < want.length; ++i) {
        await s.step(keys[i]);
        await check(i + 1, `key ${i + 1} (${names[i]})`);
      }
      assert.ok(want.at(-1).ended, 'the native run ends with the session');
      assert.equal(s.problems.length, 0, s.problems.join('\n'));
      // The page offers the issue again: the screen as at the start.
      await s.restart();
      await check(0, 'restart');
    } finally {
      await s.close();
    }
  });
}
