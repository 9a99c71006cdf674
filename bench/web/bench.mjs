// The browser edition's size and speed, in headless Chromium with software
// WebGL, launched and served through the browser tests' harness.
//
//   sizes  what the page loads, raw, gzip -9 and brotli 11 (target: at
//          most 0.85 MB gzipped in all)
//   fast   this machine, no throttling: the first main menu in fresh
//          profiles (target 1.2 s) and on reloads (0.6 s); the idle main
//          menu's frames against the animation frames it gets (at least 50
//          a second, no more drawn than that) and the main thread's share;
//          the same of the floor, its fresh runs alternated with the game's
//   slow   a phone's first visit on the slow model (startup.mjs), fresh
//          profile every run, from web/serve.py with the build's brotli copies: the first
//          drawn main menu, the bytes before it per file, and where the
//          time went; beside it, alternated with it, the floor (floor.cpp)
//          and any other site named with --also
//   uncompressed  the same first visit, game and floor, from a host that
//          compresses nothing
//
//   node bench.mjs [--runs N] [--only PART,...] [--floor DIR] [--also DIR]... SITE_DIR

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { launchChromium } from '../../tests/web/harness/engines.mjs';
import { siteFiles, startServer, stopServer } from '../../tests/web/harness/site.mjs';
import { instrument, median, slowModel, slowVisit, summarise } from './startup.mjs';

const allParts = ['sizes', 'fast', 'slow', 'uncompressed'];
const options = { runs: 5, only: allParts, floor: null, also: [], site: null };
for (let i = 2; i < process.argv.length; i += 1) {
  const arg = process.argv[i];
  if (arg === '--runs') options.runs = Number(process.argv[(i += 1)]);
  else if (arg === '--only') options.only = process.argv[(i += 1)].split(',');
  else if (arg === '--floor') options.floor = process.argv[(i += 1)];
  else if (arg === '--also') options.also.push(process.argv[(i += 1)]);
  else if (!arg.startsWith('--') && !options.site) options.site = arg;
  else {
    console.error(`bench.mjs: what is ${arg}? usage: bench.mjs [--runs N] [--only ${allParts.join(',')}] `
      + '[--floor DIR] [--also DIR]... SITE_DIR');
    process.exit(2);
  }
}
if (!options.site || !(options.runs >= 1) || options.only.some((p) => !allParts.includes(p))) {
  console.error(`bench.mjs: a site, --runs of at least 1, and parts among ${allParts.join(', ')}`);
  process.exit(2);
}
const site = path.resolve(options.site);
const runs = options.runs;
const wants = (part) => options.only.includes(part);

const load = () => os.loadavg()[0].toFixed(2);
const ms = (v) => (Number.isFinite(v) ? Math.round(v).toString() : '-');
const bytes = (v) => (Number.isFinite(v) ? Math.round(v).toLocaleString('en') : '-');
const pad = (v, n) => String(v).padStart(n);
const list = (a) => a.map((t) => t.toFixed(0)).join(' ');
// Prints rows of a table with a column for each of LABELS: row('') heads it.
const table = (labels) => {
  const w = Math.max(11, ...labels.map((l) => l.length + 2));
  return (title, values = labels, note = '') => console.log(`  ${title.padEnd(36)}${values.map((v) => pad(v, w)).join('')}`
    + `${note ? `   ${note}` : ''}`);
};
const sleep = (ms_) => new Promise((r) => setTimeout(r, ms_));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'morvadel-web-bench-'));
const servers = [];
const serve = async (dir, opts) => {
  const server = await startServer(dir, opts);
  servers.push(server);
  return server.address;
};

console.log(`Chromium, headless, software WebGL; ${runs} runs of each; load average ${load()} at the start `
  + `(${os.cpus().length} cores)`);

if (wants('sizes')) {
  // The page, the program and every file of the game's data, as the site
  // holds it (the main menu's pictures come before the menu, the rest after).
  const data = fs.existsSync(path.join(site, 'data')) ? siteFiles(site, 'data') : [];
  const loaded = ['index.html', 'page.css', 'page.js', 'first-press.js', 'menu.png', 'morvadel.js', 'morvadel.wasm', 'icon.png', ...data]
    .filter((name) => fs.existsSync(path.join(site, name)));
  const total = { raw: 0, gzip: 0, brotli: 0 };
  console.log('\nsizes of what the page loads    raw B    gzip -9 B  brotli 11 B');
  for (const name of loaded) {
    const data = fs.readFileSync(path.join(site, name));
    const sizes = {
      raw: data.length,
      gzip: zlib.gzipSync(data, { level: 9 }).length,
      brotli: zlib.brotliCompressSync(data, {
        params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: data.length },
      }).length,
    };
    for (const k of Object.keys(total)) total[k] += sizes[k];
    console.log(`  ${name.padEnd(24)} ${pad(bytes(sizes.raw), 11)} ${pad(bytes(sizes.gzip), 12)} ${pad(bytes(sizes.brotli), 12)}`);
  }
  console.log(`  ${'all'.padEnd(24)} ${pad(bytes(total.raw), 11)} ${pad(bytes(total.gzip), 12)} `
    + `${pad(bytes(total.brotli), 12)}  (target: 850,000 gzipped)`);
}

