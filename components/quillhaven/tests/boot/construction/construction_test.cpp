#include "quillhaven/boot/construction/construction.hpp"
#include "quillhaven/boot/construction/host.hpp"

#include "../../support/run_program.hpp"
#include "construction_support.hpp"
#include "krev_core/file_bytes.hpp"
#include "krev_core/panic.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_http/fake_router.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/task/indexing/replay_index.hpp"
#include "quillhaven_config/index/sources.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/tables/blocking.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

using namespace quillhaven;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using boot::construction::ConstructionPorts;
using boot::construction::PersistedLoad;

using construction_test::CountingReceiver;
using construction_test::NullSender;

// Both the level and the exact text must match, so the right message shown at another level does
// not count. The answer is carried out of the callback in a local, and an empty list gives false.
bool has_toast(const state::tab_state::TabState& state, state::tab_state::Toast::Level level, std::string_view text) {
  bool found = false;
  state.toasts->with([&](const std::vector<state::tab_state::Toast>& toasts) {
    found = std::ranges::any_of(toasts, [&](const auto& t) { return t.level == level && t.text == text; });
  });
  return found;
}

// Every port records its call, so the test sees the order construction runs them in.
class Construction : public ::testing::Test {
 protected:
  // Opens a real migrated database and leaves a panic log behind, so each test of this fixture
  // begins as if the previous run had crashed. The database lies directly in the temporary folder,
  // which leaves the storage folder for construction itself to create.
  void SetUp() override {
    auto pool = quillhaven_config::db::open_database_and_migrate(temp_.path() / "quillhaven.db");
    ASSERT_TRUE(pool.has_value());
    pool_ = *pool;
    std::ofstream(temp_.path() / "quillhaven_panic.log") << "thread 'main' panicked at src/x.cpp:1:1:\nboom\n";
  }

