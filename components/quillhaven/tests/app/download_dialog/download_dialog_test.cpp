#include "quillhaven/app/download_dialog/download_dialog.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/fake_gui.hpp"
#include "../../support/headless_imgui.hpp"
#include "../../support/locale_scope.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven_config/tables/blocking.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::app::download_dialog;
using Kind = DownloadAvailability::Kind;

// For kinds without a substitute: the version stays empty and the build 0. Nearest rows spell out
// both.
DownloadAvailability av(Kind kind) { return {kind, {}, 0}; }
using Phase = GameDataDownloadDialog::Phase;
using krev_core::GameVersion;

// Overrides nothing; it is there so that the factory given to TabState::create has a client to
// return.
class FakeHullforgeClient : public state::tab_state::HullforgeClient {};

TEST(DownloadDialog, BodySizeFollowsTheScreen) {
  // Heights of 300 and 200 give half, 150 and 100, while 1000 stops at 320 instead of 500. The
  // width stops at 560 on a wide screen and does not go below 280, even where the screen is just
  // 200 wide.
  EXPECT_EQ(dialog_body_size(400, 300), (std::pair{368.0F, 150.0F}));
  EXPECT_EQ(dialog_body_size(1000, 1000), (std::pair{560.0F, 320.0F}));
  EXPECT_EQ(dialog_body_size(200, 200), (std::pair{280.0F, 100.0F}));
}

TEST(DownloadDialog, PlanRequestNumbersNeverRepeat) {
  // The function takes no dialog, so its numbers are shared by the whole process and depend on
  // which tests ran before. That is why the values are compared with each other and not with a
  // constant.
  const auto first = next_plan_request_number();
  EXPECT_NE(next_plan_request_number(), first);
}

// One recorded call of start_plan. The fields stand in the order of that call's arguments, since
// the recorder fills them by position.
struct Plan {
  std::vector<std::pair<std::uint32_t, std::string>> builds;
  std::filesystem::path folder;
  std::uint64_t number = 0;
  std::optional<std::string> repository;
};

// The service callbacks capture this fixture by address, so it must stay where it was built: a
// copy would go on recording into the original.
struct DialogFixture {
  krev_core::TempDir appdata;
  // Initialised from appdata, so it has to be declared after it; members are built in order of
  // declaration.
  std::optional<std::string> appdata_value = appdata.path().string();
  std::unique_ptr<state::tab_state::TabState> state =
      state::tab_state::TabState::create([] { return std::make_shared<FakeHullforgeClient>(); });
  task::workspace_loads::PendingLoads loads;
  std::vector<Plan> plans;
  std::vector<data::game_data_cache::GameDataDownloadRequest> downloads;
  std::vector<std::uint64_t> reads;
  DownloadDialogServices services;

  DialogFixture() {
    // The locale is shared by the process, so it is set here for the tests that compare English
    // text.
    quillhaven_i18n::set_current_locale("en");
    // Reads appdata_value at the time of the call, so a test can reset it after construction to
    // act out a machine without a cache folder.
    services.env = [this](const char* name) -> std::optional<std::string> {
      return std::string_view(name) == "APPDATA" ? appdata_value : std::nullopt;
    };
    // Records the request and returns a task that never delivers. The dialog therefore stays in
    // planning until a test calls accept_plan_result or plan_task_ended with the recorded number.
    services.start_plan = [this](std::vector<std::pair<std::uint32_t, std::string>> builds,
                                 std::filesystem::path folder, std::uint64_t number,
                                 std::optional<std::string> repository) {
      plans.push_back({std::move(builds), std::move(folder), number, std::move(repository)});
      return state::task::BackgroundTask{{state::task::BackgroundTaskKind::PlanningGameDataDownload{}}, std::nullopt};
    };
    services.start_download = [this](data::game_data_cache::GameDataDownloadRequest request) {
      downloads.push_back(std::move(request));
      return state::task::BackgroundTask{{state::task::BackgroundTaskKind::PlanningGameDataDownload{}}, std::nullopt};
    };
    // Returning true reports the read as started. The recorded ids show when an action fell back
    // to the directory read.
    services.start_replay_directory_read = [this](state::task::WorkspaceId id) {
      reads.push_back(id.value());
      return true;
    };
  }
};

