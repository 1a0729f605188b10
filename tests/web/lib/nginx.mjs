// A private nginx serving a copy of the built web edition with deploy/nginx/'s rules, as
// scripts/web --nginx runs it: compressed ahead, bound to 127.0.0.1 on a free port, in a
// folder of its own (no system service). Resolves to {url, requests, close()} like
// serve.mjs, `requests` read from nginx's access log; null when nginx is not installed.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, promises as fs, readFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const deploy = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../deploy/nginx');

export function findNginx() {
  for (const f of ['/usr/sbin/nginx', '/usr/bin/nginx']) if (existsSync(f)) return f;
  return null;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

async function answers(port) {
  for (let i = 0; i < 200; ++i) {
    const ok = await new Promise((resolve) => {
      const c = net.connect(port, '127.0.0.1', () => {
        c.end();
        resolve(true);
      });
      c.on('error', () => resolve(false));
    });
    if (ok) return true;
    await new Promise((r) => setTimeout(r, 25));
  }
  return false;
}

export async function serveNginx(webDir) {
  const nginx = findNginx();
  if (!nginx) return null;
  const prefix = await fs.mkdtemp(path.join(os.tmpdir(), 'vtx-nginx-'));
  // nginx started by root serves as nobody, who must reach the site.
  await fs.chmod(prefix, 0o755);
  const site = path.join(prefix, 'site');
  await fs.cp(webDir, site, { recursive: true });
  execFileSync(path.join(deploy, 'precompress'), [site]);
  await fs.mkdir(path.join(prefix, 'tmp'));
  const template = readFileSync(path.join(deploy, 'private.conf.in'), 'utf8');
  for (let attempt = 0; attempt < 5; ++attempt) {
    const port = await freePort();
    const conf = template
      .replaceAll('@PREFIX@', prefix)
      .replaceAll('@PORT@', String(port))
      .replaceAll('@ROOT@', site)
      .replaceAll('@SITE@', path.join(deploy, 'vtx-site.conf'));
    await fs.writeFile(path.join(prefix, 'nginx.conf'), conf);
    const args = [
      '-p',
      prefix,
      '-c',
      path.join(prefix, 'nginx.conf'),
      '-e',
      path.join(prefix, 'error.log'),
    ];
    const child = spawn(nginx, [...args, '-g', 'daemon off;'], { stdio: 'ignore' });
    let exited = false;
    child.on('exit', () => (exited = true));
    if ((await answers(port)) && !exited) {
      const log = path.join(prefix, 'access.log');
      return {
        url: `http://127.0.0.1:${port}/`,
        prefix,
        get requests() {
          const lines = existsSync(log) ? readFileSync(log, 'utf8').split('\n') : [];
          return lines
            .map((l) => /"[A-Z]+ (\S+) [^"]*" (\d+) (\d+)/.exec(l))
            .filter(Boolean)
            .map((m) => ({ path: m[1], status: Number(m[2]), bytes: Number(m[3]) }));
        },
        bytesSent() {
          return this.requests.reduce((n, r) => n + r.bytes, 0);
        },
        close: async () => {
          if (!exited) {
            const gone = new Promise((r) => child.on('exit', r));
            child.kill('SIGTERM');
            await gone;
          }
          await fs.rm(prefix, { recursive: true, force: true });
        },
      };
    }
    if (!exited) child.kill('SIGKILL');
  }
  const why = existsSync(path.join(prefix, 'error.log'))
    ? readFileSync(path.join(prefix, 'error.log'), 'utf8')
    : '';
  await fs.rm(prefix, { recursive: true, force: true });
  throw new Error(`nginx did not start: ${why}`);
}
