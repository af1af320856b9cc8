// The main dock through the real load and save: the stored JSON is read back with the sqlite3 shell, and a
// layout written by the shell (not by our writer) is loaded.
#include "../../db/state/state_support.hpp"
#include "quillhaven/app/main_dock/main_dock.hpp"
#include "quillhaven/db/stored_forms/state_forms.hpp"
#include "quillhaven/state/dock/ops.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>

#include "qh_test_run/sqlite_shell.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace quillhaven;
using state::tabs::AppTab;
using state::tabs::AppTabKind;

std::string shell(const std::filesystem::path& db, const std::string& sql) { return qh_test::sqlite_shell(db, sql); }

class MainDockPersistence : public testing::Test {
 protected:
  // Opens the same file at every call, so a test can open once to create the tables, write rows
  // with the shell, and open again to load them.
  db::DbPool open() {
    auto pool = quillhaven_config::db::open_database_and_migrate(path());
    EXPECT_TRUE(pool.has_value());
    return *pool;
  }
  std::filesystem::path path() const { return temp_.path() / "quillhaven.db"; }
  // Puts the forms from db::stored_forms on top of the shared test context, so the loads and
  // writes here run with the same set.
  static std::shared_ptr<db::StateContext> context(state::tab_state::TabState& state) {
    auto out = db::testing::context_for(state);
    out->forms = db::stored_forms::state_forms();
    return out;
  }
  // Returns a copy made while the read lock is held, so the caller can keep it after the lock is
  // gone. Empty if the load put no dock into the records.
  static std::optional<state::records::MainDockLayout> loaded_dock(state::tab_state::TabState& state) {
    auto lock = state.records->read();
    return state.records->value().main_dock;
  }

  // gtest builds a new fixture for each test, so no test sees rows left by another.
  krev_core::TempDir temp_{"qh-main-dock"};
};

TEST_F(MainDockPersistence, SplitLayoutIsStoredAsJsonAndLoadsBackEqual) {
  auto pool = open();
  auto state = db::testing::new_state();
  app::main_dock::MainDock dock = app::main_dock::default_main_dock();
  // Lands at index 7, after the seven default tabs. Splitting off Search (index 3) shifts it to 6,
  // which is why tabs[6] is read below.
  state::dock::push_tab(dock, AppTab::replay_parser(12));
  ASSERT_TRUE(state::dock::split_leaf(dock, {state::dock::SurfaceIndex{0}, state::dock::NodeIndex{0}},
                                      state::dock::SplitSide::Right,
                                      *state::dock::find_tab(dock, AppTab::of(AppTabKind::Search))));
  // 0.625 is 5/8 and exact in binary, so the JSON text can be compared without rounding digits.
  ASSERT_TRUE(state::dock::set_split_fraction(dock, state::dock::SurfaceIndex{0}, state::dock::NodeIndex{0}, 0.625f));
  // Read before the store, so that the store is the change to be reported.
  std::uint64_t seen = state->records->write_accesses();
  app::main_dock::store_main_dock(*state->records, dock);
  EXPECT_TRUE(state::tab_state::persisted_changed_since(*state, seen)) << "the save task sees the change";
  ASSERT_TRUE(db::write_app_state(pool, *context(*state)).has_value());

  // Kept in parentheses as a scalar subquery, so it can stand as an argument of the SQL JSON
  // functions.
  const std::string row = "(SELECT layout FROM dock_layouts WHERE name = 'main')";
  // The quote opened here is closed by each use, which appends the node index and the rest of the
  // path.
  const std::string nodes = "'$.surfaces[0].Main.tree.nodes";
  EXPECT_EQ(shell(path(), "SELECT json_valid(" + row + ")"), "1");
  EXPECT_EQ(shell(path(), "SELECT json_extract(" + row + ", " + nodes + "[0].Vertical.fraction')"), "0.625");
  EXPECT_EQ(shell(path(), "SELECT json_extract(" + row + ", " + nodes + "[2].Leaf.tabs')"),
            R"([{"kind":7,"workspace":0}])");
  EXPECT_EQ(shell(path(), "SELECT json_extract(" + row + ", " + nodes + "[1].Leaf.tabs[6]')"),
            R"({"kind":1,"workspace":12})");
  EXPECT_EQ(shell(path(), "SELECT json_extract(" + row + ", '$.surfaces[0].Main.tree.focused_node')"), "2");

  // Starts from a new state, so the dock can only have come from the database.
  auto loaded = db::testing::new_state();
  ASSERT_TRUE(db::load_app_state(pool, *context(*loaded)).has_value());
  ASSERT_TRUE(loaded_dock(*loaded));
  EXPECT_EQ(*loaded_dock(*loaded), dock);
}

