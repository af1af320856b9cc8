/*
 * Runs dump_build on a fake installation and inspects what it leaves in a temporary cache: the
 * objects in common, the build folder, builds.toml and the log. The BuildDump fixture fills one
 * DumpServices value with hooks for the game files, the constants, the parameter decoder, the
 * maintenance gate and the locks. Cases replace single hooks to cause a failure or to stop a dump
 * at a known point, and then call dump(). The failing cases look at what is left behind, since a
 * regular metadata.toml is what marks a build as dumped. The threaded cases use gates and
 * condition variables to fix the order of two parties. The last case stands apart and checks how
 * the time of a dump is written.
 */
#include "krev_data_mgr/dump/build_dump.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "../../support/files.hpp"
#include "../faulty_fs.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/cas.hpp"
#include "krev_data_mgr/dump/cache_lock.hpp"
#include "qh_test_log/capture.hpp"

namespace {

namespace fs = std::filesystem;
namespace data = dovuzeruro::data;
using krev_data_mgr::BuildMetadata;
using krev_data_mgr::BuildsIndex;
using krev_data_mgr::content_hash;
using krev_data_mgr::MaintenanceGate;
using krev_data_mgr::constants::BuildConstants;
using krev_data_mgr::constants::ConstantsSource;
using krev_data_mgr::dump::dump_build;
using krev_data_mgr::dump::DumpServices;

constexpr std::string_view kTarget = "krev_data_mgr::dump";

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

using krev_data_mgr_test::read_file;
using krev_data_mgr_test::write_file;

// Runs the command through the shell, which is why callers put paths in single quotes. Zero means
// that the command succeeded.
int run(const std::string& command) { return std::system(command.c_str()); }

// The fake installation's game files: a.ttf lies in two dumped folders with the same bytes, a minimap at a
// deeper level than the direct subfolders of spaces, and no gui/ribbons.
std::map<std::string, std::vector<std::uint8_t>> fake_game_files() {
  // Paths are absolute inside the virtual file system; the dump records them without the leading
  // slash. Some entries are there to be left out, such as the deeper minimap and gui/unrelated.
  return {
      {"/gui/fonts/a.ttf", bytes_of("font bytes")},
      {"/gui/battle_hud/a.ttf", bytes_of("font bytes")},
      {"/gui/battle_hud/icons/b.png", bytes_of("hud icon")},
      {"/scripts/entity_defs/Avatar.def", bytes_of("<root/>")},
      {"/scripts/entities.xml", bytes_of("<entities/>")},
      {"/content/GameParams.data", bytes_of("not a parameter file")},
      {"/spaces/10_x/minimap.png", bytes_of("minimap 10")},
      {"/spaces/10_x/sub/minimap.png", bytes_of("deeper minimap")},
      {"/spaces/20_y/space.settings", bytes_of("<space/>")},
      {"/content/gameplay/g/space.settings", bytes_of("<gameplay/>")},
      {"/gui/unrelated/x.png", bytes_of("not dumped")},
  };
}

using dump_test::FaultyFs;

// Gives the same answer for whichever build is asked for. The document carries the number of the
// build it belongs to, so a test can play a fallback by putting another number there.
class FixedSource final : public ConstantsSource {
 public:
  explicit FixedSource(std::optional<BuildConstants> constants) : constants_(std::move(constants)) {}
  std::optional<BuildConstants> constants_for_build(std::uint32_t, std::string_view) override { return constants_; }

 private:
  std::optional<BuildConstants> constants_;
};

class CountingProgress final : public krev_data_mgr::dump::DumpProgress {
 public:
  void add_one() override { ++added; }
  void finish_and_clear() override { ++finished; }
  int added = 0;
  int finished = 0;
};

// Every file below `root` with its size and modification time, to tell whether anything was written.
std::map<std::string, std::pair<std::uintmax_t, std::int64_t>> snapshot(const fs::path& root) {
  std::map<std::string, std::pair<std::uintmax_t, std::int64_t>> out;
  // A folder that does not exist gives an empty result, just as an empty folder does.
  if (!fs::exists(root)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Uses lstat, so a symbolic link is described itself and a dangling one does not matter.
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    // Nanoseconds since the epoch. Whole seconds would hide a file rewritten with the same bytes
    // shortly after the first write.
    const std::int64_t mtime = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    // Folders are listed too, with size 0 and their time. A temporary file created and removed
    // again leaves no entry, but it changes the time of its folder and so shows in the comparison.
    out[fs::relative(entry.path(), root).generic_string()] = {entry.is_regular_file() ? entry.file_size() : 0, mtime};
  }
  return out;
}

// Counts the regular files at any depth, so a temporary file left in the store would be counted as
// well.
std::size_t store_object_count(const fs::path& cas_root) {
  std::size_t count = 0;
  if (!fs::exists(cas_root)) return 0;
  for (const auto& entry : fs::recursive_directory_iterator(cas_root)) count += entry.is_regular_file() ? 1 : 0;
  return count;
}

// Provides an installation, an empty cache and working services, so a test states only where it
// departs from a successful dump.
class BuildDump : public ::testing::Test {
 protected:
  // The gate is opened first because a dump waits for it; a test about the waiting supplies a
  // closed gate of its own.
  void SetUp() override {
    gate.open();
    // The installation's English catalogue, made by gettext rather than by us.
    const fs::path po = game.path() / "en.po";
    write_file(
        po, "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\nmsgid \"IDS_A\"\nmsgstr \"Alpha\"\n");
    const fs::path mo = game.path() / "bin/123/res/texts/en/LC_MESSAGES/global.mo";
    fs::create_directories(mo.parent_path());
    // Needs msgfmt on the machine. The catalogue lies on disk in the installation folder, unlike
    // the game files, which come from the fake file system. A failed assertion in SetUp keeps the
    // test body from running.
    ASSERT_EQ(run("msgfmt -o '" + mo.string() + "' '" + po.string() + "'"), 0);
    // The hook reads the constants member when it is called, so a test may set the member after
    // SetUp and before the dump.
    services.constants = [this]() -> std::expected<std::unique_ptr<ConstantsSource>, krev_core::ErrorReport> {
      return std::make_unique<FixedSource>(constants);
    };
    services.maintenance = &gate;
    services.diagnostics = &diagnostics;
    use_files(fake_game_files());
  }

