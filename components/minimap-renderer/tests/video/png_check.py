"""Decodes PNG files or a stream of them with the standard library alone.

Prints one line per picture: width, height, bit depth, colour type and the RGB of the top-left pixel.
"""
import struct
import sys
import zlib


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode(data, pos):
    assert data[pos:pos + 8] == b"\x89PNG\r\n\x1a\n", "bad signature"
    pos += 8
    idat = b""
    while True:
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]
        assert zlib.crc32(kind + body) == crc, "bad crc"
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = width * 3
    assert len(raw) == height * (stride + 1), "bad size"
    prev = bytearray(stride)
    rows = []
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 3] if x >= 3 else 0
            b = prev[x]
            c = prev[x - 3] if x >= 3 else 0
            line[x] = (line[x] + [0, a, b, (a + b) // 2, paeth(a, b, c)][f]) & 0xFF
        rows.append(line)
        prev = line
    print(width, height, depth, colour, rows[0][0], rows[0][1], rows[0][2])
    return pos


for name in sys.argv[1:]:
    with open(name, "rb") as f:
        data = f.read()
    pos = 0
    while pos < len(data):
        pos = decode(data, pos)
