// The browser edition in one engine, as a player meets it there: the page as
// served from 127.0.0.1 by web/serve.py, driven by real mouse, key and
// (where the engine's driver has it) touch input, judged from the canvas's
// pixels, the page's own state and the sound at the test sound server,
// and held to the desktop game's screens captured in the same run. Every
// test's name starts with the engine it ran in.
//
//   node engines.test.mjs ENGINE SITE_DIR NATIVE_BUILD_DIR   (under tools/with-test-env.sh)
//
// ENGINE: firefox or webkit. Chromium's tests are browser.test.mjs, which
// holds it to more (every first gesture, every start-up failure, frame
// pacing, installability) and hears its sound in the page, as headless
// Chromium plays none.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchEngine } from './harness/engines.mjs';
import { root, startServer, stopServer, copySite, finishSite, keptOffline, offlineCopy, loadSizes, assertCompressed,
} from './harness/site.mjs';
import { sinkPeak } from './harness/sink.mjs';
import {
  areas, rest, sleep, canvasPoint, click, tap, stillScreen, waitForScreen,
  matches, differing, resembles, distance, canvasBox, assertWholeGameWithTwoMistakes,
} from './harness/canvas.mjs';
import { devices, iPhones, layoutOf, assertLayout, standInInsets } from './harness/layout.mjs';
import { damaged, pageFile } from './harness/data.mjs';
import { assertSlowFirstVisit } from './harness/loading.mjs';

const engineName = process.argv[2];
if (!['firefox', 'webkit'].includes(engineName)) {
  throw new Error(`engines.test.mjs runs firefox or webkit, not ${engineName} (Chromium's tests: browser.test.mjs)`);
}
const site = path.resolve(process.argv[3] || path.join(root, 'build-web/site'));
const nativeBuild = path.resolve(process.argv[4] || path.join(root, 'build'));
const work = fs.mkdtempSync(path.join(os.tmpdir(), `morvadel-web-${engineName}-`));

let engine;
let server;
let served;
let desktop;

const named = (name, body) => test(`[${engineName}] ${name}`, body);
// A desktop window with just the room for the canvas at 1:1 and the link:
// the smaller the window, the quicker each look at it.
const desk = { width: 480, height: 600, deviceScaleFactor: 1 };

