/*
 * Drives the replay listing through a headless ImGui context with mouse positions and buttons set
 * by hand, and checks what it reports through its ports, what it caches and what it remembers
 * between frames. A test builds a state with listing_state, runs one or more frames over it and
 * then reads the Recorder, the workspace caches or UiMemory. The width tests measure inside a
 * frame as well, while the last three tests call the counting, header text and summary functions
 * without drawing. Frame order matters throughout, since a click or a menu takes several frames to
 * come about.
 */
#include "../../../support/headless_imgui.hpp"
#include "listing_fixture.hpp"

#include "quillhaven/state/ui_memory/ui_memory.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::ui::inspector::listing;
using namespace quillhaven::state::listing;
using Grouping = quillhaven_config::settings::ReplayGrouping;

// Keeps each port call in order. The callbacks hold a pointer to the recorder, so it must outlive
// the ports made from it.
struct Recorder {
  std::vector<std::optional<ReplayKey>> requests;
  std::vector<ReplayKey> single_menus;
  std::vector<std::vector<ReplayKey>> group_menus;
  ListingViewPorts ports() {
    ListingViewPorts p;
    // Empty requests are recorded too, so requests.back() tells what the latest drawn frame asked
    // for, and the size tells how often the port ran.
    p.after_rows = [this](state::task::WorkspaceId, std::optional<ReplayKey> request) { requests.push_back(request); };
    p.replay_context_menu = [this](const ReplayKey& key, const std::string&, state::task::WorkspaceId) {
      single_menus.push_back(key);
    };
    p.replay_selection_context_menu = [this](const std::vector<ReplayKey>& keys, state::task::WorkspaceId) {
      group_menus.push_back(keys);
    };
    return p;
  }
};

class ListingView : public ::testing::Test {
 protected:
  void SetUp() override { quillhaven_i18n::set_current_locale("en"); }

  // One frame of the listing in a panel at the top left, 400 by 600 points.
  void frame(state::tab_state::TabState& state, const ListingViewPorts& ports, ImVec2 mouse, bool down = false,
             bool right = false, state::task::WorkspaceId id = state::task::WorkspaceId{0}) {
    // The input is set before the frame starts, because ImGui works out presses and releases by
    // comparing the button state with that of the frame before.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    io.MouseDown[1] = right;
    gui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(400, 600));
      ImGui::Begin("listing", nullptr, ImGuiWindowFlags_NoDecoration);
      replay_listing_view(state, memory, id, ports);
      ImGui::End();
    });
    io.MouseDown[1] = false;
  }

  // A click is a frame with the button down and one with it up.
  void click(state::tab_state::TabState& state, const ListingViewPorts& ports, ImVec2 at, bool right = false) {
    // Presses exactly one of the two buttons; the frame after it releases both through the default
    // arguments.
    frame(state, ports, at, !right, right);
    frame(state, ports, at);
  }

  // The display is larger than the 400 by 600 panel, so a point such as (1000, 700) is on screen
  // but beside the listing. Both members live for one test, which lets window, popup and tree
  // state carry over from frame to frame.
  qh_test::HeadlessImGui gui{1280, 800};
  state::ui_memory::UiMemory memory;
};

// Thirty made-up entries make the list longer than the panel, which the cache check at the end
// depends on. The test goes through a single click, a double click and a right click on the same
// row.
TEST_F(ListingView, FlatRowsOpenOnDoubleClickOnlyAndOfferTheReplayMenu) {
  auto state = qh_test::listing_state(Grouping::None, 30);
  Recorder recorder;
  const auto ports = recorder.ports();
  // Reads the entries through the listing's own cache, so element 0 is the replay expected in the
  // top row. The map's own iteration order would not tell that.
  const auto entries = *state->replay_workspace.listing_cache.entries(
      {&state->replay_workspace.listing, state->replay_workspace.listing_generation, nullptr, 0});
  const ImVec2 first_row(100, 20);
  // Draws once with the pointer outside, because ImGui finds the hovered window from the windows
  // of the previous frame.
  frame(*state, ports, ImVec2(-100, -100));
  click(*state, ports, first_row);
  ASSERT_FALSE(recorder.requests.empty());
  EXPECT_FALSE(recorder.requests.back()) << "a single click opens nothing";
  // This press follows the click above at the same spot, so ImGui counts it as a double click
  // while the button is still down.
  frame(*state, ports, first_row, true);
  EXPECT_EQ(recorder.requests.back(), (ReplayKey{(*entries)[0].path, 0}))
      << "the second click completes a double click";
  frame(*state, ports, first_row);
  EXPECT_FALSE(recorder.requests.back()) << "the request lives for one frame";

  for (int i = 0; i < 40; ++i) frame(*state, ports, ImVec2(-100, -100));  // past the double-click time
  click(*state, ports, first_row, true);
  // One more frame after the release gives the opened popup a chance to draw its content, which is
  // when the menu port is called.
  frame(*state, ports, first_row);
  ASSERT_FALSE(recorder.single_menus.empty());
  EXPECT_EQ(recorder.single_menus.back().first, (*entries)[0].path);

  // Only the visible rows were built, and they stay cached.
  std::lock_guard lock(state->replay_workspace.listing_text_cache->mutex);
  EXPECT_GT(state->replay_workspace.listing_text_cache->size(), 5U);
  EXPECT_LT(state->replay_workspace.listing_text_cache->size(), entries->size());
}

