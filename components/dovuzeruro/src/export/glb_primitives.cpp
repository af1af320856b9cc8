/*
 * Turns mesh views, armor zones and PNG bytes into glTF records in one shared Document, and later
 * writes its large lists as JSON text. Vertex and index arrays go through add_accessor and
 * append_block, PNG bytes through append_block alone, into the common binary buffer. Records refer
 * to each other by list index, so elements are appended and existing ones keep their places. The
 * material and image caches in the Document let later primitives reuse what earlier ones made. The
 * append functions run once the lists are complete, each adding members that start with a comma to
 * an object that is already open.
 */
#include "export/glb_document.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>

namespace dovuzeruro::model_export::glb {

namespace {

// glTF stores buffer data little-endian, and append_block copies the arrays byte for byte without
// converting them.
static_assert(std::endian::native == std::endian::little, "blocks are copied as the host stores them");
// The buffer views state no stride, which in glTF means tightly packed elements, so an array
// element may hold nothing but its floats.
static_assert(sizeof(std::array<float, 3>) == 12 && sizeof(std::array<float, 4>) == 16);

// Returns the index of the new element, which is how other glTF objects name it.
std::uint32_t push(std::vector<Json>& list, Json element) {
  list.push_back(std::move(element));
  return static_cast<std::uint32_t>(list.size() - 1);
}

// Appends the block and pads the buffer to 4 bytes; the view covers the block without the padding.
template <class T>
std::uint32_t append_block(Document& doc, std::span<const T> values, std::optional<int> target) {
  // Taken before the append, because the block starts where the buffer ended. The padding keeps
  // this a multiple of 4, as float and 32-bit index data need: a 6-byte block at offset 0 fills 8
  // bytes, so its view has length 6 and the next view starts at 8.
  const auto offset = doc.buffer.size();
  const auto length = values.size_bytes();
  doc.buffer.append_padded(std::as_bytes(values));
  doc.buffer_views.push_back({offset, length, target.value_or(0)});
  return static_cast<std::uint32_t>(doc.buffer_views.size() - 1);
}

// Gives the values a buffer view of their own, so the accessor's byte offset is written as 0. The
// count is in elements, not components: 10 positions give count 10 and a view of 120 bytes.
template <class T>
std::uint32_t add_accessor(Document& doc, std::span<const T> values, int component_type, const char* type,
                           std::optional<int> target) {
  const auto view = append_block(doc, values, target);
  doc.accessors.push_back({.view = view, .component_type = component_type, .count = values.size(), .type = type});
  return static_cast<std::uint32_t>(doc.accessors.size() - 1);
}

// Per component over all positions, NaN components skipped.
std::uint32_t add_positions(Document& doc, std::span<const std::array<float, 3>> positions) {
  const auto index = add_accessor(doc, positions, kFloat, "VEC3", kArrayBuffer);
  std::array<float, 3> lo{}, hi{};
  // The starting bounds are inverted, so the first number seen replaces both. The two tests below
  // are separate for that reason: a single position with x = 2 has to set both lo and hi to 2. A
  // comparison with NaN is false, which is how such components are skipped.
  lo.fill(std::numeric_limits<float>::max());
  hi.fill(-std::numeric_limits<float>::max());
  for (const auto& p : positions) {
    for (int k = 0; k < 3; ++k) {
      if (p[k] < lo[k]) lo[k] = p[k];
      if (p[k] > hi[k]) hi[k] = p[k];
    }
  }
  // glTF requires min and max on the accessor used for POSITION. add_accessor leaves them unset,
  // so they are filled in afterwards through the returned index.
  auto& accessor = doc.accessors[index];
  accessor.bounded = true;
  accessor.min = lo;
  accessor.max = hi;
  return index;
}

// The ordered JSON type keeps keys in the order they are assigned, so the order here is the order
// in the output. White base color leaves a texture or the COLOR_0 values unchanged, since glTF
// multiplies them. The armor form blends, so the alpha of its vertex colors takes effect, and it
// is visible from both sides.
Json plain_material(std::string name, bool armor) {
  Json pbr;
  pbr["baseColorFactor"] = Json::array({1.0, 1.0, 1.0, 1.0});
  pbr["metallicFactor"] = armor ? 0.0 : 1.0;
  pbr["roughnessFactor"] = armor ? 0.8 : 1.0;
  Json material;
  material["name"] = std::move(name);
  material["pbrMetallicRoughness"] = std::move(pbr);
  material["alphaMode"] = armor ? "BLEND" : "OPAQUE";
  material["doubleSided"] = armor;
  material["emissiveFactor"] = Json::array({0.0, 0.0, 0.0});
  return material;
}

}  // namespace

// A block stays whole within one chunk, and a block larger than 8 MiB gets a chunk of its own
// size. With 6 MiB in the current chunk, a 3 MiB block opens a new one and the remaining 2 MiB of
// capacity stay unused. Offsets are not affected, because size_ counts the bytes stored and not
// the capacity.
void BinaryBuffer::append_padded(std::span<const std::byte> bytes) {
  constexpr std::size_t kChunk = std::size_t{8} << 20;
  // The outer remainder turns a padding of 4 into 0: 6 bytes become 8, while 8 bytes stay 8.
  const std::size_t padded = bytes.size() + (4 - bytes.size() % 4) % 4;
  if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < padded) {
    chunks_.emplace_back().reserve(std::max(kChunk, padded));
  }
  auto& chunk = chunks_.back();
  const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
  chunk.insert(chunk.end(), first, first + bytes.size());
  // Adds the zero to three padding bytes. The capacity test above counted them, so the chunk does
  // not reallocate here.
  chunk.resize(chunk.size() + padded - bytes.size(), 0);
  size_ += padded;
}

