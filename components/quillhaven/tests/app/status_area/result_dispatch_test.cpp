#include "quillhaven/app/status_area/result_dispatch.hpp"

#include "krev_core/temp_dir.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven/app/download_dialog/download_dialog.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/util/error/quillhaven_error.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace quillhaven;
using namespace quillhaven::app::status_area;
using R = state::task::BackgroundTaskResult;
namespace qe = util::error::quillhaven_errors;

class FakeHullforgeClient : public state::tab_state::HullforgeClient {};

class RecordingHandlers final : public ResultHandlers {
 public:
  void game_data_loaded(R result) override { calls.push_back("load " + state::task::debug_string(result)); }
  void game_data_cache(R result) override { calls.push_back("cache " + state::task::debug_string(result)); }
  void replay_loaded(R result) override { calls.push_back("replay " + state::task::debug_string(result)); }
  void replay_directory(R result) override { calls.push_back("directory " + state::task::debug_string(result)); }
  std::vector<std::string> calls;
};

struct Dispatch {
  std::unique_ptr<state::tab_state::TabState> state =
      state::tab_state::TabState::create([] { return std::make_shared<FakeHullforgeClient>(); });
  app::download_dialog::GameDataDownloadDialog plan;
  RecordingHandlers handlers;
  int revalidations = 0;
  DispatchContext context{*state, &plan, &handlers, [this] { ++revalidations; }};
  qh_test::LogCapture log{{"quillhaven::app"}};

  Dispatch() { quillhaven_i18n::set_current_locale("en"); }
  std::vector<state::tab_state::Toast> toasts() const { return state->toasts->copy(); }
};

krev_core::ErrorReport report_of(util::error::QuillhavenError e) {
  std::string text = e.to_string();
  return krev_core::ErrorReport::from(std::move(e), std::move(text));
}

TEST(ResultDispatch, EachResultKindGoesToItsHandler) {
  Dispatch d;
  poll_background_results(d.context, R{R::BuildDataLoaded{12}});
  poll_background_results(d.context, R{R::GameDataDownloaded{{{1, 1}}, {}}});
  poll_background_results(d.context, R{R::GameDataDownloadPlanned{state::task::PlanTicket{3}, 7, {}, {}}});
  poll_background_results(d.context, R{R::PopulatePlayerInspectorFromReplays{}});
  poll_background_results(d.context, R{R::ReconcileIndexComplete{3, 7}});
  poll_background_results(d.context, R{R::DirectoryScanned{state::task::WorkspaceId{2}, nullptr}});
  EXPECT_EQ(
      d.handlers.calls,
      (std::vector<std::string>{
          "load BuildDataLoaded { build: 12 }", "cache GameDataDownloaded { downloaded: [(1, 1)], failures: [] }",
          "cache GameDataDownloadPlanned { ticket: PlanTicket(3), unique_missing_objects: "
          "7, resolved: 0 }",
          "replay PopulatePlayerInspectorFromReplays", "directory ReconcileIndexComplete { indexed: 3, total: 7 }",
          "directory DirectoryScanned { workspace: WorkspaceId(2), total: 0 }"}));
}

TEST(ResultDispatch, SentToHullforgeAndNoReceiverChangeNothing) {
  Dispatch d;
  poll_background_results(d.context, R{R::ReplaysSentToHullforge{}});
  poll_background_results(d.context, R{R::NoReceiver{}});
  EXPECT_TRUE(d.handlers.calls.empty());
  EXPECT_TRUE(d.toasts().empty());
  EXPECT_TRUE(d.log.messages().empty());
  EXPECT_FALSE(d.plan.is_open());
}

TEST(ResultDispatch, ACompletedTaskErrorIsSilent) {
  Dispatch d;
  poll_background_results(d.context, std::unexpected(report_of(qe::BackgroundTaskCompleted{})));
  EXPECT_TRUE(d.log.messages().empty());
  EXPECT_TRUE(d.toasts().empty());
}

