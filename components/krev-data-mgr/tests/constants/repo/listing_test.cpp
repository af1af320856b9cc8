/*
 * Checks how the folder listing of build files becomes a list of build numbers. The parser looks
 * at the name of each entry, keeps names that are a 32-bit number followed by ".json" and sorts
 * the numbers. The request tests then check the path, branch and headers, and that any of the
 * scripted failures comes back as one report with its cause. The listing itself logs nothing, so
 * telling the log about a failure is left to the caller.
 */
#include "krev_data_mgr/constants/listing.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "../support/scripted_rest_client.hpp"
#include "qh_test_log/capture.hpp"

namespace krev_data_mgr::constants {
namespace {

using testing::reply;
using testing::ScriptedRestClient;

// Gives each entry more keys than the parser needs, in the shape of GitHub's folder answer.
std::string listing_of(const std::vector<std::string>& names) {
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& name : names) {
    entries.push_back({{"name", name}, {"path", "data/versions/" + name}, {"sha", "0"}, {"size", 1}, {"type", "file"}});
  }
  return entries.dump();
}

TEST(ConstantsListing, KeepsBuildFileNamesAsAscendingNumbers) {
  // One leading plus sign and leading zeros are accepted, while a minus sign, a doubled plus, a
  // space and an upper-case ending are not. The last name is one above the 32-bit maximum and is
  // dropped rather than wrapped.
  const std::vector<std::string> names = {
      "640.json", "512.json",      "97.json",    "manifest.json", "latest.json", "README.md",       "512.json.bak",
      "512.JSON", "build512.json", "512 .json",  "5.12.json",     ".json",       "+512.json",       "-512.json",
      "+.json",   "-.json",        "++512.json", "0.json",        "0512.json",   "4294967295.json", "4294967296.json"};
  const auto builds = parse_constants_listing(listing_of(names));
  ASSERT_TRUE(builds.has_value()) << builds.error();
  // "512.json", "+512.json" and "0512.json" each add a 512. Repeats are kept, so users of the list
  // must cope with them.
  EXPECT_EQ(*builds, (std::vector<std::uint32_t>{0, 97, 512, 512, 512, 640, 4294967295u}));
}

TEST(ConstantsListing, ReadsOnlyNamesAndRefusesWhatIsNoListing) {
  // A directory named like a build file counts; other keys are not looked at.
  EXPECT_EQ(*parse_constants_listing(R"([{"name":"7.json","type":"dir","size":"odd"},{"name":"3.json"}])"),
            (std::vector<std::uint32_t>{3, 7}));
  EXPECT_TRUE(parse_constants_listing("[]")->empty());
  EXPECT_TRUE(parse_constants_listing(listing_of({"README.md", "manifest.json"}))->empty());
  // A name that is no build file is merely skipped, but an entry without a text name makes the
  // whole listing invalid.
  for (const std::string& text :
       std::vector<std::string>{R"({"name":"1.json"})", "[1]", R"([{"path":"1.json"}])", R"([{"name":7}])", "", "[",
                                "\xEF\xBB\xBF[]", std::string(600, '[') + std::string(600, ']')}) {
    EXPECT_FALSE(parse_constants_listing(text).has_value()) << text;
  }
}

TEST(ConstantsListing, ListsTheFolderAtTheBranchAsJson) {
  ScriptedRestClient client({reply(200, listing_of({"2.json", "1.json"}))});
  qh_test::LogCapture log({"krev_data_mgr::constants"});
  const auto builds = list_constants_builds(client);
  ASSERT_TRUE(builds.has_value());
  EXPECT_EQ(*builds, (std::vector<std::uint32_t>{1, 2}));
  const auto requests = client.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/repos/owner/krev-constants/contents/data/versions");
  // The branch is given as "main" here, whereas the routes for single files carry "heads/main".
  EXPECT_EQ(requests[0].query, (std::vector<std::pair<std::string, std::string>>{{"ref", "main"}}));
  // No raw media type is requested, because the parser needs the JSON answer.
  EXPECT_TRUE(requests[0].headers.empty());
  EXPECT_TRUE(log.events().empty());
}

TEST(ConstantsListing, EveryFailureIsOneReportAndNoEvent) {
  // The 403 row has a body that would parse as an empty listing, so the status has to be judged
  // before the body.
  const std::vector<testing::ScriptedAnswer> answers = {
      reply(404, R"({"message":"Not Found"})"), reply(403, "[]", {{"x-ratelimit-remaining", "0"}}),
      testing::no_answer("Connection refused"), testing::broken_body(200, "[{", "transfer closed"),
      reply(200, R"({"name":"1.json"})"),
  };
  for (const auto& answer : answers) {
    ScriptedRestClient client({answer});
    qh_test::LogCapture log({"krev_data_mgr::constants"});
    const auto builds = list_constants_builds(client);
    ASSERT_FALSE(builds.has_value());
    EXPECT_EQ(builds.error().message(), "Failed to list constants builds from GitHub");
    // The message is the same for each failure, so the one source is what tells them apart.
    ASSERT_EQ(builds.error().sources().size(), 1u);
    EXPECT_TRUE(log.events().empty());
  }
}

}  // namespace
}  // namespace krev_data_mgr::constants
