// The music in Web Audio: an AudioContext with the tracker module player, a gain the
// master volume drives and an analyser that tells the output level.

function withTimeout(promise, ms) {
  return Promise.race([
    promise,
    new Promise((_, reject) => setTimeout(() => reject(new Error('timed out')), ms)),
  ]);
}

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
    this.failure = ''; // why the output could not be opened, in words
  }

  // Opens the output with the player; false when the browser has no Web Audio or the
  // player does not load.
  async open() {
    if (this.ctx && this.ctx.state !== 'closed') return true;
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass || !window.AudioWorkletNode) {
      this.failure = 'This browser offers no Web Audio: the issue goes on without music.';
      return false;
    }
    let context = null;
    try {
      context = new AudioContextClass();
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
      return true;
    } catch (err) {
      console.warn('vtx: no music:', err && err.message ? err.message : err);
      this.failure = 'The music player did not load: the issue goes on without music.';
      if (context) context.close();
      return false;
    }
  }

  // Lets a suspended context play: a key press allows the browser to start audio.
  start() {
    if (this.ctx && this.ctx.state === 'suspended') this.ctx.resume();
  }

  close() {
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
  }

  // Plays a module file (looping or once); false when the player refuses it.
  async play(bytes, loop) {
    if (!this.player) return false;
    const accepted = new Promise((resolve) => {
      this.pending = resolve;
    });
    this.player.setRepeatCount(loop ? -1 : 0);
    this.player.play(bytes.buffer);
    let ok = false;
    try {
      ok = await withTimeout(accepted, 5000);
    } catch {
      ok = false;
    }
    this.pending = null;
    if (ok) this.module = 'playing';
    else this.player.stop();
    return ok;
  }

  stop() {
    if (this.player) this.player.stop();
    if (this.module === 'playing') this.module = 'stopped';
  }

  freed() {
    this.module = 'freed';
  }

  // The context's state, the gain, the output's RMS level and the module's state.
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
    return { context, gain: this.master ? this.master.gain.value : 0, level, module: this.module };
  }
}
