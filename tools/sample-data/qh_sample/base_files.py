"""A few game files of the client's own: silhouettes, a command scheme, a text large enough to deflate well."""

import struct
import zlib

from . import gameparams


def png(width, height, rgb):
    """A valid one-colour PNG."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


# The game's key bindings as the replay controls window reads them: one element per command, its
# context attribute, and up to two slots of a key and its modifiers.
COMMANDS = [
    ("CMD_REPLAY_PAUSE", "replay", "KEY_SPACE", ""),
    ("CMD_REPLAY_SPEED_UP", "replay", "KEY_UPARROW", ""),
    ("CMD_REPLAY_SPEED_DOWN", "replay", "KEY_DOWNARROW", ""),
    ("CMD_REPLAY_REWIND", "replay", "KEY_LEFTARROW", "KEY_LSHIFT"),
    ("CMD_NEXT_VEHICLE", "dead", "KEY_RIGHTMOUSE", ""),
    ("CMD_FREE_CAMERA_UP", "freeCam", "KEY_E", ""),
    ("CMD_FREE_CAMERA_DOWN", "freeCam", "KEY_Q", ""),
    ("CMD_FREE_CURSOR", "ship", "KEY_LEFTMOUSE", "KEY_LCONTROL"),
    ("CMD_SHOW_MAP", "battle", "KEY_M", ""),
    ("CMD_SCREENSHOT", "default", "KEY_SYSRQ", ""),
]


def command_scheme():
    def slot(key, mods):
        return f"<VALUE1><KEY>{key}</KEY>" + (f"<MODS>{mods}</MODS>" if mods else "") + "</VALUE1>"
    commands = "".join(f'  <{tag} context="{context}">{slot(key, mods)}</{tag}>\n'
                       for tag, context, key, mods in COMMANDS)
    return f'<?xml version="1.0" encoding="utf-8"?>\n<scheme>\n<commands>\n{commands}</commands>\n</scheme>\n'.encode()


def write(ctx):
    rng = ctx.rng
    for index in range(3):
        ctx.add_game_file(f"gui/ships_silhouettes/{index}.png", png(8, 4, (rng.randrange(256), 40, 90)))
    ctx.add_game_file("system/data/commands.scheme.xml", command_scheme())
    lines = [f"{n:05d} {rng.choice(['bow', 'stern', 'deck', 'turret'])} {rng.random():.6f}\n" for n in range(3000)]
    ctx.add_game_file("gui/data/sample_table.txt", "".join(lines).encode())
    ctx.add_game_file("gui/fonts/fonts.xml", b'<fonts><font name="sans" size="12"/></fonts>\n')
    # A flag per nation and a silhouette per ship, as the game names them; drawn without the generator's
    # numbers, so that adding them moves nothing else.
    for n, nation in enumerate(gameparams.NATIONS):
        ctx.add_game_file(f"gui/nation_flags/tiny/flag_{nation}.png", png(12, 8, (60 + 70 * n, 90, 200 - 60 * n)))
    for nation, species, number in gameparams.all_ships():
        ctx.add_game_file(f"gui/ships_silhouettes/{gameparams.ship_index(nation, species, number)}.png",
                          png(24, 6, (180, 190, 200)))
