"""content/GameParams.data: the game's parameters as one pickle, zlib-compressed and stored back to front.

The tree is shaped like the game's own: a dictionary of parameters keyed by name, each parameter a
class instance whose state is a dictionary, nested type information and upgrade entries as class
instances too, and sub-values (skill tables, modifier sets, shell lists) shared between parameters so
that the pickle's memo references them more than once. Made with Python's own pickle.

Ids, indexes and names are fixed so that other steps (replays) can refer to them: see SHIP_SPECIES,
ship_index() and the *_ID constants.
"""

import pickle
import struct
import sys
import types
import zlib

# The class the game's parameter objects are instances of. It lives in a module of its own name so
# that the pickle refers to it the way the game file does; nothing about it is needed to read it.
_MODULE = types.ModuleType("GameParams")


class GPData:
    def __init__(self, **attrs):
        self.__dict__.update(attrs)


GPData.__module__ = "GameParams"
_MODULE.GPData = GPData
sys.modules.setdefault("GameParams", _MODULE)

PROTOCOL = 2
NATIONS = ["USA", "Japan", "Germany"]
SHIP_SPECIES = ["Destroyer", "Cruiser", "Battleship", "AirCarrier", "Submarine", "Auxiliary"]
SPECIES_LETTER = {"Destroyer": "D", "Cruiser": "C", "Battleship": "B", "AirCarrier": "A",
                  "Submarine": "S", "Auxiliary": "X"}
NATION_LETTER = {"USA": "A", "Japan": "J", "Germany": "G"}
SHIPS_PER_SPECIES = 2
# Ships per nation and species of the large file that measures how loading grows (3 x 6 x 112 = 2,016).
LARGE_SHIPS_PER_SPECIES = 112
# Burn nodes of every hull; assets.bin gives each hull model as many EP_Fire_ nodes.
FIRE_SECTIONS = 3

SHIP_ID_BASE = 4_180_000_000
SHELL_ID_BASE = 4_280_000_000
CREW_ID_BASE = 4_290_000_000
ABILITY_ID_BASE = 4_260_000_000
MODERNIZATION_ID_BASE = 4_250_000_000
OTHER_ID_BASE = 4_240_000_000
UNIT_ID_BASE = 4_230_000_000
# The module parameters every ship configuration carries: its second hull and its artillery.
SHIP_UNITS = [("Hull_B", "_Hull", "Hull"), ("Artillery", "_Artillery", "Artillery")]

CONSUMABLES = [
    # index, name, category, consumableType, reload, work, extra numbers
    ("PCY001", "CrashCrew", "RepairPartyPremium", "crashCrew", 80.0, 5.0, {}),
    ("PCY009", "RegenCrew", "RegenPremium", "regenCrew", 120.0, 28.0, {"regenerationHPSpeed": 0.005}),
    ("PCY016", "SmokeGenerator", "SmokePremium", "smokeGenerator", 160.0, 20.0, {"radius": 450.0}),
    ("PCY020", "SonarSearch", "SonarPremium", "sonar", 120.0, 100.0,
     {"distShip": 5500.0, "distTorpedo": 3500.0}),
    ("PCY021", "RLSSearch", "RadarPremium", "rls", 180.0, 25.0, {"distShip": 9000.0}),
]


def ship_ability_ids(ship_id):
    """The parameter ids of the consumables in a ship's three slots, in slot order, as its ShipAbilities list
    them (the ship's number is the last digit of its id): every ship carries the Damage Control Party first,
    as the game's ships do, and two of the others after it."""
    number = ship_id % 10
    return [ABILITY_ID_BASE] + [ABILITY_ID_BASE + 1 + (number + k) % (len(CONSUMABLES) - 1) for k in range(2)]


def ship_index(nation, species, number):
    return f"P{NATION_LETTER[nation]}S{SPECIES_LETTER[species]}{number:03d}"


def unit_id(ship_id, k):
    """The parameter id of the ship's k-th module of SHIP_UNITS."""
    return UNIT_ID_BASE + (ship_id - SHIP_ID_BASE) * len(SHIP_UNITS) + k


# The turret models the mounts name (written by the ship_models step); cruisers and battleships carry the
# larger main turret.
TURRET_DIR = "content/gameplay/common/turret"
TURRET_MODELS = {name: f"{TURRET_DIR}/{name}/{name}.model"
                 for name in ("AGM001", "AGM002", "AGS001", "AGA001", "AGT001")}


def main_turret(species):
    return "AGM002" if species in ("Cruiser", "Battleship") else "AGM001"


