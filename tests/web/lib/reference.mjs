// The native program on the headless test host, run through the same keys, and the
// comparison of its screens with the page's.
import { execFileSync } from 'node:child_process';

import { hexStep } from './keys.mjs';

const kCp437High =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ';
const kCp437Low = ' ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼';
const glyph = (b) =>
  b >= 0x20 && b < 0x7f ? String.fromCharCode(b) : b >= 0x80 ? kCp437High[b - 0x80] : '.';

// One record per wait of the program for a key: before the first key, after each key,
// and once more when the program has ended.
// With `ascii`, the run is the menu alone with every entry bound to the ASCII screen.
export function referenceScreens(keys, { ascii = false } = {}) {
  const bin = process.env.VTX_SCREEN_REFERENCE;
  if (!bin) throw new Error('VTX_SCREEN_REFERENCE names the native reference program');
  const args = [...(ascii ? ['--ascii'] : []), ...keys.map((k) => hexStep(k.bios))];
  const out = execFileSync(bin, args, {
    encoding: 'utf8',
    maxBuffer: 64 << 20,
  });
  return out
    .trim()
    .split('\n')
    .map((line) => {
      const r = JSON.parse(line);
      return {
        video: Array.from(Buffer.from(r.video, 'hex')),
        cursor: r.cursor,
        ended: r.ended,
      };
    });
}

export function rowText(video, y) {
  let s = '';
  for (let x = 0; x < 80; ++x) s += glyph(video[(y * 80 + x) * 2]);
  return s;
}

// The 25 rows as a person reads them: every glyph as its Unicode character (blank cells
// and the non-breaking space as spaces), without the spaces that end a row.
export function textRows(video) {
  const rows = [];
  for (let y = 0; y < 25; ++y) {
    let s = '';
    for (let x = 0; x < 80; ++x) {
      const b = video[(y * 80 + x) * 2];
      s += b < 0x20 ? kCp437Low[b] : b === 0x7f ? '⌂' : b === 0xff ? ' ' : glyph(b);
    }
    rows.push(s.replace(/ +$/, ''));
  }
  return rows;
}

// Empty when the screens agree; else a readable account of the cells that differ.
export function screenDiff(want, got) {
  const lines = [];
  if (got.video.length !== 4000) return [`video() returned ${got.video.length} bytes, not 4000`];
  const rows = new Set();
  const cells = [];
  for (let i = 0; i < 4000; i += 2) {
    if (want.video[i] === got.video[i] && want.video[i + 1] === got.video[i + 1]) continue;
    const x = (i / 2) % 80,
      y = Math.floor(i / 160);
    rows.add(y);
    cells.push(
      `  (${x + 1},${y + 1}) native ${hex(want.video[i])}'${glyph(want.video[i])}' attr ` +
        `${hex(want.video[i + 1])}  web ${hex(got.video[i])}'${glyph(got.video[i])}' attr ` +
        `${hex(got.video[i + 1])}`,
    );
  }
  if (cells.length) {
    lines.push(`${cells.length} cells differ:`, ...cells.slice(0, 24));
    if (cells.length > 24) lines.push(`  ... and ${cells.length - 24} more`);
    for (const y of [...rows].slice(0, 8)) {
      lines.push(`  row ${y + 1} native |${rowText(want.video, y)}|`);
      lines.push(`  row ${y + 1} web    |${rowText(got.video, y)}|`);
    }
  }
  const wc = want.cursor,
    gc = got.cursor ?? {};
  if (wc.x !== gc.x || wc.y !== gc.y || wc.shape !== gc.shape)
    lines.push(`cursor: native ${JSON.stringify(wc)} web ${JSON.stringify(gc)}`);
  return lines;
}

const hex = (b) => b.toString(16).padStart(2, '0');
