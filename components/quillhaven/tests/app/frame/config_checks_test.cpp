/*
 * Runs check_configuration once per simulated frame and compares toasts, log events and
 * settings_need_attention after each step. The fixture keeps one state, one set of edges and a
 * switchable token flag alive for the whole test, since announcements depend on what earlier calls
 * stored in the edges. A problem is announced when it appears, is not repeated while it lasts, and
 * loses its toast when it ends. The last two tests leave that path: one moves a session stats
 * request from UI memory into the working state, the other detects keyboard focus in the folder
 * field.
 */
#include "quillhaven/app/frame/config_checks.hpp"

#include "../../support/headless_imgui.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

namespace {

using namespace quillhaven;
using state::tab_state::Toast;
namespace cfg = quillhaven_config::settings;

class ConfigChecks : public testing::Test {
 protected:
  qh_test::HeadlessImGui gui{1024.0F, 768.0F};
  std::unique_ptr<state::tab_state::TabState> state =
      state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  bool twitch_flag = false;
  app::frame::FramePorts ports;
  // Remembers between calls which problems were already announced. A fresh value per check would
  // announce a lasting problem again in the next frame.
  app::frame::ConfigEdges edges;
  qh_test::LogCapture log{{"quillhaven::app"}};

  void SetUp() override {
    // Reads the member at call time, so a test changes the port's answer by assigning twitch_flag.
    ports.twitch_token_invalid = [this] { return twitch_flag; };
  }

