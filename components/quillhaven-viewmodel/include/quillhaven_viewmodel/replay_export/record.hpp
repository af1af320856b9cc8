/*
 * Plain value types for one exported battle, nested from ReplayExport down to single skills and
 * counts. Code that collects a battle fills them, strip_restricted_data may then drop data that
 * must not be shared, and the writers take the finished record. The types check nothing
 * themselves, so consistency between fields is up to the code that fills them. An unset optional
 * means the figure is not known, which differs from a known zero. The defaulted comparisons cover
 * each member, so a newly added field takes part in equality without further work.
 */
#pragma once
// The battle export record: one entry per player with ship, build and results, the battle's metadata and
// its chat. Written as JSON, CBOR or CSV (writers.hpp); field order here is the order of every form.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dovuzeruro/game_params/types.hpp"
#include "krev_core/game_version.hpp"
#include "krev_core/instant.hpp"

namespace quillhaven_viewmodel::replay_export {

using dovuzeruro::game_params::Species;

struct ExportPlayer {
  std::int64_t db_id = 0;
  std::optional<std::string> realm;
  std::string name;
  std::string clan;  // empty when none
  // 0 is both the default and black, so the empty clan text, not this value, tells that there is
  // no clan.
  std::uint32_t clan_color_rgb = 0;
  std::optional<std::uint32_t> division_id;
  std::uint32_t team_id = 0;
  bool is_replay_perspective = false;
  bool operator==(const ExportPlayer&) const = default;
};

struct ShipConfigIds {
  std::uint64_t ship_params_id = 0;
  std::vector<std::uint64_t> abilities, modernization, units, exteriors, ensigns, ecoboosts;
  std::optional<std::uint32_t> naval_flag;
  std::optional<std::uint32_t> last_boarded_crew;
  bool operator==(const ShipConfigIds&) const = default;
};

struct BuildItem {
  std::optional<std::string> name;
  std::optional<std::string> description;
  // The one text here that is not optional: it still identifies the item when no translated name
  // or description was found.
  std::string game_params_name;
  bool operator==(const BuildItem&) const = default;
};

struct AbilityItem {
  std::optional<std::string> name;
  std::string game_params_name;
  bool operator==(const AbilityItem&) const = default;
};

struct CaptainSkill {
  std::string internal_name;
  std::uint32_t skill_type = 0;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::uint8_t> point_cost;
  // Being listed does not mean the captain has the skill; this flag decides, and it starts false.
  bool learned = false;
  bool operator==(const CaptainSkill&) const = default;
};

struct SkillGroup {
  std::optional<std::uint8_t> point_cost;
  std::vector<CaptainSkill> skills;
  bool operator==(const SkillGroup&) const = default;
};

struct TranslatedBuild {
  // The position is the slot number, so empty slots must stay in the list: in {A, none, C},
  // dropping the middle entry would move C from index 2 to index 1.
  std::vector<std::optional<BuildItem>> modernization_slots;  // none for an empty slot
  std::vector<BuildItem> signals;
  std::vector<BuildItem> loadout;
  std::vector<AbilityItem> abilities;
  // None and an empty list are different values and compare unequal.
  std::optional<std::vector<SkillGroup>> captain_skills;
  bool operator==(const TranslatedBuild&) const = default;
};

struct DamageBreakdown {
  // An unset category is not 0: a breakdown with ap = 0 does not equal a default one.
  std::optional<std::uint64_t> ap, sap, he, he_secondaries, sap_secondaries, torps, deep_water_torps, fire, flooding;
  bool operator==(const DamageBreakdown&) const = default;
};

struct HitCounts {
  std::optional<std::uint64_t> ap, sap, he, he_secondaries, sap_secondaries, ap_secondaries_manual,
      he_secondaries_manual, sap_secondaries_manual, torps;
  bool operator==(const HitCounts&) const = default;
};

struct PotentialDamage {
  std::uint64_t artillery = 0, torpedoes = 0, planes = 0;
  bool operator==(const PotentialDamage&) const = default;
};

struct DamageInteraction {
  std::uint64_t damage_dealt = 0;
  double damage_dealt_percentage = 0;
  double damage_dealt_inverse_percentage = 0;
  std::uint64_t damage_received = 0;
  double damage_received_percentage = 0;
  double damage_received_inverse_percentage = 0;
  // The doubles compare exactly, and a NaN makes a record unequal even to its own copy. That
  // carries up through ServerResults and ExportVehicle to ReplayExport.
  bool operator==(const DamageInteraction&) const = default;
};

struct ServerResults {
  std::int64_t xp = 0;
  std::int64_t raw_xp = 0;
  std::uint64_t damage = 0;
  DamageBreakdown damage_details;
  // The map holds one entry per id and iterates by ascending signed id, so the order does not
  // depend on the order of insertion.
  std::map<std::int64_t, DamageInteraction> damage_interactions;  // by the other player's account id
  HitCounts hits_details;
  std::uint64_t spotting_damage = 0;
  std::uint64_t potential_damage = 0;
  PotentialDamage potential_damage_details;
  std::uint64_t received_damage = 0;
  DamageBreakdown received_damage_details;
  std::uint64_t fires_dealt = 0, floods_dealt = 0, citadels_dealt = 0, crits_dealt = 0;
  double distance_traveled = 0;
  std::int64_t kills = 0;
  bool operator==(const ServerResults&) const = default;
};

struct ObservedResults {
  std::uint64_t damage = 0;
  std::int64_t kills = 0;
  bool operator==(const ObservedResults&) const = default;
};

struct SkillMetaInfo {
  std::uint64_t skill_points = 0, num_skills = 0, highest_tier = 0, num_tier_1_skills = 0;
  bool operator==(const SkillMetaInfo&) const = default;
};

struct AchievementCount {
  std::string name;
  std::uint64_t count = 0;
  bool operator==(const AchievementCount&) const = default;
};

struct RibbonCount {
  std::string name;
  std::string display_name;
  std::uint64_t count = 0;
  bool operator==(const RibbonCount&) const = default;
};

// The export's own vehicle record, not the battle world's component of that name.
struct ExportVehicle {
  ExportPlayer player;
  std::string index;
  std::string name;
  std::string nation;
  // The underscore is there because class is a C++ keyword.
  Species class_ = Species::Null;
  std::optional<std::uint32_t> tier;
  // The sharing rule of strip_restricted_data turns on test ships and enemies. Both flags start
  // false, so a vehicle left at the defaults reads as neither.
  bool is_test_ship = false;
  bool is_enemy = false;
  std::optional<ShipConfigIds> raw_config;
  std::optional<TranslatedBuild> translated_build;
  std::string captain_id;
  std::optional<ServerResults> server_results;
  std::optional<ObservedResults> observed_results;
  std::optional<SkillMetaInfo> skill_meta_info;
  std::optional<std::uint64_t> time_lived_secs;
  // Stored apart from is_enemy and not derived from it, so code that changes a vehicle's side must
  // set both.
  std::string relation;  // "self", "ally" or "enemy"
  std::optional<std::string> division_label;
  std::vector<AchievementCount> achievements;
  std::vector<RibbonCount> ribbons;
  std::optional<double> personal_rating;
  // The band's name as text, where RowAdditions carries the band as a number.
  // personal_rating_category can return none, so a rating may stand without a category.
  std::optional<std::string> personal_rating_category;
  bool operator==(const ExportVehicle&) const = default;
};
using Vehicle = ExportVehicle;

struct BattleResult {
  struct Win {
    // Signed and 8 bits wide, while ExportPlayer::team_id is unsigned and 32 bits: compared
    // directly, -1 here becomes 4294967295.
    std::int8_t team_id = 0;
    bool operator==(const Win&) const = default;
  };
  struct Loss {
    std::int8_t team_id = 0;
    bool operator==(const Loss&) const = default;
  };
  struct Draw {
    bool operator==(const Draw&) const = default;
  };
  // A default-constructed value is Win for team 0, not "no result"; an unknown outcome is
  // expressed by leaving ExportMetadata::battle_result unset.
  std::variant<Win, Loss, Draw> value;
  bool operator==(const BattleResult&) const = default;
};

struct ExportMetadata {
  std::string map;
  std::string game_mode;
  std::string game_type;
  std::string match_group;
  krev_core::GameVersion version;
  std::uint32_t max_duration = 0;
  // Stays a 32-bit float because the writers have a separate number text for that width. 0.1f
  // widened to double is 0.10000000149011612, so another type could change the digits written.
  std::optional<float> played_duration;
  std::optional<float> extra_duration;
  krev_core::Instant timestamp;
  std::optional<BattleResult> battle_result;
  bool operator==(const ExportMetadata&) const = default;
};

struct ChatChannel {
  enum class Known : std::uint8_t { Division, Global, Team, System };
  struct Unknown {
    std::string name;
    bool operator==(const Unknown&) const = default;
  };
  // The default is the first alternative with its zero value, Known::Division, so a message whose
  // channel is never set looks like division chat. Unknown keeps the channel's name as text.
  std::variant<Known, Unknown> value;
  bool operator==(const ChatChannel&) const = default;
};

struct ExportChatMessage {
  std::int64_t sender_db_id = 0;
  ChatChannel channel;
  std::string message;
  bool operator==(const ExportChatMessage&) const = default;
};

// strip_restricted_data takes and returns this by value, so a caller that passes a copy keeps its
// full record.
struct ReplayExport {
  std::vector<ExportVehicle> vehicles;
  ExportMetadata metadata;
  std::vector<ExportChatMessage> game_chat;
  bool operator==(const ReplayExport&) const = default;
};

// Both export_extension and write_replay_export take this value, so a new format needs handling in
// each.
enum class ReplayExportFormat : std::uint8_t { Json, Cbor, Csv };
// "json", "cbor" or "csv".
[[nodiscard]] std::string_view export_extension(ReplayExportFormat format);

// The band names of a personal rating, bands 0 to 7.
[[nodiscard]] std::optional<std::string_view> personal_rating_category(std::uint8_t band);

// The export without the data that is not shared: enemies' builds, and the results of other players' test
// ships.
[[nodiscard]] ReplayExport strip_restricted_data(ReplayExport export_record);

}  // namespace quillhaven_viewmodel::replay_export
