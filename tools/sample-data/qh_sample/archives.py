"""Packs every game file into index and package files, with content/assets.bin among them.

The layout is docs/formats/idx-pkg.md. Files are grouped by their top folder into index files; each
index spreads its files over one or two packages. Already-compressed and tiny files are stored,
the rest deflated.
"""

import struct
import zlib

from qh_sample import assets_bin

IDX_MAGIC = b"BRIX"
IDX_ENDIAN = 0x01020304
IDX_VERSION = 1
NO_PARENT = 0xFFFFFFFF
COMPRESSIONS = ["none", "deflate"]
STORED_SUFFIXES = (".png", ".jpg", ".bin", ".pkg")

# index file stem -> (top folders it holds, its packages)
GROUPS = [
    ("content", ("content", "scripts"), ["content_0001.pkg", "content_0002.pkg"]),
    ("gui", ("gui",), ["gui_0001.pkg"]),
    ("system", None, ["system_0001.pkg"]),  # every other top folder
]


def should_store(path, data):
    return path.endswith(STORED_SUFFIXES) or len(data) < 64


class IdxWriter:
    def __init__(self, volumes):
        self.nodes = []  # (parent, name)
        self.node_ids = {}  # path -> node index
        self.files = []  # (node, volume, compression, crc32, offset, size, unpacked_size)
        self.volumes = volumes

    def node_for(self, path):
        parent = NO_PARENT
        prefix = ""
        for name in path.split("/"):
            prefix = f"{prefix}/{name}"
            if prefix not in self.node_ids:
                self.node_ids[prefix] = len(self.nodes)
                self.nodes.append((parent, name))
            parent = self.node_ids[prefix]
        return parent

    def add_file(self, path, volume, compression, crc, offset, size, unpacked_size):
        self.files.append((self.node_for(path), volume, compression, crc, offset, size, unpacked_size))

    def to_bytes(self):
        strings = bytearray()

        def text(value):
            raw = value.encode("utf-8")
            start = len(strings)
            strings.extend(raw)
            return start, len(raw)

        nodes = b"".join(struct.pack("<III", parent, *text(name)) for parent, name in self.nodes)
        files = b"".join(struct.pack("<IIB3xIQQQ", *f) for f in self.files)
        volumes = b"".join(struct.pack("<II", *text(v)) for v in self.volumes)
        compressions = b"".join(struct.pack("<II", *text(c)) for c in COMPRESSIONS)
        header = IDX_MAGIC + struct.pack("<7I", IDX_ENDIAN, IDX_VERSION, len(self.nodes), len(self.files),
                                         len(self.volumes), len(COMPRESSIONS), len(strings))
        return header + nodes + files + volumes + compressions + bytes(strings)


def group_of(path):
    top = path.split("/", 1)[0]
    for stem, tops, _ in GROUPS:
        if tops is not None and top in tops:
            return stem
    return "system"


def write(ctx):
    ctx.add_game_file("content/assets.bin", assets_bin.build(ctx))

    idx_dir = ctx.build_dir / "idx"
    pkg_dir = ctx.root / "res_packages"
    idx_dir.mkdir(parents=True, exist_ok=True)
    pkg_dir.mkdir(parents=True, exist_ok=True)

    for stem, _, packages in GROUPS:
        paths = sorted(p for p in ctx.game_files if group_of(p) == stem)
        writer = IdxWriter(packages)
        blobs = [bytearray() for _ in packages]
        for n, path in enumerate(paths):
            data = ctx.game_files[path]
            volume = n % len(packages)
            compression = 0 if should_store(path, data) else 1
            packed = data if compression == 0 else zlib.compress(data, 6)
            blob = blobs[volume]
            blob.extend(b"\0" * (-len(blob) % 16))  # entries start on 16-byte boundaries
            writer.add_file(path, volume, compression, zlib.crc32(data), len(blob), len(packed), len(data))
            blob.extend(packed)
        for name, blob in zip(packages, blobs):
            (pkg_dir / name).write_bytes(bytes(blob))
        (idx_dir / f"{stem}.idx").write_bytes(writer.to_bytes())
