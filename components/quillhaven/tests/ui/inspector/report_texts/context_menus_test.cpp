/*
 * Checks the replay context menus at three levels: entry lists as plain data, the effect of
 * applying an action, and clicks in a real popup drawn by headless ImGui. An applied action either
 * leaves a typed request in UiMemory, under a key combined with the list's base id or under a
 * global key, or calls one of the port callbacks. `take` removes the request it returns, so a
 * second read shows whether a later action stored a new one. The last test covers opening a
 * replay's folder through a launcher that records its call instead of starting a process.
 */
#include "quillhaven/ui/inspector/report_texts/context_menus.hpp"

#include "../../../support/headless_imgui.hpp"
#include "quillhaven/app/frame_windows/process_launcher.hpp"
#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace quillhaven;
using namespace quillhaven::ui::inspector::report_texts;
using state::ui_memory::ConfirmationRequest;
using state::ui_memory::gui_id;
using state::ui_memory::ReplayPathList;
using Action = ReplayMenuAction;
namespace keys = state::ui_memory::keys;

// An entry without an action is a separator and becomes "---", so one vector comparison covers
// texts, order and separator positions.
std::vector<std::string> texts(const std::vector<ReplayMenuEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.action ? e.text : "---");
  return out;
}

// The current locale is shared by the whole process. It is set before and after every test here,
// because one test switches to German and returns without switching back.
class ReplayMenus : public ::testing::Test {
 protected:
  void SetUp() override { quillhaven_i18n::set_current_locale("en"); }
  void TearDown() override { quillhaven_i18n::set_current_locale("en"); }
};

TEST_F(ReplayMenus, OneReplayEntriesFollowTheGameFolderAndAlt) {
  const std::vector<std::string> with_game = {"Open in New Tab",
                                              "---",
                                              "Copy Path",
                                              "Copy Replay",
                                              "Show in File Explorer",
                                              "Open in Game",
                                              "Render Replay",
                                              "Render to Video",
                                              "Render to Clipboard",
                                              "---",
                                              "Set as Session Stats (1 replay)",
                                              "Add to Session Stats (1 replay)"};
  EXPECT_EQ(texts(replay_menu_entries(true, false)), with_game);

  auto alt = texts(replay_menu_entries(true, true));
  // Index 5 counts the separator at index 1. Alt replaces the game entry in place, so "Open in
  // Game" and "Show Replay Controls" share this position.
  EXPECT_EQ(alt[5], "Show Replay Controls");
  EXPECT_EQ(replay_menu_entries(true, true)[5].glyph, ICON_REPLAY_CONTROLS);

  // The full menu has twelve entries, two of them separators, which leaves ten buttons. Dropping
  // the game entry makes nine, and holding Alt doesn't bring it back.
  const auto without_game = replay_menu_entries(false, true);
  std::size_t buttons = 0;
  for (const auto& e : without_game) buttons += e.action ? 1 : 0;
  EXPECT_EQ(buttons, 9U) << "neither Open in Game nor Show Replay Controls without a game folder";

  const auto entries = replay_menu_entries(true, false);
  EXPECT_EQ(entries[0].glyph, ICON_OPEN_IN_NEW_TAB);
  EXPECT_EQ(entries[3].glyph, ICON_COPY);
  EXPECT_EQ(entries[5].glyph, ICON_OPEN_IN_GAME);
  EXPECT_EQ(entries[7].glyph, std::nullopt);
}

TEST_F(ReplayMenus, CountFormsOfTheSelectionAndSearchMenus) {
  EXPECT_EQ(texts(replay_selection_menu_entries(1)),
            (std::vector<std::string>{"Render to Video", "Render to Clipboard", "---", "Copy Replay",
                                      "Set as Session Stats (1 replay)", "Add to Session Stats (1 replay)"}));
  // Zero takes the plural form. A count of one drops the number from the render and copy entries,
  // but the session entries keep it as "(1 replay)".
  EXPECT_EQ(
      texts(replay_selection_menu_entries(0)),
      (std::vector<std::string>{"Render 0 Replays to Video", "Render 0 Replays to Clipboard", "---", "Copy 0 Replays",
                                "Set as Session Stats (0 replays)", "Add to Session Stats (0 replays)"}));
  // Counts are written without digit grouping, whatever their size: 12345, not 12,345.
  EXPECT_EQ(texts(search_results_menu_entries(12345)),
            (std::vector<std::string>{"Copy 12345 Replays", "Render 12345 Replays to Video",
                                      "Render 12345 Replays to Clipboard", "---",
                                      "Set as Session Stats (12345 replays)", "Add to Session Stats (12345 replays)"}));

  quillhaven_i18n::set_current_locale("de");
  const auto german = texts(search_results_menu_entries(1));
  EXPECT_EQ(german[0], "Copy Replay") << "fixed English";
  EXPECT_EQ(german[4], "Set as Session Stats (1 replay)");
  // This comparison alone would also hold if both sides came back in English; the next check rules
  // that out.
  EXPECT_EQ(german[1], std::string(quillhaven_i18n::text("ui.replay.context.render_to_video")));
  EXPECT_NE(german[1], "Render to Video") << "translated";
}

