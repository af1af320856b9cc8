// What the frame does with finished background work: installing game data, the game-data cache's results,
// player data, and the scans, reads and index reconciliations of the replay workspaces. Toast keys,
// arguments and order are what the user sees, so they are checked as English texts.

#include "quillhaven/app/task_results/task_results.hpp"

#include "../../task/game_folder/support.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/task_results/frame_helpers.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quillhaven::app::task_results {
namespace {

namespace fs = std::filesystem;
using task::game_folder::test::RecordingGui;
using Level = state::tab_state::Toast::Level;

// A toast reduced to its level and text, so that whole lists can be compared in the order the user
// sees them.
struct Shown {
  Level level;
  std::string text;
  bool operator==(const Shown&) const = default;
};
// Lets a failed comparison print readable toasts; the level appears as its number.
std::ostream& operator<<(std::ostream& out, const Shown& shown) {
  return out << static_cast<int>(shown.level) << ":" << shown.text;
}

// Makes a build without game files or metadata. The mismatch flag is what later decides whether
// versioned constants are fetched, and the version is what that request carries.
data::game_data::SharedBuildData make_build(std::uint32_t build, std::optional<krev_core::GameVersion> version = {},
                                            bool mismatch = false) {
  data::game_data::BuildData data(build, dovuzeruro::data::VirtualPath(nullptr));
  data.version = version;
  data.constants_mismatch = mismatch;
  return std::make_shared<data::game_data::SharedBuild>(std::move(data));
}

// Wraps the build in a session for the given folder and makes it the current one, as a finished
// load would deliver it.
std::shared_ptr<data::game_data::GameDataRegistry> make_registry(const fs::path& dir,
                                                                 const data::game_data::SharedBuildData& build) {
  auto registry = std::make_shared<data::game_data::GameDataRegistry>(dir, "en", "");
  std::uint32_t number = 0;
  {
    // The number is copied out under the shared lock, and the scope releases the lock before the
    // same build is handed to set_current.
    std::shared_lock lock(build->lock);
    number = build->data.build;
  }
  registry->set_current(number, build);
  return registry;
}

// A watcher that accepts any folder and reports no changes, so no file events disturb a test.
class QuietWatcher final : public state::tab_state::FsWatcher {
 public:
  std::expected<void, std::string> watch(const fs::path&) override { return {}; }
};

// Each port set up here appends a line to calls instead of doing work, so a test can check both
// what a handler triggered and in which order. Ports not set here stay empty until a test that
// needs them fills them in.
class ResultHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    // Toasts are compared as English texts, so the locale is fixed before each test.
    quillhaven_i18n::set_current_locale("en");
    folder.create_watcher = [](std::function<void(state::tab_state::FsNotification)>)
        -> std::expected<std::unique_ptr<state::tab_state::FsWatcher>, std::string> {
      return std::make_unique<QuietWatcher>();
    };
    folder.reset_workspaces = [this] { calls.push_back("reset workspaces"); };
    // ports keeps a plain pointer to folder, so a test may still change folder's services
    // afterwards and the handlers see it. Both are members and live equally long.
    ports.folder = &folder;
    ports.reset_unpacker_panes = [this] { calls.push_back("unpacker panes"); };
    ports.apply_versioned_constants = [this] { calls.push_back("apply constants"); };
    // Recorded as the build followed by the version, for example "fetch 22 14.1.2", with "none"
    // standing for an absent version.
    ports.fetch_versioned_constants = [this](std::uint32_t build, std::optional<std::string> version) {
      calls.push_back("fetch " + std::to_string(build) + " " + version.value_or("none"));
    };
    ports.install_game_fonts = [this](const data::game_data::SharedBuildData&) { calls.push_back("fonts"); };
  }

  // Reads a copy of the toast list, oldest first, and leaves the toasts in place; a test that
  // wants only the newest ones clears the list itself.
  std::vector<Shown> toasts() const {
    std::vector<Shown> out;
    for (const auto& toast : state->toasts->copy()) out.push_back({toast.level, toast.text});
    return out;
  }
  // Marks dir as the folder already in the settings, which is how a handler can tell a reload from
  // a move to another folder.
  void configure_dir(const fs::path& dir) { task::game_folder::test::set_krev_dir(*state, dir.string()); }

  // Builds the result of a finished load. No replay count leaves the replays pointer null, meaning
  // no listing at all; 0 gives an empty list; 2 gives the entries r0 and r1 with null replays,
  // since here only their number matters.
  Result::DataLoaded data_loaded(const fs::path& dir, const data::game_data::SharedBuildData& build,
                                 std::optional<std::size_t> replays) {
    Result::DataLoaded loaded;
    loaded.new_dir = dir;
    loaded.krev_data = make_registry(dir, build);
    if (replays) {
      loaded.replays = std::make_shared<data::game_data::ReplayList>();
      for (std::size_t i = 0; i < *replays; ++i) loaded.replays->replays[dir / ("r" + std::to_string(i))] = nullptr;
    }
    loaded.available_builds = {11, 12};
    return loaded;
  }

  krev_core::TempDir temp;
  // Declared before state because state's initializer uses it, and members are initialized in the
  // order they are declared.
  std::shared_ptr<RecordingGui> gui = std::make_shared<RecordingGui>();
  std::unique_ptr<state::tab_state::TabState> state = task::game_folder::test::make_state(gui);
  task::game_folder::FolderServices folder;
  HandlerFields fields;
  HandlerPorts ports;
  std::vector<std::string> calls;
};

