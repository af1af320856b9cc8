/*
 * Builds one player's row by turning the JSON results into typed figures and joining them with the
 * observed details. The public functions wrap plain JSON in a FigureReader, while the detail
 * overload takes a ready reader and, for positional results, an interaction layout, so both forms
 * run through the same code. An interaction record is first reduced to pointers to its known
 * members, by key or by position, and then read by one function that also adds to the player's
 * totals. refresh_player_row_texts later renews translated texts on a finished row without needing
 * the results again.
 */
#include "krev_replay_insights/battle_report/result_row.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "json_figures.hpp"
#include "observed_details.hpp"
#include "krev_replays/analyzer/replay_player.hpp"

namespace krev_replay_insights::battle_report {

namespace {

using detail::FigureReader;

// Pairs each key with a pointer to its member, so that one loop in read_server_results fills all
// nine fields. A new entry also needs the array size raised.
constexpr std::array<std::pair<std::string_view, std::optional<std::uint64_t> ServerResults::*>, 9> kNamedHits = {{
    {"hits_main_ap", &ServerResults::hits_main_ap},
    {"hits_main_cs", &ServerResults::hits_main_cs},
    {"hits_main_he", &ServerResults::hits_main_he},
    {"hits_atba_he", &ServerResults::hits_atba_he},
    {"hits_atba_cs", &ServerResults::hits_atba_cs},
    {"hits_atba_ap_manual", &ServerResults::hits_atba_ap_manual},
    {"hits_atba_he_manual", &ServerResults::hits_atba_he_manual},
    {"hits_atba_cs_manual", &ServerResults::hits_atba_cs_manual},
    {"hits_tpd", &ServerResults::hits_tpd},
}};

// These keys are summed from hits_by_type, so a key counts only if kHitsKeys lists it too;
// otherwise map_value quietly gives 0. The same holds for the ship keys below.
constexpr std::array<std::string_view, 5> kCarrierMainHits = {"hits_rocket", "hits_rocket_airsupport", "hits_skip",
                                                              "hits_skip_alt", "hits_skip_airsupport"};
constexpr std::array<std::string_view, 3> kShipMainHits = {"hits_main_ap", "hits_main_cs", "hits_main_he"};

// The named received damage fields read their keys from the received damage table.
static_assert(std::ranges::all_of(kNamedDamageFields, [](const auto& field) {
  // read_server_results repeats this search and uses the result as an index without testing for
  // the end. This compile-time check is what keeps that index in range.
  return std::ranges::find(kReceivedDamageKeys, field.first, &ResultKey::key) != kReceivedDamageKeys.end();
}));

// The prefixed keys of the received damage table, built once.
const std::array<std::string, kReceivedDamageKeys.size()>& received_keys() {
  // The order is that of kReceivedDamageKeys, so one index serves both arrays.
  static const auto keys = [] {
    std::array<std::string, kReceivedDamageKeys.size()> out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = "received_" + std::string(kReceivedDamageKeys[i].key);
    return out;
  }();
  return keys;
}

// Sums stop at the 64-bit maximum, so one huge figure cannot make a total wrap round to a small
// number.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Converts before dividing, since integer division would give 0 for a part smaller than the whole:
// 2500 of 10000 gives 25.0.
double percentage(std::uint64_t amount, std::uint64_t total) {
  return static_cast<double>(amount) / static_cast<double>(total) * 100.0;
}

// Optional "+" or "-", then decimal digits only; anything else, or an overflow, is 0.
std::int64_t account_key(std::string_view key) {
  // std::from_chars reads a minus but rejects a plus, so the plus is removed first. Without the
  // second test "+-5" would then be read as -5.
  if (key.starts_with('+')) {
    key.remove_prefix(1);
    if (key.starts_with('-')) return 0;
  }
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), value);
  // The parser stops at the first character that is not a digit, so "12a" would pass as 12 without
  // the check on the end. An empty key fails with an error code and also gives 0.
  if (ec != std::errc{} || end != key.data() + key.size()) return 0;
  return value;
}

// Zero stands for an absent key; the hit map is filled with nonzero counts only, so the two cases
// do not need telling apart.
std::uint64_t map_value(const FigureMap& map, std::string_view key) {
  const auto it = map.find(key);
  return it == map.end() ? 0 : it->second;
}

constexpr std::array<std::string_view, 4> kInteractionTotals = {"fires", "floods", "citadels", "crits"};

