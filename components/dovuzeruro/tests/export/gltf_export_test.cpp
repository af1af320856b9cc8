// The GLB writer: container, scene, primitives, materials and variants, read back by tinygltf and by
// a reading of the container written here, and checked by the Khronos validator.

#include "dovuzeruro/export/gltf_export.hpp"

#include "qh_test_files/full_disk.hpp"
#include "qh_test_gltf/validator.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tiny_gltf.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace dovuzeruro::model_export;
using dovuzeruro::game_params::VectorSink;
using dovuzeruro::models::Mat4;
using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;
using V3 = std::array<float, 3>;
using V2 = std::array<float, 2>;

// 1x1 RGBA PNGs written by Python's zlib and struct, red and green.
const Bytes kRedPng = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                       0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                       0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
                       0x9C, 0x63, 0x38, 0x21, 0x27, 0xF7, 0x1F, 0x00, 0x04, 0xBA, 0x02, 0x04, 0x3E, 0x57,
                       0x1F, 0xC7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
// Has the same length as the red image, so tests tell the two apart by content and not by size.
const Bytes kGreenPng = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                         0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                         0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
                         0x9C, 0x63, 0x90, 0x3B, 0x21, 0xF7, 0x1F, 0x00, 0x04, 0x10, 0x02, 0x04, 0xAF, 0xB6,
                         0x4C, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Copies instead of casting the pointer, since `at` need not be aligned for a 32-bit read. The
// result is in host byte order, which matches the little-endian GLB fields on a little-endian
// machine. The caller must make sure that four bytes exist at `at`.
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// has_bin is kept apart from bin so that a missing BIN chunk can be told from one that is present
// but empty.
struct Container {
  json doc;
  Bytes bin;
  bool has_bin = false;
};

// Reads the container as the binary glTF format defines it, checking lengths and padding on the way.
Container read_container(const Bytes& glb) {
  Container out;
  // A 12-byte file header and the 8-byte header of the JSON chunk come to 20 bytes. A shorter
  // input is reported and an empty container returned, because the ASSERT macros cannot be used in
  // a function that returns a value.
  if (glb.size() < 20) {
    ADD_FAILURE() << "GLB of " << glb.size() << " bytes";
    return out;
  }
  EXPECT_EQ(u32_at(glb, 0), 0x46546C67U);
  EXPECT_EQ(u32_at(glb, 4), 2U);
  EXPECT_EQ(u32_at(glb, 8), glb.size());
  const auto json_length = u32_at(glb, 12);
  EXPECT_EQ(u32_at(glb, 16), 0x4E4F534AU);
  EXPECT_EQ(json_length % 4, 0U);
  const std::string text(glb.begin() + 20, glb.begin() + 20 + json_length);
  // The JSON chunk is filled up with spaces to a multiple of 4. A text of 21 bytes, for example,
  // gets three spaces to reach 24; four or more would mean needless padding.
  const auto end = text.find_last_not_of(' ');
  EXPECT_LT(text.size() - (end + 1), 4U) << "padding beyond a multiple of 4";
  out.doc = json::parse(text);
  // When the JSON chunk ends exactly at the end of the file there is no BIN chunk, which is the
  // valid form of an export without buffer data.
  const std::size_t bin_at = 20 + json_length;
  if (bin_at < glb.size()) {
    out.has_bin = true;
    const auto bin_length = u32_at(glb, bin_at);
    EXPECT_EQ(u32_at(glb, bin_at + 4), 0x004E4942U);
    EXPECT_EQ(bin_length % 4, 0U);
    // Nothing may follow the BIN chunk, so its 8-byte header and its payload must reach exactly to
    // the end of the file.
    EXPECT_EQ(bin_at + 8 + bin_length, glb.size());
    out.bin.assign(glb.begin() + static_cast<std::ptrdiff_t>(bin_at + 8), glb.end());
  }
  return out;
}

// Gives a second opinion from an independent reader, which also decodes the embedded images. A
// failed load is recorded without stopping, so the caller still gets a model and should expect it
// to be incomplete.
tinygltf::Model load_with_tinygltf(const Bytes& glb) {
  tinygltf::TinyGLTF loader;
  tinygltf::Model model;
  std::string err, warn;
  const bool ok = loader.LoadBinaryFromMemory(&model, &err, &warn, glb.data(), static_cast<unsigned>(glb.size()));
  EXPECT_TRUE(ok) << err;
  EXPECT_EQ(err, "");
  return model;
}

// What every export must satisfy when tinygltf reads it back.
void expect_consistent(const tinygltf::Model& model) {
  for (const auto& view : model.bufferViews) {
    // The accessor components used here are 4 bytes wide, and glTF wants their data aligned to the
    // component size.
    EXPECT_EQ(view.byteOffset % 4, 0U);
    // A GLB carries its binary data in one chunk, so the first buffer is the only one a view can
    // point to.
    EXPECT_EQ(view.buffer, 0);
    EXPECT_LE(view.byteOffset + view.byteLength, model.buffers.at(0).data.size());
  }
  for (const auto& accessor : model.accessors) {
    const auto& view = model.bufferViews.at(static_cast<std::size_t>(accessor.bufferView));
    const auto components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(accessor.type));
    // Components are 4-byte floats or 32-bit indices, and an accessor fills its view exactly:
    // three VEC3 positions take 3 * 3 * 4 = 36 bytes, three scalar indices 12. Interleaved data or
    // shorter indices would need another formula.
    EXPECT_EQ(accessor.count * static_cast<std::size_t>(components) * 4, view.byteLength);
  }
  for (const auto& image : model.images) EXPECT_EQ(image.mimeType, "image/png");
}