const Shown kLoaded{Level::Success, "Successfully loaded game data"};
const Shown kNoReplays{Level::Warning, "No replays detected — is your Krev directory properly configured?"};

// A missing listing and an empty one both bring the warning, and it comes after the success toast.
// With two replays only the success is shown.
TEST_F(ResultHandlers, DataLoadedWarnsAfterItsSuccessWhenTheFolderHasNoReplays) {
  const fs::path dir = temp.path() / "game";
  const std::optional<std::size_t> listings[] = {std::nullopt, 0, 2};
  for (const auto& listing : listings) {
    // One state serves all three rounds, so the toasts of the round before have to go first.
    state->toasts->with([](auto& list) { list.clear(); });
    handle_data_loaded(*state, fields, ports, data_loaded(dir, make_build(12), listing));
    const auto expected =
        listing.value_or(0) == 0 ? std::vector<Shown>{kLoaded, kNoReplays} : std::vector<Shown>{kLoaded};
    EXPECT_EQ(toasts(), expected) << (listing ? std::to_string(*listing) : "no listing");
  }
  // The current build is taken from the delivered session, while the list of available builds is
  // the one the result carries.
  EXPECT_EQ(state->current_build, 12U);
  EXPECT_EQ(state->available_builds, (std::vector<std::uint32_t>{11, 12}));
}

TEST_F(ResultHandlers, DataLoadedKeepsTheSessionOfTheSameFolderAndResetsForAnother) {
  const fs::path dir = temp.path() / "game";
  // The folder is configured before the first load, so this load counts as the same folder and
  // must not reset the workspaces.
  configure_dir(dir);
  handle_data_loaded(*state, fields, ports, data_loaded(dir, make_build(12), 1));
  const auto first = state->krev_data;
  ASSERT_TRUE(first);
  EXPECT_EQ(std::ranges::count(calls, "reset workspaces"), 0) << "the configured folder keeps its replay state";
  // The order is part of the check. No fetch appears because the build has no constants mismatch.
  EXPECT_EQ(calls, (std::vector<std::string>{"fonts", "unpacker panes", "apply constants"}));

  handle_data_loaded(*state, fields, ports, data_loaded(dir, make_build(13), 1));
  // Pointers are compared: the second result brings its own session, yet the first object stays in
  // use and takes over the new build, so whoever holds it sees build 13 too.
  EXPECT_EQ(state->krev_data, first) << "a second load of the same folder keeps one session";
  EXPECT_EQ(state->current_build, 13U);
  const auto builds = first->loaded_builds();
  ASSERT_FALSE(builds.empty());
  // The build made current last is listed first.
  EXPECT_EQ(builds.front()->data.build, 13U);

  // Cleared so that the first entry below belongs to the load of the other folder.
  calls.clear();
  const fs::path other = temp.path() / "other";
  handle_data_loaded(*state, fields, ports, data_loaded(other, make_build(14), 1));
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "reset workspaces") << "another folder clears the replay state before anything else";
  // Another folder gets the delivered session itself rather than having its build merged into the
  // old one.
  EXPECT_NE(state->krev_data, first);
  EXPECT_EQ(state->krev_data->krev_directory, other);
}

// The session asks the networking thread for constants of the builds it loads later.
TEST_F(ResultHandlers, DataLoadedHandsTheSessionTheNetworkingJobSender) {
  // A sender that gives each job straight back, so nothing is run; only its identity matters here.
  struct NoJobs final : state::tab_state::NetworkJobSender {
    std::unique_ptr<state::tab_state::NetworkJob> send(std::unique_ptr<state::tab_state::NetworkJob> job) override {
      return job;
    }
  };
  const fs::path dir = temp.path() / "game";
  configure_dir(dir);
  handle_data_loaded(*state, fields, ports, data_loaded(dir, make_build(12), 1));
  EXPECT_FALSE(state->krev_data->networking_jobs);  // no networking thread yet

  // The listener is set before a load of another folder, because a load of the same folder would
  // keep the earlier session.
  state->event_listener = std::make_shared<NoJobs>();
  handle_data_loaded(*state, fields, ports, data_loaded(temp.path() / "other", make_build(14), 1));
  EXPECT_EQ(state->krev_data->networking_jobs, state->event_listener);
}

// Build 21 has a version but no mismatch, so nothing is fetched for it. Builds 22 and 23 have the
// mismatch, and a missing version does not stop the request.
TEST_F(ResultHandlers, DataLoadedAsksForVersionedConstantsOnlyOnAMismatch) {
  const fs::path dir = temp.path() / "game";
  handle_data_loaded(*state, fields, ports, data_loaded(dir, make_build(21, krev_core::GameVersion{14, 1, 2, 21}), 1));
  handle_data_loaded(*state, fields, ports,
                     data_loaded(dir, make_build(22, krev_core::GameVersion{14, 1, 2, 22}, true), 1));
  handle_data_loaded(*state, fields, ports, data_loaded(dir, make_build(23, std::nullopt, true), 1));
  std::vector<std::string> fetched;
  // The other ports write to the same list, so just the fetches are picked out, still in their
  // order.
  std::ranges::copy_if(calls, std::back_inserter(fetched), [](const auto& call) { return call.starts_with("fetch"); });
  EXPECT_EQ(fetched, (std::vector<std::string>{"fetch 22 14.1.2", "fetch 23 none"}));
}

