/*
 * Runs refresh_derived_files against a temporary content store and build folder to check how the
 * derived table of a build's metadata is rebuilt: the parameter archive, its compressed companion
 * and the translation catalogues. The tests first lay out files, or hashes in metadata.files, then
 * call refresh, which edits the passed metadata in place, and compare the new table with the
 * store, the build folder and the reported text. Warnings take two routes: a failed derivation
 * goes to the diagnostics stream, while a recorded archive that is kept goes to the log.
 */
#include "krev_data_mgr/dump/derived.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "dovuzeruro/game_params/cache.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/cas.hpp"
#include "krev_data_mgr/cas_vfs.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"
#include "support.hpp"

namespace {

namespace fs = std::filesystem;
using dump_test::make_catalogue;
using dump_test::object_count;
using dump_test::read_file;
using dump_test::write_file;
using dump_test::zstd_frame_of;
using krev_data_mgr::BuildMetadata;
using krev_data_mgr::CasStore;
using krev_data_mgr::content_hash;
using namespace krev_data_mgr::dump;

constexpr const char* kEnglish = "translations/en/LC_MESSAGES/global.mo";

// The materialized flag decides whether refreshed archives also show up as links in the build
// folder or only as objects in the store. The build number reappears in the log text checked
// below.
BuildMetadata record(bool materialized = false) {
  BuildMetadata metadata;
  metadata.version = "14.1.0";
  metadata.build = 123;
  metadata.materialized = materialized;
  return metadata;
}

class DerivedFiles : public ::testing::Test {
 protected:
  // Dereferences the lookup without a check, so pass only well-formed hashes, such as those
  // refresh has put in the table.
  fs::path object(const std::string& hash) const { return *CasStore::object_path(cas_root, hash); }

  // A null derive leaves the default in options, which is the real decoder. Text piles up in
  // diagnostics across calls, so a test that loops must clear it between rounds.
  std::expected<void, krev_core::ErrorReport> refresh(BuildMetadata& metadata, GameParamsDeriver derive = nullptr) {
    DerivedFilesOptions options;
    if (derive) options.derive = std::move(derive);
    options.diagnostics = &diagnostics;
    return refresh_derived_files(build_dir, cas_root, metadata, options);
  }

