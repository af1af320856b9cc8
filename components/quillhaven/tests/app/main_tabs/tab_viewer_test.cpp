/*
 * Checks how the main tabs present themselves and how they are reached: titles, closing, header
 * colours, separators, bodies, context menus, and finding or opening a tab in the dock layout. The
 * fixture tests change the shared state, run the viewer inside ImGui frames and then look at the
 * state, the recorded calls or the number of vertices drawn. The separator and focus tests need no
 * frame, since they call free functions on plain rectangles and layouts.
 */
#include "quillhaven/app/main_tabs/tab_viewer.hpp"
#include "main_tabs_support.hpp"
#include "quillhaven/state/palette/palette.hpp"
#include "quillhaven_config/query/parse.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

namespace {

using namespace quillhaven;
using namespace quillhaven::app::main_tabs;
using namespace quillhaven::state::tabs;
using Kind = AppTabKind;

state::dock::Rect rect(float left, float top, float right, float bottom) { return {{left, top}, {right, bottom}}; }

// Packs a colour with red in the lowest byte and full alpha in the highest, so rgb(242, 114, 124)
// is 0xFF7C72F2.
std::uint32_t rgb(int r, int g, int b) { return static_cast<std::uint32_t>(r | g << 8 | b << 16 | 0xFF << 24); }

// GoogleTest builds a new fixture object for each test, so state, viewer and tabs set up in one
// test do not reach the next.
class MainTabsTest : public testing::Test, public qh_test::MainTabsFixture {};

TEST_F(MainTabsTest, TitlesAreTheGlyphABlankAndTheTranslatedText) {
  // Folders above the last are cut to their first letter and a trailing slash is ignored, so this
  // path becomes /h/u/r/ranked. The Windows path below keeps its drive and backslashes.
  state->workspaces[state::task::WorkspaceId(4)] =
      state::replay_workspace::ReplayWorkspace::on_directory("/home/u/replays/ranked/");
  state->workspaces[state::task::WorkspaceId(5)] = {};  // no folder yet
  state->workspaces[state::task::WorkspaceId(6)] =
      state::replay_workspace::ReplayWorkspace::on_directory("D:\\Games\\Replays\\old");
  // Id 0 has a fixed title of its own, while other ids are looked up in the workspaces. An id
  // without an entry (9) and an entry without a folder (5) both fall back to the same text.
  const struct {
    AppTab tab;
    std::string title;
  } cases[] = {
      {AppTab::of(Kind::Unpacker), "\uE00C Resource Unpacker"},
      {AppTab::replay_parser(0), "\uE30C Replay Inspector"},
      {AppTab::replay_parser(4), "\uE256 /h/u/r/ranked"},
      {AppTab::replay_parser(5), "\uE256 Replay Directory"},
      {AppTab::replay_parser(6), "\uE256 D:\\G\\R\\old"},
      {AppTab::replay_parser(9), "\uE256 Replay Directory"},  // its workspace was removed
      {AppTab::of(Kind::Settings), "\uE87C Settings"},
      {AppTab::of(Kind::PlayerTracker), "\uE83E Player Tracker"},
      {AppTab::of(Kind::ModManager), "\uE5D4 Mod Manager"},
      {AppTab::of(Kind::ArmorViewer), "\uE40A Armor Viewer"},
      {AppTab::of(Kind::Stats), "\uE150 Stats"},
      {AppTab::of(Kind::Search), "\uE30C Search"},
  };
  for (auto c : cases) EXPECT_EQ(viewer.title(c.tab), c.title);
}

TEST_F(MainTabsTest, OnlyWorkspaceReplayTabsAndSearchClose) {
  // No workspace 3 is added here: a replay tab may close because its id is not 0, whether or not
  // its workspace is known.
  EXPECT_TRUE(viewer.closeable(AppTab::replay_parser(3)));
  EXPECT_TRUE(viewer.closeable(AppTab::of(Kind::Search)));
  EXPECT_FALSE(viewer.closeable(AppTab::replay_parser(0)));
  for (auto kind :
       {Kind::Unpacker, Kind::Settings, Kind::PlayerTracker, Kind::ModManager, Kind::ArmorViewer, Kind::Stats}) {
    EXPECT_FALSE(viewer.closeable(AppTab::of(kind))) << static_cast<int>(kind);
  }
}

TEST(TabSeparators, LineBetweenNeighboursOfOneRowWithASmallGap) {
  const std::vector<state::dock::Rect> pair{rect(0, 0, 100, 24), rect(112, 0, 200, 24)};
  // The line stands in the middle of the gap, (100 + 112) / 2 = 106, and runs from 7 to 17: 10
  // high, centred on the 24-high headers.
  EXPECT_EQ(tab_separators(pair, {}, false), (std::vector<TabSeparator>{{106, 7, 17, 1.0F, rgb(82, 79, 74)}}));
  // The flag picks the second colour; with the same rectangles there is still a line to read at
  // index 0.
  EXPECT_EQ(tab_separators(pair, {}, true).at(0).rgba, rgb(154, 151, 141));

  // The first header ends at x = 100, so a gap of 0 still gets a line while -1 does not, and the
  // upper limit lies between the 12 accepted above and 12.5. Tops that differ by 0.5 count as one
  // row, by 0.75 as two.
  const struct {
    state::dock::Rect second;
    bool line;
  } cases[] = {
      {rect(112.5F, 0, 200, 24), false},                                            // gap 12.5
      {rect(100, 0, 200, 24), true},                                                // touching
      {rect(99, 0, 200, 24), false},                                                // overlapping
      {rect(105, 0.5F, 200, 24.5F), true}, {rect(105, 0.75F, 200, 24.75F), false},  // another row
  };
  for (const auto& c : cases) {
    const std::vector<state::dock::Rect> rects{rect(0, 0, 100, 24), c.second};
    EXPECT_EQ(tab_separators(rects, {}, false).size(), c.line ? 1u : 0u) << c.second.min.x << "," << c.second.min.y;
  }
  // A single header has no neighbour, so there is no pair to separate.
  EXPECT_TRUE(tab_separators(std::vector{rect(0, 0, 100, 24)}, {}, false).empty());
}

TEST(TabSeparators, NoLineTouchesAnExcludedHeader) {
  // Four headers with gaps of 4 make three pairs, with possible lines at 102, 202 and 302.
  const std::vector<state::dock::Rect> rects{rect(0, 0, 100, 24), rect(104, 0, 200, 24), rect(204, 0, 300, 24),
                                             rect(304, 0, 400, 24)};
  // Excluding the second header removes both pairs it belongs to, which leaves the line between
  // the last two at (300 + 304) / 2 = 302.
  const std::vector<state::dock::Rect> active{rects[1]};
  const auto lines = tab_separators(rects, active, false);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].x, 302);
  // The fourth header belongs to the last remaining pair, so excluding it as well leaves no line.
  const std::vector<state::dock::Rect> active_and_settings{rects[1], rects[3]};
  EXPECT_TRUE(tab_separators(rects, active_and_settings, false).empty());
}

