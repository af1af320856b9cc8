"""The packet stream of one short battle as one player recorded it (docs/formats/replay.md).

Every value is encoded by the type its entity definition declares (entitydefs.py), so the stream is what a reader
of those definitions must decode. Both recordings of a battle carry the same world events; only the recording
player's own avatar and the packets about it differ."""

import json
import math
import pickle
import random
import struct

from . import entitydefs as defs
from . import gameparams
from . import replay_format as rf

ALIASES = dict(defs.ALIASES)

AVATAR_BASE = 1000
VEHICLE_BASE = 2000
BATTLE_LOGIC = 3000
BUILDING = 3100
SMOKE = 3200
ZONE = 3300
BATTLE_ENTITY = 3400


def _resolve(type_):
    while isinstance(type_, str) and type_ in ALIASES:
        type_ = ALIASES[type_]
    return type_


def encode(type_, value):
    """One value by its declared type."""
    type_ = _resolve(type_)
    if isinstance(type_, tuple) and type_[0] == "ARRAY":
        return struct.pack("<I", len(value)) + b"".join(encode(type_[1], v) for v in value)
    if isinstance(type_, tuple) and type_[0] == "FIXED_DICT":
        _, fields, nullable = type_
        if nullable:
            if value is None:
                return b"\x00"
            return b"\x01" + b"".join(encode(t, value[n]) for n, t in fields)
        return b"".join(encode(t, value[n]) for n, t in fields)
    fmt = {"UINT8": "<B", "UINT16": "<H", "UINT32": "<I", "UINT64": "<Q", "INT8": "<b", "INT16": "<h",
           "INT32": "<i", "INT64": "<q", "FLOAT32": "<f", "FLOAT64": "<d"}.get(type_)
    if fmt:
        return struct.pack(fmt, value)
    if type_ == "VECTOR2":
        return struct.pack("<ff", *value)
    if type_ == "VECTOR3":
        return struct.pack("<fff", *value)
    if type_ in ("STRING", "BLOB"):
        return rf.string(value)
    if type_ == "UNICODE_STRING":
        return rf.string(value.encode("utf-8"))
    if type_ == "PYTHON":
        return rf.string(value if isinstance(value, bytes) else pickle.dumps(value, protocol=2))
    raise ValueError(f"no encoding for {type_!r}")


class Writer:
    def __init__(self):
        self.out = bytearray()
        self.types = {}  # entity id -> definition name

    def packet(self, type_id, clock, payload):
        self.out += rf.packet(type_id, clock, payload)

    def _props(self, entity, props):
        wire = dict(defs.client_properties(entity))
        body = struct.pack("<H", len(props))
        for name, value in props.items():
            body += struct.pack("<H", defs.property_id(entity, name)) + encode(wire[name], value)
        return body

    def player_create(self, type_id, clock, eid, entity, props):
        self.types[eid] = entity
        self.packet(type_id, clock, struct.pack("<IH", eid, defs.type_id(entity)) + self._props(entity, props))

    def create(self, clock, eid, entity, pos, props):
        self.types[eid] = entity
        self.packet(rf.ENTITY_CREATE, clock,
                    struct.pack("<IH", eid, defs.type_id(entity)) + rf.vec3(pos) + self._props(entity, props))

    def prop(self, clock, eid, name, value):
        entity = self.types[eid]
        type_ = dict(defs.client_properties(entity))[name]
        self.packet(rf.ENTITY_PROPERTY, clock,
                    struct.pack("<IH", eid, defs.property_id(entity, name)) + encode(type_, value))

    def method(self, clock, eid, name, *args):
        entity = self.types[eid]
        methods = dict(defs.client_methods(entity))
        arg_types = methods[name]
        assert len(arg_types) == len(args), name
        body = struct.pack("<IHB", eid, defs.method_id(entity, name), len(args))
        body += b"".join(encode(t, v) for (_, t), v in zip(arg_types, args))
        self.packet(rf.ENTITY_METHOD, clock, body)

    def nested(self, clock, eid, name, path, update):
        """path: field names and indices; update: ("key", field, type, value) | ("range", start, type, values) |
        ("element", index, type, value) | ("remove", start, end)."""
        entity = self.types[eid]
        body = struct.pack("<IHB", eid, defs.property_id(entity, name), len(path))
        for step in path:
            body += b"\x00" + rf.string(step) if isinstance(step, str) else b"\x01" + struct.pack("<I", step)
        kind = update[0]
        if kind == "key":
            body += b"\x00" + rf.string(update[1]) + encode(update[2], update[3])
        elif kind == "range":
            body += b"\x01" + struct.pack("<II", update[1], len(update[3]))
            body += b"".join(encode(update[2], v) for v in update[3])
        elif kind == "element":
            body += b"\x02" + struct.pack("<I", update[1]) + encode(update[2], update[3])
        else:
            body += b"\x03" + struct.pack("<II", update[1], update[2])
        self.packet(rf.NESTED_PROPERTY, clock, body)


