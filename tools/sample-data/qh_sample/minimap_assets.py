"""What the minimap draws from the game: each sample map's space.settings with its water and land
pictures, and the icon folders (ship markers as SVG, the other icons as PNG)."""

import struct
import zlib

# map name -> how its files are laid out, so the readers see every variant the game uses.
MAPS = ("10_sample", "20_strait", "30_archipelago")

SHIP_CLASSES = ("Destroyer", "Cruiser", "Battleship", "AirCarrier", "Submarine", "Auxiliary")
PLANE_KINDS = ("fighter_he", "bomber_he", "torpedo_regular", "scout", "bomber_depth_charge")
PLANE_RELATIONS = ("ally", "enemy", "own", "division", "teamkiller")


def png(width, height, pixel_rows, alpha=False):
    """A PNG made from rows of pixel bytes (RGB, or RGBA when `alpha`)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + row for row in pixel_rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def solid(width, height, pixel):
    row = bytes(pixel) * width
    return png(width, height, [row] * height, alpha=len(pixel) == 4)


def island(side, land, water_alpha):
    """Land as a disc in the middle; outside it the water colour is stored with `water_alpha`."""
    rows = []
    r2 = (side * 0.3) ** 2
    for y in range(side):
        row = bytearray()
        for x in range(side):
            inside = (x - side / 2) ** 2 + (y - side / 2) ** 2 <= r2
            row += bytes(land) + b"\xff" if inside else bytes((20, 60, 110, water_alpha))
        rows.append(bytes(row))
    return png(side, side, rows, alpha=True)


def pictogram(side, colour, covers, samples=4):
    """A square tile of `colour` with a white picture on it: `covers(x, y)` tells whether a point of the unit
    square (y down) belongs to the picture; each pixel blends by the share of its sample points covered."""
    rows = []
    for py in range(side):
        row = bytearray()
        for px in range(side):
            hits = sum(covers((px + (sx + 0.5) / samples) / side, (py + (sy + 0.5) / samples) / side)
                       for sy in range(samples) for sx in range(samples))
            share = hits / (samples * samples)
            row += bytes(round(c + (255 - c) * share) for c in colour) + b"\xff"
        rows.append(bytes(row))
    return png(side, side, rows, alpha=True)


def _drop(x, y):
    """A drop: a disc with a point above it."""
    if (x - 0.5) ** 2 + (y - 0.62) ** 2 <= 0.22 ** 2:
        return True
    return 0.18 <= y <= 0.62 and abs(x - 0.5) <= (y - 0.18) * 0.5


def _ring(x, y, cx, cy, inner, outer):
    d2 = (x - cx) ** 2 + (y - cy) ** 2
    return inner * inner <= d2 <= outer * outer


def _wrench(x, y):
    # A handle from the lower left to a jaw ring at the upper right, open towards the corner.
    along, across = (x - y) * 0.7071, (x + y - 1.0) * 0.7071
    handle = abs(across) <= 0.07 and -0.5 <= along <= 0.1
    jaw = _ring(x, y, 0.64, 0.36, 0.08, 0.2) and not (x > 0.64 and y < 0.36 and abs(x - 0.64 - (0.36 - y)) < 0.09)
    return handle or jaw


def _cross(x, y):
    return (abs(x - 0.5) <= 0.1 and 0.2 <= y <= 0.8) or (abs(y - 0.5) <= 0.1 and 0.2 <= x <= 0.8)


def _cloud(x, y):
    return any((x - cx) ** 2 + (y - cy) ** 2 <= r * r
               for cx, cy, r in ((0.35, 0.58, 0.17), (0.52, 0.45, 0.2), (0.68, 0.6, 0.15))) or (
        0.3 <= x <= 0.72 and 0.58 <= y <= 0.72)


def _sonar(x, y):
    dot = (x - 0.5) ** 2 + (y - 0.5) ** 2 <= 0.07 ** 2
    return dot or _ring(x, y, 0.5, 0.5, 0.18, 0.24) or _ring(x, y, 0.5, 0.5, 0.32, 0.38)


def _radar(x, y):
    # Three quarter rings around the lower left corner and the sweep through them.
    cx, cy = 0.22, 0.78
    quarter = x >= cx and y <= cy
    rings = any(_ring(x, y, cx, cy, r - 0.045, r + 0.045) for r in (0.22, 0.4, 0.58)) and quarter
    along, across = (x - cx), (cy - y)
    sweep = quarter and abs(along - across) * 0.7071 <= 0.04 and along + across <= 0.85
    return rings or sweep


# The sample's consumables by parameter name (gameparams.CONSUMABLES): the colour of the tile and the picture.
CONSUMABLE_PICTURES = {
    "PCY001_CrashCrew": ((200, 60, 60), _wrench),
    "PCY009_RegenCrew": ((60, 150, 80), _cross),
    "PCY016_SmokeGenerator": ((90, 90, 90), _cloud),
    "PCY020_SonarSearch": ((60, 160, 220), _sonar),
    "PCY021_RLSSearch": ((200, 150, 40), _radar),
}


def space_settings(bounds, chunk, as_children):
    names = ("minX", "maxX", "minY", "maxY")
    if as_children:
        inner = "".join(f"<{n}>{v}</{n}>" for n, v in zip(names, bounds))
        bounds_xml = f"<bounds>{inner}</bounds>"
    else:
        bounds_xml = "<bounds " + " ".join(f'{n}="{v}"' for n, v in zip(names, bounds)) + "/>"
    chunk_xml = f"<chunkSize>{chunk}</chunkSize>" if chunk is not None else ""
    return f"<root>\n  <space>{bounds_xml}</space>\n  {chunk_xml}\n</root>\n".encode()


def ship_svg(colour, extra=""):
    # A small triangle in a large canvas: the loader crops to what is drawn.
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">'
            f'<path d="M32 20 L44 44 L20 44 Z" fill="{colour}"/>{extra}</svg>').encode()


def write_maps(ctx):
    # 10_sample: attributes, chunk 50, water 768 with a 512 land picture over its top-left part.
    ctx.add_game_file("spaces/10_sample/space.settings", space_settings((-5, 4, -5, 4), 50, False))
    ctx.add_game_file("spaces/10_sample/minimap_water.png", solid(768, 768, (20, 60, 110)))
    ctx.add_game_file("spaces/10_sample/minimap.png", island(512, (200, 180, 120), 0))
    # 20_strait: child elements, no chunk size, land picture only (1024).
    ctx.add_game_file("spaces/20_strait/space.settings", space_settings((-5, 4, -6, 5), None, True))
    ctx.add_game_file("spaces/20_strait/minimap.png", island(1024, (180, 170, 110), 255))
    # 30_archipelago: 10 by 12 chunks at 50, water picture only, not 768 square.
    ctx.add_game_file("spaces/30_archipelago/space.settings", space_settings((0, 9, 0, 11), 50, False))
    ctx.add_game_file("spaces/30_archipelago/minimap_water.png", solid(256, 256, (30, 70, 120)))


def write_icons(ctx):
    for cls in SHIP_CLASSES:
        lower = cls.lower()
        for suffix, colour in (("", "#ffffff"), ("_dead", "#555555"), ("_invisible", "#888888"),
                               ("_last_visible", "#aaaaaa")):
            ctx.add_game_file(f"gui/fla/minimap/ship_icons/minimap_{lower}{suffix}.svg", ship_svg(colour))
        for state in ("alive", "dead"):
            ctx.add_game_file(f"gui/fla/minimap/ship_icons_self/minimap_self_{state}_{lower}.svg",
                              ship_svg("#ffd700" if state == "alive" else "#444444"))
    for folder in ("consumables", "controllable", "airsupport"):
        for kind in PLANE_KINDS:
            for relation in PLANE_RELATIONS:
                ctx.add_game_file(f"gui/battle_hud/markers_minimap/plane/{folder}/{kind}_{relation}.png",
                                  solid(30, 60, (255, 255, 255, 200)))
    for kind in ("radar", "tower"):
        for state in ("ally", "enemy", "suppressed_enemy"):
            ctx.add_game_file(f"gui/battle_hud/markers/building_icons/normal/icon_ground_{kind}_{state}.png",
                              solid(24, 24, (250, 250, 250, 255)))
    for key, (colour, shape) in CONSUMABLE_PICTURES.items():
        ctx.add_game_file(f"gui/consumables/consumable_{key}.png", pictogram(40, colour, shape))
    ctx.add_game_file("gui/consumables/consumable_X.png", solid(4, 4, (0, 0, 0, 255)))
    for name in ("RIBBON_MAIN_CALIBER", "RIBBON_TORPEDO"):
        ctx.add_game_file(f"gui/ribbons/{name}.png", solid(120, 40, (230, 200, 80, 255)))
    ctx.add_game_file("gui/ribbons/subribbons/RIBBON_BULGE.png", solid(120, 40, (200, 200, 200, 255)))
    # The achievement the sample replays earn (PCH001_Achievement, uiName FIRST_BLOOD).
    ctx.add_game_file("gui/achievements/icon_achievement_FIRST_BLOOD.png", pictogram(48, (170, 30, 40), _drop))
    for name in ("damage", "damage_small", "speed"):
        ctx.add_game_file(f"gui/powerups/drops/icon_marker_{name}.png", solid(32, 32, (120, 220, 120, 255)))
    for name in ("frags", "icon_frag_main_caliber", "icon_frag_torpedo", "icon_frag_burning"):
        ctx.add_game_file(f"gui/battle_hud/icon_frag/{name}.png", solid(32, 32, (240, 240, 240, 255)))
    for name in ("icon_perk_AlphaBeta", "icon_perk_AlphaBeta_inactive", "icon_perk_Gamma2"):
        ctx.add_game_file(f"gui/crew_commander/skills/big/{name}.png", solid(48, 48, (180, 140, 60, 255)))
    for name in ("PCEF001_Flag", "PCEF014_Flag", "XCEF_Other"):
        ctx.add_game_file(f"gui/signal_flags/{name}.png", solid(48, 48, (40, 80, 200, 255)))
    for name in ("PCM001_MainWeapon", "PCM030_Engine"):
        ctx.add_game_file(f"gui/modernization_icons/icon_modernization_{name}.png", solid(48, 48, (90, 90, 160, 255)))


def write(ctx):
    write_maps(ctx)
    write_icons(ctx)
