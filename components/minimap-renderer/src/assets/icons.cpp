/*
 * Turns icon files read through the build's VFS into sets of RGBA pictures keyed by name, already
 * at the size they are drawn. Ship markers are SVG: they are rasterized enlarged, cropped to what
 * was drawn and fitted into a square. The other kinds are decoded pictures resized directly, found
 * either by probing a fixed table of names (planes, buildings) or by scanning a folder with a rule
 * that turns file names into keys. A folder, file or picture that cannot be found, read or decoded
 * is left out instead of failing the load, so a caller can get a partial or empty set.
 */
#include "krev_minimap_renderer/assets/icons.hpp"

#include "assets_log.hpp"
#include "dovuzeruro/game_params/icons.hpp"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

namespace krev_minimap_renderer::assets {

namespace {

using dovuzeruro::game_params::IconRequest;
using dovuzeruro::game_params::MinimapVisibility;
using dovuzeruro::game_params::Species;

// Side in pixels of ship, plane and building markers; ship drawings are rendered at four times
// this, 72, before being scaled down.
constexpr std::uint32_t kMarkerSide = 18;
constexpr std::uint32_t kConsumableSide = 28;
// Ribbons get this height alone; their width follows the picture's proportions.
constexpr std::uint32_t kRibbonHeight = 32;
// cairo's own limit on an image surface side.
constexpr std::uint32_t kMaxSurfaceSide = 32767;

// The names are the first half of the ship icon keys, and kShipStates gives the second: Destroyer
// with Dead is stored as "Destroyer_dead". Whoever looks icons up must build the same strings, so
// a change here changes the keys.
constexpr std::array<std::pair<Species, std::string_view>, 6> kShipClasses{{{Species::Destroyer, "Destroyer"},
                                                                            {Species::Cruiser, "Cruiser"},
                                                                            {Species::Battleship, "Battleship"},
                                                                            {Species::AirCarrier, "AirCarrier"},
                                                                            {Species::Submarine, "Submarine"},
                                                                            {Species::Auxiliary, "Auxiliary"}}};
constexpr std::array<std::pair<MinimapVisibility, std::string_view>, 4> kShipStates{
    {{MinimapVisibility::Visible, ""},
     {MinimapVisibility::Dead, "_dead"},
     {MinimapVisibility::Invisible, "_invisible"},
     {MinimapVisibility::LastVisible, "_last_visible"}}};
// Plane file names are a kind, an underscore and a relation, such as "scout_enemy". Both tables
// are probed in full for each plane folder, 18 x 5 = 90 names, so a new kind is not loaded until
// it is listed.
constexpr std::array<std::string_view, 5> kPlaneRelations{"ally", "enemy", "own", "division", "teamkiller"};
constexpr std::array<std::string_view, 18> kPlaneKinds{"fighter_he",
                                                       "fighter_ap",
                                                       "fighter_he_st2024",
                                                       "bomber_he",
                                                       "bomber_ap",
                                                       "bomber_ap_st2024",
                                                       "skip_he",
                                                       "skip_ap",
                                                       "torpedo_regular",
                                                       "torpedo_regular_st2024",
                                                       "torpedo_deepwater",
                                                       "auxiliary",
                                                       "fighter",
                                                       "fighter_upgrade",
                                                       "scout",
                                                       "smoke",
                                                       "bomber_depth_charge",
                                                       "bomber_mine"};
constexpr std::array<std::string_view, 8> kBuildingKinds{"airbase", "air_defence", "artillery", "generator",
                                                         "radar",   "station",     "supply",    "tower"};
// Combined with a kind into both the file name and the key: "tower" and "dead" read
// "icon_ground_tower_dead.png" and are stored as "tower_dead".
constexpr std::array<std::string_view, 7> kBuildingStates{
    "ally", "enemy", "neutral", "dead", "suppressed_ally", "suppressed_enemy", "suppressed_neutral"};

using dovuzeruro::game_params::AssetIconKind;
using dovuzeruro::game_params::PlaneMarkerKind;

// The game's folder of an icon kind.
std::string dir_of(AssetIconKind kind) { return kind.candidate_dirs().front(); }

// The directory at `path` when it exists.
std::optional<BuildVfs> find_dir(const BuildVfs& vfs, std::string_view path) {
  auto dir = vfs.join(path);
  if (!dir) return std::nullopt;
  const auto is_dir = dir->is_dir();
  // A failed query counts the same as a path that is no folder, so callers have a single "not
  // there" case to handle.
  if (!is_dir || !*is_dir) return std::nullopt;
  return std::move(*dir);
}

// A key from a file name, or nothing when the name fails the loader's rule.
using NameRule = std::optional<std::string> (*)(std::string_view name);

// Every entry of `dir` in the VFS's order that passes the rule, decoded and resized by `size`.
template <typename Size>
void scan_dir(const BuildVfs& dir, NameRule rule, Size size, IconSet& set) {
  // An unreadable folder leaves the set as it was, without an error.
  const auto entries = dir.read_dir();
  if (!entries) return;
  for (const auto& entry : *entries) {
    // The rule runs before the file is read, so rejected names cost no decoding. When two entries
    // give the same key, the later one in the folder's order replaces the earlier.
    const auto key = rule(entry.file_name());
    if (!key) continue;
    const auto picture = load_vfs_image(entry);
    if (!picture) continue;
    // The size is asked for after decoding because it may depend on the picture, as it does for
    // ribbons.
    const auto [w, h] = size(*picture);
    set.insert_or_assign(*key, resize_lanczos3(*picture, w, h));
  }
}

// A size for scan_dir that ignores the picture's proportions: whatever comes in is stretched or
// shrunk to side x side.
auto square(std::uint32_t side) {
  return [side](const RgbaImage&) { return std::pair{side, side}; };
}

// The text between a prefix and a suffix, when the name has both and is at least `min_size` long.
std::optional<std::string_view> between(std::string_view name, std::string_view prefix, std::string_view suffix,
                                        std::size_t min_size) {
  // The callers that name a prefix pass the summed lengths of prefix and suffix as `min_size`,
  // which keeps the subtraction below from wrapping. "consumable_" and ".png" make 11 + 4 = 15, so
  // "consumable_PCY009.png" with 21 characters leaves the 6 of "PCY009". A name of exactly the
  // minimum gives an empty text, not nothing.
  if (name.size() < min_size || !name.starts_with(prefix) || !name.ends_with(suffix)) return std::nullopt;
  return name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
}

void load_scanned(const BuildVfs& vfs, std::string_view dir_path, NameRule rule, std::uint32_t side, IconSet& set) {
  if (const auto dir = find_dir(vfs, dir_path)) scan_dir(*dir, rule, square(side), set);
}

// A request without an image, or with one that cannot be rasterized, leaves its key absent. A
// document that merely draws nothing still takes the key, with a transparent picture.
void load_ship_icon(const IconRequest& request, std::string key, const BuildVfs& vfs, IconSet& set) {
  const auto bytes = dovuzeruro::game_params::load_icon_image(request, vfs);
  if (!bytes) return;
  if (auto icon = rasterize_svg_icon(*bytes, kMarkerSide)) set.insert_or_assign(std::move(key), std::move(*icon));
}

// An RsvgHandle is a GObject, so it is released by dropping the reference and not by a free
// function of its own.
struct RsvgHandleDeleter {
  void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};
struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// The document's size in pixels: its width and height, else its view box.
std::pair<double, double> document_size(RsvgHandle* handle) {
  double width = 0.0;
  double height = 0.0;
  // This fails when width or height is missing or cannot be turned into pixels, for example when
  // given as a percentage; the view box then supplies the proportions. Without either, the 0 x 0
  // result makes the caller skip drawing.
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) return {width, height};
  gboolean has_width = FALSE;
  gboolean has_height = FALSE;
  gboolean has_viewbox = FALSE;
  RsvgLength w{};
  RsvgLength h{};
  RsvgRectangle viewbox{};
  rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &w, &has_height, &h, &has_viewbox, &viewbox);
  if (has_viewbox) return {viewbox.width, viewbox.height};
  return {0.0, 0.0};
}

}  // namespace

