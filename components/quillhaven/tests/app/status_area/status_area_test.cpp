#include "quillhaven/app/status_area/status_area.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"
#include "quillhaven/app/download_dialog/download_dialog.hpp"
#include "quillhaven/app/status_area/status_row.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/task/workspace_loads/workspace_loads.hpp"
#include "quillhaven/util/error/quillhaven_error.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace quillhaven;
using namespace quillhaven::app::status_area;
using K = state::task::BackgroundTaskKind;
using state::task::BackgroundTaskOutcome;
using state::task::BackgroundTaskResult;
using state::task::StatusLine;
using state::task::WorkspaceId;
using Outcomes = util::ui_channel::UiSender<BackgroundTaskOutcome>;
using RequestState = task::workspace_loads::DirectoryLoadRequest::State;

class FakeHullforgeClient : public state::tab_state::HullforgeClient {};

// Records what the pass draws; the Stop button answers as told.
class RecordingDrawer final : public StatusAreaDrawer {
 public:
  void draw(const StatusLine& line) override { lines.push_back(line); }
  bool button(std::string_view text) override {
    buttons.emplace_back(text);
    return click;
  }
  std::vector<StatusLine> lines;
  std::vector<std::string> buttons;
  bool click = false;
};

struct Area {
  std::unique_ptr<state::tab_state::TabState> state =
      state::tab_state::TabState::create([] { return std::make_shared<FakeHullforgeClient>(); });
  TaskBookkeeping bookkeeping;
  std::uint64_t shown = 0;
  task::workspace_loads::PendingLoads pending;
  app::download_dialog::GameDataDownloadDialog plan;
  std::vector<std::string> handed_on;  // debug forms of the outcomes, in order
  std::vector<Outcomes> senders;

  Area() { quillhaven_i18n::set_current_locale("en"); }

  // Appends a live task of `kind` and keeps the sending end of its result channel.
  Outcomes& add(K kind) {
    auto [tx, rx] = util::ui_channel::ui_channel<BackgroundTaskOutcome>();
    state->background_tasks.push_back({std::move(kind), std::move(rx)});
    senders.push_back(std::move(tx));
    return senders.back();
  }

  RecordingDrawer pass(std::function<void(BackgroundTaskOutcome)> also = nullptr) {
    RecordingDrawer drawer;
    StatusAreaContext context{
        *state, bookkeeping, shown, &pending, &plan, [&, also](BackgroundTaskOutcome outcome) {
          handed_on.push_back(outcome ? state::task::debug_string(*outcome) : "error: " + outcome.error().to_string());
          if (also) also(std::move(outcome));
        }};
    background_task_status(context, drawer);
    return drawer;
  }
};

BackgroundTaskOutcome done() { return BackgroundTaskResult{BackgroundTaskResult::NoReceiver{}}; }

std::pair<util::ui_channel::UiSender<state::task::ProgressPair>,
          util::ui_channel::UiReceiver<state::task::ProgressPair>>
progress() {
  return util::ui_channel::ui_channel<state::task::ProgressPair>();
}

TEST(StatusArea, OneReplayLoadDrawsItsOwnLineSeveralFoldIntoOne) {
  Area a;
  a.add({K::LoadingReplay{}});
  auto drawn = a.pass();
  ASSERT_EQ(drawn.lines.size(), 1U);
  EXPECT_EQ(drawn.lines[0].text, "Loading replay...");

  a.add({K::LoadingGameData{}});
  a.add({K::LoadingReplay{}});
  a.add({K::LoadingReplay{}});
  drawn = a.pass();
  ASSERT_EQ(drawn.lines.size(), 2U);
  EXPECT_EQ(drawn.lines[0], (StatusLine{StatusLine::Kind::Spinner, "Loading 3 replays...", 0.0F}))
      << "at the place of the first load";
  EXPECT_EQ(drawn.lines[1].text, "Loading game data...");
  EXPECT_EQ(a.shown, 4U);
}

