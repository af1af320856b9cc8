/*
 * Runs the upkeep of a dump cache on real temporary folders: moving older layouts into the
 * content-addressed store, sweeping objects that no build needs, and counting or deleting build
 * folders. The fixtures lay out stores, links and metadata by hand, then the steps run in the
 * order rename, migrate, sweep. Results are judged by snapshots of the tree and by outside tools
 * such as Python and find. Failures part way are injected by replacing single functions in
 * MigrationSeams.
 */
#include "krev_data_mgr/dump/maintenance.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <latch>
#include <map>
#include <sstream>
#include <thread>

#include "../support.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/cas.hpp"
#include "krev_data_mgr/dump/cache_lock.hpp"
#include "qh_test_log/capture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace krev_data_mgr;
using namespace krev_data_mgr::dump;

using dump_test::read_file;
using dump_test::write_file;

// Returns only what the command prints to standard output. The exit status is dropped with pclose,
// so a command that fails shows up as missing or short text in the caller's comparison.
std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[256];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  return out;
}

// Every object under `cas_root` checked with Python's hashlib: "ok <count>" or the first bad name.
std::string python_store_check(const fs::path& cas_root) {
  // An object's name is the first 20 hex digits of its SHA-256, split into a folder of 2 and a
  // file name of 18, so joining folder and file must give the digest's start again. The script
  // stops at the first mismatch.
  return run(
      "python3 -c 'import hashlib,os,sys\n"
      "n=0\n"
      "for s in sorted(os.listdir(sys.argv[1])):\n"
      " for f in sorted(os.listdir(os.path.join(sys.argv[1],s))):\n"
      "  b=open(os.path.join(sys.argv[1],s,f),\"rb\").read()\n"
      "  if hashlib.sha256(b).hexdigest()[:20]!=s+f: print(\"bad\",s+f); sys.exit()\n"
      "  n+=1\n"
      "print(\"ok\",n)' '" +
      cas_root.string() + "'");
}

// Every entry below `root`: files with their bytes, links with their targets, folders.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  // The map is sorted by relative path, so two snapshots compare equal whatever order the folders
  // were listed in.
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), root).generic_string();
    // Links must be asked about first: is_directory and read_file both follow them, and a
    // retargeted link with equal bytes behind it would then go unnoticed.
    if (it->is_symlink())
      out[name] = "link " + fs::read_symlink(it->path()).string();
    else if (it->is_directory())
      out[name] = "dir";
    else
      out[name] = "file " + read_file(it->path());
  }
  return out;
}

// Writes the object file directly, under the first two characters of its hash and then the rest.
// The tests thereby fix the on-disk layout themselves and can fill a store of any name.
void put_object(const fs::path& store, std::string_view bytes) {
  const std::string hash = content_hash(bytes);
  write_file(store / hash.substr(0, 2) / hash.substr(2), bytes);
}

void save_metadata(const fs::path& build_dir, const BuildMetadata& metadata) {
  fs::create_directories(build_dir);
  ASSERT_TRUE(metadata.save(build_dir / "metadata.toml"));
}

// Derived files are another module's; here each migrated build records one catalogue.
MigrationSeams recorded_derived() {
  // Only the derive step is replaced; reading and linking stay real. The replacement adds one
  // object, "catalogue", to the store and one key to the metadata, which the counts in the tests
  // below include.
  MigrationSeams seams = MigrationSeams::real();
  seams.refresh_derived = [](const fs::path&, const fs::path& cas_root, BuildMetadata& metadata) {
    auto hash = CasStore::put(cas_root, std::string_view("catalogue"));
    if (!hash) return std::expected<void, krev_core::ErrorReport>(std::unexpected(hash.error()));
    metadata.derived["translations/en/LC_MESSAGES/global.mo"] = *hash;
    return std::expected<void, krev_core::ErrorReport>();
  };
  return seams;
}

