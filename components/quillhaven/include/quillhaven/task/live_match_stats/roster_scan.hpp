#pragma once
// The live roster scan: reads the players of the battle in progress from the live replay, hands their
// identities to the tracker and looks up their statistics at the build site. Runs on the live replay
// watcher's thread and blocks it.

#include "krev_core/error_report.hpp"
#include "krev_replays/analyzer/replay_scan.hpp"
#include "krev_replays/replay_file.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/data/match_stats/client.hpp"
#include "quillhaven/state/tab_state/replay_folder.hpp"
#include "quillhaven_viewmodel/player_tracker/model.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillhaven::task::live_match_stats {

using RosterScanRequest = state::tab_state::ParserMessage::LiveMatchStarted;

struct RosterScanPorts {
  using Clock = std::chrono::steady_clock;
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  std::function<void(Clock::duration)> sleep;  // empty: the thread sleeps
  // The arena and players of a readable replay of `build`; empty: the build's loaded game data decodes it.
  std::function<std::optional<krev_replays::analyzer::ArenaStateScan>(const krev_replays::ReplayFile&,
                                                                      std::uint32_t build)>
      decode;
  // The statistics lookup; empty: the client's.
  std::function<std::expected<data::match_stats::MatchStatsResponse, data::match_stats::MatchStatsError>(
      const data::match_stats::MatchStatsRequest&)>
      fetch;
};

inline constexpr std::chrono::seconds kRosterDeadline{90};
inline constexpr std::chrono::seconds kRosterRetry{3};

// The whole file; a failure says what was read (`message`) and where.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> read_live_file(
    const std::filesystem::path& path, const std::string& message);

// The roster entries the statistics request and the identities are made of, in the scan's order.
[[nodiscard]] std::vector<quillhaven_viewmodel::match_stats::LiveRosterEntry> roster_entries(
    const std::vector<krev_replays::analyzer::PlayerStateData>& players);

// Marks the roster unreadable when the record still holds the request's match (after a failed scan).
void mark_roster_unavailable(const RosterScanRequest& request,
                             quillhaven_viewmodel::player_tracker::SharedPlayerTracker& record);

void scan_live_roster(const RosterScanRequest& request,
                      quillhaven_viewmodel::player_tracker::SharedPlayerTracker& record,
                      const data::game_data::GameDataRegistry& registry, data::match_stats::MatchStatsClient& client,
                      const RosterScanPorts& ports = {});

}  // namespace quillhaven::task::live_match_stats