// Takes the writer as an rvalue because finishing consumes it; a test must add its parts and armor
// before this call. On failure the test is marked failed and whatever reached the sink is
// returned.
Bytes finish(GlbWriter&& writer) {
  VectorSink sink;
  auto ok = std::move(writer).finish(sink);
  // The error may be read only when there is one, hence the choice inside the message.
  EXPECT_TRUE(ok.has_value()) << (ok ? "" : ok.error().to_string());
  return sink.data;
}

// A triangle with unit normals; uvs and indices as asked.
struct MeshData {
  std::vector<V3> positions{{0, 0, 0}, {1, 0, 0}, {0, 1, 2}};
  std::vector<V3> normals{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  std::vector<V2> uvs{{0, 0}, {1, 0}, {0, 1}};
  std::vector<std::uint32_t> indices{0, 1, 2};
  std::string material_name = "hull_mat";
  std::optional<std::string> material_path = "ship_hull";

  // The path stays nullopt in the view when the mesh has none. Tests reset it to get a mesh that
  // no entry of the texture set can match.
  RenderSetMeshView view() const {
    RenderSetMeshView v{positions, normals, uvs, indices, material_name, std::nullopt};
    if (material_path) v.material_path = *material_path;
    return v;
  }
};

// Without a mount the node should have no matrix, and without colors the primitive should have no
// COLOR_0; the two parameters switch these cases on.
ArmorZoneMesh armor_mesh(std::string name, std::optional<Mat4> mount, bool colors = true) {
  ArmorZoneMesh mesh;
  mesh.name = std::move(name);
  mesh.positions = {{0, 0, 0}, {0, 2, 0}, {0, 0, 3}};
  mesh.normals = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
  mesh.indices = {0, 1, 2};
  if (colors) mesh.colors.assign(3, {0.5F, 0.5F, 0.5F, 0.8F});
  mesh.mount = mount;
  return mesh;
}

// A rotation of 90 degrees about y with a translation: decomposable, as glTF wants node matrices.
constexpr Mat4 kPlacement = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 4, 5, 6, 1};

std::vector<std::string> names(const json& list) {
  std::vector<std::string> out;
  // A missing name becomes an empty string, so the list keeps its length and the mismatch shows up
  // in the ElementsAre message instead of as an exception.
  for (const auto& e : list) out.push_back(e.value("name", ""));
  return out;
}

TEST(GlbHash, SipHash13MatchesCpythonBytesHash) {
  // CPython 3.11 hashes non-empty bytes with SipHash-1-3; PYTHONHASHSEED=0 makes both keys 0.
  std::vector<std::uint8_t> ramp(200);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i);
  const auto text = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
  // The lengths 1, 7, 8, 15, 16, 63 and 200 lie on and around multiples of 8, the SipHash word
  // size. They cover input with a partial last word, input that ends on a word boundary and input
  // of many words.
  const struct {
    Bytes input;
    std::uint64_t cpython;
  } cases[] = {
      {text("a"), 0x407448D2B89B1813ULL},
      {text("abcdefg"), 0x6DB12AAE9070F506ULL},
      {text("abcdefgh"), 0x3F7B849C0B8E35EAULL},
      {text("0123456789abcde"), 0x26F4D862282D8FCBULL},
      {Bytes(ramp.begin(), ramp.begin() + 16), 0x8972188433A5C5B7ULL},
      {Bytes(ramp.begin(), ramp.begin() + 63), 0x385D3E39E5F37359ULL},
      {ramp, 0x7176378EFD9E8A23ULL},
  };
  for (const auto& c : cases) EXPECT_EQ(siphash13(c.input), c.cpython) << c.input.size() << " bytes";
  // hash(struct.pack("<Q", 4) + b"\x89PNG")
  EXPECT_EQ(png_cache_hash(Bytes{0x89, 'P', 'N', 'G'}), 0x458D048F87FC524AULL);
}

TEST(GlbWriter, ExportWithoutMeshesHasNoBinChunkAndAnEmptyScene) {
  const GlbTextureSet textures;
  GlbWriter writer(textures);
  ArmorZoneMesh no_positions;
  no_positions.name = "Armor_Hull";
  writer.add_armor(no_positions);  // left out
  const auto glb = finish(std::move(writer));
  const auto c = read_container(glb);
  EXPECT_FALSE(c.has_bin);
  // The file header, one chunk header and the JSON text account for the whole size, so not even an
  // empty BIN chunk was written.
  EXPECT_EQ(glb.size(), 12 + 8 + u32_at(glb, 12));
  EXPECT_EQ(c.doc["asset"], (json{{"version", "2.0"}, {"generator", "dovuzeruro"}}));
  EXPECT_EQ(c.doc["scene"], 0);
  // The scene has no "nodes" key at all, because glTF does not allow an empty array there. The
  // same holds for the top-level lists checked below.
  EXPECT_EQ(c.doc["scenes"], json::array({json::object()}));
  for (const char* key : {"buffers", "bufferViews", "nodes", "meshes", "materials", "extensionsUsed"}) {
    EXPECT_FALSE(c.doc.contains(key)) << key;
  }
  const auto model = load_with_tinygltf(glb);
  EXPECT_TRUE(model.buffers.empty());
}

