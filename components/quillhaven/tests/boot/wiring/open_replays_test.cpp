// What the program does with the replays open in the inspector when their game data changes: constants that
// fit again and a language switch, driven through the wired App on the sample installation.
#include "quillhaven/boot/wiring/open_replays.hpp"

#include "../../support/sample_app.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/data/versioned_constants/reconcile.hpp"
#include "quillhaven/state/listing/workspace_tabs.hpp"
#include "quillhaven/task/replay_parser/display_report.hpp"
#include "quillhaven/task/replay_parser/registry_session.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace {

using namespace quillhaven;
namespace fs = std::filesystem;

class OpenReplays : public qh_test::SampleApp {
 protected:
  // Opened and parsed, as the "load-replay" thread hands it over.
  task::replay_parser::SharedReplay parsed(const fs::path& path) {
    // The error text after each EXPECT_TRUE is evaluated only when the check fails, so error() is
    // not called on a success. These checks do not stop the test: a replay that cannot be loaded
    // comes back as null, and callers assert on the pointer.
    auto replay = task::game_folder::load_replay(*app->state, path);
    EXPECT_TRUE(replay) << replay.error().to_string();
    if (!replay) return nullptr;
    // The build number in the replay's own metadata selects the game data to parse with; it is
    // passed on as text, so 8123456 becomes "8123456".
    const auto version = krev_core::GameVersion::try_from_client_exe((*replay)->file.meta.clientVersionFromExe);
    EXPECT_TRUE(version);
    if (!version) return nullptr;
    const task::replay_parser::RegistryReportSession session(*app->state->krev_data, app->state->personal_rating_data,
                                                             false);
    // Fills the replay in place, so the handle returned below carries the report. A parse error is
    // recorded as a test failure, but the replay is still returned.
    auto done = task::replay_parser::parse_and_build_report(**replay, std::to_string(version->build), session);
    EXPECT_TRUE(done) << done.error().to_string();
    return *replay;
  }
};

// The id of the replay's display report; every report built gets a new one. None without a report.
std::optional<std::uint64_t> report_id(const task::replay_parser::SharedReplay& replay) {
  // The lock spans both the test for a report and the read of its id, so a reload on another
  // thread cannot swap the report in between.
  std::shared_lock lock(replay->lock);
  if (!replay->display_report) return std::nullopt;
  return replay->display_report->report_id;
}