// Pending constants are used up by the next load whatever becomes of them: without a data folder
// they are dropped, with one they are written under the loaded build's number, and a failed write
// is not fatal.
TEST_F(ResultHandlers, PendingConstantsAreWrittenWholeForTheLoadedBuildOrDropped) {
  const fs::path dir = temp.path() / "game";
  const fs::path data_dir = temp.path() / "appdata";
  fs::create_directories(data_dir);

  fields.pending_constants = R"({"VERSION":{"BUILD":12345}})";
  // No data folder is known, so the text has nowhere to go; the field must be empty afterwards all
  // the same.
  ports.app_data_dir = [] { return std::optional<fs::path>(); };
  handle_data_loaded(*state, fields, ports, data_loaded(dir, make_build(12345), 1));
  EXPECT_FALSE(fields.pending_constants);
  EXPECT_TRUE(fs::is_empty(data_dir));

  // The load above consumed the text, so it has to be set again.
  fields.pending_constants = R"({"VERSION":{"BUILD":12345}})";
  ports.app_data_dir = [&] { return std::optional<fs::path>(data_dir); };
  handle_data_loaded(*state, fields, ports, data_loaded(dir, make_build(12345), 1));
  EXPECT_FALSE(fields.pending_constants);
  std::vector<std::string> names;
  // The whole folder is listed, not just the expected file looked up, so that a leftover from
  // writing would show.
  for (const auto& entry : fs::directory_iterator(data_dir)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"constants_12345.json"}) << "no temporary sibling is left behind";
  std::ifstream in(data_dir / "constants_12345.json");
  std::stringstream text;
  text << in.rdbuf();
  // The text is stored exactly as received, without being reformatted.
  EXPECT_EQ(text.str(), R"({"VERSION":{"BUILD":12345}})");

  // A folder that cannot be written loses the text quietly and keeps the load going.
  fields.pending_constants = "{}";
  ports.app_data_dir = [&] { return std::optional<fs::path>(data_dir / "missing"); };
  handle_data_loaded(*state, fields, ports, data_loaded(dir, make_build(12345), 1));
  EXPECT_FALSE(fields.pending_constants);
  // The write does not create the missing folder either.
  EXPECT_FALSE(fs::exists(data_dir / "missing"));
}

// Just the build number changes here, so the panes are reset and one toast is shown, but no fonts,
// workspaces or constants are touched, unlike after a full load.
TEST_F(ResultHandlers, BuildDataLoadedMakesTheBuildCurrent) {
  handle_build_data_loaded(*state, ports, {9001});
  EXPECT_EQ(state->current_build, 9001U);
  EXPECT_EQ(calls, std::vector<std::string>{"unpacker panes"});
  EXPECT_EQ(toasts(), (std::vector<Shown>{{Level::Success, "Loaded build 9001"}}));
}

