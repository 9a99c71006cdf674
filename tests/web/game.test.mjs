// The browser edition as a player meets it, in whichever engine the run is
// for (Chromium, Firefox or WebKit): the page as served from 127.0.0.1 by
// web/serve.py, driven by real mouse, key and (where the engine's driver
// has it) touch input, judged from the canvas's pixels, the page's own
// state and the sound where the engine plays it, and held to the desktop
// game's screens captured in the same run; the first and offline visits
// also from Debian's nginx and Apache. What one engine alone can show
// is in a file named after it (chromium.test.mjs), run with these.
//
//   node game.test.mjs ENGINE SITE_DIR NATIVE_BUILD_DIR   (under tools/with-test-env.sh)

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {
  engineName, engine, server, served, desktop, work, nativeBuild, test, touches, desk, asEngineCan, siteFor, withPage,
  withHost, mainMenu, until, gameDrawn, workerControls, assertClean, loudestOver, heard, soundStartsWithin, failedStart,
} from './harness/suite.mjs';
import {
  W, H, areas, rest, centre, sleep, capture, digest, canvasBox, canvasPoint, click, tap, stillScreen, stillArea,
  waitForScreen, matches, differing, resembles, distance, areaDistance, penaltyShown, assertWholeGameWithTwoMistakes,
} from './harness/canvas.mjs';
import {
  root, startServer, stopServer, finishSite, keptOffline, offlineCopy, loadSizes, assertCompressed,
  changeFile, removeFile, sha256, servedHashes,
} from './harness/site.mjs';
import { devices, iPhones, layoutOf, assertLayout } from './harness/layout.mjs';
import { damaged, cutInHalf, pageFile, damagedMusic } from './harness/data.mjs';
import { assertSlowFirstVisit } from './harness/loading.mjs';
import { startRealServer, stopRealServer } from './harness/hosts.mjs';

const { picture, bottomBand, soundToggle, startButton, aboutButton, easyButton } = areas;

// On a phone: a tap where the engine has a finger, else a click.
const touchOrClick = (page, area) => (touches ? tap(page, area) : click(page, area));

test('the menus match the desktop game\'s screens pixel for pixel, the mouse lights buttons up, and Escape returns to the main menu', async () => {
  await withPage(desk, server.address, async (page) => {
    const box = await canvasBox(page);
    assert.deepEqual([box.width, box.height], [W, H], 'the canvas is not shown at 1:1');
    const menu = await mainMenu(page);
    assert.ok(matches(menu, desktop['main-menu']),
      `main menu: ${differing(menu, desktop['main-menu'])} pixels differ from the desktop's`);
    // The page made the canvas's WebGL context before the game asked for
    // one, which the browser then handed it: as the game asked for it.
    const asked = await page.quiet(() => window.__morvadel.contextsAsked);
    const kind = ({ type, alpha, depth, stencil, antialias }) => ({ type, alpha, depth, stencil, antialias });
    assert.ok(asked.length >= 2, `the canvas's WebGL context was asked for ${asked.length} times, not by the page and the game`);
    for (const later of asked.slice(1)) assert.deepEqual(kind(later), kind(asked[0]), 'the game asked for another WebGL context than the page made');
    for (const [name, button] of [['about', aboutButton], ['difficulty', startButton]]) {
      await click(page, button);
      const screen = await stillScreen(page, 5000, menu);
      assert.ok(matches(screen, desktop[name]), `${name}: ${differing(screen, desktop[name])} pixels differ from the desktop's`);
      await page.press('Escape');
      assert.ok(await waitForScreen(page, menu), `Escape on ${name} did not return to the main menu`);
    }
    // A mouse keeps its hover: the start button lights up under the pointer.
    const over = await canvasPoint(page, centre(startButton));
    await page.move(over.x, over.y);
    const lit = await stillScreen(page, 5000, menu);
    assert.ok(areaDistance(lit, desktop['main-menu'], areas.startLit) > 10, 'the start button did not light up under the mouse');
    await assertClean(page);
  });
});

test('a whole easy game with two mistakes, read from the canvas, reaches the results with 2 errors and the time played', async () => {
  await withPage(desk, server.address, async (page) => {
    const menu = await mainMenu(page);
    await click(page, startButton);
    await stillScreen(page, 5000, menu);
    await assertWholeGameWithTwoMistakes(page, { desktop, nativeBuild, work });
    await assertClean(page);
  });
});

