// The tracker's stream names as the program wires them: the candidates come from the chat monitor's sightings
// in the frame's state, and a click on the icon picks the login to copy.
#include "quillhaven/boot/wiring/app_services.hpp"

#include "../../support/answered_state.hpp"
#include "../../support/headless_imgui.hpp"
#include "quillhaven/task/twitch/twitch_monitor.hpp"
#include "quillhaven/ui/player_tracker/current_match.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

using namespace quillhaven;

TEST(StreamNamesWiring, TheChatSightingsAroundTheStartArePickedByAClick) {
  quillhaven_i18n::set_current_locale("en");
  auto app = std::make_unique<app::shell::App>(qh_test::answered_state());
  auto services = boot::wiring::wire_app_services(*app);
  const auto& source = ui::player_tracker::current_match_stream_names();
  ASSERT_TRUE(source);

  const krev_core::Instant start{1'700'000'000, 0};
  std::optional<std::string> copied;
  std::optional<ImVec2> icon;
  const auto draw = [&](const char* player) {
    return [&, player] {
      qh_test::in_plain_window([&] {
        const float before = ImGui::GetCursorPosY();
        source(*app->state, player, start, copied);
        if (ImGui::GetCursorPosY() > before) {
          icon = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                        (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
        }
      });
    };
  };
  qh_test::HeadlessImGui gui;
  // Without the chat monitor there is nothing to show.
  app->state->twitch_client.reset();
  gui.frame(draw("Kestrel"));
  EXPECT_FALSE(icon);

  app->state->twitch_client = std::make_shared<task::twitch::TwitchClient>();
  {
    auto& twitch = *app->state->twitch_client->state;
    std::unique_lock lock(twitch.lock);
    twitch.sightings["kestrelTV"] = {krev_core::Instant{start.seconds + 90, 0}};
    twitch.sightings["kestrel_old"] = {krev_core::Instant{start.seconds - 3600, 0}};
  }
  gui.frame(draw("Albatross"));
  EXPECT_FALSE(icon) << "no login resembles this player";
  gui.frame(draw("Kestrel"));
  ASSERT_TRUE(icon);
  gui.frame(draw("Kestrel"), *icon);
  gui.frame(draw("Kestrel"), *icon);
  gui.click(draw("Kestrel"), *icon);
  EXPECT_EQ(copied, "kestrelTV");
  app->shutdown();
}

}  // namespace
