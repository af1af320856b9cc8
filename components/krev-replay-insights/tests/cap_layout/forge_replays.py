"""Small replays for the capture-point scan, made with the sample generator's own writers: the metadata of a
sample replay around a packet stream of a few packets.
Usage: forge_replays.py GENERATOR_DIR SAMPLE_REPLAY OUT_DIR"""
import json
import struct
import sys

generator, sample, out = sys.argv[1:4]
sys.path.insert(0, generator)
from qh_sample import replay_format as rf  # noqa: E402
from qh_sample.replay_battle import BATTLE_LOGIC, Writer  # noqa: E402

with open(sample, "rb") as f:
    data = f.read()
assert data[:4] == rf.MAGIC
(meta_len,) = struct.unpack_from("<I", data, 8)
META = json.loads(data[12:12 + meta_len])


def point(x, z, radius, kind, team=-1, enabled=1):
    return {"position": (x, z), "radius": radius, "teamId": team, "invaderTeam": -1, "hasInvaders": 0,
            "bothInside": 0, "isEnabled": enabled, "controlPointType": kind, "progress": [0.0, 0.0]}


def battle_logic(w, clock, points):
    w.create(clock, BATTLE_LOGIC, "BattleLogic", (0, 0, 0), {
        "state": {"controlPoints": points,
                  "missions": {"teamsScore": [], "teamWinScore": 1000, "hold": []},
                  "weather": {"localWeather": []},
                  "drop": {"data": [], "picked": []}},
        "battleStage": 1, "timeLeft": 1200, "battleResult": {"winnerTeamId": -1, "finishReason": 0},
        "battleType": 7,
    })


def write(name, w, meta=META):
    with open(f"{out}/{name}.krevreplay", "wb") as f:
        f.write(rf.container(meta, bytes(w.out), bytes(range(16))))


# Points created at clock 0 count; the battle logic changes them at 0.5, after the clock has started.
w = Writer()
battle_logic(w, 0.0, [point(-300.0, 250.5, 90.0, 1, team=0), point(12.0, -8.0, 60.0, 77, enabled=0)])
w.nested(0.5, BATTLE_LOGIC, "state", ["controlPoints", 0], ("key", "radius", "FLOAT32", 10.0))
battle_logic(w, 0.5, [point(1.0, 1.0, 1.0, 1)])
write("clock_zero", w)

# The first packet with a positive clock ends the reading, even when an earlier clock follows.
w = Writer()
w.packet(rf.CAMERA_MODE, 0.25, struct.pack("<I", 3))
battle_logic(w, 0.0, [point(-300.0, 250.5, 90.0, 1)])
write("positive_first", w)

w = Writer()
battle_logic(w, 0.0, [point(-300.0, 250.5, 90.0, 1)])
write("bad_version", w, dict(META, clientVersionFromExe="14,3,beta,1"))
