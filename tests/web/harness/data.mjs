// The site's data files (data/ beside the page, each file of the game as it
// is), as tests damage them.

import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { nativeBuild } from './suite.mjs';

// The file with 64 of its bytes inverted, early in it, past its header's
// first bytes.
export function damaged(body) {
  const bytes = Buffer.from(body);
  for (let i = 16; i < 80; i += 1) bytes[i] ^= 0xff;
  return bytes;
}

// The file cut to half its length: its beginning reads, its end is gone.
export function cutInHalf(body) {
  return Buffer.from(body).subarray(0, body.length >> 1);
}

// The files the page fetches by another name (the font, as its glyphs), as
// the game's own program for the site build prints them.
const renamed = new Map(execFileSync(path.join(nativeBuild, 'morvadel_page_settings'), { encoding: 'utf8' })
  .split('\n').filter((line) => line.startsWith('pageFile ')).map((line) => line.split(' ').slice(1)));

// Where the page finds a file of the game's data.
export const pageFile = (file) => `data/${renamed.get(file) ?? file}`;
