"""The constants repository as the source host's REST API serves it: repos/constants/ holds the repository's
files (manifest.json, data/versions/<build>.json, data/latest.json) and commits.json, the answer of the
commit listing. Documents keep a member order that is not sorted, so readers that lose it are caught.
"""

import hashlib
import json

from qh_sample import replay_battle

# Older builds than the installation's, each with its own document, and the game version of each.
OLDER_BUILDS = [(7900000, "14.1", 0), (8000000, "14.2", 1)]


def document(build, version, patch):
    body = {"VERSION": {"VERSION": version, "BUILD": build, "PATCH": patch}}
    body.update(replay_battle.results_constants())
    body["BATTLE_STAGES"] = {"WAITING": 1, "BATTLE": 0, "ALL": [0, 1, 2, 3, 4], "FINISHING": 2, "ENDED": 3,
                             "RESULTS": 4}
    body["CONSUMABLE_IDS"] = {"PCY009_CrashCrew": 0, "PCY010_RegenCrew": 1, "PCY016_SmokeGenerator": 7}
    return body


def _text(value):
    return (json.dumps(value, indent=2, ensure_ascii=False) + "\n").encode("utf-8")


def write(ctx):
    from qh_sample import install

    root = ctx.root / "repos" / "constants"
    versions = root / "data" / "versions"
    versions.mkdir(parents=True, exist_ok=True)
    major, minor, patch = install.CLIENT_VERSION
    builds = OLDER_BUILDS + [(ctx.build, f"{major}.{minor}", patch)]
    files = {}
    for build, version, build_patch in builds:
        files[f"data/versions/{build}.json"] = _text(document(build, version, build_patch))
    files["data/versions/README.md"] = b"One constants document per game build.\n"
    files["data/latest.json"] = files[f"data/versions/{ctx.build}.json"]
    files["manifest.json"] = _text({str(b): {"version": v, "patch": p} for b, v, p in builds})
    for path, data in files.items():
        (root / path).write_bytes(data)
    # The tip commit's id stands for the repository's content.
    digest = hashlib.sha1()
    for path in sorted(files):
        digest.update(path.encode() + b"\0" + files[path])
    sha = digest.hexdigest()
    commits = [{"sha": sha, "commit": {"message": "Update constants", "author": {"name": "sample"}}}]
    (root / "commits.json").write_bytes(_text(commits))
