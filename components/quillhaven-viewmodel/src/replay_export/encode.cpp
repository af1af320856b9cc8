/*
 * Walks an export and describes it to an Encoder as records, lists, id maps and scalars, leaving
 * the byte format to the Encoder. Overload resolution drives the walk: Record writes a key and
 * calls put for the value, and put either hands a scalar to the Encoder or opens the next record,
 * list or map. Field names and their order are fixed here, and counts are announced before
 * contents. The entry points are encode_document for a whole export and encode_vehicle for a
 * single vehicle.
 */
#include "encode.hpp"

#include <type_traits>

namespace quillhaven_viewmodel::replay_export::detail {
namespace {

// Merges several lambdas into one callable, so that std::visit picks the one that takes the held
// alternative. An alternative that no lambda accepts is a compile error.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Scalars need an exact overload. A std::int32_t field would match none and convert equally well
// to several, so the call would be ambiguous and not compile; a new scalar type needs its own line
// here.
void put(Encoder& out, std::int64_t v) { out.signed_integer(v); }
void put(Encoder& out, std::int8_t v) { out.signed_integer(v); }
void put(Encoder& out, std::uint64_t v) { out.unsigned_integer(v); }
void put(Encoder& out, std::uint32_t v) { out.unsigned_integer(v); }
void put(Encoder& out, std::uint8_t v) { out.unsigned_integer(v); }
void put(Encoder& out, double v) { out.float64(v); }
void put(Encoder& out, float v) { out.float32(v); }
void put(Encoder& out, bool v) { out.boolean(v); }
void put(Encoder& out, const std::string& v) { out.text(v); }
void put(Encoder& out, Species v) { out.text(dovuzeruro::game_params::species_identifier(v)); }
void put(Encoder& out, const krev_core::Instant& v) { out.text(krev_core::format_rfc3339_utc(v)); }
// Declared ahead of the templates below: their put calls find only overloads declared before them,
// because argument-dependent lookup does not reach into this unnamed namespace. A new record type
// held in an optional or a list needs a declaration here.
void put(Encoder& out, const ExportPlayer& v);
void put(Encoder& out, const ShipConfigIds& v);
void put(Encoder& out, const BuildItem& v);
void put(Encoder& out, const AbilityItem& v);
void put(Encoder& out, const CaptainSkill& v);
void put(Encoder& out, const SkillGroup& v);
void put(Encoder& out, const TranslatedBuild& v);
void put(Encoder& out, const DamageBreakdown& v);
void put(Encoder& out, const HitCounts& v);
void put(Encoder& out, const PotentialDamage& v);
void put(Encoder& out, const DamageInteraction& v);
void put(Encoder& out, const ServerResults& v);
void put(Encoder& out, const ObservedResults& v);
void put(Encoder& out, const SkillMetaInfo& v);
void put(Encoder& out, const AchievementCount& v);
void put(Encoder& out, const RibbonCount& v);
void put(Encoder& out, const krev_core::GameVersion& v);
void put(Encoder& out, const BattleResult& v);
void put(Encoder& out, const ChatChannel& v);
void put(Encoder& out, const ExportChatMessage& v);
void put(Encoder& out, const ExportMetadata& v);
// With both templates declared before either is defined, optionals of lists and lists of optionals
// work alike.
template <class T>
void put(Encoder& out, const std::optional<T>& v);
template <class T>
void put(Encoder& out, const std::vector<T>& list);

// An absent value becomes null and its key stays, so the field count a Record announces does not
// depend on which optionals are set.
template <class T>
void put(Encoder& out, const std::optional<T>& v) {
  if (v) {
    put(out, *v);
  } else {
    out.null();
  }
}

template <class T>
void put(Encoder& out, const std::vector<T>& list) {
  // The size goes first because CBOR writes it ahead of the elements.
  out.begin_list(list.size());
  for (const auto& element : list) put(out, element);
  out.end_list();
}

// Must stand above Record, whose template finds this overload only if it is declared earlier. An
// optional or a list of such maps would not find it, since those templates come first. std::map
// iterates in ascending order of id, so the output order is stable.
void put(Encoder& out, const std::map<std::int64_t, DamageInteraction>& map) {
  out.begin_id_map(map.size());
  for (const auto& [id, value] : map) {
    out.id_key(id);
    put(out, value);
  }
  out.end_id_map();
}

// Writes one record's fields in order: record(out, N)("a", a)("b", b)...
class Record {
 public:
  // The count must equal the number of calls that follow. CBOR puts it in the header and has no
  // end marker here, so with a wrong count a reader would take the bytes that follow for part of
  // this record, or stop too early.
  Record(Encoder& out, std::size_t fields) : out_(out) { out_.begin_record(fields); }
  // Each Record is a temporary, so this runs at the end of the full expression: after its last
  // field, and for a nested record before the outer one goes on to its next key.
  ~Record() { out_.end_record(); }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  template <class T>
  Record& operator()(std::string_view name, const T& value) {
    out_.key(name);
    put(out_, value);
    return *this;
  }