TEST_F(MainTabsTest, SettingsHeaderTurnsRedWhileTheSettingsNeedAttention) {
  // A count of 0 means that the header keeps the normal colours.
  EXPECT_EQ(viewer.header_style(AppTab::of(Kind::Settings)).count, 0);
  state->settings_need_attention = true;
  const auto style = viewer.header_style(AppTab::of(Kind::Settings));
  // This has to stop the test on failure, because the next lines read the first colour entry.
  ASSERT_GT(style.count, 0);
  EXPECT_EQ(style.colours[0].slot, ImGuiCol_Text);
  EXPECT_EQ(style.colours[0].rgba, rgb(242, 114, 124)) << "the default style is dark";
  // Passing true selects a darker red than the one the viewer has just returned.
  EXPECT_EQ(settings_attention_style(true).colours[0].rgba, rgb(168, 31, 42));
  // The flag is still set here, so this shows that it recolours the Settings header and leaves
  // Search alone.
  EXPECT_EQ(viewer.header_style(AppTab::of(Kind::Search)).count, 0);
}

// The vertices the tab body added to the window's draw list, with a body that draws nothing itself.
int decoration_vertices(qh_test::MainTabsFixture& f, AppTab tab) {
  // Both bodies are replaced by empty ones, so the vertices counted below can come only from the
  // decoration. They stay replaced in the fixture after the call.
  f.tabs.bodies.search_results = [](AppTabViewer&) {};
  f.tabs.bodies.replay_workspace = [](AppTabViewer&, state::task::WorkspaceId) {};
  int added = 0;
  f.frame([&] {
    // Both sizes are read inside the same frame, because ImGui rebuilds the window's draw list for
    // every frame and the window itself may already have added vertices.
    const int before = ImGui::GetWindowDrawList()->VtxBuffer.Size;
    f.viewer.ui(tab);
    added = ImGui::GetWindowDrawList()->VtxBuffer.Size - before;
  });
  return added;
}