TEST(GlbWriter, PlacesPartsAndArmorUnderGroupNodesInCodeOrder) {
  const GlbTextureSet textures;
  GlbWriter writer(textures);
  MeshData hull, gun;
  // Without a path the gun is an untextured mesh, known by its material name only.
  gun.material_path.reset();
  gun.material_name = "gun";
  const auto hull_view = hull.view();
  const auto gun_view = gun.view();
  // Nodes are numbered in the order of these calls, 0 to 4, and the group nodes follow from 5 on.
  // The part in Other is added before the one in Misc so that group order and call order differ.
  writer.add_part("Hull_A", {&hull_view, 1}, std::nullopt, MeshCategory::Hull);
  writer.add_part("HP_T1 (turret_a)", {&gun_view, 1}, kPlacement, MeshCategory::Other);
  writer.add_part("MP_Lamp (Lamp)", {&gun_view, 1}, std::nullopt, MeshCategory::Misc);
  writer.add_armor(armor_mesh("Armor_Turret [HP_T1]", kPlacement));
  writer.add_armor(armor_mesh("Armor_Citadel", std::nullopt, false));
  const auto glb = finish(std::move(writer));
  const auto c = read_container(glb);
  const auto& nodes = c.doc["nodes"];
  EXPECT_THAT(names(nodes), testing::ElementsAre("Hull_A", "HP_T1 (turret_a)", "MP_Lamp (Lamp)", "Armor_Turret [HP_T1]",
                                                 "Armor_Citadel", "Hull", "Misc", "Armor", "Other"));
  // Only the groups are roots of the scene; a part is reached through its group. Categories that
  // got no part have no group node.
  EXPECT_EQ(c.doc["scenes"][0]["nodes"], json({5, 6, 7, 8}));
  EXPECT_EQ(nodes[5]["children"], json({0}));
  EXPECT_EQ(nodes[6]["children"], json({2}));
  EXPECT_EQ(nodes[7]["children"], json({3, 4}));
  EXPECT_EQ(nodes[8]["children"], json({1}));
  for (int group = 5; group <= 8; ++group) {
    EXPECT_FALSE(nodes[group].contains("mesh"));
    EXPECT_FALSE(nodes[group].contains("matrix"));
  }
  // The z flip: m2, m6, m8, m9 and m14 negated, the translation (4, 5, 6) now (4, 5, -6).
  const json flipped = {0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, 4.0, 5.0, -6.0, 1.0};
  // JSON numbers are compared by value here, so a negated zero, written as -0.0, still equals 0.0.
  // The test of the JSON text checks the signs themselves.
  EXPECT_EQ(nodes[1]["matrix"], flipped);
  EXPECT_EQ(nodes[3]["matrix"], flipped);
  // A part or zone without a placement leaves the matrix out, which glTF reads as the identity.
  EXPECT_FALSE(nodes[0].contains("matrix"));
  EXPECT_FALSE(nodes[4].contains("matrix"));
  EXPECT_THAT(names(c.doc["meshes"]), testing::ElementsAre("Hull_A", "HP_T1 (turret_a)", "MP_Lamp (Lamp)",
                                                           "Armor_Turret [HP_T1]", "Armor_Citadel"));

  // The armor material is the mesh's own; without colours there is no COLOR_0.
  const auto& materials = c.doc["materials"];
  EXPECT_THAT(names(materials),
              testing::ElementsAre("hull_mat", "gun", "armor_Armor_Turret [HP_T1]", "armor_Armor_Citadel"));
  // Materials are listed in order of first use: 0 and 1 belong to the parts, so the first armor
  // zone gets 2.
  const auto& armor = materials[2];
  EXPECT_EQ(armor["alphaMode"], "BLEND");
  EXPECT_EQ(armor["doubleSided"], true);
  EXPECT_EQ(armor["pbrMetallicRoughness"]["metallicFactor"], 0.0);
  // 0.8 has no exact binary form, so the value is compared as a float and not with the double 0.8.
  EXPECT_FLOAT_EQ(armor["pbrMetallicRoughness"]["roughnessFactor"].get<float>(), 0.8F);
  EXPECT_EQ(materials[0]["alphaMode"], "OPAQUE");
  const auto& meshes = c.doc["meshes"];
  EXPECT_TRUE(meshes[3]["primitives"][0]["attributes"].contains("COLOR_0"));
  EXPECT_FALSE(meshes[4]["primitives"][0]["attributes"].contains("COLOR_0"));
  // Two parts with one material name share the material; the vertex data is written for each.
  EXPECT_EQ(meshes[1]["primitives"][0]["material"], 1);
  EXPECT_EQ(meshes[2]["primitives"][0]["material"], 1);
  // The lamp reuses the gun's view, yet it gets accessors of its own; only the material is shared.
  EXPECT_NE(meshes[1]["primitives"][0]["attributes"]["POSITION"], meshes[2]["primitives"][0]["attributes"]["POSITION"]);

  const auto model = load_with_tinygltf(glb);
  expect_consistent(model);
  ASSERT_EQ(model.meshes.size(), 5U);
  const auto& hull_primitive = model.meshes[0].primitives.at(0);
  EXPECT_EQ(model.accessors.at(static_cast<std::size_t>(hull_primitive.attributes.at("POSITION"))).count, 3U);
  EXPECT_EQ(model.accessors.at(static_cast<std::size_t>(hull_primitive.indices)).componentType,
            TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT);
  EXPECT_EQ(hull_primitive.mode, TINYGLTF_MODE_TRIANGLES);
}

