// The compositing of one camouflage scheme against a ship's albedos, and the texture set of an export for
// each camouflage choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "camo_fixtures.hpp"
#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/export/camo_composite.hpp"
#include "dovuzeruro/export/camo_textures.hpp"
#include "dovuzeruro/export/ship.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "installation_assets.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

using namespace dovuzeruro::model_export;
using camo_fixtures::Bytes;
using camo_fixtures::Files;
using camo_fixtures::part;
using camo_fixtures::Pixel;
using camo_fixtures::scheme;
using camo_fixtures::ShipFixture;
using camo_fixtures::solid_dds;

// Texture-only camouflages are found by file name in this folder: XYZ_Hull_Autumn_a.dds below
// yields the scheme Autumn for the material XYZ_Hull.
const std::string kFolder = std::string(kCamoTextureFolder) + "/";
const std::string kShip = "content/ships/X/";

// A failure is recorded with EXPECT because ASSERT needs a void function. The empty result lets
// the calling test run on, so a later mismatch may only be a consequence of this one.
Bytes png_of(const RgbaImage& image) {
  auto png = encode_png(image);
  EXPECT_TRUE(png) << png.error().to_string();
  return png ? *png : Bytes{};
}

RgbaImage image_of(const Bytes& png) {
  auto image = decode_png(png);
  EXPECT_TRUE(image) << image.error();
  return image ? *image : RgbaImage{};
}

// Widening w before the multiplication keeps the pixel count out of 32-bit arithmetic.
RgbaImage solid(std::uint32_t w, std::uint32_t h, Pixel p) {
  RgbaImage image{w, h, {}};
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i) image.rgba.insert(image.rgba.end(), p.begin(), p.end());
  return image;
}

// Pixels are stored row by row, four bytes each: in a 4-wide image, (1, 2) starts at byte (2 * 4 +
// 1) * 4 = 36. Nothing checks the range, so x and y must lie inside the image.
Pixel pixel_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (std::size_t{y} * image.width + x) * 4;
  return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]};
}

std::vector<camo_fixtures::Pixel> pixels_of(const RgbaImage& image) {
  std::vector<Pixel> out;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) out.push_back(pixel_at(image, x, y));
  }
  return out;
}

Bytes dds_of(const RgbaImage& image) { return camo_fixtures::rgba_dds(image.width, image.height, pixels_of(image)); }

TEST(CompositeCamo, DecidesPerMaterialWhatStillNeedsBlending) {
  // Alpha 250 is the lowest value that still counts as opaque and 249 the highest that lets the
  // base through, so the two images sit on either side of the limit.
  const RgbaImage opaque = solid(2, 2, {10, 20, 30, 250});
  RgbaImage holed = opaque;
  // Byte 3 is the alpha of the first pixel; one such texel is enough to make the whole image a
  // passthrough one.
  holed.rgba[3] = 249;
  const CamoUvTransform twice{2, 2, 0, 0};
  const CamoTextureSet camo = {{"Tiled", png_of(opaque)},
                               {"Plain", png_of(opaque)},
                               {"Holed", png_of(holed)},
                               {"Bare", png_of(holed)},
                               {"Junk", Bytes{1, 2, 3}},
                               // a valid PNG beyond the decode limits
                               {"Wide", png_of(solid(kCamoPngLimits.max_width + 1, 1, {1, 2, 3, 255}))}};
  // Plain has no entry here and is therefore treated as having the identity transform.
  const CamoUvMap uv = {{"Tiled", twice}, {"Holed", twice}, {"Bare", twice}};
  const RgbaImage base = solid(4, 4, {100, 100, 100, 255});
  // Bare is left without a base, which separates it from Holed although both use the same image
  // and transform.
  const RgbaImageMap bases = {{"Tiled", base}, {"Plain", base}, {"Holed", base}};

  for (const bool bake_tiled : {true, false}) {
    // A new capture in each pass keeps the passes' messages apart. The exact comparison at the end
    // then also fails on a second captured message, not just on a missing one.
    const qh_test::LogCapture log({"dovuzeruro::model_export"});
    const auto out = composite_camo(camo, uv, bake_tiled, bases);
    EXPECT_FALSE(out.contains("Junk"));
    EXPECT_FALSE(out.contains("Wide"));
    // Six stems go in and the two that do not decode are left out without failing the others.
    ASSERT_EQ(out.size(), 4u);

    const auto& tiled = out.at("Tiled");
    EXPECT_EQ(tiled.baked, bake_tiled);
    // The repeats of a baked image are already in its pixels, so its transform must go back to the
    // identity; keeping the old one would repeat the pattern a second time when rendered.
    EXPECT_EQ(tiled.uv_transform, bake_tiled ? CamoUvTransform{} : twice);
    // baked at the albedo's size, left at its own for the renderer to repeat
    EXPECT_EQ(tiled.image, bake_tiled ? solid(4, 4, {10, 20, 30, 255}) : solid(2, 2, {10, 20, 30, 255}));

    // the identity transform is never baked
    EXPECT_FALSE(out.at("Plain").baked);
    // Without passthrough the alpha is normalised: 250 goes in and 255 comes out.
    EXPECT_EQ(out.at("Plain").image, solid(2, 2, {10, 20, 30, 255}));

    // Holed has a base but is not blended at this stage: the pixels keep their 249 and the
    // transform is kept with them, so a later blend still has all it needs.
    EXPECT_FALSE(out.at("Holed").baked);
    EXPECT_EQ(out.at("Holed").uv_transform, twice);
    EXPECT_EQ(out.at("Holed").image, holed);

    EXPECT_FALSE(out.at("Bare").baked);
    EXPECT_EQ(out.at("Bare").image, solid(2, 2, {10, 20, 30, 255}));
    EXPECT_EQ(log.messages(), std::vector<std::string>{
                                  "camo stem Bare has passthrough texels but no base albedo; passthrough dropped"});
  }
}

