// The integration sections in a real window (under Xvfb in CTest), kept as a PNG for a person to look at.
#include "quillhaven/ui/settings/integrations/settings_integrations.hpp"

#include "../../../support/screen.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace quillhaven::ui::settings::integrations {
namespace {

// Never has a folder to hand over, so the picture shows the section as the settings below describe
// it.
struct NoPicker final : app::menus::FolderPicker {
  void ask(const std::filesystem::path&) override {}
  std::optional<std::string> take_choice() override { return std::nullopt; }
};

struct Clan final : ClanSharingPort {
  void start_update_check() override {}
  std::optional<SendStatus> clan_upload_status() override {
    return SendStatus{quillhaven_i18n::Worded::of("ui.clan.battle_saved"), 1742066047, true};
  }
  std::optional<SendStatus> clan_trajectoires_status() override {
    return SendStatus{quillhaven_i18n::Worded::of("ui.clan.server_error", {{"status", "503"}}), 1742066047, false};
  }
  std::optional<ClanHistoryProgress> clan_history_progress() override {
    // The numbers read as 3 of 40 files downloaded for version 12.4.0, then 7 of 120 replays sent,
    // 2 unreadable, 4 sent before, 1 of another player, 0 failed and data fetched for 2 versions.
    // The final true marks the upload as running, which the download line needs to appear.
    return ClanHistoryProgress{"12.4.0", 3, 40, std::nullopt, 120, 7, 2, 4, 1, 0, 2, true};
  }
  std::optional<std::filesystem::path> clan_history_replay_files() override { return "/games/replays"; }
  bool start_clan_history_upload() override { return false; }
};

struct Twitch final : TwitchPort {
  TwitchValidation validation() override { return {true, false, std::nullopt}; }
  bool queue_exists() override { return true; }
  Sent try_send(const TwitchUpdate&) override { return Sent::Sent; }
};

// The frame draws the real headings; a plain stand-in here.
void heading(std::string_view text) {
  // A string_view need not end in a zero byte, so the end pointer is passed along with the start.
  ImGui::Spacing();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::Separator();
}

TEST(IntegrationSectionsWindow, DrawsDiscordClanSessionAndTwitch) {
  app::shell::WindowOptions options;
  options.width = 1100;
  options.height = 900;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  quillhaven_i18n::set_current_locale("en");

  krev_core::TempDir videos;
  for (const char* name : {"a.mp4", "b.mp4"}) {
    std::ofstream(videos.path() / name) << "";
    // Two files of 700 MiB make 1400 MiB, above the 1024 MiB from which the folder line becomes a
    // warning, so the picture includes it. Resizing an empty file leaves it sparse where the file
    // system supports that, so little disk is used.
    std::filesystem::resize_file(videos.path() / name, 700ULL << 20);
  }
  cfg::SettingsHandle settings;
  {
    // The inner scope ends the write lock before the first frame, because the sections work on the
    // same handle while they draw.
    auto lock = settings.write();
    auto& s = settings.value().settings;
    s.replay_settings.discord_auto_post = true;
    s.replay_settings.discord_webhook_url = "https://discord.com/api/webhooks/1/secret";
    s.replay_settings.discord_render_dir = videos.path().string();
    // 32 letters and digits, the form that the code check accepts.
    s.replay_settings.clan_upload_code = "0123456789abcdefghijABCDEFGHIJKL";
    s.collab_display_name = "Capitaine";
    s.twitch_token = cfg::Token{"me", 42, "cid", "tok"};
    s.twitch_monitored_channel = "brinmoor_live";
  }
  NoPicker picker;
  Clan clan;
  Twitch twitch;
  TwitchSectionState twitch_state;
  app::shell::Screenshot shot;
  // Dear ImGui learns the size of some content by drawing it once, so the first three frames let
  // the layout settle and the fourth, with i == 3, is captured.
  for (int i = 0; i < 4; ++i) {
    (*window)->frame(
        [&] {
          // Pins the undecorated window to the whole display, so the picture is filled by the
          // sections.
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
          ImGui::Begin("settings", nullptr, ImGuiWindowFlags_NoDecoration);
          heading(quillhaven_i18n::text("ui.discord.section_heading"));
          discord_section_ui(settings, picker);
          heading(quillhaven_i18n::text("ui.clan.section_heading"));
          clan_sharing_section_ui(settings, &clan, true, nullptr);
          heading(quillhaven_i18n::text("ui.settings.session.heading"));
          session_section_ui(settings);
          heading(quillhaven_i18n::text("ui.settings.twitch.heading"));
          twitch_section_ui(settings, &twitch, twitch_state, {"https://example.org/login"}, nullptr);
          ImGui::End();
        },
        i == 3 ? &shot : nullptr);
  }
  // This check does not stop the test, so the PNG is written even when the frame looks wrong and
  // can be opened to see why.
  EXPECT_GT(qh_test::distinct_colours(shot), 6U) << "the frame is a flat colour";
  std::string error;
  ASSERT_TRUE(
      app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-ui-settings-integrations.png", error))
      << error;
}

}  // namespace
}  // namespace quillhaven::ui::settings::integrations
