// How a page starts, seen from the browser: the time to its first drawn
// frame and what came before it, without a change to the page. A script
// that runs before the page's own (instrument, below) notes the moments
// the runtime and the browser pass through; Resource Timing has each file's
// first and last byte and its size; the responses' headers give the
// encoding.
import path from 'node:path';
import { launchChromium } from '../../tests/web/harness/engines.mjs';

// The slow model of the web's own audits: a phone (Chromium's emulation),
// 1.6 Mbit/s down, 750 kbit/s up, 150 ms round trip, the processor 4x slower.
export const phone = { width: 393, height: 851, deviceScaleFactor: 2.75, isMobile: true, hasTouch: true };
export const slowNetwork = { download: 1.6e6 / 8, upload: 0.75e6 / 8, latency: 150 };
export const slowProcessor = 4;
export const slowModel = '1.6 Mbit/s down, 750 kbit/s up, 150 ms round trip, CPU 4x slower, a phone\'s screen';

// Runs in the page before its scripts. A frame is drawn when a WebGL draw or
// clear is issued inside one of the page's animation frames; it shows at
// the next one, whose time is the frame's. Marks (ms since navigation):
//   script    the runtime's script sets up its Module
//   compile   the program's compilation is asked for (WebAssembly.*)
//   compiled  the program is compiled and instantiated
//   main      main() is called (Module.onRuntimeInitialized)
//   returned  main() hands the page to the browser's loop (Module.postRun)
//   webgl     the first WebGL context
//   audio     the first AudioContext
// and the textures uploaded (count, first and last). Also the frames
// drawn (clears) and the animation frames, for the idle figures.
export function instrument() {
  if (window.__bench) return;
  const m = { frame: 0, drewAt: 0, refreshes: 0, clears: 0, marks: {}, textures: { count: 0, first: 0, last: 0 } };
  window.__bench = m;
  const mark = (name) => {
    if (m.marks[name]) return;
    m.marks[name] = performance.now();
    performance.mark(`morvadel-bench:${name}`);
  };

  // What the page asks of the browser's frames, with the time of the frame.
  const raf = window.requestAnimationFrame.bind(window);
  let frameTime = 0;
  window.requestAnimationFrame = (callback) => raf((now) => {
    frameTime = now;
    try {
      return callback(now);
    } finally {
      frameTime = 0;
    }
  });
  const drew = () => {
    if (frameTime && !m.drewAt) m.drewAt = frameTime;
  };
  for (const Context of [window.WebGLRenderingContext, window.WebGL2RenderingContext].filter(Boolean)) {
    const P = Context.prototype;
    for (const name of ['drawArrays', 'drawElements']) {
      const f = P[name];
      P[name] = function (...a) { drew(); return f.apply(this, a); };
    }
    const clear = P.clear;
    P.clear = function (...a) { m.clears += 1; drew(); return clear.apply(this, a); };
    for (const name of ['texImage2D', 'texSubImage2D']) {
      const f = P[name];
      P[name] = function (...a) {
        const now = performance.now();
        m.textures.count += 1;
        m.textures.first = m.textures.first || now;
        m.textures.last = now;
        return f.apply(this, a);
      };
    }
  }
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
    const context = getContext.call(this, type, ...rest);
    if (context && /webgl/.test(type)) mark('webgl');
    return context;
  };
  for (const name of ['AudioContext', 'webkitAudioContext']) {
    const Original = window[name];
    if (!Original) continue;
    window[name] = class extends Original {
      constructor(...a) {
        super(...a);
        mark('audio');
      }
    };
  }
  for (const name of ['instantiateStreaming', 'instantiate', 'compileStreaming', 'compile']) {
    const f = WebAssembly[name];
    if (!f) continue;
    WebAssembly[name] = function (...a) {
      mark('compile');
      const done = f.apply(this, a);
      done.then(() => mark('compiled'), () => {});
      return done;
    };
  }

  // The runtime's Module, whenever the page or the runtime sets it: main's
  // start and its hand-over to the browser, keeping the page's own hooks.
  let module;
  const hook = (mod) => {
    if (!mod || typeof mod !== 'object' || Object.getOwnPropertyDescriptor(mod, 'onRuntimeInitialized')?.get) return;
    mark('script');
    let own = mod.onRuntimeInitialized;
    const started = function (...a) {
      mark('main');
      return own ? own.apply(this, a) : undefined;
    };
    Object.defineProperty(mod, 'onRuntimeInitialized', {
      configurable: true,
      enumerable: true,
      get: () => started,
      set: (f) => { if (f !== started) own = f; },
    });
    const postRun = mod.postRun;
    mod.postRun = [].concat(postRun || [], () => mark('returned'));
  };
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get: () => module,
    set: (value) => { module = value; hook(value); },
  });

  // Counting stops when m.counting is set false: the count's own animation
  // frames would keep a still page's main thread busy.
  const tick = (now) => {
    if (m.counting === false) return;
    m.refreshes += 1;
    if (m.drewAt && !m.frame && now > m.drewAt) {
      m.frame = now;
      if (window.__benchFrameDrawn) window.__benchFrameDrawn();
    }
    raf(tick);
  };
  raf(tick);
}

