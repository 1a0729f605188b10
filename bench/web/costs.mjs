#!/usr/bin/env node
// What the page costs the browser while it waits, and how soon an input reaches the
// canvas: the prompt's main-thread time (its cursor blinking) beside a blank page's, and
// an on-screen key's tap beside a key press, to the canvas redrawn and to the next frame.
// bench_web.mjs prints these with its own figures; alone:
//
//   node bench/web/costs.mjs [--web build-web] [--idle 10] [--keys 20]
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => {
  const s = [...xs].filter(Number.isFinite).sort((a, b) => a - b);
  return s.length ? s[s.length >> 1] : NaN;
};
const fmt = (v, unit = '', d = 1) =>
  Number.isFinite(v) ? `${v.toFixed(d)}${unit ? ' ' + unit : ''}` : '-';

// A process and every process below it, by pid.
export function processTree(pid) {
  const children = new Map();
  for (const e of readdirSync('/proc')) {
    if (!/^\d+$/.test(e)) continue;
    try {
      const f = readFileSync(`/proc/${e}/stat`, 'utf8');
      const ppid = Number(f.slice(f.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(e));
    } catch {
      // the process ended meanwhile
    }
  }
  const out = [];
  const walk = (p) => {
    out.push(p);
    for (const c of children.get(p) ?? []) walk(c);
  };
  walk(pid);
  return out;
}

// Run time (s) of the main thread (the thread whose id is the process's) of each
// renderer process below `pid`, by process.
function rendererMainThreads(pid) {
  const out = new Map();
  for (const p of processTree(pid)) {
    try {
      if (/--type=renderer/.test(readFileSync(`/proc/${p}/cmdline`, 'utf8')))
        out.set(
          p,
          Number(readFileSync(`/proc/${p}/task/${p}/schedstat`, 'utf8').split(' ')[0]) / 1e9,
        );
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

// The run time the processes of `then` that still run have added by `now`.
function added(then, now) {
  let sum = 0;
  for (const [p, t] of now) if (then.has(p)) sum += t - then.get(p);
  return sum;
}

// The page's main-thread time over `seconds`: the page's own count (CDP's TaskDuration)
// and the renderer processes' main threads (from /proc), each as a share of one core.
async function mainThread(browser, page, seconds) {
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const task = async () =>
    (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const [t0, r0] = [await task(), rendererMainThreads(browser.process().pid)];
  await sleep(seconds * 1000);
  const [t1, r1] = [await task(), rendererMainThreads(browser.process().pid)];
  await cdp.detach();
  return { page: ((t1 - t0) / seconds) * 100, renderers: (added(r0, r1) / seconds) * 100 };
}

export async function waitIdle(page) {
  await page.waitForFunction(() => window.vtx.waiting(), { polling: 10, timeout: 30000 });
  await sleep(100);
}

// A phone held sideways (touch, its on-screen keys), with the issue at its menu.
export async function phoneAtMenu(browser, url) {
  const phone = await browser.newPage();
  await phone.emulate({
    viewport: { width: 915, height: 412, isMobile: true, hasTouch: true, isLandscape: true },
    userAgent: await browser.userAgent(),
  });
  await phone.goto(url, { waitUntil: 'load' });
  await waitIdle(phone);
  await phone.keyboard.press('n');
  await phone.waitForFunction(() => window.vtx.waiting() && window.vtx.video()[0] === 0xdb, {
    polling: 50,
    timeout: 30000,
  });
  await sleep(500);
  return phone;
}

// From the input event that sent the key (its time stamp: when the input came) to the
// canvas redrawn, as found at the end of that event's dispatch, and to the next animation
// frame after that. `events` are the events watched; the last one dispatched before the
// redraw is the one that sent the key.
async function inputToFrame(page, events, act) {
  await page.evaluate((names) => {
    const f0 = window.vtx.frames();
    window.__cost = new Promise((resolve) => {
      let sent = null;
      const done = () => {
        if (window.vtx.frames() === f0) return false;
        const drawn = performance.now() - sent;
        requestAnimationFrame(() => resolve({ drawn, shown: performance.now() - sent }));
        return true;
      };
      const seen = (e) => {
        sent = e.timeStamp;
        // After the page's own handlers (the capture phase at the window, the target).
        queueMicrotask(() => {
          if (!done()) setTimeout(() => done() || poll(), 0);
        });
      };
      const poll = () => {
        if (!done()) requestAnimationFrame(poll);
      };
      for (const n of names) window.addEventListener(n, seen, { once: true });
      setTimeout(() => resolve({ drawn: NaN, shown: NaN }), 3000);
    });
  }, events);
  await act();
  const ms = await page.evaluate(() => window.__cost);
  await waitIdle(page);
  return ms;
}

// The centre of the on-screen key named `name` (its label), or null.
export async function onScreenKey(page, name) {
  return page.evaluate((n) => {
    for (const b of document.querySelectorAll('#vtx-keys button')) {
      if ((b.getAttribute('aria-label') ?? b.textContent) === n) {
        const r = b.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      }
    }
    return null;
  }, name);
}

// The figures: a blank page's main thread and the prompt's, in fresh pages of `browser`
// one at a time; key press and on-screen key tap to canvas in the menu of an emulated
// phone. Returns rows [figure, value, aim].
export async function measureCosts(browser, url, { idle = 10, keys = 20 } = {}) {
  const rows = [];
  for (const p of await browser.pages()) await p.close();
  const blank = await browser.newPage();
  await blank.goto('about:blank');
  await sleep(1000);
  const b = await mainThread(browser, blank, idle);
  await blank.close();

  const page = await browser.newPage();
  await page.goto(url, { waitUntil: 'load' });
  await waitIdle(page);
  await sleep(2000);
  const p = await mainThread(browser, page, idle);
  await page.close();
  rows.push(['prompt waiting: main thread, the page (TaskDuration)', fmt(p.page, '%', 3), '']);
  rows.push(['  a blank page instead', fmt(b.page, '%', 3), '']);
  rows.push(['  the prompt beside the blank page', fmt(p.page / b.page, 'x', 1), '<= a few x']);
  rows.push(['prompt waiting: renderer main threads (/proc)', fmt(p.renderers, '%', 3), '']);
  rows.push(['  a blank page instead', fmt(b.renderers, '%', 3), '']);

  const phone = await phoneAtMenu(browser, url);
  const keyMs = [];
  const tapMs = [];
  for (let i = 0; i < keys; ++i) {
    const [key, name] = i % 2 ? ['ArrowUp', 'Up'] : ['ArrowDown', 'Down'];
    keyMs.push(await inputToFrame(phone, ['keydown'], () => phone.keyboard.press(key)));
    const at = await onScreenKey(phone, name);
    tapMs.push(
      await inputToFrame(phone, ['pointerdown', 'pointerup'], () =>
        phone.touchscreen.tap(at.x, at.y),
      ),
    );
  }
  await phone.close();
  const show = (xs, k) =>
    `${fmt(median(xs.map((x) => x[k])), 'ms', 2)} (max ${fmt(Math.max(...xs.map((x) => x[k])), '', 1)})`;
  rows.push(['menu Down/Up: key press to canvas redrawn (median)', show(keyMs, 'drawn'), '']);
  rows.push(['  to the next frame', show(keyMs, 'shown'), '<= 16.7 ms']);
  rows.push(['on-screen Down/Up tapped to canvas redrawn (median)', show(tapMs, 'drawn'), '']);
  rows.push(['  to the next frame', show(tapMs, 'shown'), '<= 16.7 ms']);
  return rows;
}

// Prints the rows as bench_web.mjs prints its own.
export async function printCosts(browser, url, opts) {
  const rows = await measureCosts(browser, url, opts);
  console.log('\nwaiting costs and input to canvas (costs.mjs)\n');
  for (const [figure, value, aim] of rows)
    console.log(`${figure.padEnd(52)} ${String(value).padEnd(22)} ${' '.repeat(18)} ${aim}`);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
  const opts = { web: process.env.VTX_WEB_DIR || path.join(root, 'build-web'), idle: 10, keys: 20 };
  for (let i = 2; i < process.argv.length - 1; ++i)
    if (process.argv[i].startsWith('--')) opts[process.argv[i].slice(2)] = process.argv[++i];
  process.env.VTX_WEB_DIR = path.resolve(opts.web);
  const { launchBrowser } = await import('../../tests/web/lib/browser.mjs');
  const { serve } = await import('../../tests/web/lib/serve.mjs');
  const server = await serve(process.env.VTX_WEB_DIR);
  const browser = await launchBrowser();
  try {
    console.log(`costs: ${process.env.VTX_WEB_DIR}, headless ${await browser.version()}`);
    await printCosts(browser, server.url, { idle: Number(opts.idle), keys: Number(opts.keys) });
  } finally {
    await browser.close();
    await server.close();
  }
}