// Fast machine: the first frame from the page's own marks, polled.
const firstFrame = async (page, timeout = 60000) => {
  await page.waitForFunction(() => window.__bench && window.__bench.frame > 0, { timeout, polling: 50 });
  return page.evaluate(() => window.__bench.frame);
};

// A page's first frame in a fresh profile; then, in one profile, its first
// frames on reloads and its idle frames.
async function freshFirstFrame(address, name) {
  const browser = await launchChromium(path.join(work, name));
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 700 });
    await page.evaluateOnNewDocument(instrument);
    await page.goto(address);
    return await firstFrame(page);
  } finally {
    await browser.close();
  }
}

async function reloadsAndIdle(address, name) {
  const browser = await launchChromium(path.join(work, name));
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 700 });
    await page.evaluateOnNewDocument(instrument);
    await page.goto(address);
    await firstFrame(page);
    await sleep(1000);
    const warm = [];
    for (let i = 0; i < runs; i += 1) {
      await page.reload();
      warm.push(await firstFrame(page));
      await sleep(500);
    }
    // Idle: frames, refreshes and the main thread's busy share.
    await sleep(1000);
    const cdp = await page.createCDPSession();
    await cdp.send('Performance.enable');
    const busy = async () => {
      const { metrics } = await cdp.send('Performance.getMetrics');
      const get = (metric) => metrics.find((x) => x.name === metric).value;
      return { task: get('TaskDuration'), at: get('Timestamp') };
    };
    const a = await page.evaluate(() => ({ ...window.__bench, now: performance.now() }));
    await sleep(10000);
    const b = await page.evaluate(() => ({ ...window.__bench, now: performance.now() }));
    const seconds = (b.now - a.now) / 1000;
    // The busy share with the page's own work alone: the refresh count stops.
    await page.evaluate(() => { window.__bench.counting = false; });
    await sleep(500);
    const b0 = await busy();
    await sleep(10000);
    const b1 = await busy();
    return {
      warm,
      clears: (b.clears - a.clears) / seconds,
      refreshes: (b.refreshes - a.refreshes) / seconds,
      busy: (b1.task - b0.task) / (b1.at - b0.at),
    };
  } finally {
    await browser.close();
  }
}

if (wants('fast')) {
  const pages = [{ label: 'game', address: await serve(site), fresh: [] }];
  if (options.floor) pages.push({ label: 'floor', address: await serve(path.resolve(options.floor)), fresh: [] });
  // A fresh profile for every run (nothing cached, no compiled code kept),
  // the game and the floor in turn.
  for (let i = 0; i < runs; i += 1) {
    for (const p of i % 2 ? [...pages].reverse() : pages) p.fresh.push(await freshFirstFrame(p.address, `fresh-${p.label}-${i}`));
  }
  // One profile that has seen the page: every run is a reload; then idle.
  for (const p of pages) Object.assign(p, await reloadsAndIdle(p.address, `warm-${p.label}`));
  console.log('\nthis machine, no throttling, an 800x700 window; ms from navigation to the first frame drawn'
    + ' (the game\'s main menu, the floor\'s cleared frame)');
  const row = table(pages.map((p) => p.label));
  row('');
  row('fresh profile, median', pages.map((p) => ms(median(p.fresh))), 'target 1200');
  for (let i = 0; i < runs; i += 1) row(`  run ${i + 1}`, pages.map((p) => ms(p.fresh[i])));
  row('reload, median', pages.map((p) => ms(median(p.warm))), 'target 600');
  for (let i = 0; i < runs; i += 1) row(`  run ${i + 1}`, pages.map((p) => ms(p.warm[i])));
  row('idle 10 s: frames drawn a second', pages.map((p) => p.clears.toFixed(1)), 'target: none on a still menu');
  row('  animation frames a second', pages.map((p) => p.refreshes.toFixed(1)));
  row('  main thread busy, %, uncounted', pages.map((p) => (100 * p.busy).toFixed(1)), 'target: at most 1');
}

