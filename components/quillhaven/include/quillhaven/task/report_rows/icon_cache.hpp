#pragma once
// The bytes of the game icons that the per-player sections show (achievements, consumables, captain skills,
// modernizations, signal flags), each file read at most once per build. A miss is never remembered, so a file
// is looked for again on the next request. Decoding into textures is the callers' business.

#include "dovuzeruro/game_params/icons.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "quillhaven/data/game_data/build_data.hpp"

#include <array>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillhaven::task::report_rows {

using data::game_data::IconFile;
using data::game_data::SharedIconFile;

enum class IconKind : std::uint8_t { Achievement, Consumable, CrewSkill, Modernization, SignalFlag };

// Reads the first existing candidate of `request` whole; none when no candidate exists or reading fails.
std::optional<SharedIconFile> load_icon_file_shared(const dovuzeruro::data::BuildVfs& vfs,
                                                    const dovuzeruro::game_params::IconRequest& request);

class IconCache {
 public:
  IconCache() = default;
  // Copies the handles of one build's data; the caller holds its read lock.
  explicit IconCache(const data::game_data::BuildData& build);
  IconCache(std::optional<dovuzeruro::data::BuildVfs> vfs,
            std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider> provider);

  // Needs the write lock.
  std::optional<SharedIconFile> get_or_load(IconKind kind, std::string_view name);
  // Crew skills only, never reads a file: the read lock is enough.
  std::optional<SharedIconFile> get(std::string_view name) const;
  // Any kind, never reads a file: the read lock is enough.
  std::optional<SharedIconFile> find(IconKind kind, std::string_view name) const;
  // Modernizations: one entry per position while both lists last; an absent name gives none, an icon already
  // found is kept, the others are loaded. Needs the write lock.
  std::vector<std::optional<SharedIconFile>> get_or_load_many(std::span<const std::optional<std::string>> names,
                                                              std::span<const std::optional<SharedIconFile>> loaded);
  // Modernizations already loaded, never reads: the read lock is enough.
  std::vector<std::optional<SharedIconFile>> resolve_module_icons(
      std::span<const std::optional<std::string>> names) const;

  const std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider>& provider() const { return provider_; }

  // The game's ribbon and sub-ribbon icons by name, filled when the report is built.
  data::game_data::RibbonIconMap ribbon_icons;
  data::game_data::RibbonIconMap subribbon_icons;

 private:
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  using IconMap = std::unordered_map<std::string, SharedIconFile, NameHash, std::equal_to<>>;

  std::optional<dovuzeruro::data::BuildVfs> vfs_;
  std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider> provider_;
  std::array<IconMap, 5> maps_;
};

// The cache shared by a report's views behind the reader-writer lock its callers take.
struct LockedIconCache {
  explicit LockedIconCache(IconCache initial) : cache(std::move(initial)) {}
  mutable std::shared_mutex lock;
  IconCache cache;
};
using SharedIconCache = std::shared_ptr<LockedIconCache>;

}  // namespace quillhaven::task::report_rows