// A cache of the older layouts: a store named vfs_common beside common (sharing one object), a
// materialized build whose links point into vfs_common, a build of plain files under vfs, an orphan.
struct LegacyCache {
  krev_core::TempDir dir;
  // Initialised from dir, so it has to stay declared after it.
  fs::path root = dir.path();

  LegacyCache() {
    // "shared" lies in both stores, so the rename has to merge them and cope with an object that
    // is already there. "only legacy" has to be carried over, and "orphan" is named by no build.
    put_object(root / "vfs_common", "shared");
    put_object(root / "common", "shared");
    put_object(root / "vfs_common", "only legacy");
    put_object(root / "common", "orphan");

    // This build is already marked as materialized and its metadata names both hashes, so the
    // migration has nothing to move in it. Its links do need new targets, as they lead into
    // vfs_common.
    BuildMetadata linked{
        "14.0.0", 100, true, {{"gui/a.ttf", content_hash("only legacy")}, {"s.xml", content_hash("shared")}}, {}};
    save_metadata(root / "14.0.0_100", linked);
    for (const auto& [key, hash] : linked.files)
      EXPECT_TRUE(CasStore::materialize(root / "vfs_common", hash, root / "14.0.0_100" / "vfs" / key));

    // The flag is false and both maps are empty, which is how a build of plain files looks before
    // migration. Its two fonts have the same bytes under different names and must end up as one
    // object.
    save_metadata(root / "14.1.0_200", {"14.1.0", 200, false, {}, {}});
    write_file(root / "14.1.0_200" / "vfs" / "gui" / "fonts" / "a.ttf", "font");
    write_file(root / "14.1.0_200" / "vfs" / "gui" / "battle_hud" / "a.ttf", "font");
    write_file(root / "14.1.0_200" / "vfs" / "scripts" / "entities.xml", "<entities/>");
  }
};

TEST(LegacyCache, MigratesToTheCurrentLayoutAndASecondRunChangesNothing) {
  LegacyCache cache;
  qh_test::LogCapture log({"krev_data_mgr::dump"});
  const auto seams = recorded_derived();

  // The rename goes first so that the later steps meet a single store under its current name. The
  // sweep goes last, when the migrated build's metadata already names its objects; run before
  // that, it could not tell them from orphans by metadata.
  auto renamed = rename_legacy_store(cache.root);
  ASSERT_TRUE(renamed) << renamed.error().to_string();
  EXPECT_TRUE(*renamed);
  auto migrated = migrate_builds_to_cas(cache.root, seams);
  ASSERT_TRUE(migrated) << migrated.error().to_string();
  // Only 14.1.0_200 counts: 14.0.0_100 was materialized from the start.
  EXPECT_EQ(*migrated, 1u);
  auto collected = collect_orphaned_objects(cache.root);
  ASSERT_TRUE(collected) << collected.error().to_string();
  EXPECT_EQ(*collected, 1u);  // "orphan"
  EXPECT_TRUE(log.messages().empty()) << log.messages().front();

  EXPECT_FALSE(fs::exists(cache.root / "vfs_common"));
  EXPECT_EQ(python_store_check(cache.root / "common"), "ok 5\n");  // shared, only legacy, font, entities, catalogue

  // The materialized build now links into common.
  const fs::path old_link = cache.root / "14.0.0_100" / "vfs" / "gui" / "a.ttf";
  EXPECT_TRUE(fs::is_symlink(old_link));
  EXPECT_EQ(fs::read_symlink(old_link).string().find("vfs_common"), std::string::npos);
  EXPECT_EQ(read_file(old_link), "only legacy");

  const fs::path build = cache.root / "14.1.0_200";
  const auto metadata = BuildMetadata::load(build / "metadata.toml");
  ASSERT_TRUE(metadata);
  EXPECT_TRUE(metadata->materialized);
  const std::map<std::string, std::string> files = {{"gui/battle_hud/a.ttf", content_hash("font")},
                                                    {"gui/fonts/a.ttf", content_hash("font")},
                                                    {"scripts/entities.xml", content_hash("<entities/>")}};
  // The keys are paths relative to the build's vfs folder, with forward slashes, and both fonts
  // carry the same hash.
  EXPECT_EQ(metadata->files, files);
  EXPECT_EQ(metadata->derived.size(), 1u);
  for (const auto& [key, hash] : files) {
    const fs::path file = build / "vfs" / key;
    ASSERT_TRUE(fs::is_symlink(file)) << key;
    // A relative target stays valid when the whole cache folder is moved to another place.
    EXPECT_TRUE(fs::read_symlink(file).is_relative()) << key;
    EXPECT_EQ(content_hash(read_file(file)), hash) << key;
  }
  // Derived files are placed by their key directly under the build folder, not under vfs.
  EXPECT_EQ(read_file(build / "translations" / "en" / "LC_MESSAGES" / "global.mo"), "catalogue");

  // Taken after the first run, with file bytes and link targets included, so a second run that
  // rewrote metadata differently or retargeted a link would show. Comparing each result with a
  // plain value also fails on an error.
  const auto before = snapshot(cache.root);
  EXPECT_EQ(rename_legacy_store(cache.root), false);
  EXPECT_EQ(migrate_builds_to_cas(cache.root, seams), 0u);
  EXPECT_EQ(collect_orphaned_objects(cache.root), 0u);
  EXPECT_EQ(snapshot(cache.root), before);
}

