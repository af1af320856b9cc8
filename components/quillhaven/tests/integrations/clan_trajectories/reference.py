#!/usr/bin/env python3
"""An independent reference for the clan trajectory records.

  reference.py frame SIZE world WX WZ     a 3-D position in the normalised frame, 4 decimals
  reference.py frame SIZE minimap MX MY   a minimap placement in the normalised frame, 4 decimals
  reference.py keys FILE                  the member names of a record, in the order of its text

Single-precision steps are emulated with struct, so the results do not come from the program's arithmetic.
"""
import json
import math
import struct
import sys


def f32(value):
    return struct.unpack('<f', struct.pack('<f', value))[0]


def decimals(value, n):
    scaled = value * 10 ** n
    rounded = math.floor(abs(scaled) + 0.5)
    # floor(x + 0.5) is one off where x + 0.5 rounds up in double precision
    if rounded - abs(scaled) > 0.5:
        rounded -= 1
    return math.copysign(rounded, scaled) / 10 ** n


def from_world(size, wx, wz):
    wx, wz = f32(wx), f32(wz)
    return f32(wx / size + 0.5), f32(0.5 - wz / size)


def from_minimap(size, mx, my):
    def world(m):
        scaled = f32(f32(f32(m) + 1.5) * 512.0)
        return f32(scaled / 2047.0 * 5000.0 - 2500.0)

    u, v = world(mx), world(my)
    scale = 760.0 / size
    return f32((u * scale + 380.0) * 0.0013157894736842105), f32((-v * scale + 380.0) * 0.0013157894736842105)


def keys(path):
    record = json.load(open(path, encoding='utf-8'), object_pairs_hook=list)

    def names(pairs):
        return [name for name, _ in pairs]

    members = dict(record)
    out = {
        'record': names(record),
        'repere': names(members['repere']),
        'points': [names(p) for p in members['points']],
        'captures': [names(c) for c in members['captures']],
        'navires': [names(s) for s in members['navires']],
    }
    print(json.dumps(out))


def main():
    if sys.argv[1] == 'frame':
        size = float(sys.argv[2])
        a, b = float(sys.argv[4]), float(sys.argv[5])
        x, y = (from_world if sys.argv[3] == 'world' else from_minimap)(size, a, b)
        print(repr(decimals(x, 4)), repr(decimals(y, 4)))
    elif sys.argv[1] == 'keys':
        keys(sys.argv[2])
    else:
        sys.exit(2)


if __name__ == '__main__':
    main()
