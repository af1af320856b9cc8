/*
 * Follows camouflage textures from their file names to the PNG bytes that are exported. The tests
 * cover the search for texture-only schemes, the numbering of schemes, the colouring of masks, the
 * decoding of catalogue, texture-only and base textures, and the UV transforms of parts. Most of
 * them build a CamoSource over an in-memory folder, ask for a scheme by its position in the list,
 * and decode the resulting PNG again to compare pixels. Textures that cannot be decoded are
 * reported on stderr and left out, so several tests capture that stream around the call.
 */
#include "dovuzeruro/export/camo_textures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "camo_fixtures.hpp"
#include "dovuzeruro/export/camouflage.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

using namespace dovuzeruro::model_export;
using camo_fixtures::Bytes;
using camo_fixtures::Files;
using camo_fixtures::memory_root;
using camo_fixtures::Pixel;
using camo_fixtures::rgba_dds;
using camo_fixtures::solid_dds;

const std::string kFolder = std::string(kCamoTextureFolder) + "/";

// A failed decode is recorded without ending the test, and an empty image is returned; pixel
// comparisons therefore need a decoded image behind them.
RgbaImage png_image(const Bytes& png) {
  auto image = decode_png(png);
  EXPECT_TRUE(image) << image.error();
  return image ? *image : RgbaImage{};
}

// `i` counts pixels row by row from the top left, four bytes each, and must lie inside the image.
Pixel pixel_at(const RgbaImage& image, std::size_t i) {
  return {image.rgba[i * 4], image.rgba[i * 4 + 1], image.rgba[i * 4 + 2], image.rgba[i * 4 + 3]};
}

CamoScheme catalogue_scheme(std::string name, krev_core::StringMap<std::string> textures) {
  CamoScheme scheme;
  scheme.display_name = name + " (shown)";
  scheme.camo_name = std::move(name);
  scheme.textures = std::move(textures);
  return scheme;
}

// Gives each name a matching .mfm path in one folder, from which the base texture path is derived
// later.
std::vector<CamoMaterial> materials(std::initializer_list<const char*> names) {
  std::vector<CamoMaterial> out;
  for (const char* name : names) out.push_back({name, std::string("content/ships/X/") + name + ".mfm"});
  return out;
}

TEST(TextureOnlyCamos, ListsSchemeNamesOfTheFolder) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // in the camouflage folder
    std::vector<std::string> names;  // materials
    // Full paths already used by catalogue schemes; a file listed here does not count as
    // texture-only.
    TexturePathSet known;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"variants of one scheme",
       {"XYZ_Hull_Autumn_a.dds", "XYZ_Hull_Autumn.dds", "XYZ_Hull_Autumn_mgn.dds"},
       {"XYZ_Hull"},
       {},
       {"Autumn"}},
      {"the _mg suffix", {"XYZ_Hull_Moss_mg.dds"}, {"XYZ_Hull"}, {}, {"Moss"}},
      {"nothing remains after the suffix", {"XYZ_Hull__a.dds"}, {"XYZ_Hull"}, {}, {"_a"}},
      {"candidate stem", {"XYZ_Hull_Winter.dds"}, {"XYZ_Hull_dead"}, {}, {"Winter"}},
      {"empty rest, other stems and other files",
       {"XYZ_Hull_.dds", "XYZ_Hullx_Autumn.dds", "XYZ_Hull_Autumn.png", "ABC_Hull_Autumn.dds"},
       {"XYZ_Hull"},
       {},
       {}},
      {"used by a catalogue scheme",
       {"XYZ_Hull_Autumn.dds", "XYZ_Hull_Spring_a.dds"},
       {"XYZ_Hull"},
       {kFolder + "XYZ_Hull_Autumn.dds", kFolder + "XYZ_Hull_Spring_a.dds"},
       {}},
      {"known paths of other schemes",
       {"XYZ_Hull_Autumn.dds"},
       {"XYZ_Hull"},
       {kFolder + "XYZ_Hull_Winter.dds"},
       {"Autumn"}},
      {"byte order, each once", {"A_b.dds", "B_B.dds", "A_a.dds", "B_b.dds"}, {"A", "B"}, {}, {"B", "a", "b"}},
  };
  for (const auto& c : cases) {
    Files files;
    for (const auto& f : c.files) files[kFolder + f] = {1};
    EXPECT_EQ(list_texture_only_camos(memory_root(files), c.names, c.known), c.expected) << c.what;
  }
  // A root without the camouflage folder gives an empty list, not a failure.
  EXPECT_TRUE(
      list_texture_only_camos(memory_root({{"content/other.dds", {1}}}), std::vector<std::string>{"A"}, {}).empty());
}