std::optional<RgbaImage> load_vfs_image(const BuildVfs& path) {
  auto bytes = path.read_bytes();
  // An empty file is dropped here, before the decoder sees it.
  if (!bytes || bytes->empty()) return std::nullopt;
  return decode_image(*bytes);
}

// Gives nothing for a side of 0, a side too large for cairo, or data that does not parse. A
// document without a usable size or visible pixels gives a fully transparent square instead.
std::optional<RgbaImage> rasterize_svg_icon(std::span<const std::uint8_t> svg, std::uint32_t side) {
  // Drawing at four times the side leaves detail for the final downscale to smooth. The product is
  // taken in 64 bits so that a huge side cannot wrap past the check: 8191 gives 32764 and passes,
  // 8192 gives 32768 and is refused.
  const std::uint64_t n64 = std::uint64_t{side} * 4;
  if (n64 == 0 || n64 > kMaxSurfaceSide) return std::nullopt;
  const auto n = static_cast<int>(n64);

  // No base file: the document cannot reach any file or address it names.
  GError* error = nullptr;
  std::unique_ptr<RsvgHandle, RsvgHandleDeleter> handle(rsvg_handle_new_from_data(svg.data(), svg.size(), &error));
  if (!handle) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, n, n));
  // cairo reports a failed allocation through the surface's status, not through a null pointer.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;

  const auto [width, height] = document_size(handle.get());
  if (std::isfinite(width) && std::isfinite(height) && width > 0.0 && height > 0.0) {
    // The larger scale that still fits both ways, with the drawing centred. On a 72-pixel surface
    // a 30 x 20 document gets k = min(2.4, 3.6) = 2.4, so it is drawn 72 x 48 with its top at 12.
    const double k = std::min(n / width, n / height);
    const RsvgRectangle viewport{(n - k * width) / 2.0, (n - k * height) / 2.0, k * width, k * height};
    std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));
    if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error)) {
      // A document that fails part way keeps what it drew, like one that draws nothing.
      if (error) g_error_free(error);
      error = nullptr;
    }
  }
  // Pending drawing has to be flushed before the pixels are read directly from memory.
  cairo_surface_flush(surface.get());

  const std::uint8_t* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  // ARGB32 is premultiplied, one native-endian word per pixel with alpha in the top byte.
  auto pixel = [&](int x, int y) { return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4); };
  // Inclusive bounds of the pixels that are not fully transparent. They start inverted, so x1 is
  // still -1 when nothing was drawn.
  int x0 = n, y0 = n, x1 = -1, y1 = -1;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      if ((pixel(x, y) >> 24) != 0) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
    }
  }
  RgbaImage out{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4, 0)};
  // A blank drawing has no box to crop, and the inverted bounds would give nonsense sizes below.
  if (x1 < 0) return out;

  // One pixel of margin around what was drawn.
  const int left = std::max(x0 - 1, 0);
  const int top = std::max(y0 - 1, 0);
  // `right` and `bottom` are exclusive, hence + 2 for one pixel of margin. Pixels 10 to 61 across
  // give left 9 and right 63, a crop 54 wide; 20 to 49 down give 19 to 51, a crop 32 high.
  const int right = std::min(x1 + 2, n);
  const int bottom = std::min(y1 + 2, n);
  RgbaImage crop{static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top), {}};
  crop.data.reserve(std::size_t{crop.width} * crop.height * 4);
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const std::uint32_t p = pixel(x, y);
      const std::uint32_t a = p >> 24;
      // Handled apart because the colour is divided by the alpha below.
      if (a == 0) {
        crop.data.insert(crop.data.end(), {0, 0, 0, 0});
        continue;
      }
      const float scale = static_cast<float>(a) / 255.0f;
      // Undoes the premultiplication and reorders the word to R, G, B bytes. A channel of 64 under
      // alpha 128 becomes 64 / (128 / 255) = 127.5, stored as 127. The clamp keeps the conversion
      // to a byte in range.
      for (int shift : {16, 8, 0}) {
        const float c = static_cast<float>((p >> shift) & 0xFF) / scale;
        crop.data.push_back(static_cast<std::uint8_t>(std::clamp(c, 0.0f, 255.0f)));
      }
      crop.data.push_back(static_cast<std::uint8_t>(a));
    }
  }

  // Scales the crop, up or down, until its longer side fills the square: 54 x 32 into 18 gives f =
  // 1/3 and a picture 18 x 11.
  const double f = std::min(static_cast<double>(side) / crop.width, static_cast<double>(side) / crop.height);
  const auto fitted_w = std::max<std::uint32_t>(static_cast<std::uint32_t>(std::round(crop.width * f)), 1);
  const auto fitted_h = std::max<std::uint32_t>(static_cast<std::uint32_t>(std::round(crop.height * f)), 1);
  // Keeping both sides at most `side` means the unsigned offsets below cannot wrap. In the 18 x 11
  // case oy is (18 - 11) / 2 = 3, leaving 3 rows clear above and 4 below.
  const RgbaImage fitted = resize_lanczos3(crop, std::min(fitted_w, side), std::min(fitted_h, side));
  const std::uint32_t ox = (side - fitted.width) / 2;
  const std::uint32_t oy = (side - fitted.height) / 2;
  for (std::uint32_t y = 0; y < fitted.height; ++y) {
    // Rows are copied one by one since the fitted picture may be narrower than the square; the
    // border around it keeps the zeros `out` was filled with.
    std::copy_n(fitted.data.data() + std::size_t{y} * fitted.width * 4, std::size_t{fitted.width} * 4,
                out.data.data() + ((std::size_t{oy} + y) * side + ox) * 4);
  }
  return out;
}