// The first gesture of each kind on each device, under the engine's own
// rule for sound: until then the page is read only through calls that
// grant none. Touch needs an engine whose driver has a finger.
const firstGestures = [
  ['a portrait phone', 'a tap on the canvas'],
  ['a portrait phone', 'a press of the page\'s Esc'],
  ['a landscape phone', 'a tap on the canvas'],
  ['a landscape phone', 'a press of the page\'s ← NÃO'],
  ['a narrow phone', 'a press of the page\'s SIM →'],
  ['a small desktop window', 'a click'],
  ['a small desktop window', 'a key'],
];
for (const [name, gesture] of firstGestures) {
  const device = devices[name];
  test(`on ${name} everything is in view, and ${gesture} starts the music`,
    { skip: device.hasTouch && !touches && `${engineName}'s driver has no touch screen here` }, async () => {
      await withPage(device, server.address, async (page, started) => {
        await gameDrawn(page);
        const layout = await page.quiet(layoutOf);
        console.log(`  ${name}: canvas ${layout.canvas.width.toFixed(1)}x${layout.canvas.height.toFixed(1)} at `
          + `(${layout.canvas.x.toFixed(1)}, ${layout.canvas.y.toFixed(1)}), ${layout.rendering}; `
          + `first frames ${Date.now() - started} ms after navigation`);
        assertLayout(name, layout, { touch: Boolean(device.hasTouch) });
        const before = await page.quiet(() => ({
          active: navigator.userActivation ? navigator.userActivation.hasBeenActive : null,
          states: window.__morvadel.audio.map((c) => c.state),
        }));
        assert.notEqual(before.active, true, 'something granted a gesture before the player');
        assert.deepEqual(before.states, ['suspended'], 'the sound ran before any gesture');
        const silence = await loudestOver(page, 1500);
        assert.ok(silence < 0.001, `sound before any gesture (peak ${silence.toFixed(4)})`);
        const given = Date.now();
        if (gesture === 'a tap on the canvas') await tap(page, rest);
        else if (gesture === 'a click') await click(page, rest);
        else if (gesture === 'a key') await page.press('ArrowRight');
        else {
          const key = layout.keys.find((k) => k.label === gesture.replace('a press of the page\'s ', ''));
          await page.tap(key.x + key.width / 2, key.y + key.height / 2);
        }
        await until(page, () => window.__morvadel.audio[0].state === 'running', 5000, 'the sound to run');
        const peak = await heard(page, 10000);
        console.log(`  ${gesture}: music ${Date.now() - given} ms after it, at the ${engine.hearsAt} `
          + `(peak ${peak.toFixed(3)})`);
        assert.ok(peak > 0.01, 'no sound after the first gesture');
        await assertClean(page);
      });
    });
}

test('the sound plays on the menus and the sound button silences it', async () => {
  await withPage(desk, server.address, async (page) => {
    await mainMenu(page);
    assert.equal(await page.quiet(() => window.__morvadel.audio.length), 1, 'the game opened one audio output');
    await click(page, { x: 0, y: 100, w: 20, h: 20 });
    await until(page, () => window.__morvadel.audio[0].state === 'running', 5000, 'the sound to run');
    assert.ok(await heard(page, soundStartsWithin()) > 0.01, 'no sound while the music is on');
    await click(page, soundToggle);
    await sleep(300);
    const silenced = await loudestOver(page, 1500);
    assert.ok(silenced < 0.001, `sound after the sound button (peak ${silenced.toFixed(4)})`);
    await click(page, soundToggle);
    assert.ok(await heard(page, soundStartsWithin()) > 0.01, 'no sound after the sound button again');
    await assertClean(page);
  });
});

// The page's frame counts since the start, and the time.
const frameCounts = () => ({ refreshes: window.__morvadel.refreshes, drawn: window.__morvadel.drawnRefreshes,
  clears: window.__morvadel.clears, now: performance.now() });

// Until a whole second passes with no frame drawn (the music and the later
// pictures arrive after the first menu, and each may change a frame), or
// the time runs out; the counts at its end.
async function framesSettle(page, timeout = 15000) {
  const deadline = Date.now() + timeout;
  let last = await page.quiet(frameCounts);
  for (;;) {
    await sleep(1000);
    const now = await page.quiet(frameCounts);
    if (now.clears === last.clears && now.refreshes - last.refreshes >= 10) return now;
    if (Date.now() > deadline) return now;
    last = now;
  }
}

// A screen that does not change is drawn once: the canvas keeps it. Seeing
// a change needs no frame tick of its own: the pointer still lights a
// button, and leaving it puts the plain one back.
test('idle on the main menu, the page draws no frame, and the pointer still lights a button', async () => {
  await withPage(desk, server.address, async (page) => {
    const menu = await mainMenu(page);
    const start = await framesSettle(page);
    let end = start;
    while (end.refreshes - start.refreshes < 90 && end.now - start.now < 12000) {
      await sleep(500);
      end = await page.quiet(frameCounts);
    }
    const refreshes = end.refreshes - start.refreshes;
    const clears = end.clears - start.clears;
    console.log(`  ${refreshes} refreshes in ${((end.now - start.now) / 1000).toFixed(1)} s, ${clears} frames drawn`);
    assert.ok(refreshes >= 40, `the browser offered only ${refreshes} refreshes`);
    assert.equal(clears, 0, `${clears} frames drawn on an unchanged main menu`);
    const over = await canvasPoint(page, centre(startButton));
    await page.move(over.x, over.y);
    const lit = await stillScreen(page, 5000, menu);
    assert.ok(areaDistance(lit, desktop['main-menu'], areas.startLit) > 10, 'the start button did not light up under the mouse');
    const away = await canvasPoint(page, centre(rest));
    await page.move(away.x, away.y);
    assert.ok(await waitForScreen(page, menu), 'the start button stayed lit with the pointer gone');
    await assertClean(page);
  });
});