// A copy of the site for this engine: with the page watcher in it where
// the driver cannot run one before the page's own scripts.
function siteFor(dest, change) {
  return copySite(site, dest, { watch: engine.watchInSite, change });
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

async function withPage(viewport, url, body) {
  const page = await engine.newPage(viewport);
  try {
    const started = Date.now();
    await page.goto(url);
    return await body(page, started);
  } finally {
    await page.close();
  }
}

const mainMenu = (page) => stillScreen(page, 20000);

// No error in the page (uncaught, rejected, on the console or a file that
// failed to load), and nothing asked of another host.
async function assertClean(page, origin = server.address) {
  const { errors, requests } = await page.quiet(() => ({
    errors: window.__morvadel.errors,
    requests: performance.getEntriesByType('resource').map((entry) => entry.name),
  }));
  assert.deepEqual(errors, [], 'errors in the page');
  assert.deepEqual(requests.filter((url) => !url.startsWith(origin) && !url.startsWith('data:')), [],
    'requests to other hosts');
}

named('the menus match the desktop game\'s screens pixel for pixel, and Escape returns to the main menu', async () => {
  await withPage(desk, server.address, async (page) => {
    const box = await canvasBox(page);
    assert.deepEqual([box.width, box.height], [384, 512], 'the canvas is not shown at 1:1');
    const menu = await mainMenu(page);
    assert.ok(matches(menu, desktop['main-menu']),
      `main menu: ${differing(menu, desktop['main-menu'])} pixels differ from the desktop's`);
    for (const [name, button] of [['about', areas.aboutButton], ['difficulty', areas.startButton]]) {
      await click(page, button);
      const screen = await stillScreen(page, 5000, menu);
      assert.ok(matches(screen, desktop[name]), `${name}: ${differing(screen, desktop[name])} pixels differ from the desktop's`);
      await page.press('Escape');
      assert.ok(await waitForScreen(page, menu), `Escape on ${name} did not return to the main menu`);
    }
    await assertClean(page);
  });
});

named('a whole easy game with two mistakes, read from the canvas, reaches the results with 2 errors and the time played', async () => {
  await withPage(desk, server.address, async (page) => {
    const menu = await mainMenu(page);
    await click(page, areas.startButton);
    await stillScreen(page, 5000, menu);
    await assertWholeGameWithTwoMistakes(page, { desktop, nativeBuild, work });
    await assertClean(page);
  });
});

const audioState = () => ({
  active: navigator.userActivation ? navigator.userActivation.hasBeenActive : null,
  states: window.__morvadel.audio.map((context) => context.state),
});

async function untilQuiet(page, fn, timeout, what, ...args) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await page.quiet(fn, ...args).catch(() => undefined);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// Loud enough at the sink within TIMEOUT, the music having quiet moments.
async function heard(timeout) {
  const deadline = Date.now() + timeout;
  let peak = 0;
  while (peak <= 0.01 && Date.now() < deadline) peak = Math.max(peak, await sinkPeak(500));
  return peak;
}

// The first gesture, as the player makes it, under the engine's own rule
// for sound: until then the page is read only through calls that grant none.
async function assertSoundAfterFirstGesture(page, gesture) {
  await untilQuiet(page, () => document.getElementById('status').hidden && window.__morvadel.drawnRefreshes > 20,
    20000, 'the game to draw');
  const before = await page.quiet(audioState);
  assert.notEqual(before.active, true, 'something granted a gesture before the player');
  assert.equal(before.states.length, 1, 'the game opened one audio output');
  assert.notEqual(before.states[0], 'running', 'the sound ran before any gesture');
  const silence = await sinkPeak(1500);
  assert.ok(silence < 0.001, `sound at the sink before any gesture (peak ${silence.toFixed(4)})`);
  const given = Date.now();
  await gesture();
  await untilQuiet(page, () => window.__morvadel.audio[0].state === 'running', 5000, 'the sound to run');
  const peak = await heard(10000);
  console.log(`  music at the sink ${Date.now() - given} ms after the gesture (peak ${peak.toFixed(3)})`);
  assert.ok(peak > 0.01, 'no sound at the sink after the first gesture');
}

named('the music is silent until the first click, then runs and is heard at the sound server', async () => {
  await withPage(desk, server.address, async (page) => {
    await assertSoundAfterFirstGesture(page, async () => {
      const at = await canvasPoint(page, rest);
      await page.click(at.x, at.y);
    });
    await assertClean(page);
  });
});

named('on a slow first visit the progress bar moves as the bytes arrive, and a press waits for the pictures', async () => {
  const slow = await startServer(served, { pace: 120000 });
  try {
    await withPage(desk, slow.address, async (page) => {
      await assertSlowFirstVisit(page, desktop);
      await assertClean(page, slow.address);
    });
  } finally {
    stopServer(slow);
  }
});

named('a host that compresses sends the program, its script and the page compressed', async () => {
  await withPage(desk, server.address, async (page) => {
    await mainMenu(page);
    assertCompressed(await page.quiet(loadSizes));
  });
});

// The phone's screen in this engine: touch where its driver has a finger
// (the page then shows its keys), else the mouse.
for (const name of ['a portrait phone', 'a landscape phone']) {
  named(`on ${name} everything is in view, and the canvas and the page's Esc answer`, async () => {
    const device = engine.touch ? devices[name] : { width: devices[name].width, height: devices[name].height };
    await withPage(device, server.address, async (page) => {
      const menu = await mainMenu(page);
      const layout = await page.quiet(layoutOf);
      console.log(`  ${name}: canvas ${layout.canvas.width.toFixed(1)}x${layout.canvas.height.toFixed(1)} at `
        + `(${layout.canvas.x.toFixed(1)}, ${layout.canvas.y.toFixed(1)}) in ${layout.viewport.width}x`
        + `${layout.viewport.height}, ${layout.rendering}, keys ${layout.keys ? 'shown' : 'hidden'}`);
      assertLayout(name, layout, { touch: engine.touch });
      if (engine.touch) await tap(page, areas.aboutButton);
      else await click(page, areas.aboutButton);
      const about = await stillScreen(page, 5000, menu);
      assert.ok(resembles(about, desktop.about), `the about screen did not open (${distance(about, desktop.about).toFixed(1)} `
        + `from it, ${distance(about, menu).toFixed(1)} from the menu)`);
      if (engine.touch) {
        const key = layout.keys.find((k) => k.label === 'Esc');
        await page.tap(key.x + key.width / 2, key.y + key.height / 2);
      } else await page.press('Escape');
      assert.ok(await waitForScreen(page, menu), 'Esc did not return to the main menu');
      await assertClean(page);
    });
  });
}

// Neither engine reports insets on this machine: the test stands in for an
// iPhone's through the properties the page reads them by.
for (const [name, { device, insets }] of Object.entries(iPhones)) {
  named(`on ${name}, with its safe area stood in for, the canvas and the page's keys stay inside it`, async () => {
    const viewport = engine.touch ? device : { width: device.width, height: device.height };
    await withPage(viewport, server.address, async (page) => {
      await mainMenu(page);
      await page.quiet(standInInsets, insets);
      await untilQuiet(page, (i) => {
        const main = document.querySelector('main').getBoundingClientRect();
        return Math.abs(main.y - i.top) < 0.5 && Math.abs(main.x - i.left) < 0.5;
      }, 5000, 'the page to take the safe area', insets);
      await page.quiet(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const layout = await page.quiet(layoutOf);
      console.log(`  ${name}: safe area ${JSON.stringify(layout.main)}, canvas ${JSON.stringify(layout.canvas)}`);
      assertLayout(name, layout, { touch: engine.touch, insets });
      await assertClean(page);
    });
  });
}

async function workerControls(page) {
  await untilQuiet(page, () => navigator.serviceWorker.controller !== null, 30000, 'the worker to take over the page');
}

named('after one visit from a sub-path of the host, the game starts and plays with the host gone', async () => {
  const dir = path.join(work, 'offline');
  siteFor(path.join(dir, 'games/morvadel'));
  let host = await startServer(dir);
  const url = `${host.address}games/morvadel/`;
  try {
    await withPage(desk, url, async (page) => {
      await mainMenu(page);
      await workerControls(page);
      const copy = await page.quiet(offlineCopy);
      assert.equal(copy.scope, url, 'the worker\'s scope');
      assert.equal(copy.names.length, 1, `caches ${copy.names}`);
      assert.deepEqual(copy.files, keptOffline(path.join(dir, 'games/morvadel')), 'the worker keeps other files than the site\'s');
      await assertClean(page, host.address);
      stopServer(host);
      host = null;
      await page.reload();
      const menu = await mainMenu(page);
      assert.ok(matches(menu, desktop['main-menu']), 'offline, the page did not show the main menu');
      await click(page, areas.startButton);
      const difficulty = await stillScreen(page, 5000, menu);
      assert.ok(matches(difficulty, desktop.difficulty), 'offline, the start button did not lead on');
      await assertClean(page, url);
    });
  } finally {
    stopServer(host);
  }
});

named('a new build served over the first is what the page runs after a reload, whole, and the old copy goes', async () => {
  const dir = siteFor(path.join(work, 'host'));
  const host = await startServer(dir);
  try {
    await withPage(desk, host.address, async (page) => {
      await mainMenu(page);
      await workerControls(page);
      const first = await page.quiet(offlineCopy);
      // The second build: its page script differs, so each file list and
      // the worker's hashes do.
      const next = siteFor(path.join(work, 'next'));
      fs.appendFileSync(path.join(next, 'page.js'), '\nwindow.morvadelTestBuild = \'next\';\n');
      finishSite(next);
      fs.rmSync(dir, { recursive: true });
      fs.cpSync(next, dir, { recursive: true });
      await page.reload();
      await untilQuiet(page, () => window.morvadelTestBuild === 'next', 30000, 'the page to run the new build');
      await mainMenu(page);
      const now = await page.quiet(offlineCopy);
      assert.equal(now.names.length, 1, `caches ${now.names}`);
      assert.notEqual(now.names[0], first.names[0], 'the new build kept the old cache');
      const build = /const build = '([0-9a-f]+)'/.exec(fs.readFileSync(path.join(next, 'sw.js'), 'utf8'))[1];
      assert.ok(now.names[0].endsWith(build), `the cache ${now.names[0]} is not the new build's`);
      const files = ['morvadel.js', 'morvadel.wasm', 'page.js'];
      const served = await page.quiet(async (names) => Promise.all(names.map(async (name) => {
        const body = await (await fetch(name)).arrayBuffer();
        return [...new Uint8Array(await crypto.subtle.digest('SHA-256', body))].map((b) => b.toString(16).padStart(2, '0')).join('');
      })), files);
      const sums = files.map((name) => execFileSync('sha256sum', [path.join(next, name)], { encoding: 'utf8' }).split(' ')[0]);
      assert.deepEqual(served, sums, 'the page is served files of another build');
      await assertClean(page, host.address);
    });
  } finally {
    stopServer(host);
  }
});

named('a damaged picture in the data: the page says so in a plain paragraph', async () => {
  const dir = siteFor(path.join(work, 'damaged'), (dest) => {
    const file = path.join(dest, pageFile('images/system/insaneFocus.png'));
    fs.writeFileSync(file, damaged(fs.readFileSync(file)));
  });
  const host = await startServer(dir);
  try {
    await withPage(devices['a small desktop window'], host.address, async (page) => {
      const said = await untilQuiet(page, () => {
        const s = document.getElementById('status');
        return !s.hidden && s.className === 'failed' && s.textContent;
      }, 30000, 'a message on the page');
      // In the language the engine prefers: Portuguese, or English first.
      const { lang, preferred } = await page.quiet(() => ({ lang: document.documentElement.lang,
        preferred: navigator.languages.join(', ') }));
      console.log(`  preferring ${preferred}, the page says (${lang}): ${said}`);
      assert.match(said, lang === 'en' ? /^Morvadel could not start\. A picture of the game is missing or damaged/
        : /^O Morvadel não pôde começar\. Uma imagem do jogo está ausente ou danificada/);
      const box = await page.quiet(() => {
        const p = document.getElementById('status').querySelectorAll('p');
        return { paragraphs: p.length, width: p[0].getBoundingClientRect().width,
          stage: document.getElementById('stage').getBoundingClientRect().width };
      });
      assert.equal(box.paragraphs, 1, 'the message is not one paragraph');
      assert.ok(box.width >= 0.6 * box.stage, `the paragraph is ${box.width} px wide in a ${box.stage} px box`);
    });
  } finally {
    stopServer(host);
  }
});