# Hull armor thicknesses in mm by collision material id and layer, for the plates of the ship_models step's
# armor models; the barbette (97) sits in the turret's armor model but only the hull lists it.
HULL_ARMOR = {
    "Destroyer": {(61, 0): 19, (61, 1): 13, (64, 0): 13, (46, 0): 16, (91, 0): 16, (49, 0): 13, (94, 0): 13,
                  (248, 0): 16, (89, 0): 10, (62, 0): 13, (97, 0): 25},
    "Cruiser": {(61, 0): 127, (61, 1): 25, (64, 0): 50, (46, 0): 25, (91, 0): 25, (49, 0): 19, (94, 0): 19,
                (248, 0): 102, (89, 0): 13, (62, 0): 16, (97, 0): 152},
    "Battleship": {(61, 0): 330, (61, 1): 32, (64, 0): 120, (46, 0): 32, (91, 0): 32, (49, 0): 32, (94, 0): 32,
                   (248, 0): 280, (89, 0): 19, (62, 0): 38, (97, 0): 406, (101, 0): 19},
    "AirCarrier": {(61, 0): 127, (61, 1): 16, (64, 0): 38, (46, 0): 19, (91, 0): 19, (49, 0): 25, (94, 0): 25,
                   (248, 0): 76, (89, 0): 13, (62, 0): 16, (97, 0): 25},
    "Submarine": {(61, 0): 16, (61, 1): 16, (64, 0): 16, (46, 0): 16, (91, 0): 16, (49, 0): 16, (94, 0): 16,
                  (248, 0): 16, (89, 0): 16, (62, 0): 16, (97, 0): 16},
    "Auxiliary": {(61, 0): 25, (61, 1): 13, (64, 0): 19, (46, 0): 13, (91, 0): 13, (49, 0): 13, (94, 0): 13,
                  (248, 0): 19, (89, 0): 10, (62, 0): 13, (97, 0): 19},
}
# A turret's own plates (side, top, front); its barbette falls back to the hull's thickness.
TURRET_ARMOR = {(32, 0): 76.0, (33, 0): 50.0, (34, 0): 165.0}


def armor_key(material, layer):
    """The key of a thickness in an armor dictionary: the material id in the low 16 bits, the layer above."""
    return str(material | layer << 16)


def hull_model_path(nation, index):
    """The hull's .model file in assets.bin, as the hull upgrades name it."""
    return f"content/gameplay/{nation.lower()}/ship/{index}/{index}.model"


def all_ships():
    """(nation, species, number) of every ship, in the order the parameters are made."""
    return [(nation, species, number) for nation in NATIONS for species in SHIP_SPECIES
            for number in range(1, SHIPS_PER_SPECIES + 1)]


def modifiers(rng, names):
    out = {}
    for name in names:
        if rng.random() < 0.5:
            out[name] = round(rng.uniform(0.8, 1.2), 3)
        else:
            out[name] = {"AirCarrier": 1.0, "Auxiliary": 1.0, "Battleship": round(rng.uniform(0.8, 1.2), 3),
                         "Cruiser": round(rng.uniform(0.8, 1.2), 3), "Destroyer": round(rng.uniform(0.8, 1.2), 3),
                         "Submarine": 1.0}
    return out


def typeinfo(kind, nation, species):
    return GPData(nation=nation, species=species, type=kind)


