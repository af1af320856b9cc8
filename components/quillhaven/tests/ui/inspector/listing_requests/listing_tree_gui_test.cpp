// The replay listing grouped by date in a real window (under Xvfb in CTest), one group selected with its
// replays and the selection's menu open over it, kept as a PNG for a person to look at.
#include "../../../support/screen.hpp"
#include "../listing/listing_fixture.hpp"

#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"
#include "quillhaven/ui/inspector/listing_requests/program_ports.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

using namespace quillhaven;
using Grouping = quillhaven_config::settings::ReplayGrouping;

TEST(ListingTreeWindow, AGroupSelectedWithItsSelectionMenuOpen) {
  app::shell::WindowOptions options;
  options.width = 760;
  options.height = 520;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  quillhaven_i18n::set_current_locale("en");

  app::shell::App app(qh_test::listing_state(Grouping::Date, 4));
  auto& workspace = app.state->replay_workspace;
  const state::listing::ListingInputs inputs{&workspace.listing, workspace.listing_generation, &workspace.row_summaries,
                                             0};
  const auto tree = *workspace.listing_cache.grouped_tree(inputs, 0, false, nullptr, 0, std::nullopt);
  // The made-up replays' date group, selected as a click on its header leaves it.
  const auto group = std::ranges::find_if(tree->groups, [](const auto& g) { return g.label == "01.01.2026"; });
  ASSERT_NE(group, tree->groups.end());
  state::ui_memory::TreeViewState selected;
  selected.select({group->node_id});
  for (const auto child : tree->node_maps->group_children.at(group->node_id)) selected.selected.push_back(child);
  app.gui_memory->store(state::ui_memory::gui_id(0, std::string_view("replay_date_tree")), selected);
  std::vector<state::listing::ReplayKey> replays;
  for (const auto child : tree->node_maps->group_children.at(group->node_id)) {
    replays.push_back(*tree->node_maps->replay_of(child));
  }

  const auto ports = ui::inspector::listing_requests::listing_view_ports(
      app, std::make_shared<const ui::inspector::listing_requests::ListingRequestPorts>(
               ui::inspector::listing_requests::ListingRequestPorts{}));
  app::shell::Screenshot shot;
  for (int i = 0; i < 4; ++i) {
    (*window)->frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_Always);
          ImGui::SetNextWindowSize(ImVec2(400, 500), ImGuiCond_Always);
          ImGui::Begin("By date", nullptr, ImGuiWindowFlags_NoCollapse);
          ui::inspector::listing::replay_listing_view(*app.state, *app.gui_memory, state::task::WorkspaceId{0}, ports);
          ImGui::End();
          // The menu a right click on one of the selected rows opens.
          if (i == 0) ImGui::OpenPopup("selection_menu");
          ImGui::SetNextWindowPos(ImVec2(300, 120), ImGuiCond_Always);
          if (ImGui::BeginPopup("selection_menu")) {
            ports.replay_selection_context_menu(replays, state::task::WorkspaceId{0});
            ImGui::EndPopup();
          }
        },
        i == 3 ? &shot : nullptr);
  }
  EXPECT_GT(qh_test::distinct_colours(shot), 6U) << "the frame is a flat colour";
  std::string error;
  ASSERT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-listing-tree-menu.png", error))
      << error;
}

}  // namespace
