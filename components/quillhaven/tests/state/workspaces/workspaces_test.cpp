/*
 * Covers how replay folders map to workspaces and what happens inside them. Path comparison by
 * components comes first, since finding or opening a workspace for a folder or file depends on it.
 * Further tests place opened replays, apply listing events to a workspace, and turn a pending
 * session statistics request into records and background loads. Most of them build a new TabState,
 * whose default workspace has id 0 and lives apart from the map of added ones.
 */
#include "quillhaven/state/workspaces/workspaces.hpp"

#include "quillhaven/task/replay_parser/replay.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace quillhaven;
using namespace quillhaven::state::workspaces;
using quillhaven_config::PathStyle;
using state::task::ListingEvent;
using state::task::ListingState;

class FakeHullforgeClient : public state::tab_state::HullforgeClient {};

// The factory supplies a fake client that overrides nothing.
std::unique_ptr<TabState> fresh_state() {
  return TabState::create([] { return std::make_shared<FakeHullforgeClient>(); });
}

// Paths are compared as lists of components, so doubled or trailing separators and "." drop out.
// The style decides what separates: a backslash splits Windows paths but is an ordinary character
// in Posix ones.
TEST(PathComponents, SeparatorsAndRedundancyDoNotMatter) {
  EXPECT_TRUE(same_path("C:\\R", "C:/R", PathStyle::Windows));
  EXPECT_TRUE(same_path("C:\\R\\\\old\\", "c:\\R\\old", PathStyle::Windows) == false)
      << "drive letters compare exactly";
  EXPECT_TRUE(same_path("C:\\R\\\\old\\", "C:/R/./old", PathStyle::Windows));
  EXPECT_TRUE(same_path("//srv/share/x", "\\\\srv\\share\\x", PathStyle::Windows));
  EXPECT_FALSE(same_path("C:R", "C:\\R", PathStyle::Windows)) << "drive-relative is not rooted";
  EXPECT_TRUE(same_path("/s//t", "/s/t/", PathStyle::Posix));
  EXPECT_FALSE(same_path("/s\\t", "/s/t", PathStyle::Posix));
  EXPECT_TRUE(path_starts_with("/r/old/x.krevreplay", "/r/old", PathStyle::Posix));
  // A plain text prefix test would accept this, as "/r/older" begins with "/r/old". Whole
  // components must match.
  EXPECT_FALSE(path_starts_with("/r/older/x.krevreplay", "/r/old", PathStyle::Posix));
}

// The ids run 1, 2, 3: the second spelling of C:/R finds workspace 1, C:\S gets 2, and C:\R gets 3
// after workspace 1 was closed. Reusing 1 would let late events for the closed workspace reach the
// new one.
TEST(Workspaces, SameFolderSpelledTwoWaysIsOneWorkspaceAndIdsOnlyGrow) {
  auto state = fresh_state();
  const WorkspaceId first = workspace_for_directory(*state, "C:/R", PathStyle::Windows);
  EXPECT_EQ(first.value(), 1U);
  EXPECT_EQ(workspace_for_directory(*state, "C:\\R", PathStyle::Windows), first);
  state->replay_workspace.directory = "C:\\S";
  EXPECT_EQ(workspace_for_directory(*state, "C:\\S", PathStyle::Windows).value(), 2U)
      << "the default workspace is not a candidate";
  state->workspaces.erase(first);
  EXPECT_EQ(workspace_for_directory(*state, "C:\\R", PathStyle::Windows).value(), 3U) << "a closed id is not reused";
}

// Both C:\R and C:\R\old contain the first file, and the deeper one wins. The default workspace
// does take part here, unlike in the lookup by directory.
TEST(Workspaces, ReplayFileGoesToTheDeepestContainingWorkspaceOrOpensOneForItsFolder) {
  auto state = fresh_state();
  state->replay_workspace.directory = "C:\\R";
  const WorkspaceId old = workspace_for_directory(*state, "C:\\R\\old", PathStyle::Windows);
  EXPECT_EQ(workspace_containing(*state, "C:\\R\\old\\x.krevreplay", PathStyle::Windows), old);
  EXPECT_EQ(workspace_containing(*state, "C:\\R\\y.krevreplay", PathStyle::Windows), WorkspaceId{0});
  // The folder is empty because an existing workspace was found. It is filled only when the call
  // had to open a new one.
  EXPECT_EQ(workspace_for_replay_file(*state, "C:\\R\\old\\x.krevreplay", PathStyle::Windows),
            (ReplayFileWorkspace{old, std::nullopt}));

  const auto opened = workspace_for_replay_file(*state, "C:\\S\\x.krevreplay", PathStyle::Windows);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->folder, std::filesystem::path("C:\\S"));
  EXPECT_EQ(state->workspaces.at(opened->id).directory, std::filesystem::path("C:\\S"));
  // A bare file name has no parent folder to open, so there is no result.
  EXPECT_EQ(workspace_for_replay_file(*state, "x.krevreplay", PathStyle::Windows), std::nullopt);
  // A file directly below the root has "/" as its folder, which must not be mistaken for a missing
  // parent.
  EXPECT_EQ(workspace_for_replay_file(*state, "/x.krevreplay", PathStyle::Posix)->folder, std::filesystem::path("/"));
}

