// The site kept for reading offline by the service worker (sw.js, written by the build),
// which keeps each file as the page fetches it. On a first visit the page waits for the
// worker to take it over before it loads the program, so that the program's files pass
// through it and are fetched once; on later visits the worker is there from the start.
// Once the menu first stands (the start-up's loads over, so nothing competes
// with them on a slow link), the worker is asked to keep the files of every visit it has
// not seen and the music player's files this page loaded; again whenever the player
// comes later.
const TAKEOVER_MS = 3000; // the longest a first visit waits for the worker

export class Offline {
  constructor({ program, audio }) {
    Object.assign(this, { program, audio });
    this.registered = null;
    this.menuStood = false;
    program.onScreenMap.push((map) => {
      if (map && map.menu && !this.menuStood) {
        this.menuStood = true;
        this.keep();
      }
    });
    audio.onPlayerLoaded = () => {
      if (this.menuStood) this.keep();
    };
  }

  usable() {
    return 'serviceWorker' in navigator && location.protocol !== 'file:';
  }

  // Resolves once the page may load the program: at once when the worker controls the
  // page already or cannot, else when a first worker has taken the page over (or
  // TAKEOVER_MS later). A page the browser loaded past its worker (a forced reload) is
  // not taken over by it: that one does not wait.
  async start() {
    if (!this.usable() || navigator.serviceWorker.controller) return;
    const taken = new Promise((resolve) => {
      navigator.serviceWorker.addEventListener('controllerchange', resolve, { once: true });
      setTimeout(resolve, TAKEOVER_MS);
    });
    const registration = await this.register();
    if (registration && registration.active?.state !== 'activated') await taken;
  }

  // Registers the worker (once); resolves to its registration, or null.
  register() {
    if (!this.registered) {
      this.registered = navigator.serviceWorker.register('sw.js').catch((err) => {
        console.warn('vtx: not kept for offline reading:', err && err.message);
        return null;
      });
    }
    return this.registered;
  }

  // Asks the worker to keep what this page used that it does not hold yet.
  async keep() {
    if (!this.usable() || !(await this.register())) return;
    const registration = await navigator.serviceWorker.ready;
    registration.active?.postMessage({ keep: this.audio.playerFiles() });
  }
}
