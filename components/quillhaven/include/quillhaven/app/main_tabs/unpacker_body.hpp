#pragma once
// The resource unpacker tab's own dock of browser and search tabs, and what the main tab body does before
// the unpacker's UI draws: file systems and listings for the browser tabs, the content/assets.bin job (at
// most once per build in a run) and its result, and the search tabs' results.

#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/state/dock/layout.hpp"
#include "quillhaven/task/game_files/game_file_threads.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"
#include "quillhaven_viewmodel/unpacker/listing.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillhaven::main_tabs {

using dovuzeruro::data::VirtualPath;
using quillhaven_viewmodel::unpacker::DirectoryEntry;
using quillhaven_viewmodel::unpacker::FileListing;

struct UnpackerBrowserTab {
  std::vector<DirectoryEntry> folder_listing;  // the shown folder's entries, sorted for display
  std::optional<VirtualPath> file_system;      // the build's files, or the assets.bin container's
  std::shared_ptr<const FileListing> file_listing;
  bool include_assets_bin = false;  // browses content/assets.bin
  bool assets_bin_pending = false;  // asked for it and has not received it yet
  std::optional<std::string> error;
};

struct UnpackerSearchTab {
  std::optional<ui_channel::UiReceiver<game_file_threads::SearchEvent>> events;  // none once it ended
  std::vector<game_file_threads::SearchEvent::Match> results;
  game_file_threads::SearchEvent::Progress progress;
};

struct UnpackerTab {
  std::variant<UnpackerBrowserTab, UnpackerSearchTab> value;
};

using UnpackerDock = dock::DockLayout<UnpackerTab>;

// Starts "load-assets-bin" for a build's file system; the result arrives on the receiver.
using AssetsBinJobStarter = std::function<ui_channel::UiReceiver<game_file_threads::AssetsBinResult>(
    VirtualPath build_root, ui_channel::GuiHandle gui)>;

// Two browser tabs in one area.
UnpackerDock default_unpacker_dock();

// What the assets.bin job of one build ended with: the container's listing or the failure text.
struct AssetsBinOutcome {
  std::uint32_t build = 0;
  game_file_threads::AssetsBinResult result;
};

struct UnpackerState {
  UnpackerDock dock = default_unpacker_dock();
  std::optional<ui_channel::UiReceiver<game_file_threads::AssetsBinResult>> assets_bin_receiver;
  std::optional<std::uint32_t> assets_bin_build;  // the build the job was last started for
  // Kept so that a tab asking again for the same build is answered without a second job.
  std::optional<AssetsBinOutcome> assets_bin_outcome;
  AssetsBinJobStarter start_assets_bin_job = game_file_threads::start_load_assets_bin;
};

// The build in use: the registry's copy of the current build; none without game data.
std::optional<game_data::SharedBuildData> unpacker_build(const task::GameDataRegistry* registry,
                                                         std::uint32_t current_build);

// Gives every browser tab of the build's own files that has no file system yet the build's root listing.
void supply_browser_tabs(UnpackerDock& dock, const game_data::SharedBuild& build);
// Hands the first waiting assets.bin result to the first tab that includes assets.bin.
void deliver_assets_bin(UnpackerState& unpacker, const ui_channel::GuiHandle& gui);
// Starts the assets.bin job when a tab waits for it, none runs and it was not started for this build yet; a tab
// waiting for a build whose job has ended gets that job's outcome.
void start_assets_bin_job(UnpackerState& unpacker, const game_data::SharedBuild& build, const ui_channel::GuiHandle& gui);
// Drains a search tab's events: matches are added, progress replaces progress, the end drops the channel.
void poll_vfs_search_results(UnpackerSearchTab& tab, const ui_channel::GuiHandle& gui);

class AppTabViewer;
// The unpacker tab's body: the steps above, then the version bar (with two builds or more), the extraction bar
// and the unpacker's dock.
void unpacker_body(AppTabViewer& viewer);

inline constexpr float kExtractBarHeight = 36.0F;
inline constexpr float kVersionBarMinHeight = 20.0F;

}  // namespace quillhaven::main_tabs
