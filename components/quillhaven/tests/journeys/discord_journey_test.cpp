// Journeys through the Discord battle post.

#include "journey.hpp"

#include <nlohmann/json.hpp>

#include <cstring>
#include <ctime>

using namespace qh_journey;

namespace {

// The replay settings with the webhook pointed at `webhook` (stored in its plain form, as a first save of the
// settings tab finds it) and the videos going to `render_dir`; with `automatic`, every parsed clan battle is
// posted, and with `exported` also exported to `render_dir`.
void set_webhook(const fs::path& database, const std::string& webhook, const fs::path& render_dir,
                 bool automatic = false, bool exported = false) {
  auto pool = quillhaven_config::db::open_database_and_migrate(database);
  ASSERT_TRUE(pool) << pool.error().to_string();
  const nlohmann::ordered_json settings = {{"show_entity_id", false},
                                           {"show_observed_damage", false},
                                           {"show_raw_xp", false},
                                           {"show_heals", true},
                                           {"show_received_damage", true},
                                           {"show_distance_traveled", true},
                                           {"auto_export_data", exported},
                                           {"auto_export_path", exported ? render_dir.string() : std::string()},
                                           {"auto_export_format", "Json"},
                                           {"grouping", "Date"},
                                           {"listing_collapsed", false},
                                           {"enable_replay_previews", true},
                                           {"discord_webhook_url", webhook},
                                           {"discord_auto_post", automatic},
                                           {"discord_render_dir", render_dir.string()},
                                           {"discord_video_speed", 20},
                                           {"discord_clan_only", true},
                                           {"clan_upload_enabled", false},
                                           {"clan_upload_code", ""}};
  auto written = quillhaven_config::db::upsert_setting(*pool, "replay_settings", settings.dump());
  ASSERT_TRUE(written) << written.error().to_string();
}

// The requests the fake webhook recorded.
nlohmann::json webhook_requests(const qh_test::PythonServer& server) {
  const auto fetched = qh_test::run_program(
      "/usr/bin/python3",
      {"-c", "import sys,urllib.request; sys.stdout.write(urllib.request.urlopen(sys.argv[1]).read().decode())",
       server.url("/_requests")},
      {{"PATH", "/usr/bin:/bin"}});
  if (fetched.exit_code != 0) return nlohmann::json::array();
  return nlohmann::json::parse(fetched.out);
}

// A copy of `replay` recorded now: its metadata's date set to the present (UTC, the zone the program runs in
// here), so that the automatic post counts the battle as recent. The metadata follows its u32 length at byte 8.
std::string recorded_now(const std::string& replay) {
  std::uint32_t length = 0;
  std::memcpy(&length, replay.data() + 8, 4);
  auto meta = nlohmann::json::parse(replay.substr(12, length));
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char date[32];
  std::strftime(date, sizeof date, "%d.%m.%Y %H:%M:%S", &utc);
  meta["dateTime"] = date;
  const std::string text = meta.dump();
  std::string out = replay.substr(0, 8);
  const auto new_length = static_cast<std::uint32_t>(text.size());
  out.append(reinterpret_cast<const char*>(&new_length), 4);
  return out + text + replay.substr(12 + length);
}

}  // namespace

// The battle header's button renders the opened battle and posts the video and the players' table to the
// webhook; the status beside the button shows the post going, then done.
TEST_F(Journey, PostTheOpenedBattleToDiscord) {
  qh_test::PythonServer webhook(qh_test_paths::source_dir() / "tools" / "test-support" / "discord_webhook_server.py");
  const fs::path videos = exports_ / "discord";
  set_webhook(data_ / "quillhaven.db", webhook.url("/api/webhooks/77/JOURNEYTOKEN"), videos);

  const std::string steps = first_start() + open_replay(kClanReplayRow) +
                            "shot \"before-post.png\"\n"
                            "click \"Post this replay to Discord\"\n"
                            "wait \"Discord: sending...\" 10\n"
                            "shot \"posting.png\"\n"
                            "wait \"Discord: posted\" 240\n"
                            "move 700 700\nframes 3\n"
                            "shot \"posted.png\"\n" +
                            quit();
  const auto run = play("post", steps, 360s);
  expect_finished(run, "post");

  const nlohmann::json requests = webhook_requests(webhook);
  ASSERT_EQ(requests.size(), 2U) << requests.dump();
  const auto& video = requests[0];
  EXPECT_EQ(video["path"], "/api/webhooks/77/JOURNEYTOKEN");
  ASSERT_EQ(video["parts"].size(), 2U) << video.dump();
  EXPECT_EQ(video["parts"][0]["name"], "payload_json");
  EXPECT_EQ(video["parts"][1]["name"], "files[0]");
  EXPECT_EQ(video["parts"][1]["content_type"], "video/mp4");
  const std::string file_name = video["parts"][1]["filename"];
  EXPECT_TRUE(file_name.ends_with(".mp4")) << file_name;
  EXPECT_GT(video["parts"][1]["size"].get<std::size_t>(), 1000U);
  EXPECT_LE(video["parts"][1]["size"].get<std::size_t>(), 9U << 20);
  EXPECT_TRUE(video["headers"]["user-agent"].get<std::string>().starts_with("Quillhaven-Discord/1.0 (+"));

  // The stats message: the outcome, the map and both teams of the sample clan battle.
  const std::string stats = requests[1]["json"]["content"];
  std::ofstream(out_ / "stats.txt") << stats;  // for a person to read beside the screenshots
  EXPECT_NE(stats.find("\xF0\x9F\x9F\xA2 TON \xC3\x89QUIPE\n"), std::string::npos) << stats;
  EXPECT_NE(stats.find("\xF0\x9F\x94\xB4 ENNEMIS\n"), std::string::npos) << stats;
  EXPECT_NE(stats.find("Gale"), std::string::npos) << stats;
  EXPECT_TRUE(stats.ends_with("```")) << stats;

  // The video that was sent stays in the render folder and is a video ffprobe reads.
  ASSERT_TRUE(fs::exists(videos / file_name)) << (videos / file_name).string();
  EXPECT_EQ(fs::file_size(videos / file_name), video["parts"][1]["size"].get<std::size_t>());
  const auto probe = qh_test::probe(videos / file_name);
  EXPECT_EQ(probe.count("codec_name") ? probe.at("codec_name") : std::string(), "h264");

  // The webhook's token is in no log line of the run.
  EXPECT_EQ(run.err.find("JOURNEYTOKEN"), std::string::npos);
  EXPECT_EQ(run.out.find("JOURNEYTOKEN"), std::string::npos);
  // The battle counts as posted in the store the next run reads.
  const std::string store = read_file(data_ / "discord_parties_postees.json");
  EXPECT_NE(store.find(kClanReplay), std::string::npos) << store;
}

