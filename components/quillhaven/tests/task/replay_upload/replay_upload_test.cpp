/*
 * Checks what upload_replay_builds() sends for a replay and when it must send nothing. Most cases
 * run against a scripted site that records the requests, the last ones through the HTTP client
 * against a local Python server. context() describes a battle that may be uploaded, and a test
 * changes just the part it is about before the call. Outcomes are checked next to the recorded
 * requests, so an upload reported as not sent that still posted something is caught.
 */
#include "quillhaven/task/replay_upload/replay_upload.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/boot/construction/proxy_start.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace ru = quillhaven::task::replay_upload;
namespace bs = quillhaven_viewmodel::build_site;
namespace gp = bs::gp;
namespace ts = quillhaven::state::tab_state;
using Mode = ru::DataSharingMode;

gp::SharedParam param(std::uint64_t id, std::string index, std::optional<gp::Species> species = std::nullopt) {
  gp::Param p;
  p.id = {id};
  p.index = std::move(index);
  if (species) p.species = gp::ParamSpecies{*species};
  return std::make_shared<const gp::Param>(std::move(p));
}

class Params final : public gp::GameDataLookup {
 public:
  std::optional<std::string> localized_param_name(const gp::Param&) const override { return std::nullopt; }
  std::optional<std::string> translate_key(std::string_view) const override { return std::nullopt; }
  std::optional<gp::SharedParam> game_param_by_id(gp::GameParamId id) const override {
    // The one parameter the lookup knows, matching module 10 in player(). This is how the module
    // reaches the site as "PAUH001" and not as a number.
    if (id.value == 10) return param(10, "PAUH001");
    return std::nullopt;
  }
  std::span<const dovuzeruro::rpc::EntitySpec> entity_specs() const override { return {}; }
};

// Answers with the scripted statuses in order (the last repeats) and keeps what it was asked.
class FakeSite final : public ts::HullforgeClient {
 public:
  // Must hold at least one status, since post() picks from it by index.
  std::vector<std::uint16_t> statuses{200};
  mutable std::vector<ts::HullforgeRequest> requests;
  std::expected<std::uint16_t, std::string> post(const ts::HullforgeRequest& request) const override {
    // Recorded before the status is chosen, so the first request finds a size of 1 and takes index
    // 0. With {200, 409, 200} the second request gets 409, and the third and later ones get 200.
    requests.push_back(request);
    return statuses[std::min(requests.size() - 1, statuses.size() - 1)];
  }
};

ru::UploadPlayer player(std::int64_t account, std::uint32_t relation = 1, std::optional<std::string> realm = "eu") {
  ru::UploadPlayer p;
  p.relation = relation;
  p.realm = std::move(realm);
  p.ship_group = "upgradeable";
  p.build.account_id = account;
  p.build.ship = param(1, "PASD001", gp::Species::Destroyer);
  bs::PlayerLoadout loadout;
  loadout.modules = {10};
  // Put in the destroyer list to match the ship's species. The ids are out of numeric order on
  // purpose, so a sender that sorted them would fail the check for [4, 2] below.
  loadout.destroyer_skills = {4, 2};
  p.build.loadout = loadout;
  return p;
}

