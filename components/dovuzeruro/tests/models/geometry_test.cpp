/*
 * Exercises the geometry parser, the vertex and index decoders and the splash-box reader on files
 * made in memory, checking both results and error texts. One file is laid out by a Python script,
 * so the format is written independently of the C++ helpers; others come from header, one_entry
 * and the functions built on them, which place a single table entry at byte 72. Compressed blocks
 * are made with meshoptimizer's encoders and then damaged for the error cases. Parsed blocks are
 * views, so a buffer has to outlive what is read from it. The case tables for malformed geometry
 * and encoded blocks run under an allocation cap.
 */
#include "dovuzeruro/models/geometry.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <meshoptimizer.h>

#include "../game_params/python.hpp"
#include "../support/allocation_watch.hpp"

namespace dovuzeruro::models {
namespace {

// 1 MiB: room for what the small inputs really need, yet far below the gigabytes that a false
// count such as 0xFFFFFFFF would ask for, so such a count has to be refused before memory is
// reserved.
constexpr std::size_t kSmallAllocation = 1 << 20;

using Bytes = std::vector<std::uint8_t>;

// Writes the low width bytes of v in little-endian order and grows b with zeros when the field
// ends past it: two bytes at 86 turn an 84-byte buffer into one of 88. A width above 8 would shift
// a 64-bit value by its full size, which is undefined.
void put(Bytes& b, std::size_t at, std::uint64_t v, int width) {
  if (b.size() < at + static_cast<std::size_t>(width)) b.resize(at + static_cast<std::size_t>(width));
  for (int i = 0; i < width; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Copies the bits of the float instead of converting its value, so 1.0 is stored as 0x3F800000.
void put_f32(Bytes& b, std::size_t at, float v) {
  std::uint32_t u = 0;
  std::memcpy(&u, &v, 4);
  put(b, at, u, 4);
}

// Two digits per byte, the form Python's bytes.fromhex takes when the bytes are pasted into a
// script.
std::string hex(const Bytes& b) {
  std::string out;
  for (auto c : b) out += fmt::format("{:02x}", c);
  return out;
}

// The view owns nothing, so b has to live as long as the view and the blocks parsed from it.
ByteView view(const Bytes& b) { return ByteView(b.data(), b.size()); }

// A 72-byte header: counts (vertex blocks, index blocks, vertices mapping, indices mapping, models,
// armors) and the table offsets (vertices mapping, indices mapping, vertex blocks, index blocks,
// models, armors).
Bytes header(std::array<std::uint32_t, 6> counts, std::array<std::uint64_t, 6> offsets) {
  Bytes b(Geometry::kHeaderSize, 0);
  // Six 4-byte counts fill bytes 0 to 23 and six 8-byte offsets bytes 24 to 71. The two lists
  // follow different orders: slot 0 is the vertex block count in one and the vertices mapping
  // offset in the other.
  for (std::size_t k = 0; k < 6; ++k) {
    put(b, 4 * k, counts[k], 4);
    put(b, 24 + 8 * k, offsets[k], 8);
  }
  return b;
}

// The encoded part of a vertex block (the "ENCD" header not included).
Bytes encode_vertices(const Bytes& vertices, std::size_t stride) {
  // Reserves the worst case the library names, then shrinks to the length actually written. The
  // input must hold whole vertices, since the division drops a remainder.
  Bytes out(meshopt_encodeVertexBufferBound(vertices.size() / stride, stride));
  out.resize(meshopt_encodeVertexBuffer(out.data(), out.size(), vertices.data(), vertices.size() / stride, stride));
  return out;
}

Bytes encode_indices(const std::vector<std::uint32_t>& indices, std::size_t max_vertex, int version) {
  // The version is a global setting of the library that stays in force after the call, so it is
  // set before each encoding. The bound below takes a vertex count, hence the highest index plus
  // one.
  meshopt_encodeIndexVersion(version);
  Bytes out(meshopt_encodeIndexBufferBound(indices.size(), max_vertex + 1));
  out.resize(meshopt_encodeIndexBuffer(out.data(), out.size(), indices.data(), indices.size()));
  return out;
}

// Vertices whose bytes vary slowly, as real attributes do.
Bytes vertex_pattern(std::size_t count, std::size_t stride) {
  Bytes v(count * stride);
  // Neighbouring vertices differ by 3 in each byte, modulo 256: byte 1 of vertex 2 is 2 × 3 + 1 ×
  // 7 = 13.
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>((i / stride) * 3 + (i % stride) * 7);
  return v;
}

// The encoding may rotate a triangle's corners (keeping its winding), so triangles compare by rotation.
bool same_triangles(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.size() != b.size()) return false;
  // Compares triangles at the same place in both lists, in three rotations: (0, 1, 2) matches (1,
  // 2, 0) but not (0, 2, 1), which faces the other way.
  for (std::size_t t = 0; t + 2 < a.size(); t += 3) {
    bool found = false;
    for (std::size_t r = 0; r < 3; ++r)
      found = found || (a[t] == b[t + r] && a[t + 1] == b[t + (r + 1) % 3] && a[t + 2] == b[t + (r + 2) % 3]);
    if (!found) return false;
  }
  return true;
}

std::vector<std::uint32_t> as_u32(const Bytes& b) {
  // Takes the bytes in the machine's own byte order; up to three bytes after the last whole index
  // are dropped.
  std::vector<std::uint32_t> out(b.size() / 4);
  std::memcpy(out.data(), b.data(), 4 * out.size());
  return out;
}

// Triangles 0..n-1 in a strip-like order, with one far index.
std::vector<std::uint32_t> triangle_list(std::size_t triangles, std::uint32_t far) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t t = 0; t < triangles; ++t) out.insert(out.end(), {t, t + 1, t + 2});
  // Entry 4 is the middle corner of the second triangle, so (1, 2, 3) becomes (1, far, 3). The
  // list needs at least two triangles for it to exist.
  out[4] = far;
  return out;
}

TEST(Geometry, ReadsAFileWrittenByPython) {
  // The script repeats the 40 vertices, the stride of 16 and the 30 indices below as plain
  // numbers, so both places have to change together.
  const Bytes encoded_vertices = encode_vertices(vertex_pattern(40, 16), 16);
  // 70000 does not fit in 16 bits, so the 4-byte indices must keep their full width to compare
  // equal.
  const auto indices = triangle_list(10, 70000);
  const Bytes encoded_indices = encode_indices(indices, 70000, 1);
  // The tables at 72, 104, 120, 216, 248 and 280 each start where the one before ends; three
  // 32-byte vertex entries, for example, take 120 to 216. Payloads and names go to a heap from
  // byte 600, with three 0xCC bytes behind each so that a read past the end shows. Data offsets
  // count from the entry, name offsets from the name's own field. 0xDEADBEEF, 0xABCD and 0xEE fill
  // bytes that no expectation uses. The armor starts at 312 and takes 32 + 144 + 80 = 256 bytes,
  // ending before the heap.
  const std::string script = R"(
import struct, sys
enc_vertices = bytes.fromhex(')" +
                             hex(encoded_vertices) + R"(')
enc_indices = bytes.fromhex(')" +
                             hex(encoded_indices) + R"(')
HEAP = 600
buf = bytearray(HEAP)
heap = bytearray()
def blob(data):
    pos = HEAP + len(heap)
    heap.extend(data)
    heap.extend(b'\xCC' * 3)
    return pos
def packed(at, text):
    data = text.encode() + b'\0'
    struct.pack_into('<IIQ', buf, at, len(data), 0xDEADBEEF, blob(data) - at)
struct.pack_into('<6I6Q', buf, 0, 3, 2, 2, 1, 1, 1, 72, 104, 120, 216, 248, 280)
struct.pack_into('<IHHII', buf, 72, 0x11, 0, 7, 0, 3)
struct.pack_into('<IHHII', buf, 88, 0x22, 1, 9, 3, 40)
struct.pack_into('<IHHII', buf, 104, 0x33, 1, 0xFFFF, 0, 30)
def vertex_entry(i, data, name, stride, fa, fb):
    at = 120 + 32 * i
    struct.pack_into('<Q', buf, at, blob(data) - at)
    packed(at + 8, name)
    struct.pack_into('<IHBB', buf, at + 24, len(data), stride, fa, fb)
vertex_entry(0, struct.pack('<9f', *range(9)), 'set3/xyznuvpc', 12, 1, 0)
vertex_entry(1, b'ENCD' + struct.pack('<I', 40) + enc_vertices, 'set3/xyznuvtbpc', 16, 0, 7)
vertex_entry(2, b'ENCDabc', 'short', 4, 0, 0)
def index_entry(i, data, size):
    at = 216 + 16 * i
    struct.pack_into('<QIHH', buf, at, blob(data) - at, len(data), 0xABCD, size)
index_entry(0, struct.pack('<3H', 0, 1, 2), 2)
index_entry(1, b'ENCD' + struct.pack('<I', 30) + enc_indices, 4)
at = 248
struct.pack_into('<Q', buf, at, blob(b'\1\2\3\4\5') - at)
packed(at + 8, 'hull_blob')
struct.pack_into('<II', buf, at + 24, 5, 0xFFFFFFFF)
at = 280
armor = bytearray(b'\xEE' * 32)
def node(material, layer, count, first):
    head = bytearray(b'\xEE' * 32)
    head[0] = material
    head[2] = layer
    struct.pack_into('<I', head, 28, count)
    armor.extend(head)
    for k in range(count):
        v = first + k
        armor.extend(struct.pack('<3f4B', v, -v, v * 0.5, 0, 255, 191, 0xEE))
node(61, 2, 7, 0)
node(32, 0, 3, 100)
packed(at + 8, 'CM_PA_united')
struct.pack_into('<Q', buf, at, 32)
struct.pack_into('<I', buf, at + 24, len(armor))
buf[312:312 + len(armor)] = armor
sys.stdout.buffer.write(bytes(buf) + bytes(heap))
)";
  // Each name follows its length in UTF-8 bytes, not characters: the second has 11 characters and
  // 12 bytes. The tail after the last box shows that the count, not the end of the data, stops the
  // reader.
  const std::string splash_script = R"(
import struct, sys
out = struct.pack('<I', 2)
for name, lo, hi in [('Bow', (-1, -2, -3), (1, 2, 3)), ('Zitadelle_\u00fc', (0.5, 0, -7.25), (9, 8, 7))]:
    data = name.encode()
    out += struct.pack('<I', len(data)) + data + struct.pack('<6f', *lo, *hi)
sys.stdout.buffer.write(out + b'ignored')
)";
  // The outputs come in the order of the scripts. They stay in scope for the whole test because
  // the parsed blocks point into the first one.
  const auto files = game_params::testing::run_python_each({script, splash_script});
  const Bytes& file = files[0];

  const auto g = Geometry::parse(view(file));
  ASSERT_TRUE(g) << g.error().to_string();
  EXPECT_EQ(g->vertices_mapping, (std::vector<MappingEntry>{{0x11, 0, 7, 0, 3}, {0x22, 1, 9, 3, 40}}));
  EXPECT_EQ(g->indices_mapping, (std::vector<MappingEntry>{{0x33, 1, 0xFFFF, 0, 30}}));

  ASSERT_EQ(g->vertex_blocks.size(), 3u);
  const auto& raw = g->vertex_blocks[0];
  EXPECT_EQ(raw.format_name, "set3/xyznuvpc");
  EXPECT_EQ(raw.size, 36u);
  EXPECT_EQ(raw.stride, 12u);
  EXPECT_TRUE(raw.flag_a);
  EXPECT_FALSE(raw.flag_b);
  ASSERT_TRUE(std::holds_alternative<RawBlock>(raw.data));
  // The block is a view into the file, not a copy.
  EXPECT_GE(std::get<RawBlock>(raw.data).bytes.data(), file.data());
  auto raw_vertices = decode_vertices(raw.data);
  ASSERT_TRUE(raw_vertices);
  ASSERT_EQ(raw_vertices->size(), 36u);
  float eighth = 0;
  // Float number 8, counted from 0, starts at byte 32 and is the last of the nine; the script gave
  // each float its own number as value.
  std::memcpy(&eighth, raw_vertices->data() + 32, 4);
  EXPECT_EQ(eighth, 8.0F);

  const auto& packed = g->vertex_blocks[1];
  EXPECT_EQ(packed.format_name, "set3/xyznuvtbpc");
  // The size in the entry covers the 4-byte mark and the 4-byte count as well as the encoded data.
  EXPECT_EQ(packed.size, 8 + encoded_vertices.size());
  EXPECT_TRUE(packed.flag_b);
  ASSERT_TRUE(std::holds_alternative<EncodedBlock>(packed.data));
  EXPECT_EQ(std::get<EncodedBlock>(packed.data).element_size, 16u);
  EXPECT_EQ(std::get<EncodedBlock>(packed.data).element_count, 40u);
  EXPECT_EQ(decode_vertices(packed.data), vertex_pattern(40, 16));

  // "ENCD" and three more bytes is too short to carry a count.
  ASSERT_TRUE(std::holds_alternative<RawBlock>(g->vertex_blocks[2].data));
  EXPECT_EQ(std::get<RawBlock>(g->vertex_blocks[2].data).bytes.size(), 7u);

  ASSERT_EQ(g->index_blocks.size(), 2u);
  EXPECT_EQ(g->index_blocks[0].index_size, 2u);
  EXPECT_EQ(decode_indices(g->index_blocks[0]), (Bytes{0, 0, 1, 0, 2, 0}));
  EXPECT_EQ(g->index_blocks[1].size, 8 + encoded_indices.size());
  const auto wide = decode_indices(g->index_blocks[1]);
  ASSERT_TRUE(wide) << wide.error().to_string();
  EXPECT_TRUE(same_triangles(indices, as_u32(*wide)));

  ASSERT_EQ(g->models.size(), 1u);
  EXPECT_EQ(g->models[0].name, "hull_blob");
  EXPECT_EQ(g->models[0].size, 5u);
  EXPECT_EQ(Bytes(g->models[0].bytes.begin(), g->models[0].bytes.end()), (Bytes{1, 2, 3, 4, 5}));

  ASSERT_EQ(g->armors.size(), 1u);
  const auto& armor = g->armors[0];
  EXPECT_EQ(armor.name, "CM_PA_united");
  // Seven vertices make two triangles; the seventh is skipped and the next node follows it.
  ASSERT_EQ(armor.triangles.size(), 3u);
  // Normal bytes map as b / 127.5 - 1: 0 gives -1, 255 gives 1 and 191 about 0.498. The comparison
  // is exact, so the last value is computed instead of typed as a rounded decimal.
  const Vec3 normal{-1.0F, 1.0F, 191.0F / 127.5F - 1.0F};
  for (std::size_t t = 0; t < 2; ++t) {
    EXPECT_EQ(armor.triangles[t].material_id, 61u);
    EXPECT_EQ(armor.triangles[t].layer, 2u);
    for (std::size_t c = 0; c < 3; ++c) {
      // Vertices are numbered through the node: corner 2 of triangle 1 is vertex 5, written as (5,
      // -5, 2.5).
      const auto v = static_cast<float>(3 * t + c);
      EXPECT_EQ(armor.triangles[t].vertices[c], (Vec3{v, -v, v * 0.5F}));
      EXPECT_EQ(armor.triangles[t].normals[c], normal);
    }
  }
  EXPECT_EQ(armor.triangles[2].material_id, 32u);
  EXPECT_EQ(armor.triangles[2].layer, 0u);
  // The second node numbers its vertices from 100. Had the spare seventh vertex not been stepped
  // over, its 16 bytes would have been taken for the start of this node.
  EXPECT_EQ(armor.triangles[2].vertices[2], (Vec3{102, -102, 51}));

  const auto boxes = parse_splash_boxes(view(files[1]));
  ASSERT_TRUE(boxes) << boxes.error().to_string();
  EXPECT_EQ(*boxes, (std::vector<SplashBox>{{"Bow", {-1, -2, -3}, {1, 2, 3}},
                                            {"Zitadelle_\xc3\xbc", {0.5F, 0, -7.25F}, {9, 8, 7}}}));
}

TEST(Geometry, EmptyHeaderAndShortHeader) {
  // The buffer is a temporary that ends with this statement, so nothing after it may read block
  // bytes; the checks look only at empty lists.
  const auto empty = Geometry::parse(view(Bytes(72, 0)));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->vertices_mapping.empty() && empty->indices_mapping.empty() && empty->vertex_blocks.empty() &&
              empty->index_blocks.empty() && empty->models.empty() && empty->armors.empty());
  // One byte less than the header needs; with zero counts nothing else could fail.
  const auto short_header = Geometry::parse(view(Bytes(71, 0)));
  ASSERT_FALSE(short_header);
  EXPECT_EQ(short_header.error().kind, GeometryError::Kind::ParseError);
  EXPECT_TRUE(short_header.error().to_string().starts_with("parse error: header: "))
      << short_header.error().to_string();
}

