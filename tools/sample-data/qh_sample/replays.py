"""Replays of three short battles (the first recorded by two of its players, for merging), and the live
temp.krevreplay with tempArenaInfo.json. Each plain packet stream is also left in fixtures/streams/ so tests can
compare the reader's output with it byte for byte. fixtures/other_build/ holds a recording of the build that
the data repository publishes but the installation lacks."""

import json
import random
import struct

from . import replay_format as rf

MAP_NAME = "spaces/10_sample"


def _meta(ctx, battle, recorder, version_text=None):
    vehicles = []
    for player in battle["players"]:
        if player["name"] == recorder["name"]:
            relation = 0
        elif player["team"] == recorder["team"]:
            relation = 1
        else:
            relation = 2
        vehicles.append({"name": player["name"], "shipId": player["ship"], "id": player["id"],
                         "relation": relation})
    version_text = version_text or ctx.version_text
    return {
        "clientVersionFromExe": version_text,
        "clientVersionFromXml": ".".join(version_text.split(",")[:3]),
        "dateTime": battle["date"],
        "gameType": battle["game_type"],
        "gameMode": battle["game_mode"],
        "duration": battle["duration"],
        "mapId": battle["map_id"],
        "mapName": battle["map"],
        "mapDisplayName": battle["map"].rsplit("/", 1)[-1],
        "scenario": battle["scenario"],
        "scenarioConfigId": battle["scenario_config"],
        "matchGroup": battle["match_group"],
        "playerName": recorder["name"],
        "vehicles": vehicles,
    }


def _rng(ctx):
    """The replays' own generator: the pinned event lists then do not move when another step draws more numbers."""
    return random.Random(f"replays-{ctx.build}")


def _battles(rng):
    names = ["Rook", "Wren", "Tern", "Skua", "Gannet", "Petrel"]
    # Ships of the sample parameters (gameparams.SHIP_ID_BASE + nation * 1000 + species * 10 + number).
    ships = [4180000001, 4180001011, 4180002022, 4180000031, 4180001042, 4180002002]
    battles = []
    maps = [MAP_NAME, "spaces/20_strait", "spaces/30_archipelago"]
    games = [("RandomBattle", "pvp"), ("RandomBattle", "pvp"), ("ClanBattle", "clan")]
    for key, (date, players) in enumerate([("03.04.2026 21:05:09", names[:4]), ("04.04.2026 18:30:00", names[2:]),
                                           ("05.04.2026 20:15:30", [names[0], names[3], names[4], names[5]])]):
        roster = []
        for i, name in enumerate(players):
            # Even places sail for one clan; in the clan battle the recording player's team (team 1) is the
            # group's own clan, so that battle is one the clan sharing sends.
            clan = "SEA" if i % 2 == 0 else ("Q_R_V" if games[key][1] == "clan" else "")
            roster.append({"name": name, "ship": ships[(i + key) % len(ships)], "id": 500 + 17 * key + i,
                           "team": i % 2, "account": 1_000_000 + rng.randrange(1000) * 10 + i, "clan": clan})
        battles.append({"key": key, "date": date, "players": roster, "game_type": games[key][0], "game_mode": 7,
                        "duration": 1200, "map_id": 10 * (key + 1), "map": maps[key],
                        "scenario": "Domination", "scenario_config": 42 + key, "match_group": games[key][1],
                        "arena_id": 0x1234_5678_9ABC_0000 + key})
    return battles


def _stream(battle, recorder, cut_last=False):
    """The plain packet stream of one recording."""
    from . import replay_battle

    return replay_battle.stream(battle, recorder, cut_last=cut_last)


