/*
 * Exercises plan_download against a local HTTP server that answers from a table of paths filled by
 * the test. The cases put known bytes into a temporary object store, publish a builds.toml and
 * some metadata.toml files, and ask for a plan. They then check the availability given to the
 * requests, the count of distinct objects still to fetch and the exact list of paths the server
 * saw. That list is what shows one metadata fetch per build, the retries, and the absence of
 * requests for unusable folder names. Pauses between retries go to a recording sleeper, so the
 * waiting times are checked without being spent.
 */
#include "krev_data_mgr/download_repo/plan.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>

#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/cas.hpp"
#include "qh_test_http/local_http_server.hpp"
#include "qh_test_log/capture.hpp"

namespace {

namespace fs = std::filesystem;
using krev_data_mgr::CasStore;
using krev_data_mgr::content_hash;
namespace repo = krev_data_mgr::download_repo;
using Availability = repo::BuildAvailability;

// A repository served from a table of paths below /raw; a path not in the table answers 404.
class Repository {
 public:
  // The handler keeps a pointer to this object and looks in the table at request time, so replies
  // may be added or changed after the server has started. The key must equal the request target
  // exactly, with the /raw prefix and with percent escapes left as they were sent.
  Repository()
      : server_([this](const qh_test::HttpRequest& request) {
          const auto it = files.find(request.target);
          if (it == files.end()) return qh_test::HttpReply{404, "404: Not Found"};
          return it->second;
        }) {}

  std::string raw_base() const { return server_.url("/raw"); }
  // Gives the targets in the server's own order and keeps repeats, so a retried request shows up
  // once per attempt.
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& request : server_.requests()) out.push_back(request.target);
    return out;
  }

  // Declared before the server: the table exists when the server starts, and the server is
  // destroyed first, so its handler cannot reach a destroyed table.
  std::map<std::string, qh_test::HttpReply> files;

 private:
  qh_test::LocalHttpServer server_;
};

// Writes one [[builds]] table per entry, in the given order. Values go in without escaping, so a
// quote or a backslash in them would change the TOML.
std::string builds_toml(const std::vector<std::tuple<std::string, std::uint32_t, std::string>>& entries) {
  std::string out;
  for (const auto& [version, build, dir] : entries) {
    out += fmt::format("[[builds]]\nversion = \"{}\"\nbuild = {}\ndir = \"{}\"\ndumped_at = \"x\"\n\n", version, build,
                       dir);
  }
  return out;
}

// The keys are numbered by position (f0.bin, f1.bin, then d0.bin), so one hash may stand in a
// table twice without creating a duplicate TOML key. The values are written as given, which lets a
// test record text that is no hash.
std::string metadata_toml(std::string_view version, std::uint32_t build, const std::vector<std::string>& files,
                          const std::vector<std::string>& derived = {}) {
  std::string out = fmt::format("version = \"{}\"\nbuild = {}\nmaterialized = false\n\n[files]\n", version, build);
  for (std::size_t i = 0; i < files.size(); ++i) out += fmt::format("\"f{}.bin\" = \"{}\"\n", i, files[i]);
  out += "\n[derived]\n";
  for (std::size_t i = 0; i < derived.size(); ++i) out += fmt::format("\"d{}.bin\" = \"{}\"\n", i, derived[i]);
  return out;
}

// Holds one empty store, one repository and one recording sleeper per test, because the test
// framework builds a new fixture object for each test.
class Plan : public ::testing::Test {
 protected:
  std::expected<repo::DownloadPlan, krev_core::ErrorReport> plan(const std::vector<repo::BuildRequest>& requests) {
    return repo::plan_download(client, repository.raw_base(), cas, requests, {.sleeper = &sleeper});
  }

  struct Sleeper : krev_data_mgr::http::Sleeper {
    // Returns at once with true, which lets the retries go on: the build answering 500 below is
    // asked for four times with three recorded delays between.
    bool sleep(std::chrono::milliseconds delay, std::stop_token) override {
      delays.push_back(delay);
      return true;
    }
    std::vector<std::chrono::milliseconds> delays;
  } sleeper;

  krev_core::TempDir dir;
  // Initialised from dir, so it has to stay below it in the class.
  fs::path cas = dir.path() / "common";
  Repository repository;
  krev_data_mgr::http::ClientHandle client =
      std::make_shared<const krev_data_mgr::http::Client>(krev_data_mgr::http::HttpOptions{});
};

