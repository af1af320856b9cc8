#!/usr/bin/env python3
"""Writes peer_pngs.hpp: PNG files a session member might send as a board's map picture.

Run from this folder: python3 make_peer_pngs.py > peer_pngs.hpp
"""
import struct
import zlib


def chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width: int, height: int, rows: int) -> bytes:
    """An 8-bit RGBA PNG whose header says width x height; `rows` rows of opaque red pixel data follow."""
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    raw = b"".join(b"\x00" + b"\xff\x00\x00\xff" * width for _ in range(rows))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def array(name: str, data: bytes) -> str:
    body = ", ".join(f"0x{b:02x}" for b in data)
    return f"inline constexpr std::uint8_t {name}[] = {{{body}}};\n"


print("#pragma once")
print("// Made by make_peer_pngs.py; do not edit.")
print("#include <cstdint>")
print("// clang-format off")
print()
print("// The header claims 100000 by 100000 pixels (40 GB as RGBA) and no pixel data follows.")
print(array("kHugePng", png(100000, 100000, 0)))
print("// A complete picture one pixel wider than a peer's map may be.")
print(array("kTooWidePng", png(8193, 1, 1)))
print("// A complete picture of the largest width, one row high.")
print(array("kWidestPng", png(8192, 1, 1)))
