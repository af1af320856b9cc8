#pragma once
// A replay opened in the replay inspector with what the inspector derives from it: the battle report of its
// packet stream, the display report the battle-detail views draw, and the other recordings of the same battle
// that the user added. Shared by reference counting; every field is guarded by `lock`.
//
// Kept light: the listing jobs, the inspector and the playback include it, so the report types are only
// declared here.

#include "krev_core/error_report.hpp"
#include "krev_replays/replay_file.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <vector>

namespace dovuzeruro::game_params {
class GameMetadataProvider;
}
namespace dovuzeruro::rpc {
struct GameConstants;
}
namespace krev_battle_world::report {
struct BattleReport;
}
namespace quillhaven::task::timeline {
struct TimelineSlot;
}

namespace quillhaven::task::replay_parser {

struct BattleDisplayReport;
class DisplayReportSession;

// What a parse learned about the end of the battle.
enum class ResultsPresence : std::uint8_t {
  Present = 0,  // the stream held battle results or a battle end
  Absent = 1,   // the whole stream was read and neither was seen
  Unknown = 2,  // reading stopped at an unreadable packet before either was seen
};
// `Replay::results_presence` before any parse stored one.
inline constexpr std::uint8_t kNoResultsPresence = 255;

// What `Replay::parse` hands back; stored together by `Replay::store_parse`.
struct ParsedReplay {
  std::shared_ptr<const krev_battle_world::report::BattleReport> battle_report;
  ResultsPresence presence = ResultsPresence::Absent;
};

class Replay {
 public:
  // An opened, not yet parsed replay bound to the game data of its build; `battle_constants` may be null.
  Replay(krev_replays::ReplayFile file, std::optional<std::filesystem::path> path,
         std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> game_metadata,
         std::shared_ptr<const dovuzeruro::rpc::GameConstants> battle_constants);
  ~Replay();
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  // Builds the battle report of the packet stream (all perspectives merged when there are any). Call with
  // `lock` held shared; changes nothing. `loaded_build` is the decimal build number of the game data the
  // caller loaded for this replay; the replay's own build text must equal it byte for byte.
  [[nodiscard]] std::expected<ParsedReplay, krev_core::ErrorReport> parse(std::string_view loaded_build) const;

  // Replaces the report and the presence of the previous parse together. Call with `lock` held exclusively,
  // then build_report under the same lock so no reader sees a report without its display report.
  void store_parse(ParsedReplay parsed);

  // Drops the reports and the presence of the previous parse, so that a reload of a changed file starts clean.
  // Call with `lock` held exclusively.
  void clear_parse();

  // Builds and stores the display report of the stored battle report; on failure logs a warning and keeps the
  // previous display report. Call with `lock` held exclusively.
  void build_report(const DisplayReportSession& session);
  // The part of that report the replay index reads (BattleDisplayReport::build_results), rated; stores
  // nothing. None, with the same warning, where build_report would build none. Call with `lock` held shared.
  [[nodiscard]] std::unique_ptr<BattleDisplayReport> results_report(const DisplayReportSession& session) const;

  // Appends another recording of the battle and sends the timeline back to not started. Call with `lock`
  // held exclusively; the next parse merges it.
  void add_alt_perspective(krev_replays::ReplayFile perspective);

  mutable std::shared_mutex lock;

  krev_replays::ReplayFile file;
  std::vector<krev_replays::ReplayFile> alt_perspectives;                        // in the order they were added
  std::shared_ptr<const krev_battle_world::report::BattleReport> battle_report;  // of the last good parse
  std::unique_ptr<BattleDisplayReport> display_report;                           // built from `battle_report`
  std::optional<std::filesystem::path> path;
  // Its own lock; the timeline job holds it weakly so a closed replay drops the result.
  std::shared_ptr<timeline::TimelineSlot> timeline;
  std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> game_metadata;
  std::shared_ptr<const dovuzeruro::rpc::GameConstants> battle_constants;
  std::uint8_t results_presence = kNoResultsPresence;  // a ResultsPresence code
};

using SharedReplay = std::shared_ptr<Replay>;

// Parses under the read lock, then stores the result and builds the display report under one write lock, as
// every job that opens a replay for the inspector does. A failed parse changes nothing and is returned.
[[nodiscard]] std::expected<void, krev_core::ErrorReport> parse_and_build_report(Replay& replay,
                                                                                 std::string_view loaded_build,
                                                                                 const DisplayReportSession& session);

}  // namespace quillhaven::task::replay_parser
