// One run of the browser tests in one engine: the set-up every test file of
// the run shares (the engine, the site served by web/serve.py, the desktop
// game's own screens captured in the same run) and what the tests do with
// a page in any engine: open it, wait on it, read it without a gesture,
// hear it, and hold it to a clean console.
//
//   node TEST_FILE ENGINE SITE_DIR NATIVE_BUILD_DIR   (under tools/with-test-env.sh)
//
// ENGINE is chromium, firefox or webkit; every test's name starts with it.
import { test as nodeTest, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { engineNames, touchEngines, launchEngine } from './engines.mjs';
import { root, watchScript, startServer, startHoldingServer, stopServer, copySite } from './site.mjs';
import { sinkPeak } from './sink.mjs';
import { sleep, stillScreen } from './canvas.mjs';

export const engineName = process.argv[2];
if (!engineNames.includes(engineName)) {
  throw new Error(`no engine '${engineName}': the first argument is one of ${engineNames.join(', ')}`);
}
export const site = path.resolve(process.argv[3] || path.join(root, 'build-web/site'));
export const nativeBuild = path.resolve(process.argv[4] || path.join(root, 'build'));
export const work = fs.mkdtempSync(path.join(os.tmpdir(), `morvadel-web-${engineName}-`));
// The compressed files of the site's copies, made once for them all.
const precompressed = path.join(work, 'precompressed');

export let engine;
export let server;
// The folder SERVER serves: the site, or this engine's copy of it.
export let served;
export let desktop;

export const test = (name, ...rest) => nodeTest(`[${engineName}] ${name}`, ...rest);
// Whether the engine's pages can have a touch screen, known before it starts.
export const touches = touchEngines.includes(engineName);

// A desktop window with just the room for the canvas at 1:1 and the link:
// the smaller the window, the quicker each look at it.
export const desk = { width: 480, height: 600, deviceScaleFactor: 1 };

// A device as this engine can be it: without a touch screen where its
// driver has none (a phone's size, played by mouse, as on a desktop).
export const asEngineCan = (device) => (engine.touch || !device.hasTouch ? device
  : { width: device.width, height: device.height, deviceScaleFactor: device.deviceScaleFactor });

const watchSource = fs.readFileSync(watchScript, 'utf8');

// A copy of the site in DEST for this engine, with the page watcher in it
// where the driver cannot run one before the page's own scripts. CHANGE
// (DEST) alters the copy; PREPARE, a function or a list of them, runs in
// the page before any of its scripts.
export function siteFor(dest, { change, prepare = [] } = {}) {
  const scripts = [].concat(prepare).map((fn) => `(${fn})();\n`);
  if (engine.watchInSite) scripts.unshift(watchSource);
  return copySite(site, dest, { scripts, change, cache: precompressed });
}

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no site in ${site}: run tools/web.sh first`);
  const captures = path.join(work, 'desktop');
  fs.mkdirSync(captures);
  execFileSync(path.join(nativeBuild, 'web_reference'), ['screens', captures], { stdio: 'inherit', cwd: nativeBuild });
  desktop = Object.fromEntries(['main-menu', 'difficulty', 'about', 'results']
    .map((name) => [name, new Uint8Array(fs.readFileSync(path.join(captures, `${name}.rgba`)))]));
  engine = await launchEngine(engineName, work);
  console.log(`# engine: ${engineName}, ${await engine.version()}`);
  served = engine.watchInSite ? siteFor(path.join(work, 'site')) : site;
  server = await startServer(served);
});

after(async () => {
  if (engine) await engine.close();
  stopServer(server);
  fs.rmSync(work, { recursive: true, force: true });
});

// Opens URL on VIEWPORT in a page of its own, runs BODY(page, started) with
// it, and closes the page whatever happens.
export async function withPage(viewport, url, body) {
  const page = await engine.newPage(viewport);
  try {
    const started = Date.now();
    await page.goto(url);
    return await body(page, started);
  } finally {
    await page.close();
  }
}

// Serves a copy of the site (siteFor's options) for BODY(host) and stops it after.
// With HOLD (a regular expression), the host holds back the files whose
// paths match it until the test releases them (startHoldingServer).
export async function withHost(dest, options, body) {
  const dir = siteFor(dest, options);
  const host = options.hold ? await startHoldingServer(dir, options.hold) : await startServer(dir);
  try {
    return await body(host);
  } finally {
    stopServer(host);
  }
}

