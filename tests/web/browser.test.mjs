// The browser edition in a real headless Chromium: the page as served from
// 127.0.0.1, real key, mouse and touch events, judged from the canvas's
// pixels and the page's audio output, and held to the desktop game's own
// screens captured in the same run.
//
//   node browser.test.mjs SITE_DIR NATIVE_BUILD_DIR   (under tools/with-test-env.sh)

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const site = path.resolve(process.argv[2] || path.join(root, 'build-web/site'));
const nativeBuild = path.resolve(process.argv[3] || path.join(root, 'build'));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'morvadel-web-test-'));

const W = 384;
const H = 512;
// Where the game draws what the tests look at (the desktop player's layout).
const picture = { x: 65, y: 160, w: 254, h: 254 };
const bottomBand = { x: 0, y: 439, w: 384, h: 73 };
const penaltyMark = { x: 300, y: 0, w: 84, h: 56 };
const resultsNumbers = [{ x: 62, y: 128, w: 260, h: 60 }, { x: 62, y: 320, w: 260, h: 60 }];
const soundToggle = { x: 340, y: 480, w: 44, h: 32 };
const startButton = { x: 50, y: 300, w: 284, h: 60 };
const aboutButton = { x: 132, y: 380, w: 120, h: 50 };
const easyButton = { x: 143, y: 167, w: 98, h: 60 };
const rest = { x: 10, y: 250 };
const centre = (r) => ({ x: r.x + Math.floor(r.w / 2), y: r.y + Math.floor(r.h / 2) });

// A screen matches the desktop's when at most this share of its pixels
// differs by more than this much in a channel: the same Allegro and FreeType
// draw both, through different GL drivers.
const tolerance = { channel: 2, share: 0.001 };

let server;
let address;
let browser;
let desktop;
// Every page's own DevTools session: what the tests read of a page goes
// through it, since puppeteer's page.evaluate, page.$ and boundingBox count
// as a user gesture and would unlock the sound by themselves.
const sessions = new WeakMap();

// The site served from DIR by web/serve.py, as a static host would.
function startServer(dir) {
  return new Promise((resolve, reject) => {
    const child = spawn('python3', [path.join(root, 'web/serve.py'), dir, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    child.stdout.on('data', (chunk) => {
      const found = /http:\/\/127\.0\.0\.1:\d+\//.exec(String(chunk));
      if (found) resolve({ child, address: found[0] });
    });
    child.on('exit', (code) => reject(new Error(`the site server ended (${code})`)));
  });
}

function stopServer(running) {
  if (running && running.child.exitCode === null) running.child.kill();
}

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
  browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    userDataDir: path.join(work, 'profile'),
    args: ['--no-sandbox', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--autoplay-policy=document-user-activation-required', '--mute-audio'],
  });
});

after(async () => {
  if (browser) await browser.close();
  stopServer(server);
  fs.rmSync(work, { recursive: true, force: true });
});

// Watches what the page does: errors, console, requests, GL draws per
// refresh, and every sound that reaches the speakers.
function watchPage() {
  window.__morvadel = { audio: [], analysers: [], refreshes: 0, drawnRefreshes: 0, clears: 0, drew: false };
  const watch = window.__morvadel;
  const Original = window.AudioContext;
  window.AudioContext = function (...args) {
    const context = new Original(...args);
    watch.audio.push(context);
    return context;
  };
  window.AudioContext.prototype = Original.prototype;
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode) {
      const analyser = this.context.createAnalyser();
      analyser.fftSize = 2048;
      connect.call(this, analyser);
      watch.analysers.push(analyser);
    }
    return connect.call(this, target, ...rest);
  };
  for (const Context of [WebGLRenderingContext, window.WebGL2RenderingContext].filter(Boolean)) {
    const clear = Context.prototype.clear;
    Context.prototype.clear = function (...args) {
      watch.clears += 1;
      return clear.apply(this, args);
    };
    for (const name of ['drawArrays', 'drawElements']) {
      const original = Context.prototype[name];
      Context.prototype[name] = function (...args) {
        watch.drew = true;
        return original.apply(this, args);
      };
    }
  }
  const onRefresh = () => {
    watch.refreshes += 1;
    if (watch.drew) watch.drawnRefreshes += 1;
    watch.drew = false;
    requestAnimationFrame(onRefresh);
  };
  requestAnimationFrame(onRefresh);
}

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
  sessions.set(page, await page.createCDPSession());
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

