/*
 * Decides what happens to files held over or dropped on the window. Hovering yields an overlay
 * text for one existing replay file or for several files at once, and nothing otherwise. Dropping
 * one path, with game data loaded, stores it as the current replay in the settings and starts its
 * load through the loader, whose task joins the background tasks. The tests replace the loader
 * with a recorder and run the handler inside headless ImGui frames.
 */
#include "quillhaven/app/file_drop/file_drop.hpp"

#include "../../support/headless_imgui.hpp"
#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quillhaven::app::file_drop {
namespace {

namespace fs = std::filesystem;

TEST(FileDrop, HoverTextSaysWhatDroppingWouldDo) {
  krev_core::TempDir dir;
  const fs::path replay = dir.path() / "20241217_201503_PJSB018_16_OC_bees.krevreplay";
  std::ofstream(replay) << "x";
  // The folder carries the replay extension, so the name alone does not decide; the path has to be
  // a file.
  const fs::path folder = dir.path() / "folder.krevreplay";
  fs::create_directories(folder);
  // The byte 0xff cannot occur in UTF-8, so this name cannot be shown as text and no hint appears.
  const fs::path odd = dir.path() / std::string("bad\xff name.krevreplay");
  std::ofstream(odd) << "x";

  struct Case {
    std::vector<DroppedFile> hovered;
    std::optional<std::string> text;
  };
  // The number of files is looked at first: a missing path together with a folder still gives the
  // one-file message, while either of them alone gives nothing.
  const std::vector<Case> cases = {
      {{{replay}}, "Drop to load\n20241217_201503_PJSB018_16_OC_bees.krevreplay"},
      {{{replay}, {replay}}, "Only one file at a time, please."},
      {{{std::nullopt}, {folder}}, "Only one file at a time, please."},
      {{}, std::nullopt},
      {{{folder}}, std::nullopt},
      {{{std::nullopt}}, std::nullopt},
      {{{odd}}, std::nullopt},
      {{{dir.path() / "gone.krevreplay"}}, std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(hover_text(cases[i].hovered), cases[i].text) << i;
}

// Records the paths it is asked to load and returns a task straight away. Setting loaded to false
// acts out a session without game data.
class RecordingLoader : public ReplayLoadStarter {
 public:
  bool snapshot_game_data() override { return loaded; }
  std::optional<state::task::BackgroundTask> start_manual_load(const fs::path& replay) override {
    started.push_back(replay);
    return state::task::BackgroundTask{
        state::task::BackgroundTaskKind{state::task::BackgroundTaskKind::LoadingReplay{}}, std::nullopt};
  }
  bool loaded = true;
  std::vector<fs::path> started;
};

class Drops : public ::testing::Test {
 protected:
  // The handler may paint an overlay, so it has to run between the start and the end of an ImGui
  // frame.
  void frame(const FileDropInput& input) {
    gui.frame([&] { handle_file_drop(*state, input, loader); });
  }
  std::unique_ptr<state::tab_state::TabState> state =
      state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  RecordingLoader loader;
  qh_test::HeadlessImGui gui;
};

TEST_F(Drops, OneDroppedFileBecomesTheCurrentReplayAndStartsItsLoad) {
  // Setting up the state may already have written settings, so the count is compared with this
  // starting value.
  const auto writes = state->settings->write_accesses();
  // The first list holds hovered files and the second dropped ones. The path does not exist on
  // disk, and its load is started all the same.
  frame({{}, {{fs::path("/replays/a.krevreplay")}}});
  EXPECT_EQ(loader.started, std::vector<fs::path>{"/replays/a.krevreplay"});
  EXPECT_EQ(state->settings->value().settings.current_replay_path, "/replays/a.krevreplay");
  EXPECT_EQ(state->settings->write_accesses(), writes + 1);
  ASSERT_EQ(state->background_tasks.size(), 1u);
  EXPECT_TRUE(
      std::holds_alternative<state::task::BackgroundTaskKind::LoadingReplay>(state->background_tasks[0].kind.value));
}

TEST_F(Drops, SeveralFilesNoPathOrNoGameDataDoNothing) {
  const auto writes = state->settings->write_accesses();
  frame({{}, {{fs::path("/r/a.krevreplay")}, {fs::path("/r/b.krevreplay")}}});
  frame({{}, {{std::nullopt}}});
  // Until here the loader was ready, so the two drops above were refused for their content; this
  // one is refused for the missing game data.
  loader.loaded = false;
  frame({{}, {{fs::path("/r/c.krevreplay")}}});
  EXPECT_TRUE(loader.started.empty());
  EXPECT_TRUE(state->background_tasks.empty());
  EXPECT_EQ(state->settings->write_accesses(), writes);
}

TEST_F(Drops, HoveringPaintsTheOverlayOnlyWithAText) {
  krev_core::TempDir dir;
  std::ofstream(dir.path() / "a.krevreplay") << "x";
  // Nothing else is drawn, so every vertex of the frame is the overlay's.
  auto overlay_commands = [] { return ImGui::GetDrawData()->TotalVtxCount; };
  frame({{{dir.path() / "a.krevreplay"}}, {}});
  const int with_text = overlay_commands();
  // A filled rectangle takes four vertices, so more than four means that text was drawn as well.
  EXPECT_GT(with_text, 4) << "a dark rectangle and the text";
  frame({{{dir.path()}}, {}});
  EXPECT_EQ(overlay_commands(), 0) << "a folder shows nothing";
}

}  // namespace
}  // namespace quillhaven::app::file_drop
