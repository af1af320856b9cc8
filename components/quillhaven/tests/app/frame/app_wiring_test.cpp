// The application object with its wired windows, palette, dropped files, status panel, game folder and
// workspaces, run headless frame by frame.
#include "quillhaven/app/shell/app.hpp"

#include "../../../src/app/shell/app_parts.hpp"
#include "../../support/answered_state.hpp"
#include "../../support/fake_gui.hpp"
#include "../../support/headless_imgui.hpp"
#include "../../support/imgui_windows.hpp"
#include "../../support/sample_app.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_replay_insights/expected_values/expected_values.hpp"
#include "qh_collab_protocol/protocol/codec.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/file_picker/file_picker.hpp"
#include "quillhaven/app/palette_actions/palette_actions.hpp"
#include "quillhaven/armor_common/armor_viewer_state/armor_viewer_state.hpp"
#include "quillhaven/boot/wiring/app_services.hpp"
#include "quillhaven/data/game_data/loaded_game_data.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/tables/blocking.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace quillhaven;
using app::shell::App;
using qh_test::shown_window_titles;
namespace cfg = quillhaven_config::settings;
namespace fs = std::filesystem;
using Titles = std::vector<std::string>;

// The adjustment is applied before any App exists, because the App decides in its constructor
// which first-run windows to open. An empty function leaves the defaults.
std::unique_ptr<state::tab_state::TabState> working_state(const std::function<void(cfg::AppSettings&)>& adjust = {}) {
  auto state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  if (adjust) adjust(state->settings->value().settings);
  return state;
}

// Every consent and first-run question already answered, so that the windows under test stand alone.
void answered(cfg::AppSettings& settings) { qh_test::answer_first_run(settings); }

// Holds one App at a time and draws it headless. Tests call make() first; nothing else here
// creates the App.
class AppWiring : public ::testing::Test {
 protected:
  void SetUp() override { quillhaven_i18n::set_current_locale("en"); }
  // The new App is built before the old one is released. The GUI context is replaced only
  // afterwards, so the fake sees requests from the frames and not from the construction.
  void make(std::unique_ptr<state::tab_state::TabState> state, app::shell::AppOptions options = {}) {
    app = std::make_unique<App>(std::move(state), options);
    app->state->gui_context = fake_gui;
  }
  // Two frames of both hooks, so that new windows exist with their size; the titles of the second.
  Titles frames(const app::shell::FrameInput& input = {}) {
    // The input goes into the first frame only, so a dropped file is delivered once.
    gui.frame([&] { app->draw(input); });
    gui.frame([&] { app->draw(); });
    return shown_window_titles();
  }
  static bool shows(const Titles& titles, std::string_view title) {
    return std::ranges::find(titles, title) != titles.end();
  }
  // Writes the key state straight into ImGui's IO. Control is released after the frame, so that
  // text typed next is not taken for a shortcut.
  void press_ctrl(int key) {
    ImGui::GetIO().KeyCtrl = true;
    ImGui::GetIO().KeysDown[key] = true;
    gui.frame([&] { app->draw(); });
    ImGui::GetIO().KeyCtrl = false;
  }

  qh_test::HeadlessImGui gui;
  std::shared_ptr<qh_test::FakeGui> fake_gui = qh_test::make_fake_gui();
  // Declared last and so destroyed first, while the ImGui context and the fake GUI still exist.
  std::unique_ptr<App> app;
};

// Each row names the windows that must show and those that must not, so a question that opens too
// early fails as well as one that is missing.
TEST_F(AppWiring, ConstructionOpensTheFirstRunWindowsFromTheSettings) {
  struct Case {
    // An empty function keeps the default settings, with which the build consent question comes
    // first and holds back the one about replay sharing.
    std::function<void(cfg::AppSettings&)> settings;
    Titles shown;
    Titles hidden;
  };
  const Case cases[] = {
      {{}, {"Build Collection Consent"}, {"Switch to Replay Sharing", "Select Language"}},
      {[](cfg::AppSettings& s) { s.build_consent_window_shown = true; },
       {"Switch to Replay Sharing"},
       {"Build Collection Consent", "Select Language"}},
      {[](cfg::AppSettings& s) {
         answered(s);
         s.language_selection_shown = false;
         s.locale = "de";
       },
       {"Select Language"},
       {"Build Collection Consent", "Switch to Replay Sharing"}},
  };
  for (const Case& c : cases) {
    // The App reads these settings once, at construction, so each row needs a new one.
    make(working_state(c.settings));
    const Titles titles = frames();
    for (const auto& title : c.shown) EXPECT_TRUE(shows(titles, title)) << title;
    for (const auto& title : c.hidden) EXPECT_FALSE(shows(titles, title)) << title;
  }
  make(working_state());
  // The default locale is English, so the App marks the language question as settled while it is
  // being constructed. No frame has run at this point.
  EXPECT_TRUE(app->state->settings->value().settings.language_selection_shown)
      << "English needs no choice, and that is stored at once";
}

TEST_F(AppWiring, PanicLogOpensTheCrashWindowBesideTheOthersAndTheQuestionsFollowTheError) {
  krev_core::TempDir dir;
  const fs::path log = dir.path() / "quillhaven_panic.log";
  std::ofstream(log) << "thread 'main' panicked at index out of bounds";
  // With French and the question unanswered the language window has to open, beside the consent
  // question and the crash report.
  make(working_state([](cfg::AppSettings& s) {
         s.build_consent_window_shown = false;
         s.language_selection_shown = false;
         s.locale = "fr";
       }),
       {.panic_log = log});
  // The log is read while the App is constructed, so the report is there before the first frame.
  ASSERT_TRUE(app->info.crash_report);
  EXPECT_EQ(*app->info.crash_report, "thread 'main' panicked at index out of bounds");
  app->info.error_message = "Failed to read replay";
  app->info.show_error_window = true;
  app->info.show_about = true;
  // Sets the flag on the state rather than the App's consent flag, so this also covers the way the
  // request travels into the window.
  app->state->refresh_persisted_data_requested = true;
  // The confirmation is put into the GUI memory under its key. A frame moves it to
  // pending_confirmation, which is why it is cleared there further down.
  app->gui_memory->store(
      state::ui_memory::gui_id(state::ui_memory::keys::PENDING_CONFIRMATION_REQUEST),
      state::ui_memory::ConfirmationRequest{state::ui_memory::ConfirmationRequest::ClearAllSessionStats{}});
  // The App was made with French settings, while the titles below are compared in English.
  quillhaven_i18n::set_current_locale("en");
  const Titles titles = frames();
  for (const char* title : {"Select Language", "Application Crash Detected", "Error", "About", "Confirm"}) {
    EXPECT_TRUE(shows(titles, title)) << title;
  }
  // The first-run questions wait for the error window, so that the two never lie one over the other.
  for (const char* title : {"Build Collection Consent", "Refresh Persisted Replay Data"}) {
    EXPECT_FALSE(shows(titles, title)) << title;
  }
  // Only the error window is closed. The waiting questions have to appear without being asked for
  // again.
  app->info.show_error_window = false;
  const Titles questions = frames();
  for (const char* title : {"Build Collection Consent", "Refresh Persisted Replay Data", "Select Language",
                            "Application Crash Detected", "About", "Confirm"}) {
    EXPECT_TRUE(shows(questions, title)) << title;
  }

  // The flags close them; the error message goes with its window, the crash report stays on disk.
  app->consent = {};
  app->state->refresh_persisted_data_requested = false;
  app->show_language_selection = false;
  app->info.show_about = false;
  app->info.crash_report.reset();
  // Dropping the pending request closes the confirmation window without carrying out what it asked
  // about.
  app->state->pending_confirmation.reset();
  const Titles after = frames();
  for (const char* title : {"Build Collection Consent", "Refresh Persisted Replay Data", "Select Language",
                            "Application Crash Detected", "Error", "About", "Confirm"}) {
    EXPECT_FALSE(shows(after, title)) << title;
  }
  // Only show_error_window was cleared by the test, so the frame itself has dropped the message.
  EXPECT_FALSE(app->info.error_message);
  // Resetting the report in memory must not delete the log file.
  EXPECT_TRUE(fs::exists(log));
}

