// The dock widget driven headless through ImGuiIO: mouse drags on headers and splitters, clicks, and what
// the viewer is told.
#include "quillhaven/app/dock/widget_impl.hpp"

#include "../../state/dock/describe.hpp"
#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace quillhaven::app::dock;
using namespace quillhaven::state::dock;
using Layout = DockLayout<int>;
using qh_test::describe;

// Even tabs close; tab 4 refuses to.
class Viewer final : public TabViewer<int> {
 public:
  std::string title(int& tab) override {
    const auto named = titles.find(tab);
    return named != titles.end() ? named->second : "Tab " + std::to_string(tab);
  }
  std::uint64_t id(const int& tab) override { return static_cast<std::uint64_t>(tab); }
  void ui(int& tab) override {
    events.push_back("body " + std::to_string(tab));
    body_windows[tab] = ImGui::GetCurrentWindow()->ID;
    body_at[tab] = ImGui::GetCursorScreenPos();
    ImGui::Text("Body of %d", tab);
    if (!table_bodies.contains(tab)) return;
    // A row of labelled checkboxes in columns that fit their contents, as a settings page draws them.
    if (ImGui::BeginTable("grid", 2, ImGuiTableFlags_SizingFixedFit)) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      bool ticked = false;
      ImGui::Checkbox("Show Raw XP", &ticked);
      const float wanted = ImGui::GetItemRectSize().x;
      const ImDrawList& list = *ImGui::GetWindowDrawList();
      cell_shown[tab] = (list.GetClipRectMax().x - list.GetClipRectMin().x) / wanted;
      ImGui::TableNextColumn();
      ImGui::Checkbox("Show Base XP", &ticked);
      ImGui::EndTable();
    }
  }
  bool closeable(const int& tab) override { return tab % 2 == 0; }
  bool on_close(int& tab) override { return tab != 4; }
  void header_drawn(const int& tab, const Rect& rect) override {
    events.push_back("header " + std::to_string(tab));
    headers[tab] = rect;
  }
  // Only tab 1 has a menu.
  void context_menu(int& tab) override {
    events.push_back("menu " + std::to_string(tab));
    if (tab != 1) return;
    if (ImGui::MenuItem("Pin")) pinned = true;
    pin = {{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y},
           {ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y}};
  }
  HeaderStyle header_style(const int& tab) override {
    HeaderStyle style;
    if (tab == 1) {
      style.colours[0] = {ImGuiCol_Text, IM_COL32(255, 0, 0, 255)};
      style.count = 1;
    }
    return style;
  }

  std::vector<std::string> events;
  std::map<int, Rect> headers;
  void on_add(SurfaceIndex surface, NodeIndex node) override { added.push_back({surface, node}); }

  bool pinned = false;
  Rect pin;
  std::vector<LeafPath> added;
  std::map<int, std::string> titles;
  std::set<int> table_bodies;
  std::map<int, float> cell_shown;  // the share of the first checkbox its cell lets show
  std::map<int, ImGuiID> body_windows;  // the child window each body drew into
  std::map<int, ImVec2> body_at;
};

ImVec2 centre(const Rect& r) { return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2}; }

class DockWidget : public testing::Test {
 protected:
  DockResult frame(ImVec2 mouse, bool left_down = false, bool middle_down = false, bool right_down = false) {
    ImGui::GetIO().MouseDown[1] = right_down;
    ImGui::GetIO().MouseDown[2] = middle_down;
    viewer.events.clear();
    DockResult out;
    gui.frame(
        [&] {
          ImGui::SetNextWindowPos({0, 0});
          ImGui::SetNextWindowSize({800, 600});
          ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
          out = show_dock(layout, viewer, options);
          ImGui::End();
        },
        mouse, left_down);
    ImGui::GetIO().MouseDown[1] = false;
    ImGui::GetIO().MouseDown[2] = false;
    changed = changed || out.layout_changed;
    closed = closed || out.tab_closed;
    return out;
  }
  // Presses on `from`, moves to `to` over two frames and lets go there.
  void drag(ImVec2 from, ImVec2 to) {
    frame(from);
    frame(from, true);
    frame({(from.x + to.x) / 2, (from.y + to.y) / 2}, true);
    frame(to, true);
    frame(to, false);
  }
  void click(ImVec2 at) {
    frame(at);
    frame(at, true);
    frame(at);
  }
  void middle_click(ImVec2 at) {
    frame(at);
    frame(at, false, true);
    frame(at);
  }
  void right_click(ImVec2 at) {
    frame(at);
    frame(at, false, false, true);
    frame(at);
  }
  bool shown(const std::string& event) const {
    return std::find(viewer.events.begin(), viewer.events.end(), event) != viewer.events.end();
  }
  const Rect& leaf_rect(std::size_t node) { return layout.surfaces[0].tree.nodes[node].leaf.rect; }

