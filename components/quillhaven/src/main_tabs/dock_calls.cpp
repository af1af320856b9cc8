/*
 * Connects the tab bodies to the dock widget by filling in two callbacks, one for the player
 * tracker and one for the charts. The chart callback also lays an add button over each tab area
 * that is wide enough, and passes clicks back as requests instead of changing the layout itself.
 */
#include "quillhaven/main_tabs/dock_calls.hpp"

#include "quillhaven/i18n/translations.hpp"

#include <imgui.h>

#include <string>

namespace quillhaven::main_tabs {
namespace {

// The widget has no add button of its own: one small button over the right end of each tab area's bar.
void add_buttons(StatsDock& layout, std::vector<AddChartRequest>& requests) {
  const float size = ImGui::GetFrameHeight();
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  for (std::size_t s = 0; s < layout.surfaces.size(); ++s) {
    const auto& nodes = layout.surfaces[s].tree.nodes;
    for (std::size_t n = 0; n < nodes.size(); ++n) {
      if (nodes[n].kind != dock::Node<StatsSubTab>::Kind::Leaf) continue;
      const dock::Rect& rect = nodes[n].leaf.rect;
      // With a frame height of 20, areas narrower than 40 get no button, which leaves room for the
      // tabs.
      if (rect.max.x - rect.min.x < 2 * size) continue;
      ImGui::SetCursorScreenPos(ImVec2(rect.max.x - size, rect.min.y));
      // All buttons share the label "+", so each needs its own id: surface 1, node 2 gives 4098.
      // This is unique while a surface has at most 4096 nodes.
      ImGui::PushID(static_cast<int>(s * 4096 + n));
      if (ImGui::Button("+", ImVec2(size, size))) requests.push_back({dock::SurfaceIndex{s}, dock::NodeIndex{n}});
      if (ImGui::IsItemHovered()) {
        const std::string hint(i18n::text("ui.stats.add_chart"));
        ImGui::SetTooltip("%s", hint.c_str());
      }
      ImGui::PopID();
    }
  }
  // Puts the cursor back so that whatever is drawn next isn't placed at the last button.
  ImGui::SetCursorScreenPos(cursor);
}

}  // namespace

void use_dock_widget(TabBodies& bodies) {
  bodies.show_player_tracker_dock = [](PlayerTrackerDock& layout, dock::TabViewer<PlayerTrackerSubTab>& viewer,
                                       const dock::DockOptions& options) {
    return dock::show_dock(layout, viewer, options);
  };
  bodies.show_stats_dock = [](StatsDock& layout, dock::TabViewer<StatsSubTab>& viewer, const dock::DockOptions& options,
                              std::vector<AddChartRequest>& requests) {
    const dock::DockResult result = dock::show_dock(layout, viewer, options);
    // Must follow show_dock: the buttons use the leaf rectangles of the layout and have to lie on
    // top of the bars.
    add_buttons(layout, requests);
    return result;
  };
}

}  // namespace quillhaven::main_tabs
