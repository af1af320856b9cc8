/*
 * Checks how a decoded dictionary becomes typed records, and what happens to values of the wrong
 * type. Test inputs are Python expressions built from the prelude's helpers; they are pickled by
 * Python, decoded again and then read either as a full load or entry by entry. Three results are
 * told apart: a record, a failure with a message, and nothing at all for entries that aren't
 * modelled. The larger tests mix good and odd values in one ship, crew or ability, so that the
 * expectations show which forms a reader accepts. The last test covers two string helpers
 * directly.
 */
#include "dovuzeruro/game_params/extract.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "dovuzeruro/game_params/decode.hpp"
#include "python.hpp"

namespace dovuzeruro::game_params {
namespace {

// Python helpers for building parameter dicts; every helper gives a dict that extracts cleanly, and
// keyword arguments replace or add keys (None for a value removes the key when passed as DROP).
const std::string kPrelude = R"(
DROP = object()
def apply(d, kw):
    for k, v in kw.items():
        if v is DROP:
            d.pop(k, None)
        else:
            d[k] = v
    return d
def param(t, species=None, **kw):
    d = {"typeinfo": {"nation": "USA", "species": species, "type": t}, "id": 4100000001, "index": "PX",
         "name": "PX_Name"}
    return apply(d, kw)
def personality(**kw):
    p = {"ships": {"groups": [], "nation": ["USA"], "peculiarity": [], "ships": []}, "personName": "Ann"}
    return apply(p, kw)
def crew(**kw):
    base = dict(moneyTrainingLevel=1, CrewPersonality=personality())
    base.update(kw)
    return param("Crew", **base)
def skill(**kw):
    s = {"tier": 1, "canBeLearned": True, "isEpic": False, "skillType": 3, "uiTreatAsTrigger": False}
    s.update(kw)
    return s
def category(**kw):
    c = {"numConsumables": 2, "reloadTime": 80.0, "workTime": 5.0}
    return apply(c, kw)
def ability(**kw):
    base = dict(canBuy=True, costCR=100, costGold=0, freeOfCharge=False, Cat=category())
    base.update(kw)
    return param("Ability", **base)
def ship(**kw):
    base = dict(level=5, group="upgradeable", ShipUpgradeInfo={})
    base.update(kw)
    return param("Ship", species="Destroyer", **base)
)";

ParamLoad report(const std::vector<std::uint8_t>& file) {
  auto result = unpickle_game_params_report(file);
  if (!result) throw std::runtime_error(result.error().to_string());
  return std::move(*result);
}

// The loads of dictionaries holding one expression under the key 'k', all pickled in one run.
std::vector<ParamLoad> loads(const std::vector<std::string>& expressions) {
  std::vector<std::string> dicts;
  // Each expression gets a dictionary of its own, so it may append further keys after its value,
  // as the bombName row does with 'k2'.
  for (const auto& e : expressions) dicts.push_back("{'k': " + e + "}");
  std::vector<ParamLoad> out;
  for (const auto& file : testing::game_params_files(dicts, 2, kPrelude)) out.push_back(report(file));
  return out;
}

// One outcome per expression, all pickled in one Python run.
std::vector<BuildOutcome> outcomes(const std::vector<std::string>& expressions) {
  std::string dict = "{";
  for (std::size_t i = 0; i < expressions.size(); ++i) {
    char key[32];
    // Padding keeps the keys in the order of their indices even when they are compared as text:
    // k00002 comes before k00010.
    std::snprintf(key, sizeof key, "'k%05zu'", i);
    dict += std::string(key) + ": " + expressions[i] + ",\n";
  }
  auto root = decode_game_params_bytes(testing::game_params_file(dict + "}", 2, kPrelude));
  if (!root) throw std::runtime_error(root.error().to_string());
  const pickle::Dict& params = *(*root)->dict();
  std::vector<BuildOutcome> out;
  // Building entry by entry keeps each outcome, record or not, in step with its expression. The
  // whole dictionary is passed along because a record can refer to other entries.
  for (const auto& [k, v] : params.entries) out.push_back(build_param_guarded(*v, params));
  return out;
}

// The one record of a load.
Param only(ParamLoad l) {
  if (l.params.size() != 1) {
    throw std::runtime_error("no record: " + (l.first_failures.empty() ? std::string("dropped") : l.first_failures[0]));
  }
  return std::move(l.params[0]);
}

Param one(const std::string& expression) { return only(loads({expression})[0]); }

TEST(ParamExtraction, FatalReadsDropTheParameterWithTheirMessage) {
  struct Case {
    const char* expression;
    const char* message;
  };
  // Messages are compared in full. The rows also show how strict a field is: duration refuses the
  // whole number 30, and costCR refuses 1.0. Where modifiers=5 and duration=30 are both wrong, the
  // message names modifiers, so that field is read first. A nested failure, such as a bad skill,
  // drops the whole crew record.
  const Case cases[] = {
      {"param('Building', hull={'health': 5})", "could not get level"},
      {"param('Building', level=1.5)", "level is not an i64"},
      {"param('Building', level=1, id=1.5)", "param id is not an i64, got: 1.5"},
      // 1 + 2 × 40 bytes, quoted up to 64 bytes: a cut there would fall inside the 32nd "é".
      {"param('Building', level=1, id='x' + 'é' * 40)",
       "param id is not an i64, got: 'xééééééééééééééééééééééééééééééé'"},
      {"param('Building', level=1, id=DROP)", "param has no id field"},
      {"param('Building', level=1, index=DROP)", "param has no index field"},
      {"param('Building', level=1, index=5)", "param index is not a string"},
      {"param('Building', level=1, name=DROP)", "param has no name field"},
      {"param('Building', level=1, name=b'x')", "param name is not a string"},
      {"param('Achievement', group=1)", "group is not a bool"},
      {"param('Achievement', uiName=3)", "uiName is not a String"},
      {"param('Exterior', hidden='yes')", "hidden is not a bool"},
      {"crew(moneyTrainingLevel=DROP)", "could not get moneyTrainingLevel"},
      {"crew(moneyTrainingLevel=1.0)", "moneyTrainingLevel is not an i64"},
      {"crew(CrewPersonality=DROP)", "could not get CrewPersonality"},
      {"crew(CrewPersonality=[1])", "CrewPersonality is not a HashMap < (), ()>"},
      {"crew(CrewPersonality={'personName': 'x'})", "could not get ships"},
      {"crew(CrewPersonality=personality(costXP=1.5))", "costXP is not an i64"},
      {"crew(CrewPersonality=personality(canResetSkillsForFree=1))", "canResetSkillsForFree is not a bool"},
      {"crew(CrewPersonality=personality(personName=3))", "personName is not a String"},
      {"crew(Skills=5)", "Skills is not a HashMap < (), ()>"},
      {"crew(Skills={1: skill()})", "hashable_skill_name is not a String"},
      {"crew(Skills={'S': 5})", "skill data is not dictionary"},
      {"crew(Skills={'S': skill(tier={'AirCarrier': 1, 'Auxiliary': 1, 'Battleship': 1, 'Cruiser': 1, "
       "'Destroyer': 1})})",
       "could not get Submarine"},
      {"crew(Skills={'S': skill(isEpic=0)})", "isEpic is not a bool"},
      {"crew(Skills={'S': skill(LogicTrigger=[])})", "LogicTrigger is not a HashMap < (), ()>"},
      {"crew(Skills={'S': skill(LogicTrigger={'duration': 30})})", "duration is not a f64"},
      {"crew(Skills={'S': skill(LogicTrigger={'burnCount': 2.0})})", "burnCount is not an i64"},
      {"crew(Skills={'S': skill(LogicTrigger={'modifiers': 5, 'duration': 30})})",
       "modifiers is not a HashMap < (), ()>"},
      {"crew(Skills={'S': skill(modifiers={1: 2.0})})", "modifier name is not a string"},
      {"ability(canBuy=DROP)", "could not get canBuy"},
      {"ability(costCR=1.0)", "costCR is not an i64"},
      {"ability(Cat=category(preparationTime=5))", "preparationTime is not a f64"},
      {"ability(Cat=category(workTime=DROP))", "could not get workTime"},
      {"ability(Cat=category(workTime='x'))", "workTime is not a f64"},
      {"ability(Cat=category(numConsumables=1.0))", "numConsumables is not an i64"},
      {"ship(level=1.5)", "level is not an i64"},
      {"ship(group=DROP)", "could not get group"},
      {"ship(ShipUpgradeInfo=DROP)", "could not get ShipUpgradeInfo"},
      {"ship(ShipUpgradeInfo=[])", "ShipUpgradeInfo is not a HashMap < (), ()>"},
      {"ship(ShipUpgradeInfo={1: {}})", "upgrade name is not a string"},
      {"ship(ShipAbilities=[])", "ShipAbilities is not a HashMap < (), ()>"},
      {"ship(ShipAbilities={'S': 5})", "slot data is not a dictionary"},
      {"ship(ShipAbilities={'S': {'abils': []}})", "could not get slot"},
      {"ship(ShipAbilities={'S': {'slot': 0, 'abils': (('a', 'b'),)}})", "abils is not a & [()]"},
      {"ship(ShipAbilities={'S': {'slot': 0, 'abils': [{}]}})", "abil is not a list/tuple"},
      {"ship(ShipAbilities={'S': {'slot': 0, 'abils': [['a', 3]]}})", "abil[1] is not a string"},
  };
  std::vector<std::string> expressions;
  for (const auto& c : cases) expressions.push_back(c.expression);
  const auto results = outcomes(expressions);
  ASSERT_EQ(results.size(), expressions.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(cases[i].expression);
    EXPECT_FALSE(results[i].param.has_value());
    EXPECT_EQ(results[i].failure, cases[i].message);
  }
}

TEST(ParamExtraction, UnmodelledValuesAreLeftOutSilently) {
  // These give neither record nor failure: None, the type 'ship' in lower case, a Gun without the
  // marker name that the next test supplies, and a typeinfo that is no dictionary, lacks species
  // or has a nation that isn't a string.
  for (const auto& result : outcomes({"None", "param('ship')", "param('Gun')", "param('Ship', typeinfo=5)",
                                      "param('Ship', typeinfo={'nation': 'USA', 'type': 'Ship'})",
                                      "param('Ship', typeinfo={'nation': 1, 'type': 'Ship', 'species': None})"})) {
    EXPECT_FALSE(result.param.has_value());
    EXPECT_FALSE(result.failure.has_value());
  }
}

TEST(ParamExtraction, ReadsSpeciesAndSimpleKinds) {
  struct Case {
    std::string expression;
    std::function<void(const ParamLoad&)> check;
  };
  // Species accepts both FireControl and Fire control; the text 'null' is a species of its own,
  // while None leaves the species unset. An unmatched spelling such as 'cruiser' is kept as
  // unknown text. An id of -1 wraps to the largest 64-bit value. A slot of 0 is valid, but -1 and
  // 3.0 leave it unset.
  const Case cases[] = {
      {"param('Unit', species='FireControl')",
       [](const ParamLoad& l) { EXPECT_EQ(*only(l).species->known(), Species::FireControl); }},
      {"param('Unit', species='Fire control')",
       [](const ParamLoad& l) { EXPECT_EQ(*only(l).species->known(), Species::FireControl); }},
      {"param('Unit', species='null')",
       [](const ParamLoad& l) { EXPECT_EQ(*only(l).species->known(), Species::Null); }},
      {"param('Unit', species='cruiser')",
       [](const ParamLoad& l) { EXPECT_EQ(*only(l).species->unknown(), "cruiser"); }},
      {"param('Unit')", [](const ParamLoad& l) { EXPECT_FALSE(only(l).species.has_value()); }},
      {"param('Unit', ucType='')",
       [](const ParamLoad& l) { EXPECT_FALSE(std::get<Unit>(only(l).data).uc_type.has_value()); }},
      {"param('Unit', id=-1)",
       [](const ParamLoad& l) { EXPECT_EQ(only(l).id.value, std::numeric_limits<std::uint64_t>::max()); }},
      {"param('Gun', markerNameActive='on', sorting=4)",
       [](const ParamLoad& l) {
         // A Gun with markerNameActive is read as a Drop. only() returns a temporary, so the
         // variant member is copied out; a reference to it would dangle after this statement.
         Drop gun = std::get<Drop>(only(l).data);
         EXPECT_EQ(gun.marker_name_active, "on");
         EXPECT_EQ(gun.sorting, 4);
       }},
      {"param('Drop')", [](const ParamLoad& l) { EXPECT_EQ(std::get<Drop>(only(l).data).marker_name_inactive, ""); }},
      {"param('Aircraft', planeSubtype=['consumable', 'airsupport'])",
       [](const ParamLoad& l) { EXPECT_EQ(std::get<Aircraft>(only(l).data).category, AircraftCategory::Airsupport); }},
      {"param('Aircraft', planeSubtype='consumable')",
       [](const ParamLoad& l) {
         EXPECT_EQ(std::get<Aircraft>(only(l).data).category, AircraftCategory::Controllable);
       }},
      {"param('Aircraft', bombName='k2'), 'k2': param('Projectile', ammoType='bomb', id=2)",
       [](const ParamLoad& bomb) {
         // bombName is the key of another entry in the same dictionary, and that entry's ammoType
         // becomes the aircraft's ammo_type. Both entries yield records, hence two.
         ASSERT_EQ(bomb.params.size(), 2U);
         EXPECT_EQ(std::get<Aircraft>(bomb.params[0].data).ammo_type, "bomb");
       }},
      {"param('Modernization', slot=-1)",
       [](const ParamLoad& l) { EXPECT_FALSE(std::get<Modernization>(only(l).data).slot.has_value()); }},
      {"param('Modernization', slot=3.0)",
       [](const ParamLoad& l) { EXPECT_FALSE(std::get<Modernization>(only(l).data).slot.has_value()); }},
      {"param('Modernization', slot=0)",
       [](const ParamLoad& l) { EXPECT_EQ(std::get<Modernization>(only(l).data).slot, 0); }},
      {"param('Projectile', bulletMass=55, distanceOfDamage=[[1, 2], [1.5, 2.5], (3.0, 4.0)], bulletCap=1, "
       "ignoreClasses=['A', 3])",
       [](const ParamLoad& l) {
         // distanceOfDamage keeps one of three pairs: [1, 2] holds whole numbers and (3.0, 4.0) is
         // a tuple. bulletMass does accept the whole number 55, bulletCap=1 isn't a bool and stays
         // unset, and the 3 in ignoreClasses is passed over.
         Projectile shell = std::get<Projectile>(only(l).data);
         EXPECT_EQ(shell.bullet_mass, 55.0F);
         EXPECT_EQ(shell.distance_of_damage, (std::vector<std::pair<float, float>>{{1.5F, 2.5F}}));
         EXPECT_FALSE(shell.bullet_cap.has_value());
         EXPECT_EQ(shell.ignore_classes, (std::vector<std::string>{"A"}));
       }},
      {"param('Building', level=2**32 + 5, hull={'health': 7})",
       [](const ParamLoad& l) {
         // The level keeps its low 32 bits: 2**32 + 5 becomes 5.
         Building b = std::get<Building>(only(l).data);
         EXPECT_EQ(b.level, 5U);
         EXPECT_EQ(b.health, 7.0F);
       }},
  };
  std::vector<std::string> expressions;
  for (const auto& c : cases) expressions.push_back(c.expression);
  const auto results = loads(expressions);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].expression);
    cases[i].check(results[i]);
  }
}