TEST(StatusArea, FoldedDownloadsSumTheReportingOnesAndCapAtFull) {
  Area a;
  auto [tx1, rx1] = progress();
  auto [tx2, rx2] = progress();
  a.add({K::DownloadingGameData{std::nullopt, {}, std::move(rx1)}});
  a.add({K::DownloadingGameData{std::nullopt, WorkspaceId{0}, std::move(rx2)}});
  auto drawn = a.pass();
  ASSERT_EQ(drawn.lines.size(), 1U);
  EXPECT_EQ(drawn.lines[0], (StatusLine{StatusLine::Kind::Spinner, "Downloading game data...", 0.0F}));

  ASSERT_TRUE(tx1.send({10, 20}));
  ASSERT_TRUE(tx1.send({150, 100}));  // the newest report counts
  drawn = a.pass();
  ASSERT_EQ(drawn.lines.size(), 1U);
  EXPECT_EQ(drawn.lines[0], (StatusLine{StatusLine::Kind::Bar, "Downloading game data...", 1.0F}));

  ASSERT_TRUE(tx2.send({0, 0}));
  ASSERT_TRUE(tx1.send({25, 100}));
  drawn = a.pass();
  EXPECT_EQ(drawn.lines[0], (StatusLine{StatusLine::Kind::Bar, "Downloading game data...", 0.25F}));
  EXPECT_TRUE(a.state->replay_workspace.load_started) << "the requesting workspace is busy";
  EXPECT_EQ(a.state->replay_workspace.listing_state,
            (state::task::ListingState{state::task::ListingState::Progress{0, 0}}));
}

TEST(StatusArea, TasksFinishingTogetherAreHandedOnInOrderAndRemoved) {
  Area a;
  a.state->krev_dir_editable = false;  // as the settings tab leaves it when it starts the load
  a.add({K::LoadingGameData{}});
  a.add({K::LoadingBuild{7}});
  a.add({K::CheckingGameDataUpdates{}});
  ASSERT_TRUE(a.senders[2].send(BackgroundTaskResult{BackgroundTaskResult::BuildDataLoaded{3}}));
  ASSERT_TRUE(a.senders[0].send(BackgroundTaskResult{BackgroundTaskResult::BuildDataLoaded{1}}));
  a.pass();
  EXPECT_EQ(a.handed_on, (std::vector<std::string>{"BuildDataLoaded { build: 1 }", "BuildDataLoaded { build: 3 }"}));
  ASSERT_EQ(a.state->background_tasks.size(), 1U);
  EXPECT_TRUE(std::holds_alternative<K::LoadingBuild>(a.state->background_tasks[0].kind.value));
  EXPECT_TRUE(a.state->krev_dir_editable);
}

TEST(StatusArea, ATaskAppendedByAHandlerWaitsForTheNextPass) {
  Area a;
  a.add({K::LoadingGameData{}});
  a.add({K::LoadingBuild{7}});
  ASSERT_TRUE(a.senders[0].send(done()));
  std::vector<Outcomes> later;
  auto appended = a.pass([&](BackgroundTaskOutcome) {
    // The handler grows the list while the pass runs.
    for (int i = 0; i < 64; ++i) {
      auto [tx, rx] = util::ui_channel::ui_channel<BackgroundTaskOutcome>();
      a.state->background_tasks.push_back({{K::LoadingReplay{}}, std::move(rx)});
      later.push_back(std::move(tx));
    }
  });
  EXPECT_EQ(appended.lines.size(), 1U) << "the new tasks are neither drawn nor polled";
  ASSERT_EQ(a.state->background_tasks.size(), 65U);
  EXPECT_TRUE(std::holds_alternative<K::LoadingBuild>(a.state->background_tasks[0].kind.value));
  EXPECT_EQ(a.shown, 2U);
}