  // The lambdas hold the fixture by pointer and read its fields when they are called, not when the
  // ports are built. A test can therefore set stored_, load_ or system_locale_ beforehand and
  // replace single ports afterwards. Neither the ports nor an App built from them may outlive the
  // fixture.
  ConstructionPorts ports() {
    ConstructionPorts p;
    p.app_data_dir = [this] { return std::optional(storage_); };
    // The storage folder is inspected at this moment because it has to exist, private to its
    // owner, before the later steps run. The mask keeps the nine permission bits: mode 040700
    // gives 0700 and passes, while a folder with 0755 is recorded as "tls (no storage folder)"
    // just like a missing one.
    p.install_tls_provider = [this] {
      struct stat info {};
      const bool made = ::stat(storage_.c_str(), &info) == 0 && (info.st_mode & 0777) == 0700;
      calls_.push_back(made ? "tls (storage folder 0700)" : "tls (no storage folder)");
    };
    p.set_up_gui_context = [this] { calls_.push_back("gui context"); };
    // The App gets its runtime here because construction panics on an App without one, as
    // AppWithoutItsRuntimeStopsTheProgram shows.
    p.build_default_app = [this] {
      calls_.push_back("default app");
      auto app = std::make_unique<app::shell::App>();
      app->state->runtime = quillhaven_config::tables::Runtime::current_thread();
      return app;
    };
    // Takes the place of reading the database: the pool and the stored settings are put into the
    // App while the write guard is held, and load_ tells construction what kind of load it was.
    p.load_persisted_state = [this](app::shell::App& app) {
      calls_.push_back("load state");
      app.state->db_pool = pool_;
      auto write = app.state->settings->write();
      auto& s = app.state->settings->value().settings;
      s = stored_;
      return load_;
    };
    p.after_load.clear_game_params_caches = [this] { calls_.push_back("clear game params caches"); };
    p.after_load.start_game_data_load = [this](app::shell::App&, const fs::path& folder, bool saved) {
      calls_.push_back("game data load " + folder.string() + (saved ? " (saved)" : " (first run)"));
    };
    p.after_load.system_locale = [this] { return system_locale_; };
    // Only this one path can exist, and only when the test says so, so a guess at any other folder
    // never leads to a game data load.
    p.after_load.folder_exists = [this](const fs::path& folder) {
      return default_folder_exists_ && folder == fs::path("C:\\Games\\Brinmoor");
    };
    p.proxy.resolve = [this](const std::optional<std::string>&) {
      calls_.push_back("resolve proxy");
      return std::optional<boot::construction::ResolvedProxy>();
    };
    p.proxy.build_hullforge_client = [this](const std::optional<boot::construction::ResolvedProxy>&) {
      calls_.push_back("hullforge client");
      return std::expected<std::shared_ptr<state::tab_state::HullforgeClient>, std::string>(
          std::make_shared<state::tab_state::HullforgeClient>());
    };
    p.apply_gui_preferences = [this](app::shell::App&) { calls_.push_back("zoom, theme, language"); };
    p.panic_log_path = [this] {
      calls_.push_back("panic log");
      return temp_.path() / "quillhaven_panic.log";
    };
    p.logging.log_directory = [this] {
      calls_.push_back("log directory");
      return temp_.path() / "logs";
    };
    // A real log writer is started, though in the temporary folder, so the tests can check both
    // the App's guard and the folder on disk.
    p.logging.start = [this](const fs::path& folder) {
      calls_.push_back("log writer");
      return krev_core::logging::LogGuard::start(folder, "quillhaven");
    };
    p.logging.log_mitigation_report = [this] { calls_.push_back("mitigation report"); };
    p.logging.scan_foreign_modules = [this] { calls_.push_back("module scan"); };
    p.share_render_state = [this](app::shell::App&) { calls_.push_back("render state"); };
    p.tasks.cap_layouts_file = [this] {
      calls_.push_back("cap layouts");
      return std::optional<fs::path>();
    };
    p.tasks.game_dir_is_valid = [this](state::tab_state::TabState&) { calls_.push_back("game folder check"); };
    p.tasks.start_saving = [this](app::shell::App&) { calls_.push_back("save task and tracker import"); };
    // The receiver refers to closed_ and raises it in its destructor, which lets a test see when
    // the App lets go of the networking results.
    p.tasks.start_networking_thread = [this](const std::optional<boot::construction::ResolvedProxy>&,
                                             const quillhaven_config::settings::AppSettings&) {
      calls_.push_back("networking thread");
      return boot::construction::NetworkingThread{std::make_shared<NullSender>(),
                                                  std::make_unique<CountingReceiver>(closed_)};
    };
    p.tasks.start_twitch_monitor = [this](app::shell::App&) { calls_.push_back("twitch monitor"); };
    p.tasks.remove_stale_port_mapping = [this](const quillhaven_config::settings::AppSettings&) {
      calls_.push_back("stale port mapping");
    };
    p.tasks.game_data_cache_folder = [this](const state::tab_state::TabState&) {
      calls_.push_back("cache maintenance");
      return std::optional<fs::path>();
    };
    p.tasks.expected_values_path = [this] {
      calls_.push_back("personal rating");
      return temp_.path() / "pr_expected_values.json";
    };
    // An empty task is returned, so the step shows up in the list through its path port while no
    // rating data is loaded.
    p.tasks.start_personal_rating_load = [](std::string) { return state::task::BackgroundTask{}; };
    return p;
  }

  // Declared first because storage_ is initialised from it, and members are initialised in
  // declaration order. Destruction runs the other way, so pool_ is gone before the folder object
  // is.
  krev_core::TempDir temp_;
  fs::path storage_ = temp_.path() / "Quillhaven" / "data";
  std::optional<quillhaven_config::db::DbPool> pool_;
  quillhaven_config::settings::AppSettings stored_;
  // The first value says that saved settings were found, the second that saving is held back
  // because loading failed. The default is thus an ordinary later start; {false, false} is a first
  // run.
  PersistedLoad load_{true, false};
  std::optional<std::string> system_locale_;
  bool default_folder_exists_ = false;
  std::vector<std::string> calls_;
  int closed_ = 0;
};

