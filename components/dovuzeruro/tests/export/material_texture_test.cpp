/*
 * Checks how a material path leads to a texture: first the candidate names and places, then the
 * file that is picked, and last the PNG made from it. Materials that layer tiles under a blend map
 * are tested at two levels, as bake_tiled_land on small images with hand-computed pixels and as
 * material_albedo_png on a database record and DDS files. Those records and files come from Python
 * snippets run through run_records, and make_material puts the record into a forged assets.bin.
 * The albedo helper joins the two and also captures stderr, because the messages tell a bake from
 * a fallback to the file name.
 */
#include <gtest/gtest.h>

#include <random>

#include <fmt/format.h>

#include "../models/assets_forge.hpp"
#include "dovuzeruro/export/material_texture.hpp"
#include "qh_test_paths/paths.hpp"
#include "texture_fixtures.hpp"

namespace {

using namespace dovuzeruro::model_export;
using dovuzeruro::data::AssetsBin;
using dovuzeruro::data::MemoryFs;
using texture_fixtures::Bytes;
using texture_fixtures::run_records;

// Turns a literal into file contents. The lookup tests compare bytes only, so the files need not
// be real DDS data.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(TextureStemCandidates, DropsEachSuffixOfTheGivenStem) {
  using L = std::vector<std::string>;
  // The full stem comes first and the shortened one second. A suffix includes its underscore, so
  // "wire" stays whole, while "_alpha" is all suffix and leaves an empty stem.
  const std::vector<std::pair<std::string, L>> cases = {
      {"Hull_wire", {"Hull_wire", "Hull"}},
      {"Deck", {"Deck"}},
      {"_alpha", {"_alpha", ""}},
      {"Gun_skinned", {"Gun_skinned", "Gun"}},
      {"A_dead_wire", {"A_dead_wire", "A_dead"}},  // suffixes are tested against the given stem only
      {"Mast_blaze", {"Mast_blaze", "Mast"}},
      {"wire", {"wire"}},
  };
  for (const auto& [stem, expected] : cases) EXPECT_EQ(texture_stem_candidates(stem), expected) << stem;
}

TEST(FindMaterialTextures, ListsThePlacesInPriorityOrder) {
  using L = std::vector<std::string>;
  // The stem varies slowest, then the ending, then the folder. ABC_Hull_dead therefore gives 2
  // stems × 2 endings × 3 folders = 12 paths, and the places for the full stem come before those
  // for ABC_Hull.
  const std::string t = "p/q/ship/textures/", m = "p/q/ship/materials/", ti = "p/q/ship/materials/TILED/";
  const std::vector<std::pair<std::string, std::optional<L>>> cases = {
      {"p/q/ship/materials/ABC_Hull_dead.mfm",
       L{t + "ABC_Hull_dead_a.dds", m + "ABC_Hull_dead_a.dds", ti + "ABC_Hull_dead_a.dds", t + "ABC_Hull_dead_od.dds",
         m + "ABC_Hull_dead_od.dds", ti + "ABC_Hull_dead_od.dds", t + "ABC_Hull_a.dds", m + "ABC_Hull_a.dds",
         ti + "ABC_Hull_a.dds", t + "ABC_Hull_od.dds", m + "ABC_Hull_od.dds", ti + "ABC_Hull_od.dds"}},
      // One "/": no textures folder.
      {"dir/name.mfm", L{"dir/name_a.dds", "dir/TILED/name_a.dds", "dir/name_od.dds", "dir/TILED/name_od.dds"}},
      {"name.mfm", std::nullopt},
      {"a/b.mfa", std::nullopt},
      {"a/mfm", std::nullopt},
      {"a/.mfm", L{"a/_a.dds", "a/TILED/_a.dds", "a/_od.dds", "a/TILED/_od.dds"}},
  };
  // A path without a folder, or without the .mfm extension, gives no list at all rather than an
  // empty one. An empty stem, as in "a/.mfm", is still accepted.
  for (const auto& [path, expected] : cases) EXPECT_EQ(find_material_textures(path), expected) << path;
}