TEST(ParamExtraction, ReadsCrewSkillsTriggersAndModifiers) {
  const Param p = one(R"(crew(moneyTrainingLevel=-1, CrewPersonality=personality(costXP=None, hasRank=1, tags=('a',),
      permissions=2**32 + 3), Skills={
    'B': skill(tier=300, modifiers={'excludedConsumables': ['smoke', 7], 'x': 2, 'y': {'AirCarrier': 3, 'Cruiser': 'n'},
                                  'z': {'Battleship': 2}, 'w': True}),
    'A': skill(tier=2.0, extra=0.5),
    'C': None,
    'D': skill(LogicTrigger={'burnCount': -1, 'damageValue': 5, 'duration': 30.0,
        'countToModifier': {'+2': 'm', '-1': 'm', '4294967296': 'm', '07': 'm', '7': 'n', 'ab': 'm', '3': 'missing'},
        'm': {'a': 1.5}, 'n': {'b': 2.5},
        'heatInterpolator': [[0, 1.5], (2, 3), [4], 'x', [5, 'y']], 'coolingInterpolator': ([0, 1],)}),
}))");
  const Crew& c = std::get<Crew>(p.data);
  // Whole numbers are cut to 32 bits without an error: -1 becomes 0xFFFFFFFF, and permissions of
  // 2**32 + 3 becomes 3. Optional fields of the wrong type are treated as missing, so costXP=None
  // gives 0, hasRank=1 gives no value and a tuple of tags gives no tags.
  EXPECT_EQ(c.money_training_level, 0xFFFFFFFFU);
  EXPECT_EQ(c.personality.cost_xp, 0U);
  EXPECT_FALSE(c.personality.has_rank.has_value());
  EXPECT_TRUE(c.personality.tags.empty());
  EXPECT_EQ(c.personality.permissions, 3U);
  ASSERT_NE(c.skills, nullptr);
  const auto& skills = *c.skills;
  // C is None and vanishes; the others come back sorted by name, so skills[0] is A although B is
  // listed first.
  ASSERT_EQ(skills.size(), 3U);
  EXPECT_EQ(skills[0].internal_name, "A");
  // A tier of 2.0 is a float, so the tier stays at its default. The unknown float key extra,
  // written next to the skill's own fields, turns into a modifier.
  EXPECT_EQ(skills[0].tier, SkillTier{});
  ASSERT_TRUE(skills[0].modifiers.has_value());
  ASSERT_EQ(skills[0].modifiers->size(), 1U);
  EXPECT_EQ((*skills[0].modifiers)[0].name, "extra");

  const auto& b = skills[1];
  // A single tier number is cut to 8 bits: 300 - 256 = 44.
  EXPECT_EQ(b.tier.submarine, 44);
  ASSERT_EQ(b.modifiers->size(), 2U);
  EXPECT_EQ((*b.modifiers)[0], CrewSkillModifier::uniform("x", 2.0F, {"smoke"}));
  // y has a usable value only for AirCarrier, since Cruiser's 'n' isn't a number, and the other
  // classes fall back to the neutral 1.0. z, which lacks AirCarrier, and w, a bool, yield no
  // modifier. The string in excludedConsumables is attached to both modifiers that remain.
  EXPECT_EQ((*b.modifiers)[1], (CrewSkillModifier{"y", 3.0F, 1.0F, 1.0F, 1.0F, 1.0F, 1.0F, {"smoke"}}));

  const auto& t = *skills[2].logic_trigger;
  EXPECT_EQ(t.burn_count, 0xFFFFFFFFU);
  EXPECT_EQ(t.damage_value, 5.0F);
  EXPECT_EQ(t.duration, 30.0F);
  // Of seven keys three survive: +2, 07 and 7. -1 and 4294967296 are outside the unsigned 32-bit
  // range, ab isn't a number, and the key 3 names 'missing', which the trigger doesn't hold. The
  // names m and n are looked up in the trigger's own dictionary.
  ASSERT_EQ(t.count_to_modifier.size(), 3U);
  EXPECT_EQ(t.count_to_modifier[0].count, 2U);
  EXPECT_EQ(t.count_to_modifier[1].count, 7U);
  EXPECT_EQ(t.count_to_modifier[1].modifiers[0].name, "a");  // "07" comes before "7"
  EXPECT_EQ(t.count_to_modifier[2].modifiers[0].name, "b");
  // A point needs two numbers, in a list or a tuple, so [4], 'x' and [5, 'y'] are skipped. The
  // outer container is stricter: cooling's tuple gives no points.
  EXPECT_EQ(t.heat_interpolator, (std::vector<TriggerPoint>{{0.0F, 1.5F}, {2.0F, 3.0F}}));
  EXPECT_TRUE(t.cooling_interpolator.empty());
  EXPECT_FALSE(t.modifiers.has_value());
}