// A clan battle that ends while the program runs (its replay written into the watched folder) is posted on its
// own, once: the video and the stats message reach the webhook, the battle is recorded as posted, and another
// recording of it parsed after a restart leaves it alone.
TEST_F(Journey, AFinishedClanBattleIsPostedOnItsOwnOnce) {
  qh_test::PythonServer webhook(qh_test_paths::source_dir() / "tools" / "test-support" / "discord_webhook_server.py");
  const fs::path videos = exports_ / "auto";
  fs::create_directories(videos);
  // The data export stays off: the post has its own switch.
  set_webhook(data_ / "quillhaven.db", webhook.url("/api/webhooks/78/AUTOTOKEN"), videos, true);
  const std::string fresh = recorded_now(read_file(game_ / "replays" / kClanReplay));
  const fs::path store = data_ / "discord_parties_postees.json";

  const std::string steps = first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) +
                            " 60\nframes 30\nshot \"ready.png\"\nwait-file " + in_quotes(store.string()) +
                            " 240\nframes 120\nshot \"posted.png\"\n" + quit();
  const auto run = play("auto", steps, 360s, "ready.png", [&] {
    // Written beside the folder and moved in, as a finished recording appears.
    const fs::path part = temp_.path() / "recording.part";
    std::ofstream(part, std::ios::binary) << fresh;
    fs::rename(part, game_ / "replays" / "20261229_070000_clan_battle_Skua.krevreplay");
  });
  expect_finished(run, "auto");

  const nlohmann::json requests = webhook_requests(webhook);
  ASSERT_EQ(requests.size(), 2U) << "posted once: " << requests.dump();
  EXPECT_EQ(requests[0]["parts"][1]["name"], "files[0]");
  EXPECT_EQ(requests[0]["parts"][1]["content_type"], "video/mp4");
  EXPECT_GT(requests[0]["parts"][1]["size"].get<std::size_t>(), 1000U);
  const std::string stats = requests[1]["json"]["content"];
  EXPECT_NE(stats.find("\xF0\x9F\x94\xB4 ENNEMIS\n"), std::string::npos) << stats;
  EXPECT_NE(read_file(store).find("20261229_070000_clan_battle_Skua.krevreplay"), std::string::npos)
      << read_file(store);
  EXPECT_EQ(run.err.find("AUTOTOKEN"), std::string::npos);
  for (const auto& entry : fs::directory_iterator(videos)) {
    EXPECT_NE(entry.path().extension(), ".json") << "no data export: " << entry.path();
  }

  // The data export switched on, so that the next start's parse shows when it is done.
  set_webhook(data_ / "quillhaven.db", webhook.url("/api/webhooks/78/AUTOTOKEN"), videos, true, true);

  // At the next start a second recording of the same battle arrives: it is parsed (its export written) and,
  // the battle being recorded as posted, no video is made and nothing is sent.
  const std::string stem = "20261229_071500_clan_battle_Skua";
  const std::string again = "size 1280 800\nclick \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) +
                            " 60\nframes 30\nshot \"next-start.png\"\nwait-file " +
                            in_quotes((videos / (stem + ".json")).string()) + " 240\nframes 120\n" +
                            "shot \"second-recording.png\"\n" + quit();
  const auto second = play("again", again, 360s, "next-start.png", [&] {
    const fs::path part = temp_.path() / "recording.part";
    std::ofstream(part, std::ios::binary) << fresh;
    fs::rename(part, game_ / "replays" / (stem + ".krevreplay"));
  });
  expect_finished(second, "again");
  EXPECT_EQ(webhook_requests(webhook).size(), 2U) << "posted once";
  EXPECT_FALSE(fs::exists(videos / (stem + ".mp4")));
}
