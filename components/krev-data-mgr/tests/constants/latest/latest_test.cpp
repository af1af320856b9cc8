#include "krev_data_mgr/constants/latest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "../support/events.hpp"
#include "../support/routed_rest_client.hpp"
#include "qh_test_log/capture.hpp"

namespace {

using namespace constants_test;
using krev_data_mgr::constants::ConstantsFetchError;
using krev_data_mgr::constants::fetch_latest_constants_file;

const std::string kSha = "0123456789abcdef0123456789abcdef01234567";
const std::string kLatest = raw("data/latest.json");

std::string commits(std::initializer_list<std::string_view> shas) {
  std::string out = "[";
  for (const auto sha : shas) {
    if (out.size() > 1) out += ',';
    out += R"({"sha":")" + std::string(sha) + R"(","commit":{"message":"update"}})";
  }
  return out + "]";
}

std::string commit_event(std::string_view err) {
  return "asking which commit the constants are at host=api.github.com err=" + std::string(err);
}

TEST(LatestConstants, AsksOnlyForTheCommitWhenItIsTheKnownOne) {
  InstalledClient client;
  client->answer(kCommits, ok(commits({kSha})));
  qh_test::LogCapture log({std::string(kTarget)});
  const auto result = fetch_latest_constants_file(kSha);
  ASSERT_TRUE(result) << result.error().to_string();
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_EQ(client->routes(), std::vector<std::string>{kCommits});
  EXPECT_TRUE(log.messages().empty());
  // The listing names no branch, path or page, and asks for no other media type.
  const auto request = client->requests().at(0);
  EXPECT_TRUE(request.headers.empty());
}

TEST(LatestConstants, DownloadsTheDocumentUnchangedForAnyOtherCommit) {
  std::string upper = kSha;
  std::ranges::transform(upper, upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  for (const std::optional<std::string_view> known :
       {std::optional<std::string_view>(), std::optional<std::string_view>(""),
        std::optional<std::string_view>(upper)}) {
    for (const std::string& body : {std::string("not json {"), std::string()}) {
      InstalledClient client;
      client->answer(kCommits, ok(commits({kSha})));
      client->answer(kLatest, ok(body));
      const auto result = fetch_latest_constants_file(known);
      ASSERT_TRUE(result) << result.error().to_string();
      ASSERT_TRUE(*result);
      EXPECT_EQ((*result)->document, body);
      EXPECT_EQ((*result)->commit, kSha);
      EXPECT_EQ(client->routes(), (std::vector<std::string>{kCommits, kLatest}));
      EXPECT_EQ(client->requests().at(1).headers, std::vector<std::string>{"Accept: application/vnd.github.v3.raw"});
    }
  }
}

TEST(LatestConstants, TakesTheLastListedCommit) {
  InstalledClient client;
  client->answer(kCommits, ok(commits({"older", kSha})));
  client->answer(kLatest, ok("{}"));
  const auto result = fetch_latest_constants_file("older");
  ASSERT_TRUE(result && *result);
  EXPECT_EQ((*result)->commit, kSha);
}

// Whatever goes wrong with the commit listing is a network failure, a spent rate limit included.
TEST(LatestConstants, ReportsEveryListingFailureAsNetwork) {
  struct Case {
    Answer answer;
    std::string text;
  };
  const Case cases[] = {
      {ok("[]"), "the repository listed no commits"},
      {status(403, {{"x-ratelimit-remaining", "0"}}), "the commit listing answered HTTP 403"},
      {status(500), "the commit listing answered HTTP 500"},
      {unreachable("connection refused"), "connection refused"},
      {ok(R"({"sha":"abc"})"), "the commit listing is not a list of commit records"},
      {ok(R"([{"commit":{}}])"), "the commit listing is not a list of commit records"},
      {ok(R"([{"sha":7}])"), "the commit listing is not a list of commit records"},
      {ok("[" + std::string(1000, '[')), "the commit listing nests too deeply"},
      {cut_body(R"([{"sha":")", "the connection was reset"), "the connection was reset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    InstalledClient client;
    client->answer(kCommits, c.answer);
    qh_test::LogCapture log({std::string(kTarget)});
    const auto result = fetch_latest_constants_file(std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ConstantsFetchError::network(c.text));
    EXPECT_EQ(log.messages(), std::vector<std::string>{commit_event("could not reach GitHub: " + c.text)});
    EXPECT_EQ(client->routes(), std::vector<std::string>{kCommits});
  }
}

TEST(LatestConstants, ClassifiesTheDocumentAnswer) {
  struct Case {
    Answer answer;
    std::optional<ConstantsFetchError> error;  // none: a success
    std::string event_message;
  };
  const auto limited = [](std::vector<std::pair<std::string, std::string>> headers) {
    return status(403, std::move(headers));
  };
  const Case cases[] = {
      {status(404), ConstantsFetchError::http_status(404), "fetching the latest constants"},
      {limited({{"x-ratelimit-remaining", "0"}}), ConstantsFetchError::rate_limited(), "fetching the latest constants"},
      {limited({{"x-ratelimit-remaining", "00"}}), ConstantsFetchError::http_status(403),
       "fetching the latest constants"},
      {limited({{"x-ratelimit-remaining", " 0"}}), ConstantsFetchError::http_status(403),
       "fetching the latest constants"},
      {limited({{"x-ratelimit-remaining", "5"}}), ConstantsFetchError::http_status(403),
       "fetching the latest constants"},
      {limited({}), ConstantsFetchError::http_status(403), "fetching the latest constants"},
      {unreachable("timed out"), ConstantsFetchError::network("timed out"), "fetching the latest constants"},
      {cut_body("{\"a\":", "the body broke off"), ConstantsFetchError::network("the body broke off"),
       "reading the latest constants body"},
      {RestResponse{204, {}, {}, std::nullopt}, std::nullopt, ""},
      {RestResponse{299, {}, "x", std::nullopt}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error ? c.error->to_string() : "success");
    InstalledClient client;
    client->answer(kCommits, ok(commits({kSha})));
    client->answer(kLatest, c.answer);
    qh_test::LogCapture log({std::string(kTarget)});
    const auto result = fetch_latest_constants_file(std::nullopt);
    if (!c.error) {
      ASSERT_TRUE(result && *result);
      EXPECT_TRUE(log.messages().empty());
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), *c.error);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{request_event(c.event_message, "data/latest.json", c.error->to_string())});
  }
}

}  // namespace
