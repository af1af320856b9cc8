// Journeys through the clan sharing: the history upload from the settings tab.

#include "journey.hpp"

#include "../integrations/clan_upload/fake_group_server.hpp"

#include <ctime>

using namespace qh_journey;

namespace {

const std::string kClanCode = "QrvCode0123456789abcdefghijKLMNO";

class ClanJourney : public Journey {
 protected:
  // The group server's address in the settings the run opens.
  void point_group_server_at(const std::string& base) {
    auto pool = quillhaven_config::db::open_database_and_migrate(data_ / "quillhaven.db");
    ASSERT_TRUE(pool) << pool.error().to_string();
    ASSERT_TRUE(quillhaven_config::db::set_setting(*pool, "group_server_url", base));
  }
  // A copy of the sample clan battle, dated now, appears in the game's replays folder as a battle just played.
  void play_clan_battle_now() const {
    std::string bytes = read_file(game_ / "replays" / kClanReplay);
    const std::string recorded = "05.04.2026 20:15:30";
    const auto at = bytes.find(recorded);
    ASSERT_NE(at, std::string::npos);
    const std::time_t now = std::time(nullptr);
    char today[32];
    std::strftime(today, sizeof today, "%d.%m.%Y %H:%M:%S", std::gmtime(&now));
    bytes.replace(at, recorded.size(), today);
    const fs::path staged = game_.parent_path() / "just_played.krevreplay";
    std::ofstream(staged, std::ios::binary) << bytes;
    fs::rename(staged, game_ / "replays" / "20261229_070000_clan_battle_Skua.krevreplay");
  }
  // The settings tab's clan section in view: the window is made tall enough for the whole tab.
  static std::string clan_section() { return "size 1280 2400\nframes 5\nwait \"Send my old CW replays\" 30\n"; }
};

}  // namespace

// With a personal code typed in, the history button sends the sample clan battle's
// trajectories to the group server; the section shows the counters of the run.
TEST_F(ClanJourney, HistoryButtonSendsTheClanBattlesTrajectories) {
  qh_test::FakeGroupServer server;
  point_group_server_at(server.base());
  const std::string steps =
      first_start() + clan_section() + "shot \"section.png\"\n" +
      // The sharing is on by default; without a code nothing was sent at opening.
      "click \"Personal code:\" 300 0\n"
      "type " +
      in_quotes(kClanCode) +
      "\nkey enter\nframes 3\n"
      "click \"Send my old CW replays\"\n"
      "wait \"- finished\" 120\nmove 1200 2300\nframes 3\nshot \"sent.png\"\n"
      // A clan battle just played: its summary and its trajectories go out on their own.
      "wait \"trajectories saved\" 120\nwait \"battle saved\" 30\nframes 3\nshot \"after-battle.png\"\n" +
      quit();
  const auto run = play("history", steps, 300s, "sent.png", [this] { play_clan_battle_now(); });
  expect_finished(run, "history");
  // The program's own log beside the screenshots.
  for (const auto& entry : fs::recursive_directory_iterator(appdata_)) {
    if (entry.path().extension() == ".log") fs::copy_file(entry.path(), out_ / entry.path().filename(), fs::copy_options::overwrite_existing);
  }

  const auto posts = server.posts();
  ASSERT_EQ(posts.size(), 3U) << run.err;
  EXPECT_EQ(posts[0].path, "/api/trajectoires");
  std::vector<std::string> later{posts[1].path, posts[2].path};
  std::sort(later.begin(), later.end());
  EXPECT_EQ(later, (std::vector<std::string>{"/api/envoi", "/api/trajectoires"}));
  std::vector<std::pair<std::string, std::string>> named;
  for (const auto& [name, value] : posts[0].headers) {
    if (name == "Content-Type" || name == "User-Agent" || name == "X-Code-Clan") named.emplace_back(name, value);
  }
  EXPECT_EQ(named, (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "application/json"},
                                                                    {"User-Agent", "quillhaven-qrv/1.0.6"},
                                                                    {"X-Code-Clan", kClanCode}}));
  // The body read by Python: the history envelope, and nothing that must not leave the machine.
  const fs::path body = out_ / "body.json";
  std::ofstream(body, std::ios::binary) << posts[0].body;
  const fs::path check = out_ / "check_body.py";
  std::ofstream(check) << R"(import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
assert list(doc)[:4] == ["format", "outil", "historique", "partie"], list(doc)
assert doc["format"] == 1 and doc["outil"] == "quillhaven-qrv/1.0.6" and doc["historique"] is True
partie = doc["partie"]
def walk(v):
    if isinstance(v, dict):
        assert "chat" not in v and "game_chat" not in v
        for x in v.values(): walk(x)
    elif isinstance(v, list):
        for x in v: walk(x)
walk(partie)
ships = partie["navires"]
assert ships, "no ship"
for ship in ships:
    assert "db_id" not in ship
    if not ship["clan_qrv"]:
        assert ship["joueur"] is None, ship
assert any(s["clan_qrv"] and s["joueur"] == "Skua" and s["equipe"] == partie["perspective_equipe"] for s in ships)
print("ok")
)";
  const auto checked = python(check, {body.string()});
  EXPECT_EQ(checked.exit_code, 0) << checked.err;

  // The code is never written to the log.
  EXPECT_EQ(run.err.find(kClanCode), std::string::npos);
  EXPECT_EQ(run.out.find(kClanCode), std::string::npos);
}

// A server that refuses more sends this hour stops the run; the section says why in its last error.
TEST_F(ClanJourney, HistoryStoppedByTheServerShowsTheReason) {
  qh_test::FakeGroupServer server({"/api/trajectoires=429"});
  point_group_server_at(server.base());
  const std::string steps = first_start() + clan_section() + "click \"Personal code:\" 300 0\n" + "type " +
                            in_quotes(kClanCode) +
                            "\nkey enter\nframes 3\n"
                            "click \"Send my old CW replays\"\n"
                            "wait \"stopped: too many uploads this hour - try again later\" 120\n"
                            "wait \"- finished\" 30\nmove 1200 2300\nframes 3\nshot \"stopped.png\"\n" +
                            quit();
  const auto run = play("stopped", steps, 300s);
  expect_finished(run, "stopped");
  ASSERT_EQ(server.posts().size(), 1U);
  EXPECT_EQ(server.posts()[0].path, "/api/trajectoires");
}

// Once a valid code is kept, the next start sends the history on its own, once, as soon as the game data is
// loaded.
TEST_F(ClanJourney, HistoryGoesOutOnItsOwnAtTheNextStart) {
  qh_test::FakeGroupServer server;
  point_group_server_at(server.base());
  const std::string first = first_start() + clan_section() + "click \"Personal code:\" 300 0\n" + "type " +
                            in_quotes(kClanCode) + "\nkey enter\nframes 10\n" + quit();
  expect_finished(play("first", first, 300s), "first");
  EXPECT_TRUE(server.posts().empty()) << "no code yet when the first start decided";

  const std::string second =
      "size 1280 2400\nwait \"Settings\" 60\nclick \"Settings\" alone\n"
      "wait \"1 / 1 sent\" 120\nwait \"- finished\" 30\nmove 1200 2300\nframes 3\n"
      "shot \"at-start.png\"\n" +
      quit();
  expect_finished(play("second", second, 300s), "second");
  ASSERT_EQ(server.posts().size(), 1U);
  EXPECT_EQ(server.posts()[0].path, "/api/trajectoires");
  EXPECT_TRUE(nlohmann::json::parse(server.posts()[0].body)["historique"].get<bool>());
}
