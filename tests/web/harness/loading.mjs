// A first visit over a slow connection, the same in every engine: the page
// (opened on a host that serves it at a slow pace, startServer's PACE, with
// the watcher in it) shows its progress bar from the first paint, moving
// through the bytes as they arrive, and the main menu then; a press on the
// menu as soon as it shows, before the rest of the data has come, acts once
// it has, on a whole screen.
import assert from 'node:assert/strict';
import { areas, sleep, click, capture, matches, differing } from './canvas.mjs';

const loadingWords = { pt: 'Carregando…', en: 'Loading…' };

export async function assertSlowFirstVisit(page, desktop) {
  const deadline = Date.now() + 60000;
  while (!(await page.quiet(() => document.getElementById('status').hidden).catch(() => false))) {
    if (Date.now() > deadline) throw new Error('no main menu within a minute');
    await sleep(20);
  }
  const pressed = await page.quiet(() => performance.now());
  await click(page, areas.startButton);
  const seen = await page.quiet(() => {
    const bar = document.getElementById('progress');
    return {
      values: window.__morvadel.progress,
      element: bar.tagName,
      max: bar.max,
      label: bar.getAttribute('aria-label'),
      text: document.querySelector('#loading span').textContent,
      lang: document.documentElement.lang,
    };
  });
  console.log(`  the progress bar showed ${seen.values.length} values of ${seen.max}: ${seen.values.slice(0, 12).join(' ')}`
    + `${seen.values.length > 12 ? ' …' : ''}`);
  assert.equal(seen.element, 'PROGRESS', 'no <progress> for assistive technology');
  assert.ok(seen.values[0] < seen.max, `the bar was full from its first refresh: ${seen.values[0]} of ${seen.max}`);
  assert.ok(seen.values.length >= 3, `the bar showed only ${seen.values.join(', ')}`);
  assert.ok(seen.values.every((v, i) => i === 0 || v > seen.values[i - 1]) && seen.values.every((v) => v <= seen.max),
    `the bar went ${seen.values.join(', ')} of ${seen.max}`);
  assert.deepEqual([seen.label, seen.text], [loadingWords[seen.lang], loadingWords[seen.lang]],
    `the bar's words in a page in ${seen.lang}`);
  // The press waits on the main menu, lit where the pointer pressed, until
  // the pictures have come, and then acts: never a screen with one missing.
  // Where the pointer pressed, the difficulty selection has the hard level's
  // button, which lights there until the pointer's move to the corner comes.
  const acted = Date.now() + 30000;
  for (let screen = await capture(page); !matches(screen, desktop.difficulty, [areas.hardLit]);
    screen = await capture(page)) {
    assert.ok(matches(screen, desktop['main-menu'], [areas.startLit]),
      `while the press waited, neither the main menu nor the whole difficulty selection: ${differing(screen, desktop.difficulty, [areas.hardLit])} pixels differ from the latter`);
    assert.ok(Date.now() < acted, 'the press had not acted 30 s later');
    await sleep(40);
  }
  const settled = Date.now() + 10000;
  for (let screen = await capture(page); !matches(screen, desktop.difficulty); screen = await capture(page)) {
    assert.ok(matches(screen, desktop.difficulty, [areas.hardLit]),
      `on the way to the whole difficulty selection, ${differing(screen, desktop.difficulty, [areas.hardLit])} pixels differ from it`);
    assert.ok(Date.now() < settled, 'the difficulty selection did not show whole, with no button lit, once the pointer had left');
    await sleep(40);
  }
  const lastFile = await page.quiet(() => Math.max(...performance.getEntriesByType('resource')
    .filter((e) => /\/data\//.test(e.name)).map((e) => e.responseEnd)));
  console.log(`  pressed ${(lastFile - pressed).toFixed(0)} ms before the last file of the data had come`);
  assert.ok(lastFile > pressed, 'every file had come before the press: the visit was not slow enough to show the wait');
}
