/*
 * Drives the reconciliation of versioned constants with the loaded game build, using real files in
 * a temporary folder and fakes for jobs, rebuilds and time. Tests put documents into builds
 * directly, through queued network events or through a file import, then look at toasts, recorded
 * jobs, rebuild order and the stored commit. The fixture's ports write their counts into its
 * members, and a test steers them by changing `rebuild_succeeds`, `now` or a port itself. Events
 * that were sent take effect at the next `handle_update_checks` call.
 */
#include "quillhaven/data/versioned_constants/reconcile.hpp"

#include "../../support/files.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven/data/versioned_constants/constants_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace vc = quillhaven::data::versioned_constants;
namespace gd = quillhaven::data::game_data;
namespace ts = quillhaven::state::tab_state;
using Level = ts::Toast::Level;

constexpr std::uint32_t kBuild = 12345;
// VERSION.BUILD names the build: these fit it whatever the game version.
const std::string kFitting = R"({"VERSION":{"VERSION":"14.1","PATCH":0,"BUILD":12345}})";
// BUILD 11111 disagrees with kBuild, which makes this a mismatch for the current build, yet it
// fits the older build that `load` registers under 11111.
const std::string kStale = R"({"VERSION":{"VERSION":"13.9","PATCH":0,"BUILD":11111}})";

using qh_test::read_file;
using qh_test::write_file;

// The jobs the networking thread would have received, as text.
class RecordingJobs final : public ts::NetworkJobSender {
 public:
  // Turns a job into a line of text before the job is destroyed on return. An absent version or
  // commit is written as "none", and a job of another type leaves no entry.
  std::unique_ptr<ts::NetworkJob> send(std::unique_ptr<ts::NetworkJob> job) override {
    if (auto* versioned = dynamic_cast<vc::FetchVersionedConstants*>(job.get())) {
      sent.push_back("versioned(" + versioned->version.value_or("none") + "," + std::to_string(versioned->build) + ")");
    } else if (auto* latest = dynamic_cast<vc::FetchLatestConstants*>(job.get())) {
      sent.push_back("latest(" + latest->known_commit.value_or("none") + ")");
    }
    return nullptr;
  }
  std::vector<std::string> sent;
};

class Constants : public ::testing::Test {
 protected:
  void SetUp() override {
    state = ts::TabState::create([] { return std::make_shared<ts::HullforgeClient>(); });
    state->event_listener = jobs;
    {
      // The inner block releases the write lock before the rest of the setup; `commit()` later
      // takes the read lock on the same settings.
      auto write_lock = state->settings->write();
      state->settings->value().settings.game_data_cache_dir = cache_dir.string();
      // Starting with a commit lets tests tell a dropped one from one that was never set: after a
      // mismatch `commit()` is empty, and the job reads "latest(none)" instead of
      // "latest(abc123)".
      state->settings->value().settings.constants_file_commit = "abc123";
    }
    ports.app_data_dir = [this] { return std::optional(data_dir); };
    ports.rebuild_with_new_constants = [this](gd::BuildData& data) {
      // Recorded before the success check, so `rebuilt` lists failed attempts as well as completed
      // ones.
      rebuilt.push_back(data.build);
      if (!rebuild_succeeds) return false;
      // The real rebuild runs against `data_dir`, which is why tests can expect a build's document
      // to change after a file was stored there.
      return vc::rebuild_with_new_constants(data, data_dir);
    };
    ports.invalidate_replay_tab_results = [this] { ++invalidated; };
    ports.reload_focused_replay = [this]() -> std::optional<quillhaven::state::task::BackgroundTask> {
      // Counts the request and hands back no task, so no replay is loaded in these tests.
      ++reloads;
      return std::nullopt;
    };
    // Reads the member at call time, so a test moves the clock by adding to `now`, without
    // sleeping.
    ports.now = [this] { return now; };
    fs::create_directories(data_dir);
  }

