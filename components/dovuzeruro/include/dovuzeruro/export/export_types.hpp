#pragma once
// Types shared by the ship model assembly, the mesh builders, the size estimate and the GLB export:
// the export error, what an export contains, and the category of a mesh.

#include "dovuzeruro/game_params/types.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dovuzeruro::model_export {

struct ExportError {
  enum class Kind : std::uint8_t {
    LodOutOfRange,
    NoVisualFiles,
    RenderSetNotFound,
    VerticesMappingNotFound,
    IndicesMappingNotFound,
    BufferIndexOutOfRange,
    VertexDecode,
    IndexDecode,
    StrideMismatch,
    Serialize,
    Io,
    BakedCamoDimensions,
  };
  Kind kind = Kind::Io;
  // The two numbers of the variants that carry them: (requested, highest) level, the id (first only),
  // (index, count), (format stride, geometry stride), (width, height).
  std::uint64_t first = 0, second = 0;
  std::uint64_t pixels = 0;  // BakedCamoDimensions
  std::string text;          // NoVisualFiles: the directory; decode, Serialize and Io: the message

  static ExportError lod_out_of_range(std::uint64_t requested, std::uint64_t highest);
  static ExportError no_visual_files(std::string directory);
  static ExportError render_set_not_found(std::uint32_t name_id);
  static ExportError vertices_mapping_not_found(std::uint32_t id);
  static ExportError indices_mapping_not_found(std::uint32_t id);
  static ExportError buffer_index_out_of_range(std::uint64_t index, std::uint64_t count);
  static ExportError vertex_decode(std::string message);
  static ExportError index_decode(std::string message);
  static ExportError stride_mismatch(std::uint64_t format_stride, std::uint64_t geo_stride);
  static ExportError serialize(std::string message);
  static ExportError io(std::string message);
  static ExportError baked_camo_dimensions(std::uint32_t width, std::uint32_t height, std::uint64_t pixels);

  // "render set name 0x000000AB not found among render sets", ...
  std::string to_string() const;
  // The variant's name with its payload: "RenderSetNotFound(0xAB)".
  std::string debug_string() const;
  friend bool operator==(const ExportError&, const ExportError&) = default;
};

// What an export or a size estimate includes; the export dialog stores the code.
enum class ExportContents : std::uint8_t { Mesh = 0, Armor = 1, MeshAndArmor = 2 };

inline bool includes_mesh(ExportContents c) { return c != ExportContents::Armor; }
inline bool includes_armor(ExportContents c) { return c != ExportContents::Mesh; }

// The category of a mesh; the codes order the GLB export's group nodes.
enum class MeshCategory : std::uint8_t {
  Hull = 0,
  MainBattery = 1,
  SecondaryBattery = 2,
  AaGuns = 3,
  Torpedoes = 4,
  DepthCharges = 5,
  FireControl = 6,
  Radar = 7,
  Missiles = 8,
  Decorations = 9,
  Misc = 10,
  Armor = 11,
  Other = 12,
};
inline constexpr std::size_t kMeshCategoryCount = 13;

// "Hull", "Main Battery", ..., "Other": the name of the category's group node.
std::string_view mesh_category_name(MeshCategory category);

// A turret instance's meshes: its mount species plus one, or Other without a species.
MeshCategory turret_mesh_category(std::optional<game_params::MountSpecies> species);

}  // namespace dovuzeruro::model_export
