#include "quillhaven/data/game_data/registry.hpp"

#include "krev_core/logging.hpp"
#include "krev_data_mgr/builds.hpp"
#include "quillhaven_config/paths.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace quillhaven::task {
namespace {
constexpr std::string_view kTarget = "quillhaven::data::krev_data";
using Entry = std::pair<std::uint32_t, game_data::SharedBuildData>;

std::string version_text(const krev_core::GameVersion& version) {
  return fmt::format("{}.{}.{}", version.major, version.minor, version.patch);
}

}  // namespace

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
}

std::optional<game_data::SharedBuildData> GameDataRegistry::cached_build(std::uint32_t build) const {
  std::unique_lock lock(shared_->builds_lock);
  auto& builds = shared_->builds;
  if (builds.current && builds.current->first == build) return builds.current->second;
  auto it = std::ranges::find(builds.recent, build, &Entry::first);
  if (it == builds.recent.end()) return std::nullopt;
  auto entry = std::move(*it);
  builds.recent.erase(it);
  builds.recent.push_back(std::move(entry));
  return builds.recent.back().second;
}

void GameDataRegistry::insert_build(std::uint32_t build, game_data::SharedBuildData data) const {
  std::unique_lock lock(shared_->builds_lock);
  auto& builds = shared_->builds;
  if (builds.current && builds.current->first == build) {
    builds.current->second = std::move(data);
    return;
  }
  if (auto it = std::ranges::find(builds.recent, build, &Entry::first); it != builds.recent.end()) {
    builds.recent.erase(it);
  }
  builds.recent.emplace_back(build, std::move(data));
  while (builds.recent.size() > builds.max_recent) builds.recent.pop_front();
}

std::vector<game_data::SharedBuildData> GameDataRegistry::loaded_builds() const {
  std::shared_lock lock(shared_->builds_lock);
  std::vector<game_data::SharedBuildData> out;
  if (shared_->builds.current) out.push_back(shared_->builds.current->second);
  for (const auto& entry : shared_->builds.recent) out.push_back(entry.second);
  return out;
}

std::optional<game_data::SharedBuildData> GameDataRegistry::resolve(const krev_core::GameVersion& version) const {
  if (version.build == 0) return std::nullopt;
  return resolve_build_with_version(version.build, version);
}

std::optional<game_data::SharedBuildData> GameDataRegistry::resolve_build(std::uint32_t build) const {
  return resolve_build_with_version(build, std::nullopt);
}

std::optional<game_data::SharedBuildData> GameDataRegistry::resolve_build_with_version(
    std::uint32_t build, std::optional<krev_core::GameVersion> version) const {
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

  std::shared_ptr<std::mutex> load_lock;
  {
    std::lock_guard map_lock(shared_->load_locks_mutex);
    auto& entry = shared_->load_locks[build];
    if (!entry) entry = std::make_shared<std::mutex>();
    load_lock = entry;
  }
  std::lock_guard build_lock(*load_lock);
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
    if (handle->data.build < build && (!fallback || handle->data.build > fallback_build)) {
      fallback_build = handle->data.build;
      fallback = handle->data.versioned_constants;
    }
  }
  if (!fallback) fallback = std::make_shared<const std::string>("null");

  const auto installed = krev_directory / "bin" / std::to_string(build);
  std::error_code error;
  if (std::filesystem::symlink_status(installed, error).type() != std::filesystem::file_type::not_found && !error) {
    logger->debug("Lazily loading game data for build {}", build);
    auto loaded = load_live(krev_directory, build, locale, fallback, version);
    if (loaded) {
      auto handle = std::make_shared<game_data::SharedBuild>(std::move(*loaded));
      insert_build(build, handle);
      return handle;
    }
    logger->warn("Could not load data for build {} from live install: {}", build, loaded.error().message());
  }
  if (auto dumped = load_from_cache(build, version, fallback)) {
    auto handle = std::make_shared<game_data::SharedBuild>(std::move(*dumped));
    insert_build(build, handle);
    return handle;
  }
  std::unique_lock lock(shared_->unavailable_lock);
  shared_->unavailable.insert(build);
  return std::nullopt;
}

std::optional<game_data::BuildData> GameDataRegistry::load_from_cache(
    std::uint32_t build, const std::optional<krev_core::GameVersion>& version,
    const std::shared_ptr<const std::string>& fallback) const {
  namespace fs = std::filesystem;
  auto logger = krev_core::logging::get(kTarget);
  const auto cache = quillhaven_config::resolve_game_data_dir(game_data_cache_dir);
  if (!cache) return std::nullopt;
  const auto index = krev_data_mgr::BuildsIndex::load(*cache / "builds.toml");
  std::optional<std::string> hint;
  if (version) {
    hint = version_text(*version);
  } else if (const auto loaded = loaded_builds(); !loaded.empty()) {
    std::shared_lock data_lock(loaded.front()->lock);
    if (loaded.front()->data.version) hint = version_text(*loaded.front()->data.version);
  }
  if (const auto found = index.find(build, hint)) {
    const auto& entry = *found->entry;
    // The index is a file on disk: a folder name that is not one plain component never leaves the cache.
    if (!krev_data_mgr::is_plain_dir_name(entry.dir)) {
      logger->warn("Could not load data for build {} from dump: the index names the folder \"{}\"", build, entry.dir);
      return std::nullopt;
    }
    if (!found->exact)
      logger->warn("No exact data for build {}; using {} (build {})", build, entry.version, entry.build);
    const fs::path folder = *cache / entry.dir;
    logger->debug("Loading game data for build {} from dump: {}", build, folder.string());
    auto loaded = load_dump(folder, build, locale, fallback, version);
    if (loaded) return std::move(*loaded);
    logger->warn("Could not load data for build {} from dump: {}", build, loaded.error().message());
    return std::nullopt;
  }
  if (!index.builds.empty()) return std::nullopt;
  // Folders dumped before the cache kept an index.
  std::error_code error;
  fs::directory_iterator listing(*cache, error);
  if (error) return std::nullopt;
  const std::string suffix = "_" + std::to_string(build);
  for (auto it = listing; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const fs::path& folder = it->path();
    if (!folder.filename().string().ends_with(suffix)) continue;
    std::error_code missing;
    if (!fs::exists(folder / "metadata.toml", missing)) continue;
    auto loaded = load_dump(folder, build, locale, fallback, version);
    if (loaded) return std::move(*loaded);
    logger->warn("Could not load build {} from legacy dump: {}", build, loaded.error().message());
  }
  return std::nullopt;
}

bool GameDataRegistry::forget_unavailable(std::uint32_t build) const {
  std::unique_lock lock(shared_->unavailable_lock);
  return shared_->unavailable.erase(build) > 0;
}

bool GameDataRegistry::is_unavailable(std::uint32_t build) const {
  std::shared_lock lock(shared_->unavailable_lock);
  return shared_->unavailable.contains(build);
}

}  // namespace quillhaven::task
