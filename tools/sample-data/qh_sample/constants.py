"""Battle constants: gui/data/constants/{battle,ships,weapons,common,channel}.xml.

Each file is <constants> holding <section name="..."> elements of <entry id="N" name="..."/>
(docs/formats/constants.md). The tables follow the game build the sample stands for; a few names
(a stage and a hit kind the program does not know) show that unknown names are kept or skipped.
"""

from xml.sax.saxutils import quoteattr


def _numbered(names, start=0):
    return [(i + start, n) for i, n in enumerate(names)]


FINISH_TYPE = _numbered(["UNKNOWN", "EXTERMINATION", "BASE_CAPTURED", "TIMEOUT", "FAILURE", "TECHNICAL", "SCORE",
                         "SCORE_ON_TIMEOUT", "PVE_SUCCESS", "PVE_FAILED", "SCORE_ZERO", "SCORE_EXCESS"])
# The game numbers its stages apart from the program's codes; PREPARATION is not a stage the program knows.
BATTLE_STAGES = [(0, "BATTLE"), (1, "WAITING"), (2, "FINISHING"), (3, "ENDED"), (4, "RESULTS"), (5, "PREPARATION")]
CONTROL_POINT_TYPE = _numbered(["Control", "Base", "MegaBase", "BuildingCP", "BaseWithPoints", "EpicenterCP"], 1)
INTERACTIVE_ZONE_TYPE = _numbered(["noType", "resourceZone", "convoyZone", "repairZone", "felZone", "weatherZone",
                                   "dropZone", "consumableZone", "coloredByRelation", "controlPoint", "rescue_zone",
                                   "orbital_strike_zone"])
GAME_MODE = _numbered(["INVALID", "TEST", "STANDART", "SINGLEBASE", "DOMINATION", "TUTORIAL", "MEGABASE", "FORTS",
                       "STANDARD_DOMINATION", "EPICENTER", "ASSAULT_DEFENSE", "PVE", "ARMS_RACE", "EPICENTER_RING",
                       "ANTI_STANDARD", "ATTACK_DEFENSE", "TORPEDO_BEAT", "TEAM_BATTLE_ROYALE", "ESCAPE_TO_PORTAL",
                       "DOMINATION_ASYMM", "KEY_BATTLE", "PORTAL_2021", "TEAM_BATTLE_ROYALE_2021", "CONVOY_EVENT",
                       "CONVOY_AIRSHIP", "TWO_TEAMS_BATTLE_ROYALE", "PINATA_EVENT", "RESPAWNS",
                       "RESPAWNS_SECTORS"])

DEATH_REASON = _numbered(["NONE", "ARTILLERY", "ATBA", "TORPEDO", "BOMB", "TBOMB", "BURNING", "RAM", "TERRAIN",
                          "FLOOD", "SEA_MINE", "DBOMB", "ROCKET", "DETONATE", "SKIP_BOMB", "ADBOMB", "MISSILE",
                          "ACID"])
WEAPON_TYPE = _numbered(["ARTILLERY", "ATBA", "TORPEDO", "AIRPLANES", "PINGER"])
DEPTH_STATE = _numbered(["INVALID_STATE", "SURFACE", "PERISCOPE", "WORKING", "DEEP_WATER", "INVULNERABLE"])

HIT_TYPE = _numbered(["NO_HIT", "HIT_WATER", "HIT_GROUND", "HIT_ENTITY", "HIT_ENTITY_BB", "HIT_WAVE", "HIT_SHIELD"])
SHELL_HIT_TYPE = _numbered(["SHELL_HIT_TYPE_NORMAL", "SHELL_HIT_TYPE_RICOCHET", "SHELL_HIT_TYPE_MAJORHIT",
                             "SHELL_HIT_TYPE_NOPENETRATION", "SHELL_HIT_TYPE_OVERPENETRATION", "SHELL_HIT_TYPE_NONE",
                             "SHELL_HIT_TYPE_EXIT_OVERPENETRATION", "SHELL_HIT_TYPE_UNDERWATER"])
