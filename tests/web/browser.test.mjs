// The browser edition in a real headless Chromium: the page as served from
// 127.0.0.1, real key, mouse and touch events, judged from the canvas's
// pixels and the page's audio output, and held to the desktop game's own
// screens captured in the same run. Chromium emulates phones, so the
// phones' tests are most thorough here; engines.test.mjs holds Firefox and
// WebKit to the same game. Every test's name starts with "[chromium]".
//
//   node browser.test.mjs SITE_DIR NATIVE_BUILD_DIR   (under tools/with-test-env.sh)

import { test as nodeTest, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, chromiumView } from './harness/engines.mjs';
import {
  W, areas, rest, centre, sleep, boxOf, capture, digest, differing, matches, resembles,
  stillScreen, waitForScreen, stillArea, canvasPoint, click, penaltyShown, assertWholeGameWithTwoMistakes,
} from './harness/canvas.mjs';
import { startServer, stopServer, finishSite, watchScript, keptOffline, offlineCopy, loadSizes, assertCompressed,
} from './harness/site.mjs';
import { assertSlowFirstVisit } from './harness/loading.mjs';
import { devices, iPhones, layoutOf, assertLayout } from './harness/layout.mjs';
import { damaged, cutInHalf, pageFile } from './harness/data.mjs';

const test = (name, body) => nodeTest(`[chromium] ${name}`, body);

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const site = path.resolve(process.argv[2] || path.join(root, 'build-web/site'));
const nativeBuild = path.resolve(process.argv[3] || path.join(root, 'build'));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'morvadel-web-test-'));

const { picture, bottomBand, soundToggle, startButton, aboutButton, easyButton } = areas;

let server;
let address;
let browser;
let desktop;
// Every page's own DevTools session: what the tests read of a page goes
// through it, since puppeteer's page.evaluate, page.$ and boundingBox count
// as a user gesture and would unlock the sound by themselves.
const sessions = new WeakMap();
// Every page as the harness's pages are, for its canvas helpers.
const views = new WeakMap();
const view = (page) => views.get(page);

function readRgba(file) {
  return new Uint8Array(fs.readFileSync(file));
}

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no site in ${site}: run tools/web.sh first`);
  server = await startServer(site);
  address = server.address;
  const captures = path.join(work, 'desktop');
  fs.mkdirSync(captures);
  execFileSync(path.join(nativeBuild, 'web_reference'), ['screens', captures], { stdio: 'inherit', cwd: nativeBuild });
  desktop = Object.fromEntries(['main-menu', 'difficulty', 'about', 'results']
    .map((name) => [name, readRgba(path.join(captures, `${name}.rgba`))]));
  browser = await launchChromium(path.join(work, 'profile'), ['--autoplay-policy=document-user-activation-required']);
  console.log(`# engine: chromium, ${await browser.version()}`);
});

after(async () => {
  if (browser) await browser.close();
  stopServer(server);
  fs.rmSync(work, { recursive: true, force: true });
});

// Watches what the page does: GL draws per refresh, and every sound that
// reaches the speakers (harness/watch.js).
const watchPage = fs.readFileSync(watchScript, 'utf8');

const desk = { width: 800, height: 700, deviceScaleFactor: 1 };

// Opens the page in a browser context of its own, runs BODY with it, and
// closes the context (and so its pages) whatever happens.
async function withPage(options, body) {
  const context = await browser.createBrowserContext();
  try {
    return await body(await openPage(context, options));
  } finally {
    await context.close().catch(() => {});
  }
}

async function openPage(context, { viewport = desk, intercept, prepare, url = address } = {}) {
  const page = await context.newPage();
  const seen = { errors: [], consoleErrors: [], console: [], requests: [] };
  page.on('pageerror', (error) => seen.errors.push(String(error)));
  page.on('console', (message) => {
    seen.console.push(message.text());
    if (message.type() === 'error') seen.consoleErrors.push(message.text());
  });
  page.on('request', (request) => seen.requests.push(request.url()));
  const session = await page.createCDPSession();
  sessions.set(page, session);
  views.set(page, chromiumView(context, page, session));
  await page.setViewport(viewport);
  await page.evaluateOnNewDocument(watchPage);
  if (prepare) await page.evaluateOnNewDocument(prepare);
  if (intercept) {
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (!intercept(request)) request.continue();
    });
  }
  const started = Date.now();
  await page.goto(url, { waitUntil: 'load' });
  return { page, seen, context, started };
}

