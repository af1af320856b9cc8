#pragma once
// The bodies of the "scan-directory" and "read-directory" threads that fill a replay workspace, and
// the start of a directory read. Progress goes to the workspace as listing events; the outcome is one
// background task result.

#include "quillhaven/state/task/background_task.hpp"
#include "quillhaven/state/task/listing_event.hpp"
#include "quillhaven/task/directory_scan/scan_directory.hpp"
#include "quillhaven/task/directory_scan/walk.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace quillhaven::task::directory_scan {

using ListingProgress = util::ui_channel::UiProgressSender<state::task::ListingEvent>;
using TaskSender = util::ui_channel::UiSender<state::task::BackgroundTaskOutcome>;

// The logical processors the system reports, at least 1.
std::size_t scan_worker_count();

// Indexes the found replays on `worker_count` workers, sending one progress status per finished
// replay, and returns what the scan found (the replay listing provides it).
using RunDirectoryScan = std::function<std::unique_ptr<state::task::DirectoryScanResult>(
    const std::filesystem::path& directory, const std::vector<std::filesystem::path>& replays,
    std::shared_ptr<const data::game_data::LoadedGameData> game_data, const ListingProgress& progress,
    state::task::WorkspaceId workspace, std::size_t worker_count)>;

// The job of "scan-directory": lists the replay files, announces them to the workspace, scans them
// and reports DirectoryScanned. A refused send never stops it.
void scan_directory_thread(std::shared_ptr<const data::game_data::LoadedGameData> game_data,
                           const std::filesystem::path& directory, const ListingProgress& progress,
                           const TaskSender& sender, state::task::WorkspaceId workspace, const RunDirectoryScan& run);

// The same job in the form the scan's starter runs it.
directory_scan::ScanDirectoryBody scan_directory_body(RunDirectoryScan run);

// Which replays a directory read lists: the replay listing defines it.
struct ReplaySourceDescription;

// Lists the directory for the replay list, reusing what the index knows, sending listing batches
// and statuses, and returns the read's one result (normally DirectoryIngested).
using ReadReplayDirectory = std::function<state::task::BackgroundTaskOutcome(
    std::shared_ptr<const data::game_data::LoadedGameData> game_data, quillhaven_config::db::DbPool db_pool,
    std::shared_ptr<quillhaven_config::tables::Runtime> runtime, state::task::WorkspaceId workspace,
    std::shared_ptr<const ReplaySourceDescription> source, const ListingProgress& progress)>;

// The job of "read-directory".
void read_directory_thread(const directory_scan::ScanDirectoryHandles& handles, const ListingProgress& progress,
                           const TaskSender& sender, state::task::WorkspaceId workspace,
                           std::shared_ptr<const ReplaySourceDescription> source, const ReadReplayDirectory& read);

// Starts "read-directory" detached and returns its ReadingReplayDirectory task for the task list.
state::task::BackgroundTask start_read_directory(const directory_scan::ScanDirectoryHandles& handles,
                                                 state::task::WorkspaceId workspace,
                                                 std::shared_ptr<const ReplaySourceDescription> source,
                                                 ReadReplayDirectory read);

}  // namespace quillhaven::task::directory_scan
