"""Reads the three results exports with Python's own json, cbor2 and csv modules and checks that they
hold the same battle: the indented JSON equals the compact form, the CBOR document has the same vehicles,
metadata and chat, and the CSV has the header and one row per vehicle."""
import csv
import json
import sys

import cbor2


def main(pretty_path, compact_path, cbor_path, csv_path):
    with open(pretty_path, encoding="utf-8") as f:
        pretty_text = f.read()
    pretty = json.loads(pretty_text)
    with open(compact_path, encoding="utf-8") as f:
        compact = json.load(f)
    assert pretty == compact, "indented JSON differs from the compact form"
    assert "\n  \"vehicles\": [" in pretty_text, "not indented by two blanks"
    with open(cbor_path, "rb") as f:
        doc = cbor2.load(f)
    assert [v["player"]["name"] for v in doc["vehicles"]] == [v["player"]["name"] for v in pretty["vehicles"]]
    assert doc["metadata"]["map"] == pretty["metadata"]["map"]
    assert [m["message"] if "message" in m else m for m in doc["game_chat"]] == \
        [m["message"] if "message" in m else m for m in pretty["game_chat"]]
    with open(csv_path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    header, body = rows[0], rows[1:]
    assert len(header) == 70 and header[0] == "player_name", header[:3]
    assert len(body) == len(pretty["vehicles"]), (len(body), len(pretty["vehicles"]))
    names = [row[header.index("player_name")] for row in body]
    assert names == [v["player"]["name"] for v in pretty["vehicles"]], names
    assert all(len(row) == 70 for row in body)


if __name__ == "__main__":
    try:
        main(*sys.argv[1:5])
    except AssertionError as error:
        print("check failed:", error)
        sys.exit(1)
