#!/usr/bin/env python3
"""Checks the generated data repository (repos/data/ of the sample folder) with Python's own readers:
every object is named by its content's hash, every TOML file reads with tomllib, every constants.json with
json, and the installed build's files and catalogues equal the installation's plain copies.

    check_data_repo.py SAMPLE_DIR
"""

import hashlib
import json
import pathlib
import sys
import tomllib


def fail(message):
    print(f"data repository: {message}", file=sys.stderr)
    sys.exit(1)


def main(sample):
    repo = sample / "repos" / "data"
    store = repo / "common"
    objects = {}
    for path in store.rglob("*"):
        if path.is_dir():
            continue
        shard, name = path.parent.name, path.name
        if path.parent.parent != store or len(shard) != 2 or len(name) != 18:
            fail(f"object outside the two-level layout: {path}")
        digest = hashlib.sha256(path.read_bytes()).hexdigest()[:20]
        if digest != shard + name:
            fail(f"object {shard}{name} holds content of hash {digest}")
        objects[digest] = path

    index = tomllib.loads((repo / "builds.toml").read_text(encoding="utf-8"))
    builds = index["builds"]
    if len(builds) != 2:
        fail(f"expected the installed and one other build, found {len(builds)}")
    installed = [b for b in builds if (sample / "bin" / str(b["build"])).is_dir()]
    if len(installed) != 1:
        fail("exactly one build of the index must be the installed one")
    referenced = set()
    for entry in builds:
        folder = repo / entry["dir"]
        if entry["dir"] != f"{entry['version']}_{entry['build']}":
            fail(f"folder name {entry['dir']} is not <version>_<build>")
        metadata = tomllib.loads((folder / "metadata.toml").read_text(encoding="utf-8"))
        if (metadata["version"], metadata["build"], metadata["materialized"]) != (entry["version"], entry["build"],
                                                                                  False):
            fail(f"{entry['dir']}/metadata.toml does not match its index entry")
        for table in ("files", "derived"):
            for key, digest in metadata[table].items():
                parts = key.split("/")
                if key.startswith("/") or "\\" in key or ":" in key or any(p in ("", ".", "..") for p in parts):
                    fail(f"unsafe key {key!r} in {entry['dir']}")
                if digest not in objects:
                    fail(f"{entry['dir']}: {key} names object {digest}, which is not in the store")
                referenced.add(digest)
        text = (folder / "constants.json").read_text(encoding="utf-8")
        if json.dumps(json.loads(text), indent=2, ensure_ascii=False) != text:
            fail(f"{entry['dir']}/constants.json is not written with two-space indentation")
        for required in ("content/GameParams.data", "scripts/entities.xml"):
            if required not in metadata["files"]:
                fail(f"{entry['dir']} lacks {required}")
        if not any(k.startswith("scripts/entity_defs/") for k in metadata["files"]):
            fail(f"{entry['dir']} has no scripts/entity_defs file")
        if not any(k.startswith("spaces/") and k.endswith("/minimap.png") for k in metadata["files"]):
            fail(f"{entry['dir']} has no map")
        if entry in installed:
            unpacked = sample / "unpacked"
            for key, digest in metadata["files"].items():
                copy = unpacked / key
                if not copy.is_file() or hashlib.sha256(copy.read_bytes()).hexdigest()[:20] != digest:
                    fail(f"{key} differs from unpacked/{key}")
            texts = sample / "bin" / str(entry["build"]) / "res" / "texts"
            for key, digest in metadata["derived"].items():
                lang = key.split("/")[1]
                mo = texts / lang / "LC_MESSAGES" / "global.mo"
                if key.endswith("/global.mo") and hashlib.sha256(mo.read_bytes()).hexdigest()[:20] != digest:
                    fail(f"{key} differs from the installation's catalogue")
            if "translations/en/LC_MESSAGES/global.mo" not in metadata["derived"]:
                fail("the English catalogue is not recorded")
    if set(objects) != referenced:
        fail(f"{len(set(objects) - referenced)} objects in the store are named by no build")

    tip = json.loads((repo / "tip.json").read_text(encoding="utf-8"))
    if not isinstance(tip.get("sha"), str) or not tip["sha"]:
        fail("tip.json has no string sha")
    print(f"data repository: {len(objects)} objects, {len(builds)} builds checked")
    return 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
