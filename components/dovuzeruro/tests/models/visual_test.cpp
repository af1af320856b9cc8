/*
 * Tests visual records from raw bytes up to their use in an asset file. A builder lays out the
 * fixed record and its node arrays, and the parsing tests append render sets and levels of detail
 * or damage single fields. The node tests pair such a record with an asset file whose string table
 * gives the name ids their text, then look up nodes and multiply matrices up the parent chain. The
 * last test starts from a path and follows a model's visual id to the visual's bytes.
 */
#include "dovuzeruro/models/visual.hpp"

#include "assets_forge.hpp"
#include "record_bytes.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using dovuzeruro::data::AssetsBin;
using dovuzeruro::models::Mat4;
using dovuzeruro::models::VisualPrototype;
using record_bytes::Bytes;
using record_bytes::put;
using record_bytes::put_f32;

// The translation sits in elements 12 to 14, so points are row vectors multiplied from the left,
// and a child's matrix stands to the left of its parent's.
Mat4 translation(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

// The parent is an index into the same node list, with 0xFFFF for a root.
struct NodeDesc {
  std::uint32_t name_id;
  std::uint16_t parent;
  Mat4 matrix;
};

// A visual record followed by its arrays: the nodes, with a name map of (name id, node) pairs.
Bytes visual(const std::vector<NodeDesc>& nodes, const std::vector<std::pair<std::uint32_t, std::uint16_t>>& map) {
  // Zero-filled, so the render set and level of detail counts are 0 until a test sets them.
  Bytes b(112, 0);
  const auto n = nodes.size();
  // This one count covers the name map as well as the nodes, so the map must have at least as many
  // pairs as there are nodes.
  put(b, 0, n, 4);
  // Appends an array at the current end and stores that position in the record's offset field. The
  // record starts at 0, so an offset from the record is also a position in the buffer. The
  // position is taken before the writes, which grow the buffer.
  auto array = [&](std::size_t field, std::size_t width, auto value) {
    const auto at = b.size();
    put(b, field, at, 8);
    for (std::size_t i = 0; i < n; ++i) put(b, at + width * i, value(i), static_cast<int>(width));
  };
  array(8, 4, [&](std::size_t i) { return map[i].first; });
  array(16, 2, [&](std::size_t i) { return map[i].second; });
  array(24, 4, [&](std::size_t i) { return nodes[i].name_id; });
  const auto matrices = b.size();
  put(b, 32, matrices, 8);
  // A matrix takes 64 bytes, written float by float because the helper above stores integers.
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < 16; ++k) put_f32(b, matrices + 64 * i + 4 * k, nodes[i].matrix[k]);
  }
  array(40, 2, [&](std::size_t i) { return nodes[i].parent; });
  return b;
}

