"""Low-poly meshes and the .geometry and .splash files that hold them.

Coordinates are the game's model axes: x across the ship, y up, z along it with the bow towards -z.

A .geometry file is a 72-byte header of six counts and six table offsets, the vertices- and indices-mapping
tables (16 bytes an entry), the vertex and index block tables (32 and 16 bytes), the model table and the
armor table (32 bytes each); offsets inside an entry count from that entry, a name or format is a packed
string (u32 size with its zero, 4 bytes, u64 offset from the packed string itself). Blocks are stored raw.
An armor entry's triangles follow the entry itself: two 16-byte units that are not read, then BVH nodes of
a two-unit header (material id in byte 0, layer in byte 2, vertex count in bytes 28 to 31) and one unit per
vertex (three f32 and three normal bytes, byte / 127.5 - 1).
"""

import math
import struct

# The vertex formats the sample uses and their strides.
HULL_FORMAT = ("set3/xyznuvtbpc", 28)  # position, normal, uv, tangent, binormal; pc adds nothing
SKINNED_FORMAT = ("set3/xyznuviiww", 28)  # position, normal, uv, bone indices, bone weights


class Mesh:
    """A triangle list: corners with position, normal, uv and bone, three corners a triangle."""

    def __init__(self):
        self.corners = []  # (position, normal, uv, bone)

    def __len__(self):
        return len(self.corners) // 3

    def triangle(self, a, b, c, bone=0, uvs=None):
        """Adds triangle a, b, c (counter-clockwise seen from the side its normal points to)."""
        n = normalize(cross(sub(b, a), sub(c, a)))
        uvs = uvs or [planar_uv(a, n), planar_uv(b, n), planar_uv(c, n)]
        for p, uv in zip((a, b, c), uvs):
            self.corners.append((tuple(p), n, uv, bone))

    def quad(self, a, b, c, d, bone=0):
        self.triangle(a, b, c, bone)
        self.triangle(a, c, d, bone)

    def box(self, centre, size, bone=0):
        """An axis-aligned box, twelve triangles facing outwards."""
        cx, cy, cz = centre
        hx, hy, hz = (s / 2 for s in size)
        p = [(cx + sx * hx, cy + sy * hy, cz + sz * hz) for sx in (-1, 1) for sy in (-1, 1) for sz in (-1, 1)]
        for a, b, c, d in ((0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)):
            self.quad(p[a], p[b], p[c], p[d], bone)

    def cylinder(self, start, length, radius, sides=6, bone=0):
        """A closed prism along -z from start (a gun barrel)."""
        x, y, z = start
        ring = [(x + radius * math.cos(2 * math.pi * k / sides), y + radius * math.sin(2 * math.pi * k / sides))
                for k in range(sides)]
        for k in range(sides):
            (ax, ay), (bx, by) = ring[k], ring[(k + 1) % sides]
            self.quad((ax, ay, z), (ax, ay, z - length), (bx, by, z - length), (bx, by, z), bone)
            self.triangle((x, y, z - length), (bx, by, z - length), (ax, ay, z - length), bone)
            self.triangle((x, y, z), (ax, ay, z), (bx, by, z), bone)

    def transformed(self, matrix):
        """A copy with every corner moved by a column-major 4x4 matrix (normals by its 3x3)."""
        out = Mesh()
        for p, n, uv, bone in self.corners:
            out.corners.append((apply(matrix, p, 1.0), normalize(apply(matrix, n, 0.0)), uv, bone))
        return out

    def extend(self, other):
        self.corners.extend(other.corners)
        return self


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def normalize(v):
    length = math.sqrt(sum(c * c for c in v))
    return tuple(c / length for c in v) if length > 0 else (0.0, 1.0, 0.0)


def planar_uv(p, n):
    """Texture coordinates projected along the normal's main axis, in units of 4 model units."""
    axis = max(range(3), key=lambda k: abs(n[k]))
    u, v = [p[k] for k in range(3) if k != axis]
    return (u / 4 % 1.0, v / 4 % 1.0)


def apply(m, p, w):
    return tuple(m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] * w for r in range(3))


def translation(x, y, z):
    return (1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1)


def yaw(degrees, x=0.0, y=0.0, z=0.0):
    """A rotation about y by the angle, then a translation; column-major."""
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    c, s = round(c, 6), round(s, 6)
    return (c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, x, y, z, 1)


# --- shapes -------------------------------------------------------------------------------------------------