// The settings are chosen so that the conditional steps run too: a saved game folder starts the
// data load, and the unset has_052_game_params_fix makes the caches be cleared. The whole list is
// compared, so an extra, missing or moved step fails the test.
TEST_F(Construction, RunsItsStepsInTheFixedOrder) {
  stored_.krev_dir = "/games/brinmoor";
  stored_.has_052_game_params_fix = false;
  stored_.build_consent_window_shown = true;
  stored_.replay_consent_prompt_shown = false;
  stored_.language_selection_shown = false;
  stored_.locale = "de";
  stored_.suppress_gpu_encoder_warning = true;
  auto app = boot::construction::construct_app(ports());

  EXPECT_EQ(calls_, (std::vector<std::string>{"tls (storage folder 0700)",
                                              "gui context",
                                              "default app",
                                              "load state",
                                              "clear game params caches",
                                              "game data load /games/brinmoor (saved)",
                                              "resolve proxy",
                                              "hullforge client",
                                              "zoom, theme, language",
                                              "panic log",
                                              "log directory",
                                              "log writer",
                                              "mitigation report",
                                              "module scan",
                                              "render state",
                                              "cap layouts",
                                              "game folder check",
                                              "save task and tracker import",
                                              "networking thread",
                                              "twitch monitor",
                                              // after the log writer: its removal is written there
                                              "stale port mapping",
                                              "cache maintenance",
                                              "personal rating"}));
  // The start-up windows follow the loaded settings, not the defaults the App was built with.
  EXPECT_FALSE(app->consent.show_build_consent);
  // replay_consent_prompt_shown was stored as false, so this window is due, while the build
  // consent was stored as already shown and stays closed.
  EXPECT_TRUE(app->consent.show_replay_migration);
  EXPECT_TRUE(app->show_language_selection);
  // The stored setting has to be copied into this separate flag, which is loaded on its own
  // without the settings guard.
  EXPECT_TRUE(app->state->gpu_encoder_warning_suppressed->load());
  {
    // The block ends the read guard before app.reset() below destroys the state it belongs to.
    auto read = app->state->settings->read();
    // It was stored as false, so construction has set it after clearing the caches; with the flag
    // set, the next test sees no clearing.
    EXPECT_TRUE(app->state->settings->value().settings.has_052_game_params_fix);
  }
  EXPECT_TRUE(app->info.show_crash_window);
  EXPECT_EQ(app->info.crash_report, "thread 'main' panicked at src/x.cpp:1:1:\nboom\n");
  EXPECT_TRUE(fs::exists(temp_.path() / "quillhaven_panic.log"));  // the crash window removes it
  EXPECT_NE(app->log_guard, nullptr);

  app.reset();
  EXPECT_EQ(closed_, 1);  // dropping the App closes the networking results once
}

// Three conditions are taken away together: logging is switched off, the replaced load port leaves
// db_pool empty, and the parameter fix is already marked as done. The empty game folder also rules
// out the game data load.
TEST_F(Construction, WithoutLoggingOrDatabaseNothingOfEitherStarts) {
  stored_.enable_logging = false;
  stored_.krev_dir = "";
  stored_.has_052_game_params_fix = true;
  auto p = ports();
  p.load_persisted_state = [this](app::shell::App& app) {
    calls_.push_back("load state");
    auto write = app.state->settings->write();
    app.state->settings->value().settings = stored_;
    return load_;
  };
  auto app = boot::construction::construct_app(p);
  for (const char* absent : {"clear game params caches", "log writer", "save task and tracker import"}) {
    EXPECT_EQ(std::ranges::count(calls_, std::string(absent)), 0) << absent;
  }
  // Counted by prefix because the recorded text goes on with the folder and the kind of start, so
  // an attempt with an empty folder would be caught as well.
  EXPECT_EQ(std::ranges::count_if(calls_, [](const auto& c) { return c.starts_with("game data load"); }), 0);
  EXPECT_EQ(app->log_guard, nullptr);
  EXPECT_FALSE(fs::exists(temp_.path() / "logs"));
}

