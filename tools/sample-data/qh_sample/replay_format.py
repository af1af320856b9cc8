"""Byte layout of the replay container and packet stream (docs/formats/replay.md), with stdlib and openssl."""

import json
import struct
import subprocess
import zlib

MAGIC = b"KRVR"
FORMAT_VERSION = 1
# A fixed format constant of the container, not a secret.
SECTION_KEY_HEX = b"KrevReplayFmtK01".hex()

# Packet type ids.
BASE_PLAYER_CREATE = 1
CELL_PLAYER_CREATE = 2
ENTITY_CREATE = 3
ENTITY_ENTER = 4
ENTITY_LEAVE = 5
ENTITY_PROPERTY = 6
ENTITY_METHOD = 7
NESTED_PROPERTY = 8
POSITION = 9
PLAYER_ORIENTATION = 10
ENTITY_POSITION_UPDATE = 11
CAMERA_MODE = 12
CAMERA_FREE_LOOK = 13
CRUISE_STATE = 14
MAP = 15
BATTLE_RESULTS = 16


def encipher(data, iv):
    """AES-128-CTR through the openssl command, so the reader is checked against another implementation."""
    result = subprocess.run(
        ["openssl", "enc", "-aes-128-ctr", "-K", SECTION_KEY_HEX, "-iv", iv.hex(), "-nosalt"],
        input=data, stdout=subprocess.PIPE, check=True)
    return result.stdout


def container(meta, stream, iv, blocks=()):
    meta_bytes = json.dumps(meta, ensure_ascii=False).encode("utf-8")
    out = bytearray(MAGIC + struct.pack("<II", FORMAT_VERSION, len(meta_bytes)) + meta_bytes)
    out += struct.pack("<I", len(blocks))
    for block in blocks:
        out += struct.pack("<I", len(block)) + block
    out += struct.pack("<I", len(stream)) + iv
    out += encipher(zlib.compress(stream, 6), iv)
    return bytes(out)


def packet(type_id, clock, payload):
    return struct.pack("<IIf", len(payload), type_id, clock) + payload


def vec3(v):
    return struct.pack("<fff", *v)


def string(b):
    if isinstance(b, str):
        b = b.encode("utf-8")
    return struct.pack("<I", len(b)) + b
