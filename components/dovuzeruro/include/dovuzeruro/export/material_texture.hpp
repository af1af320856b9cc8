#pragma once
// A material's albedo texture: found by the material file's name (beside it, in its TILED folder, or in
// the textures folder next to its folder), or baked from the tiles and blend map of a tiled-land
// material, and handed out as an opaque PNG.

#include "dovuzeruro/data/assets_bin.hpp"
#include "dovuzeruro/export/texture.hpp"
#include "dovuzeruro/models/material.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovuzeruro::model_export {

// The stem, then the stem without each of "_skinned", "_wire", "_dead", "_blaze", "_alpha" it ends with.
std::vector<std::string> texture_stem_candidates(std::string_view stem);

// The texture paths to try for a material path ending in ".mfm", in order; nothing for other paths or a
// path without "/".
std::optional<std::vector<std::string>> find_material_textures(std::string_view material_path);
// The first candidate that exists.
std::optional<std::string> find_material_texture_path(const GamePath& root, std::string_view material_path);
// The bytes (a DDS file, not decoded) of the first candidate that can be read for the request.
std::optional<std::vector<std::uint8_t>> load_material_textures(const GamePath& root, std::string_view material_path,
                                                                TextureRequest request);

// The properties of the material prototype of a path id; nothing when it is not a readable material.
std::optional<std::vector<models::MaterialProperty>> load_material_prototype(const data::AssetsBin& assets,
                                                                             std::uint64_t material_path_id);
// The bytes of the texture whose path id is given, read for the request.
std::optional<std::vector<std::uint8_t>> read_material_texture(const GamePath& root, const data::AssetsBin& assets,
                                                               const data::PathIdIndex& index,
                                                               std::uint64_t texture_path_id, TextureRequest request);

// What the tiled-land bake blends: the tile array's layers stacked top to bottom (each `slices` depth
// slices of tile_height rows), the four layers used as tiles, and the blend map whose R, G, B and A
// weight them.
struct TiledLandBake {
  const RgbaImage* tiles = nullptr;
  std::uint32_t tile_height = 0;
  std::uint32_t slices = 1;
  std::uint64_t layer_count = 0;
  std::array<std::uint32_t, 4> layers{};  // beyond layer_count: no tile
  const RgbaImage* blend_map = nullptr;
  float scale = 16;  // tile repeats across the blend map in each direction
  float sheen = 0;
  std::optional<std::array<float, 3>> sheen_tint;  // red, green, blue in 0 to 1
};
// The opaque baked image, of the blend map's size. Rows are shared among `threads` threads (0: as many
// as the machine has); the bytes do not depend on their number.
RgbaImage bake_tiled_land(const TiledLandBake& bake, unsigned threads = 0);

// The baked albedo of a tiled-land material as PNG; nothing when the material is not one or a texture
// cannot be read.
std::optional<std::vector<std::uint8_t>> bake_tiled_land_texture(
    const std::vector<models::MaterialProperty>& properties, const GamePath& root, const data::AssetsBin& assets,
    const data::PathIdIndex& index, TextureRequest request);

// The material's albedo as an opaque PNG: baked when its prototype (path id not 0) is a tiled-land
// material, else found by name.
std::optional<std::vector<std::uint8_t>> material_albedo_png(const GamePath& root, std::string_view material_path,
                                                             std::uint64_t material_path_id,
                                                             const data::AssetsBin* assets,
                                                             const data::PathIdIndex* index, TextureRequest request);

}  // namespace dovuzeruro::model_export
