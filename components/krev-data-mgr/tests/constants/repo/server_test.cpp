// The constants requests against the REST API stand-in (tools/test-support/github_server.py) serving the
// sample constants repository that the sample-data generator writes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "krev_data_mgr/constants/build_file.hpp"
#include "krev_data_mgr/constants/listing.hpp"
#include "krev_data_mgr/constants/manifest.hpp"
#include "krev_data_mgr/http.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

namespace krev_data_mgr::constants {
namespace {

constexpr std::uint32_t kSampleBuild = 8123456;

std::filesystem::path repo_root() { return qh_test_paths::sample_dir() / "repos" / "constants"; }

class ConstantsServer : public ::testing::Test {
 protected:
  ConstantsServer()
      : server_(qh_test_paths::source_dir() / "tools" / "test-support" / "github_server.py",
                {"--root", repo_root().string()}) {}

  RestApiClientHandle client(http::HttpOptions options = default_rest_http_options()) const {
    return make_http_rest_client(RestApiConfig{server_.url(""), "krev-data"}, std::move(options));
  }
  void fault(const nlohmann::json& fault) const {
    const auto answer = http::http_post(server_.url("/_faults"), "application/json", fault.dump(), {});
    ASSERT_TRUE(answer.has_value() && answer->status == 200);
  }
  nlohmann::json requests() const {
    const auto answer = http::http_get(server_.url("/_requests"), {});
    return answer ? nlohmann::json::parse(answer->body) : nlohmann::json();
  }

  qh_test::PythonServer server_;
};

// Python's own reading of a repository file, written compactly in its member order.
std::string python_compact(const std::filesystem::path& file) {
  const std::string cmd =
      "python3 -c 'import json,sys; print(json.dumps(json.load(open(sys.argv[1])), "
      "separators=(\",\", \":\"), ensure_ascii=False), end=\"\")' '" +
      file.string() + "'";
  std::string out;
  if (std::FILE* p = ::popen(cmd.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

TEST_F(ConstantsServer, ReadsTheSampleRepository) {
  const auto api = client();
  qh_test::LogCapture log({"krev_data_mgr::constants"});
  const auto manifest = fetch_constants_manifest(*api);
  ASSERT_TRUE(manifest.has_value()) << manifest.error().to_string();
  ASSERT_EQ(manifest->size(), 3u);
  EXPECT_EQ(manifest->at(kSampleBuild), (ConstantsVersion{"14.3", 0}));
  EXPECT_EQ(resolve_manifest_build(*manifest, 8100000, "14.2.1"), 8000000u);

  const auto document = fetch_constants_build(*api, kSampleBuild);
  ASSERT_TRUE(document.has_value()) << document.error().to_string();
  const std::string expected = python_compact(repo_root() / "data" / "versions" / "8123456.json");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(document->dump(), expected);

  const auto builds = list_constants_builds(*api);
  ASSERT_TRUE(builds.has_value()) << builds.error().to_string();
  EXPECT_EQ(*builds, (std::vector<std::uint32_t>{7900000, 8000000, kSampleBuild}));

  const auto sent = requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0]["target"], "/repos/krev-data/krev-constants/contents/manifest.json?ref=heads%2Fmain");
  EXPECT_EQ(sent[0]["headers"]["accept"], "application/vnd.github.v3.raw");
  EXPECT_EQ(sent[1]["target"], "/repos/krev-data/krev-constants/contents/data/versions/8123456.json?ref=heads%2Fmain");
  EXPECT_EQ(sent[2]["target"], "/repos/krev-data/krev-constants/contents/data/versions?ref=main");
  EXPECT_EQ(sent[2]["headers"]["accept"], "application/vnd.github+json");
  EXPECT_FALSE(sent[2]["headers"].value("user-agent", "").empty());
  EXPECT_TRUE(log.events().empty());
}

TEST_F(ConstantsServer, ABodyInOneByteChunksReadsTheSame) {
  const auto api = client();
  const auto whole = fetch_constants_build(*api, kSampleBuild);
  fault({{"path", "data/versions/8123456.json"}, {"chunk", 1}});
  const auto chunked = fetch_constants_build(*api, kSampleBuild);
  ASSERT_TRUE(whole.has_value() && chunked.has_value());
  EXPECT_EQ(chunked->dump(), whole->dump());
}

TEST_F(ConstantsServer, ClassifiesFailuresOfTheWire) {
  struct Case {
    nlohmann::json fault;
    ConstantsFetchError::Kind kind;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{"status", 403}, {"headers", {{"X-RateLimit-Remaining", "0"}}}},
       ConstantsFetchError::Kind::RateLimited,
       "fetching constants manifest"},
      {{{"status", 403}, {"headers", {{"X-RateLimit-Remaining", "1"}}}},
       ConstantsFetchError::Kind::HttpStatus,
       "fetching constants manifest"},
      {{{"status", 500}}, ConstantsFetchError::Kind::HttpStatus, "fetching constants manifest"},
      {{{"cut", true}}, ConstantsFetchError::Kind::Network, "reading constants manifest body"},
      {{{"status", 200}, {"body", ""}}, ConstantsFetchError::Kind::InvalidJson, "parsing constants manifest"},
  };
  const auto api = client();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault.dump());
    auto once = c.fault;
    once["path"] = "manifest.json";
    once["times"] = 1;
    fault(once);
    qh_test::LogCapture log({"krev_data_mgr::constants"});
    const auto manifest = fetch_constants_manifest(*api);
    ASSERT_FALSE(manifest.has_value());
    EXPECT_EQ(manifest.error().kind(), c.kind);
    const auto messages = log.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with(c.message + " host=127.0.0.1:")) << messages[0];
  }
  EXPECT_EQ(fetch_constants_build(*api, 1).error(), ConstantsFetchError::http_status(404));
}

TEST_F(ConstantsServer, AStalledAnswerEndsWithTheClientsTimeOut) {
  http::HttpOptions options = default_rest_http_options();
  options.timeout = std::chrono::seconds(1);
  const auto api = client(options);
  fault({{"path", "manifest.json"}, {"stall", true}});
  const auto manifest = fetch_constants_manifest(*api);
  ASSERT_FALSE(manifest.has_value());
  EXPECT_EQ(manifest.error().kind(), ConstantsFetchError::Kind::Network);
}

TEST(ConstantsClosedPort, NoServerIsANetworkFailure) {
  const auto port = qh_test::reserve_loopback_port();
  const auto api = make_http_rest_client(RestApiConfig{"http://127.0.0.1:" + std::to_string(port), "krev-data"});
  qh_test::LogCapture log({"krev_data_mgr::constants"});
  const auto document = fetch_constants_build(*api, 5);
  ASSERT_FALSE(document.has_value());
  EXPECT_EQ(document.error().kind(), ConstantsFetchError::Kind::Network);
  EXPECT_EQ(log.messages().size(), 1u);
  const auto builds = list_constants_builds(*api);
  ASSERT_FALSE(builds.has_value());
  EXPECT_EQ(builds.error().message(), "Failed to list constants builds from GitHub");
}

}  // namespace
}  // namespace krev_data_mgr::constants
