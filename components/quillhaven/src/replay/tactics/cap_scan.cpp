/*
 * Searches a folder of replays for capture point layouts not yet known and stores them, on a
 * thread of its own. The job is first filled from the board, then start_cap_scan ties it to a
 * progress object that the state shares with the thread. The thread inserts what it finds into the
 * shared layouts and saves them once at the end. Progress and layouts have separate locks, held
 * for short steps except during the save.
 */
#include "quillhaven/replay/tactics/cap_scan.hpp"

#include "krev_core/logging.hpp"
#include "krev_replay_insights/cap_layout/persistence.hpp"
#include "krev_replays/replay_meta.hpp"
#include "quillhaven/task/directory_scan/listing.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <spdlog/spdlog.h>

#include <mutex>
#include <shared_mutex>
#include <source_location>

namespace quillhaven::replay::tactics {
namespace {

constexpr std::string_view kLogTarget = "quillhaven::replay::minimap_view::tactics";

std::shared_ptr<spdlog::logger> scan_log() { return krev_core::logging::get(kLogTarget); }

void ask_for_frame(const util::ui_channel::GuiHandle& gui) {
  if (gui) gui->request_repaint(std::source_location::current());
}

// Marks the scan ended on every way out of its body, so a board never shows a scan that is gone.
class FinishOnExit {
 public:
  FinishOnExit(std::shared_ptr<CapScanProgress> progress, util::ui_channel::GuiHandle gui)
      : progress_(std::move(progress)), gui_(std::move(gui)) {}
  // The lock is released before the frame is requested, so the drawing code can take it and see
  // the finished flag.
  ~FinishOnExit() {
    if (progress_) {
      std::lock_guard lock(progress_->lock);
      progress_->finished = true;
    }
    ask_for_frame(gui_);
  }
  FinishOnExit(const FinishOnExit&) = delete;
  FinishOnExit& operator=(const FinishOnExit&) = delete;

 private:
  std::shared_ptr<CapScanProgress> progress_;
  util::ui_channel::GuiHandle gui_;
};

// Locks for the lookup alone, so the answer may be out of date by the time a layout is inserted;
// the insert's own result settles that.
bool layout_known(SharedCapLayoutDb& layouts, std::uint32_t map_id, std::uint32_t scenario_config_id) {
  std::lock_guard lock(layouts.mutex);
  return layouts.db.contains(map_id, scenario_config_id);
}

// Saves to the database when the job has both a pool and a runtime, otherwise to the layout file
// if there is a path. A failed database save is logged and does not fall back to the file.
void store_layouts(const CapScanJob& job, std::size_t added, std::size_t total) {
  auto log = scan_log();
  if (job.db && job.runtime) {
    const quillhaven_config::db::DbPool& pool = *job.db;
    std::lock_guard lock(job.cap_layouts->mutex);
    // The whole set in one transaction: a failure leaves the table as it was.
    const auto saved =
        quillhaven_config::tables::block_on(*job.runtime, [&] { return job.cap_layouts->db.save_all_to_db(pool); });
    if (!saved) {
      log->warn("failed to save cap layouts to db: {}", saved.error().to_string());
    } else {
      log->info("scan complete: {} new cap layouts saved to db ({} replays scanned)", added, total);
    }
    return;
  }
  if (!job.layout_file) return;
  std::lock_guard lock(job.cap_layouts->mutex);
  if (const auto saved = job.cap_layouts->db.save(*job.layout_file); !saved) {
    log->warn("failed to save cap layout db: {}", saved.error().to_string());
  } else {
    log->info("scan complete: {} new cap layouts saved ({} replays scanned)", added, total);
  }
}

}  // namespace

void scan_cap_layouts(CapScanJob job) {
  // Declared first so that it is destroyed last: the scan counts as finished after the save, and
  // also on the early returns.
  const FinishOnExit finish(job.progress, job.gui);
  if (!job.progress || !job.cap_layouts) return;
  std::vector<std::filesystem::path> files;
  // If the folder cannot be listed, the list stays empty and the scan ends with a total of 0.
  if (job.replays_dir) files = task::directory_scan::list_replay_files(*job.replays_dir).value_or(files);
  {
    std::lock_guard lock(job.progress->lock);
    job.progress->total = files.size();
  }
  ask_for_frame(job.gui);

  std::size_t added = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The key is in the metadata; the battle is read only for a map and scenario not known yet.
    if (const auto meta = krev_replays::ReplayMeta::from_file(files[i]);
        meta && job.scan && !layout_known(*job.cap_layouts, meta->mapId, meta->scenarioConfigId)) {
      // The replay is read without the layouts' lock, so the board can use the layouts during this
      // slow step.
      if (auto layout = job.scan(files[i])) {
        std::lock_guard lock(job.cap_layouts->mutex);
        // Counts a layout when the insert reports it as new, not when it was already there.
        if (job.cap_layouts->db.insert(std::move(*layout))) ++added;
      }
    }
    {
      std::lock_guard lock(job.progress->lock);
      // Counts files looked at, including those skipped or unreadable, so the last file brings it
      // up to the total.
      job.progress->done = i + 1;
    }
    ask_for_frame(job.gui);
  }

  if (added == 0) {
    scan_log()->info("scan complete: no new cap layouts found ({} replays scanned)", files.size());
    return;
  }
  store_layouts(job, added, files.size());
}

std::optional<CapScanJob> cap_scan_job(const TacticsBoard& board) {
  CapScanJob job;
  if (board.game_data) {
    // A shared lock is enough because the game data is only read, and it ends before the rest of
    // the job is filled in.
    std::shared_lock lock(board.game_data->lock);
    const auto& data = board.game_data->data;
    if (data.game_metadata) {
      job.scan = task::cap_layout::scan_with_game_data(data.game_metadata, data.constants);
      job.replays_dir = data.replays_dir;
    }
  }
  // Without loaded metadata no scan function was set, so there is no job to start.
  if (!job.scan) {
    scan_log()->warn("cannot scan replays: game metadata not loaded");
    return std::nullopt;
  }
  job.cap_layouts = board.cap_layouts;
  job.db = board.db;
  job.runtime = board.runtime;
  job.layout_file = krev_replay_insights::cap_layout::cap_layouts_path();
  job.gui = board.gui;
  return job;
}

util::threads::JoinHandle<std::monostate> start_cap_scan(TacticsBoardState& state, CapScanJob job) {
  auto progress = std::make_shared<CapScanProgress>();
  state.scan_progress = progress;
  job.progress = progress;
  // If the thread cannot be started, scan_cap_layouts does not run and its exit guard cannot mark
  // the end. The job has been moved away by then, so the separate progress pointer is used for it.
  try {
    return util::threads::spawn_named_thread("tactics-replay-scan",
                                             [job = std::move(job)]() mutable { scan_cap_layouts(std::move(job)); });
  } catch (...) {
    // A thread that never ran still ends its scan, so the board can try again.
    std::lock_guard lock(progress->lock);
    progress->finished = true;
    throw;
  }
}

}  // namespace quillhaven::replay::tactics
