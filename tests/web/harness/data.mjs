// The site's data files (data/ beside the page, each file of the game as it
// is), as tests damage them.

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

// Where the page finds a file of the game's data.
export const pageFile = (file) => `data/${file.replace(/\.ttf$/, '.glyphs')}`;
