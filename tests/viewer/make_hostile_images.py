#!/usr/bin/env python3
"""Writes hostile chart image files into an Images folder.

Usage: make_hostile_images.py IMAGES_DIR

IMAGES_DIR must already hold good.jpg, good.png and good.tif (written by the
test); every other file is derived from them or built here byte by byte.
Each chart is named after its case; its front is <case>.jpg, its traces and
backs follow the usual suffixes. The cases are printed one per line:
    <case> <what is hostile>
"""
import os
import random
import struct
import sys
import zlib


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, color_type, raw_rows):
    ihdr = struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr)
            + png_chunk(b"IDAT", raw_rows) + png_chunk(b"IEND", b""))


def png_bomb(width, height):
    """A grey PNG whose few hundred kilobytes inflate to width * height bytes."""
    z = zlib.compressobj(9)
    row = b"\x00" * (width + 1)
    out = []
    for _ in range(height):
        out.append(z.compress(row))
    out.append(z.flush())
    return png(width, height, 0, b"".join(out))


def jpeg_claiming(width, height):
    """JPEG markers up to a baseline frame header claiming the given size."""
    sof = struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00"
    return (b"\xff\xd8" + b"\xff\xe0" + struct.pack(">H", 16) + b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
            + b"\xff\xc0" + struct.pack(">H", len(sof) + 2) + sof + b"\xff\xd9")


def gif_bomb(width, height):
    """A GIF whose screen and single frame claim the given size."""
    header = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    frame = b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    return header + frame + b"\x02\x02\x44\x01\x00\x3b"


def multipage_tiff(pages):
    """An uncompressed 8-bit grey TIFF with one page per (width, height, value)."""
    out = bytearray(b"II*\x00" + struct.pack("<I", 0))
    offsets = []
    for width, height, value in pages:
        strip = len(out)
        out += bytes([value]) * (width * height)
        entries = [
            (256, 3, 1, width), (257, 3, 1, height), (258, 3, 1, 8), (259, 3, 1, 1),
            (262, 3, 1, 1), (273, 4, 1, strip), (277, 3, 1, 1), (278, 3, 1, height),
            (279, 4, 1, width * height),
        ]
        if len(out) % 2:
            out += b"\x00"
        offsets.append(len(out))
        out += struct.pack("<H", len(entries))
        for tag, kind, count, value_ in entries:
            out += struct.pack("<HHI", tag, kind, count)
            out += struct.pack("<HH", value_, 0) if kind == 3 else struct.pack("<I", value_)
        out += struct.pack("<I", 0)  # next page, patched below
    struct.pack_into("<I", out, 4, offsets[0])
    for here, after in zip(offsets, offsets[1:]):
        count = struct.unpack_from("<H", out, here)[0]
        struct.pack_into("<I", out, here + 2 + 12 * count, after)
    return bytes(out)


def corrupt(data, rng, start_fraction=0.3, count=200):
    b = bytearray(data)
    start = int(len(b) * start_fraction)
    for _ in range(count):
        b[rng.randrange(start, len(b))] = rng.randrange(256)
    return bytes(b)


