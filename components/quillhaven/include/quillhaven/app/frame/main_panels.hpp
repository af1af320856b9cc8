#pragma once
// The main window's panels: the top panel with the menu bar, and the central area with the dock of main
// tabs. The menus' entries and the tabs' bodies belong to their owners and are handed in.

#include "quillhaven_config/settings/types.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::app::frame {

enum class DiscordAutoPostMode : std::uint8_t { ClanWars, AllBattles, Off };

DiscordAutoPostMode discord_auto_post_mode(const quillhaven_config::settings::AppSettings& settings);
// The title of the automatic Discord post menu for a mode.
std::string discord_menu_title(DiscordAutoPostMode mode);

// The main menu bar's content, drawn inside the bar's open row; without it the row stays empty.
struct MainMenuContents {
  std::function<void()> bar;
};

// Draws the top panel "top_panel" across the top of the main viewport: one row as wide as the panel and
// as high as an interactive item, holding the menu bar. Returns the panel's height in points.
float top_panel_content(const MainMenuContents& menus);

// Draws the central area between `top` and `bottom` (the heights of the panels above and below it), a
// borderless window that `dock` fills with the dock of main tabs.
void central_dock_area(float top, const std::function<void()>& dock, float bottom = 0.0F);

}  // namespace quillhaven::app::frame
