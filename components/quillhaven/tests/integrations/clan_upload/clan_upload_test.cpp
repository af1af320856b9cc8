/*
 * Follows a battle on its way to the group server: the export is anonymised, wrapped in an
 * envelope, posted with a personal code, and the answer becomes a status text in the current
 * language. Requests go to a local FakeGroupServer, whose recorded posts show what was really
 * sent. The first cases call single steps; later ones run clan_upload_thread directly, then
 * start_clan_upload, which decides whether a thread begins. The last status and the battles
 * already tried outlive a call, so the steps inside those later cases depend on their order.
 */
#include "quillhaven/integrations/clan_upload/clan_upload.hpp"

#include "fake_group_server.hpp"

#include "../../support/locale_scope.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace quillhaven::integrations::clan_upload;

namespace {

// Handed to the posts and upload jobs as their wait, so the cases that make a second attempt
// finish quickly.
constexpr std::chrono::milliseconds kShortWait{20};
// Ten small letters, ten capitals, ten digits and two more letters make exactly the 32 characters
// a valid code needs.
const std::string kCode = "abcdefghijABCDEFGHIJ0123456789xy";

// 24 players: three clan mates (the recording player at 0, others at 7 and 15), the rest outside the clan
// with db_id 9000<i>; player 5 is on team 1, player 9 has no team and player 10 a negative one. Every
// vehicle dealt damage to players 5 and 7.
Json export_of_24() {
  Json vehicles = Json::array();
  for (int i = 0; i < 24; ++i) {
    const bool mate = i == 0 || i == 7 || i == 15;
    Json player = Json::object();
    player["name"] = "Player" + std::to_string(i);
    // The two number ranges tell the groups apart: player 7 gets 10007 and stays readable, player
    // 5 gets 900005 and must disappear from the payload.
    player["db_id"] = mate ? 10000 + i : 900000 + i;
    player["clan"] = mate ? "Q_R_V" : (i % 2 == 0 ? "OTHER" : "");
    player["realm"] = "eu";
    // Players 0 to 11 are on team 0 and 12 to 23 on team 1, apart from the three exceptions at 5,
    // 9 and 10.
    if (i != 9) player["team_id"] = i == 10 ? -1 : (i < 12 ? (i == 5 ? 1 : 0) : 1);
    player["is_replay_perspective"] = i == 0;
    Json vehicle = Json::object();
    vehicle["player"] = std::move(player);
    vehicle["name"] = "Ship";
    Json interactions = Json::object();
    // The keys are db_ids written as text, so anonymising has to change them along with the player
    // entries. Otherwise 900005 would still identify player 5 in every vehicle's results.
    interactions["900005"] = 1200;
    interactions["10007"] = 300;
    vehicle["server_results"] = Json{{"damage", 5}, {"damage_interactions", std::move(interactions)}};
    vehicles.push_back(std::move(vehicle));
  }
  Json value = Json::object();
  value["game_chat"] = Json::array({"gg"});
  value["metadata"] = Json{{"map", "spaces/10_sample"}, {"arena_id", "old"}};
  value["vehicles"] = std::move(vehicles);
  return value;
}

// The poster's result with its failure in the language shown now.
std::expected<std::uint16_t, std::string> shown(const PostResult& result) {
  if (result) return *result;
  // The text is fixed at this call, so the LocaleScope that a test wants to check must still be
  // alive here.
  return std::unexpected(result.error().shown());
}

// Names are compared with their exact letter case. The marker returned for an absent header makes
// a failed comparison easy to read.
std::string header(const qh_test::RecordedPost& post, std::string_view name) {
  for (const auto& [key, value] : post.headers) {
    if (key == name) return value;
  }
  return "<none>";
}

}  // namespace