// The zero byte shows whether the body is sent by length: cut at the first zero, it would have 3
// bytes and not 5.
const std::vector<std::uint8_t> kBytes{'R', 'P', 'L', 0, 1};
// The current time is passed in rather than read from a clock, so the hold deadline can be
// compared exactly.
const krev_core::Instant kNow{1'700'000'000, 0};

ru::UploadContext context(std::optional<std::string> game_type = "RandomBattle") {
  ru::UploadContext c;
  c.replay_bytes = kBytes;
  c.replay_path = "/replays/a.krevreplay";
  c.game_type = std::move(game_type);
  // The build part is 0, which the JSON record carries as null.
  c.game_version = {13, 5, 1, 0};
  c.players = {player(100, 0), player(101), player(102)};
  c.first_seen = kNow;
  return c;
}

std::string joined(const qh_test::LogCapture& log) {
  std::string out;
  for (const auto& message : log.messages()) out += message + "\n";
  return out;
}

template <class T>
bool is(const ru::UploadOutcome& outcome) {
  return std::holds_alternative<T>(outcome.value);
}

// Each row must end in NotSent with its own reason and without a request. A missing game type is
// ineligible in both modes, and an eligible battle is stopped only by the sharing mode.
TEST(UploadReplayBuilds, NothingIsSentForIneligibleBattlesOrWithSharingOff) {
  qh_test::LogCapture log({"quillhaven::task::replay_upload"});
  const Params params;
  struct Case {
    std::optional<std::string> game_type;
    Mode mode;
    ru::SkipReason reason;
  };
  const Case cases[] = {
      {std::nullopt, Mode::BuildData, ru::SkipReason::Ineligible},
      {std::nullopt, Mode::Replays, ru::SkipReason::Ineligible},
      {"CooperativeBattle", Mode::BuildData, ru::SkipReason::Ineligible},
      {"ClanBattle", Mode::Replays, ru::SkipReason::Ineligible},
      {"RandomBattle", Mode::Off, ru::SkipReason::SharingOff},
  };
  for (const auto& c : cases) {
    FakeSite site;
    const auto outcome = ru::upload_replay_builds(context(c.game_type), params, c.mode, site, kNow);
    // Stops the test on any other outcome, as the std::get below would throw.
    ASSERT_TRUE(is<ru::UploadOutcome::NotSent>(outcome)) << c.game_type.value_or("none");
    EXPECT_EQ(std::get<ru::UploadOutcome::NotSent>(outcome.value).reason, c.reason);
    EXPECT_TRUE(site.requests.empty());
  }
  EXPECT_NE(joined(log).find("game type is: ClanBattle"), std::string::npos) << joined(log);
}

TEST(UploadReplayBuilds, RawUploadSkipsTestShipsAndWaitsForResults) {
  const Params params;
  FakeSite site;
  auto demo = context("RankedBattle");
  demo.players[0].ship_group = "demoWithoutStats";
  EXPECT_TRUE(is<ru::UploadOutcome::NotSent>(ru::upload_replay_builds(demo, params, Mode::Replays, site, kNow)));
  // A missing ship group holds the raw upload back just as the demo group does.
  demo.players[0].ship_group.reset();
  EXPECT_TRUE(is<ru::UploadOutcome::NotSent>(ru::upload_replay_builds(demo, params, Mode::Replays, site, kNow)));
  EXPECT_TRUE(site.requests.empty());

  auto pending = context();
  pending.results_pending = true;
  pending.first_seen = {kNow.seconds - 600, 0};
  const auto held = ru::upload_replay_builds(pending, params, Mode::Replays, site, kNow);
  ASSERT_TRUE(is<ru::UploadOutcome::Held>(held));
  // The wait runs for 1800 seconds from first_seen, not from now. First seen 600 seconds ago, the
  // replay may be held for another 1200.
  EXPECT_EQ(std::get<ru::UploadOutcome::Held>(held.value).deadline.seconds, kNow.seconds + 1200);
  EXPECT_TRUE(site.requests.empty());

  // 31 minutes are 1860 seconds, past the limit of 1800, so the replay goes out although its
  // results are still pending.
  pending.first_seen = {kNow.seconds - 31 * 60, 0};
  EXPECT_TRUE(is<ru::UploadOutcome::Sent>(ru::upload_replay_builds(pending, params, Mode::Replays, site, kNow)));
  // The raw mode sends the file once, however many players the battle has.
  ASSERT_EQ(site.requests.size(), 1u);
  EXPECT_EQ(site.requests[0].path, "/api/replays");
  EXPECT_EQ(site.requests[0].content_type, "application/octet-stream");
  EXPECT_EQ(site.requests[0].body, std::string(kBytes.begin(), kBytes.end()));
}

TEST(UploadReplayBuilds, BuildsGoOnePerSelectedPlayerAndStopAtTheFirstRefusal) {
  qh_test::LogCapture log({"quillhaven::task::replay_upload"});
  const Params params;
  FakeSite site;
  auto c = context();
  // A realm made of blanks counts as missing. Player 101 is skipped with a log line, and the
  // upload as a whole still ends as Sent.
  c.players[1].realm = "  ";
  c.players.push_back(player(103));
  // Player 103 is not selected, so of the four players only 100 and 102 are sent, in the order of
  // the list.
  c.players.back().selected = 0;
  EXPECT_TRUE(is<ru::UploadOutcome::Sent>(ru::upload_replay_builds(c, params, Mode::BuildData, site, kNow)));
  ASSERT_EQ(site.requests.size(), 2u);
  for (const auto& request : site.requests) {
    EXPECT_EQ(request.path, "/api/ship_builds");
    EXPECT_EQ(request.content_type, "application/json");
  }
  EXPECT_EQ(nlohmann::json::parse(site.requests[0].body)["player_id"], 100);
  EXPECT_EQ(nlohmann::json::parse(site.requests[1].body)["player_id"], 102);
  EXPECT_NE(joined(log).find("skipping Hullforge player because realm is missing or empty"), std::string::npos);

  // No player yields a record.
  FakeSite none;
  auto empty = context();
  // Without a loadout no player gives a record. That is reported as Failed and not as NotSent,
  // because the battle itself was eligible.
  for (auto& p : empty.players) p.build.loadout.reset();
  EXPECT_TRUE(is<ru::UploadOutcome::Failed>(ru::upload_replay_builds(empty, params, Mode::BuildData, none, kNow)));
  EXPECT_TRUE(none.requests.empty());
  EXPECT_NE(joined(log).find("no valid Hullforge payloads for replay"), std::string::npos);

  // A 409 to the second of five: the later three are not sent.
  FakeSite refusing;
  refusing.statuses = {200, 409, 200};
  auto five = context();
  five.players.push_back(player(103));
  five.players.push_back(player(104));
  // The first build had already been accepted with 200, so Failed does not mean that nothing
  // reached the site.
  EXPECT_TRUE(is<ru::UploadOutcome::Failed>(ru::upload_replay_builds(five, params, Mode::BuildData, refusing, kNow)));
  EXPECT_EQ(refusing.requests.size(), 2u);
  EXPECT_NE(joined(log).find("Hullforge rejected replay"), std::string::npos);
}

// Reads one JSON document per line. A log that does not exist gives an empty list, while a
// malformed line throws.
std::vector<nlohmann::json> received(const std::filesystem::path& log) {
  std::vector<nlohmann::json> out;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

TEST(BuildSiteClient, SendsToTheSiteAndReportsItsStatus) {
  // Declared before the server, so the server object is destroyed first and the directory holding
  // its log goes last.
  krev_core::TempDir dir("qh-upload");
  const auto log = dir.path() / "received.jsonl";
  qh_test::PythonServer server(qh_test_paths::source_dir() / "tools/test-support/build_site_upload_server.py",
                               {"--statuses", "201,200,200,503", "--log", log.string()});
  const quillhaven::boot::construction::ProxiedHttpClient client({}, server.url(""));
  const Params params;
  auto c = context();
  EXPECT_TRUE(is<ru::UploadOutcome::Sent>(ru::upload_replay_builds(c, params, Mode::BuildData, client, kNow)));
  auto raw = context();
  EXPECT_TRUE(is<ru::UploadOutcome::Failed>(ru::upload_replay_builds(raw, params, Mode::Replays, client, kNow)));

  const auto got = received(log);
  ASSERT_EQ(got.size(), 4u);
  // The site's own JSON reader sees the keys in their order and a null build.
  EXPECT_EQ(got[0]["keys"], (nlohmann::json{"game_version", "player_id", "realm", "ship_id", "ship_kind", "modules",
                                            "upgrades", "captain", "skills", "consumables", "signals", "game_type"}));
  EXPECT_TRUE(got[0]["json"]["game_version"]["build"].is_null());
  EXPECT_EQ(got[0]["json"]["skills"], (nlohmann::json{4, 2}));
  EXPECT_EQ(got[0]["json"]["modules"], (nlohmann::json{"PAUH001"}));
  EXPECT_EQ(got[3]["path"], "/api/replays");
  EXPECT_EQ(got[3]["content_type"], "application/octet-stream");
  EXPECT_EQ(got[3]["length"], kBytes.size());
  // The client was made without a key, so no request may carry one.
  for (const auto& entry : got) EXPECT_TRUE(entry["api_key"].is_null());
}

TEST(BuildSiteClient, TheApiKeyTravelsOnlyOverHttpsOrToLoopback) {
  for (const auto& [url, allowed] : std::vector<std::pair<std::string, bool>>{
           {"https://site.example/api", true},
           {"HTTPS://site.example", true},
           {"http://127.0.0.1:8080/api", true},
           {"http://127.12.0.9/", true},
           {"http://localhost:1/", true},
           {"http://[::1]:9/", true},
           {"http://site.example/api", false},
           {"http://127.0.0.1.site.example/", false},
           {"http://127.0.0.1@site.example/", false},
           {"http://1270.0.0.1/", false},
           {"ftp://127.0.0.1/", false},
       }) {
    EXPECT_EQ(quillhaven::boot::construction::credentials_may_travel(url), allowed) << url;
  }

  krev_core::TempDir dir("qh-upload");
  const auto log = dir.path() / "received.jsonl";
  qh_test::PythonServer server(qh_test_paths::source_dir() / "tools/test-support/build_site_upload_server.py",
                               {"--log", log.string()});
  const std::string key = "secret-key-123";
  const quillhaven::boot::construction::ProxiedHttpClient loopback({}, server.url(""), key);
  // The server is reached over plain http, so the key is sent only because its address is
  // loopback.
  EXPECT_EQ(loopback.post({"/api/ship_builds", "application/json", "{}"}), 200);
  ASSERT_EQ(received(log).size(), 1u);
  EXPECT_EQ(received(log)[0]["api_key"], key);

  // Refused before anything is sent, and the refusal does not quote the key.
  const quillhaven::boot::construction::ProxiedHttpClient plain({}, "http://site.example", key);
  const auto refused = plain.post({"/api/ship_builds", "application/json", "{}"});
  // The refusal comes back as an error string and not as a status, since no site has answered.
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().find(key), std::string::npos) << refused.error();
}

}  // namespace
