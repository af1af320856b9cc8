"""The data repository as its raw-content host serves it, under repos/data/: builds.toml, <dir>/metadata.toml,
<dir>/constants.json, the content objects common/<2>/<18> and tip.json (the REST API's answer for the head
commit of main). It holds the installed build and a second build that is not installed.

A build's files are the game files a dump takes (the selection below); its derived files are the message
catalogues of bin/<build>/res/texts. The TOML is written by hand in the key order of the program's own
files, and a content hash is the first 20 hexadecimal digits of SHA-256.
"""

import hashlib
import json

from qh_sample import constants, install

# Folders whose files are taken at any depth.
DUMP_DIRECTORIES = [
    "gui/fla/minimap", "gui/battle_hud", "gui/consumables", "gui/powerups/drops", "gui/fonts", "gui/data/constants",
    "gui/ships_silhouettes", "gui/ribbons", "gui/achievements", "gui/nation_flags", "gui/crew_commander/skills",
    "gui/modernization_icons", "gui/signal_flags", "scripts/entity_defs",
]
REQUIRED_FILES = ["content/GameParams.data", "scripts/entities.xml"]
# Taken from every direct subfolder of spaces and of content/gameplay.
MAP_FILE_NAMES = ["minimap.png", "minimap_water.png", "space.settings"]
GAMEPLAY_FILE_NAMES = ["space.settings"]

DUMPED_AT = "2026-01-02T03:04:05+00:00[UTC]"
# The second build: published, never installed; it changes one file and adds one.
SECOND_VERSION = (14, 4, 0)
SECOND_BUILD_OFFSET = 1000
SECOND_CHANGED_FILE = "scripts/entities.xml"
SECOND_ADDED_FILE = "gui/battle_hud/second_build_marker.txt"


def content_hash(data):
    return hashlib.sha256(data).hexdigest()[:20]


def dumped_files(game_files):
    """The game files (key -> bytes) a dump of an installation with these files records."""
    taken = {}
    for key, data in game_files.items():
        parts = key.split("/")
        in_folder = any(key.startswith(folder + "/") for folder in DUMP_DIRECTORIES)
        a_map = len(parts) == 3 and parts[0] == "spaces" and parts[2] in MAP_FILE_NAMES
        gameplay = (len(parts) == 4 and parts[:2] == ["content", "gameplay"] and parts[3] in GAMEPLAY_FILE_NAMES)
        if in_folder or key in REQUIRED_FILES or a_map or gameplay:
            taken[key] = data
    return taken


def catalogues(ctx):
    """The derived message catalogues: "translations/<lang>/LC_MESSAGES/global.mo" -> bytes."""
    texts = ctx.build_dir / "res" / "texts"
    found = {}
    if texts.is_dir():
        for lang in sorted(p for p in texts.iterdir() if p.is_dir()):
            mo = lang / "LC_MESSAGES" / "global.mo"
            if mo.is_file():
                found[f"translations/{lang.name}/LC_MESSAGES/global.mo"] = mo.read_bytes()
    return found


def toml_string(text):
    out = ['"']
    for c in text:
        if c == '"':
            out.append('\\"')
        elif c == "\\":
            out.append("\\\\")
        elif c == "\n":
            out.append("\\n")
        elif c == "\t":
            out.append("\\t")
        elif c == "\r":
            out.append("\\r")
        elif ord(c) < 0x20 or ord(c) == 0x7F:
            out.append(f"\\u{ord(c):04X}")
        else:
            out.append(c)
    out.append('"')
    return "".join(out)


def toml_key(key):
    bare = key and all(c.isascii() and (c.isalnum() or c in "_-") for c in key)
    return key if bare else toml_string(key)


def metadata_toml(version, build, files, derived):
    out = f"version = {toml_string(version)}\nbuild = {build}\nmaterialized = false\n"
    for name, table in (("files", files), ("derived", derived)):
        out += f"\n[{name}]\n"
        for key in sorted(table, key=lambda k: k.encode()):
            out += f"{toml_key(key)} = {toml_string(table[key])}\n"
    return out


def builds_toml(entries):
    blocks = []
    for version, build, folder in entries:
        blocks.append(f"[[builds]]\nversion = {toml_string(version)}\nbuild = {build}\ndir = {toml_string(folder)}\n"
                      f"dumped_at = {toml_string(DUMPED_AT)}\n")
    return "\n".join(blocks) if blocks else "builds = []\n"


def constants_document(version, build):
    """A small per-build constants document; the program rewrites it pretty-printed with two spaces."""
    return {
        "version": version,
        "build": build,
        "BATTLE_STAGES": {str(code): name for code, name in constants.BATTLE_STAGES},
        "CONSUMABLE_IDS": {"0": "crashCrew", "1": "scout", "2": "airDefenseDisp"},
        "notes": "Prüfstand",
    }


def write(ctx):
    repo = ctx.root / "repos" / "data"
    store = repo / "common"

    def put(data):
        digest = content_hash(data)
        target = store / digest[:2] / digest[2:]
        if not target.exists():
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(data)
        return digest

    installed_version = ".".join(str(p) for p in install.CLIENT_VERSION)
    installed_files = dumped_files(ctx.game_files)
    second_files = dict(installed_files)
    second_files[SECOND_CHANGED_FILE] = installed_files[SECOND_CHANGED_FILE] + b"\n<!-- changed in the next build -->\n"
    second_files[SECOND_ADDED_FILE] = b"only in the second build\n"
    derived = catalogues(ctx)
    builds = [
        (installed_version, ctx.build, installed_files),
        (".".join(str(p) for p in SECOND_VERSION), ctx.build + SECOND_BUILD_OFFSET, second_files),
    ]

    entries = []
    for version, build, files in builds:
        folder = f"{version}_{build}"
        file_hashes = {key: put(data) for key, data in files.items()}
        derived_hashes = {key: put(data) for key, data in derived.items()}
        (repo / folder).mkdir(parents=True, exist_ok=True)
        (repo / folder / "metadata.toml").write_text(metadata_toml(version, build, file_hashes, derived_hashes),
                                                     encoding="utf-8", newline="\n")
        (repo / folder / "constants.json").write_text(
            json.dumps(constants_document(version, build), indent=2, ensure_ascii=False), encoding="utf-8",
            newline="\n")
        entries.append((version, build, folder))

    index = builds_toml(entries)
    (repo / "builds.toml").write_text(index, encoding="utf-8", newline="\n")
    tip = {
        "sha": hashlib.sha1(index.encode()).hexdigest(),
        "commit": {"message": "Publish " + ", ".join(e[2] for e in entries)},
    }
    (repo / "tip.json").write_text(json.dumps(tip, indent=2), encoding="utf-8", newline="\n")