TEST(TextureOnlyCamos, CandidatesTrySuffixAThenPlainForEachStem) {
  // The full material name is tried before the shorter stem, and within each stem the _a file
  // comes first. Each pair keeps the stem next to the path so that a hit can report which one
  // matched.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"XYZ_Hull_dead", kFolder + "XYZ_Hull_dead_Autumn_a.dds"},
      {"XYZ_Hull_dead", kFolder + "XYZ_Hull_dead_Autumn.dds"},
      {"XYZ_Hull", kFolder + "XYZ_Hull_Autumn_a.dds"},
      {"XYZ_Hull", kFolder + "XYZ_Hull_Autumn.dds"},
  };
  EXPECT_EQ(camo_texture_candidates("XYZ_Hull_dead", "Autumn"), expected);

  // The two files differ in colour, so the returned bytes tell which candidate won. No file exists
  // for the _dead stem, which forces the search on to the third candidate.
  const auto root = memory_root({{kFolder + "XYZ_Hull_Autumn.dds", solid_dds(1, 1, {1, 2, 3, 4})},
                                 {kFolder + "XYZ_Hull_Autumn_a.dds", solid_dds(1, 1, {5, 6, 7, 8})}});
  const auto found = find_camo_texture(root, "XYZ_Hull_dead", "Autumn", TextureRequest::highest());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first, "XYZ_Hull");
  // The bytes are the file as stored, not yet decoded.
  EXPECT_EQ(found->second, solid_dds(1, 1, {5, 6, 7, 8}));
  EXPECT_EQ(find_camo_texture_path(root, "XYZ_Hull_dead", "Autumn"), kFolder + "XYZ_Hull_Autumn_a.dds");
  EXPECT_FALSE(find_camo_texture(root, "XYZ_Hull", "Winter", TextureRequest::highest()));
  EXPECT_FALSE(find_camo_texture_path(root, "XYZ_Deck", "Autumn"));
}