TEST_F(MainTabsTest, TabBarIsDecoratedOnlyWhenTheTabsHeaderWasDrawn) {
  EXPECT_EQ(decoration_vertices(*this, AppTab::of(Kind::Search)), 0) << "first frame: no headers yet";
  // The three headers lie in one row with gaps of 4, small enough for separators. They are
  // recorded once and serve the three measurements that follow.
  viewer.header_drawn(AppTab::replay_parser(0), rect(0, 0, 100, 24));
  viewer.header_drawn(AppTab::of(Kind::Search), rect(104, 0, 200, 24));
  viewer.header_drawn(AppTab::of(Kind::Stats), rect(204, 0, 300, 24));
  ASSERT_EQ(state->tab_header_rects.size(), 3u);
  // Search is the middle header, so both pairs touch the active tab and no separator is added to
  // this count.
  const int search = decoration_vertices(*this, AppTab::of(Kind::Search));
  EXPECT_GT(search, 0) << "the accent strip";
  // Replay workspace 2's tab matches no header: the kind alone is not enough for replay tabs.
  EXPECT_EQ(decoration_vertices(*this, AppTab::replay_parser(2)), 0);
  // As the first tab the replay tab leaves one pair (Search, Stats) with a separator, like Search leaves none.
  EXPECT_GT(decoration_vertices(*this, AppTab::replay_parser(0)), search);
}

// The cache usage lives only while Settings is the tab being drawn: drawing another tab must clear
// it, so that the next visit computes it again.
TEST_F(MainTabsTest, BodiesGoToTheirOwnersAndOnlySettingsKeepsItsCache) {
  std::vector<std::string> calls;
  tabs.bodies.replay_workspace = [&](AppTabViewer&, state::task::WorkspaceId id) {
    calls.push_back("workspace " + std::to_string(id.value()));
  };
  tabs.bodies.armor_viewer = [&](AppTabViewer&, AppTab&) { calls.push_back("armor"); };
  tabs.bodies.search_results = [&](AppTabViewer&) { calls.push_back("search"); };
  tabs.bodies.settings_root = [&](AppTabViewer& v) {
    calls.push_back("settings");
    // Fills the value as a settings body would, which gives the tabs drawn afterwards something to
    // clear.
    v.state.cache_usage = std::pair<std::uint64_t, std::uint64_t>{3, 4};
  };
  // Settings comes twice, each time followed by another tab, so the clearing is seen after both
  // fills. Replay tab 7 has no workspace in the state, yet its body is called with the id.
  for (AppTab tab : {AppTab::of(Kind::Settings), AppTab::replay_parser(7), AppTab::of(Kind::ArmorViewer),
                     AppTab::of(Kind::Settings), AppTab::of(Kind::Search)}) {
    frame([&] { viewer.ui(tab); });
    if (tab.kind == Kind::Settings) {
      EXPECT_TRUE(state->cache_usage.has_value());
    } else {
      EXPECT_FALSE(state->cache_usage.has_value()) << calls.back();
    }
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"settings", "workspace 7", "armor", "settings", "search"}));
}

TEST_F(MainTabsTest, BodiesWithoutTheirFeatureSayItIsNotAvailable) {
  // This test installs no bodies; drawing these kinds must still get through a whole frame.
  for (auto kind : {Kind::Settings, Kind::ArmorViewer, Kind::Search, Kind::ReplayParser}) {
    frame([&] {
      AppTab tab = AppTab::of(kind);
      viewer.ui(tab);
    });
  }
  // Nothing to crash on, and the stand-in's text is a translated sentence.
  EXPECT_EQ(quillhaven_i18n::text("ui.messages.feature_unavailable"),
            "This feature is not available in this build yet.");
}

