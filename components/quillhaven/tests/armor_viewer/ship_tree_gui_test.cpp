// The armor viewer's ship tree in a real window (under Xvfb in CTest): all nations closed, and filtered with
// the matching nations and classes open, kept as a PNG for a person to look at.
#include "quillhaven/armor_viewer/ship_tree.hpp"

#include "../support/screen.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_viewer;

TEST(ShipTreeWindow, ShowsTheNationsAndAFilteredTree) {
  app::shell::WindowOptions options;
  options.width = 640;
  options.height = 360;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();

  const std::vector<ShipTreeNation> nations = {
      {"usa",
       {{"Destroyer", {{"PASD001", "Sims", "sims", 7}, {"PASD002", "Farragut", "farragut", 6}}},
        {"Battleship", {{"PASB001", "Iowa", "iowa", 9}}}}},
      {"japan",
       {{"Destroyer", {{"PJSD001", "Kagero", "kagero", 9}}}, {"AirCarrier", {{"PJSA001", "Hosho", "hosho", 4}}}}},
      {"uk", {{"Cruiser", {{"PBSC001", "Belfast", "belfast", 7}}}}},
  };
  // This one empty map serves as both the nation flags and the class icons below, so the tree is
  // drawn without icons.
  const std::map<std::string, SharedTreeIcon, std::less<>> none;
  ShipNodeMap nodes;
  // Each pane has its own state. With a shared one, the nodes expanded for the search would also
  // be open in the unfiltered pane.
  state::ui_memory::TreeViewState plain;
  state::ui_memory::TreeViewState filtered;
  // The search list repeats the nations above in the same order, with one pair of class and
  // lower-case name for each ship. The two lists must be kept in step when a sample ship changes.
  const std::vector<state::ui_memory::ArmorTreeNation> search = {
      {"usa", {{"Destroyer", "sims"}, {"Destroyer", "farragut"}, {"Battleship", "iowa"}}},
      {"japan", {{"Destroyer", "kagero"}, {"AirCarrier", "hosho"}}},
      {"uk", {{"Cruiser", "belfast"}}}};
  // Of the sample names, Farragut, Iowa, Kagero and Belfast contain an "a", while Sims and Hosho
  // do not, so the filter has both something to keep and something to drop.
  state::ui_memory::expand_armor_tree_to_search(filtered, search, "a");
  filtered.select_single(state::ui_memory::armor_ship_node("PASD002"));

  app::shell::Screenshot shot;
  // Dear ImGui can need more than one frame to settle a new window's layout, so only the third
  // frame is captured.
  for (int i = 0; i < 3; ++i) {
    (*window)->frame(
        [&] {
          const std::pair<const char*, state::ui_memory::TreeViewState*> panes[] = {{"Ships", &plain},
                                                                                    {"Ships: \"a\"", &filtered}};
          for (int p = 0; p < 2; ++p) {
            // The panes start at x 10 and 325 and are 305 wide, so they end at 315 and 630. That
            // leaves ten pixels between them and at the right edge of the 640 pixel window.
            ImGui::SetNextWindowPos(ImVec2(10.0F + 315.0F * static_cast<float>(p), 10), ImGuiCond_Always);
            ImGui::SetNextWindowSize(ImVec2(305, 340), ImGuiCond_Always);
            ImGui::Begin(panes[p].first, nullptr, ImGuiWindowFlags_NoCollapse);
            ImGuiTreeBuilder builder(*panes[p].second);
            const std::string_view filter = p == 0 ? "" : "a";
            // The fifth value opens directories by default, which happens only in the filtered
            // pane. No game texts are passed, and the empty last value means no ship menu.
            draw_armor_ship_tree(builder, {nations, filter, none, nullptr, !filter.empty(), none, nodes, {}});
            ImGui::End();
          }
        },
        i == 2 ? &shot : nullptr);
  }
  EXPECT_GT(qh_test::distinct_colours(shot), 6U) << "the frame is a flat colour";
  std::string error;
  ASSERT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-armor-ship-tree.png", error))
      << error;
}

}  // namespace
