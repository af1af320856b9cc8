"""Entity definitions: scripts/entity_defs/alias.xml, scripts/entities.xml and one .def per type.

The definitions are kept here as data so that the replay writer can look up wire ids with the same
rules the readers apply (see docs/formats/entity-defs.md):
  - a type's wire id is its position in ENTITY_TYPES;
  - a property's wire id is its position among the client-visible properties, parents first;
  - a client method's wire id is its position among the client methods, parents first.
"""

from xml.sax.saxutils import quoteattr

# Named types, in file order; each may use only the ones before it.
# A type is a name, ("ARRAY", element_name) or ("FIXED_DICT", [(field, type)...], nullable).
ALIASES = [
    ("ENTITY_ID", "UINT32"),
    ("PARAMS_ID", "UINT32"),
    ("TEAM_ID", "INT8"),
    ("FLOAT_LIST", ("ARRAY", "FLOAT32")),
    ("ENTITY_ID_LIST", ("ARRAY", "ENTITY_ID")),
    ("UINT8_LIST", ("ARRAY", "UINT8")),
    # Ships and the recording player
    ("RIBBON_SLOT", ("FIXED_DICT", [("ribbonId", "INT8"), ("count", "UINT16")], False)),
    ("RIBBON_SLOTS", ("ARRAY", "RIBBON_SLOT")),
    ("PRIVATE_VEHICLE_STATE", ("FIXED_DICT", [("ribbons", "RIBBON_SLOTS")], False)),
    ("SKILL_LISTS", ("ARRAY", "UINT8_LIST")),
    ("CREW_MODIFIERS", ("FIXED_DICT", [("paramsId", "PARAMS_ID"), ("isInAdaptation", "UINT8"),
                                       ("learnedSkills", "SKILL_LISTS")], False)),
    ("DAMAGE_ON_SHIP", ("FIXED_DICT", [("vehicleID", "ENTITY_ID"), ("damage", "FLOAT32")], False)),
    ("DAMAGES_ON_SHIP", ("ARRAY", "DAMAGE_ON_SHIP")),
    # Projectiles
    ("SHOT", ("FIXED_DICT", [("pos", "VECTOR3"), ("pitch", "FLOAT32"), ("speed", "FLOAT32"),
                             ("tarPos", "VECTOR3"), ("shotID", "UINT16"), ("gunBarrelID", "UINT16"),
                             ("serverTimeLeft", "FLOAT32"), ("shooterHeight", "FLOAT32"),
                             ("hitDistance", "FLOAT32")], False)),
    ("SHOTS", ("ARRAY", "SHOT")),
    ("SHOTS_PACK", ("FIXED_DICT", [("paramsID", "PARAMS_ID"), ("ownerID", "ENTITY_ID"),
                                   ("salvoID", "INT32"), ("shots", "SHOTS")], False)),
    ("SHOTS_PACKS", ("ARRAY", "SHOTS_PACK")),
    ("TORPEDO_MANEUVER", ("FIXED_DICT", [("targetYaw", "FLOAT32"), ("changeTime", "FLOAT32"),
                                         ("stopTime", "FLOAT32"), ("currentTime", "FLOAT32"),
                                         ("yawSpeed", "FLOAT32"), ("armPos", "VECTOR3"),
                                         ("finalPos", "VECTOR3")], True)),
    ("TORPEDO_ACOUSTIC", ("FIXED_DICT", [("activationTime", "FLOAT32"), ("degradationTime", "FLOAT32"),
                                         ("speedCoef", "FLOAT32"), ("rotationYaw", "FLOAT32"),
                                         ("verticalSpeed", "FLOAT32"), ("targetYaw", "FLOAT32"),
                                         ("targetDepth", "FLOAT32"), ("modificatorsLevel", "UINT8"),
                                         ("isChasingTarget", "UINT8"), ("predictionLost", "UINT8")], True)),
    ("TORPEDO", ("FIXED_DICT", [("pos", "VECTOR3"), ("dir", "VECTOR3"), ("shotID", "UINT16"),
                                ("armed", "UINT8"), ("maneuverDump", "TORPEDO_MANEUVER"),
                                ("acousticDump", "TORPEDO_ACOUSTIC")], False)),
    ("TORPEDOES", ("ARRAY", "TORPEDO")),
    ("TORPEDOES_PACK", ("FIXED_DICT", [("paramsID", "PARAMS_ID"), ("ownerID", "ENTITY_ID"),
                                       ("salvoID", "INT32"), ("skinID", "PARAMS_ID"),
                                       ("torpedoes", "TORPEDOES")], False)),
    ("TORPEDOES_PACKS", ("ARRAY", "TORPEDOES_PACK")),
    ("TERMINAL_BALLISTICS", ("FIXED_DICT", [("position", "VECTOR3"), ("velocity", "VECTOR3"),
                                            ("detonatorActivated", "UINT8"), ("materialAngle", "FLOAT32")],
                             True)),
    # hitType names what the shell hit (HIT_TYPE); shellHitType what it did there (SHELL_HIT_TYPE).
    ("SHOT_KILL", ("FIXED_DICT", [("pos", "VECTOR3"), ("shotID", "UINT16"), ("hitType", "UINT8"),
                                  ("terminalBallisticsInfo", "TERMINAL_BALLISTICS"), ("shellHitType", "UINT8")],
                   False)),
    ("SHOT_KILLS", ("ARRAY", "SHOT_KILL")),
    ("SHOT_KILLS_PACK", ("FIXED_DICT", [("ownerID", "ENTITY_ID"), ("kills", "SHOT_KILLS")], False)),
    ("SHOT_KILLS_PACKS", ("ARRAY", "SHOT_KILLS_PACK")),
    # Vision and hydrophones
    ("MINIMAP_INFO", ("FIXED_DICT", [("vehicleID", "ENTITY_ID"), ("packedData", "UINT32")], False)),
    ("MINIMAP_INFOS", ("ARRAY", "MINIMAP_INFO")),
    ("SURFACE_HYDROPHONE_TARGET", ("FIXED_DICT", [("entityID", "ENTITY_ID"), ("position2D", "VECTOR2"),
                                                  ("zoneID", "UINT8")], False)),
    ("SURFACE_HYDROPHONE_TARGETS", ("ARRAY", "SURFACE_HYDROPHONE_TARGET")),
    ("SUBMARINE_HYDROPHONE_TARGET", ("FIXED_DICT", [("paramsID", "PARAMS_ID"), ("entityID", "ENTITY_ID"),
                                                    ("position", "VECTOR3"), ("yaw", "FLOAT32"),
                                                    ("pitch", "FLOAT32")], False)),
    ("SUBMARINE_HYDROPHONE_TARGETS", ("ARRAY", "SUBMARINE_HYDROPHONE_TARGET")),
    # Battle logic state
    ("CONTROL_POINT_STATE", ("FIXED_DICT", [("position", "VECTOR2"), ("radius", "FLOAT32"),
                                            ("teamId", "TEAM_ID"), ("invaderTeam", "TEAM_ID"),
                                            ("hasInvaders", "UINT8"), ("bothInside", "UINT8"),
                                            ("isEnabled", "UINT8"), ("controlPointType", "UINT8"),
                                            ("progress", "FLOAT_LIST")], False)),
    ("CONTROL_POINT_STATES", ("ARRAY", "CONTROL_POINT_STATE")),
    ("TEAM_SCORE", ("FIXED_DICT", [("score", "INT32")], False)),
    ("TEAM_SCORES", ("ARRAY", "TEAM_SCORE")),
    ("HOLD_MISSION", ("FIXED_DICT", [("reward", "INT32"), ("period", "FLOAT32"), ("cpIndices", "UINT8_LIST")],
                      False)),
    ("HOLD_MISSIONS", ("ARRAY", "HOLD_MISSION")),
    ("MISSIONS_STATE", ("FIXED_DICT", [("teamsScore", "TEAM_SCORES"), ("teamWinScore", "INT32"),
                                       ("hold", "HOLD_MISSIONS")], False)),
    ("LOCAL_WEATHER", ("FIXED_DICT", [("name", "STRING"), ("position", "VECTOR2"), ("radius", "FLOAT32"),
                                      ("paramsId", "PARAMS_ID")], False)),
    ("LOCAL_WEATHERS", ("ARRAY", "LOCAL_WEATHER")),
    ("WEATHER_STATE", ("FIXED_DICT", [("localWeather", "LOCAL_WEATHERS")], False)),
    ("DROP_DATA", ("FIXED_DICT", [("zoneId", "ENTITY_ID"), ("paramsId", "PARAMS_ID")], False)),
    ("DROP_DATAS", ("ARRAY", "DROP_DATA")),
    ("DROP_PICKED", ("FIXED_DICT", [("paramsId", "PARAMS_ID"), ("owners", "ENTITY_ID_LIST")], False)),
    ("DROP_PICKEDS", ("ARRAY", "DROP_PICKED")),
    ("DROP_STATE", ("FIXED_DICT", [("data", "DROP_DATAS"), ("picked", "DROP_PICKEDS")], False)),
    ("BATTLE_LOGIC_STATE", ("FIXED_DICT", [("controlPoints", "CONTROL_POINT_STATES"),
                                           ("missions", "MISSIONS_STATE"), ("weather", "WEATHER_STATE"),
                                           ("drop", "DROP_STATE")], False)),
    ("BATTLE_RESULT", ("FIXED_DICT", [("winnerTeamId", "TEAM_ID"), ("finishReason", "UINT8")], False)),
    # Interactive zones
    ("ZONE_CONTROL_POINT", ("FIXED_DICT", [("index", "UINT8"), ("type", "UINT8")], True)),
    ("ZONE_CAPTURE_LOGIC", ("FIXED_DICT", [("hasInvaders", "UINT8"), ("invaderTeam", "TEAM_ID"),
                                           ("progress", "FLOAT32"), ("bothInside", "UINT8"),
                                           ("isEnabled", "UINT8")], True)),
    ("ZONE_COMPONENTS", ("FIXED_DICT", [("controlPoint", "ZONE_CONTROL_POINT"),
                                        ("captureLogic", "ZONE_CAPTURE_LOGIC")], False)),
]