TEST(VisualPrototype, ReadsTheRecord) {
  // The name map lists the nodes in the opposite order, so reading it as if it ran parallel to the
  // nodes would show.
  Bytes b = visual({{0x100, 0xFFFF, translation(1, 2, 3)}, {0x103, 0, translation(4, 5, 6)}}, {{0x103, 1}, {0x100, 0}});
  put(b, 48, 0xABCDEF0123456789, 8);
  put(b, 56, 2, 1);
  put(b, 57, 0, 1);
  for (int k = 0; k < 3; ++k) {
    put_f32(b, 64 + 4 * k, -1.5F * (k + 1));
    put_f32(b, 80 + 4 * k, 0.1F * (k + 1));
  }
  // Two render sets and one level of detail, their id lists counted from their own entries.
  const std::size_t sets = b.size();
  // The render set count is two bytes wide at 58, while the level of detail count is a single byte
  // at 60.
  put(b, 58, 2, 2);
  put(b, 96, sets, 8);
  put(b, sets, 11, 4);
  put(b, sets + 4, 12, 4);
  put(b, sets + 8, 13, 4);
  put(b, sets + 12, 14, 4);
  put(b, sets + 16, 0x1500000015, 8);
  put(b, sets + 24, 1, 1);
  put(b, sets + 25, 2, 1);
  put(b, sets + 32, 96, 8);  // ids at sets + 96
  put(b, sets + 40, 21, 4);
  // Writing the last byte of the second entry grows the buffer to hold both 40-byte entries; its
  // count and offset stay 0.
  put(b, sets + 40 + 39, 0, 1);  // the second: no node names
  put(b, sets + 96, 0x31, 4);
  put(b, sets + 100, 0x32, 4);
  // The entry takes 16 bytes, so its list offset of 16 points right behind it. The ids of the
  // render sets end exactly here.
  const std::size_t lods = b.size();
  put(b, 60, 1, 1);
  put(b, 104, lods, 8);
  put_f32(b, lods, 250.0F);
  put(b, lods + 4, 1, 1);
  put(b, lods + 6, 3, 2);
  put(b, lods + 8, 16, 8);
  for (int k = 0; k < 3; ++k) put(b, lods + 16 + 4 * k, 0x40 + k, 4);

  const auto v = VisualPrototype::parse(b);
  ASSERT_TRUE(v) << v.error().to_string();
  EXPECT_EQ(v->nodes.name_map_name_ids, (std::vector<std::uint32_t>{0x103, 0x100}));
  EXPECT_EQ(v->nodes.name_map_node_ids, (std::vector<std::uint16_t>{1, 0}));
  EXPECT_EQ(v->nodes.name_ids, (std::vector<std::uint32_t>{0x100, 0x103}));
  EXPECT_EQ(v->nodes.matrices, (std::vector<Mat4>{translation(1, 2, 3), translation(4, 5, 6)}));
  EXPECT_EQ(v->nodes.parent_ids, (std::vector<std::uint16_t>{0xFFFF, 0}));
  EXPECT_EQ(v->merged_geometry_path_id, 0xABCDEF0123456789u);
  EXPECT_TRUE(v->underwater_model);
  EXPECT_FALSE(v->abovewater_model);
  EXPECT_EQ(v->bounding_box.min, (std::array<float, 3>{-1.5F, -3.0F, -4.5F}));
  // The third value is computed as it was when written, so both sides round alike.
  EXPECT_EQ(v->bounding_box.max, (std::array<float, 3>{0.1F, 0.2F, 0.1F * 3}));
  ASSERT_EQ(v->render_sets.size(), 2u);
  const auto& set = v->render_sets[0];
  EXPECT_EQ(
      std::vector<std::uint32_t>({set.name_id, set.material_name_id, set.vertices_mapping_id, set.indices_mapping_id}),
      (std::vector<std::uint32_t>{11, 12, 13, 14}));
  EXPECT_EQ(set.material_mfm_path_id, 0x1500000015u);
  EXPECT_TRUE(set.skinned);
  EXPECT_EQ(set.node_name_ids, (std::vector<std::uint32_t>{0x31, 0x32}));
  EXPECT_EQ(v->render_sets[1].name_id, 21u);
  EXPECT_TRUE(v->render_sets[1].node_name_ids.empty());
  ASSERT_EQ(v->lods.size(), 1u);
  EXPECT_EQ(v->lods[0].extent, 250.0F);
  EXPECT_TRUE(v->lods[0].casts_shadow);
  EXPECT_EQ(v->lods[0].render_set_names, (std::vector<std::uint32_t>{0x40, 0x41, 0x42}));

  // The ordered JSON type keeps keys in the order they were added, which the text comparisons
  // below depend on.
  nlohmann::ordered_json json;
  v->write_json(json);
  EXPECT_EQ(json["nodes"].dump(),
            R"({"name_map_name_ids":[259,256],"name_map_node_ids":[1,0],"name_ids":[256,259],)"
            R"("matrices":[[1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,1.0,2.0,3.0,1.0],)"
            R"([1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,4.0,5.0,6.0,1.0]],"parent_ids":[65535,0]})");
  EXPECT_EQ(json["bounding_box"].dump(), R"({"min":[-1.5,-3.0,-4.5],"max":[0.1,0.2,0.3]})");
  EXPECT_EQ(json["render_sets"][0].dump(),
            R"({"name_id":11,"material_name_id":12,"vertices_mapping_id":13,"indices_mapping_id":14,)"
            R"("material_mfm_path_id":90194313237,"skinned":true,"node_name_ids":[49,50]})");
  EXPECT_EQ(json["lods"].dump(), R"([{"extent":250.0,"casts_shadow":true,"render_set_names":[64,65,66]}])");
  // Fixes the order of the top-level keys, which looking them up by name would not show.
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"nodes", "merged_geometry_path_id", "underwater_model", "abovewater_model",
                                            "bounding_box", "render_sets", "lods"}));
}