function rectOf(selector) {
  const r = document.querySelector(selector).getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height, right: r.right, bottom: r.bottom };
}

// A PNG as RGBA bytes: the screenshots come as 8-bit RGB or RGBA, not interlaced.
function decodePng(png) {
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, 'screenshot bit depth');
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(channels && body[12] === 0, 'screenshot colour type');
    } else if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const out = new Uint8Array(width * height * 4);
  let previous = new Uint8Array(stride);
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)];
    const row = Uint8Array.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i += 1) {
      const a = i >= channels ? row[i - channels] : 0;
      const b = previous[i];
      const c = i >= channels ? previous[i - channels] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      row[i] = (row[i] + add) & 255;
    }
    for (let x = 0; x < width; x += 1) {
      const o = (y * width + x) * 4;
      out[o] = row[x * channels];
      out[o + 1] = row[x * channels + 1];
      out[o + 2] = row[x * channels + 2];
      out[o + 3] = channels === 4 ? row[x * channels + 3] : 255;
    }
    previous = row;
  }
  return { width, height, pixels: out };
}

// What the player sees of the canvas (or of an area of it), as the browser
// composited it, in the canvas's own 384x512 pixels.
async function captureArea(page, r = { x: 0, y: 0, w: W, h: H }) {
  const box = await quiet(page, rectOf, '#canvas');
  const dpr = await quiet(page, () => window.devicePixelRatio);
  const sx = box.width / W;
  const sy = box.height / H;
  const { data } = await sessions.get(page).send('Page.captureScreenshot', {
    format: 'png',
    optimizeForSpeed: true,
    clip: { x: box.x + r.x * sx, y: box.y + r.y * sy, width: r.w * sx, height: r.h * sy, scale: 1 / (sx * dpr) },
  });
  const png = Buffer.from(data, 'base64');
  const shot = decodePng(Buffer.from(png));
  if (shot.width === r.w && shot.height === r.h) return shot.pixels;
  // A scaled canvas (a phone's): sampled back to the game's pixels.
  const out = new Uint8Array(r.w * r.h * 4);
  for (let y = 0; y < r.h; y += 1) {
    const sy2 = Math.min(shot.height - 1, Math.floor((y + 0.5) * shot.height / r.h));
    for (let x = 0; x < r.w; x += 1) {
      const sx2 = Math.min(shot.width - 1, Math.floor((x + 0.5) * shot.width / r.w));
      out.set(shot.pixels.subarray((sy2 * shot.width + sx2) * 4, (sy2 * shot.width + sx2) * 4 + 4), (y * r.w + x) * 4);
    }
  }
  return out;
}

const capture = (page) => captureArea(page);

async function digest(page, r) {
  const bytes = await captureArea(page, r);
  let lit = 0;
  for (let i = 0; i < bytes.length; i += 4) if (bytes[i] > 16) lit += 1;
  return `${crypto.createHash('sha1').update(bytes).digest('hex')}:${lit}`;
}

function differing(a, b, masks = []) {
  let count = 0;
  for (let y = 0; y < H; y += 1) {
    for (let x = 0; x < W; x += 1) {
      if (masks.some((m) => x >= m.x && x < m.x + m.w && y >= m.y && y < m.y + m.h)) continue;
      const i = (y * W + x) * 4;
      if (Math.abs(a[i] - b[i]) > tolerance.channel || Math.abs(a[i + 1] - b[i + 1]) > tolerance.channel
          || Math.abs(a[i + 2] - b[i + 2]) > tolerance.channel) count += 1;
    }
  }
  return count;
}

