#!/usr/bin/env node
// What the web edition costs: bytes transferred (first visits, the service worker on, as a
// new reader's browser makes them), navigation to the prompt on the canvas,
// CPU of the browser's processes while the menu waits, and key to canvas update; the
// built page served on 127.0.0.1 and loaded in headless Chromium. The terminal edition's
// figures (bench_term) are printed beside where they compare. Asserts nothing.
//
//   node bench/web/bench_web.mjs [--web build-web] [--term build/bench/term/bench_term | --no-term]
//                                [--idle 10] [--windows 9] [--runs 5] [--keys 20]
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { onScreenKey, phoneAtMenu, printCosts, processTree, waitIdle } from './costs.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const opts = {
  web: process.env.VTX_WEB_DIR || path.join(root, 'build-web'),
  term: path.join(root, 'build/bench/term/bench_term'),
  idle: 10,
  windows: 9,
  runs: 5,
  keys: 20,
};
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  if (a === '--no-term') opts.term = '';
  else if (a.startsWith('--') && i + 1 < process.argv.length) opts[a.slice(2)] = process.argv[++i];
}
process.env.VTX_WEB_DIR = path.resolve(opts.web);
const { launchBrowser } = await import('../../tests/web/lib/browser.mjs');
const { serve } = await import('../../tests/web/lib/serve.mjs');
if (!existsSync(path.join(process.env.VTX_WEB_DIR, 'index.html'))) {
  console.error(
    `bench_web: no built web edition in ${process.env.VTX_WEB_DIR} (scripts/web --build)`,
  );
  process.exit(1);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[s.length >> 1] : NaN;
};
const fmt = (v, unit = '', d = 1) =>
  Number.isFinite(v) ? `${v.toFixed(d)}${unit ? ' ' + unit : ''}` : '-';
const row = (figure, web, term, aim) =>
  console.log(`${figure.padEnd(52)} ${String(web).padEnd(22)} ${String(term).padEnd(18)} ${aim}`);

// Clock ticks per second, for /proc's CPU times.
const kTick = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' })) || 100;
// CPU seconds of a process two ways: the scheduler's run time of its live threads (ns
// precision), and utime + stime from /proc/<pid>/stat (clock ticks, which miss short
// wake-ups but count threads that have ended).
function cpuSeconds(pid) {
  const out = { sched: 0, ticks: 0 };
  try {
    for (const t of readdirSync(`/proc/${pid}/task`))
      out.sched +=
        Number(readFileSync(`/proc/${pid}/task/${t}/schedstat`, 'utf8').split(' ')[0]) / 1e9;
    const f = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = f.slice(f.lastIndexOf(')') + 2).split(' ');
    out.ticks = (Number(fields[11]) + Number(fields[12])) / kTick;
  } catch {
    // the process has ended: no times
  }
  return out;
}
function kind(pid) {
  try {
    const m = readFileSync(`/proc/${pid}/cmdline`, 'utf8').match(/--type=([a-z-]+)/);
    return m ? m[1] : 'browser';
  } catch {
    return 'gone';
  }
}

// A first visit: a fresh browser context (no cache, no service worker yet, as a new
// reader's browser has), navigation to "Choice:" drawn. Its transfer is what the server
// wrote since (headers and bodies, the service worker's own fetches too).
async function load(browser, url, media = []) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  if (media.length) await page.emulateMediaFeatures(media);
  const wire0 = server.bytesOnWire();
  const requests0 = server.requests.length;
  await page.goto(url, { waitUntil: 'domcontentloaded' });
  // The first animation frame at which the page has drawn the prompt; the time is
  // counted from the start of the navigation (the page's time origin).
  const prompt = await page
    .waitForFunction(
      () => {
        const v = window.vtx;
        if (!v || v.state() !== 'running' || v.frames() < 1) return false;
        const video = v.video();
        let row = '';
        for (let x = 0; x < 8; ++x) row += String.fromCharCode(video[(8 * 80 + x) * 2]);
        return row === 'Choice: ' ? performance.now() : false;
      },
      { polling: 'raf', timeout: 30000 },
    )
    .then((h) => h.jsonValue());
  return {
    page,
    prompt,
    wire: () => server.bytesOnWire() - wire0,
    requests: () => server.requests.slice(requests0),
    close: () => context.close(),
  };
}

// Until the server has had no request for `ms`.
async function quiet(ms = 2000) {
  for (let n = -1; n !== server.requests.length;) {
    n = server.requests.length;
    await sleep(ms);
  }
}

