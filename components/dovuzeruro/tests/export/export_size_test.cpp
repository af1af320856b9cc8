/*
 * Tests the size estimate from its smallest rule up to a whole ship. First come texture choice and
 * the arithmetic of ExportSizeModel on hand-written numbers, then the statistics that count
 * vertices, indices and materials from render sets, parts and ships, and finally
 * build_export_size_model and list_camo_schemes on a ship in a memory file system. The fixtures
 * forge an assets.bin and a geometry file; names and paths must enter the forge before it is
 * built. Many counts are picked so that a sum reveals which items went into it.
 */
#include "dovuzeruro/export/export_size.hpp"

#include "dovuzeruro/export/camo_textures.hpp"

#include <gtest/gtest.h>

#include "../game_params/python.hpp"
#include "../models/assets_forge.hpp"
#include "../support/allocation_watch.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace dovuzeruro::model_export {
namespace {

using Size = std::pair<std::uint32_t, std::uint32_t>;

// The defaults describe a full mesh export at level 0 with the largest textures and no camouflage,
// so a test spells out just what it varies.
ShipModelOptions choice(ExportContents contents, std::uint32_t lod = 0, bool textures = true,
                        TextureRequest request = TextureRequest::highest(), CamoChoice camo = {}) {
  ShipModelOptions options;
  options.contents = contents;
  options.lod = lod;
  options.textures = textures;
  options.texture_request = request;
  options.camo = std::move(camo);
  return options;
}

// Even an empty vector yields a list of schemes, which is a different choice from the default
// CamoChoice; the sharing test relies on this for its first case.
ShipModelOptions with_schemes(std::vector<std::uint64_t> ids) {
  std::vector<CamoSchemeId> list;
  for (const auto id : ids) list.push_back({id});
  return choice(ExportContents::Mesh, 0, true, TextureRequest::highest(), list);
}

TEST(ExportTextureSize, FollowsTheRequest) {
  const ResolutionList ladder = {{2048, 1024}, {1024, 512}, {512, 256}};
  struct Case {
    ResolutionList list;
    TextureRequest request;
    std::optional<Size> size;
  };
  // The ladder goes from large to small, and the first entry whose larger side fits is taken: a
  // limit of 1024 passes over 2048 × 1024 and accepts 1024 × 512 exactly, while 700 falls through
  // to 512 × 256. Skipping past the end stays at the last entry, even for the largest 64-bit
  // count. When nothing fits, 512 × 256 is halved to 256 × 128, 128 × 64 and then 64 × 32 for a
  // limit of 100.
  const Case cases[] = {
      {ladder, TextureRequest::highest(), Size{2048, 1024}},
      {ladder, TextureRequest::max_dimension(1024), Size{1024, 512}},
      {ladder, TextureRequest::max_dimension(700), Size{512, 256}},
      {ladder, TextureRequest::max_dimension(2048), Size{2048, 1024}},
      {ladder, TextureRequest::skip_variants(1), Size{1024, 512}},
      {ladder, TextureRequest::skip_variants(5), Size{512, 256}},
      {ladder, TextureRequest::skip_variants(std::numeric_limits<std::uint64_t>::max()), Size{512, 256}},
      // Smaller than every file: the last is halved until its larger side fits.
      {ladder, TextureRequest::max_dimension(100), Size{64, 32}},
      {{{512, 256}}, TextureRequest::max_dimension(100), Size{64, 32}},
      {{{256, 512}}, TextureRequest::max_dimension(100), Size{32, 64}},
      // Halving stops at a height below 2 or a width of 1, fitting or not.
      {{{512, 1}}, TextureRequest::max_dimension(100), Size{512, 1}},
      {{{1, 512}}, TextureRequest::max_dimension(100), Size{1, 512}},
      {{{512, 3}}, TextureRequest::max_dimension(100), Size{256, 1}},
      {{{4, 4}}, TextureRequest::max_dimension(0), Size{1, 1}},
      {{}, TextureRequest::highest(), std::nullopt},
      {{}, TextureRequest::max_dimension(100), std::nullopt},
      {{}, TextureRequest::skip_variants(0), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto size = exported_texture_size(c.list, c.request);
    EXPECT_EQ(size, c.size) << "kind " << int(c.request.kind) << " max " << c.request.max << " skip " << c.request.skip
                            << " entries " << c.list.size();
    // Raw means four bytes per texel, so 2048 × 1024 gives 8,388,608. The cast makes the product
    // 64 bits wide before it is multiplied. An empty list has no size and counts 0 bytes.
    const std::uint64_t raw = c.size ? std::uint64_t{c.size->first} * c.size->second * 4 : 0;
    EXPECT_EQ(raw_texture_bytes(c.list, c.request), raw);
  }
}

// Without sub-models and armor the geometry figure is 0, so a test sees the texture arithmetic
// alone.
ExportSizeModel textured(ExportSizeModel::TextureMap textures) {
  return ExportSizeModel({}, std::move(textures), 0, 0);
}

TEST(ExportSizeModel, PricesRawTextureBytesAsPng) {
  struct Case {
    ExportSizeModel::TextureMap textures;
    std::uint64_t texture_bytes;
  };
  constexpr std::uint32_t kHuge = std::numeric_limits<std::uint32_t>::max();
  // The raw bytes of the textures are summed, multiplied by 0.2004 and truncated: 4,194,304 ×
  // 0.2004 is 840,538.52 and gives 840,538. Two textures of 5,000,000 bytes cost the same as one
  // of 10,000,000, and a texture with an empty ladder adds nothing.
  const Case cases[] = {
      {{{"a.dds", {{2500, 1000}}}}, 2'004'000},  // 10,000,000 raw bytes
      {{{"a.dds", {{1024, 1024}}}}, 840'538},    // 4,194,304 raw bytes
      {{{"a.dds", {{1250, 1000}}}, {"b.dds", {{1250, 1000}}}}, 2'004'000},
      {{{"a.dds", {}}, {"b.dds", {{2500, 1000}}}}, 2'004'000},
      {{}, 0},
      // Sizes beyond what 64 bits hold saturate instead of wrapping to a small figure.
      {{{"a.dds", {{kHuge, kHuge}}}, {"b.dds", {{kHuge, kHuge}}}},
       static_cast<std::uint64_t>(static_cast<double>(std::numeric_limits<std::uint64_t>::max()) * 0.2004)},
  };
  for (const auto& c : cases) {
    const auto model = textured(c.textures);
    const auto figure = model.estimate(choice(ExportContents::Mesh));
    ASSERT_TRUE(figure);
    EXPECT_EQ(figure->texture_bytes, c.texture_bytes) << c.textures.size() << " textures";
    EXPECT_EQ(figure->geometry_bytes, 0u);
  }
}

TEST(ExportSizeModel, CountsTheChosenContentsAndLevel) {
  // Three sub-models with 4, 2 and 0 levels; 2000 × 1000 texels are 8,000,000 raw bytes.
  const ExportSizeModel model({{{100, 300}, {50, 150}, {20, 60}, {10, 30}}, {{7, 9}, {3, 6}}, {}},
                              {{"hull.dds", {{2000, 1000}, {1000, 500}}}}, 11, 33);
  // Armor vertices take 40 bytes and mesh vertices 32; indices take 4 bytes in both. The armor
  // here is 440 + 132 = 572 bytes.
  constexpr std::uint64_t kArmor = 11 * 40 + 33 * 4;
  constexpr std::uint64_t kTextures = 1'603'200;  // 8,000,000 × 0.2004
  struct Case {
    ShipModelOptions options;
    SizeEstimate expected;
  };
  // At level 0 the mesh is 3200 + 1200 for the first sub-model plus 224 + 36 for the second, 4660
  // bytes in all. At level 2 the second sub-model has already run out and repeats its level 1,
  // which gives 1000 bytes before the armor. A limit of 1000 picks the 1000 × 500 texture:
  // 2,000,000 raw bytes, or 400,800.
  const Case cases[] = {
      {choice(ExportContents::Mesh, 0), {100 * 32 + 300 * 4 + 7 * 32 + 9 * 4, kTextures}},
      {choice(ExportContents::Mesh, 1), {50 * 32 + 150 * 4 + 3 * 32 + 6 * 4, kTextures}},
      // Past the last level each sub-model uses its last; one without levels adds nothing.
      {choice(ExportContents::Mesh, 7), {10 * 32 + 30 * 4 + 3 * 32 + 6 * 4, kTextures}},
      {choice(ExportContents::Mesh, 0, false), {100 * 32 + 300 * 4 + 7 * 32 + 9 * 4, 0}},
      {choice(ExportContents::Mesh, 0, true, TextureRequest::max_dimension(1000)),
       {100 * 32 + 300 * 4 + 7 * 32 + 9 * 4, 400'800}},
      {choice(ExportContents::MeshAndArmor, 2), {20 * 32 + 60 * 4 + 3 * 32 + 6 * 4 + kArmor, kTextures}},
      // Armor alone: no textures and no mesh, whatever the level and the texture switch say.
      {choice(ExportContents::Armor, 0), {kArmor, 0}},
      {choice(ExportContents::Armor, 7, true), {kArmor, 0}},
      {choice(ExportContents::Armor, 1, false), {kArmor, 0}},
  };
  for (const auto& c : cases) {
    const auto figure = model.estimate(c.options);
    ASSERT_TRUE(figure);
    EXPECT_EQ(*figure, c.expected) << "contents " << int(c.options.contents) << " lod " << c.options.lod << " textures "
                                   << c.options.textures;
    // estimate_bytes returns the figure directly instead of a result that may hold an error. With
    // no scheme outstanding the two must agree.
    EXPECT_EQ(model.estimate_bytes(c.options), c.expected);
  }
}

TEST(ExportSizeModel, ReportsSchemesUntilTheyArePriced) {
  ExportSizeModel model({}, {{"base.dds", {{100, 100}}}}, 0, 0);
  const auto options = with_schemes({4, 2});
  const CamoSchemeId four{4}, two{2};

  // The error lists the unpriced schemes in the order of the request, 4 before 2, not sorted by
  // id. The flag tells whether pricing has been marked as under way.
  EXPECT_EQ(model.estimate(options).error(), (std::vector<MissingScheme>{{four, false}, {two, false}}));

  // Marking changes the flag only; the scheme still blocks the estimate until its textures are
  // set.
  model.mark_scheme_pending(two);
  EXPECT_EQ(model.estimate(options).error(), (std::vector<MissingScheme>{{four, false}, {two, true}}));

  model.set_scheme_textures(four, {{"four.dds", {{200, 100}}}});
  EXPECT_EQ(model.estimate(options).error(), (std::vector<MissingScheme>{{two, true}}));
  // The figure without the figure's missing scheme: the base and the one priced scheme.
  EXPECT_EQ(model.estimate_bytes(options).texture_bytes, static_cast<std::uint64_t>((40'000 + 80'000) * 0.2004));

  // A failed pricing is retried: the scheme is missing again, no longer pending.
  model.clear_pending_scheme(two);
  EXPECT_EQ(model.estimate(options).error(), (std::vector<MissingScheme>{{two, false}}));
  // Clearing a scheme that is not pending changes nothing, so a second call is harmless.
  model.clear_pending_scheme(two);
  EXPECT_EQ(model.estimate(options).error(), (std::vector<MissingScheme>{{two, false}}));

  // Once the last scheme has its list the estimate succeeds: 100 × 100, 200 × 100 and 300 × 100
  // texels are 40,000, 80,000 and 120,000 raw bytes.
  model.set_scheme_textures(two, {{"two.dds", {{300, 100}}}});
  const auto figure = model.estimate(options);
  ASSERT_TRUE(figure);
  EXPECT_EQ(figure->texture_bytes, static_cast<std::uint64_t>((40'000 + 80'000 + 120'000) * 0.2004));

  // A priced scheme keeps its list when a pending mark is cleared.
  model.clear_pending_scheme(four);
  EXPECT_TRUE(model.estimate(options));
  // The stored value is either a pending mark or a texture list, so the test checks which of the
  // two it holds as well as that the entry exists.
  ASSERT_TRUE(model.scheme_textures().contains(four));
  EXPECT_TRUE(std::holds_alternative<TextureResolutions>(model.scheme_textures().at(four)));

  // Pricing it again puts it back to pending.
  model.mark_scheme_pending(four);
  EXPECT_EQ(model.estimate(options).error(), (std::vector<MissingScheme>{{four, true}}));

  // Only a list of schemes asks for pricing: none, or one scheme baked, counts the base textures.
  for (const CamoChoice& camo : {CamoChoice{}, CamoChoice{CamoSchemeId{9}}}) {
    // Scheme 9 was never priced, yet the single choice succeeds, because schemes are looked up
    // just for the list form.
    const auto plain = model.estimate(choice(ExportContents::Mesh, 0, true, TextureRequest::highest(), camo));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->texture_bytes, static_cast<std::uint64_t>(40'000 * 0.2004));
  }
}

TEST(ExportSizeModel, CountsASharedTextureOnce) {
  // Raw sizes 4 × 10^n texels tell which textures were counted.
  ExportSizeModel model({}, {{"shared.dds", {{1, 1}}}, {"base.dds", {{10, 1}}}}, 0, 0);
  // The textures have 1, 10, 100, 1000 and 10000 texels, so each digit of a sum stands for one
  // file. Scheme 1 shares a file with the base, schemes 1 and 2 share another, and scheme 2 names
  // one file twice. Scheme 3 has an empty list, which still counts as priced.
  model.set_scheme_textures({1}, {{"shared.dds", {{1, 1}}}, {"one.dds", {{100, 1}}}, {"both.dds", {{1000, 1}}}});
  model.set_scheme_textures({2}, {{"both.dds", {{1000, 1}}}, {"two.dds", {{10000, 1}}}, {"two.dds", {{10000, 1}}}});
  model.set_scheme_textures({3}, {});
  struct Case {
    std::vector<std::uint64_t> schemes;
    std::uint64_t raw;
  };
  // The base alone is 11 texels. Scheme 1 raises it to 1111 because the shared file is not added
  // again, and scheme 2 raises it to 11011 despite its repeated entry. Both together give 11111,
  // whatever their order and however often they are requested. A digit of 2 would show a file
  // counted twice.
  const Case cases[] = {
      {{}, 4 * 11}, {{1}, 4 * 1111}, {{2}, 4 * 11011}, {{1, 2}, 4 * 11111}, {{2, 1, 2, 1}, 4 * 11111}, {{3}, 4 * 11},
  };
  for (const auto& c : cases) {
    // Twice each, so that the marks of one estimate do not leak into the next.
    for (int round = 0; round < 2; ++round) {
      const auto figure = model.estimate(with_schemes(c.schemes));
      ASSERT_TRUE(figure);
      EXPECT_EQ(figure->texture_bytes, static_cast<std::uint64_t>(static_cast<double>(c.raw) * 0.2004))
          << fmt::format("schemes {}", c.schemes.size());
    }
  }
}

TEST(ExportSizeModel, EstimatesWithoutAllocating) {
  std::vector<std::vector<LodStats>> sub_models;
  // The vertex count at level 0 differs between sub-models; the estimate checked for geometry
  // below uses level 1, where they are alike.
  for (std::uint64_t n = 0; n < 250; ++n) sub_models.push_back({{1000 + n, 3000}, {500, 1500}, {100, 300}});
  ExportSizeModel::TextureMap base;
  for (int n = 0; n < 40; ++n) base.emplace(fmt::format("content/ships/tex_{:02}.dds", n), ResolutionList{{512, 512}});
  ExportSizeModel model(std::move(sub_models), std::move(base), 5000, 15000);
  for (std::uint64_t id = 0; id < 8; ++id) {
    TextureResolutions textures;
    for (int n = 0; n < 12; ++n) {
      // The eight schemes use id % 3 in their paths, so they name 3 × 12 = 36 different files and
      // the duplicates across schemes must be recognised without allocating.
      textures.emplace_back(fmt::format("content/camo/s{}_{}.dds", id % 3, n), ResolutionList{{256, 256}, {128, 128}});
    }
    model.set_scheme_textures({id}, std::move(textures));
  }
  const ShipModelOptions list = with_schemes({0, 1, 2, 3, 4, 5, 6, 7});
  const ShipModelOptions plain = choice(ExportContents::MeshAndArmor, 1, true, TextureRequest::max_dimension(200));

  // The options are built before the first reading, since their vectors allocate. The second
  // reading comes before any check, because GoogleTest may allocate on its own.
  const auto before = test_support::allocation_count();
  const auto a = model.estimate(list);
  const auto b = model.estimate(plain);
  const auto allocations = test_support::allocation_count() - before;
  EXPECT_EQ(allocations, 0u);
  ASSERT_TRUE(a && b);
  // 40 base textures of 512 × 512 and the 36 distinct scheme textures at their larger size, 256 ×
  // 256.
  EXPECT_EQ(a->texture_bytes, static_cast<std::uint64_t>((40 * 512 * 512 * 4 + 36 * 256 * 256 * 4) * 0.2004));
  // Each of the 250 sub-models costs 16,000 + 6,000 bytes at level 1, and the armor adds 200,000 +
  // 60,000, for 5,760,000 bytes.
  EXPECT_EQ(b->geometry_bytes, 250 * (500 * 32 + 1500 * 4) + 5000 * 40 + 15000 * 4);
}

// A visual and its geometry with one render set per row; a name in the string table marks a set that
// the skip rules look at. Vertex and index blocks hold no data: the statistics never decode.
struct SetRow {
  std::string name;  // empty: an id the string table lacks
  std::uint32_t vertices = 0;
  std::uint32_t indices = 0;
  // A vertex format whose name contains no xyz has no positions, and the statistics then leave out
  // the set's vertices while still counting its indices.
  std::string format = "set3/xyznuvpc";
  std::string material;  // a path added to the table; empty: no material

  SetRow(std::string name_, std::uint32_t vertices_, std::uint32_t indices_, std::string format_ = "set3/xyznuvpc",
         std::string material_ = "")
      : name(std::move(name_)),
        vertices(vertices_),
        indices(indices_),
        format(std::move(format_)),
        material(std::move(material_)) {}
};

class RenderSetFixture {
 public:
  // Row n gets vertices mapping 0x100 + n, indices mapping 0x200 + n and block n of both kinds, so
  // an error that names an id or a block tells which row caused it. Row 1, for example, uses
  // 0x101, 0x201 and block 1.
  explicit RenderSetFixture(std::vector<SetRow> rows) {
    for (std::size_t n = 0; n < rows.size(); ++n) {
      const auto& row = rows[n];
      // A nameless row still needs a distinct id: row 4 gets 0xABC004, which is not added to the
      // string table, so no name can be found for it.
      const auto name_id = row.name.empty() ? static_cast<std::uint32_t>(0xABC000 + n) : forge_.string_id(row.name);
      const auto id = static_cast<std::uint32_t>(n);
      models::RenderSet set;
      set.name_id = name_id;
      set.vertices_mapping_id = 0x100 + id;
      set.indices_mapping_id = 0x200 + id;
      if (!row.material.empty()) set.material_mfm_path_id = forge_.add_path(row.material);
      visual.render_sets.push_back(set);
      names.push_back(name_id);
      geometry.vertices_mapping.push_back({0x100 + id, static_cast<std::uint16_t>(n), 0, 5, row.vertices});
      geometry.indices_mapping.push_back({0x200 + id, static_cast<std::uint16_t>(n), 0, 7, row.indices});
      models::VertexBlock block;
      block.format_name = row.format;
      block.stride = 20;
      // Bytes that no decoder would accept: reading them would be an error.
      if (n % 2 == 1) block.data = models::EncodedBlock{20, 1u << 30, {}};
      geometry.vertex_blocks.push_back(block);
      geometry.index_blocks.push_back({models::RawBlock{}, 0, 2});
    }
    // No render set refers to this path. The tests compare whole sets of material names, so it
    // would show up if names were taken from the path table instead of the render sets.
    forge_.add_path("content/unrelated.mfm");
    // Building comes after the loop, because the image must contain the strings and paths that the
    // rows added.
    bytes_ = forge_.build();
    auto parsed = data::AssetsBin::parse(bytes_);
    // A constructor cannot use the ASSERT macros, which return a value expression on failure, so
    // the check is an EXPECT.
    EXPECT_TRUE(parsed) << parsed.error().to_string();
    assets.emplace(std::move(*parsed));
    index = assets->build_path_id_index();
  }

  // Reads the public fields at the time of the call, so a test can alter the visual, the geometry
  // or the names after construction and see the effect here.
  std::expected<RenderSetStats, ExportError> stats(bool keep_cracks) const {
    return render_set_stats(visual, geometry, *assets, index, names, keep_cracks);
  }

  models::VisualPrototype visual;
  models::Geometry geometry;
  // The ids of the sets to count, in row order, in the role that a level's list of render sets has
  // in a real part.
  std::vector<std::uint32_t> names;
  std::optional<data::AssetsBin> assets;
  data::PathIdIndex index;

 private:
  assets_forge::Forge forge_;
  assets_forge::Bytes bytes_;
};

TEST(RenderSetStats, SkipsSetsByName) {
  // Counts are powers of two, so each sum tells which sets were counted.
  const RenderSetFixture f({{"hull_main", 1, 10},
                            {"hull_crack_01", 2, 20},
                            {"hull_patch_01", 4, 40},
                            {"deck_hide", 8, 80},
                            {"", 16, 160},
                            {"crack_", 32, 320}});
  struct Case {
    bool keep_cracks;
    std::uint64_t vertices;
  };
  // Without cracks, hull_crack_01 is dropped and the vertices sum to 61. With cracks, it counts
  // and the patch and hide sets are dropped, giving 51. The nameless set counts both times, and so
  // does "crack_", which has no underscore before the word.
  for (const Case c : {Case{false, 1 + 4 + 8 + 16 + 32}, Case{true, 1 + 2 + 16 + 32}}) {
    const auto stats = f.stats(c.keep_cracks);
    ASSERT_TRUE(stats) << stats.error().to_string();
    EXPECT_EQ(stats->vertices, c.vertices) << "keep_cracks " << c.keep_cracks;
    // Indices are ten times the vertices in every row, so this shows that a skipped set loses both
    // counts.
    EXPECT_EQ(stats->indices, 10 * c.vertices);
  }
}

TEST(RenderSetStats, CountsVerticesOnlyWithPositionsAndNamesMaterials) {
  const RenderSetFixture f({{"a", 1, 3, "set3/xyznuvpc", "content/ships/S/hull.mfm"},
                            {"b", 2, 6, "set3/nuv", "content/ships/S/deck.mfm"},
                            {"c", 4, 12, "xyzn", "content/ships/S/deck.mfm"},
                            {"d", 8, 24, "xyz", ""},
                            {"e", 16, 48, "xyz", "content/ships/S/plain"},
                            {"f", 32, 96, "xyz", "content/ships/S/.mfm"}});
  const auto stats = f.stats(false);
  ASSERT_TRUE(stats) << stats.error().to_string();
  // Set b has no positions, so its 2 vertices are left out and the sum is 61 instead of 63. All 63
  // × 3 = 189 indices remain.
  EXPECT_EQ(stats->vertices, 1u + 4 + 8 + 16 + 32);
  EXPECT_EQ(stats->indices, 3u * 63);
  // A material name is the last component of the path without .mfm. A path without that ending
  // keeps its last component whole, a bare ".mfm" gives an empty name, and the two uses of deck
  // merge into one.
  EXPECT_EQ(stats->material_names, (MaterialNameSet{"hull", "deck", "plain", ""}));
}

TEST(RenderSetStats, IgnoresAMaterialMissingFromTheIndex) {
  RenderSetFixture f({{"a", 1, 3, "xyz", "content/ships/S/hull.mfm"}});
  // The id is replaced after the index was built, so the lookup finds no path. The set loses its
  // material name and keeps its counts; no error results.
  f.visual.render_sets[0].material_mfm_path_id = 0x7777777777;
  const auto stats = f.stats(false);
  ASSERT_TRUE(stats);
  EXPECT_TRUE(stats->material_names.empty());
  EXPECT_EQ(stats->vertices, 1u);
}

TEST(RenderSetStats, FailsAsTheMeshExtractionDoes) {
  struct Case {
    std::string what;
    void (*change)(RenderSetFixture&);
    ExportError error;
  };
  // The starting point is two valid rows, and each change breaks one link in the chain from name
  // to render set to mapping to block. The error must carry the id that was looked up: renaming
  // row 1's mapping reports 0x101, not the new id 1. For blocks it carries the index and the
  // number available, so removing one of two index blocks gives (1, 1).
  const Case cases[] = {
      {"unknown render set", [](RenderSetFixture& f) { f.names[1] = 0x5151; },
       ExportError::render_set_not_found(0x5151)},
      {"no vertices mapping", [](RenderSetFixture& f) { f.geometry.vertices_mapping[1].mapping_id = 1; },
       ExportError::vertices_mapping_not_found(0x101)},
      {"no indices mapping", [](RenderSetFixture& f) { f.geometry.indices_mapping[0].mapping_id = 1; },
       ExportError::indices_mapping_not_found(0x200)},
      {"vertex block", [](RenderSetFixture& f) { f.geometry.vertices_mapping[1].block_index = 2; },
       ExportError::buffer_index_out_of_range(2, 2)},
      {"index block", [](RenderSetFixture& f) { f.geometry.index_blocks.pop_back(); },
       ExportError::buffer_index_out_of_range(1, 1)},
      // The first render set of a name is the one used.
      {"first of a name",
       [](RenderSetFixture& f) {
         // Both rows now have one name and only the first has a broken mapping. An error that
         // names 9 shows that the lookup settled on the first.
         f.visual.render_sets[1].name_id = f.names[0];
         f.names[1] = f.names[0];
         f.visual.render_sets[0].vertices_mapping_id = 9;
       },
       ExportError::vertices_mapping_not_found(9)},
  };
  for (const auto& c : cases) {
    // A new fixture per case keeps one change from affecting the next.
    RenderSetFixture f({{"a", 1, 3}, {"b", 2, 6}});
    c.change(f);
    const auto stats = f.stats(false);
    ASSERT_FALSE(stats) << c.what;
    EXPECT_EQ(stats.error(), c.error) << c.what << ": " << stats.error().to_string();
  }
}

// A geometry file written by Python: two vertex blocks (with and without positions), one index block,
// and an armor model of three triangles in two BVH nodes.
const assets_forge::Bytes& part_geometry() {
  // Python runs once per process and the result is reused. Fixed records fill the first 512 bytes
  // and their data follows; offsets inside a record are relative to that record, so the armor at
  // 216 with offset 32 has its data at 248. Mapping 0x11 covers 30 vertices with positions, 0x12
  // covers 500 without, and 0x21 and 0x22 cover 90 and 1200 indices. The blocks hold far less data
  // than those counts claim, so the statistics must come from the mappings. The armor nodes hold 6
  // + 3 vertices.
  static const auto bytes = game_params::testing::run_python(R"(
import struct, sys
HEAP = 512
buf = bytearray(HEAP)
heap = bytearray()
def blob(data):
    pos = HEAP + len(heap)
    heap.extend(data)
    return pos
def packed(at, text):
    data = text.encode() + b'\0'
    struct.pack_into('<IIQ', buf, at, len(data), 0, blob(data) - at)
# counts: vertex blocks, index blocks, vertex mappings, index mappings, models, armors
struct.pack_into('<6I6Q', buf, 0, 2, 1, 2, 2, 0, 1, 72, 104, 136, 200, 216, 216)
struct.pack_into('<IHHII', buf, 72, 0x11, 0, 0, 0, 30)
struct.pack_into('<IHHII', buf, 88, 0x12, 1, 0, 0, 500)
struct.pack_into('<IHHII', buf, 104, 0x21, 0, 0, 0, 90)
struct.pack_into('<IHHII', buf, 120, 0x22, 0, 0, 90, 1200)
def vertex_entry(i, name, stride):
    at = 136 + 32 * i
    data = bytes(stride * 2)
    struct.pack_into('<Q', buf, at, blob(data) - at)
    packed(at + 8, name)
    struct.pack_into('<IHBB', buf, at + 24, len(data), stride, 0, 0)
vertex_entry(0, 'set3/xyznuvpc', 24)
vertex_entry(1, 'set3/nuvpc', 12)
data = struct.pack('<3H', 0, 1, 2)
struct.pack_into('<QIHH', buf, 200, blob(data) - 200, len(data), 0, 2)
armor = bytearray(32)
def node(material, count):
    head = bytearray(32)
    head[0] = material
    struct.pack_into('<I', head, 28, count)
    armor.extend(head)
    for k in range(count):
        armor.extend(struct.pack('<3f4B', k, 1, 2, 0, 255, 128, 0))
node(61, 6)
node(32, 3)
at = 216
struct.pack_into('<Q', buf, at, 32)
packed(at + 8, 'CM_PA_united')
struct.pack_into('<I', buf, at + 24, len(armor))
buf[248:248 + len(armor)] = armor
sys.stdout.buffer.write(bytes(buf) + bytes(heap))
)");
  return bytes;
}

// A ship with no parts over an empty file system; every other field keeps its default.
ShipModel empty_ship() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
  return ShipModel{.vfs =
                       data::GamePath(std::make_shared<data::MemoryFs>(std::map<std::string, assets_forge::Bytes>{}))};
#pragma GCC diagnostic pop
}

// One part with three render sets over the shared geometry. The crack set uses the same mappings
// as the hull set, so counting it adds exactly the hull's numbers once more. Level 0 lists the
// three sets and level 1 the hull alone.
class ModelPartFixture {
 public:
  ModelPartFixture() {
    part.geometry = part_geometry();
    // Returns the name id because levels refer to render sets by name id, not by position.
    const auto add_set = [&](const std::string& name, std::uint32_t vertices, std::uint32_t indices,
                             const std::string& material) {
      models::RenderSet set;
      set.name_id = forge_.string_id(name);
      set.vertices_mapping_id = vertices;
      set.indices_mapping_id = indices;
      set.material_mfm_path_id = forge_.add_path(material);
      part.visual.render_sets.push_back(set);
      return set.name_id;
    };
    const auto hull = add_set("hull", 0x11, 0x21, "content/ships/S/hull.mfm");
    const auto decals = add_set("decals", 0x12, 0x22, "content/ships/S/decals.mfm");
    const auto crack = add_set("hull_crack_01", 0x11, 0x21, "content/ships/S/crack.mfm");
    part.visual.lods.push_back({0, false, {hull, decals, crack}});
    part.visual.lods.push_back({50, false, {hull}});
    // The forge is built after the last add_set, which adds both a string and a path.
    bytes_ = forge_.build();
    auto parsed = data::AssetsBin::parse(bytes_);
    EXPECT_TRUE(parsed) << parsed.error().to_string();
    assets.emplace(std::move(*parsed));
    index = assets->build_path_id_index();
  }

  std::expected<ModelPartStats, krev_core::ErrorReport> stats() const {
    return model_part_stats(model, part, *assets, index);
  }

  ShipModel model = empty_ship();
  ModelPart part;
  std::optional<data::AssetsBin> assets;
  data::PathIdIndex index;

 private:
  assets_forge::Forge forge_;
  assets_forge::Bytes bytes_;
};

TEST(ModelPartStats, CountsEachLevelAndTheArmor) {
  for (const bool keep_cracks : {false, true}) {
    ModelPartFixture f;
    f.model.keep_cracks = keep_cracks;
    const auto stats = f.stats();
    ASSERT_TRUE(stats) << stats.error().to_string();
    // The decals' block has no positions: their vertices are not counted, their indices are.
    const std::uint64_t cracks = keep_cracks ? 1 : 0;
    // Level 0 has 30 vertices and 90 + 1200 = 1290 indices without the crack, and 60 and 1380 with
    // it. Level 1 does not list the crack set, so it stays the same in both runs.
    EXPECT_EQ(stats->lods, (std::vector<LodStats>{{30 + 30 * cracks, 90 + 1200 + 90 * cracks}, {30, 90}}));
    EXPECT_EQ(stats->material_names,
              (keep_cracks ? MaterialNameSet{"hull", "decals", "crack"} : MaterialNameSet{"hull", "decals"}));
    // The three armor triangles give 9 vertices and 9 indices, and keep_cracks has no influence on
    // them.
    EXPECT_EQ(stats->armor_vertices, 9u);
    EXPECT_EQ(stats->armor_indices, 9u);
  }
}

TEST(ModelPartStats, ReportsWhatFails) {
  {
    ModelPartFixture f;
    // The header alone takes 72 bytes, so 40 cut it short. The error carries a message for the
    // reader, and find still reaches the typed cause beneath it.
    f.part.geometry.resize(40);
    const auto stats = f.stats();
    ASSERT_FALSE(stats);
    EXPECT_EQ(stats.error().message(), "Failed to parse geometry");
    EXPECT_NE(stats.error().find<models::GeometryError>(), nullptr) << stats.error().to_string();
  }
  {
    ModelPartFixture f;
    // The bad mapping belongs to the decals, which level 0 uses. Equal texts show that this error
    // is passed on without a message added on top.
    f.part.visual.render_sets[1].indices_mapping_id = 0x99;
    const auto stats = f.stats();
    ASSERT_FALSE(stats);
    const auto* error = stats.error().find<ExportError>();
    ASSERT_NE(error, nullptr) << stats.error().to_string();
    EXPECT_EQ(*error, ExportError::indices_mapping_not_found(0x99));
    EXPECT_EQ(stats.error().to_string(), error->to_string());
  }
}

// Hull parts, a turret model on four mounts (and one mount whose index names no model) and a misc
// model on two nodes, all on the fixture's geometry, each with other levels.
ModelPartFixture three_kinds_of_parts() {
  ModelPartFixture f;
  const auto sets = f.part.visual.lods[0].render_set_names;  // hull, decals, crack
  auto& m = f.model;
  m.hull_parts = {f.part, f.part};
  // The second hull part has a single level, so a request for level 1 must fall back to it.
  m.hull_parts[1].visual.lods = {{0, false, {sets[0]}}};
  m.turret_models = {f.part};
  // The turret's first level holds the decals, which have indices but no counted vertices, and its
  // second level is empty: {0, 1200} and {0, 0}.
  m.turret_models[0].visual.lods = {{0, false, {sets[1]}}, {10, false, {}}};
  m.misc_models = {f.part};
  m.misc_models[0].visual.lods = {};
  for (int n = 0; n < 5; ++n) {
    TurretInstance turret;
    turret.name = fmt::format("HP_Gun_{}", n);
    // Mounts 0 to 3 share turret model 0. The fifth names index 3, where no model exists, and is
    // expected to add no sub-model and no armor.
    turret.model_index = n < 4 ? 0 : 3;
    m.turrets.push_back(std::move(turret));
  }
  m.misc_parts.resize(2);
  return f;
}

TEST(ShipSizeModel, CountsEveryInstanceOfAModel) {
  const auto f = three_kinds_of_parts();
  const auto stats = ship_part_stats(f.model, *f.assets, f.index);
  ASSERT_TRUE(stats) << stats.error().to_string();
  EXPECT_EQ(stats->hull_parts.size(), 2u);
  // Statistics are gathered once per model; the multiplication by mounts happens later, in
  // size_model_from_stats.
  EXPECT_EQ(stats->turret_models.size(), 1u);
  EXPECT_EQ(stats->misc_models.size(), 1u);
  EXPECT_EQ(stats->material_names, (MaterialNameSet{"hull", "decals"}));

  const auto model = size_model_from_stats(f.model, *stats, {{"a.dds", {{2, 2}}}});
  const std::vector<LodStats> hull = {{30, 1290}, {30, 90}}, small_hull = {{30, 90}}, turret = {{0, 1200}, {0, 0}};
  // Two hull parts, four turrets and two misc nodes give eight entries in that order. Misc parts
  // without levels still take a place, as empty lists.
  EXPECT_EQ(model.sub_models(),
            (std::vector<std::vector<LodStats>>{hull, small_hull, turret, turret, turret, turret, {}, {}}));
  // The hull parts and the four turrets carry armor; misc parts carry none.
  EXPECT_EQ(model.armor_vertices(), 6u * 9);
  EXPECT_EQ(model.armor_indices(), 6u * 9);
  EXPECT_EQ(model.base_textures().size(), 1u);
  const auto figure = model.estimate(choice(ExportContents::MeshAndArmor, 1));
  ASSERT_TRUE(figure);
  // Both hull parts cost 1320 bytes, one from its level 1 and one from its only level. The
  // turrets' level 1 is empty, and 54 armor vertices and indices add 2376, for 5016 in all.
  EXPECT_EQ(figure->geometry_bytes, 30 * 32 + 90 * 4 + 30 * 32 + 90 * 4 + 54 * 40 + 54 * 4);
}

TEST(ShipSizeModel, TheFirstFailingPartEndsTheStatistics) {
  auto f = three_kinds_of_parts();
  // The hull and turret models remain valid, so the failure shows that one bad misc model yields
  // an error for the whole ship instead of partial statistics.
  f.model.misc_models[0].geometry = {1, 2, 3};
  const auto stats = ship_part_stats(f.model, *f.assets, f.index);
  ASSERT_FALSE(stats);
  EXPECT_EQ(stats.error().message(), "Failed to parse geometry");
}

// A hull part and a turret on the fixture's geometry, with material textures and camouflage textures
// in a file system: DDS headers written by Python.
struct TexturedShip {
  TexturedShip() {
    const auto hull_set = forge.string_id("hull"), bare_set = forge.string_id("bare"),
               deck_set = forge.string_id("deck"), gun_set = forge.string_id("gun");
    const auto set = [&](std::uint32_t name, const std::string& material) {
      models::RenderSet s;
      s.name_id = name;
      s.vertices_mapping_id = 0x11;
      s.indices_mapping_id = 0x21;
      s.material_mfm_path_id = forge.add_path("content/ships/S/" + material + ".mfm");
      return s;
    };
    ModelPart hull;
    hull.geometry = part_geometry();
    // The deck's render set is in no level: its material is not exported.
    hull.visual.render_sets = {set(hull_set, "ABC_hull"), set(bare_set, "ABC_bare"), set(deck_set, "ABC_deck")};
    hull.visual.lods = {{0, false, {hull_set, bare_set}}};
    ModelPart gun = hull;
    gun.visual.render_sets = {set(gun_set, "AGM001_Turret")};
    gun.visual.lods = {{0, false, {gun_set}}};
    model.hull_parts = {hull};
    model.turret_models = {gun};
    model.turrets.resize(1);
    // Built after the last call of set, because each call adds a material path to the forge.
    model.assets_bin = data::SharedBytes::from_vector(forge.build());

    const auto dds = game_params::testing::run_python(R"(
import struct, sys
def dds(width, height):
    h = struct.pack('<4sIIIIIII44x', b'DDS ', 124, 0x1007, height, width, 0, 0, 0)
    h += struct.pack('<II4sIIIII', 32, 0x4, b'DXT1', 0, 0, 0, 0, 0)
    h += struct.pack('<IIIII', 0x1000, 0, 0, 0, 0)
    return h + bytes(width * height // 2)
for w, h in [(64, 32), (32, 32), (8, 8), (16, 16), (128, 64)]:
    sys.stdout.buffer.write(dds(w, h))
)");
    // A file is a 128-byte header plus half a byte per pixel, the density of DXT1. The 64 × 32
    // texture takes 128 + 1024 = 1152 bytes, so the next one starts at 1152.
    const auto header = [&](std::size_t offset, std::size_t pixels) {
      const auto at = dds.begin() + static_cast<std::ptrdiff_t>(offset);
      return assets_forge::Bytes(at, at + static_cast<std::ptrdiff_t>(128 + pixels / 2));
    };
    std::size_t at = 0;
    // Cuts the next file from the Python output and moves `at` past it. The calls must follow the
    // order and the sizes of the Python list, or the later cuts start in the wrong place.
    const auto next = [&](std::size_t pixels) {
      auto b = header(at, pixels);
      at += b.size();
      return b;
    };
    const auto hull_texture = next(64 * 32), gun_texture = next(32 * 32), deck_texture = next(8 * 8),
               camo_gun = next(16 * 16), camo_hull = next(128 * 64);
    files = {{"content/ships/S/ABC_hull_a.dds", hull_texture},
             {"content/ships/S/AGM001_Turret_a.dds", gun_texture},
             {"content/ships/S/ABC_deck_a.dds", deck_texture},
             {"content/camo/A_gun.dds", camo_gun},
             {"content/camo/A_hull.dds", camo_hull},
             {"content/camo/A_hull.dd0", {1}},
             {"content/camo/B_gun.png", camo_gun}};
    model.vfs = data::GamePath(std::make_shared<data::MemoryFs>(files));

    CamoScheme a, b, c;
    a.camo_name = "A";
    a.textures = {{"hull", "content/camo/A_hull.dds"}, {"gun", "content/camo/A_gun.dds"}};
    // B shares the hull's own texture; a PNG has no resolutions.
    b.camo_name = "B";
    b.textures = {{"hull", "content/ships/S/ABC_hull_a.dds"}, {"gun", "content/camo/B_gun.png"}};
    c.camo_name = "C";
    c.textures = {{"gun", "content/camo/missing.dds"}};
    model.camo_schemes = {a, b, c};
  }

  assets_forge::Forge forge;
  std::map<std::string, assets_forge::Bytes> files;
  ShipModel model = empty_ship();
};

// The .dd0 file holds a single byte, so 256 × 128 cannot be read from it; it is twice the size in
// the .dds header. The entries are in path order, unlike the scheme's own list, which names the
// hull first.
const TextureResolutions kSchemeA = {{"content/camo/A_gun.dds", {{16, 16}}},
                                     {"content/camo/A_hull.dds", {{256, 128}, {128, 64}}}};
const TextureResolutions kSchemeB = {{"content/ships/S/ABC_hull_a.dds", {{64, 32}}}};

TEST(BuildExportSizeModel, SizesTheTexturesOfTheExportedMaterials) {
  TexturedShip ship;
  // With a list in the model, the build prices those schemes itself and no separate call to
  // list_camo_schemes is needed.
  ship.model.camo = std::vector<CamoSchemeId>{{0}, {1}, {2}};
  const auto sizes = build_export_size_model(ship.model);
  ASSERT_TRUE(sizes) << sizes.error().to_string();
  // The bare material has no texture; the deck's is in no level.
  EXPECT_EQ(sizes->base_textures(), (ExportSizeModel::TextureMap{{"content/ships/S/ABC_hull_a.dds", {{64, 32}}},
                                                                 {"content/ships/S/AGM001_Turret_a.dds", {{32, 32}}}}));
  // Scheme B keeps one texture since the PNG drops out. Scheme C's file does not exist, which
  // leaves an empty list and no error, so C still counts as priced.
  EXPECT_EQ(sizes->scheme_textures(),
            (std::map<CamoSchemeId, SchemeTextures>{{{0}, kSchemeA}, {{1}, kSchemeB}, {{2}, TextureResolutions{}}}));
  EXPECT_EQ(sizes->sub_models().size(), 2u);
  // The hull part and the mounted turret carry 9 armor vertices each.
  EXPECT_EQ(sizes->armor_vertices(), 18u);

  // The hull texture that scheme B shares with the base counts once.
  const auto figure = sizes->estimate(with_schemes({0, 1}));
  ASSERT_TRUE(figure);
  // The base has 2048 + 1024 texels and scheme A adds 256 + 32768 by its larger hull size. Scheme
  // B adds nothing, which makes 36,096 texels or 144,384 raw bytes.
  const double raw = (64 * 32 + 32 * 32 + 16 * 16 + 256 * 128) * 4;
  EXPECT_EQ(figure->texture_bytes, static_cast<std::uint64_t>(raw * 0.2004));
}

TEST(BuildExportSizeModel, StartsWithoutSchemesUnlessTheModelListsThem) {
  // Neither no camouflage nor a single baked scheme triggers pricing, so a later request for a
  // list must report the scheme as missing and not pending.
  for (const CamoChoice& camo : {CamoChoice{}, CamoChoice{CamoSchemeId{0}}}) {
    TexturedShip ship;
    ship.model.camo = camo;
    const auto sizes = build_export_size_model(ship.model);
    ASSERT_TRUE(sizes) << sizes.error().to_string();
    EXPECT_TRUE(sizes->scheme_textures().empty());
    EXPECT_EQ(sizes->estimate(with_schemes({1})).error(), (std::vector<MissingScheme>{{{1}, false}}));
  }
}

TEST(ListCamoSchemes, PricesTheRequestedSchemesInOrder) {
  TexturedShip ship;
  const auto none = list_camo_schemes(ship.model, {});
  ASSERT_TRUE(none) << none.error().to_string();
  EXPECT_TRUE(none->empty());

  // The result follows the request one to one, repeats included, so a caller can pair entries by
  // position.
  const std::vector<CamoSchemeId> ids = {{1}, {0}, {1}};
  const auto priced = list_camo_schemes(ship.model, ids);
  ASSERT_TRUE(priced) << priced.error().to_string();
  using Priced = std::vector<std::pair<CamoSchemeId, TextureResolutions>>;
  EXPECT_EQ(*priced, (Priced{{{1}, kSchemeB}, {{0}, kSchemeA}, {{1}, kSchemeB}}));

  // What the pricing thread hands back completes the estimate.
  auto sizes = build_export_size_model(ship.model);
  ASSERT_TRUE(sizes);
  for (auto& [id, textures] : *priced) sizes->set_scheme_textures(id, textures);
  EXPECT_TRUE(sizes->estimate(with_schemes({0, 1})));
}

TEST(ExportSizeFailures, EndTheWholeCall) {
  struct Case {
    std::string what;
    void (*change)(ShipModel&);
    std::string message;
  };
  // The first two changes damage the ship itself; the last leaves it intact and asks for id 3, one
  // past the last scheme. The messages are compared exactly.
  const Case cases[] = {
      {"assets.bin",
       [](ShipModel& m) {
         m.assets_bin = data::SharedBytes::from_vector({1, 2, 3});
       },
       "Failed to parse assets.bin"},
      {"turret geometry", [](ShipModel& m) { m.turret_models[0].geometry.resize(10); }, "Failed to parse geometry"},
      {"scheme id",
       [](ShipModel& m) {
         m.camo = std::vector<CamoSchemeId>{{0}, {3}};
       },
       "no camo scheme with id CamoSchemeId(3)"},
  };
  for (const auto& c : cases) {
    TexturedShip ship;
    c.change(ship.model);
    const auto sizes = build_export_size_model(ship.model);
    ASSERT_FALSE(sizes) << c.what;
    EXPECT_EQ(sizes.error().message(), c.message) << c.what << ": " << sizes.error().to_string();

    // The pricing fails alike; an id beyond the schemes gives an error, not a partial list.
    const std::vector<CamoSchemeId> ids = {{0}, {3}};
    // The request contains the bad id 3 in every case, yet the first two cases report their own
    // message, so damage to the ship is found before the ids are looked at.
    const auto priced = list_camo_schemes(ship.model, ids);
    ASSERT_FALSE(priced) << c.what;
    EXPECT_EQ(priced.error().message(), c.message) << c.what;
    // Even an empty request reads the whole ship first.
    if (c.what != "scheme id") {
      // The scheme id case is excluded because its ship is intact, and an empty request on it
      // would succeed.
      EXPECT_FALSE(list_camo_schemes(ship.model, {})) << c.what;
    }
  }
  TexturedShip ship;
  const std::vector<CamoSchemeId> ids = {{0}, {3}};
  const auto priced = list_camo_schemes(ship.model, ids);
  ASSERT_FALSE(priced);
  // Besides the text, the typed error must be reachable and name the offending id, so that a
  // caller can react without parsing the message.
  const auto* error = priced.error().find<CamoDecodeError>();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->kind, CamoDecodeError::Kind::UnknownId);
  EXPECT_EQ(error->id, CamoSchemeId{3});
}

}  // namespace
}  // namespace dovuzeruro::model_export
