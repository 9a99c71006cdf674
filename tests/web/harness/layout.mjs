// Where the page puts the canvas, its keys and its link, and what a player
// must find there on any screen: all of it in view (inside the safe area,
// where a notch or a home bar takes some), the canvas in the game's shape
// and as large as the room allows, crisp or smoothed as its scale suits.
import assert from 'node:assert/strict';
import { W } from './canvas.mjs';

// The devices the page must suit: phones with touch in both orientations at
// high pixel ratios, and a small desktop window.
export const devices = {
  'a portrait phone': { width: 393, height: 851, deviceScaleFactor: 2.75, isMobile: true, hasTouch: true },
  'a landscape phone': { width: 852, height: 393, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
  'a narrow phone': { width: 360, height: 740, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
  'a small desktop window': { width: 500, height: 400, deviceScaleFactor: 1 },
};

// An iPhone with a notch, as its screen is in the browser and on the home
// screen (standalone, under the status bar): the insets its Safari reports.
export const iPhones = {
  'an iPhone in portrait': {
    device: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    insets: { top: 47, right: 0, bottom: 34, left: 0 },
  },
  'an iPhone in landscape': {
    device: { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    insets: { top: 0, right: 47, bottom: 21, left: 47 },
  },
  // Where a canvas fitted to the whole screen would reach under the home bar.
  'a large iPhone in landscape': {
    device: { width: 932, height: 430, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    insets: { top: 0, right: 59, bottom: 21, left: 59 },
  },
};

export function layoutOf() {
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
    main: box(document.querySelector('main')),
    scroll: [document.scrollingElement.scrollWidth, document.scrollingElement.scrollHeight],
  };
}

// TOUCH: whether the page should show its keys (the engine has a touch
// screen); INSETS: the safe area's insets in effect.
export function assertLayout(name, layout, { touch, insets = { top: 0, right: 0, bottom: 0, left: 0 } }) {
  const safe = { left: insets.left, top: insets.top, right: layout.viewport.width - insets.right,
    bottom: layout.viewport.height - insets.bottom };
  const inside = (r) => r.x >= safe.left - 0.5 && r.y >= safe.top - 0.5 && r.right <= safe.right + 0.5
    && r.bottom <= safe.bottom + 0.5;
  const { canvas } = layout;
  const room = { width: safe.right - safe.left, height: safe.bottom - safe.top };
  assert.ok(inside(canvas), `${name}: the canvas at ${JSON.stringify(canvas)} leaves the safe area ${JSON.stringify(safe)}`);
  assert.ok(Math.abs(canvas.width * 4 - canvas.height * 3) <= 4, `${name}: the canvas is ${canvas.width}x${canvas.height}`);
  // It takes the room it has: at least most of the safe area's tighter side.
  assert.ok(canvas.width >= 0.6 * room.width || canvas.height >= 0.6 * room.height,
    `${name}: the canvas is only ${canvas.width}x${canvas.height} in ${room.width}x${room.height}`);
  assert.ok(inside(layout.link), `${name}: the licences link is out of the safe area`);
  const devicePixels = canvas.width * layout.dpr / W;
  if (layout.rendering === 'pixelated') {
    assert.ok(Math.abs(devicePixels - Math.round(devicePixels)) < 0.01 && devicePixels >= 1,
      `${name}: pixelated at ${devicePixels.toFixed(3)} device pixels per game pixel`);
  } else {
    assert.ok(devicePixels >= 1.5 || devicePixels < 1,
      `${name}: smoothed at ${devicePixels.toFixed(3)} device pixels per game pixel`);
  }
  if (!touch) {
    assert.equal(layout.keys, null, `${name}: touch keys without a touch screen`);
    return;
  }
  assert.ok(layout.keys, `${name}: no touch keys`);
  assert.deepEqual(layout.keys.map((k) => k.label), ['Esc', '← NÃO', 'SIM →'], `${name}: the keys' labels`);
  const landscape = layout.viewport.width > layout.viewport.height;
  for (const key of layout.keys) {
    assert.ok(inside(key), `${name}: "${key.label}" is out of the safe area`);
    assert.ok(key.width >= 48 && key.height >= 48, `${name}: "${key.label}" is ${key.width}x${key.height}`);
    if (landscape) assert.ok(key.x >= canvas.right, `${name}: "${key.label}" is not beside the canvas`);
    else assert.ok(key.y >= canvas.bottom, `${name}: "${key.label}" is not below the canvas`);
  }
}

// Stands in for a notched screen's insets where the engine reports none:
// the page reads them through these properties (page.css), from
// env(safe-area-inset-*) unless set.
export function standInInsets(insets) {
  for (const side of ['top', 'right', 'bottom', 'left']) {
    document.documentElement.style.setProperty(`--safe-${side}`, `${insets[side]}px`);
  }
}
