#!/usr/bin/env python3
"""Join token fixtures made independently of our writer: Ed25519 keys from python3-cryptography, CPython's
zlib and base64. Prints one JSON object: keys with their expected token texts, and hostile variants."""

import base64
import json
import struct
import zlib

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey

PREFIX = "quillhaven-"
P = 2**255 - 19
D = (-121665 * pow(121666, P - 2, P)) % P


def public_key(seed):
    key = Ed25519PrivateKey.from_private_bytes(seed).public_key()
    return key.public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)


def text(content, level=9):
    return PREFIX + base64.urlsafe_b64encode(zlib.compress(content, level)).rstrip(b"=").decode()


def on_curve(raw):
    """Whether the 32 bytes decompress to a point: x^2 = (y^2 - 1) / (d y^2 + 1) must have a root."""
    y = int.from_bytes(raw, "little") & ((1 << 255) - 1)
    if y >= P:
        return False
    u = (y * y - 1) % P
    v = (D * y * y + 1) % P
    x2 = u * pow(v, P - 2, P) % P
    return x2 == 0 or pow(x2, (P - 1) // 2, P) == 1


def addresses(entries):
    """The address list: per entry its family byte (4 or 6), the address bytes, the port little-endian."""
    out = b""
    for family, ip, port in entries:
        out += bytes([family]) + bytes(ip) + struct.pack("<H", port)
    return out


def main():
    keys = []
    for seed_byte in (1, 7, 200):
        seed = bytes([seed_byte]) * 32
        key = public_key(seed)
        listed = [(4, [192, 168, 1, 20], 50000), (6, [0x20, 0x01, 0x0d, 0xb8] + [0] * 11 + [1], 443),
                  (4, [127, 0, 0, 1], 50000)]
        keys.append(dict(key=key.hex(), token=text(key), level1=text(key, 1),
                         with_addresses=text(key + addresses(listed)),
                         addresses=[dict(family=f, ip=bytes(ip).hex(), port=p) for f, ip, p in listed]))

    key = bytes.fromhex(keys[0]["key"])
    body = keys[0]["token"][len(PREFIX):]
    not_a_point = next(bytes([i]) + bytes(31) for i in range(2, 256) if not on_curve(bytes([i]) + bytes(31)))
    # A body whose last character carries bits that no byte uses: 'B' (000001) after a full group of 2 bytes.
    two_bytes = base64.urlsafe_b64encode(b"\x00\x00").rstrip(b"=").decode()
    leftover = two_bytes[:-1] + "B"
    hostile = {
        "uppercase prefix": ("QUILLHAVEN-" + body, 'Token must start with "quillhaven-"'),
        "no prefix": ("abc", 'Token must start with "quillhaven-"'),
        "prefix alone": (PREFIX, "Decompression failed: "),
        "plus sign": (PREFIX + body[:5] + "+" + body[6:], "Invalid base64: "),
        "slash": (PREFIX + body[:5] + "/" + body[6:], "Invalid base64: "),
        "padding": (PREFIX + base64.urlsafe_b64encode(zlib.compress(key, 9)).decode() + "=" * 2
                    if len(body) % 4 == 0 else PREFIX + body + "=", "Invalid base64: "),
        "impossible length": (PREFIX + body + "A" * (5 - len(body) % 4 if len(body) % 4 != 1 else 4),
                              "Invalid base64: "),
        "leftover bits": (PREFIX + leftover, "Invalid base64: "),
        "not zlib": (PREFIX + base64.urlsafe_b64encode(b"hello world").rstrip(b"=").decode(),
                     "Decompression failed: "),
        "31 bytes": (text(key[:31]), "Expected 32 bytes, got 31"),
        "empty content": (text(b""), "Expected 32 bytes, got 0"),
        "not a point": (text(not_a_point), "Invalid public key: "),
        "cut address": (text(key + bytes([4, 127, 0])), "Invalid host address: "),
        "unknown family": (text(key + bytes([5]) + bytes(6)), "Invalid host address: "),
        "port zero": (text(key + addresses([(4, [10, 0, 0, 1], 0)])), "Invalid host address: "),
        "content past the cap": (text(key + addresses([(4, [10, 0, 0, 1], 1)]) * 600), "Decompression failed: "),
    }
    print(json.dumps(dict(keys=keys, hostile={k: dict(text=t, starts_with=e) for k, (t, e) in hostile.items()})))


if __name__ == "__main__":
    main()
