// The site as a host serves it: the precompressed .gz and .br files the
// build writes beside the files worth compressing, and web/serve.py, which
// sends them as each request asks, as do Debian's nginx and Apache with the
// files of web/hosting/, at the host's root and under a sub-path; and the
// Content-Security-Policy of every page, as web/content-security-policy.txt
// has it.
//
//   node host.test.mjs SITE_DIR

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import vm from 'node:vm';
import zlib from 'node:zlib';
import { root, startServer, stopServer, siteFiles, keptOffline } from './harness/site.mjs';
import { startRealServer, stopRealServer, apacheAliases } from './harness/hosts.mjs';

const site = path.resolve(process.argv[2] || path.join(root, 'build-web/site'));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'morvadel-web-host-'));
// The files of DIR the build compresses, by its own rule (web/precompress.py).
const worthCompressing = (dir) => new Set(execFileSync('python3', [path.join(root, 'web/precompress.py'), '--list', dir],
  { encoding: 'utf8' }).split('\n').filter(Boolean));
// The policy of each kind of page: { game, text }.
const policies = Object.fromEntries(fs.readFileSync(path.join(root, 'web/content-security-policy.txt'), 'utf8')
  .split('\n').map((line) => /^(\w+): (.+)$/.exec(line)).filter(Boolean).map((m) => [m[1], m[2]]));