  // Loads build kBuild (game version 14.1.0) with `document` as the current build, and one older build.
  gd::SharedBuildData load(const std::string& document, bool with_version = true) {
    state->krev_data = std::make_shared<gd::GameDataRegistry>("/g", "en", "");
    gd::BuildData data(kBuild, dovuzeruro::data::VirtualPath(nullptr));
    // Left out when `with_version` is false, which gives a current build whose game version is
    // unknown.
    if (with_version) data.version = krev_core::GameVersion{14, 1, 0, kBuild};
    data.versioned_constants = std::make_shared<const std::string>(document);
    // The registry and the caller share this handle, so a test can change the current build, or
    // see what a rebuild did to it, without looking it up again.
    auto handle = std::make_shared<gd::SharedBuild>(std::move(data));
    state->krev_data->set_current(kBuild, handle);
    gd::BuildData older(11111, dovuzeruro::data::VirtualPath(nullptr));
    older.versioned_constants = std::make_shared<const std::string>(kStale);
    state->krev_data->insert_build(11111, std::make_shared<gd::SharedBuild>(std::move(older)));
    state->current_build = kBuild;
    return handle;
  }

  void set_constants(const gd::SharedBuildData& build, const std::string& document) {
    // Takes the build's lock exclusively and swaps the pointer; the old text is const and stays
    // intact for whoever still holds it.
    std::unique_lock lock(build->lock);
    build->data.versioned_constants = std::make_shared<const std::string>(document);
  }

  std::vector<ts::Toast> toasts() const {
    std::vector<ts::Toast> out;
    // Copies the list inside the callback, so the result is a snapshot that later calls do not
    // alter.
    state->toasts->with([&](std::vector<ts::Toast>& list) { out = list; });
    return out;
  }

  std::optional<std::string> commit() const {
    auto lock = state->settings->read();
    return state->settings->value().settings.constants_file_commit;
  }

  // Must stay ahead of `data_dir` and `cache_dir`: members are initialised in declaration order,
  // and both paths are built from it.
  krev_core::TempDir dir;
  fs::path data_dir = dir.path() / "data";
  fs::path cache_dir = dir.path() / "cache";
  std::unique_ptr<ts::TabState> state;
  std::shared_ptr<RecordingJobs> jobs = std::make_shared<RecordingJobs>();
  vc::ConstantsState constants;
  vc::ConstantsPorts ports;
  std::vector<std::uint32_t> rebuilt;
  bool rebuild_succeeds = true;
  int invalidated = 0;
  int reloads = 0;
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
};

// Covers two early exits: no current build, then a build without a version. In the second case the
// document is stale and its file exists, yet there is no mismatch, no job is sent and the file is
// kept.
TEST_F(Constants, WithoutABuildOrItsVersionNothingHappens) {
  vc::apply_versioned_constants(constants, *state, ports);
  EXPECT_TRUE(toasts().empty());
  EXPECT_TRUE(jobs->sent.empty());

  load(kStale, false);
  write_file(data_dir / "constants_12345.json", kStale);
  vc::apply_versioned_constants(constants, *state, ports);
  EXPECT_FALSE(constants.constants_mismatch);
  EXPECT_TRUE(toasts().empty());
  EXPECT_TRUE(jobs->sent.empty());
  EXPECT_TRUE(fs::exists(data_dir / "constants_12345.json"));
}

