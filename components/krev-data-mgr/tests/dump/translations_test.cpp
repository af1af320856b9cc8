/*
 * Tests two steps that add derived files to a dumped build: storing the game's translation
 * catalogues, and writing constants.json. The first runs on a made-up game folder and is checked
 * through the map of derived files and the objects in the store. The second gets its data from a
 * stub source and reports its problems only through the log, so the tests capture and compare log
 * lines. Outside tools (msgfmt, zstd and Python) make or check the file formats.
 */
#include "krev_data_mgr/dump/translations.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/cas.hpp"
#include "krev_data_mgr/dump/derived.hpp"
#include "qh_test_log/capture.hpp"
#include "support.hpp"

namespace {

namespace fs = std::filesystem;
using dump_test::make_catalogue;
using dump_test::object_count;
using dump_test::quoted;
using dump_test::read_file;
using dump_test::shell;
using dump_test::write_file;
using dump_test::zstd_frame_of;
using krev_data_mgr::CasStore;
using krev_data_mgr::content_hash;
using krev_data_mgr::constants::BuildConstants;
using krev_data_mgr::constants::ConstantsDocument;
using namespace krev_data_mgr::dump;

const std::string kEnglish = "translations/en/LC_MESSAGES/global.mo";

class Translations : public ::testing::Test {
 protected:
  fs::path lang(std::string_view name) const { return texts / name / "LC_MESSAGES/global.mo"; }

  // The paths below are built from this member and from each other, so their order of declaration
  // matters.
  krev_core::TempDir temp{"qh-texts"};
  fs::path game_dir = temp.path() / "game";
  fs::path texts = game_dir / "bin/123/res/texts";
  fs::path cas_root = temp.path() / "cache/common";
  std::map<std::string, std::string> derived;
};

TEST_F(Translations, EveryLanguageFolderWithACatalogueIsRecorded) {
  make_catalogue(lang("en"), "IDS_SHIP", "Ship");
  make_catalogue(lang("fr"), "IDS_SHIP", "Ship");  // the same bytes as en
  // Differs from "en" only in case and has other bytes, so the language name must be kept exactly
  // as spelled. This needs a case-sensitive file system.
  make_catalogue(lang("EN"), "IDS_SHIP", "SHIP");
  // A language folder without a catalogue is skipped silently.
  fs::create_directories(texts / "de/LC_MESSAGES");
  write_file(texts / "readme.txt", "a plain file");
  // A linked folder is not a language of its own, although a catalogue can be reached through it.
  fs::create_directory_symlink("en", texts / "xx");
  make_catalogue(lang("a\\b"), "IDS_SHIP", "Ship");  // not a key the metadata could be read back with
  derived["game_params.rkyv"] = "aaaaaaaaaaaaaaaaaaaa";
  qh_test::LogCapture log({"krev_data_mgr::dump"});

  ASSERT_TRUE(store_translations(game_dir, 123, cas_root, derived));

  const std::string english = content_hash(read_file(lang("en")));
  // One entry that was there before, three catalogues (en, fr, EN) and the compressed copy, which
  // is made for English alone: 1 + 3 + 1 = 5.
  ASSERT_EQ(derived.size(), 5U);
  EXPECT_EQ(derived.at("game_params.rkyv"), "aaaaaaaaaaaaaaaaaaaa");
  EXPECT_EQ(derived.at(kEnglish), english);
  EXPECT_EQ(derived.at("translations/fr/LC_MESSAGES/global.mo"), english);
  EXPECT_EQ(derived.at("translations/EN/LC_MESSAGES/global.mo"), content_hash(read_file(lang("EN"))));
  EXPECT_TRUE(zstd_frame_of(*CasStore::object_path(cas_root, derived.at(kEnglish + ".zst")), lang("en")));
  // The three objects are the shared en and fr catalogue, the EN one and the compressed English
  // copy.
  EXPECT_EQ(object_count(cas_root), 3U);  // en and fr share one object
  EXPECT_TRUE(log.events().empty());
}

TEST_F(Translations, MissingTextsFolderIsOnlyAWarning) {
  qh_test::LogCapture log({"krev_data_mgr::dump"});

  // A missing folder still counts as success, so a game without texts does not stop a dump.
  ASSERT_TRUE(store_translations(game_dir, 123, cas_root, derived));

  EXPECT_TRUE(derived.empty());
  ASSERT_EQ(log.events().size(), 1U);
  EXPECT_EQ(log.events()[0].level, spdlog::level::warn);
  EXPECT_EQ(log.messages()[0], "Translations directory not found: " + texts.string());
}

TEST_F(Translations, ReadFailuresCarryTheirPath) {
  // Folders where files should be: reading fails even for root, which chmod would not stop.
  fs::create_directories(lang("de"));
  auto result = store_translations(game_dir, 123, cas_root, derived);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "Failed to read " + lang("de").string());