DAMAGE_STAT_WEAPON = _numbered(
    "DEFAULT MAIN_AP MAIN_HE ATBA_AP ATBA_HE MAIN_AI_AP MAIN_AI_HE TORPEDO ANTIAIR SCOUT BOMBER_AP BOMBER_HE TBOMBER "
    "FIGHTER SFIGHTER TURRET SPOT BURN RAM TERRAIN FLOOD MIRROR RADAR XRAY CONS_SPOT SEA_MINE FEL DBOMB ROCKET_HE "
    "AA_NEAR AA_MEDIUM AA_FAR MAIN_CS ATBA_CS PORTAL TORPEDO_ACC TORPEDO_MAG PING PING_SLOW PING_FAST "
    "TORPEDO_ACC_OFF ROCKET_AP SKIP_HE SKIP_AP ACID SECTOR_WAVE MATCH TIMER CHARGE_LASER PULSE_LASER AXIS_LASER "
    "BOMBER_AP_ASUP BOMBER_HE_ASUP TBOMBER_ASUP ROCKET_HE_ASUP ROCKET_AP_ASUP SKIP_HE_ASUP SKIP_AP_ASUP DBOMB_ASUP "
    "TORPEDO_DEEP TORPEDO_ALTER AIR_SUPPORT BOMBER_AP_ALTER BOMBER_HE_ALTER TBOMBER_ALTER ROCKET_HE_ALTER "
    "ROCKET_AP_ALTER SKIP_HE_ALTER SKIP_AP_ALTER DBOMB_ALTER RECON BOMBER_AP_TC BOMBER_HE_TC TBOMBER_TC "
    "ROCKET_HE_TC ROCKET_AP_TC SKIP_HE_TC SKIP_AP_TC DBOMB_TC PHASER_LASER EVENT_1 EVENT_2 TORPEDO_PHOTON MISSILE "
    "ANTI_MISSILE".split())
DAMAGE_STAT_CATEGORY = _numbered(["ENEMY", "ALLY", "SPOT", "AGRO"])

# The consumable numbering of the game's newest versions (id 7 is unassigned).
CONSUMABLE_TYPE = [(i, n) for i, n in enumerate(
    "crashCrew scout airDefenseDisp speedBoosters artilleryBoosters hangarBoosters smokeGenerator - regenCrew "
    "fighter sonar torpedoReloader rls trigger1 trigger2 trigger3 trigger4 trigger5 trigger6 invulnerable "
    "healForsage activeManeuvering callFighters regenerateHealth subsOxygenRegen subsWaveGunBoost subsFourthState "
    "depthCharges trigger7 trigger8 trigger9 buff buffsShift circleWave goDeep weaponReloadBooster hydrophone "
    "fastRudders subsEnergyFreeze groupAuraBuff affectedBuffAura invisibilityExtraBuffConsumable submarineLocator "
    "planeSmokeGenerator planeMinefield minefield tacticalTrigger1 tacticalTrigger2 tacticalTrigger3 "
    "tacticalTrigger4 tacticalTrigger5 tacticalTrigger6 reconnaissanceSquad smokePlane tacticalBuff planeTrigger1 "
    "planeTrigger2 planeTrigger3 planeBuff planeTacticalFighters Any All Special".split()) if n != "-"]

CHAT_CHANNEL = _numbered(["battle_common", "battle_team", "battle_division"])

FILES = {
    "battle": [("FINISH_TYPE", FINISH_TYPE), ("BATTLE_STAGES", BATTLE_STAGES),
               ("CONTROL_POINT_TYPE", CONTROL_POINT_TYPE), ("INTERACTIVE_ZONE_TYPE", INTERACTIVE_ZONE_TYPE),
               ("GAME_MODE", GAME_MODE)],
    "ships": [("DEATH_REASON", DEATH_REASON), ("WEAPON_TYPE", WEAPON_TYPE), ("DEPTH_STATE", DEPTH_STATE)],
    "weapons": [("HIT_TYPE", HIT_TYPE), ("SHELL_HIT_TYPE", SHELL_HIT_TYPE),
                ("DAMAGE_STAT_WEAPON", DAMAGE_STAT_WEAPON), ("DAMAGE_STAT_CATEGORY", DAMAGE_STAT_CATEGORY)],
    "common": [("CONSUMABLE_TYPE", CONSUMABLE_TYPE)],
    "channel": [("CHAT_CHANNEL", CHAT_CHANNEL)],
}


def constants_xml(sections):
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<constants>"]
    for name, entries in sections:
        lines.append(f"  <section name={quoteattr(name)}>")
        lines += [f"    <entry id=\"{i}\" name={quoteattr(n)}/>" for i, n in entries]
        lines.append("  </section>")
    lines.append("</constants>\n")
    return "\n".join(lines)


def write(ctx):
    for stem, sections in FILES.items():
        ctx.add_game_file(f"gui/data/constants/{stem}.xml", constants_xml(sections).encode())