// While the screen changes on every refresh (here the start button, lit and
// put out by the pointer, which the page itself moves on and off it on each
// animation frame), a frame comes on most refreshes and never more than one
// on any: the browser paces the frames. A loop that drew only on the clock's
// tick would fall far below half.
test('while the pointer moves on and off a button, the game draws a frame on most refreshes and at most one on each', async () => {
  await withPage(desk, server.address, async (page) => {
    await mainMenu(page);
    await framesSettle(page);
    const seen = await page.quiet((on, off) => new Promise((resolve) => {
      const canvas = document.getElementById('canvas');
      const box = canvas.getBoundingClientRect();
      const k = box.width / 384;
      const counts = () => ({ refreshes: window.__morvadel.refreshes, drawn: window.__morvadel.drawnRefreshes,
        clears: window.__morvadel.clears, now: performance.now() });
      const start = counts();
      let step = 0;
      const move = () => {
        step += 1;
        const at = step % 2 ? on : off;
        canvas.dispatchEvent(new MouseEvent('mousemove', { clientX: box.left + at.x * k, clientY: box.top + at.y * k,
          bubbles: true, view: window }));
        const now = counts();
        if (now.now - start.now < 3000) requestAnimationFrame(move);
        else resolve({ start, end: now });
      };
      requestAnimationFrame(move);
    }), centre(startButton), centre(rest));
    const refreshes = seen.end.refreshes - seen.start.refreshes;
    const drawn = seen.end.drawn - seen.start.drawn;
    const clears = seen.end.clears - seen.start.clears;
    const seconds = (seen.end.now - seen.start.now) / 1000;
    console.log(`  ${(refreshes / seconds).toFixed(1)} refreshes, ${(drawn / seconds).toFixed(1)} with a frame and `
      + `${(clears / seconds).toFixed(1)} clears a second`);
    // Enough refreshes for the share to mean something, on a loaded machine.
    assert.ok(refreshes >= 40, `the browser offered only ${refreshes} refreshes in ${seconds.toFixed(1)} s`);
    assert.ok(drawn >= 0.5 * refreshes, `only ${drawn} of ${refreshes} refreshes had a frame drawn`);
    // One clear may fall on either side of each end of the window.
    assert.ok(clears <= refreshes + 2, `${clears} frames drawn for ${refreshes} refreshes`);
    await assertClean(page);
  });
});

// A phone's screen in this engine: touch where its driver has a finger (the
// page then shows its keys), else the mouse and the keyboard.
for (const name of ['a portrait phone', 'a landscape phone']) {
  test(`on ${name} everything is in view, and the canvas and the page's Esc answer`, async () => {
    await withPage(asEngineCan(devices[name]), server.address, async (page) => {
      const menu = await mainMenu(page);
      const layout = await page.quiet(layoutOf);
      console.log(`  ${name}: canvas ${layout.canvas.width.toFixed(1)}x${layout.canvas.height.toFixed(1)} at `
        + `(${layout.canvas.x.toFixed(1)}, ${layout.canvas.y.toFixed(1)}) in ${layout.viewport.width}x`
        + `${layout.viewport.height}, ${layout.rendering}, keys ${layout.keys ? 'shown' : 'hidden'}`);
      assertLayout(name, layout, { touch: touches });
      await touchOrClick(page, aboutButton);
      const about = await stillScreen(page, 5000, menu);
      assert.ok(resembles(about, desktop.about), `the about screen did not open (${distance(about, desktop.about).toFixed(1)} `
        + `from it, ${distance(about, menu).toFixed(1)} from the menu)`);
      if (touches) {
        const key = layout.keys.find((k) => k.label === 'Esc');
        await page.tap(key.x + key.width / 2, key.y + key.height / 2);
      } else await page.press('Escape');
      assert.ok(await waitForScreen(page, menu), 'Esc did not return to the main menu');
      await assertClean(page);
    });
  });
}

// Where the page's canvas, keys and link are, shown or not.
const boxes = () => [document.getElementById('canvas'), ...document.querySelectorAll('#touch-keys button, footer a')]
  .map((element) => {
    const r = element.getBoundingClientRect();
    return [element.id || element.dataset.key || 'link', ...[r.x, r.y, r.width, r.height].map((v) => Math.round(v * 4) / 4)];
  });

// What the browser paints before any script has run is the page's final
// layout: the canvas's size and the page's keys come from the style sheet,
// so nothing moves when the scripts arrive, nor when they put the page's
// words in the browser's language.
for (const name of ['a portrait phone', 'a landscape phone', 'a small desktop window']) {
  test(`on ${name} the page's first paint, before its scripts, already has the layout the game runs in`, async () => {
    const device = asEngineCan(devices[name]);
    const running = await withPage(device, server.address, async (page) => {
      await mainMenu(page);
      return page.quiet(boxes);
    });
    const noScript = (dest) => ['page.js', 'morvadel.js'].forEach((file) => fs.writeFileSync(path.join(dest, file), ''));
    await withHost(path.join(work, `first-paint-${name.replace(/ /g, '-')}`), { change: noScript }, async (host) => {
      await withPage(device, host.address, async (page) => {
        const painted = await page.quiet(boxes);
        assert.deepEqual(painted, running, 'the layout changes once the scripts run');
      });
    });
  });
}

