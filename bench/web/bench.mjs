// The browser edition's size and speed, in headless Chromium with software
// WebGL, launched and served through the browser tests' harness.
// Targets on a 2-core machine: at most 0.85 MB gzipped in all; the first
// main menu within 1.2 s in a fresh profile and 0.6 s on a reload; on the
// idle main menu at least 50 animation frames a second and no more frames
// drawn than that. And a first visit on a phone's connection, as Chromium
// emulates one (1.6 Mbit/s down, 0.75 up, 150 ms round trip, the processor
// 4x slower), from a host that compresses and from one that does not.
//
//   node bench.mjs SITE_DIR [RUNS]

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { launchChromium } from '../../tests/web/harness/engines.mjs';
import { startServer, stopServer, siteFiles } from '../../tests/web/harness/site.mjs';

const site = path.resolve(process.argv[2]);
const runs = Number(process.argv[3] || 5);

// Everything the page loads: the page, the program and every file of the
// data (the main menu's before it, the rest after).
const loaded = ['index.html', 'page.css', 'page.js', 'morvadel.js', 'morvadel.wasm', 'icon.png',
  ...siteFiles(site, 'data')];
const total = { raw: 0, gzip: 0, brotli: 0 };
const column = (v, n) => String(v).padStart(n);
console.log(`${'file'.padEnd(36)}     raw B    gzip -9 B   brotli 11 B`);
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
  console.log(`${name.padEnd(36)} ${column(sizes.raw, 9)} ${column(sizes.gzip, 12)} ${column(sizes.brotli, 13)}`);
}
console.log(`${'all'.padEnd(36)} ${column(total.raw, 9)} ${column(total.gzip, 12)} ${column(total.brotli, 13)}`
  + '  (target: 850,000 gzipped)');

const server = await startServer(site);
const uncompressed = await startServer(site, { uncompressed: true });
const address = server.address;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'morvadel-web-bench-'));
const launch = (profile) => launchChromium(path.join(work, profile));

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
const firstMenu = async (page, timeout = 60000) => {
  await page.waitForFunction(() => window.__bench && window.__bench.firstMenu > 0, { timeout, polling: 50 });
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

// A first visit on a phone's connection: each in a context of its own, so
// nothing is cached; what came over the wire, in which encoding.
const phone = { width: 393, height: 851, deviceScaleFactor: 2.75, isMobile: true, hasTouch: true };
const connection = { download: 1.6e6 / 8, upload: 0.75e6 / 8, latency: 150 };
const mobile = {};
{
  const browser = await launch('mobile');
  for (const [host, url] of [['compressing', address], ['uncompressed', uncompressed.address]]) {
    mobile[host] = { times: [], bytes: 0, encodings: new Set() };
    for (let i = 0; i < Math.max(3, Math.ceil(runs / 2)); i += 1) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.setViewport(phone);
      await page.emulateNetworkConditions(connection);
      await page.emulateCPUThrottling(4);
      await page.evaluateOnNewDocument(instrument);
      page.on('response', (response) => mobile[host].encodings.add(response.headers()['content-encoding'] || 'none'));
      await page.goto(url);
      mobile[host].times.push(await firstMenu(page, 120000));
      mobile[host].bytes = await page.evaluate(() => performance.getEntriesByType('navigation')
        .concat(performance.getEntriesByType('resource'))
        .reduce((sum, e) => sum + e.encodedBodySize, 0));
      await context.close();
    }
  }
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
for (const [host, m] of Object.entries(mobile)) {
  console.log(`first visit on a phone's connection (1.6 Mbit/s, 150 ms, CPU 4x slower), ${host} host: `
    + `${m.bytes} B over the wire (${[...m.encodings].sort().join(', ')}), first main menu ms: ${list(m.times)}, `
    + `median ${median(m.times).toFixed(0)} ms`);
}
stopServer(server);
stopServer(uncompressed);
fs.rmSync(work, { recursive: true, force: true });
