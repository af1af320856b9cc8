// The match-statistics client against the fake build site (tools/test-support/build_site_server.py), whose
// CBOR is made and read by its own hand-written code.
#include <gtest/gtest.h>

#include "qh_test_http/python_server.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/data/match_stats/client.hpp"

#include <nlohmann/json.hpp>

using namespace quillhaven::data::match_stats;
namespace vm = quillhaven_viewmodel::match_stats;
using namespace std::chrono_literals;

namespace {

// A distinctive text, so that a search through log lines and error messages cannot match it by
// chance.
constexpr const char* kKey = "KEY-7f3a-SECRET";

// Each test gets its own server and its own clock. Time stands still unless a test adds to now_,
// so cooldowns and rate windows can be checked to the second without waiting.
class FakeSite : public ::testing::Test {
 protected:
  FakeSite() : server_(qh_test_paths::source_dir() / "tools" / "test-support" / "build_site_server.py") {}

  // Without an address the client talks to the fake site. The clock lambda reads now_ through this
  // at each call, so moving the time also affects clients that already exist.
  MatchStatsClient client(std::string address = {}) {
    if (address.empty()) address = server_.url("/");
    return MatchStatsClient(
        krev_data_mgr::http::HttpOptions{},
        [address] {
          return BuildSite{address, kKey};
        },
        [this] { return now_; });
  }

  // Player i has ship 100 + i and account 5000 + i, so the second player is account 5001 with ship
  // 101.
  static MatchStatsRequest request(std::uint64_t arena, std::size_t players = 2) {
    MatchStatsRequest out{{}, arena};
    for (std::size_t i = 0; i < players; ++i) out.players.push_back({100 + i, 5000 + i, vm::Realm::Na});
    return out;
  }

  // Takes an array of answers for the coming requests; a request beyond them gets the site's
  // normal answer.
  void script(const nlohmann::json& answers) {
    ASSERT_TRUE(krev_data_mgr::http::http_post(server_.url("/_script"), "application/json", answers.dump(), {}));
  }

  nlohmann::json requests() {
    auto answer = krev_data_mgr::http::http_get(server_.url("/_requests"), {.max_body = 1 << 20});
    EXPECT_TRUE(answer);
    // The empty array lets the caller continue to its own size check after the failure has been
    // recorded.
    return answer ? nlohmann::json::parse(answer->body) : nlohmann::json::array();
  }

  static std::string text(const std::expected<MatchStatsResponse, MatchStatsError>& result) {
    return result ? "ok" : result.error().to_string();
  }

  qh_test::PythonServer server_;
  MatchStatsClient::Clock::time_point now_{std::chrono::hours(100)};
};

}  // namespace

TEST_F(FakeSite, SendsOneCborPostWithTheKeyAndKeepsTheAnswer) {
  qh_test::LogCapture logs({"quillhaven::data::match_stats"});
  auto stats = client();
  auto first = stats.fetch(request(77));
  ASSERT_TRUE(first) << first.error().to_string();
  ASSERT_EQ(first->players.size(), 2u);
  EXPECT_EQ(first->arena_id, 77);
  EXPECT_EQ(first->players[1].account_id, 5001);
  EXPECT_EQ(first->players[1].ship_pr, 1501.0);
  EXPECT_EQ(first->players[1].pr, std::nullopt);
  EXPECT_EQ(first->players[0].status, vm::PlayerStatus::Ok);

  const auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["path"], "/api/match_stats");
  EXPECT_EQ(sent[0]["headers"]["x-api-key"], kKey);
  EXPECT_EQ(sent[0]["headers"]["content-type"], "application/cbor");
  EXPECT_TRUE(sent[0]["shortest"].get<bool>());
  // Objects are written as lists of key and value pairs, so the comparison also covers the order
  // of the fields.
  const auto expected = nlohmann::json::parse(R"([["arena_id",77],["players",[
      [["account_id",5000],["region","na"],["ship_id",100]],
      [["account_id",5001],["region","na"],["ship_id",101]]]]])");
  EXPECT_EQ(sent[0]["request"], expected);

  // Drops the lines of the first fetch, so the list compared below belongs to the second one
  // alone.
  logs.clear();
  auto again = stats.fetch(request(77));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(requests().size(), 1u);
  EXPECT_EQ(logs.messages(), std::vector<std::string>{"match_stats cache hit, no request sent arena_id=77"});
}

