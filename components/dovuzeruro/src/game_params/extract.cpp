/*
 * Builds typed Param values from the dictionaries of a decoded pickle. build_param_guarded is the
 * way in: it runs build_param, which reads typeinfo, has build_payload choose a builder by type,
 * and then fills in the identity fields. An entry ends as a param, as nothing when it is skipped,
 * or as a failure text taken from an exception, so that a bad entry costs just itself. Ships take
 * the longest path: build_vehicle_param checks the upgrade names, then module_pass and
 * armament_pass walk the same upgrades, and the hull found there decides where model, armour and
 * hit locations come from.
 */
#include "dovuzeruro/game_params/extract.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include <spdlog/spdlog.h>
#include "game_params/read.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"

namespace dovuzeruro::game_params {

using namespace read;
using pickle::ValuePtr;

namespace {

constexpr std::string_view kLogTarget = "dovuzeruro::game_params::provider";

#define DOVUZERURO_PARAM_TYPE_NAME(type) std::string_view(#type),
// parse_param_type casts an index in this array to ParamType, so the names must be in the order of
// the enumerators.
constexpr std::array kParamTypeNames = {DOVUZERURO_PARAM_TYPES(DOVUZERURO_PARAM_TYPE_NAME)};
#undef DOVUZERURO_PARAM_TYPE_NAME

// build_crew_skill fills SkillTier by position in this order, so moving a name here would give one
// ship type the tier of another.
constexpr std::array<std::string_view, 6> kSpeciesKeys = {"AirCarrier", "Auxiliary", "Battleship",
                                                          "Cruiser",    "Destroyer", "Submarine"};

// ---- Modifiers ----

float species_modifier_value(const Dict& values, std::string_view key) {
  // When no number is found the factor is 1.0, which is neutral for a multiplier.
  return number(values.find(key)).value_or(1.0F);
}

// Accepts two shapes: a single number for all ship types, or a dictionary of numbers per ship
// type, recognised by its AirCarrier key. Another shape returns nothing and the caller leaves it
// out, but a key that is not text fails the whole parameter.
std::optional<CrewSkillModifier> modifier_from_entry(const Value& key, const Value& value,
                                                     const std::vector<std::string>& excluded) {
  const std::string_view* name = key.text();
  if (name == nullptr) fatal("modifier name is not a string");
  // This key sits among the modifiers but holds a list of names. convert_modifiers has already
  // read it, and it reaches each modifier as excluded.
  if (*name == "excludedConsumables") return std::nullopt;
  if (auto n = number(&value)) return CrewSkillModifier::uniform(std::string(*name), *n, excluded);
  if (const Dict* per = value.dict(); per != nullptr && per->find("AirCarrier") != nullptr) {
    CrewSkillModifier m;
    m.name = *name;
    m.aircraft_carrier = species_modifier_value(*per, "AirCarrier");
    m.auxiliary = species_modifier_value(*per, "Auxiliary");
    m.battleship = species_modifier_value(*per, "Battleship");
    m.cruiser = species_modifier_value(*per, "Cruiser");
    m.destroyer = species_modifier_value(*per, "Destroyer");
    m.submarine = species_modifier_value(*per, "Submarine");
    m.excluded_consumables = excluded;
    return m;
  }
  return std::nullopt;
}

std::vector<CrewSkillModifier> convert_modifiers_of(const pickle::Entries& entries,
                                                    const std::vector<std::string>& excluded) {
  std::vector<CrewSkillModifier> out;
  for (const auto& [k, v] : entries) {
    if (auto m = modifier_from_entry(*k, *v, excluded)) out.push_back(std::move(*m));
  }
  return out;
}

std::vector<CrewSkillModifier> convert_modifiers(const Dict& d) {
  return convert_modifiers_of(d.entries, text_list_field(d, "excludedConsumables"));
}

// Maps a count written as text to the name of a sibling dictionary in the trigger. For key "2" and
// value "setB", the modifiers are read from the trigger's own "setB" entry. If a link in that
// chain is missing the step is dropped, without an error.
std::optional<CountModifierStep> count_modifier_step(const Value& key, const Value& value, const Dict& trigger) {
  const std::string_view* k = key.text();
  if (k == nullptr) return std::nullopt;
  auto count = parse_u32_key(*k);
  if (!count) return std::nullopt;
  const std::string_view* target = value.text();
  if (target == nullptr) return std::nullopt;
  const Dict* mods = as_dict(trigger.find(*target));
  if (mods == nullptr) return std::nullopt;
  return CountModifierStep{*count, convert_modifiers(*mods)};
}

std::optional<TriggerPoint> trigger_point(const Value& v) {
  auto p = float_pair(&v);
  if (!p) return std::nullopt;
  return TriggerPoint{(*p)[0], (*p)[1]};
}

// A missing value or one that is not a list gives an empty curve. Items that are not pairs of
// floats are left out, so the result can be shorter than the source.
std::vector<TriggerPoint> interpolator(const Dict& d, std::string_view key) {
  std::vector<TriggerPoint> out;
  const Value* v = d.find(key);
  if (v == nullptr || v->kind() != Kind::List) return out;
  for (const auto& e : v->as<pickle::List>()->items) {
    if (auto p = trigger_point(*e)) out.push_back(*p);
  }
  return out;
}

std::optional<std::uint32_t> opt_count(const Dict& d, std::string_view key) {
  // The casts keep the low 32 bits, so -1 would become 4294967295.
  if (auto v = opt_i64(d, key)) return static_cast<std::uint32_t>(static_cast<std::uint64_t>(*v));
  return std::nullopt;
}

CrewSkillLogicTrigger build_logic_trigger(const Dict& trigger) {
  CrewSkillLogicTrigger t;
  if (present(trigger, "modifiers")) {
    const Dict* mods = as_dict(trigger.find("modifiers"));
    // Once the key is present its value has to be a dictionary; another kind stops the parameter
    // here, whereas countToModifier below is simply ignored in that case.
    if (mods == nullptr) wrong_kind("modifiers", kNotDict);
    t.modifiers = convert_modifiers(*mods);
  }
  t.damage_value = number(trigger, "damageValue");
  if (const Dict* ctm = as_dict(trigger.find("countToModifier"))) {
    for (const auto& [k, v] : ctm->entries) {
      if (auto step = count_modifier_step(*k, *v, trigger)) t.count_to_modifier.push_back(std::move(*step));
    }
    // The counts were text keys, and as text "10" comes before "2". Sorting by the parsed number
    // puts the steps in rising order.
    std::ranges::stable_sort(t.count_to_modifier, {}, &CountModifierStep::count);
  }
  t.heat_interpolator = interpolator(trigger, "heatInterpolator");
  t.cooling_interpolator = interpolator(trigger, "coolingInterpolator");
  t.burn_count = opt_count(trigger, "burnCount");
  t.change_priority_target_penalty = opt_f64(trigger, "changePriorityTargetPenalty");
  t.consumable_type = opt_text(trigger, "consumableType");
  t.cooling_delay = opt_f64(trigger, "coolingDelay");
  t.divider_type = opt_text(trigger, "dividerType");
  t.divider_value = opt_f64(trigger, "dividerValue");
  t.duration = opt_f64(trigger, "duration");
  t.energy_coeff = opt_f64(trigger, "energyCoeff");
  t.flood_count = opt_count(trigger, "floodCount");
  t.health_factor = opt_f64(trigger, "healthFactor");
  t.trigger_desc_ids = opt_text(trigger, "triggerDescIds");
  t.trigger_type = opt_text(trigger, "triggerType");
  return t;
}

// ---- Crew ----

bool is_skill_modifier_key(const Value& key) {
  // The attributes of a skill itself. When a skill has no modifiers dictionary, build_crew_skill
  // tries its remaining keys as modifiers, so an attribute missing from this list would be tried
  // as one too.
  static constexpr std::array<std::string_view, 9> kReserved = {
      "tier",         "column",       "isEpic",           "skillType",          "modifiers",
      "LogicTrigger", "canBeLearned", "uiTreatAsTrigger", "turnOffOnRetraining"};
  const std::string_view* k = key.text();
  return k != nullptr && std::ranges::find(kReserved, *k) == kReserved.end();
}

// Keeps the low eight bits, going through an unsigned type so that negative input is well defined:
// 300 becomes 44 and -1 becomes 255.
std::uint8_t low8(std::int64_t v) { return static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) & 0xFF); }

