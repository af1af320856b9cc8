/*
 * Exercises the upload of clan battles, both a whole replay folder and a single battle, against a
 * local fake HTTP server and temporary folders. HistoryRun wires fake ports into the folder run:
 * replay metadata decides what is a candidate, a JSON store remembers what was sent or set aside,
 * and the counters of a status slot report the outcome. SampleClanBattle feeds the single-battle
 * path with a real sample replay instead. Runs are mostly called directly on the test's thread, so
 * posts, store and status can be read as soon as the call returns; one test starts real threads
 * and has to wait for them. Several expected texts depend on the language in force when a kept
 * text is shown, which is why LocaleScope objects surround them.
 */
#include "quillhaven/integrations/sharing/sharing.hpp"

#include "../../support/fake_gui.hpp"
#include "../../support/locale_scope.hpp"
#include "../clan_upload/fake_group_server.hpp"
#include "quillhaven/util/ui_channel/default_gui.hpp"

#include "krev_core/temp_dir.hpp"
#include "krev_replays/replay_meta.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/data/game_data/build_data.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <stdexcept>
#include <thread>

using namespace quillhaven::integrations::sharing;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Passed as the wait between attempts, so the case that is tried twice (503) stays fast.
constexpr std::chrono::milliseconds kShortWait{20};
// Exactly 32 characters (10 + 10 + 10 + 2). The start test derives its refused codes from this
// length, so a change here must keep it.
const std::string kCode = "abcdefghijABCDEFGHIJ0123456789xy";

// A kept text in the language shown now.
std::optional<std::string> shown(const std::optional<Worded>& text) {
  // No text stays nullopt rather than becoming an empty string, so a test can tell "no error" from
  // an error. The language is looked up at this call, not when the text was stored.
  if (!text) return std::nullopt;
  return text->shown();
}

