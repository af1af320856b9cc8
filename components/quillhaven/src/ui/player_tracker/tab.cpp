/*
 * Gives the main tab bar its player tracker body: an installed factory builds a viewer over the
 * caller's state, and the viewer picks the title and body for a sub-tab. The memory is created
 * once at install and shared by the viewers the factory makes, so the historical order outlives a
 * single viewer.
 */
#include "quillhaven/ui/player_tracker/tab.hpp"

#include "quillhaven/app/main_tabs/tab_viewer.hpp"
#include "quillhaven/ui/player_tracker/clans.hpp"
#include "quillhaven/ui/player_tracker/current_match.hpp"
#include "quillhaven/ui/player_tracker/historical.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <memory>
#include <string_view>

namespace quillhaven::ui::player_tracker {

std::string PlayerTrackerTabViewer::title(PlayerTrackerSubTab& tab) { return player_tracker_tab_title(tab); }

void PlayerTrackerTabViewer::ui(PlayerTrackerSubTab& tab) {
  // Two nested IDs keep equal widget labels in different sub-tabs apart; both pops below must stay
  // matched.
  ImGui::PushID(kSubTabId);
  ImGui::PushID(static_cast<int>(tab));
  switch (tab) {
    case PlayerTrackerSubTab::Historical: show_historical_tab(state_, &memory_->historical_order); break;
    case PlayerTrackerSubTab::CurrentMatch: show_current_match(state_, icon_textures_); break;
    case PlayerTrackerSubTab::Clans: show_clans_tab(state_); break;
  }
  ImGui::PopID();
  ImGui::PopID();
}

void install_player_tracker_tab(app::main_tabs::TabBodies& bodies, IconTexturePort icon_textures) {
  bodies.player_tracker_viewer =
      [icon_textures = std::move(icon_textures),
       memory = std::make_shared<PlayerTrackerTabMemory>()](app::main_tabs::AppTabViewer& viewer) {
        return std::make_unique<PlayerTrackerTabViewer>(viewer.state, icon_textures, memory);
      };
}

}  // namespace quillhaven::ui::player_tracker