TEST(ParamExtraction, ReadsAbilityCategories) {
  const Ability a = std::get<Ability>(one(R"(ability(costCR=2**32 + 9, Cat=category(reloadTime=30, preparationTime=None,
      workTime=10, SpecialSoundID=None, distShip=5.5, tacticalParams={'t': 1},
      logic={'distShip': 'far', 'workTime': 12, 'radius': 3, 'modifiers': {'speed': 1.2}}),
      Other={'reloadTime': 1.0}))")
                                          .data);
  EXPECT_EQ(a.cost_credits, 9);
  // Other has a reloadTime and nothing else, and isn't taken for a category.
  ASSERT_EQ(a.categories.size(), 1U);
  const AbilityCategory& c = a.categories.at("Cat");
  EXPECT_EQ(c.reload_time, 30.0F);
  EXPECT_EQ(c.work_time, 10.0F);
  EXPECT_EQ(c.preparation_time, 0.0F);
  // Values in logic are read as well as those of the category. distShip stays 5.5 because logic's
  // 'far' isn't a number, radius becomes the patrol radius, and logic's workTime of 12 goes into
  // effect_fields while work_time keeps the category's 10.
  EXPECT_EQ(c.dist_ship, 5.5F);
  EXPECT_EQ(c.patrol_radius, 3.0F);
  EXPECT_FALSE(c.special_sound_id.has_value());
  EXPECT_EQ(c.effect_fields.at("workTime"), 12.0F);
  EXPECT_EQ(c.effect_fields.at("t"), 1.0F);
  EXPECT_EQ(c.effect_fields.at("speed"), 1.2F);
  ASSERT_EQ(c.modifiers.size(), 1U);
  EXPECT_EQ(c.modifiers[0].name, "speed");
}