// Records are read member by member against this table: an opponent's record is looked up for about fifty
// keys, some five hundred records per battle.
const std::unordered_map<std::string_view, detail::InteractionSlot>& interaction_slots() {
  // Indexing creates a slot of three -1 values at a key's first mention, so a key found in more
  // than one table ends up in one slot with several targets.
  static const auto slots = [] {
    std::unordered_map<std::string_view, detail::InteractionSlot> out;
    for (std::size_t i = 0; i < kDamageKeys.size(); ++i) out[kDamageKeys[i].key].damage = static_cast<int>(i);
    for (std::size_t i = 0; i < kNamedDamageFields.size(); ++i) {
      out[kNamedDamageFields[i].first].named = static_cast<int>(i);
    }
    for (std::size_t i = 0; i < kInteractionTotals.size(); ++i) out[kInteractionTotals[i]].total = static_cast<int>(i);
    return out;
  }();
  return slots;
}

// The members of one interaction record that the row reads.
struct InteractionMembers {
  // The pointers lead into the JSON document and are valid only while it lives. Null means that
  // the record lacks the member, which is read as 0 later on.
  std::array<const JsonValue*, kDamageKeys.size()> damage{};
  std::array<const JsonValue*, kNamedDamageFields.size()> named{};
  std::array<const JsonValue*, kInteractionTotals.size()> counts{};
};

InteractionMembers members_by_key(const JsonValue& value) {
  InteractionMembers m;
  // A value that is not an object gives only null pointers, and so a record without any damage.
  if (!value.is_object()) return m;
  const auto& slots = interaction_slots();
  for (auto it = value.begin(); it != value.end(); ++it) {
    const auto slot = slots.find(it.key());
    if (slot == slots.end()) continue;
    // The null test keeps the first member of a repeated key, as FigureReader does. The three
    // tests are independent because one member may feed several targets.
    if (slot->second.damage >= 0 && m.damage[slot->second.damage] == nullptr) m.damage[slot->second.damage] = &it.value();
    if (slot->second.named >= 0 && m.named[slot->second.named] == nullptr) m.named[slot->second.named] = &it.value();
    if (slot->second.total >= 0 && m.counts[slot->second.total] == nullptr) m.counts[slot->second.total] = &it.value();
  }
  return m;
}

// A positional record: a name repeated in the layout takes the value at its later position, as naming the
// record would.
InteractionMembers members_by_position(const JsonValue& value, const detail::InteractionLayout& layout) {
  InteractionMembers m;
  // The shorter side sets the limit: with 50 names and 48 values, 48 are read and the last two
  // names count as absent.
  const std::size_t count = std::min(layout.size(), value.size());
  for (std::size_t i = 0; i < count; ++i) {
    const detail::InteractionSlot slot = layout[i];
    // A slot of -1 must be skipped, since it would index before the array.
    if (slot.damage >= 0) m.damage[slot.damage] = &value[i];
    if (slot.named >= 0) m.named[slot.named] = &value[i];
    if (slot.total >= 0) m.counts[slot.total] = &value[i];
  }
  return m;
}

// Reads one record and adds its four event counts to the player's totals. row_damage is the
// player's damage as a whole, which the record's share is measured against.
InteractionRecord read_interaction(const InteractionMembers& m, std::optional<std::uint64_t> row_damage,
                                   ServerResults& totals) {
  // The order must match kInteractionTotals, because the position in counts selects the total.
  std::optional<std::uint64_t>* sums[] = {&totals.fires, &totals.floods, &totals.citadels, &totals.crits};
  for (std::size_t i = 0; i < m.counts.size(); ++i) {
    *sums[i] = saturating_add(sums[i]->value_or(0), detail::counter_of(m.counts[i]).value_or(0));
  }

  InteractionRecord record;
  for (std::size_t i = 0; i < m.named.size(); ++i) {
    // A count of zero is skipped, so the named field stays unset as it does for an absent member.
    if (auto v = detail::counter_of(m.named[i]); v && *v != 0) record.dealt.*kNamedDamageFields[i].second = *v;
  }
  for (std::size_t i = 0; i < m.damage.size(); ++i) {
    const std::uint64_t amount = detail::counter_of(m.damage[i]).value_or(0);
    // The dealt damage is the sum over the damage table and not a figure of its own in the record.
    // Types with no damage are left out of the map.
    record.damage_dealt = saturating_add(record.damage_dealt, amount);
    if (amount != 0) record.damage_dealt_by_type.emplace(kDamageKeys[i].key, amount);
  }
  // With 3000 and 1000 dealt to this opponent and 16000 in all, the share is 25. It stays unset
  // when the total is unknown or nothing was dealt.
  if (row_damage && record.damage_dealt != 0) {
    record.damage_dealt_percentage = percentage(record.damage_dealt, *row_damage);
  }
  return record;
}

// Declared ahead because the public overload below calls it before its definition.
ServerResults read_server_results(const FigureReader& r, std::optional<gp::Species> species,
                                  const detail::InteractionLayout* layout);