TEST_F(Constants, StaleConstantsWarnEachTimeThenFittingOnesRebuildEveryLoadedBuild) {
  auto build = load(kStale);
  write_file(data_dir / "constants_12345.json", kStale);

  // The file is written once, before the loop, so the second pass also shows that a mismatch is
  // handled when the file is already gone. Warnings add up: one toast after the first call, two
  // after the second.
  for (int call = 1; call <= 2; ++call) {
    SCOPED_TRACE(call);
    vc::apply_versioned_constants(constants, *state, ports);
    EXPECT_TRUE(constants.constants_mismatch);
    const auto shown = toasts();
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(call));
    EXPECT_EQ(shown.back().level, Level::Warning);
    EXPECT_FALSE(shown.back().lifetime_seconds);  // stays until dismissed
    EXPECT_TRUE(shown.back().closable);
    // `rfind` with position 0 matches at the start alone, so this is a prefix check and the rest
    // of the text is free.
    EXPECT_EQ(shown.back().text.rfind("Replay data mapping file version does not match game version.", 0), 0u);
    EXPECT_FALSE(fs::exists(data_dir / "constants_12345.json"));
    EXPECT_TRUE(build->data.constants_mismatch);
    EXPECT_FALSE(commit());
  }
  // Both calls ask for the pair again. The version is the 14.1.0 given in `load`, with the build
  // passed beside it, and "none" shows that the commit was dropped before the second job was made.
  EXPECT_EQ(jobs->sent, (std::vector<std::string>{"versioned(14.1.0,12345)", "latest(none)", "versioned(14.1.0,12345)",
                                                  "latest(none)"}));
  EXPECT_TRUE(rebuilt.empty());

  set_constants(build, kFitting);
  vc::apply_versioned_constants(constants, *state, ports);
  EXPECT_FALSE(constants.constants_mismatch);
  // The current build comes first, and 11111 is rebuilt too although its own document already
  // fitted. Invalidating and reloading happen once for the whole pass, not once per build.
  EXPECT_EQ(rebuilt, (std::vector<std::uint32_t>{kBuild, 11111}));
  EXPECT_EQ(invalidated, 1);
  EXPECT_EQ(reloads, 1);
  const auto shown = toasts();
  ASSERT_EQ(shown.size(), 1u);  // the warnings were dismissed
  EXPECT_EQ(shown[0].level, Level::Success);
  EXPECT_EQ(shown[0].text, "Replay data mapping file updated successfully");
  EXPECT_EQ(shown[0].lifetime_seconds, ts::Toast::kLifetimeSeconds);

  // Fitting constants while fitting: nothing.
  vc::apply_versioned_constants(constants, *state, ports);
  // The counts are totals since the start of the test, so 2 rebuilds, 1 toast and 4 jobs mean that
  // this last call added none.
  EXPECT_EQ(rebuilt.size(), 2u);
  EXPECT_EQ(toasts().size(), 1u);
  EXPECT_EQ(jobs->sent.size(), 4u);
}

TEST_F(Constants, AFailedRebuildIsRetriedUntilItSucceeds) {
  qh_test::LogCapture logs({"quillhaven::app"});
  auto build = load(kStale);
  // The mismatch has to be seen first; fitting constants trigger the rebuild of the loaded builds
  // when they follow a mismatch or a failed rebuild.
  vc::apply_versioned_constants(constants, *state, ports);
  set_constants(build, kFitting);
  rebuild_succeeds = false;
  vc::apply_versioned_constants(constants, *state, ports);
  // The mismatch ends as soon as the constants fit, even though the rebuild failed.
  // `rebuild_pending` is what remembers the unfinished work from here on.
  EXPECT_FALSE(constants.constants_mismatch);
  EXPECT_TRUE(constants.rebuild_pending);
  EXPECT_TRUE(constants.constants_error_shown);
  auto shown = toasts();
  // The mismatch warning has been dismissed, which leaves the error as the single toast.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].level, Level::Error);
  EXPECT_EQ(shown[0].text, "Failed to fetch versioned constants during rebuild. Will retry later.");
  EXPECT_FALSE(shown[0].lifetime_seconds);
  EXPECT_EQ(invalidated, 0);
  EXPECT_EQ(reloads, 0);

  // The next arrival of fitting constants retries; a second failure adds no toast and no log line.
  rebuilt.clear();
  vc::apply_versioned_constants(constants, *state, ports);
  // Both builds are attempted although the first one fails, so one failure does not cut the pass
  // short.
  EXPECT_EQ(rebuilt.size(), 2u);
  ASSERT_EQ(toasts().size(), 1u);  // the error toast stays while the retries fail
  const auto warnings =
      std::ranges::count(logs.messages(), std::string("Failed to fetch versioned constants during rebuild"));
  EXPECT_EQ(warnings, 1);

  // Without an arrival the frame retries once the interval has passed.
  auto [sender, receiver] = quillhaven::util::ui_channel::ui_channel<vc::NetworkEvent>();
  // Nothing is sent on this channel, so the clock is the sole cause of the retry below.
  constants.networking = std::move(receiver);
  rebuilt.clear();
  // `now` has stood still since the failed attempts. One second short of the interval nothing
  // runs; the further second reaches it exactly, and that is enough.
  now += vc::kRebuildRetryInterval - std::chrono::seconds(1);
  vc::handle_update_checks(constants, *state, ports);
  EXPECT_TRUE(rebuilt.empty());
  rebuild_succeeds = true;
  now += std::chrono::seconds(1);
  vc::handle_update_checks(constants, *state, ports);
  EXPECT_EQ(rebuilt.size(), 2u);
  EXPECT_FALSE(constants.rebuild_pending);
  EXPECT_FALSE(constants.constants_error_shown);
  EXPECT_EQ(invalidated, 1);
  // The success toast has taken the place of the error toast, which had stayed through the failed
  // retries.
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_EQ(toasts()[0].text, "Replay data mapping file updated successfully");

  // A failure after that success shows the error toast again.
  vc::apply_versioned_constants(constants, *state, ports);  // fits: nothing
  // Going stale and then fitting again sets up a new rebuild; its failure must be shown because
  // the success above cleared `constants_error_shown`.
  set_constants(build, kStale);
  vc::apply_versioned_constants(constants, *state, ports);
  set_constants(build, kFitting);
  rebuild_succeeds = false;
  vc::apply_versioned_constants(constants, *state, ports);
  EXPECT_EQ(toasts().back().text, "Failed to fetch versioned constants during rebuild. Will retry later.");
}

