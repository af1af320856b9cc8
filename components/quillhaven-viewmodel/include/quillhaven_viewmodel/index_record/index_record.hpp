#pragma once
// The replay index rows of one parsed replay: the match, the replay file and one row per player, from the
// display report plus what only the indexing side knows (file, source, build, time of indexing).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven_viewmodel::index_record {

enum class Outcome : std::uint8_t { Win, Loss, Draw, Unknown };
// "win", "loss", "draw" or "unknown", as the index stores it.
[[nodiscard]] std::string_view outcome_text(Outcome outcome);

// Whether a vehicle's own side won the battle whose stored outcome ("win", "loss", ...) is the recorder's:
// the recorder's outcome for the recorder's side, the opposite for the other side, never on a draw.
// Relations are the stored texts; only "enemy" is the other side of "self" and "ally".
[[nodiscard]] bool vehicle_side_won(std::optional<std::string_view> outcome, std::optional<std::string_view> relation,
                                    std::optional<std::string_view> recorder_relation);

// One indexed_vehicle row, as the index's conversion makes it from a display row.
struct IndexedVehicleRow {
  std::int64_t account_id = 0;
  std::string player_name;
  std::string clan;
  std::optional<std::string> realm;
  std::uint64_t ship_id = 0;
  std::string ship_index;
  std::string ship_name;
  std::string nation;
  std::string species;
  std::uint32_t tier = 0;
  std::string relation;
  std::optional<std::uint32_t> division_id;
  std::optional<bool> survived;
  std::optional<std::uint64_t> damage, kills, spotting, potential, received;
  std::optional<double> pr;
  bool is_test_ship = false;
  bool operator==(const IndexedVehicleRow&) const = default;
};

// What the index reads of one display row.
struct IndexDisplayRow {
  bool is_self = false;
  bool excluded = false;  // left out of the index
  std::uint64_t account_id = 0;
  std::optional<bool> survived;
  bool has_server_results = false;
  std::uint64_t server_damage = 0;
  std::uint64_t server_kills = 0;
  double personal_rating = 0;
  std::optional<std::uint8_t> personal_rating_band;
  IndexedVehicleRow vehicle;  // the index's row for this player
};

struct IndexDisplayHeader {
  std::string map{}, game_mode{}, game_type{}, match_group{};
  std::int64_t timestamp = 0;
  std::uint32_t game_mode_id = 0;
  std::optional<std::uint8_t> battle_result{};    // 0 win, 1 loss, 2 draw, 3 other
  std::optional<std::uint8_t> fallback_result{};  // the same coding
};

struct IndexContext {
  std::optional<std::int64_t> file_mtime;
  std::optional<std::uint64_t> self_ship_id;
  std::string replay_path;
  std::optional<std::uint32_t> version_build;
  std::uint64_t arena_id = 0;
  std::int64_t source_id = 0;
  std::int64_t indexed_at = 0;
  bool results_missing = false;
  bool withhold_results = false;
};

struct IndexedMatch {
  std::uint64_t arena_id = 0;
  std::int64_t timestamp = 0;
  std::string map, game_mode, game_type, match_group;
  std::uint32_t game_mode_id = 0;
  std::optional<std::uint32_t> version_build;
  bool operator==(const IndexedMatch&) const = default;
};

struct IndexRecord {
  std::optional<std::int64_t> file_mtime;
  std::optional<std::uint64_t> self_account_id;
  std::optional<std::uint64_t> self_ship_id;
  std::optional<std::uint64_t> self_damage;
  std::optional<std::uint64_t> self_kills;
  std::optional<double> self_pr;
  std::string replay_path;
  std::uint64_t arena_id = 0;
  std::int64_t source_id = 0;
  std::int64_t indexed_at = 0;
  bool results_available = false;
  std::optional<bool> self_survived;
  Outcome outcome = Outcome::Unknown;
  IndexedMatch match;
  std::vector<IndexedVehicleRow> vehicles;
  bool operator==(const IndexRecord&) const = default;
};

[[nodiscard]] IndexRecord build_index_record(const IndexDisplayHeader& header, const std::vector<IndexDisplayRow>& rows,
                                             const IndexContext& context);

}  // namespace quillhaven_viewmodel::index_record