  qh_test::HeadlessImGui gui{800, 600};
  Viewer viewer;
  Layout layout = new_layout<int>({1, 2, 3});
  DockOptions options;
  bool changed = false;
  bool closed = false;
};

TEST_F(DockWidget, HeadersAreReportedBeforeAnyBodyAndOnlyActiveBodiesDraw) {
  layout = new_layout<int>({1, 2, 3});
  ASSERT_TRUE(split_leaf(layout, LeafPath{SurfaceIndex{0}, NodeIndex{0}}, SplitSide::Right, TabPath{{0}, {0}, {2}}));
  frame({-1, -1});
  frame({-1, -1});  // a new child region shows from its second frame
  EXPECT_EQ(viewer.events, (std::vector<std::string>{"header 1", "header 2", "header 3", "body 1", "body 3"}));
  EXPECT_LT(viewer.headers[1].max.x, viewer.headers[2].min.x + 1) << "headers of one bar sit side by side";
  EXPECT_GT(viewer.headers[3].min.x, leaf_rect(1).max.x) << "the right area's header is in the right area";
  EXPECT_FALSE(changed) << "drawing alone changes nothing";

  // Tab 1's header text takes the colour its style pushes; nothing else is drawn in it.
  int red_vertices = 0;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      if (v.col != IM_COL32(255, 0, 0, 255)) continue;
      ++red_vertices;
      EXPECT_TRUE(v.pos.x >= viewer.headers[1].min.x && v.pos.x <= viewer.headers[1].max.x) << v.pos.x;
    }
  }
  EXPECT_GE(red_vertices, 4 * 4) << "the letters of \"Tab 1\" in red";
}

// Ids whose two 32-bit halves are equal (0 and all ones, 1 and all ones but the last bit) name different tabs:
// each body draws in its own area, as the first chart beside the overview (whose id is all ones) does.
TEST_F(DockWidget, TabsWhoseIdHalvesMatchDrawTheirBodiesInTheirOwnAreas) {
  for (const auto& [left, right] : {std::pair{-1, 0}, std::pair{-2, 1}}) {
    SCOPED_TRACE(std::to_string(left) + " beside " + std::to_string(right));
    layout = new_layout<int>({left, right});
    ASSERT_TRUE(split_leaf(layout, LeafPath{SurfaceIndex{0}, NodeIndex{0}}, SplitSide::Right, TabPath{{0}, {0}, {1}}));
    viewer.body_windows.clear();
    frame({-1, -1});
    frame({-1, -1});
    ASSERT_EQ(viewer.body_windows.size(), 2U);
    EXPECT_NE(viewer.body_windows[left], viewer.body_windows[right]) << "two bodies in one child region";
    const auto inside = [](const Rect& r, ImVec2 p) {
      return p.x >= r.min.x && p.x < r.max.x && p.y >= r.min.y && p.y < r.max.y;
    };
    EXPECT_TRUE(inside(leaf_rect(1), viewer.body_at[left])) << viewer.body_at[left].x;
    EXPECT_TRUE(inside(leaf_rect(2), viewer.body_at[right])) << viewer.body_at[right].x;
  }
}