# The versioned constants document of the sample build, as far as it names the post-battle results'
# positions: the common results, each public per-player field and the per-opponent interaction record.
COMMON_RESULTS = ["arena_id", "winner_team_id", "duration", "finish_reason"]
PUBLIC_RESULT_FIELDS = ["exp", "raw_exp", "damage", "damage_main_ap", "damage_main_he", "damage_fire",
                        "hits_main_ap", "hits_main_he", "agro_art", "agro_tpd", "scouting_damage",
                        "received_damage_main_ap", "received_damage_main_he", "distance", "ships_killed",
                        "interactions", "achievements", "RIBBON_MAIN_CALIBER", "RIBBON_FRAG"]
INTERACTION_FIELDS = ["damage_main_ap", "damage_main_he", "damage_fire", "fires", "floods", "citadels", "crits"]
ACHIEVEMENT_ID = gameparams.OTHER_ID_BASE + 2  # PCH001_Achievement


def results_constants():
    return {"COMMON_RESULTS": COMMON_RESULTS,
            "CLIENT_PUBLIC_RESULTS_INDICES": {name: i for i, name in enumerate(PUBLIC_RESULT_FIELDS)},
            "CLIENT_VEH_INTERACTION_DETAILS": INTERACTION_FIELDS}


def battle_results(battle, recorder):
    """The post-battle results: positional common results and one positional record per player, whose
    interactions hold a positional record per opponent. The first player sank the second (see stream)."""
    players = battle["players"]
    count = len(players)

    def dealt(i, j):
        # Each player shoots the next one; the first also set the second on fire and sank it.
        if j != (i + 1) % count:
            return None
        ap, he, fire = 300 * (i + 1), 1234 if i == 0 else 0, 800 if i == 0 else 0
        return {"damage_main_ap": ap, "damage_main_he": he, "damage_fire": fire, "fires": 1 if i == 0 else 0,
                "floods": 0, "citadels": i % 2, "crits": 1}

    info = {}
    for i, player in enumerate(players):
        interactions = {}
        total = {"damage_main_ap": 0, "damage_main_he": 0, "damage_fire": 0}
        for j, other in enumerate(players):
            record = dealt(i, j)
            if record is None:
                continue
            interactions[str(other["account"])] = [record[name] for name in INTERACTION_FIELDS]
            for key in total:
                total[key] += record[key]
        received = dealt((i - 1) % count, i)
        fields = {
            "exp": 900 + 50 * i, "raw_exp": 600 + 25 * i, "damage": sum(total.values()),
            "damage_main_ap": total["damage_main_ap"], "damage_main_he": total["damage_main_he"],
            "damage_fire": total["damage_fire"], "hits_main_ap": 4 + i, "hits_main_he": 3 if i == 0 else 0,
            "agro_art": 20000.0 + 1000 * i, "agro_tpd": 0, "scouting_damage": 150 * i,
            "received_damage_main_ap": received["damage_main_ap"],
            "received_damage_main_he": received["damage_main_he"], "distance": 12.5 + i,
            "ships_killed": 1 if i == 0 else 0, "interactions": interactions,
            "achievements": [[ACHIEVEMENT_ID, 1]] if i == 0 else [],
            "RIBBON_MAIN_CALIBER": 4 + i, "RIBBON_FRAG": 1 if i == 0 else 0,
        }
        info[str(player["account"])] = [fields[name] for name in PUBLIC_RESULT_FIELDS]
    return {"arenaUniqueID": battle["arena_id"], "recorder": recorder["name"],
            "commonList": [battle["arena_id"], 0, battle["duration"], 1], "playersPublicInfo": info}


