"""Writes a folder of replay files for the scan and ingest tests, with the sample data's own container writer
(Python's struct, zlib and the openssl command), so the readers are not checked against our C++ code.
Usage: make_replays.py OUT_DIR [COUNT]: with COUNT, that many good replays of build 100 and nothing else."""
import json
import pathlib
import struct
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[5] / "tools" / "sample-data"))
from qh_sample import replay_format as rf  # noqa: E402


def meta(version, player="Rook"):
    return {
        "clientVersionFromExe": version,
        "dateTime": "03.04.2026 21:05:09",
        "mapName": "spaces/01_sample_strait",
        "playerName": player,
        "gameType": "RandomBattle",
        "vehicles": [
            {"name": player, "shipId": 4001, "id": 11, "relation": 0},
            {"name": "Wren", "shipId": 4002, "id": 12, "relation": 1},
        ],
    }


def full(version, player="Rook"):
    return rf.container(meta(version, player), b"", bytes(16))


def head(meta_bytes, meta_len=None):
    length = len(meta_bytes) if meta_len is None else meta_len
    return rf.MAGIC + struct.pack("<II", 1, length) + meta_bytes


out = pathlib.Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)
if len(sys.argv) > 2:
    for i in range(int(sys.argv[2])):
        (out / f"r{i:03d}.krevreplay").write_bytes(full("0,11,4,100", f"P{i}"))
    sys.exit(0)

files = {
    "good_a": full("0,11,4,100", "Rook"),
    "good_b": full("0,11,4,100", "Wren"),
    "older": full("0,11,3,95", "Tern"),
    "zero_build": full("1,2,3,0"),
    "bad_version": full("1,2,x,5"),
    "not_json": head(b"{{{ not json"),
    "not_utf8": head(b"{\"clientVersionFromExe\": \"\xff\xfe\"}"),
    "truncated": head(json.dumps(meta("0,11,4,100")).encode(), meta_len=5000),
    "empty": b"",
    "foreign": b"\x89PNG\r\n\x1a\n" + bytes(64),
}
# A good head in front of a packet section cut short: the scan groups it, opening it fails.
files["corrupt"] = full("0,11,4,100", "Skua")[:-6]
for name, data in files.items():
    (out / f"{name}.krevreplay").write_bytes(data)