TEST(GlbWriter, LeavesOutAttributesAMeshLacksAndBoundsIgnoreNan) {
  const GlbTextureSet textures;
  GlbWriter writer(textures);
  MeshData mesh;
  mesh.uvs.clear();
  mesh.indices.clear();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each vertex has one NaN, in a different component. Bounds must therefore be taken per
  // component: x sees 3 and -1, y sees 1 and 4, z sees -2 and 5. Dropping whole vertices would
  // leave nothing, and starting from the first vertex would begin with a NaN in x. JSON has no
  // number for NaN, so none may get through.
  mesh.positions = {{nan, 1, -2}, {3, nan, 5}, {-1, 4, nan}};
  const auto view = mesh.view();
  writer.add_part("part", {&view, 1}, std::nullopt, MeshCategory::Hull);
  const auto c = read_container(finish(std::move(writer)));
  const auto& primitive = c.doc["meshes"][0]["primitives"][0];
  EXPECT_FALSE(primitive["attributes"].contains("TEXCOORD_0"));
  // A mesh without indices is drawn straight from its vertices, which glTF expresses by leaving
  // the key out.
  EXPECT_FALSE(primitive.contains("indices"));
  const auto& position = c.doc["accessors"][primitive["attributes"]["POSITION"].get<int>()];
  EXPECT_EQ(position["min"], json({-1.0, 1.0, -2.0}));
  EXPECT_EQ(position["max"], json({3.0, 4.0, 5.0}));
  // glTF requires min and max for POSITION only, and the writer gives none for normals.
  EXPECT_FALSE(c.doc["accessors"][primitive["attributes"]["NORMAL"].get<int>()].contains("min"));
}

// Nodes, meshes, accessors and buffer views are written as text beside the JSON trees: the chunk must read back as the
// JSON library's own compact text, keys in the order they were written.
TEST(GlbWriter, JsonChunkIsTheLibrarysCompactTextOfItself) {
  GlbTextureSet textures;
  textures.textures["ship_hull"] = kRedPng;  // an image view, without a target
  // Beta textures nothing, so its mapping must point back to the base material.
  textures.variants = {{"Alpha", {{"ship_hull", kGreenPng}}}, {"Beta", {}}};
  GlbWriter writer(textures);
  MeshData mesh;
  // These values are awkward to print: a fraction without exact binary form, a negative zero, very
  // small and very large magnitudes, and whole numbers that must keep their ".0".
  mesh.positions = {{0.1F, -0.0F, 1e-7F}, {3.4e38F, -2.5F, 16777216.0F}, {-1e-30F, 7.0F, 0.3F}};
  const auto view = mesh.view();
  // The quote and the newline need JSON escapes, while the accented letter must pass through as
  // plain UTF-8.
  writer.add_part("part \"1\"\n\u00e9", {&view, 1}, std::nullopt, MeshCategory::Hull);
  writer.add_armor(armor_mesh("zone", kPlacement));
  const auto glb = finish(std::move(writer));
  std::string text(glb.begin() + 20, glb.begin() + 20 + u32_at(glb, 12));
  // The padding spaces belong to the container and not to the text, so they go before the
  // comparison.
  text.erase(text.find_last_not_of(' ') + 1);
  // ordered_json keeps keys as they were read. The plain json type sorts them, which would change
  // the dump and hide the written order.
  const auto doc = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(doc.dump(), text);

  std::vector<std::string> keys;
  for (const auto& [key, value] : doc.items()) keys.push_back(key);
  EXPECT_THAT(
      keys, testing::ElementsAre("asset", "extensions", "extensionsUsed", "scene", "scenes", "nodes", "meshes",
                                 "materials", "textures", "samplers", "images", "accessors", "bufferViews", "buffers"));
  EXPECT_EQ(doc["nodes"][0].dump(), R"({"name":"part \"1\"\né","mesh":0})");
  // The negated zeros of the z flip keep their sign in the text: the entries at 6 and 9 read -0.0.
  EXPECT_EQ(
      doc["nodes"][1].dump(),
      R"({"name":"zone","mesh":1,"matrix":[0.0,0.0,1.0,0.0,0.0,1.0,-0.0,0.0,-1.0,-0.0,0.0,0.0,4.0,5.0,-6.0,1.0]})");
  EXPECT_EQ(doc["nodes"][2].dump(), R"({"name":"Hull","children":[0]})");
  // Accessors are numbered as written: position, normal, uv and indices take 0 to 3, so the armor
  // zone starts at 4. Alpha maps to its own material 1 and Beta to the base material 0.
  EXPECT_EQ(doc["meshes"][0].dump(),
            R"({"name":"part \"1\"\né","primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2},)"
            R"("indices":3,"material":0,"mode":4,"extensions":{"KHR_materials_variants":{"mappings":[)"
            R"({"material":1,"variants":[0]},{"material":0,"variants":[1]}]}}}]})");
  // The armor primitive has no variants extension, although the file declares variants.
  EXPECT_EQ(doc["meshes"][1]["primitives"][0].dump(),
            R"({"attributes":{"POSITION":4,"NORMAL":5,"COLOR_0":6},"indices":7,"material":2,"mode":4})");
  // The bounds are floats widened to double and printed with the digits that a double needs, hence
  // -1.0000000031710769e-30 for -1e-30F. The x, y and z bounds come from different vertices.
  EXPECT_EQ(doc["accessors"][0].dump(),
            R"({"bufferView":0,"byteOffset":0,"componentType":5126,"normalized":false,"count":3,"type":"VEC3",)"
            R"("min":[-1.0000000031710769e-30,-2.5,1.0000000116860974e-07],)"
            R"("max":[3.3999999521443642e+38,7.0,16777216.0]})");
  // Three positions of 12 bytes make 36. The target 34962 is the glTF code for vertex data.
  EXPECT_EQ(doc["bufferViews"][0].dump(), R"({"buffer":0,"byteOffset":0,"byteLength":36,"target":34962})");
  EXPECT_EQ(doc["accessors"].size(), 8U);
  // Four accessors for the part and four for the armor have one view each; the two more are the
  // red and the green image, which need no accessor.
  EXPECT_EQ(doc["bufferViews"].size(), 10U);
}