  fs::remove_all(texts);
  // Something does exist at the path now, but it cannot be listed. Unlike a missing folder, that
  // is an error.
  write_file(texts, "not a folder");
  result = store_translations(game_dir, 123, cas_root, derived);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "Failed to read translations directory " + texts.string());
}

// Gives the same prepared answer whatever build is asked for. The number inside the answer tells
// which build the constants come from, so a fallback is staged by setting a different one.
struct FakeConstants final : krev_data_mgr::constants::ConstantsSource {
  std::optional<BuildConstants> answer;
  std::optional<BuildConstants> constants_for_build(std::uint32_t, std::string_view) override { return answer; }
};

class ConstantsJson : public ::testing::Test {
 protected:
  // Makes one call with a new stub and a new capture, so the lines returned belong to that call
  // alone. Each line is the level name, a space and the message.
  std::vector<std::string> write(std::optional<BuildConstants> answer) {
    FakeConstants source;
    source.answer = std::move(answer);
    qh_test::LogCapture log({"krev_data_mgr::dump"});
    write_constants_json(build_dir, 123, "14.1.0", source);
    std::vector<std::string> lines;
    for (const auto& event : log.events())
      lines.push_back(std::string(spdlog::level::to_string_view(event.level).data()) + " " + event.message);
    return lines;
  }

  krev_core::TempDir temp{"qh-constants"};
  fs::path build_dir = temp.path();
  // Worked out once when the fixture is made; giving build_dir another value later does not change
  // it.
  fs::path file = build_dir / "constants.json";
};

TEST_F(ConstantsJson, FileIsPythonsOwnPrettyForm) {
  // The sample has unsorted keys, small and negative numbers, letters outside ASCII and empty
  // containers, where JSON writers tend to differ in form.
  const auto document = ConstantsDocument::parse(
      R"({"zeta":{"b":1,"a":[0.5,-2,1e-05,12.25]},"name":"Überwasser ★","empty":{},"none":[],"flag":true,"n":null})");
  write_file(file, "{\"old\": 1}");
  std::ifstream reader(file, std::ios::binary);  // a reader of the old file meanwhile
  EXPECT_TRUE(write(BuildConstants{document, 123}).empty());
  // Replaced, not rewritten in place: the open reader still sees the whole old file.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "{\"old\": 1}");

  // Python loads the written file and prints it again in its own style. Equal bytes mean that
  // indentation, number spelling and unescaped letters all agree with it.
  const fs::path expected = temp.path() / "python.json";
  ASSERT_EQ(shell("/usr/bin/python3 -c 'import json,sys; s=json.dumps(json.load(open(sys.argv[1],encoding=\"utf-8\")),"
                  "indent=2,ensure_ascii=False); open(sys.argv[2],\"w\",encoding=\"utf-8\").write(s)' " +
                  quoted(file) + " " + quoted(expected)),
            0);
  EXPECT_EQ(read_file(file), read_file(expected));
  // The two entries are constants.json and python.json.
  EXPECT_EQ(std::distance(fs::directory_iterator(build_dir), fs::directory_iterator()), 2);  // no temporary left
}

TEST_F(ConstantsJson, FailuresAreLoggedAndLeaveNoFile) {
  EXPECT_EQ(write(std::nullopt), std::vector<std::string>{"warning No upstream constants available for build 123"});
  EXPECT_FALSE(fs::exists(file));

  // The byte 0xff is not valid UTF-8, so the text cannot be made into JSON, and no file may
  // appear.
  const auto lines = write(BuildConstants{ConstantsDocument{{"name", "\xff"}}, 123});
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_TRUE(lines[0].starts_with("warning Failed to serialize constants for build 123: ")) << lines[0];
  EXPECT_FALSE(fs::exists(file));

  // This folder is never created, so the text is made but cannot be written.
  build_dir = temp.path() / "missing";
  const auto unwritable = write(BuildConstants{ConstantsDocument{{"a", 1}}, 123});
  ASSERT_EQ(unwritable.size(), 1U);
  EXPECT_TRUE(unwritable[0].starts_with("warning Failed to write constants.json for build 123: ")) << unwritable[0];
}

TEST_F(ConstantsJson, FallbackBuildIsNamed) {
  // The answer carries build 120 while 123 was asked for. The file is written all the same, with
  // an info line instead of a warning; matching numbers log nothing.
  EXPECT_EQ(write(BuildConstants{ConstantsDocument{{"build", 120}}, 120}),
            std::vector<std::string>{"info Stored constants from build 120 (fallback for 123)"});
  EXPECT_EQ(read_file(file), "{\n  \"build\": 120\n}");
}

}  // namespace
