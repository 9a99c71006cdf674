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

function startServer() {
  return new Promise((resolve, reject) => {
    server = spawn('python3', [path.join(root, 'web/serve.py'), site, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    server.stdout.on('data', (chunk) => {
      const found = /http:\/\/127\.0\.0\.1:\d+\//.exec(String(chunk));
      if (found) resolve(found[0]);
    });
    server.on('exit', (code) => reject(new Error(`the site server ended (${code})`)));
  });
}

function readRgba(file) {
  return new Uint8Array(fs.readFileSync(file));
}

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no site in ${site}: run tools/web.sh first`);
  address = await startServer();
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
  if (server) server.kill();
  fs.rmSync(work, { recursive: true, force: true });
});

// Watches what the page does: errors, console, requests, GL draws per
// refresh, and every sound that reaches the speakers.
function watchPage() {
  window.__morvadel = { audio: [], analysers: [], refreshes: 0, drawnRefreshes: 0, drew: false };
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

async function openPage({ viewport = { width: 800, height: 700, deviceScaleFactor: 1 }, intercept } = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const seen = { errors: [], consoleErrors: [], console: [], requests: [] };
  page.on('pageerror', (error) => seen.errors.push(String(error)));
  page.on('console', (message) => {
    seen.console.push(message.text());
    if (message.type() === 'error') seen.consoleErrors.push(message.text());
  });
  page.on('request', (request) => seen.requests.push(request.url()));
  await page.setViewport(viewport);
  await page.evaluateOnNewDocument(watchPage);
  if (intercept) {
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (!intercept(request)) request.continue();
    });
  }
  const started = Date.now();
  await page.goto(address, { waitUntil: 'load' });
  return { page, seen, context, started };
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
  const box = await (await page.$('#canvas')).boundingBox();
  const dpr = await page.evaluate(() => window.devicePixelRatio);
  const sx = box.width / W;
  const sy = box.height / H;
  const png = await page.screenshot({
    type: 'png',
    optimizeForSpeed: true,
    captureBeyondViewport: false,
    clip: { x: box.x + r.x * sx, y: box.y + r.y * sy, width: r.w * sx, height: r.h * sy, scale: 1 / (sx * dpr) },
  });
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
  const box = await (await page.$('#canvas')).boundingBox();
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
  return page.evaluate(() => {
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

function assertClean(seen) {
  assert.deepEqual(seen.errors, [], 'uncaught errors in the page');
  assert.deepEqual(seen.consoleErrors, [], 'errors on the console');
  const foreign = seen.requests.filter((url) => !url.startsWith(address) && !url.startsWith('data:'));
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

test('the menus match the desktop game\'s screens, and Escape returns to the main menu', async () => {
  const { page, seen } = await openPage();
  const menu = await mainMenu(page);
  const rows = [
    ['main-menu', null, menu],
    ['difficulty', startButton, null],
    ['about', aboutButton, null],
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
  assertClean(seen);
  await page.close();
});

test('a whole easy game with two mistakes reaches the results with 2 errors and the time played', async () => {
  const { page, seen } = await openPage();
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
  await page.close();
});

test('the sound starts with the first click, plays on the menus and the sound button silences it', async () => {
  const { page, seen } = await openPage();
  await mainMenu(page);
  // Headless Chromium may let a page play before any gesture; a browser
  // that does not starts the game's audio suspended.
  const before = await page.evaluate(() => window.__morvadel.audio.map((c) => c.state));
  console.log(`  audio before the first click: ${before.join(', ')}`);
  assert.equal(before.length, 1, 'the game opened one audio output');
  await click(page, { x: 0, y: 100, w: 20, h: 20 });
  await page.waitForFunction(() => window.__morvadel.audio[0].state === 'running', { timeout: 5000 });
  assert.ok(await loudestOver(page, 1500) > 0.01, 'no sound while the music is on');
  await click(page, soundToggle);
  await sleep(300);
  assert.ok(await loudestOver(page, 1500) < 0.001, 'sound after the sound button');
  await click(page, soundToggle);
  assert.ok(await loudestOver(page, 1500) > 0.01, 'no sound after the sound button again');
  assertClean(seen);
  await page.close();
});

// How close the game comes to a frame on every refresh is a speed figure,
// measured by bench/web (drawn frames against refreshes a second). Here the
// loop only has to keep drawing by itself: a loop that waited for input, or
// drew on the clock's one tick a second, would fall far below half.
test('idle on the main menu, the game keeps drawing frames at the refresh rate', async () => {
  const { page, seen } = await openPage();
  await mainMenu(page);
  const start = await page.evaluate(() => ({ ...window.__morvadel, audio: 0, analysers: 0 }));
  await sleep(3000);
  const end = await page.evaluate(() => ({ ...window.__morvadel, audio: 0, analysers: 0 }));
  const refreshes = end.refreshes - start.refreshes;
  const drawn = end.drawnRefreshes - start.drawnRefreshes;
  console.log(`  ${refreshes} refreshes in 3 s, ${drawn} with a frame drawn`);
  // Enough refreshes for the share to mean something, on a loaded machine.
  assert.ok(refreshes >= 60, `the browser offered only ${refreshes} refreshes in 3 s`);
  assert.ok(drawn >= 0.5 * refreshes, `only ${drawn} of ${refreshes} refreshes had a frame drawn`);
  assertClean(seen);
  await page.close();
});

// The browser paces the frames: every clear of the canvas starts a frame, and
// there must be no more of them than animation frames the page gets.
test('idle on the main menu, the game draws at most one frame per display refresh', async () => {
  const { page, seen } = await openPage();
  await mainMenu(page);
  await page.evaluate(() => {
    const pace = { clears: 0, refreshes: 0 };
    window.__pace = pace;
    for (const Context of [WebGLRenderingContext, window.WebGL2RenderingContext].filter(Boolean)) {
      const clear = Context.prototype.clear;
      Context.prototype.clear = function (...args) {
        pace.clears += 1;
        return clear.apply(this, args);
      };
    }
    const onRefresh = () => {
      pace.refreshes += 1;
      requestAnimationFrame(onRefresh);
    };
    requestAnimationFrame(onRefresh);
  });
  await sleep(500);
  const start = await page.evaluate(() => ({ ...window.__pace, now: performance.now() }));
  await sleep(3000);
  const end = await page.evaluate(() => ({ ...window.__pace, now: performance.now() }));
  const seconds = (end.now - start.now) / 1000;
  const refreshes = end.refreshes - start.refreshes;
  const clears = end.clears - start.clears;
  console.log(`  ${(refreshes / seconds).toFixed(1)} refreshes and ${(clears / seconds).toFixed(1)} clears a second`);
  assert.ok(refreshes >= 20 * seconds, `the browser offered only ${refreshes} refreshes in ${seconds.toFixed(1)} s`);
  // One clear may fall on either side of each end of the window.
  assert.ok(clears <= refreshes + 2, `${clears} frames drawn for ${refreshes} refreshes`);
  assert.ok(clears >= 0.5 * refreshes, `only ${clears} frames drawn for ${refreshes} refreshes`);
  assertClean(seen);
  await page.close();
});

// Damage the game's data as it arrives: the page must say so and not hang.
const damages = [
  ['a damaged data file', (body) => { const b = Buffer.from(body); b.fill(0, b.length - 8192); return b; }, /failed to/],
  ['a missing data file', null, null],
];
for (const [name, damage, consoleMessage] of damages) {
  test(`${name} gives a plain message on the page`, async () => {
    const { page, seen } = await openPage({
      intercept: (request) => {
        if (!request.url().endsWith('/morvadel.data')) return false;
        if (!damage) {
          request.respond({ status: 404, body: 'not found' });
        } else {
          const body = fs.readFileSync(path.join(site, 'morvadel.data'));
          request.respond({ status: 200, contentType: 'application/octet-stream', body: damage(body) });
        }
        return true;
      },
    });
    await page.waitForFunction(() => {
      const s = document.getElementById('status');
      return !s.hidden && /could not start/.test(s.textContent);
    }, { timeout: 20000 });
    const text = await page.$eval('#status', (s) => s.textContent);
    console.log(`  the page says: ${text}`);
    if (consoleMessage) assert.ok(seen.console.some((line) => consoleMessage.test(line)), 'start-up message on the console');
    // Still answering.
    assert.equal(await page.evaluate(() => 1 + 1), 2);
    await page.close();
  });
}

test('on a phone the canvas fits the width, taps play, and the page\'s keys reach the game', async () => {
  const { page, seen } = await openPage({
    viewport: { width: 360, height: 740, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
  });
  const menu = await mainMenu(page);
  const box = await (await page.$('#canvas')).boundingBox();
  assert.ok(Math.abs(box.width - 360) < 1 && Math.abs(box.height - 480) < 1, `canvas at ${box.width}x${box.height}`);
  assert.ok(await page.$eval('#touch-keys', (e) => !e.hidden && e.getBoundingClientRect().height >= 48), 'no touch keys');
  const tap = async (r) => {
    const p = await canvasPoint(page, centre(r));
    await page.touchscreen.tap(p.x, p.y);
  };
  await tap(startButton);
  const difficulty = await stillScreen(page, 5000, menu);
  assert.ok(resembles(difficulty, desktop.difficulty), 'a tap on the start button did not open the difficulty selection');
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
  // The page's LEFT and RIGHT answer: one of them is wrong and shows "+5s".
  const button = async (key) => {
    const b = await (await page.$(`#touch-keys button[data-key="${key}"]`)).boundingBox();
    await page.touchscreen.tap(b.x + b.width / 2, b.y + b.height / 2);
    await sleep(400);
    await stillArea(page, picture);
  };
  // The page's → says "same", which most new cards are not: within a few
  // answers one is judged wrong and "+5s" shows; ← then answers right for
  // most cards, and the mark leaves.
  let marked = false;
  for (let i = 0; i < 8 && !marked; i += 1) {
    await button('ArrowRight');
    marked = await penaltyShown(page);
  }
  assert.ok(marked, 'no answer by the page\'s → was judged wrong');
  let cleared = false;
  for (let i = 0; i < 8 && !cleared; i += 1) {
    await button('ArrowLeft');
    cleared = !(await penaltyShown(page));
  }
  assert.ok(cleared, 'no answer by the page\'s ← was judged right');
  await button('Escape');
  assert.ok(await waitForScreen(page, menu), 'the page\'s Esc did not return to the main menu');
  assertClean(seen);
  await page.close();
});

test('the page is crisp at device-pixel ratio 2 and the arrow keys do not scroll it', async () => {
  const { page, seen } = await openPage({ viewport: { width: 500, height: 400, deviceScaleFactor: 2 } });
  await mainMenu(page);
  const style = await page.$eval('#canvas', (c) => ({ r: getComputedStyle(c).imageRendering, w: c.clientWidth, h: c.clientHeight }));
  assert.equal(style.r, 'pixelated');
  assert.deepEqual([style.w, style.h], [W, H]);
  for (const key of ['ArrowDown', 'ArrowRight', 'ArrowLeft', 'Escape']) await page.keyboard.press(key);
  assert.equal(await page.evaluate(() => window.scrollY), 0, 'the arrow keys scrolled the page');
  assert.equal(await page.evaluate(() => document.cookie), '');
  assertClean(seen);
  await page.close();
});