TEST(StatusArea, AChannelClosedWithoutAResultStillEndsTheTask) {
  Area a;
  a.state->krev_dir_editable = false;
  a.add({K::LoadingGameData{}});
  a.add({K::LoadingReplay{}});
  a.add({K::LoadingReplay{}});
  a.senders.clear();  // every job ended without a result
  a.pass();
  EXPECT_TRUE(a.state->background_tasks.empty());
  ASSERT_EQ(a.handed_on.size(), 3U);
  EXPECT_EQ(
      a.handed_on[0],
      "error: " + util::error::QuillhavenError(util::error::quillhaven_errors::BackgroundTaskCompleted{}).to_string())
      << "drawn alone: the completed-task error";
  EXPECT_EQ(a.handed_on[1], "NoReceiver") << "folded: only polled";
  EXPECT_TRUE(a.state->krev_dir_editable);
}

TEST(StatusArea, NotifyBecomesAToastOfItsLevel) {
  struct Case {
    std::uint8_t code;
    state::tab_state::Toast::Level level;
    bool closable;
  };
  for (const Case c :
       {Case{0, state::tab_state::Toast::Level::Success, true}, Case{1, state::tab_state::Toast::Level::Info, true},
        Case{2, state::tab_state::Toast::Level::Warning, true}, Case{3, state::tab_state::Toast::Level::Error, true}}) {
    Area a;
    a.add({K::Notify{c.code, "Copied 3 files"}});
    EXPECT_TRUE(a.pass().lines.empty()) << "a notification draws nothing while it runs";
    ASSERT_TRUE(a.senders[0].send(done()));
    a.pass();
    const auto toasts = a.state->toasts->copy();
    ASSERT_EQ(toasts.size(), 1U);
    EXPECT_EQ(toasts[0].level, c.level) << int(c.code);
    EXPECT_EQ(toasts[0].text, "Copied 3 files");
    EXPECT_EQ(toasts[0].lifetime_seconds, state::tab_state::Toast::kLifetimeSeconds);
    EXPECT_EQ(toasts[0].closable, c.closable);
  }
}

TEST(StatusArea, DownloadEndReleasesItsRequester) {
  Area a;
  const WorkspaceId other{4};
  a.state->workspaces.emplace(other, state::replay_workspace::ReplayWorkspace::on_directory("/replays/other"));
  a.state->workspaces.at(other).load_started = true;
  a.pending.pending_directory_loads[other] = {RequestState::WaitingForGameData, {11, 12}};
  a.pending.pending_directory_loads[WorkspaceId{0}] = {RequestState::ScanStarted, {1}};
  a.bookkeeping.replay_to_reopen = "/replays/old.krevreplay";
  a.add({K::DownloadingGameData{std::nullopt, other, progress().second}});
  a.add({K::DownloadingGameData{std::nullopt, WorkspaceId{99}, progress().second}});  // closed meanwhile
  for (auto& s : a.senders) ASSERT_TRUE(s.send(done()));
  a.pass();
  EXPECT_FALSE(a.state->workspaces.at(other).load_started);
  EXPECT_EQ(a.pending.pending_directory_loads.at(other),
            (task::workspace_loads::DirectoryLoadRequest{RequestState::ScanWanted, {11, 12}}));
  EXPECT_EQ(a.pending.pending_directory_loads.at(WorkspaceId{0}).state, RequestState::ScanStarted)
      << "a request waiting for its scan is not a download's";
  EXPECT_FALSE(a.bookkeeping.replay_to_reopen);
  EXPECT_EQ(a.handed_on.size(), 2U);

  a.add({K::DownloadingGameData{std::nullopt, std::filesystem::path("/replays/new.krevreplay"), progress().second}});
  ASSERT_TRUE(a.senders.back().send(done()));
  a.pass();
  EXPECT_EQ(a.bookkeeping.replay_to_reopen, std::filesystem::path("/replays/new.krevreplay"));
}

