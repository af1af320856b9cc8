// The download, the validation and the update check against the sample data repository, served by the
// hosting service's stand-in: what the generator published (named by Python's hashlib) and its plain copy
// of the installation are the references, not anything our writers made.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/cas_vfs.hpp"
#include "krev_data_mgr/download_repo/build.hpp"
#include "krev_data_mgr/download_repo/validate.hpp"
#include "krev_data_mgr/dump/cache_lock.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

namespace fs = std::filesystem;
using namespace krev_data_mgr;
using namespace krev_data_mgr::download_repo;

// Binary mode keeps line ends as they are, since the results are compared byte for byte. A file
// that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs the real HTTP client against a server process that serves the sample folder. API and raw
// files are two path prefixes on the same server, so its counters see every request of a test.
class SampleRepository : public ::testing::Test {
 protected:
  void SetUp() override {
    // Downloads wait for this process-wide gate, and nothing else in the test opens it.
    maintenance_finished().open();
    ASSERT_TRUE(fs::is_regular_file(published / "builds.toml")) << "the sample data has no data repository";
    repository.api_base = server.url("/api");
    repository.raw_host = server.url("/raw");
    repository.owner = "krev-data";
  }

  // Asks the server for its counters. Requests to the control address are not counted themselves,
  // so the difference of two readings is exactly what the code between them sent.
  nlohmann::json counters() const {
    const auto answer = client->get(server.url("/_control/counters"));
    return nlohmann::json::parse(answer.value().body);
  }
  std::uint64_t request_count() const { return counters().at("requests").get<std::uint64_t>(); }

  // Declared before the server, whose arguments use this path: members are initialised in the
  // order of declaration.
  fs::path published = qh_test_paths::sample_dir() / "repos" / "data";
  qh_test::PythonServer server{qh_test_paths::source_dir() / "tools" / "test-support" / "repo_server.py",
                               {"--root", published.string()}};
  DataRepository repository;
  http::ClientHandle client = std::make_shared<const http::Client>(http::HttpOptions{});
  krev_core::TempDir cache{"qh-sample-repository"};
};

TEST_F(SampleRepository, DownloadedBuildsReadBackAsPublishedAndValidateClean) {
  const auto index = BuildsIndex::parse(read_file(published / "builds.toml"));
  ASSERT_TRUE(index);
  ASSERT_EQ(index->builds.size(), 2U);
  std::vector<BuildRequest> requests;
  for (const auto& entry : index->builds) requests.push_back({entry.build, entry.version});

  const auto results = download_builds(client, repository.raw_base(), cache.path(), requests, false, {});
  ASSERT_EQ(results.size(), 2U);
  for (std::size_t i = 0; i < results.size(); ++i) {
    ASSERT_TRUE(results[i]) << results[i].error().to_string();
    EXPECT_EQ(*results[i], index->builds[i].build);
  }
  // The cache started empty and both builds were downloaded, so its index must equal the published
  // one, order included.
  EXPECT_EQ(BuildsIndex::load(cache.path() / "builds.toml"), *index);

  // The first entry is the installed build, the only one with a plain copy below `unpacked` to
  // compare against.
  const auto installed_dir = index->builds[0].dir;
  for (const auto& entry : index->builds) {
    const auto build_dir = cache.path() / entry.dir;
    EXPECT_EQ(read_file(build_dir / "metadata.toml"), read_file(published / entry.dir / "metadata.toml"));
    EXPECT_EQ(read_file(build_dir / "constants.json"), read_file(published / entry.dir / "constants.json"));
    const auto dumped = open_dumped_build(build_dir);
    ASSERT_TRUE(dumped) << entry.dir;
    // Without this an empty file list would pass, because the loop below would have nothing to
    // check.
    ASSERT_FALSE(dumped->metadata.files.empty());
    const auto root = CasVfs::open(*dumped);
    for (const auto& [key, hash] : dumped->metadata.files) {
      const auto file = root.join(key);
      ASSERT_TRUE(file) << key;
      const auto bytes = file->read_bytes();
      ASSERT_TRUE(bytes) << key;
      const std::string got(bytes->begin(), bytes->end());
      // The object the generator published under that hash, and for the installed build its plain copy.
      EXPECT_EQ(got, read_file(published / "common" / hash.substr(0, 2) / hash.substr(2))) << key;
      if (entry.dir == installed_dir) {
        EXPECT_EQ(got, read_file(qh_test_paths::sample_dir() / "unpacked" / key)) << key;
      }
    }
  }

  // Complete now: a second batch plans (the index and two metadata files), then fetches the index alone
  // for each build; no object and no constants.
  const auto before = request_count();
  const auto again = download_builds(client, repository.raw_base(), cache.path(), requests, false, {});
  ASSERT_TRUE(again[0] && again[1]);
  // The plan takes 1 index and 2 metadata files, and the two builds then take 1 index each: 3 + 2
  // = 5. An extra request for an object or for the constants would raise the number.
  EXPECT_EQ(request_count() - before, 5U);

  const auto validation = validate_cached_builds(repository, cache.path(), client, {});
  ASSERT_TRUE(validation) << validation.error().to_string();
  ASSERT_EQ(validation->builds.size(), 2U);
  // A clean outcome for each build means that validation against the same repository found nothing
  // to report after an untouched download.
  for (const auto& record : validation->builds)
    EXPECT_EQ(record.outcome, ValidationOutcome{ValidationOutcome::Clean{}}) << record.build;

  const auto tip = nlohmann::json::parse(read_file(published / "tip.json")).at("sha").get<std::string>();
  EXPECT_EQ(validation->tip, tip);
  const auto requests_before = request_count();
  const auto updates = check_cached_builds_for_updates(tip, repository, cache.path(), client);
  ASSERT_TRUE(updates) << updates.error().to_string();
  EXPECT_TRUE(updates->builds.empty());
  // When the tip equals the one passed in, that single request settles the check, with no index or
  // metadata fetched.
  EXPECT_EQ(request_count() - requests_before, 1U);
}

}  // namespace
