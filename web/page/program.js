// The program's side: starts the compiled program (emscripten's createVtx) and answers
// its host's calls (Module.page): the screen it presents, the keys it takes, its waits,
// the files and pictures of the picture viewer, the music.
import { SILENCE } from './audio.js';

// Runs a classic script of the folder (the compiled program's loader, which the page
// loads only once the service worker can see what it fetches).
function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`${src} did not load`));
    document.head.append(script);
  });
}

// How long the end of a load stays in the status line.
const LOADED_SHOWN_MS = 4000;

export class Program {
  // `screen`, `keys`, `audio` and `access` are the page's; `status` the status line (its
  // words a status region, a load's share beside them apart from it),
  // `restart` the button that starts the issue again; `query` the page's URL parameters.
  constructor({ screen, keys, audio, access, status, restartButton, query }) {
    Object.assign(this, { screen, keys, audio, access, status, restartButton, query });
    this.statusWords = status.querySelector('[role="status"]');
    this.statusPart = status.querySelector('[aria-hidden="true"]');
    this.state = 'loading'; // loading, running, exited
    this.waiting = false; // the program said it waits for a key
    this.waiter = null; // the program's pending wait
    this.fetched = null; // the file fetched last, until the program copies it
    this.keyLog = []; // BIOS key bytes the program's key queue received
    this.screenMap = null; // what stands where on the screen (src/front/screen_map.hpp)
    this.onScreenMap = []; // who hears of each new screen map
    // A Content Security Policy that forbids WebAssembly says so before the compile fails.
    this.wasmForbidden = false;
    document.addEventListener('securitypolicyviolation', (e) => {
      if (/wasm|eval/.test(e.blockedURI)) this.wasmForbidden = true;
    });
    // A context that does not start says so; once it does, the words go.
    audio.onSilent = (words) => this.setStatus(words);
    audio.onSounding = () => {
      if (this.statusWords.textContent === SILENCE) this.setStatus('');
    };
    keys.onKey = () => {
      this.audio.start();
      if (this.waiter && this.waiter.wakeOnKey) this.waiter.done();
    };
  }

  // The status line's words (said by assistive technology as they change), with nothing
  // beside them.
  setStatus(words) {
    this.statusWords.textContent = words;
    this.statusPart.textContent = '';
  }

  // Whether the program waits for a key with none left to take.
  waitsForKey() {
    return this.state === 'running' && this.waiting && this.keys.length === 0;
  }

  async start() {
    this.state = 'loading';
    this.keys.clear();
    this.waiter = null;
    this.waiting = false;
    this.restartButton.hidden = true;
    this.setStatus('Loading…');
    this.status.classList.remove('vtx-failed');
    this.audio.reset();
    this.access.reset();
    if (typeof WebAssembly !== 'object') {
      this.failed(
        'This browser cannot run WebAssembly, which the issue is made of. ' +
          'Open the page in a current browser, with WebAssembly turned on.',
      );
      return;
    }
    try {
      if (!this.screen.font) {
        const response = await fetch('font.bin');
        if (!response.ok) throw new Error(`font.bin: HTTP ${response.status}`);
        this.screen.font = new Uint8Array(await response.arrayBuffer());
      }
      if (typeof window.createVtx !== 'function') await loadScript('vtx.js');
      await createVtx({
        page: this.hostCalls(),
        onExit: () => this.exited(),
        print: (s) => console.log(s),
        printErr: (s) => console.warn(s),
      });
    } catch (err) {
      if (this.state === 'loading') this.failed(this.whyNotStarted(err));
    }
  }

  // What kept the program from starting, and what to do, in words.
  whyNotStarted(err) {
    const serve =
      'Serve the folder with a web server (scripts/web in the source tree, or any static ' +
      'server) and open its address.';
    if (location.protocol === 'file:')
      return `This page was opened from a file, and this browser does not let such a page load its parts. ${serve}`;
    if (this.wasmForbidden || /Content Security Policy|unsafe-eval/i.test(String(err)))
      return (
        "The web server's Content Security Policy forbids WebAssembly, which the issue is " +
        "made of: it must allow 'wasm-unsafe-eval' in script-src. " +
        serve
      );
    return `The issue could not be loaded (${err && err.message ? err.message : err}). ${serve}`;
  }

  // The page could not start the program: the status line says why.
  failed(words) {
    this.state = 'failed';
    this.setStatus(words);
    this.status.classList.add('vtx-failed');
  }