// Adds a material with its own texture and sampler on each call; only the image is shared. Callers
// avoid duplicate materials through the material cache.
std::uint32_t add_textured_material(Document& doc, std::span<const std::uint8_t> png, std::string material_name,
                                    std::string image_name, const CamoUvTransform* uv_transform) {
  const auto key = std::pair(png_cache_hash(png), static_cast<std::uint64_t>(png.size()));
  auto cached = doc.image_cache.find(key);
  // The PNG bytes enter the buffer only on a miss. On a hit the image keeps the name it was first
  // given and image_name goes unused.
  if (cached == doc.image_cache.end()) {
    Json image;
    image["name"] = std::move(image_name);
    image["mimeType"] = "image/png";
    // An image's view has no target, because glTF targets are meant for vertex and index data.
    image["bufferView"] = append_block(doc, png, std::nullopt);
    cached = doc.image_cache.emplace(key, push(doc.images, std::move(image))).first;
  }

  Json sampler;
  sampler["magFilter"] = kLinear;
  sampler["minFilter"] = kLinearMipmapLinear;
  sampler["wrapS"] = kRepeat;
  sampler["wrapT"] = kRepeat;
  Json texture;
  texture["sampler"] = push(doc.samplers, std::move(sampler));
  texture["source"] = cached->second;
  const auto texture_index = push(doc.textures, std::move(texture));

  Json material = plain_material(std::move(material_name), false);
  Json info;
  info["index"] = texture_index;
  info["texCoord"] = 0;
  if (uv_transform != nullptr) {
    Json transform;
    transform["offset"] = Json::array({uv_transform->offset_u, uv_transform->offset_v});
    transform["rotation"] = 0.0;
    transform["scale"] = Json::array({uv_transform->scale_u, uv_transform->scale_v});
    transform["texCoord"] = 0;
    info["extensions"]["KHR_texture_transform"] = std::move(transform);
    // Remembered for declare_extensions, since glTF requires each extension in use to be listed at
    // the top level.
    doc.uses_texture_transform = true;
  }
  material["pbrMetallicRoughness"]["baseColorTexture"] = std::move(info);
  return push(doc.materials, std::move(material));
}

// Returns one entry per variant, in the order of the set, so that an entry's position is the
// variant's index. An empty entry means that the variant has no texture for this mesh's material
// path.
std::vector<std::optional<std::uint32_t>> variant_materials(Document& doc, const RenderSetMeshView& mesh,
                                                            const GlbTextureSet& texture_set) {
  std::vector<std::optional<std::uint32_t>> out;
  out.reserve(texture_set.variants.size());
  for (std::size_t i = 0; i < texture_set.variants.size(); ++i) {
    const auto& variant = texture_set.variants[i];
    const auto png = mesh.material_path ? variant.textures.find(*mesh.material_path) : variant.textures.end();
    if (png == variant.textures.end()) {
      out.emplace_back();
      continue;
    }
    // The lookup key pairs the variant's index with the path, so two variants can place the same
    // material's texture differently. The path is present here, because without one the texture
    // search above yields end().
    const auto transform = texture_set.variant_uv_transforms.find({i, std::string(*mesh.material_path)});
    out.emplace_back(
        add_textured_material(doc, png->second, fmt::format("{} [{}]", mesh.material_name, variant.name),
                              fmt::format("{}_{}", *mesh.material_path, variant.name),
                              transform == texture_set.variant_uv_transforms.end() ? nullptr : &transform->second));
  }
  return out;
}