TEST(LegacyCache, AStoreAloneIsRenamedAndItsBuildsRelinked) {
  krev_core::TempDir dir;
  put_object(dir.path() / "vfs_common", "object");
  const std::string hash = content_hash("object");
  // The same hash is recorded twice, once as a game file and once as a derived file, but only the
  // game file gets a link below.
  save_metadata(dir.path() / "1.0.0_1", {"1.0.0", 1, true, {{"a/b.txt", hash}}, {{"game_params.rkyv", hash}}});
  ASSERT_TRUE(CasStore::materialize(dir.path() / "vfs_common", hash, dir.path() / "1.0.0_1" / "vfs" / "a" / "b.txt"));
  // A plain-file build gets marked as materialized when the store moves.
  save_metadata(dir.path() / "1.0.0_2", {"1.0.0", 2, false, {}, {}});
  write_file(dir.path() / "1.0.0_2" / "vfs" / "x.txt", "x");

  EXPECT_EQ(rename_legacy_store(dir.path()), true);
  EXPECT_FALSE(fs::exists(dir.path() / "vfs_common"));
  EXPECT_EQ(read_file(dir.path() / "1.0.0_1" / "vfs" / "a" / "b.txt"), "object");
  // No link for this derived file existed before the call, so the relinking works from the
  // metadata and creates what is absent.
  EXPECT_EQ(read_file(dir.path() / "1.0.0_1" / "game_params.rkyv"), "object");
  EXPECT_TRUE(BuildMetadata::load(dir.path() / "1.0.0_2" / "metadata.toml")->materialized);
  EXPECT_EQ(read_file(dir.path() / "1.0.0_2" / "vfs" / "x.txt"), "x");
}

TEST(Relink, NeverWritesOutsideTheBuildFolder) {
  krev_core::TempDir dir;
  krev_core::TempDir outside;
  write_file(outside.path() / "precious.txt", "keep");
  const fs::path base = dir.path() / "build" / "vfs";
  fs::create_directories(base);
  // A link inside the build that leads out of it: the name "through/precious.txt" has no dots and
  // is not absolute, yet following it would reach the outside folder.
  fs::create_directory_symlink(outside.path(), base / "through");
  const std::string hash = content_hash("object");
  // From build/vfs, the first step up gives build, the second the temporary folder and the third
  // its parent, where the other temporary folder is expected as a sibling.
  const std::string escape = "../../../" + outside.path().filename().string() + "/precious.txt";
  qh_test::LogCapture log({"krev_data_mgr::dump"});
  for (const std::string& name :
       {escape, (outside.path() / "precious.txt").string(), std::string("through/precious.txt")}) {
    relink_file(dir.path() / "common", base, name, hash);
    EXPECT_EQ(read_file(outside.path() / "precious.txt"), "keep") << name;
    EXPECT_FALSE(fs::is_symlink(outside.path() / "precious.txt")) << name;
  }
  // One message for each refused name, since a bad name is reported in the log and the caller goes
  // on.
  EXPECT_EQ(log.messages().size(), 3u);
  // An ordinary name works, and its missing parent folder is made. The link is created although
  // the store holds no such object, so its presence in the store is not a condition.
  relink_file(dir.path() / "common", base, "fine/name.txt", hash);
  EXPECT_TRUE(fs::is_symlink(base / "fine" / "name.txt"));
}