function matches(a, b, masks) {
  return differing(a, b, masks) <= tolerance.share * W * H;
}

// For a canvas the browser has scaled: the same screen, resampled.
function resembles(a, b) {
  let sum = 0;
  for (let i = 0; i < a.length; i += 1) if (i % 4 !== 3) sum += Math.abs(a[i] - b[i]);
  return sum / (W * H * 3) < 6;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits for a drawn screen that stands still for three captures in a row.
async function stillScreen(page, timeout = 10000, unlike) {
  const deadline = Date.now() + timeout;
  let last;
  let same = 0;
  while (Date.now() < deadline) {
    const now = await capture(page);
    const blank = now.every((v, i) => i % 4 === 3 || v === 0);
    if (!blank && last && Buffer.compare(Buffer.from(now), Buffer.from(last)) === 0) {
      same += 1;
      if (same >= 2 && (!unlike || !matches(now, unlike))) return now;
    } else same = 0;
    last = now;
    await sleep(40);
  }
  throw new Error('the canvas did not settle on a screen');
}

async function waitForScreen(page, expected, timeout = 5000, masks = []) {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    if (matches(await capture(page), expected, masks)) return true;
    await sleep(40);
  }
  return false;
}

async function stillArea(page, r, timeout = 5000) {
  const deadline = Date.now() + timeout;
  let last = '';
  let same = 0;
  while (Date.now() < deadline) {
    const now = await digest(page, r);
    same = now === last ? same + 1 : 0;
    if (same >= 2) return now;
    last = now;
    await sleep(25);
  }
  throw new Error('the area did not settle');
}

// Mouse clicks in canvas coordinates, wherever the page has put the canvas.
async function canvasPoint(page, point) {
  const box = await quiet(page, rectOf, '#canvas');
  return { x: box.x + (point.x + 0.5) * box.width / W, y: box.y + (point.y + 0.5) * box.height / H };
}

async function click(page, r) {
  const p = await canvasPoint(page, centre(r));
  await page.mouse.move(p.x, p.y, { steps: 3 });
  await sleep(60);
  await page.mouse.down();
  await page.mouse.up();
  const restAt = await canvasPoint(page, rest);
  await page.mouse.move(restAt.x, restAt.y, { steps: 3 });
}

async function mainMenu(page) {
  const screen = await stillScreen(page, 20000);
  return screen;
}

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

// Plays a whole game from the difficulty selection as a player would: each
// new picture against the one before, by arrow key, wrong on purpose at the
// given answers. Returns the answers given and the seconds played.
async function playGame(page, wrongAt) {
  const menuBand = await digest(page, bottomBand);
  await click(page, easyButton);
  // The first picture stands alone over an empty band; the question comes
  // with the band's answer keys and the second picture.
  let openingBand = null;
  let first = null;
  let lastPicture = null;
  const deadline = Date.now() + 10000;
  while (Date.now() < deadline) {
    const band = await digest(page, bottomBand);
    if (band !== menuBand) {
      if (openingBand === null) openingBand = band;
      else if (band !== openingBand) break;
    }
    const now = await digest(page, picture);
    if (band === openingBand && now === lastPicture) first = now;
    lastPicture = now;
  }
  const openingEnded = Date.now();
  assert.ok(first, 'no first picture seen standing alone');
  await sleep(250);
  const playBand = await stillArea(page, bottomBand);
  let previous = null;
  let current = first;
  let answers = 0;
  let lastAnswerAt = openingEnded;
  const penaltySeen = [];
  const log = [];
  for (;;) {
    if (previous === null) {
      previous = current;
      await sleep(250);
      current = await stillArea(page, picture);
    }
    const same = current === previous;
    answers += 1;
    const wrong = wrongAt.includes(answers);
    const key = same !== wrong ? 'ArrowRight' : 'ArrowLeft';
    await page.keyboard.press(key);
    lastAnswerAt = Date.now();
    await sleep(250);
    await stillArea(page, bottomBand);
    if ((await digest(page, bottomBand)) !== playBand) break;
    penaltySeen.push(await penaltyShown(page));
    log.push(`${answers}:${same ? 'same' : 'other'}${wrong ? '!' : ''}${penaltySeen[penaltySeen.length - 1] ? '+5s' : ''}`);
    previous = current;
    current = await stillArea(page, picture);
    if (answers > 60) throw new Error('the game went on past 60 answers');
  }
  console.log(`  answers: ${log.join(' ')}`);
  return { answers, seconds: (lastAnswerAt - openingEnded) / 1000, penaltySeen };
}

