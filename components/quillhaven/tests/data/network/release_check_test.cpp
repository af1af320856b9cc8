#include "quillhaven/data/network/release_check.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

namespace {

namespace net = quillhaven::data::network;
using Check = net::AppUpdateCheck;

net::AppUpdateCheck check_tag(const std::string& tag) {
  return net::check_for_app_updates([&]() -> std::expected<net::ReleaseRecord, std::string> {
    net::ReleaseRecord record;
    record.tag_name = tag;
    return record;
  });
}

TEST(ReleaseCheck, TagAgainstTheRunningVersion) {
  qh_test::LogCapture log({"quillhaven::task::networking"});
  enum Want { Update, Current, Fails };
  const std::pair<std::string, Want> cases[] = {
      {"v1.0.3", Update},
      {"v1.0.2", Current},
      {"v1.0.1", Current},
      {"v0.9.9", Current},
      {"v1.0.2-rc.1", Current},
      {"v1.0.3-rc.1", Update},
      {"v1.0.2+2", Update},
      {"v1.1.0", Update},
      {"v2.0.0-alpha", Update},
      {"1.0.3", Fails},
      {"v1.0", Fails},
      {"v01.0.3", Fails},
      {"", Fails},
      {"v1.0.3-", Fails},
      {"v1.0.3+", Fails},
      {"v1.0.3-01", Fails},
      {"v99999999999999999999.0.0", Fails},
  };
  for (const auto& [tag, want] : cases) {
    const auto result = check_tag(tag);
    switch (want) {
      case Update: {
        ASSERT_TRUE(std::holds_alternative<Check::UpdateAvailable>(result.value)) << tag;
        EXPECT_EQ(std::get<Check::UpdateAvailable>(result.value).release.tag_name, tag);
        break;
      }
      case Current: EXPECT_TRUE(std::holds_alternative<Check::UpToDate>(result.value)) << tag; break;
      case Fails: {
        ASSERT_TRUE(std::holds_alternative<Check::Failed>(result.value)) << tag;
        EXPECT_TRUE(std::get<Check::Failed>(result.value)
                        .message.starts_with("failed to parse release version '" + tag + "': "))
            << std::get<Check::Failed>(result.value).message;
        break;
      }
    }
  }
  EXPECT_TRUE(log.messages().empty()) << "an unparsable tag is not logged";

  const auto failed = net::check_for_app_updates(
      []() -> std::expected<net::ReleaseRecord, std::string> { return std::unexpected(std::string("timed out")); });
  ASSERT_TRUE(std::holds_alternative<Check::Failed>(failed.value));
  EXPECT_EQ(std::get<Check::Failed>(failed.value).message, "failed to check GitHub releases: timed out");
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"failed to check GitHub releases: timed out"}));
}

TEST(ReleaseCheck, PreReleaseOrderFollowsSemVer) {
  // SemVer's own example chain, lowest first.
  const char* chain[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                         "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                         "1.0.0+1",      "1.0.0+2",       "1.0.0+10"};
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
    EXPECT_TRUE(net::compare_versions(net::parse_semver(chain[i]).value(), net::parse_semver(chain[i + 1]).value()) < 0)
        << chain[i] << " < " << chain[i + 1];
  }
}

TEST(ReleaseRecord, DecodesABoundedShallowObjectOnly) {
  const std::string good = R"({"tag_name":"v1.0.3","name":"One","body":"notes","html_url":"https://h/r",
    "published_at":"2026-01-01T00:00:00Z","assets":[{"name":"quillhaven.zip","size":12,
    "browser_download_url":"https://h/a.zip"},7]})";
  const auto record = net::parse_release_record(good);
  ASSERT_TRUE(record.has_value()) << record.error();
  EXPECT_EQ(record->tag_name, "v1.0.3");
  ASSERT_EQ(record->assets.size(), 1u);
  EXPECT_EQ(record->assets[0], (net::ReleaseAsset{"quillhaven.zip", 12, "https://h/a.zip"}));

  EXPECT_FALSE(net::parse_release_record(R"({"name":"no tag"})").has_value());
  EXPECT_FALSE(net::parse_release_record(R"({"tag_name":5})").has_value());
  EXPECT_FALSE(net::parse_release_record("[1]").has_value());
  EXPECT_FALSE(net::parse_release_record(R"({"tag_name":"v1"} x)").has_value());
  const std::string deep = R"({"tag_name":"v1.0.3","x":)" + std::string(100, '[') + std::string(100, ']') + "}";
  EXPECT_FALSE(net::parse_release_record(deep).has_value());
  // Brackets inside strings do not count.
  const std::string quoted = R"({"tag_name":"v1.0.3","x":")" + std::string(100, '[') + R"(\""})";
  EXPECT_TRUE(net::parse_release_record(quoted).has_value());
  EXPECT_FALSE(
      net::parse_release_record(R"({"tag_name":"v1.0.3","b":")" + std::string(net::kMaxReleaseRecordBytes, 'x') + "\"}")
          .has_value());
}

TEST(ReleaseRecord, FetchedFromTheLatestReleaseResource) {
  krev_core::TempDir root("qh-release");
  qh_test::PythonServer server(qh_test_paths::source_dir() / "tools/test-support/github_server.py",
                               {"--root", root.path().string(), "--owner", "me", "--repo", "app"});
  std::ofstream(root.path() / "release.json") << R"({"tag_name":"v1.0.3","assets":[]})";
  const net::ReleaseSource source{server.url(""), "me", "app"};
  // A client of the program's kind whose standing cap is far above a release record's.
  const auto client = krev_data_mgr::constants::make_http_rest_client({server.url(""), "constants-owner"});
  const auto record = net::fetch_latest_release(*client, source);
  ASSERT_TRUE(record.has_value()) << record.error().to_string();
  EXPECT_EQ(record->tag_name, "v1.0.3");
  auto requests = krev_data_mgr::http::http_get(server.url("/_requests"), {});
  ASSERT_TRUE(requests.has_value());
  const auto log = nlohmann::json::parse(requests->body);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["target"], "/repos/me/app/releases/latest");

  struct Fault {
    const char* what;
    nlohmann::json fault;
    const char* text;
  };
  const Fault faults[] = {
      // An answer beyond the cap fails before anything parses it.
      {"too large",
       {{"path", "releases"}, {"status", 200}, {"body", std::string(net::kMaxReleaseRecordBytes + 10, ' ')}},
       "failed to get the latest release: "},
      {"server error",
       {{"path", "releases"}, {"status", 500}, {"body", "{}"}},
       "failed to get the latest release: HTTP status 500"},
      {"cut body",
       {{"path", "releases"}, {"status", 200}, {"body", std::string(5000, ' ')}, {"cut", true}},
       "failed to"},
      {"not a record",
       {{"path", "releases"}, {"status", 200}, {"body", "[]"}},
       "failed to decode the latest release: release record is not a JSON object"},
  };
  for (const auto& f : faults) {
    ASSERT_TRUE(krev_data_mgr::http::http_post(server.url("/_reset"), "application/json", "{}", {}));
    ASSERT_TRUE(krev_data_mgr::http::http_post(server.url("/_faults"), "application/json", f.fault.dump(), {}));
    const auto failed = net::fetch_latest_release(*client, source);
    ASSERT_FALSE(failed.has_value()) << f.what;
    EXPECT_TRUE(failed.error().to_string().starts_with(f.text)) << f.what << ": " << failed.error().to_string();
  }
}

}  // namespace
