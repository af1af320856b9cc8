/*
 * Checks the two outputs that follow a parsed replay: a data export file in JSON, CBOR or CSV, and
 * a Discord post made once per battle. Export tests write to a temporary folder and read the files
 * back with outside programs. Post tests share a fixture with a database, a store file of posted
 * keys, and callbacks that supply the settings and take the job in place of a real send. The
 * outcome returned by that send callback decides whether the battle's key stays in the store or is
 * released. Replays from the fixture share one arena id, so a test that wants another post needs a
 * new store.
 */
#include "quillhaven/integrations/replay_outputs/replay_outputs.hpp"
#include "quillhaven/integrations/discord/party_key.hpp"
#include "quillhaven/integrations/discord/video_folder.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_run/output.hpp"
#include "quillhaven_config/db/migrations.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

using namespace quillhaven::integrations::replay_outputs;
namespace fs = std::filesystem;
namespace rx = quillhaven_viewmodel::replay_export;
using quillhaven::integrations::discord::DiscordPostOutcome;
using quillhaven::integrations::discord::PostedStore;
using quillhaven_config::settings::ReplaySettings;

namespace {

using qh_test::shell_output;

ReplayExport three_players() {
  ReplayExport record;
  // The second name holds a quote and a comma, the two characters that break a CSV row unless the
  // field is quoted and the inner quote doubled.
  for (const char* name : {"Alpha", "Bra\"vo, the second", "Charlie"}) {
    rx::ExportVehicle v;
    v.player.name = name;
    v.index = "PJSB001";
    v.relation = "ally";
    record.vehicles.push_back(v);
  }
  record.metadata.map = "Ocean";
  return record;
}

// Directory order is unspecified, so the names are sorted to make comparisons stable. Only the
// last path part is kept, and subfolders are listed too.
std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename());
  std::ranges::sort(out);
  return out;
}

TEST(ReplayDataExport, EachFormatReadsBackWithAnIndependentReader) {
  krev_core::TempDir dir("qh-export");
  const auto record = three_players();
  const auto json =
      write_export_file(dir.path(), "Ship_Ocean_Domination_Random_2024-03-05", ReplayExportFormat::Json, record);
  ASSERT_TRUE(json) << json.error().to_string();
  EXPECT_EQ(*json, dir.path() / "Ship_Ocean_Domination_Random_2024-03-05.json");
  EXPECT_EQ(shell_output("jq -r '.vehicles | length' '" + json->string() + "'"), "3\n");

  const auto cbor =
      write_export_file(dir.path(), "Ship_Ocean_Domination_Random_2024-03-05", ReplayExportFormat::Cbor, record);
  ASSERT_TRUE(cbor);
  // Compares the decoded values, not the bytes: the CBOR file must hold the same data as the JSON
  // file written from the same record. Needs the cbor2 module for Python.
  EXPECT_EQ(shell_output("/usr/bin/python3 -c 'import cbor2, json, sys; print(cbor2.load(open(sys.argv[1], \"rb\")) == "
                         "json.load(open(sys.argv[2])))' '" +
                         cbor->string() + "' '" + json->string() + "'"),
            "True\n");

  const auto csv =
      write_export_file(dir.path(), "Ship_Ocean_Domination_Random_2024-03-05", ReplayExportFormat::Csv, record);
  ASSERT_TRUE(csv);
  // Four rows are the header and three players, so rows[2] is the second player. The reader gets
  // newline="" to handle line ends itself. If there is no player_name column, the cell containing
  // "Bra" is looked up instead.
  EXPECT_EQ(shell_output("python3 -c 'import csv, sys; rows = list(csv.reader(open(sys.argv[1], newline=\"\"))); "
                         "print(len(rows), rows[2][rows[0].index(\"player_name\")] if \"player_name\" in rows[0] else "
                         "[c for c in rows[2] if \"Bra\" in c][0])' '" +
                         csv->string() + "'"),
            "4 Bra\"vo, the second\n");
  // Only the three finished files: no temporary sibling stays behind.
  EXPECT_EQ(files_in(dir.path()).size(), 3U);
}

