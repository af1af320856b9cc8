/*
 * Checks where the application keeps its data and which configured folders count as absolute. The
 * environment is passed in as a lookup function, so no test reads or changes the real process
 * environment.
 */
#include "quillhaven_config/paths.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace quillhaven_config;

// The map is captured by value, so the lookup stays valid after the argument is gone. A variable
// set to an empty string is returned as such, distinct from a missing one.
qh_platform::EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Paths, DataFolderAndDatabase) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<fs::path> dir;
    fs::path db;
  } cases[] = {
      {{{"APPDATA", "/users/u/roaming"}},
       fs::path("/users/u/roaming/Quillhaven/data"),
       "/users/u/roaming/Quillhaven/data/quillhaven.db"},
      {{{"APPDATA", ""}}, fs::path("Quillhaven/data"), "Quillhaven/data/quillhaven.db"},
      {{{"HOME", "/home/u"}},
       fs::path("/home/u/.local/share/Quillhaven/data"),
       "/home/u/.local/share/Quillhaven/data/quillhaven.db"},
      {{}, std::nullopt, "./quillhaven.db"},
  };
  // An empty APPDATA still counts as set and gives a relative folder. With no variables there is
  // no data folder, but the database path falls back to the working directory.
  for (const auto& c : cases) {
    EXPECT_EQ(app_data_dir(env_of(c.env)), c.dir);
    EXPECT_EQ(database_path(env_of(c.env)), c.db);
  }
}

TEST(Paths, GameDataFolder) {
  EXPECT_EQ(default_game_data_dir(env_of({{"APPDATA", "/r"}})), fs::path("/r/Quillhaven/data/game_data"));
  EXPECT_EQ(default_game_data_dir(env_of({})), std::nullopt);
  EXPECT_EQ(resolve_game_data_dir("/opt/cache", env_of({})), fs::path("/opt/cache"));
  // A configured folder that isn't absolute is replaced by the default one, not joined to it;
  // without a default the result is empty.
  for (const char* relative : {"", "cache", "./cache"}) {
    EXPECT_EQ(resolve_game_data_dir(relative, env_of({{"APPDATA", "/r"}})), fs::path("/r/Quillhaven/data/game_data"));
    EXPECT_EQ(resolve_game_data_dir(relative, env_of({})), std::nullopt);
  }
}

// The style is an argument, so Windows rules can be tested on any platform. A drive needs a
// separator after its colon, since D:cache depends on that drive's current folder, and a server
// name needs a share after it.
TEST(Paths, WindowsAbsoluteRules) {
  struct Case {
    const char* text;
    bool absolute;
  } cases[] = {
      {"D:\\cache", true},
      {"D:/cache", true},
      {"\\\\server\\share", true},
      {"//server/share/x", true},
      {"\\\\?\\C:\\x", true},
      {"\\\\.\\pipe", true},
      {"D:cache", false},
      {"\\cache", false},
      {"cache", false},
      {".\\cache", false},
      {"", false},
      {"\\\\server", false},
      {"\\\\server\\", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_absolute_path(c.text, PathStyle::Windows), c.absolute) << c.text;
  EXPECT_TRUE(is_absolute_path("/x", PathStyle::Posix));
  EXPECT_FALSE(is_absolute_path("D:\\x", PathStyle::Posix));
}

}  // namespace
