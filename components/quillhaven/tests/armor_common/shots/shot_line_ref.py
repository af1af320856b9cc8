#!/usr/bin/env python3
"""Independent reference for the line of fire of a shot and what its plates become, written from their
descriptions alone: the horizontal heading tipped down by the shell's fall angle, each plate's angle to
that line, where the line crosses it behind the first plate, and the thickness the shell sees there.
Reads the cases and the program's answers from the JSON file named on the command line, prints every
disagreement and exits 1 when there is one."""
import json
import math
import sys

DEG = 0.017453292


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def unit(v):
    length = math.sqrt(dot(v, v))
    return [c / length for c in v]


def line_of_fire(heading, fall):
    """The horizontal heading (x, z) tipped down by `fall` radians."""
    h = unit([heading[0], 0.0, heading[2]])
    return unit([h[0] * math.cos(fall), -math.sin(fall), h[2] * math.cos(fall)])


def effective_thickness(shell, thickness, angle_degrees):
    if shell['caliber'] > thickness * 14.3:  # overmatch: no angle counts
        return thickness
    a = angle_degrees * DEG
    if a >= shell['always_ricochet']:
        return thickness / max(math.cos(a), 0.001)
    return thickness / max(math.cos(max(abs(a) - shell['normalization'], 0.0)), 0.001)


def expected_plates(case):
    """Every plate the line from the clicked point crosses, in order along it."""
    d = line_of_fire(case['heading'], case['fall'])
    p = case['impact']
    crossed = []
    for plate in case['plates']:
        a, b, c = plate['corners'][:3]
        n = unit(cross(sub(b, a), sub(c, a)))
        along = dot(n, d)
        if abs(along) < 1e-9:
            continue
        t = dot(n, sub(a, p)) / along  # from the clicked point to the plate's plane
        if t < -1e-4:
            continue
        angle = math.degrees(math.acos(min(abs(along), 1.0)))
        crossed.append((t, plate['thickness'], angle))
    crossed.sort()
    first = crossed[0][0] if crossed else 0.0
    return [{'thickness': th, 'angle': angle, 'behind': t - first,
             'effective': effective_thickness(case['shell'], th, angle)} for t, th, angle in crossed]


def close(a, b, tolerance):
    return abs(a - b) <= tolerance


def compare(case, problems):
    name = case['name']
    want = expected_plates(case)
    got = case['program']
    d = line_of_fire(case['heading'], case['fall'])
    if not all(close(d[i], got['direction'][i], 1e-5) for i in range(3)):
        problems.append(f"{name}: direction {got['direction']} != {d}")
    if len(want) != len(got['plates']):
        problems.append(f"{name}: {len(got['plates'])} plates != {len(want)}")
        return
    if not close(sum(p['thickness'] for p in want), got['total'], 1e-3):
        problems.append(f"{name}: total {got['total']} != {sum(p['thickness'] for p in want)}")
    for i, (w, g) in enumerate(zip(want, got['plates'])):
        if not close(w['angle'], g['angle'], 0.02):
            problems.append(f"{name} plate {i}: angle {g['angle']} != {w['angle']}")
        if not close(w['behind'], g['behind'], 1e-3):
            problems.append(f"{name} plate {i}: behind the first {g['behind']} != {w['behind']}")
        if g['effective'] is not None and not close(w['effective'], g['effective'], 0.05):
            problems.append(f"{name} plate {i}: effective {g['effective']} != {w['effective']}")
    if not got['plates'] or got['plates'][0]['effective'] is None:
        problems.append(f"{name}: the shell reached no plate")


def main():
    with open(sys.argv[1], encoding='utf-8') as f:
        cases = json.load(f)
    problems = []
    for case in cases:
        compare(case, problems)
    for problem in problems:
        print(problem)
    print(f"{len(cases)} lines checked, {len(problems)} disagreements")
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
