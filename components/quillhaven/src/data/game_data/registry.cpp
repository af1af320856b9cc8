#include "quillhaven/data/game_data/registry.hpp"

#include "krev_core/file_bytes.hpp"
#include "krev_core/log_span.hpp"
#include "krev_core/logging.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/cas_vfs.hpp"
#include "quillhaven/data/versioned_constants/networking.hpp"
#include "quillhaven_config/paths.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quillhaven::data::game_data {
namespace {
constexpr std::string_view kTarget = "quillhaven::data::krev_data";
using Entry = std::pair<std::uint32_t, game_data::SharedBuildData>;
namespace fs = std::filesystem;

std::string version_text(const krev_core::GameVersion& version) {
  return fmt::format("{}.{}.{}", version.major, version.minor, version.patch);
}

// symlink_status does not follow links, so a link counts as present even if its target is gone. A
// path that cannot be queried counts as absent.
bool something_at(const fs::path& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// A legacy dump folder of `build` is named "<anything>_<build>" and holds a metadata.toml.
bool is_legacy_dump_of(const fs::directory_entry& entry, std::uint32_t build) {
  const std::string name = entry.path().filename().string();
  // The underscore keeps build 900 from matching a folder named "15.2.0_1900".
  const std::string suffix = "_" + std::to_string(build);
  return name.size() >= suffix.size() && name.ends_with(suffix) && something_at(entry.path() / "metadata.toml");
}
// The dot-separated numbers of an index entry's version text; pieces that are no number are skipped.
std::optional<krev_core::GameVersion> version_of_entry(std::string_view text, std::uint32_t build) {
  std::vector<std::uint32_t> numbers;
  while (true) {
    const auto dot = text.find('.');
    std::string_view piece = text.substr(0, dot);
    while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.front()))) piece.remove_prefix(1);
    while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.back()))) piece.remove_suffix(1);
    if (piece.starts_with('+')) piece.remove_prefix(1);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (!piece.empty() && error == std::errc() && end == piece.data() + piece.size()) numbers.push_back(value);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  // Pieces that are no number were dropped, not zeroed, so later ones move up: "15.x.3" ends as
  // 15.3.0. Short lists are padded with zeros, "15.2" becoming 15.2.0, and numbers after the third
  // are ignored.
  if (numbers.empty()) return std::nullopt;
  numbers.resize(std::max<std::size_t>(numbers.size(), 3), 0);
  return krev_core::GameVersion{numbers[0], numbers[1], numbers[2], build};
}

// The table of the loaded build with the greatest number (the later one of equal numbers), when it has
// entries; else the newest dump's.
template <typename Table>
Table newest_table(const GameDataRegistry& registry, Table game_data::BuildData::*field,
                   const std::function<Table(const NewestDump&)>& from_dump) {
  game_data::SharedBuildData newest;
  std::uint32_t newest_build = 0;
  // loaded_builds returns copies of the handles, so builds_lock is already free when each build is
  // locked here.
  for (const auto& handle : registry.loaded_builds()) {
    std::shared_lock lock(handle->lock);
    if (!newest || handle->data.build >= newest_build) {
      newest = handle;
      newest_build = handle->data.build;
    }
  }
  if (newest) {
    Table copy;
    {
      // The table is copied under the build's lock because rebuild_all_with_new_constants may
      // change the same data under an exclusive lock.
      std::shared_lock lock(newest->lock);
      copy = newest->data.*field;
    }
    // An empty table in the newest build does not lead to an older loaded build; the search goes
    // straight to the newest dump.
    if (!copy.empty()) return copy;
  }
  if (auto dump = open_newest_dump(registry.game_data_cache_dir)) return from_dump(*dump);
  return {};
}
}  // namespace

