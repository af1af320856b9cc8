/*
 * Checks the chosen game folder, picks one of its installed builds and loads that build's data
 * into a new registry. The build comes from the game's own preferences file when that names an
 * installed one, and is otherwise the last in the list. Each failed check returns an error report
 * at once, so a DataLoaded result always carries a registry whose current build is set.
 */
#include "quillhaven/game_data/load_game_files.hpp"

#include "dovuzeruro/data/game_vfs.hpp"
#include "krev_core/embedded_file.hpp"
#include "krev_core/file_bytes.hpp"
#include "krev_core/logging.hpp"
#include "quillhaven/game_data/registry.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstddef>

extern const krev_core::EmbeddedFile default_battle_constants_files[];
extern const std::size_t default_battle_constants_files_count;

namespace quillhaven::game_data {
namespace {

constexpr std::string_view kInvalidDir =
    "Invalid Brinmoor directory. Make sure it's set to the game's root directory (containing Brinmoor.exe).";

krev_core::ErrorReport invalid_dir(std::string cause) {
  return krev_core::ErrorReport(std::move(cause)).context(std::string(kInvalidDir));
}

// The build of <last_server_version> in the game's preferences.xml, when it names one.
std::optional<std::uint32_t> last_server_build(const std::filesystem::path& game_dir) {
  // Every failure in this function means only that no preference is known; the caller then falls
  // back to another build, so nothing is reported.
  const auto bytes = krev_core::read_file_bytes(game_dir / "preferences.xml");
  if (!bytes) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  constexpr std::string_view kOpen = "<last_server_version>";
  const auto start = text.find(kOpen);
  if (start == std::string_view::npos) return std::nullopt;
  // The search begins at the opening tag, so a closing tag earlier in the text cannot be matched.
  const auto end = text.find("</last_server_version>", start);
  if (end == std::string_view::npos) return std::nullopt;
  // Takes just the text between the tags. The opening tag has 21 characters, so with start 10 and
  // end 45 the value begins at 31 and is 14 long.
  const auto value = text.substr(start + kOpen.size(), end - start - kOpen.size());
  const auto version = krev_core::GameVersion::try_from_client_exe(value);
  // A version whose build is 0 cannot pick out an installed build and counts as not named.
  if (!version || version->build == 0) return std::nullopt;
  return version->build;
}

}  // namespace

// Uses the first embedded file, so its place in the array matters.
std::string_view default_battle_constants() { return default_battle_constants_files[0].bytes; }

task::BackgroundTaskOutcome load_krev_files(const GameFilesRequest& request) {
  const auto& dir = request.game_dir;
  std::error_code error;
  // With an error code passed in, a path that cannot be examined gives false rather than an
  // exception, and is reported like a missing folder.
  if (!std::filesystem::is_directory(dir, error))
    return std::unexpected(invalid_dir("Brinmoor directory does not exist"));
  if (!std::filesystem::is_directory(dir / "bin", error)) {
    return std::unexpected(invalid_dir("Brinmoor directory is missing the bin/ folder"));
  }
  auto builds = dovuzeruro::data::find_game_builds(dir);
  if (!builds) return std::unexpected(std::move(builds.error()));
  if (builds->empty()) return std::unexpected(krev_core::ErrorReport("no game builds found in bin/ directory"));

  // The build the game last played on when it is installed, else the newest one.
  std::uint32_t build = builds->back();
  // Relies on builds being in ascending order, for the search as well as for the fallback. With
  // builds 100 and 120, a last build of 100 is chosen, while 110 is not installed and leaves 120.
  if (const auto last = last_server_build(dir); last && std::ranges::binary_search(*builds, *last)) build = *last;

  auto registry = std::make_shared<task::GameDataRegistry>(dir, request.locale, request.game_data_cache_dir);
  // Constants supplied with the request win; otherwise the embedded ones are copied into a shared
  // string.
  auto fallback = request.default_constants ? request.default_constants
                                            : std::make_shared<const std::string>(default_battle_constants());
  auto data = registry->load_live(dir, build, request.locale, std::move(fallback), std::nullopt);
  if (!data)
    return std::unexpected(
        std::move(data.error()).context("failed to load game data of build " + std::to_string(build)));
  // Done before the registry is handed over below, so the receiver finds the current build already
  // in place.
  registry->set_current(build, std::make_shared<SharedBuild>(std::move(*data)));

  task::BackgroundTaskResult::DataLoaded loaded;
  loaded.new_dir = dir;
  loaded.krev_data = std::move(registry);
  loaded.available_builds = std::move(*builds);
  return task::BackgroundTaskResult{std::move(loaded)};
}

}  // namespace quillhaven::game_data
