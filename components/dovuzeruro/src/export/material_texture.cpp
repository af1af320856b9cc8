/*
 * Produces the albedo of a material as an opaque PNG. When the material's property record names a
 * tile array, a blend map and tile indices, the tiles are blended into one image, with rows shared
 * between threads. Otherwise, or when that bake fails, the texture is sought under file names
 * derived from the material path. Missing or undecodable input comes back as nullopt and not as an
 * error, so callers can move on to another source.
 */
#include "dovuzeruro/export/material_texture.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "export/dds.hpp"
#include "krev_core/saturating_cast.hpp"
#include "krev_core/stderr_line.hpp"

namespace dovuzeruro::model_export {
namespace {

using models::MaterialProperty;
using models::MaterialPropertyValue;

// The value of the first property named `name`, when it holds a T.
template <class T>
std::optional<T> property(const std::vector<MaterialProperty>& properties, std::string_view name) {
  const std::uint32_t hash = models::property_name_hash(name);
  for (const auto& p : properties) {
    // The first hash match decides. If it is empty or holds another type, the search ends with
    // nullopt and does not go on to a later match.
    if (p.name_hash != hash) continue;
    if (!p.value) return std::nullopt;
    if (const T* v = std::get_if<T>(&*p.value)) return *v;
    return std::nullopt;
  }
  return std::nullopt;
}

using Vec4 = std::array<float, 4>;

// One row of the bake; every row stands alone, so threads can share them out.
void bake_row(const TiledLandBake& bake, const std::array<const std::uint8_t*, 4>& tile_rows_base, std::uint32_t y,
              std::uint8_t* out) {
  const RgbaImage& blend = *bake.blend_map;
  const std::uint32_t W = blend.width, H = blend.height;
  const std::uint32_t E = bake.tiles->width, F = bake.tile_height;
  // Texture position in tile repeats. With H = 1024, scale 16 and y = 100, v is 1.5625; the
  // fraction 0.5625 of a 256-row tile is row 144.
  const float v = static_cast<float>(y) / static_cast<float>(H) * bake.scale;
  const std::uint32_t ty =
      std::min(krev_core::saturating_cast<std::uint32_t>((v - std::trunc(v)) * static_cast<float>(F)), F - 1);
  // Tinting mixes the tile color toward the tint by the sheen share. With sheen 0.25, a tint
  // channel of 1.0 and a tile sum of 100, the result is 75 + 63.75, stored as 138. The tint share
  // is the same for all pixels, so it is computed once per row.
  const bool tinted = bake.sheen_tint && bake.sheen > 0.0f;
  const float k = 1.0f - bake.sheen;
  std::array<float, 3> tint{};
  if (tinted) {
    for (int c = 0; c < 3; ++c) tint[c] = (*bake.sheen_tint)[c] * 255.0f * bake.sheen;
  }
  std::array<const std::uint8_t*, 4> tile_row{};
  for (int t = 0; t < 4; ++t) {
    if (tile_rows_base[t] != nullptr) tile_row[t] = tile_rows_base[t] + std::size_t{ty} * E * 4;
  }
  const std::uint8_t* blend_row = blend.rgba.data() + std::size_t{y} * W * 4;
  for (std::uint32_t x = 0; x < W; ++x) {
    const std::uint8_t* b = blend_row + 4 * std::size_t{x};
    const float r = b[0] / 255.0f, g = b[1] / 255.0f, bl = b[2] / 255.0f, a = b[3] / 255.0f;
    const float total = ((r + g) + bl) + a;
    std::array<float, 4> weights = {0.25f, 0.25f, 0.25f, 0.25f};
    // Scaled to add up to 1, so bytes 255, 255, 0, 0 weigh the first two tiles at 0.5 each. An
    // all-black, fully transparent blend pixel keeps the equal weights above, which also avoids
    // dividing by zero.
    if (total > 0.001f) weights = {r / total, g / total, bl / total, a / total};
    const float u = static_cast<float>(x) / static_cast<float>(W) * bake.scale;
    const std::uint32_t tx =
        std::min(krev_core::saturating_cast<std::uint32_t>((u - std::trunc(u)) * static_cast<float>(E)), E - 1);
    float sums[3] = {0, 0, 0};
    for (int t = 0; t < 4; ++t) {
      // A missing layer adds nothing, and its weight is not handed to the others, so the pixel
      // gets darker by that share.
      if (weights[t] < 0.001f || tile_row[t] == nullptr) continue;
      const std::uint8_t* p = tile_row[t] + 4 * std::size_t{tx};
      for (int c = 0; c < 3; ++c) sums[c] += static_cast<float>(p[c]) * weights[t];
    }
    std::uint8_t* o = out + 4 * std::size_t{x};
    for (int c = 0; c < 3; ++c) {
      float s = sums[c];
      if (tinted) s = s * k + tint[c];
      // Clamped and truncated; NaN (from a non-finite sheen) gives 0.
      o[c] = !(s > 0.0f) ? 0 : s >= 255.0f ? 255 : static_cast<std::uint8_t>(s);
    }
    o[3] = 255;
  }
}

}  // namespace

// Lists the full stem first, then the stem without one known suffix: "hull_dead" gives "hull_dead"
// and "hull". Suffixes are tested against the original stem, so "hull_wire_dead" is shortened to
// "hull_wire" and no further.
std::vector<std::string> texture_stem_candidates(std::string_view stem) {
  std::vector<std::string> out{std::string(stem)};
  for (std::string_view suffix : {"_skinned", "_wire", "_dead", "_blaze", "_alpha"}) {
    if (!stem.ends_with(suffix)) continue;
    std::string shorter(stem.substr(0, stem.size() - suffix.size()));
    if (std::find(out.begin(), out.end(), shorter) == out.end()) out.push_back(std::move(shorter));
  }
  return out;
}

// Builds candidate paths without touching the file system, best match first. For "a/b/x.mfm" they
// are a/textures/x_a.dds, a/b/x_a.dds and a/b/TILED/x_a.dds, then the same three with _od, and
// after them those of a shortened stem. A path without a slash or without the .mfm ending gives
// nullopt.
std::optional<std::vector<std::string>> find_material_textures(std::string_view material_path) {
  const auto slash = material_path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view file = material_path.substr(slash + 1);
  if (file.size() < 4 || !file.ends_with(".mfm")) return std::nullopt;
  const std::string_view dir = material_path.substr(0, slash);
  const std::string_view stem = file.substr(0, file.size() - 4);
  std::optional<std::string> textures;
  // A directory with no parent, as in "b/x.mfm", has no sibling textures folder, so those
  // candidates are left out.
  if (const auto parent = dir.rfind('/'); parent != std::string_view::npos) {
    textures = std::string(dir.substr(0, parent)) + "/textures";
  }
  const std::string tiled = std::string(dir) + "/TILED";
  std::vector<std::string> out;
  for (const auto& c : texture_stem_candidates(stem)) {
    for (std::string_view suffix : {"_a", "_od"}) {
      if (textures) out.push_back(fmt::format("{}/{}{}.dds", *textures, c, suffix));
      out.push_back(fmt::format("{}/{}{}.dds", dir, c, suffix));
      out.push_back(fmt::format("{}/{}{}.dds", tiled, c, suffix));
    }
  }
  return out;
}

// Picks by existence alone, whereas load_material_textures goes on past a candidate whose read
// yields nothing. The two can therefore settle on different files for one material.
std::optional<std::string> find_material_texture_path(const GamePath& root, std::string_view material_path) {
  const auto candidates = find_material_textures(material_path);
  if (!candidates) return std::nullopt;
  for (const auto& c : *candidates) {
    if (vfs_file_exists(root, c)) return c;
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> load_material_textures(const GamePath& root, std::string_view material_path,
                                                                TextureRequest request) {
  const auto candidates = find_material_textures(material_path);
  if (!candidates) return std::nullopt;
  for (const auto& c : *candidates) {
    if (auto bytes = read_texture_bytes(root, c, request)) return bytes;
  }
  return std::nullopt;
}

// Follows the path id to its r2p value, decodes that into a database and record number, and parses
// the record found there. A failure at any step gives nullopt.
std::optional<std::vector<models::MaterialProperty>> load_material_prototype(const data::AssetsBin& assets,
                                                                             std::uint64_t material_path_id) {
  const auto value = assets.lookup_r2p(material_path_id);
  if (!value) return std::nullopt;
  const auto ref = assets.decode_r2p(*value);
  // The bytes are about to be parsed as a material prototype, so a reference into any database
  // other than 0 is turned away here.
  if (!ref || ref->database != 0) return std::nullopt;
  const auto record = assets.record_at(ref->database, ref->record, models::MaterialPrototype::kRecordSize);
  if (!record) return std::nullopt;
  auto material = models::MaterialPrototype::parse(*record);
  if (!material) return std::nullopt;
  return std::move(material->properties);
}

std::optional<std::vector<std::uint8_t>> read_material_texture(const GamePath& root, const data::AssetsBin& assets,
                                                               const data::PathIdIndex& index,
                                                               std::uint64_t texture_path_id, TextureRequest request) {
  const auto entry = index.find(texture_path_id);
  if (entry == index.end()) return std::nullopt;
  return read_texture_bytes(root, assets.full_path(entry->second, index), request);
}

// The result has the size of the blend map, whose four channels weigh the four entries of
// `layers`. The images behind `bake` are borrowed and must outlive the call. A thread count of 0
// means one per hardware thread, within the limits below.
RgbaImage bake_tiled_land(const TiledLandBake& bake, unsigned threads) {
  const RgbaImage& blend = *bake.blend_map;
  RgbaImage out{blend.width, blend.height, std::vector<std::uint8_t>(std::size_t{blend.width} * blend.height * 4)};
  // bake_row divides by the blend size and subtracts 1 from the tile size, so empty input must
  // stop here. The image returned is then still zero-filled, alpha included.
  if (out.rgba.empty() || blend.rgba.size() < out.rgba.size() || bake.tiles->width == 0 || bake.tile_height == 0) {
    return out;
  }
  // Layer l's slice 0 starts l × slices tile heights down the stack; layers the stack lacks count as missing.
  std::array<const std::uint8_t*, 4> tile_rows{};
  const std::size_t layer_bytes = std::size_t{bake.tile_height} * std::max(1u, bake.slices) * bake.tiles->width * 4;
  // Counts the whole layers the pixel buffer really holds. If 4 are declared but 3 fit, index 3
  // keeps its null pointer and bake_row passes over it.
  const std::uint64_t layers = std::min<std::uint64_t>(bake.layer_count, bake.tiles->rgba.size() / layer_bytes);
  for (int t = 0; t < 4; ++t) {
    if (bake.layers[t] < layers) tile_rows[t] = bake.tiles->rgba.data() + bake.layers[t] * layer_bytes;
  }
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  // At most 16 threads, and at least 16 rows for each: 64 rows allow 4 threads, and fewer than 32
  // rows run on the calling thread.
  threads = std::min<unsigned>({threads, 16u, std::max<std::uint32_t>(1, blend.height / 16)});
  // Rows are dealt out in turn: with 4 threads, worker 1 bakes rows 1, 5, 9 and so on. No two
  // workers write the same row, so `out` needs no lock.
  const auto run = [&](std::uint32_t first, std::uint32_t step) {
    for (std::uint32_t y = first; y < blend.height; y += step) {
      bake_row(bake, tile_rows, y, out.rgba.data() + std::size_t{y} * blend.width * 4);
    }
  };
  if (threads <= 1) {
    run(0, 1);
    return out;
  }
  {
    // Joined at the end of this block, before `out` is handed back. Rows of a worker that cannot be
    // started are baked here.
    std::vector<std::jthread> workers;
    // Starts at 1 because the calling thread keeps share 0. If 4 threads are wanted and starting
    // number 2 throws, worker 1 goes on while this thread bakes shares 2, 3 and 0.
    unsigned started = 1;
    try {
      for (; started < threads; ++started) workers.emplace_back(run, started, threads);
    } catch (const std::system_error&) {
    }
    for (unsigned i = started; i < threads; ++i) run(i, threads);
    run(0, threads);
  }
  return out;
}

// The tile array, the blend map and the tile indices are required, and the bake is given up if one
// is absent. Scale, sheen and tint are optional.
std::optional<std::vector<std::uint8_t>> bake_tiled_land_texture(
    const std::vector<models::MaterialProperty>& properties, const GamePath& root, const data::AssetsBin& assets,
    const data::PathIdIndex& index, TextureRequest request) {
  const auto array_id = property<std::uint64_t>(properties, "AHArray");
  const auto blend_id = property<std::uint64_t>(properties, "blendMap");
  const auto tiles_index = property<Vec4>(properties, "g_tilesIndex");
  if (!array_id || !blend_id || !tiles_index) return std::nullopt;

  const auto array_bytes = read_material_texture(root, assets, index, *array_id, request);
  if (!array_bytes) return std::nullopt;
  const auto header = dds::parse_header(*array_bytes);
  if (!header) return std::nullopt;
  const std::uint64_t layers = header->array_layer_count();
  const auto tiles = dds::decode_level(*array_bytes, *header, 0, layers);
  if (!tiles) return std::nullopt;

  const auto blend_bytes = read_material_texture(root, assets, index, *blend_id, request);
  if (!blend_bytes) return std::nullopt;
  const auto blend = decode_dds_to_rgba(*blend_bytes, request);
  if (!blend) return std::nullopt;

  TiledLandBake bake;
  bake.tiles = &*tiles;
  bake.slices = header->volume_depth();
  // The decoded array is one tall image with the layers, and the slices within them, stacked
  // downward. A height of 2048 with 4 layers of 2 slices gives tiles 256 rows high.
  bake.tile_height = static_cast<std::uint32_t>(tiles->height / (layers * bake.slices));
  bake.layer_count = layers;
  // Each component picks the array layer for one blend channel: (3, 0, 5, 1) puts layer 3 under
  // red and layer 0 under green.
  for (int t = 0; t < 4; ++t) bake.layers[t] = krev_core::saturating_cast<std::uint32_t>((*tiles_index)[t]);
  bake.blend_map = &*blend;
  // The scale is the number of tile repeats across the whole blend map.
  bake.scale = property<float>(properties, "g_tilesScale").value_or(16.0f);
  bake.sheen = property<float>(properties, "sheen").value_or(0.0f);
  if (const auto tint = property<Vec4>(properties, "addSheenTintColor"))
    bake.sheen_tint = {{(*tint)[0], (*tint)[1], (*tint)[2]}};

  RgbaImage image = bake_tiled_land(bake);
  // The baked image takes its size from the blend map, so the requested maximum is enforced on the
  // result as well.
  if (request.kind == TextureRequest::Kind::MaxDimension && std::max(image.width, image.height) > request.max) {
    image = downscale_to_fit(image, request.max);
  }
  auto png = encode_png(image);
  if (!png) return std::nullopt;
  return std::move(*png);
}

// A zero path id, or null assets or index, rules out the bake and goes straight to the file name
// lookup.
std::optional<std::vector<std::uint8_t>> material_albedo_png(const GamePath& root, std::string_view material_path,
                                                             std::uint64_t material_path_id,
                                                             const data::AssetsBin* assets,
                                                             const data::PathIdIndex* index, TextureRequest request) {
  if (material_path_id != 0 && assets != nullptr && index != nullptr) {
    const auto properties = load_material_prototype(*assets, material_path_id);
    // These are the same three properties the bake requires. Testing them first keeps ordinary
    // materials from logging a bake and a failure.
    if (properties && property<std::uint64_t>(*properties, "AHArray") &&
        property<std::uint64_t>(*properties, "blendMap") && property<Vec4>(*properties, "g_tilesIndex")) {
      krev_core::write_stderr_line(fmt::format("  Baking TILEDLAND texture for: {}", material_path));
      if (auto baked = bake_tiled_land_texture(*properties, root, *assets, *index, request)) return baked;
      krev_core::write_stderr_line("    Warning: TILEDLAND bake failed, falling back to filename lookup");
    }
  }
  const auto bytes = load_material_textures(root, material_path, request);
  if (!bytes) return std::nullopt;
  const auto image = decode_dds_to_rgba(*bytes, request);
  if (!image) return std::nullopt;
  auto png = encode_png(*image);
  if (!png) return std::nullopt;
  // The source texture's alpha may hold something other than opacity, and the bake above already
  // writes 255 throughout, so both routes give an opaque image.
  force_png_opaque(*png);
  return std::move(*png);
}

}  // namespace dovuzeruro::model_export
