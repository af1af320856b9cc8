"""Capture-point layout archives written and read with nothing but struct, from the byte layout alone, so the
C++ reader is tested on files its own writer did not make and the C++ writer is checked by another reader.

Usage:
  cap_layout_struct.py fixtures DIR   writes the fixture files into DIR and prints, as JSON, what each holds
  cap_layout_struct.py read-file FILE prints the set in FILE as JSON
  cap_layout_struct.py read-row HEX   prints the layout of one row blob (hex) as JSON

Floats travel as their bit patterns so that NaNs and signed zeros compare exactly."""
import json
import struct
import sys

POINT = struct.Struct("<IIIIB7xqB7x")  # index, x, z, radius bits, kind, team, enabled
assert POINT.size == 40
LAYOUT_SIZE = 36
SLOT_SIZE = 44


def f32(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def pad(buf, align, fill=b"\0"):
    while len(buf) % align:
        buf += fill


# --- writing


def write_parts(buf, layout):
    parts = {}
    for field in ("map_name", "scenario"):
        data = layout[field].encode()
        if len(data) > 8:
            parts[field] = len(buf)
            buf += data
    pad(buf, 8)
    parts["points"] = len(buf)
    for p in layout["points"]:
        buf += POINT.pack(p["index"], p["x"], p["z"], p["radius"], p["kind"], p["team"], p["enabled"])
    return parts


def text_record(text, at, parts_at):
    data = text.encode()
    if len(data) <= 8:
        return data + b"\xff" * (8 - len(data))
    n = len(data)
    return struct.pack("<Ii", (n & 0x3F) | 0x80 | ((n >> 6) << 8), parts_at - at)


def layout_record(layout, at, parts):
    rec = struct.pack("<II", layout["map_id"], layout["scenario_config_id"])
    rec += text_record(layout["map_name"], at + 8, parts.get("map_name", 0))
    rec += text_record(layout["scenario"], at + 16, parts.get("scenario", 0))
    rec += struct.pack("<I", layout["game_mode"])
    rec += struct.pack("<iI", parts["points"] - (at + 28), len(layout["points"]))
    assert len(rec) == LAYOUT_SIZE
    return rec


def row_blob(layout):
    buf = bytearray()
    parts = write_parts(buf, layout)
    pad(buf, 4)
    buf += layout_record(layout, len(buf), parts)
    return bytes(buf)


def archive(entries, version=2, unused=0, capacity=None):
    """entries: list of (key, layout). Entries fill the slots from the top down, with tags of their own, to show
    that the reader does not depend on where a writer puts them."""
    n = len(entries)
    buf = bytearray(struct.pack("<II", version, unused))
    base = len(buf)  # offsets and alignment count from the archive, which starts here
    if n == 0:
        buf += struct.pack("<iII", 1, 0, 0)
        buf += struct.pack("<i", -12)
        return bytes(buf)
    cap = capacity if capacity is not None else max(n + 1, 8 * n // 7)
    slot_of = [cap - 1 - i for i in range(n)]
    arch = bytearray()
    parts = [write_parts(arch, layout) for _, layout in entries]
    pad(arch, 4)
    slots_at = len(arch)
    arch += b"\0" * (SLOT_SIZE * cap)
    ctrl_at = len(arch)
    ctrl = [0xFF] * cap
    for i, s in enumerate(slot_of):
        ctrl[s] = (i * 37 + 5) & 0x7F
    groups = (cap + 15) // 16 * 16 + 15
    arch += bytes(ctrl[j % cap] for j in range(groups))
    for (key, layout), s, p in zip(entries, slot_of, parts):
        at = ctrl_at - SLOT_SIZE * (s + 1)
        assert at >= slots_at
        arch[at:at + 8] = struct.pack("<II", *key)
        arch[at + 8:at + 8 + LAYOUT_SIZE] = layout_record(layout, at + 8, p)
    pad(arch, 4)
    header = len(arch)
    arch += struct.pack("<iII", ctrl_at - header, n, cap)
    arch += struct.pack("<i", -12)
    return bytes(buf[:base] + arch)


def placed(key, layout, cap, slot, where):
    """A file of one entry in `slot` of `cap` slots whose point list lies where `where(layout_at)` says, such as
    inside the table, where a writer of the same format may put it; the point bytes are written there."""
    arch = bytearray()
    parts = write_parts(arch, dict(layout, points=[]))
    pad(arch, 8)
    arch += b"\0" * (SLOT_SIZE * cap)
    ctrl_at = len(arch)
    ctrl = [0xFF] * cap
    ctrl[slot] = 0x15
    arch += bytes(ctrl[j % cap] for j in range((cap + 15) // 16 * 16 + 15))
    at = ctrl_at - SLOT_SIZE * (slot + 1)
    parts["points"] = where(at + 8)
    for i, p in enumerate(layout["points"]):
        start = parts["points"] + POINT.size * i
        assert start + POINT.size <= at, "points would overwrite their own slot"
        arch[start:start + POINT.size] = POINT.pack(p["index"], p["x"], p["z"], p["radius"], p["kind"], p["team"],
                                                     p["enabled"])
    arch[at:at + 8] = struct.pack("<II", *key)
    arch[at + 8:at + 8 + LAYOUT_SIZE] = layout_record(layout, at + 8, parts)
    pad(arch, 4)
    header = len(arch)
    arch += struct.pack("<iII", ctrl_at - header, 1, cap)
    arch += struct.pack("<i", -12)
    return struct.pack("<II", 2, 0) + bytes(arch)


# --- reading


def read_text(buf, at):
    if buf[at] & 0xC0 == 0x80:
        head, off = struct.unpack_from("<Ii", buf, at)
        n = (head & 0x3F) | ((head >> 8) << 6)
        return buf[at + off:at + off + n].decode()
    raw = bytes(buf[at:at + 8])
    return raw.split(b"\xff", 1)[0].decode()


def read_layout(buf, at):
    map_id, scenario_config_id = struct.unpack_from("<II", buf, at)
    (game_mode,) = struct.unpack_from("<I", buf, at + 24)
    off, count = struct.unpack_from("<iI", buf, at + 28)
    points = []
    for i in range(count):
        index, x, z, radius, kind, team, enabled = POINT.unpack_from(buf, at + 28 + off + 40 * i)
        points.append(dict(index=index, x=x, z=z, radius=radius, kind=kind, team=team, enabled=enabled))
    return dict(map_id=map_id, scenario_config_id=scenario_config_id, map_name=read_text(buf, at + 8),
                scenario=read_text(buf, at + 16), game_mode=game_mode, points=points)


def read_file(data):
    version = struct.unpack_from("<I", data, 0)[0]
    arch = data[8:]
    root = len(arch) - 4
    header = root + struct.unpack_from("<i", arch, root)[0]
    ctrl_off, count, cap = struct.unpack_from("<iII", arch, header)
    entries = []
    if cap:
        ctrl = header + ctrl_off
        for i in range(cap):
            if arch[ctrl + i] & 0x80 == 0:
                at = ctrl - SLOT_SIZE * (i + 1)
                key = list(struct.unpack_from("<II", arch, at))
                entries.append(dict(key=key, layout=read_layout(arch, at + 8)))
        groups = (cap + 15) // 16 * 16 + 15
        for j in range(cap, groups):
            assert arch[ctrl + j] == arch[ctrl + j % cap], "control bytes do not repeat"
    assert len(entries) == count
    entries.sort(key=lambda e: e["key"])
    return dict(version=version, count=count, capacity=cap, entries=entries)


# --- fixtures


def point(index, x, z, radius, kind=0, team=-1, enabled=1):
    return dict(index=index, x=f32(x), z=f32(z), radius=f32(radius), kind=kind, team=team, enabled=enabled)


NAN_BITS = 0x7FC01234  # a quiet NaN with a payload
LONG = dict(map_id=17, scenario_config_id=3, map_name="spaces_dunkirk", scenario="Domination_4x4", game_mode=7,
            points=[point(0, -1200.5, 330.25, 150.0, 1, 0), point(1, 0.0, -0.0, 120.0, 5, -1, 0),
                    dict(index=2, x=NAN_BITS, z=f32(-0.0), radius=NAN_BITS, kind=200, team=2**62, enabled=1)])
INLINE8 = dict(map_id=4, scenario_config_id=1, map_name="eightchr", scenario="ninechars", game_mode=1,
               points=[point(1, 10.0, 20.0, 30.0), point(0, 5.0, 6.0, 7.0, 2, 1)])
EMPTY_NAMES = dict(map_id=4, scenario_config_id=2, map_name="", scenario="", game_mode=2, points=[])
UNICODE = dict(map_id=99, scenario_config_id=4294967295, map_name="Île", scenario="Épopée à l'aube", game_mode=0,
               points=[point(0, 1.5, 2.5, 3.5)])
ENTRIES = [((17, 3), LONG), ((4, 1), INLINE8), ((4, 2), EMPTY_NAMES), ((99, 4294967295), UNICODE)]


def corrupt(data, at, value_bytes):
    data = bytearray(data)
    data[at:at + len(value_bytes)] = value_bytes
    return bytes(data)


def fixtures():
    """name -> (bytes, expected JSON or None for a file the reader must reject)."""
    good = archive(ENTRIES)
    one = archive([((17, 3), LONG)])
    expected = read_file(good)
    out = {
        "three.bin": (good, expected),
        "empty.bin": (archive([]), read_file(archive([]))),
        "version3.bin": (archive(ENTRIES, version=3), dict(expected, version=3)),
        "unused_bytes.bin": (archive(ENTRIES, unused=0xDEADBEEF), expected),
        "wide_table.bin": (archive(ENTRIES, capacity=40), None),
        "version1.bin": (archive(ENTRIES, version=1), None),
        "version0.bin": (archive(ENTRIES, version=0), None),
    }
    out["wide_table.bin"] = (out["wide_table.bin"][0], dict(expected, capacity=40))
    for n in range(12):
        out[f"short{n}.bin"] = (struct.pack("<II", 2, 0)[:n] if n <= 8 else struct.pack("<II", 2, 0) + b"\0" * (n - 8),
                                None)
    root = len(one) - 4
    arch = 8  # the archive's first byte in the file
    header = root + struct.unpack_from("<i", one, root)[0]
    ctrl = header + struct.unpack_from("<i", one, header)[0]
    cap = struct.unpack_from("<I", one, header + 8)[0]
    # The one entry sits in the top slot, cap - 1.
    layout_at = ctrl - SLOT_SIZE * cap + 8
    out.update({
        "root_past_end.bin": (corrupt(one, root, struct.pack("<i", 4)), None),
        "root_before_start.bin": (corrupt(one, root, struct.pack("<i", -len(one))), None),
        "header_misaligned.bin": (corrupt(one, root, struct.pack("<i", -13)), None),
        "count_not_below_capacity.bin": (corrupt(one, header + 4, struct.pack("<I", cap)), None),
        "count_above_occupied.bin": (corrupt(one, header + 4, struct.pack("<I", 0)), None),
        "control_before_start.bin": (corrupt(one, header, struct.pack("<i", -(header - arch) - 4)), None),
        "control_over_header.bin": (corrupt(one, header, struct.pack("<i", -4)), None),
        "mirror_broken.bin": (corrupt(one, ctrl + cap, b"\x00"), None),
        "text_past_record.bin": (corrupt(one, layout_at + 12, struct.pack("<i", 64)), None),
        "text_before_start.bin": (corrupt(one, layout_at + 12, struct.pack("<i", -100000)), None),
        "points_misaligned.bin": (corrupt(one, layout_at + 28, struct.pack("<i", struct.unpack_from(
            "<i", one, layout_at + 28)[0] + 4)), None),
        "points_too_many.bin": (corrupt(one, layout_at + 32, struct.pack("<I", 0xFFFFFFFF)), None),
        "bad_utf8.bin": (corrupt(one, layout_at + 16, b"\xc3\x28"), None),
        "bad_flag.bin": (corrupt(one, layout_at + 28 + struct.unpack_from("<i", one, layout_at + 28)[0] + 32,
                                 b"\x02"), None),
    })
    # Point lists placed elsewhere than our writer puts them: a range need only lie inside the archive, before the
    # record that refers to it, and be aligned; an empty one reads nothing.
    no_points_long_names = dict(LONG, points=[])
    list_field = lambda layout_at: layout_at + 28
    floor8 = lambda at: at // 8 * 8
    # Without long texts, slot 1 of two starts the archive and slot 0 puts its list field on an 8-byte boundary.
    placements = {
        "empty_points_at_slot_key.bin": ((4, 2), EMPTY_NAMES, 2, 1, lambda at: at - 8, True),
        "empty_points_at_record.bin": ((4, 2), EMPTY_NAMES, 2, 1, floor8, True),
        "empty_points_at_list_field.bin": ((4, 2), EMPTY_NAMES, 2, 0, list_field, True),
        "empty_points_before_texts.bin": ((17, 3), no_points_long_names, 2, 1, lambda at: 0, True),
        "points_in_free_slots.bin": ((17, 3), LONG, 8, 0, lambda at: floor8(at - 8 - 3 * POINT.size), True),
        "empty_points_past_list_field.bin": ((4, 2), EMPTY_NAMES, 2, 0, lambda at: list_field(at) + 8, False),
        "empty_points_misaligned.bin": ((4, 2), EMPTY_NAMES, 2, 1, lambda at: floor8(at) - 4, False),
        "empty_points_past_end.bin": ((4, 2), EMPTY_NAMES, 2, 1, lambda at: at + 4096, False),
        "empty_points_before_start.bin": ((4, 2), EMPTY_NAMES, 2, 1, lambda at: -8, False),
    }
    for name, (key, layout, cap, slot, where, loads) in placements.items():
        data = placed(key, layout, cap, slot, where)
        out[name] = (data, read_file(data) if loads else None)
    rows = {f"row_{key[0]}_{key[1]}": (row_blob(layout), dict(layout)) for key, layout in ENTRIES}
    for name, (blob, layout) in rows.items():
        assert read_layout(blob, len(blob) - LAYOUT_SIZE) == layout, name
    return out, rows


def main():
    if sys.argv[1] == "fixtures":
        folder = sys.argv[2]
        files, rows = fixtures()
        listing = {}
        for name, (data, expected) in files.items():
            with open(f"{folder}/{name}", "wb") as f:
                f.write(data)
            listing[name] = expected
        print(json.dumps(dict(files=listing, rows={k: dict(hex=v[0].hex(), layout=v[1]) for k, v in rows.items()})))
    elif sys.argv[1] == "read-file":
        with open(sys.argv[2], "rb") as f:
            print(json.dumps(read_file(f.read())))
    elif sys.argv[1] == "read-row":
        blob = bytes.fromhex(sys.argv[2])
        print(json.dumps(read_layout(blob, len(blob) - LAYOUT_SIZE)))
    else:
        sys.exit(f"unknown command {sys.argv[1]}")


if __name__ == "__main__":
    main()