TEST(CamoSchemes, TextureOnlySchemesComeFirstAndUnknownIdsFail) {
  std::vector<CamoScheme> schemes;
  for (std::uint8_t group = 0; group < 3; ++group) {
    schemes.push_back(catalogue_scheme("C" + std::to_string(group), {}));
    schemes.back().group = group;
    // Set for the middle scheme alone, so a value taken from the wrong scheme would show.
    schemes.back().use_color_scheme = group == 1;
  }
  const auto source = CamoSource::create(memory_root({}), materials({"XYZ_Hull", "XYZ_Deckhouse"}),
                                         {"Autumn", "Winter"}, schemes, TextureRequest::max_dimension(512));
  EXPECT_EQ(source.part_names, (std::vector<std::string>{"XYZ_Hull", "XYZ_Deckhouse"}));
  EXPECT_EQ(source.request, TextureRequest::max_dimension(512));

  const auto infos = camo_scheme_infos(source);
  struct Row {
    std::string display, camo;
    bool use_color_scheme;
    std::uint8_t group;
  };
  // Texture-only schemes use their name for both display and camouflage name and are given group
  // 3, after the catalogue groups 0 to 2.
  const std::vector<Row> expected = {{"Autumn", "Autumn", false, 3},
                                     {"Winter", "Winter", false, 3},
                                     {"C0 (shown)", "C0", false, 0},
                                     {"C1 (shown)", "C1", true, 1},
                                     {"C2 (shown)", "C2", false, 2}};
  ASSERT_EQ(infos.size(), expected.size());
  for (std::size_t i = 0; i < infos.size(); ++i) {
    // An id is simply the position in the combined list: 0 and 1 are texture-only, 2 to 4 come
    // from the catalogue.
    EXPECT_EQ(infos[i].id, CamoSchemeId{i});
    EXPECT_EQ(infos[i].display_name, expected[i].display) << i;
    EXPECT_EQ(infos[i].camo_name, expected[i].camo) << i;
    EXPECT_EQ(infos[i].use_color_scheme, expected[i].use_color_scheme) << i;
    EXPECT_EQ(infos[i].group, expected[i].group) << i;
  }

  // With five schemes the valid ids end at 4, so 5 is the first unknown one.
  const auto decoded = decode_camo_textures(source, CamoSchemeId{5});
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().to_string(), "no camo scheme with id CamoSchemeId(5)");
  EXPECT_EQ(decoded.error().debug_string(), "UnknownId(CamoSchemeId(5))");
  const auto paths = source.scheme_texture_paths(CamoSchemeId{5}, {"XYZ_Hull"});
  ASSERT_FALSE(paths);
  EXPECT_EQ(paths.error(), CamoDecodeError::unknown_id(CamoSchemeId{5}));
  // The last scheme has no textures; decoding it succeeds with nothing to paint, which is
  // different from an unknown id.
  EXPECT_TRUE(decode_camo_textures(source, CamoSchemeId{4}));
  EXPECT_EQ(CamoDecodeError::unknown_name("Moss").to_string(), "no camo scheme named Moss");
  EXPECT_EQ(CamoDecodeError::unknown_name("Moss").debug_string(), "UnknownName { name: \"Moss\" }");
}