// The made-up entries share the date 01.01.2026 and so fall into one date group; with the samples
// there must be at least two groups.
TEST_F(ListingView, DateGroupsOfferTheirReplaysAndKeepTheirOpenState) {
  auto state = qh_test::listing_state(Grouping::Date, 3);
  Recorder recorder;
  const auto ports = recorder.ports();
  frame(*state, ports, ImVec2(-100, -100));
  const auto inputs = ListingInputs{&state->replay_workspace.listing, state->replay_workspace.listing_generation,
                                    &state->replay_workspace.row_summaries, 0};
  auto& cache = state->replay_workspace.listing_cache;
  // The false asks for groups by date; the width test further down passes true to
  // build_grouped_tree for groups by ship.
  const auto tree = cache.grouped_tree(inputs, 0, false, nullptr, 0, std::nullopt);
  ASSERT_TRUE(tree);
  ASSERT_GE((*tree)->groups.size(), 2U);
  // A reference into the tree, so tree has to stay in scope until the last check on first.
  const auto& first = (*tree)->groups[0];
  const auto entries = *cache.entries(inputs);

  // The first group's header is the first line of the panel.
  const ImVec2 header(60, ImGui::GetStyle().WindowPadding.y + 4);
  click(*state, ports, header, true);
  frame(*state, ports, header);
  ASSERT_FALSE(recorder.group_menus.empty());
  std::vector<ReplayKey> expected;
  // Group members are indices into entries, not keys. The comparison covers their order too, so
  // the menu must get the replays in the order of the group.
  for (const auto m : first.members) expected.emplace_back(entries->at(m).path, entries->at(m).origin);
  EXPECT_EQ(recorder.group_menus.back(), expected);

  // A click beside the panel closes the menu; a click on the header collapses the group.
  click(*state, ports, ImVec2(1000, 700));
  click(*state, ports, header);
  const auto tree_state =
      memory.get<state::ui_memory::TreeViewState>(state::ui_memory::gui_id(0, std::string_view("replay_date_tree")));
  ASSERT_TRUE(tree_state);
  // The open flag is looked up only after contains, since at would throw for a node whose state
  // was never stored.
  ASSERT_TRUE(tree_state->open.contains(first.node_id));
  EXPECT_FALSE(tree_state->open.at(first.node_id));
}

TEST_F(ListingView, MissingWorkspaceDrawsNothingAndUnreadFolderStillRunsTheActions) {
  auto state = qh_test::listing_state(Grouping::None);
  Recorder recorder;
  // No workspace has the id 42, so the view must return before it reaches after_rows; not even an
  // empty request is recorded.
  frame(*state, recorder.ports(), ImVec2(0, 0), false, false, state::task::WorkspaceId{42});
  EXPECT_TRUE(recorder.requests.empty());

  // Takes the listing back to the unread state. The generation moves with it so that cached
  // entries of the old listing are not taken for current ones.
  state->replay_workspace.listing.reset();
  ++state->replay_workspace.listing_generation;
  frame(*state, recorder.ports(), ImVec2(0, 0));
  // after_rows runs once although there are no rows, so requests stored by a menu are still
  // handled while the folder is unread.
  EXPECT_EQ(recorder.requests.size(), 1U);
}

