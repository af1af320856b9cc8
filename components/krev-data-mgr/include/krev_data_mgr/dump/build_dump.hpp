#pragma once
// Copies what replays of the installed game build need into the game-data cache: the selected game files
// into the content store, the build folder's metadata.toml and constants.json, and its builds.toml entry.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "dovuzeruro/data/vfs.hpp"
#include "krev_core/error_report.hpp"
#include "krev_core/instant.hpp"
#include "krev_core/time_zone.hpp"
#include "krev_data_mgr/cas.hpp"
#include "krev_data_mgr/constants/source.hpp"
#include "krev_data_mgr/dump/cache_lock.hpp"
#include "krev_data_mgr/dump/derived.hpp"

namespace krev_data_mgr::dump {

// Game folders whose files are stored at any depth, in the order they are stored and warned about.
inline constexpr std::array<std::string_view, 14> DUMP_DIRECTORIES = {
    "gui/fla/minimap",  "gui/battle_hud",      "gui/consumables",           "gui/powerups/drops",
    "gui/fonts",        "gui/data/constants",  "gui/ships_silhouettes",     "gui/ribbons",
    "gui/achievements", "gui/nation_flags",    "gui/crew_commander/skills", "gui/modernization_icons",
    "gui/signal_flags", "scripts/entity_defs",
};
inline constexpr std::array<std::string_view, 2> REQUIRED_FILES = {"content/GameParams.data", "scripts/entities.xml"};
// Folders of DUMP_DIRECTORIES that must give at least one file.
inline constexpr std::array<std::string_view, 1> REQUIRED_DIRECTORIES = {"scripts/entity_defs"};
// Stored from every direct subfolder of spaces.
inline constexpr std::array<std::string_view, 3> MAP_FILE_NAMES = {"minimap.png", "minimap_water.png",
                                                                   "space.settings"};
// Stored from every direct subfolder of content/gameplay.
inline constexpr std::array<std::string_view, 1> GAMEPLAY_FILE_NAMES = {"space.settings"};

// Counts the files a dump handles.
class DumpProgress {
 public:
  virtual ~DumpProgress() = default;
  virtual void add_one() = 0;
  // The dump has handled every file; the display goes away.
  virtual void finish_and_clear() = 0;
};

// The root of an installed build's game file system.
using GameVfsOpener = std::function<std::expected<dovuzeruro::data::VirtualPath, krev_core::ErrorReport>(
    const std::filesystem::path& game_dir, std::uint32_t build)>;

// build_game_vfs with the assets layer.
[[nodiscard]] std::expected<dovuzeruro::data::VirtualPath, krev_core::ErrorReport> open_installed_game_vfs(
    const std::filesystem::path& game_dir, std::uint32_t build);

// What a dump reaches outside the cache folder.
struct DumpServices {
  // Makes the constants source of one dump; an empty one counts as a source that cannot be made.
  constants::ConstantsSourceFactory constants;
  GameVfsOpener open_game_vfs = open_installed_game_vfs;
  // Decodes the build's parameter file into the cache archive; may throw on a format it does not know.
  GameParamsDeriver derive_game_params = dump::derive_game_params;
  // Where the game-parameter re-derivation reports its failures; standard error when null.
  std::ostream* diagnostics = nullptr;
  // Opens once the start-up cache maintenance has run; the dump writes nothing before.
  const MaintenanceGate* maintenance = &maintenance_finished();
  // The cache's and the build folder's lock files; the platform's when null.
  CacheLockBackend* locks = nullptr;
};

// Dumps build `build` of the game in `game_dir` into `cache_root`. An existing dump (a regular file
// metadata.toml in the build folder) ends it at once with `skip_if_dumped`, else it fails; a build folder
// without that file is a leftover and is removed first. Waits for the start-up maintenance, holds the
// cache's shared lock and the build folder's lock while it writes (a second dump of the build waits and
// then finds the first one's dump), and never removes a complete dump; metadata.toml is written only once
// every object it names is stored. Blocks the calling thread.
[[nodiscard]] std::expected<void, krev_core::ErrorReport> dump_build(const std::filesystem::path& game_dir,
                                                                     std::uint32_t build, std::string_view version,
                                                                     const std::filesystem::path& cache_root,
                                                                     DumpProgress* progress, bool skip_if_dumped,
                                                                     const DumpServices& services);

// "<version>_<build>".
std::string build_folder_name(std::string_view version, std::uint32_t build);

// Stores every file named in `names` from each direct subfolder of `folder` (a game path such as "spaces")
// and gives how many it stored. A folder that cannot be joined or listed gives 0.
[[nodiscard]] std::expected<std::uint64_t, krev_core::ErrorReport> store_subfolder_files(
    const dovuzeruro::data::VirtualPath& vfs_root, std::string_view folder, std::span<const std::string_view> names,
    CasWriter& store, std::map<std::string, std::string>& files, DumpProgress* progress);

// Stores one file's bytes and records them under `path` without its leading "/"s, replacing an earlier hash.
[[nodiscard]] std::expected<void, krev_core::ErrorReport> store_dump_file(std::span<const std::uint8_t> bytes,
                                                                          std::string_view path, CasWriter& store,
                                                                          std::map<std::string, std::string>& files);

// The builds-index dumped_at text of `at` in `zone`: "2025-03-14T09:26:53.5897932+01:00[Europe/Paris]", the
// fraction only when not zero and without trailing zeros.
std::string dumped_at_text(krev_core::Instant at, const krev_core::TimeZone& zone);

}  // namespace krev_data_mgr::dump