// The slow model: the game, the floor and the other sites, one run of each
// in turn, the order reversed every other round.
function printSlow(pages) {
  const row = table(pages.map((p) => p.label));
  const head = () => row('');
  const s = pages.map((p) => p.summary);
  console.log('\n  first frame drawn, ms from navigation (the game\'s main menu, the floor\'s cleared frame)');
  head();
  row('median', s.map((x) => ms(x.frame)));
  for (let i = 0; i < runs; i += 1) row(`run ${i + 1}`, s.map((x) => ms(x.frames[i])));
  if (pages.length > 1) {
    for (const other of pages.slice(1)) {
      console.log(`  ${pages[0].label} over ${other.label}: ${ms(s[0].frame - other.summary.frame)} ms, `
        + `${(s[0].frame / other.summary.frame).toFixed(2)} times`);
    }
  }
  for (const p of pages) {
    const before = p.summary.files.filter((f) => !f.late);
    const late = p.summary.files.filter((f) => f.late);
    console.log(`\n  ${p.label}: the files before its first frame (medians; transfer = body and headers)`);
    console.log(`    ${'file'.padEnd(26)}${pad('transfer B', 11)}${pad('encoding', 10)}${pad('first byte', 12)}${pad('last byte ms', 14)}`);
    for (const f of before) {
      console.log(`    ${f.name.padEnd(26)}${pad(bytes(f.transfer), 11)}${pad(f.encoding, 10)}${pad(ms(f.firstByte), 12)}`
        + `${pad(ms(f.lastByte), 14)}`);
    }
    console.log(`    ${'all'.padEnd(26)}${pad(bytes(before.reduce((t, f) => t + f.transfer, 0)), 11)}`);
    if (late.length) {
      console.log(`    after the first frame: ${late.map((f) => `${f.name} ${bytes(f.transfer)} B`).join(', ')}`);
    }
  }
  console.log('\n  milestones (medians, ms from navigation)');
  head();
  const mark = (name) => s.map((x) => ms(x.marks[name]));
  row('runtime script runs', mark('script'));
  row('program compile asked', mark('compile'));
  row('program compiled, instantiated', mark('compiled'));
  row('main() called', mark('main'));
  row('WebGL context made', mark('webgl'));
  row('AudioContext made', mark('audio'));
  row('first texture upload', s.map((x) => ms(x.textures.first)));
  row('last texture upload', s.map((x) => ms(x.textures.last)));
  row('textures uploaded', s.map((x) => ms(x.textures.count)));
  row('main() returns to the browser', mark('returned'));
  row('first frame drawn', s.map((x) => ms(x.frame)));
  console.log('\n  where the time goes (medians of each run\'s parts, ms)');
  head();
  row('waiting for bytes (last before main)', s.map((x) => ms(x.where.bytes)));
  row('compiling after the last byte', s.map((x) => ms(x.where.compiling)));
  row('runtime set-up until main()', s.map((x) => ms(x.where.runtime)));
  row('main() until it returns', s.map((x) => ms(x.where.startup)));
  row('then until the first frame', s.map((x) => ms(x.where.firstFrame)));
}

if (wants('slow')) {
  const pages = [{ label: 'game', dir: site }];
  const floor = options.floor ? path.resolve(options.floor) : null;
  if (floor) pages.push({ label: 'floor', dir: floor });
  options.also.forEach((dir, i) => pages.push({ label: `also${i + 1}`, dir: path.resolve(dir) }));
  for (const p of pages) {
    if (!fs.existsSync(path.join(p.dir, 'index.html'))) throw new Error(`no page in ${p.dir}`);
    p.address = await serve(p.dir);
    p.visits = [];
  }
  const loadBefore = load();
  for (let i = 0; i < runs; i += 1) {
    const order = i % 2 ? [...pages].reverse() : pages;
    for (const p of order) p.visits.push(await slowVisit(p.address, work, `slow-${p.label}-${i}`));
  }
  for (const p of pages) p.summary = summarise(p.visits);
  console.log(`\nthe slow model: ${slowModel}; a fresh profile every run; web/serve.py sending the build's brotli copies; `
    + `${pages.map((p) => `${p.label} ${p.dir}`).join(', ')}; load average ${loadBefore} before, ${load()} after`);
  printSlow(pages);
}

if (wants('uncompressed')) {
  const pages = [{ label: 'game', dir: site }];
  if (options.floor) pages.push({ label: 'floor', dir: path.resolve(options.floor) });
  for (const p of pages) {
    p.address = await serve(p.dir, { uncompressed: true });
    p.visits = [];
  }
  for (let i = 0; i < Math.min(runs, 3); i += 1) {
    for (const p of i % 2 ? [...pages].reverse() : pages) {
      p.visits.push(await slowVisit(p.address, work, `uncompressed-${p.label}-${i}`));
    }
  }
  console.log('\nthe same first visit from a host that compresses nothing (at most 3 runs)');
  const row = table(pages.map((p) => p.label));
  row('');
  const s = pages.map((p) => summarise(p.visits));
  row('first frame drawn, median ms', s.map((x) => ms(x.frame)));
  for (let i = 0; i < s[0].frames.length; i += 1) row(`  run ${i + 1}`, s.map((x) => ms(x.frames[i])));
  row('bytes before it', s.map((x) => bytes(x.files.filter((f) => !f.late).reduce((t, f) => t + f.transfer, 0))));
}

for (const server of servers) stopServer(server);
fs.rmSync(work, { recursive: true, force: true });
console.log(`\nload average ${load()} at the end`);
