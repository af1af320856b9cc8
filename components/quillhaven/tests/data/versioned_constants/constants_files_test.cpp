#include "quillhaven/data/versioned_constants/constants_files.hpp"

#include "../../support/files.hpp"
#include "../../support/run_program.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/data/game_data/build_data.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace vc = quillhaven::data::versioned_constants;

using qh_test::read_file;
using qh_test::write_file;

// Runs a Python 3 snippet with the file as sys.argv[1]; its standard output.
qh_test::ProgramResult python(const std::string& code, const std::vector<std::string>& args = {}) {
  std::vector<std::string> all{"-c", code};
  all.insert(all.end(), args.begin(), args.end());
  return qh_test::run_program("/usr/bin/python3", all, {{"PYTHONIOENCODING", "utf-8"}});
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ConstantsFile, AcceptsOnlyAPlainUnsigned32BitBuild) {
  struct Case {
    std::string_view build;
    std::optional<std::uint32_t> accepted;
  };
  const Case cases[] = {
      {"123", 123u},           {"4294967295", 4294967295u}, {"0", 0u},      {"123.0", std::nullopt},
      {"\"123\"", std::nullopt}, {"-1", std::nullopt},        {"1e3", std::nullopt}, {"4294967296", std::nullopt},
      {"null", std::nullopt},  {"18446744073709551616", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.build);
    const auto text = "{\"VERSION\":{\"BUILD\":" + std::string(c.build) + "}}";
    // Every case is valid JSON to Python's own parser, so only the build rule refuses it.
    EXPECT_EQ(python("import json,sys; json.loads(sys.argv[1])", {text}).exit_code, 0);
    auto parsed = vc::parse_constants_text(text);
    if (c.accepted) {
      ASSERT_TRUE(parsed) << parsed.error().message();
      EXPECT_EQ(parsed->build, *c.accepted);
      EXPECT_FALSE(parsed->version);
    } else {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error().message(), "file has no VERSION.BUILD field; is it a constants.json?");
    }
  }
  for (std::string_view shape : {"[]", "{}", "{\"VERSION\":[1]}", "{\"VERSION\":{}}", "{\"version\":{\"BUILD\":1}}"}) {
    SCOPED_TRACE(shape);
    auto parsed = vc::parse_constants_text(shape);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().kind, vc::ConstantsImportError::Kind::MissingBuild);
  }
}

TEST(ConstantsFile, KeepsTheVersionTextOnlyWhenItIsAString) {
  auto with_text = vc::parse_constants_text(R"({"VERSION":{"BUILD":7,"VERSION":"14.1"}})");
  ASSERT_TRUE(with_text);
  EXPECT_EQ(with_text->version, "14.1");
  auto with_number = vc::parse_constants_text(R"({"VERSION":{"BUILD":7,"VERSION":14.1}})");
  ASSERT_TRUE(with_number);
  EXPECT_FALSE(with_number->version);
}

TEST(ConstantsFile, RefusesWhatPythonRefusesWithAPosition) {
  struct Case {
    std::string text;
    std::string suffix;  // how the message ends
  };
  const std::vector<Case> cases = {
      {"{\"VERSION\":{\"BUILD\":1}} x", " at line 1 column 2"},  // 25 or 26: where the parser stops
      {"{\"VERSION\":\n  {\"BUILD\":1,}\n}", " at line 2 column 14"},
      {"", " at line 1 column 1"},
      {"{\"s\":\"\xff\"}", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_NE(python("import json,sys; json.loads(sys.argv[1].encode('utf-8','surrogateescape'))",
                     {c.text}).exit_code,
              0);
    auto parsed = vc::parse_constants_text(c.text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().kind, vc::ConstantsImportError::Kind::InvalidJson);
    const auto message = parsed.error().message();
    EXPECT_EQ(message.rfind("file is not valid JSON: ", 0), 0u) << message;
    if (!c.suffix.empty()) {
      EXPECT_NE(message.find(c.suffix), std::string::npos) << message;
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(message.back()))) << message;
    }
    EXPECT_EQ(message.find("json.exception"), std::string::npos) << message;
  }
  // Trailing whitespace of all four kinds is fine.
  EXPECT_TRUE(vc::parse_constants_text("{\"VERSION\":{\"BUILD\":1}} \t\r\n"));
}