// Clicks the last button `body` draws (its answer furthest right), or with `first_in_row` the first
// button of that row, over the three frames a click takes.
void click_last_button(qh_test::HeadlessImGui& gui, const std::function<void()>& body, bool first_in_row = false) {
  ImVec2 centre;
  auto draw = [&] {
    ImGui::Begin("body");
    body();
    // The item rectangle is that of the last item drawn, so it has to be read right after the body
    // and before anything else is added to the window.
    centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) * 0.5F,
                    (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5F);
    // Keeps the row's height and moves to the left edge: window position plus padding, then 6
    // pixels into the first button.
    if (first_in_row) centre.x = ImGui::GetWindowPos().x + ImGui::GetStyle().WindowPadding.x + 6.0F;
    ImGui::End();
  };
  // The first frames let the window take its size, so that centre holds the final position before
  // the mouse moves there.
  gui.frame(draw);
  gui.frame(draw);
  gui.move_mouse(centre.x, centre.y);
  gui.frame(draw);
  gui.click(centre.x, centre.y);
  gui.frame(draw);
  gui.frame(draw);
}

TEST_F(AppWiring, ConsentAnswersAreStoredAndCloseTheirWindow) {
  // Starts from BuildData, so that the change to Off can only come from the answer.
  make(working_state([](cfg::AppSettings& s) { s.data_sharing_mode = cfg::DataSharingMode::BuildData; }));
  ASSERT_TRUE(app->consent.show_build_consent);
  click_last_button(gui, [&] { app::shell::detail::build_consent_body(*app); });  // "Don't Send Anything"
  {
    // The reference lives in its own block, because make() below replaces the App that owns the
    // settings.
    const auto& settings = app->state->settings->value().settings;
    EXPECT_EQ(settings.data_sharing_mode, cfg::DataSharingMode::Off);
    EXPECT_TRUE(settings.build_consent_window_shown);
    EXPECT_TRUE(settings.replay_consent_prompt_shown) << "no second question after this answer";
  }
  EXPECT_FALSE(app->consent.show_build_consent);

  make(working_state([](cfg::AppSettings& s) {
    answered(s);
    // Only the replay question is left open, so the migration window is the one that shows.
    s.replay_consent_prompt_shown = false;
    s.data_sharing_mode = cfg::DataSharingMode::BuildData;
  }));
  ASSERT_TRUE(app->consent.show_replay_migration);
  click_last_button(gui, [&] { app::shell::detail::replay_migration_body(*app); });  // "Keep Current Setting"
  // Keeping the setting leaves the mode as it was; what gets stored is that the question has been
  // answered.
  EXPECT_EQ(app->state->settings->value().settings.data_sharing_mode, cfg::DataSharingMode::BuildData);
  EXPECT_TRUE(app->state->settings->value().settings.replay_consent_prompt_shown);
  EXPECT_FALSE(app->consent.show_replay_migration);

  // The flag is set by hand, as the window has no first-run condition of its own.
  app->consent.show_refresh_persisted_data = true;
  click_last_button(gui, [&] { app::shell::detail::confirm_reindex_window(*app); });  // "Cancel"
  EXPECT_FALSE(app->consent.show_refresh_persisted_data);
  EXPECT_TRUE(app->state->toasts->copy().empty()) << "cancelling refreshes nothing";
}

TEST_F(AppWiring, RefreshStartsTheFullReindexOrClosesQuietlyWithoutOne) {
  make(working_state(answered));
  // "Refresh" is the first button of the row whose last is "Cancel".
  auto click_refresh = [&] {
    click_last_button(
        gui, [&] { app::shell::detail::confirm_reindex_window(*app); }, true);
  };

  int starts = 0;
  // Returning no task stands for a reindex that has nothing to work on. The window has to close
  // all the same, without adding a task or a toast.
  app->start_full_reindex = [&](App&) -> std::optional<state::task::BackgroundTask> {
    ++starts;
    return std::nullopt;  // no game data or database
  };
  app->consent.show_refresh_persisted_data = true;
  click_refresh();
  EXPECT_EQ(starts, 1);
  EXPECT_FALSE(app->consent.show_refresh_persisted_data);
  EXPECT_TRUE(app->state->background_tasks.empty());
  EXPECT_TRUE(app->state->toasts->copy().empty());

  app->start_full_reindex = [&](App&) -> std::optional<state::task::BackgroundTask> {
    ++starts;
    // The task has no receiver, which is enough here because no application frame runs to poll it.
    return state::task::BackgroundTask{{state::task::BackgroundTaskKind::LoadingReplay{}}, std::nullopt};
  };
  app->consent.show_refresh_persisted_data = true;
  click_refresh();
  // The counter runs on from the first part, so 2 means one start for each click.
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(app->state->background_tasks.size(), 1u);
  EXPECT_FALSE(app->consent.show_refresh_persisted_data);
}

TEST_F(AppWiring, DebugShortcutReachesTheBackgroundParser) {
  make(working_state(answered));
  // The parser starts with the game data, after the App was made.
  auto [sender, receiver] = state::tab_state::parser_channel();
  // The sender goes into the state after construction, so the shortcut has to look it up when it
  // is pressed and cannot rely on what the constructor saw.
  app->state->parser_sender = std::move(sender);
  gui.frame([&] { app->draw(); }, {.ctrl = true, .shift = true, .down = {'D'}});
  // Does not wait: the message must have been sent within the frame that saw the keys.
  auto message = receiver.try_recv();
  ASSERT_TRUE(message);
  const auto* mode = std::get_if<state::tab_state::ParserMessage::DebugMode>(&message->value);
  ASSERT_NE(mode, nullptr);
  EXPECT_TRUE(mode->enabled);
  // Holds the read lock until the end of the test while the setting is compared.
  auto read = app->state->settings->read();
  EXPECT_TRUE(app->state->settings->value().settings.debug_mode);
}