// A file of one entry of the given table (index into the header's lists) at offset 72, followed by
// whatever `entry` writes there.
Bytes one_entry(std::size_t table, std::function<void(Bytes&)> entry) {
  // Header count slot of each table, by table offset slot.
  constexpr std::array<std::size_t, 6> count_slot = {2, 3, 0, 1, 4, 5};
  std::array<std::uint32_t, 6> counts{};
  std::array<std::uint64_t, 6> offsets{};
  // For the vertex table, slot 2 among the offsets, the count goes to slot 0. The other counts
  // stay zero, so their tables are empty.
  counts[count_slot[table]] = 1;
  offsets[table] = 72;
  Bytes b = header(counts, offsets);
  entry(b);
  return b;
}

// These number the offset slots of the header; count_slot turns them into count slots.
constexpr std::size_t kVertexTable = 2, kIndexTable = 3, kModelTable = 4, kArmorTable = 5;

// A 32-byte entry (vertex, model or armor) at 72 with an empty name, data offset and size.
Bytes named_entry(std::size_t table, std::uint64_t data_offset, std::uint32_t size, std::size_t file_size) {
  return one_entry(table, [&](Bytes& b) {
    // What is not written below stays zero, including the length and offset of the name. The data
    // offset counts from the entry at 72, so 40 means byte 112, and file_size decides how much of
    // that data exists.
    b.resize(file_size, 0);
    put(b, 72, data_offset, 8);
    put(b, 72 + 24, size, 4);
    put(b, 72 + 28, 16, 2);  // stride, for a vertex entry
  });
}