// One ship with valid and malformed entries side by side. An upgrade's components list names, and
// a name is looked up as a top-level key of the same ship: B_Hull_Up refers to A_Art, whose
// dictionary holds the range and the HP_ mounts.
const std::string kShip = R"(ship(
  ShipAbilities={'S3': {'slot': 3, 'abils': [['PC3', 'A', 9]]}, 'S1': {'slot': 1, 'abils': [('PC1', 'B')]},
                 'S0': None, 'S2': {'slot': 2, 'abils': []}},
  ShipUpgradeInfo={
    'B_Hull_Up': {'ucType': '_Hull', 'prev': '', 'components': {'hull': ['B_Hull'], 'atba': ['A_ATBA'],
                   'artillery': [5, 'A_Art', 'B_Art'], 'innateSkills': ['Skills']}},
    'A_Hull_Up': {'ucType': '_Hull', 'prev': '', 'components': {'hull': ['A_Hull']}},
    'Eng_B': {'ucType': '_Engine', 'components': {'engine': ['A_Engine']}},
    'Eng_A': {'ucType': '_Engine', 'prev': '', 'components': {'engine': ('A_Engine',)}},
    'Art': {'ucType': '_Artillery', 'prev': 'x', 'components': {'artillery': ['A_Art']}},
    'Torp': {'ucType': '_Torpedoes', 'components': {'torpedoes': ['A_Torp']}},
    'Suo': {'ucType': '_Suo', 'components': {'fireControl': ['A_Suo']}},
    'Odd': 5,
  },
  A_Hull={'model': 'a.model', 'visibilityFactor': 7, 'health': 100, 'armor': {'65537': 25, '+7': 3.5, '-7': 1, '7a': 1,
          '8': 'x'}, 'floodNodes': [[0.333, 1, 2]], 'burnNodes': [[1, 2, 3], (4, 5, 6)],
          'Bow': {'hlType': 'Bow', 'maxHP': 10, 'splashBoxes': ('s1', 2)}, 'Bad': {'hlType': 7}},
  B_Hull={'visibilityFactor': 0.1, 'burnNodes': {'a': 1}, 'floodNodes': [[0.1, 1, 2]],
          'SubmarineBattery': {'capacity': 40}},
  A_ATBA={'maxDist': 5000, 'HP_AGS_10': {'model': 'm', 'ammoList': ['S10']}, 'HP_AGS_2': {'model': 'm', 'ammoList': ['S2']},
          'HP_AGS_1': {'model': 'm', 'ammoList': ['S1', 'S1b']}, 'HP_AGS_3': {'model': 'm', 'ammoList': [4]}},
  A_Art={'maxDist': 150, 'HP_AGM_1': {'model': 'gm', 'ammoList': ('HE', 'AP', 3), 'rotationSpeed': [4.5, 3],
          'typeinfo': {'species': 'Main'}, 'pitchDeadZones': [[1, 2, 3, 4], [1, 2, 3]]}, 'HP_AGMX': {'model': 'x'}},
  B_Art={'maxDist': 175, 'HP_AGM_1': {'model': 'gm', 'ammoList': ['HE2']}},
  A_Engine={'speedCoef': 0.1},
  A_Torp={'HP_AGT_1': {'model': 't', 'ammoList': ['T1'], 'rotationSpeed': 4.5}, 'HP_AGT1': {'model': 't'}},
  A_Suo={'maxDistCoef': 1.2},
  Skills={'x': {'skillType': 'Inn', 'healthModifiers': [[0.5, 'Mods'], [0.2], 'bad']}, 'y': {}},
  Mods={'GMShotDelay': 0.9},
  permoflages=('P1', 2),
  Cameras={'Z': {'InnerTrajectory': {'posCenter': [[0, 1, 2], [3, 4, 5]], 'semiAxisH': (2, 3), 'semiAxisV': (5, 7),
                 'ignoreHeightMultiplier': 1}, 'tags': 't'},
           'A': {'InnerTrajectory': {'posCenter': [0, 1, 2], 'semiAxisH': (2, 3), 'semiAxisV': (5, 7)}}},
))";