// Reaches About through real clicks, so it covers the menu bar, the menu entry and the window
// together.
TEST_F(AppWiring, AboutInTheFileMenuOpensTheAboutWindow) {
  make(working_state(answered));
  frames();
  auto click = [&](ImVec2 at) {
    gui.move_mouse(at.x, at.y);
    gui.frame([&] { app->draw(); });
    gui.click(at.x, at.y);
    gui.frame([&] { app->draw(); });
    gui.frame([&] { app->draw(); });
  };
  const ImGuiWindow* top = ImGui::FindWindowByName("top_panel");
  ASSERT_NE(top, nullptr);
  const float line = ImGui::GetFontSize();
  // The menu bar has no recorded item positions, so the click is placed by font size: two line
  // heights in and one down lands on the first menu, File.
  click({top->Pos.x + 2.0F * line, top->Pos.y + line});
  gui.frame([&] { app->draw(); });  // the menu takes its size
  // ImGui gives this name to the popup of a first-level menu.
  const ImGuiWindow* menu = ImGui::FindWindowByName("##Menu_00");
  // The window stays in ImGui's list after it closes, so Active is checked as well as the pointer.
  ASSERT_TRUE(menu != nullptr && menu->Active) << "the File menu is open";
  click({menu->Pos.x + menu->Size.x * 0.5F, menu->Pos.y + menu->Size.y * 0.5F});  // About, the middle entry
  EXPECT_TRUE(app->info.show_about);
  EXPECT_TRUE(shows(frames(), "About"));
}

TEST_F(AppWiring, PaletteOpensWithCtrlKAndItsChoiceReachesTheApp) {
  make(working_state(answered));
  frames();  // the main window's panels are up before the palette opens over them
  press_ctrl('K');
  EXPECT_TRUE(app->state->palette.open);
  gui.frame([&] { app->draw(); });  // the text field takes the keyboard
  gui.type("Go to: Stats");
  gui.frame([&] { app->draw(); });
  // Checks that the typed text reached the palette's field before Enter is pressed, which
  // separates a focus problem from a wrong match.
  EXPECT_EQ(app->state->palette.widget.query, "Go to: Stats");
  gui.press(ImGuiKey_Enter);
  gui.frame([&] { app->draw(); });
  EXPECT_FALSE(app->state->palette.open);
  // The palette is drawn after the dock, so its choice reaches the dock in the next frame.
  gui.frame([&] { app->draw(); });
  gui.frame([&] { app->draw(); });
  // Asks the dock itself which tab is in front, as a tab that is merely open would not show that
  // the choice was carried out.
  EXPECT_TRUE(app::main_dock::is_in_front(app->dock, state::tabs::AppTab::of(state::tabs::AppTabKind::Stats)))
      << "the Stats tab is in front";

  // Ctrl+P opens the palette as Ctrl+K does, and pressing it while the palette is open closes it.
  press_ctrl('P');
  EXPECT_TRUE(app->state->palette.open);
  gui.frame([&] { app->draw(); });  // a second press needs a frame without it
  press_ctrl('P');
  EXPECT_FALSE(app->state->palette.open);
}

// The mod manager is not among the default tabs, so choosing it has to add a tab the first time
// and find that tab the second time.
TEST_F(AppWiring, PaletteOpensTheModManagerThatNoTabShows) {
  make(working_state(answered));
  frames();
  const auto mod_manager = state::tabs::AppTab::of(state::tabs::AppTabKind::ModManager);
  // Counts the tab in every node of every dock surface, so a duplicate in a split or in a separate
  // surface would be found too.
  const auto open_tabs = [&] {
    std::size_t open = 0;
    for (const auto& surface : app->dock.surfaces) {
      for (const auto& node : surface.tree.nodes) open += std::ranges::count(node.leaf.tabs, mod_manager);
    }
    return open;
  };
  ASSERT_EQ(open_tabs(), 0u) << "not open by default";
  // The rounds are the same except for the start: in the second the tab exists but lies behind
  // Stats.
  for (int round = 0; round < 2; ++round) {
    press_ctrl('K');
    gui.frame([&] { app->draw(); });
    gui.type("mod manager");
    gui.frame([&] { app->draw(); });
    gui.press(ImGuiKey_Enter);
    gui.frame([&] { app->draw(); });
    EXPECT_FALSE(app->state->palette.open);
    gui.frame([&] { app->draw(); });
    gui.frame([&] { app->draw(); });
    EXPECT_TRUE(app::main_dock::is_in_front(app->dock, mod_manager)) << round;
    if (round == 0) {
      // Another tab in front; going to it again finds the open one.
      app->focus_or_open_tab(state::tabs::AppTab::of(state::tabs::AppTabKind::Stats));
      frames();
    }
  }
  // Still one after two rounds, so the second choice brought the existing tab forward.
  EXPECT_EQ(open_tabs(), 1u);
  frames();
  const bool body_drawn = std::ranges::any_of(GImGui->Windows, [](const ImGuiWindow* window) {
    // Looks for part of the name, since ImGui builds a child window's name from its parent's name
    // and its own.
    return window->Active && std::string_view(window->Name).find("mod_manager_left") != std::string_view::npos;
  });
  EXPECT_TRUE(body_drawn) << "the mod manager's panels are on screen";
}

TEST_F(AppWiring, MenuActionsThatExistActAndTheOthersSaySoInAToast) {
  using A = state::palette::PaletteAction;
  make(working_state(answered));
  // A search action does two things: it brings the Search tab forward and leaves its query waiting
  // in the state.
  app->handle_menu_action({A::Search{state::palette::won_query()}});
  EXPECT_TRUE(app::main_dock::is_in_front(app->dock, state::tabs::AppTab::of(state::tabs::AppTabKind::Search)));
  ASSERT_TRUE(app->state->pending_search_request);
  EXPECT_FALSE(app->state->pending_search_request->empty());

  // No frame runs between these actions, so the request stays to be read, and each new one
  // overwrites the last.
  app->handle_menu_action({A::PlayerMatches{987654321}});
  ASSERT_TRUE(app->state->pending_search_request);
  // The player's number must appear in the query text itself; how the query is worded is left
  // open.
  EXPECT_NE(app->state->pending_search_request->find("987654321"), std::string::npos)
      << *app->state->pending_search_request;
  app->handle_menu_action({A::MyMatchesInShip{4181604336}});
  EXPECT_NE(app->state->pending_search_request->find("4181604336"), std::string::npos)
      << *app->state->pending_search_request;

  app->handle_menu_action({A::SetTheme{cfg::Theme::Light}});
  EXPECT_EQ(app->state->settings->value().settings.theme, cfg::Theme::Light);
  EXPECT_EQ(app->state->effective_theme, state::tab_state::Theme::Light) << "the light look is in effect at once";
  // The x value is the red part of the background colour. Above one half it is a light background,
  // so the ImGui style was changed along with the setting.
  EXPECT_GT(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, 0.5F);

  // The action sets a flag only, and the window appears with the next frames.
  app->handle_menu_action({A::RefreshPersistedData{}});
  EXPECT_TRUE(shows(frames(), "Refresh Persisted Replay Data"));

  // Without game data and the database, indexing has nothing to work with and says nothing.
  app->handle_menu_action({A::IndexAllReplays{}});
  EXPECT_TRUE(app->state->toasts->copy().empty());
  app->handle_menu_action({A::GoToTab{state::palette::AppTab::ArmorViewer}});
  // The palette has its own tab type, so this also covers its translation into a dock tab.
  EXPECT_TRUE(app::main_dock::is_in_front(app->dock, state::tabs::AppTab::of(state::tabs::AppTabKind::ArmorViewer)));
  // The file picker is the program's own; the constants import needs its service as well.
  app->handle_menu_action({A::OpenReplayFile{}});
  // Opening a replay works without extra services, so the question opens at once. It is cancelled
  // so that the next check starts with a closed picker.
  EXPECT_TRUE(app->file_picker->is_open());
  app->file_picker->cancel();
  app->handle_menu_action({A::ImportConstants{}});
  EXPECT_FALSE(app->file_picker->is_open());
  const auto toasts = app->state->toasts->copy();
  // One toast in all, so none of the earlier actions reported itself as unavailable.
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].level, state::tab_state::Toast::Level::Warning);
  EXPECT_EQ(toasts[0].text, "This feature is not available in this build yet.");
}