// Each fault strikes at a different stage of the migration, in a fresh cache with three plain
// files. Whatever the stage, all three must still read back with their own bytes, even after a
// sweep.
TEST(Migration, FailingPartWayLosesNoFile) {
  enum class Fault { read, link, derived };
  for (const Fault fault : {Fault::read, Fault::link, Fault::derived}) {
    krev_core::TempDir dir;
    const fs::path build = dir.path() / "14.1.0_200";
    save_metadata(build, {"14.1.0", 200, false, {}, {}});
    const std::map<std::string, std::string> originals = {{"a.txt", "alpha"}, {"b/c.txt", "gamma"}, {"d.txt", "delta"}};
    for (const auto& [key, bytes] : originals) write_file(build / "vfs" / key, bytes);
    fs::create_directories(dir.path() / "common");

    MigrationSeams seams = recorded_derived();
    // Captured by reference so that the count goes on across calls. Failing on the second call
    // leaves one file already handled and others not, which is the half-done state of interest.
    int calls = 0;
    if (fault == Fault::read) {
      // The real function is copied out before its slot is overwritten; the replacement calls this
      // copy for the calls that should succeed.
      auto read = seams.read_file;
      seams.read_file = [&calls, read](const fs::path& file) -> std::expected<std::string, krev_core::ErrorReport> {
        if (++calls == 2) return std::unexpected(krev_core::ErrorReport("injected read failure"));
        return read(file);
      };
    } else if (fault == Fault::link) {
      auto link = seams.link_file;
      seams.link_file = [&calls, link](const fs::path& cas, std::string_view hash,
                                       const fs::path& file) -> std::expected<void, krev_core::ErrorReport> {
        if (++calls == 2) return std::unexpected(krev_core::ErrorReport("injected link failure"));
        return link(cas, hash, file);
      };
    } else {
      // Fails every time, at the point where the derived files are refreshed, so the build never
      // gets as far as being recorded as migrated.
      seams.refresh_derived = [](const fs::path&, const fs::path&,
                                 BuildMetadata&) -> std::expected<void, krev_core::ErrorReport> {
        return std::unexpected(krev_core::ErrorReport("injected derive failure"));
      };
    }
    qh_test::LogCapture log({"krev_data_mgr::dump"});
    auto migrated = migrate_builds_to_cas(dir.path(), seams);
    // A failing build does not fail the whole call: it is logged and left out of the count.
    ASSERT_TRUE(migrated);
    // The sweep deletes objects that nothing refers to, so a file replaced by a link too early
    // would lose its bytes at this point.
    ASSERT_TRUE(collect_orphaned_objects(dir.path()));  // the sweep of the same start

    for (const auto& [key, bytes] : originals)
      EXPECT_EQ(read_file(build / "vfs" / key), bytes) << key << " after fault " << static_cast<int>(fault);
    ASSERT_EQ(log.messages().size(), 1u);
    if (fault == Fault::link) {
      // The metadata was saved first: the build is moved and its one plain file is still backed by the store.
      EXPECT_EQ(*migrated, 1u);
      EXPECT_EQ(BuildMetadata::load(build / "metadata.toml")->files.size(), 3u);
      EXPECT_TRUE(log.messages()[0].starts_with("failed to relink ")) << log.messages()[0];
    } else {
      // The metadata on disk still has no files listed, so the next run takes the build for an
      // unmigrated one and starts it again.
      EXPECT_EQ(*migrated, 0u);
      EXPECT_TRUE(BuildMetadata::load(build / "metadata.toml")->files.empty());
      EXPECT_TRUE(log.messages()[0].starts_with("failed to migrate " + build.string() + " to CAS: "))
          << log.messages()[0];
      // A later run completes it.
      EXPECT_EQ(migrate_builds_to_cas(dir.path(), recorded_derived()), 1u);
      for (const auto& [key, bytes] : originals) EXPECT_EQ(read_file(build / "vfs" / key), bytes) << key;
    }
  }
}

