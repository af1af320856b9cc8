"""Writes content/assets.bin: a prototype database with a handful of prototypes.

Laid out as the game does: a 16-byte header, a 96-byte body header, then the string table, the
string data, the resource-to-prototype table, the path entries with their names and the databases.
Ids are not hashed: an id's home slot is the id modulo the slot count, probing linearly.

Every ship of the game parameters gets its hull's .model file and, beside it, skeleton extenders named
"<hull>_..._ep.skel_ext" whose nodes EP_Fire_1, EP_Fire_2, ... mark the hull's fire sections along the
ship (the z translation of each node's matrix).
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


def extender_arrays(nodes, string_id):
    """The three arrays of a skeleton extender: node name ids, parent name ids and 4x4 matrices."""
    names = b"".join(struct.pack("<I", string_id[node]) for node, _, _ in nodes)
    parents = b"".join(struct.pack("<I", string_id[parent]) for _, parent, _ in nodes)
    matrices = b"".join(struct.pack("<16f", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2.5, z, 1) for _, _, z in nodes)
    return names, parents, matrices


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


def database_data(kind, recs):
    """A database's data: its record count, the records, then the arrays of skeleton extenders, whose offsets
    count from their record's start. A record is bytes, or (names, parents, matrices) for an extender."""
    fixed_end = 16 + RECORD_SIZES[kind] * len(recs)
    body, tail = bytearray(), bytearray()
    for n, rec in enumerate(recs):
        if isinstance(rec, bytes):
            body += rec
            continue
        start = 16 + RECORD_SIZES[kind] * n
        offsets = []
        for array in rec:
            offsets.append(fixed_end + len(tail) - start)
            tail += array
        body += struct.pack("<2xH4xQQQ", len(rec[0]) // 4, *offsets)
    return struct.pack("<Q8x", len(recs)) + bytes(body) + bytes(tail)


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
    fire_names = [f"EP_Fire_{k}" for k in range(1, gameparams.FIRE_SECTIONS + 1)]
    string_id = {}
    for n, text in enumerate(STRINGS + fire_names):
        string_id[text] = 0x1000 + 7 * n
        string_entries.append((string_id[text], len(string_data)))
        string_data += text.encode() + b"\0"

    records = [[] for _ in RECORD_SIZES]
    r2p = []

    def add_prototype(path, record):
        kind = EXTENSION_KIND["." + path.rsplit(".", 1)[1]]
        r2p.append((ids["/" + path], (len(records[kind]) << 8) | (kind * 4)))
        records[kind].append(record)

    for path in PROTOTYPE_PATHS:
        kind = EXTENSION_KIND["." + path.rsplit(".", 1)[1]]
        if kind == SKELETON_EXTENDER:
            add_prototype(path, extender_arrays(SAMPLE_SHIP_NODES, string_id))
        else:
            add_prototype(path, bytes(rng.getrandbits(8) for _ in range(RECORD_SIZES[kind])))

    # The ships' hulls come after the fixed prototypes, so those keep their ids and bytes.
    for nation, species, number in gameparams.all_ships():
        model = gameparams.hull_model_path(nation, gameparams.ship_index(nation, species, number))
        folder, stem = model.rsplit("/", 1)[0], model.rsplit("/", 1)[1][:-len(".model")]
        add_path(model)
        add_prototype(model, bytes(RECORD_SIZES[3]))
        for suffix, nodes in ship_extenders(species, number):
            path = f"{folder}/{stem}_{suffix}"
            add_path(path)
            add_prototype(path, extender_arrays(nodes, string_id))

    str_keys, str_values = id_table(string_entries, 17, "<II")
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
        data = database_data(kind, recs)
        data_at = place(data, 16)
        struct.pack_into("<III4xQ", out, entry, kind, 0, len(data), data_at - entry)

    struct.pack_into("<IIII", out, 0, MAGIC, VERSION, 0, 0)
    struct.pack_into("<I4xQQI4xQ", out, 16, 17, str_keys_at - 16, str_values_at - 16, len(string_data),
                     str_data_at - 16)
    struct.pack_into("<I4xQQ", out, 56, 2 * len(r2p) + 1, r2p_keys_at - 56, r2p_values_at - 56)
    struct.pack_into("<I4xQ", out, 80, len(entries), paths_at - 80)
    struct.pack_into("<I4xQ", out, 96, len(RECORD_SIZES), dbs_at - 16)
    return bytes(out)
