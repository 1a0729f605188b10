// Phones and the page around the screen: upright phones get the screen at the full width;
// the reading view shows the article as the page's own text and brings the reader to the
// line at its top when it closes; a pinch is the browser's and sends no key; a tap closes
// a picture or the viewer's error screen, with the on-screen keys over it and nothing
// hidden under it reachable by Tab; the page's own controls keep their keys.
import assert from 'node:assert/strict';
import test from 'node:test';

import { blocks } from '../../web/page/reading.js';
import { browserName, openEdition, part } from './lib/browser.mjs';
import { k } from './lib/keys.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Phones held upright: CSS pixels and device-pixel ratio.
const kUpright = [
  ['iPhone SE', 375, 667, 2],
  ['Pixel 7', 412, 915, 2.625],
  ['iPhone 14', 390, 844, 3],
  ['small Android', 360, 640, 3],
];

async function phone([, width, height, ratio], opts = {}) {
  const s = await openEdition({
    ...opts,
    beforeLoad: async (page) => {
      await page.setViewport({
        width,
        height,
        deviceScaleFactor: ratio,
        isMobile: true,
        hasTouch: true,
      });
    },
  });
  await s.ready();
  return s;
}

// The keys the program took since `from` (BIOS bytes).
async function keysSince(s, from) {
  return (await s.call('keyLog')).slice(from);
}

// The first article of the menu, from the prompt.
async function openArticle(s) {
  await s.step(k('n'));
  await s.step(k('Enter'));
  const map = await s.call('screenMap');
  assert.ok(map.article, 'the article is in the screen map');
  return map.article;
}

const visible = (s, id) =>
  s.page.$eval(`#${id}`, (e) => !e.hidden && getComputedStyle(e).display !== 'none');

