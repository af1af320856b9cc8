/*
 * Checks how queued directory loads become background work. A pass over the queue asks a starter
 * to begin scans and reads, and its yes or no decides whether a request moves on, stays or ends. A
 * second function clears the started flag of workspaces whose load left neither a task nor a
 * request behind. The first tests use a starter that records its calls, so the queue can be
 * checked without threads. The last test runs the real starter with fake services and waits for
 * each job's channel to close before it looks further.
 */
#include "quillhaven/task/workspace_loads/workspace_loads.hpp"

#include "../../support/fake_gui.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven/state/workspaces/workspaces.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace quillhaven;
using namespace quillhaven::task::workspace_loads;
using namespace std::chrono_literals;
using State = DirectoryLoadRequest::State;

// Overrides nothing, so it can be built just as long as the base leaves no pure virtual function
// open. A new one there has to be answered here.
class FakeHullforgeClient : public quillhaven::state::tab_state::HullforgeClient {};

std::unique_ptr<quillhaven::state::tab_state::TabState> fresh_state() {
  return quillhaven::state::tab_state::TabState::create([] { return std::make_shared<FakeHullforgeClient>(); });
}

// Says yes or no to each start and records it.
class ScriptedStarter : public DirectoryLoadStarter {
 public:
  bool start_directory_scan(WorkspaceId id, const std::filesystem::path& folder) override {
    // Kind, id and folder go into one text, so a single comparison of calls checks the arguments
    // and the order together.
    calls.push_back("scan " + std::to_string(id.value()) + " " + folder.string());
    return scans_start;
  }
  bool start_replay_directory_read(WorkspaceId id) override {
    calls.push_back("read " + std::to_string(id.value()));
    return reads_start;
  }
  // Both answers can be flipped between two passes over the same loads, which is how a test shows
  // that a refused request is tried again.
  bool scans_start = true;
  bool reads_start = true;
  std::vector<std::string> calls;
};

TEST(PendingLoads, RequestsRunInIdOrderAndMoveFromWantedToStarted) {
  auto state = fresh_state();
  PendingLoads loads;
  // Ids are handed out from 1 in the order of these calls: a is 1 and b is 2. The call texts
  // expected below depend on that order.
  const WorkspaceId a = quillhaven::state::workspaces::workspace_for_directory(*state, "/a");
  const WorkspaceId b = quillhaven::state::workspaces::workspace_for_directory(*state, "/b");
  state->replay_workspace.directory = "/main";
  loads.pending_directory_loads[b] = {State::ScanWanted, {7}};
  loads.pending_directory_loads[a] = {State::WaitingForGameData, {}};
  // Id 0 is the main workspace, whose folder comes from replay_workspace.directory. It is put in
  // after b, yet "scan 0 /main" comes before "scan 2 /b": the order follows the id, not the
  // insertion.
  loads.pending_directory_loads[WorkspaceId{0}] = {State::ScanWanted, {}};
  loads.pending_directory_loads[WorkspaceId{9}] = {State::ScanWanted, {}};  // closed
  ScriptedStarter starter;
  starter.scans_start = false;

  run_pending_directory_loads(*state, loads, starter);
  EXPECT_EQ(starter.calls, (std::vector<std::string>{"scan 0 /main", "scan 1 /a", "scan 2 /b"}));
  EXPECT_FALSE(loads.pending_directory_loads.contains(WorkspaceId{9})) << "a closed workspace's request is dropped";
  // The whole request is compared, so the 7 it carries has to survive a refusal along with the
  // state.
  EXPECT_EQ(loads.pending_directory_loads.at(b), (DirectoryLoadRequest{State::ScanWanted, {7}}))
      << "a refused start leaves the request to the next frame";

  starter.scans_start = true;
  run_pending_directory_loads(*state, loads, starter);
  EXPECT_EQ(loads.pending_directory_loads.at(b), (DirectoryLoadRequest{State::ScanStarted, {7}}));
  EXPECT_EQ(loads.pending_directory_loads.at(a).state, State::WaitingForGameData) << "other states are left alone";
}