TEST(ReplayDataExport, FailuresAreReportedAndLeaveNoPartialFile) {
  krev_core::TempDir dir("qh-export");
  qh_test::LogCapture log({"quillhaven::replay_outputs"});
  // The missing folder is not created. This call reports its failure through the log alone, while
  // write_export_file() below hands the error back to its caller.
  write_replay_data_export(dir.path() / "missing", "stem", ReplayExportFormat::Json, three_players());
  ASSERT_EQ(log.messages().size(), 1U);
  EXPECT_TRUE(log.messages()[0].starts_with("failed to write data export file: failed to create export file: "))
      << log.messages()[0];
  EXPECT_EQ(log.events()[0].level, spdlog::level::err);

  // A folder in the way of the final name: the rename fails and nothing is left but that folder.
  fs::create_directory(dir.path() / "stem.csv");
  fs::create_directory(dir.path() / "stem.csv" / "inside");
  const auto blocked = write_export_file(dir.path(), "stem", ReplayExportFormat::Csv, three_players());
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().to_string().starts_with("failed to write export file: ")) << blocked.error().to_string();
  EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{"stem.csv"});
}

TEST(ReplayDataExport, StemsFromReplayTextStayInsideTheFolder) {
  krev_core::TempDir dir("qh-export");
  fs::create_directory(dir.path() / "out");
  // These stems try to climb with slashes, with bare dots and with backslashes, and the last is a
  // device name reserved on Windows. Each must still produce a file directly in the out folder.
  for (const char* stem : {"x/../../evil", "..", "a\\..\\b", "CON"}) {
    const auto written = write_export_file(dir.path() / "out", stem, ReplayExportFormat::Json, three_players());
    ASSERT_TRUE(written) << stem;
    EXPECT_EQ(written->parent_path(), dir.path() / "out") << stem;
  }
  // Taken literally, "x/../../evil" would land beside the out folder, so a listing of the parent
  // shows an escape that the check on the returned path could miss.
  EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{"out"});
}

// The order of the members matters: pool, store_file and store are built from dir, which must come
// first. Destruction runs backwards, so the database and the store are gone before the folder is
// removed.
struct DiscordFixture : ::testing::Test {
  krev_core::TempDir dir{"qh-auto-post"};
  quillhaven_config::db::DbPool pool = *quillhaven_config::db::DbPool::connect(dir.path() / "app.db", {});
  std::shared_ptr<quillhaven_config::tables::Runtime> runtime = quillhaven_config::tables::Runtime::current_thread();
  fs::path store_file = dir.path() / "discord_parties_postees.json";
  PostedStore store{store_file};
  std::vector<DiscordPostJob> jobs;
  // Left at its default it holds no error for either message, which counts as a full success.
  // Tests assign errors to it to make the sends fail.
  DiscordPostOutcome outcome;
  ReplaySettings settings;
  const ReplayExport record = three_players();
  const krev_core::Instant now{1700000000, 500};

  void SetUp() override {
    {
      // The connection lives in its own block, so it is given up before the test body asks the
      // pool for one.
      auto conn = pool.acquire();
      ASSERT_TRUE(conn && quillhaven_config::db::run_migrations(**conn, quillhaven_config::db::migrations()));
    }
    // The starting point lets every kind of battle be posted; tests then tighten one setting at a
    // time.
    settings.discord_auto_post = true;
    settings.discord_webhook_url = "https://discord.example/api/webhooks/123/secret-token";
    settings.discord_clan_only = false;
  }
  AutoPostReplay replay(std::int64_t age_seconds, bool clan = false) const {
    AutoPostReplay r;
    r.replay_path = dir.path() / "20240305_210709_ship_map.krevreplay";
    r.stem = "Ship_Ocean";
    // Copying the nanoseconds makes the age a whole number of seconds, so the 48-hour limit can be
    // tested exactly.
    r.battle_start = krev_core::Instant{now.seconds - age_seconds, now.nanos};
    r.arena_id = 42;
    r.is_clan_battle = clan;
    // Points at the fixture's own record, so the replay must not be used after the fixture is
    // gone.
    r.record = &record;
    return r;
  }
  // Posts through the shared store, so what one call records affects the next. Passing nullopt for
  // stored plays settings that could not be read.
  AutoPostOutcome post(const AutoPostReplay& r, std::optional<ReplaySettings> stored) {
    return auto_post_to_discord(
        *runtime, pool, r, dir.path() / "exports", now, [&] { return stored; }, store,
        [&](const DiscordPostJob& job) {
          jobs.push_back(job);
          return outcome;
        });
  }
};