TEST(BuildRequestFromVersion, NamesTheBuildAndItsVersionWithoutTheBuildPart) {
  EXPECT_EQ(repo::BuildRequest::from_version(krev_core::GameVersion{14, 1, 0, 9999}),
            (repo::BuildRequest{9999, "14.1.0"}));
  EXPECT_EQ(repo::BuildRequest::from_version(krev_core::GameVersion{15, 2, 3, 12116141}),
            (repo::BuildRequest{12116141, "15.2.3"}));
}

// Covers the outcomes side by side in a single plan, so that the count of missing objects also has
// to join hashes across builds.
TEST_F(Plan, GivesEachRequestItsAvailabilityAndCountsMissingObjectsOnce) {
  // Really stored, unlike the three hashes below it, which are computed from text alone and
  // therefore name objects the store lacks.
  const std::string local = *CasStore::put(cas, std::string_view("already here"));
  const std::string shared = content_hash("shared");
  const std::string only_a = content_hash("only a");
  const std::string only_b = content_hash("only b");
  repository.files["/raw/builds.toml"] = {200, builds_toml({{"14.1.0", 100, "14.1.0_100"},
                                                            {"14.2.0", 200, "14.2.0_200"},
                                                            {"14.3.0", 300, "14.3.0_300"},
                                                            {"14.4.0", 400, "14.4.0_400"},
                                                            {"14.5.0", 500, "14.5.0_500"}})};
  repository.files["/raw/14.1.0_100/metadata.toml"] = {200, metadata_toml("14.1.0", 100, {local, shared, only_a})};
  // The same hash twice in one build, once as a derived file; and a value that names no object.
  repository.files["/raw/14.2.0_200/metadata.toml"] = {
      200, metadata_toml("14.2.0", 200, {shared, only_b}, {only_b, "not-a-hash"})};
  // The build is text where a number belongs. The file is there but does not parse, which makes
  // the build unreachable rather than unpublished.
  repository.files["/raw/14.4.0_400/metadata.toml"] = {200, "version = \"14.4.0\"\nbuild = \"many\"\n"};
  repository.files["/raw/14.5.0_500/metadata.toml"] = {500, "busy"};

  // Build 203 is not in the index, but version 14.2.0 is, so its answer is the nearest build, 200.
  // Build 999 comes without a version and has nothing to fall back on. Build 300 is in the index,
  // but its metadata answers 404, which counts as unpublished. Build 100 is asked for twice and
  // must get two answers.
  const auto result = plan({{100, "14.1.0"},
                            {203, "14.2.0"},
                            {300, std::nullopt},
                            {400, "14.4.0"},
                            {999, std::nullopt},
                            {100, std::nullopt},
                            {500, std::nullopt}});
  ASSERT_TRUE(result) << result.error().to_string();
  const std::vector<repo::PlannedBuild> expected{
      {100, "14.1.0", {Availability::Exact{}}},           {203, "14.2.0", {Availability::Nearest{"14.2.0", 200}}},
      {300, std::nullopt, {Availability::Unpublished{}}}, {400, "14.4.0", {Availability::Unreachable{}}},
      {999, std::nullopt, {Availability::Unpublished{}}}, {100, std::nullopt, {Availability::Exact{}}},
      {500, std::nullopt, {Availability::Unreachable{}}},
  };
  EXPECT_EQ(result->resolved, expected);
  // shared, only_a, only_b and the value that is not a hash; the local object is present.
  EXPECT_EQ(result->unique_missing_objects, 4U);
  // The second request for build 100 adds no fetch. The 404 of build 300 and the unparsable file
  // of build 400 are asked for once, while the 500 of build 500 is repeated three times.
  EXPECT_EQ(repository.targets(),
            (std::vector<std::string>{
                "/raw/builds.toml", "/raw/14.1.0_100/metadata.toml", "/raw/14.2.0_200/metadata.toml",
                "/raw/14.3.0_300/metadata.toml", "/raw/14.4.0_400/metadata.toml", "/raw/14.5.0_500/metadata.toml",
                "/raw/14.5.0_500/metadata.toml", "/raw/14.5.0_500/metadata.toml", "/raw/14.5.0_500/metadata.toml"}));
  using namespace std::chrono_literals;
  EXPECT_EQ(sleeper.delays, (std::vector<std::chrono::milliseconds>{500ms, 1000ms, 2000ms}));
}