  // Starts the issue again after its end; false while it runs.
  restart() {
    if (this.state !== 'exited') return false;
    this.start();
    return true;
  }

  exited() {
    this.state = 'exited';
    this.waiting = false;
    this.setStatus('The issue has ended.');
    this.restartButton.hidden = false;
    this.restartButton.focus();
  }

  // What the web host calls (src/host/web, src/sound/kit/web, the page's viewer).
  hostCalls() {
    const { screen, keys, audio, query } = this;
    return {
      started: (cp437, palette) => {
        screen.setTables(cp437, palette);
        this.state = 'running';
        this.setStatus('');
        screen.canvas.focus();
      },
      exited: () => this.exited(),
      present: (cells, x, y, shape) => screen.present(cells, x, y, shape),
      screenMap: (map) => {
        this.screenMap = map;
        for (const f of this.onScreenMap) f(map);
      },
      takeKey: (heap, out, room) => keys.take(heap, out, room),
      setWaiting: (w) => {
        this.waiting = w;
        // The prompt waits: the music player is fetched meanwhile, at low priority.
        if (w) audio.prefetch();
        if (w && screen.glyphText) this.access.settled(screen.text());
      },
      keyByte: (b) => {
        this.keyLog.push(b);
      },
      wait: (ms, wakeOnKey) => this.wait(ms, wakeOnKey),
      menuRequest: () => {
        if (query.get('ascii') === '1') return -1;
        return Math.max(0, parseInt(query.get('picture') || '0', 10) || 0);
      },
      viewerWanted: () => query.get('viewer') !== 'none',
      fetchFile: (name) => this.fetchFile(name),
      fetchedCopy: (heap, out) => {
        if (this.fetched) heap.set(this.fetched, out);
        this.fetched = null;
      },
      showPicture: (rgba, width, height) => {
        screen.showPicture(rgba, width, height);
        this.access.say('A picture. Any key goes back.');
      },
      showMessage: (text) => {
        screen.showMessage(text);
        this.access.say(text);
      },
      hidePicture: () => screen.hidePicture(),
      audioOpen: async () => {
        // A load the program waits for is said when it starts and when it ends; its
        // share so far only shows.
        let loading = false;
        audio.onProgress = ({ loaded, total }) => {
          if (!audio.waitingForPlayer || (audio.fetched && !loading)) return;
          if (!loading) this.setStatus('Loading the music player…');
          loading = true;
          this.statusPart.textContent = total ? ` ${Math.floor((100 * loaded) / total)} %` : '';
        };
        const ok = await audio.open();
        audio.onProgress = null;
        if (!ok) this.setStatus(audio.failure);
        else if (!loading) this.setStatus('');
        else {
          this.setStatus('The music player has loaded.');
          const said = this.statusWords.textContent;
          setTimeout(() => {
            if (this.statusWords.textContent === said) this.setStatus('');
          }, LOADED_SHOWN_MS);
        }
        return ok;
      },
      audioFailure: () => audio.reason,
      audioStart: () => audio.start(),
      audioClose: () => audio.close(),
      audioVolume: (v) => audio.setVolume(v),
      modulePlay: (bytes, loop) => audio.play(bytes, loop),
      moduleStop: () => audio.stop(),
      moduleFreed: () => audio.freed(),
    };
  }

  // Waits up to ms milliseconds (for ever when negative); with wakeOnKey a key ends the
  // wait at once, and a key already queued means no wait at all.
  wait(ms, wakeOnKey) {
    return new Promise((resolve) => {
      if (wakeOnKey && this.keys.length) {
        resolve();
        return;
      }
      let timer = null;
      const w = {
        wakeOnKey,
        done: () => {
          if (timer !== null) clearTimeout(timer);
          if (this.waiter === w) this.waiter = null;
          resolve();
        },
      };
      this.waiter = w;
      if (ms >= 0) timer = setTimeout(w.done, ms);
    });
  }

  // Fetches a file of the folder for the program; its length, -1 when no answer came, or
  // minus the HTTP status of an error.
  async fetchFile(name) {
    try {
      const response = await fetch(name);
      if (!response.ok) return -Math.max(2, response.status);
      this.fetched = new Uint8Array(await response.arrayBuffer());
      return this.fetched.length;
    } catch {
      return -1;
    }
  }
}
