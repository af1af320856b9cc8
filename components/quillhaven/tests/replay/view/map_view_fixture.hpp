#pragma once
// A renderer window without a playback thread for map view tests: the test holds the command channel's
// receiving end and the toast list, and draws the map view in a borderless window filling the display.

#include "quillhaven/replay/view/map_view.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"

#include "../../support/headless_imgui.hpp"

#include <imgui.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillhaven::replay::view {

class MapViewTest : public ::testing::Test {
 protected:
  static constexpr float kWidth = 1000.0F;
  static constexpr float kHeight = 800.0F;

  MapViewTest() : imgui(kWidth, kHeight) {
    auto [sender, receiver] = window::command_channel();
    window.command_tx = std::move(sender);
    commands_rx = std::make_unique<window::CommandReceiver>(std::move(receiver));
    window.toasts = util::threads::make_shared_locked<std::vector<state::tab_state::Toast>>();
    inputs.is_loading = false;
  }

  // The map view in a window that fills the display, its content area exactly the display.
  void draw() {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({kWidth, kHeight});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::Begin("map", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    if (before_map) before_map();
    repaint = map_view(window, inputs);
    ImGui::End();
  }
  void frame(qh_test::HeldKeys keys = {}) {
    imgui.frame([this] { draw(); }, keys);
  }

  void publish(window::DrawCommands commands, float clock = 0.0F) {
    window.shared->with([&](window::RendererSharedState& s) {
      window::RendererFrame next;
      next.commands = std::move(commands);
      next.clock = clock;
      s.frame = std::move(next);
    });
  }

  std::vector<window::PlaybackCommand> sent() {
    std::vector<window::PlaybackCommand> out;
    while (auto command = commands_rx->try_recv()) out.push_back(*command);
    return out;
  }
  std::vector<std::string> toast_texts() {
    std::vector<std::string> out;
    for (const auto& toast : window.toasts->copy()) out.push_back(toast.text);
    return out;
  }
  void use_ports(MapViewPorts ports) { window.view_ports = std::make_shared<const MapViewPorts>(std::move(ports)); }

  qh_test::HeadlessImGui imgui;
  window::ReplayRendererWindow window;
  std::unique_ptr<window::CommandReceiver> commands_rx;
  MapViewInputs inputs;
  std::function<void()> before_map;
  bool repaint = false;
};

}  // namespace quillhaven::replay::view
