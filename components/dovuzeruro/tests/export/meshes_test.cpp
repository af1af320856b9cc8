/*
 * Checks how render sets turn into meshes, through extract_render_set_meshes and
 * extract_hull_meshes on visuals and geometry built in memory. A test adds vertex and index
 * blocks, then render sets that point into them, then a level that lists the sets by name id.
 * build_assets comes last, once the forge knows the names and paths, and tests that need no name
 * lookup leave it out. Many tests run both extractors on the same input, since they must agree on
 * geometry but differ in material paths, warnings and the need for a database. The decoded
 * attributes are also compared with the scalar decoders.
 */
#include "dovuzeruro/export/meshes.hpp"

#include "dovuzeruro/export/ship.hpp"

#include "../models/assets_forge.hpp"
#include "../models/record_bytes.hpp"

#include <gtest/gtest.h>

#include <meshoptimizer.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace dovuzeruro::model_export;
using dovuzeruro::data::AssetsBin;
using dovuzeruro::models::ByteView;
using dovuzeruro::models::EncodedBlock;
using dovuzeruro::models::Geometry;
using dovuzeruro::models::IndexBlock;
using dovuzeruro::models::Lod;
using dovuzeruro::models::MappingEntry;
using dovuzeruro::models::RawBlock;
using dovuzeruro::models::RenderSet;
using dovuzeruro::models::VertexBlock;
using dovuzeruro::models::VisualPrototype;
using record_bytes::Bytes;
using record_bytes::put;
using record_bytes::put_f32;

// One vertex of the layout "xyznuviiww": position at 0, normal at 12, uv at 16, bone indices at 20.
struct Vertex {
  Vec3 position{};
  // Signed bytes where 127 stands for 1 and -127 for -1.
  std::array<std::int8_t, 3> normal{};
  std::uint32_t uv = 0x38003800;  // halves 0.5, 0.5: uv (1, 1)
  std::uint8_t bone = 0;
};

constexpr const char* kFormat = "set/xyznuviiww";
// 20 bytes for position, normal and uv, then 8 for bone indices and weights. Of those 8,
// vertex_bytes fills the first and leaves the others zero.
constexpr std::uint64_t kStride = 28;

// The stride decides which attributes are written. It must be at least 15, because the three
// normal bytes end at offset 14 and have no check of their own.
Bytes vertex_bytes(const std::vector<Vertex>& vertices, std::uint64_t stride = kStride) {
  Bytes b(vertices.size() * stride, 0);
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const auto at = i * stride;
    for (int k = 0; k < 3; ++k) put_f32(b, at + 4 * k, vertices[i].position[k]);
    for (int k = 0; k < 3; ++k) b[at + 12 + k] = static_cast<std::uint8_t>(vertices[i].normal[k]);
    // At a stride of 16 the uv would land on the next vertex's position, so it is left out, and so
    // is the bone index.
    if (stride >= 20) put(b, at + 16, vertices[i].uv, 4);
    if (stride >= 24) b[at + 20] = vertices[i].bone;
  }
  return b;
}

// The buffer starts empty and relies on put to extend it. Index k lies at byte size × k.
Bytes index_bytes(const std::vector<std::uint32_t>& indices, int size = 2) {
  Bytes b;
  for (std::size_t k = 0; k < indices.size(); ++k) put(b, size * k, indices[k], size);
  return b;
}