TEST_F(DockWidget, ClickingAHeaderMakesItActiveAndFocused) {
  frame({-1, -1});
  click(centre(viewer.headers[2]));
  frame(centre(viewer.headers[2]));
  EXPECT_EQ(describe(layout), "[1 2* 3]f");
  EXPECT_TRUE(changed);
  EXPECT_EQ(viewer.events.back(), "body 2");
}

TEST_F(DockWidget, DraggingAHeaderOntoTheRightEdgeSplitsVertically) {
  frame({-1, -1});
  const Rect area = leaf_rect(0);
  drag(centre(viewer.headers[3]), {area.max.x - 10, (area.min.y + area.max.y) / 2});
  EXPECT_EQ(describe(layout), "V50([1 2*]|[3*]f)") << "the held tab was active, so its neighbour takes over";
  EXPECT_TRUE(changed);
  frame({-1, -1});
  EXPECT_GT(viewer.headers[3].min.x, 390) << "the new area is the right half";
}

// The dragged tab was drawn until the drop; where it lands its body keeps what it measured, so the first
// frame after the split shows its row whole, as does a tab moved into another area.
TEST_F(DockWidget, ATabSplitOffOrMovedDrawsItsBodyWholeInTheNextFrame) {
  struct Case {
    const char* name;
    float u, v;  // where the held header is let go, as shares of the area's size
    const char* after;
  };
  for (const Case& c : {Case{"bottom edge", 0.5f, 0.95f, "H50([1 2*]|[3*]f)"},
                        Case{"right edge", 0.95f, 0.5f, "V50([1 2*]|[3*]f)"}}) {
    layout = new_layout<int>({1, 2, 3});
    viewer.table_bodies = {3};
    frame({-1, -1});
    const Rect area = leaf_rect(0);
    drag(centre(viewer.headers[3]),
         {area.min.x + (area.max.x - area.min.x) * c.u, area.min.y + (area.max.y - area.min.y) * c.v});
    ASSERT_EQ(describe(layout), c.after) << c.name;
    viewer.cell_shown.clear();
    frame({-1, -1});
    ASSERT_TRUE(viewer.cell_shown.contains(3)) << c.name;
    EXPECT_GE(viewer.cell_shown[3], 1.0f) << c.name << ": the checkbox's cell is as wide as the checkbox";
  }
  // Into the other area, which now shows it in front.
  frame({-1, -1});
  drag(centre(viewer.headers[3]), centre(leaf_rect(1)));
  ASSERT_EQ(describe(layout), "[1 2 3*]f");
  viewer.cell_shown.clear();
  frame({-1, -1});
  EXPECT_GE(viewer.cell_shown[3], 1.0f) << "moved back into the first area";
}

TEST_F(DockWidget, DropZonesFollowTheEdgesAndTheMiddle) {
  struct Case {
    float u, v;  // where in the area, as shares of its size
    const char* after;
  };
  for (const Case& c : {Case{0.05f, 0.5f, "V50([3*]f|[1 2*])"}, Case{0.5f, 0.95f, "H50([1 2*]|[3*]f)"},
                        Case{0.5f, 0.1f, "H50([3*]f|[1 2*])"}, Case{0.5f, 0.5f, "[1 2 3*]f"}}) {
    layout = new_layout<int>({1, 2, 3});
    frame({-1, -1});
    const Rect area = leaf_rect(0);
    drag(centre(viewer.headers[3]),
         {area.min.x + (area.max.x - area.min.x) * c.u, area.min.y + (area.max.y - area.min.y) * c.v});
    EXPECT_EQ(describe(layout), c.after) << c.u << "," << c.v;
  }
}

TEST_F(DockWidget, DraggingAHeaderIntoAnotherAreaMovesItThere) {
  ASSERT_TRUE(split_leaf(layout, LeafPath{SurfaceIndex{0}, NodeIndex{0}}, SplitSide::Right, TabPath{{0}, {0}, {2}}));
  frame({-1, -1});
  drag(centre(viewer.headers[1]), centre(leaf_rect(2)));
  EXPECT_EQ(describe(layout), "V50([2*]|[3 1*]f)");
  // The last tab of an area leaves: the area goes and the other fills the dock.
  frame({-1, -1});
  drag(centre(viewer.headers[2]), centre(leaf_rect(2)));
  EXPECT_EQ(describe(layout), "[3 1 2*]f");
}