def ship_config_dump(ship_id, rng):
    """The 16-byte head (its bytes 4-7 the ship's parameter id) and count-prefixed u32 lists: units,
    modernizations, exteriors, abilities (the ship's own consumables, one per slot), ensigns, ecoboosts."""
    head = struct.pack("<IIII", 1, ship_id & 0xFFFFFFFF, 0, 0)
    units = [gameparams.unit_id(ship_id, k) for k in range(len(gameparams.SHIP_UNITS))]
    lists = [units + [3_000_000 + rng.randrange(100) for _ in range(3)], [4_100_000 + i for i in range(2)], [],
             gameparams.ship_ability_ids(ship_id), [4_200_000], []]
    body = b"".join(struct.pack("<I", len(lst)) + b"".join(struct.pack("<I", v) for v in lst) for lst in lists)
    return head + body


def player_state(player, index, avatar_id):
    return {
        "avatarId": avatar_id,
        "name": player["name"],
        "clanTag": player["clan"],
        "clanID": 5000 + index if player["clan"] else 0,
        "clanColor": 0x99CCFF if player["clan"] else None,
        "shipId": VEHICLE_BASE + index,
        "id": player["id"],
        "teamId": player["team"],
        "maxHealth": 40000 + 1000 * index,
        "realm": "eu",
        "accountDBID": player["account"],
        # Players 0 and 2 sail on team 0 (teams alternate): a division never spans teams.
        "prebattleId": 77 if index in (0, 2) else 0,
        "isAbuser": False,
        "isHidden": index == 3,
        "isConnected": True,
        "isClientLoaded": True,
        "isBot": False,
        "shipParamsId": player["ship"],
        "crewParams": [3_500_000 + index, 4],
        "shipConfigDump": list(ship_config_dump(player["ship"], random.Random(index))),
        "isAlive": True,
        "skinId": 0,
    }


# The smallest sample map spans 300 units (minimap_assets.py); every ship sails inside its middle 240.
STEPS = 40


def ship_pos(i, step):
    """Where ship i is after `step` half-second steps: the ships start apart and sail east-south-east."""
    return (-100.0 + 70.0 * i + 1.5 * step, 0.0, 80.0 - 60.0 * i - 0.5 * step)


def heading_byte(yaw):
    """The minimap heading byte of a world yaw: the byte spans -180..180 degrees, and the heading is measured
    from the yaw's axis the other way round (yaw = pi/2 - heading)."""
    degrees = 90.0 - math.degrees(yaw)
    degrees = (degrees + 180.0) % 360.0 - 180.0
    return round((degrees + 180.0) * 256.0 / 360.0) % 256


def ship_vision(ships, step):
    """The minimap vision of every ship at a step of the battle: all ships in sight, where they sail."""
    return [{"vehicleID": VEHICLE_BASE + i, "packedData": minimap_packed(ship_pos(i, step), heading_byte(0.1 * step))}
            for i in range(ships)]


def minimap_packed(pos, heading):
    """A minimap vision entry's packed place: x and z as 11-bit steps over the game's 5000-unit minimap square
    centred on the map's middle, and the heading byte."""
    def step(v):
        return round((v + 2500.0) * 2047.0 / 5000.0)
    return step(pos[0]) | (step(pos[2]) << 11) | (heading << 22)


def he_shell_id(ship_id):
    """The ship's nation's main-battery HE shell (gameparams.shells: the nation's first artillery shell)."""
    return gameparams.SHELL_ID_BASE + (ship_id - gameparams.SHIP_ID_BASE) // 1000 * 100


# Every ship fires a salvo of two HE shells at the next one while the ships sail in sight: the first shell lands
# amidships as a normal hit (it may set a fire), the second ricochets off the same place three seconds later
# (it may not).
FIRE_STEP = 30
RICOCHET_STEP = 36


