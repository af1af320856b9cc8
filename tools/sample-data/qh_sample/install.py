"""The game installation's folder skeleton; each format module adds its files through a step."""

import dataclasses
import pathlib
import random

DEFAULT_BUILD = 8123456
CLIENT_VERSION = (14, 3, 0)


@dataclasses.dataclass
class Context:
    root: pathlib.Path
    rng: random.Random
    build: int
    # Files of the game's virtual file system ("scripts/entities.xml" -> bytes). Format modules add
    # theirs with add_game_file; the archive step packs them into the index and package files.
    game_files: dict = dataclasses.field(default_factory=dict)
    # Prototypes for content/assets.bin (resource path -> record, see assets_bin) and the package files
    # that prototypes refer to by path id; the ship_models step fills both, the archive step writes them.
    prototypes: dict = dataclasses.field(default_factory=dict)
    asset_paths: list = dataclasses.field(default_factory=list)

    def add_game_file(self, path, data):
        path = path.strip("/")
        if path in self.game_files:
            raise ValueError(f"game file written twice: {path}")
        self.game_files[path] = bytes(data)

    @property
    def version_text(self):
        """The four comma-separated numbers the replays carry as clientVersionFromExe."""
        return ",".join(str(p) for p in (*CLIENT_VERSION, self.build))

    @property
    def build_dir(self):
        return self.root / "bin" / str(self.build)


def write_skeleton(ctx):
    root = ctx.root
    # Game files (content/, scripts/, gui/, ...) live only inside the packages.
    for sub in ("res_packages", "replays"):
        (root / sub).mkdir(parents=True, exist_ok=True)
    (ctx.build_dir / "idx").mkdir(parents=True, exist_ok=True)
    # A stand-in for the client executable: the program only checks that it is there.
    (root / "Brinmoor.exe").write_bytes(b"MZ" + b"\0" * 62 + b"quillhaven sample client stand-in\n")


# Format modules of this package, each with write(ctx), run in this order after the skeleton.
# Modules that make game files come first; the archive step that packs ctx.game_files comes last.
STEP_MODULES = [
    "base_files",
    "gameparams",
    "entitydefs",
    "constants",
    "replays",
    "minimap_assets",
    "texts",
    "ship_models",
    "archives",
    # Writes beside the installation, not into it.
    "constants_repo",
]


def write_installation(ctx):
    import importlib

    ctx.root.mkdir(parents=True, exist_ok=True)
    write_skeleton(ctx)
    for name in STEP_MODULES:
        importlib.import_module(f"qh_sample.{name}").write(ctx)
    write_unpacked(ctx)
    # The published data repository reads the catalogues and game files written above.
    importlib.import_module("qh_sample.data_repo").write(ctx)


def write_unpacked(ctx):
    """A plain copy of every game file under unpacked/, so tests can compare archive reads with it."""
    base = ctx.root / "unpacked"
    for path, data in sorted(ctx.game_files.items()):
        target = base / path
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(data)
