#include "quillhaven/ui/settings/tab/cache_folder.hpp"

#include "krev_core/temp_dir.hpp"
#include "quillhaven/app/frame_windows/process_launcher.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <string>

namespace quillhaven::ui::settings::tab {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, std::size_t bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << std::string(bytes, 'x');
}

TEST(CacheSize, TextInUnitsOf1024) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},      {512, "512 B"},           {1023, "1023 B"},   {1024, "1 KiB"},       {1536, "1.50 KiB"},
      {2048, "2 KiB"}, {1048575, "1024.00 KiB"}, {1048576, "1 MiB"}, {5ULL << 30, "5 GiB"}, {~0ULL, "16 EiB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(format_cache_size(bytes), text) << bytes;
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

struct RecordingLauncher final : app::frame_windows::ProcessLauncher {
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
  for (const char* name :
       {"VK_ICD_FILENAMES", "VK_DRIVER_FILES", "VK_LOADER_DRIVERS_SELECT", "VK_LOADER_LAYERS_DISABLE"}) {
    ::setenv(name, "/x.json", 1);
  }
  ::setenv("VK_LAYER_PATH", "/kept", 1);
  ::setenv("QH_EXPLORER_PASS", "a=b c", 1);
  const std::string typed[] = {"/tmp/my videos; rm -rf ~", "-rf", "dossier \"quoted\" $(id)"};
  for (const std::string& folder : typed) {
    RecordingLauncher launcher;
    ASSERT_TRUE(open_in_explorer(folder, launcher, {dir.path() / "absent", opener}));
    EXPECT_EQ(launcher.program, opener);
    ASSERT_EQ(launcher.arguments.size(), 1U);
    EXPECT_EQ(launcher.arguments[0], fs::absolute(folder).string());
    EXPECT_EQ(launcher.arguments[0].front(), '/') << "never read as an option";
    for (const auto& entry : launcher.environment) {
      EXPECT_FALSE(entry.starts_with("VK_ICD_FILENAMES=") || entry.starts_with("VK_DRIVER_FILES=") ||
                   entry.starts_with("VK_LOADER_DRIVERS_SELECT=") || entry.starts_with("VK_LOADER_LAYERS_DISABLE="))
          << entry;
    }
    // Everything else reaches the file manager as it stands, other Vulkan variables too.
    EXPECT_EQ(std::ranges::count(launcher.environment, std::string("QH_EXPLORER_PASS=a=b c")), 1);
    EXPECT_EQ(std::ranges::count(launcher.environment, std::string("VK_LAYER_PATH=/kept")), 1);
  }
  for (const char* name : {"VK_ICD_FILENAMES", "VK_DRIVER_FILES", "VK_LOADER_DRIVERS_SELECT",
                           "VK_LOADER_LAYERS_DISABLE", "VK_LAYER_PATH", "QH_EXPLORER_PASS"}) {
    ::unsetenv(name);
  }
  RecordingLauncher unused;
  EXPECT_FALSE(open_in_explorer("/tmp", unused, {dir.path() / "absent"}));
}

}  // namespace
}  // namespace quillhaven::ui::settings::tab
