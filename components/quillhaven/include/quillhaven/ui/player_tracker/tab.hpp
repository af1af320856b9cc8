#pragma once
// The player tracker tab: its inner dock's sub-tabs, their titles and bodies.

#include "quillhaven/app/dock/widget.hpp"
#include "quillhaven/app/main_tabs/nested_docks.hpp"
#include "quillhaven_config/settings/tracker_view.hpp"

#include <cstdint>
#include <string>

namespace quillhaven::state::tab_state {
class TabState;
}

namespace quillhaven::app::main_tabs {
struct TabBodies;
}

namespace quillhaven::ui::player_tracker {

using quillhaven_config::settings::PlayerTrackerSubTab;

inline constexpr const char* kSubTabId = "player_tracker_sub_tab";

using app::main_tabs::player_tracker_tab_title;

// The viewer of the tracker's inner dock: titles and bodies of the three sub-tabs.
class PlayerTrackerTabViewer final : public app::dock::TabViewer<PlayerTrackerSubTab> {
 public:
  explicit PlayerTrackerTabViewer(state::tab_state::TabState& state) : state_(state) {}
  std::string title(PlayerTrackerSubTab& tab) override;
  std::uint64_t id(const PlayerTrackerSubTab& tab) override { return static_cast<std::uint64_t>(tab); }
  void ui(PlayerTrackerSubTab& tab) override;
  bool closeable(const PlayerTrackerSubTab&) override { return false; }

 private:
  state::tab_state::TabState& state_;
};

// Makes the tracker tab's inner dock draw these sub-tabs.
void install_player_tracker_tab(app::main_tabs::TabBodies& bodies);

}  // namespace quillhaven::ui::player_tracker