TEST(LoadMaterialTextures, TakesTheFirstCandidateThatExists) {
  // Path and bytes are separate expectations because they can come from different files: in the
  // sibling case the path names Deck_a.dds while the bytes are those of Deck_a.dd0.
  struct Case {
    std::string name;
    std::map<std::string, Bytes> files;
    std::string material;
    std::optional<std::string> path;  // find_material_texture_path
    std::optional<Bytes> bytes;       // load_material_textures with Highest
  };
  const std::vector<Case> cases = {
      // All three "_a" places come before the "_od" ones.
      {"_a in TILED over _od in textures",
       {{"s/materials/TILED/Hull_a.dds", text("tiled a")}, {"s/textures/Hull_od.dds", text("textures od")}},
       "s/materials/Hull.mfm",
       "s/materials/TILED/Hull_a.dds",
       text("tiled a")},
      {"shortened stem",
       {{"s/textures/Hull_a.dds", text("hull")}},
       "s/materials/Hull_dead.mfm",
       "s/textures/Hull_a.dds",
       text("hull")},
      {"own stem first",
       {{"s/textures/Hull_a.dds", text("hull")}, {"s/materials/Hull_dead_od.dds", text("dead")}},
       "s/materials/Hull_dead.mfm",
       "s/materials/Hull_dead_od.dds",
       text("dead")},
      // The sibling rules apply: Highest reads the largest version.
      {"sibling",
       {{"s/materials/Deck_a.dds", text("small")}, {"s/materials/Deck_a.dd0", text("large")}},
       "s/materials/Deck.mfm",
       "s/materials/Deck_a.dds",
       text("large")},
      {"nothing", {{"s/materials/Other_a.dds", text("x")}}, "s/materials/Deck.mfm", std::nullopt, std::nullopt},
      {"not a material", {{"s/materials/Deck_a.dds", text("x")}}, "s/materials/Deck.mfa", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a file system of its own, so a file from one case can't satisfy the lookup of
    // another.
    const GamePath root(std::make_shared<MemoryFs>(c.files));
    EXPECT_EQ(find_material_texture_path(root, c.material), c.path);
    EXPECT_EQ(load_material_textures(root, c.material, TextureRequest::highest()), c.bytes);
  }
}

// Tile images: one layer per tile, each pixel of layer l at column x being (40 l + x, 100 + l, 10 l, 77).
RgbaImage tile_stack(std::uint32_t e, std::uint32_t f, std::uint32_t layers) {
  // The layers are stacked downwards in one image of height f × layers, the form in which
  // bake_tiled_land takes its tiles.
  RgbaImage image{e, f * layers, std::vector<std::uint8_t>(std::size_t{e} * f * layers * 4)};
  for (std::uint32_t l = 0; l < layers; ++l) {
    for (std::uint32_t y = 0; y < f; ++y) {
      for (std::uint32_t x = 0; x < e; ++x) {
        // Layer l starts at row l × f. With e = 4 and f = 2, layer 1, y = 1, x = 2 is texel (2 +
        // 1) × 4 + 2 = 14, at byte 56.
        std::uint8_t* p = &image.rgba[((std::size_t{l} * f + y) * e + x) * 4];
        p[0] = static_cast<std::uint8_t>(40 * l + x);
        p[1] = static_cast<std::uint8_t>(100 + l);
        p[2] = static_cast<std::uint8_t>(10 * l);
        // An alpha other than 255 shows that the bake writes its own opaque alpha instead of
        // passing on the tile's.
        p[3] = 77;
      }
    }
  }
  return image;
}

TEST(BakeTiledLand, BlendsTheTilesByTheBlendMap) {
  const RgbaImage tiles = tile_stack(1, 1, 4);  // layer l: (40 l, 100 + l, 10 l)
  // Each blend channel is the weight of one entry of layers, divided by the sum of the four. In
  // "red takes tile 1 alone" the first entry is 2, which gives layer 2: (80, 102, 20). Expected
  // values are cut off rather than rounded, so 101.5 becomes 101.
  struct Case {
    std::string name;
    std::array<std::uint8_t, 4> blend;
    std::array<std::uint32_t, 4> layers;
    float sheen;
    std::optional<std::array<float, 3>> tint;
    std::array<std::uint8_t, 4> expected;
  };
  const std::vector<Case> cases = {
      // 0.25 of each: red (0 + 40 + 80 + 120) / 4 = 60, green (100 + 101 + 102 + 103) / 4 = 101.5.
      {"no weight blends equally", {0, 0, 0, 0}, {0, 1, 2, 3}, 0, std::nullopt, {60, 101, 15, 255}},
      {"red takes tile 1 alone", {255, 0, 0, 0}, {2, 1, 0, 3}, 0, std::nullopt, {80, 102, 20, 255}},
      {"alpha takes tile 4", {0, 0, 0, 255}, {0, 1, 2, 3}, 0, std::nullopt, {120, 103, 30, 255}},
      // Weights 0.5 and 0.5; the second tile's layer lies beyond the array and adds nothing.
      {"missing tile adds nothing", {255, 255, 0, 0}, {3, 9, 0, 0}, 0, std::nullopt, {60, 51, 15, 255}},
      // Layer 3 alone: (120, 103, 30); k = 0.5, tint (255, 0, 0) × 0.5: 120 × 0.5 + 127.5 = 187.5.
      {"sheen tints", {255, 0, 0, 0}, {3, 0, 0, 0}, 0.5f, std::array<float, 3>{1, 0, 0}, {187, 51, 15, 255}},
      {"sheen 0 does not tint", {255, 0, 0, 0}, {3, 0, 0, 0}, 0.0f, std::array<float, 3>{1, 0, 0}, {120, 103, 30, 255}},
      {"tint without sheen", {255, 0, 0, 0}, {3, 0, 0, 0}, 0.7f, std::nullopt, {120, 103, 30, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RgbaImage blend{1, 1, {c.blend.begin(), c.blend.end()}};
    // The bake holds pointers to the tiles and the blend map, so both images have to live until
    // bake_tiled_land returns.
    TiledLandBake bake;
    bake.tiles = &tiles;
    // With a tile height of 1, the 1 × 4 image is read as four layers of a single texel.
    bake.tile_height = 1;
    bake.layer_count = 4;
    bake.layers = c.layers;
    bake.blend_map = &blend;
    bake.sheen = c.sheen;
    bake.sheen_tint = c.tint;
    const RgbaImage out = bake_tiled_land(bake, 1);
    // The vector comparison covers the size too: one blend map pixel has to give exactly one
    // output pixel of four bytes.
    EXPECT_EQ(out.rgba, std::vector<std::uint8_t>(c.expected.begin(), c.expected.end()));
  }
  // The example of a grey 100 tile: sheen 0.5, tint (1, 0, 0): (177, 50, 50, 255).
  const RgbaImage grey{1, 1, {100, 100, 100, 255}};
  const RgbaImage red{1, 1, {255, 0, 0, 0}};
  TiledLandBake bake;
  bake.tiles = &grey;
  bake.tile_height = 1;
  bake.layer_count = 1;
  bake.blend_map = &red;
  bake.sheen = 0.5f;
  bake.sheen_tint = std::array<float, 3>{1, 0, 0};
  // Red is 100 × 0.5 + 255 × 0.5 = 177.5, cut to 177. Green and blue have no tint and keep 100 ×
  // 0.5 = 50.
  EXPECT_EQ(bake_tiled_land(bake, 1).rgba, (std::vector<std::uint8_t>{177, 50, 50, 255}));
}

TEST(BakeTiledLand, RepeatsTheTilesScaleTimesAtTheNearestTexel) {
  // Blend map 8 × 4, tiles 4 × 2, scale 2: u = x / 8 × 2 gives texel columns 0 1 2 3 0 1 2 3, and
  // v = y / 4 × 2 rows 0 1 0 1. The tile's texel (x, y) has red 40 l + x; rows differ in green here.
  RgbaImage tiles = tile_stack(4, 2, 1);
  // Row 1 starts at texel 4, and + 1 selects green. Without this change both rows would look alike
  // and a wrong v would pass unnoticed.
  for (std::uint32_t x = 0; x < 4; ++x) tiles.rgba[(4 + x) * 4 + 1] = 200;  // row 1
  // A blend map of zeros has no weight anywhere, which makes the bake mix the four tiles equally.
  const RgbaImage blend{8, 4, std::vector<std::uint8_t>(8 * 4 * 4, 0)};
  TiledLandBake bake;
  bake.tiles = &tiles;
  bake.tile_height = 2;
  bake.layer_count = 1;
  bake.blend_map = &blend;
  bake.scale = 2;
  const RgbaImage out = bake_tiled_land(bake, 1);
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) {
      const std::uint8_t* p = &out.rgba[(y * 8 + x) * 4];
      // All four weights 0.25 on the same layer 0: the texel itself (0.25 × 4 sums exactly).
      EXPECT_EQ(p[0], x % 4) << x << "," << y;
      EXPECT_EQ(p[1], y % 2 == 0 ? 100 : 200) << x << "," << y;
    }
  }
}

TEST(BakeTiledLand, ThreadsGiveTheSameBytes) {
  // The seed is fixed and mt19937 is fully specified by the C++ standard, so a failure can be
  // repeated with the same images.
  std::mt19937 random(4);
  RgbaImage tiles = tile_stack(64, 32, 5);
  for (auto& b : tiles.rgba) b = static_cast<std::uint8_t>(random());
  // Neither 2 nor 5 divides the 217 rows, so the work can't be split by rows into equal parts.
  RgbaImage blend{333, 217, std::vector<std::uint8_t>(333 * 217 * 4)};
  // About a third of the bytes are forced to zero, so that absent weights turn up often among the
  // mixed ones.
  for (auto& b : blend.rgba) b = static_cast<std::uint8_t>(random() % 3 == 0 ? 0 : random());
  TiledLandBake bake;
  bake.tiles = &tiles;
  bake.tile_height = 32;
  bake.layer_count = 5;
  // Layer 7 lies past the five that exist, which brings the missing-tile path into the comparison
  // as well.
  bake.layers = {4, 0, 2, 7};
  bake.blend_map = &blend;
  bake.scale = 7.3f;
  bake.sheen = 0.3f;
  bake.sheen_tint = std::array<float, 3>{0.2f, 0.9f, 0.5f};
  const RgbaImage one = bake_tiled_land(bake, 1);
  // The thread count must not change a single byte. A count of 0 is accepted too and has to give
  // the same image as one thread.
  for (unsigned threads : {2u, 5u, 0u}) EXPECT_EQ(bake_tiled_land(bake, threads), one) << threads << " threads";
}

// An assets.bin with one material whose properties are given as Python (material_records.record
// arguments, with T(name) the path id of a texture path), and the DDS files of a MemoryFs.
struct MaterialFixture {
  // The forged database, the database parsed from it, and the ids under which its two records can
  // be found.
  Bytes assets_bytes;
  // Stays empty when parsing fails, so tests assert on it before they dereference it.
  std::optional<AssetsBin> assets;
  dovuzeruro::data::PathIdIndex index;
  std::uint64_t material_id = 0;
  // A record of another kind in the same database, for the cases where an id exists but isn't a
  // material.
  std::uint64_t model_id = 0;
};

// The texture paths are added to the forge first, because the Python record has to contain their
// ids. The snippet then builds the record bytes, which go back into the forge before the whole
// database is built and parsed.
MaterialFixture make_material(const std::string& props, const std::string& arrays,
                              const std::vector<std::string>& texture_paths) {
  assets_forge::Forge forge;
  // This builds a Python dict literal such as T = {'content/tex/blend.dds': 123, }. The trailing
  // comma is valid Python, but a path with an apostrophe would end its string early.
  std::string ids = "T = {";
  for (const auto& path : texture_paths) ids += fmt::format("'{}': {}, ", path, forge.add_path(path));
  ids += "}\n";
  const auto script_dir = qh_test_paths::source_dir() / "components/dovuzeruro/tests/models";
  // props and arrays are passed as arguments, so the braces inside them reach Python untouched
  // instead of being read as fmt fields.
  const auto records = run_records(fmt::format("sys.path.insert(0, '{}')\nimport material_records as mr\nh = mr.h\n{}"
                                               "data, _ = mr.record({}, {})\nemit('material', data)\n",
                                               script_dir.string(), ids, props, arrays),
                                   1);
  MaterialFixture f;
  f.material_id =
      forge.add_record("content/m/TILED_Ground.mfm", assets_forge::Forge::kMaterial, records.at("material")[0]);
  f.model_id = forge.add_record("content/m/thing.model", assets_forge::Forge::kModel, Bytes(40, 0));
  f.assets_bytes = forge.build();
  auto parsed = AssetsBin::parse(f.assets_bytes);
  // ASSERT_TRUE can't be used in a function that returns a value. The failure is recorded here,
  // and the caller's own assertion on assets stops the test.
  EXPECT_TRUE(parsed);
  if (parsed) {
    f.assets = std::move(*parsed);
    f.index = f.assets->build_path_id_index();
  }
  return f;
}

// RGBA8 DDS files by Python's struct: an array of three 4 × 4 tiles (layer l, column x:
// (40 l + 20 + x, 30, 60 + l, 255)), a 16 × 8 blend map that is pure red, and a plain albedo with alpha 10.
std::map<std::string, Bytes> tiled_land_files() {
  // The emitted names double as file paths. The blend map needs 16 × 8 = 128 pixels and the plain
  // albedo 2 × 2 = 4, which are the repeat counts after the headers.
  const auto records = run_records(R"PY(
RGBA = dict(pf_flags=0x41, bits=32, masks=(0xFF, 0xFF00, 0xFF0000, 0xFF000000))
tiles = b''.join(bytes([40 * l + 20 + x, 30, 60 + l, 255]) for l in range(3) for y in range(4) for x in range(4))
emit('content/tex/array.dds', dds(4, 4, dx10=(28, 3, 0, 3)) + tiles)
emit('content/tex/blend.dds', dds(16, 8, **RGBA) + bytes([255, 0, 0, 0]) * 128)
emit('content/m/TILED_Ground_a.dds', dds(2, 2, **RGBA) + bytes([9, 8, 7, 10]) * 4)
)PY",
                                   1);
  std::map<std::string, Bytes> files;
  for (const auto& [name, blobs] : records) files[name] = blobs[0];
  return files;
}

