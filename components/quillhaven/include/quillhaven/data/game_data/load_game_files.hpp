#pragma once
// The game-files load behind "load-game-data": checks the game folder, chooses the build and the replay
// folder, loads that build into a new game data session, reads every replay header, and may start a
// background dump of the build into the game-data store.

#include "krev_core/error_report.hpp"
#include "krev_core/game_version.hpp"
#include "krev_data_mgr/dump/cache_lock.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/state/task/background_task_result.hpp"
#include "quillhaven_viewmodel/listing_row/header_summary.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::data::game_data {

// The replay headers of the load's replay folder, by file path.
struct ReplayList {
  std::map<std::filesystem::path, std::shared_ptr<const quillhaven_viewmodel::listing_row::ReplayHeaderSummary>>
      replays;
};

}  // namespace quillhaven::data::game_data

namespace quillhaven::data::game_data {

// What the "auto-dump-game-data" thread is handed.
struct AutoDumpJob {
  std::filesystem::path game_dir;
  std::string version_text;  // "major.minor.patch"
  std::filesystem::path store_dir;
  std::uint32_t build = 0;
};

// The services of the game-data store and the replay listing that the load reaches. An empty one is a part
// of the program that is not there yet: its step is skipped.
struct GameFilesServices {
  // The replay files of a folder, newest first; none when the folder is missing or holds none.
  std::function<std::optional<std::vector<std::filesystem::path>>(const std::filesystem::path&)> list_replay_files;
  // Dumps one build into the store; an existing output folder ends the dump without error.
  std::function<std::expected<void, krev_core::ErrorReport>(const AutoDumpJob&)> dump_build;
  // The cached versioned constants document (JSON text) of a build, or none.
  std::function<std::optional<std::string>(std::uint32_t build)> load_versioned_constants;
  // A dump starts once the start-up cache maintenance has finished, so its sweep never meets the dump.
  const krev_data_mgr::MaintenanceGate* maintenance = &krev_data_mgr::maintenance_finished();
};

struct GameFilesRequest {
  GameFilesRequest() = default;
  GameFilesRequest(std::filesystem::path dir, std::string locale_code, bool auto_dump, std::string cache_dir,
                   std::shared_ptr<const std::string> constants)
      : game_dir(std::move(dir)),
        locale(std::move(locale_code)),
        auto_dump_game_data(auto_dump),
        game_data_cache_dir(std::move(cache_dir)),
        default_constants(std::move(constants)) {}

  std::filesystem::path game_dir;
  std::string locale;
  bool auto_dump_game_data = false;
  std::string game_data_cache_dir;
  std::shared_ptr<const std::string> default_constants;  // the built-in battle constants document
  // Where the game-parameter caches lie; absent leaves them alone.
  std::optional<std::filesystem::path> game_params_cache_dir;
  GameFilesServices services;
  // Loads the chosen build; the session's default (from_live_install) when empty.
  game_data::GameDataRegistry::LiveLoader live_loader;
};

// The built-in battle constants document (JSON) compiled into the program.
std::string_view default_battle_constants();

// The version in the game's preferences.xml: the text of the first <last_server_version> element, trimmed,
// when it holds a comma. None when the file or the element is missing or the text has no comma.
std::optional<std::string> preferences_version_text(const std::filesystem::path& game_dir);
// The same over the file's bytes.
std::optional<std::string> preferences_version_from_bytes(std::string_view bytes);

// DataLoaded for the folder, or the error report that stopped the load. May start "auto-dump-game-data".
state::task::BackgroundTaskOutcome load_krev_files(const GameFilesRequest& request);

// The body of "auto-dump-game-data": dumps the build, then stores its cached constants as constants.json in
// the dump's folder. Reports only through the log.
void auto_dump_game_data_thread(const AutoDumpJob& job, const GameFilesServices& services);

}  // namespace quillhaven::data::game_data
