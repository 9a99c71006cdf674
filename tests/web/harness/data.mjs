// The site's data files (data/ beside the page, each file of the game as it
// is), as tests damage them.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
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

// The damaged music files the desktop's tests use (tests/support/
// damaged_music.cpp), written into DIR by the desktop build's web_reference,
// each with what the game makes of it: { name, plays, bytes }.
export function damagedMusic(nativeBuild, dir) {
  fs.mkdirSync(dir, { recursive: true });
  const rows = execFileSync(path.join(nativeBuild, 'web_reference'), ['music', dir], { encoding: 'utf8' })
    .trim().split('\n').map((line) => line.split(' '));
  if (rows.length === 0 || rows.some(([, verdict]) => verdict !== 'plays' && verdict !== 'refused'))
    throw new Error(`web_reference music wrote no table: ${JSON.stringify(rows)}`);
  return rows.map(([name, verdict]) => ({
    name, plays: verdict === 'plays', bytes: fs.readFileSync(path.join(dir, `${name}.ogg`)),
  }));
}