def shells(rng, nation):
    """Main-battery, secondary and torpedo ammunition of one nation, keyed by parameter name."""
    out = {}
    n = NATIONS.index(nation)
    for k, (ammo, caliber, mass, speed) in enumerate([("HE", 0.127, 24.5, 792.0), ("AP", 0.203, 118.0, 762.0),
                                                       ("AP", 0.406, 1225.0, 701.0), ("CS", 0.152, 59.0, 812.0)]):
        index = f"P{NATION_LETTER[nation]}PA{k + 1:03d}"
        name = f"{index}_{ammo}_{int(caliber * 1000)}mm"
        out[name] = GPData(
            typeinfo=typeinfo("Projectile", nation, "Artillery"), id=SHELL_ID_BASE + n * 100 + k, index=index,
            name=name, ammoType=ammo, bulletDiametr=caliber, bulletMass=mass, bulletSpeed=speed,
            bulletKrupp=2400.0 + 100 * k, bulletAirDrag=0.3, bulletCap=ammo == "AP",
            bulletCapNormalizeMaxAngle=8.0 if ammo == "AP" else 68.0, bulletDetonator=0.033,
            bulletDetonatorThreshold=caliber * 1000 / 6, bulletRicochetAt=45.0, bulletAlwaysRicochetAt=60.0,
            alphaPiercingHE=caliber * 1000 / 6 if ammo == "HE" else 0.0, alphaDamage=round(rng.uniform(1500, 9000)),
            burnProb=0.08 if ammo == "HE" else 0.0, timeFactor=2.61, maxDist=round(rng.uniform(9000, 22000)),
            visibilityFactor=0.0)
    index = f"P{NATION_LETTER[nation]}PT001"
    name = f"{index}_Torpedo"
    out[name] = GPData(
        typeinfo=typeinfo("Projectile", nation, "Torpedo"), id=SHELL_ID_BASE + n * 100 + 50, index=index, name=name,
        ammoType="torpedo", speed=62.0, maxDist=300.0, damage=14400.0, torpedoType=0, alphaDamage=14400.0,
        uwCritical=0.5, visibilityFactor=1.3, distanceOfDamage=[[0.0, 1.0], [4.0, 0.5]],
        ignoreClasses=["Submarine"])
    return out


def ship_id(nation, species, number):
    """The sample's ids hold the ship's number in their last digit; ships past the ninth of a kind (the large
    file only) take ids above every sample ship's so that none collide."""
    n, s = NATIONS.index(nation), SHIP_SPECIES.index(species)
    if number < 10:
        return SHIP_ID_BASE + n * 1000 + s * 10 + number
    return SHIP_ID_BASE + 10_000 + (n * len(SHIP_SPECIES) + s) * 1000 + number