const cases = [
  {
    title: 'upright phones: the screen takes the full width; the reading view is offered',
    run: async () => {
      for (const device of kUpright) {
        const s = await phone(device);
        try {
          const [name, , , ratio] = device;
          const g = await s.call('geometry');
          const width = await s.page.evaluate(() => document.body.clientWidth);
          const w = 720 * g.scale_x;
          assert.ok(
            Math.abs(w - width) * ratio <= 1 && g.left >= 0,
            `${name}: the screen is ${w} of ${width} CSS px`,
          );
          assert.equal(await visible(s, 'vtx-reading-open'), false, `${name}: no article yet`);
          await openArticle(s);
          await s.until('the button', () => !document.getElementById('vtx-reading-open').hidden);
          assert.equal(await visible(s, 'vtx-reading-hint'), true, `${name}: the hint`);
          const label = await s.page.$eval('#vtx-reading-open', (b) => b.textContent.trim());
          assert.equal(label, 'Reading view');
          assert.deepEqual(s.problems, []);
        } finally {
          await s.close();
        }
      }
    },
  },
  {
    title: 'the reading view: the article as text, scrolled, closed at the line on top',
    run: async () => {
      const s = await phone(kUpright[1]);
      try {
        const article = await openArticle(s);
        const before = await s.video();
        const log0 = (await s.call('keyLog')).length;
        // Opened: title, author, every line, at the browser's own font size, no wider than
        // the window.
        // The view's blocks: paragraphs joined, drawn lines as they are; the lines the
        // trials scroll to start one.
        const want = blocks(article.lines);
        const words = (t) => t.split(/\s+/).filter(Boolean);
        assert.deepEqual(
          want.flatMap((b) => words(b.text)),
          article.lines.flatMap(words),
          'every word of every line',
        );
        const start = (n) => want.find((b) => b.first >= n).first;
        const trials = [
          // [what, line to scroll to (0: none), how it closes]
          ['closed as opened', 0, 'button'],
          ['scrolled down', start(40), 'button'],
          ['scrolled further, closed by Esc', start(95), 'Escape'],
          ['scrolled back up', start(3), 'button'],
        ];
        let top = 1;
        for (const [what, line, how] of trials) {
          // The hint under the screen opens it too.
          await s.page.click(
            what === 'scrolled down' ? '#vtx-reading-hint a' : '#vtx-reading-open',
          );
          const view = await s.page.evaluate(() => {
            const v = document.getElementById('vtx-reading');
            const line = document.querySelector('#vtx-reading-text p');
            return {
              open: !v.hidden,
              title: document.getElementById('vtx-reading-title').textContent,
              author: document.getElementById('vtx-reading-author').textContent,
              blocks: Array.from(document.getElementById('vtx-reading-text').children, (d) => [
                d.tagName === 'PRE',
                d.textContent,
              ]),
              size: parseFloat(getComputedStyle(line).fontSize),
              wide: document.documentElement.scrollWidth > document.documentElement.clientWidth,
              stage: document.getElementById('vtx-stage').hidden,
              focus: document.activeElement.id,
            };
          });
          assert.ok(view.open && view.stage, `${what}: the view stands for the screen`);
          assert.equal(view.title, article.title);
          assert.match(
            view.author,
            new RegExp(article.author.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')),
          );
          assert.deepEqual(
            view.blocks,
            want.map((b) => [b.pre, b.text]),
            `${what}: every line`,
          );
          assert.equal(view.size, 16, `${what}: the browser's font size`);
          assert.equal(view.wide, false, `${what}: nothing wider than the window`);
          assert.equal(view.focus, 'vtx-reading-close');
          assert.equal((await s.call('reading')).top, top, `${what}: opens at the reader's line`);
          if (line) {
            const index = want.findIndex((b) => b.first === line);
            await s.page.evaluate((n) => {
              const el = document.getElementById('vtx-reading-text').children[n];
              const bar = document.querySelector('#vtx-reading header').getBoundingClientRect();
              window.scrollBy(0, el.getBoundingClientRect().top - bar.bottom);
            }, index);
            await sleep(50);
            assert.equal((await s.call('reading')).top, line, `${what}: the line on top`);
          }
          const shown = (await s.call('reading')).top;
          const sent0 = (await s.call('keyLog')).length;
          if (how === 'Escape') await s.page.keyboard.press('Escape');
          else await s.page.click('#vtx-reading-close');
          await s.until('the view to close', () => !window.vtx.reading().open);
          const goal = Math.min(shown, article.lines.length - 13);
          if (goal !== top) {
            // Home, then Page Down and Down to the line.
            const steps = goal - 1;
            const keys = ['Home', ...Array(Math.floor(steps / 13)).fill('PageDown')];
            for (let i = 0; i < steps % 13; ++i) keys.push('ArrowDown');
            s.sent = sent0 + keys.reduce((n, key) => n + k(key).bios.length, 0);
          } else {
            s.sent = sent0;
          }
          await s.settle();
          const map = await s.call('screenMap');
          assert.equal(map.article.top, goal, `${what}: the reader at the line`);
          if (goal === top)
            assert.equal((await s.call('keyLog')).length, sent0, `${what}: no key sent`);
          top = goal;
          assert.equal(
            await s.page.evaluate(() => document.activeElement.id),
            'vtx-screen',
            `${what}: the screen has the keys again`,
          );
        }
        // Back at the first line: the screen as it was, only the keys that moved it sent.
        await s.step(k('Home'));
        assert.deepEqual(await s.video(), before, 'the reader as it was');
        assert.ok((await keysSince(s, log0)).length > 0);
        assert.deepEqual(s.problems, []);
      } finally {
        await s.close();
      }
    },
  },
  {
    title: 'a pinch on the screen sends no key; a swipe after it still scrolls',
    chromiumOnly: true,
    run: async () => {
      const s = await phone(kUpright[2]);
      try {
        await openArticle(s);
        const touch = await s.page.$eval('#vtx-box', (e) => getComputedStyle(e).touchAction);
        assert.equal(touch, 'pinch-zoom', 'the browser may zoom the page');
        const g = await s.call('geometry');
        const [cx, cy] = [g.left + 360 * g.scale_x, g.top + 200 * g.scale_y];
        const row = 16 * g.scale_y;
        const log0 = (await s.call('keyLog')).length;
        const video0 = await s.video();
        const cdp = await s.page.createCDPSession();
        const points = (d) => [
          { x: cx - 10 - d, y: cy - d, id: 1 },
          { x: cx + 10 + d, y: cy + d, id: 2 },
        ];
        // The second finger comes down a moment after the first, which has moved a row.
        await cdp.send('Input.dispatchTouchEvent', {
          type: 'touchStart',
          touchPoints: [points(0)[0]],
        });
        await cdp.send('Input.dispatchTouchEvent', {
          type: 'touchMove',
          touchPoints: [{ ...points(0)[0], y: cy - row * 0.5 }],
        });
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: points(0) });
        for (let d = 4; d <= 60; d += 4)
          await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: points(d) });
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
        await sleep(300);
        await s.settle();
        assert.deepEqual(await keysSince(s, log0), [], 'keys sent by the pinch');
        assert.deepEqual(await s.video(), video0, 'the reader has not moved');
        // One finger, up by three rows: three lines.
        await s.page.evaluate(() => window.visualViewport.scale);
        const t = s.page.touchscreen;
        await t.touchStart(cx, cy);
        for (let i = 1; i <= 6; ++i) await t.touchMove(cx, cy - (i * row * 3.2) / 6);
        await t.touchEnd();
        s.sent = log0 + 3 * 2;
        await s.settle();
        const keys = await keysSince(s, log0);
        assert.equal(keys.length, 6, `a swipe after the pinch: ${keys}`);
        assert.deepEqual(s.problems, []);
      } finally {
        await s.close();
      }
    },
  },
  {
    title: 'a tap anywhere closes a picture or its error screen; keys over it; Tab stays out',
    run: async () => {
      for (const [what, answers] of [
        ['a picture', {}],
        ['the error screen', { '/VTX5.DAT': { status: 404, body: 'not found' } }],
      ]) {
        const s = await phone(kUpright[1], { query: '?picture=1', answers });
        try {
          // Firefox emulates the touches but not the pointer's kind: the reader asks for
          // the keys there.
          if (await s.page.$eval('#vtx-keys', (e) => e.hidden)) {
            await s.page.click('#vtx-keys-toggle');
            await s.page.evaluate(() => window.scrollTo(0, 0));
            await s.page.focus('#vtx-screen');
          }
          const menu = await s.video();
          await s.step(k('Enter'));
          await s.until('the picture', () => !document.getElementById('vtx-picture-box').hidden);
          const seen = await s.page.evaluate(() => {
            const pic = document.getElementById('vtx-picture').getBoundingClientRect();
            const keys = [...document.querySelectorAll('#vtx-keys button')].map((b) => {
              const r = b.getBoundingClientRect();
              const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
              return b.contains(top) && r.bottom <= window.innerHeight + 0.5;
            });
            return {
              inside:
                pic.left >= 0 &&
                pic.top >= 0 &&
                pic.right <= document.body.clientWidth + 0.01 &&
                pic.bottom <= document.documentElement.clientHeight + 0.01,
              keys,
            };
          });
          assert.ok(seen.inside, `${what}: inside the window, none under a scroll bar`);
          assert.ok(
            seen.keys.length > 0 && seen.keys.every(Boolean),
            `${what}: keys over it: ${seen.keys}`,
          );
          // Tab goes only where it can be seen: the on-screen keys, not the bar beneath.
          for (let i = 0; i < 16; ++i) {
            await s.page.keyboard.press('Tab');
            const where = await s.page.evaluate(() => {
              const e = document.activeElement;
              return { id: e.id, inBar: !!e.closest('#vtx-bar, #vtx-reading-hint') };
            });
            assert.equal(where.inBar, false, `${what}: Tab reached ${where.id} under it`);
          }
          const log0 = (await s.call('keyLog')).length;
          await s.page.touchscreen.tap(8, 8);
          await s.until('it to close', () => document.getElementById('vtx-picture-box').hidden);
          s.sent = log0;
          await s.settle();
          assert.deepEqual(await s.video(), menu, `${what}: the menu is back`);
          assert.equal(
            await s.page.evaluate(() => document.getElementById('vtx-bar').inert),
            false,
            `${what}: the bar takes focus again`,
          );
          const others = s.problems.filter((p) => !/VTX5\.DAT/.test(p));
          assert.deepEqual(others, [], `${what}: nothing else went wrong`);
        } finally {
          await s.close();
        }
      }
    },
  },
  {
    title: "the page's own controls keep their keys while they have focus",
    run: async () => {
      const s = await openEdition();
      try {
        await s.ready();
        await s.step(k('n'));
        await s.step(k('Enter'));
        const controls = [
          // [control, key, what it does to the page]
          ['vtx-crt', ' ', () => document.getElementById('vtx-crt').checked],
          ['vtx-whole', ' ', () => document.getElementById('vtx-whole').checked],
          ['vtx-keys-toggle', 'Enter', () => !document.getElementById('vtx-keys').hidden],
          ['vtx-reading-open', 'Enter', () => window.vtx.reading().open],
        ];
        for (const [id, key, effect] of controls) {
          const log0 = (await s.call('keyLog')).length;
          const video0 = await s.video();
          await s.page.focus(`#${id}`);
          const was = await s.page.evaluate(effect);
          // Keys the program reads, pressed on the control, go nowhere near the program;
          // then the control's own key does its work.
          for (const other of ['ArrowDown', 'PageDown', 'End', 'y'])
            await s.page.keyboard.press(other);
          await s.page.keyboard.press(key);
          await sleep(200);
          assert.notEqual(await s.page.evaluate(effect), was, `${id}: ${key} does its work`);
          assert.deepEqual(await keysSince(s, log0), [], `${id}: keys the program took`);
          assert.deepEqual(await s.video(), video0, `${id}: the screen`);
          if (id === 'vtx-reading-open') await s.page.keyboard.press('Escape');
          await s.page.evaluate(() => document.activeElement.blur());
        }
        assert.deepEqual(s.problems, []);
      } finally {
        await s.close();
      }
    },
  },
];

for (const c of part(cases)) {
  if (c.chromiumOnly && browserName !== 'chromium') continue;
  test(c.title, { timeout: 240000 }, c.run);
}
