/*
 * Turns a map's name into its side length in world units, read from space.settings, and into a
 * square background picture without alpha, composed from up to two PNGs. Both loaders pass the
 * name through map_folder_name before it becomes part of a path, then read through the given
 * BuildVfs. Input that cannot be found, read or parsed comes back as an empty optional, which
 * leaves the choice of a default to the caller.
 */
#include "krev_minimap_renderer/assets/map.hpp"

#include "assets_log.hpp"
#include "dovuzeruro/game_params/icons.hpp"
#include "krev_core/saturating_cast.hpp"
#include "krev_core/utf8.hpp"

#include <pugixml.hpp>

#include <array>
#include <charconv>
#include <cmath>

namespace krev_minimap_renderer::assets {

namespace {

// Stripped at most once, so "spaces/x" and "x" name the same folder; the loaders below add it back
// themselves.
constexpr std::string_view kSpacesPrefix = "spaces/";

// Digits with an optional leading sign, nothing else; "+" is accepted as well as "-".
template <typename T>
std::optional<T> parse_number(std::string_view text) {
  // std::from_chars takes a minus but no plus, so one plus is removed. The test of the second
  // character keeps "+-5" from being read as -5, and a lone "+" stays in place and fails.
  if (text.size() >= 2 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: "12abc" parses as 12 without an error but stops before the end, while
  // an empty text or a value out of range sets the error code.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Accepts both minX="-8" on the element and a child <minX>-8</minX>; the attribute wins when both
// are there. The view points into the XML document's memory, so the document has to outlive it.
std::optional<std::string_view> bound_text(const pugi::xml_node& bounds, const char* name) {
  if (const auto attribute = bounds.attribute(name)) return std::string_view(attribute.value());
  const auto child = bounds.child(name);
  if (!child) return std::nullopt;
  const auto text = child.first_child();
  if (text.type() != pugi::node_pcdata && text.type() != pugi::node_cdata) return std::nullopt;
  return std::string_view(text.value());
}

// Searches depth first, so the element may sit at any depth and the first one in document order
// counts. The returned node tests false when there is none.
pugi::xml_node first_element(const pugi::xml_document& doc, std::string_view name) {
  return doc.find_node([name](const pugi::xml_node& node) {
    return node.type() == pugi::node_element && std::string_view(node.name()) == name;
  });
}

// Extent in world units: (max - min + 1 - 4) chunks, the difference taken in 64 bits.
std::int32_t extent(std::int32_t min, std::int32_t max, double chunk) {
  // Both bounds are inclusive, hence the +1. For -8 and 7 this gives 7 + 8 + 1 - 4 = 12 chunks, or
  // 1200 units with chunks of 100. Bounds near the two ends of the 32-bit range would overflow a
  // 32-bit difference.
  const std::int64_t chunks = std::int64_t{max} - min + 1 - 4;
  return krev_core::saturating_cast<std::int32_t>(std::round(static_cast<double>(chunks) * chunk));
}

}  // namespace

std::optional<std::string> map_folder_name(std::string_view map_name) {
  if (map_name.starts_with(kSpacesPrefix)) map_name.remove_prefix(kSpacesPrefix.size());
  if (map_name.find(':') != std::string_view::npos) return std::nullopt;
  // Folders below the maps folder are kept; each part must be a plain name, so the path cannot climb out
  // of the folder, start at the root or skip a level.
  for (std::string_view rest = map_name;;) {
    // Without a slash, substr(0, npos) takes the whole rest and the loop ends after that part. An
    // empty part, as in "a//b" or after a trailing slash, goes through the check like the others.
    const auto slash = rest.find('/');
    if (!dovuzeruro::game_params::is_safe_path_component(rest.substr(0, slash))) return std::nullopt;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return std::string(map_name);
}

// All four bounds are required and must be whole numbers; one that is absent or malformed makes
// the whole result empty.
std::optional<SpaceSettings> parse_space_settings(std::string_view bytes) {
  const std::string text = krev_core::utf8_lossy(bytes);
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size())) return std::nullopt;
  const auto bounds = first_element(doc, "bounds");
  if (!bounds) return std::nullopt;

  SpaceSettings out;
  // Pairs each name with the field it fills, so that the four bounds share one path of lookup,
  // parsing and failure.
  const std::array<std::pair<const char*, std::int32_t*>, 4> fields{
      {{"minX", &out.min_x}, {"maxX", &out.max_x}, {"minY", &out.min_y}, {"maxY", &out.max_y}}};
  for (const auto& [name, target] : fields) {
    const auto text_value = bound_text(bounds, name);
    if (!text_value) return std::nullopt;
    const auto value = parse_number<std::int32_t>(*text_value);
    if (!value) return std::nullopt;
    *target = *value;
  }
  // Optional, unlike the bounds: if the element is absent, empty or not a number, chunk_size keeps
  // the value SpaceSettings starts with.
  if (const auto chunk = first_element(doc, "chunkSize")) {
    const auto first = chunk.first_child();
    if (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata) {
      if (const auto value = parse_number<double>(first.value())) out.chunk_size = *value;
    }
  }
  // The map is treated as a square with the longer side: 12 chunks by 10 gives the length of 12.
  out.space_size = std::max(extent(out.min_x, out.max_x, out.chunk_size), extent(out.min_y, out.max_y, out.chunk_size));
  // With a positive chunk size, four chunks or fewer on both axes leave nothing after the
  // subtraction in extent.
  if (out.space_size <= 0) return std::nullopt;
  return out;
}

// An empty file counts as a failed read, so a caller that gets a value has at least one byte.
std::optional<std::vector<std::uint8_t>> read_game_file(const BuildVfs& vfs, std::string_view path) {
  auto file = vfs.join(path);
  if (!file) return std::nullopt;
  auto bytes = file->read_bytes();
  if (!bytes || bytes->empty()) return std::nullopt;
  // Dereferencing gives an lvalue, so without the move the whole buffer would be copied.
  return std::move(*bytes);
}

std::optional<RgbaImage> load_game_image(const BuildVfs& vfs, std::string_view path) {
  const auto bytes = read_game_file(vfs, path);
  if (!bytes) return std::nullopt;
  return decode_image(*bytes);
}

// A rejected name tries no path at all and ends at the same warning as a missing file, with an
// empty list of tried paths.
std::optional<std::int32_t> load_map_metadata(std::string_view map_name, const BuildVfs& vfs) {
  const auto map = map_folder_name(map_name);
  std::vector<std::string> tried;
  std::optional<std::vector<std::uint8_t>> bytes;
  if (map) {
    // The first path that can be read wins. The choice rests on reading alone: if that file then
    // fails to parse, the second path is not tried.
    for (const auto& path : {"spaces/" + *map + "/space.settings", "content/gameplay/" + *map + "/space.settings"}) {
      tried.push_back(path);
      bytes = read_game_file(vfs, path);
      if (bytes) {
        assets_log()->debug("Loaded space.settings path={}", path);
        break;
      }
    }
  }
  if (!bytes) {
    assets_log()->warn("Could not load space.settings, using defaults map={} tried=[{}]",
                       map ? std::string_view(*map) : map_name, fmt::join(tried, ", "));
    return std::nullopt;
  }
  const auto settings =
      parse_space_settings(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!settings) return std::nullopt;
  // Dereferencing map is valid here, because bytes can only have been filled inside the branch
  // where map has a value.
  assets_log()->debug("Map metadata map={} bounds_min=({}, {}) bounds_max=({}, {}) chunk_size={} space_size={}", *map,
                      settings->min_x, settings->min_y, settings->max_x, settings->max_y, settings->chunk_size,
                      settings->space_size);
  return settings->space_size;
}

// Either picture alone is enough; the result is empty only when neither can be loaded.
std::optional<RgbImage> load_minimap_image(std::string_view map_name, const BuildVfs& vfs) {
  const auto map = map_folder_name(map_name);
  std::optional<RgbaImage> water;
  std::optional<RgbaImage> land;
  if (map) {
    water = load_game_image(vfs, "spaces/" + *map + "/minimap_water.png");
    land = load_game_image(vfs, "spaces/" + *map + "/minimap.png");
  }
  RgbaImage picture;
  if (water && land) {
    picture = std::move(*water);
    // Land over water, straight alpha, top-left corners together; land outside the water is dropped.
    const std::uint32_t w = std::min(picture.width, land->width);
    const std::uint32_t h = std::min(picture.height, land->height);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint8_t* s = land->data.data() + (std::size_t{y} * land->width + x) * 4;
        std::uint8_t* d = picture.data.data() + (std::size_t{y} * picture.width + x) * 4;
        // Straight-alpha "over". Land red 200 with alpha 128 (sa about 0.502) on opaque water red
        // 100 gives oa = 1 and 200 * 0.502 + 100 * 0.498, which rounds to 150.
        const float sa = s[3] / 255.0f;
        const float da = d[3] / 255.0f;
        const float oa = sa + da * (1.0f - sa);
        for (int c = 0; c < 3; ++c) {
          // Where both pixels are fully transparent oa is zero, and the test avoids dividing zero
          // by zero.
          const float v = oa > 0.0f ? (s[c] * sa + d[c] * da * (1.0f - sa)) / oa : 0.0f;
          d[c] = static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
        }
        d[3] = static_cast<std::uint8_t>(std::clamp(std::round(oa * 255.0f), 0.0f, 255.0f));
      }
    }
    assets_log()->debug("Loaded map image (water + land composited) width={} height={}", picture.width, picture.height);
  } else if (water) {
    assets_log()->debug("Loaded map image: water only");
    picture = std::move(*water);
  } else if (land) {
    assets_log()->debug("Loaded map image: land only (no water background)");
    picture = std::move(*land);
  } else {
    assets_log()->warn("Could not load map image, using blank background map={}", map_name);
    return std::nullopt;
  }
  // Scaling comes after compositing, so the two layers are matched pixel for pixel at their own
  // sizes. The proportions of a picture that is not square are not kept.
  if (picture.width != kMapImageSide || picture.height != kMapImageSide) {
    picture = resize_lanczos3(picture, kMapImageSide, kMapImageSide);
  }
  RgbImage out{kMapImageSide, kMapImageSide, {}};
  out.data.resize(std::size_t{kMapImageSide} * kMapImageSide * 3);
  // Alpha is dropped, not multiplied in: a half-transparent pixel keeps its full stored colour.
  for (std::size_t i = 0, n = std::size_t{kMapImageSide} * kMapImageSide; i < n; ++i) {
    std::copy_n(picture.data.data() + i * 4, 3, out.data.data() + i * 3);
  }
  return out;
}

}  // namespace krev_minimap_renderer::assets
