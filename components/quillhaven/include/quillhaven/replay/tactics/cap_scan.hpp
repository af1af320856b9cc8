#pragma once
// Learning capture-point layouts from the replays folder on the "tactics-replay-scan" thread: each replay
// whose map and scenario have no layout yet is read into a battle world, its layout joins the shared set,
// and the grown set is stored (the cap_layouts table, else cap_layouts.bin).

#include "quillhaven/replay/tactics/board.hpp"
#include "quillhaven/task/cap_layout/cap_layout_extract.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <variant>

namespace quillhaven::replay::tactics {

using board_state::CapScanProgress;
using krev_replay_insights::cap_layout::SharedCapLayoutDb;

// What the scan thread takes with it.
struct CapScanJob {
  std::optional<std::filesystem::path> replays_dir;  // none: nothing to scan
  std::shared_ptr<CapScanProgress> progress;
  std::shared_ptr<SharedCapLayoutDb> cap_layouts;
  task::cap_layout::CapLayoutScan scan;  // one replay's layout, through a battle world
  std::optional<quillhaven_config::db::DbPool> db;
  std::shared_ptr<quillhaven_config::tables::Runtime> runtime;
  std::optional<std::filesystem::path> layout_file;  // cap_layouts.bin; none without a storage folder
  util::ui_channel::GuiHandle gui;                   // told after every file, so the count moves on screen
};

// The thread's body. Only a replay's head and metadata are read unless its map and scenario are new.
// `progress->finished` is set however the body ends, a throw included.
void scan_cap_layouts(CapScanJob job);

// The job for this board: the build's replays folder, game parameters and constants, the board's set and
// database. None (and the warning "cannot scan replays: game metadata not loaded") without game parameters.
std::optional<CapScanJob> cap_scan_job(const TacticsBoard& board);

// Starts `job` on a detached "tactics-replay-scan" thread and shows its progress on the board; the handle
// may be dropped.
util::threads::JoinHandle<std::monostate> start_cap_scan(TacticsBoardState& state, CapScanJob job);

}  // namespace quillhaven::replay::tactics
