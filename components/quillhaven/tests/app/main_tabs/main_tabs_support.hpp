#pragma once
// A working state and main tabs for headless tab tests.

#include "../../support/headless_imgui.hpp"
#include "quillhaven/app/main_tabs/tab_viewer.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <functional>
#include <memory>
#include <variant>

namespace qh_test {

struct MainTabsFixture {
  MainTabsFixture() { quillhaven_i18n::set_current_locale("en"); }

  // `draw` inside a plain window that fills the display, for one frame.
  static std::function<void()> in_window(std::function<void()> draw) {
    return [draw = std::move(draw)] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("tabs", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
      draw();
      ImGui::End();
    };
  }
  void frame(const std::function<void()>& draw) { gui.frame(in_window(draw)); }

  // The unpacker's first browser of the game's packages (not of assets.bin); there must be one.
  quillhaven::app::main_tabs::UnpackerBrowserTab& pkg() {
    using quillhaven::app::main_tabs::UnpackerBrowserTab;
    UnpackerBrowserTab* found = nullptr;
    quillhaven::app::main_tabs::for_each_unpacker_tab(
        tabs.unpacker.dock, [&](quillhaven::app::main_tabs::UnpackerPane& tab) {
          auto* browser = std::get_if<UnpackerBrowserTab>(&tab.value);
          if (found == nullptr && browser != nullptr && !browser->include_assets_bin) found = browser;
        });
    return *found;
  }

  HeadlessImGui gui;
  std::unique_ptr<quillhaven::state::tab_state::TabState> state = quillhaven::state::tab_state::TabState::create(
      [] { return std::make_shared<quillhaven::state::tab_state::HullforgeClient>(); });
  quillhaven::app::main_tabs::MainTabs tabs;
  quillhaven::app::main_tabs::AppTabViewer viewer{*state, tabs};
};

}  // namespace qh_test
