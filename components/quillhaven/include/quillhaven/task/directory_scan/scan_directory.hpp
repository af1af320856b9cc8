#pragma once
// Starting the background scan of one replay directory that the user asked for.

#include "quillhaven/state/task/background_task.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"
#include "quillhaven_config/db/pool.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace quillhaven_config::tables {
class Runtime;
}
namespace quillhaven::data::game_data {
struct LoadedGameData;
}

namespace quillhaven::task::directory_scan {

// How long a scan's progress messages wait before they repaint, so a fast scan does not repaint per replay.
inline constexpr std::chrono::milliseconds SCAN_PROGRESS_PERIOD{250};

// The shared handles a scan works with; the caller starts a scan only when all of them exist.
struct ScanDirectoryHandles {
  quillhaven_config::db::DbPool db_pool;
  std::shared_ptr<const data::game_data::LoadedGameData> game_data;
  std::shared_ptr<quillhaven_config::tables::Runtime> runtime;
  util::ui_channel::GuiHandle gui;
};

// The job of the "scan-directory" thread: it reports its progress on the shared progress queue
// (through a progress sender with the GUI handle and the period) and its outcome on the sender.
using ScanDirectoryBody = std::function<void(
    quillhaven_config::db::DbPool db_pool, std::shared_ptr<const data::game_data::LoadedGameData> game_data,
    std::shared_ptr<quillhaven_config::tables::Runtime> runtime, util::ui_channel::GuiHandle gui,
    std::filesystem::path directory, state::task::WorkspaceId workspace,
    util::ui_channel::UiSender<state::task::BackgroundTaskOutcome> sender,
    util::ui_channel::QueueHandle<state::task::ListingEvent> progress, std::chrono::milliseconds period)>;

// Starts `body` on a detached "scan-directory" thread for `directory` and returns the task to append
// to the running background tasks: it holds the progress and result receivers and the workspace.
state::task::BackgroundTask start_scan_directory(const ScanDirectoryHandles& handles,
                                                 state::task::WorkspaceId workspace, std::filesystem::path directory,
                                                 ScanDirectoryBody body);

}  // namespace quillhaven::task::directory_scan