// A hull material with an albedo and a camouflage of each kind: "Stripes" (catalogue, tiled pattern with a
// transform) and "Autumn" (texture-only, with holes). Ids: 0 Autumn, 1 Stripes.
struct BakeCase {
  // Members are destroyed in reverse order, so the ship outlives the model made from it, and the
  // model outlives the parsed assets.
  ShipFixture ship;
  std::optional<ShipModel> model;
  std::optional<dovuzeruro::data::AssetsBin> assets;
};

const Pixel kGrey{100, 100, 100, 255};
const Pixel kGreen{10, 200, 30, 255};
const Pixel kRed{200, 0, 0, 255};

// The transparent half keeps its red colour bytes. They must survive in a variant, which is
// compared with this image as it is, and must not show once the scheme is blended over the albedo.
RgbaImage autumn() {
  RgbaImage image = solid(4, 4, kRed);
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 2; ++x) image.rgba[(y * 4 + x) * 4 + 3] = 0;  // the left half lets the hull show
  }
  return image;
}

// The four materials differ in their albedo: Hull and Deckhouse have one, Stern_Hull has one that
// does not decode and Bow_Hull has none. Each camouflage choice is thus tried with usable, broken
// and absent albedos at once.
std::unique_ptr<BakeCase> bake_case(CamoChoice camo) {
  auto c = std::make_unique<BakeCase>();
  auto hull = c->ship.visual(
      {kShip + "XYZ_Hull.mfm", kShip + "XYZ_Deckhouse.mfm", kShip + "XYZ_Bow_Hull.mfm", kShip + "XYZ_Stern_Hull.mfm"});
  CamoScheme stripes = scheme("Stripes", {{"hull", "content/camo/stripes.dds"}});
  stripes.use_color_scheme = true;  // not tiled: the deckhouse gets no texture
  // The transform is keyed by the part class, not by the material; the hull materials belong to
  // the class "tile", so all three of them get it.
  stripes.uv = {{"tile", CamoUvTransform{2, 2, 0, 0}}};
  const Files files = {
      {kShip + "XYZ_Hull_a.dds", solid_dds(4, 4, kGrey)},
      {kShip + "XYZ_Deckhouse_a.dds", solid_dds(2, 2, {7, 7, 7, 255})},
      {kShip + "XYZ_Stern_Hull_a.dds", camo_fixtures::broken_dds()},
      {"content/camo/stripes.dds", solid_dds(2, 2, kGreen)},
      {kFolder + "XYZ_Hull_Autumn_a.dds", dds_of(autumn())},
  };
  // Only Stripes is passed as a catalogue scheme. Autumn comes from its file in the camouflage
  // folder and is numbered first, which gives it id 0 and Stripes id 1.
  c->model = c->ship.model(files, {part("hull", hull)}, {}, {}, {}, {stripes}, std::move(camo));
  auto assets = c->ship.parse(*c->model);
  EXPECT_TRUE(assets);
  if (assets) c->assets = std::move(*assets);
  return c;
}