// A download result lists pairs of requested and delivered build, then the builds that failed,
// then optional reasons. {7, 8} means 7 was asked for and 8 arrived in its place.
TEST_F(ResultHandlers, DownloadsReportEachBuildAndReopenTheWaitingReplayOnce) {
  state->krev_data = make_registry(temp.path(), make_build(1));
  // Builds 5 and 7 were remembered as unavailable.
  for (const std::uint32_t build : {5U, 7U, 8U}) (void)state->krev_data->resolve_build(build);
  // The attempts to resolve above found no such build, and the session remembers that; the handler
  // has to undo it or the new data would not be tried.
  ASSERT_TRUE(state->krev_data->is_unavailable(5));
  std::vector<std::uint32_t> forgotten;
  ports.forget_fire_sections_of_build = [&](std::uint32_t build) { forgotten.push_back(build); };
  std::vector<std::string> reopened;
  // Returns a task without a channel, enough to see that the handler adds what it gets to the
  // background tasks.
  ports.start_replay_load = [&](const fs::path& path,
                                state::task::ReplayLoadSource source) -> std::optional<state::task::BackgroundTask> {
    reopened.push_back(path.string() + " " + std::string(state::task::debug_name(source)));
    return state::task::BackgroundTask{
        state::task::BackgroundTaskKind{state::task::BackgroundTaskKind::LoadingGameData{}}, std::nullopt};
  };
  fields.replay_to_reopen = "/r/waiting.krevreplay";

  // Nothing delivered: the waiting replay keeps waiting.
  handle_game_data_downloaded(*state, fields, ports, {{}, {9}});
  EXPECT_TRUE(fields.replay_to_reopen);
  EXPECT_TRUE(reopened.empty());

  // The toast for failed build 9 is cleared, and the log capture starts only now, so both hold
  // just what the next call produces.
  state->toasts->with([](auto& list) { list.clear(); });
  qh_test::LogCapture log({"quillhaven::app"});
  handle_game_data_downloaded(*state, fields, ports, {{{5, 5}, {7, 8}}, {6}});
  // Each delivered pair is reported under the build that arrived, so the pair {7, 8} names 8; the
  // failures follow after the successes.
  EXPECT_EQ(toasts(), (std::vector<Shown>{{Level::Success, "Downloaded game data for build 5"},
                                          {Level::Success, "Downloaded game data for build 8"},
                                          {Level::Error, "Could not download game data for build 6"}}));
  // Only the pair whose two numbers differ is logged, and at debug level, as the toast alone does
  // not tell that 7 was wanted.
  EXPECT_EQ(log.messages(), std::vector<std::string>{"downloaded build 8 as a fallback for requested build 7"});
  EXPECT_EQ(log.events().at(0).level, spdlog::level::debug);
  for (const std::uint32_t build : {5U, 7U, 8U}) EXPECT_FALSE(state->krev_data->is_unavailable(build)) << build;
  // For each pair the delivered build is forgotten first and then the requested one: {5, 5} gives
  // 5 and 5, {7, 8} gives 8 and 7. The repeat for equal numbers is expected.
  EXPECT_EQ(forgotten, (std::vector<std::uint32_t>{5, 5, 8, 7}));
  // Two builds arrived in one result, but the replay is started once, as if the user had opened
  // it.
  EXPECT_EQ(reopened, std::vector<std::string>{"/r/waiting.krevreplay ManualOpen"});
  EXPECT_FALSE(fields.replay_to_reopen);
  EXPECT_EQ(state->background_tasks.size(), 1U);

  // The waiting path was cleared by the first delivery, so a later one finds nothing to reopen.
  handle_game_data_downloaded(*state, fields, ports, {{{5, 5}}, {}});
  EXPECT_EQ(reopened.size(), 1U) << "the replay is reopened at most once";

  // A failure whose reason is known says it: an update that failed says the build was kept.
  state->toasts->with([](auto& list) { list.clear(); });
  // The reason stands in the third list and is appended to the toast's usual text after a colon.
  handle_game_data_downloaded(*state, fields, ports,
                              {{}, {9}, {"build 9 was not replaced and is kept as it was: HTTP status 500"}});
  EXPECT_EQ(toasts(), (std::vector<Shown>{{Level::Error,
                                           "Could not download game data for build 9: build 9 was not replaced and "
                                           "is kept as it was: HTTP status 500"}}));
}

TEST_F(ResultHandlers, DownloadedBuildsSendTheParserBackToTheirReplaysAndRelistTheLiveFolder) {
  state->krev_data = make_registry(temp.path(), make_build(1));
  // The receiving end stays in the test in the parser's place, so the messages the handler sends
  // can be read back.
  auto [sender, receiver] = state::tab_state::parser_channel();
  state->parser_sender = std::move(sender);
  int relisted = 0;
  ports.relist_live_folder = [&] { ++relisted; };
  // Empties the channel without waiting and returns the build list of each BuildDataArrived
  // message; other messages are skipped. Messages read here are gone, so each call shows just what
  // came since the last.
  const auto arrived = [&] {
    std::vector<std::vector<std::uint32_t>> out;
    bool ended = false;
    while (auto message = receiver.recv_for(std::chrono::nanoseconds(0), ended)) {
      if (const auto* m = std::get_if<state::tab_state::ParserMessage::BuildDataArrived>(&message->value))
        out.push_back(m->builds);
    }
    return out;
  };

  handle_game_data_downloaded(*state, fields, ports, {{}, {9}});
  EXPECT_TRUE(arrived().empty()) << "nothing landed";
  EXPECT_EQ(relisted, 0);

  // A fallback delivers another build than the one asked for: the replays may wait for either.
  handle_game_data_downloaded(*state, fields, ports, {{{5, 5}, {7, 8}}, {6}});
  // One message covers the whole result: the requested and delivered numbers of {5, 5} and {7, 8}
  // together give 5, 7 and 8, each once. Build 6 failed and is left out.
  EXPECT_EQ(arrived(), (std::vector<std::vector<std::uint32_t>>{{5, 7, 8}}));
  // The folder is listed again once per result, not once per build.
  EXPECT_EQ(relisted, 1);

  // A parser that has ended changes nothing else.
  state->parser_sender.reset();
  { auto gone = std::move(receiver); }
  // Here both ends of the parser channel are gone, yet the live folder must still be listed again,
  // which brings the count to 2.
  handle_game_data_downloaded(*state, fields, ports, {{{11, 11}}, {}});
  EXPECT_EQ(relisted, 2);
}