TEST(StatusArea, DirectoryEventsAreAppliedAndAScanEndHandsItsRequestOn) {
  Area a;
  auto [events_tx, events_rx] = util::ui_channel::ui_channel<state::task::ListingEvent>();
  a.state->replay_workspace.load_started = true;
  a.pending.pending_directory_loads[WorkspaceId{0}] = {RequestState::ScanStarted, {21, 22}};
  a.bookkeeping.scan_followup = ScanFollowup{WorkspaceId{8}, {1}};
  a.add({K::ScanningDirectory{std::move(events_rx), WorkspaceId{0}}});
  ASSERT_TRUE(
      events_tx.send({state::task::ListingEvent::Status{WorkspaceId{0}, {state::task::ListingState::Progress{3, 9}}}}));
  a.pass();
  EXPECT_EQ(a.state->replay_workspace.listing_state,
            (state::task::ListingState{state::task::ListingState::Progress{3, 9}}));
  EXPECT_TRUE(a.state->replay_workspace.load_started);

  // The last events arrive with the result: they are applied before the scan counts as ended.
  ASSERT_TRUE(a.senders[0].send(done()));
  ASSERT_TRUE(
      events_tx.send({state::task::ListingEvent::Status{WorkspaceId{0}, {state::task::ListingState::Progress{9, 9}}}}));
  a.pass();
  EXPECT_EQ(a.state->replay_workspace.listing_state,
            (state::task::ListingState{state::task::ListingState::Progress{9, 9}}));
  EXPECT_FALSE(a.state->replay_workspace.load_started);
  EXPECT_FALSE(a.pending.pending_directory_loads.contains(WorkspaceId{0}));
  EXPECT_EQ(a.bookkeeping.scan_followup, (ScanFollowup{WorkspaceId{0}, {21, 22}}));
}

TEST(StatusArea, RowSummariesEndClearsTheWorkspacesFlag) {
  Area a;
  a.state->replay_workspace.loading_row_summaries = true;
  a.add({K::LoadingRowSummaries{WorkspaceId{0}}});
  a.add({K::LoadingRowSummaries{WorkspaceId{5}}});  // no such workspace: skipped
  for (auto& s : a.senders) ASSERT_TRUE(s.send(done()));
  a.pass();
  EXPECT_FALSE(a.state->replay_workspace.loading_row_summaries);
  EXPECT_EQ(a.handed_on.size(), 2U);
}

TEST(StatusArea, CacheCheckAndValidationEndsClearTheirBusyFlagsWhateverTheOutcome) {
  Area a;
  a.state->updates_check_running = true;
  a.state->validation_running = true;
  auto [progress_tx, progress_rx] = progress();
  a.add({K::CheckingGameDataUpdates{}});
  a.add({K::ValidatingGameData{std::nullopt, std::move(progress_rx)}});
  // The check fails; the validation's job ends without sending anything.
  ASSERT_TRUE(a.senders[0].send(std::unexpected(krev_core::ErrorReport("the repository did not answer"))));
  a.senders.pop_back();
  a.pass();
  EXPECT_TRUE(a.state->background_tasks.empty());
  EXPECT_FALSE(a.state->updates_check_running);
  EXPECT_FALSE(a.state->validation_running);
}

TEST(StatusArea, APlanTaskEndingWithoutItsPlanFailsOnlyTheWaitingPlan) {
  Area a;
  a.plan =
      app::download_dialog::GameDataDownloadDialog::open({{"14.1.0", {}, 9000, true, std::nullopt}}, std::monostate{});
  a.plan.plan_request = 5;
  a.plan.plan = {app::download_dialog::DownloadPlanState::Planning{}};
  a.add({K::PlanningGameDataDownload{state::task::PlanTicket{4}}});
  ASSERT_TRUE(a.senders[0].send(done()));
  a.pass();
  EXPECT_EQ(a.plan.plan, app::download_dialog::DownloadPlanState{app::download_dialog::DownloadPlanState::Planning{}})
      << "a stale ticket leaves the window alone";

  a.add({K::PlanningGameDataDownload{state::task::PlanTicket{5}}});
  ASSERT_TRUE(a.senders[1].send(done()));
  a.pass();
  EXPECT_EQ(a.plan.plan, (app::download_dialog::DownloadPlanState{
                             app::download_dialog::DownloadPlanState::Failed{"ui.dialogs.download_plan_failed"}}));
}

