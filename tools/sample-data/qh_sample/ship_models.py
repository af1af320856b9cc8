"""The 3D content of the sample ships: prototypes for content/assets.bin, .geometry and .splash files, DDS
textures and camouflages.xml.

Every ship of the game parameters (content/gameplay/<nation>/ship/<index>/) gets:
- <index>.model naming <index>.visual and the hull's skeleton extenders (the fire-node ones of assets_bin
  and <index>_mp.skel_ext), with one dye; a submarine's also holds a nested animation model;
- <index>.visual: nodes Root, Hull and the hardpoints HP_AGM_1, HP_AGM_2 (turned aft), HP_AGS_1, HP_AGS_2,
  HP_AGS_10 (on the beams), HP_AGA_1 (on the bridge) and HP_AGT_1; render sets hull, deckhouse,
  hull_patch_01 and hull_crack_01 (one bow plate, intact and damaged) at level 0 and hull_lod1 with deckhouse
  at level 1;
- <index>.geometry: a lofted hull of about 300 triangles, far longer than wide, a superstructure of boxes (a flat
  deck with an island for carriers, a sail for submarines), a pointed box for the far level, one model blob,
  and an armor model whose plates carry collision materials that the ship's armor parameter gives
  thicknesses for (a two-layer citadel belt, decks, bow and stern, a bulkhead, superstructure sides, a
  bottom, and a torpedo bulge on battleships);
- <index>.splash beside the geometry: the boxes SB_bow, SB_cit and SB_stern;
- cruisers and battleships: <index>_Mast.visual and .geometry, a second hull part (no .model, no .splash);
- <index>_mp.skel_ext: two boats (MP_Boat_INDEX_1 and _2 on the Hull node) and a radar (MP_Radar.001 on
  HP_AGA_1).
The mounts (gameparams) put the main turrets on HP_AGM_1 and HP_AGM_2 (the bow one with a dead zone that
pitches its barrels by 8 degrees), the secondaries on HP_AGS_*, AA guns on HP_AGA_1 and on the bow turret's
HP_AGA_2 (mount HP_AGM_1_HP_AGA_2) and the launcher on HP_AGT_1.

Shared by all ships, under content/gameplay/common/:
- turret/AGM001 (small main turret) and AGM002 (large, cruisers and battleships): a housing under
  Rotate_Y_BlendBone, barrels under Rotate_X, a node HP_AGA_2 on the roof, an armor model; AGM002 has
  AGM002_mp.skel_ext with MP_Rangefinder; AGS001 (secondary), AGA001 (AA gun), AGT001 (torpedo launcher,
  whose yaw bone has a rest rotation of 90 degrees that its mesh carries);
- misc/Boat, misc/Radar, misc/Rangefinder;
- materials/*.mfm, one per part (typed properties, diffuseMap naming the texture), with their albedo
  textures found by name: textures/Sample_Hull_a.dds (BC1, 64 px, with .dd0 to .dd2 siblings of 512, 256
  and 128 px), materials/Sample_DeckHouse_a.dds (RGBA8 with mips), materials/TILED/AGM00x_Turret_a.dds,
  textures/AGS001_Turret_od.dds (BGRA8) and textures/*_a.dds for the rest; Sample_Boat is also a tiled-land
  material whose tiles and blend map are its own albedo;
- camouflage/textures: the catalogue's textures (a colour mask for camo_1, patterns for sample_perm and
  sample_tile) and Sample_Hull_Arctic_a.dds with Sample_DeckHouse_Arctic.dds, a scheme no catalogue entry
  names.

camouflages.xml at the root defines camo_1 (tiled, recoloured by sample_scheme), sample_perm (one definition
for the group sample_battleships, one for any ship) and sample_tile (tiled), with the group of the
battleships.

Nothing here draws on the random generator: the content is a function of the ship list.
"""

import math

from . import assets_bin, dds, gameparams, meshes
from .assets_bin import Extender, Material, Model, Visual
from .meshes import HULL_FORMAT, SKINNED_FORMAT, Mesh, translation, yaw

COMMON = "content/gameplay/common"
MATERIALS = f"{COMMON}/materials"
TEXTURES = f"{COMMON}/textures"
CAMO = f"{COMMON}/camouflage/textures"
MISC = f"{COMMON}/misc"
IDENTITY = translation(0, 0, 0)

