// What Chromium alone can show of the browser edition, through its DevTools
// protocol: touches that start, move off and are cancelled as the test
// says, a connection broken off as a file comes, what the first paint
// waits for and what waits for it, the installability Chromium itself
// judges, and the licences opening in a tab of their own beside a running
// game. Run with game.test.mjs on the same set-up (it imports this file in
// Chromium's run), or alone:
//
//   node chromium.test.mjs chromium SITE_DIR NATIVE_BUILD_DIR   (under tools/with-test-env.sh)

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  engine, engineName, server, desktop, site, test, desk, withPage, mainMenu, until, assertClean, loudestOver, failedStart,
} from './harness/suite.mjs';
import {
  areas, rest, centre, sleep, capture, canvasPoint, tap, stillScreen, waitForScreen, resembles, areaDistance, boxOf,
} from './harness/canvas.mjs';
import { devices } from './harness/layout.mjs';
import { pageFile } from './harness/data.mjs';
import { pngSize } from './harness/png.mjs';

if (engineName !== 'chromium') throw new Error(`chromium.test.mjs runs in Chromium, not ${engineName}`);

const { soundToggle, startButton, aboutButton, backButton } = areas;

// A finger as the DevTools protocol moves it: TYPE is touchStart,
// touchMove, touchEnd or touchCancel, at POINT (CSS pixels).
async function touch(page, type, point) {
  await page.session.send('Input.dispatchTouchEvent', { type, touchPoints: point ? [point] : [] });
}

test('on a phone a tap acts when it ends, once, leaves no hover, and a cancelled or slid-off touch does nothing', async () => {
  await withPage(devices['a portrait phone'], server.address, async (page) => {
    const menu = await mainMenu(page);
    const at = (r) => canvasPoint(page, centre(r));
    // A touch the browser cancels (a scroll, a call coming in): nothing, and
    // the next tap on "Sobre" opens it at once.
    await touch(page, 'touchStart', await at(aboutButton));
    await touch(page, 'touchCancel');
    await sleep(300);
    assert.ok(resembles(await capture(page), menu), 'a cancelled touch changed the screen');
    await tap(page, aboutButton);
    assert.ok(resembles(await stillScreen(page, 5000, menu), desktop.about), 'one tap after a cancel did not open the about screen');
    await tap(page, backButton);
    await stillScreen(page, 5000);
    assert.ok(await waitForScreen(page, menu, 5000), 'the back button did not return to the main menu');
    // A finger that slides off the canvas before it lifts: nothing.
    const start = await at(startButton);
    const box = await page.quiet(boxOf, '#canvas');
    await touch(page, 'touchStart', start);
    await touch(page, 'touchMove', { x: start.x, y: (start.y + box.bottom) / 2 });
    await touch(page, 'touchMove', { x: start.x, y: box.bottom + 4 });
    await touch(page, 'touchEnd');
    await sleep(300);
    assert.ok(resembles(await capture(page), menu), 'a touch that slid off the canvas acted');
    // The tap on "Jogar" lifts over "Difícil": the finger leaves no hover,
    // so the button looks as it does once a tap elsewhere moved the pointer.
    await tap(page, startButton);
    const difficulty = await stillScreen(page, 5000, menu);
    assert.ok(resembles(difficulty, desktop.difficulty), 'a tap on the start button did not open the difficulty selection');
    await tap(page, rest);
    await sleep(300);
    const unlit = await stillScreen(page, 5000);
    const lit = areaDistance(difficulty, unlit, areas.hardLit);
    assert.ok(lit < 1, `"Difícil" is lit after the tap (${lit.toFixed(1)} apart from unlit)`);
    // One tap on the sound button silences the music: a tap that acted twice
    // would turn it on again.
    await until(page, () => window.__morvadel.audio[0].state === 'running', 5000, 'the sound to run');
    assert.ok(await loudestOver(page, 1000) > 0.01, 'no music after the taps');
    await tap(page, soundToggle);
    const deadline = Date.now() + 3000;
    while (await loudestOver(page, 300) >= 0.001 && Date.now() < deadline);
    assert.ok(await loudestOver(page, 1500) < 0.001, 'one tap on the sound button did not silence the music');
    await assertClean(page);
  });
});

test('a file of the data lost on the way: the page says so in a plain paragraph, and the console has the details', async () => {
  const lost = pageFile('images/system/noYes.png');
  const page = await engine.newPage(devices['a narrow phone']);
  try {
    await page.page.setRequestInterception(true);
    page.page.on('request', (request) => {
      if (request.url().endsWith(`/${lost}`)) request.abort('connectionreset');
      else request.continue();
    });
    const started = Date.now();
    await page.goto(server.address);
    const seen = await failedStart(page, started, /noYes\.png/);
    assert.match(seen.said, /file of the game could not be downloaded/);
    assert.ok(seen.console.some((line) => /noYes\.png/.test(line)), `no noYes.png on the console: ${JSON.stringify(seen.console)}`);
  } finally {
    await page.close();
  }
});