// Comparing decoded pixels keeps the expectations independent of how the PNG encoder packs them.
std::map<std::string, RgbaImage> images_of(const CamoTextureSet& set) {
  std::map<std::string, RgbaImage> out;
  for (const auto& [name, png] : set) out.emplace(name, image_of(png));
  return out;
}

TEST(BakeCamoTexture, ThreeCamouflageChoices) {
  // Only two of the four materials appear: a missing or broken albedo leaves its material out of
  // the set instead of failing the export.
  const std::map<std::string, RgbaImage> base = {{"XYZ_Hull", solid(4, 4, kGrey)},
                                                 {"XYZ_Deckhouse", solid(2, 2, {7, 7, 7, 255})}};
  // The capture spans all the cases below, since the warning about the broken albedo is looked for
  // once at the end.
  testing::internal::CaptureStderr();
  {
    auto c = bake_case(std::monostate{});
    const auto set = bake_camo_texture(*c->model, *c->assets);
    ASSERT_TRUE(set) << set.error().to_string();
    EXPECT_TRUE(set->variants.empty());
    EXPECT_TRUE(set->variant_uv_transforms.empty());
    EXPECT_TRUE(set->uv_transforms.empty());
    EXPECT_EQ(images_of(set->textures), base);
  }
  {
    // The ids are given in descending order to show that variants follow the order of the request,
    // not that of the ids.
    auto c = bake_case(std::vector<CamoSchemeId>{CamoSchemeId{1}, CamoSchemeId{0}});
    const auto set = bake_camo_texture(*c->model, *c->assets);
    ASSERT_TRUE(set) << set.error().to_string();
    EXPECT_EQ(images_of(set->textures), base);
    ASSERT_EQ(set->variants.size(), 2u);
    EXPECT_EQ(set->variants[0].name, "Stripes (shown)");
    // A variant is not baked, so the stripes stay at their own 2 x 2 size rather than the albedo's
    // 4 x 4. They need no albedo either, which is why the bow and the stern get them here.
    EXPECT_EQ(images_of(set->variants[0].textures),
              (std::map<std::string, RgbaImage>{{"XYZ_Hull", solid(2, 2, kGreen)},
                                                {"XYZ_Bow_Hull", solid(2, 2, kGreen)},
                                                {"XYZ_Stern_Hull", solid(2, 2, kGreen)}}));
    EXPECT_EQ(set->variants[1].name, "Autumn");
    EXPECT_EQ(images_of(set->variants[1].textures), (std::map<std::string, RgbaImage>{{"XYZ_Hull", autumn()}}));
    const CamoUvTransform twice{2, 2, 0, 0};
    // The first half of the key is the position in the request, so 0 means Stripes although its id
    // is 1. Autumn, at position 1, has no transform and no entry.
    EXPECT_EQ(set->variant_uv_transforms,
              (std::map<std::pair<std::size_t, std::string>, CamoUvTransform, std::less<>>{
                  {{0, "XYZ_Hull"}, twice}, {{0, "XYZ_Bow_Hull"}, twice}, {{0, "XYZ_Stern_Hull"}, twice}}));
    EXPECT_TRUE(set->uv_transforms.empty());
  }
  {
    // Stripes baked: at the albedo's size; the hulls without a usable albedo get no camouflage.
    auto c = bake_case(CamoSchemeId{1});
    const auto set = bake_camo_texture(*c->model, *c->assets);
    ASSERT_TRUE(set) << set.error().to_string();
    EXPECT_TRUE(set->variants.empty());
    EXPECT_TRUE(set->variant_uv_transforms.empty());
    // The albedo is one flat grey, so each pixel equals the mean of its neighbourhood, below the
    // 10 % excess at which albedo details start to show. The result is therefore pure green.
    EXPECT_EQ(images_of(set->textures),
              (std::map<std::string, RgbaImage>{{"XYZ_Hull", solid(4, 4, kGreen)},
                                                {"XYZ_Deckhouse", base.at("XYZ_Deckhouse")}}));
  }
  {
    // Autumn blended over the albedo, at the albedo's size.
    auto c = bake_case(CamoSchemeId{0});
    const auto set = bake_camo_texture(*c->model, *c->assets);
    ASSERT_TRUE(set) << set.error().to_string();
    RgbaImage expected = solid(4, 4, kRed);
    // Columns 0 and 1 have alpha 0 and keep the hull's grey; columns 2 and 3 have alpha 255 and
    // stay red.
    for (std::uint32_t y = 0; y < 4; ++y) {
      for (std::uint32_t x = 0; x < 2; ++x)
        std::copy(kGrey.begin(), kGrey.end(), expected.rgba.begin() + (y * 4 + x) * 4);
    }
    EXPECT_EQ(images_of(set->textures),
              (std::map<std::string, RgbaImage>{{"XYZ_Hull", expected}, {"XYZ_Deckhouse", base.at("XYZ_Deckhouse")}}));
  }
  // Ids 0 and 1 exist, so 2 is the first one past the end. The list starts with a valid id: one
  // unknown id fails the whole request instead of dropping just that variant.
  for (const CamoChoice& bad :
       {CamoChoice{CamoSchemeId{2}}, CamoChoice{std::vector{CamoSchemeId{0}, CamoSchemeId{5}}}}) {
    auto c = bake_case(bad);
    const auto set = bake_camo_texture(*c->model, *c->assets);
    ASSERT_FALSE(set);
    const auto* error = set.error().find<CamoDecodeError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(set.error().to_string(), error->to_string());
    EXPECT_TRUE(set.error().to_string().starts_with("no camo scheme with id CamoSchemeId(")) << set.error().to_string();
  }
  const std::string warnings = testing::internal::GetCapturedStderr();
  // Only the start of the warning is compared, as the decoder's reason follows the colon.
  EXPECT_NE(warnings.find("  Warning: failed to decode base texture for XYZ_Stern_Hull: "), std::string::npos)
      << warnings;
}