// A visual and its geometry built in memory; the byte buffers live in the fixture.
class Meshes : public ::testing::Test {
 public:
  // A render set named `name` over a vertex range and an index range of blocks 0.
  std::uint32_t add_render_set(const std::string& name, MappingEntry vertices, MappingEntry indices,
                               std::uint64_t material_path_id = 0, const std::string& material = "steel") {
    // Returns the name id, which is what a level lists. Any mapping_id the caller passes in is
    // replaced here.
    RenderSet set;
    set.name_id = forge.string_id(name);
    set.material_name_id = forge.string_id(material);
    // The ids are taken from the number of sets so far, so this has to run before the push_back
    // below. The first set gets 0x100 and 0x200, the ids that the error texts in the refusal test
    // name.
    set.vertices_mapping_id = vertices.mapping_id = 0x100 + static_cast<std::uint32_t>(visual.render_sets.size());
    set.indices_mapping_id = indices.mapping_id = 0x200 + static_cast<std::uint32_t>(visual.render_sets.size());
    set.material_mfm_path_id = material_path_id;
    geometry.vertices_mapping.push_back(vertices);
    geometry.indices_mapping.push_back(indices);
    visual.render_sets.push_back(set);
    return set.name_id;
  }
  void add_vertex_block(Bytes bytes, std::uint16_t stride = kStride, std::string format = kFormat) {
    // The buffer is stored before the view is made, because the block keeps only a view and the
    // bytes have to outlive this call.
    buffers.push_back(std::move(bytes));
    VertexBlock block;
    block.format_name = std::move(format);
    block.stride = stride;
    block.data = RawBlock{ByteView(buffers.back())};
    geometry.vertex_blocks.push_back(std::move(block));
  }
  // After this call the index bytes are buffers.back(), which the refusal test relies on when it
  // overwrites a single index.
  void add_index_block(Bytes bytes, std::uint16_t index_size = 2) {
    buffers.push_back(std::move(bytes));
    IndexBlock block;
    block.index_size = index_size;
    block.data = RawBlock{ByteView(buffers.back())};
    geometry.index_blocks.push_back(std::move(block));
  }
  // Level 0 draws the given render sets in this order.
  void set_lod(std::vector<std::uint32_t> names) {
    // Earlier levels are dropped, so a test can call this again and level 0 is the new list.
    visual.lods.clear();
    visual.lods.push_back(Lod{.render_set_names = std::move(names)});
  }
  // Call this after the names and paths have been added, since the database is built from what the
  // forge holds now. A failed assertion leaves only this function, not the test that called it.
  void build_assets() {
    assets_bytes = forge.build();
    auto parsed = AssetsBin::parse(assets_bytes);
    ASSERT_TRUE(parsed) << parsed.error().to_string();
    assets = std::move(*parsed);
    index = assets->build_path_id_index();
  }

  // Works without a database: both pointers are null until build_assets has run. at(0) throws if
  // no level was set.
  std::expected<std::vector<RenderSetMesh>, krev_core::ErrorReport> render_set_meshes(
      bool keep_cracks = false, const PitchTransform* bones = nullptr) {
    return extract_render_set_meshes(visual, geometry, assets ? &*assets : nullptr, assets ? &index : nullptr,
                                     visual.lods.at(0), keep_cracks, bones);
  }
  // Needs build_assets first, because assets is dereferenced without a check. This extractor takes
  // the level's number, not the level itself.
  std::expected<std::vector<HullMesh>, krev_core::ErrorReport> hull_meshes(bool keep_cracks = false,
                                                                           const PitchTransform* bones = nullptr) {
    return extract_hull_meshes(visual, geometry, *assets, 0, keep_cracks, bones);
  }

  assets_forge::Forge forge;
  // A list keeps its elements in place as it grows. In a vector, adding a second buffer could move
  // the first and leave the blocks' views dangling.
  std::list<Bytes> buffers;
  VisualPrototype visual;
  Geometry geometry;
  Bytes assets_bytes;
  std::optional<AssetsBin> assets;
  // Built from assets and passed on only when assets holds a value.
  dovuzeruro::data::PathIdIndex index;
};

// Gives null when the report holds no ExportError, so tests check the pointer before they read its
// kind.
const ExportError* export_error(const krev_core::ErrorReport& report) { return report.find<ExportError>(); }

