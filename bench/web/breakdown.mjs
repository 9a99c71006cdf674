// Where the bytes of morvadel.wasm come from, by library: every function's
// body and every piece of constant data, attributed to the library it was
// linked from. The program is the site's (the same link and optimiser),
// built with its functions' names kept (tools/web.sh --breakdown); the
// linker's map says which object of which library each name came from, and
// the names of Allegro's source folders tell its add-ons apart.
//
//   node breakdown.mjs NAMED.wasm LINK.map ALLEGRO_FILES.txt [SHIPPED.wasm] [--detail]
//
// brotli is each library's code and data compressed on its own (quality
// 11): less than its share of the whole file could be, and more than it
// adds to it, since a part compresses worse alone. The whole file's brotli
// is given for scale. --detail lists the largest objects too.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const args = process.argv.slice(2);
const detail = args.includes('--detail');
const [namedFile, mapFile, allegroFiles, shippedFile] = args.filter((a) => !a.startsWith('--'));
if (!namedFile || !mapFile || !allegroFiles) {
  console.error('usage: node breakdown.mjs NAMED.wasm LINK.map ALLEGRO_FILES.txt [SHIPPED.wasm] [--detail]');
  process.exit(2);
}

const brotli = (data) => zlib.brotliCompressSync(data, {
  params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: data.length },
}).length;

// The sections of a WebAssembly module: the function bodies and their
// names, the active data segments, and the size of every section.
function readWasm(bytes) {
  let at = 8;
  const u32 = () => {
    let result = 0;
    let shift = 0;
    for (;;) {
      const b = bytes[at];
      at += 1;
      result += (b & 0x7f) * 2 ** shift;
      shift += 7;
      if (!(b & 0x80)) return result;
    }
  };
  const name = () => {
    const n = u32();
    at += n;
    return bytes.subarray(at - n, at).toString('utf8');
  };
  const module = { imports: 0, bodies: [], names: new Map(), segments: [], sections: [] };
  while (at < bytes.length) {
    const headerAt = at;
    const id = bytes[at];
    at += 1;
    const size = u32();
    const end = at + size;
    let label = ['custom', 'type', 'import', 'function', 'table', 'memory', 'global', 'export', 'start', 'element',
      'code', 'data', 'datacount'][id] || `section ${id}`;
    if (id === 0) {
      const custom = name();
      label = `custom "${custom}"`;
      if (custom === 'name') {
        while (at < end) {
          const kind = bytes[at];
          at += 1;
          const length = u32();
          const next = at + length;
          if (kind === 1) {
            for (let n = u32(); n > 0; n -= 1) {
              const index = u32();
              module.names.set(index, name());
            }
          }
          at = next;
        }
      }
    } else if (id === 2) {
      for (let n = u32(); n > 0; n -= 1) {
        name();
        name();
        const kind = bytes[at];
        at += 1;
        if (kind === 0) { u32(); module.imports += 1; }
        else if (kind === 1) { at += 1; const flags = u32(); u32(); if (flags & 1) u32(); }
        else if (kind === 2) { const flags = u32(); u32(); if (flags & 1) u32(); }
        else if (kind === 3) { at += 2; }
        else throw new Error(`import kind ${kind}`);
      }
    } else if (id === 10) {
      for (let n = u32(), i = 0; i < n; i += 1) {
        const length = u32();
        module.bodies.push({ index: module.imports + i, from: at, to: at + length });
        at += length;
      }
    } else if (id === 11) {
      for (let n = u32(); n > 0; n -= 1) {
        const flags = u32();
        if (flags === 2) u32();
        let address = 0;
        if (flags !== 1) {
          // i32.const ADDRESS end
          if (bytes[at] !== 0x41) throw new Error('a data segment not at a constant address');
          at += 1;
          let shift = 0;
          let b;
          do {
            b = bytes[at];
            at += 1;
            address |= (b & 0x7f) << shift;
            shift += 7;
          } while (b & 0x80);
          at += 1;
        }
        const length = u32();
        if (flags !== 1) module.segments.push({ address, from: at, to: at + length });
        at += length;
      }
    }
    module.sections.push({ label, size: end - headerAt });
    at = end;
  }
  return module;
}

