// Music: "y" starts the player on the key press, its gain rises with the fade-in and its
// output is not silent; Escape in the menu ramps the gain down before the exit screen
// and frees the module; "n" never starts an audio context.
// On a slow link the status line counts the player's bytes while "y" waits for it; with
// no sound output (Firefox without a sound server) it says so.
import assert from 'node:assert/strict';
import test from 'node:test';

import { browserName, openEdition, webDir } from './lib/browser.mjs';
import { k } from './lib/keys.mjs';

webDir();

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Samples audio(), whether the exit screen is up and whether the program waits for a key,
// in one look at the page every `every` ms, until `done`.
async function sample(s, done, every = 100, limit = 30000) {
  const out = [];
  const end = performance.now() + limit;
  while (performance.now() < end) {
    const x = await s.page.evaluate(() => {
      const v = window.vtx,
        video = v.video();
      let row = '';
      for (let c = 0; c < 80; ++c) row += String.fromCharCode(video[(23 * 80 + c) * 2]);
      return {
        ...v.audio(),
        exit: row.includes('Press ESC to continue!'),
        state: v.state(),
        waiting: v.waiting(),
      };
    });
    out.push({ t: performance.now(), ...x });
    if (done(x)) return out;
    await sleep(every);
  }
  throw new Error(`audio never reached the state wanted: ${JSON.stringify(out.at(-1))}`);
}

const gains = (samples) => samples.map((x) => x.gain.toFixed(3)).join(' ');

// A close look at the output from the answer to the fade's first step, finer than the
// samples of `sample`: the player must not be heard at the volume it had before. The
// step is told by the volume the program set (the gain read back may lag it).
async function watchTheStart(s) {
  await s.page.evaluate(() => {
    const seen = (window.vtxStartLevels = []);
    const id = setInterval(() => {
      const a = window.vtx.audio();
      seen.push(a);
      if (a.module === 'playing' && a.volume < 32) clearInterval(id);
    }, 2);
  });
}

async function silentUntilTheFade(s) {
  const early = await s.page.waitForFunction(
    () => {
      const last = window.vtxStartLevels.at(-1);
      return last && last.module === 'playing' && last.volume < 32 && window.vtxStartLevels;
    },
    { timeout: 30000 },
  );
  const seen = await early.jsonValue();
  const loud = seen.filter((x) => x.volume >= 32 && x.level > 0);
  assert.deepEqual(loud, [], 'no sound before the fade starts, looked at closely');
}

test(
  '"y": the player plays, fading in, and fades out before the exit screen',
  { timeout: 180000 },
  async () => {
    const s = await openEdition();
    try {
      await s.ready();
      assert.equal((await s.audio()).context, 'none', 'no audio context before the answer');
      await watchTheStart(s);
      await s.press(k('y'));
      // Fade-in: from the answer until the menu waits for a key.
      // (Before the module is loaded the gain means nothing: only the playing samples
      // count.)
      // The fade-in ends before the menu is drawn and waits for a key.
      const fadeIn = await sample(s, (x) => x.waiting || x.state !== 'running', 50);
      await s.settle();
      const playing = fadeIn.filter((x) => x.module === 'playing');
      assert.ok(
        playing.length >= 5,
        `the module plays during the fade-in: ${JSON.stringify(fadeIn.at(-1))}`,
      );
      assert.equal(fadeIn.at(-1).context, 'running');
      // The module may be marked playing a moment before the fade's first step sets
      // the volume; nothing may sound before that step, and from it the gain only rises.
      // (The step is told by the volume the program set, which the page knows at once;
      // the gain read back is the audio thread's and may lag it by a moment.)
      const start = playing.findIndex((x) => x.gain < 0.5);
      assert.ok(start >= 0, `the fade starts low: ${gains(playing)}`);
      const stepped = playing.findIndex((x) => x.volume < 32);
      const unfaded = playing.slice(0, stepped < 0 ? playing.length : stepped);
      assert.ok(
        unfaded.every((x) => x.level === 0),
        `no sound before the fade starts: ${JSON.stringify(unfaded)}`,
      );
      await silentUntilTheFade(s);
      const fade = playing.slice(start);
      for (let i = 1; i < fade.length; ++i)
        assert.ok(
          fade[i].gain >= fade[i - 1].gain - 1e-6,
          `the gain never falls during the fade-in: ${gains(playing)}`,
        );
      const partway = playing.filter((x) => x.gain > 0.05 && x.gain < 0.95);
      assert.ok(partway.length >= 3, `the gain passes through the fade (seen: ${gains(playing)})`);
      // Full volume in the menu, and sound coming out.
      const menu = await sample(s, (x) => x.level > 0, 100, 5000);
      assert.ok(menu.at(-1).level > 0, 'the output is not silent');
      assert.ok(menu.at(-1).gain > 0.99, `full gain in the menu: ${menu.at(-1).gain}`);
      // Escape: the gain ramps down while the menu is still up, then the exit screen.
      await s.press(k('Escape'));
      const fadeOut = await sample(s, (x) => x.exit, 50);
      const before = fadeOut.filter((x) => !x.exit);
      const falling = before.filter((x) => x.gain > 0.05 && x.gain < 0.95);
      assert.ok(
        falling.length >= 3,
        `the gain ramps down before the exit screen: ${gains(before)}`,
      );
      for (let i = 1; i < before.length; ++i)
        assert.ok(
          before[i].gain <= before[i - 1].gain + 1e-6,
          `the gain never rises during the fade-out: ${gains(before)}`,
        );
      const exit = fadeOut.at(-1);
      assert.ok(exit.gain < 0.05, `silent by the exit screen: gain ${exit.gain}`);
      assert.equal(exit.module, 'freed', 'the module is freed once the music has ended');
      assert.equal(s.problems.length, 0, s.problems.join('\n'));
    } finally {
      await s.close();
    }
  },
);

