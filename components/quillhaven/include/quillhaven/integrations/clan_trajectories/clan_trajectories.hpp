#pragma once
// Clan-battle trajectories: the extraction from a replay, the payload sent to the group server and the store of what
// was sent. Texts are French, as everywhere in the clan sharing.

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "krev_replays/replay_file.hpp"
#include "quillhaven/integrations/clan_trajectories/store.hpp"
#include "quillhaven/replay/playback/game_data_handles.hpp"
#include "quillhaven_i18n/worded.hpp"

namespace quillhaven::integrations::clan_trajectories {

// ---------------------------------------------------------------- errors

// Why a replay gave no trajectories.
struct ClanTrajectoryExtractError {
  struct MapSettingsMissing {
    std::string map;  // the metadata's full map name, "spaces/" included
  };
  struct ReplayUnreadable {
    std::string reason;
  };
  struct BattleStartMissing {};
  struct ArenaIdMissing {};
  struct NoPlayerDecoded {};
  // The extraction's names for two of the cases.
  using BattleStartNotFound = BattleStartMissing;
  using ArenaIdNotFound = ArenaIdMissing;
  std::variant<MapSettingsMissing, ReplayUnreadable, BattleStartMissing, ArenaIdMissing, NoPlayerDecoded> value;

  std::string to_string() const;
};
using ClanTrajectoiresError = ClanTrajectoryExtractError;

// Why a match record is not sent: it is not as expected (`Malformed` names the member), or no clan ship of the
// perspective team bears the recording player's name.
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
using TrajectoiresSkip = ClanTrajectorySendError;

// Log lines of the sharing work (target "quillhaven::clan_trajectoires").
std::string match_not_extracted_text(std::string_view match, const ClanTrajectoryExtractError& error);
std::string match_not_sent_text(std::string_view match, const ClanTrajectorySendError& error);
std::string replay_not_extracted_text(std::string_view replay, const ClanTrajectoryExtractError& error);

// ---------------------------------------------------------------- extraction

// The group's clan tag, compared byte for byte.
inline constexpr std::string_view kClanTag = "Q_R_V";
// Seconds of game time between two snapshots.
inline constexpr float kSampleStep = 10.0F;

// One ship as the match record lists it.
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

// n decimals: round(v x 10^n) / 10^n in double precision, half-way away from zero; null when not finite.
nlohmann::ordered_json rounded_number(double value, int decimals);

// "day.month.year hour:minute:second" as "year-month-dayThour:minute:second"; "00:00:00" without a time;
// any other date form unchanged.
std::string format_battle_date(std::string_view date_time);

// "carte": the map name without a leading "spaces/".
std::string map_key(std::string_view map_name);

// Plays the whole replay through a battle world and returns its match record: map, outcome, capture points and
// captures, and every ship's trajectory sampled every 10 seconds of battle time. Runs on the caller's thread.
[[nodiscard]] std::expected<nlohmann::ordered_json, ClanTrajectoryExtractError> extract_clan_trajectoires(
    const replay::playback::GameDataHandles& game_data, krev_replays::ReplayFile replay);

// ---------------------------------------------------------------- payload

// The user agent and the "outil" member of every document sent to the group server.
inline constexpr std::string_view kClanToolName = "quillhaven-qrv/1.0.6";
// The largest trajectory request body that is sent.
inline constexpr std::size_t kMaxTrajectoiresBodyBytes = 2'097'152;

// Removes the members "chat" and "game_chat" of every object at any depth.
void strip_chat_keys(nlohmann::ordered_json& value);

// Strips what is never sent (chat, account ids, names outside the clan) and refuses a record whose recording
// player is not a clan ship of the perspective team. Consumes the record either way.
[[nodiscard]] std::expected<nlohmann::ordered_json, ClanTrajectorySendError> prepare_trajectoires_payload(
    nlohmann::ordered_json record, std::string_view player_name);

// {"format":1,"outil":"quillhaven-qrv/1.0.6","historique":…,"partie":…}.
nlohmann::ordered_json build_trajectoires_request(nlohmann::ordered_json payload, bool historique);

// Why no body was made for a match record.
struct TrajectoiresBodyError {
  struct Declined {
    ClanTrajectorySendError reason;
  };
  struct EncodeFailed {
    std::string error;
  };
  struct TooLarge {
    std::size_t bytes = 0;
  };
  std::variant<Declined, EncodeFailed, TooLarge> value;

  // The single-battle status text of an encoding failure or a body too large ("battle too large (… KB), not
  // sent"), worded in the language shown. A declined record has no status text: its debug form.
  quillhaven_i18n::Worded status_text() const;
};

// The envelope as compact JSON bytes, refused when longer than kMaxTrajectoiresBodyBytes; serialised once.
[[nodiscard]] std::expected<std::string, TrajectoiresBodyError> encode_trajectoires_request(
    const nlohmann::ordered_json& envelope);

// prepare_trajectoires_payload, build_trajectoires_request and encode_trajectoires_request in a row: the body to
// post to "/api/trajectoires".
[[nodiscard]] std::expected<std::string, TrajectoiresBodyError> trajectoires_request_body(nlohmann::ordered_json record,
                                                                                          std::string_view player_name,
                                                                                          bool historique);

}  // namespace quillhaven::integrations::clan_trajectories