// The keyboard leaves the canvas and comes back: Tab goes on to the page's
// keys (where it shows them) and its link, Shift+Tab back, each control
// ringed as focus reaches it from the keyboard; the game's own keys still
// reach it once the canvas has the focus again.
for (const name of ['a small desktop window', 'a portrait phone']) {
  test(`on ${name} Tab and Shift+Tab move between the canvas and the page's controls, and Escape still reaches the game`,
    { skip: devices[name].hasTouch && !touches && `${engineName}'s driver has no touch screen here, so the page shows no keys` },
    async () => {
      await withPage(devices[name], server.address, async (page) => {
        const menu = await mainMenu(page);
        const focused = () => page.quiet(() => {
          const element = document.activeElement;
          const style = getComputedStyle(element);
          return { label: element.id || element.textContent, keyboard: element.matches(':focus-visible'),
            ring: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2 };
        });
        await touchOrClick(page, startButton);
        await stillScreen(page, 5000, menu);
        assert.deepEqual(await focused(), { label: 'canvas', keyboard: false, ring: false }, 'the canvas after a press');
        const controls = [...(devices[name].hasTouch ? ['Esc', '← NÃO', 'SIM →'] : []),
          await page.quiet(() => document.querySelector('footer a').textContent)];
        const order = [];
        for (let i = 0; i < controls.length; i += 1) {
          await page.press('Tab');
          order.push(await focused());
        }
        for (let i = 0; i < controls.length; i += 1) {
          await page.press('Shift+Tab');
          order.push(await focused());
        }
        const expected = [...controls, ...controls.slice(0, -1).reverse(), 'canvas']
          .map((label) => ({ label, keyboard: true, ring: true }));
        assert.deepEqual(order, expected, 'where Tab and Shift+Tab took the focus');
        await page.press('Escape');
        assert.ok(await waitForScreen(page, menu), 'Escape on the canvas did not return to the main menu');
        await assertClean(page);
      });
    });
}

test('the page describes itself to search engines in Portuguese and in English', async () => {
  await withPage(desk, server.address, async (page) => {
    const descriptions = await page.quiet(() => Object.fromEntries([...document.querySelectorAll('meta[name="description"]')]
      .map((meta) => [meta.lang, meta.content])));
    assert.deepEqual(Object.keys(descriptions).sort(), ['en', 'pt'], 'the descriptions\' languages');
    assert.match(descriptions.pt, /Morvadel.*memória/);
    assert.match(descriptions.en, /Morvadel.*memory/);
  });
});

