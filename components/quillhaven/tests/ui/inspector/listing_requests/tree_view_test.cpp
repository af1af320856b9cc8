// The grouped replay tree as the user drives it: a large listing starts closed, selecting a group selects
// its replays, Enter opens the first selected replay, and a row of a selection offers the selection's menu.
#include "../../../support/headless_imgui.hpp"
#include "../listing/listing_fixture.hpp"

#include "quillhaven/state/ui_memory/ui_memory.hpp"
#include "quillhaven/ui/inspector/listing_requests/tree_body.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::state::listing;
using namespace quillhaven::ui::inspector::listing;
using Grouping = quillhaven_config::settings::ReplayGrouping;

class TreeView : public ::testing::Test {
 protected:
  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    ports.after_rows = [this](state::task::WorkspaceId, std::optional<ReplayKey> request) {
      if (request) opened.push_back(*request);
    };
    ports.replay_context_menu = [this](const ReplayKey& key, const std::string&, state::task::WorkspaceId) {
      single_menus.push_back(key);
    };
    ports.replay_selection_context_menu = [this](const std::vector<ReplayKey>& keys, state::task::WorkspaceId) {
      selection_menus.push_back(keys);
    };
  }

  void frame(state::tab_state::TabState& state, ImVec2 mouse, bool left = false, bool right = false,
             qh_test::HeldKeys keys = {}) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = left;
    io.MouseDown[1] = right;
    gui.frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImVec2(400, 600));
          ImGui::Begin("listing", nullptr, ImGuiWindowFlags_NoDecoration);
          replay_listing_view(state, memory, state::task::WorkspaceId{0}, ports);
          ImGui::End();
        },
        keys);
    io.MouseDown[1] = false;
  }
  void click(state::tab_state::TabState& state, ImVec2 at, bool right = false, qh_test::HeldKeys keys = {}) {
    frame(state, at, !right, right, keys);
    frame(state, at, false, false, keys);
  }

  state::ui_memory::TreeViewState tree_state() {
    return memory.get_or_default<state::ui_memory::TreeViewState>(
        state::ui_memory::gui_id(0, std::string_view("replay_date_tree")));
  }
  SharedTree tree(state::tab_state::TabState& state) {
    auto& workspace = state.replay_workspace;
    const ListingInputs inputs{&workspace.listing, workspace.listing_generation, &workspace.row_summaries, 0};
    return *workspace.listing_cache.grouped_tree(inputs, 0, false, nullptr, 0, std::nullopt);
  }

  qh_test::HeadlessImGui gui{1280, 800};
  state::ui_memory::UiMemory memory;
  ListingViewPorts ports;
  std::vector<ReplayKey> opened;
  std::vector<ReplayKey> single_menus;
  std::vector<std::vector<ReplayKey>> selection_menus;
};

TEST_F(TreeView, ALargeListingStartsWithItsGroupsClosedOnce) {
  auto state = qh_test::listing_state(Grouping::Date, 501);
  frame(*state, ImVec2(-100, -100));
  EXPECT_TRUE(state->replay_workspace.default_collapse_applied);
  const auto groups = tree(*state)->groups;
  const auto open = tree_state().open;
  for (const auto& group : groups) EXPECT_FALSE(open.at(group.node_id)) << group.label;

  auto small = qh_test::listing_state(Grouping::Date, 3);
  frame(*small, ImVec2(-100, -100));
  EXPECT_FALSE(small->replay_workspace.default_collapse_applied);
}

TEST_F(TreeView, SelectingAGroupSelectsItsReplaysAndEnterOpensTheFirst) {
  auto state = qh_test::listing_state(Grouping::Date, 3);
  frame(*state, ImVec2(-100, -100));
  const auto shared = tree(*state);
  const auto& first = shared->groups.at(0);
  const auto& maps = *shared->node_maps;
  const ImVec2 header(60, ImGui::GetStyle().WindowPadding.y + 4);
  click(*state, header);
  // The click toggles the group closed, as before; it also selects the group and every replay in it.
  std::vector<NodeId> expected = {first.node_id};
  for (const NodeId child : maps.group_children.at(first.node_id)) expected.push_back(child);
  EXPECT_EQ(tree_state().selected, expected);

  frame(*state, header, false, false, {.down = {ImGuiKey_Enter}});
  ASSERT_EQ(opened.size(), 1U);
  EXPECT_EQ(opened.front(), maps.replay_of(expected.at(1)));
}

