#pragma once
// Image kernels of the camouflage work: the wrapping bilinear sampler, the bake of a repeating pattern into
// the model's texture space that keeps the albedo's bright details, the passthrough test and the blend of a
// camouflage over an albedo. They read only their arguments; the thread count splits rows and never changes
// a byte of the result. An image whose buffer is shorter than width × height × 4 counts as one without pixels.
// On top of them: the compositing of one decoded scheme against a ship's albedos, and the texture set of an
// export with its camouflage choice.

#include "dovuzeruro/data/assets_bin.hpp"
#include "dovuzeruro/export/camo_textures.hpp"
#include "dovuzeruro/export/camouflage.hpp"
#include "dovuzeruro/export/texture.hpp"
#include "krev_core/error_report.hpp"
#include "krev_core/string_map.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace dovuzeruro::model_export {

// One camouflage texture made ready for a material: `baked` textures are in the model's texture space with
// the albedo's details in them; `uv_transform` is still to be applied when sampling `image`.
struct CompositedCamo {
  bool baked = false;
  CamoUvTransform uv_transform;
  RgbaImage image;
};

// Texels with an alpha below this let the albedo show through.
inline constexpr std::uint8_t kCamoOpaqueAlpha = 250;

// The bilinear sample at texture coordinates (u, v), wrapping around at every edge: R, G, B, A as floats of
// the byte values. An image without pixels (or with a buffer shorter than its size) samples as zero.
[[nodiscard]] std::array<float, 4> sample_bilinear(const RgbaImage& image, float u, float v);

// 0.2126·R + 0.7152·G + 0.0722·B on byte values.
[[nodiscard]] float luminance(float r, float g, float b);

// The neighbourhood brightness of a base: one mean luminance per cell of a grid of max(1, width / 32) by
// max(1, height / 32) cells (0 for a cell without pixels), row by row.
struct BrightnessGrid {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<float> values;
};
[[nodiscard]] BrightnessGrid brightness_grid(const RgbaImage& base);

// True when some pixel's alpha is below kCamoOpaqueAlpha.
[[nodiscard]] bool has_passthrough_texels(const RgbaImage& image);

// Sets every alpha to 255.
void make_opaque(RgbaImage& image);

// Bakes a repeating pattern over a base, at the base's size (the pattern's own size for a base without
// pixels): each pixel is the pattern sampled through `transform`, giving way to the base where the base is
// clearly brighter than its neighbourhood (from 10 % above the local mean, fully at 30 %). Alpha is 255. A
// pattern without pixels gives an empty image.
[[nodiscard]] RgbaImage bake_tiled_camo(const RgbaImage& camo, const CamoUvTransform& transform, const RgbaImage& base,
                                        unsigned threads = 1);

// Lays a camouflage (sampled through `transform`, all four channels) over a base, at the base's size, by the
// camouflage's alpha. Alpha is 255. A base without pixels gives an empty image.
[[nodiscard]] RgbaImage blend_camo_over_base(const RgbaImage& camo, const CamoUvTransform& transform,
                                             const RgbaImage& base, unsigned threads = 1);

// What one decoded camouflage texture becomes for a material, given the material's base albedo if any:
// with passthrough texels it stays as it is when there is a base and loses its transparency when not (the
// caller reports that); an opaque pattern with a transform is baked when `bake_tiled` is set and a base
// exists; anything else is made opaque and keeps its transform.
[[nodiscard]] CompositedCamo composite_camo_image(RgbaImage image, const CamoUvTransform& transform, bool bake_tiled,
                                                  const RgbaImage* base, unsigned threads = 1);

// Material name -> decoded albedo.
using RgbaImageMap = krev_core::StringMap<RgbaImage>;
using CompositedCamoMap = krev_core::StringMap<CompositedCamo>;

// What the compositing decodes of a camouflage or albedo PNG: the game's largest textures are 8192 pixels a
// side; anything larger is refused before its pixels are allocated.
inline constexpr PngLimits kCamoPngLimits{.max_width = 8192, .max_height = 8192, .max_bytes = std::uint64_t{256} << 20};

// Prepares the PNGs of one scheme against the ship's albedos: opaque repeating patterns are baked into
// the model's texture space when `bake_tiled` is set; the rest keep their transform. PNGs that do not
// decode are left out; equal PNGs are decoded once.
[[nodiscard]] CompositedCamoMap composite_camo(const CamoTextureSet& camo_textures, const CamoUvMap& part_uv,
                                               bool bake_tiled, const RgbaImageMap& base_images, unsigned threads = 1);

struct CamoVariant {
  std::string name;  // the scheme's display name
  CamoTextureSet textures;
};

// The textures of one export: `textures` when no variant is chosen, and the camouflages as variants.
// Only transforms that are not the identity are stored.
struct GlbTextureSet {
  std::vector<CamoVariant> variants;
  CamoTextureSet textures;
  std::map<std::pair<std::size_t, std::string>, CamoUvTransform, std::less<>> variant_uv_transforms;
  CamoUvMap uv_transforms;
};

// The base textures of the model's materials and its camouflage choice: nothing more, every chosen
// scheme as a variant, or one scheme baked into the base textures.
[[nodiscard]] std::expected<GlbTextureSet, krev_core::ErrorReport> bake_camo_texture(const ShipModel& model,
                                                                                     const data::AssetsBin& assets);

}  // namespace dovuzeruro::model_export