TEST(VisualPrototype, RefusesWhatTheDataCannotHold) {
  // These add up to 188 bytes, 0xBC, the base of the offsets in the expected messages.
  const Bytes one = visual({{1, 0xFFFF, translation(0, 0, 0)}}, {{1, 0}});  // 112 + 4 + 2 + 4 + 64 + 2 bytes
  // Takes the buffer by value, so a case changes its own copy and leaves the shared record as it
  // was.
  auto edit = [](Bytes b, auto&& change) {
    change(b);
    return b;
  };
  // One render set or level of detail at the end of the data, its id list at `offset` from the entry.
  auto with_set = [&](std::uint64_t offset) {
    return edit(one, [&](Bytes& b) {
      // Taken before the writes that grow the buffer. The 40-byte entry then runs from 188 to 228,
      // so a list offset of 40 points at the very end, 0xE4, with nothing left for its one id.
      const auto at = b.size();
      put(b, 58, 1, 2), put(b, 96, at, 8), put(b, at + 25, 1, 1), put(b, at + 32, offset, 8);
    });
  };
  auto with_lod = [&](std::uint64_t offset) {
    return edit(one, [&](Bytes& b) {
      // The entry runs from 188 to 204, so an offset of 17 gives 205, or 0xCD, one past the end.
      const auto at = b.size();
      put(b, 60, 1, 1), put(b, 104, at, 8), put(b, at + 6, 1, 2), put(b, at + 8, offset, 8);
    });
  };
  // With a count of two, the name and map arrays overlap their neighbours but still fit. The
  // matrices at 0x7A are the first to fail: they need 128 bytes and 188 - 122 leaves 66. In the
  // wrapping render set case, 188 plus the offset would come round to 87, inside the data, so the
  // sum is reported as the largest 64-bit value instead.
  struct Case {
    const char* what;
    Bytes bytes;
    std::string expected;  // "" when it parses
  } cases[] = {
      {"111 bytes", Bytes(111, 0), "data too short: need 112 bytes at offset 0x0, have 111"},
      {"no nodes, wild offsets",
       edit(Bytes(112, 0),
            [](Bytes& b) {
              // Sets the five array offsets, at 8, 16, 24, 32 and 40. With a count of 0 none of
              // them may be followed.
              for (int f = 8; f <= 40; f += 8) put(b, f, ~0ull, 8);
            }),
       ""},
      {"one node", one, ""},
      {"names at the end", edit(one, [](Bytes& b) { put(b, 24, b.size(), 8); }),
       "parse error: array at 0xBC: needs 4 bytes, 0 remain"},
      {"matrices past the end", edit(one, [](Bytes& b) { put(b, 32, b.size() + 1, 8); }),
       "parse error: array at 0xBD: offset is past the end of 188 bytes"},
      {"two nodes in the room of one", edit(one, [](Bytes& b) { put(b, 0, 2, 4); }),
       "parse error: array at 0x7A: needs 128 bytes, 66 remain"},
      {"two render sets 30 bytes before the end",
       edit(one, [](Bytes& b) { put(b, 58, 2, 2), put(b, 96, b.size() - 30, 8); }),
       "data too short: need 80 bytes at offset 0x9E, have 188"},
      {"three lods", edit(one, [](Bytes& b) { put(b, 60, 3, 1), put(b, 104, 150, 8); }),
       "data too short: need 48 bytes at offset 0x96, have 188"},
      {"render-set node names", with_set(40), "parse error: render_set[0]: array at 0xE4: needs 4 bytes, 0 remain"},
      {"lod names", with_lod(17), "parse error: lod[0]: array at 0xCD: offset is past the end of 204 bytes"},
      // Offsets that wrap around to land inside the data are still past its end.
      {"wrapping node-name offset", with_set(~0ull - 100), "parse error: render_set[0]: array at 0xFFFFFFFFFFFFFFFF: "},
      {"wrapping lod offset", with_lod(~0ull - 100), "parse error: lod[0]: array at 0xFFFFFFFFFFFFFFFF: "},
  };
  for (const auto& c : cases) {
    const auto v = VisualPrototype::parse(c.bytes);
    if (c.expected.empty()) {
      // The message, and with it the call to error(), is evaluated only when the check fails.
      EXPECT_TRUE(v) << c.what << ": " << v.error().to_string();
      continue;
    }
    // A record that parses against expectation yields a text that matches no case, so the test
    // fails without asking for an error that is not there.
    const auto error = v ? std::string("(parsed)") : v.error().to_string();
    EXPECT_EQ(error.substr(0, c.expected.size()), c.expected) << c.what;
  }
}