// Creates the missing parent folders and replaces earlier content. The stream is a temporary that
// closes at the end of its statement, so the bytes are on disk when this returns.
void touch(const fs::path& path, std::string_view bytes = "") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A missing file and an empty one both give an empty string. Binary mode keeps line ends as they
// are, which the byte-for-byte store comparison relies on.
std::string read_file(const fs::path& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// A replay file of which only the head and the metadata can be read, as the history's scan reads it. The
// scenario field carries the battle's arena id for the fake extraction.
void write_replay(const fs::path& path, std::string_view match_group, std::uint32_t build, std::string_view arena,
                  std::string_view player = "Rook") {
  // The values are pasted in without JSON escaping, so arguments must not hold quotes or
  // backslashes.
  const std::string meta =
      "{\"clientVersionFromExe\":\"13,6,0," + std::to_string(build) +
      "\",\"dateTime\":\"01.02.2026 10:11:12\",\"mapName\":\"spaces/10_sample\",\"matchGroup\":\"" +
      std::string(match_group) + "\",\"scenario\":\"" + std::string(arena) + "\",\"playerName\":\"" +
      std::string(player) + "\",\"vehicles\":[]}";
  std::string bytes = "KRVR";
  // Appends a number as four bytes, lowest first: 300 (0x12C) becomes 2C 01 00 00.
  const auto put = [&bytes](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(1);
  // The length in bytes of the metadata has to come directly before it, so a reader knows where
  // the JSON stops.
  put(static_cast<std::uint32_t>(meta.size()));
  bytes += meta;
  touch(path, bytes);
}

// The program's scan and sending over a fake game data: every build below 300 has data, build 300 none. The
// extraction gives a record whose clan ship bears the name "Rook".
struct HistoryRun {
  // The download port captures this object, so a HistoryRun has to stay where it was built: a
  // copy's port would still write to the first object's list.
  explicit HistoryRun(std::vector<std::string> answers = {"/api/trajectoires=200"}) : server(std::move(answers)) {
    ports.resolve =
        [](const krev_core::GameVersion& v) -> std::optional<quillhaven::replay::playback::GameDataHandles> {
      // No data for build 300 and above pushes the run to its download port, which fails below.
      // That is how replays end up counted as missing game data.
      if (v.build >= 300) return std::nullopt;
      return quillhaven::replay::playback::GameDataHandles{dovuzeruro::data::VirtualPath(nullptr), {}, {}, {}};
    };
    ports.download = [this](const krev_core::GameVersion& v,
                            const quillhaven::data::game_data_download::ProgressSink&) {
      // Notes each attempt, then reports failure, so a test can count attempts while the build
      // stays unavailable.
      downloads.push_back(v.build);
      return false;
    };
    ports.read_replay = [](const fs::path& path) -> std::expected<krev_replays::ReplayFile, std::string> {
      auto meta = krev_replays::ReplayMeta::from_file(path);
      if (!meta) return std::unexpected(meta.error().to_string());
      // Only the metadata is filled in. That is enough because the extract port below looks at
      // nothing else.
      krev_replays::ReplayFile file;
      file.meta = std::move(*meta);
      return file;
    };
    ports.extract = [](const quillhaven::replay::playback::GameDataHandles&,
                       krev_replays::ReplayFile file) -> std::expected<Json, std::string> {
      // A replay written with the arena "broken" fails here, after its metadata was accepted, so
      // it is a candidate that counts as failed.
      if (file.meta.scenario == "broken") return std::unexpected(std::string("debut de bataille introuvable"));
      // The ship is on the recorder's own side (team 0 in both places) and flagged as a clan ship.
      // What remains to decide is the name: a replay recorded by "Rook" matches, one by "Kite"
      // does not and is ignored.
      Json ship = Json::object();
      ship["equipe"] = 0;
      ship["clan_qrv"] = true;
      ship["joueur"] = "Rook";
      Json record = Json::object();
      record["arena_id"] = file.meta.scenario;
      record["perspective_equipe"] = 0;
      record["navires"] = Json::array({ship});
      return record;
    };
    ports.url = server.url("/api/trajectoires");
    // The store lies beside the replays folder, not in it, so the scan does not meet it.
    ports.store = dir.path() / "clan_trajectoires_envoyees.json";
    ports.retry_wait = kShortWait;
  }

  void store(std::string_view text) { touch(*ports.store, text); }
  // Each call starts from a fresh status, but the server's posts, the store file and the list of
  // downloads carry over. A second call therefore behaves like a later run of the program over the
  // same folder.
  ClanHistoryStatus run(bool at_opening = false) {
    ClanHistorySlot slot{ClanHistoryStatus{}};
    // Set by hand because the sending function is called directly here, without the thread start
    // around it.
    slot.with([](auto& s) { s->running = true; });
    send_clan_trajectoires(dir.path() / "replays", kCode, at_opening, ports, slot);
    return *slot.copy();
  }
  // The arena ids posted, in order.
  std::vector<std::string> posted() const {
    std::vector<std::string> out;
    for (const auto& post : server.posts()) {
      // A body without partie.arena_id makes get throw, so a malformed post fails the test instead
      // of being left out.
      out.push_back(Json::parse(post.body)["partie"]["arena_id"].get<std::string>());
    }
    return out;
  }

  krev_core::TempDir dir{"qh-clan-history"};
  qh_test::FakeGroupServer server;
  HistoryPorts ports;
  std::vector<std::uint32_t> downloads;
};

}  // namespace

TEST(ClanReplayFiles, ListsReplaysBelowTheFolderWithoutEnteringLinks) {
  krev_core::TempDir dir{"qh-clan-list"};
  const fs::path root = dir.path() / "replays";
  // Four of these eight names must survive. The extension matches in either case; "temp" is left
  // out in either case too; ".krevreplay" is a bare dot name, which std::filesystem gives no
  // extension; and the last extension of "c.krevreplay.bak" is ".bak".
  for (const char* name : {"a.krevreplay", "b.KREVREPLAY", "temp.krevreplay", "Temp.KrevReplay", ".krevreplay",
                           "c.krevreplay.bak", "sub/d.krevreplay", "sub/deeper/e.krevReplay"}) {
    touch(root / name);
  }
  touch(dir.path() / "outside/f.krevreplay");
  // This link leads back to the root: a scan that entered it would list the same files again under
  // sub/loop, or not end.
  fs::create_directory_symlink(root, root / "sub" / "loop");
  fs::create_directory_symlink(dir.path() / "outside", root / "linked");
  std::vector<fs::path> files;
  collect_replay_files(root, files);
  std::vector<std::string> names;
  for (const auto& file : files) names.push_back(file.lexically_relative(root).string());
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  // Neither the loop nor the link to a folder elsewhere is entered.
  EXPECT_EQ(names,
            (std::vector<std::string>{"a.krevreplay", "b.KREVREPLAY", "sub/d.krevreplay", "sub/deeper/e.krevReplay"}));

  // The folder itself may be a link.
  const fs::path through = dir.path() / "through";
  fs::create_directory_symlink(root, through);
  // Emptied first so that the count belongs to this call alone.
  files.clear();
  collect_replay_files(through, files);
  EXPECT_EQ(files.size(), 4U);

  files.clear();
  // A folder that does not exist gives an empty list, not an exception.
  collect_replay_files(dir.path() / "missing", files);
  EXPECT_TRUE(files.empty());
}

TEST(ClanReplayFiles, TheHistorysFolder) {
  krev_core::TempDir dir{"qh-clan-folder"};
  // Only game/replays is created. The paths below "other" do not exist on disk, so their results
  // come from the path's shape alone.
  fs::create_directories(dir.path() / "game/replays");
  const fs::path per_version = dir.path() / "other/replays/12.5.0.0";
  const fs::path plain = dir.path() / "other/replays";
  EXPECT_EQ(clan_history_replay_files((dir.path() / "game").string(), per_version), dir.path() / "game/replays");
  EXPECT_EQ(clan_history_replay_files("", per_version), plain);
  EXPECT_EQ(clan_history_replay_files((dir.path() / "nogame").string(), plain), plain);
  EXPECT_EQ(clan_history_replay_files("", dir.path() / "other/v12"), dir.path() / "other/v12");
  EXPECT_EQ(clan_history_replay_files("", std::nullopt), std::nullopt);
}

TEST(ClanTrajectoires, AnswerAndStopTextsInEachLanguage) {
  struct Case {
    std::uint16_t status;
    bool ok;
    const char* english;
    const char* french;
  };
  // 200 and 204 both count as saved. 302 has no wording of its own and falls to the general text
  // that carries the number; it must not pass as a success.
  const Case cases[] = {
      {200, true, "trajectories saved", "trajectoires enregistrées"},
      {204, true, "trajectories saved", "trajectoires enregistrées"},
      {302, false, "server error (HTTP 302)", "erreur du serveur (HTTP 302)"},
      {400, false, "refused by the server (invalid data)", "refusées par le serveur (données invalides)"},
      {401, false, "personal code unknown - check it with Vedrel",
       "code personnel inconnu - vérifie-le auprès de Vedrel"},
      {403, false, "this code does not belong to the player of this replay",
       "ce code n'appartient pas au joueur de ce replay"},
      {413, false, "battle too large for the server", "partie trop lourde pour le serveur"},
      {429, false, "too many uploads this hour - try again later", "trop d'envois cette heure-ci - réessaie plus tard"},
  };
  for (const auto& c : cases) {
    for (const auto& [locale, text] : {std::pair{"en", c.english}, std::pair{"fr", c.french}}) {
      // Has to live until shown() below has run, since that is where the language is chosen.
      const qh_test::LocaleScope scope(locale);
      const auto [ok, message] = trajectoires_response_message(c.status);
      EXPECT_EQ(std::pair(ok, message.shown()), std::pair(c.ok, std::string(text))) << c.status;
    }
  }
  const std::pair<const char*, const char*> stops[] = {{"en", "stopped: no network"}, {"fr", "arrêt : no network"}};
  for (const auto& [locale, text] : stops) {
    const qh_test::LocaleScope scope(locale);
    ClanHistorySlot slot{ClanHistoryStatus{}};
    // Text from outside is kept word for word, so just the "stopped" prefix changes with the
    // language.
    set_clan_history_stop_reason(slot, Worded::outside("no network"));
    EXPECT_EQ(shown(slot.copy()->last_error), text);
  }
}

TEST(ClanHistory, SendsWhatIsLeftInBuildOrderAndCountsTheRest) {
  const qh_test::LocaleScope french("fr");
  // The statuses are given out in order of arrival: 200 for battle 1001, 413 for 1002, 200 for
  // 1003. The checks below rely on the build order for this pairing.
  HistoryRun run({"/api/trajectoires=200,413,200"});
  const fs::path replays = run.dir.path() / "replays";
  // Written out of build order (250, 100, 200) and partly in a subfolder, so neither the order of
  // writing nor that of the names can give the expected sequence.
  write_replay(replays / "late.krevreplay", "clan", 250, "1003");
  write_replay(replays / "sub/early.krevreplay", "clan", 100, "1001");
  write_replay(replays / "middle.krevreplay", "clan", 200, "1002");
  write_replay(replays / "Upper.krevreplay", "Clan", 100, "2001");  // not a clan battle
  write_replay(replays / "random.krevreplay", "pvp", 100, "2002");
  write_replay(replays / "sent.krevreplay", "clan", 100, "77");           // sent by file name
  write_replay(replays / "aside.krevreplay", "clan", 100, "78");          // set aside
  write_replay(replays / "again.krevreplay", "clan", 100, "5000");        // battle sent from another file
  write_replay(replays / "other.krevreplay", "clan", 100, "79", "Kite");  // the clan ship is not the recorder's
  write_replay(replays / "broken.krevreplay", "clan", 100, "broken");
  write_replay(replays / "nodata1.krevreplay", "clan", 300, "80");
  write_replay(replays / "nodata2.krevreplay", "clan", 300, "81");
  // Has no valid head, so it never becomes a candidate and appears in none of the counters.
  touch(replays / "unreadable.krevreplay", "not a replay");
  // Battle 77 is known by its own file name and needs no extraction. Battle 5000 is stored under
  // another file name, so again.krevreplay can be recognised only by the arena id, once it has
  // been extracted.
  run.store(
      "{\n  \"parties\": {\n    \"5000\": \"old.krevreplay\",\n    \"77\": \"sent.krevreplay\"\n  },\n  \"ignores\": "
      "[\n"
      "    \"aside.krevreplay\"\n  ],\n  \"builds_introuvables\": []\n}");

  const auto status = run.run();
  EXPECT_EQ(run.posted(), (std::vector<std::string>{"1001", "1002", "1003"}));
  // Ten replays are marked "clan"; sent and aside drop out by file name, leaving 8. Those split
  // into 2 sent, 1 found already sent by battle, 1 refused for its player, 2 failed and 2 without
  // game data.
  EXPECT_EQ(status.candidates, 8U);
  EXPECT_EQ(status.sent, 2U);
  EXPECT_EQ(status.already_sent, 2U);  // by file name, then by battle
  EXPECT_EQ(status.ignored, 2U);       // listed, then refused
  EXPECT_EQ(status.failed, 2U);        // the extraction and the 413
  EXPECT_EQ(status.missing_game_data, 2U);
  EXPECT_EQ(status.builds_downloaded, 0U);
  EXPECT_EQ(shown(status.last_error), "partie trop lourde pour le serveur");
  EXPECT_FALSE(status.download);
  EXPECT_EQ(run.downloads, std::vector<std::uint32_t>{300});  // one attempt for the two replays of the build

  // Every post carries the history flag and the code in its header; they start 200 ms apart at least. The
  // server sees them arrive: a first request's connection set-up may take a few of those milliseconds, while
  // posts without the spacing arrive a few milliseconds apart.
  const auto posts = run.server.posts();
  ASSERT_EQ(posts.size(), 3U);
  for (std::size_t i = 0; i < posts.size(); ++i) {
    EXPECT_TRUE(Json::parse(posts[i].body)["historique"].get<bool>());
    EXPECT_NE(std::find(posts[i].headers.begin(), posts[i].headers.end(),
                        std::pair<std::string, std::string>("X-Code-Clan", kCode)),
              posts[i].headers.end());
    if (i > 0) {
      // In seconds: 30 ms of slack below the 200 ms spacing.
      EXPECT_GE(posts[i].at - posts[i - 1].at, 0.17) << i;
    }
  }

  const auto stored = nlohmann::json::parse(read_file(*run.ports.store));
  // Battle 5000 now points to again.krevreplay, so the next run can skip that file by name. Battle
  // 1002 is absent because the 413 is not final for the store, and early.krevreplay is stored
  // without its subfolder. The key order plays no part, as nlohmann::json sorts object keys.
  EXPECT_EQ(stored["parties"], (nlohmann::json{{"1001", "early.krevreplay"},
                                               {"1003", "late.krevreplay"},
                                               {"5000", "again.krevreplay"},
                                               {"77", "sent.krevreplay"}}));
  // The replay refused for its player has joined the list. The broken one has not, so it will be
  // tried again.
  EXPECT_EQ(stored["ignores"], (nlohmann::json{"aside.krevreplay", "other.krevreplay"}));
  // Braces around one number make an array in nlohmann::json, so this compares with [300], not
  // with 300.
  EXPECT_EQ(stored["builds_introuvables"], nlohmann::json{300});

  // A later run started at opening neither sends again nor tries the missing build again; from the settings
  // tab it tries the build again.
  const auto again = run.run(true);
  // Three posts from the first run plus one.
  EXPECT_EQ(run.server.posts().size(), 4U);  // only the battle the server refused with 413
  EXPECT_EQ(run.posted().back(), "1002");
  EXPECT_EQ(again.candidates, 4U);  // middle, broken and the two of build 300
  EXPECT_EQ(run.downloads.size(), 1U);
  run.run(false);
  // The stored missing build holds back only the run at opening; this one asks for it a second
  // time, which adds an entry.
  EXPECT_EQ(run.downloads.size(), 2U);
}

TEST(ClanHistory, NoAnswerOrARefusedCodeStopsTheRun) {
  // The stop reason stays on screen: read again after a change of language, it reads in the new one.
  struct Case {
    const char* answers;
    const char* last_error;
    const char* english;
  };
  const Case cases[] = {
      {"/api/trajectoires=429", "arrêt : trop d'envois cette heure-ci - réessaie plus tard",
       "stopped: too many uploads this hour - try again later"},
      {"/api/trajectoires=401", "arrêt : code personnel inconnu - vérifie-le auprès de Vedrel",
       "stopped: personal code unknown - check it with Vedrel"},
      {"/api/trajectoires=403", "arrêt : ce code n'appartient pas au joueur de ce replay",
       "stopped: this code does not belong to the player of this replay"},
      {"/api/trajectoires=503", "arrêt : échec de l'envoi (HTTP 503), abandon après 2 essais",
       "stopped: upload failed (HTTP 503), gave up after 2 attempts"},
  };
  for (const auto& c : cases) {
    // A fresh server and folder for each case, so the post counts start at zero.
    HistoryRun run({c.answers});
    // Two battles are needed: if the run went on after the first answer, the second would add a
    // post of its own.
    write_replay(run.dir.path() / "replays/one.krevreplay", "clan", 100, "1001");
    write_replay(run.dir.path() / "replays/two.krevreplay", "clan", 100, "1002");
    const std::string store = "{\n  \"parties\": {},\n  \"ignores\": [],\n  \"builds_introuvables\": []\n}";
    run.store(store);
    // Held in an optional so that French can end before the English scope begins, while the status
    // made under French lives on.
    std::optional<qh_test::LocaleScope> french(std::in_place, "fr");
    const auto status = run.run();
    EXPECT_EQ(shown(status.last_error), c.last_error) << c.answers;
    french.reset();
    const qh_test::LocaleScope english("en");
    EXPECT_EQ(shown(status.last_error), c.english) << c.answers;
    // The battle on which the run stopped is neither sent nor failed; a failure such as the 413
    // counts, but does not stop the run.
    EXPECT_EQ(status.sent + status.failed, 0U) << c.answers;
    // 503 is tried a second time for the same battle before giving up, hence two posts. The other
    // answers stop the run at once.
    EXPECT_EQ(run.server.posts().size(), std::string_view(c.answers).ends_with("503") ? 2U : 1U) << c.answers;
    // Nothing was recorded, so both battles remain to be sent by a later run.
    EXPECT_EQ(read_file(*run.ports.store), store) << c.answers;
  }
}

TEST(ClanHistory, EmptyFolder) {
  HistoryRun run;
  fs::create_directories(run.dir.path() / "replays");
  const auto status = run.run();
  // The counters are unsigned, so a sum of 0 means each of them is 0.
  EXPECT_EQ(status.candidates + status.already_sent + status.ignored, 0U);
  EXPECT_TRUE(run.server.posts().empty());
}

TEST(ClanHistory, TheRunningMarkIsClearedOnEveryExit) {
  const qh_test::LocaleScope french("fr");
  ClanHistorySlot slot{ClanHistoryStatus{}};
  slot.with([](auto& record) { record->running = true; });
  int calls = 0;
  // Called directly rather than spawned: the counter needs no lock, and in the second half the
  // exception can reach EXPECT_THROW.
  clan_trajectoires_history_thread(
      {}, [&](const ClanHistoryJob&, ClanHistorySlot&) { ++calls; }, slot);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(slot.copy()->running);
  EXPECT_FALSE(slot.copy()->last_error.has_value());

  // A run that ends by a failure does not stay "running", and says that it stopped.
  slot.with([](auto& record) { record->running = true; });
  // The exception still leaves the function after the slot is cleaned up. The stored reason is a
  // general text; the exception's own "x" does not show.
  EXPECT_THROW(clan_trajectoires_history_thread(
                   {}, [](const ClanHistoryJob&, ClanHistorySlot&) { throw std::runtime_error("x"); }, slot),
               std::runtime_error);
  EXPECT_FALSE(slot.copy()->running);
  EXPECT_EQ(shown(slot.copy()->last_error), "arrêt : erreur inattendue pendant l'envoi");
}

TEST(ClanHistory, OneRunAtATimeEachStartingFromZero) {
  // Starts empty on purpose: the start itself must put a record there, or the first run would
  // write through an empty optional.
  ClanHistorySlot slot{std::nullopt};
  std::promise<void> release;
  // A shared_future can be copied into the callable, so the run waits on its own copy.
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> entered;
  ASSERT_TRUE(spawn_clan_history_thread(
      {},
      [&, released](const ClanHistoryJob&, ClanHistorySlot& s) {
        // Written before `entered` is set, so once the test has waited for `entered`, the 5 is
        // certain to be visible.
        s.with([](auto& record) { record->sent = 5; });
        entered.set_value();
        released.wait();
      },
      slot));
  entered.get_future().wait();
  EXPECT_FALSE(spawn_clan_history_thread(
      {}, [](const ClanHistoryJob&, ClanHistorySlot&) {}, slot));
  // The refused start must not have replaced the record of the run in progress.
  EXPECT_EQ(slot.copy()->sent, 5U);
  // The ended run's thread clears `running`; until then a start is refused. Waiting for it also keeps the slot
  // and the promises alive until the thread is done with them.
  const auto wait_until_ended = [&slot] {
    // The steady clock is not moved by changes of the system time, so the limit stays ten seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (slot.copy()->running) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  };
  release.set_value();
  ASSERT_TRUE(wait_until_ended()) << "the first run did not end within 10 s";
  std::promise<void> second;
  ASSERT_TRUE(spawn_clan_history_thread(
      {}, [&](const ClanHistoryJob&, ClanHistorySlot&) { second.set_value(); }, slot));
  ASSERT_EQ(second.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the second run did not start within 10 s";
  // `second` is set inside the run, before its thread has finished with the slot, so the end needs
  // a wait of its own.
  ASSERT_TRUE(wait_until_ended()) << "the second run did not end within 10 s";
  // The 5 left by the first run is gone: an accepted start puts in a new record.
  EXPECT_EQ(slot.copy()->sent, 0U);
}

TEST(ClanStatusSink, WritesOnlyWhileADownloadIsShown) {
  ClanHistorySlot slot{std::nullopt};
  const auto sink = clan_status_sink(slot);
  // Progress can arrive when no status exists, or when no download is shown. It must then create
  // neither of them.
  sink(1, 2);
  EXPECT_FALSE(slot.copy().has_value());

  slot.with([](auto& status) { status = ClanHistoryStatus{}; });
  sink(1, 2);
  EXPECT_FALSE(slot.copy()->download);

  // Once a download is shown, progress fills in its two numbers (5 of 9) and leaves its label
  // alone.
  slot.with([](auto& status) { status->download = ClanHistoryStatus::Download{"14.1.0"}; });
  sink(5, 9);
  const auto after = slot.copy();
  EXPECT_EQ(after->download->done, 5U);
  EXPECT_EQ(after->download->total, 9U);
  EXPECT_EQ(after->download->label, "14.1.0");
}

// The settings read these records as they draw, so each change wakes the window: at once for an answer or
// the end of a run, within a tenth of a second for a download's progress.
TEST(ClanStatus, EveryChangeWakesTheWindow) {
  using Request = qh_test::FakeGui::Request;
  auto gui = qh_test::make_fake_gui();
  // The default window is shared by the whole process, so it is taken out again at the end;
  // otherwise later tests would still reach this one.
  quillhaven::util::ui_channel::set_default_gui(gui);
  ClanHistorySlot slot{ClanHistoryStatus{}};
  // Without a download on display the sink writes nothing, and the progress case would have no
  // change to announce.
  slot.with([](auto& status) { status->download = ClanHistoryStatus::Download{"14.1.0"}; });
  // In `request`, nullopt stands for a wake at once and a duration for a wake within that time.
  const struct {
    const char* name;
    std::function<void()> change;
    Request request;
  } cases[] = {
      {"a battle's answer", [] { set_clan_trajectoires_status(false, Worded::outside("refusées")); }, std::nullopt},
      {"a stop reason", [&] { set_clan_history_stop_reason(slot, Worded::outside("plus de réseau")); }, std::nullopt},
      {"a download's progress", [&] { clan_status_sink(slot)(3, 4); }, std::chrono::milliseconds(100)},
      {"the end of a run",
       [&] { clan_trajectoires_history_thread({}, [](const ClanHistoryJob&, ClanHistorySlot&) {}, slot); },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)gui->take();
    // The requests were drained just before, so a wake left by an earlier case cannot satisfy this
    // one.
    c.change();
    const auto requests = gui->take();
    // Looks for the expected request among those made, so additional wakes do not fail the case.
    EXPECT_NE(std::find(requests.begin(), requests.end(), c.request), requests.end());
  }
  quillhaven::util::ui_channel::set_default_gui(nullptr);
}

namespace {

// The sample installation's clan battle with its build's game data, as the parser hands them over.
struct SampleClanBattle {
  SampleClanBattle() {
    // Loaded once per process and shared by later samples, as it is static. A failed load is kept
    // as null and leaves `handles` empty.
    static const quillhaven::data::game_data::SharedBuildData build = [] {
      auto data = quillhaven::data::game_data::from_live_install(
          qh_test_paths::sample_dir(), 8123456, "en", std::make_shared<const std::string>("null"), std::nullopt);
      return data ? std::make_shared<quillhaven::data::game_data::SharedBuild>(std::move(*data)) : nullptr;
    }();
    if (build) handles = quillhaven::replay::playback::capture_game_data_handles(*build);
    if (auto file = krev_replays::ReplayFile::from_file(qh_test_paths::sample_dir() / "replays" /
                                                        "20260405_201530_clan_battle_Skua.krevreplay")) {
      replay = std::move(*file);
    }
  }
  // Reads both optionals without checking them, so a test has to assert them first. The job gets
  // its own copy of the replay, which lets a test alter one job without touching the sample.
  SingleBattleJob job(const std::string& url, const fs::path& store) const {
    return SingleBattleJob{*replay, kCode, "skua.krevreplay", *handles, 4242, url, store, kShortWait};
  }
  std::optional<quillhaven::replay::playback::GameDataHandles> handles;
  std::optional<krev_replays::ReplayFile> replay;
};

}  // namespace

TEST(ClanTrajectoiresThread, TheServersAnswerBecomesTheStatus) {
  const qh_test::LocaleScope french("fr");
  SampleClanBattle sample;
  ASSERT_TRUE(sample.handles && sample.replay) << "no sample installation";
  krev_core::TempDir dir{"qh-clan-single"};
  const fs::path store = dir.path() / "clan_trajectoires_envoyees.json";
  // One status for each of the three sends below, in order. The fourth job must not reach the
  // server.
  qh_test::FakeGroupServer server({"/api/trajectoires=401,204,302"});
  qh_test::LogCapture logs({"quillhaven::clan_trajectoires"});

  clan_trajectoires_thread(sample.job(server.url("/api/trajectoires"), store));
  auto status = clan_trajectoires_status();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->message.shown(), "code personnel inconnu - vérifie-le auprès de Vedrel");
  EXPECT_FALSE(status->ok);
  // A refusal leaves no store file behind, so the battle does not count as sent.
  EXPECT_FALSE(fs::exists(store));
  EXPECT_EQ(logs.messages().back(),
            "trajectoires clan : partie 4242 : code personnel inconnu - vérifie-le auprès de Vedrel");

  clan_trajectoires_thread(sample.job(server.url("/api/trajectoires"), store));
  status = clan_trajectoires_status();
  EXPECT_EQ(status->message.shown(), "trajectoires enregistrées");
  EXPECT_TRUE(status->ok);
  // 204 counts as saved, and the battle is stored under the job's id with its file name.
  EXPECT_EQ(nlohmann::json::parse(read_file(store))["parties"], (nlohmann::json{{"4242", "skua.krevreplay"}}));
  EXPECT_EQ(logs.messages().back(), "trajectoires clan : partie 4242 trajectoires enregistrées");

  clan_trajectoires_thread(sample.job(server.url("/api/trajectoires"), store));
  EXPECT_EQ(clan_trajectoires_status()->message.shown(), "erreur du serveur (HTTP 302)");
  {
    // The status stays on screen: after a change of language it reads in the new one.
    const qh_test::LocaleScope english("en");
    EXPECT_EQ(clan_trajectoires_status()->message.shown(), "server error (HTTP 302)");
  }

  const auto posts = server.posts();
  ASSERT_EQ(posts.size(), 3U);
  const auto body = Json::parse(posts[0].body);
  // False marks a single battle; the folder run sends true in the same field.
  EXPECT_FALSE(body["historique"].get<bool>());
  EXPECT_EQ(std::find(posts[0].headers.begin(), posts[0].headers.end(),
                      std::pair<std::string, std::string>("X-Code-Clan", kCode)) == posts[0].headers.end(),
            false);
  // The code travels in a header but must not appear in any captured log line, including the one
  // for the unknown code.
  for (const auto& message : logs.messages()) EXPECT_EQ(message.find(kCode), std::string::npos) << message;

  // A battle the recording player did not sail for the clan is not sent and leaves the status alone.
  auto other = sample.job(server.url("/api/trajectoires"), store);
  // With this name the recorder no longer matches a clan ship in the extracted battle, so the job
  // ends before any post.
  other.replay.meta.playerName = "Nobody";
  clan_trajectoires_thread(std::move(other));
  EXPECT_EQ(server.posts().size(), 3U);
  EXPECT_EQ(clan_trajectoires_status()->message.shown(), "erreur du serveur (HTTP 302)");
}

TEST(ClanTrajectoiresStart, ChecksTheSettingsTheBattleAndEachBattleOnce) {
  // Fixed once and passed to each start, so the ages are exact to the second at the limit.
  const auto now = std::chrono::system_clock::now();
  int reached = 0;  // starts that passed every check and asked for the game data
  // No start here can return true, because the game data callback gives nothing. `reached` is
  // therefore what tells a start stopped by a check from one that passed them all.
  const auto battle = [&](std::int64_t id, std::chrono::seconds age, bool reports = true) {
    ParsedClanBattle b;
    b.has_reports = reports;
    b.arena_id = id;
    b.battle_time = now - age;
    b.game_data = [&reached]() -> std::optional<quillhaven::replay::playback::GameDataHandles> {
      ++reached;
      return std::nullopt;  // no build loaded: nothing starts
    };
    return b;
  };
  // The blank and the tab around the code must be trimmed: untrimmed it would be 34 characters
  // long and fail the length check.
  const quillhaven::integrations::clan_upload::UploadSettings good{true, " " + kCode + "\t", "https://stats.example"};
  const auto with_code = [&](std::string code) {
    auto s = good;
    s.code = std::move(code);
    return s;
  };
  // The starts run while this array is built. All use battle 1, so a refused start must not mark
  // its battle as tried, or the accepted start further down would never reach the game data. The
  // codes have 31 and 33 characters, then 32 with a character that is not allowed; 172801 s is one
  // second over 48 hours.
  const std::pair<const char*, bool> refused[] = {
      {"disabled",
       start_clan_trajectoires_upload(battle(1, std::chrono::seconds(0)), {false, kCode, good.server}, now)},
      {"31", start_clan_trajectoires_upload(battle(1, std::chrono::seconds(0)), with_code(kCode.substr(1)), now)},
      {"33", start_clan_trajectoires_upload(battle(1, std::chrono::seconds(0)), with_code(kCode + "a"), now)},
      {"dash",
       start_clan_trajectoires_upload(battle(1, std::chrono::seconds(0)), with_code(kCode.substr(1) + "-"), now)},
      {"reports", start_clan_trajectoires_upload(battle(1, std::chrono::seconds(0), false), good, now)},
      {"old", start_clan_trajectoires_upload(battle(1, std::chrono::seconds(172801)), good, now)},
  };
  for (const auto& [name, started] : refused) EXPECT_FALSE(started) << name;
  EXPECT_EQ(reached, 0);
  // 172800 s is not too old; with no build loaded nothing starts, and the battle is not tried again.
  EXPECT_FALSE(start_clan_trajectoires_upload(battle(1, std::chrono::seconds(172800)), good, now));
  EXPECT_EQ(reached, 1);
  EXPECT_FALSE(start_clan_trajectoires_upload(battle(1, std::chrono::seconds(0)), good, now));
  // Battle 1 was already tried, so even a fresh copy of it stops before the game data.
  EXPECT_EQ(reached, 1);
  // A battle time one minute ahead of `now` is accepted, and a new id gets its own attempt.
  EXPECT_FALSE(start_clan_trajectoires_upload(battle(2, std::chrono::seconds(-60)), good, now));
  EXPECT_EQ(reached, 2);
}