IconSet load_minimap_ship_icons(const BuildVfs& vfs) {
  IconSet set;
  for (const auto& [species, name] : kShipClasses) {
    for (const auto& [state, suffix] : kShipStates) {
      load_ship_icon({IconRequest::MinimapShip{species, state}}, std::string(name) + std::string(suffix), vfs, set);
    }
    // The player's own ship has only two looks, alive and dead, so it is requested separately from
    // the state table: "Cruiser_self" and "Cruiser_dead_self".
    load_ship_icon({IconRequest::MinimapSelf{species, true}}, std::string(name) + "_self", vfs, set);
    load_ship_icon({IconRequest::MinimapSelf{species, false}}, std::string(name) + "_dead_self", vfs, set);
  }
  assets_log()->debug("Loaded ship icons count={}", set.size());
  if (set.empty()) assets_log()->warn("No ship icons loaded, using fallback circles");
  return set;
}

IconSet load_minimap_plane_icons(const BuildVfs& vfs) {
  IconSet set;
  for (const auto marker : {PlaneMarkerKind::Consumables, PlaneMarkerKind::Controllable, PlaneMarkerKind::AirSupport}) {
    const auto dir = find_dir(vfs, dir_of(AssetIconKind(marker)));
    if (!dir) continue;
    // The folder's name becomes part of the key, as in "folder/scout_ally", because the same stem
    // is probed in all three folders and would otherwise overwrite its namesake.
    const std::string dir_name(dir->file_name());
    for (const auto kind : kPlaneKinds) {
      for (const auto relation : kPlaneRelations) {
        const std::string stem = std::string(kind) + "_" + std::string(relation);
        const auto file = dir->join(stem + ".png");
        if (!file) continue;
        if (const auto picture = load_vfs_image(*file)) {
          set.insert_or_assign(dir_name + "/" + stem, resize_lanczos3(*picture, kMarkerSide, kMarkerSide));
        }
      }
    }
  }
  assets_log()->debug("Loaded plane icons count={}", set.size());
  return set;
}

