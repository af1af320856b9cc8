#!/usr/bin/env python3
"""Independent reference for a shell's passage through the plates of a shot line and for the zone the
line ends in, written from their descriptions alone. Reads the cases and the program's answers from the
JSON file named on the command line, prints every disagreement and exits 1 when there is one."""
import json
import math
import struct
import sys
from collections import Counter

OVERMATCH, PENETRATION, RICOCHET, SHATTER = 0, 1, 2, 3
DEG = 0.017453292


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def simulate_shell_hits(model, speed, plates, continue_past_ricochet):
    """Fires one shell with impact speed `speed` through (thickness, angle in degrees, distance) plates."""
    out = {'fuse_armed_at': None, 'detonation_distance': None, 'fuse_travel_m': None,
           'stopped_at': None, 'detonated_after': None, 'plates': []}
    v = f32(speed)
    armed = False
    fuse_left = 0.0
    last_distance = 0.0
    for i, (thickness, angle, distance) in enumerate(plates):
        if armed:
            gap = distance - last_distance
            if fuse_left <= gap:  # the fuse runs out before this plate
                out['detonated_after'] = i - 1
                out['detonation_distance'] = last_distance + fuse_left
                return out
            fuse_left -= gap
        p = f32(model['k'] * v ** 1.38)
        record = {'speed_before': v, 'penetration': p, 'fuse_armed_here': False}
        if model['caliber'] > 14.3 * thickness:
            effective = thickness
            kind = OVERMATCH
        else:
            a = f32(angle * DEG)
            if a >= model['ricochet']:
                record.update(kind=RICOCHET, effective_thickness=thickness / max(math.cos(a), 0.001))
                if continue_past_ricochet:
                    record['speed_after'] = v
                    out['plates'].append(record)
                    last_distance = distance
                    continue
                out['plates'].append(record)
                out['stopped_at'] = i
                break
            effective = thickness / max(math.cos(max(abs(a) - model['normalization'], 0.0)), 0.001)
            if p < effective:
                record.update(kind=SHATTER, effective_thickness=effective)
                out['plates'].append(record)
                out['stopped_at'] = i
                break
            kind = PENETRATION
        after = f32(v * (1 - math.exp(1 - p / max(effective, 0.001))))
        if not armed and effective >= model['arming']:
            armed = True
            record['fuse_armed_here'] = True
            out['fuse_armed_at'] = i
            out['fuse_travel_m'] = model['fuse_time'] * after
            fuse_left = model['fuse_time'] * after / 15
        record.update(kind=kind, effective_thickness=effective, speed_after=after)
        out['plates'].append(record)
        last_distance = distance
        if after < 1:
            out['stopped_at'] = i
            break
        v = after
    if armed:
        if out['stopped_at'] is not None:
            out['detonated_after'] = out['stopped_at']  # the distance of such a stop is not described
        else:
            out['detonation_distance'] = last_distance + fuse_left  # behind the last plate
    return out


def shell_stop_label(zones, k):
    crossed = zones[:min(k + 1, len(zones))]
    counts = Counter(crossed)
    for zone in reversed(crossed):
        if counts[zone] % 2 == 1:
            return zone
    return 'past all armor'


def close(a, b):
    return math.isclose(a, b, rel_tol=1e-4, abs_tol=1e-4)


def compare_hits(case, problems):
    want = simulate_shell_hits(case['model'], case['speed'], case['plates'], case['continue'])
    got = case['program']
    name = case['name']
    for key in ('fuse_armed_at', 'stopped_at', 'detonated_after'):
        if want[key] != got[key]:
            problems.append(f'{name}: {key} {got[key]} != {want[key]}')
    for key in ('detonation_distance', 'fuse_travel_m'):
        if want[key] is not None and not close(want[key], got[key]):
            problems.append(f'{name}: {key} {got[key]} != {want[key]}')
    if len(want['plates']) != len(got['plates']):
        problems.append(f"{name}: {len(got['plates'])} plates != {len(want['plates'])}")
        return
    for i, (w, g) in enumerate(zip(want['plates'], got['plates'])):
        if w['kind'] != g['kind'] or w['fuse_armed_here'] != g['fuse_armed_here']:
            problems.append(f'{name} plate {i}: kind/armed {g} != {w}')
        for key in ('effective_thickness', 'penetration', 'speed_before', 'speed_after'):
            if key in w and not close(w[key], g[key]):
                problems.append(f'{name} plate {i}: {key} {g[key]} != {w[key]}')


def main():
    with open(sys.argv[1], encoding='utf-8') as f:
        cases = json.load(f)
    problems = []
    for case in cases['hits']:
        compare_hits(case, problems)
    for case in cases['labels']:
        want = shell_stop_label(case['zones'], case['k'])
        if want != case['program']:
            problems.append(f"{case['zones']} k={case['k']}: {case['program']!r} != {want!r}")
    for problem in problems:
        print(problem)
    print(f"{len(cases['hits'])} passages and {len(cases['labels'])} labels checked, {len(problems)} disagreements")
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