Primitive add_render_set_primitive(Document& doc, const RenderSetMeshView& mesh, const GlbTextureSet& texture_set) {
  Primitive primitive;
  if (!mesh.positions.empty()) primitive.attributes.emplace_back("POSITION", add_positions(doc, mesh.positions));
  if (!mesh.normals.empty()) {
    primitive.attributes.emplace_back("NORMAL", add_accessor(doc, mesh.normals, kFloat, "VEC3", kArrayBuffer));
  }
  if (!mesh.uvs.empty()) {
    primitive.attributes.emplace_back("TEXCOORD_0", add_accessor(doc, mesh.uvs, kFloat, "VEC2", kArrayBuffer));
  }
  if (!mesh.indices.empty()) {
    primitive.indices = add_accessor(doc, mesh.indices, kUnsignedInt, "SCALAR", kElementArrayBuffer);
  }

  // Meshes with the same material path share one entry, and meshes without a path share by
  // material name. The first mesh to arrive names the material. The key does not cover the texture
  // set, so a Document has to be used with a single set throughout.
  const std::string_view key = mesh.material_path ? *mesh.material_path : mesh.material_name;
  auto entry = doc.material_cache.find(key);
  if (entry == doc.material_cache.end()) {
    MaterialEntry made;
    const auto png = mesh.material_path ? texture_set.textures.find(*mesh.material_path) : texture_set.textures.end();
    if (png != texture_set.textures.end()) {
      const auto transform = texture_set.uv_transforms.find(*mesh.material_path);
      made.base =
          add_textured_material(doc, png->second, std::string(mesh.material_name), std::string(*mesh.material_path),
                                transform == texture_set.uv_transforms.end() ? nullptr : &transform->second);
    } else {
      made.base = push(doc.materials, plain_material(std::string(mesh.material_name), false));
    }
    made.variants = variant_materials(doc, mesh, texture_set);
    entry = doc.material_cache.emplace(std::string(key), std::move(made)).first;
  }

  primitive.material = entry->second.base;
  primitive.variant_materials.reserve(texture_set.variants.size());
  // Variants without a texture of their own fall back to the base material. With base 4 and cached
  // entries none, 7, none, the primitive gets 4, 7, 4.
  for (std::size_t i = 0; i < texture_set.variants.size(); ++i) {
    const auto& variant = i < entry->second.variants.size() ? entry->second.variants[i] : std::nullopt;
    primitive.variant_materials.push_back(variant.value_or(entry->second.base));
  }
  return primitive;
}

// Expects at least one position, which GlbWriter::add_armor checks first. The material is made
// anew for each zone and not cached, and variant_materials stays empty, so no variant mapping is
// written for armor.
Primitive add_armor_primitive(Document& doc, const ArmorZoneMesh& mesh) {
  Primitive primitive;
  primitive.attributes.emplace_back("POSITION", add_positions(doc, mesh.positions));
  if (!mesh.normals.empty()) {
    // The span is built explicitly because add_accessor deduces its element type from a std::span
    // parameter, and deduction does not look through conversions.
    primitive.attributes.emplace_back("NORMAL",
                                      add_accessor(doc, std::span(mesh.normals), kFloat, "VEC3", kArrayBuffer));
  }
  if (!mesh.colors.empty()) {
    primitive.attributes.emplace_back("COLOR_0",
                                      add_accessor(doc, std::span(mesh.colors), kFloat, "VEC4", kArrayBuffer));
  }
  primitive.indices = add_accessor(doc, std::span(mesh.indices), kUnsignedInt, "SCALAR", kElementArrayBuffer);
  primitive.material = push(doc.materials, plain_material(fmt::format("armor_{}", mesh.name), true));
  return primitive;
}

namespace {

void put_unsigned(std::string& out, std::uint64_t value) {
  // The largest 64-bit value, 18446744073709551615, has 20 digits, so the conversion cannot run
  // out of room.
  std::array<char, 20> digits;
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

// The JSON library's own shortest form, so that the text matches a dump of the same numbers.
void put_float(std::string& out, float value) {
  // JSON has no form for NaN or infinity; the library's dump writes null for them as well.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  std::array<char, 64> digits;
  // The value is widened first, as the JSON library stores floating-point numbers as double. 0.1f
  // therefore comes out as 0.10000000149011612.
  char* end = nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), double{value});
  out.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

template <std::size_t N>
void put_floats(std::string& out, const std::array<float, N>& values) {
  out += '[';
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k != 0) out += ',';
    put_float(out, values[k]);
  }
  out += ']';
}

// The dump adds the quotes and escapes, and throws on invalid UTF-8 before anything of this string
// is appended.
void put_string(std::string& out, const std::string& text) {
  out += Json(text).dump(-1, ' ', false, Json::error_handler_t::strict);
}

void put_indices(std::string& out, const std::vector<std::uint32_t>& values) {
  out += '[';
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k != 0) out += ',';
    put_unsigned(out, values[k]);
  }
  out += ']';
}

