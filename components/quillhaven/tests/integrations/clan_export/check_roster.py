"""Checks who sailed which ship in results exports, with Python's own json, cbor2 and csv readers.

Each line of the case list names an export stem and the replay it was made from. The expected players come
from the replay file's metadata record (name, ship id, relation) and from the sample generator's roster
(clan tag, account id), never from the program: every exported vehicle must carry its own player's name,
clan, account and ship, and the export must hold every player of the metadata exactly once."""
import csv
import json
import pathlib
import struct
import sys

import cbor2


def replay_meta(path):
    data = pathlib.Path(path).read_bytes()
    if data[:4] != b"KRVR":
        raise SystemExit(f"{path}: not a replay container")
    length = struct.unpack_from("<I", data, 8)[0]
    return json.loads(data[12:12 + length].decode("utf-8"))


def generator_roster(sample_tools, meta):
    sys.path.insert(0, str(sample_tools))
    from qh_sample import gameparams, install, replay_battle, replays

    ctx = install.Context(root=None, rng=None, build=install.DEFAULT_BUILD)
    battle = next(b for b in replays._battles(replays._rng(ctx)) if b["date"] == meta["dateTime"])
    index_of = {gameparams.ship_id(*ship): gameparams.ship_index(*ship) for ship in gameparams.all_ships()}
    roster = {}
    for i, player in enumerate(battle["players"]):
        state = replay_battle.player_state(player, i, 0)
        roster[state["name"]] = {"clan": state["clanTag"], "account": state["accountDBID"],
                                 "ship_id": state["shipParamsId"], "index": index_of[state["shipParamsId"]]}
    return roster


def expected_players(sample_tools, replay):
    meta = replay_meta(replay)
    roster = generator_roster(sample_tools, meta)
    relations = {0: "self", 1: "ally", 2: "enemy"}
    out = {}
    for vehicle in meta["vehicles"]:
        known = roster[vehicle["name"]]
        assert known["ship_id"] == vehicle["shipId"], ("generator and replay disagree", vehicle)
        out[vehicle["name"]] = dict(known, relation=relations[vehicle["relation"]])
    return out


def check_document(where, doc, expected):
    names = [v["player"]["name"] for v in doc["vehicles"]]
    assert sorted(names) == sorted(expected), (where, "players", names, sorted(expected))
    for v in doc["vehicles"]:
        want = expected[v["player"]["name"]]
        got = {"clan": v["player"]["clan"], "account": v["player"]["db_id"], "index": v["index"],
               "relation": v["relation"]}
        assert got == {k: want[k] for k in got}, (where, v["player"]["name"], got, want)
        assert v["player"]["is_replay_perspective"] == (want["relation"] == "self"), (where, v["player"])
        if v["raw_config"] is not None:
            assert v["raw_config"]["ship_params_id"] == want["ship_id"], (where, v["player"]["name"])
    return names


def check_case(folder, stem, replay, sample_tools):
    expected = expected_players(sample_tools, replay)
    with open(folder / f"{stem}.json", encoding="utf-8") as f:
        order = check_document(f"{stem}.json", json.load(f), expected)
    with open(folder / f"{stem}.cbor", "rb") as f:
        assert check_document(f"{stem}.cbor", cbor2.load(f), expected) == order, (stem, "CBOR order")
    with open(folder / f"{stem}.csv", newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    assert [row["player_name"] for row in rows] == order, (stem, "CSV order")
    for row in rows:
        want = expected[row["player_name"]]
        got = {"clan": row["player_clan"], "account": int(row["player_id"]), "index": row["index"]}
        assert got == {k: want[k] for k in got}, (f"{stem}.csv", row["player_name"], got, want)
    return order


def main(folder, sample_tools):
    folder, sample_tools = pathlib.Path(folder), pathlib.Path(sample_tools)
    cases = 0
    for line in (folder / "cases.txt").read_text(encoding="utf-8").splitlines():
        stem, replay, wanted = line.split("\t")
        order = check_case(folder, stem, replay, sample_tools)
        assert order == wanted.split(","), (stem, "not in the table's order", order, wanted)
        cases += 1
    assert cases > 0, "no cases"
    print(f"{cases} exports checked")


if __name__ == "__main__":
    try:
        main(*sys.argv[1:3])
    except AssertionError as error:
        print("check failed:", error)
        sys.exit(1)