// An armor entry whose range holds the two skipped units and then `units` (16 bytes each).
Bytes armor_file(const std::vector<Bytes>& units, std::size_t extra_bytes = 0) {
  // The entry ends at 104 and its data starts right there, so the first unit lands at 104 + 32 =
  // 136. A node of three vertices takes 5 units, which gives a range of 32 + 80 = 112 bytes. The
  // extra bytes are zeros behind the last unit and count as part of the range.
  const std::size_t range = 32 + 16 * units.size() + extra_bytes;
  Bytes b = named_entry(kArmorTable, 32, static_cast<std::uint32_t>(range), 72 + 32 + range);
  for (std::size_t u = 0; u < units.size(); ++u)
    std::copy(units[u].begin(), units[u].end(), b.begin() + static_cast<std::ptrdiff_t>(72 + 64 + 16 * u));
  return b;
}

// Two head units, then one unit per vertex. count is what the head claims and vertices is what is
// really there, so the two can be made to disagree. The claim takes the last four bytes of the
// second unit, at byte 28 of the node.
std::vector<Bytes> node(std::uint8_t material, std::uint8_t layer, std::uint32_t count, std::size_t vertices) {
  std::vector<Bytes> out(2 + vertices, Bytes(16, 0));
  out[0][0] = material;
  out[0][2] = layer;
  put(out[1], 12, count, 4);
  for (std::size_t v = 0; v < vertices; ++v) {
    // x carries the vertex number, which shows later which vertex ended up in which corner. The
    // three normal bytes of 255 read back as 1.
    put_f32(out[2 + v], 0, static_cast<float>(v));
    out[2 + v][12] = out[2 + v][13] = out[2 + v][14] = 255;
  }
  return out;
}