// Each entry holds the property's name hash, its type number and its position in that type's
// array. The list is left open so that a test can append properties before closing it with "]".
const std::string kTiledProps = "[(h('AHArray'), 4, 0), (h('blendMap'), 4, 1), (h('g_tilesIndex'), 7, 0)";
// This dict is left open as well. A test that needs more values of type 7 appends a second key 7,
// and since Python keeps the last value of a repeated key, that list must hold the tile indices
// again.
const std::string kTiledArrays = "{4: [T['content/tex/array.dds'], T['content/tex/blend.dds']], 7: [(2.9, 0, 1, 1)]";

struct Baked {
  std::optional<Bytes> png;
  std::string stderr_text;
};

// The texture request and the record id vary while the material path stays fixed, so the same
// name-based albedo is there in every case. f.assets must hold a value, because it is dereferenced
// here.
Baked albedo(const MaterialFixture& f, const std::map<std::string, Bytes>& files, TextureRequest request,
             std::uint64_t id) {
  const GamePath root(std::make_shared<MemoryFs>(files));
  // Capturing starts just before the call under test and ends when the text is fetched.
  // Initializers in braces run in order, so the PNG is moved before the capture is read.
  testing::internal::CaptureStderr();
  auto png = material_albedo_png(root, "content/m/TILED_Ground.mfm", id, &*f.assets, &f.index, request);
  return {std::move(png), testing::internal::GetCapturedStderr()};
}

