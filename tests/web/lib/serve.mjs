// A plain static file server for a built web edition on 127.0.0.1, counting what it sends.
import { createReadStream, promises as fs } from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.gz': 'application/gzip',
  '.wasm': 'application/wasm',
  '.ico': 'image/x-icon',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.txt': 'text/plain; charset=utf-8',
};

// Serves `root`; resolves to {url, requests, bytesSent(), bytesOnWire(), setRoot(dir),
// close()}. `requests` lists every request as {path, status, bytes}; bytesSent() counts
// the bodies of the files sent, bytesOnWire() everything the server wrote, headers too.
// `headers` go with every file sent; `answers` maps a path ("/VTX5.DAT") to the answer
// given instead of the file: {status, body}. `bitsPerSecond` and `latencyMs` make it a
// slow link: every answer starts that late, and all bodies share that rate.
export async function serve(
  root,
  { headers = {}, answers = {}, bitsPerSecond = 0, latencyMs = 0 } = {},
) {
  const requests = [];
  let sent = 0;
  let linkFree = 0; // when the slow link has sent everything queued on it
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const server = http.createServer(async (req, res) => {
    if (latencyMs) await sleep(latencyMs);
    const entry = { path: req.url, status: 0, bytes: 0 };
    requests.push(entry);
    const finish = (status, headers, body) => {
      entry.status = status;
      res.writeHead(status, headers);
      res.end(body);
    };
    let rel;
    try {
      rel = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    } catch {
      return finish(400, {}, 'bad request');
    }
    if (rel.endsWith('/')) rel += 'index.html';
    if (answers[rel]) {
      const a = answers[rel];
      return finish(a.status, { 'Content-Type': 'application/octet-stream' }, a.body);
    }
    const file = path.join(root, path.normalize(rel));
    if (!file.startsWith(path.resolve(root) + path.sep)) return finish(403, {}, 'forbidden');
    let stat;
    try {
      stat = await fs.stat(file);
    } catch {
      return finish(404, { 'Content-Type': 'text/plain' }, 'not found');
    }
    if (!stat.isFile()) return finish(404, { 'Content-Type': 'text/plain' }, 'not found');
    entry.status = 200;
    res.writeHead(200, {
      'Content-Type': kTypes[path.extname(file).toLowerCase()] ?? 'application/octet-stream',
      'Content-Length': stat.size,
      'Cache-Control': 'no-store',
      ...headers,
    });
    const stream = createReadStream(file, { highWaterMark: 16384 });
    if (!bitsPerSecond) {
      stream.on('data', (chunk) => {
        entry.bytes += chunk.length;
        sent += chunk.length;
      });
      stream.pipe(res);
      return;
    }
    try {
      for await (const chunk of stream) {
        const now = performance.now();
        linkFree = Math.max(now, linkFree) + (chunk.length * 8 * 1000) / bitsPerSecond;
        await sleep(linkFree - now);
        if (res.destroyed) return;
        res.write(chunk);
        entry.bytes += chunk.length;
        sent += chunk.length;
      }
      res.end();
    } catch {
      res.destroy();
    }
  });
  const sockets = new Set();
  server.on('connection', (socket) => sockets.add(socket));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    requests,
    bytesSent: () => sent,
    bytesOnWire: () => [...sockets].reduce((sum, socket) => sum + socket.bytesWritten, 0),
    setRoot: (dir) => {
      root = dir;
    },
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(resolve);
      }),
  };
}
