#pragma once
// The camouflages of one ship as textures: its catalogue schemes and the texture-only camouflages of the
// common camouflage folder that fit its materials, numbered in one list, each decoded to one PNG per
// material (colour masks recoloured with the scheme's colours), and the materials' plain albedos.
//
//   auto source = load_camo_source(model);                 // once per loaded ship
//   auto infos = camo_scheme_infos(*source);               // for the scheme pickers
//   auto pngs = decode_camo_textures(*source, infos[0].id);

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dovuzeruro/data/assets_bin.hpp"
#include "dovuzeruro/data/vfs.hpp"
#include "dovuzeruro/export/camo_scheme_id.hpp"
#include "dovuzeruro/export/camo_schemes.hpp"
#include "dovuzeruro/export/camouflage.hpp"
#include "dovuzeruro/export/texture.hpp"
#include "krev_core/error_report.hpp"
#include "krev_core/string_map.hpp"

namespace dovuzeruro::model_export {

struct ShipModel;

// Where the texture-only camouflages lie.
inline constexpr std::string_view kCamoTextureFolder = "content/gameplay/common/camouflage/textures";

// A scheme that a source does not have.
struct CamoDecodeError {
  enum class Kind : std::uint8_t { UnknownId, UnknownName };
  Kind kind = Kind::UnknownId;
  CamoSchemeId id;   // UnknownId
  std::string name;  // UnknownName

  static CamoDecodeError unknown_id(CamoSchemeId id) { return {Kind::UnknownId, id, {}}; }
  static CamoDecodeError unknown_name(std::string name) { return {Kind::UnknownName, {}, std::move(name)}; }
  // "no camo scheme with id CamoSchemeId(7)", "no camo scheme named {name}".
  std::string to_string() const;
  // "UnknownId(CamoSchemeId(7))", "UnknownName { name: \"x\" }".
  std::string debug_string() const;
  friend bool operator==(const CamoDecodeError&, const CamoDecodeError&) = default;
};

// Material name -> PNG bytes (8-bit RGBA). A material without a texture is absent.
using CamoTextureSet = krev_core::StringMap<std::vector<std::uint8_t>>;
using CamoUvMap = krev_core::StringMap<CamoUvTransform>;
using TexturePathSet = std::set<std::string, std::less<>>;

enum class CamoSchemeKind : std::uint8_t { TextureOnly = 0, Catalogue = 1 };

struct CamoSchemeEntry {
  CamoSchemeKind kind = CamoSchemeKind::TextureOnly;
  std::size_t index = 0;  // into texture_only_camos or schemes
  friend bool operator==(const CamoSchemeEntry&, const CamoSchemeEntry&) = default;
};

// Everything needed to decode the camouflages of one ship; immutable once built.
struct CamoSource {
  std::vector<CamoMaterial> items;      // one per material name
  std::vector<std::string> part_names;  // the names of `items`, in the same order
  std::vector<std::string> texture_only_camos;
  std::vector<CamoScheme> schemes;
  std::vector<CamoSchemeEntry> scheme_list;  // texture-only schemes first; a CamoSchemeId is a position in it
  TextureRequest request;
  data::GamePath fs;

  [[nodiscard]] static CamoSource create(data::GamePath fs, std::vector<CamoMaterial> items,
                                         std::vector<std::string> texture_only_camos, std::vector<CamoScheme> schemes,
                                         TextureRequest request);

  // The texture files that the scheme paints on the materials named in `materials`, sorted, each once.
  [[nodiscard]] std::expected<std::vector<std::string>, CamoDecodeError> scheme_texture_paths(
      CamoSchemeId id, const TexturePathSet& materials) const;
};

// One scheme as the pickers list it. Texture-only schemes have group 3 and no UV transforms.
struct CamoSchemeInfo {
  std::string display_name;
  std::string camo_name;
  CamoUvMap part_uv;
  CamoSchemeId id;
  bool use_color_scheme = false;
  std::uint8_t group = 0;
};

// The texture-only camouflage names that the folder offers for the materials, sorted, each once;
// files whose path a catalogue scheme already uses (`known_paths`) are left out.
[[nodiscard]] std::vector<std::string> list_texture_only_camos(const data::GamePath& fs,
                                                               std::span<const std::string> material_names,
                                                               const TexturePathSet& known_paths);

// (candidate stem, texture path) pairs to try for a texture-only scheme on a material, in order.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> camo_texture_candidates(std::string_view material_name,
                                                                                       std::string_view scheme_name);
// The first candidate that can be read for the request: its stem and DDS bytes.
[[nodiscard]] std::optional<std::pair<std::string, std::vector<std::uint8_t>>> find_camo_texture(
    const data::GamePath& fs, std::string_view material_name, std::string_view scheme_name, TextureRequest request);
// The path of the first candidate that exists.
[[nodiscard]] std::optional<std::string> find_camo_texture_path(const data::GamePath& fs,
                                                                std::string_view material_name,
                                                                std::string_view scheme_name);

// One PNG per material that the scheme covers; textures that do not decode are skipped with a warning
// line on standard error. Fails only for an id the source does not have.
[[nodiscard]] std::expected<CamoTextureSet, CamoDecodeError> decode_camo_textures(const CamoSource& source,
                                                                                  CamoSchemeId id);
// The materials' albedo textures, alpha kept.
[[nodiscard]] CamoTextureSet decode_base_textures(const CamoSource& source);

// One entry per scheme, in id order.
[[nodiscard]] std::vector<CamoSchemeInfo> camo_scheme_infos(const CamoSource& source);

// The UV transform of every material that the scheme shifts or scales; identities are left out.
[[nodiscard]] CamoUvMap camo_part_uv_transforms(const CamoSource& source, const CamoScheme& scheme);

// The share of pixels that are red-, green- or blue-dominant or dark, in 0..1; nothing when the DDS does
// not decode. A texture with at least 0.9 is a colour mask.
[[nodiscard]] std::optional<float> camo_mask_coverage(std::span<const std::uint8_t> dds);

// A linear-light colour component (clamped to 0..1) as an sRGB byte, truncated.
[[nodiscard]] std::uint8_t linear_to_srgb_byte(float linear);

// The mask with its red, green and blue regions painted in colours 1, 2 and 3 and the rest in colour 0
// (transparent when `transparent_rest`), as PNG. Errors carry a TextureError.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> colorize_camo_mask(
    std::span<const std::uint8_t> dds, const std::array<CamoColor, 4>& colors, bool transparent_rest,
    TextureRequest request);

// The source of an assembled ship: its materials (hull, turrets, misc parts, each name once), its
// schemes and the texture-only camouflages that fit its materials.
[[nodiscard]] CamoSource build_camo_source(const ShipModel& model, const data::AssetsBin& assets);
// The same, parsing the model's assets.bin first; fails only when it does not parse.
[[nodiscard]] std::expected<CamoSource, krev_core::ErrorReport> load_camo_source(const ShipModel& model);

}  // namespace dovuzeruro::model_export
