// The site as a host serves it: web/serve.py on 127.0.0.1, over the built
// site or a copy of it (moved to a sub-path, changed into a new build, or
// damaged, as a test needs).
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const watchScript = path.join(path.dirname(fileURLToPath(import.meta.url)), 'watch.js');
// Serves DIR as a host would, with the compressed copies the build made
// unless told not to; PACE, bytes a second, slows every response to a slow
// connection's. Resolves to { child, address }.
// A loopback port nothing listens on now.
export function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.on('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

export function startServer(dir, { uncompressed = false, pace = 0 } = {}) {
  return new Promise((resolve, reject) => {
    const args = [path.join(root, 'web/serve.py'), ...(uncompressed ? ['--uncompressed'] : []),
      ...(pace ? ['--pace', String(pace)] : []), dir, '0'];
    const child = spawn('python3', args, { stdio: ['ignore', 'pipe', 'inherit'] });
    child.stdout.on('data', (chunk) => {
      const found = /http:\/\/127\.0\.0\.1:\d+\//.exec(String(chunk));
      if (found) resolve({ child, address: found[0] });
    });
    child.on('exit', (code) => reject(new Error(`the site server ended (${code})`)));
  });
}

export function stopServer(running) {
  if (running && running.proxy) running.proxy.close();
  if (running && running.child.exitCode === null) running.child.kill();
}

// Serves DIR as startServer does, behind a host of the test's own that holds
// back every response to a path matching HELD (a regular expression) until
// the test lets it go: release() sends them and every later one at once;
// held() counts the requests waiting.
export async function startHoldingServer(dir, held) {
  const inner = await startServer(dir);
  const target = new URL(inner.address);
  let waiting = [];
  let released = false;
  const proxy = http.createServer((request, response) => {
    const forward = () => {
      const out = http.request({ host: target.hostname, port: target.port, path: request.url, method: request.method,
        headers: request.headers }, (answer) => {
        response.writeHead(answer.statusCode, answer.headers);
        answer.pipe(response);
      });
      out.on('error', () => response.destroy());
      request.pipe(out);
    };
    if (!released && held.test(request.url)) waiting.push(forward);
    else forward();
  });
  await new Promise((resolve) => proxy.listen(0, '127.0.0.1', resolve));
  return {
    child: inner.child,
    proxy,
    address: `http://127.0.0.1:${proxy.address().port}/`,
    held: () => waiting.length,
    release: () => {
      released = true;
      waiting.splice(0).forEach((forward) => forward());
    },
  };
}

// Finishes a changed site as the build does: the worker's list of files and
// hashes, and the precompressed copies (kept in CACHE for the next copy).
export function finishSite(dir, cache) {
  execFileSync('cmake', [`-DSITE=${dir}`, `-DTEMPLATE=${path.join(root, 'web/sw.js.in')}`,
    ...(cache ? [`-DCACHE=${cache}`] : []), '-P', path.join(root, 'web/site.cmake')]);
}

// Copies SITE to DEST. CHANGE(DEST) may alter the copy; SCRIPTS (each the
// source of a script) run first in the page, before any of its own, in
// every engine: the page watcher, for an engine whose driver cannot run a
// script before the page's, or what a test makes of the browser. Either
// way the copy is then finished again, so the worker holds what is served.
export function copySite(site, dest, { scripts = [], change, cache } = {}) {
  fs.cpSync(site, dest, { recursive: true });
  if (scripts.length === 0 && !change) return dest;
  if (change && !change.fromTheHost) change(dest);
  if (scripts.length > 0) {
    const names = scripts.map((source, i) => {
      const name = `morvadel-test-${i}.js`;
      fs.writeFileSync(path.join(dest, name), source);
      return name;
    });
    const index = path.join(dest, 'index.html');
    const tags = names.map((name) => `<script src="${name}"></script>`).join('\n');
    fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('<head>', `<head>\n${tags}`));
  }
  finishSite(dest, cache);
  if (change && change.fromTheHost) change(dest);
  return dest;
}

// Changes to a copy of the site: one file's bytes made over, or the file
// gone from the host (with its compressed copies) after the site was built
// whole, its worker and its progress bar counting it.
export const changeFile = (name, change) => (dest) => {
  const file = path.join(dest, name);
  fs.writeFileSync(file, change(fs.readFileSync(file)));
};
export const removeFile = (name) => Object.assign((dest) => {
  for (const file of [name, `${name}.br`, `${name}.gz`]) fs.rmSync(path.join(dest, file), { force: true });
}, { fromTheHost: true });

export const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// Run in the page: the SHA-256 of each of the files NAMES as it is served there.
export function servedHashes(names) {
  return Promise.all(names.map(async (name) => {
    const body = await (await fetch(name)).arrayBuffer();
    return [...new Uint8Array(await crypto.subtle.digest('SHA-256', body))]
      .map((b) => b.toString(16).padStart(2, '0')).join('');
  }));
}

// Every file of a site, as paths relative to it.
export function siteFiles(dir, under = '') {
  return fs.readdirSync(path.join(dir, under), { withFileTypes: true }).flatMap((entry) => {
    const name = path.posix.join(under, entry.name);
    return entry.isDirectory() ? siteFiles(dir, name) : [name];
  }).sort();
}

// The files the worker keeps for offline play: every file of the site but
// the worker itself and the precompressed copies (another encoding of the
// same files, which the browser undoes as they arrive).
export const keptOffline = (dir) => siteFiles(dir).filter((name) => name !== 'sw.js' && !/\.(gz|br)$/.test(name));

// Run in the page: the worker's scope, its caches and the files they hold.
export function offlineCopy() {
  return (async () => {
    const scope = (await navigator.serviceWorker.ready).scope;
    const names = (await caches.keys()).filter((name) => name.startsWith('morvadel '));
    const files = [];
    for (const name of names) {
      for (const request of await (await caches.open(name)).keys()) files.push(request.url.slice(scope.length));
    }
    return { scope, names, files: files.sort() };
  })();
}

// Run in the page: what each of its loads weighed on the wire and unpacked.
export function loadSizes() {
  return performance.getEntriesByType('resource').concat(performance.getEntriesByType('navigation'))
    .map((e) => ({ name: e.name.replace(/^.*\//, ''), encoded: e.encodedBodySize, decoded: e.decodedBodySize }));
}

// The program, its script and the page's script came compressed.
export function assertCompressed(sizes) {
  for (const name of ['morvadel.wasm', 'morvadel.js', 'page.js']) {
    const entry = sizes.find((e) => e.name === name);
    assert.ok(entry, `no ${name} among the page's loads`);
    assert.ok(entry.decoded > 0 && entry.encoded < 0.6 * entry.decoded,
      `${name} came as ${entry.encoded} B for ${entry.decoded} B`);
  }
}
