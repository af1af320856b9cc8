#pragma once
// One replay workspace as the working state keeps it: a folder of replays, the replays open in it
// and the listing that its directory scan and read fill. The replay inspector draws it.

#include "quillhaven/state/dock/ops.hpp"
#include "quillhaven/state/listing/listing_cache.hpp"
#include "quillhaven/state/listing/listing_rows.hpp"
#include "quillhaven/state/listing/workspace_tabs.hpp"
#include "quillhaven/state/task/background_task_result.hpp"
#include "quillhaven/state/task/ids.hpp"
#include "quillhaven/state/task/listing_event.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillhaven::state::replay_workspace {

using ListingMap = std::unordered_map<std::filesystem::path, std::shared_ptr<const task::ListingEntry>>;

struct ReplayWorkspace {
  // The default workspace has none until the replays folder is watched.
  std::optional<std::filesystem::path> directory;
  // The replays open in the workspace, one tab each in the workspace's own dock.
  listing::WorkspaceDock dock;
  std::uint64_t next_tab_number = 1;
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
  listing::SummaryMap row_summaries;
  std::uint64_t summaries_generation = 0;
  bool summaries_loaded = false;
  // The replay index generation at which row summaries were last asked for; a new one asks again.
  std::optional<std::uint64_t> summaries_index_generation;
  // Set by the listing side when its files changed; the inspector tab takes it and re-queues changed files.
  bool listing_changed = false;
  // Files already sent to be parsed again, with their listing flag byte; never sent twice.
  std::unordered_map<std::filesystem::path, std::uint8_t> queued_paths;
  // The listing panel's width is fitted to its rows once per workspace.
  bool listing_width_computed = false;
  // What the listing view derives from the listing and the summaries.
  listing::ListingCache listing_cache;
  std::shared_ptr<listing::ListingTextCache> listing_text_cache = std::make_shared<listing::ListingTextCache>();
  // Set once a large listing's groups were closed for the first time; later groups open as usual.
  bool default_collapse_applied = false;

  static ReplayWorkspace on_directory(std::filesystem::path folder) {
    ReplayWorkspace workspace;
    workspace.directory = std::move(folder);
    return workspace;
  }

  // Adds a tab for the replay to the focused area of the dock and makes it the active one.
  void open_replay_tab(std::shared_ptr<quillhaven::task::replay_parser::Replay> replay) {
    listing::open_replay_tab(dock, next_tab_number, std::move(replay));
  }
  void open_replay_tab(std::shared_ptr<quillhaven::task::replay_parser::Replay> replay,
                       listing::ReplayKey listing_key) {
    listing::open_replay_tab(dock, next_tab_number, std::move(replay), std::move(listing_key));
  }
  void open_in_focused_tab(std::shared_ptr<quillhaven::task::replay_parser::Replay> replay,
                           listing::ReplayKey listing_key) {
    listing::open_in_focused_tab(dock, next_tab_number, std::move(replay), std::move(listing_key));
  }

  // The replays of every tab, areas in order, each area's tabs in order.
  [[nodiscard]] std::vector<std::shared_ptr<quillhaven::task::replay_parser::Replay>> open_replays() const {
    std::vector<std::shared_ptr<quillhaven::task::replay_parser::Replay>> out;
    for_each_tab([&](const listing::WorkspaceTab& tab) { out.push_back(tab.replay); });
    return out;
  }

  // Calls `visit` with every tab in the order of `open_replays`.
  template <class Visit>
  void for_each_tab(Visit&& visit) {
    for_each_tab_in(dock, visit);
  }
  template <class Visit>
  void for_each_tab(Visit&& visit) const {
    for_each_tab_in(dock, visit);
  }

  [[nodiscard]] std::size_t tab_count() const { return dock::tab_count(dock); }
  void close_all_tabs() { dock = {}; }

 private:
  template <class Dock, class Visit>
  static void for_each_tab_in(Dock& layout, Visit& visit) {
    using Surface = dock::Surface<listing::WorkspaceTab>;
    using Node = dock::Node<listing::WorkspaceTab>;
    for (auto& surface : layout.surfaces) {
      if (surface.kind == Surface::Kind::Empty) continue;
      for (auto& node : surface.tree.nodes) {
        if (node.kind != Node::Kind::Leaf) continue;
        for (auto& tab : node.leaf.tabs) visit(tab);
      }
    }
  }
};

}  // namespace quillhaven::state::replay_workspace
