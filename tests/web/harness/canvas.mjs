// The game's canvas as the player sees it, in any engine: its pixels in the
// game's own 384x512 coordinates, where the desktop game draws what the
// tests look at, and the mouse, keys and fingers aimed at it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { sample, pngSize } from './png.mjs';

export const W = 384;
export const H = 512;
const systemImages = path.join(path.dirname(fileURLToPath(import.meta.url)), '../../../data/images/system');
// A button's area with its highlighted image, which lies a few pixels up
// and to the left of the plain one and is larger: as large as that image.
function litArea(image, x, y) {
  const { width, height } = pngSize(fs.readFileSync(path.join(systemImages, `${image}.png`)));
  return { x, y, w: width, h: height };
}
export const areas = {
  picture: { x: 65, y: 160, w: 254, h: 254 },
  bottomBand: { x: 0, y: 439, w: 384, h: 73 },
  penaltyMark: { x: 300, y: 0, w: 84, h: 56 },
  soundToggle: { x: 340, y: 480, w: 44, h: 32 },
  startButton: { x: 50, y: 300, w: 284, h: 60 },
  aboutButton: { x: 132, y: 380, w: 120, h: 50 },
  easyButton: { x: 143, y: 167, w: 98, h: 60 },
  backButton: { x: 5, y: 470, w: 60, h: 40 },
  startLit: litArea('startFocus', 45, 297),
  hardLit: litArea('hardFocus', 125, 319),
};
// The numbers of the results screen, which differ from game to game.
export const resultsNumbers = [{ x: 62, y: 128, w: 260, h: 60 }, { x: 62, y: 320, w: 260, h: 60 }];
export const rest = { x: 10, y: 250, w: 1, h: 1 };
export const centre = (r) => ({ x: r.x + Math.floor(r.w / 2), y: r.y + Math.floor(r.h / 2) });
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A screen matches the desktop's when at most this share of its pixels
// differs by more than this much in a channel: the same Allegro and FreeType
// draw both, through different GL drivers.
const tolerance = { channel: 2, share: 0.001 };

export function boxOf(selector) {
  const r = document.querySelector(selector).getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height, right: r.right, bottom: r.bottom };
}

// The canvas's box as drawn: engines put an element at a fractional
// position on whole device pixels.
export async function canvasBox(page) {
  const { box, dpr } = await page.quiet((selector) => {
    const r = document.querySelector(selector).getBoundingClientRect();
    return { box: { x: r.x, y: r.y, width: r.width, height: r.height }, dpr: window.devicePixelRatio };
  }, '#canvas');
  const snap = (v) => Math.round(v * dpr) / dpr;
  return { ...box, x: snap(box.x), y: snap(box.y), right: snap(box.x) + box.width, bottom: snap(box.y) + box.height, dpr };
}

// What the player sees of an area of the canvas, in the game's pixels. The
// area is asked for on whole device pixels, so that a canvas shown at a
// whole number of them per game pixel is read back exactly.
export async function captureArea(page, r = { x: 0, y: 0, w: W, h: H }) {
  const box = await canvasBox(page);
  const k = (box.width * box.dpr) / W;
  const device = {
    x: Math.round(box.x * box.dpr + r.x * k), y: Math.round(box.y * box.dpr + r.y * k),
    width: Math.round(r.w * k), height: Math.round(r.h * k),
  };
  const shot = await page.capture({ x: device.x / box.dpr, y: device.y / box.dpr,
    width: device.width / box.dpr, height: device.height / box.dpr }, box.dpr);
  return sample(shot, { x: 0, y: 0, width: device.width, height: device.height }, r.w, r.h);
}

export const capture = (page) => captureArea(page);

export async function digest(page, r) {
  const bytes = await captureArea(page, r);
  let lit = 0;
  for (let i = 0; i < bytes.length; i += 4) if (bytes[i] > 16) lit += 1;
  return `${crypto.createHash('sha1').update(bytes).digest('hex')}:${lit}`;
}

export function differing(a, b, masks = []) {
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

export const matches = (a, b, masks) => differing(a, b, masks) <= tolerance.share * W * H;

// How far two screens are apart, on average per channel.
export function distance(a, b) {
  let sum = 0;
  for (let i = 0; i < a.length; i += 1) if (i % 4 !== 3) sum += Math.abs(a[i] - b[i]);
  return sum / (W * H * 3);
}

// How far two captures of one area are apart, on average per channel.
export function areaDistance(a, b, r) {
  let sum = 0;
  for (let y = r.y; y < r.y + r.h; y += 1) {
    for (let x = r.x; x < r.x + r.w; x += 1) {
      const i = (y * W + x) * 4;
      sum += Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]);
    }
  }
  return sum / (r.w * r.h * 3);
}

// For a canvas the browser has scaled: the same screen, resampled.
export const resembles = (a, b) => distance(a, b) < 6;

