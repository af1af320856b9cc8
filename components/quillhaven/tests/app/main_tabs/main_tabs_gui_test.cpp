// The main tabs in a real window (under Xvfb in CTest): a small stand-in for the dock widget draws each
// area's tabs as an ImGui tab bar, so the viewer's titles, decoration and bodies show as they will.
#include "quillhaven/app/main_tabs/nested_docks.hpp"
#include "quillhaven/app/main_tabs/tab_viewer.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <set>
#include <string>
#include "../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

using namespace quillhaven;
using namespace quillhaven::app::main_tabs;
using namespace quillhaven::state::tabs;

// Each tab area of the main surface as a tab bar, side by side; reports header rectangles like the widget does.
template <class Tab>
app::dock::DockResult tab_bar_dock(state::dock::DockLayout<Tab>& layout, app::dock::TabViewer<Tab>& viewer,
                                   const app::dock::DockOptions& options) {
  // Leaves out split nodes and leaves without tabs, so there is a tab to put in front in each area
  // drawn below.
  std::vector<state::dock::Leaf<Tab>*> leaves;
  for (auto& node : layout.surfaces.at(0).tree.nodes) {
    if (node.kind == state::dock::Node<Tab>::Kind::Leaf && !node.leaf.tabs.empty()) leaves.push_back(&node.leaf);
  }
  // Also keeps the width below from being divided by zero.
  if (leaves.empty()) return {};
  const float width = ImGui::GetContentRegionAvail().x / static_cast<float>(leaves.size());
  for (std::size_t n = 0; n < leaves.size(); ++n) {
    auto& leaf = *leaves[n];
    if (n > 0) ImGui::SameLine(0, 0);
    // The number gives each area its own child window; with equal names ImGui would append all
    // areas to the same one.
    ImGui::BeginChild((std::string(options.id) + std::to_string(n)).c_str(), ImVec2(width, 0), true);
    // Stands if no tab item reports itself open in this frame.
    std::size_t front = leaf.active.value;
    if (ImGui::BeginTabBar(options.id)) {
      for (std::size_t i = 0; i < leaf.tabs.size(); ++i) {
        const auto style = viewer.header_style(leaf.tabs[i]);
        // The colours must be in place before the header is drawn and are popped straight after
        // it, by the same count, so they do not spill into the next header or the body.
        for (int c = 0; c < style.count; ++c) {
          ImGui::PushStyleColor(style.colours[c].slot, ImGui::ColorConvertU32ToFloat4(style.colours[c].rgba));
        }
        // ImGui takes the ID from "###" onwards, so a title can change without the tab losing its
        // identity, and the index keeps equal titles apart.
        const std::string label = viewer.title(leaf.tabs[i]) + "###" + std::to_string(i);
        const bool open =
            ImGui::BeginTabItem(label.c_str(), nullptr, i == leaf.active.value ? ImGuiTabItemFlags_SetSelected : 0);
        ImGui::PopStyleColor(style.count);
        // Refers to the last submitted item, so it has to be read before the body or another tab
        // draws anything.
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        viewer.header_drawn(leaf.tabs[i], {{min.x, min.y}, {max.x, max.y}});
        if (open) {
          front = i;
          ImGui::EndTabItem();
        }
      }
      ImGui::EndTabBar();
    }
    viewer.ui(leaf.tabs[front]);
    ImGui::EndChild();
  }
  return {};
}

// Draws four frames and captures the last, which gives ImGui time to settle sizes and tab
// selection, as these can lag behind by a frame.
app::shell::Screenshot draw_tabs(app::shell::Window& window, state::tab_state::TabState& state, MainTabs& tabs,
                                 MainDock& main_dock) {
  app::shell::Screenshot shot;
  for (int i = 0; i < 4; ++i) {
    window.frame(
        [&] {
          // Emptied per frame, so the count checked by the caller speaks for the last frame alone.
          state.tab_header_rects.clear();
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
          ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration);
          AppTabViewer viewer(state, tabs);
          tab_bar_dock(main_dock, viewer, {"main_dock"});
          ImGui::End();
        },
        i == 3 ? &shot : nullptr);
  }
  return shot;
}

TEST(MainTabsGui, StatsModManagerAndUnpackerTabs) {
  quillhaven_i18n::set_current_locale("en");
  app::shell::WindowOptions options;
  options.width = 1000;
  options.height = 500;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  auto state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  state->settings_need_attention = true;
  MainTabs tabs;
  tabs.bodies.show_stats_dock = [](StatsDock& layout, app::dock::TabViewer<StatsSubTab>& viewer,
                                   const app::dock::DockOptions& dock_options, std::vector<AddChartRequest>&) {
    return tab_bar_dock(layout, viewer, dock_options);
  };
  MainDock main_dock = state::dock::new_layout(
      std::vector{AppTab::of(AppTabKind::Unpacker), AppTab::replay_parser(0), AppTab::of(AppTabKind::Settings),
                  AppTab::of(AppTabKind::PlayerTracker), AppTab::of(AppTabKind::ModManager),
                  AppTab::of(AppTabKind::ArmorViewer), AppTab::of(AppTabKind::Stats)});

  // The numbers are positions in main_dock above: 6 is Stats, 4 the mod manager, 0 the unpacker.
  for (const auto& [active, name] : {std::pair{6u, "stats"}, std::pair{4u, "mod-manager"}, std::pair{0u, "unpacker"}}) {
    main_dock.surfaces[0].tree.nodes[0].leaf.active = state::dock::TabIndex{active};
    const app::shell::Screenshot shot = draw_tabs(**window, *state, tabs, main_dock);
    // A coarse sign that more than an empty window was drawn, with no reference image to keep up
    // to date.
    EXPECT_GT(qh_test::distinct_colours(shot), 8u) << name;
    // All seven headers report a rectangle, including the tabs whose bodies are not shown.
    EXPECT_EQ(state->tab_header_rects.size(), 7u);
    const auto out = qh_test_paths::binary_dir() / ("quillhaven-main-tabs-" + std::string(name) + ".png");
    std::string error;
    ASSERT_TRUE(app::shell::save_png(shot, out, error)) << error;
  }
  // Depends on the first pass, which had Stats in front: the repair is part of drawing that body.
  EXPECT_EQ(state->records->value().stats_dock_state, default_stats_dock()) << "the stats body repaired its dock";
}

}  // namespace