std::vector<RibbonCount> ribbon_counts(const FigureReader& r, const gp::GameDataLookup& provider) {
  std::vector<RibbonCount> out;
  constexpr std::string_view kPrefix = "RIBBON_";
  r.for_each([&](std::string_view key, const JsonValue& value) {
    if (key.size() <= 6 || !key.starts_with(kPrefix)) return;
    const auto count = detail::counter_of(&value);
    if (!count || *count == 0) return;
    // A ribbon without a translation is left out of the row, and refresh_player_row_texts does not
    // bring it back, since that only revisits ribbons already listed.
    if (auto texts = gp::translate_ribbon(key, provider)) {
      out.push_back(RibbonCount{std::string(key), std::move(*texts), *count});
    }
  });
  return out;
}

}  // namespace

ServerResults read_server_results(const JsonValue& results, std::optional<gp::Species> species) {
  // Without a layout, interaction records are read by their keys alone.
  return read_server_results(FigureReader(results), species, nullptr);
}

namespace {

ServerResults read_server_results(const FigureReader& r, std::optional<gp::Species> species,
                                  const detail::InteractionLayout* layout) {
  ServerResults out;
  out.exp = r.signed_figure("exp");
  out.raw_exp = r.signed_figure("raw_exp");

  out.damage = r.counter("damage");
  // Tests for presence, not for a nonzero value: damage of 0 still enters here, while an absent
  // figure leaves the breakdown empty.
  if (out.damage) {
    for (const auto& [key, field] : kNamedDamageFields) out.named_damage.*field = r.nonzero_counter(key);
    for (const ResultKey& entry : kDamageKeys) {
      if (auto value = r.nonzero_counter(entry.key)) out.damage_by_type.emplace(entry.key, *value);
    }
  }

  for (const auto& [key, field] : kNamedHits) out.*field = r.nonzero_counter(key);
  for (const ResultKey& entry : kHitsKeys) {
    if (auto value = r.nonzero_counter(entry.key)) out.hits_by_type.emplace(entry.key, *value);
  }
  std::uint64_t main_hits = 0;
  // An unset species does not equal AirCarrier, so a ship of unknown class is counted by the ship
  // keys.
  if (species == gp::Species::AirCarrier) {
    for (std::string_view key : kCarrierMainHits) main_hits = saturating_add(main_hits, map_value(out.hits_by_type, key));
  } else {
    for (std::string_view key : kShipMainHits) main_hits = saturating_add(main_hits, map_value(out.hits_by_type, key));
  }
  out.main_battery_hits = main_hits;

  // Potential damage is read as an amount and not as a counter, so floating-point figures count as
  // well: 1500.7 adds 1500, where a counter would treat it as absent.
  for (const ResultKey& entry : kPotentialDamageKeys) {
    out.potential_damage = saturating_add(out.potential_damage, r.amount(entry.key));
  }
  out.potential_damage_artillery = r.amount("agro_art");
  out.potential_damage_torpedoes = r.amount("agro_tpd");
  out.potential_damage_planes = r.amount("agro_air");

  const auto& prefixed = received_keys();
  for (std::size_t i = 0; i < kReceivedDamageKeys.size(); ++i) {
    if (auto value = r.nonzero_counter(prefixed[i])) {
      // The received total is built from its parts, so it is 0 when none of the keys is present.
      // The map uses the keys without their prefix.
      out.received_damage = saturating_add(out.received_damage, *value);
      out.received_damage_by_type.emplace(kReceivedDamageKeys[i].key, *value);
    }
  }
  for (const auto& [key, field] : kNamedDamageFields) {
    // The named fields share the prefixed keys, so the unprefixed key is looked up to find its
    // position in the prefixed array.
    const auto at = std::ranges::find(kReceivedDamageKeys, key, &ResultKey::key) - kReceivedDamageKeys.begin();
    out.received_named_damage.*field = r.nonzero_counter(prefixed[static_cast<std::size_t>(at)]);
  }

  out.scouting_damage = r.counter("scouting_damage");

  if (const JsonValue* interactions = r.find("interactions"); interactions && interactions->is_object()) {
    // Moves the totals from unset to 0 once there is an interactions object, so an empty object
    // reports zero fires while a missing one reports nothing.
    out.fires = out.floods = out.citadels = out.crits = 0;
    for (const auto& [key, value] : interactions->items()) {
      // A later record under the same id replaces the earlier one.
      const InteractionMembers members =
          layout != nullptr && value.is_array() ? members_by_position(value, *layout) : members_by_key(value);
      // out.damage has to be read before this loop, because each record's percentage is based on
      // it. Ids that do not parse share the key 0.
      out.interactions.insert_or_assign(account_key(key), read_interaction(members, out.damage, out));
    }
  }

  out.distance = r.float_figure("distance");
  out.ships_killed = r.signed_figure("ships_killed");
  return out;
}

}  // namespace