// Albedo of a grey hull with white markings, and a pattern of vertical stripes repeated twice across it.
RgbaImage marked_albedo() {
  // Brightness is averaged over cells of 32 x 32 pixels. A full mark of 8 x 16 pixels fills an
  // eighth of a cell and lifts its mean from about 62 to about 86, so white at 255 is far beyond
  // the 30 % excess that gives pure albedo, while the grey never rises above its mean.
  RgbaImage image = solid(128, 128, {60, 62, 66, 255});
  for (std::uint32_t y = 40; y < 56; ++y) {
    for (std::uint32_t x = 0; x < 128; ++x) {
      // The second mark is only four rows high, and the third lies across the cell border at x =
      // 96.
      const bool mark = (x >= 20 && x < 28) || (x >= 36 && x < 44 && y < 44) || (x >= 90 && x < 98);
      if (mark) std::fill_n(image.rgba.begin() + (y * 128 + x) * 4, 3, 255);
    }
  }
  return image;
}

RgbaImage stripes_pattern() {
  RgbaImage image = solid(128, 128, {0, 0, 0, 255});
  for (std::uint32_t y = 0; y < 128; ++y) {
    for (std::uint32_t x = 0; x < 128; ++x) {
      // Stripes are 8 pixels wide and the same in every row; repeated twice, each becomes 4 pixels
      // wide in the baked image.
      const Pixel p = (x / 8) % 2 == 0 ? Pixel{70, 90, 40, 255} : Pixel{140, 130, 90, 255};
      std::copy(p.begin(), p.end(), image.rgba.begin() + (y * 128 + x) * 4);
    }
  }
  return image;
}