// The tests address these rows by index, so their order matters. Row 0 can be downloaded, row 1
// has a version that is not a number, row 2 has a substitute but build 0 of its own, row 3 is
// unpublished and the one without a tick, and row 4 is unreachable yet ticked.
std::vector<DownloadRow> sample_rows() {
  return {{"13.1", av(Kind::Exact), 1234, true, std::nullopt},
          {"x.1.2", av(Kind::Exact), 55, true, std::nullopt},
          {"14.0.0", {Kind::Nearest, "14.0.1", 60}, 0, true, std::nullopt},
          {"12.9.0", av(Kind::Unpublished), 77, false, std::nullopt},
          {"12.8.0", av(Kind::Unreachable), 78, true, std::nullopt}};
}

TEST(DownloadDialog, PlansOnlyWhenTheTickedBuildsChange) {
  DialogFixture f;
  f.state->data_repository_override = "mirror";
  auto dialog = GameDataDownloadDialog::open(sample_rows(), std::monostate{});
  request_plan_if_needed(dialog, *f.state, f.services);
  ASSERT_EQ(f.plans.size(), 1U);
  EXPECT_EQ(dialog.phase, Phase::Planned);
  // The set holds the ticked builds whatever their availability: unreachable 78 and build 0 are
  // in, unticked 77 is out.
  EXPECT_EQ(dialog.planned_for, (std::set<std::uint32_t>{0, 55, 78, 1234}));
  EXPECT_EQ(dialog.plan_request, f.plans[0].number);
  // The set above is sorted, but the request starts with the first row, 1234, and not with the
  // lowest build.
  EXPECT_EQ(f.plans[0].builds.front(), (std::pair<std::uint32_t, std::string>{1234, "13.1"}));
  EXPECT_EQ(f.plans[0].folder, f.appdata.path() / "Quillhaven" / "data" / "game_data");
  EXPECT_EQ(f.plans[0].repository, "mirror");
  EXPECT_EQ(f.state->background_tasks.size(), 1U);

  // The ticks now differ from planned_for, yet the running request blocks another one. The
  // comparison is made again once that plan has arrived.
  dialog.rows[0].ticked = false;
  request_plan_if_needed(dialog, *f.state, f.services);
  EXPECT_EQ(f.plans.size(), 1U) << "no new plan while one is being made";

  dialog.rows[0].ticked = true;
  // Adding 1000 gives a number that this dialog's request does not carry, so the plan is refused.
  EXPECT_FALSE(accept_plan_result(dialog, *dialog.plan_request + 1000, {DownloadPlan{}})) << "a stale result";
  // The entry offers build 78 as Exact, but that row is already Unreachable, and a plan fills in
  // just the rows still being resolved.
  EXPECT_TRUE(
      accept_plan_result(dialog, *dialog.plan_request, {DownloadPlan{9, {{"12.8.0", 78, 2, av(Kind::Exact)}}}}));
  EXPECT_EQ(dialog.rows[4].availability.kind, Kind::Unreachable) << "a resolved row keeps its availability";
  request_plan_if_needed(dialog, *f.state, f.services);
  EXPECT_EQ(f.plans.size(), 1U) << "unticked and ticked again: the same set";

  // Taking out build 55 leaves {0, 78, 1234}, which differs from planned_for, and no plan is
  // running any more, so this time a request goes out.
  dialog.rows[1].ticked = false;
  request_plan_if_needed(dialog, *f.state, f.services);
  ASSERT_EQ(f.plans.size(), 2U);
  EXPECT_GT(f.plans[1].number, f.plans[0].number);
}