TEST(Sweep, AbortsOnUnreadableMetadataAndKeepsWhatBuildsName) {
  krev_core::TempDir dir;
  // A cache without a store is a normal case that yields zero, not an error.
  EXPECT_EQ(collect_orphaned_objects(dir.path()), 0u) << "no store";

  put_object(dir.path() / "common", "named");
  put_object(dir.path() / "common", "linked by a partly moved build");
  put_object(dir.path() / "common", "orphan");
  save_metadata(dir.path() / "1.0.0_1", {"1.0.0", 1, true, {{"a", content_hash("named")}}, {}});
  save_metadata(dir.path() / "1.0.0_2", {"1.0.0", 2, false, {}, {}});
  // The metadata of this build names no files, so the link in its vfs folder is all that speaks
  // for the object. The sweep must therefore look at links as well as metadata.
  ASSERT_TRUE(CasStore::materialize(dir.path() / "common", content_hash("linked by a partly moved build"),
                                    dir.path() / "1.0.0_2" / "vfs" / "x"));
  // The array is never closed, so this is not valid TOML. What the build needs cannot be known,
  // and the sweep must then delete nothing at all, not even the object that is plainly an orphan.
  write_file(dir.path() / "broken" / "metadata.toml", "version = [");
  const auto before = snapshot(dir.path() / "common");

  auto aborted = collect_orphaned_objects(dir.path());
  ASSERT_FALSE(aborted);
  EXPECT_EQ(aborted.error().to_string(),
            "unreadable metadata at " + (dir.path() / "broken" / "metadata.toml").string() + "; aborting GC");
  EXPECT_EQ(snapshot(dir.path() / "common"), before);

  fs::remove_all(dir.path() / "broken");
  // With the unreadable build gone the sweep goes through and removes just the orphan.
  EXPECT_EQ(collect_orphaned_objects(dir.path()), 1u);
  EXPECT_TRUE(CasStore::contains(dir.path() / "common", content_hash("named")));
  EXPECT_TRUE(CasStore::contains(dir.path() / "common", content_hash("linked by a partly moved build")));
}

TEST(Sweep, WaitsForAWriterThatHasNotRecordedItsObjectsYet) {
  krev_core::TempDir dir;
  put_object(dir.path() / "common", "stored by a dump");
  std::optional<CacheLock> writer;
  // Held in an optional so that the lock can be released in the middle of the test with reset.
  writer.emplace(*CacheLock::acquire(dir.path(), CacheLockMode::shared));

  std::latch started(1);
  std::expected<std::uint64_t, krev_core::ErrorReport> swept = 0u;
  std::thread sweep([&] {
    started.count_down();
    swept = collect_orphaned_objects(dir.path());
  });
  // The sweep may be waiting for the lock or only about to ask for it. Either way it cannot read
  // the builds until the metadata below is saved; without the lock it could see the object before
  // any build named it.
  started.wait();
  // The dump records its object and lets go of the lock only then.
  save_metadata(dir.path() / "1.0.0_1", {"1.0.0", 1, true, {{"a", content_hash("stored by a dump")}}, {}});
  writer.reset();
  sweep.join();
  EXPECT_EQ(swept, 0u);
  EXPECT_TRUE(CasStore::contains(dir.path() / "common", content_hash("stored by a dump")));
}