// A whole first visit answered `answer`: to the menu (with the music playing after "y"),
// then until the service worker has kept what it keeps and the server stays quiet.
async function firstVisit(answer) {
  const l = await load(browser, url);
  await waitIdle(l.page);
  await l.page.keyboard.press(answer);
  if (answer === 'y')
    await l.page.waitForFunction(() => window.vtx.audio().module === 'playing', {
      polling: 100,
      timeout: 30000,
    });
  await l.page.waitForFunction(() => window.vtx.waiting() && window.vtx.video()[0] === 0xdb, {
    polling: 50,
    timeout: 30000,
  });
  await quiet();
  const requests = l.requests();
  // The files fetched more than once, and the bytes of their second fetches.
  const seen = new Set(),
    twice = new Set();
  let again = 0;
  for (const r of requests) {
    if (seen.has(r.path)) {
      twice.add(r.path);
      again += r.bytes;
    }
    seen.add(r.path);
  }
  const out = { wire: l.wire(), requests: requests.length, twice: [...twice], again };
  await l.close();
  return out;
}

// CPU seconds of all the browser's processes over the idle span, in all and per type.
async function idleCpu(browser) {
  const pids = processTree(browser.process().pid);
  const before = new Map(pids.map((p) => [p, cpuSeconds(p)]));
  await sleep(Number(opts.idle) * 1000);
  const perKind = {};
  let total = 0,
    ticks = 0;
  for (const p of pids) {
    const now = cpuSeconds(p),
      then = before.get(p);
    const d = Math.max(0, now.sched - then.sched);
    total += d;
    ticks += Math.max(0, now.ticks - then.ticks);
    perKind[kind(p)] = (perKind[kind(p)] ?? 0) + d;
  }
  return { total, ticks, perKind };
}

// Key event to the canvas redrawn (frames() counting it; the page may draw within its own
// key handler) and to the next animation frame after that, when the update is shown.
async function keyToFrame(page, key) {
  await page.evaluate(() => {
    const f0 = window.vtx.frames();
    window.__bench = new Promise((resolve) => {
      window.addEventListener(
        'keydown',
        (e) => {
          const t0 = e.timeStamp;
          let drawn = NaN;
          const tick = () => {
            if (Number.isNaN(drawn) && window.vtx.frames() > f0) drawn = performance.now() - t0;
            if (!Number.isNaN(drawn))
              requestAnimationFrame(() => resolve({ drawn, shown: performance.now() - t0 }));
            else if (performance.now() - t0 > 2000) resolve({ drawn: NaN, shown: NaN });
            else requestAnimationFrame(tick);
          };
          tick();
        },
        { once: true, capture: true },
      );
    });
  });
  await page.keyboard.press(key);
  const ms = await page.evaluate(() => window.__bench);
  await waitIdle(page);
  return ms;
}

// An on-screen key's tap (an emulated phone's touch) to the canvas redrawn: from the
// touch's pointerup to the first animation frame that finds the screen presented anew.
async function tapToFrame(page, name) {
  const box = await onScreenKey(page, name);
  await page.evaluate(() => {
    const f0 = window.vtx.frames();
    window.__bench = new Promise((resolve) => {
      window.addEventListener(
        'pointerup',
        (e) => {
          const t0 = e.timeStamp;
          const tick = () => {
            if (window.vtx.frames() > f0) resolve(performance.now() - t0);
            else if (performance.now() - t0 > 2000) resolve(NaN);
            else requestAnimationFrame(tick);
          };
          tick();
        },
        { once: true, capture: true },
      );
    });
  });
  await page.touchscreen.tap(box.x, box.y);
  const ms = await page.evaluate(() => window.__bench);
  await waitIdle(page);
  return ms;
}

// "y" over a slow link, the reader answering `answerMs` after the prompt shows: from the
// key to the menu standing with the music playing, and what the status line said
// meanwhile. A first visit each time (a fresh browser context, the service worker on).
async function slowMusic(bitsPerSecond, latencyMs, answerMs) {
  const slow = await serve(process.env.VTX_WEB_DIR, { bitsPerSecond, latencyMs });
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  try {
    await page.goto(slow.url, { waitUntil: 'domcontentloaded' });
    await page.waitForFunction(() => window.vtx?.state() === 'running' && window.vtx.waiting(), {
      polling: 50,
      timeout: 120000,
    });
    await sleep(answerMs);
    const t0 = performance.now();
    await page.keyboard.press('y');
    const statuses = new Set();
    let music = NaN;
    let menu = NaN;
    for (;;) {
      const x = await page.evaluate(() => ({
        status: document.getElementById('vtx-status').textContent,
        module: window.vtx.audio().module,
        menu: window.vtx.waiting() && window.vtx.video()[0] === 0xdb,
      }));
      if (x.status) statuses.add(x.status.replace(/\d+ %/, 'N %'));
      const t = performance.now() - t0;
      if (x.module === 'playing' && Number.isNaN(music)) music = t;
      if (x.menu) {
        menu = t;
        break;
      }
      if (t > 60000) break;
      await sleep(50);
    }
    return { music, menu, statuses: [...statuses] };
  } finally {
    await context.close();
    await slow.close();
  }
}

