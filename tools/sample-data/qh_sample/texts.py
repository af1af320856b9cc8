"""The game's text catalogues (bin/<build>/res/texts/<lang>/LC_MESSAGES/global.mo): names of the sample
ships, maps, consumables, upgrades, commanders, camouflages, ship classes, nations and the achievement under
their "IDS_" keys, in English and, as a game installation ships them, in a few other languages. Ship and
commander names stay as they are in every language."""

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

# The class names, under "IDS_" and the species' game name.
CLASS_NAMES = {"Destroyer": "Destroyer", "Cruiser": "Cruiser", "Battleship": "Battleship",
               "AirCarrier": "Aircraft Carrier", "Submarine": "Submarine", "Auxiliary": "Auxiliary"}

# The other languages, by the English text: what a translated installation shows in its place. The Japanese
# names keep to characters the interface's own texts use, which are the ones its font atlas holds.
TRANSLATIONS = {
    "de": {
        "Sample Bay": "Musterbucht", "Narrow Strait": "Schmale Meerenge", "Archipelago": "Archipel",
        "Damage Control Party": "Schadensbegrenzungstrupp", "Repair Party": "Reparaturtrupp",
        "Smoke Generator": "Nebelerzeuger", "Hydroacoustic Search": "Hydroakustische Suche",
        "Surveillance Radar": "Überwachungsradar",
        "Repairs damaged modules and puts out fires and flooding.":
            "Repariert beschädigte Module und löscht Brände und Flutungen.",
        "Restores part of the ship's lost hit points.": "Stellt einen Teil der verlorenen Trefferpunkte wieder her.",
        "Lays a smoke screen that hides ships inside it.": "Legt eine Nebelwand, die die Schiffe darin verbirgt.",
        "Detects ships and torpedoes within a short range, even behind islands.":
            "Entdeckt Schiffe und Torpedos auf kurze Entfernung, auch hinter Inseln.",
        "Detects every ship within its range, whatever lies in between.":
            "Entdeckt jedes Schiff in seiner Reichweite, was auch immer dazwischen liegt.",
        "Sample Pattern": "Beispielmuster", "Sample Permanent": "Beispiel-Dauertarnung", "Sample Tiles": "Beispielkacheln",
        "First Blood": "Erstes Blut",
        "Destroy the first enemy ship in the battle.": "Zerstöre als Erster ein gegnerisches Schiff im Gefecht.",
        "Destroyer": "Zerstörer", "Cruiser": "Kreuzer", "Battleship": "Schlachtschiff",
        "Aircraft Carrier": "Flugzeugträger", "Submarine": "U-Boot", "Auxiliary": "Hilfsschiff",
        "Upgrade {k}": "Verbesserung {k}", "Germany": "Deutschland",
    },
    "ru": {
        "Sample Bay": "Тестовая бухта", "Narrow Strait": "Узкий пролив", "Archipelago": "Архипелаг",
        "Damage Control Party": "Аварийная команда", "Repair Party": "Ремонтная команда",
        "Smoke Generator": "Дымогенератор", "Hydroacoustic Search": "Гидроакустический поиск",
        "Surveillance Radar": "Обзорная РЛС",
        "Repairs damaged modules and puts out fires and flooding.":
            "Ремонтирует повреждённые модули, тушит пожары и устраняет затопления.",
        "Restores part of the ship's lost hit points.": "Восстанавливает часть потерянной боеспособности корабля.",
        "Lays a smoke screen that hides ships inside it.": "Ставит дымовую завесу, скрывающую корабли в ней.",
        "Detects ships and torpedoes within a short range, even behind islands.":
            "Обнаруживает корабли и торпеды на небольшом расстоянии, даже за островами.",
        "Detects every ship within its range, whatever lies in between.":
            "Обнаруживает все корабли в радиусе действия, что бы их ни закрывало.",
        "Sample Pattern": "Пробный узор", "Sample Permanent": "Пробный постоянный камуфляж",
        "Sample Tiles": "Пробная плитка",
        "First Blood": "Первая кровь", "Destroy the first enemy ship in the battle.": "Первым уничтожьте корабль противника в бою.",
        "Destroyer": "Эсминец", "Cruiser": "Крейсер", "Battleship": "Линкор", "Aircraft Carrier": "Авианосец",
        "Submarine": "Подводная лодка", "Auxiliary": "Вспомогательное судно",
        "Upgrade {k}": "Модернизация {k}", "USA": "США", "Japan": "Япония", "Germany": "Германия",
    },
    "ja": {
        "Sample Bay": "サンプルベイ", "Narrow Strait": "ナロー水道", "Archipelago": "アーキペラゴ",
        "Damage Control Party": "応急工作班", "Repair Party": "修理班", "Smoke Generator": "発煙装置",
        "Hydroacoustic Search": "水中探信", "Surveillance Radar": "監視レーダー",
        "Repairs damaged modules and puts out fires and flooding.": "損傷したモジュールを修理し、火災と浸水を消し止めます。",
        "Restores part of the ship's lost hit points.": "艦艇が失った耐久値の一部を回復します。",
        "Lays a smoke screen that hides ships inside it.": "中にいる艦艇を隠す煙幕を展開します。",
        "Detects ships and torpedoes within a short range, even behind islands.":
            "地形の向こうでも、近距離の艦艇と魚雷を探知します。",
        "Detects every ship within its range, whatever lies in between.": "間に何があっても、範囲内のすべての艦艇を探知します。",
        "Sample Pattern": "サンプル迷彩", "Sample Permanent": "サンプル永続迷彩", "Sample Tiles": "サンプルタイル",
        "First Blood": "先制攻撃", "Destroy the first enemy ship in the battle.": "戦闘で最初に敵艦を撃沈する。",
        "Destroyer": "駆逐艦", "Cruiser": "巡洋艦", "Battleship": "戦艦", "Aircraft Carrier": "航空母艦",
        "Submarine": "潜水艦", "Auxiliary": "補助艦",
        "Upgrade {k}": "アップグレード {k}", "USA": "アメリカ", "Japan": "日本", "Germany": "ドイツ",
    },
}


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
    for species, text in CLASS_NAMES.items():
        out["IDS_" + species] = text
    for nation in gameparams.NATIONS:
        out["IDS_" + nation.upper()] = nation
    # Camouflages as a ship's camouflage list titles them.
    for key, text in CAMOUFLAGE_NAMES.items():
        out["IDS_" + key.upper()] = text
    # The achievement the sample battles earn, under its uiName, as the results title and describe it.
    out["IDS_ACHIEVEMENT_FIRST_BLOOD"] = "First Blood"
    out["IDS_ACHIEVEMENT_DESCRIPTION_FIRST_BLOOD"] = "Destroy the first enemy ship in the battle."
    return out


def translated(lang):
    """The catalogue of `lang`: each English text that the language has in its place, the others as they are."""
    words = TRANSLATIONS[lang]
    out = {}
    for key, text in messages().items():
        if key.startswith("IDS_PCM"):
            out[key] = words["Upgrade {k}"].format(k=int(key[len("IDS_PCM"):]))
        else:
            out[key] = words.get(text, text)
    return out


def write(ctx):
    for lang in ["en", *TRANSLATIONS]:
        folder = ctx.build_dir / "res" / "texts" / lang / "LC_MESSAGES"
        folder.mkdir(parents=True, exist_ok=True)
        catalogue = messages() if lang == "en" else translated(lang)
        (folder / "global.mo").write_bytes(gameparams.mo_bytes(catalogue))
