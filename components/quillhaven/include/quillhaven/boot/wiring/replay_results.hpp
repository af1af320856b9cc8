#pragma once
// What happens when a replay load ends: the loaded battle goes to the session statistics, the replay
// listing, the player tracker and the inspector, as the reason for the load asks. Also the real starter
// of the "load-replay" thread for dropped files and replays opened from the palette.

#include "quillhaven/boot/wiring/app_services.hpp"
#include "quillhaven/state/task/background_task_result.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace quillhaven::boot::wiring {

// The neighbours a finished load reaches; an empty one leaves its step out.
struct ReplayResultPorts {
  // The listing row of a loaded replay, read under the replay's read lock by the caller.
  std::function<std::optional<std::shared_ptr<const state::task::ListingEntry>>(const task::replay_parser::Replay&)>
      listing_row;
  // Records the battle's players in the player tracker; takes the tracker's write lock, then the replay's
  // read lock.
  std::function<void(state::tab_state::TabState&, const task::replay_parser::Replay&)> record_battle;
  // After the toast: asks for newer constants when they do not match (result_handlers::forward_tab_event).
  std::function<void(app::shell::App&)> forward_tab_event;
};

// The listing row of a replay: the summary of its header. The caller holds the replay's read lock.
std::shared_ptr<const state::task::ListingEntry> listing_row_from_replay(const task::replay_parser::Replay& replay);

// The program's ports: the header's listing row, the working state's player tracker, and the request for
// newer constants while the services' constants do not fit. `services` must outlive the ports.
ReplayResultPorts program_replay_result_ports(const AppServices& services);

// Whether `file` lies within `folder`, by path components; both are made canonical when both can be.
bool lies_within(const std::filesystem::path& file, const std::filesystem::path& folder);

// Whether a loaded battle counts in the session statistics for this load source.
bool counts_in_session_stats(state::task::ReplayLoadSource source,
                             const std::optional<std::filesystem::path>& replay_path,
                             const std::optional<std::filesystem::path>& replays_dir);

// Applies one finished replay load to the App.
void apply_replay_loaded(app::shell::App& app, const state::workspaces::SessionStatsServices& session_stats,
                         const ReplayResultPorts& ports, state::task::BackgroundTaskResult::ReplayLoaded loaded);

// Makes dropped and chosen replays start the real load thread, and applies finished loads. Failed loads
// keep going to the error window.
void wire_replay_results(app::shell::App& app, std::shared_ptr<AppServices> services, ReplayResultPorts ports = {});

}  // namespace quillhaven::boot::wiring