TEST(DownloadDialog, PlanFailsAtOnceWithoutACacheFolder) {
  DialogFixture f;
  f.appdata_value.reset();
  auto dialog = GameDataDownloadDialog::open(sample_rows(), std::monostate{});
  // Without APPDATA there is no folder to plan for, so the dialog fails by itself and start_plan
  // is not called. The failure holds a translation key, not the finished text.
  request_plan_if_needed(dialog, *f.state, f.services);
  EXPECT_TRUE(f.plans.empty());
  EXPECT_EQ(dialog.plan, (DownloadPlanState{DownloadPlanState::Failed{"ui.dialogs.download_plan_no_cache_dir"}}));
  // The request still got a number and the ticks are unchanged, so asking again in a later frame
  // does not repeat the failed attempt.
  request_plan_if_needed(dialog, *f.state, f.services);
  EXPECT_EQ(dialog.plan_request.has_value(), true);
  EXPECT_TRUE(f.plans.empty()) << "a failed plan stays until the ticks change";

  // Download closes the dialog even though nothing can be fetched here; the user learns of it from
  // a single error toast.
  apply_action(dialog, DownloadDialogAction::Download, *f.state, f.loads, f.services);
  EXPECT_EQ(dialog.phase, Phase::Closed);
  const auto toasts = f.state->toasts->copy();
  ASSERT_EQ(toasts.size(), 1U);
  EXPECT_EQ(toasts[0].level, state::tab_state::Toast::Level::Error);
  EXPECT_EQ(toasts[0].text, "Could not download game data");
}