// Written by hand as the shell stores it: two areas, Search alone on the right, and a workspace tab.
constexpr const char* kHandWritten =
    R"({"surfaces":[{"Main":{"tree":{"nodes":[)"
    R"({"Horizontal":{"rect":{"min":{"x":0,"y":0},"max":{"x":0,"y":0}},"fraction":0.3,"fully_collapsed":false,"collapsed_leaf_count":0}},)"
    R"({"Leaf":{"rect":{"min":{"x":0,"y":0},"max":{"x":0,"y":0}},"viewport":{"min":{"x":0,"y":0},"max":{"x":0,"y":0}},)"
    R"("tabs":[{"kind":1,"workspace":0},{"kind":2,"workspace":0},{"kind":1,"workspace":4}],"active":1,"scroll":0,"collapsed":false}},)"
    R"({"Leaf":{"rect":{"min":{"x":0,"y":0},"max":{"x":0,"y":0}},"viewport":{"min":{"x":0,"y":0},"max":{"x":0,"y":0}},)"
    R"("tabs":[{"kind":7,"workspace":0}],"active":0,"scroll":0,"collapsed":false}}],)"
    R"("focused_node":1,"collapsed":false,"collapsed_leaf_count":0},"window":{"screen_rect":null,"dragged":false,)"
    R"("next_position":null,"next_size":null,"expanded_height":null,"is_new":true,"minimized":false}}}],"focused_surface":0})";

TEST_F(MainDockPersistence, LayoutWrittenByTheShellLoadsAndGoneWorkspacesAreDropped) {
  { auto pool = open(); }
  std::string text = kHandWritten;
  // The pool opened and dropped above has already created the table. An INSERT returns no rows, so
  // the shell should print nothing. The JSON holds no single quotes and can stand in the SQL
  // literal as it is.
  ASSERT_EQ(shell(path(), "INSERT INTO dock_layouts (name, layout) VALUES ('main', '" + text + "')"), "");
  auto pool = open();
  auto state = db::testing::new_state();
  ASSERT_TRUE(db::load_app_state(pool, *context(*state)).has_value());
  const auto loaded = loaded_dock(*state);
  ASSERT_TRUE(loaded);
  const auto& nodes = loaded->surfaces[0].tree.nodes;
  // Two areas take three nodes: node 0 is the split, nodes 1 and 2 are its sides.
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].kind, state::dock::Node<AppTab>::Kind::Horizontal);
  // 0.3 has no exact float value, so this allows a few units in the last place, unlike the exact
  // 0.625 above.
  EXPECT_FLOAT_EQ(nodes[0].split.fraction, 0.3f);
  EXPECT_EQ(nodes[1].leaf.tabs, (std::vector<AppTab>{AppTab::replay_parser(0), AppTab::of(AppTabKind::Settings),
                                                     AppTab::replay_parser(4)}));

  // No workspace 4 in this run: its tab goes, the rest stays as arranged.
  const auto restored = app::main_dock::restore_main_dock(*state->records, [](std::uint64_t) { return false; });
  EXPECT_EQ(restored.surfaces[0].tree.nodes[1].leaf.tabs,
            (std::vector<AppTab>{AppTab::replay_parser(0), AppTab::of(AppTabKind::Settings)}));
  // Settings stays active at index 1: the dropped tab stood behind it, so the index needs no
  // shift.
  EXPECT_EQ(restored.surfaces[0].tree.nodes[1].leaf.active.value, 1u);
  EXPECT_EQ(restored.surfaces[0].tree.nodes[2].leaf.tabs, (std::vector<AppTab>{AppTab::of(AppTabKind::Search)}));
}

TEST_F(MainDockPersistence, UnreadableOrInconsistentLayoutIsLoggedAndTheDefaultStays) {
  struct Case {
    std::string stored;
    std::string logged;
  };
  std::string inconsistent = kHandWritten;
  // Hits the first leaf, which has three tabs, so index 3 is one past the end. The text still
  // parses and fails only the later consistency check, hence a different message.
  inconsistent.replace(inconsistent.find("\"active\":1"), 10, "\"active\":3");
  std::string bad_kind = kHandWritten;
  // Kind 7 is Search, and 8 is refused while the text is being read, so this case shares its
  // message with broken JSON.
  bad_kind.replace(bad_kind.find("\"kind\":7"), 8, "\"kind\":8");
  for (const Case& c : {Case{"{not json", "Failed to deserialize main dock layout"},
                        Case{bad_kind, "Failed to deserialize main dock layout"},
                        Case{inconsistent, "Main dock layout is not consistent; keeping the default tabs"}}) {
    auto pool = open();
    // The cases share one database, so each replaces the row of the one before.
    ASSERT_EQ(shell(path(), "INSERT OR REPLACE INTO dock_layouts (name, layout) VALUES ('main', '" + c.stored + "')"),
              "");
    // Has to exist before the load, whose messages it collects.
    qh_test::LogCapture log({"quillhaven::db::load"});
    auto state = db::testing::new_state();
    // A bad layout does not fail the load as a whole; it just leaves the dock empty.
    ASSERT_TRUE(db::load_app_state(pool, *context(*state)).has_value());
    EXPECT_FALSE(loaded_dock(*state)) << c.stored;
    const auto messages = log.messages();
    // Matches the beginning of a message, which leaves room for details after it.
    EXPECT_TRUE(
        std::any_of(messages.begin(), messages.end(), [&](const std::string& m) { return m.starts_with(c.logged); }))
        << c.logged << " in " << testing::PrintToString(messages);
    EXPECT_EQ(app::main_dock::restore_main_dock(*state->records, {}), app::main_dock::default_main_dock());

    // The save keeps the stored row as it was until the user arranges the dock.
    ASSERT_TRUE(db::write_app_state(pool, *context(*state)).has_value());
    // Compared inside SQL, so 1 means the row still holds exactly the text that was inserted.
    EXPECT_EQ(shell(path(), "SELECT layout = '" + c.stored + "' FROM dock_layouts WHERE name = 'main'"), "1");
  }
}

}  // namespace
