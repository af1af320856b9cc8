"""Reads 8-bit RGBA PNGs with zlib alone and compares their pixels.

Usage: png_equals_raw.py image.png pixels.rgba width height
         the image's pixels are the raw RGBA bytes of that size
       png_equals_raw.py inside part.png whole.png
         the part's pixels appear, exactly, somewhere in the whole
Exits 0 when they match (printing what matched); otherwise says why not.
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


if sys.argv[1] == 'inside':
    part_width, part_height, part = read_png(sys.argv[2])
    width, height, whole = read_png(sys.argv[3])
    rows = [part[y * part_width * 4:(y + 1) * part_width * 4] for y in range(part_height)]
    for top in range(height - part_height + 1):
        line = whole[top * width * 4:(top + 1) * width * 4]
        left = line.find(rows[0])
        while left >= 0:
            if left % 4 == 0 and left // 4 + part_width <= width and all(
                    whole[(top + y) * width * 4 + left:(top + y) * width * 4 + left + part_width * 4] == rows[y]
                    for y in range(part_height)):
                print('found %dx%d at %d,%d' % (part_width, part_height, left // 4, top))
                sys.exit(0)
            left = line.find(rows[0], left + 1)
    raise SystemExit('the %dx%d part is nowhere in the %dx%d image' % (part_width, part_height, width, height))

width, height, pixels = read_png(sys.argv[1])
expected = open(sys.argv[2], 'rb').read()
if (width, height) != (int(sys.argv[3]), int(sys.argv[4])):
    raise SystemExit('size %dx%d, expected %sx%s' % (width, height, sys.argv[3], sys.argv[4]))
if pixels != expected:
    first = next(i for i in range(min(len(pixels), len(expected))) if pixels[i] != expected[i])
    raise SystemExit('pixel %d of row %d differs' % (first // 4 % width, first // 4 // width))
print('same %dx%d' % (width, height))
