// A phone player's first visit on the slow model (startup.mjs), in fresh
// Chromium profiles: when the main menu is on screen (the game's first frame,
// or the page's picture of it where the page paints one first), a tap on
// "Jogar" at that moment and when the difficulty selection then shows, and
// the main thread's long tasks (over 50 ms) before the menu and after the
// task that showed it, until the data is in and the page has been still for
// a while.
//
//   node phone.mjs [--runs N] SITE_DIR
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchChromium } from '../../tests/web/harness/engines.mjs';
import { startServer, stopServer } from '../../tests/web/harness/site.mjs';
import { median, slowNetwork, slowProcessor, slowModel } from './startup.mjs';

// The phone of the figures: 412x823, touch.
const phone = { width: 412, height: 823, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true };
// The start button, in the game's pixels.
const start = { x: 192, y: 330 };

// Runs in the page before its scripts: the long tasks, the picture's paint
// (element timing, "menu"), and after each animation frame in which the game
// drew, the sum of the top of the canvas (the logo on the main menu, the
// title on the difficulty selection), read back at once.
function watchPhone() {
  const w = { longTasks: [], pictureAt: 0, frameAt: 0, frameEnd: 0, pressedAt: 0, actedAt: 0, first: null };
  window.__phone = w;
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) w.longTasks.push([e.startTime, e.duration]);
  }).observe({ type: 'longtask', buffered: true });
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        if (e.identifier === 'menu' && !w.pictureAt) {
          w.pictureAt = e.renderTime || e.loadTime;
          window.__phoneMenu();
        }
      }
    }).observe({ type: 'element', buffered: true });
  } catch (error) { /* no element timing */ }
  let gl = null;
  let drew = false;
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
    const context = getContext.call(this, type, ...rest);
    if (context && /webgl/.test(type) && this.id === 'canvas') gl = context;
    return context;
  };
  for (const Context of [window.WebGLRenderingContext, window.WebGL2RenderingContext].filter(Boolean)) {
    const draw = Context.prototype.drawArrays;
    Context.prototype.drawArrays = function (...a) {
      if (this === gl) drew = true;
      return draw.apply(this, a);
    };
  }
  const band = new Uint8Array(384 * 120 * 4);
  const look = (now) => {
    if (!drew || !gl) return;
    drew = false;
    gl.readPixels(0, gl.drawingBufferHeight - 120, 384, 120, gl.RGBA, gl.UNSIGNED_BYTE, band);
    const copy = Uint8Array.from(band);
    if (!w.first) {
      w.first = copy;
      w.frameAt = now;
      w.frameEnd = performance.now();
      window.__phoneMenu();
      return;
    }
    if (w.pressedAt && !w.actedAt) {
      let differ = 0;
      for (let i = 0; i < copy.length; i += 4) if (Math.abs(copy[i] - w.first[i]) > 8) differ += 1;
      if (differ > 500) {
        w.actedAt = now;
        window.__phoneActed();
      }
    }
  };
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => raf((now) => {
    try {
      return callback(now);
    } finally {
      look(now);
    }
  });
  window.addEventListener('touchend', (event) => {
    if (!w.pressedAt) w.pressedAt = event.timeStamp;
  }, true);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function visit(address, profile) {
  const browser = await launchChromium(profile);
  try {
    const page = (await browser.pages())[0] || await browser.newPage();
    await page.setViewport(phone);
    await page.emulateNetworkConditions(slowNetwork);
    await page.emulateCPUThrottling(slowProcessor);
    let shown;
    const menu = new Promise((resolve) => { shown = resolve; });
    let acted;
    const difficulty = new Promise((resolve) => { acted = resolve; });
    await page.exposeFunction('__phoneMenu', () => shown());
    await page.exposeFunction('__phoneActed', () => acted());
    await page.evaluateOnNewDocument(watchPhone);
    page.goto(address, { waitUntil: 'domcontentloaded', timeout: 120000 }).catch(() => {});
    await Promise.race([menu, sleep(120000).then(() => { throw new Error('no main menu within 120 s'); })]);
    const box = await page.evaluate(() => {
      const picture = document.getElementById('menu-picture');
      const r = (picture && !picture.hidden ? picture : document.getElementById('canvas')).getBoundingClientRect();
      return { x: r.x, y: r.y, k: r.width / 384 };
    });
    await page.touchscreen.tap(box.x + start.x * box.k, box.y + start.y * box.k);
    await Promise.race([difficulty, sleep(60000)]);
    // The rest of the data, then a still page.
    await page.waitForFunction(() => performance.getEntriesByType('resource').some((e) => /sound\.ogg$/.test(e.name)
      && e.responseEnd > 0), { timeout: 60000 }).catch(() => {});
    await sleep(4000);
    const seen = await page.evaluate(() => ({ ...window.__phone, first: null }));
    const menuAt = seen.pictureAt && seen.frameAt ? Math.min(seen.pictureAt, seen.frameAt) : seen.pictureAt || seen.frameAt;
    const blocking = (tasks) => tasks.reduce((sum, [, d]) => sum + Math.max(0, d - 50), 0);
    // After the menu showed, and after the task that drew the game's first
    // frame (where a picture showed the menu first, the program's start-up
    // comes between the two).
    const after = seen.longTasks.filter(([t]) => t >= (seen.pictureAt ? menuAt : seen.frameEnd));
    const afterGame = seen.longTasks.filter(([t]) => t >= seen.frameEnd);
    return {
      menu: menuAt,
      frame: seen.frameAt,
      acted: seen.actedAt ? seen.actedAt - seen.pressedAt : NaN,
      tbt: blocking(seen.longTasks),
      tbtBefore: blocking(seen.longTasks.filter(([t]) => t < menuAt)),
      longAfter: after.length,
      longestAfter: Math.max(0, ...after.map(([, d]) => d)),
      longAfterGame: afterGame.length,
      longestAfterGame: Math.max(0, ...afterGame.map(([, d]) => d)),
    };
  } finally {
    await browser.close();
  }
}

