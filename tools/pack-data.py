#!/usr/bin/env python3
"""Packs the game's data into data.dat, a zip archive that PhysFS mounts.

    tools/pack-data.py [--date "YYYY-MM-DD HH:MM:SS"] ARCHIVE DATA_DIR MEMBER...

Each member (a path relative to DATA_DIR) is deflated only when that makes
it smaller: the Ogg music and the recompressed PNG files are stored as they
are, so loading them inflates nothing. Dates (1980-01-01 unless --date
gives one) and permissions are fixed, and no extra field records the
files' own times, so the same data always makes the same archive.
"""
import os
import sys
import zipfile
import zlib


def deflated_size(data):
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    return len(compressor.compress(data) + compressor.flush())


def main():
    args = sys.argv[1:]
    date = (1980, 1, 1, 0, 0, 0)
    if args[:1] == ["--date"] and len(args) > 1:
        day, time = args[1].split()[:2]
        date = tuple(int(n) for n in day.split("-") + time.split(":"))
        args = args[2:]
    if len(args) < 3:
        sys.exit('usage: pack-data.py [--date "YYYY-MM-DD HH:MM:SS"] ARCHIVE DATA_DIR MEMBER...')
    archive, folder, members = args[0], args[1], args[2:]
    partial = archive + ".part"
    with zipfile.ZipFile(partial, "w") as out:
        for name in members:
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            info = zipfile.ZipInfo(name, date_time=date)
            info.external_attr = 0o644 << 16
            info.create_system = 3
            if deflated_size(data) < len(data):
                info.compress_type = zipfile.ZIP_DEFLATED
                out.writestr(info, data, compresslevel=9)
            else:
                info.compress_type = zipfile.ZIP_STORED
                out.writestr(info, data)
    os.replace(partial, archive)


main()