BEAM_RATIO = {"Destroyer": 0.11, "Cruiser": 0.12, "Battleship": 0.15, "AirCarrier": 0.15, "Submarine": 0.1,
              "Auxiliary": 0.14}


def mfm(name):
    return f"{MATERIALS}/{name}.mfm"


# Material name -> (albedo texture path, base colour, how it is stored)
MATERIAL_TEXTURES = {
    "Sample_Hull": (f"{TEXTURES}/Sample_Hull_a.dds", (112, 118, 126), "bc1+siblings"),
    "Sample_DeckHouse": (f"{MATERIALS}/Sample_DeckHouse_a.dds", (176, 180, 184), "rgba8+mips"),
    "AGM001_Turret": (f"{MATERIALS}/TILED/AGM001_Turret_a.dds", (96, 102, 108), "bc1"),
    "AGM002_Turret": (f"{MATERIALS}/TILED/AGM002_Turret_a.dds", (90, 96, 104), "bc1"),
    "AGS001_Turret": (f"{TEXTURES}/AGS001_Turret_od.dds", (120, 124, 128), "bgra8"),
    "AGA001_Gun": (f"{TEXTURES}/AGA001_Gun_a.dds", (80, 84, 88), "bc1"),
    "AGT001_Launcher": (f"{TEXTURES}/AGT001_Launcher_a.dds", (104, 110, 100), "bc1"),
    "AR001_Radar": (f"{TEXTURES}/AR001_Radar_a.dds", (60, 62, 66), "bc1"),
    "AD001_Rangefinder": (f"{TEXTURES}/AD001_Rangefinder_a.dds", (70, 74, 80), "bc1"),
    "Sample_Boat": (f"{TEXTURES}/Sample_Boat_a.dds", (196, 190, 170), "bc1"),
}