// A failed plan stays on screen until the ticks change; its reason is worded at each draw, so a change of
// language shows in it at the next frame.
TEST(DownloadDialog, AKeptFailureReadsInTheLanguageShownNow) {
  struct Case {
    const char* why;
    // Brings the dialog to its failed state in the way the case describes, so both sources of
    // failure go through the same drawing checks.
    std::function<void(DialogFixture&, GameDataDownloadDialog&)> fail;
    const char* english;
    const char* locale;
    const char* translated;
  };
  const Case cases[] = {
      {"no cache folder",
       [](DialogFixture& f, GameDataDownloadDialog& dialog) {
         f.appdata_value.reset();
         request_plan_if_needed(dialog, *f.state, f.services);
       },
       "No game data cache directory is set.", "de", "Es ist kein Cache-Ordner für Spieldaten festgelegt."},
      {"the plan task ended without a plan",
       [](DialogFixture& f, GameDataDownloadDialog& dialog) {
         request_plan_if_needed(dialog, *f.state, f.services);
         // The ticket carries the number of the request just made, which marks the ended task as
         // the one the dialog is waiting for.
         plan_task_ended(dialog, state::task::PlanTicket{*dialog.plan_request});
       },
       "Could not work out what needs fetching", "es", "No se pudo calcular qué hay que descargar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Built anew for each case: its constructor sets the locale back to English, which the first
    // draw below relies on.
    DialogFixture f;
    qh_test::HeadlessImGui gui(1000, 700);
    auto dialog = GameDataDownloadDialog::open(sample_rows(), std::monostate{});
    c.fail(f, dialog);
    ASSERT_TRUE(std::holds_alternative<DownloadPlanState::Failed>(dialog.plan.value));
    // Draws the body alone, without run_download_dialog, so no request is made between the two
    // frames and the same stored failure is drawn twice.
    const auto draw = [&] { qh_test::in_plain_window([&] { (void)download_dialog_body(dialog, {380, 280}); }); };
    gui.frame(draw);
    EXPECT_TRUE(qh_test::drawn_text_start(c.english));
    // Has to stay alive through the second frame, and must not come before the first one, which
    // expects English.
    qh_test::LocaleScope language(c.locale);
    gui.frame(draw);
    EXPECT_TRUE(qh_test::drawn_text_start(c.translated)) << "the reason follows the language";
    EXPECT_FALSE(qh_test::drawn_text_start(c.english));
  }
}

TEST(DownloadDialog, DownloadTakesDownloadableTickedRowsAndHoldsTheWorkspace) {
  DialogFixture f;
  // Without a runtime, Download would fall back to the directory read, so one is set before the
  // action.
  f.state->runtime = quillhaven_config::tables::Runtime::current_thread();
  const state::task::WorkspaceId id{0};
  // An earlier load with build 1 is already pending for this workspace. Download replaces its
  // state and its builds instead of adding to them.
  f.loads.pending_directory_loads[id] = {task::workspace_loads::DirectoryLoadRequest::State::ScanWanted, {1}};
  auto dialog = GameDataDownloadDialog::open(sample_rows(), id);
  apply_action(dialog, DownloadDialogAction::Download, *f.state, f.loads, f.services);

  EXPECT_EQ(dialog.phase, Phase::Closed);
  EXPECT_TRUE(dialog.rows.empty());
  ASSERT_EQ(f.downloads.size(), 1U);
  // Of the five rows one is left: "13.1" is read as 13.1.0 with build 1234. Row 3 has no tick and
  // row 4 cannot be reached.
  EXPECT_EQ(f.downloads[0].versions, (std::vector<GameVersion>{{13, 1, 0, 1234}})) << "x.1.2 and build 0 drop out";
  EXPECT_FALSE(f.downloads[0].refresh_cached);
  EXPECT_EQ(std::get<state::task::WorkspaceId>(f.downloads[0].origin), id);
  // The waiting load lists the builds of all five rows, including unticked 77 and those that are
  // not being downloaded.
  EXPECT_EQ(f.loads.pending_directory_loads.at(id),
            (task::workspace_loads::DirectoryLoadRequest{
                task::workspace_loads::DirectoryLoadRequest::State::WaitingForGameData, {1234, 55, 0, 77, 78}}));
  EXPECT_TRUE(f.state->replay_workspace.load_started);
  EXPECT_EQ(f.state->replay_workspace.listing_state, state::task::ListingState{state::task::ListingState::Waiting{}});
  // The directory is not read yet, because the load waits for the game data first.
  EXPECT_TRUE(f.reads.empty());
}

TEST(DownloadDialog, NothingDownloadableOrNoRuntimeFallsBackToTheDirectoryRead) {
  DialogFixture f;
  f.state->runtime = quillhaven_config::tables::Runtime::current_thread();
  // Both rows are ticked but neither can be fetched, so there is nothing to wait for and the read
  // of workspace 3 starts at once.
  auto only_unavailable = GameDataDownloadDialog::open({{"12.9.0", av(Kind::Unpublished), 77, true, std::nullopt},
                                                        {"12.8.0", av(Kind::Unreachable), 78, true, std::nullopt}},
                                                       state::task::WorkspaceId{3});
  apply_action(only_unavailable, DownloadDialogAction::Download, *f.state, f.loads, f.services);
  EXPECT_EQ(only_unavailable.phase, Phase::Closed);
  EXPECT_TRUE(f.downloads.empty());
  EXPECT_EQ(f.reads, (std::vector<std::uint64_t>{3}));

  // These rows do include a downloadable one, so the missing runtime is what leads to the fallback
  // here. The log capture has to exist before the action that writes the message.
  f.state->runtime.reset();
  qh_test::LogCapture log({"quillhaven::app"});
  auto no_runtime = GameDataDownloadDialog::open(sample_rows(), state::task::WorkspaceId{4});
  apply_action(no_runtime, DownloadDialogAction::Download, *f.state, f.loads, f.services);
  EXPECT_TRUE(f.downloads.empty());
  EXPECT_EQ(f.reads, (std::vector<std::uint64_t>{3, 4}));
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"game data cannot be downloaded because the async runtime is not available"}));

  auto dismissed = GameDataDownloadDialog::open(sample_rows(), std::filesystem::path("/r"));
  // Dismiss closes the dialog too, but a folder is not a workspace, so there is no id to start a
  // read for and the count stays at two.
  apply_action(dismissed, DownloadDialogAction::Dismiss, *f.state, f.loads, f.services);
  EXPECT_EQ(dismissed.phase, Phase::Closed);
  EXPECT_EQ(f.reads.size(), 2U) << "a folder origin has no directory read";
}