TEST_F(DockWidget, DraggingAHeaderOntoAnotherAreasRightEdgeSplitsThatArea) {
  ASSERT_TRUE(split_leaf(layout, LeafPath{SurfaceIndex{0}, NodeIndex{0}}, SplitSide::Right, TabPath{{0}, {0}, {2}}));
  frame({-1, -1});
  const Rect right = leaf_rect(2);
  drag(centre(viewer.headers[1]), {right.max.x - 8, (right.min.y + right.max.y) / 2});
  EXPECT_EQ(describe(layout), "V50([2*]|V50([3*]|[1*]f))");
  frame({-1, -1});
  EXPECT_GT(viewer.headers[1].min.x, viewer.headers[3].max.x) << "tab 1 sits right of tab 3 now";
}

TEST_F(DockWidget, DraggingWithinTheBarReorders) {
  frame({-1, -1});
  drag(centre(viewer.headers[1]), {viewer.headers[3].max.x - 2, centre(viewer.headers[3]).y});
  EXPECT_EQ(describe(layout), "[2 3 1*]f");
  EXPECT_TRUE(changed);
}

TEST_F(DockWidget, DraggingTheSplitterChangesTheFraction) {
  ASSERT_TRUE(split_leaf(layout, LeafPath{SurfaceIndex{0}, NodeIndex{0}}, SplitSide::Right, TabPath{{0}, {0}, {2}}));
  frame({-1, -1});
  const float bar_x = leaf_rect(1).max.x + 2;
  const float y = centre(leaf_rect(1)).y;
  const Rect whole = layout.surfaces[0].tree.nodes[0].split.rect;
  frame({bar_x, y});
  frame({bar_x, y}, true);
  frame({bar_x - 100, y}, true);
  frame({bar_x - 200, y}, true);
  frame({bar_x - 200, y});
  const float fraction = layout.surfaces[0].tree.nodes[0].split.fraction;
  EXPECT_NEAR(fraction, (bar_x - 200 - whole.min.x) / (whole.max.x - whole.min.x), 0.02f);
  EXPECT_TRUE(changed);
  frame({-1, -1});
  EXPECT_NEAR(leaf_rect(1).max.x - whole.min.x, (whole.max.x - whole.min.x - 4) * fraction, 1.5f);
}

TEST_F(DockWidget, MiddleClickClosesOnlyCloseableTabs) {
  layout = new_layout<int>({1, 2, 3, 4});
  frame({-1, -1});
  middle_click(centre(viewer.headers[1]));
  middle_click(centre(viewer.headers[3]));
  EXPECT_EQ(describe(layout), "[1* 2 3 4]");
  EXPECT_FALSE(closed);
  middle_click(centre(viewer.headers[4]));
  EXPECT_EQ(describe(layout), "[1* 2 3 4]") << "the viewer kept tab 4";
  middle_click(centre(viewer.headers[2]));
  EXPECT_EQ(describe(layout), "[1* 3 4]");
  EXPECT_TRUE(closed);
}

TEST_F(DockWidget, CloseButtonClosesAndOptionsHideIt) {
  layout = new_layout<int>({1, 2});
  frame({-1, -1});
  const Rect header = viewer.headers[2];
  const ImVec2 cross{header.max.x - 6, centre(header).y};
  click(cross);
  EXPECT_EQ(describe(layout), "[1*]");
  EXPECT_TRUE(closed);
}

