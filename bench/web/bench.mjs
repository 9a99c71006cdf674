// The browser edition's size and speed, as the README reports them.
// Targets on a 2-core machine under headless Chromium's software WebGL:
// at most 1.2 MB gzipped in all, the first main menu within 2 s.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const require = createRequire(path.join(root, 'tests/web/package.json'));
const puppeteer = require('puppeteer-core');

const site = path.resolve(process.argv[2]);
const runs = Number(process.argv[3] || 7);

const loaded = ['index.html', 'page.css', 'page.js', 'morvadel.js', 'morvadel.wasm', 'morvadel.data', 'icon.png'];
let rawTotal = 0;
let gzTotal = 0;
console.log('file                 raw B    gzip -9 B');
for (const name of loaded) {
  const bytes = fs.readFileSync(path.join(site, name));
  const gz = zlib.gzipSync(bytes, { level: 9 }).length;
  rawTotal += bytes.length;
  gzTotal += gz;
  console.log(`${name.padEnd(16)} ${String(bytes.length).padStart(9)} ${String(gz).padStart(12)}`);
}
console.log(`${'all'.padEnd(16)} ${String(rawTotal).padStart(9)} ${String(gzTotal).padStart(12)}  (target: 1,200,000 gzipped)`);

const server = spawn('python3', [path.join(root, 'web/serve.py'), site, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const address = await new Promise((resolve) => server.stdout.on('data', (c) => {
  const m = /http:\/\/127\.0\.0\.1:\d+\//.exec(String(c));
  if (m) resolve(m[0]);
}));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'morvadel-web-bench-'));
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  userDataDir: path.join(work, 'profile'),
  args: ['--no-sandbox', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-quic',
    '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--mute-audio'],
});

// In the page: the moment the canvas first shows the light main menu, drawn
// frames per refresh, and how often WebGL was asked for its errors.
function instrument() {
  const m = { firstMenu: 0, refreshes: 0, drawn: 0, getErrors: 0, drew: false };
  window.__bench = m;
  const Gl = WebGLRenderingContext.prototype;
  for (const name of ['drawArrays', 'drawElements']) {
    const f = Gl[name];
    Gl[name] = function (...a) { m.drew = true; return f.apply(this, a); };
  }
  const getError = Gl.getError;
  Gl.getError = function () { m.getErrors += 1; return getError.call(this); };
  const probe = document.createElement('canvas');
  probe.width = 24;
  probe.height = 32;
  const g = probe.getContext('2d', { willReadFrequently: true });
  const tick = (now) => {
    m.refreshes += 1;
    if (m.drew) m.drawn += 1;
    m.drew = false;
    const canvas = document.getElementById('canvas');
    if (!m.firstMenu && canvas) {
      g.drawImage(canvas, 0, 0, 24, 32);
      const d = g.getImageData(0, 0, 24, 32).data;
      let light = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] > 150) light += 1;
      if (light > 24 * 32 / 3) m.firstMenu = now;
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

const menus = [];
const rates = [];
const checks = [];
for (let i = 0; i < runs; i += 1) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 800, height: 700 });
  await page.evaluateOnNewDocument(instrument);
  await page.goto(address);
  await page.waitForFunction(() => window.__bench.firstMenu > 0, { timeout: 30000, polling: 50 });
  menus.push(await page.evaluate(() => window.__bench.firstMenu));
  await new Promise((r) => setTimeout(r, 1000));
  const a = await page.evaluate(() => ({ ...window.__bench }));
  await new Promise((r) => setTimeout(r, 3000));
  const b = await page.evaluate(() => ({ ...window.__bench }));
  rates.push([(b.drawn - a.drawn) / 3, (b.refreshes - a.refreshes) / 3]);
  checks.push((b.getErrors - a.getErrors) / Math.max(1, b.drawn - a.drawn));
  await context.close();
}
const sorted = [...menus].sort((x, y) => x - y);
console.log(`first main menu after navigation, ms: ${menus.map((t) => t.toFixed(0)).join(' ')}`);
console.log(`  median ${sorted[Math.floor(sorted.length / 2)].toFixed(0)} ms, worst ${sorted[sorted.length - 1].toFixed(0)} ms (target: 2000)`);
console.log(`idle main menu: ${rates.map(([d, r]) => `${d.toFixed(0)}/${r.toFixed(0)}`).join(' ')} frames drawn/refreshes a second`);
console.log(`WebGL getError calls per drawn frame: ${checks.map((c) => c.toFixed(1)).join(' ')}`);
await browser.close();
server.kill();
fs.rmSync(work, { recursive: true, force: true });