TEST(DownloadDialog, RetryResolvesTheUnavailableRowsAgain) {
  DialogFixture f;
  auto dialog = GameDataDownloadDialog::open(sample_rows(), std::monostate{});
  request_plan_if_needed(dialog, *f.state, f.services);
  // The first plan has not arrived yet. Retry drops its number, which frees the dialog to ask
  // again and turns a late answer into a stale one.
  apply_action(dialog, DownloadDialogAction::Retry, *f.state, f.loads, f.services);
  EXPECT_EQ(dialog.phase, Phase::Open);
  EXPECT_EQ(dialog.plan, DownloadPlanState{});
  EXPECT_FALSE(dialog.plan_request);
  // Retry also ticks the row, which had no tick before; otherwise build 77 would be left out of
  // the next request.
  EXPECT_EQ(dialog.rows[3], (DownloadRow{"12.9.0", av(Kind::Resolving), 77, true, std::nullopt}));
  EXPECT_EQ(dialog.rows[2].availability.kind, Kind::Nearest) << "downloadable rows keep theirs";
  request_plan_if_needed(dialog, *f.state, f.services);
  EXPECT_EQ(f.plans.size(), 2U) << "the next frame asks again";
}

TEST(DownloadDialog, FrameStepDrawsTheWindowAndAppliesTheBodysAction) {
  DialogFixture f;
  qh_test::HeadlessImGui gui(1000, 700);
  auto dialog = GameDataDownloadDialog::open(sample_rows(), std::monostate{});
  std::pair<float, float> body_size;
  DownloadDialogAction next = DownloadDialogAction::None;
  // Replaces the drawn body, so the test chooses the action without clicking. The lambda holds
  // next by reference, and changing that variable steers the following frame.
  f.services.body = [&](GameDataDownloadDialog&, std::pair<float, float> size) {
    body_size = size;
    return next;
  };
  gui.frame([&] { run_download_dialog(dialog, *f.state, f.loads, f.services); });
  // The screen is 1000 by 700: half of 700 would be 350, which is cut to 320.
  EXPECT_EQ(body_size, (std::pair{560.0F, 320.0F}));
  EXPECT_EQ(f.plans.size(), 1U);
  EXPECT_TRUE(dialog.is_open());

  next = DownloadDialogAction::Dismiss;
  gui.frame([&] { run_download_dialog(dialog, *f.state, f.loads, f.services); });
  EXPECT_FALSE(dialog.is_open());
  // A frame after closing must neither reopen the dialog nor ask for a plan, although its services
  // are still set.
  gui.frame([&] { run_download_dialog(dialog, *f.state, f.loads, f.services); });
  EXPECT_EQ(f.plans.size(), 1U) << "a closed dialog does nothing";
}

TEST(DownloadDialog, BodyOffersDownloadOnlyForAReadyPlanAndLocksUnavailableRows) {
  DialogFixture f;
  qh_test::HeadlessImGui gui(1000, 700);
  auto dialog = GameDataDownloadDialog::open(sample_rows(), std::monostate{});
  dialog.rows[3].ticked = false;
  // Builds a frame function that writes into the caller's variable, so action must outlive the
  // frame it is passed to.
  const auto draw = [&](DownloadDialogAction& action) {
    return [&] { qh_test::in_plain_window([&] { action = download_dialog_body(dialog, {380, 280}); }); };
  };
  DownloadDialogAction action = DownloadDialogAction::None;
  // The tick box of the unpublished row (the fourth) cannot be ticked.
  const float row = ImGui::GetFrameHeightWithSpacing();
  // Draws once before looking for the list, since ImGui creates the child window when it is first
  // drawn.
  gui.frame(draw(action));
  const ImGuiWindow* list = nullptr;
  for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
    // ImGui names a child window after its parent and adds a hash at the end, so just the start of
    // the name can be compared.
    if (std::string_view(window->Name).starts_with("test/rows")) list = window;
  }
  ASSERT_NE(list, nullptr);
  // Half a frame height aims at the middle of the first row. The fourth row lies three row steps
  // further down, and 10 pixels from the left edge falls on the tick box.
  const float first_row_y = list->Pos.y + ImGui::GetFrameHeight() / 2;
  gui.click(draw(action), ImVec2(list->Pos.x + 10, first_row_y + 3 * row));
  EXPECT_FALSE(dialog.rows[3].ticked);
  // This click also proves the aim: had the positions been wrong, the locked row above would have
  // stayed unticked for the wrong reason.
  gui.click(draw(action), ImVec2(list->Pos.x + 10, first_row_y));
  EXPECT_FALSE(dialog.rows[0].ticked) << "a downloadable row's tick box answers the click";
  EXPECT_EQ(action, DownloadDialogAction::None);
}