TEST(CacheFolder, BuildNumbersOfFolderNames) {
  // The number is what follows the last underscore, so "a_b_7" gives 7. One leading plus is
  // accepted, but a minus, a space or a trailing letter is not. 4294967295 is the largest 32-bit
  // value; one more gives no number instead of wrapping to 0. A name that is not valid UTF-8 gives
  // none either.
  const std::pair<std::string, std::optional<std::uint32_t>> cases[] = {
      {"14.1.0_200", 200u},           {"a_b_7", 7u},           {"x_+12", 12u},         {"x_4294967295", 4294967295u},
      {"x_4294967296", std::nullopt}, {"x_", std::nullopt},    {"x_+", std::nullopt},  {"x_1a", std::nullopt},
      {"x_-1", std::nullopt},         {"notes", std::nullopt}, {"x_ 1", std::nullopt}, {"\xff_1", std::nullopt},
  };
  for (const auto& [name, number] : cases) EXPECT_EQ(build_number_of_folder(name), number) << name;
}

TEST(CacheFolder, OnlyARegularMetadataFileMarksADumpedBuild) {
  krev_core::TempDir root;
  write_file(root.path() / "12.3.0_7000001" / "metadata.toml", "version = 1\n");
  fs::create_directories(root.path() / "1.0.0_1" / "metadata.toml");
  fs::create_directories(root.path() / "1.0.0_2");
  fs::create_directories(root.path() / "1.0.0_3");
  fs::create_symlink(root.path() / "nowhere", root.path() / "1.0.0_3" / "metadata.toml");
  fs::create_directories(root.path() / "1.0.0_4");
  fs::create_symlink(root.path() / "12.3.0_7000001" / "metadata.toml", root.path() / "1.0.0_4" / "metadata.toml");

  // The version has to be a single plain folder name. The "../" case spells a path to the real
  // 12.3.0_7000001 folder and is still refused, and so is a version whose seventh character is a
  // null.
  const std::tuple<std::string, std::uint32_t, bool> cases[] = {
      {"12.3.0", 7000001, true},
      {"1.0.0", 1, false},  // a folder named metadata.toml
      {"1.0.0", 2, false},  // nothing in it
      {"1.0.0", 3, false},  // a dangling link
      {"1.0.0", 4, true},   // a link to a regular file
      {"1.0.0", 5, false},
      {"../" + root.path().filename().string() + "/12.3.0", 7000001, false},
      {std::string("12.3.0\0", 7), 7000001, false},
  };
  for (const auto& [version, build, dumped] : cases)
    EXPECT_EQ(is_dumped_build_dir(root.path(), version, build), dumped) << version << "_" << build;
  // A cache folder that does not exist gives false.
  EXPECT_FALSE(is_dumped_build_dir(root.path() / "missing", "12.3.0", 7000001));
}

// Sizes of the regular files below `folder` as find(1) reports them, links not followed.
std::uint64_t find_total(const fs::path& folder) {
  std::uint64_t total = 0;
  std::istringstream sizes(run("find '" + folder.string() + "' -type f -printf '%s\\n'"));
  for (std::uint64_t size = 0; sizes >> size;) total += size;
  return total;
}

TEST(CacheFolder, StatsCountFilesOnceAndSkipLinks) {
  krev_core::TempDir cache;
  krev_core::TempDir outside;
  write_file(cache.path() / "a_12345" / "metadata.toml", std::string(10, 'x'));
  write_file(cache.path() / "a_12345" / "vfs" / "data.bin", std::string(4000, 'x'));
  write_file(cache.path() / "b_12400" / "metadata.toml", std::string(20, 'x'));
  write_file(cache.path() / "notes" / "readme.txt", std::string(7, 'x'));  // no metadata: not a build
  fs::create_directories(cache.path() / "c_1" / "metadata.toml");          // not a file: not a build
  write_file(outside.path() / "big.bin", std::string(100000, 'x'));
  write_file(outside.path() / "metadata.toml", "x");
  fs::create_directory_symlink(outside.path(), cache.path() / "b_12400" / "linked");
  fs::create_symlink(outside.path() / "big.bin", cache.path() / "big_link.bin");

  const CacheStats stats = game_data_cache_stats(cache.path());
  // a_12345 and b_12400 are the builds; the other two folders lack a regular metadata file.
  EXPECT_EQ(stats.builds, 2u);
  EXPECT_EQ(stats.total_bytes, find_total(cache.path()));
  // 10 + 4000 + 20 + 7 = 4037. The readme counts towards the bytes though its folder is no build,
  // while the 100000 bytes behind the links do not.
  EXPECT_EQ(stats.total_bytes, 4037u);
  EXPECT_EQ(game_data_cache_stats(cache.path() / "missing"), CacheStats{});
}