// Calls the wired handler directly and checks in two stages: first what it did before any frame
// ran, then what the queued reload did once frames were drawn. Comparing report ids tells the two
// rebuilds apart.
TEST_F(OpenReplays, ConstantsThatFitAgainRebuildTheOpenReportsAndReloadTheFocusedReplay) {
  auto first = parsed(inside);
  auto focused = parsed(qh_test_paths::sample_replays().at(0));
  ASSERT_TRUE(first && focused);
  // The order matters: the replay opened last takes the focus, which the assertion below confirms.
  state::workspaces::open_replay_in_active_workspace(*app->state, first);
  state::workspaces::open_replay_in_active_workspace(*app->state, focused);
  ASSERT_EQ(state::listing::focused_workspace_tab(app->state->replay_workspace.dock), focused);
  const auto first_report = report_id(first);
  const auto focused_report = report_id(focused);
  ASSERT_TRUE(first_report && focused_report);

  // The current build's constants did not fit; now they do. The rebuild itself would write to the user's
  // application-data folder, so it only counts here.
  ASSERT_TRUE(services->constants);
  int rebuilds = 0;
  // The comma expression counts the call and then returns true, so the caller sees a successful
  // rebuild.
  services->constants->ports.rebuild_with_new_constants = [&](data::game_data::BuildData&) { return ++rebuilds, true; };
  services->constants->constants.constants_mismatch = true;
  auto build = data::versioned_constants::current_build_data(*app->state);
  ASSERT_TRUE(build);
  {
    // Version and constants document are made to agree: 0.12.3 against "0.12" with patch 3, both
    // with the build's own number. The lock is confined to this block, because the handler called
    // next needs the same build data.
    std::unique_lock lock((*build)->lock);
    (*build)->data.version = krev_core::GameVersion{0, 12, 3, (*build)->data.build};
    (*build)->data.versioned_constants = std::make_shared<const std::string>(
        "{\"VERSION\":{\"VERSION\":\"0.12\",\"PATCH\":3,\"BUILD\":" + std::to_string((*build)->data.build) + "}}");
  }
  ASSERT_TRUE(services->handler_ports.apply_versioned_constants);
  services->handler_ports.apply_versioned_constants();
  EXPECT_GE(rebuilds, 1);
  EXPECT_FALSE(services->constants->constants.constants_mismatch);
  // A missing report would also differ from the old id, so the next check makes sure that there is
  // one.
  EXPECT_NE(report_id(first), first_report) << "every open report is built again";
  EXPECT_TRUE(report_id(first));
  const auto rebuilt = report_id(focused);
  EXPECT_NE(rebuilt, focused_report);
  // No frame has been drawn since the handler ran, so the task is still waiting in the list.
  ASSERT_EQ(app->state->background_tasks.size(), 1u) << "the focused replay loads again";
  EXPECT_TRUE(std::holds_alternative<state::task::BackgroundTaskKind::LoadingReplay>(
      app->state->background_tasks.front().kind.value));
  EXPECT_EQ(toast_texts(), std::vector<std::string>{"Replay data mapping file updated successfully"});

  // Taken before the frames run, to show that the background reload leaves the unfocused replay's
  // report alone.
  const auto rebuilt_first = report_id(first);
  ASSERT_TRUE(frames_until([&] { return app->state->background_tasks.empty(); }));
  EXPECT_NE(report_id(focused), rebuilt) << "the reload parsed the focused replay again";
  EXPECT_EQ(report_id(first), rebuilt_first);
  // Compares shared pointers, so the reload has to refresh the same replay objects, in the same
  // tab order, rather than open new ones.
  EXPECT_EQ(app->state->replay_workspace.open_replays(),
            (std::vector<task::replay_parser::SharedReplay>{first, focused}))
      << "the reload keeps its tab";
  // The earlier toast may still be listed, so the new one is searched for instead of comparing the
  // whole list.
  const auto texts = toast_texts();
  EXPECT_NE(std::ranges::find(texts, "Successfully loaded replay"), texts.end());
}

// One replay is open in the default workspace and one in another. Each case changes the active
// workspace, reloads, and sees which of the two reports got a new id.
TEST_F(OpenReplays, TheReloadTakesTheFocusedTabOfTheActiveWorkspaceElseOfTheDefaultOne) {
  auto in_default = parsed(inside);
  auto in_other = parsed(qh_test_paths::sample_replays().at(0));
  ASSERT_TRUE(in_default && in_other);
  state::workspaces::open_replay_in_active_workspace(*app->state, in_default);
  const fs::path other_folder = install.path() / "other";
  fs::create_directories(other_folder);
  const state::task::WorkspaceId other = state::workspaces::workspace_for_directory(*app->state, other_folder);
  app->state->active_workspace = other;
  state::workspaces::open_replay_in_active_workspace(*app->state, in_other);
  struct Case {
    state::task::WorkspaceId active;
    bool other_reloads;
  };
  // The last case uses an id that no workspace was created for: if other is 1, it asks for 2, and
  // the default workspace's replay is expected to reload.
  const Case cases[] = {
      {other, true}, {state::task::WorkspaceId{0}, false}, {state::task::WorkspaceId{other.value() + 1}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.active.value());
    app->state->active_workspace = c.active;
    // Read afresh in each pass, since the pass before gave one of the two reports a new id.
    const auto default_report = report_id(in_default);
    const auto other_report = report_id(in_other);
    auto task = boot::wiring::reload_focused_replay(*app->state);
    ASSERT_TRUE(task);
    // reload_focused_replay hands back the task without queueing it; it is put on the list here so
    // that the frames can finish it.
    app->state->background_tasks.push_back(std::move(*task));
    ASSERT_TRUE(frames_until([&] { return app->state->background_tasks.empty(); }));
    // Each side is a yes or no, so the two checks together demand that exactly one replay was
    // parsed again.
    EXPECT_EQ(report_id(in_other) != other_report, c.other_reloads);
    EXPECT_EQ(report_id(in_default) != default_report, !c.other_reloads);
  }
  app->state->active_workspace = state::task::WorkspaceId{0};
  app->state->replay_workspace.close_all_tabs();
  EXPECT_FALSE(boot::wiring::reload_focused_replay(*app->state)) << "no tab, nothing to reload";
}