  // Must stay the first member: the two paths below are initialised from it in declaration order.
  // Neither folder is created here, so a test that needs build_dir to exist makes it.
  krev_core::TempDir temp{"qh-derived"};
  fs::path cas_root = temp.path() / "common";
  fs::path build_dir = temp.path() / "14.1.0_123";
  std::ostringstream diagnostics;
};

// The build's game files as a dump records them, taken from the sample installation's unpacked copy.
BuildMetadata sample_dump(const fs::path& cas_root) {
  BuildMetadata metadata = record();
  const fs::path unpacked = qh_test_paths::sample_dir() / "unpacked";
  for (const auto& entry : fs::recursive_directory_iterator(unpacked)) {
    if (!entry.is_regular_file()) continue;
    const std::string key = fs::relative(entry.path(), unpacked).generic_string();
    // Keys use forward slashes on every platform because of generic_string, so these comparisons
    // hold everywhere.
    if (key != "content/GameParams.data" && !key.starts_with("scripts/")) continue;
    metadata.files[key] = *CasStore::put(cas_root, read_file(entry.path()));
  }
  return metadata;
}

TEST_F(DerivedFiles, DumpGainsTheArchiveOfItsParameterFileAndKeepsItsCatalogues) {
  BuildMetadata metadata = sample_dump(cas_root);
  ASSERT_TRUE(metadata.files.contains("content/GameParams.data"));
  // The contents need not be real catalogues or frames. The build folder has no translations, so
  // these entries can only be carried over by hash.
  const std::map<std::string, std::string> catalogues = {
      {kEnglish, *CasStore::put(cas_root, "mo")}, {std::string(kEnglish) + ".zst", *CasStore::put(cas_root, "z")}};
  metadata.derived = catalogues;
  fs::create_directories(build_dir);

  ASSERT_TRUE(refresh(metadata)) << diagnostics.str();

  EXPECT_EQ(diagnostics.str(), "");
  // Two catalogues carried over, plus the archive and its .zst.
  ASSERT_EQ(metadata.derived.size(), 4U);
  for (const auto& [name, hash] : catalogues) EXPECT_EQ(metadata.derived.at(name), hash);
  const std::string archive = read_file(object(metadata.derived.at("game_params.rkyv")));
  EXPECT_TRUE(archive.starts_with("KUGP"));
  const auto params = dovuzeruro::game_params::GameParamsCache::validate(
      std::span(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size()));
  ASSERT_TRUE(params);
  EXPECT_FALSE(params->empty());
  // The same archive as the build's whole tree gives.
  const auto through_tree = derive_game_params(krev_data_mgr::CasVfs::open_parts(build_dir, cas_root, metadata));
  ASSERT_TRUE(through_tree);
  EXPECT_EQ(archive, std::string(through_tree->begin(), through_tree->end()));
  EXPECT_TRUE(zstd_frame_of(object(metadata.derived.at("game_params.rkyv.zst")),
                            object(metadata.derived.at("game_params.rkyv"))));
  EXPECT_TRUE(fs::is_empty(build_dir));  // not materialized: nothing but the store is written

  // An unchanged build gives the same table and writes no object.
  const auto derived = metadata.derived;
  const std::size_t objects = object_count(cas_root);
  ASSERT_TRUE(refresh(metadata));
  EXPECT_EQ(metadata.derived, derived);
  EXPECT_EQ(object_count(cas_root), objects);
}

// An older build folder: its files lie in vfs/, its plain archive beside them, and it is materialized.
TEST_F(DerivedFiles, PlainArchiveStandsInForADecoderThatFails) {
  // Garbage input, a returned error and a thrown exception must all end in the same fallback. The
  // line is the whole message for the two stubs, but only a prefix for the real decoder.
  struct Case {
    const char* name;
    GameParamsDeriver derive;  // null: the real decoder on a parameter file that is not one
    std::string line;
  };
  const std::vector<Case> cases = {
      {"real decoder", nullptr, "WARN: GameParams re-derivation failed: "},
      {"error",
       [](const auto&) -> std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> {
         return std::unexpected(krev_core::ErrorReport("bad opcode").context("Failed to serialize: x"));
       },
       "WARN: GameParams re-derivation failed: Failed to serialize: x: bad opcode\n"},
      {"throw",
       [](const auto&) -> std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> {
         throw std::runtime_error("unsupported pickle protocol");
       },
       "WARN: GameParams re-derivation panicked (incompatible pickle format)\n"},
  };
  // The length is explicit because the literal holds zero bytes; without it the string would stop
  // after five bytes, KUGP and \x11.
  const std::string plain("KUGP\x11\0\0\0 older archive", 21);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder and one stream, so both are reset. Removing the folder deletes
    // the links of the previous round, not the store objects they point to.
    fs::remove_all(build_dir);
    diagnostics.str("");
    write_file(build_dir / "vfs/content/GameParams.data", "not a parameter file");
    write_file(build_dir / "game_params.rkyv", plain);
    BuildMetadata metadata = record(true);
    qh_test::LogCapture log({"krev_data_mgr::dump"});

    ASSERT_TRUE(refresh(metadata, c.derive));

    if (c.derive) {
      EXPECT_EQ(diagnostics.str(), c.line);
    } else {
      EXPECT_TRUE(diagnostics.str().starts_with(c.line)) << diagnostics.str();
      const std::string text = diagnostics.str();
      // The decoder's own wording is left open, but it must still fill exactly one line.
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    }
    EXPECT_TRUE(log.messages().empty());
    ASSERT_EQ(metadata.derived.size(), 2U);
    // The hash of the plain bytes shows that the old archive was stored unchanged.
    EXPECT_EQ(metadata.derived.at("game_params.rkyv"), content_hash(plain));
    for (const auto* name : {"game_params.rkyv", "game_params.rkyv.zst"}) {
      ASSERT_TRUE(fs::is_symlink(build_dir / name)) << name;
      // The equivalent call follows the link, so this proves it resolves to the very object the
      // table names.
      EXPECT_TRUE(fs::equivalent(build_dir / name, object(metadata.derived.at(name)))) << name;
    }
    EXPECT_EQ(read_file(build_dir / "game_params.rkyv"), plain);
    EXPECT_TRUE(zstd_frame_of(build_dir / "game_params.rkyv.zst", build_dir / "game_params.rkyv"));
  }
}

