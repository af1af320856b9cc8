/*
 * Tests the player tracker tab at two levels: the titles its viewer gives the sub-tabs, and a save
 * that runs in the middle of drawing its dock. The save test puts an arrangement into the state's
 * records, draws the tab body with a dock callback that writes the state to a database, and loads
 * that database into a second state. Install has to come before the callback is replaced, and the
 * callback has to be in place before the frame is drawn.
 */
#include "quillhaven/ui/player_tracker/tab.hpp"

#include "../../app/main_tabs/main_tabs_support.hpp"
#include "krev_core/temp_dir.hpp"
#include "quillhaven/app/main_tabs/nested_docks.hpp"
#include "quillhaven/db/state.hpp"
#include "quillhaven/db/stored_forms/state_forms.hpp"
#include "quillhaven_config/db/database.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven;
using ui::player_tracker::PlayerTrackerSubTab;
using Layout = app::main_tabs::PlayerTrackerDock;

// Builds what a save or load needs around one state. The handles come from the state passed in, so
// a load through this context fills that state's own records.
std::shared_ptr<db::StateContext> context_for(state::tab_state::TabState& state) {
  auto context = std::make_shared<db::StateContext>();
  context->handles = state.persisted_handles();
  context->forms = db::stored_forms::state_forms();
  context->protector = std::make_shared<const quillhaven_config::settings::CredentialProtector>(
      quillhaven_config::settings::CredentialProtector::from_key({}));
  return context;
}

class PlayerTrackerTab : public testing::Test, public qh_test::MainTabsFixture {};

TEST_F(PlayerTrackerTab, TitlesOfTheSubTabs) {
  ui::player_tracker::install_player_tracker_tab(tabs.bodies);
  auto sub_tabs = tabs.bodies.player_tracker_viewer(viewer);
  ASSERT_TRUE(sub_tabs);
  const std::pair<PlayerTrackerSubTab, const char*> cases[] = {{PlayerTrackerSubTab::Historical, "Historical"},
                                                               {PlayerTrackerSubTab::CurrentMatch, "Current Match"},
                                                               {PlayerTrackerSubTab::Clans, "Clans"}};
  for (auto [tab, title] : cases) {
    EXPECT_EQ(sub_tabs->title(tab), title);
    EXPECT_FALSE(sub_tabs->closeable(tab));
  }
  EXPECT_NE(sub_tabs->id(PlayerTrackerSubTab::Historical), sub_tabs->id(PlayerTrackerSubTab::Clans));
}

// The save task may write while the tracker's dock draws: what it stores is the user's arrangement.
TEST_F(PlayerTrackerTab, ASaveDuringTheFrameStoresTheLayoutNotAPlaceholder) {
  // Declared before the pool, so it is destroyed after it and the database file's directory
  // outlives the connections.
  krev_core::TempDir dir;
  auto pool = quillhaven_config::db::open_database_and_migrate(dir.path() / "quillhaven.db").value();
  Layout arranged = state::dock::new_layout(
      std::vector{PlayerTrackerSubTab::Clans, PlayerTrackerSubTab::Historical, PlayerTrackerSubTab::CurrentMatch});
  // Index 2 makes the last of the three tabs the active one, so the comparison at the end covers
  // the active tab as well as the order.
  arranged.surfaces[0].tree.nodes[0].leaf.active = state::dock::TabIndex{2};
  {
    // The inner block gives the write lock back before the body and the save work on the same
    // state.
    auto lock = state->records->write();
    state->records->value().player_tracker_dock_state = arranged;
  }
  ui::player_tracker::install_player_tracker_tab(tabs.bodies);
  const auto context = context_for(*state);
  bool saved = false;
  // Assigned after the install call, so this callback is the one the body reaches. It ignores the
  // layout it is handed and saves from the state's records, as a save task running at that moment
  // would.
  tabs.bodies.show_player_tracker_dock = [&](Layout&, app::dock::TabViewer<PlayerTrackerSubTab>& sub_tabs,
                                             const app::dock::DockOptions&) {
    EXPECT_NE(dynamic_cast<ui::player_tracker::PlayerTrackerTabViewer*>(&sub_tabs), nullptr);
    saved = db::write_app_state(pool, *context).has_value();
    return app::dock::DockResult{};
  };
  frame([&] { app::main_tabs::player_tracker_body(viewer); });
  // Also fails when the body never called the dock callback, because the flag then keeps its
  // initial false.
  ASSERT_TRUE(saved);

  // A second state that has never seen the arrangement: it can get it only from the database.
  auto reloaded =
      state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  ASSERT_TRUE(db::load_app_state(pool, *context_for(*reloaded)).has_value());
  auto lock = reloaded->records->read();
  EXPECT_EQ(reloaded->records->value().player_tracker_dock_state, arranged);
}

}  // namespace