// A None value is an empty place in the table and yields no skill. A key that is not text, or a
// value with no dictionary behind it, fails the whole crew parameter.
std::optional<CrewSkill> build_crew_skill(const Value& key, const Value& value) {
  const std::string_view* name = key.text();
  if (name == nullptr) fatal("hashable_skill_name is not a String");
  if (value.is_none()) return std::nullopt;
  const Dict* d = value.dict_or_object_state();
  if (d == nullptr) fatal("skill data is not dictionary");
  CrewSkill s;
  if (present(*d, "LogicTrigger")) {
    const Dict* trigger = as_dict(d->find("LogicTrigger"));
    if (trigger == nullptr) wrong_kind("LogicTrigger", kNotDict);
    s.logic_trigger = build_logic_trigger(*trigger);
  }
  if (const Dict* mods = as_dict(d->find("modifiers"))) {
    s.modifiers = convert_modifiers(*mods);
  } else {
    // Here the modifiers lie directly among the skill's attributes. The unreserved entries are
    // gathered and wrapped in a temporary Dict, so that convert_modifiers treats both layouts
    // alike. The key modifiers is itself reserved, so a value of the wrong kind under it is passed
    // over.
    std::vector<pickle::Entry> own;
    for (const auto& e : d->entries) {
      if (is_skill_modifier_key(*e.first)) own.push_back(e);
    }
    const Dict synthetic{pickle::Entries(own.data(), own.size())};
    s.modifiers = convert_modifiers(synthetic);
  }
  if (const Value* tier = d->find("tier")) {
    // A dictionary has to supply an integer for each of the six ship types, whereas a bare integer
    // applies to all six. Another kind leaves the tier at its default.
    if (const Dict* per = as_dict(tier)) {
      std::array<std::uint8_t, 6> t{};
      for (std::size_t i = 0; i < kSpeciesKeys.size(); ++i) t[i] = low8(req_i64(*per, kSpeciesKeys[i]));
      s.tier = SkillTier{t[0], t[1], t[2], t[3], t[4], t[5]};
    } else if (const auto* all = tier->as<std::int64_t>()) {
      const std::uint8_t v = low8(*all);
      s.tier = SkillTier{v, v, v, v, v, v};
    }
  }
  s.can_be_learned = opt_bool(*d, "canBeLearned").value_or(false);
  s.is_epic = opt_bool(*d, "isEpic").value_or(false);
  s.skill_type = static_cast<std::uint32_t>(static_cast<std::uint64_t>(opt_i64(*d, "skillType").value_or(0)));
  s.ui_treat_as_trigger = opt_bool(*d, "uiTreatAsTrigger").value_or(false);
  s.internal_name = *name;
  return s;
}

// A missing key and a value that is not a bool both come back as unset, so an oddly typed flag
// does not fail the crew.
std::optional<bool> lenient_bool(const Dict& d, std::string_view key) {
  const Value* v = d.find(key);
  if (v == nullptr) return std::nullopt;
  if (const auto* b = v->as<bool>()) return *b;
  return std::nullopt;
}

std::uint32_t low32(std::int64_t v) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)); }

CrewPersonality build_crew_personality(const Dict& d) {
  CrewPersonality p;
  // ships is fetched as a required dictionary; the fields after it fall back to a default or stay
  // unset when they are missing.
  const Dict& ships = req_dict(d, "ships");
  p.ships = CrewPersonalityShips{text_list_field(ships, "groups"), text_list_field(ships, "nation"),
                                 text_list_field(ships, "peculiarity"), text_list_field(ships, "ships")};
  p.can_reset_skills_for_free = opt_bool(d, "canResetSkillsForFree").value_or(false);
  p.cost_credits = low32(opt_i64(d, "costCR").value_or(0));
  p.cost_elite_xp = low32(opt_i64(d, "costELXP").value_or(0));
  p.cost_gold = low32(opt_i64(d, "costGold").value_or(0));
  p.cost_xp = low32(opt_i64(d, "costXP").value_or(0));
  p.has_custom_background = lenient_bool(d, "hasCustomBackground");
  p.has_overlay = lenient_bool(d, "hasOverlay");
  p.has_rank = lenient_bool(d, "hasRank");
  p.has_sample_voiceover = lenient_bool(d, "hasSampleVO");
  p.is_animated = lenient_bool(d, "isAnimated");
  p.is_person = lenient_bool(d, "isPerson");
  p.is_retrainable = lenient_bool(d, "isRetrainable");
  p.is_unique = lenient_bool(d, "isUnique");
  p.peculiarity = text(d, "peculiarity");
  // Permissions are taken from an integer alone; another kind leaves the member untouched.
  if (const Value* perm = d.find("permissions"); perm != nullptr && perm->as<std::int64_t>() != nullptr) {
    p.permissions = low32(*perm->as<std::int64_t>());
  }
  p.person_name = opt_text(d, "personName").value_or("");
  p.subnation = text(d, "subnation");
  p.tags = text_list_field(d, "tags");
  return p;
}

Crew build_crew(const Dict& d) {
  Crew c;
  c.money_training_level = low32(req_i64(d, "moneyTrainingLevel"));
  c.personality = build_crew_personality(req_dict(d, "CrewPersonality"));
  // Without Skills the table pointer stays null, while an empty dictionary gives an empty table;
  // the exporter writes the two differently.
  if (present(d, "Skills")) {
    const Dict* skills = as_dict(d.find("Skills"));
    if (skills == nullptr) fatal("Skills is not a HashMap < (), ()>");
    // Filled while this function still has the writable pointer; afterwards, copies of the crew
    // that copy the pointer share one table.
    auto table = std::make_shared<std::vector<CrewSkill>>();
    for (const auto& [k, v] : skills->entries) {
      if (auto s = build_crew_skill(*k, *v)) table->push_back(std::move(*s));
    }
    c.skills = std::move(table);
  }
  return c;
}

// ---- Abilities ----

std::optional<float> logic_first_number(const Dict* logic, const Dict& own, std::string_view key) {
  // A number in the nested logic dictionary wins over the ability's own field of the same name. If
  // logic is absent or has no number there, the own field is used.
  if (logic != nullptr) {
    if (auto n = number(*logic, key)) return n;
  }
  return number(own, key);
}

void add_numbers(std::map<std::string, float>& fields, const Dict* d) {
  if (d == nullptr) return;
  for (const auto& [k, v] : d->entries) {
    // Entries whose key is not text or whose value is not a number are passed over, so a mixed
    // dictionary can be handed in as it is. An existing name is overwritten.
    if (const std::string_view* name = k->text()) {
      if (auto n = number(v)) fields[std::string(*name)] = *n;
    }
  }
}

