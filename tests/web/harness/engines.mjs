// The three browser engines behind one interface: Chromium (puppeteer over
// the DevTools protocol), Firefox (puppeteer over WebDriver BiDi, a window
// on the test display: headless Firefox has no WebGL here) and WebKit
// (WebKitGTK's MiniBrowser through WebKitWebDriver, W3C WebDriver over HTTP).
//
// An engine tells what its driver can do:
//   touch                whether its pages can have a touch screen
//   watchInSite          whether the page watcher (watch.js) must be in the
//                        site itself, the driver running no script before
//                        the page's own
//   hearsAt              where its sound is heard: 'sink' (the test sound
//                        server) or 'page' (headless Chromium plays none)
//
// A page offers the same calls in every engine:
//   quiet(fn, ...args)   runs fn in the page without granting a user gesture
//   capture(rect, dpr)   the screen's device pixels in a rectangle of CSS
//                        pixels that lies on whole device pixels
//   move/down/up/click   the mouse, at CSS pixel coordinates
//   jump(x, y)           the mouse straight there, with no move on the way
//   press(key)           a key ('ArrowLeft', 'ArrowRight', 'Escape', 'Tab'),
//                        or one with Shift held ('Shift+Tab')
//   tap(x, y)            a finger, where the engine's driver has touch
//   safeArea(insets)     a notched screen's insets: reported through
//                        env(safe-area-inset-*) where the engine can, else
//                        stood in for through the properties the page reads
//   seen                 what the driver itself saw of the page, where it
//                        tells: { errors, requests }
//   goto(url), reload(), close()
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import { decodePng } from './png.mjs';
import { freePort, watchScript } from './site.mjs';
import { standInInsets } from './layout.mjs';

const require = createRequire(import.meta.url);
const puppeteer = require('puppeteer-core');

export const engineNames = ['chromium', 'firefox', 'webkit'];
// Those whose driver has a touch screen on the test display (WebKitGTK's
// has none).
export const touchEngines = ['chromium', 'firefox'];
const watchSource = fs.readFileSync(watchScript, 'utf8');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const expression = (fn, args) => `(async () => JSON.stringify(await (${fn})(...${JSON.stringify(args)})))()`;
const parsed = (text) => (text === undefined ? undefined : JSON.parse(text));

// The device pixels of RECT (CSS pixels on whole device pixels) from SHOT,
// a screenshot of OUTER (CSS pixels) at DPR device pixels each.
function crop(shot, outer, rect, dpr) {
  const x = Math.round((rect.x - outer.x) * dpr);
  const y = Math.round((rect.y - outer.y) * dpr);
  const width = Math.min(Math.round(rect.width * dpr), shot.width - x);
  const height = Math.min(Math.round(rect.height * dpr), shot.height - y);
  const pixels = new Uint8Array(width * height * 4);
  for (let row = 0; row < height; row += 1) {
    const from = ((y + row) * shot.width + x) * 4;
    pixels.set(shot.pixels.subarray(from, from + width * 4), row * width * 4);
  }
  return { width, height, pixels };
}

// Engines round a fractional clip each their own way: they are asked for
// whole CSS pixels around it, and the rest is cut off here.
const around = (rect) => {
  const x = Math.floor(rect.x);
  const y = Math.floor(rect.y);
  return { x, y, width: Math.ceil(rect.x + rect.width) - x, height: Math.ceil(rect.y + rect.height) - y };
};

export const chromiumArgs = ['--no-sandbox', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--mute-audio'];

// Headless Chromium with software WebGL, sound computed but not played,
// its profile in PROFILE.
export function launchChromium(profile, extraArgs = []) {
  return puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: [...chromiumArgs, ...extraArgs],
  });
}

// Firefox ESR in a window of its own, under its own rules for sound. Its
// WebDriver BiDi cannot emulate a touch screen for one page, so a phone is
// a second Firefox whose settings report one, as a phone's Firefox does: a
// touch screen of five points as the only, coarse pointer, with touch events.
export function launchFirefox(work, { phone = false } = {}) {
  return puppeteer.launch({
    browser: 'firefox',
    executablePath: '/usr/bin/firefox-esr',
    headless: false,
    userDataDir: path.join(work, phone ? 'firefox-phone-profile' : 'firefox-profile'),
    extraPrefsFirefox: phone ? {
      'dom.w3c_touch_events.enabled': 1,
      'dom.maxtouchpoints.testing.value': 5,
      'ui.primaryPointerCapabilities': 1,
      'ui.allPointerCapabilities': 1,
    } : {},
  });
}

