#!/usr/bin/env python3
"""Makes the fuzz targets' hand-made seeds: small files at the edges of what
the game's readers accept, beside the real files the fuzzers also start from.

    make_seeds.py OUT_DIR DATA_DIR

OUT_DIR/png/ gets pictures (every colour type the reader turns into RGBA,
interlacing, the size limit and one over it, damage libpng must refuse);
OUT_DIR/archive/ gets archives as small as a whole start-up can be (the
real font, the real music cut after its first audio page, a 1 x 1 picture
for every image) and the same with one thing wrong. The tests know what
each must give (tests/fuzz/replay_test.cpp). The same data always makes
the same bytes.
"""
import os
import struct
import sys
import zipfile
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(width, height, colour, depth, rows, interlace=0, extra=b"", end=True):
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra
    out += chunk(b"IDAT", zlib.compress(b"".join(b"\0" + row for row in rows), 9))
    return out + (chunk(b"IEND", b"") if end else b"")


def rgba_1x1(r, g, b, a=255):
    return png(1, 1, 6, 8, [bytes([r, g, b, a])])


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def interlaced_gray_alpha(width, height):
    rows = []
    for x0, y0, dx, dy in ADAM7:
        xs = range(x0, width, dx)
        if not xs:
            continue
        for y in range(y0, height, dy):
            rows.append(bytes(v for x in xs for v in ((x * 29 + y * 7) & 255, (x * 40 + 15) & 255)))
    return png(width, height, 4, 8, rows, interlace=1)


def palette_with_transparency():
    colours = [(200, 30, 30), (30, 200, 30), (30, 30, 200), (250, 250, 250), (0, 0, 0)]
    extra = chunk(b"PLTE", b"".join(bytes(c) for c in colours)) + chunk(b"tRNS", bytes([255, 128, 0, 64, 255]))
    rows = []
    for y in range(4):
        indices = [(x + y) % 5 for x in range(5)] + [0]
        rows.append(bytes(indices[i] << 4 | indices[i + 1] for i in range(0, 6, 2)))
    return png(5, 4, 3, 4, rows, extra=extra)


def pictures(data_dir):
    one = rgba_1x1(10, 20, 30)
    return {
        "rgba-1x1.png": one,
        "gray16-3x2.png": png(3, 2, 0, 16, [bytes([0, 0, 128, 0, 255, 255]), bytes([18, 52, 86, 120, 154, 188])]),
        "palette-with-transparency-5x4.png": palette_with_transparency(),
        "gray-alpha-interlaced-9x7.png": interlaced_gray_alpha(9, 7),
        "without-an-end.png": png(1, 1, 6, 8, [bytes([1, 2, 3, 4])], end=False),
        "rgb-4096x1-at-the-limit.png": png(4096, 1, 2, 8, [bytes(4096 * 3)]),
        "rgb-4097x1-over-the-limit.png": png(4097, 1, 2, 8, [bytes(4097 * 3)]),
        # A header with a right checksum that asks for 40 GB of pixels.
        "claims-100000x100000.png": png(100000, 100000, 6, 8, [bytes(16)]),
        "cut-in-the-pixels.png": read(data_dir, "images/image1.png")[:1800],
        "header-checksum-wrong.png": one[:29] + bytes([one[29] ^ 0x40]) + one[30:],
    }


def read(data_dir, name):
    with open(os.path.join(data_dir, name), "rb") as f:
        return f.read()


def ogg_pages(data):
    at = 0
    while at + 27 <= len(data) and data[at:at + 4] == b"OggS":
        segments = data[at + 26]
        size = 27 + segments + sum(data[at + 27:at + 27 + segments])
        yield bytearray(data[at:at + size])
        at += size


def ogg_crc(page):
    crc = 0
    for byte in page:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1) & 0xFFFFFFFF
    return crc


def first_audio_page_only(music):
    """The stream's header pages and its first page of sound, marked as its end."""
    kept = []
    for page in ogg_pages(music):
        kept.append(page)
        if struct.unpack("<q", page[6:14])[0] > 0:
            break
    last = kept[-1]
    last[5] |= 4
    last[22:26] = b"\0\0\0\0"
    last[22:26] = struct.pack("<I", ogg_crc(last))
    return b"".join(bytes(p) for p in kept)


def small_start_up(data_dir):
    members = {"fonts/badabb.ttf": read(data_dir, "fonts/badabb.ttf"),
               "sounds/sound.ogg": first_audio_page_only(read(data_dir, "sounds/sound.ogg"))}
    pictures = [os.path.relpath(os.path.join(folder, name), data_dir)
                for folder, _, names in os.walk(os.path.join(data_dir, "images")) for name in names]
    for i, name in enumerate(sorted(pictures)):
        members[name] = rgba_1x1(i * 9, 100, 250 - i * 9, 255 - i)
    return members


def archive(members, compression=zipfile.ZIP_STORED):
    import io
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name in sorted(members):
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = compression
            info.external_attr = 0o644 << 16
            info.create_system = 3
            z.writestr(info, members[name])
    return out.getvalue()


def archives(data_dir):
    small = small_start_up(data_dir)

    def changed(**changes):
        members = dict(small)
        for name, value in changes.items():
            name = name.replace("__", "/").replace("_", ".")
            if value is None:
                del members[name]
            else:
                members[name] = value
        return archive(members)

    return {
        "small.zip": archive(small),
        "small-deflated.zip": archive(small, zipfile.ZIP_DEFLATED),
        "without-music.zip": changed(sounds__sound_ogg=None),
        "font-cut-in-half.zip": changed(fonts__badabb_ttf=small["fonts/badabb.ttf"][:7196 // 2]),
        "logo-cut-short.zip": changed(images__system__logo_png=small["images/system/logo.png"][:40]),
        "last-picture-missing.zip": changed(images__system__back_png=None),
        "empty.zip": archive({}),
        "not-an-archive.zip": b"Morvadel's data, but not as a zip archive.\n" * 2,
    }


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_seeds.py OUT_DIR DATA_DIR")
    out, data_dir = sys.argv[1:]
    for folder, files in (("png", pictures(data_dir)), ("archive", archives(data_dir))):
        os.makedirs(os.path.join(out, folder), exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(out, folder, name), "wb") as f:
                f.write(data)
    with open(os.path.join(out, "made"), "w") as f:
        f.write("")


main()