TEST(StatusArea, ExtractionStopAndProgressUntilFinished) {
  Area a;
  auto [tx, rx] = util::ui_channel::ui_channel<ExtractionMessage>();
  a.bookkeeping.extraction.progress = std::move(rx);
  extraction_stop_requested().store(false);

  ASSERT_TRUE(tx.send({ExtractionMessage::Progress{"content/a.bin", 0.25F}}));
  ASSERT_TRUE(tx.send({ExtractionMessage::Progress{"content/b.bin", 1.5F}}));
  auto drawn = a.pass();
  EXPECT_EQ(drawn.buttons, std::vector<std::string>{"Stop"});
  ASSERT_EQ(drawn.lines.size(), 1U);
  EXPECT_EQ(drawn.lines[0], (StatusLine{StatusLine::Kind::Bar, "content/b.bin", 1.0F}));
  EXPECT_FALSE(extraction_stop_requested().load());

  RecordingDrawer clicking;
  clicking.click = true;
  for (int i = 0; i < 2; ++i) {
    StatusAreaContext context{*a.state, a.bookkeeping, a.shown, nullptr, nullptr, nullptr};
    background_task_status(context, clicking);
  }
  EXPECT_TRUE(extraction_stop_requested().load());
  EXPECT_EQ(clicking.lines.size(), 2U) << "the bar stays until the extraction says it finished";

  ASSERT_TRUE(tx.send({ExtractionMessage::Finished{}}));
  drawn = a.pass();
  EXPECT_TRUE(drawn.lines.empty());
  EXPECT_FALSE(a.bookkeeping.extraction.progress);
  EXPECT_FALSE(a.bookkeeping.extraction.status);
  EXPECT_TRUE(a.pass().buttons.empty());
  extraction_stop_requested().store(false);
}

TEST(StatusRow, QueuedTasksJoinTheListInArrivalOrderInOneFrame) {
  Area a;
  a.add({K::LoadingGameData{}});
  std::vector<Outcomes> queued;
  for (std::uint32_t build : {1U, 2U, 3U}) {
    auto [tx, rx] = util::ui_channel::ui_channel<BackgroundTaskOutcome>();
    util::ui_channel::UiSender<state::task::BackgroundTask> to_row(a.state->new_tasks);
    ASSERT_TRUE(to_row.send({{K::LoadingBuild{build}}, std::move(rx)}));
    queued.push_back(std::move(tx));
  }
  take_new_tasks(*a.state);
  ASSERT_EQ(a.state->background_tasks.size(), 4U);
  for (std::uint32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(std::get<K::LoadingBuild>(a.state->background_tasks[i].kind.value).build, i);
  }
}

TEST(StatusRow, DebugLabelOnlyInDebugModeAndTheAreaFillsTheRest) {
  Area a;
  qh_test::HeadlessImGui gui(800, 200);
  a.add({K::LoadingGameData{}});
  float area_x = 0.0F;
  const auto row = [&] {
    qh_test::in_plain_window([&] {
      StatusAreaContext context{*a.state, a.bookkeeping, a.shown, nullptr, nullptr, nullptr};
      status_area_panel(context);
      area_x = ImGui::GetItemRectMin().x;
    });
  };
  gui.frame(row);
  const float without = area_x;
  {
    auto write = a.state->settings->write();
    a.state->settings->value().settings.debug_mode = true;
  }
  gui.frame(row);
  EXPECT_GT(area_x, without + 40.0F) << "the label comes first";
  EXPECT_EQ(a.shown, 1U);
}