class NetworkingResults : public Constants {
 protected:
  void SetUp() override {
    // The base setup has to run first, since it creates the state and ports that the event
    // handling uses.
    Constants::SetUp();
    auto [s, r] = quillhaven::util::ui_channel::ui_channel<vc::NetworkEvent>();
    sender.emplace(std::move(s));
    constants.networking = std::move(r);
  }
  // Queues the event without handling it, so several can wait for one `handle_update_checks` call.
  // A failed assertion returns from this helper, not from the test that called it.
  void send(vc::NetworkEvent result) { ASSERT_TRUE(sender->send(std::move(result))); }
  std::optional<quillhaven::util::ui_channel::UiSender<vc::NetworkEvent>> sender;
};

TEST_F(NetworkingResults, WithoutTheThreadOrResultsNothingHappens) {
  constants.networking.reset();
  vc::handle_update_checks(constants, *state, ports);
  // Running the setup again gives a fresh state and an open, empty channel, so the next call
  // covers a connected thread that has sent no results.
  SetUp();
  vc::handle_update_checks(constants, *state, ports);
  EXPECT_TRUE(toasts().empty());
  EXPECT_EQ(commit(), "abc123");
}

TEST_F(NetworkingResults, LatestConstantsWithoutABuildWaitAndKeepTheirCommit) {
  send({vc::NetworkEvent::ConstantsFetched{"first", "c1"}});
  send({vc::NetworkEvent::ConstantsFetched{"second", std::nullopt}});
  vc::handle_update_checks(constants, *state, ports);
  // One call handles both events in order and the later text replaces the earlier. Its missing
  // commit replaces "c1" as well, so text and commit stay a pair.
  EXPECT_EQ(constants.pending_constants, "second");
  EXPECT_FALSE(commit());
  // The file name contains a build number, and with no current build the text waits in memory
  // instead of being written.
  EXPECT_TRUE(fs::is_empty(data_dir));
  EXPECT_TRUE(toasts().empty());
  EXPECT_TRUE(jobs->sent.empty());
}