TEST_F(DockWidget, RightClickOpensTheViewersMenuAndAnEmptyMenuCloses) {
  frame({-1, -1});
  right_click(centre(viewer.headers[1]));
  frame({-1, -1});
  EXPECT_TRUE(shown("menu 1")) << "the menu stays open while it has entries";
  EXPECT_FALSE(shown("menu 2"));
  click(centre(viewer.pin));
  EXPECT_TRUE(viewer.pinned) << "the entry acts";

  right_click(centre(viewer.headers[3]));
  frame({-1, -1});
  frame({-1, -1});
  EXPECT_FALSE(shown("menu 3")) << "a menu the viewer leaves empty is closed again";
  EXPECT_FALSE(changed);
}

TEST_F(DockWidget, WithoutCloseButtonsNothingCloses) {
  options.show_close_buttons = false;
  layout = new_layout<int>({1, 2});
  frame({-1, -1});
  EXPECT_LT(viewer.headers[2].max.x - viewer.headers[2].min.x, viewer.headers[1].max.x - viewer.headers[1].min.x + 1)
      << "no room is kept for a close button";
  middle_click(centre(viewer.headers[2]));
  click({viewer.headers[2].max.x - 3, centre(viewer.headers[2]).y});
  EXPECT_EQ(describe(layout), "[1 2*]f");
  EXPECT_FALSE(closed);
}

TEST_F(DockWidget, HeadersThatDoNotFitScrollAndAnActivatedOneComesIntoView) {
  std::vector<int> many;
  for (int tab = 1; tab <= 30; ++tab) many.push_back(tab);
  layout = new_layout<int>(many);
  frame({-1, -1});
  const Rect area = leaf_rect(0);
  ASSERT_GT(viewer.headers[30].max.x, area.max.x) << "the last headers lie beyond the area";
  EXPECT_EQ(viewer.headers[1].min.x, area.min.x);

  ImGui::GetIO().MouseWheel = -1;
  frame(centre(viewer.headers[2]));
  ImGui::GetIO().MouseWheel = 0;
  frame(centre(viewer.headers[2]));
  EXPECT_LT(viewer.headers[1].min.x, area.min.x) << "the wheel over the row scrolls it";

  set_active(layout, TabPath{{0}, {0}, {29}});
  frame({-1, -1});
  frame({-1, -1});
  EXPECT_LE(viewer.headers[30].max.x, area.max.x + 0.5f);
  EXPECT_GE(viewer.headers[30].min.x, area.min.x);
  EXPECT_FALSE(changed) << "scrolling is not a change of the arrangement";
}

// Headers that scroll leave a button at the row's end whose list reaches every tab with a click, the wheel
// not needed; headers that fit have no such button.
TEST_F(DockWidget, AListAtTheEndOfAScrollingRowReachesEveryTab) {
  layout = new_layout<int>({1, 2});
  frame({-1, -1});
  const Rect area = leaf_rect(0);
  const float row_y = centre(viewer.headers[1]).y;
  const float button_x = area.max.x - ImGui::GetFrameHeight() / 2;
  click({button_x, row_y});
  frame({button_x, row_y});
  EXPECT_FALSE(qh_test::drawn_text_start("Tab 1", 1)) << "no list while the headers fit";

  std::vector<int> many;
  for (int tab = 1; tab <= 30; ++tab) many.push_back(tab);
  layout = new_layout<int>(many);
  viewer.titles[30] = "Last ##tab";
  frame({-1, -1});
  click({button_x, row_y});
  frame({button_x, row_y});  // a list appears the frame after it opens
  const auto last = qh_test::drawn_text_centre("Last ##tab");
  ASSERT_TRUE(last) << "the list shows every title as it is";
  click(*last);
  EXPECT_EQ(layout.surfaces[0].tree.nodes[0].leaf.active.value, 29u);
  EXPECT_TRUE(changed) << "picking a tab focuses it";
  frame({-1, -1});
  frame({-1, -1});
  EXPECT_LE(viewer.headers[30].max.x, area.max.x - ImGui::GetFrameHeight() + 0.5f) << "and brings it into view";
  EXPECT_GE(viewer.headers[30].min.x, area.min.x);
}