// Runs FN(...ARGS) in the page as the DevTools protocol does by default:
// without a user gesture.
async function quiet(page, fn, ...args) {
  const { result, exceptionDetails } = await sessions.get(page).send('Runtime.evaluate', {
    expression: `(${fn})(...${JSON.stringify(args)})`, returnByValue: true, awaitPromise: true, userGesture: false,
  });
  if (exceptionDetails) throw new Error(`in the page: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
  return result.value;
}

async function until(page, fn, timeout, what, ...args) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await quiet(page, fn, ...args).catch(() => undefined);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

const mainMenu = (view) => stillScreen(view, 20000);

async function loudness(page) {
  return quiet(page, () => {
    let peak = 0;
    for (const analyser of window.__morvadel.analysers) {
      const samples = new Float32Array(analyser.fftSize);
      analyser.getFloatTimeDomainData(samples);
      for (const s of samples) peak = Math.max(peak, Math.abs(s));
    }
    return peak;
  });
}

// Sound over a while: the music has quiet moments, a silenced game has only quiet.
async function loudestOver(page, ms) {
  let peak = 0;
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    peak = Math.max(peak, await loudness(page));
    await sleep(50);
  }
  return peak;
}

function assertClean(seen, origin = address) {
  assert.deepEqual(seen.errors, [], 'uncaught errors in the page');
  assert.deepEqual(seen.consoleErrors, [], 'errors on the console');
  const foreign = seen.requests.filter((url) => !url.startsWith(origin) && !url.startsWith('data:'));
  assert.deepEqual(foreign, [], 'requests to other hosts');
}

// A button's area with its highlighted image, which lies a few pixels up
// and to the left of the plain one.
const startArea = { x: 45, y: 297, w: 289, h: 63 };
const hardArea = { x: 125, y: 319, w: 127, h: 65 };

// How far two captures of one area are apart, on average per channel.
function areaDistance(a, b, r) {
  let sum = 0;
  for (let y = r.y; y < r.y + r.h; y += 1) {
    for (let x = r.x; x < r.x + r.w; x += 1) {
      const i = (y * W + x) * 4;
      sum += Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]);
    }
  }
  return sum / (r.w * r.h * 3);
}

test('the menus match the desktop game\'s screens, the mouse lights buttons up, and Escape returns to the main menu', async () => {
  await withPage({}, async ({ page, seen }) => {
    const menu = await mainMenu(view(page));
    const rows = [
      ['main-menu', null],
      ['difficulty', startButton],
      ['about', aboutButton],
    ];
    for (const [name, button] of rows) {
      if (button) {
        await click(view(page), button);
        const screen = await stillScreen(view(page), 5000, menu);
        assert.ok(matches(screen, desktop[name]),
          `${name}: ${differing(screen, desktop[name])} pixels differ from the desktop's`);
        await page.keyboard.press('Escape');
        assert.ok(await waitForScreen(view(page), menu), `Escape on ${name} did not return to the main menu`);
      } else {
        assert.ok(matches(menu, desktop[name]), `${name}: ${differing(menu, desktop[name])} pixels differ from the desktop's`);
      }
    }
    // A mouse keeps its hover: the start button lights up under the pointer.
    const over = await canvasPoint(view(page), centre(startButton));
    await page.mouse.move(over.x, over.y, { steps: 3 });
    const lit = await stillScreen(view(page), 5000, menu);
    assert.ok(areaDistance(lit, desktop['main-menu'], startArea) > 10, 'the start button did not light up under the mouse');
    assertClean(seen);
  });
});

test('a whole easy game with two mistakes reaches the results with 2 errors and the time played', async () => {
  await withPage({}, async ({ page, seen }) => {
    const menu = await mainMenu(view(page));
    await click(view(page), startButton);
    await stillScreen(view(page), 5000, menu);
    await assertWholeGameWithTwoMistakes(view(page), { desktop, nativeBuild, work });
    assertClean(seen);
  });
});

test('the sound plays on the menus and the sound button silences it', async () => {
  await withPage({}, async ({ page, seen }) => {
    await mainMenu(view(page));
    const opened = await quiet(page, () => window.__morvadel.audio.length);
    assert.equal(opened, 1, 'the game opened one audio output');
    await click(view(page), { x: 0, y: 100, w: 20, h: 20 });
    await until(page, () => window.__morvadel.audio[0].state === 'running', 5000, 'the sound to run');
    assert.ok(await loudestOver(page, 1500) > 0.01, 'no sound while the music is on');
    await click(view(page), soundToggle);
    await sleep(300);
    assert.ok(await loudestOver(page, 1500) < 0.001, 'sound after the sound button');
    await click(view(page), soundToggle);
    assert.ok(await loudestOver(page, 1500) > 0.01, 'no sound after the sound button again');
    assertClean(seen);
  });
});

