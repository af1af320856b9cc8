#pragma once
// The player tracker tab: its inner dock's sub-tabs, their titles and bodies.

#include "quillhaven/app/dock/widget.hpp"
#include "quillhaven/app/main_tabs/nested_docks.hpp"
#include "quillhaven/ui/player_tracker/current_match.hpp"
#include "quillhaven/ui/player_tracker/historical.hpp"
#include "quillhaven_config/settings/tracker_view.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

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

// What the tab keeps between frames beside the tracker: the Historical table's order.
struct PlayerTrackerTabMemory {
  PlayerOrderSlot historical_order;
};

// The viewer of the tracker's inner dock: titles and bodies of the three sub-tabs. The dock makes one each
// frame; what lasts longer lives in the memory it is given.
class PlayerTrackerTabViewer final : public app::dock::TabViewer<PlayerTrackerSubTab> {
 public:
  explicit PlayerTrackerTabViewer(state::tab_state::TabState& state, IconTexturePort icon_textures = {},
                                  std::shared_ptr<PlayerTrackerTabMemory> memory = nullptr)
      : state_(state),
        icon_textures_(std::move(icon_textures)),
        memory_(memory ? std::move(memory) : std::make_shared<PlayerTrackerTabMemory>()) {}
  std::string title(PlayerTrackerSubTab& tab) override;
  std::uint64_t id(const PlayerTrackerSubTab& tab) override { return static_cast<std::uint64_t>(tab); }
  void ui(PlayerTrackerSubTab& tab) override;
  bool closeable(const PlayerTrackerSubTab&) override { return false; }

 private:
  state::tab_state::TabState& state_;
  IconTexturePort icon_textures_;  // the Current Match class icons
  std::shared_ptr<PlayerTrackerTabMemory> memory_;
};

// Makes the tracker tab's inner dock draw these sub-tabs; `icon_textures` turns the game's class icons into
// textures (none: stand-ins).
void install_player_tracker_tab(app::main_tabs::TabBodies& bodies, IconTexturePort icon_textures = {});

}  // namespace quillhaven::ui::player_tracker
