// The builds index and build metadata read from TOML text, with positioned errors.

#include "krev_data_mgr/builds.hpp"

#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>

namespace krev_data_mgr {
namespace {

constexpr std::string_view kMetadata = R"(version = "14.1.0"
build = 123
materialized = false
comment = "ignored"

[files]
"content/GameParams.data" = "ab12"
"scripts/entities.xml" = "cd34"

[derived]
"game_params.rkyv" = "ef56"
)";

// What Python's own TOML reader makes of a document, as compact JSON.
std::string python_reading(std::string_view text) {
  krev_core::TempDir dir("qh-toml");
  const auto path = dir.path() / "doc.toml";
  std::ofstream(path) << text;
  const std::string command =
      "python3 -c 'import tomllib,json,sys; print(json.dumps(tomllib.load(open(sys.argv[1],\"rb\")), "
      "sort_keys=True))' " +
      path.string();
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  std::string out;
  std::array<char, 256> buffer{};
  while (pipe && fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) out += buffer.data();
  return out;
}

TEST(BuildMetadataToml, ReadsTheFiveKeys) {
  const auto metadata = BuildMetadata::from_toml(kMetadata);
  ASSERT_TRUE(metadata) << metadata.error().to_string();
  EXPECT_EQ(metadata->version, "14.1.0");
  EXPECT_EQ(metadata->build, 123U);
  EXPECT_FALSE(metadata->materialized);
  EXPECT_EQ(metadata->files, (std::map<std::string, std::string>{{"content/GameParams.data", "ab12"},
                                                                 {"scripts/entities.xml", "cd34"}}));
  EXPECT_EQ(metadata->derived, (std::map<std::string, std::string>{{"game_params.rkyv", "ef56"}}));
  // Python's reader sees the same document.
  EXPECT_EQ(python_reading(kMetadata),
            "{\"build\": 123, \"comment\": \"ignored\", \"derived\": {\"game_params.rkyv\": \"ef56\"}, \"files\": "
            "{\"content/GameParams.data\": \"ab12\", \"scripts/entities.xml\": \"cd34\"}, \"materialized\": false, "
            "\"version\": \"14.1.0\"}\n");

  const auto minimal = BuildMetadata::from_toml("version = '1.0'\nbuild = 4294967295\n");
  ASSERT_TRUE(minimal);
  EXPECT_EQ(minimal->build, 4294967295U);
  EXPECT_TRUE(minimal->files.empty() && minimal->derived.empty() && !minimal->materialized);
}

TEST(BuildMetadataToml, MisfitsNameTheirLine) {
  struct Case {
    std::string_view text;
    std::optional<std::uint32_t> line;
    std::string_view shown;  // part of the message
  };
  const Case cases[] = {
      {"version = \"1\"\n", 1, "missing field `build`"},
      {"version = \"1\"\n\nbuild = -1\n", 3, "3 | build = -1"},
      {"version = \"1\"\nbuild = 4294967296\n", 2, "expected u32"},
      {"version = \"1\"\nbuild = \"7\"\n", 2, "invalid type for `build`: string"},
      {"version = \"1\"\nbuild = 7\nmaterialized = \"yes\"\n", 3, "3 | materialized = \"yes\""},
      {"version = \"1\"\nbuild = 7\n[files]\na = \"x\"\nb = 5\n", 5, "`files.b`"},
      {"version = \"1\"\nbuild = = 7\n", 2, "TOML parse error at line 2"},
  };
  for (const auto& c : cases) {
    const auto metadata = BuildMetadata::from_toml(c.text);
    ASSERT_FALSE(metadata) << c.text;
    EXPECT_EQ(metadata.error().line, c.line) << c.text;
    EXPECT_EQ(metadata.error().source, c.text);
    EXPECT_NE(metadata.error().to_string().find(c.shown), std::string::npos) << metadata.error().to_string();
  }
}

TEST(BuildsIndexToml, EntriesAndErrors) {
  constexpr std::string_view kIndex = R"([[builds]]
version = "14.1.0"
build = 123
dir = "14.1.0_123"
dumped_at = "2025-03-14T09:26:53.5897932+01:00[Europe/Paris]"
extra = 1

[[builds]]
version = "14.2.0"
build = 456
dir = "14.2.0_456"
dumped_at = "2025-04-01T10:00:00+00:00[UTC]"
)";
  const auto index = BuildsIndex::from_toml(kIndex);
  ASSERT_TRUE(index) << index.error().to_string();
  ASSERT_EQ(index->builds.size(), 2U);
  EXPECT_EQ(index->builds[0],
            (BuildEntry{"14.1.0", 123, "14.1.0_123", "2025-03-14T09:26:53.5897932+01:00[Europe/Paris]"}));
  EXPECT_EQ(index->builds[1].build, 456U);

  EXPECT_EQ(BuildsIndex::from_toml("builds = []\n"), BuildsIndex{});
  EXPECT_EQ(BuildsIndex::from_toml("other = 1\n"), BuildsIndex{});

  const auto wrong = BuildsIndex::from_toml("[[builds]]\nversion = \"1\"\nbuild = 2\ndir = 3\ndumped_at = \"x\"\n");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().line, 4U);
  EXPECT_NE(wrong.error().to_string().find("4 | dir = 3"), std::string::npos) << wrong.error().to_string();
  const auto incomplete = BuildsIndex::from_toml("[[builds]]\nversion = \"1\"\nbuild = 2\n");
  ASSERT_FALSE(incomplete);
  EXPECT_NE(incomplete.error().message.find("missing field `dir`"), std::string::npos);
}

}  // namespace
}  // namespace krev_data_mgr