// A notched iPhone, in the browser and on the home screen (standalone, the
// page under the status bar): the engine reports the insets through
// env(safe-area-inset-*) as Safari does where it can (Chromium), else the
// test stands in for them; the canvas and the page's keys keep out of them
// in both orientations, and the game still answers.
for (const [name, { device, insets }] of Object.entries(iPhones)) {
  test(`on ${name}, with its safe area, the canvas and the page's keys stay inside it`, async () => {
    await withPage(asEngineCan(device), server.address, async (page) => {
      await mainMenu(page);
      await page.safeArea(insets);
      await until(page, (i) => {
        const main = document.querySelector('main').getBoundingClientRect();
        return Math.abs(main.y - i.top) < 0.5 && Math.abs(main.x - i.left) < 0.5
          && Math.abs(window.innerHeight - main.bottom - i.bottom) < 0.5;
      }, 5000, 'the page to take the safe area', insets);
      await page.quiet(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const layout = await page.quiet(layoutOf);
      console.log(`  ${name}: safe area ${JSON.stringify(layout.main)}, canvas ${layout.canvas.width.toFixed(1)}x`
        + `${layout.canvas.height.toFixed(1)} at (${layout.canvas.x.toFixed(1)}, ${layout.canvas.y.toFixed(1)})`);
      assertLayout(name, layout, { touch: touches, insets });
      const menu = await capture(page);
      assert.ok(resembles(menu, desktop['main-menu']), 'the main menu is not what the canvas shows');
      await touchOrClick(page, startButton);
      assert.ok(resembles(await stillScreen(page, 5000, menu), desktop.difficulty),
        'the start button did not open the difficulty selection');
      await assertClean(page);
    });
  });
}

test('on a phone the page\'s keys answer and go back, as the keyboard does',
  { skip: !touches && `${engineName}'s driver has no touch screen here, so the page shows no keys` }, async () => {
    await withPage(devices['a narrow phone'], server.address, async (page) => {
      const menu = await mainMenu(page);
      await tap(page, startButton);
      await stillScreen(page, 5000, menu);
      const menuBand = await digest(page, bottomBand);
      await tap(page, easyButton);
      // A game runs: the first picture alone over an empty band, then the question.
      let deadline = Date.now() + 5000;
      let openingBand = menuBand;
      while (openingBand === menuBand && Date.now() < deadline) openingBand = await stillArea(page, bottomBand);
      assert.notEqual(openingBand, menuBand, 'no game started');
      deadline = Date.now() + 8000;
      while ((await digest(page, bottomBand)) === openingBand && Date.now() < deadline) await sleep(20);
      assert.notEqual(await digest(page, bottomBand), openingBand, 'no question came');
      await sleep(300);
      const layout = await page.quiet(layoutOf);
      const button = async (label) => {
        const key = layout.keys.find((k) => k.label === label);
        await page.tap(key.x + key.width / 2, key.y + key.height / 2);
        await sleep(400);
        await stillArea(page, picture);
      };
      // The page's "SIM →" says "same", which most new cards are not: within a
      // few answers one is judged wrong and "+5s" shows; "← NÃO" then answers
      // right for most cards, and the mark leaves.
      let marked = false;
      for (let i = 0; i < 8 && !marked; i += 1) {
        await button('SIM →');
        marked = await penaltyShown(page);
      }
      assert.ok(marked, 'no answer by the page\'s SIM → was judged wrong');
      let cleared = false;
      for (let i = 0; i < 8 && !cleared; i += 1) {
        await button('← NÃO');
        cleared = !(await penaltyShown(page));
      }
      assert.ok(cleared, 'no answer by the page\'s ← NÃO was judged right');
      await button('Esc');
      assert.ok(await waitForScreen(page, menu), 'the page\'s Esc did not return to the main menu');
      await assertClean(page);
    });
  });

test('after one visit from a sub-path of the host, the game starts and plays with the host gone', async () => {
  const dir = path.join(work, 'offline');
  siteFor(path.join(dir, 'games/morvadel'));
  let host = await startServer(dir);
  const url = `${host.address}games/morvadel/`;
  try {
    await withPage(desk, url, async (page, started) => {
      await mainMenu(page);
      const first = Date.now() - started;
      await workerControls(page);
      const copy = await page.quiet(offlineCopy);
      assert.equal(copy.scope, url, 'the worker\'s scope');
      assert.equal(copy.names.length, 1, `caches ${copy.names}`);
      const expected = keptOffline(path.join(dir, 'games/morvadel'));
      assert.deepEqual(copy.files, expected, 'the worker keeps other files than the site\'s');
      await assertClean(page, host.address);
      // A repeat visit, served by the worker.
      const again = Date.now();
      await page.reload();
      await mainMenu(page);
      const bytes = expected.reduce((sum, name) => sum + fs.statSync(path.join(dir, 'games/morvadel', name)).size, 0);
      console.log(`  first visit ${first} ms to the main menu, repeat visit ${Date.now() - again} ms; `
        + `the worker keeps ${expected.length} files, ${bytes} B`);
      stopServer(host);
      host = null;
      await page.reload();
      const menu = await mainMenu(page);
      assert.ok(matches(menu, desktop['main-menu']), 'offline, the page did not show the main menu');
      await click(page, startButton);
      const difficulty = await stillScreen(page, 5000, menu);
      assert.ok(matches(difficulty, desktop.difficulty), 'offline, the start button did not lead on');
      await assertClean(page, url);
    });
  } finally {
    stopServer(host);
  }
});

// The site as Debian's own web servers serve it, each with its file from
// web/hosting/ included as it is: what every player's first and offline
// visits need, on each.
const realHosts = [
  ['nginx', 'at the host\'s root', {}],
  ['Apache', 'at the host\'s root, from its VirtualHost', {}],
  ['Apache', 'under a sub-path, from an .htaccess', { under: 'games/morvadel/', htaccess: true }],
];
for (const [name, where, options] of realHosts) {
  test(`from Debian's ${name} ${where}, the main menu, the worker in control, and the game offline after one visit`, async () => {
    let host = await startRealServer(name.toLowerCase(), served, options);
    const origin = host.address;
    try {
      await withPage(desk, host.url, async (page) => {
        const menu = await mainMenu(page);
        assert.ok(matches(menu, desktop['main-menu']), `main menu: ${differing(menu, desktop['main-menu'])} pixels differ`);
        assertCompressed(await page.quiet(loadSizes));
        await workerControls(page);
        const copy = await page.quiet(offlineCopy);
        assert.equal(copy.scope, host.url, 'the worker\'s scope');
        assert.deepEqual(copy.files, keptOffline(served), 'the worker keeps other files than the site\'s');
        await assertClean(page, origin);
        await stopRealServer(host);
        host = null;
        await page.reload();
        const offline = await mainMenu(page);
        assert.ok(matches(offline, desktop['main-menu']), 'offline, the page did not show the main menu');
        await assertClean(page, origin);
      });
    } finally {
      await stopRealServer(host);
    }
  });
}

test('a new build served over the first is what the page runs after a reload, whole, and the old copy goes', async () => {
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
      await until(page, () => window.morvadelTestBuild === 'next', 30000, 'the page to run the new build');
      await mainMenu(page);
      const now = await page.quiet(offlineCopy);
      assert.equal(now.names.length, 1, `caches ${now.names}`);
      assert.notEqual(now.names[0], first.names[0], 'the new build kept the old cache');
      const build = /const build = '([0-9a-f]+)'/.exec(fs.readFileSync(path.join(next, 'sw.js'), 'utf8'))[1];
      assert.ok(now.names[0].endsWith(build), `the cache ${now.names[0]} is not the new build's`);
      // Every file the page runs comes from the new build.
      const files = ['morvadel.js', 'morvadel.wasm', 'page.js'];
      assert.deepEqual(await page.quiet(servedHashes, files),
        files.map((name) => sha256(fs.readFileSync(path.join(next, name)))), 'the page is served files of another build');
      await assertClean(page, host.address);
    });
  } finally {
    stopServer(host);
  }
});

// A failed start on a phone where the engine can be one, from HOST.
const failedStartFrom = (host, consoleMessage) => withPage(asEngineCan(devices['a narrow phone']), host.address,
  (page, started) => failedStart(page, started, consoleMessage));

// The browser's preferred languages, as a page reads them.
const preferring = (languages) => new Function(
  `Object.defineProperty(navigator, 'languages', { get: () => ${JSON.stringify(languages)} });`);

