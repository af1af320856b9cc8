#pragma once
// The clan-battle trajectory sharing's failure texts (French, as all texts of that feature) and the
// per-ship records of one match as the group statistics server takes them.

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillhaven::ui::inspector::report_texts {

struct ClanTrajectoryExtractError {
  struct MapSettingsMissing {
    std::string map;
  };
  struct ReplayUnreadable {
    std::string reason;
  };
  struct BattleStartMissing {};
  struct ArenaIdMissing {};
  struct NoPlayerDecoded {};
  std::variant<MapSettingsMissing, ReplayUnreadable, BattleStartMissing, ArenaIdMissing, NoPlayerDecoded> value;

  std::string to_string() const;
};

struct ClanTrajectorySendError {
  struct PerspectiveNotInClan {};
  struct NoPerspective {};  // the replay names no recording player
  struct Malformed {
    std::string description;
  };
  std::variant<PerspectiveNotInClan, NoPerspective, Malformed> value;

  // The debug form: the case name, and the payload as a quoted, escaped literal in parentheses. The pretty
  // form puts the payload on its own indented line with a trailing comma.
  std::string debug_string(bool pretty = false) const;
};
using ClanPerspectiveError = ClanTrajectorySendError;

// Log lines of the sharing work (the log target is the clan trajectory module's).
std::string match_not_extracted_text(std::string_view match, const ClanTrajectoryExtractError& error);
std::string match_not_sent_text(std::string_view match, const ClanTrajectorySendError& error);
std::string replay_not_extracted_text(std::string_view replay, const ClanTrajectoryExtractError& error);

struct TrackedShip {
  std::uint64_t entity = 0;
  std::int64_t team = 0;
  bool in_clan = false;
  std::optional<std::string> player;
  std::uint64_t ship_id = 0;
  std::string name;
  std::string class_text;
  std::uint32_t tier = 0;
  std::optional<double> death_time;  // seconds
  std::uint64_t living_samples = 0;
  std::vector<std::array<double, 3>> positions;  // time, x, y
};

// One object per ship in ascending entity order, keys in the server's order; values that are not
// finite are written as null.
std::vector<nlohmann::ordered_json> clan_trajectory_records(std::vector<TrackedShip> ships);

}  // namespace quillhaven::ui::inspector::report_texts