TEST_F(TreeView, ARowOfASelectionOffersTheSelectionsMenu) {
  auto state = qh_test::listing_state(Grouping::Date, 3);
  frame(*state, ImVec2(-100, -100));
  const auto shared = tree(*state);
  const auto& maps = *shared->node_maps;
  // Only the made-up replays' date group is open, so its rows sit right under the headers before it.
  std::size_t k = 0;
  while (k < shared->groups.size() && shared->groups[k].label != "01.01.2026") ++k;
  ASSERT_LT(k, shared->groups.size());
  const auto& first = shared->groups[k];
  state::ui_memory::TreeViewState closed;
  for (const auto& group : shared->groups) closed.open[group.node_id] = group.node_id == first.node_id;
  memory.store(state::ui_memory::gui_id(0, std::string_view("replay_date_tree")), closed);
  const float header = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
  const float pitch = 2 * ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
  const float top = ImGui::GetStyle().WindowPadding.y + header * static_cast<float>(k + 1);
  const ImVec2 row0(120, top + pitch * 0.5F);
  const ImVec2 row1(120, top + pitch * 1.5F);
  click(*state, row0);
  click(*state, row1, false, {.ctrl = true});
  const auto children = maps.group_children.at(first.node_id);
  EXPECT_EQ(tree_state().selected, (std::vector<NodeId>{children.at(0), children.at(1)}));

  click(*state, row1, true);
  frame(*state, row1);
  ASSERT_FALSE(selection_menus.empty());
  EXPECT_EQ(selection_menus.back(),
            (std::vector<ReplayKey>{*maps.replay_of(children.at(0)), *maps.replay_of(children.at(1))}));
  EXPECT_TRUE(single_menus.empty());
}

// Shift-click selects the rows from the clicked one to it, as a file list does: downwards, upwards, with Ctrl
// added to what was selected; a plain click afterwards selects one row again.
TEST_F(TreeView, ShiftClickSelectsTheRowsBetweenTheClickedOnes) {
  auto state = qh_test::listing_state(Grouping::Date, 4);
  frame(*state, ImVec2(-100, -100));
  const auto shared = tree(*state);
  std::size_t k = 0;
  while (k < shared->groups.size() && shared->groups[k].label != "01.01.2026") ++k;
  ASSERT_LT(k, shared->groups.size());
  const auto& group = shared->groups[k];
  state::ui_memory::TreeViewState closed;
  for (const auto& g : shared->groups) closed.open[g.node_id] = g.node_id == group.node_id;
  memory.store(state::ui_memory::gui_id(0, std::string_view("replay_date_tree")), closed);
  const float header = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
  const float pitch = 2 * ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
  const float top = ImGui::GetStyle().WindowPadding.y + header * static_cast<float>(k + 1);
  const auto row = [&](int i) { return ImVec2(120, top + pitch * (static_cast<float>(i) + 0.5F)); };
  const auto c = shared->node_maps->group_children.at(group.node_id);
  ASSERT_EQ(c.size(), 4U);

  click(*state, row(0));
  click(*state, row(2), false, {.shift = true});
  EXPECT_EQ(tree_state().selected, (std::vector<NodeId>{c[0], c[1], c[2]}));
  click(*state, row(1), false, {.shift = true});
  EXPECT_EQ(tree_state().selected, (std::vector<NodeId>{c[0], c[1]})) << "the first click stays the anchor";

  click(*state, row(3));
  click(*state, row(1), false, {.shift = true});
  EXPECT_EQ(tree_state().selected, (std::vector<NodeId>{c[3], c[2], c[1]})) << "upwards";

  click(*state, row(0));
  click(*state, row(1), false, {.shift = true});
  click(*state, row(3), false, {.ctrl = true});
  click(*state, row(3), false, {.ctrl = true, .shift = true});
  EXPECT_EQ(tree_state().selected, (std::vector<NodeId>{c[0], c[1], c[2], c[3]})) << "Ctrl adds the range";

  click(*state, row(2));
  EXPECT_EQ(tree_state().selected, (std::vector<NodeId>{c[2]}));
  click(*state, row(2), true);
  frame(*state, row(2));
  click(*state, ImVec2(1000, 700));
  click(*state, row(0));
  click(*state, row(3), false, {.shift = true});
  click(*state, row(3), true);
  frame(*state, row(3));
  ASSERT_FALSE(selection_menus.empty());
  EXPECT_EQ(selection_menus.back().size(), 4U) << "the menu offers the whole range";
}

}  // namespace
