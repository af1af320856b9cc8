/*
 * Runs the application's per-frame logic and drawing headless and checks what a frame does and in
 * which order. The fixture replaces the GUI context with a fake that records repaint requests, and
 * swaps frame steps for recorders that write their name into a shared list. Further tests compare
 * a minimised and an idle frame with a normal one, and check the panels and the language of a menu
 * title.
 */
#include "quillhaven/app/shell/app.hpp"

#include "../../support/fake_gui.hpp"
#include "../../support/headless_imgui.hpp"
#include "fakes.hpp"
#include "quillhaven/state/dock/ops.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

namespace {

using namespace quillhaven;
using app::shell::App;
using state::tab_state::Toast;
namespace cfg = quillhaven_config::settings;

// The App is built with its default state. The fake GUI context is put in before a test runs a
// frame, so take() shows what was requested and empties the record.
class AppFrame : public testing::Test {
 protected:
  qh_test::HeadlessImGui gui{1024.0F, 768.0F};
  App app;
  std::shared_ptr<qh_test::FakeGui> fake_gui = qh_test::make_fake_gui();
  std::vector<std::string> calls;

  void SetUp() override { app.state->gui_context = fake_gui; }
  // Runs the logic without drawing the application's panels, as one ImGui frame with the given
  // keys held.
  void run(bool minimised = false, qh_test::HeadlessImGui::Keys keys = {}) {
    gui.frame([&] { app.frame_logic({.minimised = minimised}); }, keys);
  }
  // The name is captured by value because the step outlives this call; the list is reached through
  // the fixture.
  app::shell::FrameStep record(std::string name) {
    return [this, name](App&) { calls.push_back(name); };
  }
};

TEST_F(AppFrame, StepsRunInTheirFixedOrder) {
  auto windows = std::make_shared<qh_test::FakeWindows>();
  windows->on_call = [this](const char* what) { calls.emplace_back(what); };
  auto session = std::make_shared<qh_test::FakeSession>();
  app.ports.windows = windows;
  app.ports.session = session;
  // Returning false means the token is still valid, so the check is recorded without any further
  // effect.
  app.ports.twitch_token_invalid = [this] {
    calls.emplace_back("twitch_check");
    return false;
  };
  app.ports.show_armor_viewer_window = [this](const app::frame::ArmorViewerHandle&) {
    calls.emplace_back("armor_views");
  };
  // The armor view step is recorded only if there is a viewer window to show, so one empty window
  // is added.
  app.armor_viewer_windows.push_back(util::threads::make_shared_locked(app::frame::ArmorViewerWindow{}));
  {
    auto lock = app.state->settings->write();
    // The token check needs a stored token to run at all; an empty one is enough. The block limits
    // the write lock, which must be gone before the frame uses the settings.
    app.state->settings->value().settings.twitch_token = cfg::Token{};
  }
  // Each step is replaced by a recorder, so the list shows the order in which frame_logic calls
  // them and none does its real work. The entries open_windows, armor_views and twitch_check come
  // from the ports above.
  auto& s = app.steps;
  s.apply_replay_folder_events = record("folder_events");
  s.apply_session_stats_request = record("session_stats");
  s.send_clan_history_at_start = record("clan_history");
  s.show_update_notice = record("update_notice");
  s.handle_update_checks = record("update_checks");
  s.consent_windows = record("consent");
  s.pending_workspace_loads = record("pending_loads");
  s.download_dialog = record("download");
  s.language_dialog = record("language");
  s.crash_error_about_windows = record("crash_error_about");
  s.confirmation_window = record("confirmation");
  s.session_start = record("session_start");
  s.hosted_session_events = record("hosted_events");
  s.joined_session_events = record("joined_events");
  s.renderer_windows = record("renderers");
  s.tactics_boards = record("boards");
  s.ship_assets = record("ship_assets");
  s.dropped_files = record("dropped");
  run();
  const std::vector<std::string> expected = {
      "open_windows",  "armor_views",   "folder_events",     "session_stats", "clan_history",
      "update_notice", "update_checks", "twitch_check",      "consent",       "pending_loads",
      "download",      "language",      "crash_error_about", "confirmation",  "session_start",
      "hosted_events", "joined_events", "renderers",         "boards",        "ship_assets",
      "dropped"};
  EXPECT_EQ(calls, expected);
  // The session is offered to once per frame, which the list of names would not show.
  EXPECT_EQ(session->offered, 1);
}

TEST_F(AppFrame, MinimisedWindowRunsNothingAndKeepsEverything) {
  app.steps.apply_replay_folder_events = record("folder_events");
  app.state->open_windows->with([](state::tab_state::OpenWindows& list) { list.emplace_back(2, 42); });
  app.state->toasts->with([](std::vector<Toast>& t) { t.push_back(Toast::make(Toast::Level::Info, "x")); });
  app.state->game_dir_invalid = true;
  (void)app.state->settings->write();
  // The write access just before marks the settings as changed, and the keys are the debug
  // shortcut. Neither may have an effect in 300 minimised frames.
  for (int i = 0; i < 300; ++i) run(true, {.ctrl = true, .shift = true, .down = {'D'}});
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(app.state->open_windows->copy().size(), 1u);
  EXPECT_EQ(app.state->toasts->copy()[0].lifetime_seconds, Toast::kLifetimeSeconds) << "no toast counts down";
  EXPECT_FALSE(app.state->save_wakeup->try_take());
  EXPECT_TRUE(fake_gui->take().empty()) << "no repaint is asked for";
  run();
  // One normal frame runs the recorded step once; the skipped frames are not made up for.
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_TRUE(app.state->save_wakeup->try_take());
  EXPECT_EQ(app.state->toasts->copy().size(), 2u) << "the folder problem is announced once restored";
}

TEST_F(AppFrame, IdleFrameChangesNothingAndAsksForNoFrame) {
  run();
  // The first frame may ask for repaints, so the record is emptied before the idle frames are
  // measured.
  fake_gui->take();
  // The construction stored that the language choice needs no dialog; that one change is saved.
  (void)app.state->save_wakeup->try_take();
  // Counting write accesses also catches a lock that is taken without changing a value, since each
  // one would trigger a save.
  const auto before = app.state->settings->write_accesses();
  for (int i = 0; i < 5; ++i) run();
  EXPECT_TRUE(fake_gui->take().empty());
  EXPECT_EQ(app.state->settings->write_accesses(), before);
  EXPECT_FALSE(app.state->save_wakeup->try_take());
}

TEST_F(AppFrame, DrawsTheTopPanelAndTheDock) {
  bool bar_drawn = false;
  app.ui_parts.menus.bar = [&] { bar_drawn = true; };
  ImGuiWindow* top = nullptr;
  gui.frame([&] {
    app.draw();
    top = ImGui::FindWindowByName("top_panel");
  });
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->Pos.y, 0.0F);
  EXPECT_EQ(top->Size.x, 1024.0F);
  EXPECT_TRUE(bar_drawn);
  // Seven is the number of tabs the dock opens with by default.
  EXPECT_EQ(state::dock::tab_count(app.dock), 7u);
}