TEST(ConstantsFile, RefusesNestingBeyondTheLimitAndAcceptsAByteOrderMark) {
  const std::string deep = std::string(vc::kMaxJsonDepth + 10, '[') + std::string(vc::kMaxJsonDepth + 10, ']');
  auto parsed = vc::parse_json_document(deep);
  ASSERT_FALSE(parsed);
  EXPECT_NE(parsed.error().find("nesting deeper than"), std::string::npos);
  const std::string shallow = std::string(100, '[') + std::string(100, ']');
  EXPECT_TRUE(vc::parse_json_document(shallow));
  // Editors on Windows put a byte order mark in front; the file is still the user's constants.
  EXPECT_TRUE(vc::parse_constants_text("\xEF\xBB\xBF{\"VERSION\":{\"BUILD\":5}}"));
}

TEST(ConstantsFile, ReadFailureNamesThePath) {
  krev_core::TempDir dir;
  auto parsed = vc::parse_constants_file(dir.path() / "missing.json");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().message(),
            "failed to read " + (dir.path() / "missing.json").string() + ": No such file or directory");
  auto folder = vc::parse_constants_file(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind, vc::ConstantsImportError::Kind::Read);
}

class StoreConstants : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data_dir);
    fs::create_directories(cache_dir / "14.1.0_12345");
    // Two entries, as the cache's own index lists them; Python's tomllib reads the same.
    write_file(cache_dir / "builds.toml",
               "[[builds]]\nversion = \"14.0.0\"\nbuild = 11111\ndir = \"14.0.0_11111\"\ndumped_at = \"2026-01-01\"\n\n"
               "[[builds]]\nversion = \"14.1.0\"\nbuild = 12345\ndir = \"14.1.0_12345\"\ndumped_at = \"2026-02-01\"\n");
    const auto toml = python(
        "import tomllib,sys; d=tomllib.load(open(sys.argv[1],'rb')); print([(b['build'],b['dir']) for b in d['builds']])",
        {(cache_dir / "builds.toml").string()});
    ASSERT_EQ(toml.exit_code, 0) << toml.err;
    ASSERT_EQ(toml.out, "[(11111, '14.0.0_11111'), (12345, '14.1.0_12345')]\n");
  }

  vc::ParsedConstants parse(std::string_view text) {
    auto parsed = vc::parse_constants_text(text);
    EXPECT_TRUE(parsed);
    return *parsed;
  }

  krev_core::TempDir dir;
  fs::path data_dir = dir.path() / "data";
  fs::path cache_dir = dir.path() / "cache";
  // Integers, texts, nesting and non-ASCII text: Python's dumps gives the same bytes for these.
  std::string document =
      R"({"VERSION":{"BUILD":12345,"VERSION":"14.1"},"NAMES":["é","b"],"NESTED":{"z":1,"a":{"x":[]},"e":{}}})";
};

