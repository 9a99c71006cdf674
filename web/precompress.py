#!/usr/bin/env python3
"""Writes NAME.gz (zopfli) and NAME.br (brotli, quality 11) beside every file
of the site that a host should compress, for hosts that serve such files in
place of the original; removes those whose original is gone. The same file
always gives the same bytes. A .gz or .br that already holds the file is
kept, so finishing a site again costs only what changed.

    precompress.py SITE_DIR
"""
import gzip
import os
import shutil
import subprocess
import sys

# The types a host should compress, by the extension the site's files have;
# pictures, sound and the data package (PNG, Ogg) are compressed already.
COMPRESSIBLE = ('.html', '.css', '.js', '.wasm', '.webmanifest', '.json', '.svg', '.txt')
# Below this, compression saves less than a network packet.
SMALLEST = 1024


def tool(name):
    path = shutil.which(name)
    if not path:
        sys.exit(f'precompress.py: {name} is missing (Debian package {name})')
    return path


def holds(packed, original, unpack):
    if not os.path.exists(packed):
        return False
    try:
        return unpack(packed) == original
    except (OSError, EOFError, subprocess.CalledProcessError):
        return False


def precompress(site):
    zopfli, brotli = tool('zopfli'), tool('brotli')
    unpack_gz = lambda path: gzip.decompress(open(path, 'rb').read())
    unpack_br = lambda path: subprocess.run([brotli, '-d', '-c', path], check=True,
                                            capture_output=True).stdout
    wanted = set()
    for folder, _, names in os.walk(site):
        for name in sorted(names):
            path = os.path.join(folder, name)
            if not name.endswith(COMPRESSIBLE) or os.path.getsize(path) < SMALLEST:
                continue
            original = open(path, 'rb').read()
            wanted.update({path + '.gz', path + '.br'})
            if not holds(path + '.gz', original, unpack_gz):
                with open(path + '.gz', 'wb') as out:
                    subprocess.run([zopfli, '--gzip', '-c', path], check=True, stdout=out)
            if not holds(path + '.br', original, unpack_br):
                subprocess.run([brotli, '-q', '11', '-w', '24', '-f', '-o', path + '.br', path], check=True)
    for folder, _, names in os.walk(site):
        for name in names:
            path = os.path.join(folder, name)
            if name.endswith(('.gz', '.br')) and path not in wanted:
                os.remove(path)


if __name__ == '__main__':
    precompress(sys.argv[1])
