"""Writes content/assets.bin: a prototype database with a handful of prototypes.

Laid out as the game does: a 16-byte header, a 96-byte body header, then the string table, the
string data, the resource-to-prototype table, the path entries with their names and the databases.
Ids are not hashed: an id's home slot is the id modulo the slot count, probing linearly.

Every ship of the game parameters gets its hull's .model file and, beside it, skeleton extenders named
"<hull>_..._ep.skel_ext" whose nodes EP_Fire_1, EP_Fire_2, ... mark the hull's fire sections along the
ship (the z translation of each node's matrix). The records of the 3D content (models, visuals, materials
and extenders of ctx.prototypes, see ship_models) follow, written by the record classes below: each record
keeps its arrays behind the database's records, at offsets counted from the record (or from the sub-entry,
for render sets, levels of detail and dyes). Files that prototypes name by path id (geometry, textures) get
path entries without a prototype.
"""

import struct

from . import gameparams

MAGIC = 0x42574442
VERSION = 0x01010000
# database index -> record size, by prototype kind
RECORD_SIZES = [120, 112, 32, 40, 112, 16, 24, 16, 16, 16]
EXTENSION_KIND = {".mfm": 0, ".visual": 1, ".skeleton_extender": 2, ".skel_ext": 2, ".model": 3, ".effect": 5}
SKELETON_EXTENDER = 2

PROTOTYPE_PATHS = [
    "content/gameplay/ships/sample_ship/sample_ship.model",
    "content/gameplay/ships/sample_ship/sample_ship.visual",
    "content/gameplay/ships/sample_ship/hull.mfm",
    "content/gameplay/ships/sample_ship/sample_ship.skeleton_extender",
    "content/gameplay/ships/sample_ship/deck.mfm",
    "content/effects/smoke.effect",
]
STRINGS = ["MP_Turret_01", "MP_Turret_02", "HP_Bow", "hull_mat", "Hull", "EP_Smoke_1", "EP_Flood_1"]
# (node, parent) of the sample ship's own extender.
SAMPLE_SHIP_NODES = [("MP_Turret_01", "HP_Bow", 4.0), ("MP_Turret_02", "HP_Bow", -3.0)]
# Hull length in metres by class; the fire nodes spread over the middle of it.
HULL_LENGTH = {"Destroyer": 110, "Cruiser": 180, "Battleship": 250, "AirCarrier": 240, "Submarine": 90,
               "Auxiliary": 120}


def fire_node_z(species, number, section):
    """The z translation of EP_Fire_<section> (1 to FIRE_SECTIONS): model units of 15 per unit of position,
    rounded to quarters so that every position is exact in 32 bits."""
    length = HULL_LENGTH[species] + 10 * number
    spread = (section - (gameparams.FIRE_SECTIONS + 1) / 2) * length * 0.3
    return round(spread / 15 * 4) / 4


def ship_extenders(species, number):
    """(file name suffix, [(node, parent, z)]) of one hull's extenders: battleships keep the bow's fire node
    in an extender of its own."""
    fire = [(f"EP_Fire_{k}", "Hull", fire_node_z(species, number, k)) for k in range(1, gameparams.FIRE_SECTIONS + 1)]
    extras = [("EP_Smoke_1", "Hull", 0.5), ("EP_Flood_1", "Hull", -0.5)]
    if species == "Battleship":
        return [("bow_ep.skel_ext", fire[:1]), ("ep.skel_ext", extras + fire[1:])]
    return [("ep.skel_ext", extras[:1] + fire + extras[1:])]


class Tail:
    """The arrays behind a database's records; positions count from the start of the database's data."""

    def __init__(self, base):
        self.base = base
        self.data = bytearray()

    def reserve(self, size, align=8):
        self.data.extend(b"\0" * (-(self.base + len(self.data)) % align))
        at = self.base + len(self.data)
        self.data.extend(b"\0" * size)
        return at

    def add(self, blob, align=8):
        at = self.reserve(len(blob), align)
        self.write(at, blob)
        return at

    def write(self, at, blob):
        self.data[at - self.base:at - self.base + len(blob)] = blob