TEST(Geometry, ArmorNodes) {
  struct Case {
    const char* what;
    Bytes file;
    std::size_t triangles;
  };
  auto units = node(7, 1, 7, 7);
  const auto second = node(9, 3, 3, 3);
  units.insert(units.end(), second.begin(), second.end());
  // A range shorter than the 32 skipped bytes, or a rest too short for a node head, is no error;
  // the armor just gets no triangles from it. In the last case the 16 extra bytes are half a head.
  const std::vector<Case> cases = {
      {"a node of seven vertices, then one of three", armor_file(units), 3},
      {"a 31-byte range", named_entry(kArmorTable, 32, 31, 72 + 32 + 31), 0},
      {"data ending inside its own entry", named_entry(kArmorTable, 0, 16, 72 + 32), 0},
      {"a node without vertices", armor_file(node(1, 0, 0, 0)), 0},
      {"one unit after the last node is not a node", armor_file(node(1, 0, 3, 3), 16), 1},
  };
  for (const auto& c : cases) {
    const auto g = Geometry::parse(view(c.file));
    ASSERT_TRUE(g) << c.what << ": " << g.error().to_string();
    ASSERT_EQ(g->armors.size(), 1u) << c.what;
    EXPECT_EQ(g->armors[0].triangles.size(), c.triangles) << c.what;
  }
  const auto g = Geometry::parse(view(cases[0].file));
  const auto& t = g->armors[0].triangles;
  // Corner 2 of triangle 1 is vertex 3 × 1 + 2 = 5. Triangle 2 belongs to the next node, where
  // numbering starts at 0 again, so its corner 1 has x = 1.
  EXPECT_EQ(t[1].vertices[2], (Vec3{5, 0, 0}));
  EXPECT_EQ(t[1].normals[0], (Vec3{1, 1, 1}));
  EXPECT_EQ(t[2].material_id, 9u);
  EXPECT_EQ(t[2].layer, 3u);
  EXPECT_EQ(t[2].vertices[1], (Vec3{1, 0, 0}));
}

