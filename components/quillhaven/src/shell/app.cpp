#include "quillhaven/shell/app.hpp"

#include "krev_core/try.hpp"
#include "quillhaven/i18n/translations.hpp"

#include <imgui.h>

#include <atomic>
#include <csignal>

namespace quillhaven::shell {
namespace {

std::atomic<bool> termination_requested{false};

extern "C" void request_termination(int) { termination_requested.store(true); }

// Tab titles by translation key, in dock order.
constexpr const char* kTabKeys[] = {"ui.tabs.replay_parser", "ui.tabs.player_tracker", "ui.tabs.stats",
                                    "ui.tabs.search", "ui.tabs.settings"};

}  // namespace

void App::draw() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->WorkPos);
  ImGui::SetNextWindowSize(viewport->WorkSize);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoSavedSettings;
  if (ImGui::Begin("##dock-area", nullptr, kFlags)) {
    if (ImGui::BeginTabBar("##main-dock")) {
      int id = 0;
      for (const char* key : kTabKeys) {
        // The visible title is translated text; the id stays fixed so a language switch keeps the tab.
        const std::string label = std::string(i18n::text(key)) + "###tab" + std::to_string(id++);
        if (ImGui::BeginTabItem(label.c_str())) {
          const std::string_view body = i18n::text("ui.replay.no_selection");
          ImGui::TextUnformatted(body.data(), body.data() + body.size());
          ImGui::EndTabItem();
        }
      }
      ImGui::EndTabBar();
    }
  }
  ImGui::End();
}

std::expected<void, std::string> run_app(const WindowOptions& options, const AppHooks& hooks) {
  auto window = KREV_TRY(Window::open(options));
  if (hooks.accept_renderer) {
    KREV_TRY(hooks.accept_renderer(window->renderer_name()));
  }
  if (hooks.app_created) hooks.app_created();
  // A terminating signal closes the window the normal way, so the exit path runs as on a click.
  std::signal(SIGTERM, request_termination);
  std::signal(SIGINT, request_termination);
  App app;
  for (int frame = 0; !window->should_close(); ++frame) {
    if (frame == 1 && hooks.second_frame_begins) hooks.second_frame_begins();
    window->frame([&] { app.draw(); });
    if (termination_requested.load()) window->request_close();
  }
  return {};
}

}  // namespace quillhaven::shell
