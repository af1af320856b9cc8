/*
 * Runs the saving and loading of settings against a real SQLite file and checks the outcome in the
 * rows, the raw file bytes and the captured log lines. A test makes a Db, takes contexts from it,
 * changes their state under its lock and passes them to write_settings or load_settings. A context
 * remembers what its load could not read, so the tests on kept rows must load and save with the
 * same context, while a new context stands for a new start of the program. The seed given to a
 * context picks its credential key, so two seeds act as two users or machines. A log capture has
 * to exist before the call whose lines it checks.
 */
#include "quillhaven_config/settings/store.hpp"
#include "quillhaven_config/settings/codecs.hpp"

#include "../support/test_db.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

namespace {

using namespace quillhaven_config;
using namespace quillhaven_config::settings;
using qh_test::sqlite3_shell;

// Equal seeds give protectors that open each other's sealed values, which is how a later context
// can read what an earlier one saved. Different seeds give keys that do not.
std::shared_ptr<const CredentialProtector> test_key(unsigned char seed = 7) {
  return std::make_shared<CredentialProtector>(CredentialProtector::from_key({seed}));
}

// Adds to the temporary database the one value that a context fetches by callback instead of
// holding it: the tracker's time period.
struct Db : qh_test::TestDb {
  TimePeriod period = TimePeriod::LastDay;