TEST(PendingLoads, AFinishedScanStartsItsReadAndTheRequestEnds) {
  auto state = fresh_state();
  PendingLoads loads;
  const WorkspaceId a = quillhaven::state::workspaces::workspace_for_directory(*state, "/a");
  loads.pending_directory_loads[a] = {State::ScanStarted, {}};
  // Three queued reads with different fates: a has a request whose scan has started, the main
  // workspace has no request, and 5 is no open workspace. Just the first is offered to the
  // starter, the second stays queued and the third is dropped.
  loads.pending_directory_reads[a] = "/a";
  loads.pending_directory_reads[WorkspaceId{0}] = "/main";
  loads.pending_directory_reads[WorkspaceId{5}] = "/gone";
  ScriptedStarter starter;
  starter.reads_start = false;
  run_pending_directory_loads(*state, loads, starter);
  EXPECT_EQ(starter.calls, (std::vector<std::string>{"read 1"}));
  EXPECT_TRUE(loads.pending_directory_loads.contains(a));
  EXPECT_FALSE(loads.pending_directory_reads.contains(WorkspaceId{5}));
  EXPECT_TRUE(loads.pending_directory_reads.contains(WorkspaceId{0})) << "the main workspace's read is kept";

  starter.reads_start = true;
  run_pending_directory_loads(*state, loads, starter);
  // This starter leaves pending_directory_reads alone, so the end of the request is what counts
  // here. Taking the entry off the read queue is the work of the real starter, checked in the last
  // test.
  EXPECT_FALSE(loads.pending_directory_loads.contains(a));
}

TEST(PendingLoads, AWorkspaceWhoseLoadEndedWithoutResultMayLoadAgain) {
  auto state = fresh_state();
  PendingLoads loads;
  const WorkspaceId a = quillhaven::state::workspaces::workspace_for_directory(*state, "/a");
  const WorkspaceId b = quillhaven::state::workspaces::workspace_for_directory(*state, "/b");
  const WorkspaceId c = quillhaven::state::workspaces::workspace_for_directory(*state, "/c");
  // All four workspaces claim a running load. The main one and a have nothing to back the claim, b
  // gets a task and c a waiting request, so the first two must be released and the others kept.
  for (auto* workspace : {&state->replay_workspace, &state->workspaces.at(a), &state->workspaces.at(b),
                          &state->workspaces.at(c)})
    workspace->load_started = true;
  loads.pending_directory_loads[c] = {State::WaitingForGameData, {}};
  // The sender stays in scope until the test ends, so the channel keeps a live sending side, as it
  // has during a running scan.
  auto [sender, receiver] = quillhaven::util::ui_channel::ui_channel<quillhaven::state::task::ListingEvent>();
  state->background_tasks.push_back(quillhaven::state::task::BackgroundTask{
      {quillhaven::state::task::BackgroundTaskKind::ScanningDirectory{std::move(receiver), b}}, std::nullopt});

  release_ended_loads(*state, loads);
  EXPECT_FALSE(state->replay_workspace.load_started);
  EXPECT_FALSE(state->workspaces.at(a).load_started) << "its thread failed and is gone";
  EXPECT_TRUE(state->workspaces.at(b).load_started) << "its scan still runs";
  EXPECT_TRUE(state->workspaces.at(c).load_started) << "it waits for a download";
}

// A stand-in snapshot: the starter only passes it on.
std::shared_ptr<const quillhaven::data::game_data::LoadedGameData> some_game_data() {
  // The aliasing constructor with an empty owner gives a pointer that is not null but owns
  // nothing, so no deleter ever runs on the static byte. It passes a null check, which is all this
  // test needs, and must not be dereferenced.
  static const char token = 0;
  return {std::shared_ptr<const void>{}, reinterpret_cast<const quillhaven::data::game_data::LoadedGameData*>(&token)};
}

// Drains the task's channel until the sending side is gone. The other messages, the outcome among
// them, are thrown away, so a test that needs the outcome has to read it itself. After 20 seconds
// it records a failure and returns, and the calling test goes on.
void wait_for_sender_gone(quillhaven::state::task::BackgroundTask& task,
                          const quillhaven::util::ui_channel::GuiHandle& gui) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    for (auto& message : task.receiver->drain(gui)) {
      if (std::holds_alternative<quillhaven::util::ui_channel::SenderGone>(message)) return;
    }
    std::this_thread::sleep_for(1ms);
  }
  ADD_FAILURE() << "the job did not end";
}