// Build 510 is not published and falls back to 500, the build the first request names directly.
// Both answers then rest on the same metadata file.
TEST_F(Plan, TwoRequestsOfOneBuildFetchItsMetadataOnce) {
  repository.files["/raw/builds.toml"] = {200, builds_toml({{"14.3.0", 500, "14.3.0_500"}})};
  repository.files["/raw/14.3.0_500/metadata.toml"] = {200, metadata_toml("14.3.0", 500, {})};
  const auto result = plan({{500, "14.3.0"}, {510, "14.3.0"}});
  ASSERT_TRUE(result) << result.error().to_string();
  ASSERT_EQ(result->resolved.size(), 2U);
  EXPECT_EQ(result->resolved[0].availability, Availability{Availability::Exact{}});
  EXPECT_EQ(result->resolved[1].availability, (Availability{Availability::Nearest{"14.3.0", 500}}));
  // The plan keeps the number that was asked for; the build actually found stands in the
  // availability.
  EXPECT_EQ(result->resolved[1].build, 510U);
  EXPECT_EQ(result->unique_missing_objects, 0U);
  EXPECT_EQ(repository.targets(), (std::vector<std::string>{"/raw/builds.toml", "/raw/14.3.0_500/metadata.toml"}));
}

TEST_F(Plan, EmptyRequestListStillReadsTheIndex) {
  repository.files["/raw/builds.toml"] = {200, builds_toml({{"14.1.0", 100, "14.1.0_100"}})};
  const auto result = plan({});
  ASSERT_TRUE(result) << result.error().to_string();
  EXPECT_TRUE(result->resolved.empty());
  EXPECT_EQ(result->unique_missing_objects, 0U);
  EXPECT_EQ(repository.targets(), (std::vector<std::string>{"/raw/builds.toml"}));
}

// The table is still empty for the first call, so the index answers 404. The second call gets
// valid TOML in which builds is a string instead of a list of tables.
TEST_F(Plan, IndexThatCannotBeReadIsTheOnlyError) {
  const auto missing = plan({{100, "14.1.0"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "remote builds.toml not found");

  repository.files["/raw/builds.toml"] = {200, "builds = \"x\""};
  const auto invalid = plan({{100, "14.1.0"}});
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().message(), "failed to parse remote builds.toml");
  // One index request per call: neither the 404 nor the parse failure is retried.
  EXPECT_EQ(repository.targets(), (std::vector<std::string>{"/raw/builds.toml", "/raw/builds.toml"}));
}

TEST_F(Plan, FolderNameThatIsNotPlainIsNeverRequested) {
  // Each of these is no entry at all: never published, not "published but unreadable".
  const std::vector<std::string> hostile{"../../elsewhere", "", "common", "builds.toml", ".lock", "Vfs_Common"};
  std::vector<std::tuple<std::string, std::uint32_t, std::string>> entries;
  std::vector<repo::BuildRequest> requests;
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    // The builds are numbered from 100 in list order, so request i and folder name i belong
    // together when the results are read by index.
    entries.emplace_back("14.1.0", 100 + static_cast<std::uint32_t>(i), hostile[i]);
    requests.push_back({100 + static_cast<std::uint32_t>(i), std::nullopt});
  }
  // A space is allowed in a plain name. It reaches the server as %20, which is why the reply below
  // is stored under the escaped path.
  entries.emplace_back("14.1.0", 200, "14.1.0 200");
  requests.push_back({200, std::nullopt});
  repository.files["/raw/builds.toml"] = {200, builds_toml(entries)};
  repository.files["/raw/14.1.0%20200/metadata.toml"] = {200, metadata_toml("14.1.0", 200, {content_hash("a")})};
  const auto result = plan(requests);
  ASSERT_TRUE(result) << result.error().to_string();
  for (std::size_t i = 0; i < hostile.size(); ++i)
    EXPECT_EQ(result->resolved[i].availability, Availability{Availability::Unpublished{}}) << hostile[i];
  EXPECT_EQ(result->resolved.back().availability, Availability{Availability::Exact{}});
  // The one hash comes from build 200, the only metadata that was read.
  EXPECT_EQ(result->unique_missing_objects, 1U);
  EXPECT_EQ(repository.targets(), (std::vector<std::string>{"/raw/builds.toml", "/raw/14.1.0%20200/metadata.toml"}));
}

}  // namespace