// A known system language is brought to the form of the translations, pt-BR becoming pt_br, and
// the user is asked to confirm it. An unknown one such as xx_YY.UTF-8, or none at all, falls back
// to en without the window. The game folder is taken only if it exists.
TEST_F(Construction, FirstRunTakesTheSystemLanguageAndTheDefaultGameFolder) {
  struct Case {
    std::optional<std::string> system;
    bool folder_exists;
    std::string locale;
    bool language_window;
    bool game_data_load;
  };
  for (const auto& c : {Case{"pt-BR", true, "pt_br", true, true}, Case{"xx_YY.UTF-8", false, "en", false, false},
                        Case{std::nullopt, false, "en", false, false}}) {
    // SetUp runs once for the whole test, not once for each case, so the calls of the previous
    // case would otherwise be counted again.
    calls_.clear();
    load_ = PersistedLoad{false, false};
    system_locale_ = c.system;
    default_folder_exists_ = c.folder_exists;
    auto app = boot::construction::construct_app(ports());
    // Declared after the App, so the guard is released before the App is destroyed at the end of
    // each pass.
    auto read = app->state->settings->read();
    const auto& s = app->state->settings->value().settings;
    EXPECT_EQ(s.locale, c.locale);
    EXPECT_EQ(app->show_language_selection, c.language_window);
    // The flag means the choice needs no further asking, so it is the opposite of the window:
    // false while the window is open, true when en was taken silently.
    EXPECT_EQ(s.language_selection_shown, !c.language_window);
    EXPECT_EQ(std::ranges::count(calls_, std::string("game data load C:\\Games\\Brinmoor (first run)")),
              c.game_data_load ? 1 : 0);
    EXPECT_EQ(std::ranges::count(calls_, std::string("clear game params caches")), 0);
  }
}

// A folder takes the log's place: the path still exists, yet it cannot be read as text. The file
// has to go first, since a folder cannot be created over it.
TEST_F(Construction, PanicLogThatCannotBeReadShowsNoCrashWindow) {
  fs::remove(temp_.path() / "quillhaven_panic.log");
  fs::create_directory(temp_.path() / "quillhaven_panic.log");
  auto app = boot::construction::construct_app(ports());
  EXPECT_FALSE(app->info.show_crash_window);
  EXPECT_FALSE(app->info.crash_report.has_value());
}

// The second value of load_ alone brings up the message; the load port itself reports no error
// text.
TEST_F(Construction, HeldSavingIsToldInAnErrorToast) {
  load_ = PersistedLoad{false, true};
  auto app = boot::construction::construct_app(ports());
  EXPECT_TRUE(has_toast(*app->state, state::tab_state::Toast::Level::Error,
                        quillhaven_i18n::text("ui.messages.state_load_failed")));
}

TEST_F(Construction, AppWithoutItsRuntimeStopsTheProgram) {
  auto p = ports();
  p.build_default_app = [] { return std::make_unique<app::shell::App>(); };
  try {
    (void)boot::construction::construct_app(p);
    // Reached only if construct_app returns normally. An exception of another type is not caught
    // here and fails the test through the framework.
    FAIL() << "no panic";
  } catch (const krev_core::Panic& panic) {
    EXPECT_STREQ(panic.what(), "failed to create the async runtime");
  }
}