TEST(GlbWriter, BlocksStartOnFourByteBoundariesAndHoldTheValues) {
  GlbTextureSet textures;
  textures.textures["ship_hull"] = kRedPng;  // 70 bytes: the next block must skip two
  GlbWriter writer(textures);
  MeshData a, b;
  a.uvs = {{0.5F, 0.25F}, {1, 0}, {0, 1}};  // 24 bytes
  b.material_path = "deck";
  b.material_name = "deck_mat";
  // Only the first mesh finds a texture. The second has a path without an entry, so the file holds
  // a single image.
  const RenderSetMeshView views[] = {a.view(), b.view()};
  writer.add_part("part", views, std::nullopt, MeshCategory::Hull);
  const auto glb = finish(std::move(writer));
  const auto c = read_container(glb);
  for (const auto& view : c.doc["bufferViews"]) EXPECT_EQ(view["byteOffset"].get<int>() % 4, 0) << view;
  const auto& image = c.doc["images"][0];
  const auto& image_view = c.doc["bufferViews"][image["bufferView"].get<int>()];
  // A target describes vertex or index data; a view that holds an image has none.
  EXPECT_FALSE(image_view.contains("target"));
  EXPECT_EQ(image_view["byteLength"], 70);
  const auto at = image_view["byteOffset"].get<std::size_t>();
  EXPECT_EQ(Bytes(c.bin.begin() + at, c.bin.begin() + at + 70), kRedPng);
  // The byteLength stays 70 and the two bytes up to 72 are zero filler that belongs to no view.
  EXPECT_EQ(c.bin[at + 70], 0);
  EXPECT_EQ(c.bin[at + 71], 0);

  const auto model = load_with_tinygltf(glb);
  expect_consistent(model);
  const auto& uv =
      model.accessors.at(static_cast<std::size_t>(model.meshes[0].primitives[0].attributes.at("TEXCOORD_0")));
  const auto& uv_view = model.bufferViews.at(static_cast<std::size_t>(uv.bufferView));
  float first[2];
  // Reads the first uv pair straight from the buffer, using the view's offset alone, to show that
  // the view points at the real values.
  std::memcpy(first, model.buffers[0].data.data() + uv_view.byteOffset, sizeof first);
  EXPECT_EQ(first[0], 0.5F);
  EXPECT_EQ(first[1], 0.25F);
  EXPECT_EQ(uv_view.target, TINYGLTF_TARGET_ARRAY_BUFFER);
  EXPECT_EQ(model.images.at(0).width, 1);  // tinygltf decoded the embedded PNG
}