TEST(CamoMask, LinearComponentsBecomeSrgbBytes) {
  // In 32-bit steps 1.055 - 0.055 falls just below 1, so full intensity gives 254. A part that is not a
  // number (the catalogue accepts "nan") counts as 0; infinities are clamped like any other value.
  const float inf = std::numeric_limits<float>::infinity();
  // The result is truncated, not rounded: 0.5 gives about 187.5 and becomes 187, and 0.002 * 12.92
  // * 255 is about 6.59 and becomes 6. The value 0.0031308 sits at the boundary between the linear
  // and the power part of the sRGB curve.
  const std::vector<std::pair<float, int>> cases = {{0.5F, 187},
                                                    {0.0F, 0},
                                                    {1.0F, 254},
                                                    {-1.0F, 0},
                                                    {2.0F, 254},
                                                    {0.002F, 6},
                                                    {0.0031308F, 10},
                                                    {0.2F, 123},
                                                    {inf, 254},
                                                    {-inf, 0},
                                                    {std::numeric_limits<float>::quiet_NaN(), 0},
                                                    {-std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& [linear, srgb] : cases) EXPECT_EQ(linear_to_srgb_byte(linear), srgb) << linear;
}

Bytes fixture(const std::string& name) {
  std::ifstream file(qh_test_paths::source_dir() / "components/dovuzeruro/tests/export/fixtures" / name,
                     std::ios::binary);
  // A missing file is recorded as a failure, but the function goes on and returns no bytes.
  EXPECT_TRUE(file) << name;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// std::isnan is overloaded and cannot be passed to an algorithm directly; this gives the
// algorithms a single function.
bool is_nan(float v) { return std::isnan(v); }

// Works on a copy, so the caller still has the colours with their NaN parts for the comparison.
std::array<CamoColor, 4> zero_nan(std::array<CamoColor, 4> colors) {
  for (auto& colour : colors) std::ranges::replace_if(colour, is_nan, 0.0F);
  return colors;
}

// Colours with a part that is not a number, from a catalogue file and as raw floats: the mask paints as if
// that part were 0.
TEST(CamoMask, APartThatIsNotANumberPaintsAsZero) {
  const Bytes mask = fixture("nan_colour_mask.dds");
  const auto catalogue = CamoCatalogue::parse(fixture("nan_colour_scheme.xml"));
  ASSERT_TRUE(catalogue);
  const auto scheme = catalogue->color_scheme("S");
  ASSERT_TRUE(scheme);
  // Guards the test's purpose: if the parser turned the part into 0, the comparison below would
  // hold trivially.
  ASSERT_TRUE(std::isnan(scheme->colors[1][1]));

  // The same input as 16 little-endian floats followed by the mask.
  const Bytes raw = fixture("nan_colours_then_mask.bin");
  // Four colours of four 4-byte floats take 64 bytes. The check protects both the copy and the
  // iterator offset below, and requires at least one byte of mask.
  ASSERT_GT(raw.size(), 64u);
  std::array<CamoColor, 4> raw_colors{};
  std::memcpy(raw_colors.data(), raw.data(), 64);
  const Bytes raw_mask(raw.begin() + 64, raw.end());
  // Makes sure that the raw input really contains a NaN, as for the catalogue file.
  ASSERT_TRUE(std::ranges::any_of(raw_colors, [](const CamoColor& c) { return std::ranges::any_of(c, is_nan); }));

  for (const auto& [colors, dds] : {std::pair{scheme->colors, mask}, std::pair{raw_colors, raw_mask}}) {
    for (const bool transparent_rest : {true, false}) {
      const auto painted = colorize_camo_mask(dds, colors, transparent_rest, TextureRequest::highest());
      ASSERT_TRUE(painted) << painted.error().to_string();
      const auto zeroed = colorize_camo_mask(dds, zero_nan(colors), transparent_rest, TextureRequest::highest());
      ASSERT_TRUE(zeroed);
      // Compares decoded pixels, so the result does not depend on how the PNG was compressed.
      EXPECT_EQ(png_image(*painted), png_image(*zeroed));
    }
  }
}

TEST(CamoMask, PaintsDominantChannelsAndTheRest) {
  // red, green, blue, (200, 200, 10), grey, dark
  const std::vector<Pixel> mask = {{255, 0, 0, 9},    {0, 200, 0, 9},     {0, 0, 90, 9},
                                   {200, 200, 10, 9}, {128, 128, 128, 9}, {10, 10, 10, 9}};
  // Colour 0 paints the rest, and colours 1 to 3 belong to the red, green and blue mask channels.
  // Their alpha values of 0 and 0.3 differ from the expected output on purpose: the colour's alpha
  // is not used, nor is the mask's alpha of 9.
  const std::array<CamoColor, 4> colors = {CamoColor{0.5F, 0.5F, 0.5F, 0.0F}, CamoColor{1.0F, 0.0F, 0.0F, 0.3F},
                                           CamoColor{0.0F, 1.0F, 0.0F, 0.3F}, CamoColor{0.0F, 0.0F, 1.0F, 0.3F}};
  for (const bool transparent_rest : {true, false}) {
    auto png = colorize_camo_mask(rgba_dds(3, 2, mask), colors, transparent_rest, TextureRequest::highest());
    ASSERT_TRUE(png) << png.error().to_string();
    const RgbaImage image = png_image(*png);
    ASSERT_EQ(image.width, 3u);
    // The flag changes just the alpha of the rest; its colour stays 187, the sRGB byte of 0.5.
    const std::uint8_t rest = transparent_rest ? 0 : 255;
    // Strength does not matter once a channel dominates: blue at 90 is painted as fully as red at
    // 255. Two equal channels, grey and dark pixels have no dominant channel and all take colour
    // 0.
    const std::vector<Pixel> expected = {{254, 0, 0, 255},      {0, 254, 0, 255},      {0, 0, 254, 255},
                                         {187, 187, 187, rest}, {187, 187, 187, rest}, {187, 187, 187, rest}};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(pixel_at(image, i), expected[i]) << i;
  }
  const auto broken = colorize_camo_mask(camo_fixtures::broken_dds(), colors, false, TextureRequest::highest());
  ASSERT_FALSE(broken);
  // The decoder's own error must remain reachable inside the reported one.
  EXPECT_NE(broken.error().find<TextureError>(), nullptr);
}

TEST(CamoMask, CoverageCountsDominantAndDarkPixels) {
  // Starts with 20 black pixels, which count as covered because they are dark.
  std::vector<Pixel> pixels(20, Pixel{0, 0, 0, 255});
  pixels[0] = {200, 200, 10, 255};  // neither dominant nor dark
  // Red leads by 9 here, and that is enough to count as dominant although the other channels are
  // above the dark limit.
  pixels[1] = {40, 31, 31, 255};    // red
  pixels[2] = {30, 30, 30, 255};    // dark
  // One step above the previous pixel, so the two pin the limit for dark between 30 and 31.
  pixels[3] = {31, 31, 31, 255};    // not dark
  const auto coverage = camo_mask_coverage(rgba_dds(5, 4, pixels));
  ASSERT_TRUE(coverage);
  // Pixels 0 and 3 are the ones not counted: 16 black, one red and one dark pixel make 18 of 20.
  EXPECT_FLOAT_EQ(*coverage, 18.0F / 20.0F);
  EXPECT_FALSE(camo_mask_coverage(camo_fixtures::broken_dds()));
  // Data too short for a DDS header gives no coverage, just like a format that the decoder
  // refuses.
  EXPECT_FALSE(camo_mask_coverage(Bytes{1, 2, 3}));
}

// A hull texture with `pure` of 20 pixels pure red or green and the rest grey with alpha 100.
Bytes mask_with(int pure) {
  std::vector<Pixel> pixels;
  for (int i = 0; i < 20; ++i) pixels.push_back(i < pure ? Pixel{0, 255, 0, 100} : Pixel{128, 128, 128, 100});
  return rgba_dds(5, 4, pixels);
}

TEST(CatalogueCamo, RecoloursMasksOnlyWithColoursAndNinetyPercentCoverage) {
  struct Case {
    const char* what;
    int pure;
    bool colours;
    bool tiled;
    Pixel first, last;
  };
  // Grey as it looks when the mask is not recoloured: the colour is kept, while alpha 100 becomes
  // 255.
  const Pixel grey_opaque{128, 128, 128, 255};
  // Green 254 means that the mask was painted from the scheme, 255 that the texture was passed
  // through. The last case has full coverage, so the lack of colours alone keeps it from being
  // painted. Between the first two cases just the alpha of the rest differs: transparent for an
  // untiled scheme, opaque for a tiled one.
  const std::vector<Case> cases = {
      {"95 %, not tiled", 19, true, false, {0, 254, 0, 255}, {187, 187, 187, 0}},
      {"95 %, tiled", 19, true, true, {0, 254, 0, 255}, {187, 187, 187, 255}},
      {"85 %", 17, true, false, {0, 255, 0, 255}, grey_opaque},
      {"no colours", 20, false, false, {0, 255, 0, 255}, {0, 255, 0, 255}},
  };
  for (const auto& c : cases) {
    CamoScheme scheme = catalogue_scheme("Mask", {{"hull", "content/camo/mask.dds"}});
    scheme.tiled = c.tiled;
    if (c.colours) {
      scheme.colors = std::array<CamoColor, 4>{CamoColor{0.5F, 0.5F, 0.5F, 1}, CamoColor{1, 0, 0, 1},
                                               CamoColor{0, 1, 0, 1}, CamoColor{0, 0, 1, 1}};
    }
    // The path has no scheme name in it; catalogue schemes refer to their textures directly,
    // without the candidate search used for texture-only ones.
    const auto source = CamoSource::create(memory_root({{"content/camo/mask.dds", mask_with(c.pure)}}),
                                           materials({"XYZ_Hull"}), {}, {scheme}, TextureRequest::highest());
    const auto decoded = decode_camo_textures(source, CamoSchemeId{0});
    ASSERT_TRUE(decoded) << c.what;
    ASSERT_TRUE(decoded->contains("XYZ_Hull")) << c.what;
    const RgbaImage image = png_image(decoded->at("XYZ_Hull"));
    // Pixel 0 is pure in each case, while pixel 19 is grey unless all 20 are pure.
    EXPECT_EQ(pixel_at(image, 0), c.first) << c.what;
    EXPECT_EQ(pixel_at(image, 19), c.last) << c.what;
  }
}

TEST(CatalogueCamo, DecodesEachTexturePathOnceAndSkipsWhatItCannotUse) {
  const camo_fixtures::Files files = {
      {"content/camo/shared.dds", solid_dds(2, 2, {10, 20, 30, 40})},
      {"content/camo/broken.dds", camo_fixtures::broken_dds()},
  };
  // Kept as a shared pointer so that the counts can still be read after the source has taken its
  // own reference.
  auto fs = std::make_shared<camo_fixtures::CountingFs>(files);
  // shared.dds is named by three entries, which makes a repeated read visible in the counter. The
  // deckhouse and bulge entries name a texture that is broken and one that does not exist.
  CamoScheme scheme = catalogue_scheme("Shared", {{"hull", "content/camo/shared.dds"},
                                                  {"deckhouse", "content/camo/broken.dds"},
                                                  {"bulge", "content/camo/missing.dds"},
                                                  {"glass", "content/camo/shared.dds"},
                                                  {"tile", "content/camo/shared.dds"}});
  scheme.tiled = true;
  // Two hulls share the hull texture; the net and glass parts never get one, even from "tile".
  const auto source = CamoSource::create(
      dovuzeruro::data::GamePath(fs),
      materials({"A_Hull", "B_Hull", "XYZ_Deckhouse", "XYZ_Bulge", "XYZ_Glass", "XYZ_Hull_alpha", "XGM001_Gun"}), {},
      {scheme}, TextureRequest::highest());

  testing::internal::CaptureStderr();
  const auto decoded = decode_camo_textures(source, CamoSchemeId{0});
  // Read before the assertions, so that the capture ends even if the test stops at one of them.
  const std::string warnings = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(decoded);
  // The key has a leading slash although the scheme's path has none, because that is how the path
  // reaches the file system.
  EXPECT_EQ(fs->opened["/content/camo/shared.dds"], 1);
  std::vector<std::string> names;
  for (const auto& [name, png] : *decoded) names.push_back(name);
  std::ranges::sort(names);
  // the gun part finds nothing under "gun" and takes the tiled scheme's "tile" texture
  EXPECT_EQ(names, (std::vector<std::string>{"A_Hull", "B_Hull", "XGM001_Gun"}));
  EXPECT_EQ(decoded->at("A_Hull"), decoded->at("B_Hull"));
  // The source alpha is 40; catalogue textures that are not painted as masks come out with alpha
  // 255.
  EXPECT_EQ(pixel_at(png_image(decoded->at("A_Hull")), 3), (Pixel{10, 20, 30, 255}));  // made opaque
  EXPECT_TRUE(warnings.starts_with("  Warning: failed to decode camo texture content/camo/broken.dds: ")) << warnings;
  // One line in all: the broken texture is reported once, and the missing one is skipped silently.
  EXPECT_EQ(std::ranges::count(warnings, '\n'), 1) << warnings;

  // The paths come back sorted and without repeats, whatever the order of the parts; the glass
  // part adds nothing.
  EXPECT_EQ(source.scheme_texture_paths(CamoSchemeId{0}, {"A_Hull", "B_Hull", "XYZ_Deckhouse", "XYZ_Glass"}),
            (std::vector<std::string>{"content/camo/broken.dds", "content/camo/shared.dds"}));
  // For a catalogue scheme the path is reported as written, without checking that the file exists.
  EXPECT_EQ(source.scheme_texture_paths(CamoSchemeId{0}, {"XYZ_Bulge"}),
            (std::vector<std::string>{"content/camo/missing.dds"}));
}

TEST(TextureOnlyCamo, KeepsAlphaAndWarnsAboutBrokenTextures) {
  const auto root = memory_root({
      {kFolder + "XYZ_Hull_Autumn_a.dds", solid_dds(2, 1, {90, 80, 70, 60})},
      {kFolder + "XYZ_Deck_Autumn.dds", camo_fixtures::broken_dds()},
  });
  // XYZ_Hull_dead has to reach its texture through the shorter stem, XYZ_Deck finds a broken file,
  // and XYZ_Bow finds none.
  const auto source = CamoSource::create(root, materials({"XYZ_Hull_dead", "XYZ_Deck", "XYZ_Bow"}), {"Autumn"}, {},
                                         TextureRequest::highest());
  testing::internal::CaptureStderr();
  const auto decoded = decode_camo_textures(source, CamoSchemeId{0});
  const std::string warnings = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->size(), 1u);
  // The result is stored under the full material name, not under the stem that matched.
  const RgbaImage image = png_image(decoded->at("XYZ_Hull_dead"));
  EXPECT_EQ(image.width, 2u);
  // Alpha 60 survives, unlike in catalogue schemes, where unpainted textures are made opaque.
  EXPECT_EQ(pixel_at(image, 1), (Pixel{90, 80, 70, 60}));
  // The warning names the material and the scheme here, not the file path.
  EXPECT_TRUE(warnings.starts_with("  Warning: failed to decode camo texture XYZ_Deck_Autumn: ")) << warnings;

  EXPECT_EQ(source.scheme_texture_paths(CamoSchemeId{0}, {"XYZ_Hull_dead", "XYZ_Deck", "XYZ_Bow"}),
            (std::vector<std::string>{kFolder + "XYZ_Deck_Autumn.dds", kFolder + "XYZ_Hull_Autumn_a.dds"}));
  // A part without a matching file contributes no path at all, since texture-only paths are found
  // by looking for existing files.
  EXPECT_EQ(source.scheme_texture_paths(CamoSchemeId{0}, {"XYZ_Bow"}), std::vector<std::string>{});
}

TEST(BaseTextures, DecodeEachMaterialsAlbedoWithAlpha) {
  const auto root = memory_root({
      {"content/ships/X/XYZ_Hull_a.dds", solid_dds(1, 2, {1, 2, 3, 4})},
      {"content/ships/X/XYZ_Deck_a.dds", camo_fixtures::broken_dds()},
  });
  const auto source =
      CamoSource::create(root, materials({"XYZ_Hull", "XYZ_Deck", "XYZ_Bow"}), {}, {}, TextureRequest::highest());
  testing::internal::CaptureStderr();
  const auto textures = decode_base_textures(source);
  const std::string warnings = testing::internal::GetCapturedStderr();
  // The broken deck texture and the bow, which has no file, are both left out without affecting
  // the hull.
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_EQ(png_image(textures.at("XYZ_Hull")), (RgbaImage{1, 2, {1, 2, 3, 4, 1, 2, 3, 4}}));
  EXPECT_TRUE(warnings.starts_with("  Warning: failed to decode base texture for XYZ_Deck: ")) << warnings;
}

// The textures decode and encode on several threads: each result stays with its material, and the warnings
// come in the materials' order.
TEST(BaseTextures, ManyTexturesKeepTheirMaterialsAndWarningOrder) {
  camo_fixtures::Files files;
  std::vector<std::string> names;
  for (int i = 0; i < 24; ++i) {
    names.push_back("P" + std::to_string(i) + "_Hull");
    const std::string path = "content/ships/X/" + names.back() + "_a.dds";
    // Makes the textures 3, 8, 13, 18 and 23 undecodable, spread through the list so that their
    // warnings could arrive out of order.
    if (i % 5 == 3) {
      files[path] = camo_fixtures::broken_dds();
    } else {
      const auto v = static_cast<std::uint8_t>(i * 10);
      // Width and first two channels depend on `i`, so a result stored under the wrong material is
      // noticed. The highest value used is 220 for i = 22, so neither the product nor the + 1
      // overflows a byte.
      files[path] = solid_dds(static_cast<std::uint32_t>(8 + i), 3, {v, static_cast<std::uint8_t>(v + 1), 7, 200});
    }
  }
  std::vector<CamoMaterial> items;
  for (const auto& name : names) items.push_back({name, "content/ships/X/" + name + ".mfm"});
  const auto source = CamoSource::create(memory_root(files), items, {}, {}, TextureRequest::highest());
  testing::internal::CaptureStderr();
  const auto textures = decode_base_textures(source);
  const std::string warnings = testing::internal::GetCapturedStderr();
  std::string expected_order;
  for (int i = 0; i < 24; ++i) {
    if (i % 5 == 3) {
      EXPECT_FALSE(textures.contains(names[static_cast<std::size_t>(i)])) << i;
      expected_order += names[static_cast<std::size_t>(i)] + " ";
      continue;
    }
    ASSERT_TRUE(textures.contains(names[static_cast<std::size_t>(i)])) << i;
    const RgbaImage image = png_image(textures.at(names[static_cast<std::size_t>(i)]));
    EXPECT_EQ(image.width, static_cast<std::uint32_t>(8 + i)) << i;
    // The narrowest image is 8 pixels wide, so pixel 5 exists in the first row of each.
    EXPECT_EQ(pixel_at(image, 5),
              (Pixel{static_cast<std::uint8_t>(i * 10), static_cast<std::uint8_t>(i * 10 + 1), 7, 200}))
        << i;
  }
  std::string warned_order;
  // Takes the text between "for " and the next colon out of each warning, so "for P3_Hull: " gives
  // P3_Hull. This depends on the wording of the warning, and on "for " appearing nowhere else in
  // the output.
  for (std::size_t at = warnings.find("for "); at != std::string::npos; at = warnings.find("for ", at + 1)) {
    warned_order += warnings.substr(at + 4, warnings.find(':', at) - at - 4) + " ";
  }
  EXPECT_EQ(warned_order, expected_order) << warnings;
}

TEST(CamoUv, TiledSchemesFallBackToTheTileTransform) {
  // Scale 2 by 2 without an offset; the next one has scale 1 and an offset of 0.5, so the two
  // cannot be confused.
  const CamoUvTransform twice{2, 2, 0, 0};
  const CamoUvTransform shifted{1, 1, 0.5F, 0};
  struct Case {
    const char* what;
    bool tiled;
    krev_core::StringMap<CamoUvTransform> uv;
    CamoUvMap expected;
  };
  const std::vector<Case> cases = {
      {"tiled, only tile",
       true,
       {{"tile", twice}},
       {{"XYZ_Hull", twice}, {"XYZ_Deckhouse", twice}, {"XGM1_Gun", twice}}},
      {"not tiled, only tile", false, {{"tile", twice}}, {{"XYZ_Hull", twice}}},
      {"own kind first, identity left out",
       true,
       {{"tile", twice}, {"deckhouse", shifted}, {"gun", CamoUvTransform{}}},
       {{"XYZ_Hull", twice}, {"XYZ_Deckhouse", shifted}}},
      {"tiled without transforms", true, {}, {}},
  };
  for (const auto& c : cases) {
    CamoScheme scheme = catalogue_scheme("Uv", {});
    scheme.tiled = c.tiled;
    scheme.uv = c.uv;
    const auto source = CamoSource::create(memory_root({}), materials({"XYZ_Hull", "XYZ_Deckhouse", "XGM1_Gun"}), {},
                                           {scheme}, TextureRequest::highest());
    EXPECT_EQ(camo_part_uv_transforms(source, scheme), c.expected) << c.what;
    // The scheme list must carry the same map; index 0 is this scheme because the source has no
    // texture-only ones.
    EXPECT_EQ(camo_scheme_infos(source).at(0).part_uv, c.expected) << c.what;
  }
}

}  // namespace
