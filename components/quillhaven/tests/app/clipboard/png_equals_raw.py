"""Reads an 8-bit RGBA PNG with zlib alone and compares its pixels with raw RGBA bytes.

Usage: png_equals_raw.py image.png pixels.rgba width height
Exits 0 when they match; otherwise says where they first differ.
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise SystemExit('not a PNG')
    at, idat, header = 8, b'', None
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if zlib.crc32(kind + body) != struct.unpack('>I', data[at + 8 + length:at + 12 + length])[0]:
            raise SystemExit('bad CRC in ' + kind.decode())
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        raise SystemExit('expected 8-bit RGBA without interlacing, got depth %d colour %d' % (depth, colour))
    raw, stride = zlib.decompress(idat), width * 4
    out, previous = bytearray(), bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - 4] if x >= 4 else 0
            up = previous[x]
            corner = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        out += line
        previous = line
    return width, height, bytes(out)


width, height, pixels = read_png(sys.argv[1])
expected = open(sys.argv[2], 'rb').read()
if (width, height) != (int(sys.argv[3]), int(sys.argv[4])):
    raise SystemExit('size %dx%d, expected %sx%s' % (width, height, sys.argv[3], sys.argv[4]))
if pixels != expected:
    first = next(i for i in range(min(len(pixels), len(expected))) if pixels[i] != expected[i])
    raise SystemExit('pixel %d of row %d differs' % (first // 4 % width, first // 4 // width))
print('same %dx%d' % (width, height))