  // Replaces the game files for the dumps that follow. The second set names files whose opening
  // fails, the third folders whose listing fails.
  void use_files(std::map<std::string, std::vector<std::uint8_t>> files, std::set<std::string> failing_opens = {},
                 std::set<std::string> failing_listings = {}) {
    auto fs = std::make_shared<FaultyFs>(files, std::move(failing_opens), std::move(failing_listings));
    services.open_game_vfs = [this, fs](
                                 const fs::path& dir,
                                 std::uint32_t build) -> std::expected<data::VirtualPath, krev_core::ErrorReport> {
      EXPECT_EQ(dir, game.path());
      EXPECT_EQ(build, 123U);
      // Counts how often a dump got as far as the game files. Zero after a dump means that it
      // ended before reading any.
      ++opened;
      return data::VirtualPath(fs);
    };
  }

  // By default an existing dump is refused; with true it is accepted as it is and the call
  // succeeds.
  std::expected<void, krev_core::ErrorReport> dump(bool skip_if_dumped = false,
                                                   krev_data_mgr::dump::DumpProgress* progress = nullptr) {
    return dump_build(game.path(), 123, "14.1.0", cache.path(), progress, skip_if_dumped, services);
  }

  fs::path build_dir() const { return cache.path() / "14.1.0_123"; }
  fs::path cas_root() const { return cache.path() / "common"; }

