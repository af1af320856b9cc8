"""DDS texture files: uncompressed 8-bit RGBA and BC1 (DXT1), with optional mip chains, and the images
they hold.

An image here is (width, height, pixels) with pixels a bytes object of R, G, B, A per pixel, rows from the
top. The BC1 encoder fits each 4x4 block's endpoints to the darkest and brightest pixel of the block and
picks every pixel's nearest of the four palette colours: simple, but exact for blocks of one or two colours.
"""

import struct

MAGIC = b"DDS "
# Header flags: caps, height, width, pixel format, then pitch, mipmap count and linear size.
DDSD_CAPS, DDSD_HEIGHT, DDSD_WIDTH, DDSD_PITCH = 0x1, 0x2, 0x4, 0x8
DDSD_PIXELFORMAT, DDSD_MIPMAPCOUNT, DDSD_LINEARSIZE = 0x1000, 0x20000, 0x80000
DDPF_ALPHAPIXELS, DDPF_FOURCC, DDPF_RGB = 0x1, 0x4, 0x40
DDSCAPS_COMPLEX, DDSCAPS_TEXTURE, DDSCAPS_MIPMAP = 0x8, 0x1000, 0x400000


def image(width, height, colour_of):
    """An image whose pixel (x, y) is colour_of(x, y), an (r, g, b, a) tuple of bytes."""
    return width, height, bytes(c for y in range(height) for x in range(width) for c in colour_of(x, y))


def half_size(img):
    """The next mip level: each pixel the mean of a 2x2 block (sides never below 1)."""
    width, height, px = img
    w, h = max(1, width // 2), max(1, height // 2)
    out = bytearray()
    for y in range(h):
        for x in range(w):
            sums = [0, 0, 0, 0]
            count = 0
            for sy in {min(2 * y, height - 1), min(2 * y + 1, height - 1)}:
                for sx in {min(2 * x, width - 1), min(2 * x + 1, width - 1)}:
                    at = 4 * (sy * width + sx)
                    for c in range(4):
                        sums[c] += px[at + c]
                    count += 1
            out += bytes(s // count for s in sums)
    return w, h, bytes(out)


def mip_chain(img, levels):
    chain = [img]
    while len(chain) < levels:
        chain.append(half_size(chain[-1]))
    return chain


def rgb565(r, g, b):
    return ((r * 31 + 127) // 255) << 11 | ((g * 63 + 127) // 255) << 5 | ((b * 31 + 127) // 255)


def unpack565(c):
    r, g, b = c >> 11 & 31, c >> 5 & 63, c & 31
    return (r * 255 + 15) // 31, (g * 255 + 31) // 63, (b * 255 + 15) // 31


def bc1_block(pixels):
    """Eight bytes of one opaque BC1 block from 16 (r, g, b) pixels."""
    lum = [(299 * r + 587 * g + 114 * b, (r, g, b)) for r, g, b in pixels]
    c0 = rgb565(*max(lum)[1])
    c1 = rgb565(*min(lum)[1])
    if c0 < c1:
        c0, c1 = c1, c0
    if c0 == c1:
        return struct.pack("<HHI", c0, c1, 0)  # every pixel is colour 0 (four-colour mode needs c0 > c1)
    e0, e1 = unpack565(c0), unpack565(c1)
    palette = [e0, e1, tuple((2 * a + b) // 3 for a, b in zip(e0, e1)), tuple((a + 2 * b) // 3 for a, b in zip(e0, e1))]
    bits = 0
    for n, p in enumerate(pixels):
        best = min(range(4), key=lambda k: sum((p[c] - palette[k][c]) ** 2 for c in range(3)))
        bits |= best << (2 * n)
    return struct.pack("<HHI", c0, c1, bits)


def bc1_encode(img):
    width, height, px = img
    out = bytearray()
    for by in range(0, height, 4):
        for bx in range(0, width, 4):
            block = []
            for y in range(by, by + 4):
                for x in range(bx, bx + 4):
                    at = 4 * (min(y, height - 1) * width + min(x, width - 1))
                    block.append(tuple(px[at:at + 3]))
            out += bc1_block(block)
    return bytes(out)


def header(width, height, mips, fourcc=None, bgra=False):
    """The magic and the 124-byte header; fourcc None is uncompressed 32-bit RGBA (R in the lowest byte, or
    B with bgra)."""
    flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT
    caps = DDSCAPS_TEXTURE
    if mips > 1:
        flags |= DDSD_MIPMAPCOUNT
        caps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP
    if fourcc is None:
        flags |= DDSD_PITCH
        pitch = 4 * width
        red, blue = (0x00FF0000, 0x000000FF) if bgra else (0x000000FF, 0x00FF0000)
        pixel_format = struct.pack("<II4sIIIII", 32, DDPF_RGB | DDPF_ALPHAPIXELS, b"\0" * 4, 32,
                                   red, 0x0000FF00, blue, 0xFF000000)
    else:
        flags |= DDSD_LINEARSIZE
        pitch = max(1, (width + 3) // 4) * max(1, (height + 3) // 4) * 8
        pixel_format = struct.pack("<II4sIIIII", 32, DDPF_FOURCC, fourcc, 0, 0, 0, 0, 0)
    body = struct.pack("<7I", 124, flags, height, width, pitch, 0, mips if mips > 1 else 0) + b"\0" * 44
    body += pixel_format + struct.pack("<4I", caps, 0, 0, 0) + b"\0" * 4
    assert len(body) == 124
    return MAGIC + body


def rgba8(img, mips=1, bgra=False):
    """An uncompressed DDS of the image and mips - 1 smaller levels, bytes in R, G, B, A order or, with
    bgra, in B, G, R, A order."""
    chain = mip_chain(img, mips)
    data = b"".join(level[2] for level in chain)
    if bgra:
        swapped = bytearray(data)
        swapped[0::4], swapped[2::4] = data[2::4], data[0::4]
        data = bytes(swapped)
    return header(img[0], img[1], mips, bgra=bgra) + data


def bc1(img, mips=1):
    """A BC1 (DXT1) DDS of the image and mips - 1 smaller levels."""
    chain = mip_chain(img, mips)
    return header(img[0], img[1], mips, b"DXT1") + b"".join(bc1_encode(level) for level in chain)