TEST(BakeCamoTexture, KeepsTheAlbedosMarkingsAndWritesThePngs) {
  ShipFixture ship;
  auto hull = ship.visual({kShip + "XYZ_Hull.mfm"});
  CamoScheme stripes = scheme("Stripes", {{"hull", "content/camo/stripes.dds"}});
  stripes.tiled = true;
  stripes.use_color_scheme = true;
  stripes.uv = {{"tile", CamoUvTransform{2, 2, 0, 0}}};
  const RgbaImage albedo = marked_albedo();
  const RgbaImage pattern = stripes_pattern();
  const Files files = {{kShip + "XYZ_Hull_a.dds", dds_of(albedo)}, {"content/camo/stripes.dds", dds_of(pattern)}};
  const ShipModel model = ship.model(files, {part("hull", hull)}, {}, {}, {}, {stripes}, CamoSchemeId{0});
  const auto assets = ship.parse(model);
  ASSERT_TRUE(assets);

  const auto set = bake_camo_texture(model, *assets);
  ASSERT_TRUE(set) << set.error().to_string();
  const RgbaImage baked = image_of(set->textures.at("XYZ_Hull"));
  ASSERT_EQ(baked.width, 128u);
  ASSERT_EQ(baked.height, 128u);
  for (std::uint32_t y = 0; y < 128; ++y) {
    for (std::uint32_t x = 0; x < 128; ++x) {
      // the pattern at twice its frequency, the white markings on top
      const bool mark = pixel_at(albedo, x, y)[0] == 255;
      // Output column x samples halfway between pattern columns 2x and 2x + 1. Both lie in the
      // same stripe, as stripes start at multiples of 8: x = 3 reads 6 and 7, x = 4 reads 8 and 9.
      // The colour is therefore exact and needs no tolerance. The row needs no doubling because
      // all pattern rows are equal.
      const Pixel expected = mark ? pixel_at(albedo, x, y) : pixel_at(pattern, (2 * x) % 128, y);
      // ASSERT stops at the first wrong pixel; EXPECT could print up to 16384 failures.
      ASSERT_EQ(pixel_at(baked, x, y), expected) << x << "," << y;
    }
  }

  const CamoSource source = build_camo_source(model, *assets);
  const auto camo = decode_camo_textures(source, CamoSchemeId{0});
  ASSERT_TRUE(camo);
  const auto dir = qh_test_paths::binary_dir() / "test-output" / "camo_bake";
  std::filesystem::create_directories(dir);
  // The list below holds pointers into this set, so it needs a name and must live until the files
  // are written.
  const CamoTextureSet base = decode_base_textures(source);
  const std::vector<std::pair<std::string, const Bytes*>> out = {{"hull_albedo.png", &base.at("XYZ_Hull")},
                                                                 {"camo_texture.png", &camo->at("XYZ_Hull")},
                                                                 {"baked_camo.png", &set->textures.at("XYZ_Hull")}};
  for (const auto& [name, png] : out) {
    // Binary mode matters: on Windows, text mode would expand newline bytes and corrupt the PNG.
    std::ofstream file(dir / name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    ASSERT_TRUE(file.good()) << (dir / name);
  }
}

}  // namespace

namespace sample_camo {

using namespace dovuzeruro;

// The first hull material's albedo, its texture in each scheme and each scheme baked, for a look.
void write_hull_pngs(model_export::ShipModel model, const data::AssetsBin& assets,
                     const model_export::CamoSource& source, const std::vector<model_export::CamoSchemeInfo>& infos) {
  const auto out = qh_test_paths::binary_dir() / "test-output" / "camo_bake" / "sample";
  std::filesystem::create_directories(out);
  const auto hull = std::ranges::find_if(
      source.part_names, [](const std::string& name) { return model_export::classify_camo_part(name) == "tile"; });
  // A failed ASSERT leaves only this function; the calling test goes on with its next ship.
  ASSERT_NE(hull, source.part_names.end());
  const auto write = [&](const std::string& name, const model_export::CamoTextureSet& set) {
    const auto png = set.find(*hull);
    // A scheme need not texture this material; in that case no file is written.
    if (png == set.end()) return;
    std::ofstream file(out / name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png->second.data()), static_cast<std::streamsize>(png->second.size()));
    EXPECT_TRUE(file.good()) << (out / name);
  };
  write("hull_albedo.png", model_export::decode_base_textures(source));
  for (const auto& info : infos) {
    write("camo_" + info.camo_name + ".png", model_export::decode_camo_textures(source, info.id).value());
    // The model was taken by value, so changing its choice here does not reach the caller's.
    model.camo = info.id;
    write("baked_" + info.camo_name + ".png", model_export::bake_camo_texture(model, assets).value().textures);
  }
}