TEST_F(OpenReplays, ALanguageSwitchReTranslatesTheReportsOpenInEveryWorkspace) {
  auto in_default = parsed(inside);
  auto elsewhere = parsed(qh_test_paths::sample_replays().at(0));
  ASSERT_TRUE(in_default && elsewhere);
  state::workspaces::open_replay_in_active_workspace(*app->state, in_default);
  const fs::path other_folder = install.path() / "other";
  fs::create_directories(other_folder);
  // Makes the second folder's workspace active, so that the next replay opens there and the switch
  // has to reach beyond one workspace.
  app->state->active_workspace = state::workspaces::workspace_for_directory(*app->state, other_folder);
  state::workspaces::open_replay_in_active_workspace(*app->state, elsewhere);

  // A French catalogue of the build that names the first row's ship class, made by gettext's msgfmt.
  std::string species;
  {
    // Held just while the class is copied into a string of its own; the reload further down has to
    // change this same replay.
    std::shared_lock lock(in_default->lock);
    ASSERT_TRUE(in_default->display_report);
    ASSERT_FALSE(in_default->display_report->player_rows.empty());
    const auto& player = in_default->display_report->player_rows.front().player;
    ASSERT_TRUE(player && player->vehicle());
    species = std::string(player->vehicle()->species());
  }
  const fs::path texts =
      install.path() / "bin" / std::to_string(app->state->current_build) / "res" / "texts" / "fr" / "LC_MESSAGES";
  fs::create_directories(texts);
  // The entry with the empty msgid is the catalogue's header and declares UTF-8. The class is
  // appended to the prefix, so a species "Cruiser" would give IDS_Cruiser. The temporary stream
  // closes at the end of the statement, so msgfmt finds a complete file.
  std::ofstream(texts / "global.po") << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                                     << "msgid \"IDS_" << species << "\"\nmsgstr \"Classe francaise\"\n";
  const std::string command =
      "msgfmt -o '" + (texts / "global.mo").string() + "' '" + (texts / "global.po").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);

  ASSERT_TRUE(services->settings_tab);
  const auto& reload = services->settings_tab->ports.reload_translations;
  ASSERT_TRUE(reload);
  // No frames are drawn afterwards, so the reports have to carry the new texts by the time this
  // call returns.
  reload(*app->state, "fr");
  for (const auto& replay : {in_default, elsewhere}) {
    std::shared_lock lock(replay->lock);
    const auto& rows = replay->display_report->player_rows;
    // Looks for a row of the same class because the catalogue translates just that one, and the
    // other replay's first row may be a different class. A replay without such a ship fails the
    // assertion below.
    const auto same_class = std::ranges::find_if(rows, [&](const task::replay_parser::PlayerRow& row) {
      return row.player && row.player->vehicle() && row.player->vehicle()->species() == species;
    });
    ASSERT_NE(same_class, rows.end());
    EXPECT_EQ(same_class->ship_class_name, "Classe francaise");
  }
}

}  // namespace
