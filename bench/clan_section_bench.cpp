// One headless frame of the settings tab's clan section while a history upload runs, its port copying the
// program's status records under their locks (target under 0.5 ms).
#include "quillhaven/integrations/clan_upload/clan_upload.hpp"
#include "quillhaven/integrations/sharing/sharing.hpp"
#include "quillhaven/ui/settings/integrations/settings_integrations.hpp"

#include "headless_imgui.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

namespace cu = quillhaven::integrations::clan_upload;
namespace sh = quillhaven::integrations::sharing;
namespace si = quillhaven::ui::settings::integrations;

// The program's records behind the section's port, as the application's port reads them.
class RecordsPort final : public si::ClanSharingPort {
 public:
  void start_update_check() override {}
  std::optional<si::SendStatus> clan_upload_status() override {
    const auto s = cu::clan_upload_status();
    return s ? std::optional(si::shown_send_status(*s)) : std::nullopt;
  }
  std::optional<si::SendStatus> clan_trajectoires_status() override {
    const auto s = sh::clan_trajectoires_status();
    return s ? std::optional(si::shown_send_status(*s)) : std::nullopt;
  }
  std::optional<si::ClanHistoryProgress> clan_history_progress() override {
    const auto s = sh::clan_history_status();
    return s ? std::optional(si::shown_history_progress(*s)) : std::nullopt;
  }
  std::optional<std::filesystem::path> clan_history_replay_files() override {
    return sh::clan_history_replay_files("", std::filesystem::path("/tmp"));
  }
  bool start_clan_history_upload() override { return false; }
};

void BM_ClanSectionFrame(benchmark::State& state) {
  // Kept as catalogue keys, so each frame words them as the program does.
  cu::set_clan_upload_status(true, cu::Worded::of("ui.clan.battle_saved"));
  sh::set_clan_trajectoires_status(false, cu::Worded::of("ui.clan.trajectories_rate_limited"));
  sh::clan_history_slot().with([](std::optional<sh::ClanHistoryStatus>& s) {
    s = sh::ClanHistoryStatus{};
    s->running = true;
    s->candidates = 40;
    s->sent = 12;
    s->failed = 1;
    s->download = sh::ClanHistoryStatus::Download{"13.6.0", 120, 900};
    s->last_error = cu::Worded::of("ui.clan.too_large_for_server");
  });
  quillhaven_config::settings::SettingsHandle settings;
  {
    auto lock = settings.write();
    settings.value().settings.replay_settings.clan_upload_code = "abcdefghijABCDEFGHIJ0123456789xy";
    settings.value().settings.group_server_url = "https://stats.example";
  }
  RecordsPort port;
  qh_test::HeadlessImGui gui(1280.0F, 800.0F);
  for (auto _ : state) {
    gui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1280.0F, 800.0F));
      ImGui::Begin("clan", nullptr, ImGuiWindowFlags_NoDecoration);
      si::clan_sharing_section_ui(settings, &port, true, nullptr);
      ImGui::End();
    });
  }
}
BENCHMARK(BM_ClanSectionFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