TEST(Geometry, ReportsTheFailingPart) {
  struct Case {
    const char* what;
    Bytes file;
    std::string text;
  };
  const auto bad_name = [](std::size_t table) {
    return one_entry(table, [](Bytes& b) {
      b.resize(72 + 32, 0);
      put(b, 72 + 8, 5, 4);      // five characters
      // Counted from the name field at 80: the text would start at 1080 (0x438) and end at 1085
      // (0x43D), while the file has 104 (0x68) bytes.
      put(b, 72 + 16, 1000, 8);  // far beyond the file
    });
  };
  // Writes no entry, so the file ends at 72, exactly where the table is said to start.
  const auto far_table = [](std::size_t table) { return one_entry(table, [](Bytes&) {}); };
  // Addresses follow from the entry at 72: vertex data starts at 72 + 40 = 0x70, armor data ends
  // at 72 + 40 + 10 = 0x7A. UINT64_MAX - 71 plus 72 wraps to 0, where four bytes would look in
  // range, so the overflow itself has to be noticed; it is reported as the largest 64-bit value.
  // The mapping count of 0xFFFFFFFF starts at 40, so two 16-byte entries fit inside the header and
  // the third fails at 0x48.
  const std::vector<Case> cases = {
      {"vertex data past the end names its start", named_entry(kVertexTable, 40, 100, 72 + 100),
       "data extends beyond file at 0x70"},
      {"armor data past the end names its end", named_entry(kArmorTable, 40, 10, 72 + 40),
       "data extends beyond file at 0x7A"},
      {"model data past the end", named_entry(kModelTable, 32, 1, 72 + 32), "data extends beyond file at 0x68"},
      {"index data past the end",
       one_entry(kIndexTable,
                 [](Bytes& b) {
                   // The size is 100 bytes and the data offset stays 0, so the data is said to
                   // start at the entry itself.
                   put(b, 72 + 8, 100, 4);
                   // The index width. Writing it also extends the file to 88 bytes, a full 16-byte
                   // entry, without which the table check would fail first.
                   put(b, 72 + 14, 2, 2);
                 }),
       "data extends beyond file at 0x48"},
      {"a vertex data offset that wraps around", named_entry(kVertexTable, UINT64_MAX - 71, 4, 72 + 100),
       "data extends beyond file at 0xFFFFFFFFFFFFFFFF"},
      {"an armor data offset that wraps around", named_entry(kArmorTable, UINT64_MAX - 71, 4, 72 + 100),
       "data extends beyond file at 0xFFFFFFFFFFFFFFFF"},
      {"an armor size that wraps the end around", named_entry(kArmorTable, UINT64_MAX - 90, 0xFFFFFFFF, 72 + 100),
       "data extends beyond file at 0xFFFFFFFFFFFFFFFF"},
      {"a vertex table past the end", far_table(kVertexTable),
       "parse error: vertices[0]: need 32 bytes at 0x48, 0 remain"},
      {"an index table past the end", far_table(kIndexTable),
       "parse error: indices[0]: need 16 bytes at 0x48, 0 remain"},
      {"a model table past the end", far_table(kModelTable), "parse error: model[0]: need 32 bytes at 0x48, 0 remain"},
      {"an armor table past the end", far_table(kArmorTable), "parse error: armor[0]: need 32 bytes at 0x48, 0 remain"},
      {"a mapping table past the end", header({0, 0, 1, 0, 0, 0}, {0x1000, 0, 0, 0, 0, 0}),
       "parse error: mapping entries at 0x1000: need 16 bytes at 0x1000, 0 remain"},
      {"a mapping count the file cannot hold", header({0, 0, 0, 0xFFFFFFFF, 0, 0}, {0, 40, 0, 0, 0, 0}),
       "parse error: mapping entries at 0x28: need 16 bytes at 0x48, 0 remain"},
      {"a table offset that wraps around", header({0, 0, 1, 0, 0, 0}, {UINT64_MAX - 7, 0, 0, 0, 0, 0}),
       "parse error: mapping entries at 0xFFFFFFFFFFFFFFF8: need 16 bytes at 0xFFFFFFFFFFFFFFF8, 0 remain"},
      {"a vertex name past the end", bad_name(kVertexTable),
       "parse error: vertices[0] packed string: packed string at 0x438 extends beyond file (need 0x43D, have 0x68)"},
      {"an armor name past the end", bad_name(kArmorTable), "parse error: armor[0] packed string: "},
      {"a model name past the end", bad_name(kModelTable), "parse error: model[0] packed string: "},
      {"a node claiming more vertices than remain", armor_file(node(1, 0, 10, 4)),
       "parse error: armor BVH node claims 10 vertices but only 4 entries remain"},
  };
  for (const auto& c : cases) {
    // The lambda limits the cap to the parse; the checks and their messages allocate outside it.
    const auto g = [&] {
      const test_support::AllocationCap cap(kSmallAllocation);
      return Geometry::parse(view(c.file));
    }();
    ASSERT_FALSE(g) << c.what;
    // Some expected texts stop after naming the failing table, so only the start is compared.
    EXPECT_TRUE(g.error().to_string().starts_with(c.text)) << c.what << ": " << g.error().to_string();
  }
}