// An opened replay with only its path; nothing here reads its contents.
task::replay_parser::SharedReplay replay_at(std::filesystem::path path) {
  return std::make_shared<task::replay_parser::Replay>(krev_replays::ReplayFile{}, std::move(path), nullptr, nullptr);
}

// An active id with no workspace behind it, here 42, falls back to the default workspace, so the
// replay is not lost.
TEST(Workspaces, LoadedReplayOpensInTheActiveWorkspaceOrTheDefaultOne) {
  auto state = fresh_state();
  const WorkspaceId id = workspace_for_directory(*state, "/a");
  auto a = replay_at("/a/1");
  auto b = replay_at("/b/2");
  auto c = replay_at("/c/3");
  state->active_workspace = id;
  open_replay_in_active_workspace(*state, a);
  state->active_workspace = WorkspaceId{42};  // closed
  open_replay_in_active_workspace(*state, b);
  state->active_workspace = WorkspaceId{0};
  open_replay_in_active_workspace(*state, c);
  EXPECT_EQ(state->workspaces.at(id).open_replays(), (std::vector{a}));
  // The default workspace's replays come first, in the order they were opened, then those of the
  // others: b, c, a. Shared pointers compare by address, so these are the very same replays.
  EXPECT_EQ(open_replays(*state), (std::vector{b, c, a}));
}

// The first counter follows the number of paths while the second is fixed at 9, so a batch of
// three yields the state Listed{3, 9}. Entries are null because only the paths matter to these
// tests.
ListingEvent batch(WorkspaceId id, std::vector<std::string> paths, std::int64_t source) {
  ListingEvent::Batch event;
  event.workspace = id;
  event.source = state::task::SourceId{source};
  event.first = paths.size();
  event.second = 9;
  for (auto& path : paths) event.entries.emplace(path, nullptr);
  return {std::move(event)};
}

// The steps build on one another: each event meets the listing, source and generation left by the
// earlier ones.
TEST(Workspaces, ListingEventsChangeOnlyWhatTheyName) {
  auto state = fresh_state();
  auto& main = state->replay_workspace;

  // The generation goes up although there is no listing yet to prune.
  apply_listing_event(*state, {ListingEvent::Found{WorkspaceId{0}, {"/r/a"}}});
  EXPECT_EQ(main.listing_generation, 1U);
  EXPECT_FALSE(main.listing) << "a scan does not create the listing";
  EXPECT_FALSE(main.listing_changed);

  apply_listing_event(*state, batch(WorkspaceId{0}, {"/r/a", "/r/b", "/r/c"}, 5));
  EXPECT_EQ(main.listing_generation, 2U);
  EXPECT_TRUE(main.listing_changed) << "read entries are checked for changed files once";
  EXPECT_EQ(main.listing->size(), 3U);
  EXPECT_EQ(main.listing_state, (ListingState{ListingState::Listed{3, 9}}));
  EXPECT_EQ(main.listing_source, state::task::SourceId{5});

  // A position counts only within its source. Source 5 again leaves 17 alone, while a batch from
  // source 6 clears it.
  main.listing_source_position = 17;
  apply_listing_event(*state, batch(WorkspaceId{0}, {"/r/d"}, 5));
  EXPECT_EQ(main.listing_source_position, 17U) << "same source keeps its position";
  apply_listing_event(*state, batch(WorkspaceId{0}, {"/r/e"}, 6));
  EXPECT_EQ(main.listing_source_position, std::nullopt);

  // By now the listing holds a to e. The scan removes those it did not find, b, c and d, and does
  // not add /r/z, since entries come only from batches.
  apply_listing_event(*state, {ListingEvent::Found{WorkspaceId{0}, {"/r/a", "/r/e", "/r/z"}}});
  std::vector<std::string> kept;
  for (const auto& [path, entry] : *main.listing) kept.push_back(path.string());
  // Sorted so that the comparison does not depend on the listing's iteration order.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"/r/a", "/r/e"}));

  apply_listing_event(*state, {ListingEvent::Status{WorkspaceId{0}, {ListingState::Progress{2, 4}}}});
  EXPECT_EQ(main.listing_state, (ListingState{ListingState::Progress{2, 4}}));
  const auto generation = main.listing_generation;
  // An event for an unknown workspace is dropped: it neither touches the default one nor creates
  // workspace 7.
  apply_listing_event(*state, batch(WorkspaceId{7}, {"/x"}, 1));  // no such workspace
  EXPECT_EQ(main.listing_generation, generation);
  EXPECT_TRUE(state->workspaces.empty());
}

