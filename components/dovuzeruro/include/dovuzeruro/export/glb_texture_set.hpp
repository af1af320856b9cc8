#pragma once
// The textures a GLB export embeds: PNG bytes per material (keyed by the material file's name
// without ".mfm"), the camouflage variants with their own textures, and the UV transforms of both.

#include "dovuzeruro/export/camouflage.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace dovuzeruro::model_export {

using PngBytes = std::vector<std::uint8_t>;
using PngByMaterial = std::map<std::string, PngBytes, std::less<>>;

struct GlbCamoVariant {
  std::string name;
  PngByMaterial textures;
};

// Only transforms other than the identity are stored.
struct GlbTextureSet {
  std::vector<GlbCamoVariant> variants;
  PngByMaterial textures;
  std::map<std::pair<std::size_t, std::string>, CamoUvTransform> variant_uv_transforms;  // (variant, material)
  std::map<std::string, CamoUvTransform, std::less<>> uv_transforms;
};

}  // namespace dovuzeruro::model_export
