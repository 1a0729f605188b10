// Input without a keyboard: taps, swipes and on-screen keys on an emulated phone, clicks
// and the wheel with a mouse. Every gesture must amount to exactly the keys the keyboard
// would have sent (the key log), and the screens after each must be the native program's
// after those keys.
import assert from 'node:assert/strict';
import test from 'node:test';

import { browserName, openEdition, part, webDir } from './lib/browser.mjs';
import { k } from './lib/keys.mjs';
import { referenceScreens, screenDiff } from './lib/reference.mjs';

webDir();

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const repeat = (n, name) => Array(n).fill(name);
const kNames = [
  'Y',
  'N',
  'Esc',
  'Home',
  'Up',
  'Page Up',
  'Left',
  'Enter',
  'Right',
  'End',
  'Down',
  'Page Down',
];
// The keyboard's key each on-screen key stands for.
const kKeyboard = {
  Y: 'y',
  N: 'n',
  Esc: 'Escape',
  Home: 'Home',
  Up: 'ArrowUp',
  'Page Up': 'PageUp',
  Left: 'ArrowLeft',
  Enter: 'Enter',
  Right: 'ArrowRight',
  End: 'End',
  Down: 'ArrowDown',
  'Page Down': 'PageDown',
};

const kLandscape = { width: 915, height: 412, isMobile: true, hasTouch: true, isLandscape: true };
const kPortrait = { width: 412, height: 915, isMobile: true, hasTouch: true, isLandscape: false };

async function phone(viewport) {
  const s = await openEdition({
    beforeLoad: async (page) => {
      await page.setViewport({ ...viewport, deviceScaleFactor: 2 });
    },
  });
  await s.ready();
  // Chromium's emulated phone has a coarse pointer, so the keys show at first; Firefox
  // emulates the touches but not the pointer's kind: there the reader asks for them.
  const hidden = await s.page.$eval('#vtx-keys', (e) => e.hidden);
  if (browserName === 'chromium') assert.equal(hidden, false, 'keys shown on a touch screen');
  else if (hidden) {
    // The toggle is in the bar under the screen, scrolled to for the click; the reader
    // scrolls back up to the screen.
    await s.page.click('#vtx-keys-toggle');
    await s.page.evaluate(() => window.scrollTo(0, 0));
  }
  return s;
}

// The centre of cell (x, y), from 1, in the page's CSS pixels.
async function cellPoint(s, x, y) {
  const g = await s.call('geometry');
  return [g.left + (x - 0.5) * g.cell_w * g.scale_x, g.top + (y - 0.5) * g.cell_h * g.scale_y];
}

async function rowHeight(s) {
  const g = await s.call('geometry');
  return g.cell_h * g.scale_y;
}

async function buttonBox(s, name) {
  const box = await s.page.evaluate((n) => {
    for (const b of document.querySelectorAll('#vtx-keys button')) {
      const label = b.getAttribute('aria-label') ?? b.textContent;
      if (label === n) {
        const r = b.getBoundingClientRect();
        return { x: r.left, y: r.top, w: r.width, h: r.height };
      }
    }
    return null;
  }, name);
  assert.ok(box, `an on-screen key named ${name}`);
  return box;
}