TEST(ClanPayload, AnonymisesEveryPlayerOutsideTheClan) {
  auto prepared = prepare_clan_payload(export_of_24(), -42);
  ASSERT_TRUE(prepared) << prepared.error().debug_text();
  const Json& vehicles = (*prepared)["vehicles"];
  EXPECT_FALSE(prepared->contains("game_chat"));
  // The arena id passed as an argument replaces the export's own "old" and is written as text,
  // sign included.
  EXPECT_EQ((*prepared)["metadata"]["arena_id"], "-42");
  // A replacement name is built from the team and the position in the vehicle list: player 5 on
  // team 1 becomes anon-1-5. A missing or negative team counts as 0, and the position keeps the
  // names distinct.
  EXPECT_EQ(vehicles[5]["player"]["name"], "anon-1-5");
  EXPECT_EQ(vehicles[9]["player"]["name"], "anon-0-9");    // no team
  EXPECT_EQ(vehicles[10]["player"]["name"], "anon-0-10");  // negative team
  EXPECT_TRUE(vehicles[5]["player"]["db_id"].is_null());
  EXPECT_EQ(vehicles[7]["player"]["name"], "Player7");
  EXPECT_EQ(vehicles[7]["player"]["db_id"], 10007);
  // The renamed key keeps its place and value; a clan mate's key stays.
  const Json& interactions = vehicles[3]["server_results"]["damage_interactions"];
  // Still two entries: the old key must be gone, not merely joined by a new one.
  ASSERT_EQ(interactions.size(), 2U);
  EXPECT_EQ(interactions.begin().key(), "anon-1-5");
  EXPECT_EQ(interactions["anon-1-5"], 1200);
  EXPECT_EQ(interactions["10007"], 300);

  // The whole document, read by Python.
  krev_core::TempDir dir{"qh-clan-body"};
  const auto file = dir.path() / "body.json";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // Python opens it.
  std::ofstream(file, std::ios::binary) << build_clan_envelope(std::move(*prepared)).dump();
  const auto script =
      qh_test_paths::source_dir() / "components/quillhaven/tests/integrations/clan_upload/check_clan_body.py";
  // The script receives the body and the names that may remain readable. Its exit status is the
  // verdict, and only 0 passes.
  const std::string command = "python3 '" + script.string() + "' '" + file.string() + "' Player0,Player7,Player15";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(ClanPayload, RefusesWhatItCannotSendWithTheReason) {
  using Kind = ClanUploadSkip::Kind;
  // Each call starts from a fresh export and damages one thing, so a refusal can only come from
  // that change.
  const auto with = [](auto change) {
    Json value = export_of_24();
    change(value);
    return value;
  };
  struct Case {
    const char* name;
    Json value;
    ClanUploadSkip skip;
    const char* debug;
  };
  // The word inside Malformed names the part that has the wrong shape. An empty vehicle list has
  // the right shape and therefore counts as NoPerspective. The last case breaks vehicle 20 while
  // the recording player at 0 is intact, so finding that player must not end the check of the
  // list.
  const Case cases[] = {
      {"not an object", Json::array(), {Kind::Malformed, "partie"}, "Malformed(\"partie\")"},
      {"no metadata",
       with([](Json& v) { v.erase("metadata"); }),
       {Kind::Malformed, "metadata"},
       "Malformed(\"metadata\")"},
      {"vehicles not an array",
       with([](Json& v) { v["vehicles"] = Json::object(); }),
       {Kind::Malformed, "vehicles"},
       "Malformed(\"vehicles\")"},
      {"no vehicle", with([](Json& v) { v["vehicles"] = Json::array(); }), {Kind::NoPerspective}, "NoPerspective"},
      {"no recording player",
       with([](Json& v) { v["vehicles"][0]["player"]["is_replay_perspective"] = false; }),
       {Kind::NoPerspective},
       "NoPerspective"},
      {"other letter case",
       with([](Json& v) { v["vehicles"][0]["player"]["clan"] = "q_r_v"; }),
       {Kind::PerspectiveNotInClan},
       "PerspectiveNotInClan"},
      {"a vehicle without player",
       with([](Json& v) { v["vehicles"][20].erase("player"); }),
       {Kind::Malformed, "player"},
       "Malformed(\"player\")"},
  };
  for (const auto& c : cases) {
    const auto prepared = prepare_clan_payload(c.value, 1);
    ASSERT_FALSE(prepared) << c.name;
    // The error value and its debug text are checked separately, since a right kind could still be
    // printed wrongly.
    EXPECT_EQ(prepared.error(), c.skip) << c.name;
    EXPECT_EQ(prepared.error().debug_text(), c.debug) << c.name;
  }
}

TEST(ClanPayload, EnvelopeAndAnswerTextsInEachLanguage) {
  // The whole string is compared, so the order of the three keys and the tool name with its
  // version are part of the format.
  EXPECT_EQ(build_clan_envelope(Json::object()).dump(), R"({"format":1,"outil":"quillhaven-qrv/1.0.6","partie":{}})");
  struct Case {
    std::uint16_t status;
    bool ok;
    const char* english;
    const char* french;
  };
  // 200 and 299 mark both ends of the success range. 302 and 404 have no sentence of their own and
  // fall back to the general one, which carries the number.
  const Case cases[] = {
      {200, true, "battle saved", "partie enregistrée"},
      {299, true, "battle saved", "partie enregistrée"},
      {400, false, "refused by the server (invalid data)", "refusée par le serveur (données invalides)"},
      {401, false, "personal code unknown - check it with Vedrel",
       "code personnel inconnu - vérifie-le auprès de Vedrel"},
      {403, false, "this code does not belong to the player of this replay",
       "ce code n'appartient pas au joueur de ce replay"},
      {413, false, "battle too large for the server", "partie trop lourde pour le serveur"},
      {429, false, "too many uploads this hour (60 max) - retrying at the next battle",
       "trop d'envois cette heure-ci (60 max) - réessai à la prochaine partie"},
      {404, false, "server error (HTTP 404)", "erreur du serveur (HTTP 404)"},
      {302, false, "server error (HTTP 302)", "erreur du serveur (HTTP 302)"},
  };
  for (const auto& c : cases) {
    for (const auto& [locale, text] : {std::pair{"en", c.english}, std::pair{"fr", c.french}}) {
      // The scope lasts for one pass of the loop, so shown() must be called inside it to get this
      // language.
      const qh_test::LocaleScope scope(locale);
      const auto [ok, message] = clan_upload_response_message(c.status);
      EXPECT_EQ(std::pair(ok, message.shown()), std::pair(c.ok, std::string(text))) << c.status;
    }
  }
}

TEST(ClanCode, TrimmedCodeOfThirtyTwoLettersOrDigits) {
  EXPECT_EQ(trim_clan_code(" \t" + kCode + "\xC2\xA0\n"), kCode);  // a no-break space is white space too
  EXPECT_TRUE(is_valid_clan_code(kCode));
  // The first two codes fail by length alone. The next two are 32 bytes long, 31 + 1 and 30 + 2,
  // so only a check of each character for plain letters and digits can refuse them.
  EXPECT_FALSE(is_valid_clan_code(kCode.substr(1)));                   // 31
  EXPECT_FALSE(is_valid_clan_code(kCode + "z"));                       // 33
  EXPECT_FALSE(is_valid_clan_code(kCode.substr(0, 31) + "-"));         // a dash
  EXPECT_FALSE(is_valid_clan_code(kCode.substr(0, 30) + "\xC3\xA9"));  // an accented letter, 32 bytes
}

TEST(GroupServer, OnlyHttpsOrLoopbackHttp) {
  // A final slash is accepted and not doubled when the path is appended. Plain http needs a
  // loopback host compared as a whole: 127.0.0.1.evil.example begins like one but is another host.
  // User data, a base path or a query refuses the address, even with https.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://stats.example", "https://stats.example/api/envoi"},
      {"https://stats.example:8443/", "https://stats.example:8443/api/envoi"},
      {"http://127.0.0.1:5000", "http://127.0.0.1:5000/api/envoi"},
      {"http://localhost:5000", "http://localhost:5000/api/envoi"},
      {"http://[::1]:5000", "http://[::1]:5000/api/envoi"},
      {"", std::nullopt},
      {"http://stats.example", std::nullopt},
      {"http://127.0.0.1.evil.example", std::nullopt},
      {"ftp://stats.example", std::nullopt},
      {"https://user:pw@stats.example", std::nullopt},
      {"https://stats.example/base", std::nullopt},
      {"https://stats.example?x=1", std::nullopt},
  };
  for (const auto& [base, expected] : cases) EXPECT_EQ(group_server_endpoint(base, "/api/envoi"), expected) << base;
}

