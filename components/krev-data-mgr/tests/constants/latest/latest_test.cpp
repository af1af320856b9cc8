/*
 * Runs fetch_latest_constants_file against scripted HTTP answers and checks its result, the
 * requests it sent and the events it logged. The function asks for the commit listing first and
 * then downloads data/latest.json, unless the listed commit equals the one passed in. Its result
 * has two layers: the outer one holds a ConstantsFetchError on failure, and the inner optional is
 * empty when the caller already has that commit. Listing failures come out as network errors,
 * while a failed document answer keeps its own kind. The script has to be in place before the
 * call, because the function takes no client argument.
 */
#include "krev_data_mgr/constants/latest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "../support/installed_script.hpp"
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
    // The text is longer than the opening bracket only after a first record, so commas go between
    // records and an empty list gives "[]".
    if (out.size() > 1) out += ',';
    out += R"({"sha":")" + std::string(sha) + R"(","commit":{"message":"update"}})";
  }
  return out + "]";
}

std::string commit_event(std::string_view err) {
  return "asking which commit the constants are at host=api.test:8443 err=" + std::string(err);
}

TEST(LatestConstants, AsksOnlyForTheCommitWhenItIsTheKnownOne) {
  InstalledScript script({{kCommits, ok(commits({kSha}))}});
  qh_test::LogCapture log({std::string(kTarget)});
  const auto result = fetch_latest_constants_file(kSha);
  ASSERT_TRUE(result) << result.error().to_string();
  // The outer value is present and the inner one is empty: success with nothing to download, which
  // callers must keep apart from an error.
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_EQ(script.routes(), script.expected_routes());
  EXPECT_TRUE(log.messages().empty());
  // The listing asks for no other media type than the client's standing one.
  EXPECT_TRUE(script.client().requests().at(0).headers.empty());
}

TEST(LatestConstants, DownloadsTheDocumentUnchangedForAnyOtherCommit) {
  std::string upper = kSha;
  // Digits stay as they are and only a to f change, so this differs from kSha in letter case
  // alone. The download below shows that commits are compared case-sensitively.
  std::ranges::transform(upper, upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  for (const auto known : {std::optional<std::string_view>(), std::optional<std::string_view>(""),
                           std::optional<std::string_view>(upper)}) {
    // Neither body is valid JSON, yet both must succeed: the document is handed on unparsed, and
    // an empty one is still a document.
    for (const std::string& body : {std::string("not json {"), std::string()}) {
      InstalledScript script({{kCommits, ok(commits({kSha}))}, {kLatest, ok(body)}});
      const auto result = fetch_latest_constants_file(known);
      ASSERT_TRUE(result) << result.error().to_string();
      ASSERT_TRUE(*result);
      EXPECT_EQ((*result)->document, body);
      EXPECT_EQ((*result)->commit, kSha);
      EXPECT_EQ(script.routes(), script.expected_routes());
      // Request 0 is the listing and request 1 the document. Without this media type GitHub's
      // contents API answers with a JSON description of the file instead of its bytes.
      EXPECT_EQ(script.client().requests().at(1).headers,
                std::vector<std::string>{"Accept: application/vnd.github.v3.raw"});
    }
  }
}

TEST(LatestConstants, TakesTheLastListedCommit) {
  // The known commit is the first of the two. If the first record were used, the result would be
  // an empty optional and the assertion below would stop the test.
  InstalledScript script({{kCommits, ok(commits({"older", kSha}))}, {kLatest, ok("{}")}});
  const auto result = fetch_latest_constants_file("older");
  ASSERT_TRUE(result && *result);
  EXPECT_EQ((*result)->commit, kSha);
}

// Whatever goes wrong with the commit listing is a network failure, a spent rate limit included.
TEST(LatestConstants, ReportsEveryListingFailureAsNetwork) {
  struct Case {
    ScriptedAnswer answer;
    std::string text;
  };
  // The 403 row keeps its plain status text here, though the same answer to the document request
  // counts as a spent rate limit. The nested row opens 1001 arrays and closes none, so the depth
  // limit has to be reported before the missing end is.
  const Case cases[] = {
      {ok("[]"), "the repository listed no commits"},
      {reply(403, {}, {{"x-ratelimit-remaining", "0"}}), "the commit listing answered HTTP 403"},
      {reply(500), "the commit listing answered HTTP 500"},
      {no_answer("connection refused"), "connection refused"},
      {ok(R"({"sha":"abc"})"), "the commit listing is not a list of commit records"},
      {ok(R"([{"commit":{}}])"), "the commit listing is not a list of commit records"},
      {ok(R"([{"sha":7}])"), "the commit listing is not a list of commit records"},
      {ok("[" + std::string(1000, '[')), "the commit listing nests too deeply"},
      {broken_body(200, R"([{"sha":")", "the connection was reset"), "the connection was reset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    InstalledScript script({{kCommits, c.answer}});
    qh_test::LogCapture log({std::string(kTarget)});
    const auto result = fetch_latest_constants_file(std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ConstantsFetchError::network(c.text));
    EXPECT_EQ(log.messages(), std::vector<std::string>{commit_event("could not reach GitHub: " + c.text)});
    // The script holds the listing alone, so a document request after a failed listing would show
    // up here.
    EXPECT_EQ(script.routes(), script.expected_routes());
  }
}

TEST(LatestConstants, ClassifiesTheDocumentAnswer) {
  struct Case {
    ScriptedAnswer answer;
    std::optional<ConstantsFetchError> error;  // none: a success
    std::string event_message;
  };
  const auto limited = [](std::vector<std::pair<std::string, std::string>> headers) {
    return reply(403, {}, std::move(headers));
  };
  const std::string fetching = "fetching the latest constants";
  // Only the exact header value "0" turns a 403 into the rate limit error; "00", " 0", "5" and a
  // missing header leave it an HTTP status error. A body that breaks off is logged under the
  // reading step instead of the fetching step. The 204 and 299 rows show that success is not
  // limited to status 200.
  const Case cases[] = {
      {reply(404), ConstantsFetchError::http_status(404), fetching},
      {limited({{"x-ratelimit-remaining", "0"}}), ConstantsFetchError::rate_limited(), fetching},
      {limited({{"x-ratelimit-remaining", "00"}}), ConstantsFetchError::http_status(403), fetching},
      {limited({{"x-ratelimit-remaining", " 0"}}), ConstantsFetchError::http_status(403), fetching},
      {limited({{"x-ratelimit-remaining", "5"}}), ConstantsFetchError::http_status(403), fetching},
      {limited({}), ConstantsFetchError::http_status(403), fetching},
      {no_answer("timed out"), ConstantsFetchError::network("timed out"), fetching},
      {broken_body(200, "{\"a\":", "the body broke off"), ConstantsFetchError::network("the body broke off"),
       "reading the latest constants body"},
      {reply(204), std::nullopt, ""},
      {reply(299, "x"), std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error ? c.error->to_string() : "success");
    InstalledScript script({{kCommits, ok(commits({kSha}))}, {kLatest, c.answer}});
    qh_test::LogCapture log({std::string(kTarget)});
    const auto result = fetch_latest_constants_file(std::nullopt);
    EXPECT_EQ(script.routes(), script.expected_routes());
    if (!c.error) {
      ASSERT_TRUE(result && *result);
      EXPECT_TRUE(log.messages().empty());
      // The checks below read result.error(), which exists only on failure, so success rows must
      // leave here.
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), *c.error);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{request_event(c.event_message, "data/latest.json", c.error->to_string())});
  }
}

}  // namespace