// How close the game comes to a frame on every refresh is a speed figure,
// measured by bench/web (drawn frames against refreshes a second). Here the
// loop only has to keep drawing by itself: a loop that waited for input, or
// drew on the clock's one tick a second, would fall far below half.
test('idle on the main menu, the game keeps drawing frames at the refresh rate', async () => {
  await withPage({}, async ({ page, seen }) => {
    await mainMenu(view(page));
    const counts = () => ({ refreshes: window.__morvadel.refreshes, drawn: window.__morvadel.drawnRefreshes });
    const start = await quiet(page, counts);
    await sleep(3000);
    const end = await quiet(page, counts);
    const refreshes = end.refreshes - start.refreshes;
    const drawn = end.drawn - start.drawn;
    console.log(`  ${refreshes} refreshes in 3 s, ${drawn} with a frame drawn`);
    // Enough refreshes for the share to mean something, on a loaded machine.
    assert.ok(refreshes >= 60, `the browser offered only ${refreshes} refreshes in 3 s`);
    assert.ok(drawn >= 0.5 * refreshes, `only ${drawn} of ${refreshes} refreshes had a frame drawn`);
    assertClean(seen);
  });
});

// The browser paces the frames: every clear of the canvas starts a frame, and
// there must be no more of them than animation frames the page gets.
test('idle on the main menu, the game draws at most one frame per display refresh', async () => {
  await withPage({}, async ({ page, seen }) => {
    await mainMenu(view(page));
    const counts = () => ({ refreshes: window.__morvadel.refreshes, clears: window.__morvadel.clears, now: performance.now() });
    await sleep(500);
    // A loaded machine gets fewer refreshes: watch until there are enough
    // for the comparison to mean something.
    const start = await quiet(page, counts);
    let end = start;
    while (end.refreshes - start.refreshes < 90 && end.now - start.now < 12000) {
      await sleep(500);
      end = await quiet(page, counts);
    }
    const seconds = (end.now - start.now) / 1000;
    const refreshes = end.refreshes - start.refreshes;
    const clears = end.clears - start.clears;
    console.log(`  ${(refreshes / seconds).toFixed(1)} refreshes and ${(clears / seconds).toFixed(1)} clears a second`);
    assert.ok(refreshes >= 40, `the browser offered only ${refreshes} refreshes in ${seconds.toFixed(1)} s`);
    // One clear may fall on either side of each end of the window.
    assert.ok(clears <= refreshes + 2, `${clears} frames drawn for ${refreshes} refreshes`);
    assert.ok(clears >= 0.5 * refreshes, `only ${clears} frames drawn for ${refreshes} refreshes`);
    assertClean(seen);
  });
});

// The first gesture of each kind on each device, under Chromium's real rule
// for sound (--autoplay-policy=document-user-activation-required, given at
// launch): until then the page is read only through calls that grant none.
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
  test(`on ${name} everything is in view, and ${gesture} starts the music`, async () => {
    const device = devices[name];
    await withPage({ viewport: device }, async ({ page, seen, started }) => {
      await until(page, () => document.getElementById('status').hidden && window.__morvadel.drawnRefreshes > 20,
        20000, 'the game to draw');
      const layout = await quiet(page, layoutOf);
      console.log(`  ${name}: canvas ${layout.canvas.width.toFixed(1)}x${layout.canvas.height.toFixed(1)} at `
        + `(${layout.canvas.x.toFixed(1)}, ${layout.canvas.y.toFixed(1)}), ${layout.rendering}; `
        + `first frames ${Date.now() - started} ms after navigation`);
      assertLayout(name, layout, { touch: Boolean(device.hasTouch) });
      const before = await quiet(page, () => ({
        active: navigator.userActivation.hasBeenActive,
        states: window.__morvadel.audio.map((c) => c.state),
      }));
      assert.equal(before.active, false, 'something granted a gesture before the player');
      assert.deepEqual(before.states, ['suspended'], 'the sound ran before any gesture');
      const restAt = await canvasPoint(view(page), rest);
      const tapped = Date.now();
      if (gesture === 'a tap on the canvas') {
        await page.touchscreen.tap(restAt.x, restAt.y);
      } else if (gesture === 'a click') {
        await page.mouse.click(restAt.x, restAt.y);
      } else if (gesture === 'a key') {
        await page.keyboard.press('ArrowRight');
      } else {
        const label = gesture.replace('a press of the page\'s ', '');
        const key = layout.keys.find((k) => k.label === label);
        await page.touchscreen.tap(key.x + key.width / 2, key.y + key.height / 2);
      }
      await until(page, () => window.__morvadel.audio[0].state === 'running', 5000, 'the sound to run');
      let loud = 0;
      while (loud <= 0.01 && Date.now() - tapped < 10000) loud = await loudness(page);
      console.log(`  ${gesture}: music ${Date.now() - tapped} ms after it (peak ${loud.toFixed(3)})`);
      assert.ok(loud > 0.01, 'no sound after the first gesture');
      assertClean(seen);
    });
  });
}