TEST_F(ReplayMenus, ActionsLeaveRequestsUnderChildOrGlobalIds) {
  state::ui_memory::UiMemory memory;
  std::vector<ReplayPathList> copied;
  std::vector<std::filesystem::path> revealed;
  std::vector<std::string> texts_copied;
  ReplayMenuPorts ports{memory, [&](ReplayPaths p) { copied.emplace_back(p.begin(), p.end()); },
                        [&](const std::filesystem::path& p) { revealed.push_back(p); },
                        [&](std::string_view t) { texts_copied.emplace_back(t); }};
  const ReplayPathList two = {"/r/b.krevreplay", "/r/a.krevreplay"};
  // The byte 0xFF can't occur in UTF-8. Requests must hand back the path with its raw bytes, while
  // the text for the clipboard has to be valid, so the byte becomes U+FFFD there (EF BF BD).
  const ReplayPathList one = {"/r/\xFF.krevreplay"};

  apply_replay_menu_action(Action::OpenInNewTab, one, 7, ports);
  // Same base id as the request before it but a different key, so both wait side by side and
  // neither overwrites the other.
  apply_replay_menu_action(Action::RenderReplay, one, 7, ports);
  EXPECT_EQ(memory.take<std::filesystem::path>(gui_id(7, keys::OPEN_REPLAY_NEW_TAB)), one[0]);
  EXPECT_EQ(memory.take<std::filesystem::path>(gui_id(8, keys::CONTEXT_MENU_RENDER_REPLAY)), std::nullopt)
      << "another list's base id keeps its requests apart";
  EXPECT_EQ(memory.take<std::filesystem::path>(gui_id(7, keys::CONTEXT_MENU_RENDER_REPLAY)), one[0]);

  apply_replay_menu_action(Action::RenderToVideo, one, 7, ports);
  apply_replay_menu_action(Action::RenderToVideo, two, 7, ports);
  EXPECT_EQ(memory.take<ReplayPathList>(gui_id(7, keys::BATCH_RENDER_REPLAYS)), two) << "the newer click wins";
  apply_replay_menu_action(Action::RenderToClipboard, {}, 7, ports);
  // An empty selection still leaves a request. The reader gets an empty list, which is different
  // from the nullopt of a missing request.
  EXPECT_EQ(memory.take<ReplayPathList>(gui_id(7, keys::BATCH_RENDER_CLIPBOARD)), ReplayPathList{});

  apply_replay_menu_action(Action::OpenInGame, one, 7, ports);
  // Opening the game and replacing the session stats both wait for a confirmation in one global
  // slot, so it has to be emptied before the next of them is checked. The kind of request is told
  // by the variant inside.
  EXPECT_EQ(memory.take<ConfirmationRequest>(gui_id(keys::PENDING_CONFIRMATION_REQUEST)),
            (ConfirmationRequest{ConfirmationRequest::OpenInGame{one[0]}}));
  apply_replay_menu_action(Action::SetSessionStats, two, 7, ports);
  EXPECT_EQ(memory.take<ConfirmationRequest>(gui_id(keys::PENDING_CONFIRMATION_REQUEST)),
            (ConfirmationRequest{ConfirmationRequest::SetAsSessionStats{two}}));
  // Adding to the session stats skips the confirmation and leaves its list directly under a global
  // key of its own.
  apply_replay_menu_action(Action::AddSessionStats, two, 7, ports);
  EXPECT_EQ(memory.take<ReplayPathList>(gui_id(keys::ADD_TO_SESSION_STATS_REQUEST)), two);
  apply_replay_menu_action(Action::ShowReplayControls, one, 7, ports);
  EXPECT_EQ(memory.take<bool>(gui_id(keys::OPEN_REPLAY_CONTROLS_WINDOW)), true);

  // These three actions leave through the port callbacks and not through memory. Comparing with
  // one-element vectors also shows that each callback ran exactly once.
  apply_replay_menu_action(Action::CopyFiles, two, 7, ports);
  apply_replay_menu_action(Action::ShowInFileManager, one, 7, ports);
  apply_replay_menu_action(Action::CopyPath, one, 7, ports);
  EXPECT_EQ(copied, std::vector<ReplayPathList>{two});
  EXPECT_EQ(revealed, std::vector<std::filesystem::path>{one[0]});
  EXPECT_EQ(texts_copied, std::vector<std::string>{"/r/\xEF\xBF\xBD.krevreplay"}) << "invalid bytes replaced";
}

