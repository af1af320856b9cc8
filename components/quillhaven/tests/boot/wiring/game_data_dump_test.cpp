// With "auto dump game data" on, a start on the sample installation dumps its build into the game-data cache,
// and the next start writes nothing new.

#include "../../support/sample_app.hpp"

#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/cas.hpp"
#include "krev_data_mgr/constants/repo.hpp"
#include "krev_data_mgr/dump/cache_lock.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

// Every entry below `root` with its size and modification time.
std::map<std::string, std::pair<std::uintmax_t, std::int64_t>> snapshot(const fs::path& root) {
  std::map<std::string, std::pair<std::uintmax_t, std::int64_t>> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    const std::int64_t mtime = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    out[fs::relative(entry.path(), root).generic_string()] = {entry.is_regular_file() ? entry.file_size() : 0, mtime};
  }
  return out;
}

class AutoDumpOnStart : public qh_test::SampleApp {
 protected:
  void SetUp() override {
    // This app runs no start-up tasks, so no cache maintenance is there to wait for.
    krev_data_mgr::maintenance_finished().open();
    // The constants come from the generator's constants repository, served on this machine.
    previous_client = krev_data_mgr::constants::RestApiClients::current();
    krev_data_mgr::constants::RestApiClients::install(krev_data_mgr::constants::make_http_rest_client(
        {"http://127.0.0.1:" + std::to_string(constants_server.port()), "krev-data"}));
    qh_test::SampleApp::SetUp();
  }
  void TearDown() override {
    qh_test::SampleApp::TearDown();
    krev_data_mgr::constants::RestApiClients::install(previous_client);
  }
  void adjust_settings(quillhaven_config::settings::AppSettings& settings) override {
    // The game names its version in preferences.xml; the sample installation's is 14.3.0, build 8123456.
    std::ofstream(install.path() / "preferences.xml")
        << "<root><last_server_version>14,3,0,8123456</last_server_version></root>\n";
    settings.auto_dump_game_data = true;
    settings.game_data_cache_dir = cache.path().string();
  }

  bool dump_finished() {
    return frames_until([&] {
      return !krev_data_mgr::BuildsIndex::load(cache.path() / "builds.toml").builds.empty() &&
             !qh_test::thread_running("auto-dump-game");
    });
  }

  krev_core::TempDir cache{"qh-dump-cache"};
  qh_test::PythonServer constants_server{
      qh_test_paths::source_dir() / "tools" / "test-support" / "github_server.py",
      {"--root", (qh_test_paths::sample_dir() / "repos" / "constants").string(), "--owner", "krev-data"}};
  krev_data_mgr::constants::RestApiClientHandle previous_client;
  qh_test::LogCapture log{{"quillhaven::task::replays", "krev_data_mgr::dump"}};
};

TEST_F(AutoDumpOnStart, DumpsTheInstalledBuildOnceAndTheNextStartWritesNothing) {
  ASSERT_TRUE(dump_finished()) << testing::PrintToString(log.messages());
  const auto index = krev_data_mgr::BuildsIndex::load(cache.path() / "builds.toml");
  ASSERT_EQ(index.builds.size(), 1U);
  const auto& entry = index.builds[0];
  EXPECT_EQ(entry.version, "14.3.0");
  EXPECT_EQ(entry.build, 8123456U);
  EXPECT_EQ(entry.dir, "14.3.0_8123456");
  const auto metadata = krev_data_mgr::BuildMetadata::load(cache.path() / entry.dir / "metadata.toml");
  ASSERT_TRUE(metadata.has_value());
  EXPECT_FALSE(metadata->files.empty());
  EXPECT_TRUE(metadata->files.contains("content/GameParams.data"));
  EXPECT_TRUE(metadata->files.contains("scripts/entities.xml"));
  for (const auto& [key, hash] : metadata->files) {
    EXPECT_TRUE(krev_data_mgr::CasStore::contains(cache.path() / "common", hash)) << key;
  }
  // Every recorded file is the generator's own plain copy of it, byte for byte, as Python's hashlib sees them;
  // every file of the dumped folders is recorded; and the files and catalogues have the hashes the generator's
  // data repository publishes for this build.
  const fs::path script = cache.path().parent_path() / (cache.path().filename().string() + "-check.py");
  std::ofstream(script) << R"(import hashlib, pathlib, sys, tomllib
meta = tomllib.loads(pathlib.Path(sys.argv[1]).read_text())
unpacked = pathlib.Path(sys.argv[2])
for key, h in meta["files"].items():
    plain = unpacked / key
    assert plain.is_file(), key
    assert hashlib.sha256(plain.read_bytes()).hexdigest()[:20] == h, key
folders = ["gui/fla/minimap", "gui/battle_hud", "gui/consumables", "gui/powerups/drops", "gui/fonts",
           "gui/data/constants", "gui/ships_silhouettes", "gui/ribbons", "gui/achievements", "gui/nation_flags",
           "gui/crew_commander/skills", "gui/modernization_icons", "gui/signal_flags", "scripts/entity_defs"]
wanted = {"content/GameParams.data", "scripts/entities.xml"}
for folder in folders:
    wanted |= {p.relative_to(unpacked).as_posix() for p in (unpacked / folder).rglob("*") if p.is_file()}
for parent, names in (("spaces", ["minimap.png", "minimap_water.png", "space.settings"]),
                      ("content/gameplay", ["space.settings"])):
    for sub in (unpacked / parent).iterdir() if (unpacked / parent).is_dir() else []:
        wanted |= {(sub / n).relative_to(unpacked).as_posix() for n in names if sub.is_dir() and (sub / n).is_file()}
assert set(meta["files"]) == wanted, sorted(set(meta["files"]) ^ wanted)
published = tomllib.loads(pathlib.Path(sys.argv[3]).read_text())
assert meta["files"] == published["files"], sorted(set(meta["files"].items()) ^ set(published["files"].items()))
for key, h in published["derived"].items():
    assert meta["derived"].get(key) == h, key
)";
  const std::string command =
      fmt::format("python3 '{}' '{}' '{}' '{}'", script.string(), (cache.path() / entry.dir / "metadata.toml").string(),
                  (qh_test_paths::sample_dir() / "unpacked").string(),
                  (qh_test_paths::sample_dir() / "repos" / "data" / entry.dir / "metadata.toml").string());
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  fs::remove(script);
  // constants.json is the repository's document of the build, member order kept, as Python's json reads both.
  const std::string same_json = fmt::format(
      "python3 -c \"import json,sys\n"
      "load=lambda p: json.load(open(p,encoding='utf-8'),object_pairs_hook=list)\n"
      "sys.exit(0 if load(sys.argv[1])==load(sys.argv[2]) else 1)\" '{}' '{}'",
      (cache.path() / entry.dir / "constants.json").string(),
      (qh_test_paths::sample_dir() / "repos" / "constants" / "data" / "versions" / "8123456.json").string());
  EXPECT_EQ(std::system(same_json.c_str()), 0) << same_json;
  for (const auto& event : log.events()) {
    EXPECT_EQ(event.message.find("Auto-dump failed"), std::string::npos) << event.message;
  }

  const auto before = snapshot(cache.path());
  services.reset();
  app.reset();
  log.clear();
  start_app();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(frames_until([&] { return !qh_test::thread_running("auto-dump-game"); }));
  EXPECT_EQ(snapshot(cache.path()), before);
}

}  // namespace
