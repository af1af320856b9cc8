#include "krev_data_mgr/constants/repo.hpp"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../support/scripted_rest_client.hpp"
#include "krev_data_mgr/constants/manifest.hpp"
#include "qh_test_log/capture.hpp"

namespace krev_data_mgr::constants {
namespace {

using testing::broken_body;
using testing::no_answer;
using testing::reply;
using testing::ScriptedAnswer;
using testing::ScriptedRestClient;

constexpr std::string_view kTarget = "krev_data_mgr::constants";
constexpr std::string_view kRateText = "GitHub API rate limit is spent for this IP address; it resets hourly";

TEST(ConstantsRawFetch, AsksForTheRawFileAtTheBranchHead) {
  ScriptedRestClient client({reply(200, "raw bytes \x01")});
  qh_test::LogCapture log({std::string(kTarget)});
  const auto body = fetch_raw_constants_file(client, "data/versions/12.json", "fetch", "body");
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(*body, "raw bytes \x01");
  const auto requests = client.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/repos/owner/krev-constants/contents/data/versions/12.json");
  EXPECT_EQ(requests[0].query, (std::vector<std::pair<std::string, std::string>>{{"ref", "heads/main"}}));
  EXPECT_EQ(requests[0].headers, std::vector<std::string>{"Accept: application/vnd.github.v3.raw"});
  EXPECT_TRUE(log.events().empty());
}

TEST(ConstantsRawFetch, ClassifiesEveryFailingStepAndLogsItOnce) {
  struct Case {
    const char* name;
    ScriptedAnswer answer;
    ConstantsFetchError error;
    std::string_view message;
  };
  using H = std::vector<std::pair<std::string, std::string>>;
  const auto status = ConstantsFetchError::http_status;
  const std::vector<Case> cases = {
      {"spent", reply(403, "{}", H{{"x-ratelimit-remaining", "0"}}), ConstantsFetchError::rate_limited(), "fetch"},
      {"mixed case name", reply(403, "", H{{"X-RateLimit-Remaining", "0"}}), ConstantsFetchError::rate_limited(),
       "fetch"},
      {"first of two counts", reply(403, "", H{{"x-ratelimit-remaining", "0"}, {"x-ratelimit-remaining", "5"}}),
       ConstantsFetchError::rate_limited(), "fetch"},
      {"second of two", reply(403, "", H{{"x-ratelimit-remaining", "5"}, {"x-ratelimit-remaining", "0"}}), status(403),
       "fetch"},
      {"one left", reply(403, "", H{{"x-ratelimit-remaining", "1"}}), status(403), "fetch"},
      {"two zeros", reply(403, "", H{{"x-ratelimit-remaining", "00"}}), status(403), "fetch"},
      {"leading space", reply(403, "", H{{"x-ratelimit-remaining", " 0"}}), status(403), "fetch"},
      {"no header", reply(403), status(403), "fetch"},
      {"429 spent", reply(429, "", H{{"x-ratelimit-remaining", "0"}}), status(429), "fetch"},
      {"missing", reply(404, "Not Found"), status(404), "fetch"},
      {"server", reply(500), status(500), "fetch"},
      {"redirect left over", reply(301), status(301), "fetch"},
      {"no head", no_answer("Connection refused"), ConstantsFetchError::network("Connection refused"), "fetch"},
      {"cut body", broken_body(200, "{\"a\"", "transfer closed"), ConstantsFetchError::network("transfer closed"),
       "body"},
      // The status is judged before the body is read.
      {"cut error page", broken_body(404, "Not", "transfer closed"), status(404), "fetch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRestClient client({c.answer});
    qh_test::LogCapture log({std::string(kTarget)});
    const auto body = fetch_raw_constants_file(client, "manifest.json", "fetch", "body");
    ASSERT_FALSE(body.has_value());
    EXPECT_EQ(body.error(), c.error);
    const auto events = log.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].target, kTarget);
    EXPECT_EQ(events[0].level, spdlog::level::warn);
    EXPECT_EQ(events[0].message,
              std::string(c.message) + " host=api.test:8443 path=manifest.json err=" + c.error.to_string());
  }
}

TEST(ConstantsFetchError, DisplaysTheFixedTexts) {
  EXPECT_EQ(ConstantsFetchError::rate_limited().to_string(), kRateText);
  EXPECT_EQ(ConstantsFetchError::http_status(404).to_string(), "GitHub returned HTTP 404");
  EXPECT_EQ(ConstantsFetchError::network("x").to_string(), "could not reach GitHub: x");
  EXPECT_EQ(ConstantsFetchError::invalid_json("y").to_string(), "GitHub returned data that is not valid JSON: y");
}

TEST(ConstantsFetchError, NetworkTextCarriesAtMostSixteenCauses) {
  krev_core::ErrorReport report("c20");
  for (int i = 19; i >= 1; --i) report.context("c" + std::to_string(i));
  report.context("top");
  ScriptedRestClient client({ScriptedAnswer(std::unexpected(report))});
  qh_test::LogCapture log({std::string(kTarget)});
  const auto body = fetch_raw_constants_file(client, "manifest.json", "fetch", "body");
  ASSERT_FALSE(body.has_value());
  std::string expected = "could not reach GitHub: top";
  for (int i = 1; i <= 16; ++i) expected += ": c" + std::to_string(i);
  expected += ": ...";
  EXPECT_EQ(body.error().to_string(), expected);
}

// Answers once released, so a test can act while the request is under way.
class GatedClient final : public RestApiClient {
 public:
  GatedClient(std::promise<void>& started, std::shared_future<void> release)
      : RestApiClient(RestApiConfig{"http://gated.test", "owner"}), started_(started), release_(std::move(release)) {}
  std::expected<RestResponse, krev_core::ErrorReport> get(const RestRequest&) const override {
    started_.set_value();
    release_.wait();
    return reply(200, "{}");
  }