TEST_F(DerivedFiles, RecordedArchiveIsKeptOnlyWhenThereIsOne) {
  fs::create_directories(build_dir);
  for (const bool recorded : {true, false}) {
    SCOPED_TRACE(recorded);
    BuildMetadata metadata = record();
    // Neither a parameter file nor a plain archive exists in this build, so only the recorded
    // entries can supply one.
    metadata.files["scripts/entities.xml"] = *CasStore::put(cas_root, "<root/>");
    // These hashes have no objects in the store, so the entries must survive without their
    // contents being there.
    if (recorded) metadata.derived = {{"game_params.rkyv", "aaaaaaaaaaaaaaaaaaaa"}, {"game_params.rkyv.zst", "bb"}};
    const auto previous = metadata.derived;
    qh_test::LogCapture log({"krev_data_mgr::dump"});

    // This deriver fails the test if it is called at all; the empty return only satisfies the
    // signature.
    ASSERT_TRUE(refresh(metadata, [](const auto&) -> std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> {
      ADD_FAILURE() << "no parameter file to derive from";
      return {};
    }));

    // In the second round previous is empty, so this also shows that no entry is invented.
    EXPECT_EQ(metadata.derived, previous);
    EXPECT_EQ(diagnostics.str(), "");
    if (recorded) {
      ASSERT_EQ(log.events().size(), 1U);
      EXPECT_EQ(log.events()[0].level, spdlog::level::warn);
      EXPECT_EQ(log.messages()[0],
                "build 123: kept the recorded game_params.rkyv; it could not be re-derived from this build's "
                "GameParams.data");
    } else {
      EXPECT_TRUE(log.events().empty());
    }
  }
}

TEST_F(DerivedFiles, CataloguesComeFromLanguageFoldersOfTheBuildFolder) {
  const fs::path translations = build_dir / "translations";
  make_catalogue(translations / "en/LC_MESSAGES/global.mo", "IDS_SHIP", "Ship");
  fs::create_directories(translations / "de/LC_MESSAGES");
  write_file(translations / "notes.txt", "a plain file");
  // The target is relative to the link's own folder, so xx leads to en. Were it followed,
  // translations/xx entries would appear and the map comparison below would fail.
  fs::create_directory_symlink("en", translations / "xx");
  BuildMetadata metadata = record();
  const std::string french = "translations/fr/LC_MESSAGES/global.mo";
  // French has no folder here and keeps its recorded hash; English has a file, so its outdated
  // hash must be replaced.
  metadata.derived = {{french, "cccccccccccccccccccc"}, {kEnglish, "dddddddddddddddddddd"}};

  ASSERT_TRUE(refresh(metadata));

  const fs::path english = build_dir / kEnglish;
  // The .zst hash is taken from the result itself, so the comparison only proves that its key
  // exists; the frame check below covers its content.
  EXPECT_EQ(metadata.derived, (std::map<std::string, std::string>{
                                  {french, "cccccccccccccccccccc"},
                                  {kEnglish, content_hash(read_file(english))},
                                  {std::string(kEnglish) + ".zst", metadata.derived.at(std::string(kEnglish) + ".zst")},
                              }));
  EXPECT_TRUE(zstd_frame_of(object(metadata.derived.at(std::string(kEnglish) + ".zst")), english));
  EXPECT_FALSE(fs::is_symlink(english));
}

TEST_F(DerivedFiles, UnreadableCatalogueEndsTheRefreshWithoutMergingThePreviousTable) {
  // A folder where the catalogue should be: it exists, and reading it fails even for root.
  fs::create_directories(build_dir / "translations/de/LC_MESSAGES/global.mo");
  BuildMetadata metadata = record();
  // A successful refresh would carry this entry over, as the previous test shows. Its absence
  // after the failure means the caller's table has already been changed and no longer holds the
  // earlier entries.
  metadata.derived = {{"translations/fr/LC_MESSAGES/global.mo", "cccccccccccccccccccc"}};

  const auto result = refresh(metadata);

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "Failed to read " + (build_dir / "translations/de/LC_MESSAGES/global.mo").string());
  EXPECT_FALSE(metadata.derived.contains("translations/fr/LC_MESSAGES/global.mo"));
}

TEST_F(DerivedFiles, StoreFailureEndsTheRefresh) {
  // Gives the refresh an archive to store, so that it has to use the blocked store path.
  write_file(build_dir / "game_params.rkyv", "KUGP");
  write_file(cas_root, "a file where the store's folder should be");
  BuildMetadata metadata = record();

  EXPECT_FALSE(refresh(metadata));
}

}  // namespace