TEST_F(StoreConstants, WritesTheCompactFileAndTheIndentedDumpCopy) {
  write_file(cache_dir / "14.1.0_12345" / "constants.json", "old");
  auto stored = vc::store_imported_constants(parse(document), data_dir, cache_dir);
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_EQ(stored->build, 12345u);
  EXPECT_EQ(stored->version, "14.1");
  EXPECT_EQ(stored->build_file, data_dir / "constants_12345.json");
  EXPECT_EQ(stored->dump_file, cache_dir / "14.1.0_12345" / "constants.json");
  EXPECT_FALSE(stored->dump_error);

  const std::string oracle =
      "import json,sys; d=json.load(open(sys.argv[1],encoding='utf-8'));"
      "print(json.dumps(d,separators=(',',':'),ensure_ascii=False)); print(json.dumps(d,indent=2,ensure_ascii=False))";
  const auto expected = python(oracle, {(data_dir / "constants_12345.json").string()});
  ASSERT_EQ(expected.exit_code, 0) << expected.err;
  EXPECT_EQ(read_file(data_dir / "constants_12345.json") + "\n" +
                read_file(cache_dir / "14.1.0_12345" / "constants.json") + "\n",
            expected.out);
  // No temporary siblings are left behind.
  EXPECT_EQ(names_in(data_dir), std::vector<std::string>{"constants_12345.json"});
  EXPECT_EQ(names_in(cache_dir / "14.1.0_12345"), std::vector<std::string>{"constants.json"});
}

TEST_F(StoreConstants, AnUnlistedBuildWritesOnlyThePerBuildFile) {
  auto stored = vc::store_imported_constants(parse(R"({"VERSION":{"BUILD":99}})"), data_dir, cache_dir);
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->dump_file);
  EXPECT_EQ(read_file(data_dir / "constants_99.json"), R"({"VERSION":{"BUILD":99}})");
  // Without a cache folder as well.
  auto no_cache = vc::store_imported_constants(parse(document), data_dir, std::nullopt);
  ASSERT_TRUE(no_cache);
  EXPECT_FALSE(no_cache->dump_file);
  EXPECT_FALSE(fs::exists(cache_dir / "14.1.0_12345" / "constants.json"));
}

TEST_F(StoreConstants, WithoutAStorageFolderNothingIsWritten) {
  auto stored = vc::store_imported_constants(parse(document), std::nullopt, cache_dir);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().message(), "no application storage directory is available");
  EXPECT_EQ(names_in(cache_dir / "14.1.0_12345"), std::vector<std::string>{});
}

TEST_F(StoreConstants, AFailedDumpWriteLeavesTheOldPerBuildFile) {
  write_file(data_dir / "constants_12345.json", "previous");
  // The dump folder is missing, so its temporary file cannot be created.
  fs::remove_all(cache_dir / "14.1.0_12345");
  auto stored = vc::store_imported_constants(parse(document), data_dir, cache_dir);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().kind, vc::ConstantsImportError::Kind::Write);
  EXPECT_EQ(stored.error().message().rfind("failed to write " + (cache_dir / "14.1.0_12345" / "constants.json").string() + ": ", 0),
            0u)
      << stored.error().message();
  EXPECT_EQ(read_file(data_dir / "constants_12345.json"), "previous");
  EXPECT_EQ(names_in(data_dir), std::vector<std::string>{"constants_12345.json"});
}

TEST_F(StoreConstants, AFailedDumpRenameIsReportedAsPartialSuccess) {
  // A non-empty folder in the target's place: the contents are written, the rename fails.
  fs::create_directories(cache_dir / "14.1.0_12345" / "constants.json" / "inside");
  auto stored = vc::store_imported_constants(parse(document), data_dir, cache_dir);
  ASSERT_TRUE(stored);
  ASSERT_TRUE(stored->dump_error);
  EXPECT_EQ(stored->dump_error->kind, vc::ConstantsImportError::Kind::Write);
  EXPECT_FALSE(stored->dump_file);
  EXPECT_TRUE(fs::exists(data_dir / "constants_12345.json"));
  EXPECT_EQ(names_in(cache_dir / "14.1.0_12345"), std::vector<std::string>{"constants.json"});
}

TEST(DumpFolder, RefusesFolderTextsThatLeaveTheCache) {
  krev_core::TempDir dir;
  write_file(dir.path() / "cache" / "builds.toml",
             "[[builds]]\nversion = \"1.0.0\"\nbuild = 5\ndir = \"../outside\"\ndumped_at = \"x\"\n");
  fs::create_directories(dir.path() / "outside");
  write_file(dir.path() / "data" / "constants_5.json", R"({"VERSION":{"BUILD":5}})");
  EXPECT_FALSE(vc::dump_folder_of_build(dir.path() / "cache", 5));
  EXPECT_EQ(vc::copy_constants_into_dump(dir.path() / "data", dir.path() / "cache", 5), vc::DumpCopy::NotListed);
  EXPECT_FALSE(fs::exists(dir.path() / "outside" / "constants.json"));
}