AbilityCategory build_ability_category(const Dict& d) {
  AbilityCategory c;
  c.reload_time = req_number(d, "reloadTime");
  c.work_time = req_number(d, "workTime");
  const Dict* logic = as_dict(d.find("logic"));
  c.dist_ship = logic_first_number(logic, d, "distShip");
  c.dist_torpedo = logic_first_number(logic, d, "distTorpedo");
  c.hydrophone_wave_radius = logic_first_number(logic, d, "hydrophoneWaveRadius");
  c.patrol_radius = logic_first_number(logic, d, "radius");
  // The order of these calls sets precedence, since later ones overwrite equal names: own fields,
  // then logic, then tacticalParams, then the modifiers inside logic. With radius 3 in the ability
  // and 5 in logic, effect_fields ends up with 5.
  add_numbers(c.effect_fields, &d);
  add_numbers(c.effect_fields, logic);
  add_numbers(c.effect_fields, as_dict(d.find("tacticalParams")));
  const Dict* logic_mods = logic != nullptr ? as_dict(logic->find("modifiers")) : nullptr;
  add_numbers(c.effect_fields, logic_mods);
  // The same dictionary is used twice: its plain numbers go to effect_fields above, and here it
  // becomes typed modifiers, which can also hold a value per ship type.
  if (logic_mods != nullptr) c.modifiers = convert_modifiers(*logic_mods);
  c.special_sound_id = opt_text(d, "SpecialSoundID");
  c.consumable_type = opt_text(d, "consumableType").value_or("");
  c.group = opt_text(d, "group").value_or("");
  c.icon_id = opt_text(d, "iconIDs").value_or("");
  c.num_consumables = static_cast<std::int32_t>(low32(opt_i64(d, "numConsumables").value_or(0)));
  c.preparation_time = opt_f64(d, "preparationTime").value_or(0.0F);
  c.regeneration_hp_speed = logic_first_number(logic, d, "regenerationHPSpeed");
  c.regeneration_hp_speed_units = logic_first_number(logic, d, "regenerationHPSpeedUnits");
  return c;
}

Ability build_ability_param(const Dict& d) {
  Ability a;
  for (const auto& [k, v] : d.entries) {
    const Dict* category = as_dict(v);
    // No list names the categories. A nested dictionary counts as one when it has numConsumables,
    // and the ability's other entries are passed over before their keys are looked at.
    if (category == nullptr || category->find("numConsumables") == nullptr) continue;
    const std::string_view* name = k->text();
    if (name == nullptr) fatal("ability category name is not a string");
    a.categories.insert_or_assign(std::string(*name), build_ability_category(*category));
  }
  // These four fields are required, so an ability lacking one of them is reported as failed even
  // if its categories were read.
  a.can_buy = req_bool(d, "canBuy");
  a.cost_credits = static_cast<std::int32_t>(low32(req_i64(d, "costCR")));
  a.cost_gold = static_cast<std::int32_t>(low32(req_i64(d, "costGold")));
  a.is_free = req_bool(d, "freeOfCharge");
  return a;
}

// ---- Ships ----

std::optional<std::pair<std::int64_t, AbilitySlot>> build_ship_ability_slot(const Value& key, const Value& value) {
  if (key.text() == nullptr) fatal("ship ability slot name is not a string");
  if (value.is_none()) return std::nullopt;
  const Dict* d = value.dict_or_object_state();
  if (d == nullptr) fatal("slot data is not a dictionary");
  // The slot number travels with the entries because the caller sorts by it.
  const std::int64_t slot = req_i64(*d, "slot");
  AbilitySlot entries;
  // Each item of abils is a list or tuple whose first two items are the ability name and its
  // category. The length is tested before each index is used, items after the second are ignored,
  // and another shape fails the whole ship.
  for (const auto& e : req_list(*d, "abils")) {
    const auto* items = e->sequence();
    if (items == nullptr) fatal("abil is not a list/tuple");
    if (items->empty()) fatal("index out of range: abil has no items");
    const std::string_view* ability = (*items)[0]->text();
    if (ability == nullptr) fatal("abil[0] is not a string");
    if (items->size() < 2) fatal("index out of range: abil has one item");
    const std::string_view* category = (*items)[1]->text();
    if (category == nullptr) fatal("abil[1] is not a string");
    entries.emplace_back(*ability, *category);
  }
  return std::pair{slot, std::move(entries)};
}

// Splits a 32-bit key into halves: the low 16 bits select the outer map and the high 16 bits the
// inner one. Key 131077 is 0x20005, so its value lands in out[5][2]. Keys may be integers or text
// that parse_u32_key accepts; entries without a usable key or number are left out.
ArmorMap read_armor(const Dict& d) {
  ArmorMap out;
  for (const auto& [k, v] : d.entries) {
    std::optional<std::uint32_t> key;
    if (const auto* t = k->text()) {
      key = parse_u32_key(*t);
    } else if (const auto* i = k->as<std::int64_t>()) {
      key = low32(*i);
    }
    auto value = number(v);
    if (!key || !value) continue;
    out[*key & 0xFFFF][*key >> 16] = *value;
  }
  return out;
}

// Appends the mount that an "HP_" entry describes, if it is one; built in place in `out`.
void build_model_data(const Value& key, const Value& value, std::vector<Mount>& out) {
  const std::string_view* name = key.text();
  if (name == nullptr || name->size() <= 2 || !name->starts_with("HP_")) return;
  const Dict* d = value.dict_or_object_state();
  if (d == nullptr) return;
  const Value* model = d->find("model");
  if (model == nullptr || model->text() == nullptr) return;
  // The checks that can reject the entry come before this line, so a rejected one leaves out
  // untouched. The reference stays valid because nothing below adds to out.
  Mount& m = out.emplace_back();
  m.hp_name = *name;
  m.model_path = *model->text();
  if (const Dict* armor = as_dict(d->find("armor"))) m.mount_armor = read_armor(*armor);
  if (const Dict* typeinfo = as_dict(d->find("typeinfo"))) {
    if (const Value* species = typeinfo->find("species"); species != nullptr && species->text() != nullptr) {
      m.species = mount_species_from_name(*species->text());
    }
  }
  if (const Value* zones = d->find("pitchDeadZones"); zones != nullptr && zones->sequence() != nullptr) {
    for (const auto& z : *zones->sequence()) {
      if (auto q = float_quad(z)) m.pitch_dead_zones.push_back(*q);
    }
  }
  m.misc_filter = text_items(d->find("miscFilter"));
  if (const Dict* miscs = as_dict(d->find("customMiscs"))) {
    for (const auto& [mk, mv] : miscs->entries) {
      if (const std::string_view* t = mk->text()) m.custom_miscs.insert_or_assign(std::string(*t), text_items(mv));
    }
  }
}

std::vector<Mount> component_mounts(const Dict& ship, std::string_view component) {
  std::vector<Mount> out;
  if (const Dict* d = as_dict(ship.find(component))) {
    // Counts the HP_ keys first so that the vector need not regrow. This is an upper bound, as
    // build_model_data can still reject some of them.
    out.reserve(static_cast<std::size_t>(std::ranges::count_if(d->entries, [](const pickle::Entry& e) {
      const std::string_view* name = e.first->text();
      return name != nullptr && name->starts_with("HP_");
    })));
    for (const auto& [k, v] : d->entries) build_model_data(*k, *v, out);
  }
  return out;
}