TEST_F(ListingView, ListingWithoutItsDatabaseSaysWhyItStaysEmpty) {
  const std::string why = "No replays can be listed: the database could not be opened.";
  auto state = qh_test::listing_state(Grouping::None);
  state->replay_workspace.listing.reset();
  ++state->replay_workspace.listing_generation;
  Recorder recorder;
  bool unavailable = false;
  ListingViewPorts ports = recorder.ports();
  // Captures the flag by reference, so the same ports answer differently once the test sets it to
  // true.
  ports.database_unavailable = [&] { return unavailable; };
  const auto drawn = [&] {
    std::string text;
    gui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(400, 600));
      ImGui::Begin("listing", nullptr, ImGuiWindowFlags_NoDecoration);
      ImGui::LogToBuffer();
      replay_listing_view(*state, memory, state::task::WorkspaceId{0}, ports);
      // The text is copied before LogFinish, which clears the log buffer. GImGui gives access to
      // that buffer and is the reason for the internal header.
      text = GImGui->LogBuffer.c_str();
      ImGui::LogFinish();
      ImGui::End();
    });
    return text;
  };
  // An unread listing alone must not show the message; it appears only when the port reports the
  // database as unavailable.
  EXPECT_EQ(drawn().find(why), std::string::npos);
  unavailable = true;
  EXPECT_NE(drawn().find(why), std::string::npos);
}

TEST_F(ListingView, PreviewPopupShowsStatusUnderThePictureAndAsksForRepaints) {
  std::vector<float> pictures;
  std::optional<std::chrono::nanoseconds> repaint;
  gui.frame([&] {
    ImGui::Begin("tip");
    repaint = replay_preview_popup(PreviewState{PreviewState::Building{}}, "caption", [&](float size) {
      pictures.push_back(size);
      ImGui::Dummy(ImVec2(size, size));
    });
    EXPECT_GE(ImGui::GetItemRectSize().y, 0.0F);
    ImGui::End();
  });
  // While the preview is being built the picture is still drawn, once and at size 384, and the
  // popup asks to be drawn again in 100 ms. A ready preview asks for no repaint, and an empty
  // picture callback is accepted.
  EXPECT_EQ(pictures, std::vector<float>{384.0F});
  EXPECT_EQ(repaint, std::chrono::milliseconds(100));
  gui.frame([&] {
    ImGui::Begin("tip");
    repaint = replay_preview_popup(PreviewState{PreviewState::Ready{0}}, "caption", nullptr);
    ImGui::End();
  });
  EXPECT_FALSE(repaint);
}

TEST_F(ListingView, RowWidthKeepsTheWidestAndMeasuresTheMapAloneByShip) {
  auto state = qh_test::listing_state(Grouping::Date);
  const auto& workspace = state->replay_workspace;
  const auto build = state->krev_data->loaded_builds().front();
  const auto& provider = *build->data.game_metadata;
  // A long map name makes the title the wider line in both groupings.
  auto long_map = std::make_shared<state::task::ListingEntry>();
  long_map->header.map_name = "spaces/" + std::string(80, 'm');
  long_map->header.date_time = "05.04.2026 20:15:30";
  const ListingEntry entry{"/r/long.krevreplay", 0, long_map};
  // Text can only be measured with a current font, so the widths are taken inside a frame.
  gui.frame([&] {
    const float by_date = listing_row_width(workspace, provider, {}, vm::ReplayGrouping::Date, std::nullopt, 0, entry);
    const float by_ship = listing_row_width(workspace, provider, {}, vm::ReplayGrouping::Ship, std::nullopt, 0, entry);
    // The header names no ship, so the title by date starts with "Spectator - " and the one by
    // ship does not. The two widths differ by just that text, with half a point left for rounding.
    EXPECT_NEAR(by_date - by_ship, ImGui::CalcTextSize("Spectator - ").x, 0.5F) << "by ship the ship is left out";
    // The sixth argument is the widest row so far: 5000 is more than this row needs and comes back
    // unchanged.
    EXPECT_EQ(listing_row_width(workspace, provider, {}, vm::ReplayGrouping::Date, std::nullopt, 5000, entry), 5000);
  });
}

