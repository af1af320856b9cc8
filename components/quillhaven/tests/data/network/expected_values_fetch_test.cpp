// The expected-values download against a loopback server: the retry table, the body checks, a closed
// port, a redirect loop and an unusable proxy setting.

#include "quillhaven/data/network/expected_values_fetch.hpp"

#include "krev_core/error_report.hpp"
#include "qh_test_http/local_http_server.hpp"
#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace quillhaven::data::network {
namespace {

using namespace std::chrono_literals;

// One ship with values among empty ones, with the site's odd spacing: the bytes must come back unchanged.
const std::string kValues =
    "{\"time\": 1700000000,\n  \"data\": {\"1\": [], \"42\": {\"average_damage_dealt\": 31000.5, "
    "\"average_frags\": 0.8, \"win_rate\": 51.2},   \"7\": []}}";

struct Script {
  std::vector<qh_test::HttpReply> replies;
  std::atomic<std::size_t> next{0};
  qh_test::HttpReply operator()(const qh_test::HttpRequest&) {
    const auto i = next++;
    return replies.at(std::min(i, replies.size() - 1));
  }
};

struct Fetch {
  std::vector<std::chrono::milliseconds> sleeps;
  std::vector<qh_test::LogEvent> warnings;
  std::expected<std::string, ExpectedValuesError> result;
  std::size_t requests = 0;
};

Fetch fetch_from(std::vector<qh_test::HttpReply> replies, std::optional<std::string> proxy = std::nullopt) {
  auto script = std::make_shared<Script>();
  script->replies = std::move(replies);
  qh_test::LocalHttpServer server([script](const qh_test::HttpRequest& r) { return (*script)(r); });
  qh_test::LogCapture log({"quillhaven::util::http"});
  Fetch out;
  out.result = fetch_expected_values(proxy, server.url(std::string(EXPECTED_VALUES_PATH)),
                                     [&](std::chrono::milliseconds d) { out.sleeps.push_back(d); });
  for (auto& e : log.events())
    if (e.level == spdlog::level::warn) out.warnings.push_back(std::move(e));
  out.requests = server.requests().size();
  return out;
}

std::string chain(const ExpectedValuesError& error) {
  std::vector<std::string_view> sources;
  if (const auto cause = error.cause()) sources.push_back(*cause);
  return krev_core::format_error_chain(error.to_string(), sources);
}

TEST(ExpectedValuesFetch, RetriesServerErrorsThenSucceeds) {
  const auto got = fetch_from({{503, "busy"}, {200, kValues}});
  ASSERT_TRUE(got.result) << chain(got.result.error());
  EXPECT_EQ(*got.result, kValues);
  EXPECT_EQ(got.requests, 2U);
  EXPECT_EQ(got.sleeps, (std::vector<std::chrono::milliseconds>{500ms}));
  ASSERT_EQ(got.warnings.size(), 1U);
  EXPECT_TRUE(got.warnings[0].message.starts_with("GET http://127.0.0.1:")) << got.warnings[0].message;
  EXPECT_NE(got.warnings[0].message.find("/personal/rating/expected/json/ failed (attempt 1/3), retrying in 500ms: "
                                         "HTTP status server error (503)"),
            std::string::npos)
      << got.warnings[0].message;
}

TEST(ExpectedValuesFetch, GivesUpAfterThreeAttempts) {
  const auto got = fetch_from({{500, "no"}});
  ASSERT_FALSE(got.result);
  EXPECT_EQ(got.result.error().kind, ExpectedValuesError::Kind::Http);
  EXPECT_EQ(got.requests, 3U);
  EXPECT_EQ(got.sleeps, (std::vector<std::chrono::milliseconds>{500ms, 1000ms}));
  ASSERT_EQ(got.warnings.size(), 2U);
  EXPECT_NE(got.warnings[0].message.find("(attempt 1/3), retrying in 500ms"), std::string::npos);
  EXPECT_NE(got.warnings[1].message.find("(attempt 2/3), retrying in 1s"), std::string::npos);
  EXPECT_TRUE(chain(got.result.error()).starts_with("request failed: HTTP status server error (500)"))
      << chain(got.result.error());
}

TEST(ExpectedValuesFetch, FailuresThatAreNotRetried) {
  struct Case {
    std::vector<qh_test::HttpReply> replies;
    ExpectedValuesError::Kind kind;
  };
  const std::vector<Case> cases{
      {{{404, "missing"}}, ExpectedValuesError::Kind::Http},
      {{{200, "<html>not json</html>"}}, ExpectedValuesError::Kind::InvalidJson},
      {{{200, "{\"time\": 1, \"data\": {\"1\": [], \"2\": []}}"}}, ExpectedValuesError::Kind::Empty},
      {{{200, "{\"time\": 1, \"data\": {}}"}}, ExpectedValuesError::Kind::Empty},
  };
  for (const auto& c : cases) {
    const auto got = fetch_from(c.replies);
    ASSERT_FALSE(got.result) << c.replies[0].body;
    EXPECT_EQ(got.result.error().kind, c.kind) << c.replies[0].body;
    EXPECT_EQ(got.requests, 1U);
    EXPECT_TRUE(got.sleeps.empty());
    EXPECT_TRUE(got.warnings.empty());
  }
  EXPECT_EQ(fetch_from({{200, "{\"time\": 2, \"data\": {}}"}}).result.error().to_string(),
            "expected-values response contained no ship data");
}

TEST(ExpectedValuesFetch, RedirectLoopEndsWithoutRetry) {
  auto server_url = std::make_shared<std::string>();
  qh_test::LocalHttpServer server([server_url](const qh_test::HttpRequest& request) {
    qh_test::HttpReply reply{302, ""};
    reply.location = *server_url + (request.target == "/a" ? "/b" : "/a");
    return reply;
  });
  *server_url = server.url("");
  std::vector<std::chrono::milliseconds> sleeps;
  const auto got =
      fetch_expected_values(std::nullopt, server.url("/a"), [&](std::chrono::milliseconds d) { sleeps.push_back(d); });
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, ExpectedValuesError::Kind::Http);
  EXPECT_EQ(server.requests().size(), 11U);  // the first request and ten redirects
  EXPECT_TRUE(sleeps.empty());
}

