#!/usr/bin/env python3
"""Re-reads the sample installation's 3D content with small readers of its own and checks that every ship
holds together: model -> visual -> geometry, render sets inside their blocks, hardpoints for every mount,
misc models for every MP_ node, armor thicknesses for every plate, textures for every material, and the
camouflage catalogue's files.

    check_ship_models.py SAMPLE_DIR
"""

import math
import pathlib
import pickle
import struct
import sys
import unittest
import xml.etree.ElementTree as ET
import zlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))

from qh_sample import gameparams  # noqa: E402  (registers the parameters' class for unpickling)

SAMPLE = None
RECORD_SIZES = [120, 112, 32, 40, 112, 16, 24, 16, 16, 16]


def u32(b, at):
    return struct.unpack_from("<I", b, at)[0]


def u64(b, at):
    return struct.unpack_from("<Q", b, at)[0]


class Assets:
    """The parts of content/assets.bin these checks need."""

    def __init__(self, data):
        self.b = data
        assert data[:8] == struct.pack("<II", 0x42574442, 0x01010000)
        slots, keys, values, size, text = struct.unpack_from("<I4xQQI4xQ", data, 16)
        self.strings = (slots, 16 + keys, 16 + values, 16 + text, size)
        slots, keys, values = struct.unpack_from("<I4xQQ", data, 56)
        self.r2p_table = (slots, 56 + keys, 56 + values)
        count, at = struct.unpack_from("<I4xQ", data, 80)
        self.entries = []
        for n in range(count):
            e = 80 + at + 32 * n
            self_id, parent, size, offset = struct.unpack_from("<QQI4xQ", data, e)
            name = data[e + 16 + offset:e + 16 + offset + size].rstrip(b"\0").decode()
            self.entries.append((self_id, parent, name))
        self.by_id = {e[0]: n for n, e in enumerate(self.entries)}
        count, at = struct.unpack_from("<I4xQ", data, 96)
        self.dbs = []
        for n in range(count):
            e = 16 + at + 24 * n
            _, _, size, offset = struct.unpack_from("<III4xQ", data, e)
            self.dbs.append((e + offset, size))
        self.paths = {self.full_path(n): self.entries[n][0] for n in range(len(self.entries))}

    def full_path(self, n):
        names = []
        while True:
            self_id, parent, name = self.entries[n]
            names.append(name)
            if parent == 0:
                return "/".join(reversed(names))
            n = self.by_id[parent]

    def path_of(self, path_id):
        return self.full_path(self.by_id[path_id])

    def probe(self, table, key, key_size):
        slots, keys, values = table
        slot = key % slots
        for _ in range(slots):
            first, second = struct.unpack_from("<QQ" if key_size == 16 else "<II", self.b, keys + key_size * slot)
            if first == 0 and second == 0:
                return None
            if first == key:
                return u32(self.b, values + 4 * slot)
            slot = (slot + 1) % slots
        return None

    def text(self, string_id):
        slots, keys, values, data, size = self.strings
        at = self.probe((slots, keys, values), string_id, 8)
        assert at is not None and at < size, hex(string_id)
        end = self.b.index(b"\0", data + at)
        return self.b[data + at:end].decode()

    def record(self, path):
        """(kind, absolute offset of the record) of a resource path."""
        value = self.probe(self.r2p_table, self.paths[path], 16)
        assert value is not None and value & 3 == 0, path
        kind, index = (value & 0xFF) // 4, value >> 8
        start, size = self.dbs[kind]
        assert index < u64(self.b, start), path
        at = start + 16 + RECORD_SIZES[kind] * index
        assert at + RECORD_SIZES[kind] <= start + size
        return kind, at

    def array(self, at, offset, count, fmt):
        width = struct.calcsize(fmt)
        return [struct.unpack_from(fmt, self.b, at + offset + width * k)[0] for k in range(count)]

    def visual(self, path):
        kind, at = self.record(path)
        assert kind == 1, path
        b = self.b
        n = u32(b, at)
        names = [self.text(i) for i in self.array(at, u64(b, at + 24), n, "<I")]
        parents = self.array(at, u64(b, at + 40), n, "<H")
        matrices = [struct.unpack_from("<16f", b, at + u64(b, at + 32) + 64 * k) for k in range(n)]
        map_names = [self.text(i) for i in self.array(at, u64(b, at + 8), n, "<I")]
        map_nodes = self.array(at, u64(b, at + 16), n, "<H")
        assert sorted(map_nodes) == list(range(n)) and all(names[k] == m for k, m in zip(map_nodes, map_names))
        sets_count, lods_count = struct.unpack_from("<HB", b, at + 58)
        sets = []
        for k in range(sets_count):
            e = at + u64(b, at + 96) + 40 * k
            name, material, vm, im, mfm, skinned, bones, bones_at = struct.unpack_from("<IIIIQBB6xQ", b, e)
            sets.append({"name": self.text(name), "material": self.text(material), "vm": vm, "im": im,
                         "mfm": self.path_of(mfm), "bones": [self.text(i) for i in self.array(e, bones_at, bones,
                                                                                              "<I")]})
        lods = []
        for k in range(lods_count):
            e = at + u64(b, at + 104) + 16 * k
            _, _, count, names_at = struct.unpack_from("<fBxHQ", b, e)
            lods.append([self.text(i) for i in self.array(e, names_at, count, "<I")])
        return {"nodes": names, "parents": parents, "matrices": matrices, "sets": sets, "lods": lods,
                "geometry": self.path_of(u64(b, at + 48))}

    def model(self, path):
        kind, at = self.record(path)
        assert kind == 3, path
        visual, extenders = u64(self.b, at), self.b[at + 8]
        return self.path_of(visual), [self.path_of(i) for i in self.array(at, u64(self.b, at + 16), extenders, "<Q")]

    def extender(self, path):
        kind, at = self.record(path)
        assert kind == 2, path
        n = struct.unpack_from("<H", self.b, at + 2)[0]
        names = [self.text(i) for i in self.array(at, u64(self.b, at + 8), n, "<I")]
        parents = [self.text(i) for i in self.array(at, u64(self.b, at + 16), n, "<I")]
        return list(zip(names, parents))

    def material(self, path):
        kind, at = self.record(path)
        assert kind == 0, path
        count = struct.unpack_from("<H", self.b, at)[0]
        hashes = self.array(at, u64(self.b, at + 16), count, "<I")
        words = self.array(at, u64(self.b, at + 24), count, "<H")
        textures = []
        for h, w in zip(hashes, words):
            if w & 15 == 4:
                textures.append((h, self.path_of(u64(self.b, at + u64(self.b, at + 32 + 8 * 4) + 8 * (w >> 4)))))
        return hashes, words, textures