// A replay of build 110 was opened with the dump of 100 standing in; once 110 itself is downloaded, the
// session answers 110 with its own dump.
TEST_F(ResultHandlers, ADownloadedBuildReplacesItsStandIn) {
  const fs::path cache = temp.path() / "cache";
  fs::create_directories(cache);
  // Writes one index entry whose folder name contains the build number, so the folder a build was
  // loaded from tells which dump was used.
  const auto index_entry = [](std::uint32_t build) {
    return "[[builds]]\nversion = \"13.5.0\"\nbuild = " + std::to_string(build) + "\ndir = \"13.5.0_" +
           std::to_string(build) + "\"\ndumped_at = \"2026-01-01\"\n";
  };
  // The index knows only 100 at first. The temporary stream closes at the end of the statement, so
  // the file is complete before the registry reads it.
  std::ofstream(cache / "builds.toml") << index_entry(100);
  auto registry = std::make_shared<data::game_data::GameDataRegistry>(temp.path() / "game", "en", cache.string());
  // The installed game is made to fail, which leaves the dumps as the only source for a build.
  registry->load_live =
      [](const fs::path&, std::uint32_t, std::string_view, std::shared_ptr<const std::string>,
         std::optional<krev_core::GameVersion>) -> std::expected<data::game_data::BuildData, krev_core::ErrorReport> {
    return std::unexpected(krev_core::ErrorReport("not installed"));
  };
  // Nothing is read from the dump; the folder that was chosen is merely noted in the build, along
  // with the number and version asked for.
  registry->load_dump = [](const fs::path& dump_dir, std::uint32_t build, std::string_view,
                           std::shared_ptr<const std::string>, std::optional<krev_core::GameVersion> version)
      -> std::expected<data::game_data::BuildData, krev_core::ErrorReport> {
    data::game_data::BuildData data(build, dovuzeruro::data::VirtualPath(nullptr));
    data.version = version;
    data.dump_dir = dump_dir;
    return data;
  };
  state->krev_data = registry;
  // Resolves a build and returns the folder its data came from, or an empty path if there is none.
  // Both builds have version 13.5.0 and differ only in the build number, which lets one stand in
  // for the other.
  const auto dump_of = [&](std::uint32_t build) {
    const auto data = state->krev_data->resolve({13, 5, 0, build});
    if (!data) return fs::path();
    std::shared_lock lock((*data)->lock);
    return (*data)->data.dump_dir.value_or(fs::path());
  };
  ASSERT_EQ(dump_of(110), cache / "13.5.0_100");
  ASSERT_EQ(dump_of(100), cache / "13.5.0_100");

  // Opening the file this way empties it first, so both entries are written anew.
  std::ofstream(cache / "builds.toml") << index_entry(100) << index_entry(110);
  handle_game_data_downloaded(*state, fields, ports, {{{110, 110}}, {}});
  EXPECT_EQ(dump_of(110), cache / "13.5.0_110");
  // Build 100 was loaded from its own dump and must keep it; only the answer for 110 changes.
  EXPECT_EQ(dump_of(100), cache / "13.5.0_100");
}

// Whether a plan is open is asked when the result arrives. A result that finds none is dropped and
// not kept for later: after the second call the count is 1, not 2.
TEST_F(ResultHandlers, APlanResultReachesOnlyAnOpenPlan) {
  bool open = false;
  int applied = 0;
  ports.download_plan_open = [&] { return open; };
  ports.apply_download_plan = [&](const Result::GameDataDownloadPlanned&) { ++applied; };
  handle_download_planned(ports, {state::task::PlanTicket{4}, 0, {}, {}});
  EXPECT_EQ(applied, 0);
  open = true;
  handle_download_planned(ports, {state::task::PlanTicket{4}, 0, {}, {}});
  EXPECT_EQ(applied, 1);
}

// Reads the stored commit under the settings' read lock. The returned value is copied before the
// lock is released.
std::optional<std::string> repo_commit(const state::tab_state::TabState& state) {
  auto lock = state.settings->read();
  return state.settings->value().settings.game_data_repo_commit;
}

// A tip that comes with newer builds must not be stored, since the cached builds are still behind
// it. "tip-1" brings two and is left out; "tip-2" brings none and is stored.
TEST_F(ResultHandlers, UpdateChecksStoreTheTipOnlyWhenNothingIsNewer) {
  // Set by hand as if a check were under way; the handler has to clear it, whatever the outcome.
  state->updates_check_running = true;
  handle_updates_checked(*state, {"tip-1", {{101, "14.1.0"}, {102, "14.2.0"}}});
  EXPECT_FALSE(state->updates_check_running);
  EXPECT_EQ(repo_commit(*state), std::nullopt);
  // The result gives number and version, the state keeps them the other way round, version first.
  EXPECT_EQ(state->builds_with_updates,
            (std::vector<std::pair<std::string, std::uint32_t>>{{"14.1.0", 101}, {"14.2.0", 102}}));

  // The call that follows brings seen up to date, so the check further down reports only a change
  // made by the second result.
  std::uint64_t seen = 0;
  (void)state::tab_state::settings_changed_since(*state->settings, seen);
  handle_updates_checked(*state, {"tip-2", {}});
  EXPECT_EQ(repo_commit(*state), "tip-2");
  // The empty second result replaces the list, so builds from the earlier check do not linger.
  EXPECT_TRUE(state->builds_with_updates.empty());
  EXPECT_TRUE(state::tab_state::settings_changed_since(*state->settings, seen)) << "the stored tip is saved";
  EXPECT_EQ(toasts(), (std::vector<Shown>{{Level::Info, "2 cached build(s) have newer data available"},
                                          {Level::Success, "Game data is up to date"}}));
}

