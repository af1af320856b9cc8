"""The game's English text catalogue (bin/<build>/res/texts/en/LC_MESSAGES/global.mo): names of the sample
ships, maps, consumables, upgrades, commanders and camouflages under their "IDS_" keys."""

from . import gameparams

SHIP_NAMES = ["Aster", "Briar", "Cinder", "Dune", "Ember", "Fjord", "Gale", "Heron", "Ibis", "Juniper", "Kestrel",
              "Larch", "Marlin", "Nettle", "Osprey", "Quarry", "Rowan", "Sable", "Thistle", "Umber", "Vesper",
              "Willow", "Yarrow", "Zephyr", "Alder", "Bramble", "Cormorant", "Drift", "Egret", "Flint", "Grebe",
              "Hawthorn", "Iris", "Jasper", "Kelp", "Lichen"]

MAP_NAMES = {
    "spaces/10_sample": "Sample Bay",
    "spaces/20_strait": "Narrow Strait",
    "spaces/30_archipelago": "Archipelago",
}

CONSUMABLE_NAMES = {
    "PCY001": "Damage Control Party",
    "PCY009": "Repair Party",
    "PCY016": "Smoke Generator",
    "PCY020": "Hydroacoustic Search",
    "PCY021": "Surveillance Radar",
}

CONSUMABLE_DESCRIPTIONS = {
    "PCY001": "Repairs damaged modules and puts out fires and flooding.",
    "PCY009": "Restores part of the ship's lost hit points.",
    "PCY016": "Lays a smoke screen that hides ships inside it.",
    "PCY020": "Detects ships and torpedoes within a short range, even behind islands.",
    "PCY021": "Detects every ship within its range, whatever lies in between.",
}


CAMOUFLAGE_NAMES = {"PCEM001_Camo": "Sample Pattern", "PCEM002_Camo": "Sample Permanent",
                    "PCEM003_Tile": "Sample Tiles"}


def messages():
    out = {}
    k = 0
    for nation in gameparams.NATIONS:
        for species in gameparams.SHIP_SPECIES:
            for number in range(1, gameparams.SHIPS_PER_SPECIES + 1):
                out["IDS_" + gameparams.ship_index(nation, species, number)] = SHIP_NAMES[k % len(SHIP_NAMES)]
                k += 1
        letter = gameparams.NATION_LETTER[nation]
        for number in (1, 2):
            out[f"IDS_P{letter}W{number:03d}"] = f"{nation} Commander {number}"
    for name, text in MAP_NAMES.items():
        out["IDS_" + name.upper()] = text
    for index, text in CONSUMABLE_NAMES.items():
        out["IDS_" + index] = text
    # The battle details title a consumable by its parameter name, as the game's dock does.
    for index, name, *_ in gameparams.CONSUMABLES:
        key = f"{index}_{name}".upper()
        out["IDS_DOCK_CONSUME_TITLE_" + key] = CONSUMABLE_NAMES[index]
        out["IDS_DOCK_CONSUME_DESCRIPTION_" + key] = CONSUMABLE_DESCRIPTIONS[index]
    for k in range(1, 4):
        out[f"IDS_PCM{k:03d}"] = f"Upgrade {k}"
    # Camouflages as a ship's camouflage list titles them.
    for key, text in CAMOUFLAGE_NAMES.items():
        out["IDS_" + key.upper()] = text
    # The achievement the sample battles earn, under its uiName, as the results title and describe it.
    out["IDS_ACHIEVEMENT_FIRST_BLOOD"] = "First Blood"
    out["IDS_ACHIEVEMENT_DESCRIPTION_FIRST_BLOOD"] = "Destroy the first enemy ship in the battle."
    return out


def write(ctx):
    folder = ctx.build_dir / "res" / "texts" / "en" / "LC_MESSAGES"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "global.mo").write_bytes(gameparams.mo_bytes(messages()))