  krev_core::TempDir game{"qh-dump-game"};
  krev_core::TempDir cache{"qh-dump-cache"};
  MaintenanceGate gate;
  DumpServices services;
  std::optional<BuildConstants> constants;
  std::ostringstream diagnostics;
  int opened = 0;
};

TEST_F(BuildDump, StoresTheSelectedFilesAndRecordsTheBuild) {
  // The keys are deliberately not in alphabetical order: constants.json must come out with b
  // before a, as the source delivered them.
  constants = BuildConstants{nlohmann::ordered_json::parse(R"({"b": 1, "a": [2]})"), 123};
  qh_test::LogCapture log({std::string(kTarget)});
  CountingProgress progress;
  ASSERT_TRUE(dump(false, &progress).has_value());

  const auto metadata = BuildMetadata::load(build_dir() / "metadata.toml");
  ASSERT_TRUE(metadata.has_value());
  EXPECT_EQ(metadata->version, "14.1.0");
  EXPECT_EQ(metadata->build, 123U);
  EXPECT_FALSE(metadata->materialized);
  // The table is a sorted map, so the expected keys stand in byte order and not in the order in
  // which the folders are dumped.
  std::vector<std::string> keys;
  for (const auto& [key, hash] : metadata->files) keys.push_back(key);
  // Deeper map files and folders outside the tables are not taken; keys lose their leading "/".
  EXPECT_EQ(keys, (std::vector<std::string>{"content/GameParams.data", "content/gameplay/g/space.settings",
                                            "gui/battle_hud/a.ttf", "gui/battle_hud/icons/b.png", "gui/fonts/a.ttf",
                                            "scripts/entities.xml", "scripts/entity_defs/Avatar.def",
                                            "spaces/10_x/minimap.png", "spaces/20_y/space.settings"}));
  EXPECT_EQ(metadata->files.at("gui/fonts/a.ttf"), content_hash(std::string_view("font bytes")));
  EXPECT_EQ(metadata->files.at("gui/battle_hud/a.ttf"), metadata->files.at("gui/fonts/a.ttf"));
  // The two identical fonts are one object: 8 distinct game files, the catalogue and its Zstandard copy.
  EXPECT_EQ(store_object_count(cas_root()), 10U);
  EXPECT_TRUE(metadata->derived.contains("translations/en/LC_MESSAGES/global.mo"));
  EXPECT_TRUE(metadata->derived.contains("translations/en/LC_MESSAGES/global.mo.zst"));
  // A parameter file the decoder cannot read is a line of its own, not the end of the dump.
  EXPECT_NE(diagnostics.str().find("WARN: GameParams re-derivation"), std::string::npos) << diagnostics.str();

  // Nothing but the metadata and the constants goes into the build folder.
  std::set<std::string> in_build_dir;
  for (const auto& entry : fs::directory_iterator(build_dir())) in_build_dir.insert(entry.path().filename().string());
  EXPECT_EQ(in_build_dir, (std::set<std::string>{"constants.json", "metadata.toml"}));
  // The exact text is compared: two spaces of indentation and no line break at the end.
  EXPECT_EQ(read_file(build_dir() / "constants.json"), "{\n  \"b\": 1,\n  \"a\": [\n    2\n  ]\n}");

  const auto index = BuildsIndex::load(cache.path() / "builds.toml");
  ASSERT_EQ(index.builds.size(), 1U);
  EXPECT_EQ(index.builds[0].dir, "14.1.0_123");
  EXPECT_EQ(index.builds[0].version, "14.1.0");
  EXPECT_EQ(index.builds[0].build, 123U);

  // One for every file stored from a folder, and one for each required file, found or not.
  EXPECT_EQ(progress.added, 9);
  EXPECT_EQ(progress.finished, 1);

  std::vector<std::string> warnings;
  for (const auto& event : log.events()) {
    if (event.level == spdlog::level::warn) warnings.push_back(event.message);
  }
  // Built from the same table the dump uses, so the expected warnings follow when a folder is
  // added there. The three folders excepted here are the ones the fake installation has files for.
  std::vector<std::string> expected;
  for (const std::string_view folder : krev_data_mgr::dump::DUMP_DIRECTORIES) {
    if (folder != "gui/fonts" && folder != "gui/battle_hud" && folder != "scripts/entity_defs")
      expected.push_back(fmt::format("dump for build 123: directory '{}' extracted no files", folder));
  }
  EXPECT_EQ(warnings, expected);
  // The list above would also agree if gui/ribbons vanished from the table. This check names the
  // folder outright and would then fail.
  EXPECT_EQ(
      std::count(warnings.begin(), warnings.end(), "dump for build 123: directory 'gui/ribbons' extracted no files"),
      1);
}

// The parameter decoder may fail, throw or succeed: only its success adds the archive, and neither of the
// others ends the dump.
TEST_F(BuildDump, TheParameterArchiveIsRecordedWhenItCanBeDerived) {
  // Holds one behaviour of the decoder with what must follow from it: whether the archive is
  // recorded and which line goes to the diagnostics.
  struct Case {
    const char* name;
    krev_data_mgr::dump::GameParamsDeriver derive;
    bool archive;
    std::string line;
  };
  const Case cases[] = {
      {"decoded",
       [](const data::VirtualPath&) -> std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> {
         return bytes_of("KUGP archive");
       },
       true, ""},
      {"a decoding error",
       [](const data::VirtualPath&) -> std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> {
         return std::unexpected(krev_core::ErrorReport("bad pickle"));
       },
       false, "WARN: GameParams re-derivation failed: bad pickle\n"},
      {"a decoder that ends abnormally",
       [](const data::VirtualPath&) -> std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> {
         // An exception instead of an error value. It must be caught inside the dump, and its own
         // text does not appear in the expected line.
         throw std::runtime_error("unsupported pickle protocol");
       },
       false, "WARN: GameParams re-derivation panicked (incompatible pickle format)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the second case would be refused as already dumped. The object store stays, so
    // later cases find the catalogue's objects in it.
    fs::remove_all(build_dir());
    // The stream gathers the output of all dumps, so it is emptied to let each case compare the
    // complete text.
    diagnostics.str("");
    services.derive_game_params = c.derive;
    ASSERT_TRUE(dump().has_value());
    const auto metadata = BuildMetadata::load(build_dir() / "metadata.toml");
    ASSERT_TRUE(metadata.has_value());
    std::vector<std::string> derived;
    for (const auto& [key, hash] : metadata->derived) derived.push_back(key);
    std::vector<std::string> expected{"translations/en/LC_MESSAGES/global.mo",
                                      "translations/en/LC_MESSAGES/global.mo.zst"};
    // The keys come sorted, and game_params sorts before translations, so the two archive entries
    // go to the front.
    if (c.archive) expected.insert(expected.begin(), {"game_params.rkyv", "game_params.rkyv.zst"});
    EXPECT_EQ(derived, expected);
    if (c.archive) {
      // The hash of the uncompressed archive is known from its bytes. The compressed copy is
      // checked by its key alone.
      EXPECT_EQ(metadata->derived.at("game_params.rkyv"), content_hash(std::string_view("KUGP archive")));
    }
    // The whole output is compared, so a decoder that succeeds must leave no line at all.
    EXPECT_EQ(diagnostics.str(), c.line);
  }
}

// What another tool makes of the cache: every object is named by its bytes' hash, every recorded hash has its
// object, and metadata.toml and builds.toml read as the same data.
TEST_F(BuildDump, PythonReadsTheCacheItWrote) {
  ASSERT_TRUE(dump().has_value());
  // The script lies in the installation folder, so it does not become a part of the cache it
  // examines.
  const fs::path script = game.path() / "check.py";
  // An object's name is the first 20 hexadecimal digits of the SHA-256 of its bytes. The first two
  // digits are the folder and the other 18 the file name, so the script joins both parts before
  // comparing and splits a recorded hash the same way to find its object.
  write_file(script, R"(import hashlib, pathlib, sys, tomllib
cache = pathlib.Path(sys.argv[1])
common = cache / "common"
for obj in common.rglob("*"):
    if obj.is_file():
        name = obj.parent.name + obj.name
        digest = hashlib.sha256(obj.read_bytes()).hexdigest()[:20]
        assert digest == name, (obj, digest)
meta = tomllib.loads((cache / "14.1.0_123" / "metadata.toml").read_text())
assert meta["version"] == "14.1.0" and meta["build"] == 123 and meta["materialized"] is False, meta
assert hashlib.sha256(b"font bytes").hexdigest()[:20] == meta["files"]["gui/fonts/a.ttf"]
for table in ("files", "derived"):
    for key, h in meta[table].items():
        assert not key.startswith("/"), key
        assert (common / h[:2] / h[2:]).is_file(), (key, h)
index = tomllib.loads((cache / "builds.toml").read_text())
assert [(b["version"], b["build"], b["dir"]) for b in index["builds"]] == [("14.1.0", 123, "14.1.0_123")], index
)");
  // A failed assert ends Python with a non-zero status, which is all this check needs to see.
  EXPECT_EQ(run("python3 '" + script.string() + "' '" + cache.path().string() + "'"), 0);
}

TEST_F(BuildDump, ADumpOfKnownContentWritesNoObject) {
  ASSERT_TRUE(dump().has_value());
  const auto before = snapshot(cas_root());
  // Removes the build but not its objects, so the second dump runs in full and finds its content
  // already stored.
  fs::remove_all(build_dir());
  ASSERT_TRUE(dump().has_value());
  // Equal times prove more than equal names: an object written again with the same bytes would
  // differ here, and so would a folder in which a temporary file was made.
  EXPECT_EQ(snapshot(cas_root()), before);
  // Shows that the second dump did run, so the unchanged store is not the result of an early end.
  EXPECT_TRUE(fs::is_regular_file(build_dir() / "metadata.toml"));
}

TEST_F(BuildDump, AnExistingDumpIsSkippedUntouchedOrRefused) {
  ASSERT_TRUE(dump().has_value());
  const auto before = snapshot(cache.path());
  // The first dump has already counted one opening, so the counter starts again to observe the
  // skipped one.
  opened = 0;
  EXPECT_TRUE(dump(true).has_value());
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(snapshot(cache.path()), before);

  // Without the skip flag the same state is an error. It too must leave the files of the finished
  // dump alone, down to their times.
  const auto refused = dump(false);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().to_string(), "Output directory already exists: " + build_dir().string());
  EXPECT_EQ(snapshot(cache.path()), before);
}

// An interrupted dump leaves a build folder without a regular metadata.toml; it never counts as dumped and
// goes before anything else, also when the dump then fails.
TEST_F(BuildDump, ALeftoverBuildFolderIsRemovedFirst) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  // In all three cases something is in the build's place that a mere test for existence could take
  // for a dump. The link is there as a folder entry but leads to no file.
  const Case cases[] = {
      {"no metadata", [](const fs::path& dir) { write_file(dir / "stale.bin", "x"); }},
      {"metadata.toml is a folder", [](const fs::path& dir) { fs::create_directories(dir / "metadata.toml" / "x"); }},
      {"metadata.toml is a dangling link",
       [](const fs::path& dir) {
         fs::create_directories(dir);
         fs::create_symlink("gone.toml", dir / "metadata.toml");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(build_dir());
    c.make(build_dir());
    // Dumps with the skip flag set, the setting under which a leftover mistaken for a dump would
    // be reported as success with nothing done. The regular metadata.toml afterwards rules that
    // out.
    ASSERT_TRUE(dump(true).has_value());
    EXPECT_TRUE(fs::is_regular_file(build_dir() / "metadata.toml"));
    EXPECT_FALSE(fs::exists(build_dir() / "stale.bin"));
  }

  fs::remove_all(build_dir());
  write_file(build_dir() / "stale.bin", "x");
  // Now the dump fails right after the leftover is gone. The folder must not come back and must
  // not be kept for the sake of the failure.
  services.open_game_vfs = [](const fs::path&,
                              std::uint32_t) -> std::expected<data::VirtualPath, krev_core::ErrorReport> {
    return std::unexpected(krev_core::ErrorReport("idx directory not found: /game/bin/123/idx"));
  };
  const auto failed = dump();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().to_string(), "Failed to build game VFS: idx directory not found: /game/bin/123/idx");
  EXPECT_FALSE(fs::exists(build_dir()));
}

TEST_F(BuildDump, ALeftoverThatCannotBeRemovedEndsTheDumpWithItsFolder) {
  write_file(build_dir() / "stale.bin", "x");
  // An immutable file stands for one the dump may not remove (root removes anything else).
  const fs::path stuck = build_dir() / "stale.bin";
  // Setting the flag needs a file system and rights that allow it, so the test is skipped where
  // the command fails.
  if (run("chattr +i '" + stuck.string() + "' 2>/dev/null") != 0) GTEST_SKIP() << "chattr +i is not available here";
  const auto result = dump();
  // The flag is taken off before the results are checked. An assertion that ended the test earlier
  // would leave a file that the temporary folder could not delete.
  ASSERT_EQ(run("chattr -i '" + stuck.string() + "'"), 0);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "Failed to clean up partial dump at " + build_dir().string());
  // The dump ended before it opened the game files, and the index was not written either.
  EXPECT_EQ(opened, 0);
  EXPECT_FALSE(fs::exists(cache.path() / "builds.toml"));
}

