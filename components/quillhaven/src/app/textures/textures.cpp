/*
 * Turns decoded icon sets into textures and keeps them for reuse. Images are checked for size
 * before they reach the uploader, and those that fail are left out of the maps, so a missing key
 * means there is no texture. Ships get a second texture, a gold outline computed from the icon's
 * alpha. Finished sets are cached by game version, while single textures sit in a list ordered by
 * last use.
 */
#include "quillhaven/app/textures/textures.hpp"

#include <array>
#include <utility>

namespace quillhaven::app::textures {
namespace {

constexpr std::uint32_t kOutlineMargin = 2;
constexpr std::array<std::uint8_t, 4> kGold{255, 215, 0, 230};
constexpr std::uint8_t kSolidAlpha = 128;  // above this a pixel belongs to the icon's shape

struct Offset {
  int dx;
  int dy;
};
// The disc of radius 2 (dx² + dy² ≤ 4) without its centre, which is the pixel itself.
constexpr std::array<Offset, 12> kDisc{
    {{0, -2}, {-1, -1}, {0, -1}, {1, -1}, {-2, 0}, {-1, 0}, {1, 0}, {2, 0}, {-1, 1}, {0, 1}, {1, 1}, {0, 2}}};

// An absent set leaves the map empty. The name buffer is cut back to the prefix for each key,
// which saves building a new string every time.
void fill_map(TextureMap& out, TextureUploader& uploader, std::string_view prefix, const SharedTextureIconSet& set) {
  if (!set) return;
  out.reserve(set->size());
  std::string name(prefix);
  for (const auto& [key, image] : *set) {
    name.resize(prefix.size());
    name += key;
    if (auto texture = upload_checked(uploader, name, image)) out.emplace(key, std::move(texture));
  }
}

}  // namespace

bool uploadable(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0) return false;
  // Widened before multiplying: in 32 bits, 65536 by 65536 would wrap to 0 and match an empty
  // buffer.
  const std::uint64_t expected = std::uint64_t{image.width} * image.height * 4;
  return image.data.size() == expected;
}

Texture upload_checked(TextureUploader& uploader, std::string_view name, const RgbaImage& image) {
  if (!uploadable(image)) return nullptr;
  return uploader.upload(name, image);
}

// Draws just the ring: pixels that are solid in the icon stay transparent, and those within two
// pixels of a solid one turn gold, including holes inside the shape. A 1x1 solid icon gives a 5x5
// image with 12 gold pixels around an empty centre. An unusable icon gives an empty image, which
// the upload check then rejects.
RgbaImage ship_outline(const RgbaImage& icon) {
  RgbaImage out;
  if (!uploadable(icon)) return out;
  const std::uint32_t w = icon.width;
  const std::uint32_t h = icon.height;
  out.width = w + 2 * kOutlineMargin;
  out.height = h + 2 * kOutlineMargin;
  out.data.assign(std::size_t{out.width} * out.height * 4, 0);
  // The solid mask with a two-pixel transparent border, so the disc test needs no bounds checks.
  const std::size_t mw = out.width + 2 * kOutlineMargin;
  std::vector<std::uint8_t> solid(mw * (out.height + 2 * kOutlineMargin), 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t alpha = icon.data[(std::size_t{y} * w + x) * 4 + 3];
      // The shift is two margins, one for the larger output and one for the mask's own border. For
      // the 1x1 icon the mask is 9 wide and the pixel lands at (4, 4), which is (2, 2) in the
      // output.
      solid[(y + 2 * kOutlineMargin) * mw + x + 2 * kOutlineMargin] = alpha > kSolidAlpha ? 1 : 0;
    }
  }
  for (std::uint32_t y = 0; y < out.height; ++y) {
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const std::size_t centre = (y + kOutlineMargin) * mw + x + kOutlineMargin;
      if (solid[centre] != 0) continue;
      for (const Offset& o : kDisc) {
        // Signed arithmetic, because the disc's offsets can be negative while the index is
        // unsigned.
        if (solid[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(centre) +
                                           o.dy * static_cast<std::ptrdiff_t>(mw) + o.dx)] != 0) {
          std::copy(kGold.begin(), kGold.end(),
                    out.data.begin() + static_cast<std::ptrdiff_t>((std::size_t{y} * out.width + x) * 4));
          break;
        }
      }
    }
  }
  return out;
}

RendererIconTextures build_icon_textures(TextureUploader& uploader, const BuildIconSets& sets) {
  RendererIconTextures textures;
  if (sets.ships) {
    textures.ships.reserve(sets.ships->size());
    textures.ship_outlines.reserve(sets.ships->size());
    for (const auto& [name, image] : *sets.ships) {
      if (auto texture = upload_checked(uploader, "ship_" + name, image))
        textures.ships.emplace(name, std::move(texture));
      // The outline is tried even if the icon's own upload failed, so the two maps may hold
      // different keys.
      if (auto outline = upload_checked(uploader, "ship_outline_" + name, ship_outline(image))) {
        textures.ship_outlines.emplace(name, std::move(outline));
      }
    }
  }
  fill_map(textures.planes, uploader, "plane_", sets.planes);
  fill_map(textures.buildings, uploader, "building_", sets.buildings);
  fill_map(textures.consumables, uploader, "consumable_", sets.consumables);
  fill_map(textures.ribbons, uploader, "ribbon_", sets.ribbons);
  fill_map(textures.subribbons, uploader, "subribbon_", sets.subribbons);
  fill_map(textures.death_causes, uploader, "death_", sets.death_causes);
  fill_map(textures.powerups, uploader, "powerup_", sets.powerups);
  fill_map(textures.skills, uploader, "skill_", sets.crew_skills);
  fill_map(textures.modernizations, uploader, "modernization_", sets.modernizations);
  fill_map(textures.signals, uploader, "signal_", sets.signal_flags);
  return textures;
}

std::size_t RendererIconTextureCache::VersionHash::operator()(
    const std::optional<krev_core::GameVersion>& version) const {
  // Versions are optional, so the empty key needs a fixed hash of its own.
  if (!version) return 0x7A3D;
  std::size_t seed = 17;
  for (const std::uint32_t part : {version->major, version->minor, version->patch, version->build}) {
    // Multiplying between parts makes their order count, so 1.2 and 2.1 generally hash apart.
    seed = seed * 1000003U ^ part;
  }
  return seed;
}

SharedIconTextures RendererIconTextureCache::get_or_build(TextureUploader& uploader,
                                                          const std::optional<krev_core::GameVersion>& version,
                                                          const BuildIconSets& sets) {
  // The version alone is the key: on a hit the given sets are not looked at, so they must be the
  // ones that belong to this version.
  if (const auto found = builds_.find(version); found != builds_.end()) return found->second;
  auto built = std::make_shared<const RendererIconTextures>(build_icon_textures(uploader, sets));
  builds_.emplace(version, built);
  return built;
}

RecentTextureCache::Lookup RecentTextureCache::lookup(const std::optional<krev_core::GameVersion>& version,
                                                      std::string_view name) {
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->version != version || it->name != name) continue;
    // Moved out before the erase, which destroys the element, and then put at the front as the
    // most recently used.
    Entry hit = std::move(*it);
    entries.erase(it);
    entries.push_front(std::move(hit));
    const Texture& texture = entries.front().texture;
    // An entry with a null texture is still a hit: it tells the caller that this name was already
    // tried without success, which differs from the default result of a miss.
    return {texture ? Lookup::Kind::Cached : Lookup::Kind::CachedWithoutTexture, texture};
  }
  return {};
}

}  // namespace quillhaven::app::textures
