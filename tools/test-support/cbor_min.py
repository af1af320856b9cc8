"""A small hand-written CBOR encoder and decoder for the test servers (no third-party module needed)."""

import struct


class Tagged:
    def __init__(self, tag, value):
        self.tag, self.value = tag, value


class Undefined:
    pass


class Half:
    def __init__(self, value):
        self.value = value


class Single:
    def __init__(self, value):
        self.value = value


def _head(major, value):
    if value < 24:
        return bytes([major << 5 | value])
    for info, size in ((24, 1), (25, 2), (26, 4), (27, 8)):
        if value < 1 << (8 * size):
            return bytes([major << 5 | info]) + value.to_bytes(size, "big")
    raise ValueError("integer too large")


def dumps(value):
    if value is None:
        return b"\xf6"
    if isinstance(value, Undefined):
        return b"\xf7"
    if value is True:
        return b"\xf5"
    if value is False:
        return b"\xf4"
    if isinstance(value, Tagged):
        return _head(6, value.tag) + dumps(value.value)
    if isinstance(value, Half):
        return b"\xf9" + struct.pack(">e", value.value)
    if isinstance(value, Single):
        return b"\xfa" + struct.pack(">f", value.value)
    if isinstance(value, float):
        return b"\xfb" + struct.pack(">d", value)
    if isinstance(value, int):
        return _head(0, value) if value >= 0 else _head(1, -1 - value)
    if isinstance(value, str):
        data = value.encode("utf-8")
        return _head(3, len(data)) + data
    if isinstance(value, bytes):
        return _head(2, len(value)) + value
    if isinstance(value, list):
        return _head(4, len(value)) + b"".join(dumps(v) for v in value)
    if isinstance(value, tuple):  # a map given as (key, value) pairs, so keys may repeat
        return _head(5, len(value)) + b"".join(dumps(k) + dumps(v) for k, v in value)
    if isinstance(value, dict):
        return dumps(tuple(value.items()))
    raise TypeError(type(value))


def loads(data):
    """Decodes one item of definite length; returns (value, shortest_form) where shortest_form tells whether
    every head used its shortest encoding."""
    pos = 0
    shortest = True

    def head():
        nonlocal pos, shortest
        initial = data[pos]
        pos += 1
        major, info = initial >> 5, initial & 31
        if info < 24:
            return major, info, info
        size = {24: 1, 25: 2, 26: 4, 27: 8}[info]
        value = int.from_bytes(data[pos:pos + size], "big")
        pos += size
        if major != 7 and ((size == 1 and value < 24) or (size > 1 and value < 1 << (4 * size))):
            shortest = False
        return major, info, value

    def item():
        nonlocal pos
        major, info, value = head()
        if major == 0:
            return value
        if major == 1:
            return -1 - value
        if major in (2, 3):
            raw = data[pos:pos + value]
            pos += value
            return raw.decode("utf-8") if major == 3 else raw
        if major == 4:
            return [item() for _ in range(value)]
        if major == 5:
            return [(item(), item()) for _ in range(value)]
        if major == 6:
            return Tagged(value, item())
        if info == 22:
            return None
        if info == 27:
            return struct.unpack(">d", value.to_bytes(8, "big"))[0]
        raise ValueError("unsupported item")

    value = item()
    if pos != len(data):
        raise ValueError("trailing bytes")
    return value, shortest