std::optional<Trajectory> trajectory(const Value* v) {
  const Dict* d = as_dict(v);
  if (d == nullptr) return std::nullopt;
  const Value* pos = d->find("posCenter");
  auto p0 = float_triple_at(pos, 0);
  auto p1 = float_triple_at(pos, 1);
  auto h = float_pair(d->find("semiAxisH"));
  auto vv = float_pair(d->find("semiAxisV"));
  // The two centre points and both axis pairs are needed; with one of them missing, the trajectory
  // counts as absent.
  if (!p0 || !p1 || !h || !vv) return std::nullopt;
  Trajectory t;
  t.pos_center = {*p0, *p1};
  // The source groups the axes by direction, the result by point: semiAxisH of 10, 12 and
  // semiAxisV of 3, 4 become the pairs 10, 3 and 12, 4.
  t.semi_axes = {std::array<float, 2>{(*h)[0], (*vv)[0]}, std::array<float, 2>{(*h)[1], (*vv)[1]}};
  if (const Value* ignore = d->find("ignoreHeightMultiplier")) {
    // The flag may be stored as a bool or as an integer, where nonzero means true; another kind
    // leaves the default.
    if (const auto* b = ignore->as<bool>()) {
      t.ignore_height_multiplier = *b;
    } else if (const auto* i = ignore->as<std::int64_t>()) {
      t.ignore_height_multiplier = *i != 0;
    }
  }
  return t;
}

std::vector<std::pair<std::string, CameraTrajectory>> read_camera_trajectories(const Dict& ship) {
  std::vector<std::pair<std::string, CameraTrajectory>> out;
  const Dict* cameras = as_dict(ship.find("Cameras"));
  if (cameras == nullptr) return out;
  for (const auto& [k, v] : cameras->entries) {
    const std::string_view* name = k->text();
    const Dict* d = as_dict(v);
    if (name == nullptr || d == nullptr) continue;
    auto inner = trajectory(d->find("InnerTrajectory"));
    // A camera needs a complete InnerTrajectory to be listed, while its OuterTrajectory may be
    // absent and then stays unset.
    if (!inner) continue;
    CameraTrajectory c;
    c.pos_center = inner->pos_center;
    c.semi_axes = inner->semi_axes;
    c.ignore_height_multiplier = inner->ignore_height_multiplier;
    c.tags = text(*d, "tags").value_or("");
    c.outer = trajectory(d->find("OuterTrajectory"));
    out.emplace_back(*name, std::move(c));
  }
  // Keys are already in byte order; the stable sort keeps that guarantee explicit.
  std::ranges::stable_sort(out, {}, &std::pair<std::string, CameraTrajectory>::first);
  return out;
}

std::vector<BurnNode> read_burn_nodes(const pickle::Items& elements) {
  std::vector<BurnNode> out;
  for (const auto& e : elements) {
    auto t = float_triple(e);
    // The nodes are kept all or not at all: one entry that cannot be read discards those already
    // gathered and logs a warning, so no caller sees a partial list.
    if (!t) {
      krev_core::logging::get(kLogTarget)
          ->warn("burnNodes entry is not a float triple; treating the hull as having none entries={}", elements.size());
      return {};
    }
    out.push_back(BurnNode{(*t)[0], (*t)[1], (*t)[2]});
  }
  return out;
}

// The element pairs a number with the name of a dictionary at ship level: 0.5 with "setA" takes
// its modifiers from the ship's "setA" entry. If a part is missing the breakpoint is dropped.
std::optional<InnateSkillBreakpoint> health_breakpoint(const Value& element, const Dict& ship) {
  const auto* items = element.sequence();
  if (items == nullptr || items->size() < 2) return std::nullopt;
  auto fraction = number((*items)[0]);
  const std::string_view* set = (*items)[1]->text();
  if (!fraction || set == nullptr) return std::nullopt;
  const Dict* mods = as_dict(ship.find(*set));
  if (mods == nullptr) return std::nullopt;
  return InnateSkillBreakpoint{*fraction, convert_modifiers(*mods)};
}

// The first name of a kind in an upgrade's components: only a list names a component.
std::optional<std::string> first_component(const Dict& components, std::string_view kind) {
  const Value* v = components.find(kind);
  if (v == nullptr || v->kind() != Kind::List) return std::nullopt;
  const auto& items = v->as<pickle::List>()->items;
  if (items.empty() || items[0]->text() == nullptr) return std::nullopt;
  return std::string(*items[0]->text());
}

// Serves guns and torpedo launchers. The if constexpr block is compiled for Gun alone, so its
// members need not exist in the other type.
template <class T>
T read_weapon(const Dict& d) {
  T w;
  w.ammo = text_items(d.find("ammoList"));
  w.shot_delay = number(d, "shotDelay");
  // The value is a sequence and its first item is the speed used. The test for emptiness must come
  // before front is called.
  if (const Value* r = d.find("rotationSpeed"); r != nullptr && r->sequence() != nullptr && !r->sequence()->empty()) {
    w.rotation_speed = number(r->sequence()->front());
  }
  w.num_barrels = number(d, "numBarrels");
  w.ammo_switch_coeff = number(d, "ammoSwitchCoeff");
  if constexpr (std::is_same_v<T, Gun>) {
    w.barrel_diameter = number(d, "barrelDiameter");
    w.min_radius = number(d, "minRadius");
    w.ideal_radius = number(d, "idealRadius");
    w.ideal_distance = number(d, "idealDistance");
    w.radius_on_zero = number(d, "radiusOnZero");
    w.radius_on_delim = number(d, "radiusOnDelim");
    w.radius_on_max = number(d, "radiusOnMax");
    w.delim = number(d, "delim");
  }
  return w;
}

template <class T>
std::vector<T> weapons_of(const Dict& component, std::string_view kind) {
  std::vector<T> out;
  for (const auto& [k, v] : component.entries) {
    const std::string_view* name = k->text();
    const Dict* d = as_dict(v);
    // kind is the pair of letters that has to follow HP_ and one more character: with GM, HP_AGM_1
    // is taken and HP_AGS_1 is not.
    if (name == nullptr || d == nullptr || !is_mount_key(*name, kind)) continue;
    out.push_back(read_weapon<T>(*d));
  }
  return out;
}

// Working state of one build_vehicle_param call. module_pass fills it, and armament_pass reads
// just the ship from it. The ship is held by reference and must stay alive as long as this struct
// is used.
struct ShipBuild {
  const Dict& ship;
  TtxComponents ttx;
  std::unordered_map<std::string, HullUpgradeConfig> hull_upgrades;
  std::vector<InnateSkill> innate_skills;
  bool innate_found = false;
};

