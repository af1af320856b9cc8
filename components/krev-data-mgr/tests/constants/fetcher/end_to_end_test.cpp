// The constants fetcher, the lookup and the latest fetch against the source host's stand-in serving the
// sample generator's constants repository over real HTTP.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/constants/fetcher.hpp"
#include "krev_data_mgr/constants/latest.hpp"
#include "krev_data_mgr/constants/lookup.hpp"
#include "krev_data_mgr/dump/translations.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

using namespace krev_data_mgr::constants;

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Python's own reading of both files, members as ordered pairs at every level: "same" when they agree.
std::string python_compares_in_order(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::string command =
      "python3 -c \"import json,sys\n"
      "load=lambda p: json.load(open(p,encoding='utf-8'),object_pairs_hook=list)\n"
      "print('same' if load(sys.argv[1])==load(sys.argv[2]) else 'differ')\" '" +
      a.string() + "' '" + b.string() + "' 2>&1";
  std::string output;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    ::pclose(pipe);
  }
  return output;
}

class ConstantsStandIn : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::is_regular_file(repo_ / "manifest.json")) << repo_;
    previous_ = RestApiClients::current();
    RestApiClients::install(make_http_rest_client({"http://127.0.0.1:" + std::to_string(server_.port()), "krev-data"}));
    // The installation's build is the newest in the manifest.
    const auto manifest = nlohmann::json::parse(read_text(repo_ / "manifest.json"));
    for (const auto& [name, entry] : manifest.items()) {
      const auto build = static_cast<std::uint32_t>(std::stoul(name));
      if (build > sample_build_) {
        sample_build_ = build;
        sample_version_ = entry["version"].get<std::string>() + "." + std::to_string(entry["patch"].get<int>());
      }
    }
  }
  void TearDown() override { RestApiClients::install(previous_); }

  std::filesystem::path repo_ = qh_test_paths::sample_dir() / "repos" / "constants";
  qh_test::PythonServer server_{qh_test_paths::source_dir() / "tools" / "test-support" / "github_server.py",
                                {"--root", repo_.string(), "--owner", "krev-data"}};
  RestApiClientHandle previous_;
  std::uint32_t sample_build_ = 0;
  std::string sample_version_;
};

TEST_F(ConstantsStandIn, FetcherGivesTheBuildsDocumentAndItsOrderSurvivesOnDisk) {
  auto fetcher = ConstantsFetcher::create();
  ASSERT_TRUE(fetcher) << fetcher.error().to_string();
  EXPECT_TRUE((*fetcher)->manifest());
  EXPECT_TRUE(std::ranges::is_sorted((*fetcher)->builds()));

  const auto found = (*fetcher)->constants_for_build(sample_build_, sample_version_);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->build, sample_build_);
  EXPECT_EQ(found->document["VERSION"]["BUILD"], sample_build_);

  // Stored by the dump's own step, then read back by Python: every object's members in the served order.
  krev_core::TempDir dir;
  krev_data_mgr::dump::write_constants_json(dir.path(), sample_build_, sample_version_, **fetcher);
  const auto stored = dir.path() / "constants.json";
  const auto served = repo_ / "data" / "versions" / (std::to_string(sample_build_) + ".json");
  EXPECT_EQ(python_compares_in_order(stored, served), "same\n");

  // A build between two listed ones, unknown to the manifest, gets the older one's document.
  const auto older = (*fetcher)->constants_for_build(8000005, "");
  ASSERT_TRUE(older);
  EXPECT_EQ(older->build, 8000000u);
}

TEST_F(ConstantsStandIn, LookupAndLatestFetchReadTheRepository) {
  const auto found = fetch_constants_for_build(sample_build_, sample_version_);
  ASSERT_TRUE(found) << found.error().to_string();
  EXPECT_EQ(found->build, sample_build_);

  const auto latest = fetch_latest_constants_file(std::nullopt);
  ASSERT_TRUE(latest) << latest.error().to_string();
  ASSERT_TRUE(*latest);
  EXPECT_EQ((*latest)->document, read_text(repo_ / "data" / "latest.json"));
  const auto commits = nlohmann::json::parse(read_text(repo_ / "commits.json"));
  EXPECT_EQ((*latest)->commit, commits.back()["sha"]);

  const auto unchanged = fetch_latest_constants_file((*latest)->commit);
  ASSERT_TRUE(unchanged) << unchanged.error().to_string();
  EXPECT_EQ(*unchanged, std::nullopt);
}

}  // namespace
