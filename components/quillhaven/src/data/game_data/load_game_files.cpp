/*
 * Checks a chosen game directory, picks a build, loads its data into a new registry and reads the
 * replay headers, then hands everything back as one background task result. The version found in
 * preferences.xml steers the choice of build, the replays folder and whether an automatic dump can
 * be made. Problems with the directory or the build's data end the task with an error, while
 * problems with the version, single replays or the dump are logged or passed over. The dump runs
 * on its own thread and does not delay the result.
 */
#include "quillhaven/data/game_data/load_game_files.hpp"

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/game_params/cache.hpp"
#include "krev_core/embedded_file.hpp"
#include "krev_core/file_bytes.hpp"
#include "krev_core/log_span.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/replace_file.hpp"
#include "krev_core/unicode.hpp"
#include "krev_core/utf8.hpp"
#include "krev_data_mgr/constants/build_file.hpp"
#include "krev_data_mgr/dump/maintenance.hpp"
#include "krev_data_mgr/dump/translations.hpp"
#include "krev_replays/replay_meta.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/util/error/quillhaven_error.hpp"
#include "quillhaven/util/threads/thread.hpp"
#include "quillhaven_config/paths.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>

extern const krev_core::EmbeddedFile default_battle_constants_files[];
extern const std::size_t default_battle_constants_files_count;

namespace quillhaven::data::game_data {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kTarget = "quillhaven::task::replays";

// The message is taken while the error is still whole, because the error itself is moved into the
// report on the next step.
krev_core::ErrorReport invalid_dir(const fs::path& dir, std::string context) {
  util::error::QuillhavenError error(util::error::quillhaven_errors::InvalidKrevDirectory{dir});
  std::string text = error.to_string();
  return krev_core::ErrorReport::from(std::move(error), std::move(text)).context(std::move(context));
}

// Uses the error_code form of exists, so a path that cannot be queried counts as absent instead of
// throwing.
bool entry_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error) && !error;
}

std::string quoted(const fs::path& path) { return fmt::format("\"{}\"", path.string()); }

// A replay whose header cannot be read, is not UTF-8 or does not parse is logged and left out; the
// rest still load. The returned list is never null but may be empty.
std::shared_ptr<game_data::ReplayList> read_replay_headers(const std::vector<fs::path>& paths) {
  auto logger = krev_core::logging::get(kTarget);
  auto list = std::make_shared<game_data::ReplayList>();
  for (const auto& path : paths) {
    auto bytes = krev_replays::read_replay_meta_bytes(path);
    if (!bytes) {
      logger->error("Failed to read replay header {}: {}", path.string(), bytes.error().to_string());
      continue;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // Checked before parsing so that the log can name the byte where the text stops being valid.
    if (!krev_core::is_valid_utf8(text)) {
      logger->error("Failed to parse replay {}: invalid utf-8 sequence at byte {}", path.string(),
                    krev_core::valid_utf8_prefix(text));
      continue;
    }
    auto meta = krev_replays::ReplayMeta::from_json(text);
    if (!meta) {
      logger->error("Failed to parse replay {}: {}", path.string(), meta.error().to_string());
      continue;
    }
    list->replays.insert_or_assign(path, std::make_shared<const quillhaven_viewmodel::listing_row::ReplayHeaderSummary>(
                                             quillhaven_viewmodel::listing_row::replay_header_summary(*meta)));
  }
  return list;
}

}  // namespace

// Reads element 0 without consulting the count, so at least one file must be embedded.
std::string_view default_battle_constants() { return default_battle_constants_files[0].bytes; }