// Leaves the pick port alone, so the request goes through the real picker and its answer comes
// back to the scan port.
TEST_F(AppWiring, PaletteFolderChoiceGoesThroughTheProgramsPicker) {
  using A = state::palette::PaletteAction;
  make(working_state(answered));
  krev_core::TempDir replays;
  fs::create_directory(replays.path() / "clan");
  std::vector<fs::path> scanned;
  // Records the folder in place of scanning it; returning true reports that the scan was started.
  app->menu_ports.start_directory_scan = [&](App&, state::task::WorkspaceId, const fs::path& folder) {
    scanned.push_back(folder);
    return true;
  };
  // No replay folder is known in this state, so the picker falls back to this one.
  app->file_picker->fallback_folder = replays.path();
  app->handle_menu_action({A::OpenReplayDirectory{}});
  EXPECT_TRUE(shows(frames(), "Choose a Folder"));
  EXPECT_TRUE(scanned.empty()) << "asked on one frame, answered on a later one";
  auto* model = app->file_picker->model();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->folder(), replays.path());
  // The temporary folder holds one subfolder, so position 0 is "clan".
  model->select(0);
  ASSERT_TRUE(app->file_picker->accept());
  // The scan gets the selected subfolder and not the folder that was being shown.
  EXPECT_EQ(scanned, std::vector<fs::path>{replays.path() / "clan"});
  EXPECT_FALSE(shows(frames(), "Choose a Folder"));
  EXPECT_TRUE(app->state->toasts->copy().empty());
}

// The replay pickers start among the replays: the active workspace's folder, the main one's, else the game
// folder's "replays".
TEST_F(AppWiring, PaletteReplayPickersStartInTheReplayFolder) {
  using A = state::palette::PaletteAction;
  krev_core::TempDir game;
  fs::create_directories(game.path() / "replays");
  fs::create_directories(game.path() / "listed");
  fs::create_directories(game.path() / "other");
  make(working_state([&](cfg::AppSettings& s) {
    answered(s);
    // The game folder is set before the App exists, as a saved setting would be.
    s.krev_dir = game.path().string();
  }));
  // Copies the folder before cancelling, because the model belongs to the open question. Without a
  // question the path is empty and the comparison fails.
  const auto starts_in = [&](const A& action) {
    app->handle_menu_action(action);
    auto* model = app->file_picker->model();
    const fs::path folder = model != nullptr ? model->folder() : fs::path();
    app->file_picker->cancel();
    return folder;
  };
  // Both actions go through the same three steps, and the state is reset at the start of each
  // round because the previous one leaves another workspace active.
  for (const A& action : {A{A::OpenReplayFile{}}, A{A::OpenReplayDirectory{}}}) {
    app->state->replay_workspace.directory.reset();
    app->state->active_workspace = state::task::WorkspaceId{0};
    // The fallback is the game folder itself, so a result of "replays" cannot come from the
    // fallback.
    app->file_picker->fallback_folder = game.path();
    EXPECT_EQ(starts_in(action), game.path() / "replays");
    app->state->replay_workspace.directory = game.path() / "listed";
    EXPECT_EQ(starts_in(action), game.path() / "listed");
    // The first round adds this workspace, and the second finds it again by its folder.
    const auto other = app::palette_actions::find_or_add_workspace(*app->state, game.path() / "other");
    app->state->active_workspace = other;
    EXPECT_EQ(starts_in(action), game.path() / "other");
  }
}

TEST_F(AppWiring, PaletteActionsAskThePickerAndCopyTheLog) {
  using A = state::palette::PaletteAction;
  make(working_state(answered));
  std::vector<app::shell::PickRequest> asked;
  std::optional<app::shell::PickAnswer> answer;
  // Replaces the picker with a recorder. The answer callback is kept and called later by hand, as
  // a picker would after some frames.
  app->menu_ports.pick = [&](app::shell::PickRequest request, app::shell::PickAnswer then) {
    asked.push_back(request);
    answer = std::move(then);
  };
  std::vector<fs::path> imported;
  app->menu_ports.import_constants = [&](App&, const fs::path& path) { imported.push_back(path); };
  std::vector<std::pair<std::uint64_t, fs::path>> scans;
  app->menu_ports.start_directory_scan = [&](App&, state::task::WorkspaceId id, const fs::path& folder) {
    scans.emplace_back(id.value(), folder);
    return true;
  };

  app->handle_menu_action({A::ImportConstants{}});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].filter_name, "Constants");
  EXPECT_EQ(asked[0].extension, "json");
  (*answer)(*app, "/chosen/constants.json");
  // The chosen path goes to the import port unchanged.
  EXPECT_EQ(imported, (std::vector<fs::path>{"/chosen/constants.json"}));

  app->handle_menu_action({A::OpenReplayFile{}});
  EXPECT_EQ(asked.back().filter_name, "Krev Replays");
  EXPECT_EQ(asked.back().extension, "krevreplay");

  app->handle_menu_action({A::OpenReplayDirectory{}});
  EXPECT_EQ(asked.back().kind, app::shell::PickRequest::Kind::Folder);
  (*answer)(*app, "/replays/other");
  (*answer)(*app, "/replays/other");  // the same folder finds its workspace again
  // Each answer starts a scan, even though the second one names a folder that is already known.
  ASSERT_EQ(scans.size(), 2u);
  // Workspace 0 is the main one, so the first added folder gets number 1, and the second answer
  // has to come back with the same number.
  EXPECT_EQ(scans[0], std::pair(std::uint64_t{1}, fs::path("/replays/other")));
  EXPECT_EQ(scans[1].first, 1u);
  EXPECT_EQ(app->state->active_workspace, state::task::WorkspaceId{1});
  EXPECT_TRUE(app::main_dock::is_in_front(app->dock, state::tabs::AppTab::replay_parser(1)))
      << "the folder's workspace tab is opened and in front";

  // A chosen ship replaces an earlier request.
  app->handle_menu_action({A::ViewArmorForShip{"PASB017"}});
  app->handle_menu_action({A::ViewArmorForShip{"PJSB018"}});
  ASSERT_TRUE(app->state->armor_viewer);
  // No frame has handled the first request, so the second replaces it and no queue builds up.
  EXPECT_EQ(app->state->armor_viewer->pending_ship, "PJSB018");
  // Empties the list so that the single toast expected next can only come from the upload action.
  app->state->toasts->with([](std::vector<state::tab_state::Toast>& toasts) { toasts.clear(); });

  // Uploading before game data is loaded says why, in its own words.
  app->handle_menu_action({A::SendAllReplaysToHullforge{true}});
  auto toasts = app->state->toasts->copy();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].level, state::tab_state::Toast::Level::Error);
  EXPECT_EQ(toasts[0].text, "Cannot send replays to Hullforge before game data and application storage are ready");

  krev_core::TempDir logs;
  // One short file with a known name stands for the log folder, so it is the latest log there is.
  std::ofstream(logs.path() / "quillhaven.log.2024-05-01-10") << "line\n";
  std::string clipboard;
  // Both the folder and the clipboard go through ports, so the test touches neither the real logs
  // nor the system clipboard.
  app->menu_ports.log_directory = [&] { return std::optional(logs.path()); };
  app->menu_ports.set_clipboard = [&](const std::string& text) { clipboard = text; };
  app->handle_menu_action({A::CopyLatestLog{}});
  // The copy starts with a heading that names the file, then an empty line, then the log's text as
  // it is.
  EXPECT_EQ(clipboard, "# quillhaven.log.2024-05-01-10\n\nline\n");
  // The text is a few dozen bytes, less than 0.05 KB, and so is shown as 0.0.
  EXPECT_EQ(app->state->toasts->copy().back().text, "Copied 0.0 KB from quillhaven.log.2024-05-01-10 to the clipboard");

  // The same action is checked here by its flag alone, without drawing the window.
  app->handle_menu_action({A::RefreshPersistedData{}});
  EXPECT_TRUE(app->consent.show_refresh_persisted_data);
}

