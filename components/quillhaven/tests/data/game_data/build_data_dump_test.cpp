// The game data of a dumped build, read from a copy of the sample's published data repository, against the
// same build read from the sample installation.

#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/data/game_data/registry.hpp"

#include "krev_core/file_bytes.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <tuple>

namespace quillhaven::data::game_data {
namespace {

namespace fs = std::filesystem;
// Also the suffix of the dump's folder name, 14.3.0_8123456.
constexpr std::uint32_t kSampleBuild = 8123456;
// The log target whose messages show which path a load took, where the result alone would not
// tell.
constexpr std::string_view kTarget = "quillhaven::data::krev_data";

using ParamKey = std::tuple<std::uint64_t, std::string, std::string>;

// Reduces the parameters to id, index and name, sorted, so that two loads can be compared whatever
// order they list them in.
std::vector<ParamKey> param_keys(const BuildData& data) {
  std::vector<ParamKey> keys;
  for (const auto& param : data.game_metadata->params()) keys.emplace_back(param->id.value, param->index, param->name);
  std::ranges::sort(keys);
  return keys;
}

// A game-data cache made of the published repository, with the application data (where the override
// archives go) in a folder of its own.
class DumpedBuildTest : public ::testing::Test {
 protected:
  // The tests delete and overwrite files of the dump, so they work on a copy. APPDATA points to a
  // temporary folder, which keeps the archives written by a load away from the user's data and
  // from other tests.
  void SetUp() override {
    fs::copy(qh_test_paths::sample_dir() / "repos" / "data", cache_, fs::copy_options::recursive);
    // Copied into a string before setenv, which may invalidate the pointer from getenv. An empty
    // optional means that the variable was not set, so TearDown removes it instead of setting it
    // to an empty text.
    if (const char* previous = std::getenv("APPDATA")) kept_appdata_ = previous;
    ::setenv("APPDATA", appdata_.path().c_str(), 1);
  }
  void TearDown() override {
    if (kept_appdata_) {
      ::setenv("APPDATA", kept_appdata_->c_str(), 1);
    } else {
      ::unsetenv("APPDATA");
    }
  }

  fs::path dump() const { return cache_ / "14.3.0_8123456"; }
  // Where a load keeps the decoded parameters of a build. Tests use it to see whether an archive
  // was written and to plant a bad one.
  fs::path override_archive(std::uint32_t build) const {
    return appdata_.path() / "Quillhaven" / "data" / "build_overrides" / std::to_string(build) / "game_params.rkyv";
  }
  // The constants file of the dump as a document, so that the load from the installation can be
  // given the same constants as the dump.
  std::shared_ptr<const std::string> dump_document() const {
    return std::make_shared<const std::string>(*krev_core::read_file_text(dump() / "constants.json"));
  }