// Holds an asset file whose strings include the node names, because a visual stores ids and needs
// that file to match them with text.
class VisualNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The names have to be registered before the build, or the finished file would not contain
    // them.
    for (const char* name : {"Root", "Turret", "Barrel", "Twin", "Loop_A", "Loop_B", "Stray"})
      ids[name] = forge.string_id(name);
    bytes = forge.build();
    // The optional lets the member exist before there are bytes to parse.
    assets.emplace(AssetsBin::parse(bytes).value());
  }
  // A name that was not registered throws here, where operator[] would quietly add it with id 0.
  std::uint32_t id(const char* name) { return ids.at(name); }

  assets_forge::Forge forge;
  std::map<std::string, std::uint32_t> ids;
  Bytes bytes;
  std::optional<AssetsBin> assets;
};

TEST_F(VisualNodes, FindsNodesAndComposesMatricesUpToTheRoot) {
  // The first row sends x to y and the second sends y to -x; the last row adds 10 to x after the
  // turn.
  const Mat4 root = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};  // a quarter turn about z, then x + 10
  const Mat4 turret = translation(1, 2, 3), barrel = translation(0, 0, 5);
  // Loop_A and Loop_B are each other's parents; Stray's parent index is beyond the nodes.
  const auto v = VisualPrototype::parse(
      visual({{id("Root"), 0xFFFF, root},
              {id("Turret"), 0, turret},
              {id("Barrel"), 1, barrel},
              {id("Loop_A"), 4, translation(1, 0, 0)},
              {id("Loop_B"), 3, translation(2, 0, 0)},
              {id("Stray"), 9, translation(3, 0, 0)}},
             // Twin names two nodes, the first entry wins; 0xDEAD resolves to no text; Stray's entry goes
             // to a node that does not exist.
             {{0xDEAD, 0}, {id("Twin"), 2}, {id("Twin"), 1}, {id("Root"), 0}, {id("Turret"), 1}, {id("Barrel"), 2}}));
  ASSERT_TRUE(v) << v.error().to_string();
  const auto& a = *assets;

  // The search has to go past the entry without text, and stops at Twin's first entry, node 2,
  // before reaching the one for node 1.
  EXPECT_EQ(v->find_node("Twin", a), 2);
  EXPECT_EQ(v->find_node("Turret", a), 1);
  // Names are matched with regard to case.
  EXPECT_EQ(v->find_node("turret", a), std::nullopt);
  EXPECT_EQ(v->find_node("", a), std::nullopt);

  // A root has no parent to multiply by, so its world matrix is its local one.
  EXPECT_EQ(v->node_world_matrix("Root", a), root);
  EXPECT_EQ(v->node_world_matrix("Root", a), v->node_local_matrix("Root", a));
  EXPECT_EQ(v->node_local_matrix("Turret", a), turret);
  const auto world = v->node_world_matrix("Barrel", a);
  // Checked before the optional is read below.
  ASSERT_TRUE(world);
  // (1, 2, 3 + 5) turned a quarter about z is (-2, 1, 8), moved to x + 10.
  EXPECT_EQ((std::array<float, 4>{(*world)[12], (*world)[13], (*world)[14], (*world)[15]}),
            (std::array<float, 4>{8, 1, 8, 1}));
  // Turret and Barrel only translate, so the first row of the product is still that of Root's
  // turn. Multiplying in the wrong order would show in the position checked above.
  EXPECT_EQ((std::array<float, 2>{(*world)[0], (*world)[1]}), (std::array<float, 2>{0, 1}));
}