def he_fire(w, my_avatar, players, step, t):
    shooters = range(len(players) - 1)

    def target(i):
        return (i + 1) % len(shooters)

    def on(i, dy):
        x, y, z = ship_pos(target(i), step)
        return (x, y + dy, z)

    if step == FIRE_STEP:
        w.method(t + 0.1, my_avatar, "receiveArtilleryShots", [{
            "paramsID": he_shell_id(players[i]["ship"]), "ownerID": VEHICLE_BASE + i, "salvoID": 20 + i,
            "shots": [{"pos": ship_pos(i, step), "pitch": 0.05, "speed": 790.0, "tarPos": on(i, 0.0),
                       "shotID": 20 + 2 * i + k, "gunBarrelID": k, "serverTimeLeft": 3.0, "shooterHeight": 10.0,
                       "hitDistance": 8000.0} for k in range(2)]} for i in shooters])
    first = step == FIRE_STEP
    w.method(t + 0.3, my_avatar, "receiveShotKills", [{"ownerID": VEHICLE_BASE + i, "kills": [
        {"pos": on(i, 0.0), "shotID": 20 + 2 * i + (0 if first else 1), "hitType": 3,
         "terminalBallisticsInfo": {"position": on(i, 0.0), "velocity": (280.0, -20.0, 0.0),
                                    "detonatorActivated": 1, "materialAngle": 20.0} if first else None,
         "shellHitType": 0 if first else 1}]} for i in shooters])