// One failing build is enough to keep the tip from being stored. Whether a build is corrupt or out
// of date makes no difference to the list or the toast; both count as needing repair.
TEST_F(ResultHandlers, ValidationListsFailingBuildsOrStoresTheTip) {
  using O = state::task::BuildValidationOutcome;
  state->validation_running = true;
  handle_game_data_validated(*state, {"tip-1",
                                      {{1, "1.0.0", {O::Clean{}}},
                                       {2, "2.0.0", {O::NeedsRepair{"corrupt"}}},
                                       {3, "3.0.0", {O::NeedsRepair{"out of date"}}}}});
  EXPECT_FALSE(state->validation_running);
  // Clean build 1 is left out and the others keep the order of the result, with the version first.
  EXPECT_EQ(state->builds_failing_validation,
            (std::vector<std::pair<std::string, std::uint32_t>>{{"2.0.0", 2}, {"3.0.0", 3}}));
  EXPECT_EQ(repo_commit(*state), std::nullopt);

  // A later result without failures empties the old list and stores its tip.
  handle_game_data_validated(*state, {"tip-2", {{1, "1.0.0", {O::Clean{}}}}});
  EXPECT_TRUE(state->builds_failing_validation.empty());
  EXPECT_EQ(repo_commit(*state), "tip-2");
  EXPECT_EQ(toasts(),
            (std::vector<Shown>{{Level::Warning, "2 cached build(s) are out of date or corrupt"},
                                {Level::Success, "Game data cache is valid and matches the remote repository"}}));
}

TEST_F(ResultHandlers, PersonalRatingDataIsStoredAndTheRepairWaitsForADatabase) {
  // A null pointer serves as the data, because this test looks at the repair flag alone.
  auto values = std::shared_ptr<const krev_replay_insights::expected_values::ExpectedValuesData>();
  handle_personal_rating_loaded(*state, fields, ports, {values});
  // Delivered twice to show that the flag stays unset, not just after the first delivery.
  handle_personal_rating_loaded(*state, fields, ports, {values});
  EXPECT_FALSE(fields.rating_repair_started) << "without a database a later delivery may still start it";
  // Set as if a fill were running; its handler ends it, so that another fill can be told apart
  // from a running one.
  fields.player_inspector_filling = true;
  handle_player_inspector_filled(fields);
  EXPECT_FALSE(fields.player_inspector_filling);
}

// The flag says whether the constants fail to match the build. The first call passes false and
// asks for nothing; the next two ask with the commit stored at that time, first none and then
// "abc123".
TEST_F(ResultHandlers, NewerConstantsAreAskedForOnlyWhileTheyDoNotMatch) {
  std::vector<std::string> asked;
  const auto fetch = [&](std::optional<std::string> commit) { asked.push_back(commit.value_or("none")); };
  forward_tab_event(*state, false, fetch);
  forward_tab_event(*state, true, fetch);
  {
    // The write lock ends with this block, before the next call needs the commit from the same
    // settings.
    auto lock = state->settings->write();
    state->settings->value().settings.constants_file_commit = "abc123";
  }
  forward_tab_event(*state, true, fetch);
  forward_tab_event(*state, true, nullptr);  // no networking thread: nothing to send
  EXPECT_EQ(asked, (std::vector<std::string>{"none", "abc123"}));
}

// Makes a scan in which a missing build's last digit sets both its number of replays and its minor
// version: 103 gets 3 paths and version 14.3.1, 101 gets 1 path and 14.1.1.
std::unique_ptr<state::task::DirectoryScanResult> scan_missing(std::vector<std::uint32_t> missing) {
  auto scan = std::make_unique<state::task::DirectoryScanResult>();
  scan->directory = "/replays/x";
  for (const std::uint32_t build : missing) {
    state::task::BuildGroup group;
    group.paths.resize(build % 10);
    group.version = krev_core::GameVersion{14, build % 10, 1, build};
    scan->by_build[build] = std::move(group);
    scan->total += build % 10;
  }
  // Build 500 has a replay but is not among the missing ones, so it must not turn up in an offer.
  scan->by_build[500] = state::task::BuildGroup{{"/replays/x/a"}, krev_core::GameVersion{14, 0, 0, 500}};
  // Moved last, because the loop above still reads the list.
  scan->missing_builds = std::move(missing);
  return scan;
}

// Adds an open workspace 3 on the scanned folder and records the two ways a scan can go on:
// offering a download plan or starting the read.
class DirectoryResults : public ResultHandlers {
 protected:
  void SetUp() override {
    // Overriding SetUp replaces the base version, so it has to be called for the common ports to
    // exist.
    ResultHandlers::SetUp();
    state->workspaces[WorkspaceId{3}] = state::replay_workspace::ReplayWorkspace::on_directory("/replays/x");
    // Looks at the member on each call, so a test can open or close the plan between results.
    ports.download_plan_open = [this] { return plan_open; };
    ports.open_download_plan = [this](WorkspaceId id, std::vector<PlanOfferRow> rows) {
      offered.emplace_back(id, std::move(rows));
    };
    // Answers true as a read that has started, without reading anything.
    ports.start_replay_directory_read = [this](WorkspaceId id) {
      reads.push_back(id);
      return true;
    };
  }
  Result::DirectoryScanned scanned(std::uint64_t workspace, std::vector<std::uint32_t> missing) {
    return {WorkspaceId{workspace}, scan_missing(std::move(missing))};
  }

