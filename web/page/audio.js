// The music in Web Audio: an AudioContext with the tracker module player, a gain the
// master volume drives and an analyser that tells the output level.

function withTimeout(promise, ms) {
  return Promise.race([
    promise,
    new Promise((_, reject) => setTimeout(() => reject(new Error('timed out')), ms)),
  ]);
}

// How long a context asked to play may take to start before the page says it is silent.
const SILENCE_MS = 3000;
export const SILENCE =
  'No sound comes out: this browser has no sound output (on Linux, no sound server), or ' +
  'waits for a key to start it. The issue goes on without music.';

export class Audio {
  constructor() {
    this.reset();
  }

  // Forgets the previous run's objects.
  reset() {
    this.ctx = null;
    this.master = null;
    this.analyser = null;
    this.player = null;
    this.module = 'none'; // none, playing, stopped, freed
    this.volume = 64;
    this.pending = null; // the answer to the module last handed to the player
    this.held = null; // the timer that lets a just-started player be heard, while held
    this.silenceTimer = null; // the check that a context asked to play has started
    this.failure = ''; // why the output could not be opened, in words
    this.reason = ''; // and what failed, for the program's log line
    this.fetching = null; // the player's worklet on its way: its module's URL, or null
    this.fetched = false; // and all of it came
    this.progress = { loaded: 0, total: 0, at: 0 }; // its bytes so far, and when the last came
  }

  // Starts fetching the player's worklet (one gzipped module, a third of the plain
  // files' bytes) while the prompt waits, when nothing else of the page is loading, so
  // that "y" finds it there or on its way; a browser that cannot unpack it loads the
  // plain files when the music starts.
  prefetch() {
    if (this.fetching || !window.AudioWorkletNode || typeof DecompressionStream !== 'function')
      return;
    this.progress = { loaded: 0, total: 0, at: performance.now() };
    // (A request, not fetch(): it tells its progress without reading the body as a
    // stream, which Chromium reports as aborted for a gzip body.)
    this.fetching = new Promise((resolve, reject) => {
      const request = new XMLHttpRequest();
      request.open('GET', 'player/worklet.js.gz');
      request.responseType = 'arraybuffer';
      request.onprogress = (e) => {
        Object.assign(this.progress, { loaded: e.loaded, total: e.total, at: performance.now() });
        this.onProgress?.(this.progress);
      };
      request.onload = () =>
        request.status === 200
          ? resolve(request.response)
          : reject(new Error(`player/worklet.js.gz: HTTP ${request.status}`));
      request.onerror = () => reject(new Error('player/worklet.js.gz: the network failed'));
      request.send();
    }).then(async (bytes) => {
      let body = new Blob([bytes]);
      // A server may have unpacked it on the way already (Content-Encoding).
      const magic = new Uint8Array(bytes, 0, 2);
      if (magic[0] === 0x1f && magic[1] === 0x8b)
        body = await new Response(
          body.stream().pipeThrough(new DecompressionStream('gzip')),
        ).blob();
      this.fetched = true;
      this.onPlayerLoaded?.();
      return URL.createObjectURL(new Blob([body], { type: 'text/javascript' }));
    });
    this.fetching.catch(() => {});
  }

  // The worklet's module URL once it has come, or null for the plain files. Waits while
  // its bytes keep coming; throws when none came for `stall` ms.
  async worklet(stall = 10000) {
    if (!this.fetching) this.prefetch();
    if (!this.fetching) return null;
    for (;;) {
      const tick = new Promise((resolve) => setTimeout(() => resolve('tick'), 500));
      const url = await Promise.race([this.fetching, tick]);
      if (url !== 'tick') return url;
      if (performance.now() - this.progress.at > stall)
        throw new Error(`the network brought no byte of the player for ${stall / 1000} s`);
    }
  }

