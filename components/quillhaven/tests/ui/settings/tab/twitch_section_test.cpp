// The settings tab's Twitch section as the program wires it, headless, against a running monitor and the
// fake Twitch API.
#include "../../../../src/app/menus/widgets.hpp"
#include "../../../support/drawn_text.hpp"
#include "../../../support/fake_gui.hpp"
#include "../../../support/headless_imgui.hpp"
#include "../../../task/twitch/fake_twitch.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/task/twitch/twitch_monitor.hpp"
#include "quillhaven/ui/settings/tab/wiring.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <map>

namespace quillhaven::ui::settings::tab {
namespace {

using namespace std::chrono_literals;

class TwitchSection : public ::testing::Test {
 protected:
  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    // The sink captures this fixture, which is why TearDown replaces it with an empty one. It
    // keeps each item's centre: corners (10, 20) and (30, 40) give (20, 30).
    app::menus::detail::set_item_sink([this](std::string_view id, ImVec2 min, ImVec2 max) {
      items[std::string(id)] = ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
    });
    // The ids chain the answers together: "chan" resolves to 77, whose chatter is "viewer", and
    // "other" to 88, whose chatter is "third". A sighting therefore tells which channel was
    // polled.
    fake.control("token", "access=good&client=cid&login=me&id=42");
    fake.control("token", "access=fresh&client=cid&login=you&id=43");
    fake.control("user", "login=chan&id=77");
    fake.control("user", "login=other&id=88");
    fake.control("chatters", "broadcaster=77&logins=viewer");
    fake.control("chatters", "broadcaster=88&logins=third");
    auto& s = app.state->settings->value().settings;
    s.twitch_token = cfg::Token{"me", 42, "cid", "good"};
    s.twitch_monitored_channel = "chan";
    app.state->gui_context = gui_events;
    tab = wire_settings_tab(app, {});
  }
  void TearDown() override { app::menus::detail::set_item_sink({}); }

  void frame() {
    // Clearing first means an id found afterwards was drawn in this frame, at its current
    // position.
    items.clear();
    gui.frame([this] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(800, 600));
      ImGui::Begin("twitch", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
      tab->bodies.twitch();
      ImGui::End();
    });
  }
  // A widget reacts only while a frame is drawn: the first frame finds the item, the second shows
  // ImGui the mouse over it, and the last two let the click take effect.
  void click(const std::string& id) {
    frame();
    ASSERT_TRUE(items.contains(id)) << id;
    const ImVec2 at = items[id];
    gui.move_mouse(at.x, at.y);
    frame();
    gui.click(at.x, at.y);
    frame();
    frame();
  }
  // The monitor asks for a repaint after each poll it recorded.
  bool next_poll() {
    // False means that no repaint was requested within 30 seconds, which the callers' ASSERT_TRUE
    // turns into a stop.
    const bool polled = gui_events->wait_for_request(std::nullopt, 30s);
    (void)gui_events->take();
    return polled;
  }
  // Takes the state's lock itself, so callers must not already hold it.
  bool seen(const std::string& login) {
    const auto& twitch = *app.state->twitch_client->state;
    std::shared_lock lock(twitch.lock);
    return twitch.sightings.contains(login);
  }

  // Members are destroyed in reverse order, so the tab and the app go before the fake API and the
  // GUI events they were given.
  task::twitch::test::FakeTwitch fake;
  std::shared_ptr<qh_test::FakeGui> gui_events = std::make_shared<qh_test::FakeGui>();
  app::shell::App app;
  std::shared_ptr<SettingsTab> tab;
  qh_test::HeadlessImGui gui{800.0F, 600.0F};
  std::map<std::string, ImVec2> items;
};

TEST_F(TwitchSection, PastedTokenAndChannelReachTheRunningMonitor) {
  task::twitch::start_twitch_monitor(*app.state, fake.endpoints());
  ASSERT_TRUE(next_poll());
  EXPECT_TRUE(seen("viewer"));
  frame();
  EXPECT_TRUE(qh_test::drawn_text_centre(quillhaven_i18n::text("ui.settings.twitch.paste_token_valid")));
  EXPECT_FALSE(qh_test::drawn_text_centre(quillhaven_i18n::text("ui.messages.feature_unavailable")));

  // The channel goes when the field loses focus; the pasted token then makes the monitor poll at once.
  click("##twitch_monitored_channel");
  // Ctrl+A selects the "chan" already in the field, so the typed name replaces it instead of being
  // added to it.
  ImGui::GetIO().KeyCtrl = true;
  gui.press(ImGuiKey_A);
  frame();
  ImGui::GetIO().KeyCtrl = false;
  gui.type("other");
  frame();
  // The bottom right corner of the 800 by 600 window lies away from the field, so this click takes
  // the focus from it.
  gui.click(790, 590);
  frame();
  frame();
  // The clipboard must be filled before the button is clicked. Its user id and token match the
  // "fresh" entry that SetUp gave the fake.
  ImGui::SetClipboardText("username=you;user_id=43;client_id=cid;oauth_token=fresh");
  click("twitch_paste_token");
  ASSERT_TRUE(next_poll());
  // "third" is listed for channel 88 alone, so seeing it proves that the edited channel reached
  // the monitor. The check comes before the lock below because seen() takes the same one.
  EXPECT_TRUE(seen("third"));
  const auto& twitch = *app.state->twitch_client->state;
  std::shared_lock lock(twitch.lock);
  ASSERT_TRUE(twitch.user_token);
  EXPECT_EQ(twitch.user_token->user_id, "43");
  EXPECT_EQ(app.state->settings->value().settings.twitch_monitored_channel, "other");
}

TEST_F(TwitchSection, RevokedTokenIsFlaggedWhereTheSectionReadsIt) {
  // SetUp registered this token, so it has to be dropped before the monitor starts and validates
  // it.
  fake.control("drop_token", "access=good");
  task::twitch::start_twitch_monitor(*app.state, fake.endpoints());
  const auto& twitch = *app.state->twitch_client->state;
  // Validation ends before the first tick, which polls nothing without a token: draw until it is flagged.
  const auto limit = std::chrono::steady_clock::now() + 30s;
  bool flagged = false;
  while (!flagged && std::chrono::steady_clock::now() < limit) {
    frame();
    // The lock ends with each pass, so the monitor can write the flag and the next frame is drawn
    // without it held.
    std::shared_lock lock(twitch.lock);
    flagged = twitch.token_invalid;
  }
  EXPECT_TRUE(flagged);
  EXPECT_FALSE(seen("viewer"));
}

}  // namespace
}  // namespace quillhaven::ui::settings::tab