TEST(CacheFolder, DeleteOldBuildsKeepsTheNewestAndForgetsTheRest) {
  krev_core::TempDir cache;
  // notes_x has metadata but no build number, so it can neither be the newest nor be deleted.
  for (const char* name : {"14.0.0_100", "14.1.0_200", "13.9.0_50", "notes_x"})
    write_file(cache.path() / name / "metadata.toml", "version = 1\n");
  BuildsIndex index;
  index.upsert({"14.0.0", 100, "14.0.0_100", "t"});
  index.upsert({"14.1.0", 200, "14.1.0_200", "t"});
  index.upsert({"13.9.0", 50, "13.9.0_50", "t"});
  index.upsert({"12.0.0", 7, "12.0.0_7", "t"});  // not in the folder: not this call's to touch
  ASSERT_TRUE(index.save(cache.path() / "builds.toml"));

  // Newest means the highest build number: 200 stays, 100 and 50 go.
  EXPECT_EQ(delete_old_builds(cache.path()), 2u);
  EXPECT_TRUE(fs::exists(cache.path() / "14.1.0_200"));
  EXPECT_TRUE(fs::exists(cache.path() / "notes_x"));
  EXPECT_FALSE(fs::exists(cache.path() / "14.0.0_100"));
  EXPECT_FALSE(fs::exists(cache.path() / "13.9.0_50"));
  // Read back by Python's own TOML reader.
  EXPECT_EQ(run("python3 -c 'import tomllib,sys; print([b[\"dir\"] for b in "
                "tomllib.load(open(sys.argv[1],\"rb\"))[\"builds\"]])' '" +
                (cache.path() / "builds.toml").string() + "'"),
            "['12.0.0_7', '14.1.0_200']\n");
  const auto loaded = BuildsIndex::load(cache.path() / "builds.toml");
  // Build 100 was taken out of the index with its folder, so the lookup falls back to another
  // entry and says so through exact.
  const auto found = loaded.find(100, "14");
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->exact) << "a deleted build is no exact match";
  EXPECT_EQ(found->entry->dir, "14.1.0_200");
  EXPECT_EQ(delete_old_builds(cache.path()), 0u) << "one build left";
}

TEST(CacheFolder, DeleteOldBuildsNeverFollowsLinks) {
  krev_core::TempDir cache;
  krev_core::TempDir outside;
  write_file(outside.path() / "precious.txt", "x");
  write_file(outside.path() / "metadata.toml", "x");
  for (const char* name : {"a_12345", "b_12400", "c_9"}) write_file(cache.path() / name / "metadata.toml", "x");
  // A link inside an old build, and an old build that is itself a link.
  fs::create_directory_symlink(outside.path(), cache.path() / "a_12345" / "elsewhere");
  fs::create_directory_symlink(outside.path(), cache.path() / "linked_100");

  // The numbers are 12345, 12400, 9 and 100. 12400 is kept and the other three go, the linked one
  // included.
  EXPECT_EQ(delete_old_builds(cache.path()), 3u);
  EXPECT_TRUE(fs::exists(cache.path() / "b_12400"));
  // symlink_status looks at the link itself, so a leftover link would be noticed even if its
  // target were gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(cache.path() / "linked_100")));
  EXPECT_TRUE(fs::exists(outside.path() / "precious.txt")) << "a link's target is never touched";
  EXPECT_FALSE(fs::exists(cache.path() / "builds.toml")) << "no index is made where there was none";
}

}  // namespace