// The terminal edition's figures, from bench_term's table.
function termFigures() {
  if (!opts.term || !existsSync(opts.term)) return {};
  console.log(`(running ${opts.term} for the terminal edition's figures, about a minute)`);
  const out = execFileSync(opts.term, ['--idle', String(opts.idle)], {
    encoding: 'utf8',
    maxBuffer: 1 << 24,
  });
  const col = (re) => {
    const line = out.split('\n').find((l) => re.test(l));
    return line ? line.slice(53, 71).trim() : '-';
  };
  return {
    prompt: col(/^start-up: prompt on screen/),
    cpu: col(/^idle in the menu, .*CPU of one core/),
    key: col(/^menu Down: key to end of update/),
    bytes: '-',
  };
}

const server = await serve(process.env.VTX_WEB_DIR);
const browser = await launchBrowser();
const url = server.url;
try {
  // The browser holding a blank page only, for comparison, before any page of ours.
  const blankPage = await browser.newPage();
  await blankPage.goto('about:blank');
  await sleep(1000);
  const blank = await idleCpu(browser);
  await blankPage.close();

  // Start-up, fresh each time (no cache).
  const prompts = [],
    wires = [],
    bodies = [];
  for (let i = 0; i < Number(opts.runs); ++i) {
    const sent0 = server.bytesSent();
    const l = await load(browser, url);
    prompts.push(l.prompt);
    await sleep(300); // anything the page fetches after the prompt
    wires.push(l.wire());
    bodies.push(server.bytesSent() - sent0);
    await l.close();
  }

  const toMenu = async (page) => {
    await page.keyboard.press('n');
    await page.waitForFunction(
      () => window.vtx.frames() > 0 && window.vtx.waiting() && window.vtx.video()[0] === 0xdb,
      { polling: 50, timeout: 30000 },
    );
    await sleep(1000);
  };
  // The menu with a reader who asks for reduced motion: a steady screen, nothing blinks.
  const steadyPage = await load(browser, url, [
    { name: 'prefers-reduced-motion', value: 'reduce' },
  ]);
  await toMenu(steadyPage.page);
  const steady = await idleCpu(browser);
  await steadyPage.close();

  // The menu, silent: key to screen, then idle CPU. The prompt's cursor blinks where it
  // shows; the menu's sits in a grey-on-grey cell, where its blink changes no pixel.
  const l = await load(browser, url);
  const page = l.page;
  await waitIdle(page);
  await sleep(2000); // the page's own start-up work done
  const prompt = await idleCpu(browser);
  await toMenu(page);
  const keyMs = [];
  for (let i = 0; i < Number(opts.keys); ++i)
    keyMs.push(await keyToFrame(page, i % 2 ? 'ArrowUp' : 'ArrowDown'));
  // Chromium does its own housekeeping now and then (collections, its stores), which
  // lands in some windows and not others: the windows' median, with their range.
  const windows = [];
  for (let i = 0; i < Number(opts.windows); ++i) windows.push(await idleCpu(browser));
  windows.sort((a, b) => a.total - b.total);
  const idle = windows[(windows.length - 1) >> 1];
  const cpu = (s) => (s / Number(opts.idle)) * 100;
  await l.close();

  // Whole first visits, the service worker on, for either answer.
  const visits = [];
  for (const answer of ['n', 'y']) visits.push([answer, await firstVisit(answer)]);

  // A phone: on-screen keys, tapped.
  const phone = await phoneAtMenu(browser, url);
  const tapMs = [];
  for (let i = 0; i < Number(opts.keys); ++i)
    tapMs.push(await tapToFrame(phone, i % 2 ? 'Up' : 'Down'));
  await phone.close();

  // Slow links: the music after "y", the reader answering a second after the prompt.
  const links = [
    ['1.6 Mbit/s, 150 ms', 1.6e6, 150],
    ['750 kbit/s, 150 ms', 0.75e6, 150],
  ];
  const slowRuns = [];
  for (const [name, bits, latency] of links)
    slowRuns.push([name, await slowMusic(bits, latency, 1000)]);

  const term = termFigures();
  console.log(
    `\nvtx web benchmark: ${process.env.VTX_WEB_DIR} served on 127.0.0.1, headless ` +
      `${await browser.version()}, ${opts.runs} fresh loads, ${opts.idle} s idle, ${
        opts.keys
      } keys\n`,
  );
  row('figure', 'web', 'terminal', 'aim');
  row('-'.repeat(52), '-'.repeat(22), '-'.repeat(18), '---');
  row(
    `navigation to the prompt on the canvas (median of ${opts.runs})`,
    `${fmt(median(prompts), 'ms', 0)} (max ${fmt(Math.max(...prompts), '', 0)})`,
    term.prompt ?? '-',
    '<= 500 ms',
  );
  row(
    'transfer to the prompt, on the wire (median)',
    `${fmt(median(wires) / 1e6, 'MB', 3)}`,
    '-',
    '<= 3 MB',
  );
  row('  of it file bodies served', `${fmt(median(bodies) / 1e6, 'MB', 3)}`, '-', '');
  for (const [answer, v] of visits) {
    row(
      `first visit, worker on, "${answer}": all the server sent`,
      `${fmt(v.wire / 1e6, 'MB', 3)} (${v.requests} requests)`,
      '-',
      '<= 1.3 MB',
    );
    row(
      `  of it files fetched again (bodies)`,
      `${v.twice.length} files, ${fmt(v.again / 1e6, 'MB', 3)}`,
      '',
      '',
    );
  }
  row(
    `idle in the menu ${opts.idle} s: CPU, all Chromium processes`,
    `${fmt(cpu(idle.total), '%', 3)}`,
    term.cpu ?? '-',
    '<= 0.5 %',
  );
  row(
    `  median of ${windows.length} windows; the lowest, the highest`,
    `${fmt(cpu(windows[0].total), '%', 3)}, ${fmt(cpu(windows[windows.length - 1].total), '%', 3)}`,
    '',
    '',
  );
  for (const [k, s] of Object.entries(idle.perKind))
    if (s > 0) row(`  of it the ${k} process`, `${fmt(cpu(s), '%', 3)}`, '', '');
  row(`  the same from /proc/<pid>/stat ticks`, `${fmt(cpu(idle.ticks), '%', 3)}`, '', '');
  row(`  the same at the prompt, its cursor blinking`, `${fmt(cpu(prompt.total), '%', 3)}`, '', '');
  for (const [k, s] of Object.entries(prompt.perKind))
    if (s > 0) row(`    of it the ${k} process`, `${fmt(cpu(s), '%', 3)}`, '', '');
  row(
    `  the same, reduced motion (the cursor steady)`,
    `${fmt(cpu(steady.total), '%', 3)}`,
    '',
    '',
  );
  for (const [k, s] of Object.entries(steady.perKind))
    if (s > 0) row(`    of it the ${k} process`, `${fmt(cpu(s), '%', 3)}`, '', '');
  row(`  the same browser, a blank page instead`, `${fmt(cpu(blank.total), '%', 3)}`, '', '');
  for (const [k, s] of Object.entries(blank.perKind))
    if (s > 0) row(`    of it the ${k} process`, `${fmt(cpu(s), '%', 3)}`, '', '');
  const drawn = keyMs.map((x) => x.drawn),
    shown = keyMs.map((x) => x.shown);
  row(
    'menu Down/Up: key event to canvas redrawn (median)',
    `${fmt(median(drawn), 'ms', 2)} (max ${fmt(Math.max(...drawn), '', 1)})`,
    term.key ?? '-',
    '<= 16.7 ms',
  );
  row(
    'menu Down/Up: key event to the next frame shown',
    `${fmt(median(shown), 'ms', 2)} (max ${fmt(Math.max(...shown), '', 1)})`,
    '',
    '<= 16.7 ms',
  );
  row(
    'phone: on-screen Down/Up tapped to canvas redrawn',
    `${fmt(median(tapMs), 'ms', 2)} (max ${fmt(Math.max(...tapMs), '', 1)})`,
    '',
    '<= 16.7 ms',
  );
  for (const [name, r] of slowRuns) {
    row(
      `"y" at ${name}: menu with music (answered after 1 s)`,
      `${fmt(r.menu / 1000, 's', 1)} (music ${fmt(r.music / 1000, 's', 1)})`,
      '',
      name.startsWith('1.6') ? '<= 5 s' : '',
    );
    row(`  the status line meanwhile`, r.statuses.join(' / ') || '(nothing)', '', '');
  }
  console.log(
    '\nThe terminal column is bench_term\'s: its start-up is fork to "Choice: " written, its key ' +
      'time\nkey to the end of the update written to the pty, its CPU the reader process alone.',
  );
  await printCosts(browser, url, opts);
} finally {
  await browser.close();
  await server.close();
}