TEST(ParamExtraction, ReadsAWholeShip) {
  std::vector<std::string> scripts;
  for (int protocol : {2, 4})
    scripts.push_back(testing::game_params_script("{'k': " + kShip + "}", protocol, kPrelude));
  for (const auto& file : testing::run_python_each(scripts)) {
    ParamLoad l = report(file);
    ASSERT_EQ(l.params.size(), 1U) << (l.first_failures.empty() ? "" : l.first_failures[0]);
    const Vehicle& v = std::get<Vehicle>(l.params[0].data);
    EXPECT_EQ(v.level, 5U);
    ASSERT_TRUE(v.abilities.has_value());
    // S0 is None and gets dropped; the others are ordered by slot but packed from 0, so slot 1 is
    // at index 0. An empty abils list still keeps its place.
    ASSERT_EQ(v.abilities->size(), 3U);
    EXPECT_EQ((*v.abilities)[0], (AbilitySlot{{"PC1", "B"}}));
    EXPECT_TRUE((*v.abilities)[1].empty());
    EXPECT_EQ((*v.abilities)[2], (AbilitySlot{{"PC3", "A"}}));
    EXPECT_EQ(v.upgrades,
              (std::vector<std::string>{"A_Hull_Up", "Art", "B_Hull_Up", "Eng_A", "Eng_B", "Odd", "Suo", "Torp"}));

    ASSERT_TRUE(v.ttx_components.has_value());
    const TtxComponents& t = *v.ttx_components;
    // Both hulls have the same prev, and A_Hull_Up wins although B_Hull_Up comes first in the
    // dictionary. Art has the prev 'x', so there is no stock artillery.
    EXPECT_EQ(t.stock_selection.hull, "A_Hull_Up");
    EXPECT_EQ(t.stock_selection.engine, "Eng_A");
    EXPECT_FALSE(t.stock_selection.artillery.has_value());
    EXPECT_EQ(t.engines.size(), 1U);  // only a list names a component
    EXPECT_EQ(t.engines.at("Eng_B").speed_coef, 0.1F);
    // HP_AGMX lacks the underscore after GM and isn't counted as a gun, although it is among the
    // hull's mounts further down.
    ASSERT_EQ(t.artillery.at("Art").guns.size(), 1U);
    const Gun& gun = t.artillery.at("Art").guns[0];
    EXPECT_EQ(gun.rotation_speed, 4.5F);
    EXPECT_EQ(gun.ammo, (std::vector<std::string>{"HE", "AP"}));
    ASSERT_EQ(t.torpedoes.at("Torp").size(), 1U);
    // rotationSpeed is read as the first number of a list: [4.5, 3] gives 4.5 for the gun, and the
    // bare 4.5 of this torpedo mount gives no value.
    EXPECT_FALSE(t.torpedoes.at("Torp")[0].rotation_speed.has_value());
    EXPECT_EQ(t.fire_controls.at("Suo"), 1.2F);
    EXPECT_EQ(t.secondaries.at("B_Hull_Up").guns.size(), 4U);
    EXPECT_EQ(t.hulls.at("A_Hull_Up").flood_prob, 0.0F);
    EXPECT_EQ(t.hulls.at("A_Hull_Up").burn_nodes.size(), 2U);
    // The result is how far the flood node's first number lies below 0.333, relative to 0.333: 0.1
    // gives about 0.70, and 0.333 gives 0.
    EXPECT_EQ(t.hulls.at("B_Hull_Up").flood_prob, (0.333F - 0.1F) / 0.333F);
    EXPECT_TRUE(t.hulls.at("B_Hull_Up").burn_nodes.empty());
    EXPECT_EQ(t.hulls.at("B_Hull_Up").battery_capacity, 40.0F);

    ASSERT_TRUE(v.config_data.has_value());
    const VehicleConfigData& c = *v.config_data;
    EXPECT_EQ(c.hull_upgrades.size(), 2U);
    const HullUpgradeConfig& b = c.hull_upgrades.at("B_Hull_Up");
    // The 5 in the artillery list isn't a name, so A_Art counts as the first and is the chosen
    // component; B_Art is kept as an alternative with mounts of its own.
    EXPECT_EQ(b.component_names.at(ComponentType::Artillery), "A_Art");
    EXPECT_EQ(b.component_alternatives.at(ComponentType::Artillery), (std::vector<std::string>{"A_Art", "B_Art"}));
    EXPECT_EQ(b.alternative_mounts.at("B_Art").mounts.size(), 1U);
    // Any HP_ entry with a model is a mount; HP_AGMX sorts before HP_AGM_1.
    const auto& mounts = b.mounts_by_type.at(ComponentType::Artillery).mounts;
    ASSERT_EQ(mounts.size(), 2U);
    EXPECT_EQ(mounts[0].hp_name, "HP_AGMX");
    EXPECT_EQ(mounts[1].species, MountSpecies::Main);
    EXPECT_EQ(mounts[1].pitch_dead_zones.size(), 1U);
    EXPECT_EQ(c.main_battery_m, 150.0F);
    EXPECT_EQ(c.secondary_battery_m, 5000.0F);
    // Mounts are taken by trailing number, 1, 2, 10, where text order would put 10 before 2. Each
    // gives the first entry of its ammoList, so S1b is left out, and HP_AGS_3 has no string to
    // give.
    EXPECT_EQ(c.secondary_guns, (std::vector<std::string>{"S1", "S2", "S10"}));
    EXPECT_TRUE(c.torpedo_ammo.contains("T1"));
    EXPECT_TRUE(c.main_battery_ammo.contains("AP"));

    EXPECT_EQ(v.model_path, "a.model");
    ASSERT_TRUE(v.armor.has_value());
    // 65537 is 65536 + 1 and ends up at [1][1], while +7 is at [7][0]: the low part of the key is
    // the outer index, the high part the inner one. The keys -7 and 7a and the value 'x' are
    // rejected, which leaves two.
    EXPECT_EQ(v.armor->at(1).at(1), 25.0F);
    EXPECT_EQ(v.armor->at(7).at(0), 3.5F);
    EXPECT_EQ(v.armor->size(), 2U);
    ASSERT_TRUE(v.hit_locations.has_value());
    EXPECT_EQ(v.hit_locations->size(), 1U);
    EXPECT_EQ(v.hit_locations->at("Bow").splash_boxes, (std::vector<std::string>{"s1"}));
    EXPECT_EQ(v.permoflages, (std::vector<std::string>{"P1"}));
    // Trajectory A is dropped because its posCenter is a single point, where Z has a start and an
    // end. For ignoreHeightMultiplier the number 1 does count as true.
    ASSERT_EQ(v.camera_trajectories.size(), 1U);
    EXPECT_EQ(v.camera_trajectories[0].first, "Z");
    EXPECT_TRUE(v.camera_trajectories[0].second.ignore_height_multiplier);
    EXPECT_EQ(v.camera_trajectories[0].second.semi_axes[1], (std::array<float, 2>{3.0F, 7.0F}));
    // y has no fields and is dropped. Of x's breakpoints only [0.5, 'Mods'] is complete, and Mods
    // is looked up among the ship's top-level keys, which is where GMShotDelay comes from.
    ASSERT_EQ(v.innate_skills.size(), 1U);
    ASSERT_EQ(v.innate_skills[0].breakpoints.size(), 1U);
    EXPECT_EQ(v.innate_skills[0].breakpoints[0].modifiers[0].name, "GMShotDelay");
  }
}

