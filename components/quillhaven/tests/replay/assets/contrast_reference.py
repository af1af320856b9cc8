#!/usr/bin/env python3
"""Expected figures of the contrast tests, computed apart from the C++ code: colorsys for the
hue/lightness/saturation steps and the accessibility guidelines' luminance and ratio formulas."""
import colorsys
import math


def linear(v):
    x = v / 255
    return x / 12.92 if x <= 0.04045 else ((x + 0.055) / 1.055) ** 2.4


def luminance(c):
    return 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2])


def ratio(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def to_byte(x):
    return int(math.floor(min(max(x, 0.0), 1.0) * 255 + 0.5))


def ensure(colour, background):
    if ratio(colour, background) >= 4.5:
        return colour
    h, l, s = colorsys.rgb_to_hls(*(v / 255 for v in colour))
    best, best_ratio = colour, ratio(colour, background)
    found = {}
    for name, lam in (("lighter", lambda i: l + i / 128 * (1 - l)), ("darker", lambda i: (1 - i / 128) * l)):
        for i in range(1, 129):
            lightness = lam(i)
            cand = tuple(to_byte(x) for x in colorsys.hls_to_rgb(h, lightness, s))
            q = ratio(cand, background)
            if q > best_ratio:
                best = cand
            best_ratio = max(best_ratio, q)
            if q >= 4.5:
                found[name] = (abs(lightness - l), cand)
                break
    if "lighter" in found and "darker" in found:
        return found["darker"][1] if found["darker"][0] < found["lighter"][0] else found["lighter"][1]
    for name in ("lighter", "darker"):
        if name in found:
            return found[name][1]
    return best


def text_on(background):
    white = ratio((255, 255, 255), background)
    black = ratio((16, 16, 16), background)
    return (16, 16, 16) if white < black else (255, 255, 255)


CASES = [
    ((0, 0, 0), (255, 255, 255)),
    ((128, 128, 128), (30, 30, 30)),
    ((128, 128, 128), (240, 240, 240)),
    ((200, 30, 30), (20, 20, 24)),
    ((255, 215, 0), (255, 255, 255)),
    ((60, 120, 250), (15, 15, 15)),
    ((60, 120, 250), (250, 250, 250)),
    ((90, 200, 90), (128, 128, 128)),
    ((240, 100, 220), (230, 230, 230)),
    ((10, 10, 40), (0, 0, 0)),
    ((0, 255, 255), (255, 255, 255)),
    ((120, 60, 0), (60, 30, 0)),
]
BACKGROUNDS = [(255, 255, 255), (0, 0, 0), (118, 118, 118), (200, 30, 30), (255, 215, 0), (40, 40, 120)]

if __name__ == "__main__":
    for colour, background in CASES:
        out = ensure(colour, background)
        print(f"{{{colour}, {background}, {out}}},  // ratio {ratio(out, background):.3f}")
    for background in BACKGROUNDS:
        print(f"{{{background}, {text_on(background)}}},")