TEST_F(DiscordFixture, PostsRecentBattlesOnceAsTheSettingsSay) {
  struct Case {
    const char* name;
    std::int64_t age;
    bool clan;
    bool clan_only;
    bool auto_post;
    AutoPostOutcome expected;
  };
  // The limit is 48 × 3600 = 172800 seconds and includes that value; one second more is too old.
  // An age of -600 puts the start ten minutes after now, which still counts as recent.
  const Case cases[] = {
      {"exactly 48 hours", 172800, false, false, true, AutoPostOutcome::Posted},
      {"one second older", 172801, false, false, true, AutoPostOutcome::NotPosted},
      {"in the future", -600, false, false, true, AutoPostOutcome::Posted},
      {"random battle, clan only", 10, false, true, true, AutoPostOutcome::NotPosted},
      {"clan battle, clan only", 10, true, true, true, AutoPostOutcome::Posted},
      {"auto post off", 10, false, false, false, AutoPostOutcome::NotPosted},
  };
  for (const auto& c : cases) {
    // All cases share arena id 42, so with a common store the first post would block the later
    // ones.
    PostedStore fresh(dir.path() / (std::string(c.name) + ".json"));  // the file is read anew by each ask
    settings.discord_clan_only = c.clan_only;
    settings.discord_auto_post = c.auto_post;
    jobs.clear();
    const auto result = auto_post_to_discord(
        *runtime, pool, replay(c.age, c.clan), dir.path() / "exports", now, [&] { return std::optional(settings); },
        fresh,
        [&](const DiscordPostJob& job) {
          jobs.push_back(job);
          return outcome;
        });
    EXPECT_EQ(result, c.expected) << c.name;
    // Checks the send itself besides the returned value: a battle that isn't posted must not reach
    // the callback at all.
    EXPECT_EQ(jobs.size(), c.expected == AutoPostOutcome::Posted ? 1U : 0U) << c.name;
  }
  // Without a readable settings record the post stays off.
  EXPECT_EQ(post(replay(10), std::nullopt), AutoPostOutcome::NotPosted);
}