IconSet load_minimap_building_icons(const BuildVfs& vfs) {
  IconSet set;
  const auto dir = find_dir(vfs, dir_of(AssetIconKind::BuildingIcons));
  // Without the folder the set comes back empty and no count is logged.
  if (!dir) return set;
  for (const auto kind : kBuildingKinds) {
    for (const auto state : kBuildingStates) {
      const std::string key = std::string(kind) + "_" + std::string(state);
      const auto file = dir->join("icon_ground_" + key + ".png");
      if (!file) continue;
      if (const auto picture = load_vfs_image(*file)) {
        set.insert_or_assign(key, resize_lanczos3(*picture, kMarkerSide, kMarkerSide));
      }
    }
  }
  assets_log()->debug("Loaded building icons count={}", set.size());
  return set;
}

IconSet load_minimap_consumable_icons(const BuildVfs& vfs) {
  IconSet set;
  load_scanned(
      vfs, dir_of(AssetIconKind::Consumables),
      [](std::string_view name) -> std::optional<std::string> {
        const auto key = between(name, "consumable_", ".png", 15);
        // Only names whose remainder starts with "PCY" are kept, and that remainder is the key.
        if (!key || key->size() < 3 || !key->starts_with("PCY")) return std::nullopt;
        return std::string(*key);
      },
      kConsumableSide, set);
  assets_log()->debug("Loaded consumable icons count={}", set.size());
  return set;
}

