#include "quillhaven/ui/settings/tab/cache_folder.hpp"

#include "krev_core/temp_dir.hpp"
#include "quillhaven/app/frame_windows/process_launcher.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace quillhaven::settings_tab {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, std::size_t bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << std::string(bytes, 'x');
}

// The sizes of the regular files below `folder` as find(1) reports them, links not followed.
std::uint64_t find_total(const fs::path& folder) {
  const std::string command = "find '" + folder.string() + "' -type f -printf '%s\\n'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::uint64_t total = 0;
  unsigned long long size = 0;
  while (pipe && std::fscanf(pipe.get(), "%llu", &size) == 1) total += size;
  return total;
}

TEST(CacheSize, TextInUnitsOf1024) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},           {512, "512 B"},          {1023, "1023 B"},         {1024, "1 KiB"},
      {1536, "1.50 KiB"},   {2048, "2 KiB"},         {1048575, "1024.00 KiB"}, {1048576, "1 MiB"},
      {5ULL << 30, "5 GiB"},  {~0ULL, "16 EiB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(format_cache_size(bytes), text) << bytes;
}

TEST(CacheFolder, UsageCountsFilesOnceAndSkipsLinks) {
  krev_core::TempDir cache;
  krev_core::TempDir outside;
  write_file(cache.path() / "a_12345" / "metadata.toml", 10);
  write_file(cache.path() / "a_12345" / "vfs" / "data.bin", 4000);
  write_file(cache.path() / "b_12400" / "metadata.toml", 20);
  write_file(cache.path() / "notes" / "readme.txt", 7);  // no metadata: not a build
  write_file(outside.path() / "big.bin", 100000);
  write_file(outside.path() / "metadata.toml", 1);
  fs::create_directory_symlink(outside.path(), cache.path() / "b_12400" / "linked");
  fs::create_symlink(outside.path() / "big.bin", cache.path() / "big_link.bin");

  const CacheUsage usage = game_data_cache_usage(cache.path());
  EXPECT_EQ(usage.builds, 2U);
  EXPECT_EQ(usage.total_bytes, find_total(cache.path()));
  EXPECT_EQ(usage.total_bytes, 4037U);
  EXPECT_EQ(game_data_cache_usage(cache.path() / "missing"), CacheUsage{});
}

TEST(CacheFolder, DeleteOldKeepsTheHighestBuildAndNeverFollowsLinks) {
  krev_core::TempDir cache;
  krev_core::TempDir outside;
  write_file(outside.path() / "precious.txt", 5);
  for (const char* name : {"a_12345", "b_12400", "c_9", "nounderscore"}) {
    write_file(cache.path() / name / "metadata.toml", 1);
  }
  // A link inside an old build, and an old build that is itself a link.
  fs::create_directory_symlink(outside.path(), cache.path() / "a_12345" / "elsewhere");
  fs::create_directory_symlink(outside.path(), cache.path() / "linked_100");
  write_file(outside.path() / "metadata.toml", 1);

  EXPECT_EQ(delete_old_builds(cache.path()), 3U);
  EXPECT_TRUE(fs::exists(cache.path() / "b_12400"));
  EXPECT_TRUE(fs::exists(cache.path() / "nounderscore")) << "a name without a build number is left alone";
  EXPECT_FALSE(fs::exists(cache.path() / "a_12345"));
  EXPECT_FALSE(fs::exists(cache.path() / "c_9"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(cache.path() / "linked_100")));
  EXPECT_TRUE(fs::exists(outside.path() / "precious.txt")) << "a link's target is never touched";
  EXPECT_EQ(delete_old_builds(cache.path()), 0U) << "one build left";
}

TEST(CacheFolder, TypedDefaultFolderIsStoredEmpty) {
  const fs::path fallback = "/home/me/.local/share/Quillhaven/data/game_data";
  EXPECT_EQ(cache_dir_to_store(fallback.native(), fallback), "");
  EXPECT_EQ(cache_dir_to_store(fallback.native() + "/", fallback), fallback.native() + "/");
  EXPECT_EQ(cache_dir_to_store("/srv/cache", fallback), "/srv/cache");
  EXPECT_EQ(cache_dir_to_store("", std::nullopt), "");
}

TEST(ProxyField, TrimmedAndAbsentWhenBlank) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"", std::nullopt},
      {"   \t", std::nullopt},
      {" proxy:8080", "proxy:8080"},
      {"http://user:pass@proxy:3128 \n", "http://user:pass@proxy:3128"},
  };
  for (const auto& [typed, stored] : cases) EXPECT_EQ(proxy_to_store(typed), stored) << typed;
}

struct RecordingLauncher final : frame_windows::ProcessLauncher {
  std::expected<void, std::string> launch(const fs::path& started, std::span<const std::string> args,
                                          std::span<const std::string> env) override {
    program = started;
    arguments.assign(args.begin(), args.end());
    environment.assign(env.begin(), env.end());
    return {};
  }
  fs::path program;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
};

TEST(OpenInExplorer, TheFolderIsOneArgumentWithoutTheGpuLoaderVariables) {
  krev_core::TempDir dir;
  const fs::path opener = dir.path() / "opener";
  write_file(opener, 1);
  ::setenv("VK_ICD_FILENAMES", "/x.json", 1);
  const std::string typed[] = {"/tmp/my videos; rm -rf ~", "-rf", "dossier \"quoted\" $(id)"};
  for (const std::string& folder : typed) {
    RecordingLauncher launcher;
    ASSERT_TRUE(open_in_explorer(folder, launcher, {dir.path() / "absent", opener}));
    EXPECT_EQ(launcher.program, opener);
    ASSERT_EQ(launcher.arguments.size(), 1U);
    EXPECT_EQ(launcher.arguments[0], fs::absolute(folder).string());
    EXPECT_EQ(launcher.arguments[0].front(), '/') << "never read as an option";
    for (const auto& entry : launcher.environment) EXPECT_FALSE(entry.starts_with("VK_ICD_FILENAMES=")) << entry;
  }
  ::unsetenv("VK_ICD_FILENAMES");
  RecordingLauncher unused;
  EXPECT_FALSE(open_in_explorer("/tmp", unused, {dir.path() / "absent"}));
}

}  // namespace
}  // namespace quillhaven::settings_tab