class BitWriter:
    """Entropy-coded bytes: bits most significant first, 0xFF stuffed, padded with ones."""

    def __init__(self):
        self.bits = []

    def put(self, value, count):
        self.bits.append(format(value, "0%db" % count) if count else "")

    def zeros(self, count):
        self.bits.append("0" * count)

    def data(self):
        s = "".join(self.bits)
        s += "1" * (-len(s) % 8)
        raw = int(s, 2).to_bytes(len(s) // 8, "big") if s else b""
        return raw.replace(b"\xff", b"\xff\x00")


def progressive_jpeg(width, height, scans, components=1):
    """A progressive JPEG of flat grey: every coefficient is zero, so the DC
    scan of all components costs a bit a block and each AC scan a handful of
    end-of-band runs. scans lists (Ss, Se, Ah, Al) of the first component after
    the DC scan."""
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    dqt = b"\x00" + b"\x01" * 64
    sof = struct.pack(">BHHB", 8, height, width, components)
    sof += b"".join(bytes([c, 0x11, 0]) for c in range(1, components + 1))
    # DC table 0: one symbol (difference category 0), code "0".
    dc = b"\x00" + bytes([1] + [0] * 15) + b"\x00"
    # AC table 0: the fifteen end-of-band run symbols, four bits each.
    runs = [r << 4 for r in range(15)]
    ac = b"\x10" + bytes([0, 0, 0, 15] + [0] * 12) + bytes(runs)
    out = bytearray(b"\xff\xd8")
    out += b"\xff\xdb" + struct.pack(">H", len(dqt) + 2) + dqt
    out += b"\xff\xc2" + struct.pack(">H", len(sof) + 2) + sof
    out += b"\xff\xc4" + struct.pack(">H", len(dc) + len(ac) + 2) + dc + ac

    def sos(ss, se, ah, al, count=1):
        body = bytes([count]) + b"".join(bytes([c, 0]) for c in range(1, count + 1))
        body += bytes([ss, se, (ah << 4) | al])
        return b"\xff\xda" + struct.pack(">H", len(body) + 2) + body

    w = BitWriter()
    w.zeros(blocks * components)
    out += sos(0, 0, 0, 0, components) + w.data()
    for ss, se, ah, al in scans:
        w = BitWriter()
        if ss == 0:
            w.zeros(blocks)  # a code "0" a block, or one correction bit a block
        else:
            left = blocks
            while left:
                n = min(left, 32767)
                r = n.bit_length() - 1
                w.put(r, 4)
                w.put(n - (1 << r), r)
                left -= n
        out += sos(ss, se, ah, al) + w.data()
    return bytes(out + b"\xff\xd9")


def main():
    images = sys.argv[1]
    rng = random.Random(20231230)
    good = {ext: open(os.path.join(images, "good." + ext), "rb").read() for ext in ("jpg", "png", "tif")}
    cases = []

    def front(case, data, why):
        with open(os.path.join(images, case + ".jpg"), "wb") as f:
            f.write(data)
        cases.append((case, why))

    def extra(case, suffix, data, why):
        with open(os.path.join(images, case + ".jpg"), "wb") as f:
            f.write(good["jpg"])
        with open(os.path.join(images, case + suffix), "wb") as f:
            f.write(data)
        cases.append((case, why))

    front("jpegcut", good["jpg"][: len(good["jpg"]) * 2 // 5], "JPEG cut short")
    front("jpegbad", corrupt(good["jpg"], rng), "JPEG with damaged data")
    front("pngcut", good["png"][: len(good["png"]) // 2], "PNG cut short")
    front("pngbad", corrupt(good["png"], rng), "PNG with damaged data")
    front("tiffcut", good["tif"][: len(good["tif"]) // 3], "TIFF cut short")
    front("tiffbad", good["tif"][:4] + struct.pack("<I", 0x7FFFFFF0) + good["tif"][8:], "TIFF whose first page lies past the end")
    front("pngbomb", png_bomb(9999, 9999), "PNG inflating to 100 megapixels")
    front("pnghuge", png(200000, 200000, 6, zlib.compress(b"\x00" * 1024)), "PNG claiming 200000 x 200000")
    front("jpegbomb", jpeg_claiming(65500, 65500), "JPEG claiming 65500 x 65500")
    front("gifbomb", gif_bomb(65535, 65535), "GIF claiming 65535 x 65535")
    front("svgjpg", b'<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY z SYSTEM "/dev/zero">]>'
                    b'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="9000" height="9000">'
                    b'<text>&z;</text><image xlink:href="/dev/zero" width="10" height="10"/></svg>', "SVG under .jpg")
    front("slowjpeg", progressive_jpeg(9000, 9000, [(1, 63, 0, 1)] + [(1, 63, 1, 0)] * 254),
          "9000 x 9000 progressive JPEG with 254 refinement scans")
    front("passesjpeg", progressive_jpeg(9000, 9000, [(1, 63, 0, 0)] * 60),
          "9000 x 9000 progressive JPEG coding its AC band 60 times over")
    front("coefjpeg", progressive_jpeg(10000, 10000, [(1, 63, 0, 0)], 3),
          "10000 x 10000 colour progressive JPEG: 600 MB of coefficients")
    front("noise", bytes(rng.randrange(256) for _ in range(65536)), "random bytes as the front")
    extra("noisers", ".rs", bytes(rng.randrange(256) for _ in range(65536)), "random bytes under .rs")
    extra("bombrs", ".rs", png_bomb(9999, 9999), "decompression bomb under .rs")
    extra("hugebs", ".rs", png(100000, 100000, 0, zlib.compress(b"\x00" * 64)), "trace claiming 100000 x 100000")
    extra("svgback", ".jbac", b'<svg xmlns="http://www.w3.org/2000/svg"><image href="/dev/zero"/></svg>', "SVG as the back")
    extra("multipage", ".tif", multipage_tiff([(64, 48, 200), (300, 300, 20)]), "two-page TIFF back")

    os.mkfifo(os.path.join(images, "pipe.jpg"))
    cases.append(("pipe", "a pipe as the front"))
    os.mkdir(os.path.join(images, "folder.jpg"))
    cases.append(("folder", "a folder as the front"))
    os.symlink("/dev/zero", os.path.join(images, "zero.jpg"))
    cases.append(("zero", "a link to /dev/zero as the front"))
    with open(os.path.join(images, "pipers.jpg"), "wb") as f:
        f.write(good["jpg"])
    os.mkfifo(os.path.join(images, "pipers.rs"))
    os.symlink("/dev/zero", os.path.join(images, "pipers.jbac"))
    cases.append(("pipers", "a pipe as the trace, /dev/zero as the back"))

    for case, why in cases:
        print(case, why)


if __name__ == "__main__":
    main()