  bool plan_open = false;
  std::vector<std::pair<WorkspaceId, std::vector<PlanOfferRow>>> offered;
  std::vector<WorkspaceId> reads;
};

// The builds go in as 103, 101 and must come out ascending. Each row holds the number of replays,
// the version text without the build, and the build.
TEST_F(DirectoryResults, AScanOffersThePlanForMissingBuildsInAscendingOrder) {
  state->workspaces[WorkspaceId{3}].load_started = true;
  handle_directory_scanned(*state, fields, ports, scanned(3, {103, 101}));
  ASSERT_EQ(offered.size(), 1U);
  EXPECT_EQ(offered[0].first, WorkspaceId{3});
  EXPECT_EQ(offered[0].second, (std::vector<PlanOfferRow>{{1, "14.1.1", 101}, {3, "14.3.1", 103}}));
  EXPECT_TRUE(reads.empty()) << "the read waits for the plan";
  // The scan is kept under its workspace, because the read that follows the plan still needs it.
  EXPECT_TRUE(fields.directory_scans.contains(WorkspaceId{3}));
  // The load is marked as not started while the plan waits.
  EXPECT_FALSE(state->workspaces[WorkspaceId{3}].load_started);

  // Without missing builds the read starts at once.
  handle_directory_scanned(*state, fields, ports, scanned(0, {}));
  // Workspace 0 takes the result although this fixture did not create it, so it is there from the
  // start.
  EXPECT_EQ(reads, std::vector<WorkspaceId>{WorkspaceId{0}});
  EXPECT_EQ(offered.size(), 1U);
}

// The offer is skipped if a plan is already open, or if the record is for the same workspace and
// covers every missing build. With 101 and 102 recorded, missing 101 goes straight to the read,
// while 101 and 103 bring the offer because 103 is new.
TEST_F(DirectoryResults, AnOpenPlanOrTheStatusAreasRecordSkipTheOffer) {
  struct Case {
    bool plan_open;
    std::optional<ScanFollowup> followup;
    std::vector<std::uint32_t> missing;
    bool offered;
  };
  const std::set<std::uint32_t> ab{101, 102};
  const Case cases[] = {
      {true, std::nullopt, {101}, false},
      {false, ScanFollowup{WorkspaceId{3}, ab}, {101}, false},
      {false, ScanFollowup{WorkspaceId{3}, ab}, {101, 103}, true},
      {false, ScanFollowup{WorkspaceId{4}, ab}, {101}, true},  // another workspace's record does not count
  };
  for (const auto& c : cases) {
    offered.clear();
    reads.clear();
    plan_open = c.plan_open;
    // Set again in each round, since the handler uses it up.
    fields.scan_followup = c.followup;
    handle_directory_scanned(*state, fields, ports, scanned(3, c.missing));
    EXPECT_EQ(offered.size(), c.offered ? 1U : 0U);
    // Exactly one of the two happens for a scan: the offer or the read.
    EXPECT_EQ(reads.size(), c.offered ? 0U : 1U);
    EXPECT_FALSE(fields.scan_followup) << "the record is used up by any scan";
    EXPECT_TRUE(fields.directory_scans.contains(WorkspaceId{3}));
  }
}

// Workspace 9 does not exist, as if it had been closed while the work was running, and none of the
// three results may leave a trace.
TEST_F(DirectoryResults, ResultsOfClosedWorkspacesAreDropped) {
  fields.scan_followup = ScanFollowup{WorkspaceId{9}, {}};
  handle_directory_scanned(*state, fields, ports, scanned(9, {101}));
  // The failure counts are not zero, so warnings would appear if this result were handled; that
  // gives the empty toast check below its meaning.
  handle_directory_ingested(*state, {WorkspaceId{9}, state::task::SourceId{1}, {{}, 4, 4}});
  int summaries = 0;
  ports.apply_row_summaries = [&](auto&, auto) { ++summaries; };
  handle_row_summaries_loaded(*state, ports, {{}, 1, WorkspaceId{9}});
  EXPECT_TRUE(offered.empty());
  EXPECT_TRUE(reads.empty());
  EXPECT_TRUE(fields.directory_scans.empty());
  EXPECT_TRUE(fields.scan_followup) << "a dropped scan leaves the status area's record";
  EXPECT_EQ(summaries, 0);
  EXPECT_TRUE(toasts().empty());
}