void hull_configuration(ShipBuild& b, const std::string& upgrade, const Dict& components) {
  const Dict& ship = b.ship;
  // The first hull upgrade that has innateSkills supplies them for the whole ship. The flag is set
  // before the value is looked at, so later hulls are not consulted even if this one yields no
  // skill.
  if (!b.innate_found && components.find("innateSkills") != nullptr) {
    b.innate_found = true;
    const Value* list = components.find("innateSkills");
    if (list->kind() == Kind::List) {
      // The list holds names of dictionaries at ship level; the entries of those dictionaries are
      // the skills, and one without a skillType text is left out.
      for (const auto& name : text_items(list)) {
        const Dict* skills = as_dict(ship.find(name));
        if (skills == nullptr) continue;
        for (const auto& [k, v] : skills->entries) {
          const Dict* skill = as_dict(v);
          if (skill == nullptr) continue;
          auto type = text(*skill, "skillType");
          if (!type) continue;
          InnateSkill s{*type, {}};
          if (const Value* mods = skill->find("healthModifiers"); mods != nullptr && mods->kind() == Kind::List) {
            for (const auto& e : mods->as<pickle::List>()->items) {
              if (auto bp = health_breakpoint(*e, ship)) s.breakpoints.push_back(std::move(*bp));
            }
          }
          b.innate_skills.push_back(std::move(s));
        }
      }
    }
  }
  HullUpgradeConfig config;
  for (ComponentType type : kComponentTypes) {
    const Value* v = components.find(component_type_key(type));
    if (v == nullptr || v->kind() != Kind::List) continue;
    auto names = text_items(v);
    if (names.empty()) continue;
    // The first name in the list is the default component of its type.
    config.component_names[type] = names.front();
    // With two or more names the whole list is kept, default included. This comes after the copy
    // above because the move empties names.
    if (names.size() >= 2) config.component_alternatives[type] = std::move(names);
  }
  if (auto hull_name = config.component_names.find(ComponentType::Hull); hull_name != config.component_names.end()) {
    if (const Dict* hull = as_dict(ship.find(hull_name->second))) {
      // A missing range becomes 0, which counts as no detection range when the end of this
      // function decides whether to keep the configuration.
      config.detection_km = number(*hull, "visibilityFactor").value_or(0.0F);
      config.air_detection_km = number(*hull, "visibilityFactorByPlane").value_or(0.0F);
      config.hull_model_path = text(*hull, "model");
      config.draft = number(*hull, "draft");
      config.dock_y_offset = number(*hull, "dockYOffset");
      HullTtx ttx;
      if (const Dict* battery = as_dict(hull->find("SubmarineBattery"))) {
        ttx.battery_capacity = number(*battery, "capacity");
        ttx.battery_regen_rate = number(*battery, "regenRate");
      }
      ttx.health = number(*hull, "health");
      ttx.max_speed = number(*hull, "maxSpeed");
      ttx.speed_coef = number(*hull, "speedCoef");
      ttx.turning_radius = number(*hull, "turningRadius");
      ttx.rudder_time = number(*hull, "rudderTime");
      ttx.visibility_factor = number(*hull, "visibilityFactor");
      ttx.visibility_factor_by_plane = number(*hull, "visibilityFactorByPlane");
      ttx.visibility_coef_fire = number(*hull, "visibilityCoefFire");
      ttx.visibility_coef_fire_by_plane = number(*hull, "visibilityCoefFireByPlane");
      ttx.visibility_coef_gk = number(*hull, "visibilityCoefGK");
      ttx.visibility_coef_gk_in_smoke = number(*hull, "visibilityCoefGKInSmoke");
      if (const Dict* by_sub = as_dict(hull->find("visibilityFactorsBySubmarine"))) {
        ttx.visibility_factor_by_periscope = number(*by_sub, "PERISCOPE");
      }
      if (const Value* flood = hull->find("floodNodes")) {
        if (auto first = float_triple_at(flood, 0)) {
          constexpr float kBase = 0.333F;
          // The share by which the first number of the first node lies below 0.333: 0.2331 gives
          // about 0.3, and 0.333 gives 0.
          ttx.flood_prob = (kBase - (*first)[0]) / kBase;
        }
      }
      if (const Value* burn = hull->find("burnNodes")) {
        if (const auto* items = burn->sequence()) {
          ttx.burn_nodes = read_burn_nodes(*items);
        } else {
          krev_core::logging::get(kLogTarget)->warn("burnNodes is neither a list nor a tuple");
        }
      }
      b.ttx.hulls.insert_or_assign(upgrade, std::move(ttx));
    }
  }
  for (ComponentType type : kComponentTypes) {
    auto name = config.component_names.find(type);
    if (name == config.component_names.end()) continue;
    // Component types without mounts get no entry, so an empty mounts_by_type means that no
    // default component has one.
    auto mounts = component_mounts(ship, name->second);
    if (!mounts.empty()) config.mounts_by_type[type] = ComponentMounts{name->second, std::move(mounts)};
  }
  for (const auto& [type, names] : config.component_alternatives) {
    // Starts at 1 because names[0] is the default component, already handled above. The result is
    // keyed by component name, not by type.
    for (std::size_t i = 1; i < names.size(); ++i) {
      auto mounts = component_mounts(ship, names[i]);
      if (!mounts.empty()) config.alternative_mounts[names[i]] = ComponentMounts{names[i], std::move(mounts)};
    }
  }
  // A hull with neither a detection range nor mounts is not listed as a configuration. Figures
  // stored for it in b.ttx.hulls above remain.
  if (config.detection_km > 0.0F || !config.mounts_by_type.empty()) {
    b.hull_upgrades.insert_or_assign(upgrade, std::move(config));
  }
}

void module_pass(ShipBuild& b, const Dict& upgrades) {
  const Dict& ship = b.ship;
  StockSelection& stock = b.ttx.stock_selection;
  for (const auto& [k, v] : upgrades.entries) {
    // Keys are texts: build_vehicle_param has stopped the parameter otherwise.
    const std::string name(*k->text());
    const Dict* upgrade = as_dict(v);
    if (upgrade == nullptr) continue;
    auto type = text(*upgrade, "ucType");
    if (!type) continue;
    auto prev = text(*upgrade, "prev");
    // An upgrade without a predecessor is the stock one of its kind, and the first found in
    // dictionary order wins. This happens before components is read, so an upgrade without
    // components can still be selected. Types not named here leave slot null.
    if (!prev || prev->empty()) {
      std::optional<std::string>* slot = nullptr;
      if (*type == "_Hull") slot = &stock.hull;
      if (*type == "_Engine") slot = &stock.engine;
      if (*type == "_Artillery") slot = &stock.artillery;
      if (*type == "_Torpedoes") slot = &stock.torpedoes;
      if (*type == "_Suo") slot = &stock.fire_control;
      if (slot != nullptr && !slot->has_value()) *slot = name;
    }
    const Dict* components = as_dict(upgrade->find("components"));
    if (components == nullptr) continue;
    // Follows the first component name of a kind to its dictionary at ship level and gives null if
    // a step is missing.
    auto component = [&](std::string_view kind) -> const Dict* {
      auto c = first_component(*components, kind);
      return c ? as_dict(ship.find(*c)) : nullptr;
    };
    if (*type == "_Engine") {
      if (const Dict* engine = component("engine")) b.ttx.engines[name] = EngineTtx{number(*engine, "speedCoef")};
    } else if (*type == "_Torpedoes") {
      if (const Dict* torpedoes = component("torpedoes")) {
        auto launchers = weapons_of<TorpedoLauncher>(*torpedoes, "GT");
        // Weapon groups that come out empty are not stored, so a key in these maps implies at
        // least one weapon.
        if (!launchers.empty()) b.ttx.torpedoes[name] = std::move(launchers);
      }
    } else if (*type == "_Artillery") {
      if (const Dict* artillery = component("artillery")) {
        auto guns = weapons_of<Gun>(*artillery, "GM");
        if (!guns.empty()) b.ttx.artillery[name] = GunGroup{number(*artillery, "maxDist"), std::move(guns)};
      }
    } else if (*type == "_Hull") {
      // Secondary guns have no upgrade type of their own here; they come with a hull and are
      // stored under the hull upgrade's name.
      if (const Dict* atba = component("atba")) {
        auto guns = weapons_of<Gun>(*atba, "GS");
        if (!guns.empty()) b.ttx.secondaries[name] = GunGroup{number(*atba, "maxDist"), std::move(guns)};
      }
      hull_configuration(b, name, *components);
    } else if (*type == "_Suo") {
      if (const Dict* suo = component("fireControl")) {
        if (auto coef = number(*suo, "maxDistCoef")) b.ttx.fire_controls[name] = *coef;
      }
    }
  }
}