// Everything that can end start-up, each with the sentence the player reads
// (in English, which the browser is made to prefer) and the message on the
// console. A file lost on the way, which only Chromium's driver can break
// off, is in chromium.test.mjs.
const cutShort = (body) => {
  const b = Buffer.from(body);
  b.fill(0, b.length - 8192);
  return b;
};
// The music by the one rule of both editions: the desktop's tests' files,
// each refused one a failed start here.
const music = pageFile('sounds/sound.ogg');
const musicTable = damagedMusic(nativeBuild, path.join(work, 'damaged-music'));
const withMusic = (bytes) => changeFile(music, () => bytes);
const failures = [
  ['a damaged picture, which comes after the main menu',
    { change: changeFile(pageFile('images/system/insaneFocus.png'), damaged) },
    /picture of the game is missing or damaged/, /^failed to load insaneFocus image$/],
  ['a picture of the main menu cut short', { change: changeFile(pageFile('images/system/logo.png'), cutShort) },
    /picture of the game is missing or damaged/, /^failed to load logo image$/],
  ['a damaged font', { change: changeFile(pageFile('fonts/badabb.ttf'), damaged) },
    /font could not be read/, /^failed to initialize the ttf font!$/],
  ['a font cut to half its length', { change: changeFile(pageFile('fonts/badabb.ttf'), cutInHalf) },
    /font could not be read/, /^failed to initialize the ttf font!$/],
  ...musicTable.filter((row) => !row.plays).map(({ name, bytes }) => [`music ${name}`, { change: withMusic(bytes) },
    /music could not be read/, /^failed to load audio clip sample!$/]),
  ['a picture the host does not have', { change: removeFile(pageFile('images/system/background.png')) },
    /picture of the game is missing or damaged/, /^failed to load background image$/],
  ['a truncated program', { change: changeFile('morvadel.wasm', cutInHalf) },
    /program file \(morvadel\.wasm\) is missing or damaged/, /wasm/i],
  ['a missing program script', { change: removeFile('morvadel.js') },
    /program file \(morvadel\.js\) could not be loaded/, /morvadel\.js/],
  ['a browser without WebGL', {
    prepare: () => {
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
        return /webgl/.test(type) ? null : getContext.call(this, type, ...rest);
      };
    },
  }, /could not give it WebGL/, /^Morvadel could not start: /],
  ['a browser without WebAssembly', { prepare: () => { delete window.WebAssembly; } },
    /cannot run WebAssembly/, /wasm/i],
];
failures.forEach(([name, { change, prepare }, sentence, consoleMessage], i) => {
  test(`${name}: the page says so in a plain paragraph, and the console has the details`, async () => {
    await withHost(path.join(work, `failure-${i}`), { change, prepare: [preferring(['en-US']), prepare].filter(Boolean) },
      async (host) => {
        const seen = await failedStartFrom(host, consoleMessage);
        assert.match(seen.said, sentence);
        assert.ok(seen.console.some((line) => consoleMessage.test(line)),
          `no ${consoleMessage} on the console: ${JSON.stringify(seen.console)}`);
      });
  });
});

// The page's own words follow the browser's preferred languages: the
// game's Portuguese, or English where English comes first; the page's keys
// keep the game's words.
const languages = [
  [['pt-BR', 'en-US'], 'pt', /^O Morvadel não pôde começar\. Uma imagem do jogo está ausente ou danificada/, 'Licenças'],
  [['de-DE', 'en-GB', 'pt'], 'en', /^Morvadel could not start\. A picture of the game is missing or damaged/, 'Licences'],
  [['fr-FR'], 'pt', /^O Morvadel não pôde começar\./, 'Licenças'],
];
const damagedLogo = changeFile(pageFile('images/system/logo.png'), damaged);
languages.forEach(([preferred, lang, sentence, link], i) => {
  test(`a browser preferring ${preferred.join(', ')} reads the page in ${lang}`, async () => {
    await withHost(path.join(work, `language-${i}`), { change: damagedLogo, prepare: preferring(preferred) },
      async (host) => {
        const seen = await failedStartFrom(host);
        assert.match(seen.said, sentence);
        assert.deepEqual({ lang: seen.lang, link: seen.link, keys: seen.keys },
          { lang, link, keys: ['Esc', '← NÃO', 'SIM →'] });
      });
  });
});

test('with the languages the engine itself prefers, the page says it in the language it declares', async () => {
  await withHost(path.join(work, 'language-own'), { change: damagedLogo }, async (host) => {
    const seen = await failedStartFrom(host);
    console.log(`  preferring ${seen.preferred}, the page says (${seen.lang}): ${seen.said}`);
    assert.match(seen.said, seen.lang === 'en' ? /^Morvadel could not start\. A picture of the game is missing or damaged/
      : /^O Morvadel não pôde começar\. Uma imagem do jogo está ausente ou danificada/);
  });
});