// Opens the popup at (100, 100) on the first frame and draws `menu` inside it on every frame.
struct PopupHarness {
  qh_test::HeadlessImGui gui;
  // One-shot flag: `draw` clears it after opening the popup. Opening on every frame would bring
  // the menu back right after a click closed it. Set it to true again to reopen the menu.
  bool open_now = true;
  bool open = false;
  std::function<void()> menu;
  void draw() {
    qh_test::in_plain_window([&] {
      // ImGui looks popups up by an id that depends on the current window, so OpenPopup and
      // BeginPopup have to run inside the same one.
      if (open_now) ImGui::OpenPopup("replay_menu");
      open_now = false;
      open = ImGui::BeginPopup("replay_menu");
      // ImGui wants EndPopup only after a BeginPopup that returned true.
      if (open) {
        menu();
        ImGui::EndPopup();
      }
    });
  }
  // Not a plain getter: it draws another frame, because a popup closed by a click is seen as
  // closed at the next BeginPopup.
  bool is_open() {
    gui.frame([&] { draw(); });
    return open;
  }
};

TEST_F(ReplayMenus, ClickingAnEntryStoresItsRequestAndClosesTheMenu) {
  state::ui_memory::UiMemory memory;
  ReplayMenuPorts ports{memory, {}, {}, {}};
  const std::filesystem::path replay = "/r/x.krevreplay";
  PopupHarness harness;
  harness.menu = [&] { replay_context_menu(ports, replay, "/games/brinmoor", 3); };
  // ImGui places a popup at the mouse position when it opens, so this position fixes the corner
  // from which the click below is measured.
  harness.gui.frame([&] { harness.draw(); }, ImVec2(100, 100));
  ASSERT_TRUE(harness.is_open());
  // The first entry sits one window padding below the popup's corner.
  harness.gui.click([&] { harness.draw(); }, ImVec2(130, 100 + 8 + 6));
  EXPECT_EQ(memory.take<std::filesystem::path>(gui_id(3, keys::OPEN_REPLAY_NEW_TAB)), replay);
  EXPECT_FALSE(harness.is_open());
}

TEST_F(ReplayMenus, AltSwapsTheGameEntryWhileTheMenuStaysOpen) {
  state::ui_memory::UiMemory memory;
  ReplayMenuPorts ports{memory, {}, {}, {}};
  const std::filesystem::path replay = "/r/x.krevreplay";
  // The game entry: below the first entry, a separator and three entries.
  const float line = 13 + 4;
  // y = 100 + 8 + 17 + 5 + 51 + 6 = 187: the corner, the padding, the first entry, the thinner
  // separator, three entries, and 6 pixels into the 13-pixel text. A new entry or separator above
  // the game entry shifts this point.
  const ImVec2 game_entry(130, 100 + 8 + line + 5 + 3 * line + 6);

  PopupHarness harness;
  harness.menu = [&] { replay_context_menu(ports, replay, "/games", 3); };
  harness.gui.frame([&] { harness.draw(); }, ImVec2(100, 100));
  // Alt goes down after the popup has opened and stays down through the click, so the test passes
  // only if the menu picks its game entry anew while it is open.
  ImGui::GetIO().KeyAlt = true;
  harness.gui.click([&] { harness.draw(); }, game_entry);
  ImGui::GetIO().KeyAlt = false;
  EXPECT_EQ(memory.take<bool>(gui_id(keys::OPEN_REPLAY_CONTROLS_WINDOW)), true);
  // The click must leave the controls request alone; a confirmation here would mean that the
  // normal game entry was hit as well.
  EXPECT_FALSE(memory.take<ConfirmationRequest>(gui_id(keys::PENDING_CONFIRMATION_REQUEST)));

  // The click closed the popup, so it has to be opened again for the run without Alt.
  harness.open_now = true;
  harness.gui.frame([&] { harness.draw(); }, ImVec2(100, 100));
  harness.gui.click([&] { harness.draw(); }, game_entry);
  EXPECT_EQ(memory.take<ConfirmationRequest>(gui_id(keys::PENDING_CONFIRMATION_REQUEST)),
            (ConfirmationRequest{ConfirmationRequest::OpenInGame{replay}}));
  // The earlier `take` emptied this slot, so a value here could come only from the second click.
  EXPECT_FALSE(memory.take<bool>(gui_id(keys::OPEN_REPLAY_CONTROLS_WINDOW)));
}