async function touch(page, type, point) {
  await sessions.get(page).send('Input.dispatchTouchEvent', { type, touchPoints: point ? [point] : [] });
}

test('on a phone a tap acts when it ends, once, leaves no hover, and a cancelled or slid-off touch does nothing', async () => {
  await withPage({ viewport: devices['a portrait phone'] }, async ({ page, seen }) => {
    const menu = await mainMenu(view(page));
    const at = async (r) => canvasPoint(view(page), centre(r));
    const tap = async (r) => {
      const p = await at(r);
      await page.touchscreen.tap(p.x, p.y);
    };
    // A touch the browser cancels (a scroll, a call coming in): nothing, and
    // the next tap on "Sobre" opens it at once.
    await touch(page, 'touchStart', await at(aboutButton));
    await touch(page, 'touchCancel');
    await sleep(300);
    assert.ok(resembles(await capture(view(page)), menu), 'a cancelled touch changed the screen');
    await tap(aboutButton);
    assert.ok(resembles(await stillScreen(view(page), 5000, menu), desktop.about), 'one tap after a cancel did not open the about screen');
    await tap({ x: 5, y: 470, w: 60, h: 40 });
    await stillScreen(view(page), 5000);
    assert.ok(await waitForScreen(view(page), menu, 5000), 'the back button did not return to the main menu');
    // A finger that slides off the canvas before it lifts: nothing.
    const start = await at(startButton);
    const box = await quiet(page, boxOf, '#canvas');
    await touch(page, 'touchStart', start);
    await touch(page, 'touchMove', { x: start.x, y: (start.y + box.bottom) / 2 });
    await touch(page, 'touchMove', { x: start.x, y: box.bottom + 4 });
    await touch(page, 'touchEnd');
    await sleep(300);
    assert.ok(resembles(await capture(view(page)), menu), 'a touch that slid off the canvas acted');
    // The tap on "Jogar" lifts over "Difícil": the finger leaves no hover,
    // so the button looks as it does once a tap elsewhere moved the pointer.
    await tap(startButton);
    const difficulty = await stillScreen(view(page), 5000, menu);
    assert.ok(resembles(difficulty, desktop.difficulty), 'a tap on the start button did not open the difficulty selection');
    await tap({ x: rest.x, y: rest.y, w: 1, h: 1 });
    await sleep(300);
    const unlit = await stillScreen(view(page), 5000);
    const lit = areaDistance(difficulty, unlit, hardArea);
    assert.ok(lit < 1, `"Difícil" is lit after the tap (${lit.toFixed(1)} apart from unlit)`);
    // One tap on the sound button silences the music: a tap that acted twice
    // would turn it on again.
    await until(page, () => window.__morvadel.audio[0].state === 'running', 5000, 'the sound to run');
    assert.ok(await loudestOver(page, 1000) > 0.01, 'no music after the taps');
    await tap(soundToggle);
    const deadline = Date.now() + 3000;
    while (await loudestOver(page, 300) >= 0.001 && Date.now() < deadline);
    assert.ok(await loudestOver(page, 1500) < 0.001, 'one tap on the sound button did not silence the music');
    assertClean(seen);
  });
});

// The connection breaks as the file comes.
function abortFor(file) {
  return (request) => {
    if (!request.url().endsWith(`/${file}`)) return false;
    request.abort('connectionreset');
    return true;
  };
}

function respondWith(file, change) {
  return (request) => {
    if (!request.url().endsWith(`/${file}`)) return false;
    if (!change) {
      request.respond({ status: 404, contentType: 'text/plain', body: 'not found' });
    } else {
      const type = file.endsWith('.wasm') ? 'application/wasm' : file.endsWith('.png') ? 'image/png' : 'application/octet-stream';
      request.respond({ status: 200, contentType: type, body: change(fs.readFileSync(path.join(site, file))) });
    }
    return true;
  };
}