IconSet load_minimap_ribbon_icons(const BuildVfs& vfs, RibbonDirKind kind) {
  IconSet set;
  if (const auto dir =
          find_dir(vfs, dir_of(kind == RibbonDirKind::Ribbons ? AssetIconKind::Ribbons : AssetIconKind::SubRibbons))) {
    scan_dir(
        *dir,
        [](std::string_view name) -> std::optional<std::string> {
          // Cuts at the last dot only, so "a.b.png" becomes "a.b"; a name without a dot, or whose
          // only dot comes first, stays whole. No extension is demanded here, so files that are
          // not pictures are left for the decoding step to drop.
          const auto dot = name.rfind('.');
          return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
        },
        [](const RgbaImage& picture) {
          // Keeps the proportions at the fixed height: 120 x 60 becomes 64 x 32. A sliver of 1 x
          // 100 would round to width 0 and is raised to 1, while 65535 caps very wide pictures.
          const double width = std::round(static_cast<double>(kRibbonHeight) * picture.width / picture.height);
          return std::pair{std::max<std::uint32_t>(static_cast<std::uint32_t>(std::min(width, 65535.0)), 1),
                           kRibbonHeight};
        },
        set);
  }
  assets_log()->debug("Loaded ribbon icons count={}", set.size());
  return set;
}

IconSet load_minimap_powerup_icons(const BuildVfs& vfs, std::uint32_t side) {
  IconSet set;
  load_scanned(
      vfs, dir_of(AssetIconKind::PowerupDrops),
      [](std::string_view name) -> std::optional<std::string> {
        const auto key = between(name, "icon_marker_", ".png", 16);
        // Drops the "_small" variants, which would otherwise be stored as separate icons under
        // keys of their own.
        if (!key || (key->size() >= 6 && key->ends_with("_small"))) return std::nullopt;
        return std::string(*key);
      },
      side, set);
  assets_log()->debug("Loaded powerup icons count={}", set.size());
  return set;
}

