#pragma once
// The resource unpacker tab's own dock of browser and search tabs, and what the main tab body does before
// the unpacker's UI draws: file systems and listings for the browser tabs, the content/assets.bin job (at
// most once per build in a run) and its result, and the search tabs' results.

#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/state/dock/layout.hpp"
#include "quillhaven/task/game_files/game_file_threads.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"
#include "quillhaven_viewmodel/unpacker/listing.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quillhaven::app::main_tabs {

using dovuzeruro::data::VirtualPath;
using quillhaven_viewmodel::unpacker::DirectoryEntry;
using quillhaven_viewmodel::unpacker::FileListing;

// A folder of a browser's side tree; folders only, each level by name in byte order.
struct FolderNode {
  std::string name;
  std::string path;  // "gui/flags", no leading "/"
  std::vector<FolderNode> children;
};

// The file indexes a name filter matched, with the listing that issued them.
struct FilterMatches {
  std::vector<std::uint32_t> indexes;
  std::shared_ptr<const FileListing> listing;
};

struct UnpackerBrowserTab {
  std::vector<DirectoryEntry> folder_listing;  // the shown folder's entries, sorted for display
  std::optional<std::string> listing_path;     // the folder `folder_listing` was read for
  std::optional<VirtualPath> file_system;      // the build's files, or the assets.bin container's
  std::shared_ptr<const FileListing> file_listing;
  std::optional<std::vector<FolderNode>> folder_tree;
  // The build whose files the tab holds, so a tab filled while another build was shown is filled again.
  std::optional<std::uint32_t> build;
  bool include_assets_bin = false;  // browses content/assets.bin
  bool assets_bin_pending = false;  // asked for it and has not received it yet
  std::optional<std::string> error;

  std::optional<std::string> current_folder;  // none: the root
  std::string filter_text;
  std::optional<std::string> applied_filter;
  std::optional<FilterMatches> filter_matches;
  std::string search_query;
  std::string path_filter;
};

struct UnpackerSearchTab {
  std::optional<util::ui_channel::UiReceiver<task::game_files::SearchEvent>> events;  // none once it ended
  std::vector<task::game_files::SearchEvent::Match> results;
  task::game_files::SearchEvent::Progress progress;
  std::string query;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  std::uint64_t search_id = 0;
  bool from_assets_bin = false;  // the browser it was started from
  bool truncated = false;        // the search stopped at its hit limit
  bool running() const { return events.has_value(); }
};

struct UnpackerPane {
  std::variant<UnpackerBrowserTab, UnpackerSearchTab> value;
};

using UnpackerDock = state::dock::DockLayout<UnpackerPane>;

// Starts "load-assets-bin" for a build's file system; the result arrives on the receiver.
using AssetsBinJobStarter = std::function<util::ui_channel::UiReceiver<task::game_files::AssetsBinResult>(
    VirtualPath build_root, util::ui_channel::GuiHandle gui)>;

// Two browser tabs in one area.
UnpackerDock default_unpacker_dock();

// What the assets.bin job of one build ended with: the container's listing or the failure text.
struct AssetsBinOutcome {
  std::uint32_t build = 0;
  task::game_files::AssetsBinResult result;
};

// The extraction queue: unique path texts in the order queued. Held only for one change or one copy.
struct ExtractQueue {
  std::mutex lock;
  std::vector<VirtualPath> entries;
};

// What the unpacker's dock asks for while it draws, carried out after it.
struct DockRequests {
  std::optional<std::pair<bool, std::string>> navigate;  // (assets.bin browser?, folder)
  std::optional<bool> reset;                             // assets.bin browser?
  std::optional<bool> search;                            // assets.bin browser?
};

struct UnpackerState {
  UnpackerDock dock = default_unpacker_dock();
  std::uint32_t unpacker_build = 0;  // the build picked in the version selector; 0: the current build
  std::uint64_t search_counter = 0;
  bool show_extract_queue = false;
  bool decode_prototypes = false;
  std::shared_ptr<ExtractQueue> extract_queue = std::make_shared<ExtractQueue>();
  std::optional<util::ui_channel::UiReceiver<task::game_files::AssetsBinResult>> assets_bin_receiver;
  std::optional<std::uint32_t> assets_bin_build;  // the build the job was last started for
  // Kept so that a tab asking again for the same build is answered without a second job.
  std::optional<AssetsBinOutcome> assets_bin_outcome;
  AssetsBinJobStarter start_assets_bin_job = task::game_files::start_load_assets_bin;
};

// The build in use: the registry's copy of the picked build, else of the current build; none without game data.
std::optional<data::game_data::SharedBuildData> unpacker_build(const data::game_data::GameDataRegistry* registry,
                                                               std::uint32_t picked_build, std::uint32_t current_build);

// Gives every browser tab of the build's own files that has no file system yet, or one of another build, the
// build's root listing; an assets.bin tab holding another build's container asks for this build's.
void supply_browser_tabs(UnpackerDock& dock, const data::game_data::SharedBuild& build);
// The folders of a listing's paths as a tree.
std::vector<FolderNode> folder_tree_of(const FileListing& listing);
// Drops every browser's files and view (a new build was picked, or game data was loaded again).
void reset_browser_tabs(UnpackerState& unpacker);
// Another game folder: the unpacker starts over (its default dock, an empty queue, no job or outcome), keeping
// only how it starts the assets.bin job.
void reset_unpacker(UnpackerState& unpacker);
// Every tab of the dock, in dock order.
void for_each_unpacker_tab(UnpackerDock& dock, const std::function<void(UnpackerPane&)>& visit);
// Hands the first waiting assets.bin result to the first tab that includes assets.bin.
void deliver_assets_bin(UnpackerState& unpacker, const util::ui_channel::GuiHandle& gui);
// Starts the assets.bin job when a tab waits for it, none runs and it was not started for this build yet; a tab
// waiting for a build whose job has ended gets that job's outcome.
void start_assets_bin_job(UnpackerState& unpacker, const data::game_data::SharedBuild& build,
                          const util::ui_channel::GuiHandle& gui);
// Drains a search tab's events: matches are added, progress replaces progress, the end drops the channel.
void poll_search_results(UnpackerSearchTab& tab, const util::ui_channel::GuiHandle& gui);

class AppTabViewer;
// The unpacker tab's body: the steps above, then the version bar (with two builds or more), the extraction bar
// and the unpacker's dock.
void unpacker_body(AppTabViewer& viewer);

inline constexpr float kExtractBarHeight = 36.0F;
inline constexpr float kVersionBarMinHeight = 20.0F;

}  // namespace quillhaven::app::main_tabs
