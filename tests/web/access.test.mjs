// The page for screen readers and keyboard users: axe-core finds nothing serious on any
// screen; a polite live region says each new screen once, an article's lines as they
// scroll into its window once the scrolling rests, the exit screen in reading order; the
// status region says a slow load's start and end, not each share of it; the menu
// is in the accessible tree with its open menu and highlighted entry marked; Tab and
// Shift+Tab move between the screen and the page's controls, with a visible focus ring;
// forced colours leave the canvas as it is.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import test from 'node:test';

import { openEdition, webDir } from './lib/browser.mjs';
import { k } from './lib/keys.mjs';

webDir();
const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

// axe-core's findings of serious or critical impact on the page as it stands.
async function axeFindings(s) {
  if (!(await s.page.evaluate(() => !!window.axe))) await s.page.addScriptTag({ path: axePath });
  const violations = await s.page.evaluate(async () => (await window.axe.run(document)).violations);
  return violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

// Every announcement the live region makes, in order, from the page's start.
function recordAnnouncements() {
  const live = document.getElementById('vtx-announce');
  window.__said = live.textContent ? [live.textContent] : [];
  new MutationObserver(() => {
    if (live.textContent) window.__said.push(live.textContent);
  }).observe(live, { childList: true, characterData: true, subtree: true });
}
const said = (s) => s.page.evaluate(() => window.__said.slice());

// The menu's lists as the accessibility tree has them: each list's name, its items and
// the one marked current.
const menuLists = (s) =>
  s.page.evaluate(() =>
    [...document.querySelectorAll('#vtx-menu ul')].map((ul) => ({
      name: ul.getAttribute('aria-label'),
      items: [...ul.children].map((li) => li.textContent),
      current: ul.querySelector('[aria-current="true"]')?.textContent ?? null,
    })),
  );

test('no serious or critical axe finding on any screen', { timeout: 180000 }, async () => {
  const tours = [
    // [query, [keys, name of the screen they lead to]..., files the server answers
    // otherwise]
    [
      '',
      [
        [[], 'the start-up prompt'],
        [['n'], 'the menu'],
        [['Enter'], 'an article'],
        [['Escape', 'Escape'], 'the exit screen'],
        [['Escape'], 'the end'],
      ],
    ],
    ['?picture=1', [[['Enter'], 'a picture']]],
    ['?ascii=1', [[['Enter'], 'an ASCII screen']]],
    [
      '?picture=1',
      [[['Enter'], "the viewer's error"]],
      { '/VTX5.DAT': { status: 200, body: 'no picture' } },
    ],
  ];
  const found = [];
  for (const [query, steps, answers = {}] of tours) {
    const s = await openEdition({ query, answers, plain: true });
    try {
      await s.ready();
      for (const [keys, name] of steps) {
        for (const key of keys) await s.step(k(key));
        for (const f of await axeFindings(s)) found.push(`${name}: ${f}`);
      }
      assert.equal(s.problems.length, 0, s.problems.join('\n'));
    } finally {
      await s.close();
    }
  }
  assert.deepEqual(found, []);
});

test(
  'each new screen is said once, the menu is a list with its highlight marked',
  {
    timeout: 120000,
  },
  async () => {
    const s = await openEdition({ plain: true });
    try {
      await s.page.evaluate(recordAnnouncements);
      await s.ready();
      // [keys, what is said after them (a pattern), the menu's lists after them]
      const front = ['The Front Page', 'Tech Corner'];
      const steps = [
        [[], /bust out wit' duh soundcard\?.*Y · Yeah.*N · Nope.*Choice:/, []],
        [
          ['n'],
          /^Menu The Front Page: Frostbyte 1994, 1 of 2$/,
          [
            { name: 'Menus', current: 'The Front Page' },
            { name: 'The Front Page entries', current: 'Frostbyte 1994' },
          ],
        ],
        [
          ['ArrowDown'],
          /^Menu The Front Page: From the Eds, 2 of 2$/,
          [{ name: 'Menus', current: front[0] }, { current: 'From the Eds' }],
        ],
        [
          ['ArrowRight'],
          /^Menu Tech Corner: Newsbits, 1 of 4$/,
          [{ current: front[1] }, { name: 'Tech Corner entries', current: 'Newsbits' }],
        ],
        [
          ['ArrowLeft'],
          /^Menu The Front Page: Frostbyte 1994, 1 of 2$/,
          [{ current: front[0] }, { current: 'Frostbyte 1994' }],
        ],
        // An article: its title, author and share, then the lines in its window, without
        // the frames around them.
        [
          ['Enter'],
          new RegExp(
            '^Frostbyte 1994 by quill & tangent, 0 % read\\.\\n' +
              'FROSTBYTE 1994 three days, one sports hall and far too little sleep\\n' +
              'a party report by quill and tangent of vantorix\\n' +
              'Every winter somebody asks us why anyone would sit in a freezing train for\\n' +
              '[^]*\\nThe trip\\nIt began, as every good party trip does, with a broken plan\\. The van the$',
          ),
          [],
        ],
        // Line steps say nothing until the scrolling rests; then the lines that came into
        // the window, once: here all of it, the window having moved by more than itself.
        [
          ['ArrowDown', 'ArrowDown', 'PageDown'],
          /^vantorix crew \(the two of us, nyx, lumen and a borrowed 486 in a cardboard\n[^]*\nwith a tractor\. [^\n]*\nthe dawn on a sledge [^\n]*\nThe hall\n\d+ % read$/,
          [],
        ],
        // A step back: the one line that came in at the top.
        [
          ['ArrowUp'],
          /^lads from Ferrowind had promised us died two days before we left, so the\n\d+ % read$/,
          [],
        ],
        [['Escape'], /^Menu The Front Page: Frostbyte 1994, 1 of 2$/, [{ current: front[0] }, {}]],
        // The exit screen in reading order: the address column, then the e-mail one; no
        // frames, the title spaced out letter by letter as its words.
        [
          ['Escape'],
          new RegExp(
            '^vantorix issue ten vantorix lives on what its readers send in: articles, ' +
              '[^]*We read everything! ' +
              'vantorix PO Box 1094 Example Bay 4410 tel 555-0142 ' +
              'Or write to us by e-mail at: vtx@vantorix\\.example Press ESC to continue!$',
          ),
          [],
        ],
      ];
      let seen = 0; // announcements checked so far
      for (const [keys, want, lists] of steps) {
        for (const key of keys) await s.step(k(key));
        const what = `after ${keys.join(', ') || 'the start'}`;
        await s.until(`an announcement ${what}`, (n) => window.__said.length > n, seen, 5000);
        await new Promise((r) => setTimeout(r, 100));
        const now = (await said(s)).slice(seen);
        seen += now.length;
        assert.equal(now.length, 1, `${what}: said once: ${JSON.stringify(now)}`);
        assert.match(now[0], want, what);
        const got = await menuLists(s);
        assert.equal(got.length, lists.length, `${what}: the menu's lists`);
        lists.forEach((l, i) => {
          if (l.name) assert.equal(got[i].name, l.name, `${what}: list ${i + 1}'s name`);
          if (l.current) assert.equal(got[i].current, l.current, `${what}: list ${i + 1}`);
        });
      }
    } finally {
      await s.close();
    }
  },
);

test(
  'a slow load is said when it starts and when it ends, its share only shown',
  { timeout: 180000 },
  async () => {
    const s = await openEdition({ link: { bitsPerSecond: 0.75e6, latencyMs: 150 } });
    try {
      await s.ready();
      // What the status region said, and how often the share beside it changed.
      await s.page.evaluate(() => {
        const words = document.getElementById('vtx-status-words');
        const part = document.getElementById('vtx-status-part');
        window.__status = { said: [], parts: 0 };
        new MutationObserver(() => {
          if (words.textContent) window.__status.said.push(words.textContent);
        }).observe(words, { childList: true, characterData: true, subtree: true });
        new MutationObserver(() => ++window.__status.parts).observe(part, {
          childList: true,
          characterData: true,
          subtree: true,
        });
      });
      await s.step(k('y'));
      await s.until('the music', () => window.vtx.audio().module === 'playing', null, 60000);
      const status = await s.page.evaluate(() => window.__status);
      assert.deepEqual(status.said, ['Loading the music player…', 'The music player has loaded.']);
      assert.ok(status.parts >= 3, `the share shown as it grew: ${status.parts} changes`);
      assert.deepEqual(s.problems, []);
    } finally {
      await s.close();
    }
  },
);

test(
  'Tab moves between the screen and the controls, with a focus ring; a heading',
  {
    timeout: 60000,
  },
  async () => {
    const s = await openEdition({ plain: true });
    try {
      await s.ready();
      const focused = () =>
        s.page.evaluate(() => {
          const e = document.activeElement;
          const style = getComputedStyle(e);
          return {
            id: e.id,
            ring: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2,
          };
        });
      assert.equal((await focused()).id, 'vtx-screen', 'the screen has focus at the start');
      // The screen as assistive technology sees it: focusable, named, not hidden.
      const node = await s.page.accessibility.snapshot({ interestingOnly: true });
      const find = (n) => (n.focused ? n : (n.children ?? []).map(find).find(Boolean));
      const screenNode = find(node);
      assert.ok(screenNode, 'the focused screen is in the accessibility tree');
      assert.equal(screenNode.role, 'application');
      assert.equal(screenNode.name, "The issue's screen");
      const order = [
        ['Tab', 'vtx-crt'],
        ['Shift+Tab', 'vtx-screen'],
        ['Tab', 'vtx-crt'],
      ];
      for (const [key, id] of order) {
        await s.press(k(key));
        const f = await focused();
        assert.equal(f.id, id, `${key} moves the focus to #${id}`);
        assert.ok(f.ring, `#${id} shows a focus ring`);
      }
      await s.press(k('Shift+Tab'));
      assert.equal(await s.page.$eval('h1', (h) => h.textContent), 'vantorix · issue ten');
      assert.deepEqual(await s.call('keyLog'), [], 'Tab and Shift+Tab reach no program');
    } finally {
      await s.close();
    }
  },
);

test('forced colours leave the screen as it is', { timeout: 60000 }, async () => {
  const s = await openEdition({ plain: true });
  try {
    await s.ready();
    await s.step(k('n'));
    await s.call('holdBlink', 1);
    const geo = await s.call('geometry');
    const clip = { x: geo.left, y: geo.top, width: 720 * geo.scale_x, height: 400 * geo.scale_y };
    const plain = await s.page.screenshot({ clip, encoding: 'base64' });
    // (Puppeteer's own emulation does not know this feature; the protocol does.)
    const cdp = await s.page.createCDPSession();
    await cdp.send('Emulation.setEmulatedMedia', {
      features: [{ name: 'forced-colors', value: 'active' }],
    });
    assert.ok(await s.page.evaluate(() => matchMedia('(forced-colors: active)').matches));
    const forced = await s.page.screenshot({ clip, encoding: 'base64' });
    assert.ok(plain === forced, 'the screen looks the same in forced colours');
  } finally {
    await s.close();
  }
});