// "+5s", drawn in (255, 50, 0) right of the clock.
async function penaltyShown(page) {
  const bytes = await captureArea(page, penaltyMark);
  let orange = 0;
  for (let i = 0; i < bytes.length; i += 4) {
    if (bytes[i] >= 230 && bytes[i + 1] >= 25 && bytes[i + 1] <= 75 && bytes[i + 2] <= 30) orange += 1;
  }
  return orange > 20;
}

function readResults(screen) {
  const file = path.join(work, `results-${Date.now()}.rgba`);
  fs.writeFileSync(file, screen);
  const [time, errors] = execFileSync(path.join(nativeBuild, 'web_reference'), ['read', file], { encoding: 'utf8' })
    .trim().split(' ');
  const [m, s] = time.split(':').map(Number);
  return { time, errors, seconds: m * 60 + s };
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
    const menu = await mainMenu(page);
    const rows = [
      ['main-menu', null],
      ['difficulty', startButton],
      ['about', aboutButton],
    ];
    for (const [name, button] of rows) {
      if (button) {
        await click(page, button);
        const screen = await stillScreen(page, 5000, menu);
        assert.ok(matches(screen, desktop[name]),
          `${name}: ${differing(screen, desktop[name])} pixels differ from the desktop's`);
        await page.keyboard.press('Escape');
        assert.ok(await waitForScreen(page, menu), `Escape on ${name} did not return to the main menu`);
      } else {
        assert.ok(matches(menu, desktop[name]), `${name}: ${differing(menu, desktop[name])} pixels differ from the desktop's`);
      }
    }
    // A mouse keeps its hover: the start button lights up under the pointer.
    const over = await canvasPoint(page, centre(startButton));
    await page.mouse.move(over.x, over.y, { steps: 3 });
    const lit = await stillScreen(page, 5000, menu);
    assert.ok(areaDistance(lit, desktop['main-menu'], startArea) > 10, 'the start button did not light up under the mouse');
    assertClean(seen);
  });
});

test('a whole easy game with two mistakes reaches the results with 2 errors and the time played', async () => {
  await withPage({}, async ({ page, seen }) => {
    const menu = await mainMenu(page);
    await click(page, startButton);
    await stillScreen(page, 5000, menu);
    const wrongAt = [5, 10];
    const game = await playGame(page, wrongAt);
    assert.equal(game.answers, 30 + wrongAt.length, 'answers until the results');
    // The mark "+5s" stands after each wrong answer, until the next right one.
    game.penaltySeen.forEach((shown, i) => assert.equal(shown, wrongAt.includes(i + 1), `"+5s" after answer ${i + 1}`));
    const results = await stillScreen(page, 5000);
    assert.ok(matches(results, desktop.results, resultsNumbers),
      `results: ${differing(results, desktop.results, resultsNumbers)} pixels differ from the desktop's`);
    const read = readResults(results);
    assert.equal(read.errors, '2', `errors read as '${read.errors}'`);
    const due = game.seconds + 5 * wrongAt.length;
    assert.ok(Math.abs(read.seconds - due) <= 2, `time read as '${read.time}', due ${due.toFixed(1)} s`);
    assertClean(seen);
  });
});