// Draws the context menu of `tab` in a plain window and clicks its button.
void click_search_these_replays(qh_test::MainTabsFixture& f, AppTab tab) {
  // Works in two passes: the first frame only measures where the button is, the second run draws
  // the same menu again and clicks there.
  ImVec2 centre{};
  f.frame([&] {
    f.viewer.context_menu(tab);
    // ImGui reports the rectangle of the item submitted last, so the button has to be the last
    // thing the context menu draws.
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    centre = ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
  });
  // The measured centre is right only if the menu is laid out in the same place as in the first
  // pass.
  f.gui.click(f.in_window([&] { f.viewer.context_menu(tab); }), centre);
}

namespace q = quillhaven_config::query;

// The query a click is expected to produce: the group equals the id of one index source.
q::QueryExpr group_is(std::int64_t source) {
  return q::QueryExpr::Compare{q::MatchField::Group, q::QueryOp::Is, q::GroupValue{source}};
}

TEST_F(MainTabsTest, SearchTheseReplaysNeedsAnIndexSource) {
  // The Search tab reads the pending query back with the query parser.
  const auto pending_query = [&]() -> q::QueryExpr {
    // Parses the request as it stands at the moment of the call. A missing request is read as
    // empty text, and text that does not parse gives a default expression instead of a read from
    // an empty result.
    auto parsed = q::parse_query(state->pending_search_request.value_or(""), krev_core::Instant{});
    return parsed ? *parsed : q::QueryExpr{};
  };
  click_search_these_replays(*this, AppTab::replay_parser(0));
  EXPECT_FALSE(state->pending_search_request) << "the live folder has no index source yet";
  EXPECT_FALSE(state->focus_search_tab);

  click_search_these_replays(*this, AppTab::replay_parser(8));  // a removed workspace
  EXPECT_FALSE(state->pending_search_request);

  // The replay tab with id 0 takes its source from this cache, while other replay tabs take it
  // from the listing source of their workspace.
  state->live_source_cache = state::task::SourceId{7};
  click_search_these_replays(*this, AppTab::replay_parser(0));
  EXPECT_EQ(pending_query(), group_is(7));
  EXPECT_TRUE(state->focus_search_tab);

  auto workspace = state::replay_workspace::ReplayWorkspace::on_directory("/replays/old");
  workspace.listing_source = state::task::SourceId{12};
  state->workspaces[state::task::WorkspaceId(3)] = std::move(workspace);
  click_search_these_replays(*this, AppTab::replay_parser(3));
  EXPECT_EQ(pending_query(), group_is(12)) << "the earlier query is replaced";
}

TEST_F(MainTabsTest, OnlyReplayTabsHaveAContextMenu) {
  // Measured by vertices again: a tab without a menu must add nothing to the draw list.
  for (auto kind : {Kind::Settings, Kind::Search, Kind::Stats}) {
    int added = 0;
    frame([&] {
      const int before = ImGui::GetWindowDrawList()->VtxBuffer.Size;
      AppTab tab = AppTab::of(kind);
      viewer.context_menu(tab);
      added = ImGui::GetWindowDrawList()->VtxBuffer.Size - before;
    });
    EXPECT_EQ(added, 0);
  }
}

// Builds a main surface split in two: node 0 is the split, node 1 the left area with the replay
// tab and Settings, node 2 the right area with Stats. The right area has the focus.
MainDock two_areas() {
  MainDock layout = state::dock::new_layout(std::vector{AppTab::replay_parser(0), AppTab::of(Kind::Settings)});
  auto& nodes = layout.surfaces[0].tree.nodes;
  // Copied out first, because the node list is replaced below and the split takes over position 0.
  state::dock::Node<AppTab> left = nodes[0];
  state::dock::Node<AppTab> right;
  right.kind = state::dock::Node<AppTab>::Kind::Leaf;
  right.leaf.tabs = {AppTab::of(Kind::Stats)};
  state::dock::Node<AppTab> split;
  split.kind = state::dock::Node<AppTab>::Kind::Horizontal;
  nodes = {split, left, right};
  layout.surfaces[0].tree.focused_node = state::dock::NodeIndex{2};
  layout.focused_surface = state::dock::SurfaceIndex{0};
  return layout;
}

