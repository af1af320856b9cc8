#include "quillhaven/data/game_data/registry.hpp"

#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace quillhaven::task {
namespace {
constexpr std::string_view kTarget = "quillhaven::data::krev_data";
using Entry = std::pair<std::uint32_t, game_data::SharedBuildData>;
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
  // Dumped builds of the game-data cache are not searched yet.
  std::unique_lock lock(shared_->unavailable_lock);
  shared_->unavailable.insert(build);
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
