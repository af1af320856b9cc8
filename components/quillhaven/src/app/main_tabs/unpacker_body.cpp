#include "quillhaven/app/main_tabs/unpacker_body.hpp"

#include "quillhaven/app/main_tabs/tab_viewer.hpp"
#include "quillhaven/util/i18n/translations.hpp"

#include <imgui.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <type_traits>

namespace quillhaven::main_tabs {
namespace {

using quillhaven_viewmodel::unpacker::list_directory;

template <class F>
void for_each_tab(UnpackerDock& dock, F&& visit) {
  for (auto& surface : dock.surfaces) {
    for (auto& node : surface.tree.nodes) {
      if (node.kind != dock::Node<UnpackerTab>::Kind::Leaf) continue;
      for (UnpackerTab& tab : node.leaf.tabs) visit(tab);
    }
  }
}

UnpackerBrowserTab* first_browser(UnpackerDock& dock, bool (*wanted)(const UnpackerBrowserTab&)) {
  UnpackerBrowserTab* found = nullptr;
  for_each_tab(dock, [&](UnpackerTab& tab) {
    auto* browser = std::get_if<UnpackerBrowserTab>(&tab.value);
    if (found == nullptr && browser != nullptr && wanted(*browser)) found = browser;
  });
  return found;
}

void apply_outcome(UnpackerBrowserTab& tab, const game_file_threads::AssetsBinResult& result) {
  tab.assets_bin_pending = false;
  if (result) {
    tab.folder_listing = list_directory(result->root, "");
    tab.file_system = result->root;
    tab.file_listing = result->listing;
    tab.error.reset();
  } else {
    tab.error = result.error();
  }
}

void unavailable_line() {
  const std::string_view text = i18n::text("ui.messages.feature_unavailable");
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

}  // namespace

UnpackerDock default_unpacker_dock() {
  std::vector<UnpackerTab> tabs;
  tabs.push_back({UnpackerBrowserTab{}});
  tabs.push_back({UnpackerBrowserTab{}});
  return dock::new_layout(std::move(tabs));
}

std::optional<game_data::SharedBuildData> unpacker_build(const task::GameDataRegistry* registry,
                                                         std::uint32_t current_build) {
  if (registry == nullptr) return std::nullopt;
  return registry->cached_build(current_build);
}

void supply_browser_tabs(UnpackerDock& dock, const game_data::SharedBuild& build) {
  std::shared_lock lock(build.lock);
  for_each_tab(dock, [&](UnpackerTab& tab) {
    auto* browser = std::get_if<UnpackerBrowserTab>(&tab.value);
    if (browser == nullptr || browser->include_assets_bin || browser->file_system) return;
    browser->folder_listing = list_directory(build.data.vfs, "");
    browser->file_system = build.data.vfs;
    browser->file_listing = std::make_shared<const FileListing>(FileListing::build(build.data.vfs));
  });
}

void deliver_assets_bin(UnpackerState& unpacker, const ui_channel::GuiHandle& gui) {
  if (!unpacker.assets_bin_receiver) return;
  auto messages = unpacker.assets_bin_receiver->drain(gui);
  if (messages.empty()) return;
  // Only the first message counts; the job sends one.
  unpacker.assets_bin_receiver.reset();
  game_file_threads::AssetsBinResult result = std::visit(
      [](auto& message) -> game_file_threads::AssetsBinResult {
        if constexpr (std::is_same_v<std::decay_t<decltype(message)>, ui_channel::SenderGone>) {
          return std::unexpected(std::string("Background thread disconnected"));
        } else {
          return std::move(message);
        }
      },
      messages.front());
  if (unpacker.assets_bin_build) unpacker.assets_bin_outcome = AssetsBinOutcome{*unpacker.assets_bin_build, result};
  UnpackerBrowserTab* target =
      first_browser(unpacker.dock, [](const UnpackerBrowserTab& tab) { return tab.include_assets_bin; });
  if (target != nullptr) apply_outcome(*target, result);
}

void start_assets_bin_job(UnpackerState& unpacker, const game_data::SharedBuild& build, const ui_channel::GuiHandle& gui) {
  if (unpacker.assets_bin_receiver) return;
  const auto waiting = [](const UnpackerBrowserTab& tab) { return tab.include_assets_bin && tab.assets_bin_pending; };
  if (first_browser(unpacker.dock, waiting) == nullptr) return;
  std::optional<VirtualPath> root;
  {
    std::shared_lock lock(build.lock);
    if (unpacker.assets_bin_build == build.data.build) {
      if (unpacker.assets_bin_outcome && unpacker.assets_bin_outcome->build == build.data.build) {
        for_each_tab(unpacker.dock, [&](UnpackerTab& tab) {
          auto* browser = std::get_if<UnpackerBrowserTab>(&tab.value);
          if (browser != nullptr && waiting(*browser)) apply_outcome(*browser, unpacker.assets_bin_outcome->result);
        });
      }
      return;
    }
    unpacker.assets_bin_build = build.data.build;
    root = build.data.vfs;
  }
  unpacker.assets_bin_receiver = unpacker.start_assets_bin_job(std::move(*root), gui);
}

void poll_vfs_search_results(UnpackerSearchTab& tab, const ui_channel::GuiHandle& gui) {
  if (!tab.events) return;
  for (auto& message : tab.events->drain(gui)) {
    auto* event = std::get_if<game_file_threads::SearchEvent>(&message);
    if (event == nullptr || std::holds_alternative<game_file_threads::SearchEvent::Finished>(event->value)) {
      tab.events.reset();
      return;
    }
    if (auto* match = std::get_if<game_file_threads::SearchEvent::Match>(&event->value)) {
      tab.results.push_back(std::move(*match));
    } else if (auto* progress = std::get_if<game_file_threads::SearchEvent::Progress>(&event->value)) {
      tab.progress = *progress;
    }
  }
}

void unpacker_body(AppTabViewer& viewer) {
  tab_state::TabState& state = viewer.state;
  UnpackerState& unpacker = viewer.tabs.unpacker;
  auto& bodies = viewer.tabs.bodies;
  const auto build = unpacker_build(state.krev_data.get(), state.current_build);
  if (build) supply_browser_tabs(unpacker.dock, **build);
  deliver_assets_bin(unpacker, state.gui_context);
  if (build) start_assets_bin_job(unpacker, **build, state.gui_context);
  for_each_tab(unpacker.dock, [&](UnpackerTab& tab) {
    if (auto* search = std::get_if<UnpackerSearchTab>(&tab.value)) poll_vfs_search_results(*search, state.gui_context);
  });

  const float width = ImGui::GetContentRegionAvail().x;
  if (state.available_builds.size() >= 2) {
    const float height = std::max(kVersionBarMinHeight, ImGui::GetFrameHeightWithSpacing());
    ImGui::BeginChild("browser_version_bar", ImVec2(width, height), false, ImGuiWindowFlags_NoScrollbar);
    if (bodies.unpacker_version_bar) {
      bodies.unpacker_version_bar(viewer);
    } else {
      unavailable_line();
    }
    ImGui::EndChild();
    ImGui::Separator();
  }
  // The central area takes what the separator line and the extraction bar leave.
  const float central =
      std::max(1.0F, ImGui::GetContentRegionAvail().y - kExtractBarHeight - 2 * ImGui::GetStyle().ItemSpacing.y - 1.0F);
  ImGui::BeginChild("unpacker_central", ImVec2(width, central), false);
  if (bodies.unpacker_dock) {
    bodies.unpacker_dock(viewer);
  } else {
    unavailable_line();
  }
  ImGui::EndChild();
  ImGui::Separator();
  ImGui::BeginChild("browser_extract_bar", ImVec2(width, kExtractBarHeight), false, ImGuiWindowFlags_NoScrollbar);
  if (bodies.unpacker_extract_bar) {
    bodies.unpacker_extract_bar(viewer);
  } else {
    unavailable_line();
  }
  ImGui::EndChild();
}

}  // namespace quillhaven::main_tabs
