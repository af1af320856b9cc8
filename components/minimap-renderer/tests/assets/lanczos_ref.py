"""Lanczos3 resampling in double precision, the reference for the canvas's resize.

Input file: a line "width height out_width out_height", then width x height x 4 bytes (RGBA rows).
Output: out_width x out_height x 4 bytes on standard output.
"""
import math
import sys


def lanczos3(x):
    x = abs(x)
    if x < 1e-9:
        return 1.0
    if x >= 3.0:
        return 0.0
    px = math.pi * x
    return 3.0 * math.sin(px) * math.sin(px / 3.0) / (px * px)


def taps(size_in, size_out):
    ratio = size_in / size_out
    scale = max(ratio, 1.0)
    support = 3.0 * scale
    out = []
    for i in range(size_out):
        centre = (i + 0.5) * ratio
        start = min(max(math.floor(centre - support), 0), size_in - 1)
        end = min(max(math.ceil(centre + support), start + 1), size_in)
        weights = [lanczos3((j + 0.5 - centre) / scale) for j in range(start, end)]
        total = sum(weights)
        if total != 0.0:
            weights = [w / total for w in weights]
        out.append((start, weights))
    return out


def main():
    data = open(sys.argv[1], "rb").read()
    header, pixels = data.split(b"\n", 1)
    w, h, ow, oh = (int(v) for v in header.split())
    horizontal = taps(w, ow)
    middle = []
    for y in range(h):
        row = pixels[y * w * 4:(y + 1) * w * 4]
        out_row = []
        for start, weights in horizontal:
            for c in range(4):
                out_row.append(sum(wt * row[(start + k) * 4 + c] for k, wt in enumerate(weights)))
        middle.append(out_row)
    out = bytearray()
    for start, weights in taps(h, oh):
        for i in range(ow * 4):
            v = sum(wt * middle[start + k][i] for k, wt in enumerate(weights))
            v = math.floor(v + 0.5) if v >= 0 else -math.floor(-v + 0.5)
            out.append(int(min(max(v, 0), 255)))
    sys.stdout.buffer.write(bytes(out))


main()
