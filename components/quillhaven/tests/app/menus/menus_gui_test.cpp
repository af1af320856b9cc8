// The main menu bar with each menu open, and the crash and About windows, in a real window (under Xvfb
// in CTest), each written as a PNG for a look by eye.
#include "quillhaven/app/frame/main_panels.hpp"
#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../../src/app/menus/widgets.hpp"
#include "../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <map>
#include <set>

namespace {

using namespace quillhaven;

struct NoGui final : app::menus::GuiCommands {
  void open_url(std::string_view) override {}
  void copy_text(std::string_view) override {}
  void close_main_window() override {}
};

class MenusOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    app::shell::WindowOptions options;
    options.width = 900;
    options.height = 560;
    auto opened = app::shell::Window::open(options);
    ASSERT_TRUE(opened) << opened.error();
    window = std::move(*opened);
  }

  // Draws a few frames (`first` true on the first) and keeps the last one as `name`.png.
  void picture(const std::string& name, const std::function<void(bool first)>& draw) {
    app::shell::Screenshot shot;
    for (int i = 0; i < 4; ++i) window->frame([&] { draw(i == 0); }, i == 3 ? &shot : nullptr);
    EXPECT_GT(qh_test::distinct_colours(shot), 8u) << name << " looks blank";
    std::string error;
    EXPECT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / ("quillhaven-" + name + ".png"), error))
        << error;
  }

  std::unique_ptr<app::shell::Window> window;
  NoGui gui;
  app::menus::Links links;
};

TEST_F(MenusOnScreen, MenuBarWithEachMenuOpen) {
  app::menus::cfg::SettingsHandle settings;
  settings.value().settings.replay_settings.discord_auto_post = true;
  settings.value().settings.replay_settings.discord_clan_only = true;
  bool about = false;
  app::menus::MenuBarContext context{about, settings, gui, links, [] {}};
  for (const char* menu : {"File###menu_file", "📤 Discord: Clan Wars###menu_discord"}) {
    app::frame::MainMenuContents contents{[&, first = true]() mutable {
      // The menu's popup is opened once, as a click on its title would.
      if (first) ImGui::OpenPopup(menu);
      first = false;
      app::menus::main_menu_bar(context);
    }};
    picture(std::string("menu-bar-") + (menu[0] == 'F' ? "file" : "discord"),
            [&](bool) { app::frame::top_panel_content(contents); });
  }
  EXPECT_FALSE(about);
}

TEST_F(MenusOnScreen, CrashAndAboutWindows) {
  app::menus::cfg::SettingsHandle settings;
  const std::string report =
      "thread 'main' panicked at src/task/replay_parser/packets.cpp:418:\n"
      "index out of bounds: the length is 12 but the index is 40\n"
      "stack backtrace:\n  0: quillhaven::replay_parser::decode_packet\n  1: quillhaven::replay_parser::parse\n"
      "  2: quillhaven::main";
  app::menus::CrashWindowContext crash{gui, settings, links, true};
  picture("crash-window", [&](bool first) {
    ImGui::SetNextWindowPos(ImVec2(20, 20), ImGuiCond_Appearing);
    ImGui::SetNextWindowSize(ImVec2(640, 0), ImGuiCond_Appearing);
    ImGui::Begin(std::string(quillhaven_i18n::text("ui.windows.crash_detected")).c_str());
    // More Options shown open, as after a click on its title.
    if (first)
      ImGui::GetStateStorage()->SetInt(
          ImGui::GetID(std::string(quillhaven_i18n::text("ui.buttons.more_options")).c_str()), 1);
    app::menus::crash_window_ui(report, crash);
    ImGui::End();
  });
  picture("about-window", [&](bool) {
    ImGui::SetNextWindowPos(ImVec2(60, 60), ImGuiCond_Appearing);
    ImGui::Begin(std::string(quillhaven_i18n::text("ui.windows.about")).c_str(), nullptr,
                 ImGuiWindowFlags_AlwaysAutoResize);
    app::menus::about_window_ui(gui, links);
    ImGui::End();
  });
}

// In a window of the least size the bar keeps each entry whole, also in a language of long names: the link
// buttons then show their glyphs alone.
TEST(MenusAtTheLeastSize, TheBarKeepsEveryEntryWhole) {
  app::shell::WindowOptions options;
  options.width = 400;
  options.height = 300;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  std::map<std::string, std::pair<ImVec2, ImVec2>> items;
  app::menus::detail::set_item_sink([&](std::string_view id, ImVec2 min, ImVec2 max) {
    items[std::string(id)] = {min, max};
  });
  NoGui gui;
  const app::menus::Links links;
  app::menus::cfg::SettingsHandle settings;
  bool about = false;
  app::menus::MenuBarContext context{about, settings, gui, links, [] {}};
  const app::frame::MainMenuContents contents{[&] { app::menus::main_menu_bar(context); }};
  for (const char* locale : {"en", "ru", "de"}) {
    quillhaven_i18n::set_current_locale(locale);
    app::shell::Screenshot shot;
    for (int i = 0; i < 4; ++i) {
      items.clear();
      (*window)->frame([&] { app::frame::top_panel_content(contents); }, i == 3 ? &shot : nullptr);
    }
    const float right = ImGui::GetIO().DisplaySize.x;
    for (const char* id : {"menu_file", "create_issue", "discord", "menu_discord"}) {
      ASSERT_TRUE(items.contains(id)) << locale << ": " << id;
      EXPECT_LE(items[id].second.x, right) << locale << ": " << id << " passes the right edge";
    }
    std::string error;
    EXPECT_TRUE(app::shell::save_png(
        shot, qh_test_paths::binary_dir() / ("quillhaven-menu-bar-400-" + std::string(locale) + ".png"), error))
        << error;
  }
  app::menus::detail::set_item_sink({});
  quillhaven_i18n::set_current_locale("en");
}

}  // namespace