TEST_F(Meshes, DecodesAttributesIntoTheExportAxes) {
  // 300 vertices, so that the 2-byte index 02 01 (258) names one of them.
  std::vector<Vertex> vertices(300);
  // The low half 0xBC00 is -1 and the high half 0x3C00 is 1. Decoding adds 0.5 to each, which
  // gives the uv (-0.5, 1.5) expected below.
  vertices[0] = {{1, 2, 3}, {0, 0, 127}, 0x3C00BC00};
  vertices[258] = {{-4, 5.5F, -6}, {-127, 127, -127}, 0x38003800};
  add_vertex_block(vertex_bytes(vertices));
  // Written as raw bytes to fix the byte order: read with the high byte first, 02 01 would be 513,
  // past the 300 vertices.
  add_index_block(Bytes{0x00, 0x00, 0x02, 0x01, 0x01, 0x00});
  const auto name =
      add_render_set("hull_main", {.items_offset = 0, .items_count = 300}, {.items_offset = 0, .items_count = 3},
                     forge.add_path("content/ships/paints/steel.mfm"));
  set_lod({name});
  build_assets();

  auto meshes = render_set_meshes();
  ASSERT_TRUE(meshes) << meshes.error().to_string();
  ASSERT_EQ(meshes->size(), 1u);
  const auto& mesh = meshes->front();
  EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 258, 1}));
  ASSERT_EQ(mesh.positions.size(), 300u);
  ASSERT_EQ(mesh.normals.size(), 300u);
  ASSERT_EQ(mesh.uvs.size(), 300u);
  // z changes sign on the way out, for positions and normals alike, while the indices keep their
  // order.
  EXPECT_EQ(mesh.positions[0], (Vec3{1, 2, -3}));
  EXPECT_EQ(mesh.normals[0], (Vec3{0, 0, -1}));
  EXPECT_EQ(mesh.uvs[0], (Vec2{-0.5F, 1.5F}));
  EXPECT_EQ(mesh.positions[258], (Vec3{-4, 5.5F, 6}));
  EXPECT_EQ(mesh.normals[258], (Vec3{-1, 1, 1}));
  EXPECT_EQ(mesh.uvs[258], (Vec2{1, 1}));
  EXPECT_EQ(mesh.material_name, "steel");
  // This extractor reports the stem of the material path, whereas the hull extractor further down
  // gives the full path.
  EXPECT_EQ(mesh.material_path, "steel");

  auto hull = hull_meshes();
  ASSERT_TRUE(hull) << hull.error().to_string();
  ASSERT_EQ(hull->size(), 1u);
  EXPECT_EQ(hull->front().name, "hull_main");
  EXPECT_EQ(hull->front().positions, mesh.positions);
  EXPECT_EQ(hull->front().normals, mesh.normals);
  EXPECT_EQ(hull->front().uvs, mesh.uvs);
  EXPECT_EQ(hull->front().indices, mesh.indices);
  EXPECT_EQ(hull->front().material_path, "content/ships/paints/steel.mfm");
  EXPECT_TRUE(hull->front().colors.empty());
  EXPECT_FALSE(hull->front().mount);
  EXPECT_EQ(hull->front().category, MeshCategory::Hull);
}

// The blocks are compressed with the real encoder, so the range has to be applied to decoded
// items, not to the stored bytes.
TEST_F(Meshes, ReadsBlocksInMeshoptimizersEncoding) {
  std::vector<Vertex> vertices(8);
  for (std::size_t i = 0; i < vertices.size(); ++i) vertices[i].position = {float(i), 1, 2};
  const Bytes raw = vertex_bytes(vertices);
  // The encoder needs a buffer of worst-case size. It returns the length it used, and the buffer
  // is cut down to that.
  Bytes encoded_vertices(meshopt_encodeVertexBufferBound(vertices.size(), kStride));
  encoded_vertices.resize(meshopt_encodeVertexBuffer(encoded_vertices.data(), encoded_vertices.size(), raw.data(),
                                                     vertices.size(), kStride));
  // The second triangle uses vertex 7, which a range of 6 vertices couldn't hold. The render set
  // draws only the first 3 indices, so it doesn't matter.
  const std::vector<std::uint32_t> triangles = {0, 1, 2, 2, 1, 7};
  Bytes encoded_indices(meshopt_encodeIndexBufferBound(triangles.size(), vertices.size()));
  encoded_indices.resize(
      meshopt_encodeIndexBuffer(encoded_indices.data(), encoded_indices.size(), triangles.data(), triangles.size()));
  // Empty raw blocks set up the format and strides. Their data is replaced below by encoded blocks
  // that also state the item counts, 8 vertices and 6 indices.
  add_vertex_block({});
  add_index_block({});
  buffers.push_back(encoded_vertices);
  geometry.vertex_blocks[0].data = EncodedBlock{static_cast<std::uint16_t>(kStride), 8, ByteView(buffers.back())};
  buffers.push_back(encoded_indices);
  geometry.index_blocks[0].data = EncodedBlock{2, 6, ByteView(buffers.back())};
  // Vertices 2 to 7 are taken, so position 0 of the mesh has x = 2 and position 5 has x = 7.
  const auto name = add_render_set("hull", {.items_offset = 2, .items_count = 6}, {.items_count = 3});
  set_lod({name});

  auto meshes = render_set_meshes();
  ASSERT_TRUE(meshes) << meshes.error().to_string();
  ASSERT_EQ(meshes->front().positions.size(), 6u);
  EXPECT_EQ(meshes->front().positions[0], (Vec3{2, 1, -2}));
  EXPECT_EQ(meshes->front().positions[5], (Vec3{7, 1, -2}));
  ASSERT_EQ(meshes->front().indices.size(), 3u);

  // A block the decoder refuses carries the geometry error's text.
  encoded_vertices[0] = 0x00;
  buffers.back() = encoded_vertices;
  geometry.vertex_blocks[0].data = EncodedBlock{static_cast<std::uint16_t>(kStride), 8, ByteView(buffers.back())};
  meshes = render_set_meshes();
  ASSERT_FALSE(meshes);
  ASSERT_NE(export_error(meshes.error()), nullptr);
  EXPECT_EQ(export_error(meshes.error())->kind, ExportError::Kind::VertexDecode);
}