TEST_F(NetworkingResults, LatestConstantsAreStoredForTheCurrentBuildAndReconciledOnce) {
  auto build = load(kStale);
  // Both results are handled in one call. Had the reconciliation run between them, the stale first
  // document would have raised a warning and sent jobs.
  send({vc::NetworkEvent::ConstantsFetched{kStale, "c1"}});
  send({vc::NetworkEvent::ConstantsFetched{kFitting, "c2"}});
  vc::handle_update_checks(constants, *state, ports);
  EXPECT_EQ(read_file(data_dir / "constants_12345.json"), kFitting);  // unchanged text
  // One rebuild for each stored document, both for the current build; the older build 11111 is
  // left alone.
  EXPECT_EQ(rebuilt, (std::vector<std::uint32_t>{kBuild, kBuild}));
  EXPECT_EQ(invalidated, 2);
  EXPECT_EQ(commit(), "c2");
  EXPECT_EQ(*build->data.versioned_constants, kFitting);
  // The rebuilt build fits and no mismatch was seen: the reconciliation had nothing to do.
  EXPECT_TRUE(toasts().empty());
  EXPECT_TRUE(jobs->sent.empty());
}

// Eight events give three toasts and six log lines. The available update is logged without a
// toast, "up to date" is shown without a log line, and unchanged constants leave neither.
TEST_F(NetworkingResults, ReportsUpdateAndFetchOutcomes) {
  qh_test::LogCapture logs({"quillhaven::app"});
  quillhaven::data::network::ReleaseRecord release;
  release.tag_name = "v9.9.9";
  send({vc::NetworkEvent::UpdateAvailable{std::make_unique<const quillhaven::data::network::ReleaseRecord>(release)}});
  send({vc::NetworkEvent::UpToDate{}});
  send({vc::NetworkEvent::UpdateCheckFailed{"timed out"}});
  send({vc::NetworkEvent::ConstantsUnchanged{}});
  send({vc::NetworkEvent::ConstantsFetchFailed{"404"}});
  // The second failure is logged, but it adds no toast because `constants_error_shown` is already
  // set by the first.
  send({vc::NetworkEvent::ConstantsFetchFailed{"404 again"}});
  send({vc::NetworkEvent::RatingDataFetchFailed{"offline"}});
  send({vc::NetworkEvent::VersionedConstantsFetchFailed{77, "gone"}});
  vc::handle_update_checks(constants, *state, ports);

  const auto shown = toasts();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].level, Level::Success);
  EXPECT_EQ(shown[0].text, "Application up-to-date");
  EXPECT_EQ(shown[1].level, Level::Error);
  EXPECT_EQ(shown[1].text, "Failed to check for app updates");
  EXPECT_EQ(shown[2].text, "Failed to fetch updated replay data mapping. Will retry later.");
  // Retried by itself: the note goes by itself too.
  EXPECT_EQ(shown[2].lifetime_seconds, ts::Toast::make(Level::Error, "").lifetime_seconds);
  EXPECT_TRUE(shown[2].lifetime_seconds);
  EXPECT_TRUE(constants.constants_error_shown);
  EXPECT_EQ(logs.messages(), (std::vector<std::string>{
                                 "official update v9.9.9 ignored by the clan build",
                                 "App update check failed: timed out",
                                 "Constants fetch failed: 404",
                                 "Constants fetch failed: 404 again",
                                 "PR data fetch failed: offline",
                                 "Versioned constants fetch failed for build 77: gone",
                             }));
}

TEST_F(NetworkingResults, AFailedRatingDownloadIsKeptForTheStatsOverview) {
  EXPECT_FALSE(state->personal_rating_data->fetch_error);
  send({vc::NetworkEvent::RatingDataFetchFailed{"failed to fetch PR data: HTTP status 500"}});
  vc::handle_update_checks(constants, *state, ports);
  // The error text is kept word for word in the shared rating state.
  EXPECT_EQ(state->personal_rating_data->fetch_error, "failed to fetch PR data: HTTP status 500");
  EXPECT_TRUE(toasts().empty()) << "said where the rating would show, not in a toast";
}

