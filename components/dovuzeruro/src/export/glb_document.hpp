#pragma once
// The glTF document of one GLB export while its primitives are made: the element lists, the binary
// buffer and the caches that share materials and images between primitives.

#include "dovuzeruro/export/gltf_export.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace dovuzeruro::model_export::glb {

using Json = nlohmann::ordered_json;

struct MaterialEntry {
  std::uint32_t base = 0;
  std::vector<std::optional<std::uint32_t>> variants;  // one per texture-set variant
};

// The BIN chunk's payload in chunks, so that a growing buffer never copies what it holds.
class BinaryBuffer {
 public:
  std::uint64_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Appends the bytes and zeros up to the next multiple of 4.
  void append_padded(std::span<const std::byte> bytes);
  const std::vector<std::vector<std::uint8_t>>& chunks() const { return chunks_; }

 private:
  std::vector<std::vector<std::uint8_t>> chunks_;
  std::uint64_t size_ = 0;
};

// Accessors, buffer views, meshes and nodes are many and uniform, so they are kept as plain records and
// written out as text without a JSON tree of their own.
struct BufferView {
  std::uint64_t offset = 0, length = 0;
  int target = 0;  // 0: none
};

struct Accessor {
  std::uint32_t view = 0;
  int component_type = 0;
  std::uint64_t count = 0;
  const char* type = "";
  bool bounded = false;  // min and max present
  std::array<float, 3> min{}, max{};
};

struct Primitive {
  std::vector<std::pair<const char*, std::uint32_t>> attributes;  // in the order they are written
  std::optional<std::uint32_t> indices;
  std::uint32_t material = 0;
  std::vector<std::uint32_t> variant_materials;  // one per texture-set variant, none without variants
};

struct Mesh {
  std::string name;
  std::vector<Primitive> primitives;
};

// A node with a mesh, or a group node with children.
struct Node {
  std::string name;
  std::optional<std::uint32_t> mesh;
  std::optional<std::array<float, 16>> matrix;
  std::vector<std::uint32_t> children;
};

struct Document {
  std::vector<BufferView> buffer_views;
  std::vector<Accessor> accessors;
  std::vector<Mesh> meshes;
  std::vector<Node> nodes;
  std::vector<Json> materials, samplers, textures, images;
  BinaryBuffer buffer;
  std::map<std::string, MaterialEntry, std::less<>> material_cache;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint32_t> image_cache;  // (hash, length)
  bool uses_texture_transform = false;
};

// glTF constants.
inline constexpr int kFloat = 5126;
inline constexpr int kUnsignedInt = 5125;
inline constexpr int kArrayBuffer = 34962;
inline constexpr int kElementArrayBuffer = 34963;
inline constexpr int kLinear = 9729;
inline constexpr int kLinearMipmapLinear = 9987;
inline constexpr int kRepeat = 10497;
inline constexpr int kTriangles = 4;

Primitive add_render_set_primitive(Document& doc, const RenderSetMeshView& mesh, const GlbTextureSet& texture_set);
Primitive add_armor_primitive(Document& doc, const ArmorZoneMesh& mesh);
std::uint32_t add_textured_material(Document& doc, std::span<const std::uint8_t> png, std::string material_name,
                                    std::string image_name, const CamoUvTransform* uv_transform);
std::vector<std::optional<std::uint32_t>> variant_materials(Document& doc, const RenderSetMeshView& mesh,
                                                            const GlbTextureSet& texture_set);
// Appends `,"accessors":[...]` and `,"bufferViews":[...]` for the lists that have elements, written as the
// JSON library would write them.
void append_accessors_and_views(const Document& doc, std::string& out);
// The same for `,"nodes":[...]` and `,"meshes":[...]`. Throws the library's error for a name that is
// not UTF-8.
void append_nodes_and_meshes(const Document& doc, std::string& out);
// The used extensions and the document-level extensions, set on the finished document's JSON.
void declare_extensions(const Document& doc, const GlbTextureSet& texture_set, Json& json);

}  // namespace dovuzeruro::model_export::glb