// The host's own ports over a private application-data folder.
class HostConstruction : public ::testing::Test {
 protected:
  // The host's ports find the application data through the APPDATA variable, so it must be set
  // before they are used. The data folder is made in advance because some tests place a legacy
  // file, a mapping record or a blocking folder there before the first start.
  void SetUp() override {
    ::setenv("APPDATA", temp_.path().c_str(), 1);
    fs::create_directories(data_);
  }
  // The environment and the current locale belong to the whole process, and a constructed App may
  // have changed the locale, so both are put back for the tests that follow.
  void TearDown() override {
    ::unsetenv("APPDATA");
    quillhaven_i18n::set_current_locale("en");
  }
  // Begins with the host's ports and replaces the ones that would reach beyond the temporary
  // folder or start heavy work: the proxy lookup, the log files, the game data load and the cache
  // folder. The change callback runs last, so a test can put back a port that was emptied here.
  std::unique_ptr<app::shell::App> construct(const std::function<void(ConstructionPorts&)>& change = {}) {
    auto p = boot::construction::host_construction_ports();
    p.proxy.resolve = [](const std::optional<std::string>&) {
      return std::optional<boot::construction::ResolvedProxy>();
    };
    // With these ports empty no log file is written; tests that look at messages use a LogCapture
    // instead.
    p.logging = {};
    p.after_load.start_game_data_load = [this](app::shell::App&, const fs::path& folder, bool) {
      game_data_loads_.push_back(folder);
    };
    p.tasks.game_data_cache_folder = {};
    if (change) change(p);
    return boot::construction::construct_app(p);
  }
  std::string query(const std::string& sql) { return construction_test::query_text(data_ / "quillhaven.db", sql); }
  // Uses a connection of its own, as another program would, and so goes round the App's own
  // checks. Call it only after a shutdown, when the App no longer works on the rows. It returns
  // void because ASSERT_EQ leaves the function with a plain return.
  void execute(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data_ / "quillhaven.db").c_str(), &db), SQLITE_OK);
    // Waits up to five seconds for a lock, since a connection of the App that has just shut down
    // may still be closing.
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }
  // Copies the complete sample state from the source tree under the legacy name, byte for byte, so
  // that the next start finds something to migrate.
  void write_legacy_state() {
    std::ifstream in(qh_test_paths::source_dir() / "components/quillhaven/tests/db/migrate_ron/data/app_full.ron",
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::ofstream(data_ / "app.ron", std::ios::binary) << text.str();
  }
  // Goes through the messages in the order they were logged and notes the prefix each one matches.
  // With wanted A and B, the messages "B one", "A one", "B two" give B, A, B. Comparing the result
  // with a list therefore checks presence, order and repetition at once, and messages that match
  // nothing are left out.
  static std::vector<std::string> in_order(const qh_test::LogCapture& log, const std::vector<std::string>& wanted) {
    std::vector<std::string> seen;
    for (const auto& message : log.messages()) {
      for (const auto& w : wanted) {
        if (message.starts_with(w)) seen.push_back(w);
      }
    }
    return seen;
  }

  krev_core::TempDir temp_;
  fs::path data_ = temp_.path() / "Quillhaven" / "data";
  std::vector<fs::path> game_data_loads_;
};