TEST(ExpectedValuesFetch, ClosedPortIsTriedThreeTimes) {
  std::vector<std::chrono::milliseconds> sleeps;
  qh_test::LogCapture log({"quillhaven::util::http"});
  // Nothing listens on port 9 of the loopback address.
  const auto got = fetch_expected_values(std::nullopt, "http://127.0.0.1:9/personal/rating/expected/json/",
                                         [&](std::chrono::milliseconds d) { sleeps.push_back(d); });
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, ExpectedValuesError::Kind::Http);
  EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>{500ms, 1000ms}));
  EXPECT_EQ(log.events().size(), 2U);
}

TEST(ExpectedValuesFetch, UnusableProxySettingIsIgnored) {
  for (const std::string setting : {"   ", "ftp://proxy:21", "http://:8080"}) {
    qh_test::LogCapture log({"quillhaven::util::http"});
    const auto options = expected_values_client_options(setting);
    EXPECT_TRUE(options.proxy.empty()) << setting;
    EXPECT_EQ(log.events().size(), 1U) << setting;
  }
  EXPECT_EQ(expected_values_client_options(std::string("proxy.local:3128")).proxy, "http://proxy.local:3128");
  const auto options = expected_values_client_options(std::nullopt);
  EXPECT_EQ(options.max_redirects, 10);
  EXPECT_EQ(options.connect_timeout, std::chrono::seconds(15));
  EXPECT_EQ(options.timeout, std::chrono::seconds(30));

  const auto got = fetch_from({{200, kValues}}, std::string("   "));
  ASSERT_TRUE(got.result);
  EXPECT_EQ(*got.result, kValues);
}

TEST(ExpectedValuesFetch, DelayTexts) {
  EXPECT_EQ(format_delay(500ms), "500ms");
  EXPECT_EQ(format_delay(1000ms), "1s");
  EXPECT_EQ(format_delay(1500ms), "1500ms");
}

}  // namespace
}  // namespace quillhaven::data::network