// Picks the index entry with the greatest build number, wherever it stands in the list. Only that
// entry is tried: if its folder name is not plain or its dump does not open, the result is none,
// even when older dumps exist.
std::optional<NewestDump> open_newest_dump(std::string_view game_data_cache_dir) {
  const auto cache_dir = quillhaven_config::resolve_game_data_dir(game_data_cache_dir);
  if (!cache_dir) return std::nullopt;
  const auto index = krev_data_mgr::BuildsIndex::load(*cache_dir / "builds.toml");
  if (index.builds.empty()) return std::nullopt;
  const krev_data_mgr::BuildEntry* newest = &index.builds.front();
  for (const auto& entry : index.builds) {
    // With equal build numbers the later entry wins, the same rule newest_table uses for loaded
    // builds.
    if (entry.build >= newest->build) newest = &entry;
  }
  if (!krev_data_mgr::is_plain_dir_name(newest->dir)) return std::nullopt;
  auto dumped = krev_data_mgr::open_dumped_build(*cache_dir / newest->dir);
  if (!dumped) return std::nullopt;
  return NewestDump{krev_data_mgr::CasVfs::open(*dumped), version_of_entry(newest->version, newest->build)};
}

game_data::ShipIconMap GameDataRegistry::ship_icons() const {
  return newest_table<game_data::ShipIconMap>(*this, &game_data::BuildData::ship_icons, [](const NewestDump& dump) {
    return game_data::load_ship_icons(dump.vfs, dump.version);
  });
}

game_data::RibbonIconMap GameDataRegistry::ribbon_icons() const {
  return newest_table<game_data::RibbonIconMap>(*this, &game_data::BuildData::ribbon_icons, [](const NewestDump& dump) {
    return game_data::load_ribbon_icons(dump.vfs, game_data::AssetIconKind::Ribbons, dump.version);
  });
}

game_data::RibbonIconMap GameDataRegistry::subribbon_icons() const {
  return newest_table<game_data::RibbonIconMap>(
      *this, &game_data::BuildData::subribbon_icons, [](const NewestDump& dump) {
        return game_data::load_ribbon_icons(dump.vfs, game_data::AssetIconKind::SubRibbons, dump.version);
      });
}