// Run in the page after its first frame: the marks and every file it
// loaded, with Resource Timing's bytes and times (ms since navigation).
export function collect() {
  const files = performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'))
    .map((e) => ({
      url: e.name,
      name: new URL(e.name).pathname.replace(/^.*\//, '') || 'index.html',
      start: e.startTime,
      firstByte: e.responseStart,
      lastByte: e.responseEnd,
      transfer: e.transferSize,
      body: e.encodedBodySize,
      decoded: e.decodedBodySize,
    }));
  const m = window.__bench;
  return { frame: m.frame, marks: m.marks, textures: m.textures, files };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// One first visit to ADDRESS on the slow model, in a fresh profile in
// WORK/NAME: the first frame's time, the marks, and each file with its
// encoding; what arrived after the first frame is marked late.
export async function slowVisit(address, work, name) {
  const browser = await launchChromium(path.join(work, name));
  try {
    const page = (await browser.pages())[0] || await browser.newPage();
    await page.setViewport(phone);
    await page.emulateNetworkConditions(slowNetwork);
    await page.emulateCPUThrottling(slowProcessor);
    const encodings = new Map();
    page.on('response', (response) => {
      encodings.set(response.url(), response.headers()['content-encoding'] || 'none');
    });
    let drawn;
    const frame = new Promise((resolve) => { drawn = resolve; });
    await page.exposeFunction('__benchFrameDrawn', () => drawn());
    await page.evaluateOnNewDocument(instrument);
    const timeout = sleep(120000).then(() => { throw new Error(`no first frame at ${address} within 120 s`); });
    await Promise.race([Promise.all([frame, page.goto(address, { waitUntil: 'domcontentloaded', timeout: 120000 })]),
      timeout]);
    // What was still arriving then finishes, to be named.
    await sleep(1500);
    const seen = await page.evaluate(collect);
    for (const file of seen.files) {
      file.encoding = encodings.get(file.url) || 'none';
      file.late = file.lastByte > seen.frame;
    }
    return seen;
  } finally {
    await browser.close();
  }
}

const median = (a) => {
  const s = a.filter((x) => Number.isFinite(x)).sort((x, y) => x - y);
  if (!s.length) return NaN;
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// Where one visit's time went, each part ending where the next begins:
// the bytes the program needed before main, the compilation left after the
// program's last byte, the runtime's set-up before main, and main to the
// first frame (start-up, then the first frame after main returns).
function parts(visit) {
  const { marks, frame, files } = visit;
  const main = marks.main || NaN;
  const needed = files.filter((f) => f.lastByte <= main);
  const bytesIn = Math.max(...needed.map((f) => f.lastByte));
  const compiled = Math.max(marks.compiled || 0, bytesIn);
  return {
    bytes: bytesIn,
    compiling: compiled - bytesIn,
    runtime: main - compiled,
    startup: (marks.returned || NaN) - main,
    firstFrame: frame - (marks.returned || NaN),
  };
}

// The medians over VISITS of one page: the first frame, the marks, each
// file's times and size, and where the time went.
export function summarise(visits) {
  const frames = visits.map((v) => v.frame);
  const names = [...new Set(visits.flatMap((v) => v.files.map((f) => f.name)))];
  const files = names.map((name) => {
    const mine = visits.map((v) => v.files.find((f) => f.name === name)).filter(Boolean);
    return {
      name,
      encoding: [...new Set(mine.map((f) => f.encoding))].join('/'),
      transfer: median(mine.map((f) => f.transfer)),
      firstByte: median(mine.map((f) => f.firstByte)),
      lastByte: median(mine.map((f) => f.lastByte)),
      late: mine.filter((f) => f.late).length > mine.length / 2,
    };
  }).sort((a, b) => a.lastByte - b.lastByte);
  const markNames = [...new Set(visits.flatMap((v) => Object.keys(v.marks)))];
  const marks = Object.fromEntries(markNames.map((n) => [n, median(visits.map((v) => v.marks[n]))]));
  const textures = {
    count: median(visits.map((v) => v.textures.count)),
    first: median(visits.map((v) => v.textures.first || NaN)),
    last: median(visits.map((v) => v.textures.last || NaN)),
  };
  const split = visits.map(parts);
  const where = Object.fromEntries(Object.keys(split[0]).map((k) => [k, median(split.map((s) => s[k]))]));
  return { frames, frame: median(frames), files, marks, textures, where };
}

export { median };