class PuppeteerPage {
  constructor(engine, context, page, ownContext = true) {
    this.engine = engine;
    this.context = context;
    this.page = page;
    this.ownContext = ownContext;
    this.seen = { errors: [], requests: [] };
  }

  // Uncaught errors, errors on the console (the browser's own among them:
  // a file refused or not found) and every request, as the driver reports them.
  listen() {
    this.page.on('pageerror', (error) => this.seen.errors.push(`uncaught: ${error}`));
    this.page.on('console', (message) => {
      if (message.type() === 'error') this.seen.errors.push(`console: ${message.text()}`);
    });
    this.page.on('request', (request) => this.seen.requests.push(request.url()));
  }

  async goto(url) {
    await this.page.goto(url, { waitUntil: 'load' });
  }

  async reload() {
    await this.page.reload({ waitUntil: 'load' });
  }

  async move(x, y) {
    await this.page.mouse.move(x, y, { steps: 3 });
  }

  async jump(x, y) {
    await this.page.mouse.move(x, y);
  }

  async down() {
    await this.page.mouse.down();
  }

  async up() {
    await this.page.mouse.up();
  }

  async click(x, y) {
    await this.move(x, y);
    await this.down();
    await this.up();
  }

  // KEY, or MODIFIER+KEY ('Shift+Tab').
  async press(key) {
    const [modifier, name] = key.includes('+') ? key.split('+') : [null, key];
    if (modifier) await this.page.keyboard.down(modifier);
    await this.page.keyboard.press(name);
    if (modifier) await this.page.keyboard.up(modifier);
  }

  async tap(x, y) {
    await this.page.touchscreen.tap(x, y);
  }

  async safeArea(insets) {
    await this.quiet(standInInsets, insets);
  }

  async close() {
    if (this.ownContext) await this.context.close().catch(() => {});
    else await this.page.close().catch(() => {});
  }
}

class ChromiumPage extends PuppeteerPage {
  async open(viewport) {
    this.listen();
    this.session = await this.page.createCDPSession();
    await this.page.setViewport(viewport);
    await this.page.evaluateOnNewDocument(watchSource);
  }

  // Reported as Safari reports them, through env(safe-area-inset-*).
  async safeArea(insets) {
    await this.session.send('Emulation.setSafeAreaInsetsOverride', { insets });
  }

