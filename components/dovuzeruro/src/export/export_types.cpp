/*
 * Builds export errors, turns them into text, and names the mesh categories. Each factory stores
 * its details in the shared fields first, second, text and pixels, whose meaning depends on the
 * kind. to_string and debug_string read them back by that kind, so a factory and both switches
 * must agree on which field holds what. The name tables are indexed by enum value and depend on
 * the order of the enumerators.
 */
#include "dovuzeruro/export/export_types.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

namespace dovuzeruro::model_export {
namespace {

// Fields a kind does not use keep these defaults; pixels is not covered and is set by the one
// factory that needs it.
ExportError make(ExportError::Kind kind, std::uint64_t first = 0, std::uint64_t second = 0, std::string text = {}) {
  ExportError e;
  e.kind = kind;
  e.first = first;
  e.second = second;
  e.text = std::move(text);
  return e;
}

// Entry i must be the name of the kind with value i. A kind inserted in the middle of the enum
// needs its name at the same place here, or debug_string would print a neighbour's name.
constexpr std::array<std::string_view, 12> kKindNames = {"LodOutOfRange",
                                                         "NoVisualFiles",
                                                         "RenderSetNotFound",
                                                         "VerticesMappingNotFound",
                                                         "IndicesMappingNotFound",
                                                         "BufferIndexOutOfRange",
                                                         "VertexDecode",
                                                         "IndexDecode",
                                                         "StrideMismatch",
                                                         "Serialize",
                                                         "Io",
                                                         "BakedCamoDimensions"};

// Ordered by the value of MeshCategory. The array size comes from kMeshCategoryCount, so too many
// names do not compile, while a missing one would leave an empty name at the end.
constexpr std::array<std::string_view, kMeshCategoryCount> kCategoryNames = {
    "Hull",  "Main Battery", "Secondary Battery", "AA Guns", "Torpedoes", "Depth Charges", "Fire Control",
    "Radar", "Missiles",     "Decorations",       "Misc",    "Armor",     "Other"};

}  // namespace

using K = ExportError::Kind;

ExportError ExportError::lod_out_of_range(std::uint64_t requested, std::uint64_t highest) {
  return make(K::LodOutOfRange, requested, highest);
}
ExportError ExportError::no_visual_files(std::string directory) {
  return make(K::NoVisualFiles, 0, 0, std::move(directory));
}
ExportError ExportError::render_set_not_found(std::uint32_t name_id) { return make(K::RenderSetNotFound, name_id); }
ExportError ExportError::vertices_mapping_not_found(std::uint32_t id) { return make(K::VerticesMappingNotFound, id); }
ExportError ExportError::indices_mapping_not_found(std::uint32_t id) { return make(K::IndicesMappingNotFound, id); }
ExportError ExportError::buffer_index_out_of_range(std::uint64_t index, std::uint64_t count) {
  return make(K::BufferIndexOutOfRange, index, count);
}
ExportError ExportError::vertex_decode(std::string message) { return make(K::VertexDecode, 0, 0, std::move(message)); }
ExportError ExportError::index_decode(std::string message) { return make(K::IndexDecode, 0, 0, std::move(message)); }
ExportError ExportError::stride_mismatch(std::uint64_t format_stride, std::uint64_t geo_stride) {
  return make(K::StrideMismatch, format_stride, geo_stride);
}
ExportError ExportError::serialize(std::string message) { return make(K::Serialize, 0, 0, std::move(message)); }
ExportError ExportError::io(std::string message) { return make(K::Io, 0, 0, std::move(message)); }
ExportError ExportError::baked_camo_dimensions(std::uint32_t width, std::uint32_t height, std::uint64_t pixels) {
  // The two sides go into first and second; pixels carries the length of the buffer, which
  // to_string prints as bytes.
  auto e = make(K::BakedCamoDimensions, width, height);
  e.pixels = pixels;
  return e;
}

// Writes the message for a reader. Ids are padded to eight hex digits, so 0x1A2B appears as
// 0x00001A2B, while debug_string prints the same id as 0x1A2B.
std::string ExportError::to_string() const {
  switch (kind) {
    case K::LodOutOfRange: return fmt::format("no LOD {} in visual (max LOD: {})", first, second);
    case K::NoVisualFiles: return fmt::format("no .visual files found in directory: {}", text);
    case K::RenderSetNotFound: return fmt::format("render set name 0x{:08X} not found among render sets", first);
    case K::VerticesMappingNotFound: return fmt::format("vertices mapping id 0x{:08X} not found in geometry", first);
    case K::IndicesMappingNotFound: return fmt::format("indices mapping id 0x{:08X} not found in geometry", first);
    case K::BufferIndexOutOfRange: return fmt::format("buffer index {} out of range (count: {})", first, second);
    case K::VertexDecode: return fmt::format("vertex decode error: {}", text);
    case K::IndexDecode: return fmt::format("index decode error: {}", text);
    case K::StrideMismatch:
      return fmt::format("vertex format stride mismatch: format says {}, geometry says {}", first, second);
    case K::Serialize: return fmt::format("glTF serialization error: {}", text);
    case K::Io: return fmt::format("I/O error: {}", text);
    case K::BakedCamoDimensions:
      return fmt::format("baked camo buffer is {} bytes, which does not match {}x{}", pixels, first, second);
  }
  // Reached only when kind holds a value that none of the cases names.
  return "export error";
}

// Writes the kind's name with its raw values, as in LodOutOfRange(5, 3). The name is looked up
// before the switch and without a range test, so kind must be one of the twelve values the table
// covers.
std::string ExportError::debug_string() const {
  const auto name = kKindNames[static_cast<std::size_t>(kind)];
  switch (kind) {
    case K::NoVisualFiles:
    case K::VertexDecode:
    case K::IndexDecode:
    case K::Serialize:
    // The {:?} format puts the text in quotes and escapes special characters, which keeps line
    // breaks in a message visible.
    case K::Io: return fmt::format("{}({:?})", name, text);
    case K::RenderSetNotFound:
    case K::VerticesMappingNotFound:
    case K::IndicesMappingNotFound: return fmt::format("{}(0x{:X})", name, first);
    case K::BakedCamoDimensions: return fmt::format("{}({}, {}, {})", name, first, second, pixels);
    // Serves the kinds that carry two plain numbers. A new kind with a text or an id needs its own
    // case above, or its details would not show properly.
    default: return fmt::format("{}({}, {})", name, first, second);
  }
}

std::string_view mesh_category_name(MeshCategory category) {
  const auto i = static_cast<std::size_t>(category);
  // The range test lets a value outside the table fall back to a name instead of reading past the
  // end.
  return i < kCategoryNames.size() ? kCategoryNames[i] : std::string_view("Other");
}

// Shifts the species by one because category 0 is the hull: species value 0 becomes category 1,
// "Main Battery". Both enums must keep this order, since the cast checks nothing. A mount without
// a species goes to Other.
MeshCategory turret_mesh_category(std::optional<game_params::MountSpecies> species) {
  if (!species) return MeshCategory::Other;
  return static_cast<MeshCategory>(static_cast<std::uint8_t>(*species) + 1);
}

}  // namespace dovuzeruro::model_export
