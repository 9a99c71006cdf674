// The site's data package (the game's data.dat, a zip), as tests damage it.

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