def prop(name, type_, flags="ALL_CLIENTS"):
    return (name, type_, flags)


def method(name, *args):
    """args: (arg_name, type) pairs."""
    return (name, list(args))


# Definition files; `parent` names a .def that is not listed in entities.xml.
DEFS = {
    "TeamEntity": {
        "parent": None,
        "properties": [prop("teamId", "TEAM_ID")],
        "client": [], "cell": [], "base": [],
    },
    "Avatar": {
        "parent": None,
        "properties": [
            prop("ownShipId", "ENTITY_ID", "OWN_CLIENT"),
            prop("privateVehicleState", "PRIVATE_VEHICLE_STATE", "OWN_CLIENT"),
            prop("accountDBID", "INT64", "SERVER_ONLY"),
            prop("selectedWeapon", "UINT32", "OWN_CLIENT"),
        ],
        "client": [
            method("onArenaStateReceived", ("arenaUniqueId", "UINT64"), ("teamBuildTypeId", "INT8"),
                   ("preBattlesInfo", "PYTHON"), ("playersStates", "PYTHON"), ("botsStates", "PYTHON"),
                   ("observersState", "PYTHON"), ("buildingsInfo", "PYTHON")),
            method("onGameRoomStateChanged", ("playersData", "PYTHON"), ("botsData", "PYTHON"),
                   ("observersData", "PYTHON")),
            method("onNewPlayerSpawnedInBattle", ("playersData", "PYTHON"), ("botsData", "PYTHON"),
                   ("observersData", "PYTHON")),
            method("onChatMessage", ("senderId", "UINT64"), ("channel", "STRING"), ("message", "STRING"),
                   ("extraData", "STRING")),
            method("onRibbon", ("ribbonId", "INT8")),
            method("receiveDamageStat", ("damageStat", "PYTHON")),
            method("receiveVehicleDeath", ("victimId", "ENTITY_ID"), ("killerId", "ENTITY_ID"),
                   ("reason", "UINT32")),
            method("receiveArtilleryShots", ("salvos", "SHOTS_PACKS")),
            method("receiveTorpedoes", ("salvos", "TORPEDOES_PACKS")),
            method("receiveTorpedoDirection", ("ownerID", "ENTITY_ID"), ("shotID", "UINT16"),
                   ("position", "VECTOR3"), ("targetYaw", "FLOAT32"), ("targetDepth", "FLOAT32"),
                   ("speedCoef", "FLOAT32")),
            method("receiveShotKills", ("kills", "SHOT_KILLS_PACKS")),
            method("updateMinimapVisionInfo", ("shipsMinimapDiff", "MINIMAP_INFOS"),
                   ("buildingsMinimapDiff", "MINIMAP_INFOS")),
            method("updateDetectionBySurfaceHydrophone", ("isDetected", "UINT8")),
            method("updateSurfaceHydrophone", ("targets", "SURFACE_HYDROPHONE_TARGETS")),
            method("updateSurfaceHydrophoneBroadcast", ("targets", "SURFACE_HYDROPHONE_TARGETS")),
            method("surfaceHydrophoneRemoveTarget", ("entityID", "ENTITY_ID")),
            method("hideHydrophoneIndicator"),
            method("clearSubmarineHydrophone"),
            method("addSubmarineHydrophoneTargets", ("targets", "SUBMARINE_HYDROPHONE_TARGETS"),
                   ("lifetime", "UINT32")),
            method("receive_addMinimapSquadron", ("planeID", "UINT64"), ("teamId", "UINT32"),
                   ("paramsID", "PARAMS_ID"), ("position", "VECTOR2"), ("isActive", "UINT8")),
            method("receive_updateMinimapSquadron", ("planeID", "UINT64"), ("position", "VECTOR2")),
            method("receive_removeMinimapSquadron", ("planeID", "UINT64")),
            method("receive_wardAdded", ("planeID", "UINT64"), ("position", "VECTOR3"), ("teamId", "TEAM_ID"),
                   ("radius", "FLOAT32"), ("duration", "FLOAT32"), ("ownerId", "ENTITY_ID")),
            method("receive_wardRemoved", ("planeID", "UINT64")),
            method("onBattleEnd", ("winnerTeamId", "TEAM_ID"), ("finishReason", "UINT8")),
            method("receive_CommonCMD", ("command", "STRING")),
            method("onCheckGamePing", ("pingId", "UINT64")),
            # Carried by replays, not interpreted by the decoder.
            method("updateCoolDown", ("cooldowns", "BLOB")),
        ],
        "cell": [method("setAimYaw", ("yaw", "FLOAT32"))],
        "base": [method("leaveArena")],
    },
    "Vehicle": {
        "parent": "TeamEntity",
        "properties": [
            prop("health", "FLOAT32"),
            prop("maxHealth", "FLOAT32"),
            prop("isAlive", "UINT8"),
            prop("burningFlags", "UINT16"),
            prop("visibilityFlags", "UINT32"),
            prop("isInvisible", "UINT8"),
            prop("targetLocalPos", "UINT16"),
            prop("selectedWeapon", "UINT32"),
            prop("buoyancyState", "UINT8"),
            prop("serverSpeedRaw", "UINT16"),
            prop("regenerationHealth", "FLOAT32"),
            prop("highlight", "INT8"),
            prop("crewModifiersCompactParams", "CREW_MODIFIERS"),
            prop("shipConfig", "BLOB"),
            prop("aiTargetId", "ENTITY_ID", "SERVER_ONLY"),
        ],
        "client": [
            method("receiveDamagesOnShip", ("damages", "DAMAGES_ON_SHIP")),
            method("onConsumableUsed", ("consumableUsageParams", "BLOB"), ("workTime", "FLOAT32")),
            method("syncGun", ("weaponType", "UINT8"), ("gunId", "UINT8"), ("yaw", "FLOAT32"),
                   ("pitch", "FLOAT32")),
            method("setAmmoForWeapon", ("weaponType", "UINT8"), ("ammoParamsId", "PARAMS_ID"),
                   ("isReload", "UINT8")),
            method("syncShipCracks", ("cracks", "STRING")),
            method("shootOnClient", ("weaponType", "UINT8"), ("gunBits", "UINT32")),
            method("shootATBAGuns", ("gunBits", "UINT32")),
        ],
        "cell": [], "base": [],
    },
    "BattleLogic": {
        "parent": None,
        "properties": [
            prop("state", "BATTLE_LOGIC_STATE"),
            prop("battleStage", "UINT8"),
            prop("timeLeft", "UINT16"),
            prop("battleResult", "BATTLE_RESULT"),
            prop("battleType", "UINT16"),
        ],
        "client": [], "cell": [], "base": [],
    },
    "Building": {
        "parent": "TeamEntity",
        "properties": [
            prop("isAlive", "UINT8"),
            prop("isHidden", "UINT8"),
            prop("isSuppressed", "UINT8"),
            prop("paramsId", "PARAMS_ID"),
        ],
        "client": [], "cell": [], "base": [],
    },
    "SmokeScreen": {
        "parent": None,
        "properties": [prop("radius", "FLOAT32"), prop("points", ("ARRAY", "VECTOR2"))],
        "client": [], "cell": [], "base": [],
    },
    "InteractiveZone": {
        "parent": "TeamEntity",
        "properties": [
            prop("radius", "FLOAT32"),
            prop("type", "UINT8"),
            prop("name", "STRING"),
            prop("componentsState", "ZONE_COMPONENTS"),
        ],
        "client": [], "cell": [], "base": [],
    },
    "BattleEntity": {
        "parent": "TeamEntity",
        "properties": [],
        "client": [], "cell": [], "base": [],
    },
}