TEST(ResultDispatch, AnErrorIsLoggedAndToastedWithoutSecretsInItsAddresses) {
  Dispatch d;
  auto report = krev_core::ErrorReport("HTTP status 403 for https://bot:hunter2@hooks.example/api/x?token=abc123")
                    .context("failed to fetch game data");
  poll_background_results(d.context, std::unexpected(std::move(report)));
  const auto events = d.log.events();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].level, spdlog::level::err);
  EXPECT_TRUE(events[0].message.starts_with("Background task error: failed to fetch game data")) << events[0].message;
  const auto toasts = d.toasts();
  ASSERT_EQ(toasts.size(), 1U);
  EXPECT_EQ(toasts[0].level, state::tab_state::Toast::Level::Error);
  EXPECT_FALSE(toasts[0].closable);
  EXPECT_NE(toasts[0].text.find("failed to fetch game data"), std::string::npos);
  EXPECT_NE(toasts[0].text.find("hooks.example"), std::string::npos);
  for (const std::string& shown : {events[0].message, toasts[0].text}) {
    EXPECT_EQ(shown.find("hunter2"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("abc123"), std::string::npos) << shown;
  }
}

TEST(ResultDispatch, AMissingBuildOpensThePlanOnceAndShowsNoToast) {
  Dispatch d;
  poll_background_results(
      d.context,
      std::unexpected(report_of(qe::ReplayBuildUnavailable{12116141, "15.2.0", "/replays/20250101_a.krevreplay"})));
  ASSERT_TRUE(d.plan.is_open());
  ASSERT_EQ(d.plan.rows.size(), 1U);
  EXPECT_EQ(d.plan.rows[0], (app::download_dialog::DownloadRow{"15.2.0", {}, 12116141, true, std::nullopt}));
  EXPECT_EQ(std::get<std::filesystem::path>(d.plan.origin), "/replays/20250101_a.krevreplay");
  EXPECT_FALSE(d.plan.plan_request);
  EXPECT_EQ(d.plan.plan, app::download_dialog::DownloadPlanState{});
  EXPECT_TRUE(d.toasts().empty());
  EXPECT_EQ(d.log.messages().size(), 1U);

  const auto open = d.plan;
  poll_background_results(d.context, std::unexpected(report_of(qe::ReplayBuildUnavailable{9, "1.0.0", {}})));
  EXPECT_EQ(d.plan.rows, open.rows) << "an open plan stays as it is";
  EXPECT_TRUE(d.toasts().empty());
  EXPECT_EQ(d.log.messages().size(), 2U) << "the log line is still written";

  Dispatch no_path;
  poll_background_results(no_path.context, std::unexpected(report_of(qe::ReplayBuildUnavailable{9, "1.0.0", {}})));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(no_path.plan.origin));
}

TEST(ResultDispatch, AMissingBuildWithoutADownloadPlanIsShownAsAnError) {
  Dispatch d;
  d.context.download_plan = nullptr;
  poll_background_results(d.context, std::unexpected(report_of(qe::ReplayBuildUnavailable{9, "1.0.0", {}})));
  const auto toasts = d.toasts();
  ASSERT_EQ(toasts.size(), 1U);
  EXPECT_EQ(toasts[0].level, state::tab_state::Toast::Level::Error);
  EXPECT_NE(toasts[0].text.find("1.0.0"), std::string::npos) << toasts[0].text;
}

TEST(ResultDispatch, AnInvalidGameFolderIsCheckedAgainAndShown) {
  Dispatch d;
  poll_background_results(d.context,
                          std::unexpected(report_of(qe::InvalidKrevDirectory{"/games/brinmoor"}).context("load")));
  EXPECT_EQ(d.revalidations, 1);
  const auto toasts = d.toasts();
  ASSERT_EQ(toasts.size(), 1U);
  EXPECT_TRUE(toasts[0].text.starts_with("load: Invalid Brinmoor directory specified.")) << toasts[0].text;
}

