#include "quillhaven/ui/player_tracker/tab.hpp"

#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <string_view>

namespace quillhaven::ui::player_tracker {

std::string player_tracker_tab_title(PlayerTrackerSubTab tab) {
  switch (tab) {
    case PlayerTrackerSubTab::Historical:
      return std::string(quillhaven_i18n::text("ui.player_tracker.subtab_historical"));
    case PlayerTrackerSubTab::CurrentMatch:
      return std::string(quillhaven_i18n::text("ui.player_tracker.subtab_current_match"));
    case PlayerTrackerSubTab::Clans: return std::string(quillhaven_i18n::text("ui.player_tracker.subtab_clans"));
  }
  return {};
}

std::string PlayerTrackerTabViewer::title(PlayerTrackerSubTab& tab) { return player_tracker_tab_title(tab); }

void PlayerTrackerTabViewer::ui(PlayerTrackerSubTab& tab) {
  ImGui::PushID(kSubTabId);
  ImGui::PushID(static_cast<int>(tab));
  (void)state_;
  ImGui::PopID();
  ImGui::PopID();
}

}  // namespace quillhaven::ui::player_tracker