def ship(rng, nation, species, number, shell_names, abilities):
    index = ship_index(nation, species, number)
    name = f"{index}_Sample_{species}_{number}"
    tier = 4 + number * 2 if number < 4 else 1 + number % 11
    main_ammo = [s for s in shell_names if s[2:4] == "PA" and ("_HE_" in s or "_AP_" in s)][:2]
    secondary_ammo = [s for s in shell_names if "_HE_" in s][:1]
    torpedo_ammo = [s for s in shell_names if s.endswith("_Torpedo")]
    armor = {str(65536 * k + 1): float(rng.choice([13, 19, 25, 32])) for k in range(1, 5)}
    armor[2] = 50.0  # an integer key, as some game dicts have
    armor.update({armor_key(*k): float(v) for k, v in HULL_ARMOR[species].items()})

    def mount(model, ammo, species_name, **extra):
        d = {"model": model, "ammoList": ammo, "typeinfo": {"species": species_name},
             "shotDelay": round(rng.uniform(3, 30), 1), "rotationSpeed": [6.0, 6.0], "numBarrels": 2.0,
             "barrelDiameter": 0.127, "pitchDeadZones": [[0.0, 10.0, -5.0, 30.0]], "miscFilter": ["misc_a"],
             "customMiscs": {"MISC": ["cm_1", "cm_2"], "battle": ["Rangefinder"]},
             "armor": {"65537": 19.0, **{armor_key(*k): v for k, v in TURRET_ARMOR.items()}}}
        d.update(extra)
        return d

    hull_b = {"model": hull_model_path(nation, index),
              "health": float(10000 + 3000 * tier), "maxSpeed": round(rng.uniform(28, 40), 1),
              "speedCoef": 0.0, "turningRadius": 600.0, "rudderTime": 8.0,
              "visibilityFactor": round(rng.uniform(5.5, 17), 2), "visibilityFactorByPlane": round(rng.uniform(3, 12), 2),
              "visibilityCoefFire": 2.0, "visibilityCoefGK": 3.0, "draft": 5.2, "dockYOffset": 0.5,
              "armor": armor, "burnNodes": [[0.1, 0.003, 60.0] for _ in range(FIRE_SECTIONS)],
              "floodNodes": [[0.2, 0.00667, 40.0]],
              "Bow": {"hlType": "Bow", "maxHP": 5000.0, "regeneratedHPPart": 0.5, "thickness": 19.0,
                      "splashBoxes": ["SB_bow"]},
              "Citadel": {"hlType": "Cit", "maxHP": 20000.0, "regeneratedHPPart": 0.1, "thickness": 25.0,
                          "splashBoxes": ("SB_cit",)}}
    if species == "Submarine":
        hull_b["SubmarineBattery"] = {"capacity": 100.0, "regenRate": 0.5}
        hull_b["visibilityFactorsBySubmarine"] = {"PERISCOPE": 4.5}
    entries = {
        "A_Hull": dict(hull_b, visibilityFactor=hull_b["visibilityFactor"] + 0.5),
        "B_Hull": hull_b,
        # The bow turret may depress its guns 8 degrees: its barrels are pitched in the assembled model.
        "A_Artillery": {"maxDist": float(rng.randint(9, 20) * 1000),
                        "HP_AGM_1": mount(TURRET_MODELS[main_turret(species)], main_ammo, "Main",
                                          pitchDeadZones=[[-180.0, -30.0, 2.0, 90.0], [-30.0, 30.0, 8.0, 90.0]]),
                        "HP_AGM_2": mount(TURRET_MODELS[main_turret(species)], main_ammo, "Main")},
        "A_ATBA": {"maxDist": 5000.0,
                   "HP_AGS_10": mount(TURRET_MODELS["AGS001"], secondary_ammo, "Secondary"),
                   "HP_AGS_2": mount(TURRET_MODELS["AGS001"], secondary_ammo, "Secondary"),
                   "HP_AGS_1": mount(TURRET_MODELS["AGS001"], secondary_ammo, "Secondary")},
        # The second gun sits on the bow turret's own HP_AGA_2 node.
        "A_AirDefense": {"HP_AGA_1": {"model": TURRET_MODELS["AGA001"], "typeinfo": {"species": "AAircraft"}},
                         "HP_AGM_1_HP_AGA_2": {"model": TURRET_MODELS["AGA001"],
                                               "typeinfo": {"species": "AAircraft"}}},
        "A_Engine": {"speedCoef": 0.05},
        "A_FireControl": {"maxDistCoef": 1.1},
        "A_Torpedoes": {"HP_AGT_1": mount(TURRET_MODELS["AGT001"], torpedo_ammo, "Torpedo")},
        "InnateSkill": {"Adrenaline": {"skillType": "InnateAdrenaline",
                                       "healthModifiers": [[0.5, "InnateMods"], [0.25, "InnateMods"]]}},
        "InnateMods": {"GMShotDelay": 0.95},
    }
    upgrades = {
        f"{index}_Hull_A": GPData(ucType="_Hull", prev="", components={
            "hull": ["A_Hull"], "artillery": ["A_Artillery"], "atba": ["A_ATBA"], "airDefense": ["A_AirDefense"],
            "torpedoes": ["A_Torpedoes"] if torpedo_ammo and species in ("Destroyer", "Cruiser") else [],
            "innateSkills": ["InnateSkill"] if species == "Battleship" else []}),
        f"{index}_Hull_B": GPData(ucType="_Hull", prev=f"{index}_Hull_A", components={
            "hull": ["B_Hull"], "artillery": ["A_Artillery"], "atba": ["A_ATBA"], "airDefense": ["A_AirDefense"]}),
        f"{index}_Engine": GPData(ucType="_Engine", prev="", components={"engine": ["A_Engine"]}),
        f"{index}_Artillery": GPData(ucType="_Artillery", prev="", components={"artillery": ["A_Artillery"]}),
        f"{index}_Suo": GPData(ucType="_Suo", prev="", components={"fireControl": ["A_FireControl"]}),
    }
    if species in ("Destroyer", "Cruiser"):
        upgrades[f"{index}_Torpedoes"] = GPData(ucType="_Torpedoes", prev="",
                                                components={"torpedoes": ["A_Torpedoes"]})
    slots = {f"AbilitySlot{k}": {"slot": k, "abils": [[abilities[k][0], abilities[k][1]]]}
             for k in range(min(3, len(abilities)))}
    cameras = {"Default": {"InnerTrajectory": {"posCenter": [[0.0, 5.0, -20.0], [0.0, 8.0, 30.0]],
                                               "semiAxisH": [40.0, 60.0], "semiAxisV": [10.0, 15.0],
                                               "ignoreHeightMultiplier": False},
                           "OuterTrajectory": {"posCenter": [[0.0, 10.0, -40.0], [0.0, 12.0, 50.0]],
                                               "semiAxisH": [80.0, 90.0], "semiAxisV": [20.0, 25.0],
                                               "ignoreHeightMultiplier": 1},
                           "tags": "default"}}
    return name, GPData(
        typeinfo=typeinfo("Ship", nation, species), id=ship_id(nation, species, number), index=index, name=name, level=tier, group="upgradeable",
        ShipAbilities=slots, ShipUpgradeInfo=GPData(**upgrades), permoflages=[f"PCEM{number:03d}_Camo"],
        Cameras=cameras, **entries)


