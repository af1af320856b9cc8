#!/usr/bin/env python3
"""Writes fixtures.txt: pickles made by CPython's own pickle module, one per line as
name <TAB> protocol <TAB> pickle hex <TAB> expected rendering (see render below; the reader's
test renders its value tree the same way). "!" + error code marks a pickle the reader must reject.
The pickles of not_utf8 are CPython's with the bytes of a text replaced; CPython refuses each one.

    make_fixtures.py > fixtures.txt
"""

import pickle
import struct
import sys


class Plain:
    def __init__(self, **attrs):
        self.__dict__.update(attrs)


class Reduced:
    def __init__(self, a, b):
        self.a, self.b = a, b

    def __reduce__(self):
        return (Reduced, (self.a, self.b))


class TupleState:
    def __getstate__(self):
        return ("x", 1)

    def __setstate__(self, state):
        pass


def render(v):
    if v is None:
        return "N"
    if v is True:
        return "T"
    if v is False:
        return "F"
    if isinstance(v, int):
        return "i" + str(v)
    if isinstance(v, float):
        return "f" + struct.pack(">d", v).hex()
    if isinstance(v, (bytes, bytearray)):
        return "b" + bytes(v).hex()
    if isinstance(v, str):
        # The reader replaces lone surrogates, which have no UTF-8 form, with U+FFFD.
        return "s" + "".join("\ufffd" if "\ud800" <= c <= "\udfff" else c for c in v).encode("utf-8").hex()
    if isinstance(v, list):
        return "[" + ",".join(render(x) for x in v) + "]"
    if isinstance(v, tuple):
        return "(" + ",".join(render(x) for x in v) + ")"
    if isinstance(v, frozenset):
        return "<" + ",".join(sorted(render(x) for x in v)) + ">"
    if isinstance(v, set):
        return "S{" + ",".join(sorted(render(x) for x in v)) + "}"
    if isinstance(v, dict):
        return "D{" + ",".join(sorted(render(k) + ":" + render(x) for k, x in v.items())) + "}"
    cls = type(v)
    name = f"O{cls.__module__}.{cls.__qualname__}"
    if isinstance(v, Reduced):
        return name + "[" + render((v.a, v.b)) + "]" + "(N)"
    if isinstance(v, TupleState):
        return name + "(" + render(v.__getstate__()) + ")"
    return name + "(" + render(v.__dict__) + ")"


def cases():
    shared = [1, 2]
    yield "scalars", [None, True, False, 0, 1, -1, 255, 256, 65535, 65536, 2**31 - 1, -2**31, 2**31,
                      2**63 - 1, -2**63, 2**63, -2**63 - 1, 2**100, -(2**100), 1.5, -0.0, 1e300,
                      float("inf"), float("-inf")]
    yield "texts", ["", "abc", "\u00fcn\u00efc\u00f6d\u00e9", "\u65e5\u672c", "\U0001F600",
                    "line\nbreak\\back 'q' \"d\"", "x" * 300]
    yield "surrogates", ["a\ud800b", "\udfff", "\ud83d\ude00", "\U0001F600"]
    yield "bytes", [b"", b"\x00\xff", bytes(range(256)), bytearray(b"xy")]
    yield "containers", [[], [1, [2, [3]]], (), (1,), (1, 2), (1, 2, 3), (1, 2, 3, 4), {},
                         {"b": 1, "a": 2, "c": 3}, set(), {1, 2, 3}, frozenset({"a", "b"})]
    yield "keys", {1: "x", (1, 2): "t", None: 0, frozenset({1}): "f", 2.5: "g", "k": "s", b"by": "b"}
    yield "large", {"list": list(range(1001)), "dict": {f"k{i:05d}": i for i in range(1001)}}
    yield "objects", {"plain": Plain(name="PASB001", level=5, speed=30.5, nested=Plain(x=[1, 2])),
                      "reduced": Reduced(1, "two"), "tuple_state": TupleState()}
    yield "order", {"b": 1, "a": 2, "c": 3, "B": 4, "ab": 5}
    yield "shared", {"a": shared, "b": shared, "c": (shared, shared)}
    cyclic = []
    cyclic.append(cyclic)
    yield "cyclic_list", cyclic
    loop = Plain()
    loop.self = loop
    yield "cyclic_object", loop


def not_utf8():
    for name, bad in (("text_cut_at_end", b"z\xc3"), ("text_overlong", b"\xc0\xaf"),
                      ("text_above_max", b"\xf4\x90\x80\x80"), ("text_bad_continuation", b"\xe2\x28\xa1")):
        marker = b"z" * len(bad)
        for protocol in (1, 4):  # BINUNICODE, SHORT_BINUNICODE
            yield name, protocol, pickle.dumps(["x", marker.decode()], protocol=protocol).replace(marker, bad)
    yield "text8", 4, b"\x80\x04\x8d" + struct.pack("<Q", 2) + b"\xc0\xaf."
    # Python 2 strings, which the reader takes as text.
    yield "py2_string", 0, b"S'\\xc0\\xaf'\n."
    yield "py2_binstring", 2, b"\x80\x02T\x02\x00\x00\x00\xc0\xaf."
    yield "py2_short_binstring", 2, b"\x80\x02U\x02\xc0\xaf."
    # Class names are strict UTF-8, without surrogates.
    yield "global_name", 2, b"\x80\x02cmo\xffd\nCls\n."
    yield "global_surrogate", 0, b"c\xed\xa0\x80\nCls\n."


def main():
    for name, value in cases():
        # Batches of 1000 items are the point of "large"; two protocols show them.
        for protocol in ((2, 4) if name == "large" else range(0, 6)):
            data = pickle.dumps(value, protocol=protocol)
            expected = "!Cycle" if name.startswith("cyclic") else render(value)
            print(f"{name}\t{protocol}\t{data.hex()}\t{expected}")
    for name, protocol, data in not_utf8():
        try:
            pickle.loads(data, encoding="utf-8")
        except UnicodeDecodeError:
            print(f"{name}\t{protocol}\t{data.hex()}\t!InvalidUtf8")
        else:
            raise SystemExit(f"CPython read {name}")


if __name__ == "__main__":
    sys.exit(main())
