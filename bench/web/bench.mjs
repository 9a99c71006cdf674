// The browser edition's size and speed, as the README reports them.
// Targets on a 2-core machine under headless Chromium's software WebGL:
// at most 0.85 MB gzipped in all; the first main menu within 1.2 s in a
// fresh profile and 0.6 s on a reload; on the idle main menu at least 50
// animation frames a second and no more frames drawn than that.
//
//   node bench.mjs SITE_DIR [RUNS]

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
const runs = Number(process.argv[3] || 5);

const loaded = ['index.html', 'page.css', 'page.js', 'morvadel.js', 'morvadel.wasm', 'morvadel.data', 'icon.png'];
const total = { raw: 0, gzip: 0, brotli: 0 };
const column = (v, n) => String(v).padStart(n);
console.log('file                 raw B    gzip -9 B   brotli 11 B');
for (const name of loaded) {
  const bytes = fs.readFileSync(path.join(site, name));
  const sizes = {
    raw: bytes.length,
    gzip: zlib.gzipSync(bytes, { level: 9 }).length,
    brotli: zlib.brotliCompressSync(bytes, {
      params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
    }).length,
  };
  for (const k of Object.keys(total)) total[k] += sizes[k];
  console.log(`${name.padEnd(16)} ${column(sizes.raw, 9)} ${column(sizes.gzip, 12)} ${column(sizes.brotli, 13)}`);
}
console.log(`${'all'.padEnd(16)} ${column(total.raw, 9)} ${column(total.gzip, 12)} ${column(total.brotli, 13)}`
  + '  (target: 850,000 gzipped)');

const server = spawn('python3', [path.join(root, 'web/serve.py'), site, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const address = await new Promise((resolve) => server.stdout.on('data', (c) => {
  const m = /http:\/\/127\.0\.0\.1:\d+\//.exec(String(c));
  if (m) resolve(m[0]);
}));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'morvadel-web-bench-'));
const launch = (profile) => puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  userDataDir: path.join(work, profile),
  args: ['--no-sandbox', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-quic',
    '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--mute-audio'],
});

// In the page, without reading the canvas back (which would stall the GPU
// and slow what is measured): the first animation frame after the game drew
// sprites over its black start-up screen is the first main menu; clears
// count drawn frames, and animation frames the refreshes the page gets.
function instrument() {
  const m = { firstMenu: 0, refreshes: 0, clears: 0, drew: false };
  window.__bench = m;
  for (const Context of [WebGLRenderingContext, window.WebGL2RenderingContext].filter(Boolean)) {
    const P = Context.prototype;
    for (const name of ['drawArrays', 'drawElements']) {
      const f = P[name];
      P[name] = function (...a) { m.drew = true; return f.apply(this, a); };
    }
    const clear = P.clear;
    P.clear = function (...a) { m.clears += 1; return clear.apply(this, a); };
  }
  const tick = (now) => {
    m.refreshes += 1;
    if (m.drew && !m.firstMenu) m.firstMenu = now;
    m.drew = false;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
const firstMenu = async (page) => {
  await page.waitForFunction(() => window.__bench && window.__bench.firstMenu > 0, { timeout: 60000, polling: 50 });
  return page.evaluate(() => window.__bench.firstMenu);
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A fresh profile for every run: nothing cached, no compiled code kept.
const fresh = [];
for (let i = 0; i < runs; i += 1) {
  const browser = await launch(`fresh-${i}`);
  const page = await browser.newPage();
  await page.setViewport({ width: 800, height: 700 });
  await page.evaluateOnNewDocument(instrument);
  await page.goto(address);
  fresh.push(await firstMenu(page));
  await browser.close();
}

// One profile that has seen the page: every run is a reload.
const warm = [];
let idle;
{
  const browser = await launch('warm');
  const page = await browser.newPage();
  await page.setViewport({ width: 800, height: 700 });
  await page.evaluateOnNewDocument(instrument);
  await page.goto(address);
  await firstMenu(page);
  await sleep(1000);
  for (let i = 0; i < runs; i += 1) {
    await page.reload();
    warm.push(await firstMenu(page));
    await sleep(500);
  }
  // Idle on the main menu: frames, refreshes and the main thread's busy share.
  await sleep(1000);
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const busy = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    const get = (name) => metrics.find((x) => x.name === name).value;
    return { task: get('TaskDuration'), at: get('Timestamp') };
  };
  const a = await page.evaluate(() => ({ ...window.__bench, now: performance.now() }));
  const b0 = await busy();
  await sleep(10000);
  const b1 = await busy();
  const b = await page.evaluate(() => ({ ...window.__bench, now: performance.now() }));
  const seconds = (b.now - a.now) / 1000;
  idle = {
    clears: (b.clears - a.clears) / seconds,
    refreshes: (b.refreshes - a.refreshes) / seconds,
    busy: (b1.task - b0.task) / (b1.at - b0.at),
  };
  await browser.close();
}

const list = (a) => a.map((t) => t.toFixed(0)).join(' ');
console.log(`first main menu after navigation, fresh profile, ms: ${list(fresh)}`);
console.log(`  median ${median(fresh).toFixed(0)} ms (target: 1200)`);
console.log(`first main menu after a reload, warm profile, ms: ${list(warm)}`);
console.log(`  median ${median(warm).toFixed(0)} ms (target: 600)`);
console.log(`idle main menu over ${10} s: ${idle.clears.toFixed(1)} frames drawn (WebGL clears) and `
  + `${idle.refreshes.toFixed(1)} animation frames a second (target: at least 50, no more frames than that); `
  + `main thread busy ${(100 * idle.busy).toFixed(1)} %`);
server.kill();
fs.rmSync(work, { recursive: true, force: true });