// The replay reader's own errors of files made here, as a load thread hands them on.
TEST(ResultDispatch, AnUnreadableReplayNamesTheFileAndItsFaultUntilDismissed) {
  krev_core::TempDir dir;
  const auto future = dir.path() / "future.krevreplay";
  std::ofstream(future, std::ios::binary) << std::string("KRVR\x02\0\0\0\0\0\0\0", 12);
  struct Case {
    std::filesystem::path path;
    std::string text;
  };
  const Case cases[] = {
      {dir.path() / "gone.krevreplay",
       "Could not open gone.krevreplay: the file cannot be read (No such file or directory)"},
      {future, "Could not open future.krevreplay: replay format version 2 is not supported"},
      {dir.path(), "Could not open " + dir.path().filename().string() + ": the file cannot be read (Is a directory)"},
  };
  for (const Case& c : cases) {
    Dispatch d;
    auto read = krev_replays::ReplayFile::from_file(c.path);
    ASSERT_FALSE(read);
    poll_background_results(d.context, std::unexpected(std::move(read.error())));
    const auto toasts = d.toasts();
    ASSERT_EQ(toasts.size(), 1U);
    EXPECT_EQ(toasts[0].text, c.text);
    EXPECT_EQ(toasts[0].level, state::tab_state::Toast::Level::Error);
    EXPECT_EQ(toasts[0].lifetime_seconds, std::nullopt);
    EXPECT_TRUE(toasts[0].closable);
    ASSERT_EQ(d.log.messages().size(), 1U);
    EXPECT_TRUE(d.log.messages()[0].starts_with("Background task error: path: " + c.path.string()))
        << d.log.messages()[0];
  }
}

// The watcher's load and the indexer meet the same cut-short file: one toast says it for both, while another
// file, or another fault of the same file, has a toast of its own; once dismissed, the fault shows again.
TEST(ResultDispatch, OneToastPerUnreadableFileAndFault) {
  krev_core::TempDir dir;
  const auto cut = dir.path() / "cut.krevreplay";
  const auto other = dir.path() / "other.krevreplay";
  std::ofstream(other, std::ios::binary) << std::string("KRVR\x02\0\0\0\0\0\0\0", 12);
  std::ofstream(cut, std::ios::binary) << std::string("KRVR\x02\0\0\0\0\0\0\0", 12);
  Dispatch d;
  auto fail = [&](const std::filesystem::path& path) {
    auto read = krev_replays::ReplayFile::from_file(path);
    ASSERT_FALSE(read);
    poll_background_results(d.context, std::unexpected(std::move(read.error())));
  };
  fail(cut);
  fail(cut);
  ASSERT_EQ(d.toasts().size(), 1U) << "the same file and fault twice";
  fail(other);
  ASSERT_EQ(d.toasts().size(), 2U) << "another file";
  std::filesystem::remove(cut);
  fail(cut);
  ASSERT_EQ(d.toasts().size(), 3U) << "the same file with another fault";
  EXPECT_NE(d.toasts()[2].text, d.toasts()[0].text);
  d.state->toasts->with([](std::vector<state::tab_state::Toast>& toasts) { toasts.erase(toasts.begin()); });
  std::ofstream(cut, std::ios::binary) << std::string("KRVR\x02\0\0\0\0\0\0\0", 12);
  fail(cut);
  ASSERT_EQ(d.toasts().size(), 3U) << "a dismissed fault is told again";
  EXPECT_EQ(d.log.messages().size(), 5U) << "every failure is still logged";
}

TEST(ResultDispatch, ToastTextsFillNamedNumbers) {
  quillhaven_i18n::set_current_locale("en");
  EXPECT_EQ(toast_text("ui.labels.loading_replays", {{"count", 1234567}}), "Loading 1234567 replays...");
  EXPECT_EQ(toast_text("ui.messages.no.such.key %{n} of %{m}", {{"n", 3}, {"m", 18446744073709551615ULL}}),
            "ui.messages.no.such.key 3 of 18446744073709551615")
      << "a key without text shows itself";
  EXPECT_EQ(toast_text("x %{a}%{b}", {{"a", 1}}), "x 1%{b}");

  auto state = state::tab_state::TabState::create([] { return std::make_shared<FakeHullforgeClient>(); });
  push_toast(*state, ToastLevel::Success, "ui.labels.loading_replays", {{"count", 2}});
  const auto toasts = state->toasts->copy();
  ASSERT_EQ(toasts.size(), 1U);
  EXPECT_EQ(toasts[0].level, state::tab_state::Toast::Level::Success);
  EXPECT_EQ(toasts[0].text, "Loading 2 replays...");
  EXPECT_EQ(toasts[0].lifetime_seconds, state::tab_state::Toast::kLifetimeSeconds);
}

}  // namespace
