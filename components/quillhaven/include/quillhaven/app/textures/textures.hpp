#pragma once
// The GPU textures of the renderer windows and the replay previews: every icon of a build's eleven icon
// sets, and a gold outline of each ship icon for the selected ship. Uploads go through a small
// interface, so tests count them and the program's OpenGL back end performs them.

#include "krev_core/game_version.hpp"
#include "krev_minimap_renderer/canvas/pixmap.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quillhaven::app::textures {

using krev_minimap_renderer::RgbaImage;
using TextureIconSet = std::map<std::string, RgbaImage, std::less<>>;
using SharedTextureIconSet = std::shared_ptr<const TextureIconSet>;

// One texture on the GPU, released when the last handle goes. `id` is what the GUI draws with.
class GpuTexture {
 public:
  GpuTexture(void* id, std::uint32_t width, std::uint32_t height, std::function<void()> release)
      : id_(id), width_(width), height_(height), release_(std::move(release)) {}
  ~GpuTexture() {
    if (release_) release_();
  }
  GpuTexture(const GpuTexture&) = delete;
  GpuTexture& operator=(const GpuTexture&) = delete;

  void* id() const { return id_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  void* id_;
  std::uint32_t width_;
  std::uint32_t height_;
  std::function<void()> release_;
};
using Texture = std::shared_ptr<const GpuTexture>;

// Uploads straight-alpha RGBA pictures with linear filtering, clamped edges and no mipmaps. Called on the
// GUI thread only. `name` is the texture's debug name.
class TextureUploader {
 public:
  virtual ~TextureUploader() = default;
  // None when the GPU refuses the picture.
  virtual Texture upload(std::string_view name, const RgbaImage& image) = 0;
  // Replaces the pixels of a texture this uploader made when the picture has the texture's size and passes
  // `uploadable`; false otherwise, and then the caller uploads a new texture.
  virtual bool update(const GpuTexture& texture, const RgbaImage& image) {
    (void)texture;
    (void)image;
    return false;
  }
};

// Whether the picture can be uploaded: not empty, and exactly width x height x 4 bytes.
bool uploadable(const RgbaImage& image);
// `upload` for pictures that pass `uploadable`; none for the others, which never reach the GPU.
Texture upload_checked(TextureUploader& uploader, std::string_view name, const RgbaImage& image);

// The eleven icon sets of a build, as the renderer asset cache hands them out; a missing set is empty.
struct BuildIconSets {
  SharedTextureIconSet ships, planes, buildings, consumables, ribbons, subribbons, death_causes, powerups, crew_skills,
      modernizations, signal_flags;
};
// The same sets from any record with these eleven field names (the renderer window's assets).
template <class Assets>
BuildIconSets build_icon_sets_of(const Assets& a) {
  return {a.ships,        a.planes,   a.buildings,   a.consumables,    a.ribbons,     a.subribbons,
          a.death_causes, a.powerups, a.crew_skills, a.modernizations, a.signal_flags};
}

using TextureMap = std::unordered_map<std::string, Texture>;

// Every icon texture of one build by icon name; immutable once built, shared.
struct RendererIconTextures {
  TextureMap ships;           // "ship_" + name
  TextureMap ship_outlines;   // "ship_outline_" + name
  TextureMap planes;          // "plane_" + name
  TextureMap buildings;       // "building_" + name
  TextureMap consumables;     // "consumable_" + name
  TextureMap ribbons;         // "ribbon_" + name
  TextureMap subribbons;      // "subribbon_" + name
  TextureMap death_causes;    // "death_" + name
  TextureMap powerups;        // "powerup_" + name
  TextureMap skills;          // "skill_" + name
  TextureMap modernizations;  // "modernization_" + name
  TextureMap signals;         // "signal_" + name
};
using SharedIconTextures = std::shared_ptr<const RendererIconTextures>;

// A renderer window's textures: its map, the recording player's silhouette (may come on a later frame)
// and its build's icons.
struct RendererTextures {
  Texture map;              // "replay_map"
  Texture self_silhouette;  // "stats_silhouette"
  SharedIconTextures icons;
};

// The gold ring, up to two pixels wide, around the icon's opaque shape (alpha above 128); the picture
// grows by two pixels on each side and the icon's own area stays clear.
RgbaImage ship_outline(const RgbaImage& icon);

RendererIconTextures build_icon_textures(TextureUploader& uploader, const BuildIconSets& sets);

// The previews' textures per game build (all four version parts; an unknown version is a key of its own).
// Entries are never removed. The caller holds the cache's mutex.
class RendererIconTextureCache {
 public:
  SharedIconTextures get_or_build(TextureUploader& uploader, const std::optional<krev_core::GameVersion>& version,
                                  const BuildIconSets& sets);
  std::size_t size() const { return builds_.size(); }

 private:
  struct VersionHash {
    std::size_t operator()(const std::optional<krev_core::GameVersion>& version) const;
  };
  std::unordered_map<std::optional<krev_core::GameVersion>, SharedIconTextures, VersionHash> builds_;
};

// The previews' recently used single textures, most recent first. The replay list inserts entries and
// bounds the list's length; an entry without texture records that the texture does not exist.
class RecentTextureCache {
 public:
  struct Entry {
    std::optional<krev_core::GameVersion> version;
    std::string name;
    Texture texture;
  };
  struct Lookup {
    enum class Kind : std::uint8_t { NotCached, CachedWithoutTexture, Cached };
    Kind kind = Kind::NotCached;
    Texture texture;
  };

  // A hit moves its entry to the front; a miss changes nothing.
  Lookup lookup(const std::optional<krev_core::GameVersion>& version, std::string_view name);

  std::deque<Entry> entries;
};

}  // namespace quillhaven::app::textures
