/*
 * Drives the whole program window through the unpacker: browsing, the GameParams menu, filtering,
 * searching in files, the JSON and text viewers, extraction, and picking other builds. It is one
 * long test whose steps share the app, its panes and its settings, so their order matters: later
 * steps use listings that earlier ones waited for. Background work is awaited with until, and a
 * picture is saved after most steps. The fixture's helpers look panes up by kind each time, as
 * panes move when the dock is split.
 */
#include "../../support/drawn_text.hpp"
#include "../../support/program_window.hpp"
#include "dovuzeruro/data/vfs.hpp"
#include "quillhaven/ui/file_unpacker/file_unpacker.hpp"
#include "quillhaven/util/error/quillhaven_error.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <map>
#include <string_view>
#include <thread>

namespace {

using namespace quillhaven;
using app::main_tabs::UnpackerBrowserTab;
using dovuzeruro::data::FileSystem;
using dovuzeruro::data::Metadata;
using dovuzeruro::data::VfsError;
using dovuzeruro::data::VfsReader;
using dovuzeruro::data::VirtualPath;

constexpr std::uint32_t kSampleBuild = 8123456;
constexpr std::uint32_t kSecondBuild = 8200000;
// No folder is created for this build, while the second one is made by copying the first. The
// number is also written out in the error text expected at the end, so the two have to change
// together.
constexpr std::uint32_t kMissingBuild = 8300001;

// The build's files, each read taking a moment, so the extraction's progress stays on screen for a few frames.
class SlowFs final : public FileSystem {
 public:
  // Shares ownership of the wrapped files, so a path built on this wrapper stays usable after the
  // pane it came from has dropped them.
  explicit SlowFs(std::shared_ptr<const FileSystem> inner) : inner_(std::move(inner)) {}
  std::expected<std::vector<std::string>, VfsError> read_dir(std::string_view path) const override {
    return inner_->read_dir(path);
  }
  std::expected<VfsReader, VfsError> open_file(std::string_view path) const override {
    // Opening is the one call that waits; listing and metadata go straight through. Ten files
    // opened one after another would take at least 1.5 seconds, which leaves time to draw the
    // progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return inner_->open_file(path);
  }
  std::expected<Metadata, VfsError> metadata(std::string_view path) const override { return inner_->metadata(path); }
  std::expected<bool, VfsError> exists(std::string_view path) const override { return inner_->exists(path); }