# entities.xml, in wire-id order.
ENTITY_TYPES = ["Avatar", "Vehicle", "BattleLogic", "Building", "SmokeScreen", "InteractiveZone", "BattleEntity"]


def _chain(name):
    """The defs of `name`, parents first."""
    chain = []
    while name is not None:
        chain.append(DEFS[name])
        name = DEFS[name]["parent"]
    return list(reversed(chain))


def type_id(entity):
    return ENTITY_TYPES.index(entity)


def client_properties(entity):
    """(name, type) of the client-visible properties in wire-id order."""
    return [(p[0], p[1]) for d in _chain(entity) for p in d["properties"] if p[2] != "SERVER_ONLY"]


def property_id(entity, name):
    return [p[0] for p in client_properties(entity)].index(name)


def client_methods(entity):
    """(name, [(arg, type)...]) in wire-id order."""
    return [m for d in _chain(entity) for m in d["client"]]


def method_id(entity, name):
    return [m[0] for m in client_methods(entity)].index(name)


def _type_attrs(type_):
    if isinstance(type_, tuple) and type_[0] == "ARRAY":
        return f'type="ARRAY" of={quoteattr(type_[1])}', ""
    if isinstance(type_, tuple) and type_[0] == "FIXED_DICT":
        _, fields, nullable = type_
        attrs = 'type="FIXED_DICT"' + (' nullable="true"' if nullable else "")
        body = "".join(f"    <field name={quoteattr(n)} {_type_attrs(t)[0]}/>\n" for n, t in fields)
        return attrs, body
    return f"type={quoteattr(type_)}", ""