class Ids:
    """Path ids (by full path) and string ids (by text) for the records to refer to."""

    def __init__(self, paths, strings):
        self.paths, self.strings = paths, strings

    def path(self, path):
        return self.paths["/" + path] if path else 0

    def string(self, text):
        return self.strings[text]


def u32s(values):
    return struct.pack(f"<{len(values)}I", *values)


def matrix_bytes(m):
    return struct.pack("<16f", *m)


class Extender:
    """A skeleton extender: nodes of (name, parent name, column-major 4x4 matrix)."""

    size = 32

    def __init__(self, nodes):
        self.nodes = nodes

    def strings(self):
        return [t for name, parent, _ in self.nodes for t in (name, parent)]

    def encode(self, start, tail, ids):
        names = tail.add(u32s([ids.string(n) for n, _, _ in self.nodes]))
        parents = tail.add(u32s([ids.string(p) for _, p, _ in self.nodes]))
        matrices = tail.add(b"".join(matrix_bytes(m) for _, _, m in self.nodes))
        return struct.pack("<2xH4xQQQ", len(self.nodes), names - start, parents - start, matrices - start)


def z_matrix(z):
    return (1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2.5, z, 1)


class Model:
    """A .model prototype: its visual, skeleton extenders, nested animation models and dyes (matter id,
    replaced id, [(tint name, tint material path)])."""

    size = 40

    def __init__(self, visual, extenders=(), misc_type=0, animations=(), dyes=()):
        self.visual, self.extenders, self.misc_type = visual, list(extenders), misc_type
        self.animations, self.dyes = list(animations), list(dyes)

    def strings(self):
        out = [t for _, _, tints in self.dyes for t, _ in tints]
        return out + [t for a in self.animations for t in a.strings()]

    def encode(self, start, tail, ids):
        skel = tail.add(struct.pack(f"<{len(self.extenders)}Q", *(ids.path(p) for p in self.extenders)))
        anims = tail.reserve(40 * len(self.animations)) if self.animations else start
        for k, animation in enumerate(self.animations):
            tail.write(anims + 40 * k, animation.encode(anims + 40 * k, tail, ids))
        dyes = tail.reserve(32 * len(self.dyes)) if self.dyes else start
        for k, (matter, replaces, tints) in enumerate(self.dyes):
            entry = dyes + 32 * k
            names = tail.add(u32s([ids.string(t) for t, _ in tints]))
            materials = tail.add(struct.pack(f"<{len(tints)}Q", *(ids.path(p) for _, p in tints)))
            tail.write(entry, struct.pack("<IIi4xQQ", matter, replaces, len(tints), names - entry, materials - entry))
        return struct.pack("<QBBBB4xQQQ", ids.path(self.visual), len(self.extenders), self.misc_type,
                           len(self.animations), len(self.dyes), skel - start, anims - start, dyes - start)