test('the sound plays on the menus and the sound button silences it', async () => {
  await withPage({}, async ({ page, seen }) => {
    await mainMenu(page);
    const opened = await quiet(page, () => window.__morvadel.audio.length);
    assert.equal(opened, 1, 'the game opened one audio output');
    await click(page, { x: 0, y: 100, w: 20, h: 20 });
    await until(page, () => window.__morvadel.audio[0].state === 'running', 5000, 'the sound to run');
    assert.ok(await loudestOver(page, 1500) > 0.01, 'no sound while the music is on');
    await click(page, soundToggle);
    await sleep(300);
    assert.ok(await loudestOver(page, 1500) < 0.001, 'sound after the sound button');
    await click(page, soundToggle);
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
    await mainMenu(page);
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
    await mainMenu(page);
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

// The devices the page must suit: phones with touch in both orientations at
// high pixel ratios, and a small desktop window.
const devices = {
  'a portrait phone': { width: 393, height: 851, deviceScaleFactor: 2.75, isMobile: true, hasTouch: true },
  'a landscape phone': { width: 852, height: 393, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
  'a narrow phone': { width: 360, height: 740, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
  'a small desktop window': { width: 500, height: 400, deviceScaleFactor: 1 },
};

function layoutOf() {
  const box = (element) => {
    const r = element.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height, right: r.right, bottom: r.bottom };
  };
  const canvas = document.getElementById('canvas');
  const keys = document.getElementById('touch-keys');
  return {
    viewport: { width: window.innerWidth, height: window.innerHeight },
    dpr: window.devicePixelRatio,
    canvas: box(canvas),
    rendering: getComputedStyle(canvas).imageRendering,
    keys: keys.hidden ? null : [...keys.querySelectorAll('button')].map((b) => ({ label: b.textContent, ...box(b) })),
    link: box(document.querySelector('footer a')),
    scroll: [document.scrollingElement.scrollWidth, document.scrollingElement.scrollHeight],
  };
}

function assertLayout(name, device, layout) {
  const inside = (r) => r.x >= -0.5 && r.y >= -0.5 && r.right <= layout.viewport.width + 0.5
    && r.bottom <= layout.viewport.height + 0.5;
  const { canvas } = layout;
  assert.ok(inside(canvas), `${name}: the canvas at ${JSON.stringify(canvas)} leaves the viewport`);
  assert.ok(Math.abs(canvas.width * 4 - canvas.height * 3) <= 4, `${name}: the canvas is ${canvas.width}x${canvas.height}`);
  // It takes the room it has: at least most of the viewport's tighter side.
  assert.ok(canvas.width >= 0.6 * layout.viewport.width || canvas.height >= 0.6 * layout.viewport.height,
    `${name}: the canvas is only ${canvas.width}x${canvas.height}`);
  assert.ok(inside(layout.link), `${name}: the licences link is out of view`);
  const devicePixels = canvas.width * layout.dpr / W;
  if (layout.rendering === 'pixelated') {
    assert.ok(Math.abs(devicePixels - Math.round(devicePixels)) < 0.01 && devicePixels >= 1,
      `${name}: pixelated at ${devicePixels.toFixed(3)} device pixels per game pixel`);
  } else {
    assert.ok(devicePixels >= 1.5 || devicePixels < 1,
      `${name}: smoothed at ${devicePixels.toFixed(3)} device pixels per game pixel`);
  }
  if (!device.hasTouch) {
    assert.equal(layout.keys, null, `${name}: touch keys without a touch screen`);
    return;
  }
  assert.ok(layout.keys, `${name}: no touch keys`);
  assert.deepEqual(layout.keys.map((k) => k.label), ['Esc', '← NÃO', 'SIM →'], `${name}: the keys' labels`);
  for (const key of layout.keys) {
    assert.ok(inside(key), `${name}: "${key.label}" is out of view`);
    assert.ok(key.width >= 48 && key.height >= 48, `${name}: "${key.label}" is ${key.width}x${key.height}`);
    if (device.width > device.height) assert.ok(key.x >= canvas.right, `${name}: "${key.label}" is not beside the canvas`);
    else assert.ok(key.y >= canvas.bottom, `${name}: "${key.label}" is not below the canvas`);
  }
}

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
      assertLayout(name, device, layout);
      const before = await quiet(page, () => ({
        active: navigator.userActivation.hasBeenActive,
        states: window.__morvadel.audio.map((c) => c.state),
      }));
      assert.equal(before.active, false, 'something granted a gesture before the player');
      assert.deepEqual(before.states, ['suspended'], 'the sound ran before any gesture');
      const restAt = await canvasPoint(page, rest);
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
    const menu = await mainMenu(page);
    const at = async (r) => canvasPoint(page, centre(r));
    const tap = async (r) => {
      const p = await at(r);
      await page.touchscreen.tap(p.x, p.y);
    };
    // A touch the browser cancels (a scroll, a call coming in): nothing, and
    // the next tap on "Sobre" opens it at once.
    await touch(page, 'touchStart', await at(aboutButton));
    await touch(page, 'touchCancel');
    await sleep(300);
    assert.ok(resembles(await capture(page), menu), 'a cancelled touch changed the screen');
    await tap(aboutButton);
    assert.ok(resembles(await stillScreen(page, 5000, menu), desktop.about), 'one tap after a cancel did not open the about screen');
    await tap({ x: 5, y: 470, w: 60, h: 40 });
    await stillScreen(page, 5000);
    assert.ok(await waitForScreen(page, menu, 5000), 'the back button did not return to the main menu');
    // A finger that slides off the canvas before it lifts: nothing.
    const start = await at(startButton);
    const box = await quiet(page, rectOf, '#canvas');
    await touch(page, 'touchStart', start);
    await touch(page, 'touchMove', { x: start.x, y: (start.y + box.bottom) / 2 });
    await touch(page, 'touchMove', { x: start.x, y: box.bottom + 4 });
    await touch(page, 'touchEnd');
    await sleep(300);
    assert.ok(resembles(await capture(page), menu), 'a touch that slid off the canvas acted');
    // The tap on "Jogar" lifts over "Difícil": the finger leaves no hover,
    // so the button looks as it does once a tap elsewhere moved the pointer.
    await tap(startButton);
    const difficulty = await stillScreen(page, 5000, menu);
    assert.ok(resembles(difficulty, desktop.difficulty), 'a tap on the start button did not open the difficulty selection');
    await tap({ x: rest.x, y: rest.y, w: 1, h: 1 });
    await sleep(300);
    const unlit = await stillScreen(page, 5000);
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

// Where a file sits inside the data package: the game's archive is a zip.
function zipEntry(data, name) {
  const signature = Buffer.from([0x50, 0x4b, 0x03, 0x04]);
  for (let at = data.indexOf(signature); at >= 0; at = data.indexOf(signature, at + 4)) {
    const nameLength = data.readUInt16LE(at + 26);
    const extraLength = data.readUInt16LE(at + 28);
    if (data.toString('latin1', at + 30, at + 30 + nameLength) === name) {
      return { start: at + 30 + nameLength + extraLength, size: data.readUInt32LE(at + 18) };
    }
  }
  throw new Error(`no ${name} in the data package`);
}

function damaged(name) {
  return (body) => {
    const bytes = Buffer.from(body);
    const entry = zipEntry(bytes, name);
    for (let i = entry.start + 16; i < entry.start + 80; i += 1) bytes[i] ^= 0xff;
    return bytes;
  };
}

function respondWith(file, change) {
  return (request) => {
    if (!request.url().endsWith(`/${file}`)) return false;
    if (!change) {
      request.respond({ status: 404, contentType: 'text/plain', body: 'not found' });
    } else {
      const type = file.endsWith('.wasm') ? 'application/wasm' : 'application/octet-stream';
      request.respond({ status: 200, contentType: type, body: change(fs.readFileSync(path.join(site, file))) });
    }
    return true;
  };
}

// Everything that can end start-up, each with the sentence the player reads
// and the message on the console.
const failures = [
  ['a damaged picture in the data', { intercept: respondWith('morvadel.data', damaged('images/system/insaneFocus.png')) },
    /picture in its data file/, /^failed to load insaneFocus image$/],
  ['a damaged font in the data', { intercept: respondWith('morvadel.data', damaged('fonts/badabb.ttf')) },
    /font could not be read/, /^failed to initialize the ttf font!$/],
  ['damaged music in the data', { intercept: respondWith('morvadel.data', damaged('sounds/sound.ogg')) },
    /music could not be read/, /^failed to load audio clip sample!$/],
  ['a data file cut short', {
    intercept: respondWith('morvadel.data', (body) => { const b = Buffer.from(body); b.fill(0, b.length - 8192); return b; }),
  }, /data file \(morvadel\.data\) is missing or damaged/, /^failed to/],
  ['a missing data file', { intercept: respondWith('morvadel.data', null) },
    /data file \(morvadel\.data\) could not be downloaded/, /morvadel\.data/],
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
      }, 10000, 'a message on the page');
      console.log(`  after ${Date.now() - started} ms the page says: ${said}`);
      assert.match(said, sentence);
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
    });
  });
}