def hull_sections(length, beam, depth, draft, sections):
    """Cross-sections from stern to bow: (z, half widths and heights of the section's outline)."""
    out = []
    for k in range(sections + 1):
        t = k / sections  # 0 at the stern, 1 at the bow
        z = length / 2 - t * length
        if t < 0.12:
            width = 0.75 + 0.25 * t / 0.12  # a narrower transom
        elif t > 0.6:
            width = max(0.02, math.cos((t - 0.6) / 0.4 * math.pi / 2))
        else:
            width = 1.0
        sheer = depth * (1.0 + 0.35 * max(0.0, t - 0.7) / 0.3)  # the bow rises
        half = beam / 2 * width
        # Outline from the deck edge down to the keel, port side (x < 0); mirrored for starboard.
        outline = [(-half, sheer), (-half, 0.0), (-half * 0.85, -draft * 0.55), (-half * 0.45, -draft * 0.9),
                   (0.0, -draft)]
        out.append((z, outline))
    return out


def hull_mesh(length, beam, depth, draft, sections=16):
    """A ship's hull: sides lofted through the sections, a deck and a transom; a few hundred triangles."""
    mesh = Mesh()
    rings = hull_sections(length, beam, depth, draft, sections)
    for (za, a), (zb, b) in zip(rings, rings[1:]):
        for side in (1, -1):
            for (ax, ay), (ax2, ay2), (bx, by), (bx2, by2) in zip(a, a[1:], b, b[1:]):
                pa, pa2 = (side * ax, ay, za), (side * ax2, ay2, za)
                pb, pb2 = (side * bx, by, zb), (side * bx2, by2, zb)
                if side == 1:  # the outline's own side, x < 0
                    mesh.quad(pa, pb, pb2, pa2)
                else:
                    mesh.quad(pa, pa2, pb2, pb)
        # Deck between the two sections.
        (lx, ly), (rx, ry) = a[0], b[0]
        mesh.quad((lx, ly, za), (-lx, ly, za), (-rx, ry, zb), (rx, ry, zb))
    # Transom at the stern.
    z, outline = rings[0]
    for (ax, ay), (bx, by) in zip(outline, outline[1:]):
        mesh.quad((ax, ay, z), (bx, by, z), (-bx, by, z), (-ax, ay, z))
    return mesh


def hull_lod_mesh(length, beam, depth, draft):
    """The far level of detail: a pointed box."""
    mesh = Mesh()
    h = beam / 2
    stern, shoulder, bow = length / 2, -length / 4, -length / 2
    top = [(-h, depth, stern), (h, depth, stern), (h, depth, shoulder), (0, depth, bow), (-h, depth, shoulder)]
    bottom = [(x, -draft, z) for x, _, z in top]
    for k in range(5):
        a, b = top[k], top[(k + 1) % 5]
        c, d = bottom[(k + 1) % 5], bottom[k]
        mesh.quad(a, d, c, b)
    mesh.triangle(top[0], top[1], top[2])
    mesh.triangle(top[0], top[2], top[4])
    mesh.triangle(top[4], top[2], top[3])
    mesh.triangle(bottom[0], bottom[2], bottom[1])
    mesh.triangle(bottom[0], bottom[4], bottom[2])
    mesh.triangle(bottom[4], bottom[3], bottom[2])
    return mesh


# --- file writers -------------------------------------------------------------------------------------------


def half(value):
    return struct.unpack("<H", struct.pack("<e", value))[0]


def packed_direction(n):
    return bytes(max(-127, min(127, round(c * 127))) & 0xFF for c in n) + b"\0"


def vertex_bytes(mesh, skinned):
    """The vertices of a mesh in HULL_FORMAT or SKINNED_FORMAT; a texture coordinate is stored as its
    half-precision value minus 0.5."""
    out = bytearray()
    for p, n, (u, v), bone in mesh.corners:
        out += struct.pack("<3f", *p) + packed_direction(n)
        out += struct.pack("<HH", half(u - 0.5), half(v - 0.5))
        if skinned:
            out += bytes((bone, 0, 0, 0, 255, 0, 0, 0))
        else:
            tangent = normalize(cross((0.0, 1.0, 0.0), n)) if abs(n[1]) < 0.99 else (1.0, 0.0, 0.0)
            out += packed_direction(tangent) + packed_direction(cross(n, tangent))
    return bytes(out)