// The linker's map: for each function name and each piece of data
// (address, size), the object it came from.
function readMap(text) {
  const functions = new Map();
  const data = [];
  let section = '';
  let chunk = null;
  for (const line of text.split('\n')) {
    const m = /^\s*(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+) (\s*)(.*)$/.exec(line);
    if (!m) continue;
    const [, vma, , size, indent, rest] = m;
    if (indent.length === 0) {
      // An output section, or a segment of the data section (at an address).
      if (vma === '-') section = rest;
      chunk = null;
    } else if (indent.length <= 8) {
      const where = /^(.*):\((.*)\)$/.exec(rest);
      chunk = where ? { from: where[1], what: where[2] } : { from: rest, what: '' };
      if (section === 'DATA' && vma !== '-' && where) {
        data.push({ from: chunk.from, address: parseInt(vma, 16), size: parseInt(size, 16) });
      }
    } else if (section === 'CODE' && chunk) {
      const sources = functions.get(rest) || new Set();
      sources.add(chunk.from);
      functions.set(rest, sources);
    }
  }
  return { functions, data };
}

// An object's library, from its path: NAME.a(member.o) or a loose object.
const allegroFolder = new Map();
for (const line of fs.readFileSync(allegroFiles, 'utf8').split('\n')) {
  const m = /^[^/]+\/(.*\/)?([^/]+\.(?:c|cpp|m))$/.exec(line.trim());
  if (!m) continue;
  const folder = m[1] || '';
  const addon = /^addons\/([^/]+)\//.exec(folder);
  const part = addon ? `Allegro ${addon[1]} add-on`
    : /^src\/sdl\//.test(folder) ? 'Allegro SDL backend'
      : /^src\/opengl\//.test(folder) ? 'Allegro OpenGL drawing'
        : 'Allegro core';
  const known = allegroFolder.get(m[2]);
  allegroFolder.set(m[2], known && known !== part ? 'Allegro (a file name in two folders)' : part);
}
// Allegro's drawing into memory bitmaps, which a page whose bitmaps all live
// in WebGL textures draws with only when it reads or locks one.
const allegroSoftware = new Set(['memblit.c', 'memdraw.c', 'tri_soft.c', 'blenders.c', 'pixels.c', 'convert.c']);

const libraries = [
  [/liballegro[^/]*\.a$/, null],
  [/libSDL2[^/]*\.a$/, 'SDL2'],
  [/libfreetype[^/]*\.a$/, 'FreeType'],
  [/libvorbisfile\.a$/, 'libvorbis (vorbisfile)'],
  [/libvorbis\.a$/, 'libvorbis'],
  [/libogg\.a$/, 'libogg'],
  [/libpng[^/]*\.a$/, 'libpng'],
  [/libz\.a$/, 'zlib'],
  [/libphysfs\.a$/, 'PhysFS'],
  [/libc\+\+abi[^/]*\.a$/, 'libc++abi'],
  [/libc\+\+[^/]*\.a$/, 'libc++'],
  [/libc(-[^/]*)?\.a$/, 'musl libc'],
  [/libcompiler_rt[^/]*\.a$/, 'compiler-rt'],
  [/lib(em|dl)malloc[^/]*\.a$/, 'malloc (emmalloc)'],
  [/libGL[^/]*\.a$/, 'Emscripten GL'],
  [/\/(cache|sysroot)\/.*\.(a|o)$/, 'Emscripten runtime, other'],
];
function libraryOf(from) {
  if (from === '<internal>') return 'every library\'s strings, merged';
  const archive = /^(.*)\(([^()]*)\)$/.exec(from);
  const file = archive ? archive[1] : from;
  const member = archive ? archive[2] : path.basename(from);
  for (const [pattern, label] of libraries) {
    if (!pattern.test(file)) continue;
    if (label) return label;
    const source = member.replace(/\.o(bj)?$/, '');
    if (allegroSoftware.has(source)) return 'Allegro memory-bitmap drawing';
    return allegroFolder.get(source) || 'Allegro core';
  }
  if (/morvadel|CMakeFiles|\.cpp\.o/.test(from)) return 'the game (and its page glue)';
  return `other: ${path.basename(file)}`;
}

const named = fs.readFileSync(namedFile);
const wasm = readWasm(named);
const map = readMap(fs.readFileSync(mapFile, 'utf8'));

