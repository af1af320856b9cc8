/*
 * Tests the platform library through its public functions, mostly with fakes and fixed text, and
 * against the running process where the real answer can be checked. The folder, watcher and
 * processor tests use the real system: temporary folders, file changes, the affinity and the
 * thread clock. Tests that replace something shared, such as the notifier or the affinity, put it
 * back so that later ones start from the same state.
 */
#include "qh_platform/data_folder.hpp"
#include "qh_platform/fake_notifier.hpp"
#include "qh_platform/notify.hpp"
#include "qh_platform/process.hpp"
#include "qh_platform/processors.hpp"
#include "qh_platform/registry.hpp"
#include "qh_platform/utf16.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_run/affinity.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <thread>

namespace {

using namespace qh_platform;
namespace fs = std::filesystem;

EnvLookup env_of(std::map<std::string, std::string> vars) {
  // The map is captured by value because the returned lookup outlives the parameter.
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(DataFolder, PrefersAppdataThenXdgThenHome) {
  EXPECT_EQ(user_data_root(env_of({{"APPDATA", "/a"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}})), fs::path("/a"));
  EXPECT_EQ(user_data_root(env_of({{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}})), fs::path("/x"));
  EXPECT_EQ(user_data_root(env_of({{"HOME", "/h"}})), fs::path("/h/.local/share"));
  // An empty APPDATA still counts as set and gives an empty path, whereas an empty XDG_DATA_HOME,
  // below, falls through to HOME.
  EXPECT_EQ(user_data_root(env_of({{"APPDATA", ""}, {"HOME", "/h"}})), fs::path(""));
  EXPECT_EQ(user_data_root(env_of({{"XDG_DATA_HOME", ""}, {"HOME", "/h"}})), fs::path("/h/.local/share"));
  EXPECT_EQ(user_data_root(env_of({})), std::nullopt);
}

TEST(DataFolder, CreatesOwnerOnlyFolders) {
  krev_core::TempDir base;
  ASSERT_FALSE(base.path().empty());
  // Neither of the two levels exists yet, so the parent has to be created as well.
  auto dir = base.path() / "Quillhaven" / "data";
  ASSERT_TRUE(create_private_dir(dir));
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  // The mask leaves only the permission bits, as st_mode also carries the file type.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(create_private_dir(dir));  // already there
}

TEST(Notify, GoesThroughTheInstalledNotifier) {
  auto fake = std::make_unique<FakeNotifier>();
  // Fetched before the move below empties `fake`; the notices are read through it afterwards.
  auto notices = fake->notices;
  auto previous = set_user_notifier(std::move(fake));
  notify_user("quillhaven: argument error", "unexpected argument '--bogus'", NoticeKind::Error);
  // The earlier notifier returns before the assertions, so a failing one cannot leave the fake
  // installed.
  set_user_notifier(std::move(previous));
  ASSERT_EQ(notices->size(), 1u);
  EXPECT_EQ((*notices)[0].title, "quillhaven: argument error");
  EXPECT_EQ((*notices)[0].message, "unexpected argument '--bogus'");
  EXPECT_EQ((*notices)[0].kind, NoticeKind::Error);
}

TEST(Registry, HostIsNotAvailableAndFakeKeepsTypesAndFailures) {
  auto host = make_host_registry();
  EXPECT_EQ(host->open_key(RegistryHive::CurrentUser, "Software").error(), kErrorCallNotImplemented);

  FakeRegistry reg;
  const std::string cls = "SYSTEM\\Class\\{gpu}";
  // The class key is never added by itself; it comes into being as the parent of 0000, and the
  // listing below relies on that.
  reg.set_strings(RegistryHive::LocalMachine, cls + "\\0000", "DriverDesc", kRegSz, {"GPU é"});
  // The value 2^33 does not fit in 32 bits.
  reg.set_qword(RegistryHive::LocalMachine, cls + "\\0000", "Mem", std::uint64_t{1} << 33);
  reg.add_key(RegistryHive::LocalMachine, cls + "\\0001");
  EXPECT_EQ(reg.enum_subkeys(RegistryHive::LocalMachine, cls), (std::vector<std::string>{"0000", "0001"}));
  auto desc = reg.query_value(RegistryHive::LocalMachine, cls + "\\0000", "DriverDesc");
  ASSERT_TRUE(desc);
  EXPECT_EQ(desc->type, kRegSz);
  // "GPU é" and a terminating NUL as UTF-16LE.
  EXPECT_EQ(desc->data, (std::vector<std::uint8_t>{'G', 0, 'P', 0, 'U', 0, ' ', 0, 0xE9, 0, 0, 0}));
  EXPECT_EQ(reg.query_value(RegistryHive::LocalMachine, cls + "\\0000", "Mem")->data.size(), 8u);
  // The same path under another hive is a different key.
  EXPECT_EQ(reg.open_key(RegistryHive::CurrentUser, cls).error(), kErrorFileNotFound);

  // The listing failure is tested before the open failure is planned, since enum_subkeys opens the
  // key first and would then report 6 instead of 5.
  reg.fail_enum(RegistryHive::LocalMachine, cls, 5);
  EXPECT_EQ(reg.enum_subkeys(RegistryHive::LocalMachine, cls).error(), 5u);
  reg.fail_open(RegistryHive::LocalMachine, cls, 6);
  EXPECT_EQ(reg.open_key(RegistryHive::LocalMachine, cls).error(), 6u);

  reg.set_env("SystemRoot", "C:\\Windows");
  // Nope is unknown and stays as written. Its closing sign then pairs with the last one around "
  // 50", which is unknown too, so that text also survives.
  EXPECT_EQ(reg.expand_environment_strings("%SystemRoot%\\x %Nope% 50%"), "C:\\Windows\\x %Nope% 50%");
}

TEST(Utf16, RoundTripsAndReplacesBrokenInput) {
  // Covers one, two and four byte sequences; the last one needs a surrogate pair in UTF-16.
  EXPECT_EQ(utf16_to_utf8(utf8_to_utf16("a\xC3\xA9\xF0\x9F\x9A\xA2")), "a\xC3\xA9\xF0\x9F\x9A\xA2");
  // The unpaired half becomes U+FFFD, and the letter after it must not be swallowed. The literal
  // is split because b would otherwise be read as another digit of the hex escape.
  EXPECT_EQ(utf16_to_utf8(std::u16string{u'a', char16_t(0xD800), u'b'}),
            "a\xEF\xBF\xBD"
            "b");
  // The cut-off sequence E2 82 gives one replacement character, not one for each byte.
  EXPECT_EQ(utf8_to_utf16("\xFF"
                          "a\xE2\x82"),
            (std::u16string{char16_t(0xFFFD), u'a', char16_t(0xFFFD)}));
}

TEST(Modules, MapsTextGivesEachFileOnceInOrder) {
  // Holds a file mapped twice, an anonymous mapping, a deleted file with a space in its name, and
  // a bracketed pseudo-entry.
  const std::string maps =
      "55d0-55d1 r--p 00000000 08:01 1 /opt/q/quillhaven\n"
      "55d1-55d2 r-xp 00001000 08:01 1 /opt/q/quillhaven\n"
      "7f00-7f01 rw-p 00000000 00:00 0 \n"
      "7f01-7f02 r-xp 00000000 08:01 2 /usr/lib/x86_64-linux-gnu/libc.so.6\n"
      "7f02-7f03 r-xp 00000000 08:01 3 /home/u/my lib.so (deleted)\n"
      "7ffd-7ffe r-xp 00000000 00:00 0 [vdso]\n";
  EXPECT_EQ(mapped_files(maps), (std::vector<std::string>{"/opt/q/quillhaven", "/usr/lib/x86_64-linux-gnu/libc.so.6",
                                                          "/home/u/my lib.so"}));
  auto host = make_host_module_source();
  auto loaded = host->loaded_modules();
  ASSERT_TRUE(loaded);
  // The kernel lists mappings by ascending address, so this expects the executable to lie below
  // its libraries.
  EXPECT_EQ(current_executable_path().value(), fs::path(loaded->front()));
}

}  // namespace

#include "qh_platform/file_watcher.hpp"

#include <algorithm>
#include <fstream>

namespace {

TEST(FileWatcher, ReportsNewAndRemovedFiles) {
  krev_core::TempDir temp;
  const auto& dir = temp.path();
  ASSERT_FALSE(dir.empty());
  // Watching starts before the files are touched, so that the changes are there to be collected
  // afterwards.
  auto watcher = watch_folder(dir);
  ASSERT_TRUE(watcher) << watcher.error();

  // The temporary stream closes at the end of the statement, before the rename.
  std::ofstream(dir / "a.krevreplay") << "x";
  fs::rename(dir / "a.krevreplay", dir / "b.krevreplay");
  fs::remove(dir / "b.krevreplay");

  std::vector<FileChange> seen;
  // The four changes may arrive in several batches. Twenty waits of 50 ms limit the wait to about
  // a second if some never come.
  for (int i = 0; i < 20 && seen.size() < 4; ++i) {
    auto batch = (*watcher)->wait_for_changes(std::chrono::milliseconds(50));
    ASSERT_TRUE(batch) << batch.error();
    seen.insert(seen.end(), batch->begin(), batch->end());
  }
  auto has = [&](FileChange::Kind kind, const char* name) {
    return std::find(seen.begin(), seen.end(), FileChange{kind, dir / name}) != seen.end();
  };
  EXPECT_TRUE(has(FileChange::Kind::Created, "a.krevreplay"));
  EXPECT_TRUE(has(FileChange::Kind::MovedOut, "a.krevreplay"));
  EXPECT_TRUE(has(FileChange::Kind::MovedIn, "b.krevreplay"));
  EXPECT_TRUE(has(FileChange::Kind::Removed, "b.krevreplay"));
}

TEST(FileWatcher, MissingFolderIsAnError) {
  auto watcher = watch_folder("/nonexistent/qh-folder");
  ASSERT_FALSE(watcher);
  // The message must name the folder, so that the user can tell which one failed.
  EXPECT_NE(watcher.error().find("/nonexistent/qh-folder"), std::string::npos);
}

// The count follows the affinity the process runs under, not the machine's processors: a process held to
// fewer processors (taskset, a container) sees only those.
TEST(Processors, CountsTheProcessorsTheAffinityAllows) {
  const std::vector<int> allowed = qh_test::allowed_processors();
  ASSERT_FALSE(allowed.empty());
  EXPECT_EQ(usable_processors(), allowed.size());
  for (const std::size_t wanted : {std::size_t{1}, std::size_t{2}}) {
    // A machine that allows just one processor cannot be narrowed to two.
    if (wanted > allowed.size()) continue;
    SCOPED_TRACE(wanted);
    // Lives for one pass of the loop, so the full affinity is back before the next width is tried.
    const qh_test::NarrowedAffinity narrowed(wanted);
    ASSERT_TRUE(narrowed.held());
    EXPECT_EQ(usable_processors(), wanted);
  }
  EXPECT_EQ(usable_processors(), allowed.size()) << "the affinity is put back";
}

// The process's processor time grows with work done on any of its threads.
TEST(Processors, ProcessorTimeCountsEveryThread) {
  const double before = process_processor_seconds();
  std::thread worker([] {
    timespec start{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    timespec now = start;
    volatile std::uint64_t sink = 0;
    // Runs until this thread has used 100 ms of processor time. Elapsed time would not do, since a
    // busy machine could give the thread far less.
    while ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) < 100000000L) {
      // The volatile sink keeps the compiler from removing this work.
      for (int i = 0; i < 10000; ++i) sink = sink + static_cast<std::uint64_t>(i);
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    }
  });
  // All of the worker's time has been spent before the second reading is taken.
  worker.join();
  // The bound is a little under the 0.1 s spent, leaving room for differences between the two
  // clocks.
  EXPECT_GE(process_processor_seconds() - before, 0.09);
}

}  // namespace