TEST(DownloadPlanWindow, APlanFillsOnlyItsOwnTicketsResolvingRows) {
  auto dialog = GameDataDownloadDialog::open({{"14.1.0", {}, 4, true, 2},
                                              {"14.2.0", {}, 5, true, std::nullopt},
                                              {"14.3.0", {}, 6, true, 1},
                                              {"14.3.0", av(Kind::Exact), 7, false, std::nullopt}},
                                             state::task::WorkspaceId{2});
  dialog.phase = Phase::Planned;
  // Phase, number and plan are set by hand, as if request 5 were running, so no services are
  // needed.
  dialog.plan_request = 5;
  dialog.plan = {DownloadPlanState::Planning{}};
  const DownloadPlan stale{1, {{"14.1.0", 4, 2, av(Kind::Unpublished)}}};
  // Ticket 4 belongs to an older request, so the plan is refused as a whole and row 0 goes on
  // resolving although the entry names it.
  EXPECT_FALSE(dialog.apply_plan(state::task::PlanTicket{4}, stale));
  EXPECT_EQ(dialog.rows[0].availability.kind, Kind::Resolving);
  EXPECT_EQ(dialog.plan, DownloadPlanState{DownloadPlanState::Planning{}});

  // An entry fills a row when build and version both match and the row is still resolving. Build 5
  // takes Unreachable from its first entry, so the second one, Exact, comes too late; build 9 has
  // no row and is passed over.
  const DownloadPlan plan{77,
                          {{"14.1.0", 4, 2, {Kind::Nearest, "14.1.1", 40}},
                           {"14.2.0", 5, 0, av(Kind::Unreachable)},
                           {"14.2.0", 5, 0, av(Kind::Exact)},        // listed twice: its row is resolved already
                           {"14.3.9", 6, 0, av(Kind::Exact)},        // another version of build 6: no row
                           {"14.3.0", 7, 0, av(Kind::Unpublished)},  // the row of build 7 is resolved already
                           {"14.9.0", 9, 0, av(Kind::Resolving)}}};
  ASSERT_TRUE(dialog.apply_plan(state::task::PlanTicket{5}, plan));
  EXPECT_EQ(dialog.rows[0], (DownloadRow{"14.1.0", {Kind::Nearest, "14.1.1", 40}, 4, true, 2}));
  // A row that turns out to be unreachable loses its tick, and its empty last field is not
  // overwritten by the 0 in the plan.
  EXPECT_EQ(dialog.rows[1], (DownloadRow{"14.2.0", av(Kind::Unreachable), 5, false, std::nullopt}));
  EXPECT_EQ(dialog.rows[2], (DownloadRow{"14.3.0", av(Kind::Resolving), 6, true, 1})) << "stays checking";
  EXPECT_EQ(dialog.rows[3], (DownloadRow{"14.3.0", av(Kind::Exact), 7, false, std::nullopt}));
  EXPECT_EQ(dialog.plan, DownloadPlanState{plan});
  EXPECT_EQ(dialog.plan_request, 5U) << "the ticket stays";
  EXPECT_EQ(download_buttons(dialog), (DownloadButtons{true, true, true, true, true}));
}