const groups = new Map();
const objects = new Map();
const group = (label) => {
  if (!groups.has(label)) groups.set(label, { code: 0, data: 0, functions: 0, bytes: [] });
  return groups.get(label);
};
const unmatched = [];
for (const body of wasm.bodies) {
  const fname = wasm.names.get(body.index) || '';
  // Binaryen names a function it made of several alike after the first,
  // and tells apart two functions of one name by a suffix.
  const base = fname.replace(/^byn\$mgfn-shared\$/, '');
  const sources = map.functions.get(base) || map.functions.get(base.replace(/\.\d+$/, ''));
  let label;
  let from = '';
  if (!sources) {
    label = 'linker and Emscripten glue';
    unmatched.push(fname);
  } else {
    const labels = new Set([...sources].map(libraryOf));
    from = [...sources][0];
    label = labels.size === 1 ? [...labels][0] : 'a name in two libraries';
  }
  const g = group(label);
  g.code += body.to - body.from;
  g.functions += 1;
  g.bytes.push(named.subarray(body.from, body.to));
  if (from) objects.set(from, (objects.get(from) || 0) + body.to - body.from);
}
// Constant data, as the final program holds it (trailing zeros left out).
for (const piece of map.data) {
  let present = [];
  for (const seg of wasm.segments) {
    const length = seg.to - seg.from;
    const lo = Math.max(piece.address, seg.address);
    const hi = Math.min(piece.address + piece.size, seg.address + length);
    if (hi > lo) present.push(named.subarray(seg.from + lo - seg.address, seg.from + hi - seg.address));
  }
  const size = present.reduce((t, b) => t + b.length, 0);
  if (!size) continue;
  const g = group(libraryOf(piece.from));
  g.data += size;
  g.bytes.push(...present);
  objects.set(piece.from, (objects.get(piece.from) || 0) + size);
  present = null;
}

const codeSection = wasm.sections.find((s) => s.label === 'code');
const dataSection = wasm.sections.find((s) => s.label === 'data');
const rows = [...groups.entries()].map(([label, g]) => ({ label, ...g, brotli: brotli(Buffer.concat(g.bytes)) }))
  .sort((a, b) => b.brotli - a.brotli);
const pad = (v, n) => String(v).padStart(n);
const n = (v) => Math.round(v).toLocaleString('en');

const shipped = shippedFile && fs.existsSync(shippedFile) ? fs.readFileSync(shippedFile) : null;
const whole = shipped || named;
console.log(`morvadel.wasm by library: ${namedFile} (names kept) and ${mapFile}`);
if (shipped) {
  const s = readWasm(shipped);
  const sc = s.sections.find((x) => x.label === 'code');
  console.log(`the site's program ${shippedFile}: ${n(shipped.length)} B, brotli ${n(brotli(shipped))} B; `
    + `its code section ${n(sc.size)} B against ${n(codeSection.size)} B here`);
}
console.log(`this program: ${n(named.length)} B with its names; code section ${n(codeSection.size)} B, `
  + `data section ${n(dataSection ? dataSection.size : 0)} B`);
console.log('brotli: each library\'s code and data compressed alone (quality 11)\n');
console.log(`${'library'.padEnd(34)}${pad('functions', 10)}${pad('code B', 10)}${pad('data B', 10)}${pad('raw B', 10)}`
  + `${pad('brotli B', 10)}`);
const total = { functions: 0, code: 0, data: 0, brotli: 0 };
for (const r of rows) {
  for (const k of Object.keys(total)) total[k] += r[k];
  console.log(`${r.label.padEnd(34)}${pad(r.functions, 10)}${pad(n(r.code), 10)}${pad(n(r.data), 10)}`
    + `${pad(n(r.code + r.data), 10)}${pad(n(r.brotli), 10)}`);
}
console.log(`${'all of the above'.padEnd(34)}${pad(total.functions, 10)}${pad(n(total.code), 10)}${pad(n(total.data), 10)}`
  + `${pad(n(total.code + total.data), 10)}${pad(n(total.brotli), 10)}`);
const other = wasm.sections.filter((s) => !['code', 'data'].includes(s.label) && !/^custom/.test(s.label));
console.log(`${'the other sections'.padEnd(34)}${pad('', 10)}${pad('', 10)}${pad('', 10)}`
  + `${pad(n(other.reduce((t, s) => t + s.size, 0)), 10)}  (${other.map((s) => `${s.label} ${n(s.size)}`).join(', ')})`);
console.log(`${'the whole file, brotli'.padEnd(34)}${pad('', 40)}${pad(n(brotli(whole)), 10)}`
  + `  (${shipped ? 'the site\'s program' : 'this one'})`);
if (unmatched.length) {
  console.log(`\nglue the map does not name (${unmatched.length}): ${unmatched.slice(0, 12).join(' ')}`
    + `${unmatched.length > 12 ? ' ...' : ''}`);
}
if (detail) {
  console.log('\nthe largest objects, code and data, raw B:');
  for (const [from, size] of [...objects.entries()].sort((a, b) => b[1] - a[1]).slice(0, 40)) {
    console.log(`${pad(n(size), 10)}  ${libraryOf(from).padEnd(30)} ${from.replace(/^.*\/lib/, 'lib')}`);
  }
}