def crew(nation, number, skill_table):
    index = f"P{NATION_LETTER[nation]}W{number:03d}"
    name = f"{index}_Commander"
    return name, GPData(
        typeinfo=typeinfo("Crew", nation, None), id=CREW_ID_BASE + NATIONS.index(nation) * 10 + number,
        index=index, name=name, moneyTrainingLevel=number,
        CrewPersonality={"ships": {"groups": [], "nation": [nation], "peculiarity": ["default"], "ships": []},
                         "canResetSkillsForFree": False, "costCR": 0, "costELXP": 0, "costGold": 0, "costXP": 0,
                         "hasRank": True, "isPerson": number == 1, "personName": f"Commander {number}",
                         "peculiarity": "default", "permissions": 3, "tags": ["sample"]},
        Skills=skill_table)


def skill_table(rng):
    """One table of crew skills; every crew shares it, as the game's crews share theirs."""
    return {
        "AirSupremacy": {"tier": {"AirCarrier": 1, "Auxiliary": 0, "Battleship": 0, "Cruiser": 0, "Destroyer": 0,
                                  "Submarine": 0}, "canBeLearned": True, "isEpic": False, "skillType": 1,
                         "uiTreatAsTrigger": False, "modifiers": {"planeSpawnTime": 0.9}},
        "ConsumablesReload": {"tier": 1, "canBeLearned": True, "isEpic": False, "skillType": 2,
                              "uiTreatAsTrigger": False, "ConsumableReloadTime": 0.9},
        "DetectionAlert": {"tier": 1, "canBeLearned": True, "isEpic": False, "skillType": 3,
                           "uiTreatAsTrigger": False, "modifiers": {}},
        "Adrenaline": {"tier": 3, "canBeLearned": True, "isEpic": True, "skillType": 4, "uiTreatAsTrigger": True,
                       "modifiers": modifiers(rng, ["GMShotDelay"]),
                       "LogicTrigger": {"triggerType": "HealthLost", "triggerDescIds": "IDS_TRIGGER_HEALTH",
                                        "duration": 10.0, "burnCount": 2, "floodCount": 1,
                                        "heatInterpolator": [[0.0, 0.0], [1.0, 1.0]],
                                        "coolingInterpolator": [[0.0, 1.0], [1.0, 0.0]],
                                        "countToModifier": {"1": "ModsOne", "2": "ModsTwo"},
                                        "ModsOne": {"GMShotDelay": 0.95}, "ModsTwo": {"GMShotDelay": 0.9},
                                        "modifiers": {"GMRotationSpeed": 1.1}}},
    }


def ability(index, name, category, consumable_type, reload, work, extra, number):
    logic = dict(extra)
    logic["modifiers"] = {"speedBoost": 1.08} if consumable_type == "smokeGenerator" else {}
    return name, GPData(
        typeinfo=typeinfo("Ability", "Common", None), id=ABILITY_ID_BASE + number, index=index,
        name=name, canBuy=True, costCR=0 if number else 30000, costGold=0, freeOfCharge=False,
        **{category: {"numConsumables": 2 + number % 2, "reloadTime": reload, "workTime": work,
                      "preparationTime": 0.0, "consumableType": consumable_type, "group": "default",
                      "iconIDs": consumable_type, "SpecialSoundID": None, "logic": logic},
           f"{category}Alt": {"numConsumables": -1, "reloadTime": int(reload * 0.9), "workTime": work,
                              "consumableType": consumable_type, "logic": logic}})