 private:
  std::shared_ptr<const FileSystem> inner_;
};

class UnpackerWindow : public qh_test::ProgramWindow {
 protected:
  // Returns the first pane of the wanted kind, or null if there is none. The walk cannot stop
  // early, hence the check on found. The pointer goes into the dock's own tab storage, so callers
  // ask again instead of keeping it across changes to the dock.
  UnpackerBrowserTab* browser(bool assets_bin) {
    UnpackerBrowserTab* found = nullptr;
    app::main_tabs::for_each_unpacker_tab(app->main_tabs.unpacker.dock, [&](app::main_tabs::UnpackerPane& tab) {
      auto* pane = std::get_if<UnpackerBrowserTab>(&tab.value);
      if (found == nullptr && pane != nullptr && pane->include_assets_bin == assets_bin) found = pane;
    });
    return found;
  }
  // Clicks the GameParams button with the pointer of the next frames in place of the window system's, then
  // moves the pointer over the list so that no hover colours the picture.
  void click_game_params() {
    // The button is found by its drawn text, so a frame showing it must have been drawn before.
    // The assertion leaves this helper but not the test that called it.
    const auto button = qh_test::drawn_text_centre("GameParams");
    ASSERT_TRUE(button);
    std::optional<ImVec2> pointer = *button;
    bool pressed = false;
    // The hook refers to the two locals and runs in each frame, so changing them between draws
    // moves the pointer or presses the button.
    screen->set_frame_hooks(
        [&] {
          ImGuiIO& io = ImGui::GetIO();
          io.MousePos = *pointer;
          io.MouseDown[0] = pressed;
        },
        nullptr);
    (void)draw(1);
    // ImGui sees a click as a change of the button between frames. The pointer therefore rests on
    // the button for one frame, is pressed in the next and released in a third; pressing and
    // releasing without a frame between them would go unnoticed.
    pressed = true;
    (void)draw(1);
    pressed = false;
    (void)draw(1);
    pointer = ImVec2(1400, 450);
    (void)draw(2);
    // The hook must go before this function returns, since it refers to locals that end here.
    screen->set_frame_hooks(nullptr, nullptr);
  }
  // Brings the pane to the front by making its position the active tab of the leaf that holds it.
  // Split nodes are skipped, as their tabs sit in the leaves below them.
  void show_pane(bool assets_bin) {
    auto& tabs = app->main_tabs.unpacker.dock.surfaces[0].tree.nodes;
    for (auto& node : tabs) {
      if (node.kind != state::dock::Node<app::main_tabs::UnpackerPane>::Kind::Leaf) continue;
      for (std::size_t i = 0; i < node.leaf.tabs.size(); ++i) {
        auto* pane = std::get_if<UnpackerBrowserTab>(&node.leaf.tabs[i].value);
        if (pane != nullptr && pane->include_assets_bin == assets_bin) node.leaf.active = state::dock::TabIndex{i};
      }
    }
  }
};

TEST_F(UnpackerWindow, BrowseFilterSearchViewExtractAndPickAnotherBuild) {
  ASSERT_TRUE(until([&] { return game_data_loaded(); }));
  ASSERT_TRUE(services->unpacker);
  ui::file_unpacker::UnpackerPorts& ports = *services->unpacker;
  app->focus_or_open_tab(state::tabs::AppTab::of(state::tabs::AppTabKind::Unpacker));

  // Browse: both panes fill, the package files first.
  ASSERT_TRUE(until([&] { return browser(false)->file_system && !browser(true)->assets_bin_pending; }));
  ASSERT_FALSE(browser(true)->error) << *browser(true)->error;
  browser(false)->current_folder = "/gui";
  save(draw(3), "unpacker_browse.png");

  // The GameParams menu covers the file list under it.
  click_game_params();
  save(draw(2), "unpacker_game_params_menu.png");
  screen->frame([&] {
    // Popups belong to ImGui's current frame, so the menu is closed inside one. The 0 closes the
    // whole popup stack, and false leaves the focus where it is.
    ImGui::ClosePopupToLevel(0, false);
    app->draw();
  });

  // Filter by name.
  browser(false)->filter_text = ".xml";
  (void)draw(2);
  // The matches are made while the pane is drawn, so they exist only after a frame has passed with
  // the new text.
  ASSERT_TRUE(browser(false)->filter_matches);
  EXPECT_GT(browser(false)->filter_matches->indexes.size(), 0u);
  save(draw(2), "unpacker_filter.png");
  browser(false)->filter_text.clear();

  // Search in files, streamed into a pane below the browsers; each search gets a pane of its own.
  const auto search_packages = [&](std::string query) {
    browser(false)->search_query = query;
    app::main_tabs::DockRequests search;
    // The false names the browser without assets.bin. It does not mean "no search": having a value
    // at all is what asks for one.
    search.search = false;
    ui::file_unpacker::apply_dock_requests(app->main_tabs.unpacker, search, app->state->gui_context,
                                           task::game_files::start_vfs_search);
    app::main_tabs::UnpackerSearchTab* results = nullptr;
    app::main_tabs::for_each_unpacker_tab(app->main_tabs.unpacker.dock, [&](app::main_tabs::UnpackerPane& tab) {
      auto* pane = std::get_if<app::main_tabs::UnpackerSearchTab>(&tab.value);
      // Panes of earlier searches stay open, so the new one is told apart by its query. Each call
      // needs a different text for this to pick the right pane.
      if (pane != nullptr && pane->query == query) results = pane;
    });
    return results;
  };
  app::main_tabs::UnpackerSearchTab* results = search_packages("Ship");
  ASSERT_NE(results, nullptr);
  ASSERT_TRUE(until([&] { return !results->running(); }));
  EXPECT_GT(results->results.size(), 0u);
  save(draw(2), "unpacker_search.png");

  // Matches inside pictures: their context holds control bytes, which show as dots rather than boxes.
  app::main_tabs::UnpackerSearchTab* pictures = search_packages("IHDR");
  ASSERT_NE(pictures, nullptr);
  ASSERT_TRUE(until([&] { return !pictures->running(); }));
  ASSERT_GT(pictures->results.size(), 0u);
  EXPECT_TRUE(std::ranges::any_of(pictures->results, [](const auto& hit) {
    // Plain char may be signed, and a byte such as 0x89 would then be negative and pass as less
    // than 0x20. The cast keeps the test to real control bytes.
    return std::ranges::any_of(hit.snippet, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  }));
  save(draw(2), "unpacker_search_binary.png");

  // A prototype as JSON in its own window.
  show_pane(true);
  const auto listing = browser(true)->file_listing;
  ASSERT_TRUE(listing);
  std::optional<VirtualPath> prototype;
  // Stops at the first file with a convertible name. An index may give no path, so the result is
  // checked before its name is read.
  for (std::uint32_t i = 0; i < listing->count() && !prototype; ++i) {
    auto file = listing->file_path(i);
    if (file && ui::file_unpacker::convertible_prototype(file->file_name())) prototype = file;
  }
  ASSERT_TRUE(prototype) << "the sample's assets.bin holds a visual, model or material";
  // May be dereferenced without a check, because the loop above kept only a name that gave a kind.
  const auto kind = *ui::file_unpacker::convertible_prototype(prototype->file_name());
  const auto json = ui::file_unpacker::prototype_to_json(*prototype, kind);
  ASSERT_TRUE(json) << prototype->fs_path() << ": " << json.error();
  const auto viewers = [&] {
    std::size_t count = 0;
    // The list is reached through with, so the count is copied out instead of keeping a reference
    // to the list.
    services->session->plaintext_viewers->with(
        [&](std::vector<replay::session_steps::PlaintextViewer>& list) { count = list.size(); });
    return count;
  };
  const auto error_toasts = [&] {
    std::size_t count = 0;
    app->state->toasts->with([&](std::vector<state::tab_state::Toast>& list) {
      count = static_cast<std::size_t>(std::ranges::count_if(list, [](const state::tab_state::Toast& toast) {
        return toast.level == state::tab_state::Toast::Level::Error;
      }));
    });
    return count;
  };
  // Earlier steps may have left toasts, and the counts below are absolute.
  app->state->toasts->with([](std::vector<state::tab_state::Toast>& list) { list.clear(); });
  const std::size_t viewers_before = viewers();
  // A record the decoder refuses is said on screen, not only on the error stream, and opens nothing.
  const VirtualPath broken(std::make_shared<dovuzeruro::data::MemoryFs>(
      std::map<std::string, std::vector<std::uint8_t>>{{"bad.visual", {1, 2, 3}}}));
  ui::file_unpacker::view_prototype_as_json(*app->state, ports, *broken.join("bad.visual"),
                                            dovuzeruro::data::PrototypeKind::Visual);
  EXPECT_EQ(viewers(), viewers_before);
  EXPECT_EQ(error_toasts(), 1u);
  app->state->toasts->with([](std::vector<state::tab_state::Toast>& list) { list.clear(); });
  ui::file_unpacker::view_prototype_as_json(*app->state, ports, *prototype, kind);
  EXPECT_EQ(viewers(), viewers_before + 1);
  EXPECT_EQ(error_toasts(), 0u);
  save(draw(3), "unpacker_prototype_json.png");
  // A package text file in its viewer window.
  std::optional<VirtualPath> text_file;
  const auto packages = browser(false)->file_listing;
  for (std::uint32_t i = 0; i < packages->count() && !text_file; ++i) {
    auto file = packages->file_path(i);
    if (file && file->file_name().ends_with(".xml")) text_file = file;
  }
  ASSERT_TRUE(text_file);
  ui::file_unpacker::view_file_contents(ports, *text_file);
  save(draw(3), "unpacker_text_viewer.png");
  // Clears each viewer's open flag so that the windows do not cover the browsers in the pictures
  // that follow.
  services->session->plaintext_viewers->with([&](std::vector<replay::session_steps::PlaintextViewer>& list) {
    for (auto& viewer : list) viewer.open->store(false);
  });
  show_pane(false);

  // Extract a folder: the status area shows its progress, and the files land below res.
  krev_core::TempDir output;
  {
    // The block gives the write lock back before the extraction starts, which takes its output
    // folder from these settings.
    auto lock = app->state->settings->write();
    app->state->settings->value().output_dir = output.path().string();
  }
  // Wraps the files the pane shows, so the extraction reads the same content at a pace that can be
  // watched.
  const VirtualPath slow(std::make_shared<SlowFs>(browser(false)->file_system->fs()));
  ASSERT_TRUE(ui::file_unpacker::push_unique_by_name(*app->main_tabs.unpacker.extract_queue, slow.join("gui").value()));
  app->main_tabs.unpacker.show_extract_queue = true;
  save(draw(3), "unpacker_queue.png");
  app->main_tabs.unpacker.show_extract_queue = false;
  ui::file_unpacker::start_extraction(*app->state, app->main_tabs.unpacker, ports);
  ASSERT_TRUE(until([&] { return app->task_bookkeeping.extraction.status.has_value(); }));
  // A single frame, drawn as soon as a status exists, catches the bar before the job is done.
  save(draw(1), "unpacker_extract_progress.png");
  // The job's own flag and the progress kept for the screen are separate. Waiting for both makes
  // sure the next picture shows the finished state.
  ASSERT_TRUE(until([&] { return !ports.extraction_running->load() && !app->task_bookkeeping.extraction.progress; }));
  EXPECT_TRUE(std::filesystem::exists(output.path() / "res" / "gui"));
  EXPECT_FALSE(std::filesystem::is_empty(output.path() / "res" / "gui"));
  save(draw(2), "unpacker_extracted.png");

  // A second build in the installation: the selector lists both, newest first; picking it refills the panes.
  std::filesystem::copy(install.path() / "bin" / std::to_string(kSampleBuild),
                        install.path() / "bin" / std::to_string(kSecondBuild),
                        std::filesystem::copy_options::recursive);
  // The copied folder is made known by hand. The builds are given oldest first, so the order in
  // the selector is not simply the order of this list.
  app->state->available_builds = {kSampleBuild, kSecondBuild};
  ui::file_unpacker::pick_unpacker_build(*app->state, app->main_tabs.unpacker, kSecondBuild, ports);
  // Having files is not enough, since the pane goes on showing the former build until the picked
  // one is loaded. The build number has to match as well.
  ASSERT_TRUE(until([&] { return browser(false)->build == kSecondBuild && browser(false)->file_system; }));
  EXPECT_EQ(app->main_tabs.unpacker.unpacker_build, kSecondBuild);
  save(draw(3), "unpacker_second_build.png");

  // A build that neither the installation nor a dump holds: the selector's task answers with the session's
  // error, which names the build so that the download window can offer it.
  (void)draw(1);  // the status row takes the tasks started so far
  ports.resolve_build(*app->state, kMissingBuild);
  std::optional<state::task::BackgroundTask> loading;
  for (auto& message : app->state->new_tasks->drain(nullptr)) {
    auto* started = std::get_if<state::task::BackgroundTask>(&message);
    if (started == nullptr) continue;
    // Draining empties the whole channel. The one task wanted here is kept and the others are sent
    // back, so that the program still receives them.
    if (std::holds_alternative<state::task::BackgroundTaskKind::LoadingBuild>(started->kind.value)) {
      loading.emplace(std::move(*started));
    } else {
      (void)util::ui_channel::UiSender<state::task::BackgroundTask>(app->state->new_tasks).send(std::move(*started));
    }
  }
  ASSERT_TRUE(loading);
  EXPECT_EQ(std::get<state::task::BackgroundTaskKind::LoadingBuild>(loading->kind.value).build, kMissingBuild);
  std::optional<state::task::BackgroundTaskOutcome> outcome;
  ASSERT_TRUE(until([&] {
    // The task was taken out of the program's hands, so the test has to read its channel itself.
    for (auto& message : loading->receiver->drain(nullptr)) {
      if (auto* sent = std::get_if<state::task::BackgroundTaskOutcome>(&message)) outcome.emplace(std::move(*sent));
    }
    return outcome.has_value();
  }));
  // The star opens the optional; the value inside is then false because it holds an error.
  ASSERT_FALSE(*outcome);
  EXPECT_EQ(outcome->error().to_string(),
            "game data could not be loaded for this build: Game data for replay build 8300001 (version 8300001) is "
            "not available. The game installation does not contain this build.");
  // The outer text is context wrapped around the cause. The search by type reaches the typed error
  // underneath, whose build number can be read without parsing the message.
  const auto* cause = outcome->error().find<util::error::QuillhavenError>();
  ASSERT_NE(cause, nullptr);
  const auto* missing = std::get_if<util::error::quillhaven_errors::ReplayBuildUnavailable>(&cause->detail());
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->build, kMissingBuild);
}

}  // namespace
