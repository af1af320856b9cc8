/*
 * Builds, byte by byte, the inputs that the camouflage tests feed to the exporter: legacy DDS
 * images, in-memory game folders and an assembled ship. The image helpers stack: put_u32 writes
 * header words, rgba_dds lays out a whole file, and solid_dds and broken_dds derive from it.
 * ShipFixture keeps one forge for its lifetime; visual() registers material paths there and
 * model() serialises what has been registered so far, so a visual must be made before the model
 * that uses it. CountingFs wraps an in-memory file system to show how often a path is opened.
 */
#pragma once
// Small DDS files and file systems for the camouflage tests.

#include <array>
#include <cstdint>
#include <cstring>
#include <expected>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../models/assets_forge.hpp"
#include "dovuzeruro/data/assets_bin.hpp"
#include "dovuzeruro/data/vfs.hpp"
#include "dovuzeruro/export/ship.hpp"

namespace camo_fixtures {

using Bytes = std::vector<std::uint8_t>;
using Pixel = std::array<std::uint8_t, 4>;
using Files = std::map<std::string, Bytes>;

// Emits the lowest byte first, so the result is little-endian on any host: 0x1007 becomes 07 10 00
// 00.
inline void put_u32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// An uncompressed 32-bit DDS (R, G, B, A masks of the legacy header) holding `pixels` row by row.
inline Bytes rgba_dds(std::uint32_t width, std::uint32_t height, const std::vector<Pixel>& pixels) {
  Bytes out = {'D', 'D', 'S', ' '};
  put_u32(out, 124);
  put_u32(out, 0x1007);  // caps, height, width, pixel format
  put_u32(out, height);
  put_u32(out, width);
  put_u32(out, width * 4);
  put_u32(out, 0);  // depth
  put_u32(out, 0);  // mip count
  // Eleven reserved words, zero-filled by resize; the pixel format block then starts at offset 76.
  out.resize(out.size() + 44);
  put_u32(out, 32);
  put_u32(out, 0x41);  // RGB with alpha
  put_u32(out, 0);
  put_u32(out, 32);
  // Red has the lowest mask, so the bytes of a Pixel can be appended below in their own order.
  for (std::uint32_t mask : {0xFFu, 0xFF00u, 0xFF0000u, 0xFF000000u}) put_u32(out, mask);
  put_u32(out, 0x1000);
  out.resize(out.size() + 16);
  for (const Pixel& p : pixels) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A DDS of one colour.
inline Bytes solid_dds(std::uint32_t width, std::uint32_t height, Pixel pixel) {
  // Widened first, so that the pixel count is not computed in 32 bits.
  return rgba_dds(width, height, std::vector<Pixel>(std::size_t{width} * height, pixel));
}

// A DDS header whose format the decoder refuses (FourCC "ZZZZ").
inline Bytes broken_dds() {
  Bytes out = solid_dds(2, 2, {1, 2, 3, 255});
  // Offset 80 is the low byte of the pixel format flags. Replacing 0x41 with 0x04 drops the RGB
  // flag, so the FourCC at offset 84 names the format instead of the masks.
  out[80] = 0x04;  // FourCC flag
  std::memcpy(out.data() + 84, "ZZZZ", 4);
  return out;
}

// Counts the files opened through it, by path.
class CountingFs final : public dovuzeruro::data::FileSystem {
 public:
  explicit CountingFs(const Files& files) : inner_(files) {}
  std::expected<std::vector<std::string>, dovuzeruro::data::VfsError> read_dir(std::string_view path) const override {
    return inner_.read_dir(path);
  }
  std::expected<dovuzeruro::data::VfsReader, dovuzeruro::data::VfsError> open_file(
      std::string_view path) const override {
    // Counted before forwarding, so an open that fails counts too. The key is the path exactly as
    // received.
    ++opened[std::string(path)];
    return inner_.open_file(path);
  }
  std::expected<dovuzeruro::data::Metadata, dovuzeruro::data::VfsError> metadata(std::string_view path) const override {
    return inner_.metadata(path);
  }
  std::expected<bool, dovuzeruro::data::VfsError> exists(std::string_view path) const override {
    return inner_.exists(path);
  }
  // Mutable because open_file is const in the interface but has to record the call.
  mutable std::map<std::string, int> opened;

 private:
  dovuzeruro::data::MemoryFs inner_;
};

inline dovuzeruro::data::GamePath memory_root(const Files& files) {
  return dovuzeruro::data::GamePath(std::make_shared<dovuzeruro::data::MemoryFs>(files));
}

namespace me = dovuzeruro::model_export;

// A ship whose parts name their materials; the forge gives each material path its id.
class ShipFixture {
 public:
  dovuzeruro::models::VisualPrototype visual(std::initializer_list<std::string> material_paths) {
    dovuzeruro::models::VisualPrototype out;
    for (const auto& path : material_paths) {
      dovuzeruro::models::RenderSet render_set;
      render_set.material_mfm_path_id = forge_.add_path(path);
      out.render_sets.push_back(render_set);
    }
    return out;
  }

  me::ShipModel model(const Files& files, std::vector<me::ModelPart> hull, std::vector<me::ModelPart> turret_models,
                      std::vector<me::TurretInstance> turrets, std::vector<me::ModelPart> misc,
                      std::vector<me::CamoScheme> schemes, me::CamoChoice camo) {
    return me::ShipModel{.hull_parts = std::move(hull),
                         .turret_models = std::move(turret_models),
                         .turrets = std::move(turrets),
                         .misc_models = std::move(misc),
                         .misc_parts = {},
                         .names = {},
                         .camo_schemes = std::move(schemes),
                         .hull_upgrade = {},
                         .camo = std::move(camo),
                         .texture_request = me::TextureRequest::highest(),
                         .component_choices = {},
                         .lod = 0,
                         .textures = true,
                         .keep_cracks = false,
                         .contents = me::ExportContents::Mesh,
                         .vfs = memory_root(files),
                         .assets_bin = dovuzeruro::data::SharedBytes::from_vector(forge_.build()),
                         .hull_armor = {},
                         .hit_locations = {}};
  }

  // Reads the bytes stored in the model, so its material ids resolve against the paths registered
  // with the same forge.
  static std::expected<dovuzeruro::data::AssetsBin, dovuzeruro::data::AssetsBinError> parse(
      const me::ShipModel& model) {
    return dovuzeruro::data::AssetsBin::parse(model.assets_bin.span());
  }

 private:
  assets_forge::Forge forge_;
};

inline me::ModelPart part(std::string name, dovuzeruro::models::VisualPrototype visual) {
  return me::ModelPart{std::move(name), std::move(visual), {}, {}};
}

// model_index is a position in the turret_models given to model(). It is not checked here, which
// lets a test pass one past the end.
inline me::TurretInstance turret(std::string name, std::size_t model_index) {
  me::TurretInstance out;
  out.name = std::move(name);
  out.model_index = model_index;
  return out;
}

// A catalogue scheme shown as "{name} (shown)".
inline me::CamoScheme scheme(std::string name, krev_core::StringMap<std::string> textures) {
  me::CamoScheme out;
  // Must precede the move below, which gives up the contents of `name`.
  out.display_name = name + " (shown)";
  out.camo_name = std::move(name);
  out.textures = std::move(textures);
  return out;
}

}  // namespace camo_fixtures
