#!/usr/bin/env python3
"""A reader of collaboration frames written from docs/formats/collab-wire.md alone, with CPython's zlib.

The record and variant tables are read from that page; layouts are computed by the page's rules and checked
against the sizes and offsets it states. Usage:

    wire_reader.py PAGE check DIR   decode every DIR/NAME.bin and compare with DIR/NAME.json (exit 1 on a mismatch)
    wire_reader.py PAGE dump FILE   print the message in FILE as JSON
"""

import json
import re
import struct
import sys
import zlib

SCALARS = {
    "bool": (1, "<B"), "u8": (1, "<B"), "u16": (2, "<H"), "u32": (4, "<I"), "u64": (8, "<Q"),
    "i32": (4, "<i"), "i64": (8, "<q"), "f32": (4, "<I"), "f64": (8, "<Q"),
}
MAX_PAYLOAD = 16_777_216
ROOT = "CollabMessage"


class Refused(Exception):
    pass


def round_up(value, align):
    return (value + align - 1) // align * align


# --- the page


def parse_page(path):
    """{name: ("record", size, align, [(offset, field, type)]) or ("variant", size, align, [(tag, offset, type)])}"""
    tables = {}
    current = None
    for line in open(path, encoding="utf-8"):
        heading = re.match(r"#### ([A-Za-z.]+) \(size (\d+), alignment (\d+)\)", line)
        if heading:
            current = [heading.group(1), None, int(heading.group(2)), int(heading.group(3)), []]
            tables[current[0]] = current
            continue
        if line.startswith("#"):
            current = None
            continue
        if current is None or not line.startswith("|"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if cells[0] in ("offset", "tag"):
            current[1] = "record" if cells[0] == "offset" else "variant"
            continue
        if set(cells[0]) <= set("-"):
            continue
        if current[1] == "record":
            current[4].append((int(cells[0]), cells[1].strip("`"), cells[2]))
        else:
            current[4].append((int(cells[0]), int(cells[1]), cells[2]))
    return {name: (kind, size, align, rows) for name, kind, size, align, rows in tables.values()}


def parse_type(text):
    """A type of the page's type column as a nested tuple."""
    text = text.strip()
    if text.startswith("list of "):
        return ("list", parse_type(text[8:]))
    if text.startswith("optional "):
        return ("optional", parse_type(text[9:]))
    m = re.fullmatch(r"\[(.*); (\d+)\]", text)
    if m:
        return ("array", parse_type(m.group(1)), int(m.group(2)))
    m = re.fullmatch(r"variant of \((.*)\)", text)
    if m:
        return ("variant", [parse_type(t) for t in m.group(1).split(",")])
    m = re.fullmatch(r"u8 < (\d+)", text)
    if m:
        return ("enum", int(m.group(1)))
    if text in SCALARS or text in ("text", "unit"):
        return (text,)
    return ("named", text)


class Schema:
    def __init__(self, page):
        self.tables = parse_page(page)
        self.cache = {}
        for name in self.tables:
            self.layout(("named", name))  # checks every stated size and offset

    def layout(self, t):
        """(size, align) of a type, by the page's rules."""
        key = repr(t)
        if key in self.cache:
            return self.cache[key]
        kind = t[0]
        if kind in SCALARS:
            size = SCALARS[kind][0]
            result = (size, size)
        elif kind in ("unit", "enum"):
            result = (1, 1)
        elif kind in ("text", "list"):
            result = (8, 4)
        elif kind == "optional":
            size, align = self.layout(t[1])
            result = (round_up(round_up(1, align) + size, align), align)
        elif kind == "array":
            size, align = self.layout(t[1])
            result = (size * t[2], align)
        elif kind == "variant":
            result = self.variant_layout(t[1])[:2]
        else:
            result = self.named_layout(t[1])
        self.cache[key] = result
        return result

    def variant_layout(self, alternatives):
        align = max([1] + [self.layout(a)[1] for a in alternatives])
        offsets = [round_up(1, self.layout(a)[1]) for a in alternatives]
        size = round_up(max(o + self.layout(a)[0] for o, a in zip(offsets, alternatives)), align)
        return size, align, offsets

    def named_layout(self, name):
        kind, size, align, rows = self.tables[name]
        if kind == "variant":
            alternatives = [parse_type(r[2]) for r in rows]
            got = self.variant_layout(alternatives)
            assert [r[0] for r in rows] == list(range(len(rows))), name
            assert got[2] == [r[1] for r in rows], (name, got[2])
        else:
            offset = 0
            max_align = 1
            for stated, field, ftype in rows:
                fsize, falign = self.layout(parse_type(ftype))
                offset = round_up(offset, falign)
                assert offset == stated, (name, field, offset, stated)
                offset += fsize
                max_align = max(max_align, falign)
            got = (round_up(offset, max_align) if rows else 1, max_align)
        assert got[:2] == (size, align), (name, got[:2], size, align)
        return size, align


# --- reading


class Reader:
    def __init__(self, schema, data):
        self.schema = schema
        self.data = data
        self.start = 0
        self.end = len(data)

    def u32(self, at):
        return struct.unpack_from("<I", self.data, at)[0]

    def i32(self, at):
        return struct.unpack_from("<i", self.data, at)[0]

    def block(self, at, length, align, contents):
        """Claims [at, at + length): after earlier blocks, before the referring image; contents lie before it."""
        if at < self.start or at > self.end or length > self.end - at:
            raise Refused("data lies outside its parent's range")
        if at % align:
            raise Refused("data is not aligned")
        saved = self.end
        self.end = at
        value = contents()
        self.end = saved
        self.start = at + length
        return value

    def target(self, field, base):
        to = base + self.i32(field)
        if to < 0 or to > len(self.data):
            raise Refused("offset outside the archive")
        return to

    def text(self, at):
        first = self.data[at]
        if 0x80 <= first <= 0xBF:
            n = (first & 0x3F) | ((self.u32(at) >> 8) << 6)
            if n <= 8:
                raise Refused("short text stored out of line")
            start = self.target(at + 4, at)
            raw = self.block(start, n, 1, lambda: bytes(self.data[start:start + n]))
        else:
            raw = bytes(self.data[at:at + 8]).split(b"\xff")[0]
        try:
            return raw.decode("utf-8")
        except UnicodeDecodeError:
            raise Refused("text is not valid UTF-8")

    def value(self, t, at):
        kind = t[0]
        if kind == "bool":
            b = self.data[at]
            if b > 1:
                raise Refused("bool is neither 0 nor 1")
            return bool(b)
        if kind in ("f32", "f64"):
            bits = struct.unpack_from(SCALARS[kind][1], self.data, at)[0]
            return "%s:%0*x" % (kind, SCALARS[kind][0] * 2, bits)
        if kind in SCALARS:
            return struct.unpack_from(SCALARS[kind][1], self.data, at)[0]
        if kind == "unit":
            return None
        if kind == "enum":
            if self.data[at] >= t[1]:
                raise Refused("enumeration out of range")
            return self.data[at]
        if kind == "text":
            return self.text(at)
        if kind == "list":
            count = self.u32(at + 4)
            size, align = self.schema.layout(t[1])
            if size and count > len(self.data) // size:
                raise Refused("list longer than the archive")
            start = self.target(at, at)
            if t[1] == ("u8",):
                return self.block(start, count, 1, lambda: list(self.data[start:start + count]))
            return self.block(start, count * size, align,
                              lambda: [self.value(t[1], start + i * size) for i in range(count)])
        if kind == "optional":
            tag = self.data[at]
            if tag > 1:
                raise Refused("optional tag is neither 0 nor 1")
            return None if tag == 0 else self.value(t[1], at + round_up(1, self.schema.layout(t[1])[1]))
        if kind == "array":
            size = self.schema.layout(t[1])[0]
            return [self.value(t[1], at + i * size) for i in range(t[2])]
        if kind == "variant":
            return self.variant(t[1], at)
        name = t[1]
        table_kind, _, _, rows = self.schema.tables[name]
        if table_kind == "variant":
            return self.variant([parse_type(r[2]) for r in rows], at)
        return {field: self.value(parse_type(ftype), at + offset) for offset, field, ftype in rows}

    def variant(self, alternatives, at):
        tag = self.data[at]
        if tag >= len(alternatives):
            raise Refused("variant tag out of range")
        offset = self.schema.variant_layout(alternatives)[2][tag]
        return {"tag": tag, "value": self.value(alternatives[tag], at + offset)}


def read_frame(schema, frame):
    if len(frame) < 4:
        raise Refused("frame shorter than its length")
    n = struct.unpack_from("<I", frame)[0]
    if n > MAX_PAYLOAD or len(frame) != 4 + n:
        raise Refused("bad payload length %d" % n)
    payload = frame[4:]
    if payload[:2] != b"\x78\x01":
        raise Refused("payload does not start with 78 01")
    archive = zlib.decompress(payload)
    size, align = schema.layout(("named", ROOT))
    if len(archive) < size or (len(archive) - size) % align:
        raise Refused("no root at the archive's end")
    reader = Reader(schema, archive)
    root = len(archive) - size
    return reader.block(root, size, align, lambda: reader.value(("named", ROOT), root))


def main():
    schema = Schema(sys.argv[1])
    if sys.argv[2] == "dump":
        print(json.dumps(read_frame(schema, open(sys.argv[3], "rb").read()), indent=1))
        return 0
    import os
    folder = sys.argv[3]
    names = sorted(f[:-4] for f in os.listdir(folder) if f.endswith(".bin"))
    failures = 0
    for name in names:
        got = read_frame(schema, open(os.path.join(folder, name + ".bin"), "rb").read())
        expected = json.load(open(os.path.join(folder, name + ".json")))
        if got != expected:
            failures += 1
            print("MISMATCH %s\n  read:     %s\n  expected: %s" % (name, json.dumps(got), json.dumps(expected)))
    print("%d frames read, %d mismatches" % (len(names), failures))
    return 1 if failures or not names else 0


if __name__ == "__main__":
    sys.exit(main())
