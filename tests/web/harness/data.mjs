// The site's data package (the game's data.dat, a zip), as tests damage it.

import zlib from 'node:zlib';

// Where a file's bytes sit inside the package.
export function zipEntry(data, name) {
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

// The package with 64 bytes of NAME's inverted, early in its data.
export function damaged(name) {
  return (body) => {
    const bytes = Buffer.from(body);
    const entry = zipEntry(bytes, name);
    for (let i = entry.start + 16; i < entry.start + 80; i += 1) bytes[i] ^= 0xff;
    return bytes;
  };
}

// The package packed again with NAME cut to half its length: a whole zip
// that reads without error, holding a file that is not. A comment pads it
// to its old length, which the page's loader was told.
export function withFileCut(name) {
  return (body) => {
    const old = Buffer.from(body);
    const members = readZip(old).map((m) => (m.name === name ? { ...m, data: m.data.subarray(0, m.data.length >> 1) } : m));
    if (!members.some((m) => m.name === name)) throw new Error(`no ${name} in the data package`);
    return writeZip(members, old.length);
  };
}

function readZip(zip) {
  const members = [];
  for (let at = 0; zip.readUInt32LE(at) === 0x04034b50;) {
    const method = zip.readUInt16LE(at + 8);
    const packed = zip.readUInt32LE(at + 18);
    const nameLength = zip.readUInt16LE(at + 26);
    const start = at + 30 + nameLength + zip.readUInt16LE(at + 28);
    const stored = zip.subarray(start, start + packed);
    members.push({ name: zip.toString('latin1', at + 30, at + 30 + nameLength), time: zip.readUInt32LE(at + 10), method,
      data: method === 8 ? zlib.inflateRawSync(stored) : stored });
    at = start + packed;
  }
  return members;
}

function writeZip(members, length) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const { name, time, method, data } of members) {
    const packed = method === 8 ? zlib.deflateRawSync(data) : data;
    const header = Buffer.alloc(30);
    header.writeUInt32LE(0x04034b50, 0);
    header.writeUInt16LE(20, 4);
    header.writeUInt16LE(method, 8);
    header.writeUInt32LE(time, 10);
    header.writeUInt32LE(crc32(data), 14);
    header.writeUInt32LE(packed.length, 18);
    header.writeUInt32LE(data.length, 22);
    header.writeUInt16LE(name.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    header.copy(central, 6, 4, 30);
    central.writeUInt32LE(offset, 42);
    locals.push(header, Buffer.from(name, 'latin1'), packed);
    centrals.push(central, Buffer.from(name, 'latin1'));
    offset += 30 + name.length + packed.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(members.length, 8);
  end.writeUInt16LE(members.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  const comment = Buffer.alloc(Math.max(0, length - offset - directory.length - 22), 0x20);
  end.writeUInt16LE(comment.length, 20);
  return Buffer.concat([...locals, directory, end, comment]);
}

// Node.js 18, Debian's, has no zlib.crc32.
function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; bit += 1) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return (crc ^ 0xffffffff) >>> 0;
}