  async quiet(fn, ...args) {
    const { result, exceptionDetails } = await this.session.send('Runtime.evaluate', {
      expression: expression(fn, args), returnByValue: true, awaitPromise: true, userGesture: false,
    });
    if (exceptionDetails) throw new Error(`in the page: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    return parsed(result.value);
  }

  // Through puppeteer's own session, which set the page's device metrics: a
  // capture through another session drops them (the page's pixel ratio
  // then reads 1).
  async capture(rect, dpr = 1) {
    const outer = around(rect);
    const png = await this.page.screenshot({ type: 'png', optimizeForSpeed: true, clip: outer,
      captureBeyondViewport: false });
    return crop(decodePng(Buffer.from(png)), outer, rect, dpr);
  }
}

class FirefoxPage extends PuppeteerPage {
  async open({ width, height, deviceScaleFactor }) {
    this.listen();
    await this.page.setViewport({ width, height, deviceScaleFactor });
    await this.page.evaluateOnNewDocument(watchSource);
    this.bidi = this.page.browser().connection;
  }

  get target() {
    return { context: this.page.mainFrame()._id };
  }

  async quiet(fn, ...args) {
    const { result } = await this.bidi.send('script.evaluate', {
      expression: expression(fn, args), target: this.target, awaitPromise: true, userActivation: false,
    });
    if (result.type === 'exception') throw new Error(`in the page: ${result.exceptionDetails.text}`);
    return parsed(result.result.value);
  }

  async capture(rect, dpr = 1) {
    const outer = around(rect);
    const { result } = await this.bidi.send('browsingContext.captureScreenshot', {
      context: this.target.context, clip: { type: 'box', ...outer },
    });
    return crop(decodePng(Buffer.from(result.data, 'base64')), outer, rect, dpr);
  }
}

class PuppeteerEngine {
  constructor(name, browser, Page, { launchPhone, hearsAt }) {
    this.name = name;
    this.browser = browser;
    this.Page = Page;
    this.launchPhone = launchPhone;
    this.touch = touchEngines.includes(name);
    this.watchInSite = false;
    this.hearsAt = hearsAt;
  }

  async version() {
    return this.browser.version();
  }

  // A page on VIEWPORT ({ width, height, deviceScaleFactor, isMobile,
  // hasTouch }) in a browser context of its own, or with INCOGNITO false in
  // the browser's own (where Chromium installs apps).
  async newPage(viewport, { incognito = true } = {}) {
    let browser = this.browser;
    if (viewport.hasTouch && this.launchPhone) {
      this.phone = this.phone || await this.launchPhone();
      browser = this.phone;
    }
    const context = incognito ? await browser.createBrowserContext() : browser.defaultBrowserContext();
    const page = new this.Page(this, context, await context.newPage(), incognito);
    await page.open(viewport);
    return page;
  }

  async close() {
    await this.browser.close();
    if (this.phone) await this.phone.close();
  }
}


const webdriverKeys = { ArrowLeft: '\uE012', ArrowRight: '\uE014', ArrowUp: '\uE013', ArrowDown: '\uE015', Escape: '\uE00C',
  Tab: '\uE004', Shift: '\uE008' };

// A MiniBrowser window driven by W3C WebDriver. Each page is a session of
// its own: a fresh browser with nothing kept from the one before.
class WebKitPage {
  constructor(engine, id) {
    this.engine = engine;
    this.id = id;
    this.at = { x: 0, y: 0 };
    // WebKit's driver reports nothing of the page: the watcher does.
    this.seen = { errors: [], requests: [] };
  }

  call(method, where, body) {
    return this.engine.call(method, `/session/${this.id}${where}`, body);
  }

  // The window sized so that the page gets VIEWPORT: the toolbar takes
  // what it takes above it.
  async open({ width, height }) {
    await this.call('POST', '/window/rect', { width, height });
    const inner = await this.quiet(() => ({ width: window.innerWidth, height: window.innerHeight }));
    await this.call('POST', '/window/rect', { width: 2 * width - inner.width, height: 2 * height - inner.height });
  }

  async goto(url) {
    await this.call('POST', '/url', { url });
  }

  async reload() {
    await this.call('POST', '/refresh', {});
  }

  async quiet(fn, ...args) {
    const text = await this.call('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        ${expression(fn, args)}.then(done, (error) => done(JSON.stringify({ thrown: String(error) })));`,
      args: [],
    });
    const value = text === null ? undefined : parsed(text);
    if (value && value.thrown) throw new Error(`in the page: ${value.thrown}`);
    return value;
  }

  // WebKit's driver takes its screenshot once the page has presented a new
  // frame, which a canvas that keeps its last one never does: meanwhile the
  // game is made to draw the same frame again, by a key it ignores, and,
  // for a game that holds its events back (a press waiting for pictures),
  // one pixel in the page's corner changes by one step of blue.
  async capture(rect, dpr = 1) {
    await this.quiet(() => {
      const canvas = document.getElementById('canvas');
      const key = (type) => {
        const event = new KeyboardEvent(type, { key: 'Shift', code: 'ShiftLeft', bubbles: true, cancelable: true });
        Object.defineProperty(event, 'keyCode', { value: 16 });
        canvas.dispatchEvent(event);
      };
      window.__morvadelCapturing = true;
      const nudge = document.createElement('div');
      nudge.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:9';
      document.body.append(nudge);
      let flip = false;
      const redraw = () => {
        if (!window.__morvadelCapturing) return nudge.remove();
        key('keydown');
        key('keyup');
        flip = !flip;
        nudge.style.background = flip ? 'rgb(0,0,1)' : 'rgb(0,0,2)';
        requestAnimationFrame(redraw);
      };
      requestAnimationFrame(redraw);
    });
    try {
      const shot = decodePng(Buffer.from(await this.call('GET', '/screenshot'), 'base64'));
      return crop(shot, { x: 0, y: 0 }, rect, dpr);
    } finally {
      await this.quiet(() => { window.__morvadelCapturing = false; });
    }
  }

  pointer(actions, type = 'mouse') {
    return this.call('POST', '/actions', {
      actions: [{ type: 'pointer', id: type, parameters: { pointerType: type }, actions }],
    });
  }

  async move(x, y) {
    this.at = { x: Math.round(x), y: Math.round(y) };
    await this.pointer([{ type: 'pointerMove', origin: 'viewport', duration: 50, ...this.at }]);
  }

  async jump(x, y) {
    this.at = { x: Math.round(x), y: Math.round(y) };
    await this.pointer([{ type: 'pointerMove', origin: 'viewport', duration: 0, ...this.at }]);
  }

  async down() {
    await this.pointer([{ type: 'pointerMove', origin: 'viewport', ...this.at }, { type: 'pointerDown', button: 0 }]);
  }

  async up() {
    await this.pointer([{ type: 'pointerMove', origin: 'viewport', ...this.at }, { type: 'pointerUp', button: 0 }]);
  }

  async click(x, y) {
    this.at = { x: Math.round(x), y: Math.round(y) };
    await this.pointer([{ type: 'pointerMove', origin: 'viewport', duration: 50, ...this.at },
      { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }]);
  }

  async press(key) {
    const values = key.split('+').map((name) => {
      if (!webdriverKeys[name]) throw new Error(`no WebDriver key for ${name}`);
      return webdriverKeys[name];
    });
    const actions = [...values.map((value) => ({ type: 'keyDown', value })),
      ...values.reverse().map((value) => ({ type: 'keyUp', value }))];
    await this.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }

  async tap() {
    throw new Error('WebKitGTK on the test display has no touch screen');
  }

  async safeArea(insets) {
    await this.quiet(standInInsets, insets);
  }

  async close() {
    await this.engine.call('DELETE', `/session/${this.id}`).catch(() => {});
  }
}

const minibrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

class WebKitEngine {
  constructor(work) {
    this.name = 'webkit';
    this.touch = touchEngines.includes(this.name);
    this.watchInSite = true;
    this.hearsAt = 'sink';
    this.work = work;
  }

  async start() {
    // MiniBrowser's toolbar keeps its window at least 447 px wide unless its
    // widgets may shrink: a phone's portrait width needs less.
    const config = path.join(this.work, 'webkit-config');
    fs.mkdirSync(path.join(config, 'gtk-3.0'), { recursive: true });
    fs.writeFileSync(path.join(config, 'gtk-3.0/gtk.css'),
      '* { min-width: 0; min-height: 0; padding: 0; margin: 0; border-width: 0; font-size: 1px; }\n');
    const port = await freePort();
    this.base = `http://127.0.0.1:${port}`;
    // Without the DMA-BUF renderer, WebKit draws 60 frames a second under
    // Xvfb at about half the processor time.
    this.driver = spawn('WebKitWebDriver', [`--port=${port}`], {
      stdio: ['ignore', 'ignore', 'inherit'],
      env: { ...process.env, WEBKIT_DISABLE_DMABUF_RENDERER: '1', XDG_CONFIG_HOME: config },
    });
    const deadline = Date.now() + 10000;
    for (;;) {
      const ready = await this.call('GET', '/status').then((s) => s.ready, () => false);
      if (ready) break;
      if (Date.now() > deadline) throw new Error('WebKitWebDriver did not start');
      await sleep(100);
    }
  }

  async call(method, where, body) {
    const response = await fetch(this.base + where, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const { value } = await response.json();
    if (value && value.error) throw new Error(`WebDriver ${method} ${where}: ${value.error}: ${value.message}`);
    return value;
  }

  async newSession() {
    const { sessionId, capabilities } = await this.call('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: minibrowser, args: ['--automation'] } } },
    });
    return { sessionId, capabilities };
  }

  async version() {
    const { sessionId, capabilities } = await this.newSession();
    await this.call('DELETE', `/session/${sessionId}`);
    return `WebKitGTK ${capabilities.browserVersion}`;
  }

  async newPage(viewport) {
    const { sessionId } = await this.newSession();
    const page = new WebKitPage(this, sessionId);
    await page.open(viewport);
    return page;
  }

  async close() {
    if (this.driver && this.driver.exitCode === null) {
      this.driver.kill();
      await new Promise((resolve) => this.driver.once('exit', resolve));
    }
  }
}

// Starts the engine NAME; WORK is a folder for its profile and settings.
// Each plays sound under its own rule: Chromium is told the rule a real
// one follows (no sound before the page's first gesture).
export async function launchEngine(name, work) {
  if (name === 'chromium') {
    return new PuppeteerEngine(name,
      await launchChromium(path.join(work, 'chromium-profile'), ['--autoplay-policy=document-user-activation-required']),
      ChromiumPage, { hearsAt: 'page' });
  }
  if (name === 'firefox') {
    return new PuppeteerEngine(name, await launchFirefox(work), FirefoxPage,
      { launchPhone: () => launchFirefox(work, { phone: true }), hearsAt: 'sink' });
  }
  if (name === 'webkit') {
    const engine = new WebKitEngine(work);
    await engine.start();
    return engine;
  }
  throw new Error(`no engine ${name}: one of ${engineNames.join(', ')}`);
}