let server;
let plain;
let worth;
// The hosts every request below is asked of, each with the address of the site.
const hosts = [
  ['serve.py', null],
  ['nginx at the root', ['nginx', {}]],
  ['nginx under a sub-path', ['nginx', { under: 'games/morvadel/' }]],
  ['Apache at the root, from its VirtualHost', ['apache', {}]],
  ['Apache under a sub-path, from an .htaccess', ['apache', { under: 'games/morvadel/', htaccess: true }]],
].map(([name, real]) => ({ name, real, address: null, running: null }));

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no site in ${site}: run tools/web.sh first`);
  worth = worthCompressing(site);
  server = await startServer(site);
  plain = await startServer(site, { uncompressed: true });
  for (const host of hosts) {
    if (!host.real) {
      host.address = server.address;
      continue;
    }
    host.running = await startRealServer(host.real[0], site, host.real[1]);
    host.address = host.running.url;
  }
});

after(async () => {
  stopServer(server);
  stopServer(plain);
  for (const host of hosts) await stopRealServer(host.running);
  fs.rmSync(work, { recursive: true, force: true });
});

const unpack = { gzip: zlib.gunzipSync, br: zlib.brotliDecompressSync, none: (b) => b };
const read = (name) => fs.readFileSync(path.join(site, name));

test('every file compression shrinks, the music, the small text files and some pictures among them, has a .gz and a .br beside it that hold it, and no other file has', () => {
  const files = siteFiles(site);
  const packed = files.filter((name) => worth.has(name));
  for (const name of ['index.html', 'page.js', 'morvadel.js', 'morvadel.wasm', 'sw.js', 'data/sounds/sound.ogg',
    'manifest.webmanifest', 'first-press.js', 'icon.png']) {
    assert.ok(packed.includes(name), `${name} is not among the files to compress`);
  }
  for (const name of ['data/images/system/logo.png', 'data/images/system/soundOn.png', 'menu.png']) {
    assert.ok(files.includes(name) && !packed.includes(name), `${name} is among the files to compress`);
  }
  assert.deepEqual(files.filter((name) => /\.(gz|br)$/.test(name)),
    packed.flatMap((name) => [`${name}.br`, `${name}.gz`]).sort(), 'the precompressed files');
  for (const name of packed) {
    for (const [suffix, encoding] of [['.gz', 'gzip'], ['.br', 'br']]) {
      const bytes = read(name + suffix);
      assert.ok(bytes.length < read(name).length, `${name}${suffix} is no smaller`);
      assert.ok(unpack[encoding](bytes).equals(read(name)), `${name}${suffix} does not hold ${name}`);
    }
  }
});

// The page's own files, compressed again from nothing (the program itself
// would only take longer: the same tools, with the same settings).
test('the precompressed files come out the same from the same files', () => {
  const copy = path.join(work, 'again');
  const files = ['index.html', 'page.css', 'page.js', 'morvadel.js', 'sw.js'];
  fs.mkdirSync(copy);
  for (const name of files) fs.copyFileSync(path.join(site, name), path.join(copy, name));
  execFileSync('python3', [path.join(root, 'web/precompress.py'), copy]);
  const packed = siteFiles(copy).filter((name) => /\.(gz|br)$/.test(name));
  assert.deepEqual(packed, files.flatMap((name) => [`${name}.br`, `${name}.gz`]).sort(), 'the precompressed files');
  for (const name of packed) {
    assert.ok(fs.readFileSync(path.join(copy, name)).equals(read(name)), `${name} differs`);
  }
});

function get(address, file, acceptEncoding, method = 'GET', more = {}) {
  return new Promise((resolve, reject) => {
    const headers = { ...(acceptEncoding === null ? {} : { 'Accept-Encoding': acceptEncoding }), ...more };
    http.request(`${address}${file}`, { method, headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject).end();
  });
}

// What the host sends for a request: [file asked for, Accept-Encoding (null:
// none sent), the encoding expected, the file on disk it must send as it is,
// if any].
const requests = [
  ['index.html', 'gzip, deflate, br, zstd', 'br', 'index.html.br'],
  ['', 'gzip, deflate, br', 'br', 'index.html.br'],
  ['morvadel.wasm', 'gzip, deflate', 'gzip', 'morvadel.wasm.gz'],
  ['morvadel.wasm', 'br;q=0, gzip', 'gzip', 'morvadel.wasm.gz'],
  ['morvadel.js', 'br', 'br', 'morvadel.js.br'],
  ['morvadel.js', 'identity', 'none', 'morvadel.js'],
  ['morvadel.js', null, 'none', 'morvadel.js'],
  ['morvadel.js', 'gzip;q=0', 'none', 'morvadel.js'],
  // Small, but compression still shrinks them: as precompressed.
  ['manifest.webmanifest', 'gzip', 'gzip', 'manifest.webmanifest.gz'],
  ['manifest.webmanifest', 'br, gzip', 'br', 'manifest.webmanifest.br'],
  ['first-press.js', 'gzip, deflate, br', 'br', 'first-press.js.br'],
  // Compressed already, but compression still shrinks them: as precompressed.
  ['data/sounds/sound.ogg', 'gzip, deflate, br', 'br', 'data/sounds/sound.ogg.br'],
  ['data/sounds/sound.ogg', 'gzip', 'gzip', 'data/sounds/sound.ogg.gz'],
  ['icon.png', 'gzip, deflate, br', 'br', 'icon.png.br'],
  // Compressed as far as it goes: sent as it is.
  ['data/images/system/logo.png', 'gzip, deflate, br', 'none', 'data/images/system/logo.png'],
  ['data/images/image0.png', 'gzip, deflate, br', 'none', 'data/images/image0.png'],
  ['data/images/system/soundOn.png', 'gzip, deflate, br', 'none', 'data/images/system/soundOn.png'],
];
for (const host of hosts) {
  for (const [file, acceptEncoding, encoding, onDisk] of requests) {
    test(`${host.name}: /${file} asked with Accept-Encoding ${JSON.stringify(acceptEncoding)} comes as ${encoding}`, async () => {
      const response = await get(host.address, file, acceptEncoding);
      assert.equal(response.status, 200);
      assert.equal(response.headers['content-encoding'] ?? 'none', encoding, 'the encoding');
      // A server compressing as it sends may send it in chunks, of no length told.
      if (!host.real || response.headers['content-length'] !== undefined) {
        assert.equal(Number(response.headers['content-length']), response.body.length, 'the length');
      }
      const original = read(file || 'index.html');
      assert.ok(unpack[encoding](response.body).equals(original), 'the body is not the file');
      if (onDisk) assert.ok(response.body.equals(read(onDisk)), `not the bytes of ${onDisk}`);
      if (worth.has(file || 'index.html')) {
        assert.equal(response.headers.vary, 'Accept-Encoding', 'a cache could hand one encoding to a browser that asked for another');
      }
    });
  }

  // The game's page and the text pages each carry their kind's policy, and
  // a host that sends one as a header too (serve.py) sends the game's.
  test(`${host.name}: every page and response carries the site's Content-Security-Policy`, async () => {
    assert.ok(policies.game && policies.text, 'web/content-security-policy.txt was not read');
    const pages = siteFiles(site).filter((name) => name.endsWith('.html'));
    assert.ok(pages.length >= 3 && pages.includes('licenses/index.html'), `the pages: ${pages}`);
    for (const file of [...pages, 'morvadel.js', 'morvadel.wasm', 'data/sounds/sound.ogg']) {
      const response = await get(host.address, file, 'br, gzip');
      assert.equal(response.status, 200, file);
      const header = response.headers['content-security-policy'];
      if (!host.real || header !== undefined) assert.equal(header, policies.game, `${file}: the header`);
      if (!file.endsWith('.html')) continue;
      const html = unpack[response.headers['content-encoding'] ?? 'none'](response.body).toString('utf8');
      const tags = [...html.matchAll(/<meta http-equiv="Content-Security-Policy" content="([^"]*)">/gi)].map((m) => m[1]);
      assert.deepEqual(tags, [file === 'index.html' ? policies.game : policies.text], `${file}: the page's own`);
    }
  });

  // The type of each kind of file the site holds, the same compressed or
  // not, and the worker's script revalidated on every check for a new build.
  test(`${host.name}: the types of the site's files, no language, and sw.js never taken from a cache unasked`, async () => {
    const types = [['index.html', 'text/html'], ['morvadel.wasm', 'application/wasm'], ['morvadel.js', 'text/javascript'],
      ['page.js', 'text/javascript'], ['page.css', 'text/css'], ['sw.js', 'text/javascript'],
      ['manifest.webmanifest', 'application/manifest+json'], ['data/fonts/badabb.glyphs', 'application/octet-stream'],
      ['data/sounds/sound.ogg', 'audio/ogg'], ['icon.png', 'image/png'], ['licenses/index.html', 'text/html']];
    for (const [file, type] of types) {
      for (const acceptEncoding of ['br', 'gzip', null]) {
        const { headers } = await get(host.address, file, acceptEncoding, 'HEAD');
        assert.equal(headers['content-type'], type, `${file} asked with ${acceptEncoding}`);
        // The page says its own language; a compressed copy's name says none.
        assert.equal(headers['content-language'], undefined, `${file} asked with ${acceptEncoding}`);
      }
    }
    for (const acceptEncoding of ['br', 'gzip', null]) {
      const { headers } = await get(host.address, 'sw.js', acceptEncoding);
      assert.match(headers['cache-control'] ?? '', /(^|,)\s*(no-cache|no-store|max-age=0)\s*(,|$)/,
        `sw.js asked with ${acceptEncoding}: Cache-Control ${headers['cache-control']}`);
    }
  });

  // What the worker fetches to keep the site offline, every file of it.
  test(`${host.name}: every file the worker keeps comes as the site has it`, async () => {
    const missing = [];
    for (const file of keptOffline(site)) {
      const response = await get(host.address, file, 'br, gzip');
      const encoding = response.headers['content-encoding'] ?? 'none';
      if (response.status !== 200 || !unpack[encoding](response.body).equals(read(file))) {
        missing.push(`${file}: ${response.status}`);
      }
    }
    assert.deepEqual(missing, [], 'files the host does not give as they are');
  });
}

