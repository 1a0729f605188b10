// Headless Chromium or Firefox over puppeteer-core, with the built web edition served
// locally, and the page's test interface (window.vtx) wrapped for the tests and the
// benchmark.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { serveNginx } from './nginx.mjs';
import { serve } from './serve.mjs';

// The browser the tests drive: VTX_BROWSER=firefox for Firefox (over WebDriver BiDi),
// else Chromium (over its DevTools protocol).
export const browserName = process.env.VTX_BROWSER === 'firefox' ? 'firefox' : 'chromium';

// The part of a list of cases this run takes: VTX_TEST_PART=k/n takes every n-th case
// from the k-th on, so that one test file can run as n tests side by side.
export function part(cases) {
  const m = /^(\d+)\/(\d+)$/.exec(process.env.VTX_TEST_PART ?? '');
  if (!m) return cases;
  const k = Number(m[1]),
    n = Number(m[2]);
  return cases.filter((_, i) => i % n === k - 1);
}

// Exit status that ctest reads as a skipped test.
export const kSkip = 77;

// The built web edition the tests load. Unset means the build was configured without
// one: the test reports a skip. Set but not built is a failure.
export function webDir() {
  const dir = process.env.VTX_WEB_DIR ?? '';
  if (dir === '') {
    console.log('SKIP: no web edition configured (cmake -DVTX_WEB_DIR=<build-web folder>)');
    process.exit(kSkip);
  }
  if (!existsSync(path.join(dir, 'index.html'))) {
    console.error(`VTX_WEB_DIR=${dir} holds no built web edition (no index.html)`);
    process.exit(1);
  }
  return dir;
}

function onPath(names) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of names) {
      const file = path.join(dir, name);
      try {
        if (statSync(file).isFile()) return file;
      } catch {
        // not in this folder
      }
    }
  }
  return null;
}

// Chromium from the setting (VTX_CHROMIUM or CHROMIUM), else the first on PATH.
export function findChromium() {
  for (const v of [process.env.VTX_CHROMIUM, process.env.CHROMIUM]) if (v) return v;
  const found = onPath(['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']);
  if (!found) throw new Error('no chromium found: install it or set VTX_CHROMIUM');
  return found;
}

// Firefox from VTX_FIREFOX, else the first on PATH (Debian's is firefox-esr).
export function findFirefox() {
  if (process.env.VTX_FIREFOX) return process.env.VTX_FIREFOX;
  const found = onPath(['firefox-esr', 'firefox']);
  if (!found) throw new Error('no firefox found: install it or set VTX_FIREFOX');
  return found;
}