def alias_xml():
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<aliases>"]
    for name, type_ in ALIASES:
        attrs, body = _type_attrs(type_)
        if body:
            lines.append(f"  <alias name={quoteattr(name)} {attrs}>\n{body}  </alias>")
        else:
            lines.append(f"  <alias name={quoteattr(name)} {attrs}/>")
    lines.append("</aliases>\n")
    return "\n".join(lines)


def entities_xml():
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<entities>", "  <ClientServerEntities>"]
    lines += [f"    <entity name={quoteattr(name)}/>" for name in ENTITY_TYPES]
    lines += ["  </ClientServerEntities>", "</entities>\n"]
    return "\n".join(lines)


def def_xml(name):
    d = DEFS[name]
    parent = f" parent={quoteattr(d['parent'])}" if d["parent"] else ""
    lines = ['<?xml version="1.0" encoding="utf-8"?>', f"<entity{parent}>"]
    for pname, ptype, flags in d["properties"]:
        lines.append(f"  <property name={quoteattr(pname)} {_type_attrs(ptype)[0]} flags={quoteattr(flags)}/>")
    for tag, key in (("base-method", "base"), ("cell-method", "cell"), ("client-method", "client")):
        for mname, args in d[key]:
            if not args:
                lines.append(f"  <{tag} name={quoteattr(mname)}/>")
                continue
            lines.append(f"  <{tag} name={quoteattr(mname)}>")
            for aname, atype in args:
                lines.append(f"    <arg name={quoteattr(aname)} {_type_attrs(atype)[0]}/>")
            lines.append(f"  </{tag}>")
    lines.append("</entity>\n")
    return "\n".join(lines)


def write(ctx):
    ctx.add_game_file("scripts/entity_defs/alias.xml", alias_xml().encode())
    ctx.add_game_file("scripts/entities.xml", entities_xml().encode())
    for name in DEFS:
        ctx.add_game_file(f"scripts/entity_defs/{name}.def", def_xml(name).encode())
