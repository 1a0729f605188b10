// The web edition behind nginx with deploy/nginx/'s rules: the headers each kind of file
// is sent with, and the whole tour in the browser under that Content Security Policy.
import assert from 'node:assert/strict';
import test from 'node:test';

import { kSkip, openEdition, webDir } from './lib/browser.mjs';
import { k } from './lib/keys.mjs';
import { findNginx, serveNginx } from './lib/nginx.mjs';

if (!findNginx()) {
  console.log('SKIP: nginx is not installed (CI installs it; apt-get install nginx)');
  process.exit(kSkip);
}
const dir = webDir();
// VTX_NGINX_PART=headers or tour runs that test alone.
const only = process.env.VTX_NGINX_PART ?? '';
const runs = (name) => only === '' || only === name;

test('headers', { timeout: 60000, skip: !runs('headers') }, async () => {
  const server = await serveNginx(dir);
  try {
    const csp = /script-src 'self' 'wasm-unsafe-eval' blob:.*frame-ancestors 'none'/;
    const cases = [
      { file: '', type: /^text\/html; charset=utf-8$/, encoding: 'gzip', csp },
      { file: 'vtx.wasm', type: /^application\/wasm$/, encoding: 'gzip', csp },
      { file: 'vtx-page.js', type: /^application\/javascript/, encoding: 'gzip', csp },
      { file: 'vtx.data', type: /^application\/octet-stream$/, encoding: 'gzip' },
      { file: 'sw.js', type: /^application\/javascript/, cache: /no-store/, scope: '/' },
      { file: 'vtx.webmanifest', type: /^application\/manifest\+json/ },
      // Fetched and unpacked by the page itself: sent as it is.
      { file: 'player/worklet.js.gz', type: /^application\/gzip$/, encoding: null },
      { file: 'font.bin', type: /^application\/octet-stream$/, encoding: 'gzip' },
    ];
    for (const c of cases) {
      const res = await fetch(server.url + c.file, { headers: { 'Accept-Encoding': 'gzip' } });
      await res.arrayBuffer();
      const h = (name) => res.headers.get(name);
      const what = `/${c.file}: ${JSON.stringify(Object.fromEntries(res.headers))}`;
      assert.equal(res.status, 200, what);
      assert.match(h('content-type') ?? '', c.type, what);
      if (c.encoding !== undefined) assert.equal(h('content-encoding'), c.encoding, what);
      assert.match(h('cache-control') ?? '', c.cache ?? /no-cache/, what);
      assert.ok(h('etag'), `revalidated by its ETag: ${what}`);
      assert.equal(h('x-content-type-options'), 'nosniff', what);
      if (c.csp) assert.match(h('content-security-policy') ?? '', c.csp, what);
      if (c.scope) assert.equal(h('service-worker-allowed'), c.scope, what);
    }
    // Without gzip in the request the file comes as it is.
    const plain = await fetch(server.url + 'vtx.wasm', {
      headers: { 'Accept-Encoding': 'identity' },
    });
    await plain.arrayBuffer();
    assert.equal(plain.headers.get('content-encoding'), null);
    // An unchanged file is a 304 on revalidation.
    const first = await fetch(server.url + 'vtx.js');
    await first.arrayBuffer();
    const again = await fetch(server.url + 'vtx.js', {
      headers: { 'If-None-Match': first.headers.get('etag') },
    });
    assert.equal(again.status, 304);
  } finally {
    await server.close();
  }
});

test('tour', { timeout: 120000, skip: !runs('tour') }, async () => {
  const server = await serveNginx(dir);
  const s = await openEdition({ server });
  try {
    await s.ready();
    await s.step(k('y'));
    await s.until('the music', () => window.vtx.audio().module === 'playing', null, 30000);
    await s.step(k('Enter'));
    await s.step(k('End'));
    await s.step(k('Escape'));
    await s.step(k('ArrowRight'));
    await s.step(k('ArrowDown'));
    await s.step(k('Enter'));
    await s.step(k('Escape'));
    await s.step(k('Escape'));
    await s.step(k('Escape'));
    assert.equal(await s.state(), 'exited');
    assert.deepEqual(s.problems, [], 'no error, no refused load (the CSP lets it all run)');
    const sent = server.requests.map((r) => `${r.path} ${r.status}`);
    for (const f of ['/vtx.wasm 200', '/vtx.data 200', '/player/worklet.js.gz 200'])
      assert.ok(sent.includes(f), `${f} in ${sent.join(', ')}`);
  } finally {
    await s.close();
  }
});