// A stock Apache on Debian maps these folders to its own at the host's root.
test('no folder of the site is named as one that Debian\'s Apache maps to its own', () => {
  const folders = fs.readdirSync(site, { withFileTypes: true }).filter((e) => e.isDirectory()).map((e) => e.name);
  assert.ok(folders.includes('data'), `the site's folders: ${folders}`);
  assert.deepEqual(folders.filter((name) => apacheAliases.includes(name)), [], 'folders hidden behind an alias');
});

test('a HEAD request gets the headers of the compressed file and no body', async () => {
  const head = await get(server.address, 'morvadel.wasm', 'br', 'HEAD');
  assert.equal(head.headers['content-encoding'], 'br');
  assert.equal(Number(head.headers['content-length']), read('morvadel.wasm.br').length);
  assert.equal(head.body.length, 0);
});

// The offline copy revalidates every file on its first visit: a browser
// that has a file is told so, not sent it again.
test('a file the browser has is not sent again, compressed or not', async () => {
  for (const file of ['morvadel.wasm', 'data/sounds/sound.ogg']) {
    const first = await get(server.address, file, 'br, gzip');
    const again = await get(server.address, file, 'br, gzip', 'GET', { 'If-Modified-Since': first.headers['last-modified'] });
    assert.equal(again.status, 304, file);
    assert.equal(again.body.length, 0, file);
    const older = new Date(Date.parse(first.headers['last-modified']) - 1000).toUTCString();
    const changed = await get(server.address, file, 'br, gzip', 'GET', { 'If-Modified-Since': older });
    assert.equal(changed.status, 200, `${file} changed since`);
  }
});

// A new build uploaded within the second the last one was fetched: the
// worker's script keeps its size and the second of its Last-Modified, which
// is all a browser's update check of the worker asks with. Told "not
// modified", the browser would keep the old build's worker.
test('a file rewritten within the second the browser got it is sent again', async () => {
  const copy = path.join(work, 'rewritten');
  const file = path.join(copy, 'sw.js');
  fs.mkdirSync(copy);
  const host = await startServer(copy);
  try {
    let first;
    let second;
    for (let tries = 0; ; tries += 1) {
      fs.copyFileSync(path.join(site, 'sw.js'), file);
      second = Math.floor(fs.statSync(file).mtimeMs / 1000);
      first = await get(host.address, 'sw.js', 'br, gzip');
      if (Date.parse(first.headers.date) / 1000 === second) break;
      assert.ok(tries < 5, 'never fetched within the second the file was written');
    }
    const next = fs.readFileSync(file);
    next[next.indexOf('const build = \'') + 15] ^= 1;
    fs.writeFileSync(file, next);
    fs.utimesSync(file, new Date(), new Date(second * 1000 + 999));
    const asked = first.headers['last-modified'] ? { 'If-Modified-Since': first.headers['last-modified'] } : {};
    const again = await get(host.address, 'sw.js', 'br, gzip', 'GET', asked);
    assert.equal(again.status, 200, 'the browser keeps the old worker');
    assert.ok(unpack[again.headers['content-encoding'] ?? 'none'](again.body).equals(next), 'not the new bytes');
  } finally {
    stopServer(host);
  }
});