// An absent candidate changes nothing, and the first present one is taken as it is, so the result
// stays unset until some upgrade gives a number.
void keep_larger(std::optional<float>& current, std::optional<float> candidate) {
  if (!candidate) return;
  current = current ? std::max(*current, *candidate) : *candidate;
}

// Sums up the ship over all its upgrades, where module_pass keeps figures per upgrade: the largest
// range wins, and the ammunition names are merged into sets.
VehicleConfigData armament_pass(const ShipBuild& b, const Dict& upgrades) {
  const Dict& ship = b.ship;
  VehicleConfigData c;
  std::vector<std::pair<std::string, std::string>> secondary_pairs;
  auto add_ammo = [](const Dict& component, std::unordered_set<std::string>& set) {
    for (const auto& [k, v] : component.entries) {
      // Takes every nested dictionary of the component, whatever its key, so this is wider than
      // the mount filter used in module_pass.
      if (const Dict* mount = as_dict(v)) {
        for (auto& a : text_items(mount->find("ammoList"))) set.insert(std::move(a));
      }
    }
  };
  for (const auto& [k, v] : upgrades.entries) {
    const Dict* upgrade = as_dict(v);
    if (upgrade == nullptr) continue;
    auto type = text(*upgrade, "ucType");
    const Dict* components = as_dict(upgrade->find("components"));
    if (!type || components == nullptr) continue;
    auto component = [&](std::string_view kind) -> const Dict* {
      auto name = first_component(*components, kind);
      return name ? as_dict(ship.find(*name)) : nullptr;
    };
    // A hull upgrade can name an artillery component as well, so both types are examined; an
    // ammunition name met twice is stored once.
    if (*type == "_Hull" || *type == "_Artillery") {
      if (const Dict* artillery = component("artillery")) {
        keep_larger(c.main_battery_m, number(*artillery, "maxDist"));
        add_ammo(*artillery, c.main_battery_ammo);
      }
    }
    if (*type == "_Hull") {
      if (const Dict* atba = component("atba")) {
        keep_larger(c.secondary_battery_m, number(*atba, "maxDist"));
        add_ammo(*atba, c.secondary_battery_ammo);
        // The gun list comes from the first hull that yields a pair, so a second hull does not
        // repeat the same mounts. The ranges and ammunition above are still merged from each hull.
        if (secondary_pairs.empty()) {
          std::vector<std::pair<std::string, std::string>> pairs;
          for (const auto& [mk, mv] : atba->entries) {
            const std::string_view* mount_name = mk->text();
            const Dict* mount = as_dict(mv);
            if (mount_name == nullptr || mount == nullptr) continue;
            auto ammo = text_items(mount->find("ammoList"));
            if (!ammo.empty()) pairs.emplace_back(*mount_name, ammo.front());
          }
          secondary_pairs = std::move(pairs);
        }
      }
    }
    if (*type == "_Torpedoes") {
      if (const Dict* torpedoes = component("torpedoes")) add_ammo(*torpedoes, c.torpedo_ammo);
    }
  }
  // Orders the guns by mount_number of their mount key rather than by the order in which the
  // component lists them.
  std::ranges::stable_sort(secondary_pairs, {}, [](const auto& p) { return mount_number(p.first); });
  // One entry per mount, holding the mount's first ammunition. Repeats are kept, unlike in
  // secondary_battery_ammo.
  for (auto& [mount, ammo] : secondary_pairs) c.secondary_guns.push_back(std::move(ammo));
  return c;
}

std::unordered_map<std::string, HitLocation> collect_hit_locations(const Dict& hull) {
  std::unordered_map<std::string, HitLocation> out;
  for (const auto& [k, v] : hull.entries) {
    const std::string_view* name = k->text();
    const Dict* d = as_dict(v);
    if (name == nullptr || d == nullptr) continue;
    auto type = text(*d, "hlType");
    // No list names the hit locations; a nested dictionary of the hull is one when it has an
    // hlType text. Missing numbers become 0.
    if (!type) continue;
    HitLocation h;
    h.max_hp = number(*d, "maxHP").value_or(0.0F);
    h.hl_type = std::move(*type);
    h.regenerated_hp_part = number(*d, "regeneratedHPPart").value_or(0.0F);
    h.thickness = number(*d, "thickness").value_or(0.0F);
    h.splash_boxes = text_items(d->find("splashBoxes"));
    out.insert_or_assign(std::string(*name), std::move(h));
  }
  return out;
}

Vehicle build_vehicle_param(const Dict& ship) {
  Vehicle veh;
  if (present(ship, "ShipAbilities")) {
    const Dict* abilities = as_dict(ship.find("ShipAbilities"));
    if (abilities == nullptr) wrong_kind("ShipAbilities", kNotDict);
    std::vector<std::pair<std::int64_t, AbilitySlot>> slots;
    for (const auto& [k, v] : abilities->entries) {
      if (auto slot = build_ship_ability_slot(*k, *v)) slots.push_back(std::move(*slot));
    }
    // The slot numbers serve for sorting and are then dropped, so a position in abilities need not
    // equal its slot: slots 0, 2 and 3 end up at positions 0, 1 and 2.
    std::ranges::stable_sort(slots, {}, &std::pair<std::int64_t, AbilitySlot>::first);
    // Creates the list even if no slot was usable, so an empty list means that ShipAbilities was
    // there and an unset one that it was not.
    veh.abilities.emplace();
    for (auto& [n, s] : slots) veh.abilities->push_back(std::move(s));
  }
  const Dict& upgrades = req_dict(ship, "ShipUpgradeInfo");
  // Has to run before module_pass, which dereferences each upgrade key as text without a test of
  // its own.
  for (const auto& [k, v] : upgrades.entries) {
    const std::string_view* name = k->text();
    if (name == nullptr) fatal("upgrade name is not a string");
    veh.upgrades.emplace_back(*name);
  }
  veh.level = low32(req_i64(ship, "level"));
  veh.group = req_text(ship, "group");

  ShipBuild b{ship, {}, {}, {}, false};
  // Fills hull_upgrades and ttx, which the choice of hull and the moves further down depend on.
  module_pass(b, upgrades);
  VehicleConfigData config = armament_pass(b, upgrades);

  std::string hull_component = "A_Hull";
  const std::string* first_hull = nullptr;
  for (const auto& [name, cfg] : b.hull_upgrades) {
    // An unordered_map has no fixed order, so the smallest name is searched for to make the choice
    // repeatable: with hulls named H1 and H2, H1 wins.
    if (first_hull == nullptr || name < *first_hull) first_hull = &name;
  }
  if (first_hull != nullptr) {
    const auto& names = b.hull_upgrades.at(*first_hull).component_names;
    // Copied, since hull_upgrades is moved away below. If the hull names no Hull component, or
    // there is no hull at all, the default name A_Hull stays.
    if (auto it = names.find(ComponentType::Hull); it != names.end()) hull_component = it->second;
  }

  // Evaluated before hull_upgrades is moved into config. If no upgrade supplied anything,
  // config_data stays unset instead of holding an empty record.
  const bool has_config = !b.hull_upgrades.empty() || !config.torpedo_ammo.empty() ||
                          !config.main_battery_ammo.empty() || !config.secondary_battery_ammo.empty() ||
                          config.main_battery_m || config.secondary_battery_m;
  if (has_config) {
    config.hull_upgrades = std::move(b.hull_upgrades);
    veh.config_data = std::move(config);
  }

  // If the ship has no dictionary under that name, model path, armour and hit locations keep their
  // defaults and the ship is still built.
  if (const Dict* hull = as_dict(ship.find(hull_component))) {
    veh.model_path = text(*hull, "model");
    if (const Dict* armor = as_dict(hull->find("armor"))) veh.armor = read_armor(*armor);
    veh.hit_locations = collect_hit_locations(*hull);
  }
  veh.permoflages = text_items(ship.find("permoflages"));
  veh.camera_trajectories = read_camera_trajectories(ship);
  const TtxComponents& t = b.ttx;
  // stock_selection is not part of this test: stock names without figures for at least one
  // component leave ttx_components unset. t refers to b.ttx, so it must not be read after the
  // move.
  if (!t.hulls.empty() || !t.engines.empty() || !t.torpedoes.empty() || !t.artillery.empty() ||
      !t.secondaries.empty() || !t.fire_controls.empty()) {
    veh.ttx_components = std::move(b.ttx);
  }
  veh.innate_skills = std::move(b.innate_skills);
  return veh;
}