TEST(GeometryDecode, EncodedVerticesAtEveryStride) {
  // Multiples of 4 up to 64 are accepted; the error cases use 0, 6 and 68. meshoptimizer packs at
  // most 256 vertices into a block, so 300 vertices need more than one.
  for (std::size_t stride : {4, 12, 16, 36, 64}) {
    const Bytes vertices = vertex_pattern(300, stride);
    const Bytes encoded = encode_vertices(vertices, stride);
    const auto out = decode_vertices(EncodedBlock{static_cast<std::uint16_t>(stride), 300, view(encoded)});
    ASSERT_TRUE(out) << stride << ": " << out.error().to_string();
    EXPECT_EQ(*out, vertices) << stride;
  }
  const Bytes raw{9, 8, 7};
  EXPECT_EQ(decode_vertices(RawBlock{view(raw)}), raw);
}

TEST(GeometryDecode, VertexErrors) {
  const Bytes encoded = encode_vertices(vertex_pattern(32, 16), 16);
  Bytes bad_header = encoded, newer = encoded, extra = encoded;
  // The high half of the first byte marks the kind of stream and the low half its version, so 0x50
  // fails as a header and 0xA1 as a version.
  bad_header[0] = 0x50;
  newer[0] = 0xA1;
  extra.push_back(0);
  const Bytes cut(encoded.begin(), encoded.end() - 20);
  const Bytes tiny(encoded.begin(), encoded.begin() + 4);
  struct Case {
    const char* what;
    std::uint16_t stride;
    std::uint32_t count;
    Bytes bytes;
    std::string text;
  };
  // The stride cases carry an intact encoding, so the stride alone is refused. The last case asks
  // for (16n + 1) × 4 = 64n + 4 bytes of output from n encoded bytes, just beyond a growth of 64
  // times.
  const std::vector<Case> cases = {
      {"stride 68", 68, 32, encoded, "invalid vertex stride: 68"},
      {"stride 0", 0, 32, encoded, "invalid vertex stride: 0"},
      {"stride 6", 6, 32, encoded, "invalid vertex stride: 6"},
      {"another header byte", 16, 32, bad_header, "meshopt decode error: InvalidHeader"},
      {"a later version", 16, 32, newer, "meshopt decode error: UnsupportedVersion"},
      {"bytes after the tail", 16, 32, extra, "meshopt decode error: ExtraBytes"},
      {"cut short", 16, 32, cut, "meshopt decode error: UnexpectedEof"},
      {"no bytes", 16, 32, {}, "meshopt decode error: UnexpectedEof"},
      // 2^32 - 1 vertices of 64 bytes would reserve 256 GiB for four bytes of data.
      {"a count no data can hold", 64, 0xFFFFFFFF, tiny, "meshopt decode error: UnexpectedEof"},
      {"one vertex more than 64 times the bytes", 4, static_cast<std::uint32_t>(16 * encoded.size() + 1), encoded,
       "meshopt decode error: UnexpectedEof"},
  };
  for (const auto& c : cases) {
    const test_support::AllocationCap cap(kSmallAllocation);
    const auto out = decode_vertices(EncodedBlock{c.stride, c.count, view(c.bytes)});
    ASSERT_FALSE(out) << c.what;
    EXPECT_EQ(out.error().to_string(), c.text) << c.what;
  }
  const auto invalid = decode_vertices(EncodedBlock{68, 32, view(encoded)});
  EXPECT_EQ(invalid.error(), GeometryError::invalid_stride(68));
}

