#!/usr/bin/env python3
"""Writes NAME.gz (zopfli) and NAME.br (brotli, quality 11) beside every file
of the site that a host should compress, for hosts that serve such files in
place of the original; removes those whose original is gone. A host should
compress the text types and the program, and a data file (a picture, the
music) where compression still takes a twentieth off it. The same file
always gives the same bytes. A .gz or .br that already holds the file is
kept, and with a CACHE_DIR each compressed file is kept there too, under
its original's hash, for the next build of the site: finishing a site
again costs only what changed.

    precompress.py SITE_DIR [CACHE_DIR]
"""
import gzip
import hashlib
import os
import shutil
import subprocess
import zlib
import sys

# The types a host should compress, by the extension the site's files have.
COMPRESSIBLE = ('.html', '.css', '.js', '.wasm', '.webmanifest', '.json', '.svg', '.txt')
# Below this, compression saves less than a network packet.
SMALLEST = 1024
# Pictures and sound (PNG, Ogg) are compressed already, most of them as far
# as they go: one is worth sending compressed where gzip at its best level
# takes at least this share off it.
WORTH = 0.05


def worth_compressing(name, original):
    if len(original) < SMALLEST or name.endswith(('.gz', '.br')):
        return False
    if name.endswith(COMPRESSIBLE):
        return True
    return len(zlib.compress(original, 9)) <= (1 - WORTH) * len(original)


def tool(name):
    path = shutil.which(name)
    if not path:
        sys.exit(f'precompress.py: {name} is missing (Debian package {name})')
    return path


def holds(packed, original, unpack):
    """Whether the compressed file PACKED holds ORIGINAL."""
    if not os.path.exists(packed):
        return False
    try:
        return unpack(packed) == original
    except (OSError, EOFError, zlib.error, subprocess.CalledProcessError):
        return False


def zopfli_gzip(zopfli, path, out):
    with open(out, 'wb') as packed:
        subprocess.run([zopfli, '--gzip', '-c', path], check=True, stdout=packed)


def gunzip(path):
    with open(path, 'rb') as packed:
        return gzip.decompress(packed.read())


def precompress(site, cache=None):
    zopfli, brotli = tool('zopfli'), tool('brotli')
    makers = {
        '.gz': (gunzip, lambda path, out: zopfli_gzip(zopfli, path, out)),
        '.br': (lambda path: subprocess.run([brotli, '-d', '-c', path], check=True,
                                            capture_output=True).stdout,
                lambda path, out: subprocess.run([brotli, '-q', '11', '-w', '24', '-f', '-o', out, path],
                                                 check=True)),
    }
    if cache:
        os.makedirs(cache, exist_ok=True)
    wanted = set()
    kept = set()
    for folder, _, names in os.walk(site):
        for name in sorted(names):
            path = os.path.join(folder, name)
            if name.endswith(('.gz', '.br')) or os.path.getsize(path) < SMALLEST:
                continue
            with open(path, 'rb') as file:
                original = file.read()
            if not worth_compressing(name, original):
                continue
            digest = hashlib.sha256(original).hexdigest()
            for suffix, (unpack, make) in makers.items():
                packed = path + suffix
                wanted.add(packed)
                cached = os.path.join(cache, digest + suffix) if cache else None
                if cached:
                    kept.add(cached)
                if holds(packed, original, unpack):
                    pass
                elif cached and holds(cached, original, unpack):
                    shutil.copyfile(cached, packed)
                else:
                    make(path, packed)
                if cached and not os.path.exists(cached):
                    shutil.copyfile(packed, cached)
    for folder, _, names in os.walk(site):
        for name in names:
            path = os.path.join(folder, name)
            if name.endswith(('.gz', '.br')) and path not in wanted:
                os.remove(path)
    # The cache keeps what this build of the site holds, nothing older.
    for name in os.listdir(cache) if cache else []:
        if os.path.join(cache, name) not in kept:
            os.remove(os.path.join(cache, name))


if __name__ == '__main__':
    precompress(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None)