def format_stride(name):
    """Bytes per vertex that the letters of a vertex format name add up to (the letters the sample uses)."""
    sizes = {"xyz": 12, "n": 4, "uv": 4, "tb": 8, "iiww": 8, "pc": 0}
    letters, total = name.rsplit("/", 1)[-1], 0
    while letters:
        token = next(t for t in sizes if letters.startswith(t))
        total += sizes[token]
        letters = letters[len(token):]
    return total


class Geometry:
    def __init__(self, b):
        counts = struct.unpack_from("<6I", b, 0)
        offsets = struct.unpack_from("<6Q", b, 24)

        def packed(at):
            size, rel = struct.unpack_from("<I4xQ", b, at)
            return b[at + rel:at + rel + size].rstrip(b"\0").decode()

        # (mapping id, block, first item, item count); the u16 after the block index is not read.
        self.vm = [struct.unpack_from("<IH2xII", b, offsets[0] + 16 * k) for k in range(counts[2])]
        self.im = [struct.unpack_from("<IH2xII", b, offsets[1] + 16 * k) for k in range(counts[3])]
        self.vertex_blocks = []
        for k in range(counts[0]):
            e = offsets[2] + 32 * k
            rel, size, stride = u64(b, e), u32(b, e + 24), struct.unpack_from("<H", b, e + 28)[0]
            assert e + rel + size <= len(b) and b[e + rel:e + rel + 4] != b"ENCD"
            self.vertex_blocks.append((packed(e + 8), stride, b[e + rel:e + rel + size]))
        self.index_blocks = []
        for k in range(counts[1]):
            e = offsets[3] + 16 * k
            rel, size, _, index_size = struct.unpack_from("<QIHH", b, e)
            assert e + rel + size <= len(b) and index_size == 2
            self.index_blocks.append(struct.unpack_from(f"<{size // 2}H", b, e + rel))
        self.models = [packed(offsets[4] + 32 * k + 8) for k in range(counts[4])]
        self.armor = []
        for k in range(counts[5]):
            e = offsets[5] + 32 * k
            end = e + u64(b, e) + u32(b, e + 24)
            assert end <= len(b)
            at, triangles = e + 64, []
            while at + 32 <= end:
                material, layer, count = b[at], b[at + 2], u32(b, at + 28)
                at += 32
                assert at + 16 * count <= end and count % 3 == 0
                for v in range(count):
                    normal = [c / 127.5 - 1 for c in b[at + 16 * v + 12:at + 16 * v + 15]]
                    assert abs(math.sqrt(sum(c * c for c in normal)) - 1) < 0.02
                triangles += [(material, layer)] * (count // 3)
                at += 16 * count
            self.armor.append((packed(e + 8), triangles))


def splash_boxes(b):
    count, at, out = u32(b, 0), 4, []
    for _ in range(count):
        n = u32(b, at)
        name = b[at + 4:at + 4 + n].decode()
        values = struct.unpack_from("<6f", b, at + 4 + n)
        out.append((name, values))
        at += 4 + n + 24
    assert at == len(b)
    return out


def dds_info(b):
    """(width, height, mips, fourcc or None) after checking that the data holds every level."""
    assert b[:4] == b"DDS " and u32(b, 4) == 124 and u32(b, 76) == 32
    flags, height, width = u32(b, 8), u32(b, 12), u32(b, 16)
    mips = u32(b, 28) if flags & 0x20000 else 1
    fourcc = b[84:88] if u32(b, 80) & 4 else None
    size, w, h = 0, width, height
    for _ in range(mips):
        size += ((w + 3) // 4) * ((h + 3) // 4) * 8 if fourcc == b"DXT1" else 4 * w * h
        w, h = max(1, w // 2), max(1, h // 2)
    assert len(b) == 128 + size, (len(b), size)
    return width, height, mips, fourcc


def murmur3(data):
    """MurmurHash3 x86_32, seed 0, written apart from the generator's."""
    h, n = 0, len(data)
    for at in range(0, n - n % 4, 4):
        k = (int.from_bytes(data[at:at + 4], "little") * 0xCC9E2D51) & 0xFFFFFFFF
        k = ((k << 15 | k >> 17) * 0x1B873593) & 0xFFFFFFFF
        h = (((h ^ k) << 13 | (h ^ k) >> 19) * 5 + 0xE6546B64) & 0xFFFFFFFF
    tail = int.from_bytes(data[n - n % 4:], "little")
    if n % 4:
        tail = (tail * 0xCC9E2D51) & 0xFFFFFFFF
        h ^= ((tail << 15 | tail >> 17) * 0x1B873593) & 0xFFFFFFFF
    h ^= n
    for shift, mul in ((16, 0x85EBCA6B), (13, 0xC2B2AE35)):
        h = ((h ^ h >> shift) * mul) & 0xFFFFFFFF
    return h ^ h >> 16


class ShipModels(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = SAMPLE / "unpacked"
        cls.assets = Assets((cls.root / "content/assets.bin").read_bytes())
        data = (cls.root / "content/GameParams.data").read_bytes()
        cls.params = pickle.loads(zlib.decompress(data[::-1]))

    def file(self, path):
        return (self.root / path).read_bytes()

    def test_hash_matches_published_values(self):
        self.assertEqual(murmur3(b""), 0)
        self.assertEqual(murmur3(b"hello"), 0x248BFA47)
        self.assertEqual(murmur3(b"The quick brown fox jumps over the lazy dog"), 0x2E4FF723)
        self.assertEqual(murmur3(b"diffuseMap"), 0x820F0280)

    def check_visual(self, visual_path):
        visual = self.assets.visual(visual_path)
        geometry = Geometry(self.file(visual["geometry"]))
        self.assertTrue(visual["lods"])
        names = [s["name"] for s in visual["sets"]]
        for lod in visual["lods"]:
            self.assertTrue(set(lod) <= set(names), visual_path)
        for s in visual["sets"]:
            vm = next(m for m in geometry.vm if m[0] == s["vm"])
            im = next(m for m in geometry.im if m[0] == s["im"])
            fmt, stride, data = geometry.vertex_blocks[vm[1]]
            self.assertEqual(format_stride(fmt), stride, fmt)
            self.assertLessEqual(stride * (vm[2] + vm[3]), len(data))
            indices = geometry.index_blocks[im[1]][im[2]:im[2] + im[3]]
            self.assertEqual(len(indices), im[3])
            self.assertTrue(indices and len(indices) % 3 == 0 and max(indices) < vm[3], s["name"])
            self.assertTrue(all(b in visual["nodes"] for b in s["bones"]))
            self.assertTrue(s["mfm"].endswith(f"/{s['material']}.mfm"))
        return visual, geometry

    def armor_keys(self, armor):
        return {(int(k) & 0xFFFF, int(k) >> 16) for k in armor}

    def test_every_ship_assembles(self):
        turret_files = {}
        for nation, species, number in gameparams.all_ships():
            index = gameparams.ship_index(nation, species, number)
            ship = self.params[f"{index}_Sample_{species}_{number}"]
            hull = ship.__dict__["B_Hull"]
            model = hull["model"]
            visual_path, extenders = self.assets.model(model)
            self.assertEqual(visual_path, model.replace(".model", ".visual"))
            visual, geometry = self.check_visual(visual_path)
            parts = sorted(p for p in self.assets.paths if p.endswith(".visual") and f"/{index}/" in p)
            self.assertEqual(len(parts), 2 if species in ("Cruiser", "Battleship") else 1)
            for part in parts:
                self.check_visual(part)
            # The hull is longer than wide and has a superstructure.
            self.assertEqual([s["name"] for s in visual["sets"]][:2], ["hull", "deckhouse"])
            name, triangles = geometry.armor[0]
            self.assertTrue(triangles)
            self.assertTrue({t for t in triangles} <= self.armor_keys(hull["armor"]), index)
            boxes = splash_boxes(self.file(visual["geometry"].replace(".geometry", ".splash")))
            self.assertEqual([b[0] for b in boxes], ["SB_bow", "SB_cit", "SB_stern"])
            length = boxes[2][1][5] - boxes[0][1][2]
            self.assertGreater(length, 5 * (boxes[1][1][3] - boxes[1][1][0]))

            # Every mount sits on a hardpoint of the hull, or on a node of the turret on a hardpoint.
            mounts = {}
            for part in ("A_Artillery", "A_ATBA", "A_AirDefense", "A_Torpedoes"):
                mounts.update({k: v for k, v in ship.__dict__[part].items() if k.startswith("HP_")})
            for hp, mount in mounts.items():
                turret_files.setdefault(mount["model"], mount)
                if hp in visual["nodes"]:
                    continue
                base = max((n for n in visual["nodes"] if hp.startswith(n + "_")), key=len)
                turret = self.assets.visual(mounts[base]["model"].replace(".model", ".visual"))
                self.assertIn(hp[len(base) + 1:], turret["nodes"], hp)

            # Every extender of the hull resolves; MP_ nodes name misc models that exist.
            self.assertIn(f"{model[:-6]}_mp.skel_ext", extenders)
            for path in extenders:
                for node, parent in self.assets.extender(path):
                    self.assertTrue(parent in visual["nodes"], (node, parent))
                    if node.startswith("MP_"):
                        misc = node[3:].split(".")[0].split("_INDEX_")[0]
                        self.assertIn(f"content/gameplay/common/misc/{misc}/{misc}.model", self.assets.paths)

        self.assertEqual(len(turret_files), 5)
        for path, mount in turret_files.items():
            visual, geometry = self.check_visual(path.replace(".model", ".visual"))
            self.assertIn("Rotate_Y_BlendBone", visual["nodes"])
            files = [p for p in self.assets.paths if p.endswith("/" + path.rsplit("/", 1)[1].replace(".model",
                                                                                                    ".visual"))]
            self.assertEqual(files, [path.replace(".model", ".visual")])  # found by its file name alone
            for _, triangles in geometry.armor:
                keys = self.armor_keys(mount.get("armor", {}))
                self.assertTrue(all(t in keys or t == (97, 0) for t in triangles))

    def test_hull_models_carry_a_dye_and_submarines_an_animation(self):
        b = self.assets.b
        for nation, species, number in gameparams.all_ships():
            model = gameparams.hull_model_path(nation, gameparams.ship_index(nation, species, number))
            _, at = self.assets.record(model)
            animations, dyes = b[at + 10], b[at + 11]
            self.assertEqual((animations, dyes), (1 if species == "Submarine" else 0, 1))
            dye = at + u64(b, at + 32)
            matter, replaces, tints = struct.unpack_from("<IIi", b, dye)
            self.assertEqual((matter, replaces, tints), (0x100 + number, 0x200 + number, 2))
            names = [self.assets.text(i) for i in self.assets.array(dye, u64(b, dye + 16), tints, "<I")]
            materials = [self.assets.path_of(i) for i in self.assets.array(dye, u64(b, dye + 24), tints, "<Q")]
            self.assertEqual(names, ["tint_dark", "tint_light"])
            self.assertTrue(all(m.endswith(".mfm") for m in materials))
            if animations:
                nested = at + u64(b, at + 24)  # its own offsets count from its own start
                self.assertEqual(self.assets.path_of(u64(b, nested)), model.replace(".model", ".visual"))
                self.assertEqual(b[nested + 9], 2)

    def test_hull_sides_face_outwards(self):
        visual = self.assets.visual("content/gameplay/usa/ship/PASC001/PASC001.visual")
        geometry = Geometry(self.file(visual["geometry"]))
        hull = visual["sets"][0]
        _, _, first, count = next(m for m in geometry.vm if m[0] == hull["vm"])
        _, stride, data = geometry.vertex_blocks[0]
        sides = 0
        for v in range(first, first + count):
            x = struct.unpack_from("<f", data, stride * v)[0]
            nx = struct.unpack_from("<b", data, stride * v + 12)[0] / 127
            if abs(nx) > 0.5 and abs(x) > 1e-6:  # a side vertex off the keel line
                sides += 1
                self.assertGreater(x * nx, 0, v)
        self.assertGreater(sides, 100)

    def test_bow_turret_pitches_and_launcher_rests_turned(self):
        turret = self.assets.visual("content/gameplay/common/turret/AGM001/AGM001.visual")
        self.assertEqual(turret["sets"][0]["bones"], ["Rotate_Y_BlendBone", "Rotate_X"])
        self.assertEqual(turret["parents"][turret["nodes"].index("Rotate_X")],
                         turret["nodes"].index("Rotate_Y_BlendBone"))
        launcher = self.assets.visual("content/gameplay/common/turret/AGT001/AGT001.visual")
        rest = launcher["matrices"][launcher["nodes"].index("Rotate_Y_BlendBone")]
        self.assertAlmostEqual(rest[8], 1.0)  # x of the rotated z axis: turned by 90 degrees

    def test_materials_name_their_textures(self):
        mfms = sorted(p for p in self.assets.paths if p.startswith("content/gameplay/common/materials/")
                      and p.endswith(".mfm"))
        self.assertEqual(len(mfms), 10)
        for path in mfms:
            hashes, words, textures = self.assets.material(path)
            self.assertIn(murmur3(b"diffuseMap"), hashes)
            stem = path.rsplit("/", 1)[1][:-4]
            # The boats' material is tiled land as well, its tile array and blend map being its albedo.
            tiled_land = stem == "Sample_Boat"
            self.assertEqual(len(textures), 3 if tiled_land else 1, path)
            self.assertEqual({t for _, t in textures}, {textures[0][1]}, path)
            if tiled_land:
                self.assertEqual({h for h, _ in textures},
                                 {murmur3(b"diffuseMap"), murmur3(b"AHArray"), murmur3(b"blendMap")})
                self.assertIn(murmur3(b"g_tilesIndex"), hashes)
            folder = path.rsplit("/", 1)[0]
            candidates = [f"content/gameplay/common/textures/{stem}{s}.dds" for s in ("_a", "_od")]
            candidates += [f"{folder}/{stem}_a.dds", f"{folder}/TILED/{stem}_a.dds"]
            found = [c for c in candidates if (self.root / c).exists()]
            self.assertEqual(found, [textures[0][1]], path)
            width, height, mips, fourcc = dds_info(self.file(found[0]))
            self.assertEqual((width, height), (64, 64))
        hull = "content/gameplay/common/textures/Sample_Hull_a"
        sizes = [dds_info(self.file(f"{hull}.{ext}"))[:2] for ext in ("dd0", "dd1", "dd2", "dds")]
        self.assertEqual(sizes, [(512, 512), (256, 256), (128, 128), (64, 64)])
        self.assertEqual(dds_info(self.file("content/gameplay/common/materials/Sample_DeckHouse_a.dds"))[2:],
                         (7, None))
        # The secondary turret's texture keeps its bytes in B, G, R, A order, as its masks say.
        bgra = self.file("content/gameplay/common/textures/AGS001_Turret_od.dds")
        self.assertEqual(struct.unpack_from("<4I", bgra, 92), (0xFF0000, 0xFF00, 0xFF, 0xFF000000))
        self.assertEqual(tuple(bgra[128 + 4 * 65:128 + 4 * 66]), (128, 124, 120, 255))

    def test_bc1_blocks_decode_to_the_texture_colours(self):
        data = self.file("content/gameplay/common/textures/Sample_Hull_a.dds")
        c0, c1, bits = struct.unpack_from("<HHI", data, 128 + 8 * 21)  # a block inside one plate
        self.assertEqual(bits, 0)
        r, g, b = c0 >> 11, c0 >> 5 & 63, c0 & 31
        self.assertEqual((round(r * 255 / 31), round(g * 255 / 63), round(b * 255 / 31)), (115, 117, 123))

    def test_camouflage_catalogue_files_exist(self):
        root = ET.fromstring(self.file("camouflages.xml"))
        paths = [t.text.strip() for c in root.iter("camouflage") for t in c.find("Textures")]
        self.assertTrue(paths)
        for path in paths:
            dds_info(self.file(path))
        names = {c.find("name").text for c in root.iter("camouflage")}
        exteriors = {v.camouflage for v in self.params.values() if v.typeinfo.type == "Exterior"
                     and getattr(v, "camouflage", None)}
        self.assertEqual(names, exteriors)
        ships = root.find("shipgroups.xml/sample_battleships/ships").text.split()
        self.assertTrue(all(s in self.params and self.params[s].typeinfo.species == "Battleship" for s in ships))
        # camo_1's texture is a colour mask: red, green, blue or black pixels only.
        mask = self.file("content/gameplay/common/camouflage/textures/camo_1_tile.dds")[128:]
        pixels = {tuple(mask[k:k + 3]) for k in range(0, len(mask), 4)}
        self.assertEqual(pixels, {(0, 0, 0), (220, 0, 0), (0, 220, 0), (0, 0, 220)})


if __name__ == "__main__":
    SAMPLE = pathlib.Path(sys.argv.pop(1))
    unittest.main()
