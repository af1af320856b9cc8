#!/usr/bin/env python3
"""Checks a clan upload body on its own: check_clan_body.py BODY_FILE CLAN_NAMES (comma-separated).

No chat, the envelope's keys in order, no "realm", every player outside the clan named anon-<team>-<index>
with a null "db_id" and no "clan", clan mates kept as they were, no damage key naming an anonymised player.
Exits 1 with the failures on stderr.
"""

import json
import re
import sys

body = open(sys.argv[1], encoding="utf-8").read()
clan_names = set(sys.argv[2].split(","))
failures = []
doc = json.loads(body, object_pairs_hook=lambda pairs: dict(pairs) if len(set(k for k, _ in pairs)) == len(pairs) else failures.append("duplicate key"))
if json.dumps(doc, separators=(",", ":"), ensure_ascii=False) != body:
    failures.append("not compact JSON in insertion order")
if list(doc) != ["format", "outil", "partie"] or doc["format"] != 1 or doc["outil"] != "quillhaven-qrv/1.0.6":
    failures.append("envelope: %r" % list(doc))
partie = doc["partie"]
if "game_chat" in partie:
    failures.append("game_chat kept")
ids = set()
for i, vehicle in enumerate(partie["vehicles"]):
    player = vehicle["player"]
    if "realm" in player:
        failures.append("realm kept at %d" % i)
    if player.get("clan") == "Q_R_V":
        if player["name"] not in clan_names or player["db_id"] is None:
            failures.append("clan mate changed at %d" % i)
        continue
    if "clan" in player or player.get("db_id") is not None:
        failures.append("clan or db_id kept at %d" % i)
    team = player.get("team_id")
    team = team if isinstance(team, int) and team >= 0 else 0
    if player.get("name") != "anon-%d-%d" % (team, i) or not re.fullmatch(r"anon-\d+-\d+", player["name"]):
        failures.append("name at %d: %r" % (i, player.get("name")))
for vehicle in partie["vehicles"]:
    for key in vehicle.get("server_results", {}).get("damage_interactions", {}):
        if key.startswith("9000"):
            failures.append("damage key of an anonymised player kept: %s" % key)
for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
