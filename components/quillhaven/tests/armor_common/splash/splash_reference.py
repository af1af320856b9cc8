#!/usr/bin/env python3
"""Which splash boxes a splash cube reaches, written from the description of the analysis alone.

Reads cases from the JSON file given as the first argument, one object per case:
  {"point": [x, y, z], "r": r, "boxes": [[name, [min], [max]], ...],
   "box_hit_locations": {box: key}, "hit_locations": {key: [thickness, max_hp]} or null}
and prints one line per case:  containing | label,box,thickness,hp,contains ; ...
"""
import json
import struct
import sys


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


ZONE_LABELS = {'cit': 'Citadel', 'cas': 'Casemate', 'cit_ammo': 'Magazine', 'ruder': 'Steering Gear',
               'ssc': 'Superstructure (casemate)', 'ss': 'Superstructure', 'engine': 'Engine', 'bow': 'Bow',
               'stern': 'Stern', 'gk': 'Turret'}


def zone_label(name):
    at = name.find('_SB_')
    rest = name[at + 4:] if at >= 0 else name
    parts = rest.split('_')
    n = 0
    while n < len(parts) and all(c.isalpha() for c in parts[n]):  # an empty part counts as letters
        n += 1
    key = '_'.join(parts[:n])
    label = ZONE_LABELS.get(key, key)
    if n < len(parts):
        label += ' ' + '.'.join(parts[n:])
    return label


def analyse(case):
    p = [f32(v) for v in case['point']]
    r = f32(case['r'])
    boxes = [(name, [f32(v) for v in lo], [f32(v) for v in hi]) for name, lo, hi in case['boxes']]

    def contains(lo, hi):
        return all(lo[k] <= p[k] <= hi[k] for k in range(3))

    def overlaps(lo, hi):
        return all(f32(p[k] - r) < hi[k] and lo[k] < f32(p[k] + r) for k in range(3))

    containing = next((name for name, lo, hi in boxes if contains(lo, hi)), None)
    seen = set()
    hits = []
    locations = case['hit_locations']
    for name, lo, hi in boxes:
        if not (overlaps(lo, hi) or contains(lo, hi)) or name in seen:
            continue
        seen.add(name)
        label = case['box_hit_locations'].get(name, zone_label(name))
        thickness, hp = 0.0, 0.0
        if locations is not None and label in locations:
            thickness, hp = locations[label]
        hits.append((label, name, thickness, hp, name == containing))
    # Python's sort is stable; UTF-8 bytes compare as the code points do.
    hits.sort(key=lambda h: (not h[4], h[0].encode('utf-8')))
    return containing, hits


def main():
    with open(sys.argv[1], encoding='utf-8') as f:
        cases = json.load(f)
    for case in cases:
        containing, hits = analyse(case)
        text = ';'.join('%s,%s,%g,%g,%d' % (h[0], h[1], h[2], h[3], h[4]) for h in hits)
        print('%s|%s' % (containing if containing is not None else '-', text))


if __name__ == '__main__':
    main()