// Grouped by ship the rows name only their maps, so the group headers set the width the panel needs.
TEST_F(ListingView, GroupedWidthHoldsEveryGroupHeaderBesideItsArrow) {
  auto state = qh_test::listing_state(Grouping::Ship);
  const auto& workspace = state->replay_workspace;
  ASSERT_TRUE(workspace.listing && !workspace.listing->empty());
  const auto build = state->krev_data->loaded_builds().front();
  const auto& provider = *build->data.game_metadata;
  gui.frame([&] {
    EXPECT_EQ(grouped_listing_width(workspace, provider, std::nullopt, 50), 50) << "not grouped: the rows";
    const float width = grouped_listing_width(workspace, provider, vm::ReplayGrouping::Ship, 0);
    const auto entries = collect_listing_entries(*workspace.listing);
    // Builds the same grouping a second time to get the labels that the measured width has to
    // hold. Grouping by ship takes the provider as well.
    const auto tree =
        build_grouped_tree(0, true, std::make_shared<const std::vector<ListingEntry>>(entries), &provider);
    const auto headers = build_group_headers(tree.groups, entries, workspace.row_summaries);
    ASSERT_FALSE(headers.labels.empty());
    for (const auto& label : headers.labels) {
      EXPECT_GE(width, ImGui::GetTreeNodeToLabelSpacing() + ImGui::CalcTextSize(label.c_str()).x) << label;
    }
    // By date the rows may be the widest part: a row width of 500 needs at least one indent step
    // on top.
    EXPECT_GE(grouped_listing_width(workspace, provider, vm::ReplayGrouping::Date, 500),
              500 + ImGui::GetStyle().IndentSpacing)
        << "rows sit indented under their group";
  });
}

TEST(GroupCorrections, StartFromCachedCountsAndMoveOneOutcome) {
  GroupHeaders headers{{{7, 3}, {0, 0}}, {"a", "b"}};
  CorrectedCounts counts;
  // Group 0 starts from its cached 7 wins and 3 losses; a loss that becomes a win gives 8 and 2.
  correct_group_counts(counts, 0, headers, RowOutcome::Loss, RowOutcome::Win);
  EXPECT_EQ(counts.at(0), (WinLoss{8, 2}));
  // Taking a win from 0 stays at 0, and a draw adds to neither number.
  correct_group_counts(counts, 1, headers, RowOutcome::Win, RowOutcome::Draw);
  EXPECT_EQ(counts.at(1), (WinLoss{0, 0})) << "never below zero";
  // Without an old outcome nothing is subtracted. The loss is added to the corrected 8 and 2, not
  // to the cached 7 and 3, which gives 8 and 3.
  correct_group_counts(counts, 0, headers, std::nullopt, RowOutcome::Loss);
  EXPECT_EQ(counts.at(0), (WinLoss{8, 3}));
  // With no wins or losses the header leaves out the rate, which would otherwise divide by zero.
  EXPECT_EQ(group_header_text("d", 2, counts.at(1)), "d (2)");
}

// The number in brackets is the replay count passed in, not wins plus losses. The rate is wins
// over both: 3 of 4 gives 75%, 0 of 1 gives 0%.
TEST(GroupHeaders, CountWinsAndLossesInTheInterfaceLanguage) {
  struct Case {
    const char* locale;
    WinLoss counts;
    const char* text;
  };
  const Case cases[] = {
      {"en", {0, 1}, "d (1) - 0W/1L (0%)"},
      {"de", {0, 1}, "d (1) - 0S/1N (0%)"},
      {"ko", {3, 1}, "d (1) - 3승 1패 (75%)"},
  };
  for (const Case& c : cases) {
    quillhaven_i18n::set_current_locale(c.locale);
    EXPECT_EQ(group_header_text("d", 1, c.counts), c.text) << c.locale;
  }
  // The locale is shared by the whole process, so it is set back for the tests that run later.
  quillhaven_i18n::set_current_locale("en");
}

TEST(RowSummaries, ReplaceTheMapAndMoveTheGeneration) {
  state::replay_workspace::ReplayWorkspace workspace;
  auto row = std::make_shared<state::listing::ReplayRowSummary>();
  // The doubled slash must not make a second key: the row is found under /r/a.krevreplay below.
  // The null row passed beside it is skipped.
  row->replay_path = "/r//a.krevreplay";
  apply_row_summaries(workspace, {row, nullptr});
  EXPECT_EQ(workspace.summaries_generation, 1U);
  EXPECT_TRUE(workspace.summaries_loaded);
  EXPECT_TRUE(workspace.row_summaries.contains("/r/a.krevreplay"));
}

}  // namespace