def write(ctx):
    out_dir = ctx.root / "replays"
    streams_dir = ctx.root / "fixtures" / "streams"
    out_dir.mkdir(parents=True, exist_ok=True)
    streams_dir.mkdir(parents=True, exist_ok=True)
    rng = _rng(ctx)
    battles = _battles(rng)
    recordings = [
        ("20260403_210509_first_battle_Rook", battles[0], battles[0]["players"][0]),
        ("20260403_210509_first_battle_Wren", battles[0], battles[0]["players"][1]),
        ("20260404_183000_second_battle_Tern", battles[1], battles[1]["players"][0]),
        ("20260405_201530_clan_battle_Skua", battles[2], battles[2]["players"][1]),
    ]
    for index, (stem, battle, recorder) in enumerate(recordings):
        stream = _stream(battle, recorder)
        iv = bytes(rng.randrange(256) for _ in range(16))
        # One further block: the game's own per-replay extras, opaque to us.
        extra = json.dumps({"recorder": recorder["name"], "index": index}).encode()
        (out_dir / f"{stem}.krevreplay").write_bytes(rf.container(_meta(ctx, battle, recorder), stream, iv, [extra]))
        (streams_dir / f"{stem}.stream").write_bytes(stream)

    # Outside replays/, so the sample's own listing stays as it is; its own generator leaves the others alone.
    from . import data_repo

    other_dir = ctx.root / "fixtures" / "other_build"
    other_dir.mkdir(parents=True, exist_ok=True)
    other_build = ctx.build + data_repo.SECOND_BUILD_OFFSET
    other_version = ",".join(str(p) for p in (*data_repo.SECOND_VERSION, other_build))
    other_rng = random.Random(f"other-build-{other_build}")
    battle, recorder = battles[0], battles[0]["players"][0]
    iv = bytes(other_rng.randrange(256) for _ in range(16))
    (other_dir / "20260406_190000_first_battle_Rook.krevreplay").write_bytes(
        rf.container(_meta(ctx, battle, recorder, other_version), _stream(battle, recorder), iv))

    # The versioned constants document of the sample build, as the results report reads it.
    from . import replay_battle

    (ctx.root / "versioned_constants.json").write_text(json.dumps(replay_battle.results_constants(), indent=1))

    # The battle in progress: its arena description and its live, still-growing plain stream.
    live_battle, live_recorder = battles[1], battles[1]["players"][1]
    (out_dir / "tempArenaInfo.json").write_text(json.dumps(_meta(ctx, live_battle, live_recorder), indent=1))
    live = _stream(live_battle, live_recorder, cut_last=True)
    (out_dir / "temp.krevreplay").write_bytes(live)


def write_distinct(ctx, out_dir, count):
    """`count` recordings of as many different battles (their own arena, date, roster, accounts and events),
    for the benchmarks of indexing a full folder. The sample's three battles are the pattern; the key that
    tells them apart runs on."""
    out_dir.mkdir(parents=True, exist_ok=True)
    rng = random.Random(f"distinct-{ctx.build}-{count}")
    pattern = _battles(rng)
    for key in range(count):
        base = pattern[key % len(pattern)]
        day, minute = divmod(key, 24 * 60)
        date = f"{1 + day % 28:02d}.{1 + (day // 28) % 12:02d}.2026 {minute // 60:02d}:{minute % 60:02d}:00"
        roster = [dict(player, id=10_000 + 8 * key + i, account=2_000_000 + 8 * key + i)
                  for i, player in enumerate(base["players"])]
        battle = dict(base, key=key, date=date, players=roster, arena_id=0x2234_5678_0000_0000 + key)
        # The stream leaves the last player out of the arena's roster, so no recording can be theirs.
        recorder = roster[key % (len(roster) - 1)]
        iv = bytes(rng.randrange(256) for _ in range(16))
        stem = f"2026{1 + (day // 28) % 12:02d}{1 + day % 28:02d}_{minute // 60:02d}{minute % 60:02d}00_battle_{key:05d}"
        (out_dir / f"{stem}.krevreplay").write_bytes(
            rf.container(_meta(ctx, battle, recorder), _stream(battle, recorder), iv))