// Attribute names are written without escaping, so they have to be plain literals such as
// POSITION.
void put_primitive(std::string& out, const Primitive& p) {
  out += "{\"attributes\":{";
  for (std::size_t k = 0; k < p.attributes.size(); ++k) {
    if (k != 0) out += ',';
    out += '"';
    out += p.attributes[k].first;
    out += "\":";
    put_unsigned(out, p.attributes[k].second);
  }
  out += '}';
  if (p.indices) {
    out += ",\"indices\":";
    put_unsigned(out, *p.indices);
  }
  out += ",\"material\":";
  put_unsigned(out, p.material);
  out += ",\"mode\":";
  put_unsigned(out, kTriangles);
  if (!p.variant_materials.empty()) {
    out += ",\"extensions\":{\"KHR_materials_variants\":{\"mappings\":[";
    // The number in "variants" is a position in the list that declare_extensions writes from the
    // same texture set. Materials 5 and 3 give one mapping from 5 to variant 0 and another from 3
    // to variant 1.
    for (std::size_t i = 0; i < p.variant_materials.size(); ++i) {
      out += i == 0 ? "{\"material\":" : ",{\"material\":";
      put_unsigned(out, p.variant_materials[i]);
      out += ",\"variants\":[";
      put_unsigned(out, i);
      out += "]}";
    }
    out += "]}}";
  }
  out += '}';
}

// `,"<key>":[...]` with one object per item, or nothing for no items (an empty list is left out).
template <class Items, class PutItem>
void put_object_list(std::string& out, std::string_view key, const Items& items, PutItem put_item) {
  if (items.empty()) return;
  out += ",\"";
  out += key;
  out += "\":[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += ',';
    put_item(items[i]);
  }
  out += ']';
}

}  // namespace

void append_nodes_and_meshes(const Document& doc, std::string& out) {
  put_object_list(out, "nodes", doc.nodes, [&](const auto& node) {
    out += "{\"name\":";
    put_string(out, node.name);
    if (node.mesh) {
      out += ",\"mesh\":";
      put_unsigned(out, *node.mesh);
    }
    if (node.matrix) {
      out += ",\"matrix\":";
      put_floats(out, *node.matrix);
    }
    // Only group nodes list children; a node with a mesh is a leaf.
    if (!node.mesh) {
      out += ",\"children\":";
      put_indices(out, node.children);
    }
    out += '}';
  });
  put_object_list(out, "meshes", doc.meshes, [&](const auto& mesh) {
    out += "{\"name\":";
    put_string(out, mesh.name);
    out += ",\"primitives\":[";
    for (std::size_t k = 0; k < mesh.primitives.size(); ++k) {
      if (k != 0) out += ',';
      put_primitive(out, mesh.primitives[k]);
    }
    out += "]}";
  });
}

void append_accessors_and_views(const Document& doc, std::string& out) {
  // Reserves a rough amount per element to limit regrowth while appending. It affects capacity
  // only, so longer entries still fit.
  out.reserve(out.size() + doc.accessors.size() * 180 + doc.buffer_views.size() * 72);
  put_object_list(out, "accessors", doc.accessors, [&](const auto& a) {
    out += "{\"bufferView\":";
    put_unsigned(out, a.view);
    out += ",\"byteOffset\":0,\"componentType\":";
    put_unsigned(out, static_cast<std::uint64_t>(a.component_type));
    out += ",\"normalized\":false,\"count\":";
    put_unsigned(out, a.count);
    out += ",\"type\":\"";
    out += a.type;
    out += '"';
    if (a.bounded) {
      out += ",\"min\":";
      put_floats(out, a.min);
      out += ",\"max\":";
      put_floats(out, a.max);
    }
    out += '}';
  });
  put_object_list(out, "bufferViews", doc.buffer_views, [&](const auto& v) {
    out += "{\"buffer\":0,\"byteOffset\":";
    put_unsigned(out, v.offset);
    out += ",\"byteLength\":";
    put_unsigned(out, v.length);
    if (v.target != 0) {
      out += ",\"target\":";
      put_unsigned(out, static_cast<std::uint64_t>(v.target));
    }
    out += '}';
  });
}

// The variant names go out in the order of the set, which the indices in put_primitive rely on.
// Both members are left out when there is nothing to declare.
void declare_extensions(const Document& doc, const GlbTextureSet& texture_set, Json& json) {
  Json used = Json::array();
  if (!texture_set.variants.empty()) {
    Json variants = Json::array();
    for (const auto& variant : texture_set.variants) variants.push_back(Json{{"name", variant.name}});
    json["extensions"]["KHR_materials_variants"]["variants"] = std::move(variants);
    used.push_back("KHR_materials_variants");
  }
  if (doc.uses_texture_transform) used.push_back("KHR_texture_transform");
  if (!used.empty()) json["extensionsUsed"] = std::move(used);
}

}  // namespace dovuzeruro::model_export::glb