TEST_F(Meshes, SkipsCracksOrPatchesAndHiddenSets) {
  add_vertex_block(vertex_bytes(std::vector<Vertex>(3)));
  add_index_block(index_bytes({0, 1, 2}));
  const std::vector<std::string> names = {"hull_crack_01", "hull_patch_01", "turret_hide", "deck"};
  std::vector<std::uint32_t> ids;
  // The four sets share one triangle, so the name is the only thing that can decide which of them
  // is kept.
  for (const auto& n : names) ids.push_back(add_render_set(n, {.items_count = 3}, {.items_count = 3}));
  set_lod(ids);
  build_assets();

  struct Case {
    bool keep_cracks;
    std::vector<std::string> kept;
  };
  // The flag swaps two states: without it crack sets are dropped, and with it patch and hide sets
  // are dropped while the cracks stay. "deck" is in both results.
  for (const auto& [keep_cracks, kept] :
       {Case{false, {"hull_patch_01", "turret_hide", "deck"}}, Case{true, {"hull_crack_01", "deck"}}}) {
    auto hull = hull_meshes(keep_cracks);
    ASSERT_TRUE(hull) << hull.error().to_string();
    std::vector<std::string> got;
    for (const auto& m : *hull) got.push_back(m.name);
    EXPECT_EQ(got, kept) << "keep_cracks " << keep_cracks;
    auto sets = render_set_meshes(keep_cracks);
    ASSERT_TRUE(sets);
    EXPECT_EQ(sets->size(), kept.size());
  }

  // Only skipped sets: nothing, and no error.
  set_lod({ids[0]});
  auto none = hull_meshes(false);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // A level past the last gives nothing.
  auto past = extract_hull_meshes(visual, geometry, *assets, 1, false, nullptr);
  ASSERT_TRUE(past);
  EXPECT_TRUE(past->empty());
}

TEST_F(Meshes, WithoutAssetsNamesMaterialsByIdAndKeepsEverySet) {
  add_vertex_block(vertex_bytes(std::vector<Vertex>(3)));
  add_index_block(index_bytes({0, 1, 2}));
  // Without a database the name id can't be turned into text. The set isn't recognised as a crack
  // and is kept, although keep_cracks is false.
  const auto crack = add_render_set("hull_crack_01", {.items_count = 3}, {.items_count = 3}, 77);
  visual.render_sets.back().material_name_id = 0xAB12;
  set_lod({crack});
  auto meshes = render_set_meshes();
  ASSERT_TRUE(meshes) << meshes.error().to_string();
  ASSERT_EQ(meshes->size(), 1u);
  // The material name falls back to its id, padded to eight hex digits.
  EXPECT_EQ(meshes->front().material_name, "material_0x0000AB12");
  EXPECT_FALSE(meshes->front().material_path);

  // With assets, a material id that no path entry has keeps its id but gives no path.
  visual.render_sets.back().name_id = forge.string_id("deck");
  set_lod({visual.render_sets.back().name_id});
  build_assets();
  auto hull = hull_meshes();
  ASSERT_TRUE(hull) << hull.error().to_string();
  EXPECT_EQ(hull->front().material_id, 77u);
  EXPECT_FALSE(hull->front().material_path);
}