 private:
  std::promise<void>& started_;
  std::shared_future<void> release_;
};

TEST(RestApiClients, ARequestKeepsTheClientItStartedWith) {
  std::promise<void> started;
  std::promise<void> release;
  auto gated = std::make_shared<GatedClient>(started, release.get_future().share());
  const std::weak_ptr<const RestApiClient> watch = gated;
  RestApiClients::install(std::move(gated));
  std::optional<std::expected<ConstantsManifest, ConstantsFetchError>> result;
  std::thread request([&] { result = fetch_constants_manifest(); });
  started.get_future().wait();
  auto next = std::make_shared<ScriptedRestClient>(std::vector<ScriptedAnswer>{});
  RestApiClients::install(next);
  // Only the request under way holds the old client now.
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(RestApiClients::current(), next);
  release.set_value();
  request.join();
  ASSERT_TRUE(result.has_value() && result->has_value());
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(next->requests().empty());
}

TEST(RestApiClients, HostLeavesOutUserInformationAndPath) {
  ScriptedRestClient client({}, RestApiConfig{"https://user:secret@api.example:444/base", "owner"});
  EXPECT_EQ(client.host(), "api.example:444");
}

TEST(ConstantsRoute, EncodesOwnerAndPathButKeepsFolders) {
  EXPECT_EQ(contents_route(RestApiConfig{"", "a b/c?"}, "data/v 1/1.json"),
            "/repos/a%20b%2Fc%3F/krev-constants/contents/data/v%201/1.json");
}

TEST(ParseBuildNumber, AcceptsOnlyPlainUnsigned32BitNumbers) {
  const std::vector<std::pair<std::string_view, std::optional<std::uint32_t>>> cases = {
      {"0", 0u},
      {"+7", 7u},
      {"0007", 7u},
      {"4294967295", 4294967295u},
      {"000000000000000000004294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-1", std::nullopt},
      {"++7", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
      {"1.5", std::nullopt},
      {"latest", std::nullopt},
      {"\xD9\xA3", std::nullopt},  // a digit of another script
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_build_number(text), expected) << text;
}

}  // namespace
}  // namespace krev_data_mgr::constants