TEST_F(FakeSite, AFailedMatchCoolsDownForTwentyMinutes) {
  script({{{"status", 503}}});
  auto stats = client();
  EXPECT_EQ(text(stats.fetch(request(1))), "the stats service answered 503");
  // 100 of the 1200 seconds have passed, so 1100 remain. The refused call sends nothing, and match
  // 2 is not held back by match 1, which leaves two requests in all. After another 1100 seconds
  // the cooldown has run out exactly, and match 1 may be sent again.
  now_ += 100s;
  EXPECT_EQ(text(stats.fetch(request(1))), "this match was already tried and the service failed; retry in 1100s");
  EXPECT_EQ(text(stats.fetch(request(2))), "ok");
  EXPECT_EQ(requests().size(), 2u);
  now_ += 1100s;
  EXPECT_EQ(text(stats.fetch(request(1))), "ok");
  EXPECT_EQ(requests().size(), 3u);
}

TEST_F(FakeSite, RateLimitAnswersReadRetryAfterAndLeaveNoCooldown) {
  const struct {
    nlohmann::json headers;
    const char* text;
  } cases[] = {
      {{{"Retry-After", "30"}}, "rate limited, retry in 30s"},
      {{{"Retry-After", "soon"}}, "rate limited, retry in 1200s"},
      {{{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}}, "rate limited, retry in 1200s"},
      {nlohmann::json::object(), "rate limited, retry in 1200s"},
  };
  for (const auto& c : cases) {
    // A new client per case, so no limit or cached answer carries over from the case before.
    auto stats = client();
    script({{{"status", 429}, {"headers", c.headers}}});
    EXPECT_EQ(text(stats.fetch(request(9))), c.text) << c.headers.dump();
    // The clock has not moved, so a wait of 30 or 1200 seconds in the error does not block the
    // next call for the same match.
    EXPECT_EQ(text(stats.fetch(request(9))), "ok") << "no cooldown after " << c.headers.dump();
  }
}

TEST_F(FakeSite, FiveRequestsPerWindowAndOversizedMatchesAreNotSent) {
  auto stats = client();
  // Refused before it counts towards the window and without a cooldown: match 1 can be sent right
  // after, and five requests still fit.
  EXPECT_EQ(text(stats.fetch(request(1, 25))), "25 players is over the 24 the service accepts");
  EXPECT_EQ(text(stats.fetch(request(1, 24))), "ok");
  for (std::uint64_t arena = 2; arena <= 5; ++arena) EXPECT_EQ(text(stats.fetch(request(arena))), "ok");
  // The window is 1200 seconds and was filled at its start, so after 60 seconds 1140 remain.
  now_ += 60s;
  EXPECT_EQ(text(stats.fetch(request(6))), "rate limited, retry in 1140s");
  EXPECT_EQ(requests().size(), 5u);
  now_ += 1140s;
  EXPECT_EQ(text(stats.fetch(request(6))), "ok");
}

TEST_F(FakeSite, UndecodableAndOversizedAnswers) {
  auto stats = client();
  // ship_pr sent as the integer 1500.
  script({{{"body_hex",
            "a2686172656e615f69640167706c617965727381a46a6163636f756e745f69640166726567696f6e626e6167736869705f69640267"
            "736869705f70721905dc"}}});
  EXPECT_EQ(text(stats.fetch(request(3))),
            "could not decode the response: players[0].ship_pr: expected a floating-point number, found an integer");
  // An answer that arrived but could not be decoded counts as a failed try and starts the
  // cooldown.
  EXPECT_NE(text(stats.fetch(request(3))).find("already tried"), std::string::npos);

  // Bounded before it is parsed: a body past the cap is not read into a cooldown either.
  script({{{"size", kMaxMatchStatsAnswer + 1}}});
  EXPECT_EQ(text(stats.fetch(request(4))), "could not reach the stats service: response too large");
  // One byte over the cap is treated as not reaching the service, so the same match can be asked
  // for again at once.
  EXPECT_EQ(text(stats.fetch(request(4))), "ok");
}