// A PulseAudio daemon of our own in `dir`, with a null sink and a socket and nothing
// else, for a browser that plays its audio only through a sound server. Resolves to
// {server, close()}; `server` is null when no daemon could be started.
async function soundServer(dir) {
  const run = path.join(dir, 'run');
  const socket = path.join(dir, 'pulse.sock');
  mkdirSync(run, { recursive: true });
  let daemon;
  try {
    daemon = spawn(
      'pulseaudio',
      [
        '--daemonize=no',
        '--exit-idle-time=-1',
        '-n',
        '--use-pid-file=no',
        '--load=module-null-sink sink_name=vtxsink',
        `--load=module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
      ],
      { env: { ...process.env, HOME: dir, XDG_RUNTIME_DIR: run }, stdio: 'ignore' },
    );
  } catch {
    return { server: null, close: async () => {} };
  }
  let exited = false;
  daemon.on('error', () => {
    exited = true;
  });
  daemon.on('exit', () => {
    exited = true;
  });
  for (let i = 0; i < 500 && !exited && !existsSync(socket); ++i)
    await new Promise((r) => setTimeout(r, 10));
  return {
    server: !exited && existsSync(socket) ? `unix:${socket}` : null,
    close: async () => {
      if (exited) return;
      const gone = new Promise((r) => daemon.once('exit', r));
      daemon.kill('SIGTERM');
      await gone;
    },
  };
}

// Starts the browser with a fresh profile, without any connection of its own to the
// outside. For Chromium the sandbox is turned off only for root, where it refuses to
// start with it; Firefox gets a sound server of its own.
// `media` lists CSS media features the page is to see (Firefox takes them as its
// preferences at start; Chromium's are emulated per page by openEdition). With `sound`
// false Firefox has no sound output at all: no sound server, and no other backend.
export async function launchBrowser({ extraArgs = [], media = [], sound = true } = {}) {
  if (browserName === 'firefox') return launchFirefox({ extraArgs, media, sound });
  const profile = mkdtempSync(path.join(os.tmpdir(), 'vtx-chromium-'));
  const args = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    `--user-data-dir=${profile}`,
    '--window-size=1024,768',
    ...extraArgs,
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  // Loaded here, so that a test can report its skip without the npm packages installed.
  const { default: puppeteer } = await import('puppeteer-core');
  const browser = await puppeteer.launch({
    executablePath: findChromium(),
    ignoreDefaultArgs: true,
    args,
    pipe: true,
    defaultViewport: { width: 1024, height: 768, deviceScaleFactor: 1 },
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try {
      await close();
    } finally {
      rmSync(profile, { recursive: true, force: true });
    }
  };
  return browser;
}

// Firefox's preferences for a browser under test: nothing fetched from outside, no
// first-run pages, no remote settings or safe-browsing lists.
const kFirefoxPrefs = {
  'app.update.enabled': false,
  'browser.safebrowsing.malware.enabled': false,
  'browser.safebrowsing.phishing.enabled': false,
  'browser.shell.checkDefaultBrowser': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'extensions.update.enabled': false,
  'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false,
  'network.dns.disablePrefetch': true,
  'network.http.speculative-parallel-limit': 0,
  'services.settings.server': 'http://127.0.0.1:9/',
  'toolkit.telemetry.enabled': false,
};

// The media features as Firefox's preferences.
const kFirefoxMedia = {
  'prefers-reduced-motion': {
    name: 'ui.prefersReducedMotion',
    values: { reduce: 1, 'no-preference': 0 },
  },
};

async function launchFirefox({ extraArgs, media, sound: withSound }) {
  const prefs = { ...kFirefoxPrefs };
  for (const { name, value } of media) {
    const pref = kFirefoxMedia[name];
    if (!pref || !(value in pref.values))
      throw new Error(`no Firefox preference for the media feature ${name}: ${value}`);
    prefs[pref.name] = pref.values[value];
  }
  const profile = mkdtempSync(path.join(os.tmpdir(), 'vtx-firefox-'));
  const sound = withSound
    ? await soundServer(path.join(profile, 'pulse'))
    : { server: null, close: async () => {} };
  const env = { ...process.env, MOZ_CRASHREPORTER_DISABLE: '1' };
  if (sound.server) env.PULSE_SERVER = sound.server;
  if (!withSound) {
    env.PULSE_SERVER = `unix:${path.join(profile, 'no-sound-server')}`;
    prefs['media.cubeb.backend'] = 'pulse';
  }
  const { default: puppeteer } = await import('puppeteer-core');
  let browser;
  try {
    browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: findFirefox(),
      headless: true,
      userDataDir: path.join(profile, 'profile'),
      extraPrefsFirefox: prefs,
      args: extraArgs,
      env,
      defaultViewport: { width: 1024, height: 768, deviceScaleFactor: 1 },
    });
  } catch (e) {
    await sound.close();
    rmSync(profile, { recursive: true, force: true });
    throw e;
  }
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try {
      await close();
    } finally {
      await sound.close();
      rmSync(profile, { recursive: true, force: true });
    }
  };
  return browser;
}

// Serves the web edition, starts the browser and opens the page. Everything the console
// says at the error level, uncaught exceptions, failed requests and HTTP errors are
// collected in `problems`.
// `media` lists CSS media features to emulate from the start (e.g. reduced motion).
// `sound` false leaves Firefox without any sound output.
// `headers` are sent with every answer of the server, `answers` stand in for files (see
// serve.mjs), `link` makes the server a slow link ({bitsPerSecond, latencyMs});
// `beforeLoad(page)` runs before the page is loaded (to take something from
// the browser, say). `server` is one started already (serve.mjs, nginx.mjs); with
// VTX_WEB_SERVER=nginx a test that asks for no headers, answers or link gets a private
// nginx with the site's rules instead of the plain server; `plain` keeps the plain
// server all the same (a test that swaps its folder, or injects a script the site's
// Content Security Policy refuses).
export async function openEdition({
  query = '',
  extraArgs = [],
  media = [],
  sound = true,
  headers = {},
  answers = {},
  link = {},
  beforeLoad = null,
  server = null,
  plain = false,
} = {}) {
  const nginx =
    !plain &&
    Object.keys(headers).length === 0 &&
    Object.keys(answers).length === 0 &&
    Object.keys(link).length === 0;
  if (!server && nginx && process.env.VTX_WEB_SERVER === 'nginx') {
    server = await serveNginx(webDir());
    if (!server) throw new Error('VTX_WEB_SERVER=nginx, and nginx is not installed');
  }
  server ??= await serve(webDir(), { headers, answers, ...link });
  const browser = await launchBrowser({ extraArgs, media, sound });
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (msg) => {
    if (msg.type() === 'error' || msg.type() === 'assert')
      problems.push(`console.${msg.type()}: ${msg.text()} (${msg.location()?.url ?? ''})`);
  });
  page.on('pageerror', (err) => problems.push(`uncaught: ${err.message}`));
  page.on('requestfailed', (req) =>
    problems.push(`request failed: ${req.url()} ${req.failure()?.errorText ?? ''}`),
  );
  page.on('response', (res) => {
    if (res.status() >= 400) problems.push(`HTTP ${res.status()}: ${res.url()}`);
  });
  const started = performance.now();
  if (media.length && browserName === 'chromium') await page.emulateMediaFeatures(media);
  if (beforeLoad) await beforeLoad(page);
  await page.goto(server.url + query, { waitUntil: 'load' });
  const session = new Session(page, server, browser, problems, started);
  return session;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export class Session {
  constructor(page, server, browser, problems, started) {
    this.page = page;
    this.server = server;
    this.browser = browser;
    this.problems = problems;
    this.started = started;
    this.sent = 0; // BIOS bytes the keys pressed so far should have queued
  }

  async close() {
    await this.browser.close();
    await this.server.close();
  }

  call(name, ...args) {
    return this.page.evaluate(
      (n, a) => {
        if (typeof window.vtx[n] !== 'function')
          throw new Error(`the page has no window.vtx.${n}()`);
        const v = window.vtx[n](...a);
        return v instanceof Uint8Array ? Array.from(v) : v;
      },
      name,
      args,
    );
  }

  // Polls `fn` in the page until it returns something truthy; throws after `timeout` ms.
  async until(what, fn, arg, timeout = 20000) {
    try {
      return await this.page.waitForFunction(fn, { timeout, polling: 10 }, arg);
    } catch (e) {
      const state = await this.page
        .evaluate(() => ({
          state: window.vtx?.state?.(),
          waiting: window.vtx?.waiting?.(),
          keys: window.vtx?.keyLog?.()?.length,
        }))
        .catch(() => ({}));
      throw new Error(
        `timed out waiting for ${what} (${JSON.stringify(arg)}): ${JSON.stringify(state)}`,
      );
    }
  }

  // The program is up and waits for its first key.
  async ready() {
    await this.until('the page interface', () => window.vtx && window.vtx.state() === 'running');
    await this.settle();
  }

  // Waits until every key sent so far has reached the key queue and the program waits
  // for a key with the screen standing still (or has ended).
  async settle(timeout = 30000) {
    const deadline = performance.now() + timeout;
    for (;;) {
      await this.until(
        'the program to wait for a key',
        (sent) => {
          const v = window.vtx;
          if (v.state() === 'exited') return true;
          return v.keyLog().length >= sent && v.waiting();
        },
        this.sent,
        Math.max(1, deadline - performance.now()),
      );
      const a = await this.video();
      await sleep(50);
      const [b, still] = await Promise.all([
        this.video(),
        this.page.evaluate(() => window.vtx.state() === 'exited' || window.vtx.waiting()),
      ]);
      if (still && a.every((x, i) => x === b[i])) return;
      if (performance.now() > deadline) throw new Error('the screen did not stand still');
    }
  }

  // Starts the issue again after its end; the key log may start afresh with it.
  async restart() {
    await this.call('restart');
    await this.until('the restart', () => window.vtx.state() === 'running');
    this.sent = await this.page.evaluate(() => window.vtx.keyLog().length);
    await this.settle();
  }

  async video() {
    return this.call('video');
  }
  async cursor() {
    return this.call('cursor');
  }
  async state() {
    return this.call('state');
  }
  async audio() {
    return this.call('audio');
  }

  // Presses one key of the table (see keys.mjs) as real keyboard events; the page takes
  // it for the program only when the program reads it.
  async press(key) {
    const kb = this.page.keyboard;
    for (const m of key.mods) await kb.down(m);
    await kb.press(key.key);
    for (const m of [...key.mods].reverse()) await kb.up(m);
    if (key.read) this.sent += key.bios.length;
  }

  // Presses a key and waits until the program has taken it and waits again.
  async step(key) {
    await this.press(key);
    await this.settle();
  }
}