def panel_texture(size, base, seam):
    """Plates of a base colour with darker seams every `seam` pixels and a dark band along the bottom."""
    r, g, b = base

    def colour(x, y):
        if y >= size - size // 8:
            return (r // 3, g // 3, b // 3, 255)
        if x % seam == 0 or y % seam == 0:
            return (r * 3 // 4, g * 3 // 4, b * 3 // 4, 255)
        return (r, g, b, 255)

    return dds.image(size, size, colour)


# Materials that also describe their albedo as tiled land: layer 0 of a one-layer tile array (their own
# albedo) in all four tiles, blended by that same texture, 16 times across.
TILED_LAND = {"Sample_Boat"}


def material_record(name, texture):
    tiled_land = [
        ("AHArray", "Texture", texture),
        ("blendMap", "Texture", texture),
        ("g_tilesIndex", "Vec4", (0.0, 0.0, 0.0, 0.0)),
    ] if name in TILED_LAND else []
    return Material([
        ("diffuseMap", "Texture", texture),
        ("g_metallic", "FloatA", 0.25),
        ("g_legacyAlbedoMul", "FloatB", 1.0),
        ("alphaTestEnable", "Bool", 0),
        ("doubleSided", "Bool", 1 if name.endswith("Boat") else 0),
        ("texAddressMode", "Int32", 1),
        ("textureScale", "Vec2", (1.0, 1.0)),
        ("emissionColor", "Vec4", (0.0, 0.0, 0.0, 1.0)),
        (0x5A3C0F01, "Vec3", (0.5, 0.5, 0.5)),  # a property whose name the program does not know
    ] + tiled_land, flags=3, shader_id=0x1000 + len(name), material_hash=assets_bin.murmur3_32(name.encode()))


def write_materials(ctx):
    for name, (texture, base, kind) in MATERIAL_TEXTURES.items():
        ctx.prototypes[mfm(name)] = material_record(name, texture)
        ctx.asset_paths.append(texture)
        if kind == "bc1+siblings":
            # The .dds is the smallest version; dd0 is the largest.
            ctx.add_game_file(texture, dds.bc1(panel_texture(64, base, 16)))
            for ext, size in (("dd0", 512), ("dd1", 256), ("dd2", 128)):
                ctx.add_game_file(texture[:-3] + ext, dds.bc1(panel_texture(size, base, size // 4)))
        elif kind == "rgba8+mips":
            ctx.add_game_file(texture, dds.rgba8(panel_texture(64, base, 8), mips=7))
        elif kind == "bgra8":
            ctx.add_game_file(texture, dds.rgba8(panel_texture(64, base, 16), bgra=True))
        else:
            ctx.add_game_file(texture, dds.bc1(panel_texture(64, base, 16)))


# --- visuals ------------------------------------------------------------------------------------------------


def bounds(*meshes_):
    corners = [p for m in meshes_ for p, _, _, _ in m.corners]
    return (tuple(min(p[k] for p in corners) for k in range(3)), tuple(max(p[k] for p in corners) for k in range(3)))


def add_model(ctx, path, nodes, parts, lods, armor=None, extenders=(), blobs=(), **model):
    """Writes a .model, its .visual and .geometry: parts are (render set, material, mesh, format, bones),
    a mesh None sharing the ranges of the part before it."""
    stem = path[:-len(".model")]
    geometry = meshes.GeometryFile()
    render_sets = []
    previous = None
    for k, (name, material, mesh, fmt, bones) in enumerate(parts):
        mapping = 0x10 + k
        if mesh is None:
            geometry.share_mapping(mapping, previous)
        else:
            geometry.add_mesh(mapping, mesh, fmt)
        previous = mapping
        render_sets.append((name, material, mapping, mfm(material), bones))
    geometry.armor = armor
    geometry.models = list(blobs)
    ctx.add_game_file(stem + ".geometry", geometry.to_bytes())
    ctx.asset_paths.append(stem + ".geometry")
    drawn = [mesh for _, _, mesh, _, _ in parts if mesh is not None]
    ctx.prototypes[stem + ".visual"] = Visual(nodes, stem + ".geometry", render_sets, lods, bounds(*drawn))
    ctx.prototypes[path] = Model(stem + ".visual", extenders, **model)


def ship_dimensions(species, number):
    length = (assets_bin.HULL_LENGTH[species] + 10 * number) / 15
    beam = length * BEAM_RATIO[species]
    depth = beam * (0.18 if species == "Submarine" else 0.35)
    draft = beam * 0.3
    return length, beam, depth, draft


def hardpoints(species, length, beam, depth, bridge_top):
    """(name, matrix) of the hull's hardpoints, relative to the Hull node; a carrier's stand on its flight
    deck."""
    side, island = 0.3 * beam, 0.0
    if species == "AirCarrier":
        depth += 0.08 * beam
        island = 0.5 * beam
    return [
        ("HP_AGM_1", translation(0, depth, -0.27 * length)),
        ("HP_AGM_2", yaw(180, 0, depth, 0.33 * length)),
        ("HP_AGS_1", yaw(90, -side, depth, -0.02 * length)),
        ("HP_AGS_2", yaw(-90, side, depth, -0.02 * length)),
        ("HP_AGS_10", yaw(90, -side, depth, 0.24 * length)),
        ("HP_AGA_1", translation(island, bridge_top, -0.1 * length)),
        ("HP_AGT_1", translation(0, depth, 0.12 * length)),
    ]


def superstructure(species, length, beam, depth):
    """The deckhouse mesh and the height of the bridge roof."""
    mesh = Mesh()
    h = beam * 0.5
    if species == "AirCarrier":
        mesh.box((0, depth + 0.04 * beam, 0), (beam * 1.2, 0.08 * beam, length * 0.9))
        mesh.box((0.5 * beam, depth + 0.08 * beam + h / 2, -0.1 * length), (0.18 * beam, h, 0.14 * length))
        return mesh, depth + 0.08 * beam + h
    if species == "Submarine":
        mesh.box((0, depth + h / 2, -0.1 * length), (0.3 * beam, h, 0.12 * length))
        return mesh, depth + h
    mesh.box((0, depth + h / 2, -0.1 * length), (0.5 * beam, h, 0.15 * length))  # bridge
    mesh.box((0, depth + 0.8 * h, 0.04 * length), (0.25 * beam, 1.6 * h, 0.07 * length))  # funnel
    mesh.box((0, depth + 0.35 * h, 0.2 * length), (0.45 * beam, 0.7 * h, 0.07 * length))  # aft deckhouse
    return mesh, depth + h


def plate(mesh, x0, x1, y0, y1, z0, z1):
    """A flat rectangle through the given extents (one of them thin), outward normal away from the centre."""
    if x0 == x1:
        a, b, c, d = (x0, y0, z0), (x0, y0, z1), (x0, y1, z1), (x0, y1, z0)
        if x0 > 0:
            a, b, c, d = a, d, c, b
    elif y0 == y1:
        a, b, c, d = (x0, y0, z0), (x0, y0, z1), (x1, y0, z1), (x1, y0, z0)
        if y0 < 0:
            a, b, c, d = a, d, c, b
    else:
        a, b, c, d = (x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0)
        if z0 < 0:
            a, b, c, d = a, d, c, b
    mesh.quad(a, b, c, d)
    return mesh


def hull_armor(species, length, beam, depth, draft, bridge_top):
    """The hull's armor plates as (material id, layer, mesh)."""
    half = beam / 2
    bow, cit_fwd, cit_aft, stern = -0.45 * length, -0.25 * length, 0.25 * length, 0.48 * length
    low, high = -0.5 * draft, 0.8 * depth
    nodes = []

    def add(material, layer, *extents):
        mesh = Mesh()
        for e in extents:
            plate(mesh, *e)
        nodes.append((material, layer, mesh))

    add(61, 0, (-half * 0.98, -half * 0.98, low, high, cit_fwd, cit_aft), (half * 0.98, half * 0.98, low, high,
                                                                            cit_fwd, cit_aft))
    add(61, 1, (-half * 0.8, -half * 0.8, low, high, cit_fwd, cit_aft), (half * 0.8, half * 0.8, low, high,
                                                                         cit_fwd, cit_aft))
    add(64, 0, (-half * 0.8, half * 0.8, high, high, cit_fwd, cit_aft))
    add(248, 0, (-half * 0.98, half * 0.98, low, high, cit_fwd, cit_fwd))
    add(46, 0, (-half * 0.6, -half * 0.6, low, depth, bow, cit_fwd), (half * 0.6, half * 0.6, low, depth, bow,
                                                                       cit_fwd))
    add(91, 0, (-half * 0.7, -half * 0.7, low, depth, cit_aft, stern), (half * 0.7, half * 0.7, low, depth,
                                                                         cit_aft, stern))
    add(49, 0, (-half * 0.6, half * 0.6, depth, depth, bow, cit_fwd))
    add(94, 0, (-half * 0.7, half * 0.7, depth, depth, cit_aft, stern))
    add(62, 0, (-half * 0.45, half * 0.45, -0.9 * draft, -0.9 * draft, cit_fwd, cit_aft))
    if species != "AirCarrier":
        add(89, 0, (-beam * 0.25, -beam * 0.25, depth, bridge_top, -0.175 * length, -0.025 * length),
            (beam * 0.25, beam * 0.25, depth, bridge_top, -0.175 * length, -0.025 * length))
    if species == "Battleship":
        add(101, 0, (-half * 1.02, -half * 1.02, -0.8 * draft, low, cit_fwd, cit_aft),
            (half * 1.02, half * 1.02, -0.8 * draft, low, cit_fwd, cit_aft))
    return nodes


def write_hull(ctx, nation, species, number):
    index = gameparams.ship_index(nation, species, number)
    path = gameparams.hull_model_path(nation, index)
    folder = path.rsplit("/", 1)[0]
    length, beam, depth, draft = ship_dimensions(species, number)
    hull = meshes.hull_mesh(length, beam, depth, draft)
    deck, bridge_top = superstructure(species, length, beam, depth)
    patch = plate(Mesh(), -beam * 0.47, -beam * 0.47, 0.2 * depth, 0.8 * depth, -0.22 * length, -0.16 * length)
    nodes = [("Root", None, IDENTITY), ("Hull", 0, IDENTITY)]
    nodes += [(name, 1, m) for name, m in hardpoints(species, length, beam, depth, bridge_top)]
    parts = [("hull", "Sample_Hull", hull, HULL_FORMAT, []),
             ("deckhouse", "Sample_DeckHouse", deck, HULL_FORMAT, []),
             ("hull_patch_01", "Sample_Hull", patch, HULL_FORMAT, []),
             ("hull_crack_01", "Sample_Hull", None, HULL_FORMAT, []),
             ("hull_lod1", "Sample_Hull", meshes.hull_lod_mesh(length, beam, depth, draft), HULL_FORMAT, [])]
    lods = [(length * 15, True, ["hull", "deckhouse", "hull_patch_01", "hull_crack_01"]),
            (length * 60, False, ["hull_lod1", "deckhouse"])]
    extenders = [f"{folder}/{index}_{suffix}" for suffix, _ in assets_bin.ship_extenders(species, number)]
    extenders.append(f"{folder}/{index}_mp.skel_ext")
    armor = meshes.armor_bvh(hull_armor(species, length, beam, depth, draft, bridge_top))
    # A dye that recolours the hull, and for submarines a nested animation model (the dived hull).
    dyes = [(0x100 + number, 0x200 + number,
             [("tint_dark", mfm("Sample_Hull")), ("tint_light", mfm("Sample_Boat"))])]
    animations = [Model(f"{folder}/{index}.visual", misc_type=2)] if species == "Submarine" else []
    add_model(ctx, path, nodes, parts, lods, armor=(f"{index}_armor", armor), extenders=extenders,
              blobs=[(f"{index}_collision", bytes(range(24)))], dyes=dyes, animations=animations)
    ctx.prototypes[f"{folder}/{index}_mp.skel_ext"] = Extender([
        ("MP_Boat_INDEX_1", "Hull", translation(-0.42 * beam, depth + 0.05 * beam, 0.08 * length)),
        ("MP_Boat_INDEX_2", "Hull", translation(0.42 * beam, depth + 0.05 * beam, 0.08 * length)),
        ("MP_Radar.001", "HP_AGA_1", translation(0, 0.22 * beam, 0.04 * length)),
    ])
    if species in ("Cruiser", "Battleship"):
        write_mast(ctx, folder, index, length, beam, bridge_top)
    half = beam / 2
    ctx.add_game_file(f"{folder}/{index}.splash", meshes.splash_bytes([
        ("SB_bow", (-half, -draft, -length / 2), (half, depth, -0.25 * length)),
        ("SB_cit", (-half, -draft, -0.25 * length), (half, depth, 0.25 * length)),
        ("SB_stern", (-half, -draft, 0.25 * length), (half, depth, length / 2)),
    ]))


def write_mast(ctx, folder, index, length, beam, bridge_top):
    """A second hull visual in the ship's folder, without a .model or a .splash: a mast with a yard behind
    the bridge."""
    mast = Mesh()
    mast.box((0, bridge_top + 0.5 * beam, -0.06 * length), (0.06 * beam, beam, 0.06 * beam))
    mast.box((0, bridge_top + 0.8 * beam, -0.06 * length), (0.7 * beam, 0.04 * beam, 0.04 * beam))
    geometry = meshes.GeometryFile()
    geometry.add_mesh(0x10, mast, HULL_FORMAT)
    stem = f"{folder}/{index}_Mast"
    ctx.add_game_file(stem + ".geometry", geometry.to_bytes())
    ctx.asset_paths.append(stem + ".geometry")
    ctx.prototypes[stem + ".visual"] = Visual([("Root", None, IDENTITY)], stem + ".geometry",
                                              [("mast", "Sample_DeckHouse", 0x10, mfm("Sample_DeckHouse"), [])],
                                              [(400.0, True, ["mast"])], bounds(mast))


# --- turrets and misc parts ---------------------------------------------------------------------------------


def gun_turret(width, height, depth, barrels, barrel_length, radius):
    """A housing (bone 0) and barrels along -z from the Rotate_X pivot (bone 1); returns (mesh, pivot)."""
    mesh = Mesh()
    mesh.box((0, height / 2, 0), (width, height, depth), bone=0)
    pivot = (0.0, height * 0.55, -depth * 0.4)
    for k in range(barrels):
        x = (k - (barrels - 1) / 2) * width / (barrels + 1)
        mesh.cylinder((x, pivot[1], pivot[2]), barrel_length, radius, bone=1)
    return mesh, pivot


def turret_armor(width, height, depth):
    w, d = width / 2, depth / 2
    side, top, front, barbette = Mesh(), Mesh(), Mesh(), Mesh()
    plate(side, -w, -w, 0, height, -d, d)
    plate(side, w, w, 0, height, -d, d)
    plate(top, -w, w, height, height, -d, d)
    plate(front, -w, w, 0, height, -d, -d)
    plate(barbette, -w * 0.8, w * 0.8, -height * 0.6, 0, -d * 0.8, -d * 0.8)
    plate(barbette, -w * 0.8, w * 0.8, -height * 0.6, 0, d * 0.8, d * 0.8)
    return meshes.armor_bvh([(32, 0, side), (33, 0, top), (34, 0, front), (97, 0, barbette)])


def write_turret(ctx, name, material, size, barrels, armored=True, misc=None):
    width, height, depth = size
    mesh, pivot = gun_turret(width, height, depth, barrels, depth * 1.1, width * 0.045 + 0.004)
    nodes = [("Root", None, IDENTITY), ("Rotate_Y_BlendBone", 0, IDENTITY),
             ("Rotate_X", 1, translation(*pivot)), ("HP_AGA_2", 1, translation(0, height, depth * 0.25))]
    path = gameparams.TURRET_MODELS[name]
    extenders = []
    if misc:
        extenders.append(f"{path.rsplit('/', 1)[0]}/{name}_mp.skel_ext")
        ctx.prototypes[extenders[0]] = Extender(misc)
    armor = (f"{name}_armor", turret_armor(width, height, depth)) if armored else None
    add_model(ctx, path, nodes, [("turret", material, mesh, SKINNED_FORMAT, ["Rotate_Y_BlendBone", "Rotate_X"])],
              [(200.0, True, ["turret"])], armor=armor, extenders=extenders)


def write_launcher(ctx):
    """Three tubes along the launcher's length; its yaw bone rests turned by 90 degrees, and the mesh is
    modelled in that turned position."""
    mesh = Mesh()
    mesh.box((0, 0.03, 0), (0.16, 0.06, 0.2))
    for k in range(3):
        mesh.cylinder(((k - 1) * 0.05, 0.08, 0.15), 0.4, 0.02)
    rest = yaw(90)
    nodes = [("Root", None, IDENTITY), ("Rotate_Y_BlendBone", 0, rest)]
    add_model(ctx, gameparams.TURRET_MODELS["AGT001"], nodes,
              [("launcher", "AGT001_Launcher", mesh.transformed(rest), SKINNED_FORMAT, ["Rotate_Y_BlendBone"])],
              [(200.0, True, ["launcher"])])


def write_misc(ctx, name, material, mesh):
    add_model(ctx, f"{MISC}/{name}/{name}.model", [("Root", None, IDENTITY)],
              [(name.lower(), material, mesh, HULL_FORMAT, [])], [(100.0, False, [name.lower()])])


def write_parts(ctx):
    write_turret(ctx, "AGM001", "AGM001_Turret", (0.3, 0.14, 0.36), 2)
    write_turret(ctx, "AGM002", "AGM002_Turret", (0.62, 0.28, 0.78), 3,
                 misc=[("MP_Rangefinder", "Rotate_Y_BlendBone", translation(0, 0.3, 0.3))])
    write_turret(ctx, "AGS001", "AGS001_Turret", (0.14, 0.08, 0.16), 1, armored=False)
    write_turret(ctx, "AGA001", "AGA001_Gun", (0.08, 0.05, 0.08), 2, armored=False)
    write_launcher(ctx)
    boat = meshes.hull_mesh(0.4, 0.1, 0.04, 0.03, sections=6)
    write_misc(ctx, "Boat", "Sample_Boat", boat)
    radar = Mesh()
    radar.box((0, 0.04, 0), (0.04, 0.08, 0.04))
    radar.box((0, 0.1, 0), (0.24, 0.05, 0.02))
    write_misc(ctx, "Radar", "AR001_Radar", radar)
    finder = Mesh()
    finder.box((0, 0.03, 0), (0.4, 0.05, 0.06))
    write_misc(ctx, "Rangefinder", "AD001_Rangefinder", finder)


# --- camouflages --------------------------------------------------------------------------------------------


def mask_texture(size):
    """A colour mask: blobs of pure red, green and blue on black, recoloured by a colour scheme."""
    def colour(x, y):
        v = (math.sin(x * 0.3) + math.sin(y * 0.23 + x * 0.05)) * 1.5
        return [(0, 0, 0, 255), (220, 0, 0, 255), (0, 220, 0, 255), (0, 0, 220, 255)][int(v + 3) % 4]
    return dds.image(size, size, colour)


def pattern_texture(size, colours, stripe):
    """Diagonal stripes of colours whose largest channels tie, so the texture is not taken for a mask."""
    return dds.image(size, size, lambda x, y: colours[(x + y) // stripe % len(colours)])


CAMO_XML = """<?xml version="1.0" encoding="utf-8"?>
<camouflages>
  <shipgroups.xml>
    <sample_battleships><ships>{battleships}</ships></sample_battleships>
  </shipgroups.xml>
  <colorScheme>
    <name>sample_scheme</name>
    <color0>0.05 0.06 0.08 1</color0>
    <color1>0.45 0.42 0.3 1</color1>
    <color2>0.2 0.3 0.22 1</color2>
    <color3>0.6 0.62 0.65 1</color3>
  </colorScheme>
  <camouflage>
    <name>camo_1</name>
    <tiled> true </tiled>
    <useColorScheme>true</useColorScheme>
    <colorSchemes>sample_scheme</colorSchemes>
    <Textures>
      <Tile>{camo}/camo_1_tile.dds</Tile>
      <Tile_mgn>{camo}/camo_1_tile_mgn.dds</Tile_mgn>
    </Textures>
    <UV><Tile><scale>2 2</scale><offset>0 0</offset></Tile></UV>
  </camouflage>
  <camouflage>
    <name>sample_perm</name>
    <shipGroups>sample_battleships</shipGroups>
    <Textures>
      <Hull>{camo}/sample_perm_bb_hull.dds</Hull>
      <DeckHouse>{camo}/sample_perm_deckhouse.dds</DeckHouse>
      <Gun>{camo}/sample_perm_gun.dds</Gun>
    </Textures>
  </camouflage>
  <camouflage>
    <name>sample_perm</name>
    <Textures>
      <Hull>{camo}/sample_perm_hull.dds</Hull>
      <DeckHouse>{camo}/sample_perm_deckhouse.dds</DeckHouse>
      <Gun>{camo}/sample_perm_gun.dds</Gun>
      <Misc>{camo}/sample_perm_gun.dds</Misc>
    </Textures>
    <UV><Gun><scale>1.5 1.5</scale><offset>0.25 0</offset></Gun></UV>
  </camouflage>
  <camouflage>
    <name>sample_tile</name>
    <tiled>True</tiled>
    <Textures><Tile>{camo}/sample_tile.dds</Tile></Textures>
    <UV><Tile><scale>4 4</scale></Tile></UV>
  </camouflage>
</camouflages>
"""


def write_camouflages(ctx):
    battleships = [f"{gameparams.ship_index(nation, species, number)}_Sample_{species}_{number}"
                   for nation, species, number in gameparams.all_ships() if species == "Battleship"]
    ctx.add_game_file("camouflages.xml", CAMO_XML.format(battleships=" ".join(battleships), camo=CAMO).encode())
    ctx.add_game_file(f"{CAMO}/camo_1_tile.dds", dds.rgba8(mask_texture(64)))
    ctx.add_game_file(f"{CAMO}/camo_1_tile_mgn.dds", dds.rgba8(mask_texture(64)))
    sand, slate, moss = (150, 150, 110, 255), (90, 110, 110, 255), (120, 128, 128, 255)
    ctx.add_game_file(f"{CAMO}/sample_perm_hull.dds", dds.bc1(pattern_texture(128, [sand, slate], 16)))
    ctx.add_game_file(f"{CAMO}/sample_perm_bb_hull.dds", dds.bc1(pattern_texture(128, [slate, moss], 24)))
    ctx.add_game_file(f"{CAMO}/sample_perm_deckhouse.dds", dds.bc1(pattern_texture(64, [moss, sand], 8)))
    ctx.add_game_file(f"{CAMO}/sample_perm_gun.dds", dds.rgba8(pattern_texture(64, [slate, sand], 8)))
    ctx.add_game_file(f"{CAMO}/sample_tile.dds", dds.bc1(pattern_texture(64, [sand, moss, slate], 4)))
    ctx.add_game_file(f"{CAMO}/Sample_Hull_Arctic_a.dds", dds.bc1(pattern_texture(64, [(230, 230, 235, 255),
                                                                                       (170, 180, 180, 255)], 12)))
    ctx.add_game_file(f"{CAMO}/Sample_DeckHouse_Arctic.dds", dds.rgba8(pattern_texture(64, [(235, 235, 240, 255)],
                                                                                         64)))


def write(ctx):
    write_materials(ctx)
    write_parts(ctx)
    for nation, species, number in gameparams.all_ships():
        write_hull(ctx, nation, species, number)
    write_camouflages(ctx)