// ---- Other kinds ----

bool flag_field(const Dict& d, std::string_view key) { return opt_bool(d, key).value_or(false); }
std::string text_field(const Dict& d, std::string_view key) { return opt_text(d, key).value_or(""); }
// Folds empty text into absence, so that users of the field have one case to test instead of two.
std::optional<std::string> non_empty(std::optional<std::string> t) {
  if (t && t->empty()) return std::nullopt;
  return t;
}

Drop build_drop(const Dict& d) {
  Drop drop;
  drop.marker_name_active = text(d, "markerNameActive").value_or("");
  drop.marker_name_inactive = text(d, "markerNameInactive").value_or("");
  if (const Value* s = d.find("sorting"); s != nullptr && s->as<std::int64_t>() != nullptr) {
    drop.sorting = *s->as<std::int64_t>();
  }
  return drop;
}

std::vector<CrewSkillModifier> modifiers_field(const Dict& d) {
  const Dict* mods = as_dict(d.find("modifiers"));
  return mods == nullptr ? std::vector<CrewSkillModifier>{} : convert_modifiers(*mods);
}

// Returns nothing for a type without a builder, and build_param then skips the entry without a
// failure. params is the dictionary of all parameters, which an aircraft needs to look up its
// bomb.
std::optional<ParamData> build_payload(ParamType type, const Dict& d, const Dict& params) {
  switch (type) {
    case ParamType::Ability: return ParamData{build_ability_param(d)};
    case ParamType::Achievement:
      return ParamData{Achievement{flag_field(d, "group"), flag_field(d, "onePerBattle"), text_field(d, "uiType"),
                                   text_field(d, "uiName")}};
    case ParamType::Aircraft: {
      Aircraft a;
      std::vector<std::string> subtypes = text_list_field(d, "planeSubtype");
      auto has = [&](std::string_view s) { return std::ranges::find(subtypes, s) != subtypes.end(); };
      // The order decides when both subtypes are listed: airsupport wins over consumable. With
      // neither, the aircraft is Controllable.
      a.category = has("airsupport")   ? AircraftCategory::Airsupport
                   : has("consumable") ? AircraftCategory::Consumable
                                       : AircraftCategory::Controllable;
      if (auto bomb = text(d, "bombName"); bomb && !bomb->empty()) {
        // bombName is the key of another top-level parameter. If that is missing, ammo_type keeps
        // its default and the aircraft is still built.
        if (const Dict* target = as_dict(params.find(*bomb))) a.ammo_type = text(*target, "ammoType").value_or("");
      }
      return ParamData{std::move(a)};
    }
    case ParamType::Building: {
      Building b;
      b.level = low32(req_i64(d, "level"));
      if (const Dict* hull = as_dict(d.find("hull"))) b.health = number(*hull, "health").value_or(0.0F);
      return ParamData{b};
    }
    case ParamType::Crew: return ParamData{build_crew(d)};
    case ParamType::Drop: return ParamData{build_drop(d)};
    case ParamType::Exterior: {
      Exterior e;
      e.camouflage = non_empty(text(d, "camouflage"));
      e.title = non_empty(text(d, "title"));
      e.modifiers = modifiers_field(d);
      e.is_tileflage = flag_field(d, "isTileflage");
      e.unpeculiar_camouflage = non_empty(text(d, "unpeculiarCamouflage"));
      e.hidden = flag_field(d, "hidden");
      return ParamData{std::move(e)};
    }
    case ParamType::Modernization: {
      Modernization m;
      m.modifiers = modifiers_field(d);
      // A missing, negative or non-integer slot leaves the default. Testing the sign first keeps
      // low8 from turning -1 into 255.
      if (const Value* slot = d.find("slot");
          slot != nullptr && slot->as<std::int64_t>() != nullptr && *slot->as<std::int64_t>() >= 0) {
        m.slot = low8(*slot->as<std::int64_t>());
      }
      if (const Value* levels = d.find("shiplevel"); levels != nullptr && levels->kind() == Kind::List) {
        for (const auto& e : levels->as<pickle::List>()->items) {
          if (const auto* i = e->as<std::int64_t>()) m.ship_levels.push_back(low32(*i));
        }
      }
      m.ship_types = text_list_field(d, "shiptype");
      m.nations = text_list_field(d, "nation");
      m.groups = text_list_field(d, "group");
      m.ships = text_list_field(d, "ships");
      m.excludes = text_list_field(d, "excludes");
      return ParamData{std::move(m)};
    }
    case ParamType::Projectile: {
      Projectile p;
      p.ammo_type = text(d, "ammoType").value_or("");
      p.max_dist = number(d, "maxDist");
      p.bullet_diametr = number(d, "bulletDiametr");
      p.bullet_mass = number(d, "bulletMass");
      p.bullet_speed = number(d, "bulletSpeed");
      p.bullet_krupp = number(d, "bulletKrupp");
      if (const Value* cap = d.find("bulletCap"); cap != nullptr && cap->as<bool>() != nullptr) {
        p.bullet_cap = *cap->as<bool>();
      }
      p.bullet_cap_normalize_max_angle = number(d, "bulletCapNormalizeMaxAngle");
      p.bullet_detonator = number(d, "bulletDetonator");
      p.bullet_detonator_threshold = number(d, "bulletDetonatorThreshold");
      p.bullet_ricochet_at = number(d, "bulletRicochetAt");
      p.bullet_always_ricochet_at = number(d, "bulletAlwaysRicochetAt");
      p.alpha_piercing_he = number(d, "alphaPiercingHE");
      p.alpha_piercing_cs = number(d, "alphaPiercingCS");
      p.alpha_damage = number(d, "alphaDamage");
      p.burn_prob = number(d, "burnProb");
      p.uw_critical = number(d, "uwCritical");
      p.time_factor = number(d, "timeFactor");
      p.bullet_air_drag = number(d, "bulletAirDrag");
      p.speed = number(d, "speed");
      p.damage = number(d, "damage");
      p.visibility_factor = number(d, "visibilityFactor");
      if (const Value* t = d.find("torpedoType"); t != nullptr && t->as<std::int64_t>() != nullptr) {
        p.torpedo_type = *t->as<std::int64_t>();
      }
      if (const Value* dod = d.find("distanceOfDamage"); dod != nullptr && dod->kind() == Kind::List) {
        // Created before the items are read, so a list without a usable pair gives an empty result
        // rather than an unset one.
        p.distance_of_damage.emplace();
        for (const auto& e : dod->as<pickle::List>()->items) {
          if (e->kind() != Kind::List) continue;
          const auto& items = e->as<pickle::List>()->items;
          // A pair is kept when both of its first two items are stored as floats; the length is
          // tested first, so the indexing stays in range.
          if (items.size() < 2 || items[0]->as<double>() == nullptr || items[1]->as<double>() == nullptr) continue;
          p.distance_of_damage->emplace_back(static_cast<float>(*items[0]->as<double>()),
                                             static_cast<float>(*items[1]->as<double>()));
        }
      }
      if (const Value* ic = d.find("ignoreClasses"); ic != nullptr && ic->kind() == Kind::List) {
        p.ignore_classes = text_items(ic);
      }
      return ParamData{std::move(p)};
    }
    case ParamType::Ship: return ParamData{build_vehicle_param(d)};
    case ParamType::Unit: return ParamData{Unit{non_empty(text(d, "ucType"))}};
    default:
      // A type without a case of its own can still describe a drop, which is recognised by its
      // marker field.
      if (d.find("markerNameActive") != nullptr) return ParamData{build_drop(d)};
      return std::nullopt;
  }
}

