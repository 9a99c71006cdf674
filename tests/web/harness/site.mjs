// The site as a host serves it: web/serve.py on 127.0.0.1, over the built
// site or a copy of it (moved to a sub-path, changed into a new build, or
// damaged, as a test needs).
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const watchScript = path.join(path.dirname(fileURLToPath(import.meta.url)), 'watch.js');
const watchFile = 'morvadel-test-watch.js';
// Debian's Python, with the brotli module that tools/web.sh installs for
// serve.py; another python3 may come first in the PATH.
const python = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

// Serves DIR as a host would, compressing what a good host compresses
// unless told not to. Resolves to { child, address }.
export function startServer(dir, { uncompressed = false } = {}) {
  return new Promise((resolve, reject) => {
    const args = [path.join(root, 'web/serve.py'), ...(uncompressed ? ['--uncompressed'] : []), dir, '0'];
    const child = spawn(python, args, { stdio: ['ignore', 'pipe', 'inherit'] });
    child.stdout.on('data', (chunk) => {
      const found = /http:\/\/127\.0\.0\.1:\d+\//.exec(String(chunk));
      if (found) resolve({ child, address: found[0] });
    });
    child.on('exit', (code) => reject(new Error(`the site server ended (${code})`)));
  });
}

export function stopServer(running) {
  if (running && running.child.exitCode === null) running.child.kill();
}

// Finishes a changed site as the build does: the worker's list of files and
// hashes, and the precompressed copies.
export function finishSite(dir) {
  execFileSync('cmake', [`-DSITE=${dir}`, `-DTEMPLATE=${path.join(root, 'web/sw.js.in')}`,
    '-P', path.join(root, 'web/site.cmake')]);
}

// Copies SITE to DEST. CHANGE(DEST) may alter the copy; WATCH puts the
// page watcher in as the page's first script, for an engine whose driver
// cannot run a script before the page's own. Either way the copy is then
// finished again, so the worker holds what is served.
export function copySite(site, dest, { watch = false, change } = {}) {
  fs.cpSync(site, dest, { recursive: true });
  if (!watch && !change) return dest;
  if (change) change(dest);
  if (watch) {
    fs.copyFileSync(watchScript, path.join(dest, watchFile));
    const index = path.join(dest, 'index.html');
    const html = fs.readFileSync(index, 'utf8');
    if (!html.includes(watchFile)) {
      fs.writeFileSync(index, html.replace('<head>', `<head>\n<script src="${watchFile}"></script>`));
    }
  }
  finishSite(dest);
  return dest;
}

// Every file of a site, as paths relative to it.
export function siteFiles(dir, under = '') {
  return fs.readdirSync(path.join(dir, under), { withFileTypes: true }).flatMap((entry) => {
    const name = path.posix.join(under, entry.name);
    return entry.isDirectory() ? siteFiles(dir, name) : [name];
  }).sort();
}
