#!/usr/bin/env python3
"""Independent oracle of the rating repair: reads an index database and the expected values, and prints
the rating every row must hold afterwards ("record <id> <rating|NULL>", "vehicle <a> <acc> <ship> ...")
and, last, "changed <count>"."""
import json
import sqlite3
import sys

db = sqlite3.connect(sys.argv[1])
ev = json.load(open(sys.argv[2]))["data"]


def values(ship):
    entry = ev.get(str(ship))
    if isinstance(entry, dict):
        return entry["average_damage_dealt"], entry["average_frags"], entry["win_rate"]
    return None


def rating(ship, damage, frags, won):
    v = values(ship)
    if v is None or v[0] == 0:
        return None
    d, f, w = v
    return (700 * max(0.0, (damage / d - 0.4) / 0.6) + 300 * max(0.0, (frags / f - 0.1) / 0.9)
            + 150 * max(0.0, ((1 if won else 0) / (w / 100) - 0.7) / 0.3))


changed = 0
out = []
for rid, ship, damage, kills, outcome, pr in db.execute(
        "SELECT record_id, self_ship_id, self_damage, self_kills, outcome, self_pr FROM replay_record ORDER BY record_id"):
    if pr is None and ship is not None and damage is not None and damage >= 0:
        pr = rating(ship, damage, kills or 0, outcome == "win")
        changed += pr is not None
    out.append(f"record {rid} {'NULL' if pr is None else repr(pr)}")

sides = {}
for arena, account, relation in db.execute("SELECT arena_id, account_id, relation FROM indexed_vehicle"):
    sides[(arena, account)] = relation == "enemy"


def speaking_record(arena):
    rows = list(db.execute("SELECT file_mtime, indexed_at, outcome, self_account_id FROM replay_record WHERE arena_id = ?",
                           (arena,)))
    rows.sort(key=lambda r: (r[0] is not None, r[1]), reverse=True)
    return rows[0] if rows else None


for arena, account, ship, relation, damage, kills, pr in db.execute(
        "SELECT arena_id, account_id, ship_id, relation, damage, kills, pr FROM indexed_vehicle "
        "ORDER BY arena_id, account_id, ship_id"):
    if pr is None and damage is not None and damage >= 0:
        record = speaking_record(arena)
        won = False
        if record is not None:
            recorder_enemy = sides.get((arena, record[3]), False)
            same_side = (relation == "enemy") == recorder_enemy
            won = record[2] == ("win" if same_side else "loss")
        pr = rating(ship, damage, kills or 0, won)
        changed += pr is not None
    out.append(f"vehicle {arena} {account} {ship} {'NULL' if pr is None else repr(pr)}")

print("\n".join(out))
print(f"changed {changed}")