std::optional<Param> build_param(const Value& value, const Dict& params) {
  if (value.is_none()) return std::nullopt;
  const Dict* d = value.dict_or_object_state();
  if (d == nullptr) fatal("Params root level dictionary values are not dictionaries");
  const Dict* typeinfo = as_dict(d->find("typeinfo"));
  if (typeinfo == nullptr) return std::nullopt;
  const Value* nation = typeinfo->find("nation");
  const Value* species = typeinfo->find("species");
  const Value* type_text = typeinfo->find("type");
  // species just has to exist, since its text is tested further down; with a None there, p.species
  // keeps its default. nation and type must be texts, or the entry is skipped.
  if (nation == nullptr || species == nullptr || type_text == nullptr || nation->text() == nullptr ||
      type_text->text() == nullptr) {
    return std::nullopt;
  }
  auto type = parse_param_type(*type_text->text());
  if (!type) return std::nullopt;
  Param p;
  p.nation = *nation->text();
  if (const std::string_view* s = species->text()) p.species = parse_species(*s);
  // Built before id, index and name are examined, so an entry of a type without a builder is
  // skipped quietly rather than reported for a missing id.
  auto payload = build_payload(*type, *d, params);
  if (!payload) return std::nullopt;
  p.data = std::move(*payload);

  const Value* id = d->find("id");
  // From here on the entry is known to be a parameter, so a missing or mistyped identity field is
  // a failure with a message and no longer a skip.
  if (id == nullptr) fatal("param has no id field");
  if (id->as<std::int64_t>() == nullptr) fatal("param id is not an i64, got: " + debug_text(*id));
  p.id = GameParamId{static_cast<std::uint64_t>(*id->as<std::int64_t>())};
  const Value* index = d->find("index");
  if (index == nullptr) fatal("param has no index field");
  if (index->text() == nullptr) fatal("param index is not a string");
  p.index = *index->text();
  const Value* name = d->find("name");
  if (name == nullptr) fatal("param has no name field");
  if (name->text() == nullptr) fatal("param name is not a string");
  p.name = *name->text();
  return p;
}

}  // namespace

std::optional<ParamType> parse_param_type(std::string_view text) {
  for (std::size_t i = 0; i < kParamTypeNames.size(); ++i) {
    // The match is exact, including case, and the position found is the enumerator's value.
    if (kParamTypeNames[i] == text) return static_cast<ParamType>(i);
  }
  return std::nullopt;
}

ParamSpecies parse_species(std::string_view text) {
  // Answered before the general lookup, so this name gives the same result whatever
  // species_from_name does with it.
  if (text == "FireControl") return ParamSpecies{Species::FireControl};
  if (auto s = species_from_name(text)) return ParamSpecies{*s};
  // An unrecognised name is kept as text instead of failing; the exporter writes it under Unknown.
  return ParamSpecies{std::string(text)};
}

BuildOutcome build_param_guarded(const pickle::Value& value, const pickle::Dict& params) {
  try {
    // When build_param returns nothing, the outcome has neither a param nor a failure, which
    // callers read as a skipped entry.
    return BuildOutcome{build_param(value, params), std::nullopt};
  } catch (const ExtractionError& e) {
    return BuildOutcome{std::nullopt, e.what()};
  } catch (const std::exception& e) {
    // Anything else (an allocation failure, say) still costs only this parameter.
    return BuildOutcome{std::nullopt, std::string("unexpected failure: ") + e.what()};
  }
}

// Drops the failure text, so a skipped entry and a failed one look alike to the caller.
std::optional<Param> try_build_param(const pickle::Value& value, const pickle::Dict& params) {
  return build_param_guarded(value, params).param;
}

std::uint32_t trailing_number(std::string_view name) {
  std::size_t start = name.size();
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  // Without digits at the end the largest 32-bit value is returned, so such names sort behind
  // numbered ones. HP_AGM_12 gives 12.
  if (start == name.size()) return 0xFFFFFFFFU;
  std::uint64_t v = 0;
  for (std::size_t i = start; i < name.size(); ++i) {
    v = v * 10 + static_cast<std::uint64_t>(name[i] - '0');
    // Tested after each digit, so v stays far below the 64-bit limit however long the run of
    // digits is. A number too large for 32 bits gives the same value as no number.
    if (v > 0xFFFFFFFFULL) return 0xFFFFFFFFU;
  }
  return static_cast<std::uint32_t>(v);
}

bool is_mount_key(std::string_view name, std::string_view kind) {
  // The length test makes the fixed positions up to 6 valid. Position 3 may be any ASCII
  // character; a byte from 0x80 up would belong to a longer UTF-8 character, for which the fixed
  // offsets do not hold.
  return name.size() > 6 && name.starts_with("HP_") && static_cast<unsigned char>(name[3]) < 0x80 &&
         name.substr(4, 2) == kind && name[6] == '_';
}

std::string debug_text(const pickle::Value& value) {
  switch (value.kind()) {
    case Kind::None: return "None";
    case Kind::Bool: return *value.as<bool>() ? "True" : "False";
    case Kind::Int: return std::to_string(*value.as<std::int64_t>());
    case Kind::BigInt: return value.as<pickle::BigInt>()->to_decimal();
    case Kind::Float: {
      char buf[32];
      // 17 significant digits tell any two doubles apart, so 0.1 appears as 0.10000000000000001.
      std::snprintf(buf, sizeof buf, "%.17g", *value.as<double>());
      return buf;
    }
    case Kind::Text: {
      std::string out = "'";
      // Long text is cut so that a failure message stays short, and quotes mark it as text, which
      // tells '5' from the number 5.
      out.append(krev_core::utf8_prefix(*value.text(), 64));
      out.push_back('\'');
      return out;
    }
    case Kind::Object: {
      std::string out = "<";
      out.append(value.as<pickle::Object>()->class_name());
      out.append(" object>");
      return out;
    }
    // Containers and other kinds show just the name of their kind; their contents are not walked,
    // so the message stays small.
    default: {
      std::string out = "<";
      out.append(pickle::kind_name(value.kind()));
      out.push_back('>');
      return out;
    }
  }
}

}  // namespace dovuzeruro::game_params
