#include "quillhaven/shell/app.hpp"

#include "qh_platform/notify.hpp"
#include "quillhaven/shell/window.hpp"

#include <imgui.h>

namespace quillhaven {

void App::draw() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->WorkPos);
  ImGui::SetNextWindowSize(viewport->WorkSize);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoSavedSettings;
  if (ImGui::Begin("##dock-area", nullptr, kFlags)) {
    if (ImGui::BeginTabBar("##main-dock")) {
      if (ImGui::BeginTabItem("Replays")) {
        ImGui::TextUnformatted("No replays yet.");
        ImGui::EndTabItem();
      }
      ImGui::EndTabBar();
    }
  }
  ImGui::End();
}

int run_app() {
  auto window = Window::open(WindowOptions{});
  if (!window) {
    qh_platform::notify_user("quillhaven: startup failed", window.error(), qh_platform::NoticeKind::Error);
    return 1;
  }
  App app;
  while (!(*window)->should_close()) {
    (*window)->frame([&] { app.draw(); });
  }
  return 0;
}

}  // namespace quillhaven
