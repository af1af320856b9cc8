#pragma once
// The game-files load behind "load-game-data": checks the game folder, loads its current build into a new
// game data session and reports the builds found.

#include "quillhaven/task/background_task_result.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace quillhaven::game_data {

struct GameFilesRequest {
  std::filesystem::path game_dir;
  std::string locale;
  bool auto_dump_game_data = false;
  std::string game_data_cache_dir;
  std::shared_ptr<const std::string> default_constants;  // the built-in battle constants document
};

// The built-in battle constants document (JSON) compiled into the program.
std::string_view default_battle_constants();

// DataLoaded for the folder, or the error report that stopped the load.
task::BackgroundTaskOutcome load_krev_files(const GameFilesRequest& request);

}  // namespace quillhaven::game_data