// Everything that can end start-up, each with the sentence the player reads
// and the message on the console. A file that comes after the main menu
// fails only after it: the page is given the time of a whole start-up.
const failures = [
  ['a damaged picture, which comes after the main menu',
    { intercept: respondWith(pageFile('images/system/insaneFocus.png'), damaged) },
    /picture of the game is missing or damaged/, /^failed to load insaneFocus image$/],
  ['a picture of the main menu cut short', {
    intercept: respondWith(pageFile('images/system/logo.png'), (body) => { const b = Buffer.from(body); b.fill(0, b.length - 8192); return b; }),
  }, /picture of the game is missing or damaged/, /^failed to load logo image$/],
  ['a damaged font', { intercept: respondWith(pageFile('fonts/badabb.ttf'), damaged) },
    /font could not be read/, /^failed to initialize the ttf font!$/],
  ['a font cut to half its length', { intercept: respondWith(pageFile('fonts/badabb.ttf'), cutInHalf) },
    /font could not be read/, /^failed to initialize the ttf font!$/],
  ['damaged music', { intercept: respondWith(pageFile('sounds/sound.ogg'), damaged) },
    /music could not be read/, /^failed to load audio clip sample!$/],
  ['a picture the host does not have', { intercept: respondWith(pageFile('images/system/background.png'), null) },
    /picture of the game is missing or damaged/, /^failed to load background image$/],
  ['a file of the data lost on the way', { intercept: abortFor(pageFile('images/system/noYes.png')) },
    /file of the game could not be downloaded/, /noYes\.png/],
  ['a truncated program', { intercept: respondWith('morvadel.wasm', (body) => body.subarray(0, body.length >> 1)) },
    /program file \(morvadel\.wasm\) is missing or damaged/, /wasm/i],
  ['a missing program script', { intercept: respondWith('morvadel.js', null) },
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
for (const [name, how, sentence, consoleMessage] of failures) {
  test(`${name}: the page says so in a plain paragraph`, async () => {
    await withPage({ viewport: devices['a narrow phone'], ...how }, async ({ page, seen, started }) => {
      const said = await until(page, () => {
        const s = document.getElementById('status');
        return !s.hidden && /could not start/.test(s.textContent) && s.textContent;
      }, 30000, 'a message on the page');
      console.log(`  after ${Date.now() - started} ms the page says: ${said}`);
      assert.match(said, sentence);
      // A line without a line feed (a picture's) reaches the console on the
      // tick after the page was told.
      const deadline = Date.now() + 2000;
      while (!seen.console.some((line) => consoleMessage.test(line)) && Date.now() < deadline) await sleep(50);
      assert.ok(seen.console.some((line) => consoleMessage.test(line)),
        `no ${consoleMessage} on the console: ${JSON.stringify(seen.console)}`);
      // One paragraph across the box, not words stacked in narrow columns.
      const box = await quiet(page, () => {
        const status = document.getElementById('status');
        const p = status.querySelectorAll('p');
        const r = p[0].getBoundingClientRect();
        return { paragraphs: p.length, width: r.width, lineHeight: parseFloat(getComputedStyle(p[0]).lineHeight),
          height: r.height, stage: document.getElementById('stage').getBoundingClientRect().width };
      });
      assert.equal(box.paragraphs, 1, 'the message is not one paragraph');
      assert.ok(box.width >= 0.6 * box.stage, `the paragraph is ${box.width} px wide in a ${box.stage} px box`);
      assert.equal(await quiet(page, () => document.getElementById('touch-keys').hidden), true,
        'the touch keys stay on the page of a game that cannot start');
    });
  });
}

// The page's own words follow the browser's preferred languages: the
// game's Portuguese, or English where English comes first.
const languages = [
  [['pt-BR', 'en-US'], 'pt', /^O Morvadel não pôde começar\. Uma imagem do jogo está ausente ou danificada/, 'Licenças'],
  [['de-DE', 'en-GB', 'pt'], 'en', /^Morvadel could not start\. A picture of the game is missing or damaged/, 'Licences'],
  [['fr-FR'], 'pt', /^O Morvadel não pôde começar\./, 'Licenças'],
];
for (const [preferred, lang, sentence, link] of languages) {
  test(`a browser preferring ${preferred.join(', ')} reads the page in ${lang}`, async () => {
    const prefer = `Object.defineProperty(navigator, 'languages', { get: () => ${JSON.stringify(preferred)} });`;
    await withPage({ prepare: prefer, intercept: respondWith(pageFile('images/system/logo.png'), damaged) },
      async ({ page }) => {
        const said = await until(page, () => {
          const s = document.getElementById('status');
          return s.className === 'failed' && s.textContent;
        }, 30000, 'a message on the page');
        assert.match(said, sentence);
        const shown = await quiet(page, () => ({ lang: document.documentElement.lang,
          link: document.querySelector('footer a').textContent,
          keys: [...document.querySelectorAll('#touch-keys button')].map((b) => b.textContent) }));
        assert.deepEqual(shown, { lang, link, keys: ['Esc', '← NÃO', 'SIM →'] });
      });
  });
}

test('on a phone the page\'s keys answer and go back, as the keyboard does', async () => {
  await withPage({ viewport: devices['a narrow phone'] }, async ({ page, seen }) => {
    const menu = await mainMenu(view(page));
    const tap = async (r) => {
      const p = await canvasPoint(view(page), centre(r));
      await page.touchscreen.tap(p.x, p.y);
    };
    await tap(startButton);
    await stillScreen(view(page), 5000, menu);
    const menuBand = await digest(view(page), bottomBand);
    await tap(easyButton);
    // A game runs: the first picture alone over an empty band, then the question.
    let deadline = Date.now() + 5000;
    let openingBand = menuBand;
    while (openingBand === menuBand && Date.now() < deadline) openingBand = await stillArea(view(page), bottomBand);
    assert.notEqual(openingBand, menuBand, 'no game started');
    deadline = Date.now() + 8000;
    while ((await digest(view(page), bottomBand)) === openingBand && Date.now() < deadline) await sleep(20);
    assert.notEqual(await digest(view(page), bottomBand), openingBand, 'no question came');
    await sleep(300);
    const button = async (key) => {
      const b = await quiet(page, boxOf, `#touch-keys button[data-key="${key}"]`);
      await page.touchscreen.tap(b.x + b.width / 2, b.y + b.height / 2);
      await sleep(400);
      await stillArea(view(page), picture);
    };
    // The page's "SIM →" says "same", which most new cards are not: within a
    // few answers one is judged wrong and "+5s" shows; "← NÃO" then answers
    // right for most cards, and the mark leaves.
    let marked = false;
    for (let i = 0; i < 8 && !marked; i += 1) {
      await button('ArrowRight');
      marked = await penaltyShown(view(page));
    }
    assert.ok(marked, 'no answer by the page\'s SIM → was judged wrong');
    let cleared = false;
    for (let i = 0; i < 8 && !cleared; i += 1) {
      await button('ArrowLeft');
      cleared = !(await penaltyShown(view(page)));
    }
    assert.ok(cleared, 'no answer by the page\'s ← NÃO was judged right');
    await button('Escape');
    assert.ok(await waitForScreen(view(page), menu), 'the page\'s Esc did not return to the main menu');
    assertClean(seen);
  });
});

// Chromium installs nothing from an incognito context (which every other
// test uses): this one opens its page in the browser's own.
test('installable: a manifest with the game\'s icons, and no installability errors', async () => {
  const context = browser.defaultBrowserContext();
  const { page, seen } = await openPage(context);
  try {
    await mainMenu(view(page));
    const session = sessions.get(page);
    const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, [], 'Chromium\'s installability errors');
    const { errors, data } = await session.send('Page.getAppManifest');
    assert.deepEqual(errors, [], 'manifest errors');
    const manifest = JSON.parse(data);
    assert.ok(['standalone', 'fullscreen'].includes(manifest.display), `display ${manifest.display}`);
    assert.ok(manifest.name && manifest.short_name && manifest.start_url, 'name, short name and start URL');
    for (const colour of [manifest.background_color, manifest.theme_color]) assert.match(colour, /^#[0-9a-f]{6}$/i);
    // Each icon is the PNG of the size it claims; one of 512 is maskable.
    for (const icon of manifest.icons) {
      const png = fs.readFileSync(path.join(site, icon.src));
      const side = png.readUInt32BE(16);
      assert.equal(`${side}x${png.readUInt32BE(20)}`, icon.sizes, `${icon.src} is ${side} px`);
    }
    assert.ok(manifest.icons.some((i) => i.sizes === '192x192'), 'no icon of 192 px');
    assert.ok(manifest.icons.some((i) => i.sizes === '512x512' && i.purpose === 'maskable'), 'no maskable icon of 512 px');
    // An iPhone's or iPad's home screen reads the page, not the manifest:
    // its icon (opaque, 180 px, as a clear corner turns black there), the
    // whole screen for the page, and the app's title.
    const head = await quiet(page, () => ({
      icon: document.querySelector('link[rel="apple-touch-icon"]')?.getAttribute('href'),
      viewport: document.querySelector('meta[name="viewport"]').content,
      metas: Object.fromEntries([...document.querySelectorAll('meta[name^="apple-mobile-web-app"]')]
        .map((m) => [m.name, m.content])),
    }));
    assert.ok(head.icon, 'no apple-touch-icon');
    const touchIcon = fs.readFileSync(path.join(site, head.icon));
    assert.deepEqual([touchIcon.readUInt32BE(16), touchIcon.readUInt32BE(20)], [180, 180], 'the apple-touch-icon\'s size');
    assert.equal(touchIcon[25], 2, 'the apple-touch-icon is not opaque RGB');
    assert.match(head.viewport, /viewport-fit=cover/, 'the page does not cover the whole screen');
    assert.deepEqual(head.metas, { 'apple-mobile-web-app-capable': 'yes', 'apple-mobile-web-app-title': 'Morvadel',
      'apple-mobile-web-app-status-bar-style': 'black-translucent' }, 'the home screen\'s settings');
    assertClean(seen);
  } finally {
    await page.close().catch(() => {});
  }
});

async function workerControls(page) {
  await until(page, () => navigator.serviceWorker.controller !== null, 30000, 'the worker to take over the page');
}

test('after one visit from a sub-path of the host, the game starts and plays with the host gone', async () => {
  const dir = path.join(work, 'offline');
  fs.cpSync(site, path.join(dir, 'games/morvadel'), { recursive: true });
  let host = await startServer(dir);
  const url = `${host.address}games/morvadel/`;
  const context = await browser.createBrowserContext();
  try {
    const visit = await openPage(context, { url });
    await mainMenu(view(visit.page));
    const first = Date.now() - visit.started;
    await workerControls(visit.page);
    const copy = await quiet(visit.page, offlineCopy);
    assert.equal(copy.scope, url, 'the worker\'s scope');
    assert.equal(copy.names.length, 1, `caches ${copy.names}`);
    const expected = keptOffline(site);
    assert.deepEqual(copy.files, expected, 'the worker keeps other files than the site\'s');
    const bytes = expected.reduce((sum, name) => sum + fs.statSync(path.join(site, name)).size, 0);
    assertClean(visit.seen, host.address);
    await visit.page.close();
    // A repeat visit, served by the worker.
    const { page, seen, started } = await openPage(context, { url });
    await mainMenu(view(page));
    const repeat = Date.now() - started;
    console.log(`  first visit ${first} ms to the main menu, repeat visit ${repeat} ms; `
      + `the worker keeps ${expected.length} files, ${bytes} B`);
    stopServer(host);
    host = null;
    await page.reload({ waitUntil: 'load' });
    const menu = await mainMenu(view(page));
    assert.ok(matches(menu, desktop['main-menu']), 'offline, the page did not show the main menu');
    await click(view(page), startButton);
    const difficulty = await stillScreen(view(page), 5000, menu);
    assert.ok(matches(difficulty, desktop.difficulty), 'offline, the start button did not lead on');
    assertClean(seen, url);
  } finally {
    await context.close().catch(() => {});
    stopServer(host);
  }
});

test('a new build served over the first is what the page runs after a reload, whole, and the old copy goes', async () => {
  const dir = path.join(work, 'host');
  fs.cpSync(site, dir, { recursive: true });
  const host = await startServer(dir);
  try {
    await withPage({ url: host.address }, async ({ page, seen }) => {
      await mainMenu(view(page));
      await workerControls(page);
      const before = await quiet(page, offlineCopy);
      // The second build: its page script differs, so each file list and
      // the worker's hashes do.
      const next = path.join(work, 'next');
      fs.cpSync(site, next, { recursive: true });
      fs.appendFileSync(path.join(next, 'page.js'), '\nwindow.morvadelTestBuild = \'next\';\n');
      finishSite(next);
      fs.rmSync(dir, { recursive: true });
      fs.cpSync(next, dir, { recursive: true });
      await page.reload({ waitUntil: 'load' });
      await until(page, () => window.morvadelTestBuild === 'next', 30000, 'the page to run the new build');
      await mainMenu(view(page));
      const after = await quiet(page, offlineCopy);
      assert.equal(after.names.length, 1, `caches ${after.names}`);
      assert.notEqual(after.names[0], before.names[0], 'the new build kept the old cache');
      const build = /const build = '([0-9a-f]+)'/.exec(fs.readFileSync(path.join(next, 'sw.js'), 'utf8'))[1];
      assert.ok(after.names[0].endsWith(build), `the cache ${after.names[0]} is not the new build's`);
      // Every file the page runs comes from the new build.
      const served = await quiet(page, async (names) => Promise.all(names.map(async (name) => {
        const body = await (await fetch(name)).arrayBuffer();
        return [...new Uint8Array(await crypto.subtle.digest('SHA-256', body))].map((b) => b.toString(16).padStart(2, '0')).join('');
      })), ['morvadel.js', 'morvadel.wasm', 'page.js']);
      const sums = ['morvadel.js', 'morvadel.wasm', 'page.js']
        .map((name) => crypto.createHash('sha256').update(fs.readFileSync(path.join(next, name))).digest('hex'));
      assert.deepEqual(served, sums, 'the page is served files of another build');
      assertClean(seen, host.address);
    });
  } finally {
    stopServer(host);
  }
});

test('the licences read correctly from a host that names no charset, and open beside a running game', async () => {
  await withPage({}, async ({ page, context, seen }) => {
    await mainMenu(view(page));
    const opened = new Promise((resolve, reject) => {
      context.once('targetcreated', resolve);
      setTimeout(() => reject(new Error('the licences did not open in a tab of their own')), 10000);
    });
    await page.click('footer a');
    const licences = await (await opened).page();
    await licences.waitForSelector('main a');
    assert.equal(page.url(), address, 'the licences replaced the game');
    assert.equal(await quiet(page, () => document.getElementById('status').hidden), true, 'the game is gone');
    // The notices are the site's own pages; the contact address is no notice.
    const links = await licences.$$eval('main a', (as) => as.filter((a) => a.origin === location.origin)
      .map((a) => a.href));
    // Every notice tools/deps/ lists for the page, and no other.
    const notices = execFileSync('bash', [path.join(root, 'tools/deps/notices.sh'), 'web'], { encoding: 'utf8' })
      .trim().split('\n').map((row) => `${row.split('\t')[0]}.html`);
    assert.deepEqual(links.map((link) => path.basename(new URL(link).pathname)).sort(), notices.sort(), 'the notices');
    const texts = {};
    for (const link of links) {
      const response = await licences.goto(link, { waitUntil: 'load' });
      assert.equal(response.status(), 200, link);
      assert.doesNotMatch(response.headers()['content-type'], /charset/, 'the test host names a charset');
      assert.equal(await licences.evaluate(() => document.characterSet), 'UTF-8', link);
      texts[link] = await licences.$eval('pre', (pre) => pre.textContent);
      assert.doesNotMatch(texts[link], /Ã|Â/, `${link} reads as mojibake`);
    }
    const gpl = links.find((link) => /GPL/.test(link));
    assert.equal(texts[gpl], fs.readFileSync(path.join(root, 'LICENSES/GPL-3.0-or-later.txt'), 'utf8'), 'the GPL\'s text');
    assert.ok(Object.values(texts).some((text) => /©/.test(text)), 'no notice with "©" to read');
    assertClean(seen);
  });
});

// A notched iPhone, in the browser and on the home screen (standalone, the
// page under the status bar): Chromium reports the insets through
// env(safe-area-inset-*) as Safari does, and the canvas and the page's keys
// keep out of them in both orientations.
for (const [name, { device, insets }] of Object.entries(iPhones)) {
  test(`on ${name} with its safe area, the canvas and the page's keys stay inside it`, async () => {
    await withPage({ viewport: device }, async ({ page, seen }) => {
      await mainMenu(view(page));
      await sessions.get(page).send('Emulation.setSafeAreaInsetsOverride', { insets });
      await until(page, (i) => {
        const main = document.querySelector('main').getBoundingClientRect();
        return Math.abs(main.y - i.top) < 0.5 && Math.abs(main.x - i.left) < 0.5
          && Math.abs(window.innerHeight - main.bottom - i.bottom) < 0.5;
      }, 5000, 'the page to take the safe area', insets);
      await quiet(page, () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const layout = await quiet(page, layoutOf);
      console.log(`  ${name}: safe area ${JSON.stringify(layout.main)}, canvas ${layout.canvas.width.toFixed(1)}x`
        + `${layout.canvas.height.toFixed(1)} at (${layout.canvas.x.toFixed(1)}, ${layout.canvas.y.toFixed(1)})`);
      assertLayout(name, layout, { touch: true, insets });
      // Still the game, whole and answering.
      const menu = await capture(view(page));
      assert.ok(resembles(menu, desktop['main-menu']), 'the main menu is not what the canvas shows');
      const start = await canvasPoint(view(page), centre(startButton));
      await page.touchscreen.tap(start.x, start.y);
      assert.ok(resembles(await stillScreen(view(page), 5000, menu), desktop.difficulty),
        'a tap on the start button did not open the difficulty selection');
      assertClean(seen);
    });
  });
}

test('on a slow first visit the progress bar moves as the bytes arrive, and a press waits for the pictures', async () => {
  const slow = await startServer(site, { pace: 120000 });
  try {
    await withPage({ url: slow.address }, async ({ page, seen }) => {
      await assertSlowFirstVisit(view(page), desktop);
      assertClean(seen, slow.address);
    });
  } finally {
    stopServer(slow);
  }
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
  await withPage({ prepare: noVorbis }, async ({ page, seen }) => {
    const menu = await mainMenu(view(page));
    const deadline = Date.now() + 10000;
    while (!seen.console.some((line) => /plays without its music/.test(line)) && Date.now() < deadline) await sleep(50);
    assert.ok(seen.console.some((line) => /plays without its music: .*sound\.ogg/.test(line)),
      `no word on the console: ${JSON.stringify(seen.console)}`);
    await click(view(page), { x: 0, y: 100, w: 20, h: 20 });
    await click(view(page), startButton);
    assert.ok(matches(await stillScreen(view(page), 5000, menu), desktop.difficulty), 'the game did not go on');
    assert.ok(await loudestOver(page, 1000) < 0.001, 'sound from a browser that decodes none');
    assertClean(seen);
  });
});

test('a host that compresses sends the program, its script and the page compressed', async () => {
  await withPage({}, async ({ page, seen }) => {
    await mainMenu(view(page));
    assertCompressed(await quiet(page, loadSizes));
    assertClean(seen);
  });
});