TEST_F(DiscordFixture, JobGoesToTheRenderFolderAndKeyIsRecorded) {
  qh_test::LogCapture log({"quillhaven::replay_outputs"});
  ASSERT_EQ(post(replay(10), settings), AutoPostOutcome::Posted);
  ASSERT_EQ(jobs.size(), 1U);
  // No render folder is set yet, so the video goes to the export folder under the replay's stem.
  EXPECT_EQ(jobs[0].video_path, dir.path() / "exports" / "Ship_Ocean.mp4");
  EXPECT_EQ(jobs[0].video_speed, 20U);
  ASSERT_TRUE(jobs[0].export_value);
  EXPECT_EQ((*jobs[0].export_value)["vehicles"].size(), 3U);
  EXPECT_FALSE(store.needs_post("42"));
  // The store maps the key to the replay's file name without its folder.
  EXPECT_EQ(shell_output("jq -c . '" + store_file.string() + "'"),
            "{\"parties\":{\"42\":\"20240305_210709_ship_map.krevreplay\"}}\n");
  // Posted once: a second parse of the same battle posts nothing.
  EXPECT_EQ(post(replay(10), settings), AutoPostOutcome::NotPosted);

  // Once set, the render folder wins over the export folder. A new store is needed because the
  // first one already holds key 42.
  settings.discord_render_dir = (dir.path() / "videos").string();
  PostedStore other(dir.path() / "other.json");
  jobs.clear();
  (void)auto_post_to_discord(
      *runtime, pool, replay(10), dir.path() / "exports", now, [&] { return std::optional(settings); }, other,
      [&](const DiscordPostJob& job) {
        jobs.push_back(job);
        return outcome;
      });
  ASSERT_EQ(jobs.size(), 1U);
  EXPECT_EQ(jobs[0].video_path, dir.path() / "videos" / "Ship_Ocean.mp4");

  // Neither folder set: the manual post's own folder under the temporary folder.
  settings.discord_render_dir.clear();
  PostedStore unset(dir.path() / "unset.json");
  jobs.clear();
  (void)auto_post_to_discord(
      *runtime, pool, replay(10), fs::path(), now, [&] { return std::optional(settings); }, unset,
      [&](const DiscordPostJob& job) {
        jobs.push_back(job);
        return outcome;
      });
  ASSERT_EQ(jobs.size(), 1U);
  EXPECT_EQ(jobs[0].video_path,
            quillhaven::integrations::discord::own_video_folder(fs::temp_directory_path()) / "Ship_Ocean.mp4");
  settings.discord_render_dir = (dir.path() / "videos").string();

  // White space around the address is not sent; blanks alone are no address.
  settings.discord_webhook_url = "  https://discord.example/api/webhooks/123/secret-token\n";
  PostedStore third(dir.path() / "third.json");
  jobs.clear();
  (void)auto_post_to_discord(
      *runtime, pool, replay(10), dir.path() / "exports", now, [&] { return std::optional(settings); }, third,
      [&](const DiscordPostJob& job) {
        jobs.push_back(job);
        return outcome;
      });
  ASSERT_EQ(jobs.size(), 1U);
  EXPECT_EQ(jobs[0].webhook_url, "https://discord.example/api/webhooks/123/secret-token");
  // The jobs list is not cleared here, and the send callback below adds nothing to it. The debug
  // check further down therefore still looks at the job posted with the trimmed address.
  settings.discord_webhook_url = " \t ";
  PostedStore fourth(dir.path() / "fourth.json");
  EXPECT_EQ(auto_post_to_discord(
                *runtime, pool, replay(10), dir.path() / "exports", now, [&] { return std::optional(settings); },
                fourth, [&](const DiscordPostJob&) { return outcome; }),
            AutoPostOutcome::NotPosted);

  // The webhook address reaches neither a log line nor the debug form.
  const std::string debug = debug_string(jobs[0]);
  EXPECT_EQ(debug.find("secret-token"), std::string::npos) << debug;
  EXPECT_NE(debug.find("<redacted>"), std::string::npos) << debug;
  // Searches for a part of the address path instead of the token, so a log line that hid only the
  // token would fail as well.
  for (const auto& message : log.messages()) EXPECT_EQ(message.find("webhooks"), std::string::npos) << message;
}

TEST_F(DiscordFixture, BothSendsFailingReleasesTheKeyForALaterParse) {
  // An error for both the video and the text message means that nothing got through.
  outcome = DiscordPostOutcome{quillhaven_i18n::Worded::outside("video refused"),
                               quillhaven_i18n::Worded::outside("text refused")};
  EXPECT_EQ(post(replay(10), settings), AutoPostOutcome::Failed);
  // The released key leaves no store file behind, so the next parse starts as if the battle had
  // not been tried.
  EXPECT_FALSE(fs::exists(store_file));
  EXPECT_EQ(post(replay(10), settings), AutoPostOutcome::Failed) << "tried again";
  EXPECT_EQ(jobs.size(), 2U);

  // One message through is enough for the battle to count as posted.
  outcome = DiscordPostOutcome{quillhaven_i18n::Worded::outside("video refused"), std::nullopt};
  // Only the video fails now, so the key is kept. The call after it sends nothing, which leaves
  // three jobs: two failed tries and this one.
  EXPECT_EQ(post(replay(10), settings), AutoPostOutcome::Posted);
  EXPECT_EQ(post(replay(10), settings), AutoPostOutcome::NotPosted);
  EXPECT_EQ(jobs.size(), 3U);
}

TEST_F(DiscordFixture, APanickingPostLeavesTheBattleFree) {
  EXPECT_THROW((void)auto_post_to_discord(
                   *runtime, pool, replay(10), dir.path() / "exports", now, [&] { return std::optional(settings); },
                   store, [](const DiscordPostJob&) -> DiscordPostOutcome { throw std::runtime_error("boom"); }),
               std::runtime_error);
  // The exception reaches the caller, but the key must be free by then, or the battle would count
  // as posted though no message went out.
  EXPECT_TRUE(store.needs_post("42"));
}