  // The callback captures this Db, so the Db must outlive its contexts and stay where it is.
  // Because the period is fetched when it is asked for, a test may change it after making the
  // context and the next save stores the new one.
  SettingsContext context(unsigned char key = 7) {
    SettingsContext c;
    c.protector = test_key(key);
    c.tracker_time_period = [this] { return period; };
    return c;
  }
  // Gives the raw bytes, not the rows, so that a search also finds text left behind in freed pages
  // or in the log.
  std::string file_bytes() {
    std::string all;
    // A committed change may still be only in the write-ahead log, so the main file alone would
    // not prove that a text is absent. If there is no log file, the stream fails to open and adds
    // nothing.
    for (const char* suffix : {"", "-wal"}) {
      std::ifstream in(path.string() + suffix, std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }
};

// The context comes in by value, but its copies share the state behind their pointers: after the
// call the caller sees the loaded settings and flags in its own context too.
AppSettings loaded(Db& db, SettingsContext context) {
  load_settings(db.pool, context);
  // The named lock lives until the returned copy has been made. A temporary would release it at
  // the end of this line and leave the copy unguarded.
  auto lock = context.settings->read();
  return context.settings->value().settings;
}

TEST(SettingsWrite, DefaultsGiveTheFortyNineRows) {
  Db db;
  qh_test::LogCapture logs({"quillhaven::db::migrate_ron"});
  auto context = db.context();
  ASSERT_TRUE(write_settings(db.pool, context));
  EXPECT_EQ(logs.messages(), std::vector<std::string>{"  saved settings"});
  // The expected texts end in a newline because the query results are compared as the shell prints
  // them, with the line end included.
  EXPECT_EQ(db.sql("SELECT count(*) FROM settings;"), "54\n");
  // Values are stored as JSON text, so a string keeps its quotes and its escapes. The backslashes
  // of krev_dir are escaped twice here: four in this source are two in the row and one in the path
  // itself. The zoom factor must appear as 1.15, without the extra digits a float gains when it is
  // widened to a double.
  const std::pair<const char*, const char*> expected[] = {
      {"current_replay_path", "\"\""},
      {"krev_dir", "\"C:\\\\Games\\\\Brinmoor\""},
      {"locale", "\"en\""},
      {"constants_file_commit", "null"},
      {"twitch_token", "null"},
      {"data_sharing_mode", "\"off\""},
      {"send_replay_data", "false"},
      {"session_stats_game_count", "20"},
      {"session_stats_game_mode_filter", "[]"},
      {"zoom_factor", "1.15"},
      {"theme", "\"System\""},
      {"code_integrity", "\"automatic\""},
      {"replay_sort", "{\"Asc\":\"ShipClass\"}"},
      {"window_sizes", "{}"},
      {"next_chart_tab_id", "1"},
      {"auto_load_latest_replay", "true"},
      {"player_tracker.filter_time_period", "\"LastDay\""},
      {"constants_api_url", "\"\""},
  };
  for (auto [key, json] : expected) EXPECT_EQ(db.value(key), std::string(json) + "\n") << key;

  // Loading them back gives the defaults, with nothing logged but the progress line.
  qh_test::LogCapture load_logs({"quillhaven_config::queries", "quillhaven::db::load"});
  // A second context is needed because the first one already holds the defaults, so loading into
  // it would prove nothing about the rows.
  auto fresh = db.context();
  EXPECT_EQ(loaded(db, fresh), AppSettings{});
  EXPECT_EQ(load_logs.messages(), std::vector<std::string>{"  loaded settings"});
}

// Records the key bound in each settings statement the pool runs, in order.
class KeysTouched {
 public:
  // The connection keeps a bare pointer to this object, so the object must not be copied or moved
  // while it traces. The pool has to outlive it as well; in the test the Db is declared first and
  // is therefore destroyed last.
  explicit KeysTouched(const db::DbPool& pool) : pool_(pool) { trace(this); }
  // Takes the callback off the connection before keys_ is destroyed. Otherwise the next statement
  // would append to a dead string.
  ~KeysTouched() { trace(nullptr); }
  // The keys recorded since the last call, separated by blanks.
  std::string take() { return std::exchange(keys_, {}); }

 private:
  // Tracing is set per connection, so the recorder sees the statements that run on the connection
  // the pool lends here. The result is dropped because a failure would show up as an empty key
  // list in the test.
  void trace(KeysTouched* to) {
    (void)pool_.with_connection([&](db::Connection& c) -> std::expected<void, db::DbError> {
      // A zero mask with a null callback turns tracing off; SQLITE_TRACE_STMT reports a statement
      // as it starts to run.
      sqlite3_trace_v2(c.handle(), to != nullptr ? SQLITE_TRACE_STMT : 0, to != nullptr ? &on_statement : nullptr, to);
      return {};
    });
  }
  // SQLite calls this with the pointer given at registration and the prepared statement. It must
  // be static to fit a C callback, and gets back to the object through self.
  static int on_statement(unsigned, void* self, void* stmt, void*) {
    // The expanded text has the bound values written in as quoted literals, so a bound key can be
    // read from it; the plain text would show only a placeholder. The call can return null when
    // memory runs out, which is then treated as an empty text.
    char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
    const std::string_view text = sql != nullptr ? sql : "";
    // The key is the statement's first quoted literal.
    if (const auto open = text.find('\'');
        open != std::string_view::npos && text.find("settings") != std::string_view::npos) {
      // Statements such as BEGIN have no quoted literal and are passed over.
      auto& keys = static_cast<KeysTouched*>(self)->keys_;
      keys += (keys.empty() ? "" : " ");
      // The length leaves out both quotes: with the opening quote at 10 and the closing one at 17,
      // six characters from 11 on are taken, as for 'locale'.
      keys += text.substr(open + 1, text.find('\'', open + 1) - open - 1);
    }
    // The expanded text belongs to the caller. It may be freed only now, since text is a view into
    // it and keys_ has copied what it needs.
    sqlite3_free(sql);
    return 0;
  }
  const db::DbPool& pool_;
  std::string keys_;
};

// Pins both orders, which differ from each other. A save writes 54 keys, while a load reads 53:
// player_tracker.filter_time_period is written but not read back here. A load takes replay_sort
// and window_sizes last. Other tests count on these orders, so moving a key can change which write
// an injected failure hits or the order of the warnings.
TEST(SettingsKeys, AreWrittenAndReadInTheirFixedOrders) {
  Db db;
  auto context = db.context();
  KeysTouched keys(db.pool);
  ASSERT_TRUE(write_settings(db.pool, context));
  EXPECT_EQ(keys.take(),
            "current_replay_path krev_dir has_052_game_params_fix constants_file_commit proxy_url locale "
            "check_for_updates debug_mode build_consent_window_shown language_selection_shown "
            "suppress_gpu_encoder_warning enable_logging data_sharing_mode replay_consent_prompt_shown "
            "send_replay_data twitch_token twitch_monitored_channel session_stats_limit_enabled "
            "session_stats_game_count session_stats_division_filter session_stats_game_mode_filter "
            "collab_display_name suppress_p2p_ip_warning disable_auto_open_session_windows zoom_factor theme "
            "code_integrity replay_settings search output_dir auto_load_latest_replay replay_sort next_chart_tab_id "
            "auto_dump_game_data game_data_cache_dir game_data_repo_commit window_sizes "
            "player_tracker.filter_time_period hullforge_url hullforge_api_key"
            " constants_api_url data_repo_api_url data_repo_raw_url expected_values_url twitch_api_url twitch_auth_url "
            "release_api_url collab_web_client_url krev_numbers_host group_server_url collab_port "
            "stun_server collab_igd_url collab_natpmp_gateway");
  load_settings(db.pool, context);
  EXPECT_EQ(keys.take(),
            "current_replay_path krev_dir locale check_for_updates data_sharing_mode send_replay_data "
            "has_052_game_params_fix auto_dump_game_data game_data_cache_dir game_data_repo_commit twitch_token "
            "twitch_monitored_channel constants_file_commit proxy_url debug_mode build_consent_window_shown "
            "replay_consent_prompt_shown language_selection_shown session_stats_limit_enabled "
            "session_stats_game_count session_stats_division_filter session_stats_game_mode_filter "
            "suppress_gpu_encoder_warning enable_logging zoom_factor theme code_integrity collab_display_name "
            "suppress_p2p_ip_warning disable_auto_open_session_windows replay_settings search output_dir "
            "auto_load_latest_replay next_chart_tab_id hullforge_url hullforge_api_key"
            " constants_api_url data_repo_api_url data_repo_raw_url expected_values_url twitch_api_url twitch_auth_url "
            "release_api_url collab_web_client_url krev_numbers_host group_server_url collab_port "
            "stun_server collab_igd_url collab_natpmp_gateway replay_sort "
            "window_sizes");
}

// Sets values that are easy to lose on the way: quotes inside a path, an optional text set to
// nothing, a whole-numbered float and the largest 64-bit number. A round trip must bring each of
// them back unchanged.
TEST(SettingsWrite, ChangedValuesRoundTripAndCredentialsStaySealed) {
  Db db;
  auto context = db.context();
  {
    auto lock = context.settings->write();
    auto& state = context.settings->value();
    auto& s = state.settings;
    s.current_replay_path = "/r/a \"b\".krevreplay";
    s.locale.reset();
    // Only the mode is set, yet send_replay_data must be stored as true: the older flag is derived
    // from the mode at the save.
    s.data_sharing_mode = DataSharingMode::Replays;
    s.twitch_token = Token{"me", 42, "client", "SECRET-OAUTH"};
    // Given as b, a and expected in the row as a, b, so the stored text does not depend on the
    // order of entry.
    s.session_stats_game_mode_filter = {"b", "a"};
    s.zoom_factor = 1.0f;
    s.theme = Theme::Light;
    s.replay_settings.discord_webhook_url = "https://hook/SECRET-HOOK";
    s.replay_settings.clan_upload_code = "SECRET-CODE";
    s.replay_settings.show_heals = false;
    s.search.query = "ship = x";
    s.hullforge_api_key = "SECRET-API";
    // This is the largest unsigned 64-bit value. Passing through a signed integer or a double
    // would change it.
    state.next_chart_tab_id = 18446744073709551615ull;
    state.output_dir = "/out";
  }
  context.replay_sort->set({SortOrder::Desc, ReplaySortColumn::Kills});
  context.window_sizes->set({{WindowKind::Main, {std::array{800.0f, 600.0f}, std::nullopt, false, false}}});
  db.period = TimePeriod::AllTime;
  qh_test::LogCapture logs({"quillhaven::db::migrate_ron", "quillhaven_config::queries"});
  ASSERT_TRUE(write_settings(db.pool, context));

  EXPECT_EQ(db.value("session_stats_game_mode_filter"), "[\"a\",\"b\"]\n");
  EXPECT_EQ(db.value("send_replay_data"), "true\n");
  // The fraction is kept for a whole number, so the row holds 1.0 and not 1.
  EXPECT_EQ(db.value("zoom_factor"), "1.0\n");
  EXPECT_EQ(db.value("locale"), "null\n");
  EXPECT_EQ(db.value("player_tracker.filter_time_period"), "\"AllTime\"\n");
  // Each credential keeps its key; its JSON string holds the sealed form.
  EXPECT_TRUE(db.value("twitch_token")
                  .starts_with("{\"username\":\"me\",\"user_id\":42,\"client_id\":\"client\",\"oauth_token\":\"qhp1:"));
  const auto replay = db.value("replay_settings");
  EXPECT_NE(replay.find("\"show_heals\":false,"), std::string::npos);
  EXPECT_NE(replay.find("\"clan_upload_code\":\"qhp1:"), std::string::npos);
  EXPECT_NE(replay.find("\"discord_webhook_url\":\"qhp1:"), std::string::npos);
  EXPECT_TRUE(db.value("hullforge_api_key").starts_with("\"qhp1:"));
  // The part SECRET is common to all the credentials set above, so one search covers the token,
  // the webhook, the clan code and the API key.
  EXPECT_EQ(db.file_bytes().find("SECRET"), std::string::npos);

  // Has the same default seed as the saving context; with another one the credentials would load
  // empty and the comparison below would fail.
  auto fresh = db.context();
  load_settings(db.pool, fresh);
  {
    auto lock = context.settings->read();
    auto lock2 = fresh.settings->read();
    EXPECT_EQ(fresh.settings->value().settings, context.settings->value().settings);
    EXPECT_EQ(fresh.settings->value().next_chart_tab_id, 18446744073709551615ull);
    EXPECT_EQ(fresh.settings->value().output_dir, "/out");
  }
  EXPECT_EQ(fresh.replay_sort->copy(), context.replay_sort->copy());
  EXPECT_EQ(fresh.window_sizes->copy(), context.window_sizes->copy());
  for (const auto& m : logs.messages()) EXPECT_EQ(m.find("SECRET"), std::string::npos) << m;
}

// The settings are copied once, before the rows are written, while the replay sort is read only
// when its own key is reached. In the write order the 20th key comes before both theme and
// replay_sort, so a change made there is too late for the theme but in time for the sort.
TEST(SettingsWrite, SortWindowsAndTimePeriodAreCopiedWhenTheirTurnComes) {
  Db db;
  auto context = db.context();
  // While the 20th key is written, the user changes the replay sort and the theme.
  int upserts = 0;
  db.pool.set_statement_hook([&](std::string_view sql) {
    // Only the upserts are counted, as the hook also sees the other statements of the save. The
    // hook then locks the settings from inside the save, so the save must not be holding that lock
    // while it writes rows.
    if (!sql.starts_with("INSERT INTO settings") || ++upserts != 20) return;
    context.replay_sort->set({SortOrder::Desc, ReplaySortColumn::Fires});
    auto lock = context.settings->write();
    context.settings->value().settings.theme = Theme::Dark;
  });
  ASSERT_TRUE(write_settings(db.pool, context));
  EXPECT_EQ(db.value("replay_sort"), "{\"Desc\":\"Fires\"}\n");
  EXPECT_EQ(db.value("theme"), "\"System\"\n");
}

// A stored false turns sharing off whatever the mode says, so replays with false gives Off. A
// stored true lifts an off, absent or unreadable mode to BuildData but leaves Replays alone. A
// flag that is absent or not a boolean has no say, which is why replays with "yes" stays Replays.
TEST(SettingsLoad, DataSharingHonoursTheOlderFlag) {
  struct Case {
    const char* mode;
    const char* flag;
    DataSharingMode result;
  } cases[] = {
      {"\"off\"", nullptr, DataSharingMode::Off},
      {"\"off\"", "true", DataSharingMode::BuildData},
      {"\"replays\"", "true", DataSharingMode::Replays},
      {"\"replays\"", "false", DataSharingMode::Off},
      {"\"build_data\"", nullptr, DataSharingMode::BuildData},
      {nullptr, "true", DataSharingMode::BuildData},
      {"\"nonsense\"", "true", DataSharingMode::BuildData},
      {nullptr, "false", DataSharingMode::Off},
      {nullptr, nullptr, DataSharingMode::Off},
      {"\"replays\"", "\"yes\"", DataSharingMode::Replays},
  };
  for (const auto& c : cases) {
    Db db;
    // A null in the table means that the row does not exist, which is a different case from a row
    // holding JSON null.
    if (c.mode) db.store("data_sharing_mode", c.mode);
    if (c.flag) db.store("send_replay_data", c.flag);
    EXPECT_EQ(loaded(db, db.context()).data_sharing_mode, c.result)
        << (c.mode ? c.mode : "-") << " " << (c.flag ? c.flag : "-");
  }
}

TEST(SettingsLoad, UndecodableValuesKeepTheirDefaultsWithOneWarningEach) {
  Db db;
  const std::pair<const char*, const char*> bad[] = {
      {"current_replay_path", ""},
      {"krev_dir", "null"},
      {"session_stats_game_count", "20.0"},
      {"next_chart_tab_id", "-1"},
      {"zoom_factor", "null"},
      {"theme", "\"dark\""},
      {"replay_sort", "\"Asc\""},
      {"window_sizes", "{\"Settings\":{}}"},
      {"check_for_updates", "1"},
      {"search", "{\"columns\":[\"Nope\"]}"},
  };
  for (auto [key, json] : bad) db.store(key, json);
  db.store("locale", "null");
  // A key that the load does not know must neither cause a warning nor be removed.
  db.store("unrelated_key", "\"kept\"");
  auto context = db.context();
  // Put in before the load to show that an unreadable window_sizes row leaves the present map
  // alone instead of emptying it.
  context.window_sizes->set({{WindowKind::TacticsBoard, {}}});
  qh_test::LogCapture logs({"quillhaven_config::queries"});
  load_settings(db.pool, context);

  AppSettings expected;
  expected.locale.reset();  // null is a value for an optional text
  {
    auto lock = context.settings->read();
    EXPECT_EQ(context.settings->value().settings, expected);
    EXPECT_EQ(context.settings->value().next_chart_tab_id, 1u);
  }
  EXPECT_EQ(context.replay_sort->copy(), ReplaySort{});
  EXPECT_EQ(context.window_sizes->copy().size(), 1u);
  const auto messages = logs.messages();
  // The exact count shows that neither the null locale nor the unknown key was reported. It is an
  // ASSERT because the loop and the checks after it rely on it.
  ASSERT_EQ(messages.size(), std::size(bad));
  for (std::size_t i = 0; i < messages.size(); ++i)
    EXPECT_NE(messages[i].find(std::string("Failed to deserialize setting '")), std::string::npos) << messages[i];
  EXPECT_EQ(db.value("unrelated_key"), "\"kept\"\n");
}

TEST(SettingsLoad, TextAfterAValueIsReportedAsTrailingCharacters) {
  Db db;
  // The closing quote of "Dark" is column 6 and the blank is column 7, so the first trailing
  // character is at column 8, the place named in the expected warning.
  db.store("theme", "\"Dark\" SECRET");
  db.store("replay_settings", "{} SECRET");
  db.store("twitch_token", "null SECRET");  // a credential: the cause alone, not even where
  auto context = db.context();
  qh_test::LogCapture logs({"quillhaven_config::queries"});
  load_settings(db.pool, context);
  // The warnings come in the load order, not in the order of the store calls. None of them quotes
  // the trailing text, and replay_settings, which holds credentials too, gives no position either.
  EXPECT_EQ(logs.messages(), (std::vector<std::string>{
                                 "Failed to deserialize setting 'twitch_token': trailing characters",
                                 "Failed to deserialize setting 'theme': trailing characters at line 1 column 8",
                                 "Failed to deserialize setting 'replay_settings': trailing characters",
                             }));
}

// The load notes in the context which rows it could not read and what was left in memory for them.
// A later save skips such a row as long as the value in memory is unchanged, so text that this
// program cannot read is not overwritten by a default.
TEST(SettingsWrite, AnUnreadableRowIsKeptUntilTheUserChangesTheSetting) {
  Db db;
  const std::string replay = "{\"show_heals\":false,\"discord_video_speed\":-1}";
  const std::string windows = "{\"Main\":{\"inner_size_points\":[1,2]},\"Settings\":{}}";
  db.store("replay_settings", replay);
  db.store("window_sizes", windows);
  db.store("theme", "\"dark\"");
  auto context = db.context();
  {
    auto lock = context.settings->write();
    context.settings->value().settings.theme = Theme::Dark;  // what the unreadable row leaves in place
  }
  load_settings(db.pool, context);
  ASSERT_TRUE(write_settings(db.pool, context));
  EXPECT_EQ(db.value("replay_settings"), replay + "\n");
  EXPECT_EQ(db.value("window_sizes"), windows + "\n");
  EXPECT_EQ(db.value("theme"), "\"dark\"\n");
  // The three unreadable rows count among the 54; the save added the others around them.
  EXPECT_EQ(db.sql("SELECT count(*) FROM settings;"), "54\n");

  {
    auto lock = context.settings->write();
    context.settings->value().settings.theme = Theme::Light;
  }
  // The value now differs from what the load left, so the user's choice replaces the unreadable
  // row.
  ASSERT_TRUE(write_settings(db.pool, context));
  EXPECT_EQ(db.value("theme"), "\"Light\"\n");
  {
    auto lock = context.settings->write();
    context.settings->value().settings.theme = Theme::Dark;  // back to what the load left
  }
  // The protection ended with the previous save. If it were still decided by comparing with the
  // value the load left, Dark would look unchanged and the row would wrongly stay at Light.
  ASSERT_TRUE(write_settings(db.pool, context));
  EXPECT_EQ(db.value("theme"), "\"Dark\"\n");
  EXPECT_EQ(db.value("replay_settings"), replay + "\n");
}

// Values without the qhp1: prefix are taken as plain text. Finding them makes the load raise
// clear_credentials, which tells the next save to seal them and also to clean up the old copies.
TEST(SettingsLoad, CredentialsOfOlderVersionsAreReadAndSealedAtTheNextSave) {
  Db db;
  db.store("twitch_token", "{\"username\":\"me\",\"user_id\":5,\"client_id\":\"c\",\"oauth_token\":\"SECRET-OLD\"}");
  db.store("replay_settings",
           "{\"show_entity_id\":false,\"show_observed_damage\":true,\"discord_webhook_url\":\"SECRET-HOOK\","
           "\"clan_upload_code\":\"SECRET-CODE\",\"show_raw_xp\":true}");
  db.store("hullforge_api_key", "\"SECRET-API\"");
  auto context = db.context();
  auto s = loaded(db, context);
  EXPECT_EQ(s.hullforge_api_key, "SECRET-API");
  EXPECT_EQ(s.twitch_token, (Token{"me", 5, "c", "SECRET-OLD"}));
  EXPECT_EQ(s.replay_settings.discord_webhook_url, "SECRET-HOOK");
  EXPECT_TRUE(s.replay_settings.show_raw_xp);
  EXPECT_TRUE(context.clear_credentials->load());

  ASSERT_TRUE(write_settings(db.pool, context));
  EXPECT_EQ(db.value("twitch_token").find("SECRET"), std::string::npos);
  EXPECT_EQ(db.value("replay_settings").find("SECRET"), std::string::npos);
  EXPECT_TRUE(db.value("hullforge_api_key").starts_with("\"qhp1:"));
  // The save itself zeroes the old rows and checkpoints: no VACUUM, no copy in a free page or the log.
  EXPECT_EQ(db.file_bytes().find("SECRET"), std::string::npos);
  // The flag drops once the save has done the clearing, so later saves need not repeat it.
  EXPECT_FALSE(context.clear_credentials->load());
  // A new context reads the sealed rows back to the same settings, so sealing lost nothing.
  EXPECT_EQ(loaded(db, db.context()), s);
}

// The Twitch token, the webhook and the clan code as the user entered them; all three are stored sealed.
void enter_credentials(AppSettings& s) {
  s.twitch_token = Token{"me", 5, "c", "SECRET-T"};
  s.replay_settings.discord_webhook_url = "SECRET-HOOK";
  s.replay_settings.clan_upload_code = "SECRET-CODE";
}

TEST(SettingsLoad, ACredentialThatCannotBeOpenedLosesOnlyItself) {
  Db db;
  auto writer = db.context(1);
  {
    auto lock = writer.settings->write();
    auto& s = writer.settings->value().settings;
    enter_credentials(s);
    s.replay_settings.auto_export_path = "/exports";
  }
  ASSERT_TRUE(write_settings(db.pool, writer));
  // The webhook sealed under another key, as a copied database would hold it.
  auto foreign = db.context(2);
  {
    auto lock = foreign.settings->write();
    foreign.settings->value().settings.replay_settings.discord_webhook_url = "SECRET-OTHER";
  }
  // This context never loaded the rows, so its save replaces the whole record. The sealed webhook
  // is taken out next, and the writer then saves again to put its own values back under the first
  // key.
  ASSERT_TRUE(write_settings(db.pool, foreign));
  const auto foreign_hook = db.sql(
      "SELECT json_extract(value, '$.discord_webhook_url') FROM settings WHERE key = "
      "'replay_settings';");
  ASSERT_TRUE(write_settings(db.pool, writer));
  db.sql("UPDATE settings SET value = json_replace(value, '$.discord_webhook_url', '" +
         foreign_hook.substr(0, foreign_hook.size() - 1) + "') WHERE key = 'replay_settings';");
  // Keeps the prefix but spoils what follows, so that the value is reported as damaged and not as
  // sealed with another key.
  db.sql("UPDATE settings SET value = json_replace(value, '$.oauth_token', 'qhp1:AAAA') WHERE key = 'twitch_token';");

  qh_test::LogCapture logs({"quillhaven_config::queries"});
  auto s = loaded(db, db.context(1));
  // The two records degrade differently: a token is of no use without its secret and is dropped as
  // a whole, while replay_settings loses only the member that did not open and keeps the clan code
  // and the export path.
  EXPECT_EQ(s.twitch_token, std::nullopt);
  EXPECT_EQ(s.replay_settings.discord_webhook_url, "");
  EXPECT_EQ(s.replay_settings.clan_upload_code, "SECRET-CODE");
  EXPECT_EQ(s.replay_settings.auto_export_path, "/exports");
  EXPECT_EQ(logs.messages(),
            (std::vector<std::string>{
                "Failed to deserialize setting 'twitch_token': the protected value is damaged",
                "Failed to deserialize setting 'replay_settings': member \"discord_webhook_url\": the protected value "
                "cannot be opened by this user on this machine; its stored value is kept"}));
}

// Covers a run with no protector at all and a run with a protector for another key. In both, the
// empties in memory mean "not opened" and not "removed by the user", and the save has to tell
// these apart.
TEST(SettingsWrite, CredentialsThatDoNotOpenAreWrittenBackAsStored) {
  struct Case {
    const char* name;
    std::shared_ptr<const CredentialProtector> reader;
  };
  for (const auto& c : {Case{"no key", nullptr}, Case{"another key", test_key(2)}}) {
    SCOPED_TRACE(c.name);
    Db db;
    auto writer = db.context(1);
    {
      auto lock = writer.settings->write();
      auto& s = writer.settings->value().settings;
      enter_credentials(s);
      s.hullforge_api_key = "SECRET-API";
    }
    ASSERT_TRUE(write_settings(db.pool, writer));
    const auto stored = db.sql("SELECT key, value FROM settings WHERE key IN ('twitch_token', 'replay_settings');");
    const auto stored_api_key = db.value("hullforge_api_key");

    // The key is unavailable for a run: the credentials load empty, and the autosaves of that run, with an
    // unrelated change in the same record, must not write the empties over them.
    auto without = db.context();
    without.protector = c.reader;
    qh_test::LogCapture logs({"quillhaven::db::load"});
    auto s = loaded(db, without);
    EXPECT_EQ(s.replay_settings.discord_webhook_url, "");
    EXPECT_EQ(s.twitch_token, std::nullopt);
    EXPECT_EQ(s.hullforge_api_key, "");
    EXPECT_TRUE(without.unreadable->copy().credentials_unopened);
    EXPECT_EQ(logs.messages(),
              (std::vector<std::string>{
                  "Stored credentials could not be opened with the credential key; they are kept as stored",
                  "  loaded settings"}));
    // Saves once with nothing changed, then again after an unrelated change, as the kept values
    // must survive more than one save.
    ASSERT_TRUE(write_settings(db.pool, without));
    {
      auto lock = without.settings->write();
      without.settings->value().settings.replay_settings.show_raw_xp = true;
    }
    ASSERT_TRUE(write_settings(db.pool, without));
    // Here the rows are meant to differ: replay_settings was written again with show_raw_xp, its
    // sealed members carried over inside the new record.
    EXPECT_NE(db.sql("SELECT key, value FROM settings WHERE key IN ('twitch_token', 'replay_settings');"), stored);
    EXPECT_EQ(db.value("hullforge_api_key"), stored_api_key);

    // The key is back: everything opens, and the run's change is there.
    auto back = db.context(1);
    auto again = loaded(db, back);
    EXPECT_EQ(again.twitch_token, (Token{"me", 5, "c", "SECRET-T"}));
    EXPECT_EQ(again.replay_settings.discord_webhook_url, "SECRET-HOOK");
    EXPECT_EQ(again.replay_settings.clan_upload_code, "SECRET-CODE");
    EXPECT_TRUE(again.replay_settings.show_raw_xp);
    EXPECT_EQ(again.hullforge_api_key, "SECRET-API");
    EXPECT_FALSE(back.unreadable->copy().credentials_unopened);
  }
}

TEST(SettingsWrite, ANewCredentialReplacesOneThatDidNotOpen) {
  Db db;
  auto writer = db.context(1);
  {
    auto lock = writer.settings->write();
    writer.settings->value().settings.replay_settings.discord_webhook_url = "SECRET-HOOK";
    writer.settings->value().settings.replay_settings.clan_upload_code = "SECRET-CODE";
  }
  ASSERT_TRUE(write_settings(db.pool, writer));

  auto other = db.context(2);
  // Needed before the change: this load is what records that both members did not open. Without it
  // the save would take the empty clan code for the user's value.
  load_settings(db.pool, other);
  {
    auto lock = other.settings->write();
    other.settings->value().settings.replay_settings.discord_webhook_url = "SECRET-NEW";
  }
  ASSERT_TRUE(write_settings(db.pool, other));
  {
    auto lock = other.settings->write();
    other.settings->value().settings.replay_settings.discord_webhook_url.clear();  // the user removes it again
  }
  // By now the webhook has been replaced, so its empty text is a real choice and must be stored.
  // Bringing back the old sealed value here would undo the removal.
  ASSERT_TRUE(write_settings(db.pool, other));
  EXPECT_EQ(db.sql("SELECT json_extract(value, '$.discord_webhook_url') FROM settings WHERE key = 'replay_settings';"),
            "\n");
  // The member the user left alone is still the one the first key opens.
  EXPECT_EQ(loaded(db, db.context(1)).replay_settings.clan_upload_code, "SECRET-CODE");
}

// A save is one transaction, so either all rows change or none does. A half-written save would
// matter here: mode off beside an old flag of true loads as BuildData, against the user's
// withdrawal.
TEST(SettingsWrite, AnInterruptedSaveLeavesTheStoredSettingsWhole) {
  Db db;
  auto context = db.context();
  {
    auto lock = context.settings->write();
    context.settings->value().settings.data_sharing_mode = DataSharingMode::BuildData;
  }
  ASSERT_TRUE(write_settings(db.pool, context));
  const auto before = db.sql("SELECT key, value FROM settings ORDER BY key;");

  // The user withdraws consent; the save then fails part-way (after data_sharing_mode, before send_replay_data).
  db.sql(
      "CREATE TRIGGER fail_i BEFORE INSERT ON settings WHEN NEW.key = 'replay_consent_prompt_shown' "
      "BEGIN SELECT RAISE(ABORT, 'injected'); END;"
      "CREATE TRIGGER fail_u BEFORE UPDATE ON settings WHEN NEW.key = 'replay_consent_prompt_shown' "
      "BEGIN SELECT RAISE(ABORT, 'injected'); END;");
  {
    // The theme is changed as well, so that the comparison of all rows covers more than the
    // consent settings.
    auto lock = context.settings->write();
    context.settings->value().settings.data_sharing_mode = DataSharingMode::Off;
    context.settings->value().settings.theme = Theme::Dark;
  }
  qh_test::LogCapture logs({"quillhaven::db::migrate_ron"});
  auto r = write_settings(db.pool, context);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "injected");
  // The line that reports a save must not appear when the save was rolled back.
  EXPECT_TRUE(logs.messages().empty());
  EXPECT_EQ(db.sql("SELECT key, value FROM settings ORDER BY key;"), before);
  EXPECT_EQ(loaded(db, db.context()).data_sharing_mode, DataSharingMode::BuildData);
}

TEST(SettingsWrite, AValueThatCannotBeEncodedKeepsItsStoredRow) {
  Db db;
  auto context = db.context();
  {
    auto lock = context.settings->write();
    context.settings->value().settings.search.query = "old query";
  }
  ASSERT_TRUE(write_settings(db.pool, context));
  {
    auto lock = context.settings->write();
    auto& s = context.settings->value().settings;
    // The byte 0xff cannot occur in UTF-8, and neither can 0xfe in the path below. The theme,
    // written after the path, shows that such a value does not stop the rest of the save.
    s.search.query = "bad \xff text";
    s.current_replay_path = "/replays/\xfe.krevreplay";
    s.theme = Theme::Dark;
  }
  qh_test::LogCapture logs({"quillhaven::db::migrate_ron"});
  auto r = write_settings(db.pool, context);
  // The search settings cannot fail to write: bytes that are not UTF-8 become U+FFFD.
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(logs.messages(), std::vector<std::string>{"  saved settings"});
  // The three bytes EF BF BD are U+FFFD in UTF-8; the text around the bad byte is kept.
  EXPECT_NE(db.value("search").find("\"query\":\"bad \xef\xbf\xbd text\""), std::string::npos);
  EXPECT_EQ(db.value("current_replay_path"), "\n");  // the empty text: the reader keeps its default
  EXPECT_EQ(db.value("theme"), "\"Dark\"\n");

  // Without a key, credentials are never written in the clear.
  auto no_key = db.context();
  no_key.protector.reset();
  {
    auto lock = no_key.settings->write();
    no_key.settings->value().settings.twitch_token = Token{"me", 1, "c", "SECRET-X"};
  }
  // The save as a whole fails instead of leaving out the token, so the caller learns that it was
  // not stored. The row still holds the null of the earlier save.
  EXPECT_FALSE(write_settings(db.pool, no_key));
  EXPECT_EQ(db.value("twitch_token"), "null\n");
}

// A query of nothing but white space is loaded but not passed to restore_search. A query that does
// not parse costs one warning, and its text stays in the settings so that the user can correct it.
TEST(SettingsLoad, RestoresTheSavedSearchQuery) {
  struct Case {
    const char* query;
    bool parses;
    bool restored;
    const char* warning;
  } cases[] = {
      {"   ", true, false, nullptr},
      {"\xe2\x80\x83\t", true, false, nullptr},  // an em space is white space too
      {"ship = x", true, true, nullptr},
      {"ship = (", false, true, "while restoring the persisted search query: expected a value at 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    Db db;
    SearchSettings search;
    search.query = c.query;
    db.store("search", db::SettingJson<SearchSettings>::encode(search).value());
    db.store("replay_sort", "{\"Desc\":\"Kills\"}");
    auto context = db.context();
    std::vector<std::string> restored;
    // Records the call before it decides on the result, so a failing query still counts as handed
    // over. The captures are references to locals, which is fine since load_settings returns
    // before they end.
    context.restore_search = [&](std::string_view q) -> std::expected<void, std::string> {
      restored.emplace_back(q);
      if (!c.parses) return std::unexpected("expected a value at 7");
      return {};
    };
    qh_test::LogCapture logs({"quillhaven::db::load"});
    load_settings(db.pool, context);
    EXPECT_EQ(restored.size(), c.restored ? 1u : 0u);
    std::vector<std::string> expected_logs;
    if (c.warning) expected_logs.push_back(c.warning);
    expected_logs.push_back("  loaded settings");
    EXPECT_EQ(logs.messages(), expected_logs);
    auto lock = context.settings->read();
    EXPECT_EQ(context.settings->value().settings.search.query, c.query);
    // The sort is loaded even when the query is rejected, so a failed restore does not cut the
    // load short.
    EXPECT_EQ(context.replay_sort->copy().column, ReplaySortColumn::Kills);
  }
}

// These reads take a file path, not a pool, so they need no open pool or context. A missing file,
// a missing row and a row without a Main entry all give nullopt, and the caller needs only one
// fallback.
TEST(StartupRead, MainWindowGeometryAndCodeIntegrity) {
  Db db;
  EXPECT_EQ(read_main_window_settings(db.dir.path / "none.db"), std::nullopt);
  EXPECT_EQ(read_main_window_settings(db.path), std::nullopt);
  db.store("window_sizes",
           "{\"ArmorViewer\":{\"inner_size_points\":[1,2],\"outer_position_pixels\":null,"
           "\"fullscreen\":false,\"maximized\":false}}");
  EXPECT_EQ(read_main_window_settings(db.path), std::nullopt);
  // Covers the present position, with a negative and a fractional coordinate; a window on a screen
  // left of the main one has a negative x.
  db.store("window_sizes",
           "{\"Main\":{\"inner_size_points\":[800,600],\"outer_position_pixels\":[-5,7.5],"
           "\"fullscreen\":true,\"maximized\":false}}");
  EXPECT_EQ(read_main_window_settings(db.path),
            (WindowSettings{std::array{800.0f, 600.0f}, std::array{-5.0f, 7.5f}, true, false}));

  db.store("code_integrity", "\"never\"");
  EXPECT_EQ(db::read_setting_blocking_at<CodeIntegrityMode>(db.path, "code_integrity").value(),
            CodeIntegrityMode::Never);
}

TEST(Credentials, KeyFileIsMadeOnceAndPrivately) {
  qh_test::TempDir dir;
  // The Quillhaven directory does not exist yet, so from_key_file has to create it along with the
  // key.
  const auto file = dir.path / "Quillhaven" / "credentials.key";
  auto first = CredentialProtector::from_key_file(file);
  ASSERT_TRUE(first);
  EXPECT_EQ(std::filesystem::file_size(file), 32u);
  EXPECT_EQ(std::filesystem::status(file).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  auto again = CredentialProtector::from_key_file(file);
  ASSERT_TRUE(again);
  // Sealing with the first protector and opening with the second proves that the second call read
  // the stored key. A newly made key would fail here, and would do the same to credentials already
  // saved.
  EXPECT_EQ(again->open(first->seal("s", "k").value(), "k"), "s");

  // A key file of the wrong length is refused with NoKey; five bytes are not padded or used as a
  // shorter key.
  std::filesystem::resize_file(file, 5);
  EXPECT_EQ(CredentialProtector::from_key_file(file).error(), CredentialFailure::NoKey);
}

}  // namespace