  void check(bool field_focused = false) { app::frame::check_configuration(*state, edges, ports, field_focused); }
  void set_token(std::optional<cfg::Token> token) {
    auto lock = state->settings->write();
    state->settings->value().settings.twitch_token = std::move(token);
  }
  std::vector<Toast> toasts() { return state->toasts->copy(); }
};

TEST_F(ConfigChecks, InvalidTwitchTokenIsAnnouncedOnceUntilItGoesAway) {
  set_token(cfg::Token{"name", 1, "id", "token"});
  check();
  EXPECT_TRUE(toasts().empty());
  twitch_flag = true;
  check();
  check();
  ASSERT_EQ(toasts().size(), 1u);
  const Toast toast = toasts()[0];
  EXPECT_EQ(toast.level, Toast::Level::Error);
  EXPECT_EQ(toast.text, quillhaven_i18n::text("ui.messages.twitch_token_invalid"));
  EXPECT_FALSE(toast.lifetime_seconds.has_value()) << "stays until closed";
  EXPECT_TRUE(toast.closable);
  ASSERT_EQ(log.events().size(), 1u);
  EXPECT_EQ(log.events()[0].level, spdlog::level::err);
  EXPECT_EQ(log.events()[0].message, "Twitch token is invalid or expired");
  EXPECT_TRUE(state->settings_need_attention);

  twitch_flag = false;  // a new token
  check();
  EXPECT_FALSE(state->settings_need_attention);
  EXPECT_TRUE(toasts().empty()) << "the toast goes with the problem";
  twitch_flag = true;
  check();
  EXPECT_EQ(toasts().size(), 1u) << "announced again when it comes back";
}

// Presence of the optional decides, not its content: Token{} with the flag set gives a toast,
// while nullopt clears the toast, the edge and the attention mark although the flag stays true.
// The cleared edge is what lets the next token be announced.
TEST_F(ConfigChecks, RemovingTheTokenResetsTheEdgeAndAnEmptyTokenCounts) {
  set_token(cfg::Token{});  // stored, although empty
  twitch_flag = true;
  check();
  EXPECT_EQ(toasts().size(), 1u);
  set_token(std::nullopt);
  check();
  EXPECT_FALSE(edges.twitch_token_was_invalid);
  EXPECT_TRUE(toasts().empty());
  EXPECT_FALSE(state->settings_need_attention) << "without a token the flag counts as false";
  set_token(cfg::Token{"name", 1, "id", "other"});
  check();
  EXPECT_EQ(toasts().size(), 1u);
}

TEST_F(ConfigChecks, GameFolderProblemWaitsWhileItsFieldHasFocus) {
  state->game_dir_invalid = true;
  // Skipping under focus must not use up the edge, or the check(false) that follows would take the
  // problem as already announced and show no toast.
  check(true);
  EXPECT_TRUE(toasts().empty());
  EXPECT_TRUE(state->settings_need_attention) << "marked even while the check is skipped";
  check(false);
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_EQ(toasts()[0].text, quillhaven_i18n::text("ui.messages.krev_dir_invalid"));
  EXPECT_FALSE(toasts()[0].lifetime_seconds.has_value());
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Brinmoor directory is not valid"});
  check(true);
  check(false);
  EXPECT_EQ(toasts().size(), 1u) << "focus leaving an already announced folder shows nothing new";
  // An unrelated toast shows that clearing removes the folder's own toast and not the whole list.
  state->toasts->with([](std::vector<Toast>& list) { list.push_back(Toast::make(Toast::Level::Info, "other")); });
  state->game_dir_invalid = false;  // a folder that is a game folder after all
  check(false);
  ASSERT_EQ(toasts().size(), 1u) << "the folder's toast goes, the others stay";
  EXPECT_EQ(toasts()[0].text, "other");
}

TEST_F(ConfigChecks, SettingsNeedAttentionFollowsBothProblems) {
  struct Case {
    bool dir_invalid;
    bool token_invalid;
    bool attention;
  };
  set_token(cfg::Token{"name", 1, "id", "t"});
  for (const Case c :
       {Case{true, true, true}, Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
    state->game_dir_invalid = c.dir_invalid;
    twitch_flag = c.token_invalid;
    check();
    EXPECT_EQ(state->settings_need_attention, c.attention) << c.dir_invalid << c.token_invalid;
  }
}

// The flag alone, without a token, neither shows a toast nor uses up the edge; otherwise the token
// added later would go unannounced.
TEST_F(ConfigChecks, TokenChangesMadeBetweenFramesAreSeen) {
  twitch_flag = true;
  check();
  check();
  EXPECT_TRUE(toasts().empty());
  set_token(cfg::Token{"name", 1, "id", "t"});
  check();
  EXPECT_EQ(toasts().size(), 1u);
}

TEST_F(ConfigChecks, SessionStatsRequestMovesIntoTheWorkingStateOnce) {
  state::ui_memory::UiMemory memory;
  const state::ui_memory::ReplayPathList paths = {"/r/a.krevreplay", "/r/b.krevreplay"};
  memory.store(state::ui_memory::gui_id(state::ui_memory::keys::ADD_TO_SESSION_STATS_REQUEST), paths);
  // A leftover list shows that the request replaces what is pending: the result equals paths,
  // without /r/old.krevreplay.
  state->pending_session_stats_additions = state::ui_memory::ReplayPathList{"/r/old.krevreplay"};
  app::frame::take_session_stats_request(memory, *state);
  EXPECT_EQ(state->pending_session_stats_additions, paths);
  EXPECT_FALSE(state->replace_session_stats);
  EXPECT_FALSE(memory.get<state::ui_memory::ReplayPathList>(
      state::ui_memory::gui_id(state::ui_memory::keys::ADD_TO_SESSION_STATS_REQUEST)));
  // Emptied by hand so that a second transfer of the same request would show.
  state->pending_session_stats_additions.reset();
  app::frame::take_session_stats_request(memory, *state);
  EXPECT_FALSE(state->pending_session_stats_additions);
}

TEST_F(ConfigChecks, FolderFieldFocusIsSeenThroughItsId) {
  char text[64] = "/games/brinmoor";
  const auto field = [&](bool focus) {
    ImGui::Begin("Settings");
    // With 0 as the id seed, the field's id is the hash of its label alone, independent of the
    // window it sits in.
    ImGui::PushOverrideID(0);
    if (focus) ImGui::SetKeyboardFocusHere();
    ImGui::InputText(app::frame::KREV_DIR_FIELD_LABEL.data(), text, sizeof text);
    ImGui::PopID();
    ImGui::End();
  };
  bool focused = true;
  gui.frame([&] {
    field(false);
    focused = app::frame::krev_dir_field_has_focus();
  });
  EXPECT_FALSE(focused);
  // A focus request need not take effect in the frame that makes it, so this frame only asks and
  // the next one measures.
  gui.frame([&] { field(true); });
  gui.frame([&] {
    field(false);
    focused = app::frame::krev_dir_field_has_focus();
  });
  EXPECT_TRUE(focused);
}

}  // namespace