TEST(ClanPoster, RetriesOnlyAfterNoAnswerOrAServerError) {
  const qh_test::LocaleScope french("fr");
  struct Case {
    const char* answers;
    std::expected<std::uint16_t, std::string> result;
    std::size_t requests;
  };
  // Two attempts are the maximum: 503 twice gives an error that keeps the last status, and 503
  // then 200 succeeds on the second request. Other answers are final after one request, and they
  // are returned as a status, not as an error. That includes 302, so a redirect is not followed
  // with the code.
  const Case cases[] = {
      {"503,503", std::unexpected(std::string("échec de l'envoi (HTTP 503), abandon après 2 essais")), 2},
      {"503,200", 200, 2},
      {"401", 401, 1},
      {"404", 404, 1},
      {"302", 302, 1},
  };
  for (const auto& c : cases) {
    qh_test::FakeGroupServer server({std::string("/api/envoi=") + c.answers});
    EXPECT_EQ(shown(post_clan_json(server.url("/api/envoi"), kCode, "{}", kShortWait)), c.result) << c.answers;
    // The result alone cannot show a needless repeat, so the requests that reached the server are
    // counted too.
    EXPECT_EQ(server.posts().size(), c.requests) << c.answers;
  }
}

TEST(ClanPoster, HeadersInOrderAndTheCodeOnlyInItsHeader) {
  qh_test::FakeGroupServer server;
  // Must be in place before the post, since the loop at the end searches the messages of this call
  // for the code.
  qh_test::LogCapture logs({"quillhaven::clan_upload"});
  const std::string body = R"({"format":1})";
  ASSERT_EQ(post_clan_json(server.url("/api/envoi"), kCode, body, kShortWait), 200);
  const auto posts = server.posts();
  ASSERT_EQ(posts.size(), 1U);
  std::vector<std::string> names;
  for (const auto& [name, value] : posts[0].headers) {
    // The HTTP client may send headers of its own, so the order is checked among these three only.
    if (name == "Content-Type" || name == "User-Agent" || name == "X-Code-Clan") names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Content-Type", "User-Agent", "X-Code-Clan"}));
  EXPECT_EQ(header(posts[0], "Content-Type"), "application/json");
  EXPECT_EQ(header(posts[0], "User-Agent"), "quillhaven-qrv/1.0.6");
  EXPECT_EQ(header(posts[0], "X-Code-Clan"), kCode);
  EXPECT_EQ(posts[0].body, body);
  for (const auto& message : logs.messages()) EXPECT_EQ(message.find(kCode), std::string::npos) << message;
}

TEST(ClanPoster, UnreachableServerInEachLanguage) {
  // Nothing listens on the reserved port, so both attempts fail without any HTTP status and the
  // text names the cause instead of a number.
  const auto port = qh_test::reserve_loopback_port();
  const std::pair<const char*, const char*> cases[] = {
      {"en", "upload failed (server unreachable), gave up after 2 attempts"},
      {"fr", "échec de l'envoi (serveur injoignable), abandon après 2 essais"},
  };
  for (const auto& [locale, text] : cases) {
    const qh_test::LocaleScope scope(locale);
    const auto result =
        post_clan_json("http://127.0.0.1:" + std::to_string(port) + "/api/envoi", kCode, "{}", kShortWait);
    EXPECT_EQ(shown(result), std::unexpected(std::string(text))) << locale;
  }
}

TEST(ClanUploadThread, BodyLimitAndTheOutcomeAsStatus) {
  const qh_test::LocaleScope french("fr");
  // Pads the battle's map name until the body has exactly `size` bytes.
  const auto job_of_size = [](std::size_t size, const std::string& url) {
    Json value = export_of_24();
    // Measured with the same arena id, 7, as the final job, because the id is part of the body and
    // its digits count.
    const std::size_t base = build_clan_envelope(*prepare_clan_payload(value, 7)).dump().size();
    // The letter m needs no escaping in JSON, so each one adds exactly one byte. The old name has
    // 16 characters, so the new one gets size - base + 16. The size asked for must be at least
    // base, as the subtraction is unsigned.
    value["metadata"]["map"] = std::string(size - base + value["metadata"]["map"].get<std::string>().size(), 'm');
    EXPECT_EQ(build_clan_envelope(*prepare_clan_payload(value, 7)).dump().size(), size);
    return ClanUploadJob{kCode, std::move(value), 7, url, kShortWait};
  };
  qh_test::FakeGroupServer server({"/api/envoi=401"});
  qh_test::LogCapture logs({"quillhaven::clan_upload"});

  // Called as a plain function, it has finished when it returns, so the status and the server's
  // record can be read at once. One byte over the limit stops the battle before any request. The
  // size shown is 1,000,001 / 1024, cut to 976.
  clan_upload_thread(job_of_size(1'000'001, server.url("/api/envoi")));
  auto status = clan_upload_status();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->message.shown(), "partie trop lourde (976 Ko), non envoyée");
  EXPECT_FALSE(status->ok);
  EXPECT_TRUE(server.posts().empty());

  // Exactly 1,000,000 bytes is still allowed. The 401 then shows that the server's answer replaces
  // the earlier status.
  clan_upload_thread(job_of_size(1'000'000, server.url("/api/envoi")));
  status = clan_upload_status();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->message.shown(), "code personnel inconnu - vérifie-le auprès de Vedrel");
  ASSERT_EQ(server.posts().size(), 1U);
  EXPECT_EQ(server.posts()[0].body.size(), 1'000'000U);
  EXPECT_EQ(logs.messages().back(), "envoi clan : partie 7 : code personnel inconnu - vérifie-le auprès de Vedrel");

  // A battle the recording player did not play for the clan leaves the status alone.
  Json other = export_of_24();
  other["vehicles"][0]["player"]["clan"] = "OTHER";
  clan_upload_thread(ClanUploadJob{kCode, std::move(other), 8, server.url("/api/envoi"), kShortWait});
  EXPECT_EQ(clan_upload_status()->message.shown(), "code personnel inconnu - vérifie-le auprès de Vedrel");
  // The refusal is only logged. The count below stays at 1 because the clan is checked before
  // anything is sent.
  EXPECT_EQ(logs.messages().back(), "envoi clan : perspective hors Q_R_V, partie 8 non envoyee");
  EXPECT_EQ(server.posts().size(), 1U);
}