// The first warning adds up the replays that could not be read and those whose build is missing, 2
// + 3 = 5. Replays that are listed but not indexed get a warning of their own with 4.
TEST_F(DirectoryResults, AnIngestEndsTheLoadAndReportsWhatItLeftOut) {
  auto& workspace = state->workspaces[WorkspaceId{3}];
  workspace.load_started = true;
  // Copied before the call, because the handler raises the workspace's own counter.
  const auto generation = workspace.listing_generation;
  state::task::IngestFailures failures;
  failures.unreadable = 2;
  failures.missing_builds[krev_core::GameVersion{14, 1, 0, 101}] = 3;
  failures.not_indexed = 4;
  handle_directory_ingested(*state, {WorkspaceId{3}, state::task::SourceId{7}, failures});
  EXPECT_FALSE(workspace.load_started);
  EXPECT_EQ(workspace.listing_source, state::task::SourceId{7});
  // The counter goes up by one so that anything built from the former listing can be recognised as
  // outdated.
  EXPECT_EQ(workspace.listing_generation, generation + 1);
  EXPECT_TRUE(workspace.listing);
  EXPECT_EQ(toasts(), (std::vector<Shown>{{Level::Warning, "Skipped 5 replay(s) that could not be read"},
                                          {Level::Warning, "Listed 4 replay(s) without match details"}}));

  state->toasts->with([](auto& list) { list.clear(); });
  // Without failures the ingest says nothing, as zero counts bring no toast.
  handle_directory_ingested(*state, {WorkspaceId{0}, state::task::SourceId{8}, {}});
  EXPECT_TRUE(toasts().empty());
}

// The summaries are passed on as a whole to the workspace named in the result, the loading flag is
// cleared, and the listing generation rises so the rows are built anew.
TEST_F(DirectoryResults, RowSummariesRebuildTheirWorkspace) {
  auto& workspace = state->workspaces[WorkspaceId{3}];
  workspace.loading_row_summaries = true;
  const auto generation = workspace.listing_generation;
  std::size_t handed = 0;
  ports.apply_row_summaries = [&](state::replay_workspace::ReplayWorkspace& target, auto summaries) {
    // Addresses are compared: the port must get the stored workspace itself, as changes to a copy
    // would be lost.
    EXPECT_EQ(&target, &workspace);
    handed = summaries.size();
  };
  // Null summaries are counted like others, so two are handed over.
  handle_row_summaries_loaded(*state, ports, {{nullptr, nullptr}, 99, WorkspaceId{3}});
  EXPECT_EQ(handed, 2U);
  EXPECT_FALSE(workspace.loading_row_summaries);
  EXPECT_EQ(workspace.listing_generation, generation + 1);
}

// The result holds the number newly indexed and the total. With 0 of 7 the user is told so, but
// the index is not marked as updated and the folder is not listed again; with 3 of 7 both happen.
TEST_F(DirectoryResults, AReconciliationReportsWhatItIndexed) {
  int relisted = 0;
  ports.relist_live_folder = [&] { ++relisted; };
  handle_reconcile_complete(*state, fields, ports, {0, 7});
  EXPECT_FALSE(fields.index_updated);
  EXPECT_EQ(relisted, 0) << "nothing new to list";
  handle_reconcile_complete(*state, fields, ports, {3, 7});
  EXPECT_TRUE(fields.index_updated);
  EXPECT_EQ(relisted, 1) << "the replays it indexed are listed";
  EXPECT_EQ(toasts(), (std::vector<Shown>{{Level::Info, "All 7 replay(s) already indexed"},
                                          {Level::Success, "Indexed 3 of 7 replay(s)"}}));
}

// The real game-files load of the sample installation, installed by the handler.
TEST_F(ResultHandlers, InstallsTheSampleInstallation) {
  // Lists the replays directly in the folder and returns no listing, rather than an empty one,
  // when there are none.
  folder.game_files.list_replay_files = [](const fs::path& dir) -> std::optional<std::vector<fs::path>> {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() == ".krevreplay") files.push_back(entry.path());
    }
    if (files.empty()) return std::nullopt;
    return files;
  };
  auto task = task::game_folder::start_game_data_load(*state, qh_test_paths::sample_dir(), folder);
  std::optional<state::task::BackgroundTaskOutcome> outcome;
  // The predicate stores what each poll returns, so the result that ends the wait is the one
  // examined below.
  ASSERT_TRUE(task::game_folder::test::eventually([&] { return (outcome = task.poll(gui)).has_value(); }));
  ASSERT_TRUE(*outcome) << outcome->error().to_string();
  auto loaded = std::get<Result::DataLoaded>(std::move((*outcome)->value));
  // Worked out before the result is moved into the handler, after which loaded may no longer be
  // read.
  const bool has_replays = loaded.replays && !loaded.replays->replays.empty();
  handle_data_loaded(*state, fields, ports, std::move(loaded));
  ASSERT_TRUE(state->krev_data);
  EXPECT_EQ(state->current_build, 8123456U);
  EXPECT_TRUE(has_replays);
  // The sample has replays, so the warning about an empty folder must not follow.
  EXPECT_EQ(toasts(), std::vector<Shown>{kLoaded});
  const auto builds = state->krev_data->loaded_builds();
  ASSERT_FALSE(builds.empty());
  // The last check depends on this: without metadata the name would come back shortened to "alpha
  // beta" instead of as it stands.
  ASSERT_TRUE(builds.front()->data.game_metadata);
  // With the game's catalogue the name is looked up, and an unknown one is shown as it stands.
  EXPECT_EQ(localized_map_name("spaces/05_alpha_beta", builds.front()), "spaces/05_alpha_beta");
}

}  // namespace
}  // namespace quillhaven::app::task_results
