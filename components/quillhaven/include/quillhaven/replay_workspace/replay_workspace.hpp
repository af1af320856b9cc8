#pragma once
// One replay workspace as the working state keeps it: a folder of replays, the replays open in it
// and the listing that its directory scan and read fill. The replay inspector draws it.

#include "quillhaven/task/background_task_result.hpp"
#include "quillhaven/task/ids.hpp"
#include "quillhaven/task/listing_event.hpp"
#include "quillhaven/replay_listing/listing_cache.hpp"
#include "quillhaven/replay_listing/listing_rows.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillhaven::replay_workspace {

using ListingMap = std::unordered_map<std::filesystem::path, std::shared_ptr<const task::ListingEntry>>;

struct ReplayWorkspace {
  // The default workspace has none until the replays folder is watched.
  std::optional<std::filesystem::path> directory;
  // The replays open in the workspace's dock, in tab order.
  std::vector<std::shared_ptr<replay_parser::Replay>> open_replays;
  // Created by the first batch of a directory read.
  std::optional<ListingMap> listing;
  // Every change of the listing moves it on, so the listing view rebuilds.
  std::uint64_t listing_generation = 0;
  task::ListingState listing_state{task::ListingState::Progress{}};
  // The index source the listing came from, and the position the listing view keeps for it; a new
  // source starts that position afresh.
  std::optional<task::SourceId> listing_source;
  std::optional<std::uint64_t> listing_source_position;
  // Set while a scan or read runs, and while the workspace waits for downloaded game data.
  bool load_started = false;
  // Set while its row summaries load.
  bool loading_row_summaries = false;
  // The index's details of the listed replays, replaced whole; every replacement moves the generation on.
  replay_listing::SummaryMap row_summaries;
  std::uint64_t summaries_generation = 0;
  bool summaries_loaded = false;
  // What the listing view derives from the listing and the summaries.
  replay_listing::ListingCache listing_cache;
  std::shared_ptr<replay_listing::ListingTextCache> listing_text_cache =
      std::make_shared<replay_listing::ListingTextCache>();
  // Set once a large listing's groups were closed for the first time; later groups open as usual.
  bool default_collapse_applied = false;

  static ReplayWorkspace on_directory(std::filesystem::path folder) {
    ReplayWorkspace workspace;
    workspace.directory = std::move(folder);
    return workspace;
  }

  void open_replay_tab(std::shared_ptr<replay_parser::Replay> replay) { open_replays.push_back(std::move(replay)); }
};

}  // namespace quillhaven::replay_workspace
