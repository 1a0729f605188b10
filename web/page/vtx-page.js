// The page around the program: puts the screen, the keys, the music and the program's
// side together, and offers window.vtx to look at all of it from outside.
import { Access } from './access.js';
import { Audio } from './audio.js';
import { KeyQueue, programKeyBytes } from './keys.js';
import { Offline } from './offline.js';
import { Program } from './program.js';
import { ReadingView } from './reading.js';
import { Screen } from './screen.js';
import { ScreenKeys, ScreenPointer } from './touch.js';

const byId = (id) => document.getElementById(id);
const query = new URLSearchParams(location.search);
const crtBox = byId('vtx-crt');
const wholeBox = byId('vtx-whole');
const restartButton = byId('vtx-restart');

const screen = new Screen({
  canvas: byId('vtx-screen'),
  cursorMark: byId('vtx-cursor'),
  textLayer: byId('vtx-text'),
  picture: byId('vtx-picture'),
  pictureBox: byId('vtx-picture-box'),
  bar: byId('vtx-bar'),
  crtBox,
  wholeBox,
});
const keys = new KeyQueue();
const audio = new Audio();
const access = new Access({ live: byId('vtx-announce'), menu: byId('vtx-menu') });
const program = new Program({
  screen,
  keys,
  audio,
  access,
  status: byId('vtx-status'),
  restartButton,
  query,
});

const screenKeys = new ScreenKeys({
  panel: byId('vtx-keys'),
  toggle: byId('vtx-keys-toggle'),
  keys,
  onChange: () => screen.fit(),
});
screen.reserved = () => screenKeys.room();
screen.overPicture = () => (byId('vtx-keys').hidden ? null : byId('vtx-keys'));
screen.onFit = () => screenKeys.place(byId('vtx-box'));
const offline = new Offline({ program, audio });
new ScreenPointer({
  area: byId('vtx-box'),
  canvas: screen.canvas,
  keys,
  program,
  pictureShown: () => !screen.pictureBox.hidden,
});
const reading = new ReadingView({
  view: byId('vtx-reading'),
  title: byId('vtx-reading-title'),
  author: byId('vtx-reading-author'),
  text: byId('vtx-reading-text'),
  openButton: byId('vtx-reading-open'),
  closeButton: byId('vtx-reading-close'),
  hint: byId('vtx-reading-hint'),
  stage: byId('vtx-stage'),
  keys,
  onClose: () => {
    screen.fit();
    screen.canvas.focus();
  },
});

// The keys the program reads go to it while the screen (or nothing in particular) has
// focus; the page's own controls keep theirs, and the browser all its shortcuts.
function onKey(e) {
  if (program.state !== 'running' || reading.isOpen) return;
  const focus = document.activeElement;
  if (focus && focus !== document.body && focus !== screen.canvas) return;
  const bytes = programKeyBytes(e, { anyKey: !screen.pictureBox.hidden });
  if (bytes === null) return;
  e.preventDefault();
  keys.push(bytes);
}

program.onScreenMap.push((map) => access.setMap(map));
program.onScreenMap.push((map) => reading.setMap(map));

window.vtx = {
  video: () => screen.video.slice(),
  cursor: () => ({ ...screen.cursor, visible: screen.cursorVisible() }),
  waiting: () => program.waitsForKey(),
  state: () => program.state,
  audio: () => audio.report(),
  geometry: () => screen.geometry(),
  screenColours: () => screen.colourIndices(),
  blinkPhase: () => screen.phases(),
  holdBlink: (phase) => screen.holdBlink(phase),
  frames: () => screen.frames,
  keyLog: () => program.keyLog.slice(),
  clearKeyLog: () => {
    program.keyLog = [];
  },
  restart: () => program.restart(),
  screenMap: () => program.screenMap,
  reading: () => ({ open: reading.isOpen, top: reading.isOpen ? reading.topLine() : 0 }),
  openReading: () => reading.open(),
  closeReading: () => reading.close(),
};

// The program's exit unwinds it with an ExitStatus, which ends in a promise of the
// waits it made; that is the normal end, not an error.
window.addEventListener('unhandledrejection', (e) => {
  if (e.reason && e.reason.name === 'ExitStatus') e.preventDefault();
});
window.addEventListener('keydown', onKey, true);
// The window's room, less its scroll bars, as layout finds it.
new ResizeObserver(() => screen.fit()).observe(document.documentElement);
// Zoom and a move to another display change the device-pixel ratio, not always the size.
function watchPixelRatio() {
  const ratio = matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
  ratio.addEventListener(
    'change',
    () => {
      screen.fit();
      watchPixelRatio();
    },
    { once: true },
  );
}
watchPixelRatio();
// A hidden page blinks nothing; it picks the phases up again when shown.
document.addEventListener('visibilitychange', () => screen.scheduleBlink());
crtBox.checked = query.get('aspect') === '4:3';
wholeBox.checked = query.get('pixels') === 'whole';
for (const box of [crtBox, wholeBox])
  box.addEventListener('change', () => {
    screen.fit();
    screen.canvas.focus();
  });
restartButton.addEventListener('click', () => program.restart());
screen.fit();
offline.start().then(() => program.start());