TEST(MainPanels, DiscordMenuTitleFollowsTheModeInTheLanguage) {
  struct Case {
    const char* locale;
    const char* off;
    const char* clan_wars;
    const char* all;
  };
  for (const Case& c : {Case{"en", "📤 Discord: OFF", "📤 Discord: Clan Wars", "📤 Discord: All battles"},
                        Case{"fr", "📤 Discord : OFF", "📤 Discord : Clan Wars", "📤 Discord : Toutes parties"},
                        Case{"de", "📤 Discord: AUS", "📤 Discord: Clangefechte", "📤 Discord: alle Gefechte"}}) {
    quillhaven_i18n::set_current_locale(c.locale);
    cfg::AppSettings settings;
    // Posting is off by default. Once it is on, discord_clan_only decides between clan battles and
    // all battles, and it starts as true, so the middle title needs no second change.
    EXPECT_EQ(app::frame::discord_menu_title(app::frame::discord_auto_post_mode(settings)), c.off);
    settings.replay_settings.discord_auto_post = true;
    EXPECT_EQ(app::frame::discord_menu_title(app::frame::discord_auto_post_mode(settings)), c.clan_wars);
    settings.replay_settings.discord_clan_only = false;
    EXPECT_EQ(app::frame::discord_menu_title(app::frame::discord_auto_post_mode(settings)), c.all);
  }
  // The locale is global, so English is restored for the tests that follow.
  quillhaven_i18n::set_current_locale("en");
}

}  // namespace
