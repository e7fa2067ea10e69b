#!/usr/bin/env python3
"""Writes the picture fixtures of tests/fixtures/images/ (standard library only).

Run from anywhere: python3 tools/graphics/make_image_fixtures.py
The outputs are committed; rerunning gives the same bytes.
"""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures",
                   "images")


def one_bit_bmp(rows, palette=((0, 0, 0), (255, 255, 255)), top_down=False):
    """rows: strings of '0'/'1' giving palette indexes, top row first."""
    width, height = len(rows[0]), len(rows)
    stride = (width + 31) // 32 * 4
    data = b""
    stored = rows if top_down else list(reversed(rows))
    for row in stored:
        bits = row.ljust(stride * 8, "0")
        data += bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    pal = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    offset = 14 + 40 + len(pal)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, 1, 0,
                       len(data), 2835, 2835, 2, 0)
    head = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    return head + info + pal + data


def png(width, height, pixel):
    """pixel(x, y) -> (r, g, b, a)."""
    raw = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))
                   for y in range(height))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def gif(rows):
    """A two-colour GIF (index 0 black, 1 white) from '0'/'1' rows, LZW with a clear code
    before every pixel so that codes stay 3 bits wide."""
    width, height = len(rows[0]), len(rows)
    codes = []
    for row in rows:
        for ch in row:
            codes += [4, int(ch)]  # clear, pixel
    codes.append(5)  # end of information
    bits, nbits, out = 0, 0, bytearray()
    for code in codes:
        bits |= code << nbits
        nbits += 3
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 0xFF)
    blocks = b"".join(bytes((len(out[i:i + 255]),)) + bytes(out[i:i + 255])
                      for i in range(0, len(out), 255))
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) +
            b"\x00\x00\x00\xff\xff\xff" + b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) +
            b"\x02" + blocks + b"\x00;")


# A 10 x 3 picture: row 0 all black, row 1 black at both ends, row 2 a checker.
MONO_ROWS = ["0000000000", "0111111110", "0101010101"]

# Colour and alpha, 8 x 2. Row 0: opaque black, white, red (luminance 76), grey 127, grey 128,
# blue (28), transparent black, half-transparent black. Row 1: opaque green (150), yellow (225),
# then opaque black six times.
COLOUR_ROW0 = [(0, 0, 0, 255), (255, 255, 255, 255), (255, 0, 0, 255), (127, 127, 127, 255),
               (128, 128, 128, 255), (0, 0, 255, 255), (0, 0, 0, 0), (0, 0, 0, 128)]
COLOUR_ROW1 = [(0, 255, 0, 255), (255, 255, 0, 255)] + [(0, 0, 0, 255)] * 6


def logo_pixel(x, y):
    """576 x 40: a frame two dots wide, diagonal stripes inside, transparent white corners."""
    if (x < 4 or x >= 572) and (y < 4 or y >= 36):
        return (255, 255, 255, 0)
    if x < 2 or x >= 574 or y < 2 or y >= 38:
        return (0, 0, 0, 255)
    if (x + y) % 16 < 5:
        return (20, 20, 120, 255)
    return (250, 250, 250, 255)


def bench_pixel(x, y):
    """576 x 400: a grey ramp with a darker text-like grid over it."""
    v = (x * 255) // 575
    if y % 24 < 14 and x % 12 < 8 and (x // 12 + y // 24) % 3:
        v //= 3
    return (v, v, (v + 40) % 256, 255)


def main():
    os.makedirs(OUT, exist_ok=True)
    files = {
        "mono_10x3.bmp": one_bit_bmp(MONO_ROWS),
        "mono_10x3_topdown.bmp": one_bit_bmp(MONO_ROWS, top_down=True),
        "colour_alpha_8x2.png": png(8, 2, lambda x, y: (COLOUR_ROW0 if y == 0 else COLOUR_ROW1)[x]),
        "mono_10x3.gif": gif(MONO_ROWS),
        "logo_576x40.png": png(576, 40, logo_pixel),
        "ramp_576x400.png": png(576, 400, bench_pixel),
    }
    good = files["mono_10x3.bmp"]
    # Header intact, pixel data cut in the middle of the second stored row.
    files["truncated.bmp"] = good[:len(good) - 6]
    # Claims 100000 x 100000 dots (and an image size to match) over 12 bytes of data.
    huge = bytearray(good)
    struct.pack_into("<ii", huge, 18, 100000, 100000)
    struct.pack_into("<I", huge, 34, 1250000000)
    files["huge_claim.bmp"] = bytes(huge)
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