const args = process.argv.slice(2);
let runs = 5;
let site = null;
for (let i = 0; i < args.length; i += 1) {
  if (args[i] === '--runs') runs = Number(args[(i += 1)]);
  else site = args[i];
}
if (!site || !(runs >= 1)) {
  console.error('usage: node phone.mjs [--runs N] SITE_DIR');
  process.exit(2);
}
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'morvadel-phone-bench-'));
const server = await startServer(path.resolve(site));
console.log(`A phone's first visit on the slow model (${slowModel}), 412x823; load average ${os.loadavg()[0].toFixed(2)}`);
const results = [];
try {
  for (let i = 0; i < runs; i += 1) {
    const r = await visit(server.address, path.join(work, `profile-${i}`));
    results.push(r);
    console.log(`  run ${i + 1}: menu ${r.menu.toFixed(0)} ms (game's frame ${r.frame.toFixed(0)}), tap acted `
      + `${r.acted.toFixed(0)} ms later, blocking ${r.tbt.toFixed(0)} ms (${r.tbtBefore.toFixed(0)} before the menu), `
      + `${r.longAfter} long tasks after the menu, the longest ${r.longestAfter.toFixed(0)} ms; `
      + `${r.longAfterGame} after the game's first frame, the longest ${r.longestAfterGame.toFixed(0)} ms`);
  }
} finally {
  stopServer(server);
  fs.rmSync(work, { recursive: true, force: true });
}
const m = (key) => median(results.map((r) => r[key])).toFixed(0);
console.log(`  median: menu on screen ${m('menu')} ms, tap acting ${m('acted')} ms, blocking ${m('tbt')} ms `
  + `(${m('tbtBefore')} before the menu), ${m('longAfter')} long tasks after the menu, the longest ${m('longestAfter')} ms, `
  + `${m('longAfterGame')} after the game's first frame, the longest ${m('longestAfterGame')} ms; `
  + `load average ${os.loadavg()[0].toFixed(2)}`);