TEST(FocusOrOpenTab, OpensOnlyReplaySearchAndModManagerTabsInTheFocusedArea) {
  MainDock layout = two_areas();
  focus_or_open_tab(layout, AppTab::replay_parser(5));
  // This reference is used again after later calls, which works only while opening a tab adds to
  // this leaf and does not reallocate the node list.
  const auto& right = layout.surfaces[0].tree.nodes[2].leaf;
  ASSERT_EQ(right.tabs.size(), 2u);
  EXPECT_EQ(right.tabs[1], AppTab::replay_parser(5));
  // The new tab goes to the end, at index 1 behind Stats, and becomes the active one.
  EXPECT_EQ(right.active.value, 1u);

  focus_or_open_tab(layout, AppTab::of(Kind::Search));
  EXPECT_EQ(right.tabs.size(), 3u);

  // Not open by default and reached from nowhere else, the mod manager opens too.
  focus_or_open_tab(layout, AppTab::of(Kind::ModManager));
  ASSERT_EQ(right.tabs.size(), 4u);
  EXPECT_EQ(right.tabs[3], AppTab::of(Kind::ModManager));
  EXPECT_EQ(right.active.value, 3u);
  focus_or_open_tab(layout, AppTab::of(Kind::ModManager));
  EXPECT_EQ(right.tabs.size(), 4u) << "found, so not opened again";

  // A full copy, so the comparison also catches a changed active tab or a moved focus.
  const MainDock before = layout;
  focus_or_open_tab(layout, AppTab::of(Kind::ArmorViewer));
  EXPECT_EQ(layout, before) << "a closed tab of another kind stays closed";

  // Settings is already open in the left area at index 1, so it is brought to the front there.
  focus_or_open_tab(layout, AppTab::of(Kind::Settings));
  EXPECT_EQ(layout.surfaces[0].tree.nodes[1].leaf.active.value, 1u);
  EXPECT_EQ(layout.surfaces[0].tree.focused_node, state::dock::NodeIndex{2}) << "the focused area stays";
}

// Search would be opened in the main surface if it were not found, so this shows that the lookup
// also covers the other surfaces before anything is added.
TEST(FocusOrOpenTab, ATabInAFloatingWindowComesToTheFrontThere) {
  MainDock layout = two_areas();
  state::dock::Surface<AppTab> window;
  window.kind = state::dock::Surface<AppTab>::Kind::Window;
  window.tree =
      state::dock::new_layout(std::vector{AppTab::of(Kind::ArmorViewer), AppTab::of(Kind::Search)}).surfaces[0].tree;
  layout.surfaces.push_back(window);
  focus_or_open_tab(layout, AppTab::of(Kind::Search));
  EXPECT_EQ(layout.surfaces[1].tree.nodes[0].leaf.active.value, 1u);
  EXPECT_EQ(layout.surfaces[0].tree.nodes[2].leaf.tabs.size(), 1u) << "found, so not opened again";
}

TEST_F(MainTabsTest, FocusSearchRequestOpensSearchOnce) {
  MainDock layout = two_areas();
  // Without a request the layout must come out equal to a freshly built one.
  apply_focus_search_request(*state, layout);
  EXPECT_EQ(layout, two_areas()) << "no request";
  state->focus_search_tab = true;
  apply_focus_search_request(*state, layout);
  // The flag is cleared as the request is carried out; left set, it would pull Search to the front
  // on every later call.
  EXPECT_FALSE(state->focus_search_tab);
  const auto& right = layout.surfaces[0].tree.nodes[2].leaf;
  ASSERT_EQ(right.tabs.size(), 2u);
  EXPECT_EQ(right.tabs[1], AppTab::of(Kind::Search));
  EXPECT_EQ(right.active.value, 1u);
}

TEST(FocusOrOpenTab, PaletteGoToNamesTheMainTabs) {
  using P = state::palette::AppTab;
  // The palette names replay tabs without an id, and the one it means is id 0.
  EXPECT_EQ(main_tab_for(P::ReplayParser), AppTab::replay_parser(0));
  EXPECT_EQ(main_tab_for(P::PlayerTracker), AppTab::of(Kind::PlayerTracker));
  EXPECT_EQ(main_tab_for(P::ArmorViewer), AppTab::of(Kind::ArmorViewer));
  EXPECT_EQ(main_tab_for(P::Stats), AppTab::of(Kind::Stats));
  EXPECT_EQ(main_tab_for(P::Settings), AppTab::of(Kind::Settings));
}

}  // namespace