  // Must be declared before cache_, whose initialiser uses it: members are initialised in the
  // order of declaration.
  krev_core::TempDir root_{"qh-dump"};
  fs::path cache_ = root_.path() / "cache";
  krev_core::TempDir appdata_{"qh-dump-appdata"};
  std::optional<std::string> kept_appdata_;
};

TEST_F(DumpedBuildTest, GivesTheShipsAndConstantsOfTheInstalledBuild) {
  const krev_core::GameVersion version{14, 3, 0, kSampleBuild};
  const auto live = from_live_install(qh_test_paths::sample_dir(), kSampleBuild, "en", dump_document(), version);
  ASSERT_TRUE(live) << live.error().to_string();
  ASSERT_TRUE(live->game_metadata);

  // Starts after the installation's load, so the messages belong to loads from the dump.
  qh_test::LogCapture log({std::string(kTarget)});
  // The fallback is the JSON text null and no version is given, so equal constants and an equal
  // version below must have come from the dump's own files.
  const auto dumped = from_dump(dump(), kSampleBuild, "en", std::make_shared<const std::string>("null"), std::nullopt);
  ASSERT_TRUE(dumped) << dumped.error().to_string();
  ASSERT_TRUE(dumped->game_metadata);
  EXPECT_EQ(param_keys(*dumped), param_keys(*live));
  EXPECT_FALSE(param_keys(*dumped).empty());
  EXPECT_EQ(*dumped->constants, *live->constants);
  EXPECT_EQ(dumped->version, version);  // the dump's own version, with the requested build
  EXPECT_EQ(dumped->dump_dir, dump());
  EXPECT_EQ(dumped->build, kSampleBuild);
  // For the icons just the counts are compared, not the pictures.
  EXPECT_EQ(dumped->ship_icons.size(), live->ship_icons.size());
  EXPECT_EQ(dumped->ribbon_icons.size(), live->ribbon_icons.size());
  // The repository carries no archive: the parameters were decoded and kept for the next load.
  ASSERT_TRUE(fs::is_regular_file(override_archive(kSampleBuild)));

  // Drops the first load's messages; the search below must find the archive message of the second
  // one.
  log.clear();
  const auto again = from_dump(dump(), kSampleBuild, "en", nullptr, std::nullopt);
  ASSERT_TRUE(again) << again.error().to_string();
  EXPECT_EQ(param_keys(*again), param_keys(*live));
  const auto messages = log.messages();
  EXPECT_TRUE(std::ranges::any_of(messages, [](const std::string& m) { return m.find("from its archive") != m.npos; }))
      << "the second load decoded GameParams.data again";
}

// Each step takes away the source that won the step before: first the dump's file is removed, then
// an unreadable one is written and no stored document is passed.
TEST_F(DumpedBuildTest, ConstantsComeFromTheDumpThenTheStoredDocumentThenTheFallback) {
  const auto fallback = std::make_shared<const std::string>(R"({"VERSION":{"VERSION":"14.3","BUILD":8123456}})");
  // BUILD is 1 and not the sample's number, so the match found below rests on 14.3 and patch 0
  // alone. The id 70 and the name rls mark this document in the checks.
  const std::string stored = R"({"VERSION":{"VERSION":"14.3","BUILD":1,"PATCH":0},"CONSUMABLE_IDS":{"rls":70}})";
  const auto with_dump_file = from_dump(dump(), kSampleBuild, "en", fallback, std::nullopt, stored);
  ASSERT_TRUE(with_dump_file) << with_dump_file.error().to_string();
  EXPECT_NE(with_dump_file->versioned_constants->find("Prüfstand"), std::string::npos);
  EXPECT_TRUE(with_dump_file->constants_mismatch);  // the dump's document carries no VERSION object

  fs::remove(dump() / "constants.json");
  const auto with_stored = from_dump(dump(), kSampleBuild, "en", fallback, std::nullopt, stored);
  ASSERT_TRUE(with_stored) << with_stored.error().to_string();
  EXPECT_EQ(with_stored->constants->consumable_ids.count(70), 0U);  // the version's own numbering wins
  // The stored document is the one reported, even though its id 70 did not get into the parsed
  // constants.
  EXPECT_NE(with_stored->versioned_constants->find("rls"), std::string::npos);
  EXPECT_FALSE(with_stored->constants_mismatch);  // same major, minor and patch as the dump's version

  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // load reads it. The file exists but cannot be parsed, which must count as no document.
  std::ofstream(dump() / "constants.json") << "{ not json";
  const auto with_fallback = from_dump(dump(), kSampleBuild, "en", fallback, std::nullopt);
  ASSERT_TRUE(with_fallback) << with_fallback.error().to_string();
  // Compares pointers: the fallback is passed through as the same object, not as a copy with equal
  // text.
  EXPECT_EQ(with_fallback->versioned_constants, fallback);
  EXPECT_FALSE(with_fallback->constants_mismatch);
}

// The installation's load takes the document stored for the build in the application data (fetched or
// imported earlier) before the fallback, as the dump's load does.
TEST_F(DumpedBuildTest, TheLiveLoadReadsTheBuildsStoredConstantsBeforeTheFallback) {
  const auto versions = qh_test_paths::sample_dir() / "repos" / "constants" / "data" / "versions";
  const auto stored_file = appdata_.path() / "Quillhaven" / "data" / "constants_8123456.json";
  // Of version 15.2 while the build is 14.3, so a load that ends up with the fallback reports a
  // mismatch.
  const auto fallback = std::make_shared<const std::string>(R"({"VERSION":{"VERSION":"15.2","BUILD":12116141}})");
  const krev_core::GameVersion version{14, 3, 0, kSampleBuild};
  struct Case {
    const char* name;
    std::optional<std::string> stored;  // the file's text; none: no file
    bool uses_stored;
    bool mismatch;
  };
  // The third case shows that a stored document is taken even when its version differs, with the
  // mismatch reported. In the first and last case the mismatch comes from the 15.2 fallback.
  const Case cases[] = {
      {"no stored document", std::nullopt, false, true},
      {"the build's own document", *krev_core::read_file_text(versions / "8123456.json"), true, false},
      {"another version's document", *krev_core::read_file_text(versions / "8000000.json"), true, true},
      {"a file that is no JSON", "{ not json", false, true},
  };
  // This loader gets no stored text as an argument, so it has to find the file under APPDATA
  // itself.
  const auto load = GameDataRegistry::default_live_loader();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the file of the case before; removing one that does not exist is no error.
    fs::remove(stored_file);
    if (c.stored) {
      fs::create_directories(stored_file.parent_path());
      std::ofstream(stored_file, std::ios::binary) << *c.stored;
    }
    const auto loaded = load(qh_test_paths::sample_dir(), kSampleBuild, "en", fallback, version);
    ASSERT_TRUE(loaded) << loaded.error().to_string();
    ASSERT_TRUE(loaded->versioned_constants);
    if (c.uses_stored) {
      // The stored text is read from disk into a new string, so the contents are compared; for the
      // fallback below it is the pointer.
      EXPECT_EQ(*loaded->versioned_constants, *c.stored);
    } else {
      EXPECT_EQ(loaded->versioned_constants, fallback);
    }
    EXPECT_EQ(loaded->constants_mismatch, c.mismatch);
  }
}

TEST_F(DumpedBuildTest, AnotherBuildOfTheSameVersionIsServedFromTheDump) {
  qh_test::LogCapture log({std::string(kTarget)});
  // The folder belongs to build 8123456 and build 9999 is asked for. The result carries the
  // requested number, 14.3.0 with 9999.
  const auto served = from_dump(dump(), 9999, "en", nullptr, std::nullopt);
  ASSERT_TRUE(served) << served.error().to_string();
  EXPECT_EQ(served->build, 9999U);
  EXPECT_EQ(served->version, (krev_core::GameVersion{14, 3, 0, 9999}));
  EXPECT_TRUE(fs::is_regular_file(override_archive(kSampleBuild)));
  // The archive is filed under the build whose data it holds, not under the one that was asked
  // for.
  EXPECT_FALSE(fs::exists(override_archive(9999)));
  const auto messages = log.messages();
  EXPECT_TRUE(std::ranges::any_of(messages, [](const std::string& m) {
    return m.starts_with("serving build from a different dump of the same version");
  }));
}

// Files left in the application data may be unusable. Neither a bad archive nor a bad catalogue
// may make the load fail.
TEST_F(DumpedBuildTest, AStaleArchiveIsReplacedAndABrokenCatalogueSkipped) {
  fs::create_directories(override_archive(kSampleBuild).parent_path());
  std::ofstream(override_archive(kSampleBuild)) << "KUGP stale";
  // A German catalogue that exists but cannot be read: the search must go on to the next locale
  // and not stop at this file.
  const auto german = override_archive(kSampleBuild).parent_path() / "translations" / "de" / "LC_MESSAGES";
  fs::create_directories(german);
  std::ofstream(german / "global.mo") << "not a catalogue";

  const auto loaded = from_dump(dump(), kSampleBuild, "de", nullptr, std::nullopt);
  ASSERT_TRUE(loaded) << loaded.error().to_string();
  EXPECT_FALSE(loaded->game_metadata->params().empty());
  // The planted text has 10 bytes, so more than 100 means that a new archive was written over it.
  EXPECT_GT(fs::file_size(override_archive(kSampleBuild)), 100U);

  const auto english = from_dump(dump(), kSampleBuild, "en", nullptr, std::nullopt);
  ASSERT_TRUE(english) << english.error().to_string();
  ASSERT_FALSE(english->game_metadata->params().empty());
  // The German load fell back to the same English catalogue.
  std::size_t translated = 0;
  for (const auto& param : english->game_metadata->params()) {
    const auto name = english->game_metadata->localized_param_name(*param);
    EXPECT_EQ(loaded->game_metadata->localized_param_name(*param), name) << param->index;
    // Guards the comparison above, which would also hold if neither load had a catalogue: at least
    // one name must differ from the raw parameter name.
    if (name && *name != param->name) ++translated;
  }
  EXPECT_GT(translated, 0U);
}

// The metadata file is required, unlike the constants file, and the error names the folder that
// was searched.
TEST_F(DumpedBuildTest, AFolderWithoutMetadataFails) {
  fs::remove(dump() / "metadata.toml");
  const auto failed = from_dump(dump(), kSampleBuild, "en", nullptr, std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "metadata.toml not found in dump: " + dump().string());
}

TEST(DumpedBuildParts, CatalogueCandidatesAndDumpVersions) {
  using Candidates = std::array<std::string, 3>;
  // The order is the full locale, the part before the underscore, then English. Without a usable
  // language part the locale fills the second place too, as with "de", so there are three entries
  // in each case.
  EXPECT_EQ(catalogue_candidates("pt_br"), (Candidates{"pt_br", "pt", "en"}));
  EXPECT_EQ(catalogue_candidates("de"), (Candidates{"de", "de", "en"}));
  EXPECT_EQ(catalogue_candidates("zh_TW"), (Candidates{"zh_TW", "zh", "en"}));
  // The part before the underscore, "1x", contains a digit and is not taken as a language, so the
  // text is not cut.
  EXPECT_EQ(catalogue_candidates("1x_??"), (Candidates{"1x_??", "1x_??", "en"}));

  struct Case {
    std::string_view text;
    std::optional<krev_core::GameVersion> version;
  };
  // Major and minor must be numbers. A patch that is missing or unreadable counts as 0, so "14.1"
  // and "14.1.x" both give 14.1.0. The build comes from the argument.
  const Case cases[] = {
      {"14.1.0", krev_core::GameVersion{14, 1, 0, 9999}},
      {"14.1", krev_core::GameVersion{14, 1, 0, 9999}},
      {"14.1.x", krev_core::GameVersion{14, 1, 0, 9999}},
      {"x.1.0", std::nullopt},
      {"14.x.0", std::nullopt},
      {"14", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dump_own_version(c.text, 9999), c.version) << c.text;
}

// The reload tries each candidate installed, then dumped: for "pt_br" pt_br, pt_br dumped, pt, pt dumped, en,
// en dumped; the first present wins.
TEST(DumpedBuildParts, ReloadCatalogueTriesEachLocaleInstalledThenDumped) {
  krev_core::TempDir dir;
  const fs::path krev = dir.path() / "game";
  // Puts a catalogue into the installation of build 77. Its content does not matter, since the
  // choice is made without reading it.
  const auto install = [&](const std::string& locale) {
    const fs::path folder = krev / "bin" / "77" / "res" / "texts" / locale / "LC_MESSAGES";
    fs::create_directories(folder);
    std::ofstream(folder / "global.mo") << "x";
    return folder / "global.mo";
  };
  std::vector<std::string> dumped;
  // Captures dumped by reference, so locales added later count in the next call. The paths it
  // returns do not exist on disk; their names tell which locale was picked.
  const auto dump_lookup = [&](std::string_view name) -> std::optional<fs::path> {
    for (const auto& locale : dumped) {
      if (name == "translations/" + locale + "/LC_MESSAGES/global.mo") return dir.path() / ("dump-" + locale);
    }
    return std::nullopt;
  };
  // With nothing installed or dumped there is no choice, and a null lookup is accepted as having
  // no dump.
  EXPECT_FALSE(choose_reload_catalogue(krev, 77, "pt_br", dump_lookup));
  EXPECT_FALSE(choose_reload_catalogue(krev, 77, "pt_br", nullptr));

  install("en");
  // For pt_br there is nothing, and pt is dumped but not installed. The dumped pt still beats the
  // installed en, because the locale ranks before the place it was found in.
  dumped = {"en", "pt"};
  auto chosen = choose_reload_catalogue(krev, 77, "pt_br", dump_lookup);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->file, dir.path() / "dump-pt");
  EXPECT_EQ(chosen->locale, "pt");
  chosen = choose_reload_catalogue(krev, 77, "pt_br", nullptr);  // no dump
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->locale, "en");

  // Now pt is in both places, and the installed file wins over the dumped one.
  const fs::path pt = install("pt");
  chosen = choose_reload_catalogue(krev, 77, "pt_br", dump_lookup);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->file, pt);
  // A dumped pt_br comes before the installed pt, as the closer locale is tried in both places
  // first.
  dumped.push_back("pt_br");
  chosen = choose_reload_catalogue(krev, 77, "pt_br", dump_lookup);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->file, dir.path() / "dump-pt_br");
  EXPECT_EQ(choose_reload_catalogue(krev, 78, "pt_br", dump_lookup)->locale, "pt_br");  // another build: dump only
}

}  // namespace
}  // namespace quillhaven::data::game_data