// Writes each call down as text, so that a test checks both which calls were made and their order.
class RecordingStats : public SessionStatsRecords {
 public:
  explicit RecordingStats(const quillhaven_config::settings::SettingsHandle& settings) : settings_(settings) {}
  void clear_games() override { log("clear"); }
  void add_game(state::tabs::stats::PerGameStat game) override { log("add " + game.ship_name); }
  void show_overview() override { log("overview"); }
  void remove_chart_config(std::uint64_t id) override { log("remove " + std::to_string(id)); }
  std::vector<std::string> calls;

 private:
  // Each call names how many settings writes preceded it: the records take their own lock, so none.
  void log(std::string call) { calls.push_back(call + " @" + std::to_string(settings_.write_accesses())); }
  // Held by reference, so the settings must outlive this object.
  const quillhaven_config::settings::SettingsHandle& settings_;
};

// The state is declared before the stats because the stats refer to its settings. This order also
// destroys the stats first.
struct StatsFixture {
  std::unique_ptr<TabState> state = fresh_state();
  RecordingStats stats{*state->settings};
  std::vector<std::string> loads;
  bool game_data = true;
  // The session-statistics record of each replay's parsed battle.
  std::map<const task::replay_parser::Replay*, state::tabs::stats::PerGameStat> stats_of;

  // The callbacks capture this fixture, and the records pointer refers to its stats, so the
  // returned services must not be used after the fixture is gone.
  SessionStatsServices services() {
    SessionStatsServices s;
    s.replays.file_path = [](const task::replay_parser::Replay& r) { return r.path.value_or(std::filesystem::path()); };
    s.replays.session_stat =
        [this](const task::replay_parser::Replay& r) -> std::optional<state::tabs::stats::PerGameStat> {
      // Looked up by the address of the replay, so only the very object a test registered has
      // statistics. Any other replay counts as having no parsed battle.
      const auto found = stats_of.find(&r);
      if (found == stats_of.end()) return std::nullopt;
      return found->second;
    };
    s.records = &stats;
    s.spawn_load_replay = [this](const std::filesystem::path& path,
                                 state::task::ReplayLoadSource source) -> std::optional<state::task::BackgroundTask> {
      EXPECT_EQ(source, state::task::ReplayLoadSource::SessionStatsOnly);
      // Checked before the path is noted, so loads lists only replays for which a task was really
      // handed back.
      if (!game_data) return std::nullopt;
      loads.push_back(path.string());
      return state::task::BackgroundTask{{state::task::BackgroundTaskKind::LoadingReplay{}}, std::nullopt};
    };
    return s;
  }
};

// The three paths take three routes: /w/a is open and parsed and is added at once, /w/b is open
// without statistics and is passed over, and /w/c is not open and starts a load. Open replays are
// found in the default workspace and in added ones alike. With replace off there is no clear call.
TEST(SessionStatsRequest, OpenReplaysAddAtOnceOthersLoadAndTheOverviewShows) {
  StatsFixture f;
  state::tabs::stats::PerGameStat game;
  game.ship_name = "Alpha";
  const WorkspaceId id = workspace_for_directory(*f.state, "/w");
  auto parsed = replay_at("/w/a");
  f.stats_of.emplace(parsed.get(), game);
  f.state->workspaces.at(id).open_replay_tab(parsed);
  f.state->replay_workspace.open_replay_tab(replay_at("/w/b"));
  f.state->pending_session_stats_additions = std::vector<std::filesystem::path>{"/w/a", "/w/b", "/w/c"};
  f.state->replace_session_stats = false;

  apply_session_stats_request(*f.state, f.services());
  EXPECT_EQ(f.stats.calls, (std::vector<std::string>{"add Alpha @0", "overview @0"}))
      << "/w/b is open without a parsed battle, so it is done";
  EXPECT_EQ(f.loads, (std::vector<std::string>{"/w/c"}));
  EXPECT_EQ(f.state->background_tasks.size(), 1U);
  EXPECT_FALSE(f.state->pending_session_stats_additions);

  apply_session_stats_request(*f.state, f.services());
  EXPECT_EQ(f.stats.calls.size(), 2U) << "a request is applied once";
}

// The replace flag is never set here, so its initial value of true applies. The old statistics are
// cleared before anything loads, and the overview is shown even though no game came in.
TEST(SessionStatsRequest, ReplaceWithNothingLoadableLeavesTheStatisticsEmpty) {
  StatsFixture f;
  f.game_data = false;
  f.state->pending_session_stats_additions = std::vector<std::filesystem::path>{"/nowhere/a"};
  apply_session_stats_request(*f.state, f.services());
  EXPECT_EQ(f.stats.calls, (std::vector<std::string>{"clear @0", "overview @0"}));
  EXPECT_TRUE(f.state->background_tasks.empty());
  EXPECT_TRUE(f.state->replace_session_stats) << "the flag keeps its value";

  remove_chart_config(*f.state, f.stats, 4);
  EXPECT_EQ(f.stats.calls.back(), "remove 4 @0");
}

}  // namespace