// A save that could not be written is said, in the interface language, from the frame after it failed until
// a save is written; a notice longer than half the row is cut with an ellipsis and shows whole on hover.
TEST(StatusRow, AFailedSaveIsSaidUntilASaveIsWritten) {
  Area a;
  qh_test::HeadlessImGui gui(2400, 200);
  float width = 2400;
  const auto row = [&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({width, 100});
    ImGui::Begin("row", nullptr, ImGuiWindowFlags_NoDecoration);
    StatusAreaContext context{*a.state, a.bookkeeping, a.shown, nullptr, nullptr, nullptr};
    status_area_panel(context);
    ImGui::End();
  };
  const std::string full(quillhaven_i18n::text("ui.app.save_failed_disk_full"));
  const std::string_view last_words = "as soon as there is room.";
  ASSERT_TRUE(full.ends_with(last_words)) << full;
  gui.frame(row);
  EXPECT_FALSE(qh_test::drawn_text_start("Not saved"));

  a.state->save_status->failed({true, "database or disk is full"});
  gui.frame(row);
  EXPECT_TRUE(qh_test::drawn_text_start(full)) << "whole in a wide row";
  EXPECT_FALSE(qh_test::drawn_text_start("..."));

  width = 600;
  gui.frame(row, ImVec2(590, 90));
  EXPECT_TRUE(qh_test::drawn_text_start("Not saved: the disk"));
  EXPECT_FALSE(qh_test::drawn_text_start(last_words));
  const auto ellipsis = qh_test::drawn_text_centre("...");
  ASSERT_TRUE(ellipsis) << "cut with an ellipsis";
  EXPECT_LT(ellipsis->x, 300.0F) << "within half the row";
  const auto notice = qh_test::drawn_text_centre("Not saved");
  ASSERT_TRUE(notice);
  gui.frame(row, *notice);
  gui.frame(row, *notice);
  EXPECT_TRUE(qh_test::drawn_text_start(last_words)) << "whole in the tooltip";

  width = 2400;
  quillhaven_i18n::set_current_locale("de");
  gui.frame(row, ImVec2(2390, 90));
  EXPECT_TRUE(qh_test::drawn_text_start("Nicht gespeichert: Der")) << "a change of language reaches it at once";
  quillhaven_i18n::set_current_locale("en");
  a.state->save_status->failed({false, "disk I/O error"});
  gui.frame(row);
  EXPECT_TRUE(qh_test::drawn_text_start("Not saved: disk I/O error. Your changes are kept"));

  a.state->save_status->saved();
  gui.frame(row);
  EXPECT_FALSE(qh_test::drawn_text_start("Not saved"));
}

TEST(StatusRow, TasksBeyondTheRowsEdgeAreStillPolled) {
  Area a;
  qh_test::HeadlessImGui gui(800, 200);
  for (std::uint32_t i = 0; i < 300; ++i) a.add({K::LoadingBuild{i}});
  ASSERT_TRUE(a.senders.back().send(done()));
  gui.frame([&] {
    qh_test::in_plain_window([&] {
      StatusAreaContext context{*a.state, a.bookkeeping,
                                a.shown,  nullptr,
                                nullptr,  [&](BackgroundTaskOutcome) { a.handed_on.emplace_back("taken"); }};
      status_area_panel(context);
    });
  });
  EXPECT_EQ(a.handed_on.size(), 1U) << "the last task lies far past the edge of a 400-point row";
  EXPECT_EQ(a.state->background_tasks.size(), 299U);
}

// A bar's label is read from its start: a short one sits in the bar, a longer one widens it, and one longer
// than the row still begins where the row does and is cut at its end.
TEST(StatusRow, ABarsLabelShowsFromItsStart) {
  struct Case {
    std::string label;
    float window_width;
  };
  const Case cases[] = {
      {"Downloading game data...", 400},
      {"Downloading game data for build 8123456 from the repository (3 of 12 files)", 400},
      {"Downloading game data for build 8123456 from the data repository, then checking every file of it again",
       300},
  };
  for (const Case& c : cases) {
    qh_test::HeadlessImGui gui(800, 200);
    float window_x = 0.0F;
    gui.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({c.window_width, 100});
      ImGui::Begin("row", nullptr, ImGuiWindowFlags_NoDecoration);
      window_x = ImGui::GetCursorScreenPos().x;
      ImGuiStatusDrawer drawer(nullptr);
      drawer.draw(StatusLine{StatusLine::Kind::Bar, c.label, 0.25F});
      ImGui::End();
    });
    // The label's first words are drawn whole, after the row's start.
    const std::string start = c.label.substr(0, c.label.find(' ', 12));
    const auto at = qh_test::drawn_text_centre(start);
    ASSERT_TRUE(at) << c.label;
    EXPECT_GE(at->x, window_x) << c.label;
  }
}

}  // namespace