// Starts loads on a channel the test holds.
class RecordingLoader final : public app::file_drop::ReplayLoadStarter {
 public:
  // Answers snapshot_game_data(); true by default, so drops are accepted unless a test changes it.
  bool game_data = true;
  std::vector<fs::path> started;
  // The sending end of the latest load. Starting another load replaces it and drops the previous
  // sender.
  std::optional<util::ui_channel::UiSender<state::task::BackgroundTaskOutcome>> sender;

  bool snapshot_game_data() override { return game_data; }
  // Records the path and returns a task whose receiver belongs to the app, while the sender stays
  // here. The test thereby decides when the load ends and with what result.
  std::optional<state::task::BackgroundTask> start_manual_load(const fs::path& replay) override {
    started.push_back(replay);
    auto [tx, rx] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
    sender = std::move(tx);
    return state::task::BackgroundTask{{state::task::BackgroundTaskKind::LoadingReplay{}}, std::move(rx)};
  }
};

TEST_F(AppWiring, DroppedReplayLoadsAndTheStatusPanelFollowsTheTask) {
  make(working_state(answered));
  // The test keeps its own share of the loader to read what was started and to send the outcome.
  auto loader = std::make_shared<RecordingLoader>();
  app->replay_loader = loader;
  const fs::path replay = "/replays/20241217_201503_PJSB018_16_OC_bees.krevreplay";
  app::shell::FrameInput drop;
  drop.files.dropped = {{replay}, {replay}};
  frames(drop);
  EXPECT_TRUE(loader->started.empty()) << "two files at once open nothing";

  drop.files.dropped = {{replay}};
  // Empties the repaint requests of the earlier frames, so that those read below come from the
  // frame of the drop.
  fake_gui->take();
  // Draws a single frame with the drop: a second one would be free to count and repaint again.
  gui.frame([&] { app->draw(drop); });
  ASSERT_EQ(loader->started, std::vector<fs::path>{replay});
  // The path becomes the current replay when the load starts, before its result is known.
  EXPECT_EQ(app->state->settings->value().settings.current_replay_path, replay);
  ASSERT_EQ(app->state->background_tasks.size(), 1u);
  EXPECT_EQ(app->last_seen_task_count, 1u);
  EXPECT_GT(app->status_panel_height, 0.0F);
  const auto requests = fake_gui->take();
  EXPECT_TRUE(std::ranges::any_of(requests, [](const auto& r) { return r.has_value(); }))
      << "the spinner asks for its next turn";

  // Sends a failure through the same channel that a finished load would use; the next frame polls
  // it.
  ASSERT_TRUE(loader->sender->send(std::unexpected(krev_core::ErrorReport("unexpected end of file"))));
  gui.frame([&] { app->draw(); });
  EXPECT_TRUE(app->state->background_tasks.empty());
  EXPECT_EQ(app->last_seen_task_count, 1u) << "counted before the finished load left";
  gui.frame([&] { app->draw(); });
  EXPECT_EQ(app->last_seen_task_count, 0u);
  // A failed load is an error toast, not a window.
  EXPECT_FALSE(app->info.error_message);
  const auto toasts = app->state->toasts->copy();
  // Exactly one toast, with the report's own text, so the failure is neither repeated nor wrapped
  // in another message.
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].level, state::tab_state::Toast::Level::Error);
  EXPECT_EQ(toasts[0].text, "unexpected end of file");
}

TEST_F(AppWiring, SeveralReplayLoadsShareOneLineAndAreOnlyPolled) {
  make(working_state(answered));
  // The senders are kept because dropping one closes its channel, which the task would take as an
  // ending without a result.
  std::vector<util::ui_channel::UiSender<state::task::BackgroundTaskOutcome>> senders;
  for (int i = 0; i < 3; ++i) {
    auto [tx, rx] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
    senders.push_back(std::move(tx));
    app->state->background_tasks.push_back({{state::task::BackgroundTaskKind::LoadingReplay{}}, std::move(rx)});
  }
  frames();
  const ImGuiWindow* panel = ImGui::FindWindowByName("status_panel");
  ASSERT_NE(panel, nullptr);
  // Three separate lines would be at least three text lines high, so a smaller panel means that
  // the loads share one.
  EXPECT_LT(panel->Size.y, 3.0F * ImGui::GetTextLineHeightWithSpacing()) << "one line for the three loads";

  // A load that ends without a result leaves quietly when polled; shown alone it would be an error.
  senders.erase(senders.begin());
  frames();
  // One of the three channels was closed by erasing its sender; the two still open remain.
  EXPECT_EQ(app->state->background_tasks.size(), 2u);
  EXPECT_FALSE(app->info.error_message);
}

TEST_F(AppWiring, DropWithoutAReplayLoaderSaysItIsNotAvailableOnlyWithGameData) {
  make(working_state(answered));
  app::shell::FrameInput drop;
  drop.files.dropped = {{fs::path("/replays/a.krevreplay")}};
  // No loader is set and no game data is loaded in this App.
  frames(drop);
  EXPECT_TRUE(app->state->toasts->copy().empty()) << "without game data a drop is ignored";
  EXPECT_TRUE(app->state->background_tasks.empty());
}