TEST_F(BuildDump, AnIncompleteInstallationNamesItsProblemsInOrder) {
  // Takes away both minimaps of the first map. The space.settings of the second map remains, which
  // the last case expects to be enough as map data.
  auto only_map_settings = fake_game_files();
  only_map_settings.erase("/spaces/10_x/minimap.png");
  only_map_settings.erase("/spaces/10_x/sub/minimap.png");
  auto without_params = fake_game_files();
  without_params.erase("/content/GameParams.data");
  struct Case {
    const char* name;
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::string error;  // empty: the dump succeeds
  };
  // In the first case the problems are expected in a fixed order: required files, then the
  // required folder, then the maps, joined by semicolons. The second case has a single problem and
  // so no separator.
  const Case cases[] = {
      {"nothing at all",
       {},
       "Incomplete dump for build 123 (14.1.0): missing required file(s): content/GameParams.data, "
       "scripts/entities.xml; required directory 'scripts/entity_defs' extracted no files; no map data extracted "
       "(spaces/*/minimap.png); the content depot's spaces packages are likely missing"},
      {"no parameter file", without_params,
       "Incomplete dump for build 123 (14.1.0): missing required file(s): content/GameParams.data"},
      {"a map folder with only space.settings", only_map_settings, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(cache.path() / "14.1.0_123");
    // Sets the index to a known text before each case, so that a failed dump can be shown not to
    // have touched it.
    write_file(cache.path() / "builds.toml", "builds = []\n");
    use_files(c.files);
    qh_test::LogCapture log({std::string(kTarget)});
    const auto result = dump();
    if (c.error.empty()) {
      EXPECT_TRUE(result.has_value()) << result.error().to_string();
      // The checks below concern a failed dump, so the case that succeeds stops here.
      continue;
    }
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().to_string(), c.error);
    // An incomplete dump takes its own build folder away, so that a repaired installation can be
    // dumped later without a leftover in the way.
    EXPECT_FALSE(fs::exists(build_dir()));
    EXPECT_EQ(read_file(cache.path() / "builds.toml"), "builds = []\n");
    const auto messages = log.messages();
    // The parameter file is absent in both failing cases, so the line is expected in each of them,
    // once.
    EXPECT_EQ(
        std::count(messages.begin(), messages.end(), "Could not open VFS file (skipping): content/GameParams.data"), 1);
  }
}