TEST_F(VisualNodes, BadIndicesAndParentLoopsGiveNothing) {
  // Nodes 0 and 1 name each other as parent, node 2 names a parent that does not exist, and Twin's
  // map entry points one past the last node.
  const auto v = VisualPrototype::parse(visual({{id("Loop_A"), 1, translation(1, 0, 0)},
                                                {id("Loop_B"), 0, translation(2, 0, 0)},
                                                {id("Stray"), 7, translation(3, 0, 0)}},
                                               {{id("Loop_A"), 0}, {id("Stray"), 2}, {id("Twin"), 3}}));
  ASSERT_TRUE(v) << v.error().to_string();
  const auto& a = *assets;
  // The walk must notice that it never reaches a root: it gives no matrix instead of looping
  // forever or returning a partial product.
  EXPECT_EQ(v->node_world_matrix("Loop_A", a), std::nullopt);
  // The local matrix needs no parents, so a loop does not affect it.
  EXPECT_EQ(v->node_local_matrix("Loop_A", a), translation(1, 0, 0));
  // A parent beyond the nodes ends the walk like a root.
  EXPECT_EQ(v->node_world_matrix("Stray", a), translation(3, 0, 0));
  // A name-map entry whose node is beyond the nodes has no node.
  EXPECT_EQ(v->find_node("Twin", a), std::nullopt);
  // Both matrix lookups give nothing for a name without a node, rather than an identity matrix.
  EXPECT_EQ(v->node_local_matrix("Twin", a), std::nullopt);
  EXPECT_EQ(v->node_world_matrix("Twin", a), std::nullopt);
}

TEST(ResolveModelVisual, FollowsModelsToTheirVisuals) {
  assets_forge::Forge f;
  // A visual with no nodes whose merged geometry id serves as a marker, so the test can tell which
  // record was returned.
  auto marked = [](std::uint64_t marker) {
    Bytes b(112, 0);
    put(b, 48, marker, 8);
    return b;
  };
  // The returned id is what a model stores to refer to this visual.
  const auto hull = f.add_record("ship/hull.visual", assets_forge::Forge::kVisual, marked(0xA));
  f.add_record("ship/other.visual", assets_forge::Forge::kVisual, marked(0xB));
  const auto material = f.add_record("ship/paint.mfm", assets_forge::Forge::kMaterial, Bytes(120, 0));
  f.add_model("ship/ship.model", hull);
  f.add_model("ship/empty.model", 0);
  // Registers a path without a record behind it: the id is known as a path but leads to no data.
  const auto bare = f.add_path("ship/nothing.visual");
  f.add_model("ship/lost.model", bare);
  // The id leads to a record, but of a material, so finding it is not enough and its kind has to
  // be checked too.
  f.add_model("ship/painted.model", material);
  // Records and paths must be added before the build, and the index is then made from the parsed
  // file.
  const auto bytes = f.build();
  const auto assets = AssetsBin::parse(bytes).value();
  const auto index = assets.build_path_id_index();

  // A path may be given by its last part alone, as with other.visual. A visual is returned
  // directly, a model leads on to its visual, and another kind is refused. An id of 0 in a model
  // is reported as null before any lookup.
  struct Case {
    const char* path;
    std::string expected;  // a marker of the visual, or the error's line
  } cases[] = {
      {"ship/hull.visual", "0xA"},
      {"other.visual", "0xB"},
      {"ship/ship.model", "0xA"},
      {"ship/empty.model", "ModelPrototype for 'ship/empty.model' has null visualResourceId"},
      {"ship/lost.model",
       fmt::format("visualResourceId 0x{:016X} from ModelPrototype 'ship/lost.model' not found in r2p map", bare)},
      {"ship/painted.model", "ModelPrototype 'ship/painted.model' visualResourceId resolved to blob 0 (expected 1)"},
      {"ship/paint.mfm", "'ship/paint.mfm' resolved to blob 0 (expected 1=Visual or 3=Model)"},
      {"ship/none.visual", "Could not resolve visual: ship/none.visual: "},
  };
  for (const auto& c : cases) {
    const auto found = dovuzeruro::models::resolve_model_visual(assets, c.path, index);
    std::string got;
    if (found) {
      const auto v = VisualPrototype::parse(*found);
      // Parsing the returned bytes and printing the marker proves that they are the whole record
      // of the right visual.
      got = v ? fmt::format("0x{:X}", v->merged_geometry_path_id) : v.error().to_string();
    } else {
      got = found.error().to_string();
    }
    // Compares the start, because the message for an unknown path goes on with details that are
    // not fixed here.
    EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.path << ": " << got;
  }
}

}  // namespace