class Visual:
    """A .visual prototype. nodes: (name, parent index or None, matrix); render_sets: (name, material name,
    mapping id, material .mfm path, bone names); lods: (extent, casts shadow, render set names)."""

    size = 112

    def __init__(self, nodes, geometry, render_sets, lods, bounds, underwater=False, abovewater=True):
        self.nodes, self.geometry, self.render_sets, self.lods = nodes, geometry, render_sets, lods
        self.bounds, self.underwater, self.abovewater = bounds, underwater, abovewater

    def strings(self):
        out = [name for name, _, _ in self.nodes]
        for name, material, _, _, bones in self.render_sets:
            out += [name, material, *bones]
        return out

    def encode(self, start, tail, ids):
        n = len(self.nodes)
        name_ids = [ids.string(name) for name, _, _ in self.nodes]
        # The name map lists the nodes by name id, as a sorted look-up table would.
        order = sorted(range(n), key=lambda k: name_ids[k])
        map_names = tail.add(u32s([name_ids[k] for k in order]))
        map_nodes = tail.add(struct.pack(f"<{n}H", *order))
        names = tail.add(u32s(name_ids))
        matrices = tail.add(b"".join(matrix_bytes(m) for _, _, m in self.nodes))
        parents = tail.add(struct.pack(f"<{n}H", *(0xFFFF if p is None else p for _, p, _ in self.nodes)))
        sets = tail.reserve(40 * len(self.render_sets))
        for k, (name, material, mapping, mfm, bones) in enumerate(self.render_sets):
            entry = sets + 40 * k
            bone_ids = tail.add(u32s([ids.string(b) for b in bones])) if bones else entry
            tail.write(entry, struct.pack("<IIIIQBB6xQ", ids.string(name), ids.string(material), mapping, mapping,
                                          ids.path(mfm), 1 if bones else 0, len(bones), bone_ids - entry))
        lods = tail.reserve(16 * len(self.lods))
        for k, (extent, shadow, set_names) in enumerate(self.lods):
            entry = lods + 16 * k
            listed = tail.add(u32s([ids.string(s) for s in set_names]))
            tail.write(entry, struct.pack("<fBxHQ", extent, 1 if shadow else 0, len(set_names), listed - entry))
        lo, hi = self.bounds
        return struct.pack("<I4xQQQQQQBBHB3x3f4x3f4xQQ", n, map_names - start, map_nodes - start, names - start,
                           matrices - start, parents - start, ids.path(self.geometry), self.underwater,
                           self.abovewater, len(self.render_sets), len(self.lods), *lo, *hi, sets - start,
                           lods - start)


# Material property types by code, with their value formats.
PROPERTY_TYPES = {"Bool": (0, "<B"), "Int32": (1, "<i"), "FloatA": (2, "<f"), "FloatB": (3, "<f"),
                  "Texture": (4, "<Q"), "Vec2": (5, "<2f"), "Vec3": (6, "<3f"), "Vec4": (7, "<4f"),
                  "Matrix4x4": (8, "<16f")}


def murmur3_32(data, seed=0):
    """MurmurHash3, x86 32-bit form."""
    c1, c2, mask = 0xCC9E2D51, 0x1B873593, 0xFFFFFFFF
    h = seed
    whole = len(data) // 4 * 4
    for at in range(0, whole, 4):
        k = int.from_bytes(data[at:at + 4], "little")
        k = (k * c1) & mask
        k = ((k << 15) | (k >> 17)) & mask
        k = (k * c2) & mask
        h ^= k
        h = ((h << 13) | (h >> 19)) & mask
        h = (h * 5 + 0xE6546B64) & mask
    k = 0
    rest = data[whole:]
    for n in reversed(range(len(rest))):
        k = (k << 8) | rest[n]
    if rest:
        k = (k * c1) & mask
        k = ((k << 15) | (k >> 17)) & mask
        k = (k * c2) & mask
        h ^= k
    h ^= len(data)
    h ^= h >> 16
    h = (h * 0x85EBCA6B) & mask
    h ^= h >> 13
    h = (h * 0xC2B2AE35) & mask
    h ^= h >> 16
    return h


class Material:
    """A .mfm prototype: properties (name, type name, value), a texture's value being its resource path.
    A name given as an int is a name hash that no known property name has."""

    size = 120

    def __init__(self, properties, flags=0, shader_id=0, material_hash=0):
        self.properties, self.flags, self.shader_id, self.material_hash = properties, flags, shader_id, material_hash

    def strings(self):
        return []

    def encode(self, start, tail, ids):
        hashes, words = [], []
        values = {name: bytearray() for name in PROPERTY_TYPES}
        for name, kind, value in self.properties:
            code, fmt = PROPERTY_TYPES[kind]
            hashes.append(name if isinstance(name, int) else murmur3_32(name.encode()))
            index = len(values[kind]) // struct.calcsize(fmt)
            words.append(code | index << 4)
            if kind == "Texture":
                value = ids.path(value)
            values[kind] += struct.pack(fmt, *(value if isinstance(value, (tuple, list)) else (value,)))
        hash_at = tail.add(u32s(hashes))
        word_at = tail.add(struct.pack(f"<{len(words)}H", *words))
        arrays = [tail.add(bytes(values[k])) - start if values[k] else 0 for k in PROPERTY_TYPES]
        return struct.pack("<HHI8xQQ9QQQ", len(self.properties), self.flags, self.shader_id, hash_at - start,
                           word_at - start, *arrays, self.material_hash, 0)


