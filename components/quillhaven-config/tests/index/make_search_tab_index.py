#!/usr/bin/env python3
"""Fills a freshly migrated replay index with a small, varied set of battles for the Search tab's reads.

Usage: make_search_tab_index.py DATABASE [BATTLES]

The battles are the same on every run (a fixed seed). Among them: players renamed between battles and
players without a clan; ship names in mixed case; battles without a game mode or with an empty map; battles
kept twice, once with a file time and once without; three sources added out of their id order.
"""

import random
import sqlite3
import sys

SHIPS = [
    (4181604336, "Yamato"), (4179539952, "FLETCHER"), (4182653936, "hipper"), (4293866960, "Khabarovsk"),
    (3760142032, "Des Moines"), (4074698704, "Shimakaze"), (4288591824, "Z-52"), (3763320816, "Montana"),
    (4279252976, "Minotaur"), (3762272240, "Midway"), (4180588528, "Hakuryu"), (4289640400, "Grozovoy"),
]
MAPS = ["spaces/16_OC_bees_to_honey", "spaces/17_NA_fault_line", "spaces/28_naval_mission", "Two Brothers", ""]
TYPES = ["RandomBattle", "CooperativeBattle", "RankedBattle", "ClanBattle"]


def main() -> None:
    path = sys.argv[1]
    battles = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    rng = random.Random(38132)
    db = sqlite3.connect(path)
    db.execute("PRAGMA foreign_keys = ON")
    db.executemany(
        "INSERT INTO index_source (source_id, name, kind, root_path, added_at) VALUES (?, ?, ?, ?, ?)",
        [(1, "Live replays", "live", "/live", 10), (2, "Old PC", "imported_dir", "/old", 30),
         (3, "Loose files", "ad_hoc", None, 20)],
    )
    # Twenty players; the first five change their names (and the first two their clans) half-way.
    players = []
    for n in range(20):
        clan = "" if n % 4 == 3 else ["SEA", "sea", "BOAT", "Ω"][n % 4]
        players.append((1000 + n * 7, f"Captain_{n}" if n % 2 else f"captain_{n}", clan))
    stamps = rng.sample(range(1_600_000_000, 1_700_000_000), battles)
    for i in range(battles):
        arena = 900_000 + i
        ts = stamps[i]
        game_mode_id = None if i % 9 == 4 else rng.choice([7, 11, 14])
        db.execute(
            "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group, version_build, "
            "game_mode_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            (arena, ts, MAPS[rng.randrange(len(MAPS)) if i % 3 else i % 2], "Domination", rng.choice(TYPES), "pvp",
             None if i % 5 == 0 else 8_000_000 + i % 3, game_mode_id),
        )
        ship_id, _ = SHIPS[i % len(SHIPS)]
        outcome = ["win", "loss", "draw", "unknown", "surrender"][i % 5]
        damage = None if i % 7 == 3 else rng.randrange(0, 300_000)
        kills = None if i % 11 == 5 else rng.randrange(-1, 7)
        pr = None if i % 6 == 2 else round(rng.uniform(300, 3000), 2)
        db.execute(
            "INSERT INTO replay_record (arena_id, source_id, replay_path, file_mtime, outcome, self_account_id, "
            "self_ship_id, self_survived, self_damage, self_kills, self_pr, results_available, indexed_at) VALUES "
            "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            (arena, 1 + i % 3, f"/replays/{arena}.wowsreplay", None if i % 8 == 1 else ts + 30, outcome, 10, ship_id,
             i % 2, damage, kills, pr, 1, 100 + i),
        )
        if i % 10 == 0:
            # The same battle kept in another folder later, without a file time: the one with a time wins.
            db.execute(
                "INSERT INTO replay_record (arena_id, source_id, replay_path, file_mtime, outcome, self_account_id, "
                "self_ship_id, self_damage, results_available, indexed_at) VALUES (?, ?, ?, NULL, 'loss', 10, ?, 1, "
                "1, ?)",
                (arena, 2, f"/old/{arena}.wowsreplay", ship_id, 5000 + i),
            )
        rows = [(10, "Me", "OWN", ship_id, "self", 1)]
        for k in rng.sample(range(len(players)), 5):
            account, name, clan = players[k]
            if k < 5 and ts > 1_650_000_000:
                name = f"Renamed_{k}"
                if k < 2:
                    clan = "NEW"
            other_ship = SHIPS[rng.randrange(len(SHIPS))][0]
            rows.append((account, name, clan, other_ship, rng.choice(["ally", "enemy"]), None))
        rows.append((0, "bot", "", SHIPS[3][0], "enemy", None))
        names = dict(SHIPS)
        db.executemany(
            "INSERT OR IGNORE INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, "
            "ship_name, nation, species, tier, relation, division_id, is_test_ship) VALUES (?, ?, ?, ?, ?, 'PX', ?, "
            "'usa', 'Destroyer', 10, ?, ?, 0)",
            [(arena, a, n, c, s, names[s], rel, div) for (a, n, c, s, rel, div) in rows],
        )
    db.commit()
    db.close()


if __name__ == "__main__":
    main()