TEST_F(BuildDump, UnreadableFilesAndFoldersAreSkippedWithTheirWarning) {
  // One file fails when it is opened and one folder when it is listed. The two faults lie in the
  // same dumped folder and must not spread to the others.
  use_files(fake_game_files(), {"/gui/battle_hud/a.ttf"}, {"/gui/battle_hud/icons"});
  qh_test::LogCapture log({std::string(kTarget)});
  ASSERT_TRUE(dump().has_value());
  const auto metadata = BuildMetadata::load(build_dir() / "metadata.toml");
  ASSERT_TRUE(metadata.has_value());
  EXPECT_FALSE(metadata->files.contains("gui/battle_hud/a.ttf"));
  EXPECT_FALSE(metadata->files.contains("gui/battle_hud/icons/b.png"));
  // Has the same bytes as the unreadable font but another path, so its content is still recorded.
  EXPECT_TRUE(metadata->files.contains("gui/fonts/a.ttf"));
  const auto messages = log.messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(),
                       "Failed to open VFS file /gui/battle_hud/a.ttf: open broke: /gui/battle_hud/a.ttf"),
            1);
}

// A builds.toml that does not read is not replaced by an index of the new build alone: the other dumped
// builds stay listed, and the bad file is kept beside it.
TEST_F(BuildDump, AnUnreadableIndexKeepsTheOtherBuilds) {
  const fs::path other = cache.path() / "14.0.0_100";
  // A finished earlier build with its own metadata.toml. The index can recover it from this
  // folder, because the text in builds.toml is of no use.
  BuildMetadata earlier;
  earlier.version = "14.0.0";
  earlier.build = 100;
  fs::create_directories(other);
  ASSERT_TRUE(earlier.save(other / "metadata.toml").has_value());
  // The version is a number where text belongs and the other values are absent, so the file is
  // valid TOML but no valid index.
  write_file(cache.path() / "builds.toml", "[[builds]]\nversion = 14\n");
  ASSERT_TRUE(dump().has_value());
  const auto index = BuildsIndex::load(cache.path() / "builds.toml");
  std::vector<std::string> dirs;
  for (const auto& entry : index.builds) dirs.push_back(entry.dir);
  // The earlier build is found again on disk and stands before the one just dumped.
  EXPECT_EQ(dirs, (std::vector<std::string>{"14.0.0_100", "14.1.0_123"}));
  EXPECT_EQ(read_file(cache.path() / "builds.toml.bad"), "[[builds]]\nversion = 14\n");
}