// The App wired with the game folder and the workspaces, on a copy of the sample installation.
TEST_F(AppWiring, AScanWithMissingBuildsOpensTheDownloadDialogAndItsReadWaits) {
  make(working_state(answered));
  boot::wiring::AppServicesOptions options;
  int plans = 0;
  std::uint64_t plan_request = 0;
  auto [plan_tx, plan_rx] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  // A receiver can be moved out once only. The optional lets the first plan take it and leaves
  // nothing for any later call.
  std::optional<util::ui_channel::UiReceiver<state::task::BackgroundTaskOutcome>> plan_receiver(std::move(plan_rx));
  // Stands in for the planning job: it counts the calls and keeps the request number, which the
  // answer below has to carry in its ticket.
  options.downloads.start_plan = [&](auto, auto, std::uint64_t request, auto) {
    ++plans;
    plan_request = request;
    return state::task::BackgroundTask{
        {state::task::BackgroundTaskKind::PlanningGameDataDownload{state::task::PlanTicket{request}}},
        std::exchange(plan_receiver, std::nullopt)};
  };
  options.downloads.start_download = [](auto) {
    return state::task::BackgroundTask{{state::task::BackgroundTaskKind::PlanningGameDataDownload{}},
                                       std::nullopt};  // not asked for here
  };
  auto services = boot::wiring::wire_app_services(*app, std::move(options));
  const fs::path folder = "/replays/elsewhere";
  // The folder need not exist, because the scan's result is written by hand and nothing reads the
  // disk for it.
  const state::task::WorkspaceId id = state::workspaces::workspace_for_directory(*app->state, folder);

  auto scan = std::make_unique<state::task::DirectoryScanResult>();
  scan->directory = folder;
  // Two replays share build 201, and the dialog is expected to show one row for the build, not one
  // for each replay.
  scan->by_build[201] = state::task::BuildGroup{{folder / "a", folder / "b"}, krev_core::GameVersion{14, 2, 0, 201}};
  scan->missing_builds = {201};
  auto [tx, rx] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  // The listing channel's sender is dropped at once, so this scan reports no progress, only the
  // result sent next.
  app->state->background_tasks.push_back({{state::task::BackgroundTaskKind::ScanningDirectory{
                                              util::ui_channel::ui_channel<state::task::ListingEvent>().second, id}},
                                          std::move(rx)});
  // Sent before the frame, so the frame's first poll already finds the result.
  ASSERT_TRUE(tx.send(
      state::task::BackgroundTaskResult{state::task::BackgroundTaskResult::DirectoryScanned{id, std::move(scan)}}));
  gui.frame([&] { app->draw(); });

  ASSERT_TRUE(services->download_dialog.is_open());
  ASSERT_EQ(services->download_dialog.rows.size(), 1U);
  EXPECT_EQ(services->download_dialog.rows[0].version, "14.2.0");
  EXPECT_EQ(services->download_dialog.rows[0].build, 201U);
  // A missing build is ticked from the start, so the user opts out rather than in.
  EXPECT_TRUE(services->download_dialog.rows[0].ticked);
  EXPECT_TRUE(services->handlers.directory_scans.contains(id)) << "the scan waits for the dialog's answer";
  // The folder is remembered as waiting to be read, so the read can go ahead once the dialog has
  // been answered.
  EXPECT_EQ(services->loads.pending_directory_reads.at(id), folder);
  gui.frame([&] { app->draw(); });
  EXPECT_EQ(plans, 1) << "the open dialog asks for its plan";

  // The plan job's answer reaches the window: the build is published under a nearby number.
  using Planned = state::task::BackgroundTaskResult::PlannedBuild;
  // The ticket repeats the number of the request. Build 201 itself is not offered; the plan names
  // 205 as the nearest, under the same version 14.2.0.
  ASSERT_TRUE(plan_tx.send(state::task::BackgroundTaskResult{state::task::BackgroundTaskResult::GameDataDownloadPlanned{
      state::task::PlanTicket{plan_request},
      12,
      {201},
      {Planned{201, "14.2.0", Planned::Kind::Nearest, "14.2.0", 205}}}}));
  gui.frame([&] { app->draw(); });
  const auto& row = services->download_dialog.rows.at(0);
  EXPECT_EQ(row.availability, (app::download_dialog::DownloadAvailability{
                                  app::download_dialog::DownloadAvailability::Kind::Nearest, "14.2.0", 205}));
  // A nearby build still counts as available, so the tick is kept.
  EXPECT_TRUE(row.ticked);
  const auto* plan = std::get_if<app::download_dialog::DownloadPlan>(&services->download_dialog.plan.value);
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->unique_missing_objects, 12U);
  EXPECT_FALSE(app->info.error_message);
}