TEST(ParamExtraction, ShipWithoutArmamentHasNoConfigData) {
  const Vehicle v = std::get<Vehicle>(
      one("ship(ShipUpgradeInfo={'E': {'ucType': '_Engine', 'components': {'engine': ['X']}}}, X={})").data);
  // An upgrade with just an engine leaves these optionals unset, not empty, while ttx_components
  // is still filled in.
  EXPECT_FALSE(v.config_data.has_value());
  EXPECT_FALSE(v.abilities.has_value());
  EXPECT_FALSE(v.model_path.has_value());
  EXPECT_FALSE(v.hit_locations.has_value());
  ASSERT_TRUE(v.ttx_components.has_value());
}

TEST(ParamHelpers, TrailingNumberAndMountKeys) {
  EXPECT_EQ(trailing_number("HP_AGS_12"), 12U);
  // The largest 32-bit value stands for both no digits and a number too big to fit, so such names
  // sort last.
  EXPECT_EQ(trailing_number("A_Hull"), 0xFFFFFFFFU);
  EXPECT_EQ(trailing_number("x0"), 0U);
  EXPECT_EQ(trailing_number("x007"), 7U);
  EXPECT_EQ(trailing_number("x99999999999"), 0xFFFFFFFFU);
  EXPECT_TRUE(is_mount_key("HP_AGT_1", "GT"));
  // After HP_ come one character, the two letters and an underscore; the last row puts a lone
  // non-ASCII byte where that character goes, and it is refused.
  EXPECT_FALSE(is_mount_key("HP_AGT", "GT"));
  EXPECT_FALSE(is_mount_key("HP_AGT1", "GT"));
  EXPECT_FALSE(is_mount_key("HP_\xC3GT_1", "GT"));
}

}  // namespace
}  // namespace dovuzeruro::game_params