test('on a slow first visit the progress bar moves as the bytes arrive, and a press waits for the pictures', async () => {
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

// The page's picture of the main menu, in the canvas's place until the game
// draws, with the program held back in the page (its compilation waits for
// the test: a file held back by the host would hold back the page's load,
// which a driver's navigation waits for): it is the game's first frame,
// pixel for pixel, and gives way to it; the first press on it, a click or a
// tap, is kept and acts once the game runs. (A press before the page's own
// script has come is kept by first-press.js.)
const programHeld = () => {
  let release;
  const released = new Promise((resolve) => { release = resolve; });
  window.__releaseProgram = release;
  // Read whole at once, so that the download ends and the page loads.
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = (...args) => released.then(() => instantiate.apply(WebAssembly, args));
  WebAssembly.instantiateStreaming = (source, imports) => Promise.resolve(source)
    .then((response) => response.arrayBuffer()).then((bytes) => WebAssembly.instantiate(bytes, imports));
};
const onThePicture = [
  ['no press', desk, null],
  ['a click on "Jogar"', desk, click],
  ['a tap on "Jogar"', devices['a narrow phone'], tap],
];
onThePicture.forEach(([name, device, press], i) => {
  test(`before the program has come, the page shows the main menu as the game draws it, and ${name} `
    + `${press ? 'on it acts once the game runs' : 'gives way to the game\'s frame'}`,
  { skip: (device.hasTouch && !touches && `${engineName}'s driver has no touch screen here`)
      || (engineName === 'webkit' && 'WebKit\'s driver takes no screenshot while the program is held back') },
  async () => {
    await withHost(path.join(work, `menu-picture-${i}`), { prepare: programHeld }, async (host) => {
      await withPage(device, host.address, async (page) => {
        await until(page, () => {
          const p = document.getElementById('menu-picture');
          return p.complete && p.naturalWidth > 0;
        }, 20000, 'the picture of the main menu');
        const shown = await stillScreen(page, 10000);
        // Shown at 1:1 it is pixel-equal; scaled to a phone, the browser
        // smooths it as it smooths the canvas.
        const same = device === desk ? matches : resembles;
        assert.ok(same(shown, desktop['main-menu']), `the picture: ${differing(shown, desktop['main-menu'])} pixels `
          + `differ from the desktop's main menu (${distance(shown, desktop['main-menu']).toFixed(1)} apart)`);
        assert.equal(await page.quiet(() => window.__morvadel.clears), 0, 'the game drew before its program was let through');
        if (press) {
          await press(page, startButton);
          assert.equal(await page.quiet(() => document.getElementById('stage').classList.contains('waiting')), true,
            'the page did not show the press was taken');
        }
        await page.quiet(() => window.__releaseProgram());
        await until(page, () => document.getElementById('menu-picture').hidden, 30000, 'the game to take the picture\'s place');
        if (!press) {
          const game = await stillScreen(page, 10000);
          assert.ok(matches(game, shown), `the game's first frame: ${differing(game, shown)} pixels differ from the picture`);
        } else {
          let next = await stillScreen(page, 10000);
          for (const deadline = Date.now() + 10000; !same(next, desktop.difficulty) && Date.now() < deadline;) {
            await sleep(100);
            next = await stillScreen(page, 10000);
          }
          assert.ok(same(next, desktop.difficulty), 'the press on the picture did not act');
        }
        await assertClean(page, host.address);
      });
    });
  });
});

// The music held back by the host: a press made as the menu shows still
// reaches the difficulty selection, whole, before the music comes, and what
// comes then keeps its promise: the music as built and each of the table's
// that plays, plays; one with a damaged page, or missing, ends the game with
// its line and the page's sentence.
const musicEnds = { sentence: /music could not be read/, line: /^failed to load audio clip sample!$/ };
const lateMusic = [
  ['the music as built', {}, null],
  ...musicTable.filter((row) => row.plays).map(({ name, bytes }) => [`music ${name}`, { change: withMusic(bytes) }, null]),
  ['music PageChecksumBroken', { change: withMusic(musicTable.find((row) => row.name === 'PageChecksumBroken').bytes) },
    musicEnds],
  ['music the host does not have', { change: removeFile(music) }, musicEnds],
];
lateMusic.forEach(([name, { change }, ends], i) => {
  test(`a press while the music is still coming reaches the difficulty selection, and then ${name} `
    + `${ends ? 'ends the game as it says' : 'plays'}`, async () => {
    await withHost(path.join(work, `late-music-${i}`), { change, prepare: preferring(['en-US']), hold: /sound\.ogg$/ },
      async (host) => {
        await withPage(desk, host.address, async (page, started) => {
          const menu = await mainMenu(page);
          await click(page, startButton);
          const difficulty = await stillScreen(page, 10000, menu);
          assert.ok(matches(difficulty, desktop.difficulty),
            `${differing(difficulty, desktop.difficulty)} pixels differ from the difficulty selection`);
          // Asked for last of all: the page may not have asked yet.
          for (const deadline = Date.now() + 10000; host.held() < 1 && Date.now() < deadline;) await sleep(50);
          assert.equal(host.held(), 1, 'the page never asked for the music');
          host.release();
          if (!ends) {
            assert.ok(await heard(page, 15000) > 0.01, 'no music once it came');
            assert.ok(matches(await capture(page), desktop.difficulty), 'the music took the difficulty selection away');
            await assertClean(page, host.address);
            return;
          }
          const seen = await failedStart(page, started, ends.line);
          assert.match(seen.said, ends.sentence);
          assert.ok(seen.console.some((line) => ends.line.test(line)), `no ${ends.line} on the console: ${JSON.stringify(seen.console)}`);
        });
      });
  });
});

// A press that waits for the pictures of the screen it leads to: the page
// shows it was taken, the canvas keeps the main menu, and the difficulty
// selection comes whole once they have.
test('a press waiting for the difficulty selection\'s pictures shows that it was taken, and acts once they come', async () => {
  await withHost(path.join(work, 'late-picture'), { hold: /selectDifficulty\.png$/ }, async (host) => {
    await withPage(desk, host.address, async (page) => {
      const menu = await mainMenu(page);
      const busy = () => page.quiet(() => ({ ring: document.getElementById('stage').classList.contains('waiting'),
        busy: document.getElementById('canvas').getAttribute('aria-busy') }));
      assert.deepEqual(await busy(), { ring: false, busy: null }, 'the page showed a wait before any press');
      await click(page, startButton);
      await until(page, () => document.getElementById('stage').classList.contains('waiting'), 5000, 'the page to show the press waits');
      assert.deepEqual(await busy(), { ring: true, busy: 'true' }, 'the wait is not told to assistive technology');
      await sleep(500);
      const waiting = await capture(page);
      assert.ok(matches(waiting, desktop['main-menu'], [areas.startLit]),
        `while the press waited, ${differing(waiting, desktop['main-menu'], [areas.startLit])} pixels of the main menu changed`);
      assert.equal(host.held(), 1, 'the picture was not held back');
      host.release();
      assert.ok(await waitForScreen(page, desktop.difficulty, 10000), 'the press did not act once the pictures came');
      assert.deepEqual(await busy(), { ring: false, busy: 'false' }, 'the page still shows a wait');
      await assertClean(page, host.address);
    });
  });
});

// Safari before 18.4 decodes no Ogg Vorbis: the game plays there, without
// its music, and says why on the console.
test('a browser that cannot decode the music plays the game without it', async () => {
  const noVorbis = () => {
    const canPlayType = HTMLMediaElement.prototype.canPlayType;
    HTMLMediaElement.prototype.canPlayType = function (type) {
      return /ogg/.test(type) ? '' : canPlayType.call(this, type);
    };
  };
  await withHost(path.join(work, 'no-vorbis'), { prepare: noVorbis }, async (host) => {
    await withPage(desk, host.address, async (page) => {
      const menu = await mainMenu(page);
      const lines = () => page.quiet(() => window.__morvadel.console);
      const deadline = Date.now() + 10000;
      while (!(await lines()).some((line) => /plays without its music/.test(line)) && Date.now() < deadline) await sleep(50);
      assert.ok((await lines()).some((line) => /plays without its music: .*sound\.ogg/.test(line)),
        `no word on the console: ${JSON.stringify(await lines())}`);
      await click(page, { x: 0, y: 100, w: 20, h: 20 });
      await click(page, startButton);
      assert.ok(matches(await stillScreen(page, 5000, menu), desktop.difficulty), 'the game did not go on');
      assert.ok(await loudestOver(page, 1000) < 0.001, 'sound from a browser that decodes none');
      await assertClean(page, host.address);
    });
  });
});

test('a host that compresses sends the program, its script and the page compressed', async () => {
  await withPage(desk, server.address, async (page) => {
    await mainMenu(page);
    assertCompressed(await page.quiet(loadSizes));
    await assertClean(page);
  });
});

// The headers the test host sends with URL.
const headersOf = (url) => new Promise((resolve, reject) => {
  http.get(url, (response) => {
    response.resume();
    resolve(response.headers);
  }).on('error', reject);
});

test('the licences page lists every notice the page carries, each reading correctly from a host that names no charset', async () => {
  const index = `${server.address}licenses/index.html`;
  await withPage(desk, index, async (page) => {
    // The notices are the site's own pages; the contact address is no notice.
    const links = await page.quiet(() => [...document.querySelectorAll('main a')]
      .filter((a) => a.origin === location.origin).map((a) => a.href));
    // Every notice tools/deps/ lists for the page, and no other.
    const notices = execFileSync('bash', [path.join(root, 'tools/deps/notices.sh'), 'web'], { encoding: 'utf8' })
      .trim().split('\n').map((row) => `${row.split('\t')[0]}.html`);
    assert.deepEqual(links.map((link) => path.basename(new URL(link).pathname)).sort(), notices.sort(), 'the notices');
    // Each link a target a finger can hit: at least 24 px each way.
    const small = await page.quiet(() => [...document.querySelectorAll('a')].map((a) => {
      const r = a.getBoundingClientRect();
      return { link: a.textContent, width: r.width, height: r.height };
    }).filter((box) => box.width < 24 || box.height < 24));
    assert.deepEqual(small, [], 'links smaller than 24 px');
    const texts = {};
    for (const link of links) {
      assert.doesNotMatch((await headersOf(link))['content-type'], /charset/, 'the test host names a charset');
      await page.goto(link);
      const read = await page.quiet(() => ({ charset: document.characterSet,
        text: document.querySelector('pre').textContent }));
      assert.equal(read.charset, 'UTF-8', link);
      assert.doesNotMatch(read.text, /Ã|Â/, `${link} reads as mojibake`);
      texts[link] = read.text;
    }
    const gpl = links.find((link) => /GPL/.test(link));
    assert.equal(texts[gpl], fs.readFileSync(path.join(root, 'LICENSES/GPL-3.0-or-later.txt'), 'utf8'), 'the GPL\'s text');
    assert.ok(Object.values(texts).some((text) => /©/.test(text)), 'no notice with "©" to read');
  });
});

// What Chromium alone can show, on the same set-up and in the same run.
if (engineName === 'chromium') await import('./chromium.test.mjs');
