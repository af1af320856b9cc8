/*
 * Fills in the two TabBodies callbacks that draw the nested docks. The statistics one wraps the
 * given viewer so that an add request is only noted in the caller's list, and the layout gains no
 * tab while it is being drawn.
 */
#include "quillhaven/app/main_tabs/dock_calls.hpp"

#include "quillhaven/app/dock/widget_impl.hpp"

#include <vector>

namespace quillhaven::app::main_tabs {
namespace {

// The statistics viewer with the dock's add buttons turned into chart requests for its areas.
class AddRequestingViewer final : public dock::ForwardingViewer<StatsSubTab> {
 public:
  AddRequestingViewer(dock::TabViewer<StatsSubTab>& inner, std::vector<AddChartRequest>& requests)
      : ForwardingViewer(inner), requests_(requests) {}
  void on_add(state::dock::SurfaceIndex surface, state::dock::NodeIndex node) override {
    requests_.push_back({surface, node});
  }

 private:
  std::vector<AddChartRequest>& requests_;
};

}  // namespace

void use_dock_widget(TabBodies& bodies) {
  bodies.show_player_tracker_dock = [](PlayerTrackerDock& layout, dock::TabViewer<PlayerTrackerSubTab>& viewer,
                                       const dock::DockOptions& options) {
    return dock::show_dock(layout, viewer, options);
  };
  bodies.show_stats_dock = [](StatsDock& layout, dock::TabViewer<StatsSubTab>& viewer, const dock::DockOptions& options,
                              std::vector<AddChartRequest>& requests) {
    AddRequestingViewer with_adds(viewer, requests);
    // The caller's options are const, so the add buttons are switched on in a copy. The wrapper
    // holds references to viewer and requests, and lives only for this call.
    dock::DockOptions shown = options;
    shown.show_add_buttons = true;
    return dock::show_dock(layout, with_adds, shown);
  };
}

}  // namespace quillhaven::app::main_tabs