// The player says late that it has taken the module (a busy page), while it already
// plays: the wait must not be heard at full volume before the fade brings it down.
test(
  '"y" with a player that answers late: silent until the fade',
  { timeout: 120000 },
  async () => {
    const s = await openEdition({
      beforeLoad: (page) =>
        page.evaluateOnNewDocument(() => {
          const plain = Object.getOwnPropertyDescriptor(MessagePort.prototype, 'onmessage');
          Object.defineProperty(MessagePort.prototype, 'onmessage', {
            configurable: true,
            get() {
              return plain.get.call(this);
            },
            set(handler) {
              const late = (e) => setTimeout(() => handler.call(this, e), 300);
              plain.set.call(this, typeof handler === 'function' ? late : handler);
            },
          });
        }),
    });
    try {
      await s.ready();
      await watchTheStart(s);
      await s.press(k('y'));
      await silentUntilTheFade(s);
      assert.deepEqual(s.problems, []);
    } finally {
      await s.close();
    }
  },
);

test('"n": no audio context is ever started', { timeout: 120000 }, async () => {
  const s = await openEdition();
  try {
    await s.ready();
    for (const name of ['n', 'ArrowDown', 'Enter', 'Escape', 'Escape']) {
      await s.step(k(name));
      const a = await s.audio();
      assert.equal(a.context, 'none', `after ${name}: ${JSON.stringify(a)}`);
      assert.equal(a.module, 'none', `after ${name}`);
    }
    assert.equal(await s.page.evaluate(() => window.vtx.audio().context), 'none');
  } finally {
    await s.close();
  }
});

// A slow link: "y" at once, while the player is still on its way: the status line
// counts its bytes while the program waits for it, then the music plays and the status
// line, having said that the player loaded, is clear again.
test(
  '"y" on a slow link: the player\'s progress, then the music',
  { timeout: 120000 },
  async () => {
    const s = await openEdition({ link: { bitsPerSecond: 1.6e6, latencyMs: 150 } });
    try {
      await s.ready();
      await s.press(k('y'));
      const seen = [];
      for (const end = performance.now() + 60000; performance.now() < end;) {
        const x = await s.page.evaluate(() => ({
          status: document.getElementById('vtx-status').textContent,
          module: window.vtx.audio().module,
        }));
        if (x.status && x.status !== seen.at(-1)) seen.push(x.status);
        if (x.module === 'playing') break;
        await sleep(50);
      }
      const loaded = 'The music player has loaded.';
      const progress = seen
        .filter((t) => t !== loaded)
        .map((t) => /^Loading the music player… (\d+) %$/.exec(t));
      assert.ok(
        progress.length >= 2 && progress.every(Boolean),
        `the status line: ${seen.join(' / ')}`,
      );
      const parts = progress.map((m) => Number(m[1]));
      assert.ok(
        parts.every((p, i) => i === 0 || p > parts[i - 1]),
        `rising: ${parts}`,
      );
      assert.equal((await s.audio()).module, 'playing');
      await s.settle();
      await s.until(
        'the status line to clear',
        () => document.getElementById('vtx-status').textContent === '',
      );
      assert.deepEqual(s.problems, []);
    } finally {
      await s.close();
    }
  },
);

// Firefox with no sound output keeps its audio suspended for ever, without an error: the
// status line says so once the music should have started, and the issue goes on.
test(
  'with no sound output the status line says so',
  {
    timeout: 120000,
    skip: browserName !== 'firefox' && 'a Firefox without a sound server',
  },
  async () => {
    const s = await openEdition({ sound: false });
    try {
      await s.ready();
      await s.step(k('y'));
      await s.until(
        'the status line to say there is no sound',
        () =>
          /^No sound comes out: this browser has no sound output/.test(
            document.getElementById('vtx-status').textContent,
          ),
        null,
        30000,
      );
      assert.equal(await s.state(), 'running', 'the menu is up');
      assert.deepEqual(s.problems, []);
    } finally {
      await s.close();
    }
  },
);