std::optional<std::string> preferences_version_text(const fs::path& game_dir) {
  const auto bytes = krev_core::read_file_bytes(game_dir / "preferences.xml");
  if (!bytes) return std::nullopt;
  return preferences_version_from_bytes(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

// Finds the version by plain text search, not by parsing XML. "<last_server_version> 15,2,0,900
// </last_server_version>" gives "15,2,0,900" after trimming. A missing tag, or a value without a
// comma such as "15.2.0", gives none.
std::optional<std::string> preferences_version_from_bytes(std::string_view text) {
  if (!krev_core::is_valid_utf8(text)) return std::nullopt;
  constexpr std::string_view kOpen = "<last_server_version>";
  const auto start = text.find(kOpen);
  if (start == std::string_view::npos) return std::nullopt;
  // The search starts after the opening tag, so a closing tag that stands earlier in the text
  // cannot make the length below negative.
  const auto end = text.find("</last_server_version>", start + kOpen.size());
  if (end == std::string_view::npos) return std::nullopt;
  const auto value = krev_core::trim_unicode(text.substr(start + kOpen.size(), end - start - kOpen.size()));
  if (value.find(',') == std::string_view::npos) return std::nullopt;
  return std::string(value);
}

state::task::BackgroundTaskOutcome load_krev_files(const GameFilesRequest& request) {
  auto logger = krev_core::logging::get(kTarget);
  const auto& dir = request.game_dir;
  logger->info("load_krev_files krev_directory={} locale={} auto_dump={} game_data_cache_dir={}", quoted(dir),
               request.locale, request.auto_dump_game_data, request.game_data_cache_dir);

  if (!entry_exists(dir)) {
    logger->debug("Krev directory does not exist: {}", quoted(dir));
    return std::unexpected(invalid_dir(dir, "Brinmoor directory does not exist"));
  }
  const bool has_exe = entry_exists(dir / "Brinmoor.exe");
  const bool has_bin = entry_exists(dir / "bin");
  const bool has_replays = entry_exists(dir / "replays");
  // Any one of the three marks is enough to take this for a game directory. The bin folder is then
  // required separately, which lets the user be told exactly what is missing.
  if (!has_exe && !has_bin && !has_replays) {
    logger->debug("Krev directory missing expected contents: {}", quoted(dir));
    return std::unexpected(invalid_dir(
        dir, "Invalid Brinmoor directory. Make sure it's set to the game's root directory (containing Brinmoor.exe)."));
  }
  if (!has_bin) {
    logger->debug("Krev bin directory does not exist");
    return std::unexpected(invalid_dir(dir, "Brinmoor directory is missing the bin/ folder"));
  }

  auto builds = dovuzeruro::data::find_game_builds(dir);
  if (!builds) return std::unexpected(std::move(builds.error()).context("failed to list available game builds"));
  if (builds->empty()) return std::unexpected(invalid_dir(dir, "no game builds found in bin/ directory"));
  // The list has to be in ascending order: its last element is taken as the highest build, and the
  // binary search further down depends on the same order.
  std::uint32_t build = builds->back();

  fs::path replays_dir = dir / "replays";
  std::optional<krev_core::GameVersion> version;
  if (const auto text = preferences_version_text(dir)) {
    // A text with a comma that is not four numbers counts as no version, like one without a comma.
    if (const auto parsed = krev_core::GameVersion::try_from_client_exe(*text)) {
      // Build 0 stands for a version without a build number, so version stays empty and the steps
      // that depend on it, the build choice, the specific replays folder and the dump, are
      // skipped.
      if (parsed->build == 0) {
        logger->warn(
            "preferences version \"{}\" lacks a build number; using highest installed build and default replays dir",
            *text);
      } else {
        version = parsed;
      }
    }
  }
  if (version) {
    // The build named by the preferences is used only if it is installed; otherwise the highest
    // one stays selected.
    if (std::ranges::binary_search(*builds, version->build)) build = version->build;
    // The last number is a fixed 0, not the build: 15.2.0 with build 900 looks for
    // replays/15.2.0.0. If that folder is absent, the plain replays folder is kept.
    const fs::path specific = replays_dir / fmt::format("{}.{}.{}.0", version->major, version->minor, version->patch);
    logger->debug("Looking for build-specific replays dir at {}", quoted(specific));
    if (entry_exists(specific)) replays_dir = specific;
  }

  auto registry = std::make_shared<game_data::GameDataRegistry>(dir, request.locale, request.game_data_cache_dir);
  // Replaced before the first load, because the registry also uses this loader later when it
  // resolves other builds.
  if (request.live_loader) registry->load_live = request.live_loader;
  auto fallback = request.default_constants ? request.default_constants
                                            : std::make_shared<const std::string>(default_battle_constants());
  auto data = registry->load_live(dir, build, request.locale, std::move(fallback), version);
  if (!data)
    return std::unexpected(
        std::move(data.error()).context("failed to load game data for build " + std::to_string(build)));
  // Set while the data still has a single owner. Once it is wrapped and stored in the registry,
  // other threads can reach it and its lock is needed.
  data->replays_dir = replays_dir;
  data->version = version;
  registry->set_current(build, std::make_shared<SharedBuild>(std::move(*data)));

  logger->debug("Loading replays");
  // Stays null when there is no lister or the lister gives nothing, which differs from an empty
  // list, where the folder was listed but no replay could be used.
  std::shared_ptr<game_data::ReplayList> replays;
  if (request.services.list_replay_files) {
    if (const auto listed = request.services.list_replay_files(replays_dir)) replays = read_replay_headers(*listed);
  }

  krev_core::logging::log_span("quillhaven::util::game_params", "cleanup_stale_caches",
                               {{"build_count", builds->size()}});
  krev_core::logging::get("quillhaven::util::game_params")->info("Clearing stale caches");
  // Needs the full list of installed builds, so it has to come before builds is moved into the
  // result below.
  if (request.game_params_cache_dir)
    dovuzeruro::game_params::cleanup_stale_caches(*request.game_params_cache_dir, *builds);

  if (request.auto_dump_game_data && version) {
    if (auto store = quillhaven_config::resolve_game_data_dir(request.game_data_cache_dir)) {
      AutoDumpJob job{dir, fmt::format("{}.{}.{}", version->major, version->minor, version->patch), *store,
                      version->build};
      if (!krev_data_mgr::dump::is_dumped_build_dir(job.store_dir, job.version_text, job.build)) {
        if (request.services.dump_build) {
          // The thread gets its own job and its own copy of the services, since request is a
          // reference that may end before the dump does.
          util::threads::spawn_named_thread("auto-dump-game-data", [job = std::move(job), services = request.services] {
            auto_dump_game_data_thread(job, services);
          });
        } else {
          logger->debug("game data dumps are not available; build {} is not dumped", job.build);
        }
      } else {
        logger->debug("build {} is already dumped", job.build);
      }
    }
  } else if (request.auto_dump_game_data) {
    // The dump's folder is named by the version; the user asked for dumps and learns why none is made.
    logger->info("build {} is not dumped: preferences.xml names no version of the installed game", build);
  }

  logger->debug("Sending background task completion");
  state::task::BackgroundTaskResult::DataLoaded loaded;
  loaded.new_dir = dir;
  loaded.krev_data = std::move(registry);
  loaded.replays = std::move(replays);
  loaded.available_builds = std::move(*builds);
  return state::task::BackgroundTaskResult{std::move(loaded)};
}

// Runs in a fixed order: wait for maintenance, dump the build, then add constants.json to the
// dump's folder. A failed dump ends the work, whereas missing or bad constants leave the finished
// dump as it is.
void auto_dump_game_data_thread(const AutoDumpJob& job, const GameFilesServices& services) {
  auto logger = krev_core::logging::get(kTarget);
  if (!services.dump_build) return;
  if (services.maintenance != nullptr) services.maintenance->wait();
  if (auto dumped = services.dump_build(job); !dumped) {
    logger->warn("Auto-dump failed for {}_{}: {}", job.version_text, job.build, dumped.error().to_string());
    return;
  }
  if (!services.load_versioned_constants) return;
  const auto constants = services.load_versioned_constants(job.build);
  if (!constants) return;
  // Version 15.2.0 with build 900 gives the folder "15.2.0_900". The trailing "_900" is also what
  // the registry's search for legacy dumps matches.
  const fs::path target = job.store_dir / fmt::format("{}_{}", job.version_text, job.build) / "constants.json";
  // Read keeping the members' order, so the stored file lists them as the repository's document does.
  const auto json = krev_data_mgr::constants::parse_constants_document(*constants);
  if (!json) {
    logger->warn("failed to write {}: the cached constants are not valid JSON", target.string());
    return;
  }
  std::string text;
  // The JSON library reports trouble by throwing. Catching it here keeps the failure to this one
  // file and to a log line.
  try {
    text = krev_data_mgr::dump::pretty_constants_json(*json);
  } catch (const nlohmann::json::exception& error) {
    logger->warn("failed to write {}: {}", target.string(), error.what());
    return;
  }
  if (auto written = krev_core::replace_file(target, text); !written)
    logger->warn("failed to write {}: {}", target.string(), written.error().to_string());
}

}  // namespace quillhaven::data::game_data