TEST_F(NetworkingResults, RatingDataStartsItsLoadOnlyOnceStored) {
  std::vector<std::vector<std::uint8_t>> started;
  bool store_ok = false;
  // Replaces the storing step with one that fails until `store_ok` is set. The lambda captures
  // locals by reference, which works because the ports are called within this test alone.
  ports.save_expected_values = [&](std::span<const std::uint8_t>) -> std::expected<void, std::string> {
    if (!store_ok) return std::unexpected(std::string("disk full"));
    return {};
  };
  ports.start_personal_rating_load =
      [&](std::vector<std::uint8_t> bytes) -> std::optional<quillhaven::state::task::BackgroundTask> {
    started.push_back(std::move(bytes));
    return std::nullopt;
  };
  send({vc::NetworkEvent::RatingDataFetched{{1, 2}}});
  vc::handle_update_checks(constants, *state, ports);
  // A failed store ends the handling of these bytes: no load starts now, and {1, 2} does not
  // reappear after the later success, where {3} is the sole entry.
  EXPECT_TRUE(started.empty());
  store_ok = true;
  send({vc::NetworkEvent::RatingDataFetched{{3}}});
  vc::handle_update_checks(constants, *state, ports);
  EXPECT_EQ(started, (std::vector<std::vector<std::uint8_t>>{{3}}));
  EXPECT_TRUE(toasts().empty());
}

TEST_F(NetworkingResults, VersionedConstantsRebuildOnlyWhatNeedsItAndFillTheDump) {
  // The index links build 12345 to the folder "14.1.0_12345", which is how the dump that receives
  // a copy is found.
  write_file(cache_dir / "builds.toml",
             "[[builds]]\nversion = \"14.1.0\"\nbuild = 12345\ndir = \"14.1.0_12345\"\ndumped_at = \"x\"\n");
  fs::create_directories(cache_dir / "14.1.0_12345");
  auto build = load(kFitting);
  write_file(data_dir / "constants_12345.json", kFitting);

  // Already stored and the build is not marked: no rebuild, but the dump gets its copy.
  send({vc::NetworkEvent::VersionedConstantsReady{kBuild, true}});
  vc::handle_update_checks(constants, *state, ports);
  EXPECT_TRUE(rebuilt.empty());
  // The dump's copy is re-indented JSON, unlike the file in `data_dir`, which keeps the text as
  // received; hence the expected value goes through the same formatter.
  EXPECT_EQ(read_file(cache_dir / "14.1.0_12345" / "constants.json"),
            vc::indented_json(*vc::parse_json_document(kFitting)).value());

  // Already stored, marked, and the stored document fits: rebuilt.
  build->data.constants_mismatch = true;
  send({vc::NetworkEvent::VersionedConstantsReady{kBuild, true}});
  vc::handle_update_checks(constants, *state, ports);
  EXPECT_EQ(rebuilt, (std::vector<std::uint32_t>{kBuild}));
  EXPECT_FALSE(build->data.constants_mismatch);
  EXPECT_EQ(invalidated, 1);

  // Freshly fetched: always rebuilt. A build that is not loaded: nothing to rebuild.
  send({vc::NetworkEvent::VersionedConstantsReady{kBuild, false}});
  send({vc::NetworkEvent::VersionedConstantsReady{999, false}});
  vc::handle_update_checks(constants, *state, ports);
  // One more entry than before: kBuild was rebuilt despite no longer being marked, and 999 added
  // nothing.
  EXPECT_EQ(rebuilt, (std::vector<std::uint32_t>{kBuild, kBuild}));
  EXPECT_TRUE(toasts().empty());
}

class Import : public Constants {
 protected:
  // The file lies beside `data_dir`, not in it, so a failed import can be checked by `data_dir`
  // still being empty. A second offer overwrites the first.
  fs::path offer(std::string_view text) {
    const auto path = dir.path() / "chosen.json";
    write_file(path, text);
    return path;
  }
};

TEST_F(Import, WithoutGameDataTheImportIsInstalledAndConfirmed) {
  vc::import_constants_file(constants, *state, ports, offer(kFitting));
  // With no build loaded, the number in the file name comes from the document's own VERSION.BUILD,
  // here 12345.
  EXPECT_EQ(read_file(data_dir / "constants_12345.json"), kFitting);
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_EQ(toasts()[0].level, Level::Success);
  EXPECT_EQ(toasts()[0].text, "Installed replay data mapping for build 12345");
}