TEST(GlbMaterials, VariantsWithEqualPngsShareOneImage) {
  GlbTextureSet textures;
  textures.variants = {{"Alpha", {{"ship_hull", kGreenPng}}}, {"Beta", {{"ship_hull", kGreenPng}}}};
  GlbWriter writer(textures);
  MeshData mesh;  // its material path has no base texture
  const auto view = mesh.view();
  writer.add_part("part", {&view, 1}, std::nullopt, MeshCategory::Hull);
  const auto glb = finish(std::move(writer));
  const auto c = read_container(glb);
  EXPECT_EQ(c.doc["images"].size(), 1U);
  EXPECT_EQ(c.doc["images"][0]["name"], "ship_hull_Alpha");  // the first name stays
  // Only the image is shared. Either variant still gets a sampler and a texture of its own, which
  // is why the Beta material below refers to texture 1.
  EXPECT_EQ(c.doc["samplers"].size(), 2U);
  EXPECT_EQ(c.doc["textures"].size(), 2U);
  EXPECT_THAT(names(c.doc["materials"]), testing::ElementsAre("hull_mat", "hull_mat [Alpha]", "hull_mat [Beta]"));
  // The base material still exists, untextured, for viewers that select no variant.
  EXPECT_FALSE(c.doc["materials"][0]["pbrMetallicRoughness"].contains("baseColorTexture"));
  EXPECT_EQ(c.doc["materials"][2]["pbrMetallicRoughness"]["baseColorTexture"]["index"], 1);
  // The indices under "variants" point into the variants list of the file, so 0 is Alpha and 1 is
  // Beta.
  EXPECT_EQ(c.doc["meshes"][0]["primitives"][0]["extensions"]["KHR_materials_variants"]["mappings"],
            json::parse(R"([{"material":1,"variants":[0]},{"material":2,"variants":[1]}])"));
  EXPECT_EQ(c.doc["extensions"]["KHR_materials_variants"]["variants"],
            json::parse(R"([{"name":"Alpha"},{"name":"Beta"}])"));
  EXPECT_EQ(c.doc["extensionsUsed"], json({"KHR_materials_variants"}));
  // The extension is used but not required, so a reader that does not know it can still open the
  // file with the base materials.
  EXPECT_FALSE(c.doc.contains("extensionsRequired"));
  const auto model = load_with_tinygltf(glb);
  expect_consistent(model);
  EXPECT_EQ(model.samplers.at(0).minFilter, TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(model.samplers.at(0).wrapS, TINYGLTF_TEXTURE_WRAP_REPEAT);
}

TEST(GlbMaterials, MappingsFallBackToTheBaseMaterial) {
  // Variant Alpha textures only "ship_hull"; the mesh without a material path and the deck mesh get
  // the base material in every mapping. Meshes of one key share their materials.
  GlbTextureSet textures;
  textures.textures["ship_hull"] = kRedPng;
  textures.variants = {{"Alpha", {{"ship_hull", kGreenPng}}}, {"Beta", {}}};
  GlbWriter writer(textures);
  MeshData hull, hull_again, plain, deck;
  plain.material_path.reset();
  plain.material_name = "rope";
  deck.material_path = "deck";
  // The order puts repeats after other meshes, so sharing has to work across the whole part and
  // not just between neighbours.
  const RenderSetMeshView views[] = {hull.view(), plain.view(), hull_again.view(), deck.view(), plain.view()};
  writer.add_part("part", views, std::nullopt, MeshCategory::Hull);
  const auto c = read_container(finish(std::move(writer)));
  // The deck mesh keeps the default name "hull_mat" but has another path, so it gets a material of
  // its own with the same name. Matching by name alone would have given it the hull's texture.
  EXPECT_THAT(names(c.doc["materials"]), testing::ElementsAre("hull_mat", "hull_mat [Alpha]", "rope", "hull_mat"));
  // One image for the base texture and one for Alpha; Beta brings none.
  EXPECT_EQ(c.doc["images"].size(), 2U);
  EXPECT_EQ(c.doc["images"][0]["name"], "ship_hull");
  const auto mappings = [&](int primitive) {
    return c.doc["meshes"][0]["primitives"][primitive]["extensions"]["KHR_materials_variants"]["mappings"];
  };
  // Builds the expected mappings for two variants: a is the material under Alpha, b the one under
  // Beta.
  const auto expect = [](int a, int b) {
    return json::array({{{"material", a}, {"variants", {0}}}, {{"material", b}, {"variants", {1}}}});
  };
  // Alpha has a texture for the hull and selects material 1; Beta has none and falls back to 0.
  EXPECT_EQ(mappings(0), expect(1, 0));
  EXPECT_EQ(mappings(1), expect(2, 2));
  EXPECT_EQ(mappings(2), expect(1, 0));
  // The deck finds no texture in either variant, so both entries name its base material 3.
  EXPECT_EQ(mappings(3), expect(3, 3));
  EXPECT_EQ(mappings(4), expect(2, 2));
  EXPECT_EQ(c.doc["meshes"][0]["primitives"][3]["material"], 3);
}

TEST(GlbMaterials, UvTransformsBecomeTextureTransforms) {
  GlbTextureSet textures;
  textures.textures = {{"ship_hull", kRedPng}, {"deck", kGreenPng}};
  // The order is scale first, then offset: 2 and 3 come out as "scale", 0.25 and 0.5 as "offset".
  textures.uv_transforms["ship_hull"] = CamoUvTransform{2, 3, 0.25F, 0.5F};
  GlbWriter writer(textures);
  MeshData hull, deck;
  deck.material_path = "deck";
  const RenderSetMeshView views[] = {hull.view(), deck.view()};
  writer.add_part("part", views, std::nullopt, MeshCategory::Hull);
  const auto glb = finish(std::move(writer));
  const auto c = read_container(glb);
  const auto& info = c.doc["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"];
  EXPECT_EQ(info["extensions"]["KHR_texture_transform"],
            json::parse(R"({"offset":[0.25,0.5],"rotation":0.0,"scale":[2.0,3.0],"texCoord":0})"));
  // The deck has a texture but no transform, so its texture reference stays free of extensions.
  EXPECT_FALSE(c.doc["materials"][1]["pbrMetallicRoughness"]["baseColorTexture"].contains("extensions"));
  // Without variants: no variants extension anywhere, the transform still declared.
  EXPECT_EQ(c.doc["extensionsUsed"], json({"KHR_texture_transform"}));
  EXPECT_FALSE(c.doc.contains("extensions"));
  EXPECT_FALSE(c.doc["meshes"][0]["primitives"][0].contains("extensions"));
  const auto model = load_with_tinygltf(glb);
  EXPECT_THAT(model.extensionsUsed, testing::ElementsAre("KHR_texture_transform"));
}

TEST(GlbMaterials, VariantUvTransformsAreDeclaredAfterTheVariants) {
  GlbTextureSet textures;
  textures.variants = {{"Alpha", {{"ship_hull", kGreenPng}}}};
  // The key pairs a position in `variants` with a material path, so 0 stands for Alpha.
  textures.variant_uv_transforms[{0, "ship_hull"}] = CamoUvTransform{4, 4, 0, 0.5F};
  GlbWriter writer(textures);
  MeshData mesh;
  const auto view = mesh.view();
  writer.add_part("part", {&view, 1}, std::nullopt, MeshCategory::Hull);
  const auto c = read_container(finish(std::move(writer)));
  EXPECT_EQ(c.doc["extensionsUsed"], json({"KHR_materials_variants", "KHR_texture_transform"}));
  // Material 1 is Alpha's; material 0 is the base, written first even though it has no texture.
  EXPECT_EQ(
      c.doc["materials"][1]["pbrMetallicRoughness"]["baseColorTexture"]["extensions"]["KHR_texture_transform"]["scale"],
      json({4.0, 4.0}));
}

// Refuses the first write, so a test can follow a sink's error text through finish and into the
// export error.
class FailingSink final : public ByteSink {
 public:
  std::expected<void, std::string> write(std::span<const std::uint8_t>) override {
    return std::unexpected(std::string("disk full"));
  }
};

TEST(GlbWriter, ReportsSerialiseAndWriteFailures) {
  const GlbTextureSet textures;
  // Names that are not UTF-8: an armor zone's (node, mesh and material) and a part's (node and mesh only).
  for (const bool armor : {true, false}) {
    SCOPED_TRACE(armor ? "armor" : "part");
    GlbWriter writer(textures);
    const MeshData mesh;
    const auto view = mesh.view();
    if (armor) {
      writer.add_armor(armor_mesh("Armor_\xFF", std::nullopt));
    } else {
      writer.add_part("Part_\xFF", {&view, 1}, std::nullopt, MeshCategory::Hull);
    }
    VectorSink sink;
    const auto result = std::move(writer).finish(sink);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ExportError::Kind::Serialize);
    EXPECT_THAT(result.error().to_string(), testing::StartsWith("glTF serialization error: "));
    // The failure must be found before anything is written, so that a bad name does not leave half
    // a file behind.
    EXPECT_TRUE(sink.data.empty());
  }
  {
    // Even a writer without meshes has a header and an empty scene to write, so the sink is
    // reached.
    GlbWriter writer(textures);
    FailingSink sink;
    const auto result = std::move(writer).finish(sink);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().to_string(), "I/O error: disk full");
  }
}