test('on a phone the page\'s keys answer and go back, as the keyboard does', async () => {
  await withPage({ viewport: devices['a narrow phone'] }, async ({ page, seen }) => {
    const menu = await mainMenu(page);
    const tap = async (r) => {
      const p = await canvasPoint(page, centre(r));
      await page.touchscreen.tap(p.x, p.y);
    };
    await tap(startButton);
    await stillScreen(page, 5000, menu);
    const menuBand = await digest(page, bottomBand);
    await tap(easyButton);
    // A game runs: the first picture alone over an empty band, then the question.
    let deadline = Date.now() + 5000;
    let openingBand = menuBand;
    while (openingBand === menuBand && Date.now() < deadline) openingBand = await stillArea(page, bottomBand);
    assert.notEqual(openingBand, menuBand, 'no game started');
    deadline = Date.now() + 8000;
    while ((await digest(page, bottomBand)) === openingBand && Date.now() < deadline) await sleep(20);
    assert.notEqual(await digest(page, bottomBand), openingBand, 'no question came');
    await sleep(300);
    const button = async (key) => {
      const b = await quiet(page, rectOf, `#touch-keys button[data-key="${key}"]`);
      await page.touchscreen.tap(b.x + b.width / 2, b.y + b.height / 2);
      await sleep(400);
      await stillArea(page, picture);
    };
    // The page's "SIM →" says "same", which most new cards are not: within a
    // few answers one is judged wrong and "+5s" shows; "← NÃO" then answers
    // right for most cards, and the mark leaves.
    let marked = false;
    for (let i = 0; i < 8 && !marked; i += 1) {
      await button('ArrowRight');
      marked = await penaltyShown(page);
    }
    assert.ok(marked, 'no answer by the page\'s SIM → was judged wrong');
    let cleared = false;
    for (let i = 0; i < 8 && !cleared; i += 1) {
      await button('ArrowLeft');
      cleared = !(await penaltyShown(page));
    }
    assert.ok(cleared, 'no answer by the page\'s ← NÃO was judged right');
    await button('Escape');
    assert.ok(await waitForScreen(page, menu), 'the page\'s Esc did not return to the main menu');
    assertClean(seen);
  });
});