namespace detail {

// Uses the same slot table as reading by key, so both record forms feed the same fields.
InteractionLayout interaction_layout(const JsonValue& names) {
  InteractionLayout out;
  if (!names.is_array()) return out;
  const auto& slots = interaction_slots();
  out.reserve(names.size());
  for (const JsonValue& name : names) {
    const auto slot = name.is_string() ? slots.find(name.get_ref<const std::string&>()) : slots.end();
    // Unknown names still take a place. Skipping them would shift the later slots away from their
    // values.
    out.push_back(slot == slots.end() ? InteractionSlot{} : slot->second);
  }
  return out;
}

}  // namespace detail

std::optional<AchievementEntry> achievement_entry(const JsonValue& element, const gp::GameDataLookup& provider) {
  // An element is read as a pair of parameter id and count; further members are ignored.
  if (!element.is_array() || element.size() < 2) return std::nullopt;
  const auto id = detail::counter_of(&element[0]);
  const auto count = detail::counter_of(&element[1]);
  if (!id || !count) return std::nullopt;
  const auto param = provider.game_param_by_id(gp::GameParamId{*id});
  if (!param || !*param) return std::nullopt;
  const auto* achievement = std::get_if<gp::Achievement>(&(*param)->data);
  if (achievement == nullptr) return std::nullopt;
  auto title = gp::translate_achievement(achievement->ui_name, provider);
  auto description = gp::translate_achievement_description(achievement->ui_name, provider);
  // An entry needs both texts, so an achievement with only a title is dropped.
  if (!title || !description) return std::nullopt;
  return AchievementEntry{(*param)->name, std::move(*title), std::move(*description), achievement->ui_name, *count};
}

std::vector<RibbonCount> ribbon_counts(const JsonValue& results, const gp::GameDataLookup& provider) {
  return ribbon_counts(FigureReader(results), provider);
}

PlayerResultRow player_result_row(const ReplayPlayer& player, const BattleReport& report, GameData data,
                                  const JsonValue* results) {
  // Null is passed on rather than wrapped in an empty reader, so that server_results stays unset
  // instead of holding zeros.
  if (results == nullptr) return detail::player_result_row(player, report, data, nullptr);
  const detail::ResultsEntry entry{FigureReader(*results), nullptr};
  return detail::player_result_row(player, report, data, &entry);
}

PlayerResultRow detail::player_result_row(const ReplayPlayer& player, const BattleReport& report, GameData data,
                                          const ResultsEntry* results) {
  PlayerResultRow row;
  // The relation is known before the steps: the recording player's statistics depend on it.
  row.relation = player.relation();
  // Sets the species, which the captain's skill tiers and the choice of main battery hits both
  // depend on, so it has to come before those two steps.
  detail::fill_ship(row, player, data.lookup);
  detail::fill_captain_summary(row, player);
  if (results != nullptr) row.server_results = read_server_results(results->reader, row.species, results->interactions);
  detail::fill_observed_statistics(row, report);
  if (results != nullptr) {
    if (const JsonValue* list = results->reader.find("achievements"); list && list->is_array()) {
      for (const JsonValue& element : *list) {
        // An element that cannot be resolved is skipped on its own and does not affect the others.
        if (auto entry = achievement_entry(element, data.lookup)) row.achievements.push_back(std::move(*entry));
      }
    }
    row.ribbons = ribbon_counts(results->reader, data.lookup);
  }
  detail::fill_consumable_usage(row, player, report, data);
  detail::fill_survival(row, player, report);
  detail::fill_identity(row, player, report, data);
  row.connection = detail::connection_report(player);
  return row;
}

void refresh_player_row_texts(PlayerResultRow& row, const ReplayPlayer& player, GameData data,
                              const krev_core::GameVersion& version) {
  const auto& provider = data.lookup;
  // The ship name is assigned without a test because the lookup falls back to the decimal id, so
  // it can change from a name to a number.
  row.ship_name = detail::ship_display_name(row.ship_id, provider);
  row.display_name = detail::shown_name(player.initial_state(), provider);
  row.captain_skills = player_build::resolve_captain_skills(player, data, version);
  for (AchievementEntry& entry : row.achievements) {
    // Title and description are renewed separately, and each keeps its former text when the
    // provider has no translation for it.
    if (auto title = gp::translate_achievement(entry.achievement_key, provider)) entry.title = std::move(*title);
    if (auto text = gp::translate_achievement_description(entry.achievement_key, provider)) {
      entry.description = std::move(*text);
    }
  }
  for (RibbonCount& ribbon : row.ribbons) {
    // Only the texts change; the ribbon's key and count stay as they were read from the results.
    if (auto texts = gp::translate_ribbon(ribbon.key, provider)) {
      ribbon.texts.title = std::move(texts->title);
      ribbon.texts.description = std::move(texts->description);
    }
  }
}

}  // namespace krev_replay_insights::battle_report