TEST_F(FakeSite, TheKeyNeverTravelsInTheClearNorReachesLogsOrErrors) {
  qh_test::LogCapture logs({"quillhaven::data::match_stats", "quillhaven::util::http"});
  // All four get the same error, including the text that is no address, and the request count
  // checked below shows that none of them reached the fake site.
  for (const char* address : {"http://192.0.2.1:9", "http://example.invalid", "ftp://127.0.0.1/", "not an address"}) {
    auto stats = client(address);
    const auto result = stats.fetch(request(5));
    EXPECT_EQ(text(result), "could not reach the stats service: the build site address must use https") << address;
  }
  // Plain http is accepted for loopback hosts, which the fake site needs. The whole host has to
  // match: the last name merely begins with a loopback address and is refused.
  EXPECT_TRUE(may_carry_api_key("https://site.example"));
  EXPECT_TRUE(may_carry_api_key("http://localhost:8080"));
  EXPECT_TRUE(may_carry_api_key("http://[::1]:8080"));
  EXPECT_FALSE(may_carry_api_key("http://127.0.0.1.example.com"));

  // A key that would split the header line is not sent at all.
  auto injected = MatchStatsClient(
      {},
      [this] {
        return BuildSite{server_.url("/"), "k\r\nX-Other: 1"};
      },
      [this] { return now_; });
  EXPECT_EQ(text(injected.fetch(request(5))),
            "could not reach the stats service: the API key holds characters a header cannot");
  // Covers the refused addresses as well as the malformed key.
  EXPECT_EQ(requests().size(), 0u);

  // A redirect is not followed, so the key never goes to the second address.
  script({{{"status", 307}, {"headers", {{"Location", server_.url("/elsewhere")}}}}});
  auto stats = client();
  const auto redirected = stats.fetch(request(6));
  ASSERT_FALSE(redirected);
  // A client that followed the redirect would have left a second request here.
  EXPECT_EQ(requests().size(), 1u);

  // A closed port: the transport error is shown, the key is not.
  auto closed = MatchStatsClient(
      {},
      [] {
        return BuildSite{"http://127.0.0.1:" + std::to_string(qh_test::reserve_loopback_port()), kKey};
      },
      [this] { return now_; });
  const auto unreachable = closed.fetch(request(7));
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(text(unreachable).starts_with("could not reach the stats service: ")) << text(unreachable);

  // Checked at the end, so the search covers the log lines of each attempt above.
  for (const auto& message : logs.messages()) EXPECT_EQ(message.find(kKey), std::string::npos) << message;
  EXPECT_EQ(text(redirected).find(kKey), std::string::npos);
  EXPECT_EQ(text(unreachable).find(kKey), std::string::npos);
}

// Anything but plain digits falls back to 1200 seconds, the length of the cooldown: inner spaces,
// a sign, a number too large to hold, or no header. Zero is a valid value and stays 0.
TEST(MatchStatsRetryAfter, OnlyWholeDecimalSeconds) {
  EXPECT_EQ(retry_after_seconds("0"), 0u);
  EXPECT_EQ(retry_after_seconds("45"), 45u);
  EXPECT_EQ(retry_after_seconds("4 5"), 1200u);
  EXPECT_EQ(retry_after_seconds("-3"), 1200u);
  EXPECT_EQ(retry_after_seconds("99999999999999999999999"), 1200u);
  EXPECT_EQ(retry_after_seconds(std::nullopt), 1200u);
}
