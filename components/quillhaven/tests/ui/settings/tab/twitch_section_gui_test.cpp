// The settings tab's Twitch section in a real window, wired to a monitor that validated its token at the fake
// Twitch API. The PNG is for a person to look at.
#include "../../../support/drawn_text.hpp"
#include "../../../support/screen.hpp"
#include "../../../task/twitch/fake_twitch.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/task/twitch/twitch_monitor.hpp"
#include "quillhaven/ui/settings/tab/wiring.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>

namespace {

using namespace quillhaven;

TEST(TwitchSectionWindow, ValidatedTokenWithItsChannel) {
  app::shell::WindowOptions options;
  options.width = 900;
  options.height = 400;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  quillhaven_i18n::set_current_locale("en");

  task::twitch::test::FakeTwitch fake;
  // The access, client, login and id here are those of the token saved in the settings below, so
  // the monitor's validation can succeed.
  fake.control("token", "access=good&client=cid&login=me&id=42&expires=86400");
  fake.control("user", "login=brinmoor_live&id=77");
  app::shell::App app;
  {
    auto& s = app.state->settings->value().settings;
    // Token and channel are in the settings before the monitor starts, so its first validation
    // already has both to work with.
    s.twitch_token = quillhaven_config::settings::Token{"me", 42, "cid", "good"};
    s.twitch_monitored_channel = "brinmoor_live";
  }
  app.state->gui_context = (*window)->gui_handle();
  auto tab = ui::settings::tab::wire_settings_tab(app, {});
  task::twitch::start_twitch_monitor(*app.state, fake.endpoints());

  const auto draw = [&](app::shell::Screenshot* shot) {
    (*window)->frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
          ImGui::Begin("settings", nullptr, ImGuiWindowFlags_NoDecoration);
          const std::string_view heading = quillhaven_i18n::text("ui.settings.twitch.heading");
          // Passing both ends keeps the text to the view's length, since a string_view need not
          // end in a null.
          ImGui::TextUnformatted(heading.data(), heading.data() + heading.size());
          ImGui::Separator();
          tab->bodies.twitch();
          ImGui::End();
        },
        shot);
  };
  const std::string_view valid = quillhaven_i18n::text("ui.settings.twitch.paste_token_valid");
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Validation runs beside this loop, so frames are drawn until its result shows. The body comes
  // first because the condition looks at drawn text, and the steady clock ends the wait after 30
  // seconds.
  do {
    draw(nullptr);
  } while (!qh_test::drawn_text_centre(valid) && std::chrono::steady_clock::now() < limit);
  ASSERT_TRUE(qh_test::drawn_text_centre(valid)) << "the token was not validated";
  app::shell::Screenshot shot;
  draw(nullptr);
  // Drawing with null captures nothing; this call fills the shot that the colour count and the PNG
  // use.
  draw(&shot);
  EXPECT_FALSE(qh_test::drawn_text_centre(quillhaven_i18n::text("ui.messages.feature_unavailable")));
  // At least five distinct colours must appear, so a blank frame of one colour fails.
  EXPECT_GT(qh_test::distinct_colours(shot), 4U);
  std::string error;
  ASSERT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-settings-twitch-section.png", error))
      << error;
}

}  // namespace