TEST_F(BuildDump, AStoreThatRefusesObjectsFailsTheDump) {
  // A regular file occupies the path of the store, so no folder for objects can be created below
  // it.
  write_file(cas_root(), "a file where the store's folder belongs");
  const auto result = dump();
  ASSERT_FALSE(result.has_value());
  // Without metadata.toml the build does not count as dumped, and it is not entered in the index,
  // so nothing refers to objects that were not stored.
  EXPECT_FALSE(fs::exists(build_dir() / "metadata.toml"));
  EXPECT_FALSE(fs::exists(cache.path() / "builds.toml"));
}

TEST_F(BuildDump, ConstantsTroubleNeverFailsTheDump) {
  struct Case {
    const char* name;
    bool source_made;
    std::optional<BuildConstants> constants;
    bool file_written;
    std::string warning;
  };
  // The three rows cover a source that cannot be made, a source without a document and a document
  // of another build. In the last, build 120 stands in for 123: the file is written, and the log
  // names both numbers.
  const Case cases[] = {
      {"the source cannot be made", false, std::nullopt, false,
       "Could not initialize constants fetcher for build 123: the repository is out of reach"},
      {"no document", true, std::nullopt, false, "No upstream constants available for build 123"},
      {"a fallback build's document", true, BuildConstants{nlohmann::ordered_json::parse("{}"), 120}, true,
       "Stored constants from build 120 (fallback for 123)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(build_dir());
    constants = c.constants;
    // Replaces the hook so that the making of the source itself can fail, which the fixture's own
    // hook does not do.
    services.constants =
        [this, made = c.source_made]() -> std::expected<std::unique_ptr<ConstantsSource>, krev_core::ErrorReport> {
      if (!made) return std::unexpected(krev_core::ErrorReport("the repository is out of reach"));
      return std::make_unique<FixedSource>(constants);
    };
    qh_test::LogCapture log({std::string(kTarget)});
    ASSERT_TRUE(dump().has_value());
    // Checked in all three cases, since the dump has to be complete whether or not there are
    // constants.
    EXPECT_TRUE(fs::is_regular_file(build_dir() / "metadata.toml"));
    EXPECT_EQ(fs::exists(build_dir() / "constants.json"), c.file_written);
    const auto messages = log.messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), c.warning), 1) << testing::PrintToString(messages);
  }
}