def sample_ship_records():
    """The sample ship's model, visual and materials of PROTOTYPE_PATHS, laid out as every other record, so
    that each decodes; the smoke effect is of a kind nothing decodes and stays raw bytes."""
    ship = "content/gameplay/ships/sample_ship/"
    identity = (1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)
    nodes = [("Hull", None, identity), ("HP_Bow", 0, z_matrix(40.0)), ("MP_Turret_01", 1, z_matrix(4.0)),
             ("MP_Turret_02", 1, z_matrix(-3.0))]
    visual = Visual(nodes, "", [("Hull", "hull_mat", 0, ship + "hull.mfm", [])], [(250.0, True, ["Hull"])],
                    ((-6.0, -4.0, -60.0), (6.0, 9.0, 60.0)))
    def material(name, scale):
        return Material([("g_metallic", "FloatA", 0.25), ("texAddressMode", "Int32", 1),
                         ("textureScale", "Vec2", (scale, scale))], flags=1,
                        material_hash=murmur3_32(name.encode()))
    return {
        ship + "sample_ship.model": Model(ship + "sample_ship.visual", [ship + "sample_ship.skeleton_extender"]),
        ship + "sample_ship.visual": visual,
        ship + "hull.mfm": material("hull_mat", 1.0),
        ship + "deck.mfm": material("deck_mat", 2.0),
    }


def id_table(entries, slots, key_format):
    """Key slots and values of an IdHashTable with `slots` slots; entries are (id, value)."""
    keys = [None] * slots
    values = [0] * slots
    for key, value in entries:
        slot = key % slots
        while keys[slot] is not None:
            slot = (slot + 1) % slots
        keys[slot] = key
        values[slot] = value
    key_bytes = b"".join(struct.pack(key_format, k, 1) if k is not None else b"\0" * struct.calcsize(key_format)
                         for k in keys)
    return key_bytes, b"".join(struct.pack("<I", v) for v in values)


def database_data(kind, recs, ids):
    """A database's data: its record count, the records, then the arrays they point to, whose offsets count
    from their record's start. A record is bytes or one of the record classes above."""
    fixed_end = 16 + RECORD_SIZES[kind] * len(recs)
    body = bytearray()
    tail = Tail(fixed_end)
    for n, rec in enumerate(recs):
        if isinstance(rec, bytes):
            body += rec
            continue
        encoded = rec.encode(16 + RECORD_SIZES[kind] * n, tail, ids)
        assert len(encoded) == RECORD_SIZES[kind], (kind, len(encoded))
        body += encoded
    return struct.pack("<Q8x", len(recs)) + bytes(body) + bytes(tail.data)


