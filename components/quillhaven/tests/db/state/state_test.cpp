/*
 * Saves and loads the whole application state through real database files and checks the result
 * from outside: in a second state, by SQL, or in the raw bytes on disk. A test usually opens a
 * pool in its own temporary directory, fills a state, and passes a context over that state to
 * write_app_state, save_app_state or load_app_state. save_app_state also respects a hold on saving
 * and then reports Held. The migration tests go through start_persisted_state instead, with a
 * legacy app.ron beside the database. Locks on a state are mostly taken in inner blocks, so that
 * they are released before the next save or load.
 */
#include "state_support.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven_config/db/migrations.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include "qh_test_run/sqlite_shell.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace quillhaven::db {
namespace {

namespace fs = std::filesystem;
namespace cfg = quillhaven_config::settings;
namespace pt = quillhaven_viewmodel::player_tracker;
using testing::context_for;
using testing::new_state;
using testing::query_text;

std::string shell(const std::filesystem::path& db, const std::string& sql) { return qh_test::sqlite_shell(db, sql); }

// Returns a copy, so the read lock is released on return and the caller can compare at leisure.
state::armor_viewer::ArmorViewerDefaults loaded_armor_defaults(state::tab_state::TabState& state) {
  auto lock = state.records->read();
  return state.records->value().armor_viewer_defaults;
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PersistedState : public ::testing::Test {
 protected:
  DbPool open() {
    auto pool = quillhaven_config::db::open_database_and_migrate(temp_.path() / "quillhaven.db");
    EXPECT_TRUE(pool.has_value());
    return *pool;
  }
  void exec(const DbPool& pool, std::string_view sql) {
    // Runs a whole script, so one call may hold several statements separated by semicolons.
    auto done = pool.with_connection([&](quillhaven_config::db::Connection& c) { return c.execute_script(sql); });
    ASSERT_TRUE(done.has_value()) << done.error().to_string();
  }

  // A state with every persisted part away from its defaults.
  static void fill(state::tab_state::TabState& state) {
    {
      auto lock = state.settings->write();
      auto& s = state.settings->value();
      s.settings.krev_dir = "/games/brinmoor";
      // The words SECRET here and OAUTH-VALUE below are markers that a test later searches for in
      // the settings table.
      s.settings.replay_settings.discord_webhook_url = "https://discord.example/api/webhooks/1/SECRET";
      s.settings.twitch_token = cfg::Token{"streamer", 42, "client", "OAUTH-VALUE"};
      s.output_dir = "/exports";
      s.next_chart_tab_id = 9;
    }
    {
      auto lock = state.records->write();
      auto& r = state.records->value();
      state::tabs::stats::PerGameStat a;
      a.sort_key = "2024-05-02 10:00:00";
      a.ship_name = "Alpha";
      a.damage = 12345;
      a.is_win = true;
      a.achievements = {{4, "First Blood", "d", "FIRST_BLOOD", 1}};
      // Bravo starts as a copy of Alpha, with a key one day earlier and no achievements, so both a
      // filled and an empty list are stored.
      state::tabs::stats::PerGameStat b = a;
      b.sort_key = "2024-05-01 23:59:59";
      b.ship_name = "Bravo";
      b.achievements.clear();
      // A load returns games in key order, so 2024-05-01 has to stand before 2024-05-02 for the
      // two states to compare equal.
      r.session_stats.games = {b, a};  // already in sort-key order
      r.chart_configs[3].rolling_average = true;
      r.chart_configs[7].selected_ships = {1, 2};
      // 0.3 has no exact binary form, so a change of precision on the way through the database
      // would show.
      r.armor_viewer_defaults.armor_opacity = 0.3F;
      r.armor_viewer_defaults.legend_pos = std::pair{10.5F, 20.25F};
      r.renderer_options.show_hp_bars = false;
      r.mod_manager_info.filter_text = "ships";
      r.player_tracker_dock_state =
          state::dock::new_layout(std::vector{quillhaven_config::settings::PlayerTrackerSubTab::Clans});
    }
    state.sent_replays->with([](state::tab_state::SentStore& s) { s = {"a.krevreplay", "b.krevreplay"}; });
    // Held until fill returns, so a caller must not already hold the tracker's lock.
    std::unique_lock lock(state.player_tracker->lock);
    state.player_tracker->value.record_encounter(77, "Nemo", 5, "QRV", 1001, krev_core::Instant{1'700'000'000, 0},
                                                 true);
    state.player_tracker->value.set_notes(77, "careful");
  }

  krev_core::TempDir temp_{"qh-state"};
};

TEST_F(PersistedState, WholeStateWrittenAndLoadedBackEqual) {
  auto pool = open();
  auto written = new_state();
  fill(*written);
  auto context = context_for(*written);
  // The third argument makes this write also store the migration_completed flag, which the next
  // check reads.
  ASSERT_TRUE(write_app_state(pool, *context, true).has_value());
  EXPECT_EQ(query_text(pool, "SELECT value FROM settings WHERE key = 'migration_completed'"), "true");
  // Opacity stored as the single-precision value widened, credentials never in the clear.
  EXPECT_EQ(query_text(pool, "SELECT armor_opacity = 0.30000001192092896 FROM armor_viewer_defaults"), "1");
  // GLOB is case-sensitive and the stars match anywhere in the value, so a marker inside a longer
  // JSON text is found too.
  EXPECT_EQ(query_text(pool, "SELECT count(*) FROM settings WHERE value GLOB '*SECRET*' OR value GLOB '*OAUTH-VALUE*'"),
            "0");

  // A separate state and context, so equality below can come only from what the database held.
  auto loaded = new_state();
  auto loaded_context = context_for(*loaded);
  ASSERT_TRUE(load_app_state(pool, *loaded_context).has_value());
  {
    // Both locks are held for the block because value() is read on both sides of each comparison.
    auto a = written->settings->read();
    auto b = loaded->settings->read();
    EXPECT_EQ(written->settings->value().settings, loaded->settings->value().settings);
    EXPECT_EQ(loaded->settings->value().output_dir, "/exports");
    EXPECT_EQ(loaded->settings->value().next_chart_tab_id, 9u);
  }
  {
    auto a = written->records->read();
    auto b = loaded->records->read();
    const auto& w = written->records->value();
    const auto& l = loaded->records->value();
    EXPECT_EQ(w.session_stats.games, l.session_stats.games);
    EXPECT_EQ(w.chart_configs, l.chart_configs);
    EXPECT_EQ(w.armor_viewer_defaults, l.armor_viewer_defaults);
    EXPECT_EQ(w.renderer_options, l.renderer_options);
    EXPECT_EQ(l.mod_manager_info.filter_text, "ships");
    EXPECT_EQ(w.player_tracker_dock_state, l.player_tracker_dock_state);
  }
  EXPECT_EQ(written->sent_replays->copy(), loaded->sent_replays->copy());
  std::shared_lock lock(loaded->player_tracker->lock);
  ASSERT_EQ(loaded->player_tracker->value.tracked_players.size(), 1u);
  EXPECT_EQ(loaded->player_tracker->value.tracked_players.at(77).notes, "careful");
}

TEST_F(PersistedState, EmptyDatabaseLoadsEveryStepInOrder) {
  auto pool = open();
  qh_test::LogCapture log({"quillhaven::db::load"});
  auto state = new_state();
  // Taken after the state is created, so that only the accesses made by the load enter the
  // difference.
  const auto before = state->records->write_accesses();
  ASSERT_TRUE(load_app_state(pool, *context_for(*state)).has_value());
  // The settings and the tracker are loaded by their own libraries, under the load's target all the same.
  const std::vector<std::string> expected = {
      "Loading state from SQLite...",   "  loaded settings",       "  loaded 0 session stats",
      "  loaded 0 tracked players",     "  loaded 0 sent replays", "  loaded 0 chart configs",
      "  loaded armor viewer defaults", "  loaded render options", "  loaded dock layouts",
      "  loaded mod manager info",      "State loaded from SQLite"};
  // Compares the complete list, so a missing, extra or reordered step fails the test.
  EXPECT_EQ(log.messages(), expected);
  // The steps that find no row must leave the records alone and not write defaults over them.
  EXPECT_EQ(state->records->write_accesses() - before, 2u);  // session stats and chart configs only
}

TEST_F(PersistedState, UndecodableRecordsKeepTheirValueAndStoredRow) {
  auto pool = open();
  exec(pool,
       "INSERT INTO chart_configs (chart_id, config) VALUES (3, 'garbage');"
       "INSERT INTO render_options (id, data) VALUES (1, '{not json');");
  qh_test::LogCapture log({"quillhaven::db::load", "quillhaven::db::migrate_ron"});
  auto state = new_state();
  auto context = context_for(*state);
  ASSERT_TRUE(load_app_state(pool, *context).has_value());
  {
    auto lock = state->records->read();
    // Neither stored text begins with the quoted tag that the registry forms expect, so decoding
    // fails; the load still succeeds and the values stay at their defaults.
    EXPECT_TRUE(state->records->value().chart_configs.empty());
    EXPECT_EQ(state->records->value().renderer_options, state::render_options::SavedRenderOptions{});
  }
  // Without any forms (as in a build that lacks them) the save keeps every row it cannot write.
  context->forms = {};
  // This save has no way to encode a chart or the render options. It has to leave both rows
  // exactly as they were, although the state in memory holds only defaults for them.
  ASSERT_TRUE(write_app_state(pool, *context).has_value());
  EXPECT_EQ(query_text(pool, "SELECT data FROM render_options"), "{not json");
  EXPECT_EQ(query_text(pool, "SELECT config FROM chart_configs"), "garbage");
}

TEST_F(PersistedState, FailedLoadHoldsEverySaveAndBacksTheDatabaseUp) {
  auto pool = open();
  // The ship name is a blob where text is expected, which makes the load itself fail. The other
  // two rows are sound and show afterwards whether anything was overwritten.
  exec(pool,
       "INSERT INTO settings (key, value) VALUES ('krev_dir', '\"/stored\"');"
       "INSERT INTO session_stats (sort_key, ship_name) VALUES ('2024-01-01 00:00:00', x'00ff');"
       "INSERT INTO sent_replays (replay_path) VALUES ('kept.krevreplay');");
  auto state = new_state();
  auto context = context_for(*state);
  auto loaded = load_app_state(pool, *context);
  ASSERT_FALSE(loaded.has_value());
  // The error names the column that could not be read.
  EXPECT_NE(loaded.error().to_string().find("ship_name"), std::string::npos);

  auto backup = hold_saves_after_failed_load(pool, *context);
  ASSERT_TRUE(backup.has_value());
  struct stat info {};
  ASSERT_EQ(::stat(backup->c_str(), &info), 0);
  // Only the owner may read or write the copy, since the database can contain credentials.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Opening the copy and finding the row shows that it is a complete database and not just a file
  // at the right name.
  auto copy = quillhaven_config::db::open_database_and_migrate(*backup);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(query_text(*copy, "SELECT replay_path FROM sent_replays"), "kept.krevreplay");

  {
    // Puts a different value in memory, so a save that ignored the hold would replace "/stored".
    auto lock = state->settings->write();
    state->settings->value().settings.krev_dir = "/default";
  }
  auto saved = save_app_state(pool, *context);
  ASSERT_TRUE(saved.has_value());
  // A held save is a success with its own outcome, not an error, and none of the tables read below
  // may have changed.
  EXPECT_EQ(*saved, SaveOutcome::Held);
  EXPECT_EQ(query_text(pool, "SELECT value FROM settings WHERE key = 'krev_dir'"), "\"/stored\"");
  EXPECT_EQ(query_text(pool, "SELECT count(*) FROM sent_replays"), "1");
  EXPECT_EQ(query_text(pool, "SELECT count(*) FROM settings WHERE key = 'migration_completed'"), "0");
}

TEST_F(PersistedState, TheFailedLoadBackupNeverReplacesAFileAtItsName) {
  auto pool = open();
  auto state = new_state();
  auto context = context_for(*state);
  // Files already at the names the next seconds give: one not a database, one a database of its own.
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::vector<fs::path> taken;
  // Covers this second and the five after it, because the backup's name contains the second at
  // which it is made. Of these six names the even seconds get plain text and the odd ones a
  // database.
  for (auto second = now; second <= now + 5; ++second) {
    taken.push_back(temp_.path() / ("quillhaven.db.unloaded-" + std::to_string(second) + ".bak"));
    if (second % 2 == 0) {
      std::ofstream(taken.back(), std::ios::binary) << "precious";
    } else {
      auto other = quillhaven_config::db::open_database_and_migrate(taken.back());
      ASSERT_TRUE(other.has_value());
      exec(*other, "INSERT INTO sent_replays (replay_path) VALUES ('theirs.krevreplay');");
    }
  }
  exec(pool, "INSERT INTO sent_replays (replay_path) VALUES ('ours.krevreplay');");

  qh_test::LogCapture log({"quillhaven::db::save"});
  // With the name taken there is no backup, so no path is returned.
  EXPECT_EQ(hold_saves_after_failed_load(pool, *context), std::nullopt);
  // Saving stays off even though the backup failed; otherwise the next save could write over rows
  // that were never loaded.
  EXPECT_FALSE(context->saving_allowed->load());
  for (const auto& path : taken) {
    ASSERT_TRUE(fs::exists(path)) << path;
    // An untouched text file is done here. Had a backup replaced it, the content would differ and
    // the query below would find ours.krevreplay instead of theirs.
    if (slurp(path) == "precious") continue;
    auto other = quillhaven_config::db::open_database_and_migrate(path);
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(query_text(*other, "SELECT group_concat(replay_path) FROM sent_replays"), "theirs.krevreplay") << path;
  }
  bool told = false;
  // The or-assignment keeps an earlier match, so the message may stand anywhere in the log.
  for (const auto& message : log.messages()) told |= message.starts_with("Failed to back up the database");
  EXPECT_TRUE(told);
}

TEST_F(PersistedState, OneBadTrackerRowNeverEmptiesTheStoredTracker) {
  auto pool = open();
  // Both players are readable and only a name belonging to account 1 is a blob. The tracker step
  // gives up on that, yet the load as a whole succeeds, unlike with a bad session row.
  exec(pool,
       "INSERT INTO tracked_player VALUES (1, 'One', 0, '', ''), (2, 'Two', 0, '', '');"
       "INSERT INTO tracked_player_name (account_id, name) VALUES (1, x'00ff');");
  auto state = new_state();
  auto context = context_for(*state);
  ASSERT_TRUE(load_app_state(pool, *context).has_value());
  {
    std::unique_lock lock(state->player_tracker->lock);
    EXPECT_TRUE(state->player_tracker->value.tracked_players.empty());
    state->player_tracker->value.record_encounter(3, "Three", 0, "", 5, krev_core::Instant{1'700'000'000, 0}, false);
    // A full rewrite is the dangerous case: memory holds only player 3, and replacing the table
    // with that would lose players 1 and 2.
    state->player_tracker->value.changes.request_full_rewrite();
  }
  ASSERT_TRUE(save_app_state(pool, *context).has_value());
  // The inner query sorts the ids, because group_concat alone promises no order.
  EXPECT_EQ(query_text(pool, "SELECT group_concat(account_id) FROM (SELECT account_id FROM tracked_player ORDER BY 1)"),
            "1,2,3");
}

TEST_F(PersistedState, CredentialsStoredInTheClearLeaveNoCopyAfterTheNextSave) {
  auto pool = open();
  // Both credentials contain PLAIN-, so one search covers them.
  exec(pool,
       "INSERT INTO settings VALUES ('twitch_token', "
       "'{\"username\":\"u\",\"user_id\":1,\"client_id\":\"c\",\"oauth_token\":\"PLAIN-OAUTH-TOKEN\"}'),"
       "('replay_settings', '{\"show_entity_id\":false,\"show_observed_damage\":false,"
       "\"discord_webhook_url\":\"https://discord.example/PLAIN-HOOK\"}');");
  auto state = new_state();
  auto context = context_for(*state);
  ASSERT_TRUE(load_app_state(pool, *context).has_value());
  // The load has taken the readable credentials into memory; this save writes them back sealed.
  ASSERT_TRUE(save_app_state(pool, *context).has_value());
  const fs::path db = temp_.path() / "quillhaven.db";
  // Looks at the database and at its write-ahead log as raw bytes, because SQLite can leave old
  // content in freed space or in the log where no query shows it. A log file that does not exist
  // reads as empty and passes.
  for (const auto* file : {"", "-wal"}) {
    const auto bytes = slurp(fs::path(db).concat(file));
    EXPECT_EQ(bytes.find("PLAIN-"), std::string::npos) << file;
  }
  // The flag has to be down again once a save has removed the readable copies.
  EXPECT_FALSE(context->clear_credentials->load());
  // The sealed values still read back as the user's.
  auto again = new_state();
  ASSERT_TRUE(load_app_state(pool, *context_for(*again)).has_value());
  auto lock = again->settings->read();
  EXPECT_EQ(again->settings->value().settings.twitch_token->oauth_token, "PLAIN-OAUTH-TOKEN");
  EXPECT_EQ(again->settings->value().settings.replay_settings.discord_webhook_url,
            "https://discord.example/PLAIN-HOOK");
}

TEST_F(PersistedState, FailedWriteLeavesThePreviousSaveWhole) {
  auto pool = open();
  auto state = new_state();
  fill(*state);
  auto context = context_for(*state);
  ASSERT_TRUE(write_app_state(pool, *context).has_value());
  // Added after the first save, which therefore succeeds. The state has two sent replays, so the
  // next save is sure to insert into this table and be refused.
  exec(pool, "CREATE TRIGGER t BEFORE INSERT ON sent_replays BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  {
    auto lock = state->settings->write();
    state->settings->value().settings.krev_dir = "/changed";
    auto records = state->records->write();
    state->records->value().session_stats.games.clear();
  }
  // Fails on the replays after changes to the settings, the games and the flag were asked for as
  // well. All of them belong to one transaction, so the old directory and both games must still be
  // there and the flag absent.
  ASSERT_FALSE(write_app_state(pool, *context, true).has_value());
  EXPECT_EQ(query_text(pool, "SELECT value FROM settings WHERE key = 'krev_dir'"), "\"/games/brinmoor\"");
  EXPECT_EQ(query_text(pool, "SELECT count(*) FROM session_stats"), "2");
  EXPECT_EQ(query_text(pool, "SELECT count(*) FROM settings WHERE key = 'migration_completed'"), "0");
}

TEST_F(PersistedState, LegacyFileOfEveryRecordKindMigratesAndReadsBackEqual) {
  const fs::path data = temp_.path() / "data";
  fs::create_directories(data);
  // Kept in memory because the migration renames app.ron and strips its credentials, while the
  // expected state is worked out later from the full text.
  const std::string original =
      slurp(qh_test_paths::source_dir() / "components/quillhaven/tests/db/migrate_ron/data/app_full.ron");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the migration reads it.
  std::ofstream(data / "app.ron", std::ios::binary) << original;
  ::setenv("APPDATA", temp_.path().c_str(), 1);  // the credential key file goes beside the test's data

  auto migrated = new_state();
  state::task::SaveTask save;
  PersistedStateStart options{data, data / "quillhaven.db", testing::test_forms(), {}, nullptr, {}};
  auto run = start_persisted_state(*migrated, save, options);
  // Ends the save task, with its final save, before the files are inspected and before a second
  // start opens the same database.
  app::frame::run_exit_save(save);
  EXPECT_TRUE(run.loaded);

  // Parses and converts the same text without a database, which gives an expected state that does
  // not depend on what was stored.
  auto legacy = migrate_ron::read_legacy_state(*migrate_ron::read_legacy_app_entry(original));
  ASSERT_TRUE(legacy.has_value());
  const auto expected = convert_legacy_state(*legacy);
  {
    auto lock = migrated->settings->read();
    EXPECT_EQ(migrated->settings->value().settings, expected.settings.settings);
    EXPECT_EQ(migrated->settings->value().settings.data_sharing_mode, cfg::DataSharingMode::BuildData);
  }
  // The rename marks the file as done: a later start finds no app.ron and has only the database to
  // load from.
  ASSERT_TRUE(fs::exists(data / "app.ron.migrated"));
  EXPECT_FALSE(fs::exists(data / "app.ron"));
  const std::string kept = slurp(data / "app.ron.migrated");
  // The renamed file stays on disk, so the webhook, clan and login secrets of the fixture must be
  // gone from it.
  for (const char* secret : {"WEBHOOK-SECRET", "CLAN-SECRET", "OAUTH-SECRET"}) {
    EXPECT_EQ(kept.find(secret), std::string::npos) << secret;
  }

  // The next start loads from the database alone and gets the same state.
  auto next = new_state();
  state::task::SaveTask next_save;
  // The options are the same as before; only the files on disk differ, as app.ron no longer
  // exists.
  auto next_run = start_persisted_state(*next, next_save, options);
  app::frame::run_exit_save(next_save);
  EXPECT_TRUE(next_run.loaded);
  {
    auto a = next->settings->read();
    EXPECT_EQ(next->settings->value().settings, expected.settings.settings);
    EXPECT_EQ(next->settings->value().output_dir, expected.settings.output_dir);
    EXPECT_EQ(next->settings->value().next_chart_tab_id, expected.settings.next_chart_tab_id);
  }
  {
    auto a = next->records->read();
    const auto& r = next->records->value();
    EXPECT_EQ(r.session_stats.games, expected.records.session_stats.games);
    EXPECT_EQ(r.chart_configs, expected.records.chart_configs);
    EXPECT_EQ(r.armor_viewer_defaults.legend_pos, expected.records.armor_viewer_defaults.legend_pos);
    EXPECT_EQ(r.armor_viewer_defaults.armor_opacity, expected.records.armor_viewer_defaults.armor_opacity);
    EXPECT_EQ(r.renderer_options, expected.records.renderer_options);
  }
  EXPECT_EQ(next->sent_replays->copy(), expected.sent_replays->copy());
  EXPECT_EQ(next->replay_sort->copy(), expected.replay_sort);
  // The two locks belong to different trackers and are held to the end, since got and want are
  // references into them.
  std::shared_lock lock(next->player_tracker->lock);
  std::shared_lock old(expected.player_tracker->lock);
  const auto& got = next->player_tracker->value.tracked_players;
  const auto& want = expected.player_tracker->value.tracked_players;
  // With equal sizes, finding every expected id below also proves that there is no extra player.
  ASSERT_EQ(got.size(), want.size());
  for (const auto& [id, player] : want) {
    const auto& other = got.at(id);
    EXPECT_EQ(other.last_name, player.last_name) << id;
    EXPECT_EQ(other.names, player.names) << id;
    EXPECT_EQ(other.clan_id, player.clan_id) << id;
    EXPECT_EQ(other.clan, player.clan) << id;
    EXPECT_EQ(other.notes, player.notes) << id;
    EXPECT_EQ(other.arena_ids, player.arena_ids) << id;
    EXPECT_EQ(other.timestamps, player.timestamps) << id;
    // The tables mark whole-second encounters as in-division; the fixture's division moment with a fraction
    // names no encounter, so only its battle comes back.
    EXPECT_EQ(other.division_encounters.arena_ids, player.division_encounters.arena_ids) << id;
    EXPECT_EQ(other.db_id, player.db_id) << id;
  }
  ::unsetenv("APPDATA");
}

TEST_F(PersistedState, LegacyStateWaitsInAppRonUntilEveryRecordCanBeStored) {
  const fs::path data = temp_.path() / "data";
  fs::create_directories(data);
  std::ofstream(data / "app.ron", std::ios::binary)
      << slurp(qh_test_paths::source_dir() / "components/quillhaven/tests/db/migrate_ron/data/app_full.ron");
  ::setenv("APPDATA", temp_.path().c_str(), 1);
  // The empty third member means that no stored forms are given, so records such as the chart
  // configurations cannot be encoded.
  PersistedStateStart options{data, data / "quillhaven.db", {}, {}, nullptr, {}};

  auto first = new_state();
  state::task::SaveTask save;
  // The start still counts as loaded: the legacy state is usable in memory although it cannot be
  // stored in full yet.
  EXPECT_TRUE(start_persisted_state(*first, save, options).loaded);
  app::frame::run_exit_save(save);  // the final save writes what it can, but not the flag
  auto pool = quillhaven_config::db::open_database_and_migrate(data / "quillhaven.db");
  ASSERT_TRUE(pool.has_value());
  // Without the flag the next start has to read app.ron again, so that file must also still be
  // there under its old name.
  EXPECT_EQ(query_text(*pool, "SELECT count(*) FROM settings WHERE key = 'migration_completed'"), "0");
  EXPECT_TRUE(fs::exists(data / "app.ron"));

  // The same directory with forms for every record: this start can finish the migration, set the
  // flag and rename the file.
  options.forms = testing::test_forms();
  auto second = new_state();
  state::task::SaveTask next_save;
  EXPECT_TRUE(start_persisted_state(*second, next_save, options).loaded);
  app::frame::run_exit_save(next_save);
  EXPECT_EQ(query_text(*pool, "SELECT value FROM settings WHERE key = 'migration_completed'"), "true");
  // Any number of games will do here; the previous test compares their contents.
  EXPECT_EQ(query_text(*pool, "SELECT count(*) FROM session_stats") != "0", true);
  EXPECT_TRUE(fs::exists(data / "app.ron.migrated"));
  ::unsetenv("APPDATA");
}

// A database left at an older schema, its row written there by the sqlite3 shell, then migrated.
TEST_F(PersistedState, ArmorViewerDefaultsOfOlderSchemasLoadWithTheLaterColumnsAtTheirDefaults) {
  const struct {
    // The schema version at which the database is left before the row goes in.
    std::int64_t version;
    // The first row gives no column names, so its ten values must match the version 1 table
    // exactly. The second names its columns and leaves out legend_pos_y.
    const char* row;
    bool collapsed;
  } cases[] = {
      {1, "INSERT INTO armor_viewer_defaults VALUES (1, 0, 1, 1, 0.5, 0.25, 1, 1, 0, 1)", false},
      // One legend coordinate only: no position.
      {3,
       "INSERT INTO armor_viewer_defaults (id, show_plate_edges, show_waterline, show_zero_mm, armor_opacity, "
       "waterline_opacity, hull_opaque, hull_all_visible, armor_all_visible, show_splash_boxes, show_legend, "
       "legend_pos_x) VALUES (1, 0, 1, 1, 0.5, 0.25, 1, 1, 0, 1, 1, 40.0)",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // Each case gets its own directory, because the second must not start from a database that the
    // first has already migrated.
    krev_core::TempDir dir{"qh-armor-defaults"};
    const fs::path path = dir.path() / "quillhaven.db";
    {
      // Opens a bare connection, as open_database_and_migrate would bring the schema straight to
      // the newest version.
      auto early = quillhaven_config::db::Connection::open(path, {});
      ASSERT_TRUE(early.has_value());
      std::vector<quillhaven_config::db::Migration> prefix;
      for (const auto& m : quillhaven_config::db::migrations()) {
        // For version 3 this keeps the migrations numbered 3 and below, in their listed order. The
        // block then closes the connection before the shell writes to the file.
        if (m.version <= c.version) prefix.push_back(m);
      }
      ASSERT_TRUE(quillhaven_config::db::run_migrations(**early, prefix).has_value());
    }
    ASSERT_EQ(shell(path, c.row), "");
    // Runs the remaining migrations over a table that already has a row, so columns added later
    // take their defaults in it.
    auto pool = quillhaven_config::db::open_database_and_migrate(path);
    ASSERT_TRUE(pool.has_value());
    // Legend shown, not collapsed, and no y coordinate: the first case never had these columns,
    // the second left y out.
    EXPECT_EQ(shell(path, "SELECT show_legend, legend_collapsed, legend_pos_y IS NULL FROM armor_viewer_defaults"),
              "1|0|1");
    qh_test::LogCapture log({"quillhaven::db::load"});
    auto state = new_state();
    ASSERT_TRUE(load_app_state(*pool, *context_for(*state)).has_value());
    const auto loaded = loaded_armor_defaults(*state);
    // These values all come from the old row, where for example plate edges was 0 and the armor
    // opacity 0.5, and must survive the later migrations.
    EXPECT_FALSE(loaded.show_plate_edges);
    EXPECT_TRUE(loaded.show_zero_mm);
    EXPECT_EQ(loaded.armor_opacity, 0.5F);
    EXPECT_EQ(loaded.waterline_opacity, 0.25F);
    EXPECT_TRUE(loaded.hull_opaque);
    EXPECT_FALSE(loaded.armor_all_visible);
    EXPECT_TRUE(loaded.show_splash_boxes);
    EXPECT_TRUE(loaded.show_legend);
    EXPECT_EQ(loaded.legend_collapsed, c.collapsed);
    // A position needs both coordinates. In the second case x is 40.0 but y is NULL, so the result
    // is no position and not a point with a made-up y.
    EXPECT_EQ(loaded.legend_pos, std::nullopt);
    const std::vector<std::string> messages = log.messages();
    EXPECT_NE(std::ranges::find(messages, "  loaded armor viewer defaults"), messages.end());
  }
}

TEST_F(PersistedState, TheArmorViewerDefaultsRowReadsBackInTheShell) {
  auto pool = open();
  auto state = new_state();
  {
    auto lock = state->records->write();
    auto& d = state->records->value().armor_viewer_defaults;
    // 0.5 is exact in binary, so the shell prints it as 0.5 without the long tail that 0.3F would
    // give.
    d.armor_opacity = 0.5F;
    d.show_legend = false;
    d.legend_collapsed = true;
    d.lighting.enabled = false;  // lives in memory only
  }
  ASSERT_TRUE(write_app_state(pool, *context_for(*state)).has_value());
  const fs::path path = temp_.path() / "quillhaven.db";
  // Plate edges reads 1 because it was left at its default, and both coordinates are NULL because
  // no legend position was set.
  EXPECT_EQ(shell(path,
                  "SELECT id, show_plate_edges, armor_opacity, show_legend, legend_collapsed, legend_pos_x IS NULL, "
                  "legend_pos_y IS NULL FROM armor_viewer_defaults"),
            "1|1|0.5|0|1|1|1");
  auto again = new_state();
  ASSERT_TRUE(load_app_state(pool, *context_for(*again)).has_value());
  // Lighting was switched off before the save, so finding it on shows that it was not stored.
  EXPECT_TRUE(loaded_armor_defaults(*again).lighting.enabled) << "lighting comes back as its default";
  EXPECT_FALSE(loaded_armor_defaults(*again).show_legend);
}

TEST_F(PersistedState, AnUndecodableArmorViewerDefaultsRowKeepsTheDefaultsAndTheLoadGoesOn) {
  auto pool = open();
  // SQLite keeps the word thick as text even in a numeric column, so the opacity cannot be read as
  // a number.
  exec(pool,
       "INSERT INTO armor_viewer_defaults (id, show_plate_edges, show_waterline, show_zero_mm, armor_opacity, "
       "waterline_opacity, hull_opaque, hull_all_visible, armor_all_visible, show_splash_boxes) "
       "VALUES (1, 0, 1, 1, 'thick', 0.25, 1, 1, 0, 1);"
       "INSERT INTO sent_replays (replay_path) VALUES ('kept.krevreplay');");
  auto state = new_state();
  ASSERT_TRUE(load_app_state(pool, *context_for(*state)).has_value());
  // The whole row is refused, not just the bad column: it has plate edges off, which would differ
  // from the default if any of it had been taken over.
  EXPECT_EQ(loaded_armor_defaults(*state), state::armor_viewer::ArmorViewerDefaults{});
  EXPECT_EQ(state->sent_replays->with([](const state::tab_state::SentStore& s) { return s.size(); }), 1U)
      << "the steps after it still load";
}

}  // namespace
}  // namespace quillhaven::db