TEST(GeometryDecode, EncodedIndicesOfBothVersionsAndSizes) {
  const auto indices = triangle_list(50, 70000);
  for (int version : {0, 1}) {
    const Bytes encoded = encode_indices(indices, 70000, version);
    // Makes sure the requested version was really encoded; otherwise both passes could test the
    // same one.
    ASSERT_EQ(encoded[0], 0xE0 + version);
    // The block points into encoded, so it is good only within this pass of the loop. Its stored
    // size stays 0, and decoding succeeds without it.
    const auto block = [&](std::uint16_t size) {
      return IndexBlock{EncodedBlock{size, static_cast<std::uint32_t>(indices.size()), view(encoded)}, 0, size};
    };
    const auto wide = decode_indices(block(4));
    ASSERT_TRUE(wide) << wide.error().to_string();
    const auto back = as_u32(*wide);
    EXPECT_TRUE(same_triangles(indices, back));

    const auto narrow = decode_indices(block(2));
    ASSERT_TRUE(narrow);
    ASSERT_EQ(narrow->size(), 2 * indices.size());
    std::size_t far = 0;
    for (std::size_t i = 0; i < back.size(); ++i) {
      // The shift binds tighter than the bitwise or, so this is the low byte plus 256 times the
      // high byte.
      const unsigned low = (*narrow)[2 * i] | (*narrow)[2 * i + 1] << 8;
      EXPECT_EQ(low, back[i] & 0xFFFF) << i;
      // A 2-byte block keeps the low 16 bits: 70000 - 65536 = 4464. The counter proves that the
      // loop met the far index, and met it once.
      if (back[i] == 70000) {
        EXPECT_EQ(low, 4464u);
        ++far;
      }
    }
    EXPECT_EQ(far, 1u);

    EXPECT_EQ(decode_indices(block(1)).error(), GeometryError::unsupported_index_size(1));
  }
  const Bytes raw{1, 0, 2, 0};
  EXPECT_EQ(decode_indices(IndexBlock{RawBlock{view(raw)}, 4, 2}), raw);
}