// Adds the real services on a private copy of the sample installation. The game data load starts
// in SetUp, and its result arrives during later frames.
class AppServicesWiring : public AppWiring {
 protected:
  void SetUp() override {
    AppWiring::SetUp();
    // Copied because tests add replays and a database to the folder, which must not end up in the
    // shared sample.
    fs::copy(qh_test_paths::sample_dir(), install.path(), fs::copy_options::recursive);
    make(working_state(answered));
    boot::wiring::AppServicesOptions options;
    options.game_dir = install.path();
    services = boot::wiring::wire_app_services(*app, std::move(options));
  }
  // The replays folder's watcher is a detached thread that ends when the app feeding it goes; waiting for it
  // keeps a test from ending while the watcher still reads a replay.
  void TearDown() override {
    // The test's share of the services goes before the App they were wired to. Releasing the App
    // is what lets the watcher end.
    services.reset();
    app.reset();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (qh_test::replay_watcher_running() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Checked again after the loop, because the loop also ends at the time limit.
    EXPECT_FALSE(qh_test::replay_watcher_running()) << "the replay watcher did not end with the app";
  }
  // Runs frames until `done`, for at most 30 seconds.
  bool frames_until(const std::function<bool()>& done) {
    // A steady clock keeps the limit right even if the system time changes. The condition is
    // tested before the first frame, so one that already holds draws nothing.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      gui.frame([&] { app->draw(); });
      // The pause gives the background threads time to work, because a frame only collects results
      // that are ready.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // Only the type of the argument matters; its value is never compared. Any task of that kind
  // gives true.
  bool has_task(auto kind) const {
    return std::ranges::any_of(app->state->background_tasks, [](const state::task::BackgroundTask& t) {
      return std::holds_alternative<decltype(kind)>(t.kind.value);
    });
  }

  krev_core::TempDir install;
  std::shared_ptr<boot::wiring::AppServices> services;
};

TEST_F(AppServicesWiring, LoadsTheGameDataAtStartAndWatchesTheReplaysFolder) {
  // No frame has run yet, so the load was started by the wiring itself.
  ASSERT_TRUE(has_task(state::task::BackgroundTaskKind::LoadingGameData{}));
  EXPECT_FALSE(services->session->has_current_build_data());
  EXPECT_TRUE(services->session->starter) << "the program starts its own sessions";
  ASSERT_TRUE(services->session->share_asset_bundle);
  EXPECT_FALSE(services->session->share_asset_bundle()) << "no bundle for web peers before the game data is in";
  // What belonged to the previous folder goes when the new one is installed.
  app->state->records->value().session_stats.games.emplace_back();
  // Shared, so that the flag can still be read after the session has dropped the viewer.
  auto viewer_open = std::make_shared<std::atomic<bool>>(true);
  services->session->plaintext_viewers->with([&](std::vector<replay::session_steps::PlaintextViewer>& viewers) {
    // The second value is a callback that does nothing, as there is no real window to wake.
    viewers.push_back({viewer_open, [] {}});
  });
  // Everything checked below depends on the installed data, so the test stops here if it does not
  // arrive in time.
  ASSERT_TRUE(frames_until([&] { return data::game_data::loaded_game_data(*app->state).has_value(); }))
      << "the game data was not installed";
  for (const auto& toast : app->state->toasts->copy()) {
    EXPECT_NE(toast.level, state::tab_state::Toast::Level::Error) << toast.text;
  }
  // The folder comes from the installation path alone, as no workspace folder was set beforehand.
  EXPECT_EQ(app->state->replay_workspace.directory, install.path() / "replays");
  // Without a database the scan cannot start yet: the request waits for it.
  EXPECT_TRUE(services->loads.pending_directory_loads.contains(state::task::WorkspaceId{0}))
      << "the replays folder is listed once the game data is in";
  EXPECT_FALSE(app->state->game_dir_invalid);
  {
    auto read = app->state->settings->read();
    // The installation path was passed in as an option and is now saved as the setting.
    EXPECT_EQ(app->state->settings->value().settings.krev_dir, install.path().string());
  }
  ASSERT_TRUE(app->state->replay_watcher) << "the replays folder is watched";
  {
    auto read = app->state->records->read();
    EXPECT_TRUE(app->state->records->value().session_stats.games.empty()) << "the persisted statistics are cleared";
  }
  EXPECT_TRUE(services->session->has_current_build_data());
  ASSERT_TRUE(services->session->map_display_name);
  EXPECT_EQ(services->session->map_display_name("spaces/10_sample"), "Sample Bay")
      << "a session's windows name the map as the game does";
  // Installing the data clears the flag, which tells the viewer of the earlier data to close.
  EXPECT_FALSE(viewer_open->load());
  // Web peers of a hosted session get the loaded build's icons from the renderer's cache.
  const std::optional<replay::session_steps::AssetBundle> bundle = services->session->share_asset_bundle();
  ASSERT_TRUE(bundle) << "a hosted session offers web peers an asset bundle";
  // The payload begins after four leading bytes, so the size is checked before they are skipped; a
  // subspan that starts past the end is not allowed.
  ASSERT_GT(bundle->size(), 4U);
  const auto decoded = qh_collab_protocol::protocol::decode_payload(std::span<const std::uint8_t>(*bundle).subspan(4));
  ASSERT_TRUE(decoded) << decoded.error().message;
  const auto* assets = decoded->get_if<qh_collab_protocol::protocol::CollabMessage::AssetBundle>();
  ASSERT_NE(assets, nullptr);
  EXPECT_FALSE(assets->ship_icons.empty()) << "the sample build's ship icons";

  // A new replay in the folder reaches the frame and starts its load.
  fs::copy_file(qh_test_paths::sample_replays().at(0), install.path() / "replays" / "20990101_new.krevreplay");
  // The watcher works on its own thread, so the load may begin several frames after the file
  // appears.
  EXPECT_TRUE(frames_until([&] { return has_task(state::task::BackgroundTaskKind::LoadingReplay{}); }));
}

TEST_F(AppServicesWiring, ScanProgressAndResultReachTheWorkspaceSoItsReadCanStart) {
  // The game data load started at construction resets the workspaces when it lands: let it land first.
  ASSERT_TRUE(frames_until([&] { return data::game_data::loaded_game_data(*app->state).has_value(); }));
  const fs::path folder = install.path() / "replays";
  const state::task::WorkspaceId id = state::workspaces::workspace_for_directory(*app->state, folder);
  // The reference is kept through the whole test. It stays good because nothing here removes the
  // workspace.
  auto& workspace = app->state->workspaces.at(id);
  // Puts the workspace into the state it has while a scan is running, since the scan task below is
  // added by hand.
  workspace.load_started = true;
  workspace.listing.emplace();
  auto [progress_tx, progress_rx] = util::ui_channel::ui_channel<state::task::ListingEvent>();
  auto [tx, rx] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  app->state->background_tasks.push_back(
      {{state::task::BackgroundTaskKind::ScanningDirectory{std::move(progress_rx), id}}, std::move(rx)});

  // Read before the event is sent, because the check is for a step of exactly one.
  const auto generation = workspace.listing_generation;
  ASSERT_TRUE(
      progress_tx.send(state::task::ListingEvent{state::task::ListingEvent::Found{id, {folder / "a.krevreplay"}}}));
  gui.frame([&] { app->draw(); });
  EXPECT_EQ(workspace.listing_generation, generation + 1) << "the scan's progress is applied";
  // Progress alone must not end the load; the result does that.
  EXPECT_TRUE(workspace.load_started);

  // The scan result is empty and so has no missing builds, which means that no download question
  // holds up the read.
  state::task::BackgroundTaskResult result{
      state::task::BackgroundTaskResult::DirectoryScanned{id, std::make_unique<state::task::DirectoryScanResult>()}};
  ASSERT_TRUE(tx.send(std::move(result)));
  gui.frame([&] { app->draw(); });
  EXPECT_FALSE(workspace.load_started);
  // The read is queued under the same workspace, and with the folder the workspace was made for.
  EXPECT_EQ(services->loads.pending_directory_reads.at(id), folder);

  // The read that follows ends the load, so the workspace can load again.
  workspace.load_started = true;
  auto [read_tx, read_rx] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  auto [read_progress_tx, read_progress_rx] = util::ui_channel::ui_channel<state::task::ListingEvent>();
  app->state->background_tasks.push_back(
      {{state::task::BackgroundTaskKind::ReadingReplayDirectory{std::move(read_progress_rx), id}}, std::move(read_rx)});
  // The read finishes with empty lists, which still has to count as a finished load.
  ASSERT_TRUE(read_tx.send(
      state::task::BackgroundTaskResult{state::task::BackgroundTaskResult::DirectoryIngested{id, {}, {}}}));
  gui.frame([&] { app->draw(); });
  EXPECT_FALSE(workspace.load_started);
  EXPECT_FALSE(app->info.error_message);
}

TEST_F(AppServicesWiring, GameDataResultsReachTheirHandlersInTheFrame) {
  ASSERT_TRUE(frames_until([&] { return data::game_data::loaded_game_data(*app->state).has_value(); }));
  // Works on a copy of the toasts and is called anew for each check, so it always shows the
  // current list.
  const auto toast_texts = [&] {
    std::vector<std::string> texts;
    for (const auto& toast : app->state->toasts->copy()) texts.push_back(toast.text);
    return texts;
  };
  // Counts the message rather than comparing the whole list, because the load may announce other
  // things too.
  EXPECT_EQ(std::ranges::count(toast_texts(), "Successfully loaded game data"), 1);
  app->state->toasts->with([](auto& toasts) { toasts.clear(); });

  // Set by hand, since the check itself is not started here. The flag has to fall when the result
  // is handled, so that another check can run.
  app->state->updates_check_running = true;
  auto [tx, rx] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  app->state->background_tasks.push_back({{state::task::BackgroundTaskKind::CheckingGameDataUpdates{}}, std::move(rx)});
  ASSERT_TRUE(
      tx.send(state::task::BackgroundTaskResult{state::task::BackgroundTaskResult::GameDataUpdatesChecked{"tip", {}}}));
  gui.frame([&] { app->draw(); });
  EXPECT_FALSE(app->state->updates_check_running);
  EXPECT_EQ(toast_texts(), std::vector<std::string>{"Game data is up to date"});
  EXPECT_FALSE(app->info.error_message);
}

TEST_F(AppServicesWiring, AGameDataLoadWritesWaitingConstantsAndReconcilesThem) {
  // Latest constants arrived before any build was loaded, and the last build's constants did not fit.
  krev_core::TempDir data_dir;
  // The path is copied into the lambda, and the constants go to a temporary folder in place of the
  // user's data folder.
  services->handler_ports.app_data_dir = [dir = data_dir.path()] { return std::optional<fs::path>(dir); };
  ASSERT_TRUE(services->constants);
  // Set before the first frame, so they are waiting when the game data lands.
  services->constants->constants.pending_constants = R"({"VERSION":{"BUILD":1}})";
  services->constants->constants.constants_mismatch = true;
  int rebuilds = 0;
  // The comma expression counts the call and then returns true, which reports the rebuild as
  // successful.
  services->constants->ports.rebuild_with_new_constants = [&](data::game_data::BuildData&) { return ++rebuilds, true; };

  ASSERT_TRUE(frames_until([&] { return data::game_data::loaded_game_data(*app->state).has_value(); }));
  ASSERT_NE(app->state->current_build, 0u);
  // The waiting text is cleared once it has been written, so a later load does not write it again.
  EXPECT_FALSE(services->constants->constants.pending_constants);
  // The file is named after the build that was loaded, not after the number 1 inside the waiting
  // text.
  const fs::path written = data_dir.path() / fmt::format("constants_{}.json", app->state->current_build);
  EXPECT_TRUE(fs::exists(written)) << written;
  // The sample's client has no version, so the reconcile waited. Once the build's version is known and its
  // constants fit, the mismatch left from before ends with a rebuild of every loaded build.
  auto build = data::versioned_constants::current_build_data(*app->state);
  ASSERT_TRUE(build);
  {
    // Version 0.12.3 and the constants' VERSION 0.12, PATCH 3 and the same BUILD describe one
    // client, so the two fit. The lock ends with the block, before the reconcile reads the same
    // build.
    std::unique_lock lock((*build)->lock);
    (*build)->data.version = krev_core::GameVersion{0, 12, 3, (*build)->data.build};
    (*build)->data.versioned_constants = std::make_shared<const std::string>(
        fmt::format(R"({{"VERSION":{{"VERSION":"0.12","PATCH":3,"BUILD":{}}}}})", (*build)->data.build));
  }
  // Confirms that the load alone rebuilt nothing, so the count of 1 below belongs to the explicit
  // call.
  EXPECT_EQ(rebuilds, 0);
  ASSERT_TRUE(services->handler_ports.apply_versioned_constants);
  services->handler_ports.apply_versioned_constants();
  EXPECT_EQ(rebuilds, 1);
  // The flag is cleared together with the rebuild, so the mismatch is no longer pending.
  EXPECT_FALSE(services->constants->constants.constants_mismatch);
}

TEST_F(AppServicesWiring, LoadedPersonalRatingDataIsKeptAndNeedsADatabaseForItsBackfill) {
  auto [tx, rx] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  app->state->background_tasks.push_back({{state::task::BackgroundTaskKind::LoadingPersonalRating{}}, std::move(rx)});
  // An empty data set is enough, because the test follows the object and not its contents.
  auto data = std::make_shared<const krev_replay_insights::expected_values::ExpectedValuesData>();
  ASSERT_TRUE(
      tx.send(state::task::BackgroundTaskResult{state::task::BackgroundTaskResult::PersonalRatingDataLoaded{data}}));
  gui.frame([&] { app->draw(); });
  // Compares pointers: the state must hold the very object that was sent.
  EXPECT_EQ(app->state->personal_rating_data->data, data);
  EXPECT_FALSE(services->handlers.rating_repair_started) << "no database pool in this working state";
  EXPECT_FALSE(app->info.error_message);
}

}  // namespace

// Runs the job twice from the same menu action, first without its requirements and then with them,
// so the difference comes from the state alone.
TEST_F(AppServicesWiring, IndexAllReplaysRunsTheReconcileJobOnceGameDataAndTheDatabaseAreThere) {
  // Looks at the task list each time it is called, so the same check serves before, during and
  // after the job.
  const auto reconciling = [&] {
    return std::ranges::any_of(app->state->background_tasks, [](const state::task::BackgroundTask& t) {
      return std::holds_alternative<state::task::BackgroundTaskKind::ReconcilingIndex>(t.kind.value);
    });
  };
  // Without game data and a database the palette's entry has nothing to work with.
  app->handle_menu_action({state::palette::PaletteAction{state::palette::PaletteAction::IndexAllReplays{}}});
  EXPECT_FALSE(reconciling());
  ASSERT_TRUE(frames_until([&] { return data::game_data::loaded_game_data(*app->state).has_value(); }));
  // The database is created in the private copy of the installation and brought to the current
  // schema.
  auto pool = quillhaven_config::db::open_database_and_migrate(install.path() / "quillhaven.db");
  ASSERT_TRUE(pool) << pool.error().to_string();
  app->state->db_pool = *pool;
  // The job needs a runtime for its database work. One that already exists is kept.
  if (!app->state->runtime) app->state->runtime = quillhaven_config::tables::Runtime::multi_thread(2);

  app->handle_menu_action({state::palette::PaletteAction{state::palette::PaletteAction::IndexAllReplays{}}});
  // The task must be in the list right after the action, before any frame is drawn.
  ASSERT_TRUE(reconciling());
  const auto reported = [&] {
    for (const auto& toast : app->state->toasts->copy()) {
      // Looks for the count only, so the rest of the message can change without breaking the test.
      if (toast.text.find("4 replay(s)") != std::string::npos) return true;
    }
    return false;
  };
  ASSERT_TRUE(frames_until(reported)) << "the job ends with its count of the sample's four replays";
  // The toast and the end of the task belong together: once the count is reported, the task has
  // left the list.
  EXPECT_FALSE(reconciling());
}