TEST(GlbWriter, TurretArmorLiesWhereTheTurretsVerticesDo) {
  // A turret part's vertex at game position p arrives z-negated, and its node carries the placement
  // after the z flip; the turret's armor corner at p, placed by the same matrix, must end at the same
  // point of the scene.
  std::uint8_t turret_material = 0;
  // Looks for the first material id whose zone is the turret, so the test does not depend on a
  // fixed number in the material table.
  while (dovuzeruro::game_params::ttx::zone_from_material_name(dovuzeruro::game_params::ttx::collision_material_name(
             turret_material)) != dovuzeruro::game_params::ttx::kZoneTurret) {
    // Ids up to 254 are tried. Without the limit the 8-bit id would wrap from 255 to 0 and the
    // loop would not end if no material belonged to the turret.
    ASSERT_LT(turret_material, 254);
    ++turret_material;
  }
  const V3 p{1.5F, 2.0F, 3.0F};
  dovuzeruro::models::ArmorModel armor;
  dovuzeruro::models::ArmorTriangle triangle;
  // The armor goes in with the game's own z, unlike the turret's vertices below, which are given
  // with z already negated.
  triangle.vertices = {p, V3{1.5F, 3.0F, 3.0F}, V3{1.5F, 2.0F, 4.0F}};
  triangle.normals = {V3{1, 0, 0}, V3{1, 0, 0}, V3{1, 0, 0}};
  triangle.material_id = turret_material;
  armor.triangles.push_back(triangle);
  auto zones = dovuzeruro::game_params::ttx::group_armor_by_zone(armor, nullptr, nullptr);
  // Three corners of one material make one zone, and the lines below rely on zones[0].
  ASSERT_EQ(zones.size(), 1U);
  zones[0].mount = kPlacement;

  MeshData turret;
  // Only the first vertex is compared; the other two merely complete the triangle.
  turret.positions = {{p[0], p[1], -p[2]}, {0, 0, 0}, {1, 0, 0}};
  const GlbTextureSet textures;
  GlbWriter writer(textures);
  const auto view = turret.view();
  writer.add_part("HP_T1 (turret)", {&view, 1}, kPlacement, MeshCategory::MainBattery);
  writer.add_armor(zones[0]);
  const auto model = load_with_tinygltf(finish(std::move(writer)));
  expect_consistent(model);

  // Applies a node's matrix to the first position of its mesh. The group node above it has no
  // matrix, so this is already the place in the scene. The node must have a matrix, or `at`
  // throws.
  const auto world_first_position = [&](int node_index) {
    const auto& node = model.nodes.at(static_cast<std::size_t>(node_index));
    const auto& accessor = model.accessors.at(static_cast<std::size_t>(
        model.meshes.at(static_cast<std::size_t>(node.mesh)).primitives.at(0).attributes.at("POSITION")));
    const auto& buffer_view = model.bufferViews.at(static_cast<std::size_t>(accessor.bufferView));
    V3 local{};
    std::memcpy(local.data(), model.buffers[0].data.data() + buffer_view.byteOffset, sizeof local);
    Mat4 m{};
    for (int k = 0; k < 16; ++k)
      m[static_cast<std::size_t>(k)] = static_cast<float>(node.matrix.at(static_cast<std::size_t>(k)));
    return dovuzeruro::models::mat4_transform_point(m, local);
  };
  // Node 0 is the turret and node 1 the armor, in the order they were added.
  const auto turret_point = world_first_position(0);
  const auto armor_point = world_first_position(1);
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(armor_point[k], turret_point[k]) << k;
  // And both are the game position under the placement, with z negated.
  const auto game = dovuzeruro::models::mat4_transform_point(kPlacement, p);
  // Worked by hand, p = (1.5, 2, 3) turns into (3, 2, -1.5) and moves by (4, 5, 6) to (7, 7, 4.5)
  // in the game, so the scene point is (7, 7, -4.5).
  EXPECT_FLOAT_EQ(armor_point[2], -game[2]);
  EXPECT_EQ(model.nodes.at(1).name, "Armor_Turret");
}

