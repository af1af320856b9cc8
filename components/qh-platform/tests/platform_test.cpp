#include "qh_platform/data_folder.hpp"
#include "qh_platform/fake_notifier.hpp"
#include "qh_platform/notify.hpp"
#include "qh_platform/registry.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace {

using namespace qh_platform;
namespace fs = std::filesystem;

EnvLookup env_of(std::map<std::string, std::string> vars) {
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
  EXPECT_EQ(user_data_root(env_of({{"APPDATA", ""}, {"HOME", "/h"}})), fs::path(""));
  EXPECT_EQ(user_data_root(env_of({{"XDG_DATA_HOME", ""}, {"HOME", "/h"}})), fs::path("/h/.local/share"));
  EXPECT_EQ(user_data_root(env_of({})), std::nullopt);
}

TEST(DataFolder, CreatesOwnerOnlyFolders) {
  auto base = fs::temp_directory_path() / ("qh-private-" + std::to_string(::getpid()));
  fs::remove_all(base);
  auto dir = base / "Quillhaven" / "data";
  ASSERT_TRUE(create_private_dir(dir));
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(create_private_dir(dir));  // already there
  fs::remove_all(base);
}

TEST(Notify, GoesThroughTheInstalledNotifier) {
  auto fake = std::make_unique<FakeNotifier>();
  auto notices = fake->notices;
  auto previous = set_user_notifier(std::move(fake));
  notify_user("quillhaven: argument error", "unexpected argument '--bogus'");
  set_user_notifier(std::move(previous));
  ASSERT_EQ(notices->size(), 1u);
  EXPECT_EQ((*notices)[0].title, "quillhaven: argument error");
  EXPECT_EQ((*notices)[0].message, "unexpected argument '--bogus'");
}

TEST(Registry, HostSaysNotAvailableAndFakeAnswers) {
  auto host = make_host_registry();
  auto none = host->read_string(RegistryHive::CurrentUser, "Software", "x");
  ASSERT_FALSE(none);
  EXPECT_EQ(to_string(none.error()), "not available on this platform");

  FakeRegistry reg;
  const std::string cls = "SYSTEM\\Class\\{gpu}";
  reg.set(RegistryHive::LocalMachine, cls + "\\0000", "DriverDesc", std::string("Test GPU"));
  reg.set(RegistryHive::LocalMachine, cls + "\\0000", "HardwareInformation.qwMemorySize", std::uint64_t{1} << 33);
  reg.set(RegistryHive::LocalMachine, cls + "\\0001", "DriverDesc", std::string("Other GPU"));
  EXPECT_EQ(reg.subkeys(RegistryHive::LocalMachine, cls), (std::vector<std::string>{"0000", "0001"}));
  EXPECT_EQ(reg.read_string(RegistryHive::LocalMachine, cls + "\\0000", "DriverDesc"), "Test GPU");
  EXPECT_EQ(reg.read_number(RegistryHive::LocalMachine, cls + "\\0000", "HardwareInformation.qwMemorySize"),
            std::uint64_t{1} << 33);
  EXPECT_EQ(reg.read_number(RegistryHive::LocalMachine, cls + "\\0000", "DriverDesc").error(),
            RegistryError::WrongType);
  EXPECT_EQ(reg.read_string(RegistryHive::CurrentUser, cls, "x").error(), RegistryError::NotFound);
}

}  // namespace

#include "qh_platform/file_watcher.hpp"

#include <algorithm>
#include <fstream>

namespace {

TEST(FileWatcher, ReportsNewAndRemovedFiles) {
  auto dir = fs::temp_directory_path() / ("qh-watch-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto watcher = watch_folder(dir);
  ASSERT_TRUE(watcher) << watcher.error();

  std::ofstream(dir / "a.krevreplay") << "x";
  fs::rename(dir / "a.krevreplay", dir / "b.krevreplay");
  fs::remove(dir / "b.krevreplay");

  std::vector<FileChange> seen;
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
  fs::remove_all(dir);
}

TEST(FileWatcher, MissingFolderIsAnError) {
  auto watcher = watch_folder("/nonexistent/qh-folder");
  ASSERT_FALSE(watcher);
  EXPECT_NE(watcher.error().find("/nonexistent/qh-folder"), std::string::npos);
}

}  // namespace