// The status stays on screen while a language can be chosen: its words of the interface, nested ones too,
// follow the language shown now; the server's status number stays as it came.
TEST(ClanUploadThread, TheKeptStatusReadsInTheLanguageShownNow) {
  const auto unreachable = "http://127.0.0.1:" + std::to_string(qh_test::reserve_loopback_port()) + "/api/envoi";
  // The two answers are used up in order by the first two cases, so those cases cannot change
  // places. The third never reaches this server.
  qh_test::FakeGroupServer server({"/api/envoi=418,401"});
  struct Case {
    std::string url;
    const char* french;
    const char* english;
  };
  const Case cases[] = {
      {server.url("/api/envoi"), "erreur du serveur (HTTP 418)", "server error (HTTP 418)"},
      {server.url("/api/envoi"), "code personnel inconnu - vérifie-le auprès de Vedrel",
       "personal code unknown - check it with Vedrel"},
      {unreachable, "échec de l'envoi (serveur injoignable), abandon après 2 essais",
       "upload failed (server unreachable), gave up after 2 attempts"},
  };
  for (const Case& c : cases) {
    {
      // The upload runs while French is active and this scope ends with the block. The English
      // text below therefore comes from the same stored status, with no second upload; a status
      // kept as finished text would stay French.
      const qh_test::LocaleScope french("fr");
      clan_upload_thread(ClanUploadJob{kCode, export_of_24(), 7, c.url, kShortWait});
      ASSERT_TRUE(clan_upload_status());
      EXPECT_EQ(clan_upload_status()->message.shown(), c.french);
    }
    const qh_test::LocaleScope english("en");
    EXPECT_EQ(clan_upload_status()->message.shown(), c.english) << c.french;
  }
}