TEST_F(ReplayMenus, SearchMenuDrawsNothingWithoutFiles) {
  state::ui_memory::UiMemory memory;
  ReplayMenuPorts ports{memory, {}, {}, {}};
  PopupHarness harness;
  // Starts at -1, so the test also fails if the popup never runs the menu; a menu that ran and
  // drew nothing gives exactly 0.
  float moved = -1;
  harness.menu = [&] {
    const float before = ImGui::GetCursorPosY();
    search_results_context_menu(ports, {}, 3);
    moved = ImGui::GetCursorPosY() - before;
  };
  harness.gui.frame([&] { harness.draw(); });
  EXPECT_EQ(moved, 0);
}

// Stands in for a real launcher: it starts nothing, keeps the last call and reports success.
class RecordingLauncher final : public app::frame_windows::ProcessLauncher {
 public:
  std::expected<void, std::string> launch(const std::filesystem::path& path, std::span<const std::string> args,
                                          std::span<const std::string> env) override {
    program = path;
    // The spans only borrow the caller's storage, so their strings are copied to be readable after
    // the call.
    arguments.assign(args.begin(), args.end());
    environment.assign(env.begin(), env.end());
    return {};
  }
  std::filesystem::path program;
  std::vector<std::string> arguments, environment;
};

TEST(RevealInFileManager, StartsTheFirstExistingOpenerOnTheFolderWithAnArgumentVector) {
  // The process id keeps test runs that share the temporary directory apart.
  const auto root = std::filesystem::temp_directory_path() / ("qh-reveal-" + std::to_string(::getpid()));
  // The folder name holds blanks and shell syntax. Put into a command line as text it would split
  // into two commands; passed as one argument it arrives unchanged.
  std::filesystem::create_directories(root / "replays; rm -rf ~");
  const auto opener = root / "opener";
  // An existing file is enough here: the recording launcher doesn't run it, so no execute
  // permission is set.
  std::ofstream(opener) << "#!/bin/sh\n";
  // The order matters: a relative path and a missing absolute one come first, so finding `opener`
  // in the launcher shows that both were passed over.
  const std::vector<std::filesystem::path> openers = {"relative/xdg-open", root / "missing", opener};
  const std::vector<std::string> environment = {"DISPLAY=:0"};
  RecordingLauncher launcher;

  // This replay file is never created. The call still succeeds, because the folder is what gets
  // opened and has to exist.
  const auto file = root / "replays; rm -rf ~" / "a b.krevreplay";
  ASSERT_TRUE(reveal_in_file_manager(file, launcher, openers, environment));
  EXPECT_EQ(launcher.program, opener);
  EXPECT_EQ(launcher.arguments, std::vector<std::string>{(root / "replays; rm -rf ~").native()})
      << "the folder is one argument, never shell text";
  EXPECT_EQ(launcher.environment, environment);

  // Each failure has one cause: first the folder is missing while a usable opener is listed, then
  // the folder exists but the list is cut to the two unusable openers.
  EXPECT_FALSE(reveal_in_file_manager(root / "gone" / "x.krevreplay", launcher, openers, environment));
  EXPECT_FALSE(reveal_in_file_manager(file, launcher, std::span(openers).first(2), environment));
  std::filesystem::remove_all(root);
}

}  // namespace