def stream(battle, recorder, cut_last=False):
    rng = random.Random(1000 + battle["key"])
    players = battle["players"]
    me = players.index(recorder)
    my_avatar = AVATAR_BASE + me
    w = Writer()

    # Start of the recording: the map, the recording player's own avatar, the world's entities.
    w.packet(rf.MAP, 0.0, struct.pack("<I", 7 + battle["key"]) + rf.string(battle["map"]))
    w.player_create(rf.BASE_PLAYER_CREATE, 0.0, my_avatar, "Avatar", {})
    w.player_create(rf.CELL_PLAYER_CREATE, 0.0, my_avatar, "Avatar", {
        "ownShipId": VEHICLE_BASE + me,
        "privateVehicleState": {"ribbons": [{"ribbonId": 1, "count": 0}]},
        "selectedWeapon": 0,
    })
    w.packet(rf.CAMERA_MODE, 0.0, struct.pack("<I", 3))
    w.create(0.0, BATTLE_LOGIC, "BattleLogic", (0, 0, 0), {
        "state": {
            "controlPoints": [{"position": (100.0, -50.0), "radius": 80.0, "teamId": -1, "invaderTeam": -1,
                               "hasInvaders": 0, "bothInside": 0, "isEnabled": 1, "controlPointType": 2,
                               "progress": [0.0, 0.0]}],
            "missions": {"teamsScore": [{"score": 300}, {"score": 300}], "teamWinScore": 1000,
                         "hold": [{"reward": 3, "period": 5.0, "cpIndices": [0]}]},
            "weather": {"localWeather": []},
            "drop": {"data": [], "picked": []},
        },
        "battleStage": 1,
        "timeLeft": 1200,
        "battleResult": {"winnerTeamId": -1, "finishReason": 0},
        "battleType": 7,
    })

    states = [player_state(p, i, AVATAR_BASE + i) for i, p in enumerate(players)]
    sides = {}
    for state in states:
        if state["prebattleId"]:
            sides.setdefault(state["prebattleId"], set()).add(state["teamId"])
    assert all(len(teams) == 1 for teams in sides.values()), f"a division spans teams: {sides}"
    w.method(-2.0, my_avatar, "onArenaStateReceived", battle["arena_id"], 1, {}, states[:-1], [], [], [])
    for i, p in enumerate(players[:-1]):
        w.create(-1.5, VEHICLE_BASE + i, "Vehicle", ship_pos(i, 0), {
            "teamId": p["team"],
            "health": float(states[i]["maxHealth"]),
            "maxHealth": float(states[i]["maxHealth"]),
            "isAlive": 1,
            "burningFlags": 0,
            "visibilityFlags": 0,
            "selectedWeapon": 0,
            "buoyancyState": 1,
            "serverSpeedRaw": 0,
            "regenerationHealth": 0.0,
            "highlight": 0,
            "crewModifiersCompactParams": {"paramsId": 3_500_000 + i, "isInAdaptation": 0,
                                           "learnedSkills": [[1, 5], [], [2, 7, 9], [], [], []]},
            "shipConfig": ship_config_dump(p["ship"], random.Random(i)),
        })
        w.packet(rf.ENTITY_ENTER, -1.5, struct.pack("<I", VEHICLE_BASE + i))
    w.method(-1.0, my_avatar, "onGameRoomStateChanged", [{"id": players[0]["id"], "isConnected": True}], [], [])

    # The world: a building, a smoke screen, a capture zone and a bare battle entity.
    w.create(0.0, BUILDING, "Building", (300.0, 0.0, 300.0),
             {"teamId": 1, "isAlive": 1, "isHidden": 0, "isSuppressed": 0, "paramsId": 4_300_000})
    w.create(0.0, SMOKE, "SmokeScreen", (50.0, 0.0, 50.0), {"radius": 40.0, "points": [(50.0, 50.0), (60.0, 55.0)]})
    w.create(0.0, ZONE, "InteractiveZone", (100.0, 0.0, -50.0), {
        "teamId": -1, "radius": 80.0, "type": 9, "name": b"A",
        "componentsState": {"controlPoint": {"index": 0, "type": 2}, "captureLogic": None},
    })
    w.create(0.0, BATTLE_ENTITY, "BattleEntity", (0.0, 0.0, 0.0), {"teamId": 0})
    w.packet(rf.ENTITY_POSITION_UPDATE, 0.0, struct.pack("<I", ZONE) + rf.vec3((101.0, 0.0, -49.0)))
    if battle["match_group"] == "clan":
        # The countdown's end as the game announces it: the stage update that marks the battle's start.
        w.prop(2.0, BATTLE_LOGIC, "battleStage", 1)

    # The battle.
    for step in range(1, STEPS + 1):
        t = step * 0.5
        for i in range(len(players) - 1):
            w.packet(rf.POSITION, t, struct.pack("<I", VEHICLE_BASE + i) + rf.vec3(ship_pos(i, step)) +
                     rf.vec3((0.1 * step, 0, 0)))
        w.packet(rf.PLAYER_ORIENTATION, t, struct.pack("<II", my_avatar, VEHICLE_BASE + me) +
                 rf.vec3(ship_pos(me, step)) + rf.vec3((0.1 * step, 0, 0)))
        # The minimap learns where every ship is at each step; without it no ship shows on the minimap.
        w.method(t, my_avatar, "updateMinimapVisionInfo", ship_vision(len(players) - 1, step), [])
        if step in (FIRE_STEP, RICOCHET_STEP):
            he_fire(w, my_avatar, players, step, t)
        if step % 10 == 0:
            w.prop(t, VEHICLE_BASE + 1, "health", float(states[1]["maxHealth"] - step * 300))
            w.prop(t, VEHICLE_BASE + 1, "visibilityFlags", step // 10)

    t = 21.0
    w.method(t, my_avatar, "onChatMessage", players[0]["id"], b"battle_team", "glhf \u2693".encode(), b"")
    w.method(t, my_avatar, "onChatMessage", 0, b"battle_common", b"server notice", b'{"kind":"system"}')
    w.method(t, my_avatar, "onChatMessage", players[1]["id"], b"\xff\xfe", b"bad channel", b"")
    w.method(t + 0.5, VEHICLE_BASE + 0, "syncGun", 0, 1, 0.25, -0.05)
    w.method(t + 0.5, VEHICLE_BASE + 0, "setAmmoForWeapon", 0, 4_400_001, 1)
    w.method(t + 0.5, VEHICLE_BASE + 0, "shootOnClient", 0, 0b111)
    w.method(t + 0.5, VEHICLE_BASE + 0, "shootATBAGuns", 0b1)
    # The ships lie still from here on; shells land where the ships are.
    def at(i, dx=0.0, dy=0.0, dz=0.0):
        x, y, z = ship_pos(i, STEPS)
        return (x + dx, y + dy, z + dz)

    w.method(t + 1.0, my_avatar, "receiveArtilleryShots", [{
        "paramsID": 4_400_001, "ownerID": VEHICLE_BASE + 0, "salvoID": 5,
        "shots": [{"pos": at(0, dy=5.0), "pitch": 0.1, "speed": 800.0, "tarPos": at(1),
                   "shotID": 7, "gunBarrelID": 2, "serverTimeLeft": 4.5, "shooterHeight": 12.0,
                   "hitDistance": 9000.0}]}])
    w.method(t + 1.5, my_avatar, "receiveShotKills", [{"ownerID": VEHICLE_BASE + 0, "kills": [
        {"pos": at(1, dy=1.0), "shotID": 7, "hitType": 3,
         "terminalBallisticsInfo": {"position": at(1, dy=1.0), "velocity": (300.0, -10.0, 0.0),
                                    "detonatorActivated": 1, "materialAngle": 35.0}, "shellHitType": 2},
        {"pos": at(1, dx=2.0, dz=-1.0), "shotID": 8, "hitType": 6, "terminalBallisticsInfo": None,
         "shellHitType": 1}]}])
    w.method(t + 1.5, VEHICLE_BASE + 1, "receiveDamagesOnShip", [{"vehicleID": VEHICLE_BASE + 0, "damage": 1234.5}])
    w.method(t + 1.5, my_avatar, "receiveDamageStat", {(1, 0): (1, 1234.5), (17, 0): (2, 300.0), (16, 2): (1, 80.0)})
    w.method(t + 2.0, my_avatar, "receiveTorpedoes", [{
        "paramsID": 4_400_100, "ownerID": VEHICLE_BASE + 2, "salvoID": 9, "skinID": 0,
        "torpedoes": [
            {"pos": (200.0, 0.0, -100.0), "dir": (0.0, 0.0, 20.0), "shotID": 1, "armed": 1,
             "maneuverDump": {"targetYaw": 1.5, "changeTime": 2.0, "stopTime": 4.0, "currentTime": 1.0,
                              "yawSpeed": 0.2, "armPos": (200.0, 0.0, -90.0), "finalPos": (220.0, 0.0, -60.0)},
             "acousticDump": None},
            {"pos": (201.0, 0.0, -100.0), "dir": (0.0, 0.0, 20.0), "shotID": 2, "armed": 0, "maneuverDump": None,
             "acousticDump": {"activationTime": 3.0, "degradationTime": 9.0, "speedCoef": 1.1, "rotationYaw": 0.3,
                              "verticalSpeed": 0.0, "targetYaw": 0.7, "targetDepth": 6.0, "modificatorsLevel": 2,
                              "isChasingTarget": 1, "predictionLost": 0}}]}])
    w.method(t + 2.5, my_avatar, "receiveTorpedoDirection", VEHICLE_BASE + 2, 2, (205.0, 0.0, -80.0), 0.75, 6.0, 1.25)
    vision = [{"vehicleID": VEHICLE_BASE + 1, "packedData": minimap_packed(at(1), 128) | (1 << 31)},
              {"vehicleID": VEHICLE_BASE + 2, "packedData": minimap_packed(at(2), 0)}]
    w.method(t + 3.0, my_avatar, "updateMinimapVisionInfo", vision, [])
    w.method(t + 3.0, my_avatar, "updateDetectionBySurfaceHydrophone", 1)
    w.method(t + 3.0, my_avatar, "updateSurfaceHydrophone",
             [{"entityID": VEHICLE_BASE + 2, "position2D": (0.25, -0.5), "zoneID": 3}])
    w.method(t + 3.0, my_avatar, "updateSurfaceHydrophoneBroadcast",
             [{"entityID": VEHICLE_BASE + 1, "position2D": (0.5, 0.5), "zoneID": 0}])
    w.method(t + 3.5, my_avatar, "surfaceHydrophoneRemoveTarget", VEHICLE_BASE + 2)
    w.method(t + 3.5, my_avatar, "hideHydrophoneIndicator")
    w.method(t + 3.5, my_avatar, "clearSubmarineHydrophone")
    w.method(t + 3.5, my_avatar, "addSubmarineHydrophoneTargets",
             [{"paramsID": 4_181_000_000, "entityID": VEHICLE_BASE + 2, "position": (1.0, -20.0, 3.0), "yaw": 0.5,
               "pitch": -0.1}], 12)
    w.method(t + 4.0, my_avatar, "receive_addMinimapSquadron", 900_001, 0, 4_500_000, (0.1, 0.2), 1)
    w.method(t + 4.5, my_avatar, "receive_updateMinimapSquadron", 900_001, (0.15, 0.25))
    w.method(t + 5.0, my_avatar, "receive_removeMinimapSquadron", 900_001)
    w.method(t + 5.0, my_avatar, "receive_wardAdded", 900_002, (10.0, 50.0, 20.0), 0, 3.5, 30.0, VEHICLE_BASE + 0)
    w.method(t + 5.5, my_avatar, "receive_wardRemoved", 900_002)
    # onConsumableUsed: form byte, consumable type id, two bytes of padding, an f32 and a u64.
    usage = struct.pack("<BBxxfQ", 1, 12, 25.0, 7)  # 12 = rls
    w.method(t + 6.0, VEHICLE_BASE + 0, "onConsumableUsed", usage, 25.0)
    w.method(t + 6.0, VEHICLE_BASE + 1, "syncShipCracks", b"\x01\x02")
    w.method(t + 6.0, my_avatar, "receive_CommonCMD", b"ping")
    w.method(t + 6.0, my_avatar, "onCheckGamePing", 31)
    w.method(t + 6.0, my_avatar, "updateCoolDown", b"\x00\x01")
    for ribbon in (1, 6, 33, 39, 40, 41, 50):
        w.method(t + 6.5, my_avatar, "onRibbon", ribbon)
    w.prop(t + 6.5, VEHICLE_BASE + 1, "burningFlags", 0b0101)
    w.nested(t + 7.0, BATTLE_LOGIC, "state", ["missions", "teamsScore"], ("element", 0, "TEAM_SCORE", {"score": 450}))
    w.nested(t + 7.0, BATTLE_LOGIC, "state", ["controlPoints", 0], ("key", "hasInvaders", "UINT8", 1))
    w.nested(t + 7.0, my_avatar, "privateVehicleState", ["ribbons"],
             ("range", 1, "RIBBON_SLOT", [{"ribbonId": 3, "count": 2}]))
    w.nested(t + 7.0, BATTLE_LOGIC, "state", ["controlPoints", 0, "progress"], ("remove", 0, 1))
    w.packet(rf.CRUISE_STATE, t + 7.0, struct.pack("<Ii", 0, 2))
    w.packet(rf.CAMERA_FREE_LOOK, t + 7.0, b"\x01")
    w.packet(99, t + 7.0, b"\x05\x06")  # a packet kind this format version does not name

    # A latecomer joins, then a ship sinks and leaves.
    late = len(players) - 1
    w.method(t + 8.0, my_avatar, "onNewPlayerSpawnedInBattle", [states[late]], [], [])
    w.method(t + 8.5, my_avatar, "receiveVehicleDeath", VEHICLE_BASE + 1, VEHICLE_BASE + 0, 3)
    w.prop(t + 8.5, VEHICLE_BASE + 1, "isAlive", 0)
    w.packet(rf.ENTITY_LEAVE, t + 9.0, struct.pack("<I", VEHICLE_BASE + 1))
    w.prop(t + 9.0, BATTLE_LOGIC, "battleStage", 0)
    w.method(t + 9.5, my_avatar, "onBattleEnd", 0, 1)
    results = json.dumps(battle_results(battle, recorder), separators=(",", ":")).encode()
    w.packet(rf.BATTLE_RESULTS, t + 10.0, struct.pack("<I", len(results)) + results)

    if cut_last:
        last = rf.packet(rf.POSITION, t + 10.5, struct.pack("<I", VEHICLE_BASE) + rf.vec3((1, 2, 3)) + rf.vec3((0, 0, 0)))
        w.out += last[: len(last) - 7]
    return bytes(w.out)