class GeometryFile:
    """Collects render data of one visual: one vertex block and one index block per vertex format, with a
    mapping entry per render set, a named model blob or two and at most one armor model."""

    def __init__(self):
        self.blocks = {}  # format -> [vertex bytes, index list]
        self.vertices_mapping = []  # (mapping id, block, first vertex, vertex count)
        self.indices_mapping = []
        self.models = []  # (name, bytes)
        self.armor = None  # (name, bytes of the BVH)

    def add_mesh(self, mapping_id, mesh, fmt):
        """Appends the mesh's corners as vertices and its triangles as indices; returns nothing, the render
        set refers to the mapping id."""
        skinned = fmt is SKINNED_FORMAT
        if fmt not in self.blocks:
            self.blocks[fmt] = [bytearray(), []]
        block_index = list(self.blocks).index(fmt)
        vertices, indices = self.blocks[fmt]
        first_vertex = len(vertices) // fmt[1]
        first_index = len(indices)
        vertices += vertex_bytes(mesh, skinned)
        indices.extend(range(len(mesh.corners)))  # indices count from the range's first vertex
        self.vertices_mapping.append((mapping_id, block_index, first_vertex, len(mesh.corners)))
        self.indices_mapping.append((mapping_id, block_index, first_index, len(mesh.corners)))

    def share_mapping(self, mapping_id, like):
        """A second render set over the same vertex and index ranges as mapping `like`."""
        self.vertices_mapping.append((mapping_id, *next(m[1:] for m in self.vertices_mapping if m[0] == like)))
        self.indices_mapping.append((mapping_id, *next(m[1:] for m in self.indices_mapping if m[0] == like)))

    def to_bytes(self):
        names = [(fmt[0]) for fmt in self.blocks] + [name for name, _ in self.models]
        vb_count, ib_count = len(self.blocks), len(self.blocks)
        vm_at = 72
        im_at = vm_at + 16 * len(self.vertices_mapping)
        vb_at = im_at + 16 * len(self.indices_mapping)
        ib_at = vb_at + 32 * vb_count
        model_at = ib_at + 16 * ib_count
        strings_at = model_at + 32 * len(self.models)
        out = bytearray(strings_at)

        string_pos = {}
        for name in names:
            if name not in string_pos:
                string_pos[name] = len(out)
                out += name.encode() + b"\0"

        def place(data):
            out.extend(b"\0" * (-len(out) % 16))
            start = len(out)
            out.extend(data)
            return start

        def packed_string(at, text):
            struct.pack_into("<I4xQ", out, at, len(text.encode()) + 1, string_pos[text] - at)

        for n, (fmt, (vertices, indices)) in enumerate(self.blocks.items()):
            at = place(bytes(vertices))
            entry = vb_at + 32 * n
            struct.pack_into("<Q", out, entry, at - entry)
            packed_string(entry + 8, fmt[0])
            struct.pack_into("<IHBB", out, entry + 24, len(vertices), fmt[1], 1, 0)
            data = struct.pack(f"<{len(indices)}H", *indices)
            at = place(data)
            entry = ib_at + 16 * n
            struct.pack_into("<QIHH", out, entry, at - entry, len(data), 0, 2)
        for n, (name, data) in enumerate(self.models):
            at = place(data)
            entry = model_at + 32 * n
            struct.pack_into("<Q", out, entry, at - entry)
            packed_string(entry + 8, name)
            struct.pack_into("<I", out, entry + 24, len(data))
        for n, m in enumerate(self.vertices_mapping):
            struct.pack_into("<IHHII", out, vm_at + 16 * n, m[0], m[1], 0, m[2], m[3])
        for n, m in enumerate(self.indices_mapping):
            struct.pack_into("<IHHII", out, im_at + 16 * n, m[0], m[1], 0, m[2], m[3])

        armor_at = 0
        if self.armor:
            # The entry's triangles begin right behind it, so the table of one entry comes last.
            name, bvh = self.armor
            out.extend(b"\0" * (-len(out) % 16))
            armor_at = len(out)
            out.extend(bytes(32))
            name_at = len(out)
            out += name.encode() + b"\0"
            out.extend(b"\0" * (-len(out) % 16))
            # The range starts after the entry: the name above and padding fill the two units not read.
            assert len(out) - armor_at - 32 <= 32
            out.extend(b"\0" * (armor_at + 64 - len(out)))
            out.extend(bvh)
            struct.pack_into("<QI4xQI4x", out, armor_at, 32, len(name.encode()) + 1, name_at - (armor_at + 8),
                             len(out) - (armor_at + 32))

        struct.pack_into("<6I6Q", out, 0, vb_count, ib_count, len(self.vertices_mapping), len(self.indices_mapping),
                         len(self.models), 1 if self.armor else 0, vm_at, im_at, vb_at, ib_at, model_at, armor_at)
        return bytes(out)


def normal_byte(c):
    return max(0, min(255, round((c + 1.0) * 127.5)))


def armor_bvh(nodes):
    """The BVH nodes of an armor entry from [(material id, layer, Mesh)], every mesh one node; the two units
    in front of them are the geometry writer's."""
    out = bytearray()
    for material, layer, mesh in nodes:
        out += bytes((material, 0, layer)) + bytes(13) + bytes(12) + struct.pack("<I", len(mesh.corners))
        for p, n, _, _ in mesh.corners:
            out += struct.pack("<3f", *p) + bytes(normal_byte(c) for c in n) + b"\0"
    return bytes(out)


def splash_bytes(boxes):
    """A .splash file: u32 count, then per box a u32 name length, the name and six f32 (min, max)."""
    out = struct.pack("<I", len(boxes))
    for name, lo, hi in boxes:
        raw = name.encode()
        out += struct.pack("<I", len(raw)) + raw + struct.pack("<6f", *lo, *hi)
    return out