namespace {

// The constants fetched or imported for this very build earlier, which stand before the fallback.
std::optional<std::string> stored_constants(std::uint32_t build) {
  auto data_dir = quillhaven_config::app_data_dir();
  if (!data_dir) return std::nullopt;
  // Build 900 is looked up as constants_900.json in the application's data folder. An unreadable
  // file counts as none.
  auto text = krev_core::read_file_text(*data_dir / fmt::format("constants_{}.json", build));
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace

// The stored constants are read on each call of the returned loader, not when it is created, so
// constants saved in between are seen by the next load.
GameDataRegistry::LiveLoader GameDataRegistry::default_live_loader() {
  return [](const fs::path& krev_directory, std::uint32_t build, std::string_view locale,
            std::shared_ptr<const std::string> fallback, std::optional<krev_core::GameVersion> version) {
    return game_data::from_live_install(krev_directory, build, locale, std::move(fallback), std::move(version),
                                        stored_constants(build));
  };
}

GameDataRegistry::DumpLoader GameDataRegistry::default_dump_loader() {
  return [](const fs::path& dump_dir, std::uint32_t build, std::string_view locale,
            std::shared_ptr<const std::string> fallback, std::optional<krev_core::GameVersion> version) {
    return game_data::from_dump(dump_dir, build, locale, std::move(fallback), std::move(version),
                                stored_constants(build));
  };
}

GameDataRegistry::GameDataRegistry(std::filesystem::path krev_dir, std::string locale_code, std::string cache_dir_text)
    : krev_directory(std::move(krev_dir)),
      locale(std::move(locale_code)),
      game_data_cache_dir(std::move(cache_dir_text)) {}

void GameDataRegistry::set_current(std::uint32_t build, game_data::SharedBuildData data) const {
  std::unique_lock lock(shared_->builds_lock);
  auto& recent = shared_->builds.recent;
  if (auto it = std::ranges::find(recent, build, &Entry::first); it != recent.end()) {
    recent.erase(it);
  }
  shared_->builds.current = std::pair{build, std::move(data)};
  shared_->stand_ins.erase(build);
}

// Takes the exclusive lock although it is a lookup, because a hit in the recent list changes the
// order. The back holds the latest used and the front is evicted first.
std::optional<game_data::SharedBuildData> GameDataRegistry::cached_build(std::uint32_t build) const {
  std::unique_lock lock(shared_->builds_lock);
  auto& builds = shared_->builds;
  if (builds.current && builds.current->first == build) return builds.current->second;
  auto it = std::ranges::find(builds.recent, build, &Entry::first);
  if (it == builds.recent.end()) return std::nullopt;
  // Moved to the back in place: a hit never allocates.
  std::rotate(it, std::next(it), builds.recent.end());
  // After the rotation the hit is the last entry: a hit on 7 in [7, 8, 9] leaves [8, 9, 7].
  return builds.recent.back().second;
}

void GameDataRegistry::insert_build(std::uint32_t build, game_data::SharedBuildData data) const {
  insert_loaded(build, std::move(data), false);
}

// Stores data under the number that was asked for, and stand_in records that it really belongs to
// another build. The mark is set or cleared under the same lock as the data, so the two cannot be
// seen out of step.
void GameDataRegistry::insert_loaded(std::uint32_t build, game_data::SharedBuildData data, bool stand_in) const {
  std::unique_lock lock(shared_->builds_lock);
  if (stand_in) {
    shared_->stand_ins.insert(build);
  } else {
    shared_->stand_ins.erase(build);
  }
  auto& builds = shared_->builds;
  // New data for the current build replaces it in place, so it stays current and does not enter
  // the recent list.
  if (builds.current && builds.current->first == build) {
    builds.current->second = std::move(data);
    return;
  }
  if (auto it = std::ranges::find(builds.recent, build, &Entry::first); it != builds.recent.end()) {
    builds.recent.erase(it);
  }
  // The old entry was erased above, so a reload also counts as the latest use. With max_recent 2,
  // adding 9 to [7, 8] evicts 7 and leaves [8, 9].
  builds.recent.emplace_back(build, std::move(data));
  while (builds.recent.size() > builds.max_recent) builds.recent.pop_front();
}

// Copies the handles under the lock and returns them, so callers can lock or rebuild single builds
// without blocking the registry. The current build comes first if there is one, followed by the
// recent ones from least to most recently used.
std::vector<game_data::SharedBuildData> GameDataRegistry::loaded_builds() const {
  std::shared_lock lock(shared_->builds_lock);
  std::vector<game_data::SharedBuildData> out;
  if (shared_->builds.current) out.push_back(shared_->builds.current->second);
  for (const auto& entry : shared_->builds.recent) out.push_back(entry.second);
  return out;
}

std::optional<game_data::SharedBuildData> GameDataRegistry::resolve(const krev_core::GameVersion& version) const {
  krev_core::logging::log_span(kTarget, "resolve", {{"version", version.debug_string()}});
  // Build 0 means the version names no build, so there is nothing to look up and no failure is
  // recorded.
  if (version.build == 0) return std::nullopt;
  return resolve_build_with_version(version.build, version);
}

std::optional<game_data::SharedBuildData> GameDataRegistry::resolve_build(std::uint32_t build) const {
  krev_core::logging::log_span(kTarget, "resolve_build", {{"build", build}});
  return resolve_build_with_version(build, std::nullopt);
}

// Returns a loaded build or loads it, at most one caller at a time for each number. The cheap
// checks run first without the load lock and are repeated once it is held. A build found nowhere
// is remembered as unavailable and refused from then on, until forget_unavailable is called.
std::optional<game_data::SharedBuildData> GameDataRegistry::resolve_build_with_version(
    std::uint32_t build, std::optional<krev_core::GameVersion> version) const {
  krev_core::logging::log_span(kTarget, "resolve_build_with_version",
                               {{"build", build}, {"version", version ? version->debug_string() : "None"}});
  auto logger = krev_core::logging::get(kTarget);
  if (auto hit = cached_build(build)) return hit;
  const auto known_unavailable = [&] {
    std::shared_lock lock(shared_->unavailable_lock);
    return shared_->unavailable.contains(build);
  };
  if (known_unavailable()) {
    logger->debug("Build {} was already looked for and is not available", build);
    return std::nullopt;
  }

  // One mutex for each build number lets different builds load in parallel while callers for the
  // same one queue up. The map's own mutex is held just long enough to find or create the entry,
  // not during the load.
  std::shared_ptr<std::mutex> load_lock;
  {
    std::lock_guard map_lock(shared_->load_locks_mutex);
    auto& entry = shared_->load_locks[build];
    if (!entry) entry = std::make_shared<std::mutex>();
    load_lock = entry;
  }
  std::lock_guard build_lock(*load_lock);
  // Another caller may have loaded this build, or failed to, while this one waited for the lock.
  // Without the second look, the same slow load would run again.
  if (auto hit = cached_build(build)) return hit;
  if (known_unavailable()) {
    logger->debug("Build {} was loaded for by another caller and is not available", build);
    return std::nullopt;
  }

  // The constants of the newest loaded build older than this one stand in until its own arrive.
  std::shared_ptr<const std::string> fallback;
  std::uint32_t fallback_build = 0;
  for (const auto& handle : loaded_builds()) {
    std::shared_lock data_lock(handle->lock);
    // For build 900 with 850, 880 and 950 loaded, 880 supplies the constants; 950 is newer and
    // does not qualify.
    if (handle->data.build < build && (!fallback || handle->data.build > fallback_build)) {
      fallback_build = handle->data.build;
      fallback = handle->data.versioned_constants;
    }
  }
  // With no older build loaded, the fallback is the JSON text "null", so the loaders receive a
  // valid pointer in either case.
  if (!fallback) fallback = std::make_shared<const std::string>("null");

  const auto installed = krev_directory / "bin" / std::to_string(build);
  if (something_at(installed)) {
    logger->debug("Lazily loading game data for build {}", build);
    auto loaded = load_live(krev_directory, build, locale, fallback, version);
    if (loaded) return store_loaded(build, std::move(*loaded), version, true);
    // A failed live load is not final: the dumps on disk are tried next, with the same fallback
    // constants.
    logger->warn("Could not load data for build {} from live install: {}", build, loaded.error().message());
  }
  if (auto from_cache = load_from_cache(build, version, fallback)) return from_cache;
  // Reached only after both sources have failed. The build's load lock is still held, so callers
  // waiting for it find the mark on their second look.
  std::unique_lock lock(shared_->unavailable_lock);
  shared_->unavailable.insert(build);
  return std::nullopt;
}

std::optional<game_data::SharedBuildData> GameDataRegistry::load_from_cache(
    std::uint32_t build, const std::optional<krev_core::GameVersion>& version,
    const std::shared_ptr<const std::string>& fallback) const {
  auto logger = krev_core::logging::get(kTarget);
  const auto cache_dir = quillhaven_config::resolve_game_data_dir(game_data_cache_dir);
  if (!cache_dir) return std::nullopt;
  const auto index = krev_data_mgr::BuildsIndex::load(*cache_dir / "builds.toml");

  std::optional<std::string> hint;
  if (version) {
    hint = version_text(*version);
  } else if (auto builds = loaded_builds(); !builds.empty()) {
    std::shared_lock data_lock(builds.front()->lock);
    if (builds.front()->data.version) hint = version_text(*builds.front()->data.version);
  }
  if (auto found = index.find(build, hint)) {
    const auto& entry = *found->entry;
    if (!found->exact) {
      logger->warn("No exact data for build {}; using {} (build {})", build, entry.version, entry.build);
    }
    // The index may come from elsewhere: a folder name that is not one plain name is never joined.
    if (!krev_data_mgr::is_plain_dir_name(entry.dir)) {
      logger->warn(
          "Could not load data for build {} from dump: the index names the folder {:?}, which is not "
          "a folder of the cache",
          build, entry.dir);
      return std::nullopt;
    }
    const auto dump_dir = *cache_dir / entry.dir;
    logger->debug("Loading game data for build {} from dump: {}", build, dump_dir.string());
    auto loaded = load_dump(dump_dir, build, locale, fallback, version);
    if (loaded) return store_loaded(build, std::move(*loaded), version, true, !found->exact);
    logger->warn("Could not load data for build {} from dump: {}", build, loaded.error().message());
    return std::nullopt;
  }
  // An index that has entries but no match settles the question; folder names are searched only
  // when it has none.
  if (!index.builds.empty()) return std::nullopt;

  // Older caches have no index: their dump folders end in the build number.
  std::error_code error;
  fs::directory_iterator it(*cache_dir, error);
  if (error) return std::nullopt;
  // Iterating with an error_code means that a folder which cannot be read ends the search instead
  // of throwing.
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    if (!is_legacy_dump_of(*it, build)) continue;
    auto loaded = load_dump(it->path(), build, locale, fallback, version);
    // The false means that data from a legacy dump does not ask the network for constants, unlike
    // the live and indexed paths.
    if (loaded) return store_loaded(build, std::move(*loaded), version, false);
    // After a failed load the loop goes on, so another folder with the same build suffix still
    // gets its chance.
    logger->warn("Could not load build {} from legacy dump: {}", build, loaded.error().message());
  }
  return std::nullopt;
}

game_data::SharedBuildData GameDataRegistry::store_loaded(std::uint32_t build, game_data::BuildData data,
                                                          const std::optional<krev_core::GameVersion>& version,
                                                          bool may_ask_for_constants, bool stand_in) const {
  // Constants are requested only if the loading path allows it, the loaded data reports a mismatch
  // and there is a networking channel to send the job through.
  if (may_ask_for_constants && data.constants_mismatch && networking_jobs) {
    std::optional<std::string> text;
    if (version) text = version_text(*version);
    // A networking thread that has ended hands the job back; nothing else can be done with it then.
    (void)networking_jobs->send(std::make_unique<versioned_constants::FetchVersionedConstants>(std::move(text), build));
  }
  auto handle = std::make_shared<game_data::SharedBuild>(std::move(data));
  // The caller gets the same handle that is stored, so its data stays valid even if the registry
  // evicts the build later.
  insert_loaded(build, handle, stand_in);
  return handle;
}

// Runs the callback on each loaded build under that build's exclusive lock and returns true only
// if none failed. The callback must not lock the same build again, which ship_icons and the other
// table getters do.
bool GameDataRegistry::rebuild_all_with_new_constants(const std::function<bool(game_data::BuildData&)>& rebuild) const {
  krev_core::logging::log_span(kTarget, "rebuild_all_with_new_constants");
  auto logger = krev_core::logging::get(kTarget);
  bool ok = true;
  for (const auto& handle : loaded_builds()) {
    std::unique_lock lock(handle->lock);
    logger->debug("Rebuilding data for build {}", handle->data.build);
    // The callback stands on the left of && so that it still runs for the remaining builds after
    // one has failed.
    ok = rebuild(handle->data) && ok;
  }
  return ok;
}

// Lets a build be looked for again after new data may have arrived, and returns whether it had
// been marked unavailable.
bool GameDataRegistry::forget_unavailable(std::uint32_t build) const {
  std::unique_lock lock(shared_->unavailable_lock);
  return shared_->unavailable.erase(build) > 0;
}

bool GameDataRegistry::forget_stand_in(std::uint32_t build) const {
  std::unique_lock lock(shared_->builds_lock);
  if (shared_->stand_ins.erase(build) == 0) return false;
  auto& recent = shared_->builds.recent;
  // The entry may already be gone, because eviction removes the data but not the mark.
  if (auto it = std::ranges::find(recent, build, &Entry::first); it != recent.end()) recent.erase(it);
  return true;
}

bool GameDataRegistry::is_unavailable(std::uint32_t build) const {
  std::shared_lock lock(shared_->unavailable_lock);
  return shared_->unavailable.contains(build);
}

}  // namespace quillhaven::data::game_data
