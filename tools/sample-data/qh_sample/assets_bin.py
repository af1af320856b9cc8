"""Writes content/assets.bin: a prototype database with a handful of prototypes.

Laid out as the game does: a 16-byte header, a 96-byte body header, then the string table, the
string data, the resource-to-prototype table, the path entries with their names and the databases.
Ids are not hashed: an id's home slot is the id modulo the slot count, probing linearly.
"""

import struct

MAGIC = 0x42574442
VERSION = 0x01010000
# database index -> record size, by prototype kind
RECORD_SIZES = [120, 112, 32, 40, 112, 16, 24, 16, 16, 16]
EXTENSION_KIND = {".mfm": 0, ".visual": 1, ".skeleton_extender": 2, ".model": 3, ".effect": 5}

PROTOTYPE_PATHS = [
    "content/gameplay/ships/sample_ship/sample_ship.model",
    "content/gameplay/ships/sample_ship/sample_ship.visual",
    "content/gameplay/ships/sample_ship/hull.mfm",
    "content/gameplay/ships/sample_ship/sample_ship.skeleton_extender",
    "content/gameplay/ships/sample_ship/deck.mfm",
    "content/effects/smoke.effect",
]
STRINGS = ["MP_Turret_01", "MP_Turret_02", "HP_Bow", "hull_mat"]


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


def build(ctx):
    rng = ctx.rng
    # Path entries: one per component, parents first.
    entries = []  # (self_id, parent_id, name)
    ids = {}
    for path in PROTOTYPE_PATHS:
        parent = 0
        prefix = ""
        for name in path.split("/"):
            prefix = f"{prefix}/{name}"
            if prefix not in ids:
                ids[prefix] = rng.getrandbits(63) | 1
                entries.append((ids[prefix], parent, name))
            parent = ids[prefix]

    records = [[] for _ in RECORD_SIZES]
    r2p = []
    for path in PROTOTYPE_PATHS:
        kind = EXTENSION_KIND["." + path.rsplit(".", 1)[1]]
        index = len(records[kind])
        records[kind].append(bytes(rng.getrandbits(8) for _ in range(RECORD_SIZES[kind])))
        r2p.append((ids["/" + path], (index << 8) | (kind * 4)))

    string_data = bytearray()
    string_entries = []
    for n, text in enumerate(STRINGS):
        string_entries.append((0x1000 + 7 * n, len(string_data)))
        string_data += text.encode() + b"\0"

    str_keys, str_values = id_table(string_entries, 7, "<II")
    r2p_keys, r2p_values = id_table(r2p, 11, "<QQ")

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
        data = struct.pack("<Q8x", len(recs)) + b"".join(recs)
        data_at = place(data, 16)
        struct.pack_into("<III4xQ", out, entry, kind, 0, len(data), data_at - entry)

    struct.pack_into("<IIII", out, 0, MAGIC, VERSION, 0, 0)
    struct.pack_into("<I4xQQI4xQ", out, 16, 7, str_keys_at - 16, str_values_at - 16, len(string_data),
                     str_data_at - 16)
    struct.pack_into("<I4xQQ", out, 56, 11, r2p_keys_at - 56, r2p_values_at - 56)
    struct.pack_into("<I4xQ", out, 80, len(entries), paths_at - 80)
    struct.pack_into("<I4xQ", out, 96, len(RECORD_SIZES), dbs_at - 16)
    return bytes(out)