// The gestures. Each returns nothing; what it must send is in the session's table.
const act = {
  async tap(s, [x, y]) {
    const [px, py] = await cellPoint(s, x, y);
    await s.page.touchscreen.tap(px, py);
  },
  async key(s, name) {
    const b = await buttonBox(s, name);
    await s.page.touchscreen.tap(b.x + b.w / 2, b.y + b.h / 2);
  },
  // A slow swipe over `rows` rows (up when positive: the text moves up, as Down does).
  async swipe(s, rows) {
    const [x, y] = await cellPoint(s, 40, 18);
    const dy = (rows + Math.sign(rows) * 0.5) * (await rowHeight(s));
    const t = s.page.touchscreen;
    await t.touchStart(x, y);
    for (let i = 1; i <= 8; ++i) {
      await t.touchMove(x, y - (dy * i) / 8);
      await sleep(40);
    }
    await sleep(200);
    await t.touchEnd();
  },
  // A quick flick over `rows` rows, up when positive: a line key per row, then it pages.
  async fling(s, rows) {
    const [x, y] = await cellPoint(s, 40, rows > 0 ? 20 : 6);
    const dy = (rows + Math.sign(rows) * 0.5) * (await rowHeight(s));
    const t = s.page.touchscreen;
    await t.touchStart(x, y);
    await t.touchMove(x, y - dy / 2);
    await t.touchMove(x, y - dy);
    await t.touchEnd();
  },
  async click(s, [x, y]) {
    const [px, py] = await cellPoint(s, x, y);
    await s.page.mouse.click(px, py);
  },
  async wheel(s, notches) {
    const [px, py] = await cellPoint(s, 40, 14);
    await s.page.mouse.move(px, py);
    for (let i = 0; i < Math.abs(notches); ++i) {
      await s.page.mouse.wheel({ deltaY: Math.sign(notches) * 100 });
      await sleep(30);
    }
  },
  async toggle(s) {
    await s.page.click('#vtx-keys-toggle');
  },
  async mouseKey(s, name) {
    const b = await buttonBox(s, name);
    await s.page.mouse.click(b.x + b.w / 2, b.y + b.h / 2);
  },
};

// Runs the steps [gesture, argument, keys it must send]; compares the screen after each
// with the native program's after the same keys, and the whole key log at the end.
async function session(s, steps) {
  const keys = steps.flatMap(([, , names]) => names.map(k));
  const want = referenceScreens(keys);
  let done = 0;
  for (const [gesture, arg, names] of steps) {
    const label = `${gesture} ${JSON.stringify(arg)}`;
    await act[gesture](s, arg);
    done += names.length;
    s.sent = keys.slice(0, done).reduce((n, key) => n + key.bios.length, 0);
    await s.settle();
    const log = await s.page.evaluate(() => Array.from(window.vtx.keyLog()));
    const bios = keys.slice(0, done).flatMap((key) => key.bios);
    assert.deepEqual(log, bios, `the keys sent up to ${label} (${names.join(' ')})`);
    const got = { video: await s.video(), cursor: await s.cursor() };
    const diff = screenDiff(want[done], got);
    assert.equal(diff.length, 0, `screen after ${label}:\n${diff.join('\n')}`);
  }
  assert.equal(await s.state(), 'exited');
  assert.deepEqual(s.problems, []);
}