// Every camouflage of every ship of the sample installation: its schemes decode, its albedos decode, and the
// export's texture set builds with all schemes as variants and with each catalogue scheme baked, all without
// a warning.
TEST(SampleShipCamouflages, DecodeAndBakeWithoutWarnings) {
  const auto assets = export_test::sample_ship_assets();
  int ships = 0;
  for (const auto& [param, vehicle] : export_test::ships_of(*assets)) {
    ++ships;
    // Loading happens before the capture starts, so the check for warnings covers the camouflage
    // work only.
    auto model = model_export::load_ship_model(*assets, *vehicle, {});
    ASSERT_TRUE(model) << param->index << ": " << model.error().to_string();
    const auto parsed = data::AssetsBin::parse(model->assets_bin.span());
    ASSERT_TRUE(parsed);

    testing::internal::CaptureStderr();
    const auto source = model_export::load_camo_source(*model);
    ASSERT_TRUE(source) << param->index;
    const auto infos = model_export::camo_scheme_infos(*source);
    EXPECT_EQ(infos.size(), source->texture_only_camos.size() + model->camo_schemes.size());
    const auto base = model_export::decode_base_textures(*source);
    EXPECT_FALSE(base.empty()) << param->index;
    std::vector<model_export::CamoSchemeId> all;
    for (const auto& info : infos) {
      const auto decoded = model_export::decode_camo_textures(*source, info.id);
      ASSERT_TRUE(decoded);
      // A scheme that textures no material at all would otherwise pass unnoticed, since decoding
      // it is no error.
      EXPECT_FALSE(decoded->empty()) << param->index << " " << info.camo_name;
      all.push_back(info.id);
    }
    model->camo = all;
    const auto variants = model_export::bake_camo_texture(*model, *parsed);
    ASSERT_TRUE(variants) << param->index << ": " << variants.error().to_string();
    EXPECT_EQ(variants->variants.size(), infos.size());
    // With schemes as variants, the main textures must remain the plain albedos, down to the PNG
    // bytes.
    EXPECT_EQ(variants->textures, base);
    for (const auto& info : infos) {
      // Schemes of this group are checked as variants above but not baked one by one.
      if (info.group == 3) continue;
      model->camo = info.id;
      const auto baked = model_export::bake_camo_texture(*model, *parsed);
      ASSERT_TRUE(baked) << param->index << ": " << baked.error().to_string();
      EXPECT_TRUE(baked->variants.empty());
      // A bake that silently left every albedo alone would return exactly the base set.
      EXPECT_NE(baked->textures, base) << param->index << " " << info.camo_name;
      // Every material keeps its albedo's resolution, however small the camouflage's tile.
      for (const auto& [material, png] : baked->textures) {
        // The lookup also demands that each baked material has a decoded albedo, since at() throws
        // for one that does not.
        const model_export::RgbaImage before = image_of(base.at(material));
        const model_export::RgbaImage after = image_of(png);
        EXPECT_EQ(std::pair(after.width, after.height), std::pair(before.width, before.height))
            << param->index << " " << info.camo_name << " " << material;
      }
    }
    // Capturing per ship lets a failure name the ship whose textures caused the warning.
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(warnings, "") << param->index;
    // One ship's images are enough to look at. They are written after the capture has ended, so
    // their output is not part of the check.
    if (ships == 1) write_hull_pngs(*model, *parsed, *source, infos);
  }
  // Without the count, an installation in which no ships are found would pass, because every other
  // check is inside the loop. The number belongs to the sample installation and changes with it.
  EXPECT_EQ(ships, 36);
}

}  // namespace sample_camo