TEST(DownloadPlanWindow, ButtonsFollowTheRowsAndThePlan) {
  // The buttons depend on the rows and on the kind of plan state, so a plan without entries is
  // enough.
  const DownloadPlanState ready{DownloadPlan{3, {}}};
  auto single = GameDataDownloadDialog::open({{"14.1.0", av(Kind::Exact), 4, true, std::nullopt}}, std::monostate{});
  single.plan = ready;
  EXPECT_EQ(download_buttons(single), (DownloadButtons{false, false, true, true, false})) << "one row: no Check All";

  auto unpublished = GameDataDownloadDialog::open({{"14.1.0", av(Kind::Unpublished), 4, true, std::nullopt},
                                                   {"14.2.0", av(Kind::Unpublished), 5, false, std::nullopt}},
                                                  std::monostate{});
  unpublished.plan = ready;
  EXPECT_EQ(download_buttons(unpublished), (DownloadButtons{true, false, false, false, false}))
      << "nothing tickable: no Check All and no Download, even with a ready plan";
  // No row here is worth resolving again, but a failed plan by itself is reason enough to offer a
  // retry.
  unpublished.plan = {DownloadPlanState::Failed{"x"}};
  EXPECT_TRUE(download_buttons(unpublished).retry);

  auto mixed = GameDataDownloadDialog::open(sample_rows(), std::monostate{});
  // Takes the tick off downloadable rows and leaves the others alone.
  uncheck_all(mixed);
  EXPECT_EQ(mixed.rows[0].ticked, false);
  EXPECT_EQ(mixed.rows[2].ticked, false);
  EXPECT_EQ(mixed.rows[4].ticked, true) << "an unreachable row keeps its tick";
  // Row 4 is still ticked, yet the button is off: a tick that it could not remove does not count.
  EXPECT_FALSE(download_buttons(mixed).uncheck_all);
  // An empty availability means that the row is still being resolved.
  mixed.rows[3].availability = {};
  check_all(mixed);
  EXPECT_EQ(mixed.rows[0].ticked, true);
  EXPECT_EQ(mixed.rows[3].ticked, false) << "a resolving row is never ticked by Check All";
}

TEST(DownloadPlanWindow, PlanTaskEndAndMissingBuildOpening) {
  GameDataDownloadDialog dialog;
  // A dialog built without rows counts as closed, so this opens it with one ticked row for the
  // missing build.
  EXPECT_TRUE(open_for_missing_build(dialog, 12, "14.0.0", std::filesystem::path("/r/a.krevreplay")));
  EXPECT_EQ(dialog.rows, (std::vector<DownloadRow>{{"14.0.0", {}, 12, true, std::nullopt}}));
  // The dialog is open by now, so the second missing build is turned away and the first row stays.
  EXPECT_FALSE(open_for_missing_build(dialog, 13, "14.0.1", std::nullopt));
  EXPECT_EQ(dialog.rows.size(), 1U);

  plan_task_ended(dialog, state::task::PlanTicket{1});
  EXPECT_EQ(dialog.plan, DownloadPlanState{}) << "no plan was asked for";
  dialog.plan_request = 1;
  dialog.plan = {DownloadPlanState::Planning{}};
  // The task ended while its plan was still awaited, so the wait turns into a failure.
  plan_task_ended(dialog, state::task::PlanTicket{1});
  EXPECT_EQ(dialog.plan, (DownloadPlanState{DownloadPlanState::Failed{"ui.dialogs.download_plan_failed"}}));
  // The end of a task and its plan may be handled in either order: a plan after the end replaces
  // the failure, and an end after the plan changes nothing.
  EXPECT_TRUE(accept_plan_result(dialog, 1, {DownloadPlan{5, {}}})) << "a plan delivered with the task replaces it";
  plan_task_ended(dialog, state::task::PlanTicket{1});
  EXPECT_TRUE(std::holds_alternative<DownloadPlan>(dialog.plan.value)) << "a ready plan stays";
}

}  // namespace