// The mapping a killed session left on the router is removed at the next start once the log file is written,
// so that the file keeps the removal.
TEST_F(HostConstruction, AMappingLeftByAKilledSessionIsRemovedWithTheRemovalInTheLogFile) {
  qh_test::FakeIgd igd;
  const fs::path record = data_ / "port_mapping.json";
  // The stream is a temporary that is closed at the end of this statement, so the record is
  // complete on disk before the App starts. Its control address points at the fake router.
  std::ofstream(record) << R"({"method":"upnp","control_url":")" << igd.server.url("/ctl/IPConn")
                        << R"(","service_type":"urn:schemas-upnp-org:service:WANIPConnection:1","gateway":"",)"
                        << R"("internal_port":40161,"external_port":40161})";
  const fs::path logs = temp_.path() / "logs";
  // construct empties the logging ports, and these two are put back because this test needs a real
  // log file.
  auto app = construct([&](ConstructionPorts& p) {
    p.logging.log_directory = [&] { return logs; };
    p.logging.start = [](const fs::path& folder) { return krev_core::logging::LogGuard::start(folder, "quillhaven"); };
  });
  // The removal runs in the background after construct returns, so the record's disappearance is
  // polled for up to 20 seconds; the loop ends as soon as the file is gone.
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (fs::exists(record) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
  ASSERT_FALSE(fs::exists(record)) << "the mapping left behind was not removed";
  // The comparison is exact: a single delete request, with no new mapping and no repeated attempt.
  EXPECT_EQ(igd.actions(), std::vector<std::string>{"DeletePortMapping"});
  app->shutdown();
  app.reset();  // its log guard writes out what is queued
  std::string written;
  // The folder is searched rather than one named file, so the check does not depend on how the log
  // writer names its files.
  for (const auto& file : fs::directory_iterator(logs)) {
    std::ifstream in(file.path());
    written += std::string(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_NE(written.find("Removing the port mapping of UDP port 40161 left by an earlier run"), std::string::npos)
      << written;
  EXPECT_NE(written.find("Removed the port mapping of UDP port 40161"), std::string::npos);
}

// The first start reads app.ron, writes it to the database and renames the file; the second has to
// manage with the database alone.
TEST_F(HostConstruction, LegacyStateMovesIntoTheDatabaseOnceAndIsRetiredOnlyThen) {
  write_legacy_state();
  {
    qh_test::LogCapture log({"quillhaven::app", "quillhaven::db::migrate_ron"});
    auto app = construct();
    app->shutdown();
    const std::vector<std::string> steps = {"Loaded legacy app state from ", "Migrating app.ron data to SQLite...",
                                            "Migration from app.ron to SQLite completed successfully",
                                            "Renamed app.ron to app.ron.migrated"};
    // The rename comes after the message of success, so an interrupted migration would still find
    // app.ron under its old name.
    EXPECT_EQ(in_order(log, steps), steps);
    EXPECT_FALSE(fs::exists(data_ / "app.ron"));
    EXPECT_TRUE(fs::exists(data_ / "app.ron.migrated"));
    ASSERT_EQ(game_data_loads_.size(), 1u);
  }
  {
    qh_test::LogCapture log({"quillhaven::app"});
    auto app = construct();
    app->shutdown();
    EXPECT_EQ(in_order(log, {"Loading app state from SQLite", "Loaded legacy app state from "}),
              std::vector<std::string>{"Loading app state from SQLite"});
    EXPECT_EQ(game_data_loads_.size(), 2u);
    // The same folder on both starts shows that the game folder came through the migration, since
    // the second start no longer reads the legacy file.
    EXPECT_EQ(game_data_loads_[1], game_data_loads_[0]);
  }
}

// Rows written by another program, one without its sort key: keyed and put in order once the state is
// loaded, and the keys reach the database with the exit's save.
TEST_F(HostConstruction, StoredGamesWithoutASortKeyAreKeyedAndOrderedAtStart) {
  // A first run creates the database and its tables, and its exit save marks them as holding a
  // state, so the rows added below are loaded at the next start.
  construct()->shutdown();
  // The rows go in out of order. The missing key is built from the game time, 15.03.2025 20:14:07
  // becoming 2025-03-15 20:14:07, which falls between 09:00 that day and 08:00 on the next.
  execute(
      "INSERT INTO session_stats (sort_key, ship_name, game_time, achievements) VALUES "
      "('2025-03-16 08:00:00', 'Later', '16.03.2025 08:00:00', '[]'), "
      "('', 'Unkeyed', '15.03.2025 20:14:07', '[]'), "
      "('2025-03-15 09:00:00', 'Earlier', '15.03.2025 09:00:00', '[]')");
  auto app = construct();
  {
    auto read = app->state->records->read();
    std::vector<std::string> names;
    for (const auto& game : app->state->records->value().session_stats.games) names.push_back(game.ship_name);
    EXPECT_EQ(names, (std::vector<std::string>{"Earlier", "Unkeyed", "Later"}));
  }
  app->shutdown();
  // Read back after the shutdown, because until the exit's save the new key exists only in memory.
  EXPECT_EQ(query("SELECT sort_key FROM session_stats WHERE ship_name = 'Unkeyed'"), "2025-03-15 20:14:07");
}

// A pass that has parsed replays and not yet written them when the program ends: its rows reach the index.
TEST_F(HostConstruction, TheReplaysABatchHoldsAreWrittenAsTheProgramEnds) {
  auto app = construct();
  ASSERT_TRUE(app->state->db_pool.has_value());
  const auto source = quillhaven_config::index::ensure_index_source(
      *app->state->db_pool, "replays", quillhaven_config::index::IndexSourceKind::ImportedDir, temp_.path() / "replays",
      krev_core::Instant{1'800'000'000, 0});
  ASSERT_TRUE(source);
  // Not due for an hour: only the end of the program writes it.
  task::indexing::IndexBatch batch(*app->state->db_pool, {100, std::chrono::hours(1), 1000});
  task::indexing::ReplayIndexRows rows;
  // The same number stands first in match_row and is what the query at the end looks for.
  rows.arena_id = 7;
  rows.source_id = *source;
  rows.replay_path = temp_.path() / "replays" / "a.krevreplay";
  rows.indexed_at = krev_core::Instant{1'800'000'000, 0};
  rows.match_row = {7, 1'700'000'000, "m", "g", std::nullopt, "t", "p", std::nullopt};
  // False means the row was only taken into the batch and nothing has been written yet.
  EXPECT_FALSE(batch.add(rows, false, task::indexing::ConstantsFit::Matched));
  // The batch is still alive and owned by the test here, so the write comes from the shutdown and
  // not from the batch's destructor.
  app->shutdown();
  EXPECT_EQ(batch.pending(), 0U);
  EXPECT_EQ(query("SELECT arena_id FROM replay_record"), "7");
}

// The legacy file may be retired only once its contents are in the database. Here that never
// happens, so it keeps its name and still serves as the state of this run.
TEST_F(HostConstruction, WithoutADatabaseTheLegacyFileStaysForALaterStart) {
  write_legacy_state();
  fs::create_directories(data_ / "quillhaven.db");  // a folder where the database should be
  qh_test::LogCapture log({"quillhaven::app"});
  auto app = construct();
  EXPECT_FALSE(app->state->db_pool.has_value());
  EXPECT_TRUE(fs::exists(data_ / "app.ron"));
  EXPECT_FALSE(fs::exists(data_ / "app.ron.migrated"));
  EXPECT_EQ(in_order(log, {"Failed to open database: ", "Loaded legacy app state from "}),
            (std::vector<std::string>{"Failed to open database: ", "Loaded legacy app state from "}));
  EXPECT_EQ(game_data_loads_.size(), 1u);  // the legacy state is used for this run
  app->shutdown();
}

// Three starts: one stores a webhook under the first key, one runs without that key, and one has
// it back. The middle run sees an empty webhook and saves another setting, and that save must not
// replace the stored credential with the empty value.
TEST_F(HostConstruction, CredentialsThatDoNotOpenAreToldOnceAndSurviveTheRun) {
  const fs::path key = temp_.path() / "Quillhaven" / "credentials.key";
  {
    auto app = construct();
    EXPECT_FALSE(has_toast(*app->state, state::tab_state::Toast::Level::Warning,
                           quillhaven_i18n::text("ui.messages.credentials_unopened")));
    {
      auto write = app->state->settings->write();
      app->state->settings->value().settings.replay_settings.discord_webhook_url = "https://hooks.example/SECRET";
    }
    app->shutdown();
  }
  // The first run has to have made the key, or moving it away would prove nothing.
  ASSERT_TRUE(fs::exists(key));
  fs::rename(key, temp_.path() / "credentials.key.away");  // a new key is made in its place
  {
    auto app = construct();
    EXPECT_TRUE(has_toast(*app->state, state::tab_state::Toast::Level::Warning,
                          quillhaven_i18n::text("ui.messages.credentials_unopened")));
    {
      auto write = app->state->settings->write();
      EXPECT_EQ(app->state->settings->value().settings.replay_settings.discord_webhook_url, "");
      // An unrelated change gives the exit something to save, and finding it again in the third
      // run proves that this save took place.
      app->state->settings->value().settings.replay_settings.show_raw_xp = true;
    }
    app->shutdown();
  }
  // Renaming replaces the key made during the second run, so the credential stored under the first
  // key can be opened again.
  fs::rename(temp_.path() / "credentials.key.away", key);
  auto app = construct();
  {
    auto read = app->state->settings->read();
    EXPECT_EQ(app->state->settings->value().settings.replay_settings.discord_webhook_url,
              "https://hooks.example/SECRET");
    EXPECT_TRUE(app->state->settings->value().settings.replay_settings.show_raw_xp);
  }
  app->shutdown();
}

// After a failed load the App holds defaults, and saving those would wipe out what the database
// still contains. The test expects one backup copy, an error toast and an untouched original.
TEST_F(HostConstruction, StateThatFailsToLoadIsBackedUpAndNeverOverwritten) {
  {
    qh_test::LogCapture log({"quillhaven::app"});
    auto fresh = construct();
    fresh->shutdown();  // the final save marks the database as holding the state
    EXPECT_EQ(in_order(log, {"Creating new default app settings"}),
              std::vector<std::string>{"Creating new default app settings"});
  }
  // The blob in a text column makes loading fail although the database itself opens. The folder is
  // stored as JSON, hence the quotes inside the value, and serves as the mark that shows later
  // whether anything was written over it.
  execute(
      "UPDATE settings SET value = '\"/stored\"' WHERE key = 'krev_dir';"
      "INSERT INTO session_stats (sort_key, ship_name) VALUES ('2024-01-01 00:00:00', x'00ff');");
  // Makes sure that the start below meets a database marked as holding a state and not one that
  // still counts as new.
  ASSERT_EQ(query("SELECT value FROM settings WHERE key = 'migration_completed'"), "true");

  qh_test::LogCapture log({"quillhaven::app"});
  auto app = construct();
  EXPECT_EQ(in_order(log, {"Failed to load state from SQLite: "}),
            std::vector<std::string>{"Failed to load state from SQLite: "});
  EXPECT_TRUE(has_toast(*app->state, state::tab_state::Toast::Level::Error,
                        quillhaven_i18n::text("ui.messages.state_load_failed")));
  std::size_t backups = 0;
  for (const auto& entry : fs::directory_iterator(data_)) {
    // Matched by its beginning only, as the rest of the name differs from one backup to the next.
    if (entry.path().filename().string().starts_with("quillhaven.db.unloaded-")) ++backups;
  }
  EXPECT_EQ(backups, 1u);
  {
    auto write = app->state->settings->write();
    // Changed in memory so that a save at shutdown would show: the stored value would then no
    // longer be /stored.
    app->state->settings->value().settings.krev_dir = "/changed";
  }
  app->shutdown();
  EXPECT_EQ(query("SELECT value FROM settings WHERE key = 'krev_dir'"), "\"/stored\"");
}

// Bytes SQLite does not take for a database, and a database made by Python's sqlite3 whose schema SQLite
// cannot read: either way the start goes on without saving, says so, and leaves the file as it was.
TEST_F(HostConstruction, DatabaseThatCannotBeOpenedIsKeptAndToldAtStart) {
  struct Case {
    const char* python;  // writes the file named by its argument
    std::string reason;
  };
  // The first script writes 400 lines of 22 bytes and then 256 more, 9056 bytes without SQLite's
  // header. The second makes a valid file and then cuts short the stored CREATE TABLE text, so the
  // header is accepted and reading the schema fails.
  const Case cases[] = {
      {"import sys; open(sys.argv[1], 'wb').write(b'not a database at all\\n' * 400 + bytes(range(256)))",
       "file is not a database"},
      {"import sqlite3, sys\n"
       "c = sqlite3.connect(sys.argv[1])\n"
       "c.execute('CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)')\n"
       "c.execute('PRAGMA writable_schema = ON')\n"
       "c.execute(\"UPDATE sqlite_master SET sql = 'CREATE TABLE settings (' WHERE name = 'settings'\")\n"
       "c.commit()\n",
       "malformed database schema"},
  };
  const fs::path database = data_ / "quillhaven.db";
  for (const Case& c : cases) {
    // Each case starts from an empty data folder, so nothing of the previous start can affect the
    // next.
    fs::remove_all(data_);
    fs::create_directories(data_);
    const auto made = qh_test::run_program("/usr/bin/python3", {"-c", c.python, database.string()}, {});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const auto before = krev_core::read_file_bytes(database);
    // A file that could not be read, or an empty one, would make the comparison at the end of the
    // pass worthless.
    ASSERT_TRUE(before && !before->empty());

    qh_test::LogCapture log({"quillhaven::app"});
    auto app = construct();
    EXPECT_EQ(in_order(log, {"Failed to open database: " + c.reason}),
              std::vector<std::string>{"Failed to open database: " + c.reason});
    EXPECT_FALSE(app->state->db_pool.has_value());
    EXPECT_FALSE(app->save.task.has_value()) << "nothing is saved in this run";
    EXPECT_TRUE(app->info.show_error_window);
    ASSERT_TRUE(app->info.error_message.has_value());
    const std::string message = app->info.error_message->shown();
    EXPECT_TRUE(message.starts_with("The database could not be opened: " + c.reason)) << message;
    // The path is looked for with its line breaks, so it has to stand alone on its line.
    for (const std::string& part : {"\nFile: " + database.string() + "\n", std::string("The file is left unchanged."),
                                    std::string("Nothing will be saved in this run")}) {
      EXPECT_NE(message.find(part), std::string::npos) << part << " in " << message;
    }
    {
      auto write = app->state->settings->write();
      app->state->settings->value().settings.krev_dir = "/changed";
    }
    app->shutdown();
    // The App is destroyed before the bytes are compared, so a write made as late as its
    // destruction would be noticed too.
    app.reset();
    EXPECT_EQ(krev_core::read_file_bytes(database), before) << c.reason;
  }
}

}  // namespace