TEST(ClanUploadStart, ChecksTheSettingsTheBattleAndEachBattleOnce) {
  const qh_test::LocaleScope french("fr");
  // Taken once and passed to every call, so a battle's age is exact to the second and the limit
  // can be tested on both sides.
  const auto now = std::chrono::system_clock::now();
  qh_test::FakeGroupServer server;
  // The export names a recording player outside the clan, so a started thread ends without a request.
  const auto battle = [&](std::int64_t id, std::chrono::seconds age, bool reports = true) {
    ParsedBattle b;
    b.has_reports = reports;
    b.arena_id = id;
    b.battle_time = now - age;
    // The export is supplied as a function, so it is built when called and not when the battle is
    // described. It can also report a failure as text.
    b.export_value = [] {
      Json value = export_of_24();
      value["vehicles"][0]["player"]["clan"] = "OTHER";
      return std::expected<Json, std::string>(std::move(value));
    };
    return b;
  };
  // The spaces around the code show that it is trimmed before it is checked.
  const UploadSettings good{true, "  " + kCode + " ", server.base()};
  {
    // Before any thread starts, so that only this thread logs while the capture is in place.
    qh_test::LogCapture logs({"quillhaven::clan_upload"});
    // Four refusals in turn: uploads switched off, a code of white space only, a battle without
    // reports, and a battle one second over 48 hours old (172,800 seconds).
    EXPECT_FALSE(start_clan_upload(battle(101, std::chrono::seconds(0)), {false, kCode, server.base()}, now));
    EXPECT_FALSE(start_clan_upload(battle(101, std::chrono::seconds(0)), {true, " \t", server.base()}, now));
    EXPECT_FALSE(start_clan_upload(battle(101, std::chrono::seconds(0), false), good, now));
    EXPECT_FALSE(start_clan_upload(battle(101, std::chrono::seconds(172801)), good, now));
    // Only the battle that is too old leaves a message; the other three refusals are silent.
    EXPECT_EQ(logs.messages(), std::vector<std::string>{"envoi clan : partie 101 trop ancienne, ignoree"});
  }
  // None of these remembered the battle.
  EXPECT_TRUE(start_clan_upload(battle(101, std::chrono::seconds(172800)), good, now));
  // The id alone decides here: this battle is new enough and the settings are good, but 101 was
  // started just before.
  EXPECT_FALSE(start_clan_upload(battle(101, std::chrono::seconds(0)), good, now));
  EXPECT_TRUE(start_clan_upload(battle(102, std::chrono::seconds(-3600)), good, now));  // in the future

  // A code that is not valid is said once and the battle is not tried again, even with a good code.
  EXPECT_FALSE(start_clan_upload(battle(103, std::chrono::seconds(0)), {true, kCode.substr(1), server.base()}, now));
  // The threads started for 101 and 102 concern a player outside the clan and leave the status
  // alone, so this text can only come from battle 103.
  ASSERT_TRUE(clan_upload_status());
  EXPECT_EQ(clan_upload_status()->message.shown(), "code personnel invalide (32 lettres ou chiffres attendus)");
  // Remembering 103 despite its failure keeps the same complaint from returning each time the
  // battle is offered.
  EXPECT_FALSE(start_clan_upload(battle(103, std::chrono::seconds(0)), good, now));

  // Without a server allowed to carry the code nothing starts.
  EXPECT_FALSE(start_clan_upload(battle(104, std::chrono::seconds(0)), {true, kCode, "http://stats.example"}, now));
  EXPECT_FALSE(start_clan_upload(battle(105, std::chrono::seconds(0)), {true, kCode, ""}, now));
}
