#pragma once
// The armor viewer tab's own state: its panes in a dock of their own, and what it has loaded or waits for.
// It starts with one pane at the built-in display defaults and nothing else.

#include "quillhaven/state/armor_viewer/defaults.hpp"
#include "quillhaven/state/dock/layout.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillhaven::armor_viewer_state {

// One armor view: its display options and what the user hid or selected in it.
struct ArmorPane {
  armor_viewer::ArmorViewerDefaults display;
  std::set<std::string> hidden_zones;
  std::set<std::string> hidden_hull_parts;
  std::optional<std::string> ship;  // the ship shown, by identifier

  static ArmorPane create(const armor_viewer::ArmorViewerDefaults& defaults) { return ArmorPane{defaults, {}, {}, {}}; }
};

using PaneId = std::uint64_t;

struct ArmorViewerState {
  dock::DockLayout<PaneId> dock;
  std::map<PaneId, ArmorPane> panes;
  PaneId next_pane_id = 0;
  std::string ship_search;
  std::optional<std::string> pending_ship;
  std::vector<std::string> loaded_ships;

  // One pane at the built-in defaults as the dock's single tab; everything else empty.
  static ArmorViewerState create() {
    ArmorViewerState state;
    state.panes.emplace(0, ArmorPane::create(armor_viewer::ArmorViewerDefaults{}));
    state.dock = dock::new_layout<PaneId>({0});
    state.next_pane_id = 1;
    return state;
  }
};

}  // namespace quillhaven::armor_viewer_state
