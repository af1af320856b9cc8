#!/usr/bin/env python3
"""Byte counts in binary units, written from the description of the export dialog's size text alone.

Reads one unsigned byte count per line on standard input and prints its text per line: divide by 1024 while
the value is at least 1024, counting the steps; the unit is B, KiB, ... YiB by the steps; two decimals when the
value has a fractional part, none when it is whole; one space, then the unit.
"""
import sys
from fractions import Fraction

UNITS = ['B', 'KiB', 'MiB', 'GiB', 'TiB', 'PiB', 'EiB', 'ZiB', 'YiB']

for line in sys.stdin:
    line = line.strip()
    if not line:
        continue
    # The division of the description, in the double precision that the program keeps the value in.
    value = float(int(line))
    steps = 0
    while value >= 1024 and steps + 1 < len(UNITS):
        value /= 1024
        steps += 1
    whole = Fraction(value).denominator == 1
    print(f"{format(value, '.0f') if whole else format(value, '.2f')} {UNITS[steps]}")
