/*
 * Lays out the main window as a full-width menu panel at the top with the dock area below it, and
 * picks the title of the Discord menu from the settings. top_panel_content returns the height it
 * took up, in the form central_dock_area accepts as `top`, so the panel has to be laid out first
 * for the two to meet without a gap.
 */
#include "quillhaven/app/frame/main_panels.hpp"

#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <algorithm>

namespace quillhaven::app::frame {

DiscordAutoPostMode discord_auto_post_mode(const quillhaven_config::settings::AppSettings& settings) {
  // The clan-only setting has no effect while automatic posting is off.
  if (!settings.replay_settings.discord_auto_post) return DiscordAutoPostMode::Off;
  return settings.replay_settings.discord_clan_only ? DiscordAutoPostMode::ClanWars : DiscordAutoPostMode::AllBattles;
}

std::string discord_menu_title(DiscordAutoPostMode mode) {
  std::string_view key = "ui.discord.menu_title_off";
  switch (mode) {
    case DiscordAutoPostMode::ClanWars: key = "ui.discord.menu_title_clan_wars"; break;
    case DiscordAutoPostMode::AllBattles: key = "ui.discord.menu_title_all_battles"; break;
    // Off keeps the key set above, as would a value outside the enum.
    case DiscordAutoPostMode::Off: break;
  }
  return "📤 " + std::string(quillhaven_i18n::text(key));
}

float top_panel_content(const MainMenuContents& menus) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const float row_height = ImGui::GetFrameHeight();
  ImGui::SetNextWindowPos(viewport->WorkPos);
  // A height of 0 lets ImGui fit the panel to its content.
  ImGui::SetNextWindowSize({viewport->WorkSize.x, 0.0F});
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_MenuBar |
                                      ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0F, 0.0F});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0F);
  // Used if Begin reports the panel as hidden, so the caller still gets the height of one row.
  float height = row_height;
  const bool shown = ImGui::Begin("top_panel", nullptr, kFlags);
  // Only the panel itself is flush; its menus keep the usual padding.
  ImGui::PopStyleVar(2);
  if (shown) {
    if (ImGui::BeginMenuBar()) {
      if (menus.bar) menus.bar();
      ImGui::EndMenuBar();
    }
    height = std::max(ImGui::GetWindowHeight(), row_height);
  }
  ImGui::End();
  return height;
}

void central_dock_area(float top, const std::function<void()>& dock, float bottom) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos({viewport->WorkPos.x, viewport->WorkPos.y + top});
  // A work area 900 high with `top` 24 and `bottom` 20 leaves 856; the max stops a tiny window
  // from giving a negative height.
  ImGui::SetNextWindowSize({viewport->WorkSize.x, std::max(0.0F, viewport->WorkSize.y - top - bottom)});
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoSavedSettings;
  // The callback is skipped when the area is hidden or no callback is set, but End must follow
  // either way.
  if (ImGui::Begin("##central-area", nullptr, kFlags) && dock) dock();
  ImGui::End();
}

}  // namespace quillhaven::app::frame