// The start-up sweep deletes what no metadata names, so the dump writes nothing until it has run, and holds
// the cache lock against a second program's sweep while it stores objects.
TEST_F(BuildDump, WaitsForTheMaintenanceAndHoldsTheCacheLock) {
  MaintenanceGate closed;
  services.maintenance = &closed;
  // Removing this leftover would be the dump's first change to the cache, so its presence shows
  // whether the dump has begun.
  write_file(build_dir() / "stale.bin", "x");
  std::mutex mutex;
  std::condition_variable changed;
  bool vfs_opened = false;
  std::optional<bool> sweep_could_lock;
  auto files = std::make_shared<data::MemoryFs>(fake_game_files());
  services.open_game_vfs = [&](const fs::path&,
                               std::uint32_t) -> std::expected<data::VirtualPath, krev_core::ErrorReport> {
    // Runs on the dump's own thread at a point where it must already hold the cache lock. An
    // exclusive attempt that does not wait plays the part of another program's sweep.
    auto sweep = krev_data_mgr::CacheLock::try_acquire(cache.path(), krev_data_mgr::CacheLockMode::exclusive);
    std::lock_guard lock(mutex);
    vfs_opened = true;
    // There are two layers: the call may fail, or it may succeed without getting the lock. This is
    // true only when a lock was really obtained.
    sweep_could_lock = sweep.has_value() && sweep->has_value();
    changed.notify_all();
    return data::VirtualPath(files);
  };
  std::expected<void, krev_core::ErrorReport> result;
  std::thread dumper([&] { result = dump(); });
  {
    std::unique_lock lock(mutex);
    // Waits for something that must not happen, so a passing run spends the full 300 milliseconds
    // here.
    EXPECT_FALSE(changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return vfs_opened; }));
  }
  EXPECT_TRUE(fs::exists(build_dir() / "stale.bin")) << "the leftover went before the maintenance ended";
  // From here on the dump may go ahead; join then makes result readable without a lock.
  closed.open();
  dumper.join();
  ASSERT_TRUE(result.has_value()) << result.error().to_string();
  EXPECT_TRUE(vfs_opened);
  ASSERT_TRUE(sweep_could_lock.has_value());
  EXPECT_FALSE(*sweep_could_lock);
  // Released at the end.
  auto after = krev_data_mgr::CacheLock::try_acquire(cache.path(), krev_data_mgr::CacheLockMode::exclusive);
  // The lock can be taken again, so the dump has given it up by the time it returns.
  ASSERT_TRUE(after.has_value());
  EXPECT_TRUE(after->has_value());
}

// A second dump of the build that passed the first look while the other one was still writing: it looks
// again once it holds the locks, and leaves the finished dump as it is.
TEST_F(BuildDump, ADumpFinishedMeanwhileIsKeptUntouched) {
  // The second look has two possible answers for a finished dump, success or refusal, depending on
  // the flag.
  for (const bool skip : {true, false}) {
    SCOPED_TRACE(skip ? "skip if dumped" : "refuse a dump");
    fs::remove_all(cache.path());
    MaintenanceGate closed;
    // A copy of the services with a closed gate. The fixture's services keep the open one, so the
    // dump in between is not held up.
    DumpServices late = services;
    late.maintenance = &closed;
    std::expected<void, krev_core::ErrorReport> result;
    std::thread waiting([&] { result = dump_build(game.path(), 123, "14.1.0", cache.path(), nullptr, skip, late); });
    // Once the thread waits at the gate, its first look is behind it and found no dump. Without
    // this wait the other dump might finish first, and the late one would be answered by its first
    // look.
    ASSERT_TRUE(closed.wait_for_waiters(1, std::chrono::steady_clock::now() + std::chrono::seconds(60)));
    opened = 0;
    ASSERT_TRUE(dump(true).has_value());
    const auto finished = snapshot(cache.path());
    closed.open();
    waiting.join();
    if (skip) {
      EXPECT_TRUE(result.has_value()) << result.error().to_string();
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().to_string(), "Output directory already exists: " + build_dir().string());
    }
    // One opening belongs to the dump made in between, so the late one did not read the game files
    // at all.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(snapshot(cache.path()), finished);
  }
}