def game_params(rng, ships_per_species=SHIPS_PER_SPECIES):
    params = {}
    shared_skills = skill_table(rng)
    shared_mods = modifiers(rng, ["GMShotDelay", "GMRotationSpeed"])
    ability_refs = []
    for k, (index, short, category, ctype, reload, work, extra) in enumerate(CONSUMABLES):
        name = f"{index}_{short}"
        params[name] = ability(index, name, category, ctype, reload, work, extra, k)[1]
        ability_refs.append((name, category))
    for nation in NATIONS:
        shell_set = shells(rng, nation)
        params.update(shell_set)
        for species in SHIP_SPECIES:
            for number in range(1, ships_per_species + 1):
                abilities = [ability_refs[i - ABILITY_ID_BASE] for i in ship_ability_ids(number)]
                name, value = ship(rng, nation, species, number, sorted(shell_set), abilities)
                params[name] = value
                for k, (upgrade, uc_type, unit_species) in enumerate(SHIP_UNITS):
                    unit = f"{value.index}_{upgrade}"
                    params[unit] = GPData(typeinfo=typeinfo("Unit", nation, unit_species), id=unit_id(value.id, k),
                                          index=unit, name=unit, ucType=uc_type)
        for number in (1, 2):
            name, value = crew(nation, number, shared_skills)
            params[name] = value
    for k in range(1, 4):
        index = f"PCM{k:03d}"
        name = f"{index}_Upgrade_{k}"
        params[name] = GPData(
            typeinfo=typeinfo("Modernization", "", "Modernization"), id=MODERNIZATION_ID_BASE + k, index=index,
            name=name, modifiers=shared_mods, slot=k - 1, shiplevel=[5, 6, 7, 8], shiptype=["Cruiser", "Destroyer"],
            nation=[], group=[], ships=[], excludes=[])
    other = [
        ("PCEM001_Camo", "Exterior", "Camouflage", dict(camouflage="camo_1", title="", modifiers=shared_mods,
                                                        isTileflage=False, hidden=False)),
        ("PCEF001_Flag", "Exterior", "Flags", dict(modifiers={"burnChanceFactorBig": 0.95})),
        ("PCH001_Achievement", "Achievement", None, dict(group=False, onePerBattle=True, uiType="battle",
                                                         uiName="FIRST_BLOOD")),
        ("PAUA001_Fighter", "Aircraft", "Fighter", dict(planeSubtype=["consumable"], bombName="")),
        ("PAUA002_Bomber", "Aircraft", "Bomber", dict(planeSubtype=["airsupport"], bombName="PAPA001_HE_127mm")),
        ("PBXX001_Fort", "Building", "CoastalArtillery", dict(level=5, hull={"health": 12000.0})),
        ("PAUU001_Unit", "Unit", "Fire control", dict(ucType="_Suo")),
        ("PDD001_Drop", "Drop", "Drop", dict(markerNameActive="drop_on", markerNameInactive="drop_off", sorting=3)),
        # A parameter the game has but whose layout broke: its extraction fails and it is left out.
        ("PBXX002_Broken", "Building", "CoastalArtillery", dict(hull={"health": 1.0})),
        # Camouflages of camouflages.xml: the second ship of each kind owns sample_perm, every ship may wear
        # the tiled sample_tile.
        ("PCEM002_Camo", "Exterior", "Permoflage", dict(camouflage="sample_perm", title="", modifiers={},
                                                        isTileflage=False, hidden=False)),
        ("PCEM003_Tile", "Exterior", "MSkin", dict(camouflage="sample_tile", title="", modifiers={},
                                                   isTileflage=True, hidden=False)),
    ]
    for k, (name, kind, species, attrs) in enumerate(other):
        index = name.split("_")[0]
        params[name] = GPData(typeinfo=typeinfo(kind, "Common", species), id=OTHER_ID_BASE + k, index=index,
                              name=name, **attrs)
    return params


def game_params_bytes(rng, protocol=PROTOCOL, ships_per_species=SHIPS_PER_SPECIES):
    """The file's bytes: the pickle of the parameter dictionary, zlib-compressed, reversed."""
    data = pickle.dumps(game_params(rng, ships_per_species), protocol=protocol)
    return zlib.compress(data, 6)[::-1]


def mo_bytes(messages):
    """A gettext .mo catalogue (little-endian, no hash table) of msgid -> msgstr."""
    items = sorted((k.encode(), v.encode()) for k, v in messages.items())
    count = len(items)
    header = 28
    ids_at = header
    strs_at = ids_at + 8 * count
    data_at = strs_at + 8 * count
    ids, strs, blob = [], [], b""
    for key, _ in items:
        ids.append((len(key), data_at + len(blob)))
        blob += key + b"\0"
    for _, value in items:
        strs.append((len(value), data_at + len(blob)))
        blob += value + b"\0"
    out = struct.pack("<7I", 0x950412DE, 0, count, ids_at, strs_at, 0, 0)
    for length, offset in ids + strs:
        out += struct.pack("<2I", length, offset)
    return out + blob


def write_large(path, seed):
    """A GameParams.data of LARGE_SHIPS_PER_SPECIES ships per kind on its own, for measuring how loading
    grows with the game's size."""
    import random

    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(game_params_bytes(random.Random(seed), ships_per_species=LARGE_SHIPS_PER_SPECIES))


def write(ctx):
    ctx.add_game_file("content/GameParams.data", game_params_bytes(ctx.rng))