TEST_F(DiscordFixture, ExportFollowsItsSwitchAndThePostItsOwnSettings) {
  // The export switch is left at its default, which is off; export_on below has the same folder
  // and format with the switch on.
  ExportSettings export_settings;
  export_settings.auto_export_path = dir.path() / "exports";
  export_settings.auto_export_format = quillhaven_config::settings::ReplayExportFormat::Csv;
  fs::create_directory(export_settings.auto_export_path);
  const ParsedForOutputs full{true, true};
  const auto run_outputs = [&](const ExportSettings& s, const ParsedForOutputs& parsed, bool with_database) {
    // The name changes only when a job has been added. Runs without a post reuse the same file,
    // which is fine as they record no key: the first three runs use store-0, the next two store-1.
    PostedStore fresh(dir.path() / ("store-" + std::to_string(jobs.size()) + ".json"));
    // Null pointers for runtime and pool mean there is no database; the post is then skipped while
    // the export still runs.
    return write_outputs_after_parse(
        s, parsed, replay(10), with_database ? runtime.get() : nullptr, with_database ? &pool : nullptr, now,
        [&] { return std::optional(settings); }, fresh,
        [&](const DiscordPostJob& job) {
          jobs.push_back(job);
          return outcome;
        });
  };
  const ExportSettings export_on{true, export_settings.auto_export_path, export_settings.auto_export_format};
  // Without both reports neither output runs.
  EXPECT_EQ(run_outputs(export_on, {true, false}, true), AutoPostOutcome::NotPosted);
  // One report of the two is not enough, whichever it is.
  EXPECT_EQ(run_outputs(export_on, {false, true}, true), AutoPostOutcome::NotPosted);
  EXPECT_TRUE(fs::is_empty(export_settings.auto_export_path));
  EXPECT_TRUE(jobs.empty());

  // The post switched on posts with the data export off, and writes no export file.
  EXPECT_EQ(run_outputs(export_settings, full, true), AutoPostOutcome::Posted);
  EXPECT_EQ(jobs.size(), 1U);
  EXPECT_TRUE(fs::is_empty(export_settings.auto_export_path));

  EXPECT_EQ(run_outputs(export_on, full, false), AutoPostOutcome::NotPosted);  // no database: export only
  EXPECT_TRUE(fs::exists(export_settings.auto_export_path / "Ship_Ocean.csv"));
  EXPECT_EQ(jobs.size(), 1U);
  EXPECT_EQ(run_outputs(export_on, full, true), AutoPostOutcome::Posted);
  EXPECT_EQ(jobs.size(), 2U);

  // The post switched off: the export alone.
  settings.discord_auto_post = false;
  // Removes the earlier export, so finding the file again proves that this run wrote it.
  fs::remove(export_settings.auto_export_path / "Ship_Ocean.csv");
  // The returned value speaks of the post alone: NotPosted comes back although the export was
  // written.
  EXPECT_EQ(run_outputs(export_on, full, true), AutoPostOutcome::NotPosted);
  EXPECT_TRUE(fs::exists(export_settings.auto_export_path / "Ship_Ocean.csv"));
  EXPECT_EQ(jobs.size(), 2U);
}

TEST_F(DiscordFixture, KeyIsTheSignedArenaIdOrElseTheFileName) {
  AutoPostReplay high = replay(10);
  // The top bit is set, so the unsigned id wraps to a negative number: 0x8000000000000001 becomes
  // -9223372036854775807, and the key is that signed decimal text.
  high.arena_id = quillhaven::integrations::discord::signed_arena_id(0x8000000000000001);
  ASSERT_EQ(post(high, settings), AutoPostOutcome::Posted);
  AutoPostReplay without = replay(10);
  // Without an arena id the file name is the key, so its store entry maps the name to itself. The
  // two posts have different keys and don't block each other.
  without.arena_id.reset();
  ASSERT_EQ(post(without, settings), AutoPostOutcome::Posted);
  // The -S switch sorts the keys, so the comparison doesn't depend on the order in which the store
  // writes them.
  EXPECT_EQ(shell_output("jq -cS .parties '" + store_file.string() + "'"),
            "{\"-9223372036854775807\":\"20240305_210709_ship_map.krevreplay\","
            "\"20240305_210709_ship_map.krevreplay\":\"20240305_210709_ship_map.krevreplay\"}\n");
  EXPECT_EQ(post(without, settings), AutoPostOutcome::NotPosted) << "the file name's key is found again";
}

}  // namespace