def build(ctx):
    rng = ctx.rng
    # Path entries: one per component, parents first.
    entries = []  # (self_id, parent_id, name)
    ids = {}

    def add_path(path):
        parent = 0
        prefix = ""
        for name in path.split("/"):
            prefix = f"{prefix}/{name}"
            if prefix not in ids:
                ids[prefix] = rng.getrandbits(63) | 1
                entries.append((ids[prefix], parent, name))
            parent = ids[prefix]

    for path in PROTOTYPE_PATHS:
        add_path(path)

    string_data = bytearray()
    string_entries = []
    string_id = {}

    def add_string(text):
        if text in string_id:
            return
        string_id[text] = 0x1000 + 7 * len(string_id)
        string_entries.append((string_id[text], len(string_data)))
        string_data.extend(text.encode() + b"\0")

    for text in STRINGS + [f"EP_Fire_{k}" for k in range(1, gameparams.FIRE_SECTIONS + 1)]:
        add_string(text)

    records = [[] for _ in RECORD_SIZES]
    r2p = []

    def add_prototype(path, record):
        kind = EXTENSION_KIND["." + path.rsplit(".", 1)[1]]
        r2p.append((ids["/" + path], (len(records[kind]) << 8) | (kind * 4)))
        records[kind].append(record)

    sample_ship = sample_ship_records()
    for path in PROTOTYPE_PATHS:
        kind = EXTENSION_KIND["." + path.rsplit(".", 1)[1]]
        if kind == SKELETON_EXTENDER:
            add_prototype(path, Extender([(n, p, z_matrix(z)) for n, p, z in SAMPLE_SHIP_NODES]))
        else:
            # Drawn either way, so that every id after these stays as it was.
            noise = bytes(rng.getrandbits(8) for _ in range(RECORD_SIZES[kind]))
            add_prototype(path, sample_ship.get(path, noise))

    # The ships' hulls come after the fixed prototypes, so those keep their ids and bytes; the 3D content
    # (ctx.prototypes, made by the ship_models step) gives each hull model its record.
    prototypes = dict(ctx.prototypes)
    for nation, species, number in gameparams.all_ships():
        model = gameparams.hull_model_path(nation, gameparams.ship_index(nation, species, number))
        folder, stem = model.rsplit("/", 1)[0], model.rsplit("/", 1)[1][:-len(".model")]
        add_path(model)
        add_prototype(model, prototypes.pop(model, bytes(RECORD_SIZES[3])))
        for suffix, nodes in ship_extenders(species, number):
            path = f"{folder}/{stem}_{suffix}"
            add_path(path)
            add_prototype(path, Extender([(n, p, z_matrix(z)) for n, p, z in nodes]))
    for path, record in prototypes.items():
        add_path(path)
        add_prototype(path, record)
    # Files of the packages that prototypes refer to by path id (geometry, textures) have entries too.
    for path in ctx.asset_paths:
        add_path(path)
    for record in list(ctx.prototypes.values()) + list(sample_ship.values()):
        for text in record.strings():
            add_string(text)

    id_lookup = Ids(ids, string_id)
    string_slots = 2 * len(string_entries) + 1
    str_keys, str_values = id_table(string_entries, string_slots, "<II")
    r2p_keys, r2p_values = id_table(r2p, 2 * len(r2p) + 1, "<QQ")

    out = bytearray(112)
    def place(blob, align=8):
        out.extend(b"\0" * (-len(out) % align))
        start = len(out)
        out.extend(blob)
        return start

    str_keys_at = place(str_keys)
    str_values_at = place(str_values)
    str_data_at = place(bytes(string_data))
    r2p_keys_at = place(r2p_keys)
    r2p_values_at = place(r2p_values)

    # Path entries, then their names; a name offset counts from entry offset 16.
    paths_at = place(b"\0" * (32 * len(entries)))
    for n, (self_id, parent_id, name) in enumerate(entries):
        raw = name.encode() + b"\0"
        name_at = place(raw, 1)
        entry = paths_at + 32 * n
        struct.pack_into("<QQI4xQ", out, entry, self_id, parent_id, len(raw), name_at - (entry + 16))

    # Databases; a data offset counts from the database entry's own start.
    dbs_at = place(b"\0" * (24 * len(RECORD_SIZES)))
    for kind, recs in enumerate(records):
        entry = dbs_at + 24 * kind
        if not recs:
            struct.pack_into("<III4xQ", out, entry, kind, 0, 0, 0)
            continue
        data = database_data(kind, recs, id_lookup)
        data_at = place(data, 16)
        struct.pack_into("<III4xQ", out, entry, kind, 0, len(data), data_at - entry)

    struct.pack_into("<IIII", out, 0, MAGIC, VERSION, 0, 0)
    struct.pack_into("<I4xQQI4xQ", out, 16, string_slots, str_keys_at - 16, str_values_at - 16, len(string_data),
                     str_data_at - 16)
    struct.pack_into("<I4xQQ", out, 56, 2 * len(r2p) + 1, r2p_keys_at - 56, r2p_values_at - 56)
    struct.pack_into("<I4xQ", out, 80, len(entries), paths_at - 80)
    struct.pack_into("<I4xQ", out, 96, len(RECORD_SIZES), dbs_at - 16)
    return bytes(out)
