"""A few game files of the client's own: silhouettes, a command scheme, a text large enough to deflate well."""

import struct
import zlib


def png(width, height, rgb):
    """A valid one-colour PNG."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def write(ctx):
    rng = ctx.rng
    for index in range(3):
        ctx.add_game_file(f"gui/ships_silhouettes/{index}.png", png(8, 4, (rng.randrange(256), 40, 90)))
    commands = "".join(f'  <Command name="CMD_{n:03d}" key="{chr(65 + n % 26)}"/>\n' for n in range(40))
    ctx.add_game_file("system/data/commands.scheme.xml",
                      f'<?xml version="1.0" encoding="utf-8"?>\n<Commands>\n{commands}</Commands>\n'.encode())
    lines = [f"{n:05d} {rng.choice(['bow', 'stern', 'deck', 'turret'])} {rng.random():.6f}\n" for n in range(3000)]
    ctx.add_game_file("gui/data/sample_table.txt", "".join(lines).encode())
    ctx.add_game_file("gui/fonts/fonts.xml", b'<fonts><font name="sans" size="12"/></fonts>\n')