// Chromium installs nothing from an incognito context (which every other
// test uses): this one opens its page in the browser's own.
// The picture of the main menu paints first, its paint waiting for no
// script: the program, its script and the game's data are asked for only
// once it is on screen (element timing, as Chromium tells it), so that on a
// slow connection they do not share it with the picture.
test('the picture of the main menu paints with no script holding it back, before the program, its script and the data are asked for', async () => {
  await withPage(desk, server.address, async (page) => {
    await mainMenu(page);
    const loads = await page.quiet(() => new Promise((resolve) => {
      new PerformanceObserver((list) => {
        const painted = list.getEntries().find((entry) => entry.identifier === 'menu');
        if (!painted) return;
        resolve({
          painted: painted.renderTime,
          files: performance.getEntriesByType('resource').map((entry) => ({
            name: new URL(entry.name).pathname.slice(1), start: entry.startTime, blocking: entry.renderBlockingStatus,
          })),
        });
      }).observe({ type: 'element', buffered: true });
    }));
    assert.ok(loads.painted > 0, 'the picture\'s paint has no time');
    const big = loads.files.filter((file) => /^morvadel\.(wasm|js)$|^data\//.test(file.name));
    for (const name of ['morvadel.wasm', 'morvadel.js', 'data/images/system/logo.png']) {
      assert.ok(big.some((file) => file.name === name), `${name} was not loaded`);
    }
    const early = big.filter((file) => file.start < loads.painted).map((file) => file.name);
    assert.deepEqual(early, [], `asked for before the picture painted (at ${loads.painted.toFixed(1)} ms)`);
    const scripts = loads.files.filter((file) => /\.js$/.test(file.name));
    assert.ok(scripts.some((file) => file.name === 'first-press.js') && scripts.some((file) => file.name === 'page.js'),
      'the page\'s scripts were not loaded');
    assert.deepEqual(scripts.filter((file) => file.blocking !== 'non-blocking').map((file) => file.name), [],
      'scripts that hold back the first paint');
    await assertClean(page);
  });
});

test('installable: a manifest with the game\'s icons, and no installability errors', async () => {
  const page = await engine.newPage(desk, { incognito: false });
  try {
    await page.goto(server.address);
    await mainMenu(page);
    // The page names its manifest once the first menu is drawn.
    await until(page, () => Boolean(document.querySelector('link[rel="manifest"]')), 10000, 'the manifest\'s link');
    const { installabilityErrors } = await page.session.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, [], 'Chromium\'s installability errors');
    const { errors, data } = await page.session.send('Page.getAppManifest');
    assert.deepEqual(errors, [], 'manifest errors');
    const manifest = JSON.parse(data);
    assert.ok(['standalone', 'fullscreen'].includes(manifest.display), `display ${manifest.display}`);
    assert.ok(manifest.name && manifest.short_name && manifest.start_url, 'name, short name and start URL');
    for (const colour of [manifest.background_color, manifest.theme_color]) assert.match(colour, /^#[0-9a-f]{6}$/i);
    // Each icon is the PNG of the size it claims; one of 512 is maskable.
    for (const icon of manifest.icons) {
      const { width, height } = pngSize(fs.readFileSync(path.join(site, icon.src)));
      assert.equal(`${width}x${height}`, icon.sizes, `${icon.src} is ${width} px`);
    }
    assert.ok(manifest.icons.some((i) => i.sizes === '192x192'), 'no icon of 192 px');
    assert.ok(manifest.icons.some((i) => i.sizes === '512x512' && i.purpose === 'maskable'), 'no maskable icon of 512 px');
    // An iPhone's or iPad's home screen reads the page, not the manifest:
    // its icon (opaque, 180 px, as a clear corner turns black there), the
    // whole screen for the page, and the app's title.
    const head = await page.quiet(() => ({
      icon: document.querySelector('link[rel="apple-touch-icon"]')?.getAttribute('href'),
      viewport: document.querySelector('meta[name="viewport"]').content,
      metas: Object.fromEntries([...document.querySelectorAll('meta[name^="apple-mobile-web-app"]')]
        .map((m) => [m.name, m.content])),
    }));
    assert.ok(head.icon, 'no apple-touch-icon');
    const touchIcon = fs.readFileSync(path.join(site, head.icon));
    assert.deepEqual(pngSize(touchIcon), { width: 180, height: 180 }, 'the apple-touch-icon\'s size');
    assert.equal(touchIcon[25], 2, 'the apple-touch-icon is not opaque RGB');
    assert.match(head.viewport, /viewport-fit=cover/, 'the page does not cover the whole screen');
    assert.deepEqual(head.metas, { 'apple-mobile-web-app-capable': 'yes', 'apple-mobile-web-app-title': 'Morvadel',
      'apple-mobile-web-app-status-bar-style': 'black-translucent' }, 'the home screen\'s settings');
    await assertClean(page);
  } finally {
    await page.close();
  }
});

// The notices themselves are read in every engine (game.test.mjs); here the
// page's link opens them beside the game, which goes on running.
test('the licences open in a tab of their own beside a running game', async () => {
  await withPage(desk, server.address, async (page) => {
    await mainMenu(page);
    const opened = new Promise((resolve, reject) => {
      page.context.once('targetcreated', resolve);
      setTimeout(() => reject(new Error('the licences did not open in a tab of their own')), 10000);
    });
    await page.page.click('footer a');
    const licences = await (await opened).page();
    await licences.waitForSelector('main a');
    assert.match(licences.url(), /\/licenses\/index\.html$/, 'the tab shows no licences');
    assert.equal(page.page.url(), server.address, 'the licences replaced the game');
    assert.equal(await page.quiet(() => document.getElementById('status').hidden), true, 'the game is gone');
    assert.ok(resembles(await capture(page), desktop['main-menu']), 'the game no longer shows its main menu');
    await assertClean(page);
  });
});