TEST(WorkspaceLoadStarter, StartsOnlyWithEveryPrerequisiteAndNeverTwice) {
  krev_core::TempDir dir;
  auto state = fresh_state();
  auto gui = qh_test::make_fake_gui();
  state->gui_context = gui;
  PendingLoads loads;
  bool game_data = false;
  LoadServices services;
  // Reads game_data by reference, so flipping the flag later changes the answer of a starter that
  // already exists.
  services.loaded_game_data = [&] { return game_data ? some_game_data() : nullptr; };
  services.run_scan = [](const std::filesystem::path&, const std::vector<std::filesystem::path>&,
                         std::shared_ptr<const quillhaven::data::game_data::LoadedGameData>,
                         const quillhaven::task::directory_scan::ListingProgress&, quillhaven::state::task::WorkspaceId,
                         std::size_t) { return std::make_unique<quillhaven::state::task::DirectoryScanResult>(); };
  services.read = [](std::shared_ptr<const quillhaven::data::game_data::LoadedGameData>, quillhaven_config::db::DbPool,
                     std::shared_ptr<quillhaven_config::tables::Runtime>, quillhaven::state::task::WorkspaceId id,
                     std::shared_ptr<const quillhaven::task::directory_scan::ReplaySourceDescription>,
                     const quillhaven::task::directory_scan::ListingProgress&) {
    return quillhaven::state::task::BackgroundTaskOutcome{
        quillhaven::state::task::BackgroundTaskResult{quillhaven::state::task::BackgroundTaskResult::DirectoryIngested{
            id, quillhaven::state::task::SourceId{1}, {}}}};
  };
  // The starter works on the test's own state and loads: the pool, the runtime and the queued read
  // set after this line change its answers.
  WorkspaceLoadStarter starter(*state, loads, services);
  const WorkspaceId a = quillhaven::state::workspaces::workspace_for_directory(*state, dir.path());

  {
    qh_test::LogCapture log({"quillhaven::app"});
    // Prerequisites are looked at in the order game data, database pool, runtime. Each attempt
    // supplies one more, and three attempts give three messages, so a refusal names the first
    // thing lacking and stops there.
    EXPECT_FALSE(starter.start_directory_scan(a, dir.path()));
    game_data = true;
    EXPECT_FALSE(starter.start_directory_scan(a, dir.path()));
    auto pool = quillhaven_config::db::DbPool::connect(dir.path() / "quillhaven.db", {});
    ASSERT_TRUE(pool);
    state->db_pool = *pool;
    EXPECT_FALSE(starter.start_directory_scan(a, dir.path()));
    const std::string folder = dir.path().string();
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "cannot ingest replay directory " + folder + ": game data is not available",
                                  "cannot ingest replay directory " + folder + ": database pool is not available",
                                  "cannot ingest replay directory " + folder + ": async runtime is not available"}));
  }
  // A refusal must leave no task and no started flag, or the workspace would count as loading and
  // could not be started once everything is there.
  EXPECT_TRUE(state->background_tasks.empty());
  EXPECT_FALSE(state->workspaces.at(a).load_started);

  state->runtime = quillhaven_config::tables::Runtime::current_thread();
  EXPECT_TRUE(starter.start_directory_scan(a, dir.path()));
  EXPECT_TRUE(state->workspaces.at(a).load_started);
  // The first scan may have finished by now, but load_started is still set because no result
  // handling has run in this test. The flag blocks the second start, not the thread.
  EXPECT_FALSE(starter.start_directory_scan(a, dir.path())) << "one load at a time";
  ASSERT_EQ(state->background_tasks.size(), 1U);
  EXPECT_TRUE(std::holds_alternative<quillhaven::state::task::BackgroundTaskKind::ScanningDirectory>(
      state->background_tasks[0].kind.value));
  wait_for_sender_gone(state->background_tasks[0], gui);

  // The frame's result handling clears the flag and queues the read.
  EXPECT_FALSE(starter.start_replay_directory_read(a)) << "no read queued yet";
  state->workspaces.at(a).load_started = false;
  loads.pending_directory_reads[a] = dir.path();
  // The flag is clear again, so the queued read alone has to hold back a new scan.
  EXPECT_FALSE(starter.start_directory_scan(a, dir.path())) << "a read is waiting";
  EXPECT_TRUE(starter.start_replay_directory_read(a));
  EXPECT_FALSE(loads.pending_directory_reads.contains(a));
  ASSERT_EQ(state->background_tasks.size(), 2U);
  EXPECT_TRUE(std::holds_alternative<quillhaven::state::task::BackgroundTaskKind::ReadingReplayDirectory>(
      state->background_tasks[1].kind.value));
  wait_for_sender_gone(state->background_tasks[1], gui);
  // Neither an open workspace nor a queued read has id 77, and the starter answers false.
  EXPECT_FALSE(starter.start_replay_directory_read(WorkspaceId{77}));
}

}  // namespace