// Passes every lock to the platform's and counts the build-folder locks asked for before they are granted.
class CountingLocks final : public krev_data_mgr::CacheLockBackend {
 public:
  // Counts before passing the request on, because the platform's lock may block there. Counting
  // afterwards would show the second request only when the first dump had already finished.
  std::expected<std::unique_ptr<Held>, krev_core::ErrorReport> lock(const fs::path& file,
                                                                    krev_data_mgr::CacheLockMode mode,
                                                                    bool wait) override {
    // Any lock file other than the cache-wide one is taken for a build's lock. The guard ends with
    // this block, so a request that is blocked below does not keep the waiting test from reading
    // the count.
    if (file.filename() != krev_data_mgr::CacheLock::kFileName) {
      std::lock_guard guard(mutex_);
      ++build_locks_asked_;
      changed_.notify_all();
    }
    return krev_data_mgr::platform_cache_lock_backend().lock(file, mode, wait);
  }
  // Returns false if the count is not reached within a minute, so a dump that does not ask for the
  // lock fails the test instead of hanging it.
  bool wait_for_build_locks(int count) {
    std::unique_lock guard(mutex_);
    return changed_.wait_for(guard, std::chrono::seconds(60), [&] { return build_locks_asked_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int build_locks_asked_ = 0;
};

// Two dumps of one build at once, as the start's dump and a second choice of the game folder make them:
// the second waits for the first and then finds its dump, instead of removing the folder being written.
TEST_F(BuildDump, ASecondDumpOfTheBuildWaitsForTheFirst) {
  CountingLocks locks;
  services.locks = &locks;
  auto files = std::make_shared<data::MemoryFs>(fake_game_files());
  std::mutex mutex;
  std::condition_variable changed;
  bool first_inside = false;
  bool release_first = false;
  int vfs_opens = 0;
  services.open_game_vfs = [&](const fs::path&,
                               std::uint32_t) -> std::expected<data::VirtualPath, krev_core::ErrorReport> {
    std::unique_lock lock(mutex);
    // The first dump stops here with the build's lock held. Waiting on the condition variable
    // gives the mutex back, so the test can go on and later set the release flag.
    if (++vfs_opens == 1) {
      first_inside = true;
      changed.notify_all();
      changed.wait(lock, [&] { return release_first; });
    }
    return data::VirtualPath(files);
  };
  std::expected<void, krev_core::ErrorReport> first;
  std::expected<void, krev_core::ErrorReport> second;
  std::thread first_dump([&] { first = dump(true); });
  {
    std::unique_lock lock(mutex);
    // The second dump starts only after the first is known to be inside, which settles which of
    // them comes first.
    changed.wait(lock, [&] { return first_inside; });
  }
  std::thread second_dump([&] { second = dump(true); });
  // The first dump accounts for one request and the second for the other. At this point the second
  // has asked but cannot have been given the lock.
  EXPECT_TRUE(locks.wait_for_build_locks(2)) << "the second dump never asked for the build's lock";
  {
    std::lock_guard lock(mutex);
    release_first = true;
    changed.notify_all();
  }
  first_dump.join();
  second_dump.join();
  ASSERT_TRUE(first.has_value()) << first.error().to_string();
  ASSERT_TRUE(second.has_value()) << second.error().to_string();
  // A second opening would mean that the later dump had started over instead of finding the
  // finished one.
  EXPECT_EQ(vfs_opens, 1);
  EXPECT_TRUE(BuildMetadata::load(build_dir() / "metadata.toml").has_value());
  EXPECT_EQ(BuildsIndex::load(cache.path() / "builds.toml").builds.size(), 1U);
}

// A writer that does not take the build's lock (an older program) may finish the build while this dump
// finds the installation incomplete: its dump stays.
TEST_F(BuildDump, AnIncompleteDumpNeverRemovesACompleteOne) {
  auto files = std::make_shared<data::MemoryFs>(std::map<std::string, std::vector<std::uint8_t>>{});
  services.open_game_vfs = [&](const fs::path&,
                               std::uint32_t) -> std::expected<data::VirtualPath, krev_core::ErrorReport> {
    // Written from inside the hook, after the dump has dealt with leftovers and before it
    // discovers that there are no game files. That is the moment at which another writer's
    // finished build could be lost.
    write_file(build_dir() / "metadata.toml", "version = \"14.1.0\"\nbuild = 123\n");
    return data::VirtualPath(files);
  };
  const auto result = dump();
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().to_string().starts_with("Incomplete dump for build 123")) << result.error().to_string();
  // The text is byte for byte what the other writer left, so it was neither removed nor replaced.
  EXPECT_EQ(read_file(build_dir() / "metadata.toml"), "version = \"14.1.0\"\nbuild = 123\n");
}

TEST_F(BuildDump, AVersionThatIsNotAPlainFolderNameIsRefused) {
  // One name climbs to the parent folder, one contains a slash and one a drive letter with a
  // backslash.
  for (const char* version : {"../14.1.0", "14/1", "C:\\14"}) {
    SCOPED_TRACE(version);
    // The cache is a folder that does not exist yet, one level below the temporary one. The first
    // name would lead to a place beside it, still inside the temporary folder, so the check at the
    // end would see a folder made there as well as a cache folder that was created.
    const auto result = dump_build(game.path(), 123, version, cache.path() / "cache", nullptr, false, services);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().message().starts_with("Invalid build folder name: ")) << result.error().message();
  }
  EXPECT_EQ(opened, 0);
  EXPECT_TRUE(fs::is_empty(cache.path()));
}

TEST(DumpedAtText, LocalTimeWithOffsetAndZoneName) {
  const auto paris = krev_core::TimeZone::named("Europe/Paris");
  ASSERT_TRUE(paris.has_value());
  struct Case {
    krev_core::Instant at;
    krev_core::TimeZone zone;
    const char* text;
  };
  // 1741940813 is 2025-03-14T08:26:53Z; 1751272200 is 2025-06-30T08:30:00Z (TZ=Europe/Paris date -d @T).
  const Case cases[] = {
      {{1741940813, 589793200}, *paris, "2025-03-14T09:26:53.5897932+01:00[Europe/Paris]"},
      {{1741940813, 500000000}, *paris, "2025-03-14T09:26:53.5+01:00[Europe/Paris]"},
      {{1751272200, 0}, *paris, "2025-06-30T10:30:00+02:00[Europe/Paris]"},
      {{1751272200, 0}, krev_core::TimeZone::utc(), "2025-06-30T08:30:00+00:00[UTC]"},
      {{0, 1}, krev_core::TimeZone::utc(), "1970-01-01T00:00:00.000000001+00:00[UTC]"},
  };
  for (const Case& c : cases) EXPECT_EQ(krev_data_mgr::dump::dumped_at_text(c.at, c.zone), c.text);
}

}  // namespace