TEST(DumpCopy, NeverReplacesAnExistingFile) {
  krev_core::TempDir dir;
  const auto cache = dir.path() / "cache";
  const auto data = dir.path() / "data";
  write_file(cache / "builds.toml", "[[builds]]\nversion = \"1.0.0\"\nbuild = 5\ndir = \"b5\"\ndumped_at = \"x\"\n");
  fs::create_directories(cache / "b5");

  EXPECT_EQ(vc::copy_constants_into_dump(data, cache, 5), vc::DumpCopy::NoDocument);
  write_file(data / "constants_5.json", R"({"VERSION":{"BUILD":5},"A":[1]})");
  EXPECT_EQ(vc::copy_constants_into_dump(data, std::nullopt, 5), vc::DumpCopy::NoCacheDir);
  EXPECT_EQ(vc::copy_constants_into_dump(data, cache, 6), vc::DumpCopy::NoDocument);
  EXPECT_EQ(vc::copy_constants_into_dump(data, cache, 5), vc::DumpCopy::Written);
  EXPECT_EQ(read_file(cache / "b5" / "constants.json"),
            "{\n  \"VERSION\": {\n    \"BUILD\": 5\n  },\n  \"A\": [\n    1\n  ]\n}");

  write_file(data / "constants_5.json", R"({"VERSION":{"BUILD":5},"A":[2]})");
  EXPECT_EQ(vc::copy_constants_into_dump(data, cache, 5), vc::DumpCopy::AlreadyThere);
  EXPECT_NE(read_file(cache / "b5" / "constants.json").find("1"), std::string::npos);
}

TEST(PerBuildFile, IsWrittenUnchangedAndReadBack) {
  krev_core::TempDir dir;
  EXPECT_EQ(vc::per_build_constants_path(dir.path(), 12345), dir.path() / "constants_12345.json");
  ASSERT_TRUE(vc::write_per_build_constants(dir.path(), 7, "{\"VERSION\": {\"BUILD\": 7}}"));
  EXPECT_EQ(read_file(dir.path() / "constants_7.json"), "{\"VERSION\": {\"BUILD\": 7}}");
  auto loaded = vc::load_versioned_constants_from_disk(dir.path(), 7);
  ASSERT_TRUE(loaded);
  EXPECT_EQ((*loaded)["VERSION"]["BUILD"], 7);
  EXPECT_FALSE(vc::load_versioned_constants_from_disk(dir.path(), 8));
  EXPECT_FALSE(vc::load_versioned_constants_from_disk(std::nullopt, 7));
  write_file(dir.path() / "constants_9.json", "{broken");
  EXPECT_FALSE(vc::load_versioned_constants_from_disk(dir.path(), 9));
}

TEST(RebuildWithNewConstants, KeepsTheConsumableNumberingOfTheBuildsVersion) {
  constexpr std::uint32_t kSampleBuild = 8123456;
  const auto document = std::make_shared<const std::string>(R"({"CONSUMABLE_IDS":{"rls":70}})");
  auto data = quillhaven::data::game_data::from_live_install(qh_test_paths::sample_dir(), kSampleBuild, "en", document,
                                                             krev_core::GameVersion{12, 9, 3, kSampleBuild});
  ASSERT_TRUE(data) << data.error().to_string();
  ASSERT_TRUE(vc::rebuild_with_new_constants(*data, std::nullopt));
  EXPECT_EQ(data->constants->consumable_ids.at(4), "torpedoBoosters");
  EXPECT_FALSE(data->constants->consumable_ids.contains(70));
}

}  // namespace