export const mainMenu = (page) => stillScreen(page, 20000);

// FN(...ARGS) in the page, read without a gesture, until it gives something
// true, which it returns.
export async function until(page, fn, timeout, what, ...args) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await page.quiet(fn, ...args).catch(() => undefined);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

export const gameDrawn = (page) => until(page,
  () => document.getElementById('status').hidden && window.__morvadel.drawnRefreshes > 0, 20000, 'the game to draw');

// The page's sentence for a failed start, as the player reads it: one
// paragraph across the box (not words stacked in narrow columns), and no
// touch keys for a game that cannot start. A file that comes after the main
// menu fails only after it: the page is given the time of a whole start-up.
// Resolves to what it says, in which language, and the lines the page wrote
// to its console, once one of them matches CONSOLE (a line without a line
// feed, a picture's, reaches the console on the tick after the page was
// told) or two seconds have passed.
export async function failedStart(page, started, consoleMessage = /$^/) {
  const said = await until(page, () => {
    const s = document.getElementById('status');
    return !s.hidden && s.className === 'failed' && s.textContent;
  }, 30000, 'a message on the page');
  console.log(`  after ${Date.now() - started} ms the page says: ${said}`);
  const shown = await page.quiet(() => {
    const p = document.getElementById('status').querySelectorAll('p');
    return { paragraphs: p.length, width: p[0].getBoundingClientRect().width,
      stage: document.getElementById('stage').getBoundingClientRect().width,
      keysHidden: document.getElementById('touch-keys').hidden,
      lang: document.documentElement.lang, preferred: navigator.languages.join(', '),
      link: document.querySelector('footer a').textContent,
      keys: [...document.querySelectorAll('#touch-keys button')].map((b) => b.textContent) };
  });
  assert.equal(shown.paragraphs, 1, 'the message is not one paragraph');
  assert.ok(shown.width >= 0.6 * shown.stage, `the paragraph is ${shown.width} px wide in a ${shown.stage} px box`);
  assert.equal(shown.keysHidden, true, 'the touch keys stay on the page of a game that cannot start');
  const lines = () => page.quiet(() => window.__morvadel.console);
  const deadline = Date.now() + 2000;
  while (!(await lines()).some((line) => consoleMessage.test(line)) && Date.now() < deadline) await sleep(50);
  return { said, ...shown, console: await lines() };
}

export const workerControls = (page) => until(page, () => navigator.serviceWorker.controller !== null, 30000,
  'the worker to take over the page');

// No error in the page (uncaught, rejected, on the console, a file that
// failed to load), as its watcher saw it and as the driver did where it
// tells, and nothing asked of another host than ORIGIN.
export async function assertClean(page, origin = server.address) {
  const { errors, requests } = await page.quiet(() => ({
    errors: window.__morvadel.errors,
    requests: performance.getEntriesByType('resource').map((entry) => entry.name),
  }));
  assert.deepEqual([...errors, ...page.seen.errors], [], 'errors in the page');
  const foreign = [...requests, ...page.seen.requests].filter((url) => !url.startsWith(origin) && !url.startsWith('data:'));
  assert.deepEqual(foreign, [], 'requests to other hosts');
}

// The loudest sound of the page over MS milliseconds, from 0 to 1, where
// this engine's sound is heard: at the test sound server, or in the page.
export async function loudestOver(page, ms) {
  if (engine.hearsAt === 'sink') return sinkPeak(ms);
  let peak = 0;
  const deadline = Date.now() + ms;
  do {
    peak = Math.max(peak, await page.quiet(() => {
      let loudest = 0;
      for (const analyser of window.__morvadel.analysers) {
        const samples = new Float32Array(analyser.fftSize);
        analyser.getFloatTimeDomainData(samples);
        for (const s of samples) loudest = Math.max(loudest, Math.abs(s));
      }
      return loudest;
    }));
    await sleep(50);
  } while (Date.now() < deadline);
  return peak;
}

// How long music that plays may take to be heard: at once in the page; at
// the sink once the engine's sound output has started, which takes WebKit
// seconds on a busy machine.
export const soundStartsWithin = () => (engine.hearsAt === 'sink' ? 10000 : 1500);

// Loud enough within TIMEOUT: the music has quiet moments.
export async function heard(page, timeout) {
  const deadline = Date.now() + timeout;
  let peak = 0;
  while (peak <= 0.01 && Date.now() < deadline) peak = Math.max(peak, await loudestOver(page, 500));
  return peak;
}
