#!/usr/bin/env python3
"""Writes NAME.gz (zopfli) and NAME.br (brotli, quality 11) beside every file
of the site worth sending compressed, for hosts that send such files in
place of the original (web/serve.py, and nginx and Apache with the files of
web/hosting/); removes those whose original is gone. A file is worth it
where deflate at its best level takes a twentieth off it: every text file and
the program, and the pictures and music where their own compression left
that much. The same file always gives the same bytes. A .gz or .br that
already holds the file is kept, and with a CACHE_DIR each compressed file
is kept there too, under its original's hash, for the next build of the
site: finishing a site again costs only what changed.

    precompress.py SITE_DIR [CACHE_DIR]
    precompress.py --list SITE_DIR    the files worth compressing, one a line
"""
import gzip
import hashlib
import os
import shutil
import subprocess
import zlib
import sys

# What compression must take off a file for its copies to be worth a host's
# sending: most pictures, compressed already, lose less or even grow, as a
# tiny file grows by the header.
WORTH = 0.05


def worth_compressing(original):
    return len(zlib.compress(original, 9)) <= (1 - WORTH) * len(original)


def originals(site):
    """Every file of the site but the compressed copies, as paths in it."""
    for folder, _, names in os.walk(site):
        for name in sorted(names):
            if not name.endswith(('.gz', '.br')):
                yield os.path.join(folder, name)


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
    for path in originals(site):
        with open(path, 'rb') as file:
            original = file.read()
        if not worth_compressing(original):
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
    if sys.argv[1] == '--list':
        for path in originals(sys.argv[2]):
            with open(path, 'rb') as file:
                if worth_compressing(file.read()):
                    print(os.path.relpath(path, sys.argv[2]))
    else:
        precompress(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None)