// Chromium installs nothing from an incognito context (which every other
// test uses): this one opens its page in the browser's own.
test('installable: a manifest with the game\'s icons, and no installability errors', async () => {
  const context = browser.defaultBrowserContext();
  const { page, seen } = await openPage(context);
  try {
    await mainMenu(page);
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
    assertClean(seen);
  } finally {
    await page.close().catch(() => {});
  }
});

function siteFiles(dir, under = '') {
  return fs.readdirSync(path.join(dir, under), { withFileTypes: true }).flatMap((entry) => {
    const name = path.posix.join(under, entry.name);
    return entry.isDirectory() ? siteFiles(dir, name) : [name];
  }).sort();
}

async function workerControls(page) {
  await until(page, () => navigator.serviceWorker.controller !== null, 30000, 'the worker to take over the page');
}

function cached() {
  return (async () => {
    const scope = (await navigator.serviceWorker.ready).scope;
    const names = (await caches.keys()).filter((name) => name.startsWith('morvadel '));
    const files = [];
    for (const name of names) {
      for (const request of await (await caches.open(name)).keys()) files.push(request.url.slice(scope.length));
    }
    return { scope, names, files: files.sort() };
  })();
}

test('after one visit from a sub-path of the host, the game starts and plays with the host gone', async () => {
  const dir = path.join(work, 'offline');
  fs.cpSync(site, path.join(dir, 'games/morvadel'), { recursive: true });
  let host = await startServer(dir);
  const url = `${host.address}games/morvadel/`;
  const context = await browser.createBrowserContext();
  try {
    const visit = await openPage(context, { url });
    await mainMenu(visit.page);
    const first = Date.now() - visit.started;
    await workerControls(visit.page);
    const copy = await quiet(visit.page, cached);
    assert.equal(copy.scope, url, 'the worker\'s scope');
    assert.equal(copy.names.length, 1, `caches ${copy.names}`);
    const expected = siteFiles(site).filter((name) => name !== 'sw.js');
    assert.deepEqual(copy.files, expected, 'the worker keeps other files than the site\'s');
    const bytes = expected.reduce((sum, name) => sum + fs.statSync(path.join(site, name)).size, 0);
    assertClean(visit.seen, host.address);
    await visit.page.close();
    // A repeat visit, served by the worker.
    const { page, seen, started } = await openPage(context, { url });
    await mainMenu(page);
    const repeat = Date.now() - started;
    console.log(`  first visit ${first} ms to the main menu, repeat visit ${repeat} ms; `
      + `the worker keeps ${expected.length} files, ${bytes} B`);
    stopServer(host);
    host = null;
    await page.reload({ waitUntil: 'load' });
    const menu = await mainMenu(page);
    assert.ok(matches(menu, desktop['main-menu']), 'offline, the page did not show the main menu');
    await click(page, startButton);
    const difficulty = await stillScreen(page, 5000, menu);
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
      await mainMenu(page);
      await workerControls(page);
      const before = await quiet(page, cached);
      // The second build: its page script differs, so each file list and
      // the worker's hashes do.
      const next = path.join(work, 'next');
      fs.cpSync(site, next, { recursive: true });
      fs.appendFileSync(path.join(next, 'page.js'), '\nwindow.morvadelTestBuild = \'next\';\n');
      execFileSync('cmake', [`-DSITE=${next}`, `-DTEMPLATE=${path.join(root, 'web/sw.js.in')}`,
        '-P', path.join(root, 'web/site.cmake')]);
      fs.rmSync(dir, { recursive: true });
      fs.cpSync(next, dir, { recursive: true });
      await page.reload({ waitUntil: 'load' });
      await until(page, () => window.morvadelTestBuild === 'next', 30000, 'the page to run the new build');
      await mainMenu(page);
      const after = await quiet(page, cached);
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
    await mainMenu(page);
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