TEST_F(Import, AnotherBuildIsNamedBesideTheLoadedOne) {
  auto build = load(kFitting);
  // The document has no PATCH and is still accepted. Its build 11111 is loaded but not current, so
  // that build is rebuilt, while the toast is a warning naming both numbers.
  vc::import_constants_file(constants, *state, ports, offer(R"({"VERSION":{"VERSION":"13.9","BUILD":11111}})"));
  EXPECT_EQ(rebuilt, (std::vector<std::uint32_t>{11111}));  // the loaded older build
  EXPECT_EQ(invalidated, 1);
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_EQ(toasts()[0].level, Level::Warning);
  EXPECT_EQ(toasts()[0].text,
            "Installed replay data mapping for build 11111, which is not the build currently loaded (12345)");
}

TEST_F(Import, TheCurrentBuildIsRebuiltAndReconciled) {
  auto build = load(kStale);
  vc::apply_versioned_constants(constants, *state, ports);  // mismatched
  ASSERT_TRUE(constants.constants_mismatch);
  jobs->sent.clear();
  vc::import_constants_file(constants, *state, ports, offer(kFitting));
  EXPECT_FALSE(constants.constants_mismatch);
  // Seen through the shared handle: the import's rebuild has put the installed text into the
  // loaded build.
  EXPECT_EQ(*build->data.versioned_constants, kFitting);
  // The import's own rebuild, then the rebuild of both loaded builds once the constants fit.
  EXPECT_EQ(rebuilt, (std::vector<std::uint32_t>{kBuild, kBuild, 11111}));
  const auto shown = toasts();
  ASSERT_EQ(shown.size(), 1u);  // the import's toast was dismissed with the mismatch warning
  EXPECT_EQ(shown[0].text, "Replay data mapping file updated successfully");
}

TEST_F(Import, FailuresAreLoggedAndShown) {
  qh_test::LogCapture logs({"quillhaven::app"});
  // 1e3 is a valid JSON number but is not accepted as a build number, so the import reports it as
  // if the field were absent.
  vc::import_constants_file(constants, *state, ports, offer(R"({"VERSION":{"BUILD":1e3}})"));
  // From here on there is no storage folder, so a document that would otherwise install fails at a
  // later step.
  ports.app_data_dir = [] { return std::optional<fs::path>(); };
  vc::import_constants_file(constants, *state, ports, offer(kFitting));
  const auto shown = toasts();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].level, Level::Error);
  EXPECT_EQ(shown[0].text,
            "Could not import replay data mapping: file has no VERSION.BUILD field; is it a constants.json?");
  EXPECT_EQ(shown[1].text, "Could not import replay data mapping: no application storage directory is available");
  EXPECT_EQ(logs.messages(), (std::vector<std::string>{
                                 "constants import failed: file has no VERSION.BUILD field; is it a constants.json?",
                                 "constants import failed: no application storage directory is available",
                             }));
  // Neither failure left a file behind, not even a partial one.
  EXPECT_TRUE(fs::is_empty(data_dir));
}

TEST_F(Import, APartlyInstalledImportSaysSo) {
  write_file(cache_dir / "builds.toml",
             "[[builds]]\nversion = \"14.1.0\"\nbuild = 12345\ndir = \"b\"\ndumped_at = \"x\"\n");
  // Puts a non-empty folder where the dump's copy should go, so writing that file fails while the
  // main install in `data_dir` can still succeed.
  fs::create_directories(cache_dir / "b" / "constants.json" / "inside");
  vc::import_constants_file(constants, *state, ports, offer(kFitting));
  ASSERT_EQ(toasts().size(), 1u);
  // A warning, not an error, because the mapping itself was installed and the copy alone is
  // missing.
  EXPECT_EQ(toasts()[0].level, Level::Warning);
  EXPECT_EQ(toasts()[0].text.rfind("Installed replay data mapping for build 12345, but its copy in the game-data cache "
                                   "could not be replaced: failed to write ",
                                   0),
            0u)
      << toasts()[0].text;
}

}  // namespace