// Each case starts from a good render set, breaks one thing and expects the same error from both
// extractors. In the first case the level still lists a good set, but the call fails as a whole
// instead of returning a partial list.
TEST_F(Meshes, RefusesWhatTheGeometryCannotHold) {
  using K = ExportError::Kind;
  struct Case {
    const char* what;
    std::function<void(Meshes&)> change;
    K kind;
    std::string text;
  };
  const Case cases[] = {
      {"a level naming an unknown render set after a good one",
       [](Meshes& t) { t.visual.lods[0].render_set_names.push_back(0xBEEF); }, K::RenderSetNotFound,
       "render set name 0x0000BEEF not found among render sets"},
      {"no vertices mapping", [](Meshes& t) { t.geometry.vertices_mapping[0].mapping_id = 9; },
       K::VerticesMappingNotFound, "vertices mapping id 0x00000100 not found in geometry"},
      {"no indices mapping", [](Meshes& t) { t.geometry.indices_mapping[0].mapping_id = 9; }, K::IndicesMappingNotFound,
       "indices mapping id 0x00000200 not found in geometry"},
      {"vertex block past the list", [](Meshes& t) { t.geometry.vertices_mapping[0].block_index = 1; },
       K::BufferIndexOutOfRange, "buffer index 1 out of range (count: 1)"},
      {"index block past the list", [](Meshes& t) { t.geometry.indices_mapping[0].block_index = 3; },
       K::BufferIndexOutOfRange, "buffer index 3 out of range (count: 1)"},
      {"vertex range past the block",
       [](Meshes& t) {
         // 10 × 32 = 320 and 13 × 32 = 416: one vertex more than the two that fit before byte 400.
         t.geometry.vertices_mapping[0].items_offset = 10;
         t.geometry.vertices_mapping[0].items_count = 3;
       },
       K::VertexDecode, "vertex decode error: vertex range 320..416 exceeds buffer size 400"},
      {"vertex range whose end overflows 32 bits",
       [](Meshes& t) {
         // The sum of offset and count has to be taken in 64 bits. In 32 bits it would wrap and
         // the text would show another end.
         t.geometry.vertices_mapping[0].items_offset = 0xFFFFFFFF;
         t.geometry.vertices_mapping[0].items_count = 0xFFFFFFFF;
       },
       K::VertexDecode, "vertex decode error: vertex range 137438953440..274877906880 exceeds buffer size 400"},
      {"index range past the block", [](Meshes& t) { t.geometry.indices_mapping[0].items_count = 7; }, K::IndexDecode,
       "index decode error: index range 0..14 exceeds buffer size 12"},
      {"index size 3",
       [](Meshes& t) {
         // Four indices of 3 bytes make 12, exactly the block's size, so the range check can't be
         // what refuses this case.
         t.geometry.index_blocks[0].index_size = 3;
         t.geometry.indices_mapping[0].items_count = 4;
       },
       K::IndexDecode, "index decode error: unsupported index size: 3"},
      {"a stride of 0", [](Meshes& t) { t.geometry.vertex_blocks[0].stride = 0; }, K::VertexDecode,
       "vertex decode error: vertex stride is 0"},
      {"an index past the range's vertices", [](Meshes& t) { put(t.buffers.back(), 10, 2, 2); }, K::IndexDecode,
       "index decode error: index 2 at position 5 is out of range for 2 vertices"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Meshes& t = *this;
    t.visual = {};
    // Geometry is reset before the buffers are cleared, so no block is left with a view of freed
    // bytes.
    t.geometry = {};
    t.buffers.clear();
    // A stride-32 block of 400 bytes, read from vertex 10 on: the last two vertices.
    t.add_vertex_block(Bytes(400, 0), 32, "xyznuvtbi");
    // Six 2-byte indices, 12 bytes in all. The last case writes a 2 at byte 10, which is index 5,
    // while the range has only vertices 0 and 1.
    t.add_index_block(index_bytes({0, 1, 1, 0, 1, 0}));
    const auto name = t.add_render_set("deck", {.items_offset = 10, .items_count = 2}, {.items_count = 6});
    t.set_lod({name});
    t.build_assets();
    // The unchanged input has to succeed first. Otherwise the error below might not come from the
    // case's change.
    auto good = t.render_set_meshes();
    ASSERT_TRUE(good) << good.error().to_string();
    EXPECT_EQ(good->front().positions.size(), 2u);

    c.change(t);
    auto sets = t.render_set_meshes();
    auto hull = t.hull_meshes();
    // An extractor that wrongly succeeds puts a null pointer in this list, and the first assertion
    // in the loop reports it.
    for (const auto* error : {sets ? nullptr : &sets.error(), hull ? nullptr : &hull.error()}) {
      ASSERT_NE(error, nullptr);
      ASSERT_NE(export_error(*error), nullptr);
      EXPECT_EQ(export_error(*error)->kind, c.kind);
      EXPECT_EQ(error->to_string(), c.text);
    }
  }
}

TEST_F(Meshes, ReadsVerticesAtTheStoredStride) {
  // The letters add up to 36 bytes, the block stores 32: vertices lie 32 bytes apart.
  std::vector<Vertex> vertices(3);
  for (std::size_t i = 0; i < 3; ++i) vertices[i] = {{float(i), 0, 1}, {0, 127, 0}, 0x38003800, 0};
  add_vertex_block(vertex_bytes(vertices, 32), 32, "xyznuvtbiiww");
  add_index_block(index_bytes({0, 1, 2}));
  const auto a = add_render_set("a", {.items_count = 3}, {.items_count = 3});
  const auto b = add_render_set("b", {.items_count = 3}, {.items_count = 3});
  set_lod({a, b});
  build_assets();

  testing::internal::CaptureStderr();
  auto sets = render_set_meshes();
  const std::string warnings = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(sets) << sets.error().to_string();
  const std::string line =
      "Warning: format \"xyznuvtbiiww\" parsed stride 36 != geometry stride 32; using geometry stride\n";
  // The warning is printed once for each render set, so two sets over the same block give the line
  // twice.
  EXPECT_EQ(warnings, line + line);
  // Vertex 2 is read at byte 2 × 32 = 64. With the stride of 36 parsed from the letters it would
  // be read at byte 72.
  EXPECT_EQ(sets->at(1).positions[2], (Vec3{2, 0, -1}));

  testing::internal::CaptureStderr();
  auto hull = hull_meshes();
  // The hull extractor reads the same block at the stored stride too, but says nothing about the
  // mismatch.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(hull);
  EXPECT_EQ(hull->at(0).positions, sets->at(0).positions);
}

TEST_F(Meshes, LeavesOutAnAttributeThatLiesPastTheStride) {
  // "xyznuv" puts the uv at 16..20, past a stored stride of 16; the range ends with the block, so
  // reading it for the last vertex would leave the buffer.
  std::vector<Vertex> vertices(2);
  // The last vertex gets distinct values, to show that position and normal, which fit in the 16
  // bytes, are still read right up to the end of the block.
  vertices[1] = {{1, 2, 3}, {0, 0, 127}};
  add_vertex_block(vertex_bytes(vertices, 16), 16, "xyznuv");
  add_index_block(index_bytes({0, 1, 1}));
  const auto name = add_render_set("deck", {.items_count = 2}, {.items_count = 3});
  set_lod({name});
  auto meshes = render_set_meshes();
  ASSERT_TRUE(meshes) << meshes.error().to_string();
  EXPECT_EQ(meshes->front().positions.at(1), (Vec3{1, 2, -3}));
  EXPECT_EQ(meshes->front().normals.at(1), (Vec3{0, 0, -1}));
  // The uv list is empty as a whole, not filled with defaults, so its length no longer matches
  // that of the positions.
  EXPECT_TRUE(meshes->front().uvs.empty());
}

TEST(MeshAttributes, DecodeEveryHalfAndByteAsTheVertexFormatsDefineThem) {
  // Each half once as u beside v = 1.0, once as v beside u = 1.0, and once beside itself; the
  // normal bytes of vertex i are i, i + 1 and i + 2.
  const auto format = dovuzeruro::models::parse_vertex_format("nuv");
  std::vector<std::uint32_t> packed;
  for (std::uint32_t h = 0; h < 65536; ++h)
    packed.insert(packed.end(), {h | 0x3C00U << 16, 0x3C00U | h << 16, h | h << 16});
  Bytes bytes(8 * packed.size());
  for (std::size_t i = 0; i < packed.size(); ++i) {
    // The cast wraps at 256: vertex 255 has the normal bytes 255, 0 and 1.
    for (std::size_t k = 0; k < 3; ++k) bytes[8 * i + k] = static_cast<std::uint8_t>(i + k);
    put(bytes, 8 * i + 4, packed[i], 4);
  }
  const auto decoded = decode_mesh_attributes(bytes, 8, format);
  ASSERT_EQ(decoded.uvs.size(), packed.size());
  ASSERT_EQ(decoded.normals.size(), packed.size());
  for (std::size_t i = 0; i < packed.size(); ++i) {
    const auto uv = dovuzeruro::models::decode_packed_uv(packed[i]);
    // Bits are compared instead of floats, because a NaN half would never equal itself and 0 would
    // equal -0.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(decoded.uvs[i]), std::bit_cast<std::uint64_t>(uv))
        << "halves 0x" << std::hex << packed[i];
    const std::uint8_t b[4] = {bytes[8 * i], bytes[8 * i + 1], bytes[8 * i + 2], 0};
    const auto n = dovuzeruro::models::decode_packed_direction(std::span<const std::uint8_t, 4>(b, 4));
    // The scalar decoder leaves z as stored, so the sign is changed here to match the export axes.
    ASSERT_EQ(decoded.normals[i], (Vec3{n[0], n[1], -n[2]})) << i;
  }
}

TEST_F(Meshes, MovesOnlyTheVerticesOfTheTransformsBones) {
  // The three vertices carry bones 1, 2 and 4. The first two are otherwise identical, so any
  // difference between them in the result comes from the bone alone.
  std::vector<Vertex> vertices = {
      {{1, 2, 3}, {0, 127, 0}, 0, 1}, {{1, 2, 3}, {0, 127, 0}, 0, 2}, {{1, 2, 3}, {0, 0, 127}, 0, 4}};
  add_vertex_block(vertex_bytes(vertices));
  add_index_block(index_bytes({0, 1, 2}));
  const auto name = add_render_set("barrel", {.items_count = 3}, {.items_count = 3});
  set_lod({name});
  build_assets();
  // A quarter turn about x (y to z) and a move by (10, 20, 30), applied to converted coordinates.
  const PitchTransform pitch{{4, 1}, {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 10, 20, 30, 1}};
  for (const bool hull : {false, true}) {
    SCOPED_TRACE(hull ? "hull meshes" : "render set meshes");
    std::vector<Vec3> positions, normals;
    if (hull) {
      auto meshes = hull_meshes(false, &pitch);
      ASSERT_TRUE(meshes);
      positions = meshes->front().positions, normals = meshes->front().normals;
    } else {
      auto meshes = render_set_meshes(false, &pitch);
      ASSERT_TRUE(meshes);
      positions = meshes->front().positions, normals = meshes->front().normals;
    }
    // (1, 2, -3) turns to (1, 3, 2) and moves; the normal turns without moving.
    EXPECT_EQ(positions, (std::vector<Vec3>{{11, 23, 32}, {1, 2, -3}, {11, 23, 32}}));
    // The third normal is stored as (0, 0, 1), becomes (0, 0, -1) in the export axes and is then
    // turned to (0, 1, 0). Turning it before the sign change would give (0, -1, 0).
    EXPECT_EQ(normals, (std::vector<Vec3>{{0, 0, 1}, {0, 1, 0}, {0, 1, 0}}));
  }
}

}  // namespace
