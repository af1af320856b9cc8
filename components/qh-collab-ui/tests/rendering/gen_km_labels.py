#!/usr/bin/env python3
"""Distance labels of measurements: K = L / 768 * space_size * 30 / 1000 in single precision, printed with
Python's own one-decimal formatting. Prints the rows of the table in rendering_test.cpp."""
import struct


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


CASES = [(100.0, 1200.0), (50.0, 1600.0), (768.0, 800.0), (10.0, 30000.0), (1.0, 1200.0), (333.0, 2400.0),
         (0.2, 48000.0), (700.0, 1000.0)]
for length, size in CASES:
    k = f32(f32(f32(f32(f32(length) / f32(768.0)) * f32(size)) * f32(30.0)) / f32(1000.0))
    print(f'    {{{length}F, {size}F, "{k:.1f} km"}},')