  // Opens the output with the player; false when the browser has no Web Audio or the
  // player does not load.
  async open() {
    if (this.ctx && this.ctx.state !== 'closed') return true;
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass || !window.AudioWorkletNode) {
      this.failure = 'This browser offers no Web Audio: the issue goes on without music.';
      this.reason = 'the browser offers no Web Audio';
      return false;
    }
    let context = null;
    try {
      this.waitingForPlayer = true;
      if (this.fetching) this.onProgress?.(this.progress);
      const worklet = await this.worklet().finally(() => {
        this.waitingForPlayer = false;
      });
      context = new AudioContextClass();
      if (worklet) {
        // The player asks for its plain worklet files; it gets the one module instead.
        const add = context.audioWorklet.addModule.bind(context.audioWorklet);
        context.audioWorklet.addModule = () => add(worklet);
      }
      const { ChiptuneJsPlayer } = await import('./player/chiptune3.js');
      const master = context.createGain();
      const analyser = context.createAnalyser();
      analyser.fftSize = 2048;
      const player = new ChiptuneJsPlayer({ context, repeatCount: -1, stereoSeparation: 70 });
      await withTimeout(new Promise((resolve) => player.onInitialized(resolve)), 10000);
      player.onMetadata(() => {
        if (this.pending) this.pending(true);
      });
      player.onError(() => {
        if (this.pending) this.pending(false);
      });
      player.gain.connect(master);
      master.connect(analyser);
      analyser.connect(context.destination);
      Object.assign(this, { ctx: context, master, analyser, player, module: 'none', volume: 64 });
      this.onPlayerLoaded?.();
      if (context.state === 'suspended') {
        context.resume();
        this.watch();
      }
      return true;
    } catch (err) {
      this.reason = String(err && err.message ? err.message : err);
      this.failure = /network|HTTP|fetch/i.test(String(err && err.message))
        ? 'The music player did not come over the network: the issue goes on without music.'
        : 'The music player did not load: the issue goes on without music.';
      if (context) context.close();
      return false;
    }
  }

  // The player's files for the service worker to keep: once its worklet came, those the
  // music needs (the small script beside it too, even when the music never started).
  playerFiles() {
    if (this.fetched) return ['player/chiptune3.js', 'player/worklet.js.gz'];
    if (this.player && !this.fetching)
      return ['player/chiptune3.js', 'player/chiptune3.worklet.js', 'player/libopenmpt.worklet.js'];
    return [];
  }

  // Lets a suspended context play: a key press allows the browser to start audio.
  start() {
    if (this.ctx && this.ctx.state === 'suspended') {
      this.ctx.resume();
      this.watch();
    }
  }

  // Says (onSilent) when the context asked to play has not started SILENCE_MS later: a
  // browser with no sound output (Firefox without a sound server) keeps it suspended
  // for ever, without an error; and says (onSounding) when it starts after all.
  watch() {
    const context = this.ctx;
    clearTimeout(this.silenceTimer);
    if (!context || context.state === 'running') return;
    context.onstatechange = () => {
      if (context.state === 'running' && context === this.ctx) this.onSounding?.();
    };
    this.silenceTimer = setTimeout(() => {
      if (context === this.ctx && context.state === 'suspended') this.onSilent?.(SILENCE);
    }, SILENCE_MS);
  }

  close() {
    clearTimeout(this.held);
    clearTimeout(this.silenceTimer);
    this.held = null;
    if (this.player) this.player.stop();
    if (this.ctx && this.ctx.state !== 'closed') this.ctx.close();
    this.player = null;
  }

  // The master volume, 0 to 64, as the mixer applies it: the steps of a fade glide over
  // a few milliseconds; a bigger jump is a new setting and holds at once.
  setVolume(v) {
    if (!this.master) return;
    const gain = this.master.gain;
    const now = this.ctx.currentTime;
    const g = Math.max(0, Math.min(64, v)) / 64;
    gain.cancelScheduledValues(now);
    if (Math.abs(v - this.volume) > 16) {
      gain.setValueAtTime(g, now);
    } else {
      gain.setValueAtTime(gain.value, now);
      gain.linearRampToValueAtTime(g, now + 0.02);
    }
    this.volume = v;
    this.release();
  }

  // Plays a module file (looping or once); false when the player refuses it.
  // The player starts rendering before it says it has taken the module, and the program
  // sets the volume it wants (a fade's first step) only once this returns: meanwhile the
  // player's own output is held silent, so no burst at the volume of before is heard.
  // It opens with the next volume setting, in the same instant, or after 0.2 s for a
  // program that sets none.
  async play(bytes, loop) {
    if (!this.player) return false;
    const accepted = new Promise((resolve) => {
      this.pending = resolve;
    });
    const voice = this.player.gain.gain;
    voice.cancelScheduledValues(this.ctx.currentTime);
    voice.setValueAtTime(0, this.ctx.currentTime);
    this.player.setRepeatCount(loop ? -1 : 0);
    this.player.play(bytes.buffer);
    let ok = false;
    try {
      ok = await withTimeout(accepted, 5000);
    } catch {
      ok = false;
    }
    this.pending = null;
    if (ok) {
      this.module = 'playing';
      clearTimeout(this.held);
      this.held = setTimeout(() => this.release(), 200);
    } else {
      this.player.stop();
    }
    return ok;
  }

  // Lets the player's output be heard again after play() held it.
  release() {
    if (this.held === null) return;
    clearTimeout(this.held);
    this.held = null;
    if (this.player) this.player.gain.gain.setValueAtTime(1, this.ctx.currentTime);
  }

  stop() {
    this.release();
    if (this.player) this.player.stop();
    if (this.module === 'playing') this.module = 'stopped';
  }

  freed() {
    this.module = 'freed';
  }

  // The context's state, the gain (as the audio thread last applied it), the master
  // volume the program set last (known at once), the output's RMS level and the
  // module's state.
  report() {
    const context = this.ctx ? this.ctx.state : 'none';
    let level = 0;
    if (this.analyser && context === 'running') {
      const buf = new Float32Array(this.analyser.fftSize);
      this.analyser.getFloatTimeDomainData(buf);
      let sum = 0;
      for (const s of buf) sum += s * s;
      level = Math.sqrt(sum / buf.length);
    }
    const gain = this.master ? this.master.gain.value : 0;
    return { context, gain, volume: this.volume, level, module: this.module };
  }
}