const cases = [
  {
    title: 'a whole session by taps on a phone in landscape',
    run: async () => {
      const s = await phone(kLandscape);
      try {
        await session(s, [
          ['tap', [12, 7], ['n']], // "N · Nope." at the prompt
          ['tap', [60, 2], ['ArrowLeft']], // Scene Views: one step back round
          ['tap', [40, 8], ['ArrowDown', 'Enter']], // its second entry
          ['swipe', 3, repeat(3, 'ArrowDown')],
          ['fling', 8, [...repeat(8, 'ArrowDown'), 'PageDown']],
          ['swipe', -2, repeat(2, 'ArrowUp')],
          ['fling', -8, [...repeat(8, 'ArrowUp'), 'PageUp']],
          ['key', 'End', ['End']],
          ['key', 'Home', ['Home']],
          ['key', 'Page Down', ['PageDown']],
          ['key', 'Page Up', ['PageUp']],
          ['key', 'Down', ['ArrowDown']],
          ['key', 'Up', ['ArrowUp']],
          ['key', 'Esc', ['Escape']],
          ['key', 'Right', ['ArrowRight']],
          ['key', 'Left', ['ArrowLeft']],
          ['tap', [20, 2], ['ArrowRight']], // The Front Page from Scene Views: forward round
          ['key', 'Enter', ['Enter']],
          ['key', 'Esc', ['Escape']],
          ['tap', [2, 24], []], // nothing there
          ['key', 'Esc', ['Escape']], // the exit screen
          ['tap', [70, 3], ['Escape']], // anywhere on it ends the issue
        ]);
      } finally {
        await s.close();
      }
    },
  },
  {
    title: 'on-screen keys: names, size, no zoom, beside or under the screen',
    run: async () => {
      for (const [viewport, beside] of [
        [kLandscape, true],
        [kPortrait, false],
      ]) {
        const what = beside ? 'landscape' : 'portrait';
        const s = await phone(viewport);
        try {
          const g = await s.call('geometry');
          const screen = {
            x: g.left,
            y: g.top,
            w: 720 * g.scale_x,
            h: 400 * g.scale_y,
          };
          assert.ok(screen.x >= 0 && screen.x + screen.w <= viewport.width + 0.5, `${what}: width`);
          assert.ok(
            screen.y >= 0 && screen.y + screen.h <= viewport.height + 0.5,
            `${what}: height`,
          );
          const style = await s.page.$eval('#vtx-keys', (e) => ({
            touch: getComputedStyle(e).touchAction,
            select: getComputedStyle(e).userSelect,
          }));
          assert.equal(style.touch, 'manipulation', `${what}: no double-tap zoom`);
          assert.equal(style.select, 'none', `${what}: no text selection`);
          for (const name of kNames) {
            const b = await buttonBox(s, name);
            assert.ok(b.w >= 44 && b.h >= 44, `${what}: ${name} is ${b.w}x${b.h}`);
            assert.ok(b.x >= 0 && b.x + b.w <= viewport.width, `${what}: ${name} in the window`);
            const apart = beside ? b.x >= screen.x + screen.w : b.y >= screen.y + screen.h;
            assert.ok(apart, `${what}: ${name} ${beside ? 'beside' : 'under'} the screen`);
          }
          // Each key sends what the keyboard's key sends (the menu ignores them all but
          // the cursor keys and Enter; the prompt is answered first).
          await act.key(s, 'N');
          s.sent = 1;
          await s.settle();
          for (const name of kNames.filter((n) => !['Enter', 'Esc', 'Y', 'N'].includes(n))) {
            const before = (await s.call('keyLog')).length;
            await act.key(s, name);
            s.sent = before + k(kKeyboard[name]).bios.length;
            await s.settle();
            const log = await s.call('keyLog');
            assert.deepEqual(log.slice(before), k(kKeyboard[name]).bios, `${what}: ${name}`);
          }
          assert.deepEqual(s.problems, []);
        } finally {
          await s.close();
        }
      }
    },
  },
  {
    title: 'a whole session by mouse: titles, entries, the wheel, the keys shown on request',
    run: async () => {
      const s = await openEdition();
      try {
        await s.ready();
        assert.equal(await s.page.$eval('#vtx-keys', (e) => e.hidden), true, 'no keys at first');
        // Over the article a notch of 100 pixels scrolls as many lines as the browser
        // scrolls text by: lines of its default font at normal line height.
        const line = await s.page.evaluate(() => {
          const p = document.createElement('div');
          p.style.cssText = 'position:absolute;visibility:hidden;font:medium/normal sans-serif';
          p.textContent = 'x';
          document.body.append(p);
          const h = p.getBoundingClientRect().height;
          p.remove();
          return h;
        });
        await session(s, [
          ['click', [10, 6], ['y']], // "Y · Yeah" at the prompt
          ['click', [40, 2], ['ArrowRight']], // Tech Corner
          ['click', [40, 12], ['ArrowUp', 'Enter']], // its last entry, back round
          ['wheel', 3, repeat(Math.floor(300 / line), 'ArrowDown')],
          ['wheel', -1, repeat(Math.floor(100 / line), 'ArrowUp')],
          ['click', [33, 25], ['Escape']], // "ESC to leave"
          ['click', [40, 12], ['Enter']], // the same entry again
          ['toggle', null, []],
          ['mouseKey', 'Esc', ['Escape']],
          ['click', [40, 2], []], // the open menu's own title
          ['click', [40, 10], ['ArrowUp', 'Enter']], // the entry above the highlighted one
          ['mouseKey', 'Esc', ['Escape']],
          ['mouseKey', 'Esc', ['Escape']],
          ['click', [1, 1], ['Escape']],
        ]);
      } finally {
        await s.close();
      }
    },
  },
];

for (const c of part(cases)) {
  test(c.title, { timeout: 240000 }, c.run);
}