// Waits for a drawn screen that stands still for three captures in a row
// (and, given UNLIKE, is not that screen).
export async function stillScreen(page, timeout = 10000, unlike) {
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

export async function waitForScreen(page, expected, timeout = 5000, masks = []) {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    if (matches(await capture(page), expected, masks)) return true;
    await sleep(40);
  }
  return false;
}

export async function stillArea(page, r, timeout = 5000) {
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

// A point of the canvas in the page's CSS pixels, wherever the page put it.
export async function canvasPoint(page, point) {
  const box = await canvasBox(page);
  return { x: box.x + (point.x + 0.5) * box.width / W, y: box.y + (point.y + 0.5) * box.height / H };
}

// A mouse click on an area of the canvas; the pointer then rests where no
// button lights up.
export async function click(page, r) {
  const p = await canvasPoint(page, centre(r));
  await page.move(p.x, p.y);
  await sleep(60);
  await page.down();
  await page.up();
  // Straight to the corner: on the screen the press opens, a pointer on its
  // way there would light the buttons it crosses.
  const at = await canvasPoint(page, rest);
  await page.jump(at.x, at.y);
}

export async function tap(page, r) {
  const p = await canvasPoint(page, centre(r));
  await page.tap(p.x, p.y);
}

// "+5s", drawn in (255, 50, 0) right of the clock.
export async function penaltyShown(page) {
  const bytes = await captureArea(page, areas.penaltyMark);
  let orange = 0;
  for (let i = 0; i < bytes.length; i += 4) {
    if (bytes[i] >= 230 && bytes[i + 1] >= 25 && bytes[i + 1] <= 75 && bytes[i + 2] <= 30) orange += 1;
  }
  return orange > 20;
}

// Plays a whole game from the difficulty selection as a player would: each
// new picture against the one before, by arrow key, wrong on purpose at the
// given answers. Returns the answers given, the seconds played and whether
// "+5s" showed after each answer.
export async function playGame(page, wrongAt, log = console.log) {
  const { bottomBand, picture, easyButton } = areas;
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
  if (!first) throw new Error('no first picture seen standing alone');
  await sleep(250);
  const playBand = await stillArea(page, bottomBand);
  let previous = null;
  let current = first;
  let answers = 0;
  let lastAnswerAt = openingEnded;
  const penaltySeen = [];
  const said = [];
  for (;;) {
    if (previous === null) {
      previous = current;
      await sleep(250);
      current = await stillArea(page, picture);
    }
    const same = current === previous;
    answers += 1;
    const wrong = wrongAt.includes(answers);
    await page.press(same !== wrong ? 'ArrowRight' : 'ArrowLeft');
    lastAnswerAt = Date.now();
    await sleep(250);
    await stillArea(page, bottomBand);
    if ((await digest(page, bottomBand)) !== playBand) break;
    penaltySeen.push(await penaltyShown(page));
    said.push(`${answers}:${same ? 'same' : 'other'}${wrong ? '!' : ''}${penaltySeen[penaltySeen.length - 1] ? '+5s' : ''}`);
    previous = current;
    current = await stillArea(page, picture);
    if (answers > 60) throw new Error('the game went on past 60 answers');
  }
  log(`  answers: ${said.join(' ')}`);
  return { answers, seconds: (lastAnswerAt - openingEnded) / 1000, penaltySeen };
}

// The results screen's time and errors, read by the desktop tests' own
// reader (web_reference in NATIVE_BUILD), through a file in WORK.
export function readResults(screen, nativeBuild, work) {
  const file = path.join(work, `results-${Date.now()}.rgba`);
  fs.writeFileSync(file, screen);
  const [time, errors] = execFileSync(path.join(nativeBuild, 'web_reference'), ['read', file], { encoding: 'utf8' })
    .trim().split(' ');
  const [m, s] = time.split(':').map(Number);
  return { time, errors, seconds: m * 60 + s };
}

// From the difficulty selection, a whole easy game wrong at answers 5 and
// 10, in any engine: the mark "+5s" stands after each wrong answer until
// the next right one, and the results are the desktop's screen with 2
// errors and the time played, penalties included, read off it.
export async function assertWholeGameWithTwoMistakes(page, { desktop, nativeBuild, work }) {
  const wrongAt = [5, 10];
  const game = await playGame(page, wrongAt);
  assert.equal(game.answers, 30 + wrongAt.length, 'answers until the results');
  game.penaltySeen.forEach((shown, i) => assert.equal(shown, wrongAt.includes(i + 1), `"+5s" after answer ${i + 1}`));
  const results = await stillScreen(page, 5000);
  assert.ok(matches(results, desktop.results, resultsNumbers),
    `results: ${differing(results, desktop.results, resultsNumbers)} pixels differ from the desktop's`);
  const read = readResults(results, nativeBuild, work);
  assert.equal(read.errors, '2', `errors read as '${read.errors}'`);
  const due = game.seconds + 5 * wrongAt.length;
  assert.ok(Math.abs(read.seconds - due) <= 2, `time read as '${read.time}', due ${due.toFixed(1)} s`);
}
