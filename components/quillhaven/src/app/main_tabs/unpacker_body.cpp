/*
 * Runs the unpacker view once per frame. It first brings the dock's tabs up to date and then draws
 * a version bar, the dock and an extraction bar through the viewer's body callbacks. Ordinary
 * browser tabs are filled straight from the build's file system. Tabs with include_assets_bin wait
 * for a background job, whose receiver, build number and last outcome live in UnpackerState. The
 * frame code supplies tabs first, then collects a finished job, then starts a new one, and each
 * step relies on the flags left by the one before.
 */
#include "quillhaven/app/main_tabs/unpacker_body.hpp"

#include "quillhaven/app/main_tabs/tab_viewer.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <type_traits>

namespace quillhaven::app::main_tabs {
namespace {

using quillhaven_viewmodel::unpacker::list_directory;

// Walks surfaces, then nodes, then the tabs of leaf nodes. The visitor may change a tab in place
// but must not add or remove tabs, nodes or surfaces, because the loops here are still running
// over them.
template <class F>
void for_each_tab(UnpackerDock& dock, F&& visit) {
  for (auto& surface : dock.surfaces) {
    for (auto& node : surface.tree.nodes) {
      if (node.kind != state::dock::Node<UnpackerPane>::Kind::Leaf) continue;
      for (UnpackerPane& tab : node.leaf.tabs) visit(tab);
    }
  }
}

// Adds the folders of one file path. For "gui/icons/a.png" the first slash gives name "gui" with
// path "gui", the second gives "icons" with path "gui/icons", and the rest has no slash, so it
// ends the walk. A file at the top level adds nothing.
void insert_folder(std::vector<FolderNode>& level, std::string_view path) {
  std::size_t start = 0;
  std::vector<FolderNode>* into = &level;
  while (true) {
    const std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) return;  // the last part is the file
    const std::string_view name = path.substr(start, slash - start);
    const std::string_view prefix = path.substr(0, slash);
    start = slash + 1;
    // A doubled slash gives an empty part, which makes no node: "a//b/c.txt" yields "a" and below
    // it "b", whose stored path keeps both slashes.
    if (name.empty()) continue;
    // The binary search needs each level sorted by name. Inserting at the position it returns
    // keeps that order and prevents a second node of the same name.
    auto at = std::lower_bound(into->begin(), into->end(), name,
                               [](const FolderNode& node, std::string_view wanted) { return node.name < wanted; });
    if (at == into->end() || at->name != name)
      at = into->insert(at, FolderNode{std::string(name), std::string(prefix), {}});
    // Taken after the insert, which may move the nodes of this level. Later inserts of this call
    // go into deeper levels, so the pointer stays valid.
    into = &at->children;
  }
}

// Points a tab at the root of a file system. The listing must not be null, as it is dereferenced
// here. The error, the pending flag and the filter results are left to the caller.
void fill_browser(UnpackerBrowserTab& browser, const VirtualPath& root, std::shared_ptr<const FileListing> listing,
                  std::optional<std::uint32_t> build) {
  browser.folder_listing = list_directory(root, "");
  browser.listing_path = "/";
  browser.file_system = root;
  browser.file_listing = std::move(listing);
  // Reads through the tab's own pointer, because the parameter was moved from on the line above.
  browser.folder_tree = folder_tree_of(*browser.file_listing);
  browser.build = build;
}

// Returns the first matching browser tab in dock order, or null. The walk cannot stop early, so
// the null test on found keeps later matches from replacing the first. The predicate is a plain
// function pointer, so a lambda passed here must capture nothing.
UnpackerBrowserTab* first_browser(UnpackerDock& dock, bool (*wanted)(const UnpackerBrowserTab&)) {
  UnpackerBrowserTab* found = nullptr;
  for_each_tab(dock, [&](UnpackerPane& tab) {
    auto* browser = std::get_if<UnpackerBrowserTab>(&tab.value);
    if (found == nullptr && browser != nullptr && wanted(*browser)) found = browser;
  });
  return found;
}

void apply_outcome(UnpackerBrowserTab& tab, const AssetsBinOutcome& outcome) {
  // Cleared on failure too; otherwise start_assets_bin_job would go on treating the tab as
  // waiting.
  tab.assets_bin_pending = false;
  if (outcome.result) {
    fill_browser(tab, outcome.result->root, outcome.result->listing, outcome.build);
    tab.error.reset();
  } else {
    // A failed tab also records its build, so supply_browser_tabs can notice a change of build and
    // let it wait again.
    tab.build = outcome.build;
    tab.error = outcome.result.error();
  }
}

void unavailable_line() {
  const std::string_view text = quillhaven_i18n::text("ui.messages.feature_unavailable");
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

}  // namespace

// Two browser tabs. The second starts out pending, so the first frame with a loaded build finds it
// waiting and starts the job.
UnpackerDock default_unpacker_dock() {
  std::vector<UnpackerPane> tabs;
  tabs.push_back({UnpackerBrowserTab{}});
  UnpackerBrowserTab assets_bin;
  assets_bin.include_assets_bin = true;
  assets_bin.assets_bin_pending = true;
  tabs.push_back({std::move(assets_bin)});
  return state::dock::new_layout(std::move(tabs));
}

// A picked build of 0 means no choice. A picked build that is not cached falls back to the current
// one, and the result is empty if that is not cached either or there is no registry.
std::optional<data::game_data::SharedBuildData> unpacker_build(const data::game_data::GameDataRegistry* registry,
                                                               std::uint32_t picked_build,
                                                               std::uint32_t current_build) {
  if (registry == nullptr) return std::nullopt;
  if (picked_build != 0) {
    if (auto picked = registry->cached_build(picked_build)) return picked;
  }
  return registry->cached_build(current_build);
}

// Leading slashes are removed first, so "/gui/a.dds" gives a folder whose path is "gui". The paths
// may come in any order, since insert_folder sorts as it goes.
std::vector<FolderNode> folder_tree_of(const FileListing& listing) {
  std::vector<FolderNode> tree;
  for (std::uint32_t i = 0; i < listing.count(); ++i) {
    std::string_view path = listing.path_text(i);
    while (path.starts_with('/')) path.remove_prefix(1);
    insert_folder(tree, path);
  }
  return tree;
}

void for_each_unpacker_tab(UnpackerDock& dock, const std::function<void(UnpackerPane&)>& visit) {
  for_each_tab(dock, visit);
}

// Empties the browser tabs without closing them. An ordinary tab is filled again because its
// file_system is gone; an include_assets_bin tab needs its pending flag set.
void reset_browser_tabs(UnpackerState& unpacker) {
  for_each_tab(unpacker.dock, [](UnpackerPane& tab) {
    auto* browser = std::get_if<UnpackerBrowserTab>(&tab.value);
    if (browser == nullptr) return;
    browser->filter_text.clear();
    browser->applied_filter.reset();
    browser->filter_matches.reset();
    browser->folder_listing.clear();
    browser->listing_path.reset();
    browser->file_system.reset();
    browser->file_listing.reset();
    browser->current_folder.reset();
    browser->folder_tree.reset();
    browser->build.reset();
    if (browser->include_assets_bin) {
      browser->assets_bin_pending = true;
      browser->error.reset();
    }
  });
  unpacker.assets_bin_receiver.reset();
  // Without a remembered build, start_assets_bin_job runs a new job even for the same build
  // instead of applying the stored outcome.
  unpacker.assets_bin_build.reset();
}

void reset_unpacker(UnpackerState& unpacker) {
  UnpackerState fresh;
  // The job starter is called without a check for an empty function, so it must be carried over;
  // everything else returns to its default.
  fresh.start_assets_bin_job = std::move(unpacker.start_assets_bin_job);
  unpacker = std::move(fresh);
}

// Cheap on most frames, since a tab that already holds this build is left as it is. The shared
// lock is held for the whole walk because the build's file system and number are read throughout.
void supply_browser_tabs(UnpackerDock& dock, const data::game_data::SharedBuild& build) {
  std::shared_lock lock(build.lock);
  for_each_tab(dock, [&](UnpackerPane& tab) {
    auto* browser = std::get_if<UnpackerBrowserTab>(&tab.value);
    if (browser == nullptr) return;
    // A tab without a build number does not count as showing another build. With a tab at 11 and a
    // loaded build 12 this is true.
    const bool other_build = browser->build && *browser->build != build.data.build;
    if (browser->include_assets_bin) {
      // Another build's container: the tab waits for this build's, so Extract never takes the old files.
      if (other_build && !browser->assets_bin_pending) {
        browser->file_system.reset();
        browser->file_listing.reset();
        browser->folder_tree.reset();
        browser->folder_listing.clear();
        browser->listing_path.reset();
        browser->filter_matches.reset();
        browser->applied_filter.reset();
        browser->error.reset();
        browser->assets_bin_pending = true;
      }
      return;
    }
    if (browser->file_system && !other_build) return;
    // Matches belong to the old listing and go with it; the typed filter text stays.
    browser->filter_matches.reset();
    browser->applied_filter.reset();
    fill_browser(*browser, build.data.vfs, std::make_shared<const FileListing>(FileListing::build(build.data.vfs)),
                 build.data.build);
  });
}

void deliver_assets_bin(UnpackerState& unpacker, const util::ui_channel::GuiHandle& gui) {
  if (!unpacker.assets_bin_receiver) return;
  auto messages = unpacker.assets_bin_receiver->drain(gui);
  // Nothing has arrived yet: the receiver is kept and asked again on the next frame.
  if (messages.empty()) return;
  // Only the first message counts; the job sends one.
  unpacker.assets_bin_receiver.reset();
  task::game_files::AssetsBinResult result = std::visit(
      [](auto& message) -> task::game_files::AssetsBinResult {
        // A job that ended without a result becomes an error, so the tab stops waiting and can
        // show why.
        if constexpr (std::is_same_v<std::decay_t<decltype(message)>, util::ui_channel::SenderGone>) {
          return std::unexpected(std::string("Background thread disconnected"));
        } else {
          return std::move(message);
        }
      },
      messages.front());
  AssetsBinOutcome outcome{unpacker.assets_bin_build.value_or(0), std::move(result)};
  if (unpacker.assets_bin_build) unpacker.assets_bin_outcome = outcome;
  // Only the first such tab is served here; others still waiting get the stored outcome from
  // start_assets_bin_job. If the build changed while the job ran, supply_browser_tabs sees the
  // older number on the next frame and sets the tab waiting again.
  UnpackerBrowserTab* target =
      first_browser(unpacker.dock, [](const UnpackerBrowserTab& tab) { return tab.include_assets_bin; });
  if (target != nullptr) apply_outcome(*target, outcome);
}

// Runs one job at a time, and only while some tab waits for it.
void start_assets_bin_job(UnpackerState& unpacker, const data::game_data::SharedBuild& build,
                          const util::ui_channel::GuiHandle& gui) {
  if (unpacker.assets_bin_receiver) return;
  const auto waiting = [](const UnpackerBrowserTab& tab) { return tab.include_assets_bin && tab.assets_bin_pending; };
  if (first_browser(unpacker.dock, waiting) == nullptr) return;
  std::optional<VirtualPath> root;
  {
    std::shared_lock lock(build.lock);
    // This build was already asked for, so no second job starts. Its stored outcome, success or
    // error, goes to the tabs that are still waiting.
    if (unpacker.assets_bin_build == build.data.build) {
      if (unpacker.assets_bin_outcome && unpacker.assets_bin_outcome->build == build.data.build) {
        for_each_tab(unpacker.dock, [&](UnpackerPane& tab) {
          auto* browser = std::get_if<UnpackerBrowserTab>(&tab.value);
          if (browser != nullptr && waiting(*browser)) apply_outcome(*browser, *unpacker.assets_bin_outcome);
        });
      }
      return;
    }
    // Recorded together with the copied root under one lock, so that number and files belong to
    // the same build. The job itself is started after the lock is released.
    unpacker.assets_bin_build = build.data.build;
    root = build.data.vfs;
  }
  unpacker.assets_bin_receiver = unpacker.start_assets_bin_job(std::move(*root), gui);
}

void poll_search_results(UnpackerSearchTab& tab, const util::ui_channel::GuiHandle& gui) {
  if (!tab.events) return;
  auto messages = tab.events->drain(gui);
  // A batch is mostly hits: room for all of them at once, so a large batch does not move the list again and
  // again as it grows; still at least doubling, so that many small batches stay linear.
  const std::size_t wanted =
      std::min<std::size_t>(tab.results.size() + messages.size(), task::game_files::kSearchHitLimit);
  // With 1000 hits in a full capacity of 1000 and a batch of 50, wanted is 1050 and room for 2000
  // is reserved, given a limit of at least 1050.
  if (wanted > tab.results.capacity()) tab.results.reserve(std::max(wanted, 2 * tab.results.capacity()));
  for (auto& message : messages) {
    auto* event = std::get_if<task::game_files::SearchEvent>(&message);
    // Anything but a search event ends the search without a Finished event; the hits received so
    // far stay.
    if (event == nullptr) {
      tab.events.reset();
      return;
    }
    if (auto* finished = std::get_if<task::game_files::SearchEvent::Finished>(&event->value)) {
      tab.truncated = tab.truncated || finished->truncated;
      // The queue is reached through the receiver, so it has to be closed before the receiver is
      // dropped.
      tab.events->queue()->close();
      tab.events.reset();
      return;
    }
    if (auto* match = std::get_if<task::game_files::SearchEvent::Match>(&event->value)) {
      if (tab.results.size() >= task::game_files::kSearchHitLimit) {
        tab.truncated = true;
        // Skips the surplus hit but reads on, as a Finished or Progress event may follow in the
        // same batch.
        continue;
      }
      tab.results.push_back(std::move(*match));
    } else if (auto* progress = std::get_if<task::game_files::SearchEvent::Progress>(&event->value)) {
      tab.progress = *progress;
    }
  }
}

void unpacker_body(AppTabViewer& viewer) {
  state::tab_state::TabState& state = viewer.state;
  UnpackerState& unpacker = viewer.tabs.unpacker;
  auto& bodies = viewer.tabs.bodies;
  const auto build = unpacker_build(state.krev_data.get(), unpacker.unpacker_build, state.current_build);
  if (build) supply_browser_tabs(unpacker.dock, **build);
  // Runs even without a build, so a finished job is still collected. It comes before the start
  // step because that one returns at once while a receiver exists.
  deliver_assets_bin(unpacker, state.gui_context);
  if (build) start_assets_bin_job(unpacker, **build, state.gui_context);
  for_each_tab(unpacker.dock, [&](UnpackerPane& tab) {
    if (auto* search = std::get_if<UnpackerSearchTab>(&tab.value)) poll_search_results(*search, state.gui_context);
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
  // The extraction bar is as high as its entries took on the last frame: a narrow window wraps them onto further
  // lines. The central area takes what the separator line and the bar leave.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // Key and storage are taken in the outer window, since an ID made inside a child would differ.
  const ImGuiID bar_key = ImGui::GetID("extract_bar_height");
  const float bar_height = std::max(kExtractBarHeight, storage->GetFloat(bar_key, 0.0F));
  // With 600 available, a bar of 40 and a spacing of 4 this gives 600 - 40 - 8 - 1 = 551. The
  // floor of 1 matters because ImGui reads a child size of zero or less as relative to the
  // remaining space.
  const float central =
      std::max(1.0F, ImGui::GetContentRegionAvail().y - bar_height - 2 * ImGui::GetStyle().ItemSpacing.y - 1.0F);
  ImGui::BeginChild("unpacker_central", ImVec2(width, central), false);
  if (bodies.unpacker_dock) {
    bodies.unpacker_dock(viewer);
  } else {
    unavailable_line();
  }
  ImGui::EndChild();
  ImGui::Separator();
  ImGui::BeginChild("browser_extract_bar", ImVec2(width, bar_height), false, ImGuiWindowFlags_NoScrollbar);
  if (bodies.show_unpacker_extract_bar) {
    bodies.show_unpacker_extract_bar(viewer);
  } else {
    unavailable_line();
  }
  // Must be read before EndChild, while the cursor is still the bar's. The spacing added after the
  // last item is taken off: a cursor at 62 with a spacing of 4 stores 58.
  const float used = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y;
  ImGui::EndChild();
  storage->SetFloat(bar_key, used);
}

}  // namespace quillhaven::app::main_tabs