TEST(GlbWriter, ValidatorAcceptsTheExports) {
  GlbTextureSet textures;
  textures.textures["ship_hull"] = kRedPng;
  textures.uv_transforms["ship_hull"] = CamoUvTransform{2, 3, 0.25F, 0.5F};
  textures.variants = {{"Alpha", {{"ship_hull", kGreenPng}}}, {"Beta", {{"ship_hull", kRedPng}}}};
  // Only Beta has a transform of its own, so the validator sees variant materials with and without
  // one.
  textures.variant_uv_transforms[{1, "ship_hull"}] = CamoUvTransform{4, 4, 0, 0};
  const GlbTextureSet empty;
  std::vector<Bytes> exports;
  // The cast gives both pointers the same const type; the list could not be deduced from two
  // different ones.
  for (const GlbTextureSet* set : {&empty, static_cast<const GlbTextureSet*>(&textures)}) {
    GlbWriter writer(*set);
    MeshData hull, plain;
    plain.material_path.reset();
    // With the full texture set this part mixes a textured mesh with one that has neither uvs nor
    // a path.
    plain.uvs.clear();
    const RenderSetMeshView views[] = {hull.view(), plain.view()};
    writer.add_part("Hull_A", views, std::nullopt, MeshCategory::Hull);
    writer.add_part("HP_T1 (turret)", views, kPlacement, MeshCategory::MainBattery);
    writer.add_armor(armor_mesh("Armor_Turret [HP_T1]", kPlacement));
    writer.add_armor(armor_mesh("Armor_Hull", std::nullopt, false));
    exports.push_back(finish(std::move(writer)));
  }
  // The export without meshes is checked too, as the smallest file the writer can make.
  exports.push_back(finish(GlbWriter(empty)));
  for (const auto& glb : exports) QH_ASSERT_VALID_GLB_BYTES(glb);
}

// Gives a test a folder of its own, so that listing it shows every file the sink left there,
// working files included.
class GlbFileSinkTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so the pattern has to be a writable string. dir_ is set
    // only after that succeeded.
    std::string pattern = (std::filesystem::temp_directory_path() / "glb-sink-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted to make them comparable.
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::string read(const std::filesystem::path& path) {
    std::string out;
    // A file that cannot be opened reads as an empty string; tests that care about existence check
    // it separately.
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char buf[256];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
      std::fclose(f);
    }
    return out;
  }
  // An earlier export left at `path`.
  static void write(const std::filesystem::path& path, const char* text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
  }
  std::filesystem::path dir_;
};

TEST_F(GlbFileSinkTest, TargetAppearsOnlyAtCommit) {
  const auto target = dir_ / "ship.glb";
  auto sink = GlbFileSink::create(target);
  ASSERT_TRUE(sink.has_value()) << sink.error().to_string();
  // The texture set and the writer are temporaries that last until the end of this statement, long
  // enough for finish to use them.
  ASSERT_TRUE(std::move(GlbWriter(GlbTextureSet{})).finish(*sink).has_value());
  EXPECT_FALSE(std::filesystem::exists(target));
  // The one entry is the working file, which lies in the target's folder under another name until
  // the commit.
  EXPECT_EQ(entries().size(), 1U);
  ASSERT_TRUE(sink->commit().has_value());
  // After the commit only the target is left, so the working file is gone as well.
  EXPECT_EQ(entries(), std::vector<std::string>{"ship.glb"});
  const auto text = read(target);
  ASSERT_GE(text.size(), 4U);
  EXPECT_EQ(text.substr(0, 4), "glTF");
}

TEST_F(GlbFileSinkTest, AnAbandonedExportLeavesTheOldFile) {
  const auto target = dir_ / "ship.glb";
  write(target, "old");
  {
    auto sink = GlbFileSink::create(target);
    ASSERT_TRUE(sink.has_value());
    const Bytes part{'g', 'l'};
    ASSERT_TRUE(sink->write(part).has_value());
    // The export fails here and the sink is dropped without a commit.
  }
  // Dropping the sink removes its working file and leaves the target untouched.
  EXPECT_EQ(entries(), std::vector<std::string>{"ship.glb"});
  EXPECT_EQ(read(target), "old");

  // No sink at all in a folder that does not exist, and nothing is created.
  EXPECT_FALSE(GlbFileSink::create(dir_ / "missing" / "ship.glb").has_value());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

TEST_F(GlbFileSinkTest, ACommitReplacesTheOldFileAndKeepsItsMode) {
  const auto target = dir_ / "ship.glb";
  // The old text is longer than the new one, so writing over it without truncation would leave a
  // visible tail.
  write(target, "an older and longer export");
  // chmod sets the mode exactly, whatever the umask is, so the check at the end has a known value
  // to compare with.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  auto sink = GlbFileSink::create(target);
  ASSERT_TRUE(sink.has_value());
  const Bytes bytes{'n', 'e', 'w'};
  ASSERT_TRUE(sink->write(bytes).has_value());
  ASSERT_TRUE(sink->commit().has_value());
  EXPECT_EQ(entries(), std::vector<std::string>{"ship.glb"});
  EXPECT_EQ(read(target), "new");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permission bits along with setuid, setgid and
  // sticky.
  EXPECT_EQ(st.st_mode & 07777, 0640U);
}

TEST_F(GlbFileSinkTest, AFailedWriteLeavesNoFile) {
  // A file size limit makes the write fail part-way with EFBIG, as a full disk would.
  const auto target = dir_ / "ship.glb";
  auto sink = GlbFileSink::create(target);
  ASSERT_TRUE(sink.has_value());
  const Bytes bytes(100, 0x5A);
  // The limit exists only inside this lambda, so it covers this one write and not the steps or
  // test output that follow. Of the 100 bytes only 16 fit.
  const auto written = [&] {
    const qh_test::FullDiskBeyond full(16);
    return sink->write(bytes);
  }();
  ASSERT_FALSE(written.has_value());
  EXPECT_FALSE(sink->write(bytes).has_value());  // the sink stays failed
  const auto committed = sink->commit();
  ASSERT_FALSE(committed.has_value());
  // The commit reports the write as the failed step, although it is the commit that returns the
  // error; nothing may be moved to the target after a failed write.
  EXPECT_EQ(committed.error().step, krev_core::ReplaceFileError::Step::Write);
  // The sink is still in scope here, so the working file must have been removed by the failure
  // itself and not by the destructor.
  EXPECT_TRUE(entries().empty());
}

}  // namespace