TEST(GeometryDecode, IndexErrors) {
  const auto indices = triangle_list(20, 40);
  const Bytes encoded = encode_indices(indices, 40, 1);
  Bytes bad_header = encoded, newer = encoded, extra = encoded;
  bad_header[0] = 0xA0;
  newer[0] = 0xE2;
  // Before the 16-byte table at the end, which the decoder reads from there.
  extra.insert(extra.end() - 16, 0);
  // Removes the length of the table, 16 bytes, and one byte more.
  const Bytes cut(encoded.begin(), encoded.end() - 17);
  struct Case {
    const char* what;
    std::uint32_t count;
    Bytes bytes;
    std::string text;
  };
  const auto n = static_cast<std::uint32_t>(indices.size());
  // 60 indices are encoded, and n - 1 = 59 is not divisible by 3. 0xFFFFFFFF is divisible, so the
  // amount of data has to rule it out instead. The last case claims one triangle more than there
  // are encoded bytes, although each triangle costs at least one code byte.
  const std::vector<Case> cases = {
      {"another header byte", n, bad_header, "meshopt decode error: InvalidHeader"},
      {"a later version", n, newer, "meshopt decode error: UnsupportedVersion"},
      {"bytes after the table", n, extra, "meshopt decode error: ExtraBytes"},
      {"cut short", n, cut, "meshopt decode error: UnexpectedEof"},
      {"no bytes", n, {}, "meshopt decode error: UnexpectedEof"},
      {"a count that is no triangle list", n - 1, encoded, "meshopt decode error: UnexpectedEof"},
      // 3 × 0x55555555 indices would reserve 16 GiB for a few dozen bytes.
      {"a count no data can hold", 0xFFFFFFFF, encoded, "meshopt decode error: UnexpectedEof"},
      {"one triangle more than bytes", static_cast<std::uint32_t>(3 * (encoded.size() + 1)), encoded,
       "meshopt decode error: UnexpectedEof"},
  };
  for (const auto& c : cases) {
    const test_support::AllocationCap cap(kSmallAllocation);
    const auto out = decode_indices(IndexBlock{EncodedBlock{4, c.count, view(c.bytes)}, 0, 4});
    ASSERT_FALSE(out) << c.what;
    EXPECT_EQ(out.error().to_string(), c.text) << c.what;
  }
}

TEST(SplashBoxes, Errors) {
  // Announces two boxes but holds one: a length of 1, the name A and 24 bytes for six floats.
  // Reading the second starts at the end of the data.
  Bytes two_names{2, 0, 0, 0, 1, 0, 0, 0, 'A'};
  two_names.resize(two_names.size() + 24, 0);
  // 0xC3 opens a two-byte UTF-8 sequence that 0x28 cannot continue. The 24 corner bytes added next
  // make the lengths right, so the name alone is refused.
  Bytes invalid{1, 0, 0, 0, 2, 0, 0, 0, 0xC3, 0x28};
  invalid.resize(invalid.size() + 24, 0);
  struct Case {
    const char* what;
    Bytes bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"three bytes", {0, 0, 0}, "parse error: splash: unexpected end of data"},
      {"a name longer than the data", {1, 0, 0, 0, 9, 0, 0, 0, 'A'}, "parse error: splash: unexpected end of data"},
      {"corners cut short", {1, 0, 0, 0, 1, 0, 0, 0, 'A', 0, 0}, "parse error: splash: unexpected end of data"},
      {"a second box missing", two_names, "parse error: splash: unexpected end of data"},
      {"a name that is not UTF-8", invalid, "parse error: splash: invalid UTF-8 name"},
  };
  for (const auto& c : cases) {
    const auto out = parse_splash_boxes(view(c.bytes));
    ASSERT_FALSE(out) << c.what;
    EXPECT_EQ(out.error().to_string(), c.text) << c.what;
  }
  // A count of 0 is valid and gives an empty list; the two bytes after it are ignored.
  const Bytes none{0, 0, 0, 0, 0xFF, 0xFF};
  const auto empty = parse_splash_boxes(view(none));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace dovuzeruro::models