 private:
  Encoder& out_;
};

void put(Encoder& out, const ExportPlayer& v) {
  Record(out, 8)("db_id", v.db_id)("realm", v.realm)("name", v.name)("clan", v.clan)(
      "clan_color_rgb", v.clan_color_rgb)("division_id", v.division_id)("team_id", v.team_id)("is_replay_perspective",
                                                                                              v.is_replay_perspective);
}

void put(Encoder& out, const ShipConfigIds& v) {
  Record(out, 9)("ship_params_id", v.ship_params_id)("abilities", v.abilities)("modernization", v.modernization)(
      "units", v.units)("exteriors", v.exteriors)("ensigns", v.ensigns)("ecoboosts", v.ecoboosts)(
      "naval_flag", v.naval_flag)("last_boarded_crew", v.last_boarded_crew);
}

void put(Encoder& out, const BuildItem& v) {
  Record(out, 3)("name", v.name)("description", v.description)("game_params_name", v.game_params_name);
}

void put(Encoder& out, const AbilityItem& v) { Record(out, 2)("name", v.name)("game_params_name", v.game_params_name); }

void put(Encoder& out, const CaptainSkill& v) {
  Record(out, 6)("internal_name", v.internal_name)("skill_type", v.skill_type)("name", v.name)(
      "description", v.description)("point_cost", v.point_cost)("learned", v.learned);
}

void put(Encoder& out, const SkillGroup& v) { Record(out, 2)("point_cost", v.point_cost)("skills", v.skills); }

// Empty modernization slots go out as null, so each module keeps its position in the list.
void put(Encoder& out, const TranslatedBuild& v) {
  Record(out, 5)("modernization_slots", v.modernization_slots)("signals", v.signals)("loadout", v.loadout)(
      "abilities", v.abilities)("captain_skills", v.captain_skills);
}

void put(Encoder& out, const DamageBreakdown& v) {
  Record(out, 9)("ap", v.ap)("sap", v.sap)("he", v.he)("he_secondaries", v.he_secondaries)(
      "sap_secondaries", v.sap_secondaries)("torps", v.torps)("deep_water_torps", v.deep_water_torps)("fire", v.fire)(
      "flooding", v.flooding);
}

void put(Encoder& out, const HitCounts& v) {
  Record(out, 9)("ap", v.ap)("sap", v.sap)("he", v.he)("he_secondaries", v.he_secondaries)(
      "sap_secondaries", v.sap_secondaries)("ap_secondaries_manual", v.ap_secondaries_manual)(
      "he_secondaries_manual", v.he_secondaries_manual)("sap_secondaries_manual", v.sap_secondaries_manual)("torps",
                                                                                                            v.torps);
}

void put(Encoder& out, const PotentialDamage& v) {
  Record(out, 3)("artillery", v.artillery)("torpedoes", v.torpedoes)("planes", v.planes);
}

void put(Encoder& out, const DamageInteraction& v) {
  Record(out, 6)("damage_dealt", v.damage_dealt)("damage_dealt_percentage", v.damage_dealt_percentage)(
      "damage_dealt_inverse_percentage", v.damage_dealt_inverse_percentage)("damage_received", v.damage_received)(
      "damage_received_percentage", v.damage_received_percentage)("damage_received_inverse_percentage",
                                                                  v.damage_received_inverse_percentage);
}

// A nested record such as damage_details counts as one of the 17 fields, whatever its own size.
void put(Encoder& out, const ServerResults& v) {
  Record(out, 17)("xp", v.xp)("raw_xp", v.raw_xp)("damage", v.damage)("damage_details", v.damage_details)(
      "damage_interactions", v.damage_interactions)("hits_details", v.hits_details)(
      "spotting_damage", v.spotting_damage)("potential_damage", v.potential_damage)(
      "potential_damage_details", v.potential_damage_details)("received_damage", v.received_damage)(
      "received_damage_details", v.received_damage_details)("fires_dealt", v.fires_dealt)(
      "floods_dealt", v.floods_dealt)("citadels_dealt", v.citadels_dealt)("crits_dealt", v.crits_dealt)(
      "distance_traveled", v.distance_traveled)("kills", v.kills);
}

void put(Encoder& out, const ObservedResults& v) { Record(out, 2)("damage", v.damage)("kills", v.kills); }

void put(Encoder& out, const SkillMetaInfo& v) {
  Record(out, 4)("skill_points", v.skill_points)("num_skills", v.num_skills)("highest_tier", v.highest_tier)(
      "num_tier_1_skills", v.num_tier_1_skills);
}

void put(Encoder& out, const AchievementCount& v) { Record(out, 2)("name", v.name)("count", v.count); }

void put(Encoder& out, const RibbonCount& v) {
  Record(out, 3)("name", v.name)("display_name", v.display_name)("count", v.count);
}

void put(Encoder& out, const krev_core::GameVersion& v) {
  // Build 0 is treated as no build number and goes out as null.
  const std::optional<std::uint32_t> build = v.build == 0 ? std::nullopt : std::optional(v.build);
  Record(out, 4)("major", v.major)("minor", v.minor)("patch", v.patch)("build", build);
}

// The std::string is spelled out because a bare "Win" would convert to bool and be written as
// true. A draw has no team_id, so its record announces one field instead of two.
void put(Encoder& out, const BattleResult& v) {
  std::visit(
      Overloaded{
          [&](const BattleResult::Win& win) { Record(out, 2)("type", std::string("Win"))("team_id", win.team_id); },
          [&](const BattleResult::Loss& loss) { Record(out, 2)("type", std::string("Loss"))("team_id", loss.team_id); },
          [&](const BattleResult::Draw&) { Record(out, 1)("type", std::string("Draw")); },
      },
      v.value);
}

// A known channel is plain text, while an unknown one is a record whose single key, "Unknown",
// holds the name; a reader must expect both shapes.
void put(Encoder& out, const ChatChannel& v) {
  std::visit(Overloaded{
                 [&](ChatChannel::Known known) {
                   // Indexed by enumerator value: the order must follow ChatChannel::Known, and a
                   // new enumerator needs a name here.
                   constexpr std::string_view kNames[] = {"Division", "Global", "Team", "System"};
                   out.text(kNames[static_cast<std::size_t>(known)]);
                 },
                 [&](const ChatChannel::Unknown& unknown) { Record(out, 1)("Unknown", unknown.name); },
             },
             v.value);
}

void put(Encoder& out, const ExportChatMessage& v) {
  Record(out, 3)("sender_db_id", v.sender_db_id)("channel", v.channel)("message", v.message);
}

void put(Encoder& out, const ExportMetadata& v) {
  Record(out, 10)("map", v.map)("game_mode", v.game_mode)("game_type", v.game_type)("match_group", v.match_group)(
      "version", v.version)("max_duration", v.max_duration)("played_duration", v.played_duration)(
      "extra_duration", v.extra_duration)("timestamp", v.timestamp)("battle_result", v.battle_result);
}

}  // namespace

// The key is "class" although the member is class_, since class is a C++ keyword. Parts that are
// absent, such as server_results, still count among the 21 fields.
void encode_vehicle(Encoder& out, const ExportVehicle& v) {
  Record(out, 21)("player", v.player)("index", v.index)("name", v.name)("nation", v.nation)("class", v.class_)(
      "tier", v.tier)("is_test_ship", v.is_test_ship)("is_enemy", v.is_enemy)("raw_config", v.raw_config)(
      "translated_build", v.translated_build)("captain_id", v.captain_id)("server_results", v.server_results)(
      "observed_results", v.observed_results)("skill_meta_info", v.skill_meta_info)(
      "time_lived_secs", v.time_lived_secs)("relation", v.relation)("division_label", v.division_label)(
      "achievements", v.achievements)("ribbons", v.ribbons)("personal_rating", v.personal_rating)(
      "personal_rating_category", v.personal_rating_category);
}

void encode_document(Encoder& out, const ReplayExport& record) {
  // Vehicles go through encode_vehicle, which is not a put overload, so this record is written
  // without Record. The count of 3 must therefore be kept equal to the keys by hand, and each
  // begin call needs its end call.
  out.begin_record(3);
  out.key("vehicles");
  out.begin_list(record.vehicles.size());
  for (const auto& vehicle : record.vehicles) encode_vehicle(out, vehicle);
  out.end_list();
  out.key("metadata");
  put(out, record.metadata);
  out.key("game_chat");
  put(out, record.game_chat);
  out.end_record();
}

}  // namespace quillhaven_viewmodel::replay_export::detail