// What the build made no copy of, serve.py sends as it is: a copy only in
// the encodings the build wrote.
test('serve.py sends a file the build made no compressed copy of as it is, and a copy only as the build made it', async () => {
  const copy = path.join(work, 'uncopied');
  fs.mkdirSync(copy);
  for (const name of ['page.js', 'sw.js', 'sw.js.br']) fs.copyFileSync(path.join(site, name), path.join(copy, name));
  const host = await startServer(copy);
  try {
    for (const [file, acceptEncoding, encoding, onDisk] of [['page.js', 'br, gzip', 'none', 'page.js'],
      ['sw.js', 'br, gzip', 'br', 'sw.js.br'], ['sw.js', 'gzip', 'none', 'sw.js']]) {
      const response = await get(host.address, file, acceptEncoding);
      assert.equal(response.headers['content-encoding'] ?? 'none', encoding, `${file} asked with ${acceptEncoding}`);
      assert.ok(response.body.equals(read(onDisk)), `${file} asked with ${acceptEncoding}: not the bytes of ${onDisk}`);
    }
  } finally {
    stopServer(host);
  }
});

test('serve.py --uncompressed sends every file as it is, as a host that compresses nothing', async () => {
  for (const file of ['index.html', 'morvadel.wasm', 'manifest.webmanifest']) {
    const response = await get(plain.address, file, 'gzip, deflate, br');
    assert.equal(response.headers['content-encoding'], undefined, file);
    assert.ok(response.body.equals(read(file)), file);
  }
});

// The page's words for a failed start (page.js, as built), in each of its
// languages, against the game's own table of start-up steps and their kinds
// (app/startup_failures.h): words for every kind and every step, and none
// that blames the data for a step that reads none.
function startupTable() {
  const header = fs.readFileSync(path.join(root, 'app/startup_failures.h'), 'utf8');
  const kinds = /startupKindNames\[\] = \{([^}]*)\}/.exec(header)[1].match(/"[^"]+"/g).map((k) => JSON.parse(k));
  const kindOf = (name) => kinds[['Internal', 'Input', 'Graphics', 'Sound', 'Data'].indexOf(name)];
  const enumKinds = /enum class StartupKind : int \{([^}]*)\}/.exec(header)[1].match(/\w+/g);
  assert.equal(enumKinds.length, kinds.length, 'a kind without a name');
  const steps = [...header.matchAll(/\{StartupStep::\w+, "([^"]+)", StartupKind::(\w+), "/g)]
    .map((m) => ({ name: m[1], kind: kinds[enumKinds.indexOf(m[2])] }));
  assert.ok(steps.length >= 15 && steps.every((s) => s.kind), 'the table of start-up steps was not read');
  return { kinds, steps, kindOf };
}

// page.js run with nothing of a page around it but what it asks for.
function pageWords(language) {
  const anything = new Proxy(function stub() {}, {
    get: (target, key) => (key === Symbol.toPrimitive ? () => 0 : anything),
    apply: () => anything,
    construct: () => anything,
    set: () => true,
  });
  const globals = { navigator: { languages: [language], maxTouchPoints: 0 }, document: anything, fetch: anything,
    ResizeObserver: anything, console };
  globals.window = new Proxy(globals, { get: (target, key) => (key in target ? target[key] : anything) });
  vm.runInContext(fs.readFileSync(path.join(site, 'page.js'), 'utf8'), vm.createContext(globals));
  return globals.morvadelSentence;
}

test('the page has words for every start-up step and every kind of step the game names, in each language', () => {
  const { kinds, steps } = startupTable();
  for (const language of ['pt', 'en']) {
    const sentence = pageWords(language);
    const dataWords = sentence('none of its own', 'data');
    for (const kind of kinds) assert.ok(sentence('none of its own', kind), `${language}: no words for a failure of kind ${kind}`);
    for (const { name, kind } of steps) {
      const said = sentence(name, kind);
      assert.ok(said, `${language}: no words for the step ${name}`);
      if (kind !== 'data') {
        assert.notEqual(said, dataWords, `${language}: the step ${name} (${kind}) blames the data`);
        assert.doesNotMatch(said, /arquivo|file/i, `${language}: the step ${name} (${kind}) blames a file: ${said}`);
      }
    }
  }
});