TEST(SharedWidthCap, TheWidestGiveWayFirstDownToTheFloor) {
  struct Case {
    std::vector<float> widths;
    float room, floor, cap;
  };
  for (const Case& c : {Case{{100, 50}, 200, 10, 0},          // they fit
                        Case{{100, 50}, 150, 10, 0},          // exactly
                        Case{{200, 50, 150}, 300, 10, 125},   // the narrowest stays whole
                        Case{{90, 90, 90}, 150, 10, 50},      // all alike share alike
                        Case{{200, 200, 200}, 90, 40, 40},    // below the floor: the floor, and the row scrolls
                        Case{{}, 10, 5, 0}}) {
    EXPECT_FLOAT_EQ(widget_detail::shared_width_cap(c.widths, c.room, c.floor), c.cap) << c.room;
  }
}

// Long titles in an area too narrow for them: every header stays in sight, the short ones whole and the
// long ones shortened to the start of their title, also for the area that keeps the other tabs after a split.
TEST_F(DockWidget, HeadersOfANarrowAreaShrinkAndStayInSight) {
  viewer.titles = {{1, "Replay Inspector"}, {2, "Stats"}, {3, "Player Tracker"}, {4, "Armor Viewer"},
                   {5, "Settings"}, {6, "Resource Unpacker"}, {7, "Search"}};
  layout = new_layout<int>({1, 2, 3, 4, 5, 6, 7});
  frame({-1, -1});
  // Settings goes to the right edge; the left area keeps six tabs with one of the last in front.
  const Rect whole = leaf_rect(0);
  drag(centre(viewer.headers[5]), {whole.max.x - 8, (whole.min.y + whole.max.y) / 2});
  ASSERT_EQ(describe(layout), "V50([1 2 3 4 6* 7]|[5*]f)");
  frame({-1, -1});
  frame({-1, -1});
  const Rect left = leaf_rect(1);
  for (int tab : {1, 2, 3, 4, 6, 7}) {
    EXPECT_GE(viewer.headers[tab].min.x, left.min.x - 0.5f) << viewer.titles[tab];
    EXPECT_LE(viewer.headers[tab].max.x, left.max.x + 0.5f) << viewer.titles[tab];
  }
  EXPECT_EQ(viewer.headers[1].min.x, left.min.x) << "the first header starts the row";
  EXPECT_TRUE(qh_test::drawn_text_start("Stats")) << "a short title stays whole";
  EXPECT_TRUE(qh_test::drawn_text_start("Repl")) << "a long one keeps its start";
  EXPECT_FALSE(qh_test::drawn_text_start("Replay Inspector")) << "and is shortened";
  EXPECT_LT(viewer.headers[1].max.x - viewer.headers[1].min.x, ImGui::CalcTextSize("Replay Inspector").x);
}

TEST_F(DockWidget, AddButtonsNameTheirArea) {
  options.show_add_buttons = true;
  ASSERT_TRUE(split_leaf(layout, LeafPath{SurfaceIndex{0}, NodeIndex{0}}, SplitSide::Right, TabPath{{0}, {0}, {2}}));
  frame({-1, -1});
  const Rect after_three = viewer.headers[3];
  click({after_three.max.x + 8, centre(after_three).y});
  EXPECT_EQ(viewer.added, (std::vector<LeafPath>{{SurfaceIndex{0}, NodeIndex{2}}}));
  const Rect after_two = viewer.headers[2];
  click({after_two.max.x + 8, centre(after_two).y});
  EXPECT_EQ(viewer.added.back(), (LeafPath{SurfaceIndex{0}, NodeIndex{1}}));
  EXPECT_EQ(viewer.added.size(), 2u);
  EXPECT_FALSE(changed) << "the viewer, not the press, changes the layout";
}

TEST_F(DockWidget, InconsistentLayoutIsNotDrawn) {
  layout.surfaces[0].tree.nodes[0].leaf.active = TabIndex{7};
  const Layout before = layout;
  const DockResult result = frame({-1, -1});
  EXPECT_FALSE(result.layout_changed);
  EXPECT_TRUE(viewer.events.empty());
  EXPECT_EQ(layout, before);
}

}  // namespace