IconSet load_minimap_death_cause_icons(const BuildVfs& vfs, std::uint32_t side) {
  IconSet set;
  load_scanned(
      vfs, dir_of(AssetIconKind::DeathCauseIcons),
      [](std::string_view name) -> std::optional<std::string> {
        // This name lacks the "icon_frag_" prefix, so it needs its own case ahead of the general
        // rule, which would reject it.
        if (name == "frags.png") return "frags";
        const auto key = between(name, "icon_frag_", ".png", 14);
        return key ? std::optional<std::string>(*key) : std::nullopt;
      },
      side, set);
  assets_log()->debug("Loaded death cause icons count={}", set.size());
  return set;
}

IconSet load_minimap_signal_flag_icons(const BuildVfs& vfs, std::uint32_t side) {
  IconSet set;
  load_scanned(
      vfs, dir_of(AssetIconKind::SignalFlags),
      [](std::string_view name) -> std::optional<std::string> {
        const auto stem = between(name, "", ".png", 4);
        // The prefix belongs to the key here: "PCEF001.png" is stored as "PCEF001", unlike the
        // kinds whose prefix is cut off.
        if (!stem || stem->size() < 4 || !stem->starts_with("PCEF")) return std::nullopt;
        return std::string(*stem);
      },
      side, set);
  assets_log()->debug("Loaded signal flag icons count={}", set.size());
  return set;
}

IconSet load_minimap_modernization_icons(const BuildVfs& vfs, std::uint32_t side) {
  IconSet set;
  load_scanned(
      vfs, dir_of(AssetIconKind::Modernizations),
      [](std::string_view name) -> std::optional<std::string> {
        const auto key = between(name, "icon_modernization_", ".png", 23);
        return key ? std::optional<std::string>(*key) : std::nullopt;
      },
      side, set);
  assets_log()->debug("Loaded modernization icons count={}", set.size());
  return set;
}

IconSet load_minimap_crew_skill_icons(const BuildVfs& vfs, std::uint32_t side) {
  IconSet set;
  const auto dir = find_dir(vfs, dir_of(AssetIconKind::CrewSkills));
  if (!dir) {
    assets_log()->debug("crew skills dir not found");
    return set;
  }
  // Pictures lying directly in the folder keep their stem unchanged as the key; the renaming
  // further down applies to the subfolders alone.
  scan_dir(
      *dir,
      [](std::string_view name) -> std::optional<std::string> {
        const auto stem = between(name, "", ".png", 4);
        return stem ? std::optional<std::string>(*stem) : std::nullopt;
      },
      square(side), set);
  // Older layouts keep the pictures one level down, big before small.
  for (const std::string_view sub : {"big", "small"}) {
    // The first place that yields a picture wins, so the set does not mix layouts or sizes.
    // "small" is read only when both the folder itself and "big" gave nothing.
    if (!set.empty()) break;
    const auto sub_dir = find_dir(*dir, sub);
    if (!sub_dir) continue;
    scan_dir(
        *sub_dir,
        [](std::string_view name) -> std::optional<std::string> {
          auto stem = between(name, "", ".png", 4);
          if (!stem) return std::nullopt;
          // Leaves out the inactive and penalty variants of a skill. The bare "_penalty" is
          // compared separately because it is exactly 8 characters long and the length test wants
          // more.
          if (*stem == "_penalty" ||
              (stem->size() > 8 && (stem->ends_with("_inactive") || stem->ends_with("_penalty")))) {
            return std::nullopt;
          }
          // The longer prefix must be tried first: "icon_perk_" matches the small names too and
          // would leave "small_" at the front of the key.
          if (stem->size() > 15 && stem->starts_with("icon_perk_small_")) {
            stem->remove_prefix(16);
          } else if (stem->starts_with("icon_perk_")) {
            stem->remove_prefix(10);
          }
          // Converted so that differently spelled file names end up in one key style.
          return dovuzeruro::game_params::snake_case(*stem);
        },
        square(side), set);
  }
  assets_log()->debug("Loaded crew skill icons count={}", set.size());
  return set;
}

}  // namespace krev_minimap_renderer::assets
