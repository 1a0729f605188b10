// The site kept for reading offline: the service worker (sw.js, written by the build) is
// registered once the menu first stands, so that its fetching of the whole site
// never competes with the start-up or with the music player on a slow link. When the
// player was loaded by then, the worker is asked to keep the player's files this page
// used; later it keeps them as the page fetches them.
export class Offline {
  constructor({ program, audio }) {
    Object.assign(this, { program, audio });
    this.registered = null;
    program.onScreenMap.push((map) => {
      if (map && map.menu) this.keep();
    });
  }

  keep() {
    if (this.registered || !('serviceWorker' in navigator) || location.protocol === 'file:') return;
    this.registered = navigator.serviceWorker.register('sw.js').then(
      async () => {
        const files = this.audio.playerFiles();
        if (!files.length) return;
        const registration = await navigator.serviceWorker.ready;
        registration.active?.postMessage({ keep: files });
      },
      (err) => console.warn('vtx: not kept for offline reading:', err && err.message),
    );
  }
}