TEST(MaterialAlbedoPng, BakesTiledLandMaterials) {
  const auto files = tiled_land_files();
  struct Case {
    // props and arrays are Python source. The output takes its width and height from the blend
    // map, not from the 4 × 4 tiles, as long as the request doesn't limit it.
    std::string name, props, arrays;
    TextureRequest request;
    std::uint32_t width, height;
    std::array<std::uint8_t, 4> pixel;  // tile 1 is layer 2 (g_tilesIndex x = 2.9), at texel column 0
    std::uint32_t columns_per_texel;    // 0: every pixel samples column 0
  };
  const std::vector<Case> cases = {
      // Scale 16 over 16 columns: u = x, always texel column 0.
      {"plain", kTiledProps + "]", kTiledArrays + "}", TextureRequest::highest(), 16, 8, {100, 30, 62, 255}, 0},
      // g_tilesScale stored as a Vec4 counts as absent (16); sheen 0.5 and tint (0, 1, 0) turn 100, 30,
      // 62 into 50, 142.5, 31.
      {"sheen",
       kTiledProps + ", (h('g_tilesScale'), 7, 1), (h('sheen'), 2, 0), (h('addSheenTintColor'), 7, 2)]",
       kTiledArrays + ", 2: [0.5], 7: [(2.9, 0, 1, 1), (3, 3, 3, 3), (0, 1, 0, 1)]}",
       TextureRequest::highest(),
       16,
       8,
       {50, 142, 31, 255},
       0},
      // Scale 2: u = x / 8, texel column (x mod 8) / 2, red 100 + that column.
      {"scale 2",
       kTiledProps + ", (h('g_tilesScale'), 2, 0)]",
       kTiledArrays + ", 2: [2.0]}",
       TextureRequest::highest(),
       16,
       8,
       {100, 30, 62, 255},
       2},
      // The blend map at 16 × 8 shrinks to fit 4.
      {"fits the request",
       kTiledProps + "]",
       kTiledArrays + "}",
       TextureRequest::max_dimension(4),
       4,
       2,
       {100, 30, 62, 255},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the record differs between cases; the files are shared. The tile layer is 2.9 cut to 2,
    // so red at column 0 is 40 × 2 + 20 = 100 and blue is 60 + 2 = 62.
    const auto f = make_material(c.props, c.arrays, {"content/tex/array.dds", "content/tex/blend.dds"});
    ASSERT_TRUE(f.assets);
    const Baked baked = albedo(f, files, c.request, f.material_id);
    // The exact text matters: an added warning line would mean that the bake failed and the pixels
    // came from the file name.
    EXPECT_EQ(baked.stderr_text, "  Baking TILEDLAND texture for: content/m/TILED_Ground.mfm\n");
    ASSERT_TRUE(baked.png);
    const auto image = decode_png(*baked.png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
      auto expected = c.pixel;
      // The check keeps a 0 from being used as the divisor. With 2, pixel 13 gives 13 % 8 = 5 and
      // 5 / 2 = 2, so red must be 102.
      if (c.columns_per_texel != 0)
        expected[0] += static_cast<std::uint8_t>((i / 4 % c.width % 8) / c.columns_per_texel);
      // ASSERT rather than EXPECT, so a wrong bake reports its first bad pixel instead of all 128.
      ASSERT_EQ(std::vector<std::uint8_t>(image->rgba.begin() + i, image->rgba.begin() + i + 4),
                std::vector<std::uint8_t>(expected.begin(), expected.end()))
          << "pixel " << i / 4;
    }
  }
}

// The fallback is reached in three ways, told apart by stderr. A tiled-land record whose bake
// fails prints the start line and a warning, while a record that doesn't qualify goes to the file
// name silently.
TEST(MaterialAlbedoPng, FallsBackToTheNameWhenNoBakeIsPossible) {
  auto files = tiled_land_files();
  const auto tiled =
      make_material(kTiledProps + "]", kTiledArrays + "}", {"content/tex/array.dds", "content/tex/blend.dds"});
  // blendMap given as a Float: not a tiled-land material.
  const auto plain =
      make_material("[(h('AHArray'), 4, 0), (h('blendMap'), 2, 0), (h('g_tilesIndex'), 7, 0)]",
                    "{4: [T['content/tex/array.dds']], 2: [1.0], 7: [(0, 0, 0, 0)]}", {"content/tex/array.dds"});
  ASSERT_TRUE(tiled.assets && plain.assets);
  struct Case {
    std::string name;
    const MaterialFixture* fixture;
    // False removes the tile array's file while the record still refers to it, so the bake starts
    // and then fails.
    bool array_readable;
    bool use_model_id;
    std::string stderr_text;
  };
  const std::string baking = "  Baking TILEDLAND texture for: content/m/TILED_Ground.mfm\n";
  const std::string warning = "    Warning: TILEDLAND bake failed, falling back to filename lookup\n";
  const std::vector<Case> cases = {
      {"array unreadable", &tiled, false, false, baking + warning},
      {"not tiled land", &plain, true, false, ""},
      {"not a material record", &tiled, true, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy for each case keeps the erased array from being missing in the cases after it.
    auto case_files = files;
    if (!c.array_readable) case_files.erase("content/tex/array.dds");
    const Baked baked = albedo(*c.fixture, case_files, TextureRequest::highest(),
                               c.use_model_id ? c.fixture->model_id : c.fixture->material_id);
    EXPECT_EQ(baked.stderr_text, c.stderr_text);
    ASSERT_TRUE(baked.png);
    const auto image = decode_png(*baked.png);
    ASSERT_TRUE(image);
    // The albedo by name, made opaque.
    EXPECT_EQ(image->rgba, (std::vector<std::uint8_t>{9, 8, 7, 255, 9, 8, 7, 255, 9, 8, 7, 255, 9, 8, 7, 255}));
  }
  // Without a prototype database, or with id 0, only the name counts.
  const GamePath root(std::make_shared<MemoryFs>(files));
  EXPECT_TRUE(material_albedo_png(root, "content/m/TILED_Ground.mfm", 0, &*tiled.assets, &tiled.index,
                                  TextureRequest::highest()));
  EXPECT_TRUE(material_albedo_png(root, "content/m/TILED_Ground.mfm", tiled.material_id, nullptr, nullptr,
                                  TextureRequest::highest()));
  // Nothing can be baked here, and no file carries the name Missing, so the result is empty.
  EXPECT_FALSE(material_albedo_png(root, "content/m/Missing.mfm", 0, nullptr, nullptr, TextureRequest::highest()));
}

TEST(LoadMaterialPrototype, ReadsOnlyMaterialRecords) {
  const auto f =
      make_material(kTiledProps + "]", kTiledArrays + "}", {"content/tex/array.dds", "content/tex/blend.dds"});
  ASSERT_TRUE(f.assets);
  const auto properties = load_material_prototype(*f.assets, f.material_id);
  ASSERT_TRUE(properties);
  ASSERT_EQ(properties->size(), 3u);
  // Properties come back in the order of the record and under readable names, although the record
  // was given name hashes.
  EXPECT_EQ((*properties)[0].name, "AHArray");
  // An id that exists but belongs to a model is refused in the same way as an id that isn't in the
  // database.
  EXPECT_FALSE(load_material_prototype(*f.assets, f.model_id));
  EXPECT_FALSE(load_material_prototype(*f.assets, 0xABCDEF));
  // read_material_texture: an id the index does not hold gives nothing.
  const GamePath root(std::make_shared<MemoryFs>(tiled_land_files()));
  EXPECT_FALSE(read_material_texture(root, *f.assets, f.index, 0xABCDEF, TextureRequest::highest()));
  // Entry 1 is blendMap, whose value is a 64-bit path id. std::get throws if the property was
  // decoded as another type.
  const auto blend_id = std::get<std::uint64_t>(*(*properties)[1].value);
  // The texture comes back as the stored file's bytes, header included, without being decoded.
  EXPECT_EQ(read_material_texture(root, *f.assets, f.index, blend_id, TextureRequest::highest()),
            tiled_land_files().at("content/tex/blend.dds"));
}

}  // namespace
