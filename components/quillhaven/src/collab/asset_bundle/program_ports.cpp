/*
 * Connects the asset bundle to the running program: one port reads the current build under its
 * lock, the other answers icon and font requests from the renderer's cache. A read yields a key
 * with the build's files and version together with a handle that keeps the lock, and that key is
 * what ProgramCache turns into cache lookups. The handle has to outlive the use of the key's data.
 * A source that was not supplied leaves its port empty, which share_asset_bundle takes as nothing
 * to share.
 */
#include "quillhaven/collab/asset_bundle/asset_bundle.hpp"

#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/replay/assets/asset_cache.hpp"

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace quillhaven::collab::asset_bundle {

namespace {

namespace ra = replay::assets;

// Joins the key's three version numbers with its build: version {1, 2, 3} and build 40 give
// GameVersion{1, 2, 3, 40}. Without a version the build number is not used either.
ra::VersionKey version_of(const BuildAssetsKey& key) {
  if (!key.version) return std::nullopt;
  return krev_core::GameVersion{(*key.version)[0], (*key.version)[1], (*key.version)[2], key.build};
}

// The renderer's cache as the bundle asks it; every set comes from the same entries the windows use.
class ProgramCache final : public RendererAssetCache {
 public:
  explicit ProgramCache(std::shared_ptr<ra::LockedAssetCache> cache) : cache_(std::move(cache)) {}

  std::shared_ptr<const IconSet> ship_icons(const BuildAssetsKey& key) override {
    return icons(ra::IconKind::Ship, key);
  }
  std::shared_ptr<const IconSet> plane_icons(const BuildAssetsKey& key) override {
    return icons(ra::IconKind::Plane, key);
  }
  std::shared_ptr<const IconSet> consumable_icons(const BuildAssetsKey& key) override {
    return icons(ra::IconKind::Consumable, key);
  }
  std::shared_ptr<const IconSet> ribbon_icons(const BuildAssetsKey& key) override {
    return icons(ra::IconKind::Ribbon, key);
  }
  std::shared_ptr<const IconSet> subribbon_icons(const BuildAssetsKey& key) override {
    return icons(ra::IconKind::Subribbon, key);
  }
  std::shared_ptr<const IconSet> death_cause_icons(const BuildAssetsKey& key) override {
    return icons(ra::IconKind::DeathCause, key);
  }
  std::shared_ptr<const IconSet> powerup_icons(const BuildAssetsKey& key) override {
    return icons(ra::IconKind::Powerup, key);
  }
  GameFontBytes game_fonts(const BuildAssetsKey& key) override {
    if (!key.files || !cache_->cache) return {};
    // Held for the whole lookup, since the cache is shared with the windows.
    std::lock_guard lock(cache_->mutex);
    const ra::GameFonts fonts = cache_->cache->game_fonts(key.files->vfs, version_of(key), std::nullopt);
    return {fonts.primary_data, fonts.fallback_data};
  }

 private:
  // The seven icon methods differ just in the kind they pass here. Null stands for a key without
  // files or a missing cache; a returned set is const and shared, so it can be read after the
  // mutex is released.
  std::shared_ptr<const IconSet> icons(ra::IconKind kind, const BuildAssetsKey& key) {
    if (!key.files || !cache_->cache) return nullptr;
    std::lock_guard lock(cache_->mutex);
    return cache_->cache->icons(kind, key.files->vfs, version_of(key), std::nullopt);
  }

  std::shared_ptr<ra::LockedAssetCache> cache_;
};

// The build and its read lock, released together when the bundle is made.
struct BuildRead {
  // The members are initialised in declaration order, so build must stay above lock: the lock is
  // taken on the member, not on the moved-from argument. Destruction runs the other way and
  // unlocks before the build can go.
  explicit BuildRead(std::shared_ptr<data::game_data::SharedBuild> shared)
      : build(std::move(shared)), lock(build->lock) {}
  std::shared_ptr<data::game_data::SharedBuild> build;
  std::shared_lock<std::shared_mutex> lock;
};

}  // namespace

AssetBundlePorts program_asset_bundle_ports(
    std::function<std::shared_ptr<data::game_data::SharedBuild>()> current_build,
    std::shared_ptr<replay::assets::LockedAssetCache> cache) {
  AssetBundlePorts ports;
  if (current_build) {
    // The source is asked again on each read, so a build that was replaced in the meantime is
    // picked up.
    ports.read_current_build = [current_build = std::move(current_build)]() -> std::optional<CurrentBuildRead> {
      std::shared_ptr<data::game_data::SharedBuild> build = current_build();
      if (!build) return std::nullopt;
      auto read = std::make_shared<BuildRead>(std::move(build));
      const data::game_data::BuildData& data = read->build->data;
      // A build whose game parameters did not load counts as no game data.
      if (!data.game_metadata) return std::nullopt;
      CurrentBuildRead out;
      out.key.files = std::make_shared<const replay::session_steps::BuildFiles>(
          replay::session_steps::BuildFiles{data.vfs, data.game_metadata});
      if (data.version) {
        out.key.version = std::array{data.version->major, data.version->minor, data.version->patch};
        out.key.build = data.version->build;
      }
      // The lock now lives as long as the last copy of this pointer. A shared_mutex must be
      // unlocked by the thread that locked it, so the read has to be dropped on the thread that
      // made it.
      out.read_lock = std::move(read);
      return out;
    };
  }
  if (cache) {
    ports.renderer_assets = std::make_shared<SharedAssetCache>();
    ports.renderer_assets->cache = std::make_shared<ProgramCache>(std::move(cache));
  }
  return ports;
}

}  // namespace quillhaven::collab::asset_bundle
