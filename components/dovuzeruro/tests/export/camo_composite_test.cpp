#include "dovuzeruro/export/camo_composite.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace dovuzeruro::model_export {
namespace {

using Rgba = std::array<int, 4>;

RgbaImage make_image(std::uint32_t w, std::uint32_t h, const std::function<Rgba(std::uint32_t, std::uint32_t)>& at) {
  RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const Rgba p = at(x, y);
      for (int c = 0; c < 4; ++c) image.rgba[(std::size_t{y} * w + x) * 4 + c] = static_cast<std::uint8_t>(p[c]);
    }
  }
  return image;
}

RgbaImage uniform(std::uint32_t w, std::uint32_t h, Rgba p) {
  return make_image(w, h, [p](std::uint32_t, std::uint32_t) { return p; });
}

Rgba pixel(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (std::size_t{y} * image.width + x) * 4;
  return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]};
}

TEST(CamoSampler, InterpolatesAndWrapsAtEveryEdge) {
  // Two texels in a row: black and transparent, then (100, 200, 40, 255). Sizes are powers of two, so the
  // coordinates below are exact and the weights are 0, 0.5 or 1.
  const RgbaImage image = make_image(2, 1, [](std::uint32_t x, std::uint32_t) {
    return x == 0 ? Rgba{0, 0, 0, 0} : Rgba{100, 200, 40, 255};
  });
  struct Case {
    float u;
    std::array<float, 4> expected;
  };
  const Case cases[] = {
      {0.25F, {0, 0, 0, 0}},             // centre of texel 0
      {0.75F, {100, 200, 40, 255}},      // centre of texel 1
      {0.5F, {50, 100, 20, 127.5F}},     // halfway between them
      {0.0F, {50, 100, 20, 127.5F}},     // the left edge: halfway between texel 1 (wrapped) and texel 0
      {1.75F, {100, 200, 40, 255}},      // beyond 1 wraps
      {-0.25F, {100, 200, 40, 255}},     // below 0 wraps: frac(-0.25) = 0.75
      {1.0e30F, {50, 100, 20, 127.5F}},  // a whole number: frac gives 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.u);
    EXPECT_EQ(sample_bilinear(image, c.u, 0.3F), c.expected);
  }
  // Vertically as well: the average of a 2x2 image at its middle.
  const RgbaImage square = make_image(2, 2, [](std::uint32_t x, std::uint32_t y) {
    return Rgba{static_cast<int>(40 * (x + 2 * y)), 0, 0, 255};
  });
  EXPECT_EQ(sample_bilinear(square, 0.5F, 0.5F), (std::array<float, 4>{60, 0, 0, 255}));
  EXPECT_EQ(sample_bilinear(square, 0.25F, 0.0F), (std::array<float, 4>{40, 0, 0, 255}));  // rows 1 and 0
  // Nothing to sample: zero, never a read.
  EXPECT_EQ(sample_bilinear(RgbaImage{}, 0.5F, 0.5F), (std::array<float, 4>{}));
  EXPECT_EQ(sample_bilinear(RgbaImage{4, 4, std::vector<std::uint8_t>(8)}, 0.5F, 0.5F), (std::array<float, 4>{}));
}

TEST(CamoBrightnessGrid, OneCellPer32PixelsWithTheMeanLuminance) {
  EXPECT_EQ(brightness_grid(uniform(20, 10, {9, 9, 9, 255})).width, 1u);
  EXPECT_EQ(brightness_grid(uniform(20, 10, {9, 9, 9, 255})).height, 1u);
  // 100 x 64: 3 x 2 cells; column x belongs to cell x*3/100 (0-33, 34-66, 67-99), row y to y*2/64.
  const RgbaImage base = make_image(100, 64, [](std::uint32_t x, std::uint32_t y) {
    const int v = (x < 34 ? 10 : x < 67 ? 20 : 30) + (y < 32 ? 0 : 100);
    return Rgba{v, v, v, 255};
  });
  const BrightnessGrid grid = brightness_grid(base);
  ASSERT_EQ(grid.width, 3u);
  ASSERT_EQ(grid.height, 2u);
  const float expected[] = {10, 20, 30, 110, 120, 130};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(grid.values[i], expected[i], 1e-3) << "cell " << i;
  // A coloured pixel counts by its luminance: pure green 100 is 71.52.
  EXPECT_NEAR(brightness_grid(uniform(8, 8, {0, 100, 0, 255})).values[0], 71.52, 1e-3);
  // No pixels: one cell of 0.
  const BrightnessGrid empty = brightness_grid(RgbaImage{});
  EXPECT_EQ(empty.values, std::vector<float>{0.0F});
}

// A 64 x 64 base in a checkerboard of two greys, so every cell has the same mean (dark + bright) / 2, and a
// uniform pattern (1, 51, 255) repeated twice over the part. Sizes are powers of two, so the base sampled at
// an output pixel is that base pixel.
TEST(CamoBake, KeepsAlbedoDetailsBrighterThanTheirNeighbourhood) {
  struct Case {
    const char* name;
    int dark;
    int bright;
    Rgba bright_out;
  };
  const Case cases[] = {
      // 150 is 20 % above the mean 125: t = 0.5, s = 0.5, so half of each: 0.5 + 75, 25.5 + 75, 127.5 + 75.
      {"20 percent", 100, 150, {75, 100, 202, 255}},
      // 150 is 25 % above 120: t = 0.75 and the smooth step gives s = 0.5625 * 1.5 = 0.84375, so
      // c * 0.15625 + 126.5625: 126.72, 134.53, 166.41.
      {"25 percent", 90, 150, {126, 134, 166, 255}},
      // 105 is 5 % above 100: below the 10 % where the albedo starts to show; pure pattern.
      {"5 percent", 95, 105, {1, 51, 255, 255}},
      // 140 is 40 % above 100: beyond 30 %, pure albedo.
      {"40 percent", 60, 140, {140, 140, 140, 255}},
  };
  const RgbaImage camo = uniform(64, 64, {1, 51, 255, 255});
  const CamoUvTransform twice{2, 2, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RgbaImage base = make_image(64, 64, [&](std::uint32_t x, std::uint32_t y) {
      const int v = ((x + y) & 1) != 0 ? c.bright : c.dark;
      return Rgba{v, v, v, 255};
    });
    const RgbaImage out = bake_tiled_camo(camo, twice, base);
    ASSERT_EQ(out.width, 64u);
    ASSERT_EQ(out.height, 64u);
    EXPECT_EQ(pixel(out, 1, 0), c.bright_out);
    EXPECT_EQ(pixel(out, 40, 33), c.bright_out);
    // Darker than the mean: pattern.
    EXPECT_EQ(pixel(out, 0, 0), (Rgba{1, 51, 255, 255}));
  }
}

TEST(CamoBake, NeighbourhoodMeanBelowOneCountsAsOne) {
  const RgbaImage camo = uniform(32, 32, {90, 80, 70, 255});
  const CamoUvTransform thrice{3, 3, 0, 0};
  // All black: mean 0 is taken as 1, so nothing divides by zero and the pattern shows.
  EXPECT_EQ(bake_tiled_camo(camo, thrice, uniform(32, 32, {0, 0, 0, 255})), uniform(32, 32, {90, 80, 70, 255}));
  // Two grey pixels in black: the mean is about 0.003, taken as 1. Luminance 1 is then not above the mean
  // (pattern), luminance 2 is twice it (albedo). Against the true mean both would be albedo.
  RgbaImage base = uniform(32, 32, {0, 0, 0, 255});
  for (int c = 0; c < 3; ++c) {
    base.rgba[(5 * 32 + 7) * 4 + c] = 2;
    base.rgba[(9 * 32 + 20) * 4 + c] = 1;
  }
  const RgbaImage out = bake_tiled_camo(camo, thrice, base);
  EXPECT_EQ(pixel(out, 0, 0), (Rgba{90, 80, 70, 255}));
  EXPECT_EQ(pixel(out, 7, 5), (Rgba{2, 2, 2, 255}));
  EXPECT_EQ(pixel(out, 20, 9), (Rgba{90, 80, 70, 255}));
}

TEST(CamoBake, SamplesThePatternThroughTheTransform) {
  // A 4 x 4 pattern whose columns are 0, 10, 20, 30, shifted by a quarter: output column x shows pattern
  // column x + 1, wrapping from the right edge to the left one. The base is black, so no albedo shows.
  const RgbaImage camo = make_image(4, 4, [](std::uint32_t x, std::uint32_t) {
    return Rgba{static_cast<int>(10 * x), 0, 0, 255};
  });
  const RgbaImage out = bake_tiled_camo(camo, CamoUvTransform{1, 1, 0.25F, 0}, uniform(4, 4, {0, 0, 0, 255}));
  ASSERT_EQ(out.width, 4u);
  for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(pixel(out, x, 2)[0], 10 * ((x + 1) % 4)) << x;
  EXPECT_EQ(bake_tiled_camo(RgbaImage{}, CamoUvTransform{2, 2, 0, 0}, camo), RgbaImage{});
  // Without base pixels there is no albedo size to keep: the pattern's own.
  const RgbaImage bare = bake_tiled_camo(camo, CamoUvTransform{2, 2, 0, 0}, RgbaImage{});
  EXPECT_EQ(bare.width, 4u);
  EXPECT_EQ(bare.height, 4u);
}

TEST(CamoBake, KeepsTheAlbedosResolutionOverASmallTile) {
  // A 4 x 2 tile of two colours (columns 0-1 and 2-3) repeated twice across a 32 x 16 albedo, which has a
  // one-pixel white mark: the baked part is as large as the albedo, the tile repeats at full resolution and
  // the mark stays one pixel wide.
  const Rgba olive{70, 90, 40, 255};
  const Rgba sand{140, 130, 90, 255};
  const RgbaImage tile = make_image(4, 2, [&](std::uint32_t x, std::uint32_t) { return x < 2 ? olive : sand; });
  RgbaImage albedo = uniform(32, 16, {60, 60, 60, 255});
  for (int c = 0; c < 3; ++c) albedo.rgba[(5 * 32 + 13) * 4 + c] = 255;
  const RgbaImage out = bake_tiled_camo(tile, CamoUvTransform{2, 2, 0, 0}, albedo);
  ASSERT_EQ(out.width, 32u);
  ASSERT_EQ(out.height, 16u);
  EXPECT_EQ(pixel(out, 13, 5), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(pixel(out, 12, 5)[0], pixel(out, 12, 6)[0]) << "the mark's neighbours are pattern";
  // Twice across 32 pixels: each tile column spans 4 output pixels; away from a colour edge the colour is pure.
  for (const auto& [x, colour] : std::vector<std::pair<std::uint32_t, Rgba>>{
           {2, olive}, {5, olive}, {10, sand}, {13, sand}, {18, olive}, {29, sand}}) {
    EXPECT_EQ(pixel(out, x, 10), colour) << x;
  }
}

TEST(CamoBlend, LaysTheCamouflageOverTheBaseByItsAlpha) {
  const RgbaImage base = uniform(4, 4, {101, 50, 7, 255});
  const RgbaImage columns = make_image(4, 4, [](std::uint32_t x, std::uint32_t y) {
    return Rgba{static_cast<int>(10 * x), static_cast<int>(10 * y), 200, 255};
  });
  const CamoUvTransform identity;
  // Opaque, identity, equal sizes: the camouflage itself.
  EXPECT_EQ(blend_camo_over_base(columns, identity, base), columns);
  // Transparent: the base, alpha 255.
  EXPECT_EQ(blend_camo_over_base(uniform(4, 4, {9, 9, 9, 0}), identity, uniform(4, 4, {101, 50, 7, 40})),
            uniform(4, 4, {101, 50, 7, 255}));
  // Alpha 51 is 0.2: 101*0.8 + 200*0.2 = 120.8, 50*0.8 + 0 = 40, 7*0.8 + 255*0.2 = 56.6; truncated.
  const RgbaImage fifth = blend_camo_over_base(uniform(2, 2, {200, 0, 255, 51}), identity, base);
  EXPECT_EQ(pixel(fifth, 3, 3), (Rgba{120, 40, 56, 255}));
  // Offsets wrap both ways: a quarter to the right shows column x + 1, a quarter to the left column x - 1.
  const RgbaImage right = blend_camo_over_base(columns, CamoUvTransform{1, 1, 0.25F, 0}, base);
  const RgbaImage left = blend_camo_over_base(columns, CamoUvTransform{1, 1, -0.25F, 0}, base);
  for (std::uint32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(pixel(right, x, 1)[0], 10 * ((x + 1) % 4)) << x;
    EXPECT_EQ(pixel(left, x, 1)[0], 10 * ((x + 3) % 4)) << x;
  }
  // The result has the base's size.
  const RgbaImage wide = blend_camo_over_base(columns, identity, uniform(8, 2, {0, 0, 0, 255}));
  EXPECT_EQ(wide.width, 8u);
  EXPECT_EQ(wide.height, 2u);
  // A transform that is not a number (it comes from a file) gives black, not a crash.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(pixel(blend_camo_over_base(columns, CamoUvTransform{nan, 1, 0, 0}, base), 1, 1), (Rgba{0, 0, 0, 255}));
}

TEST(CamoComposite, DecidesBetweenBakingPassthroughAndOpaque) {
  const RgbaImage base = uniform(16, 16, {50, 50, 50, 255});
  const RgbaImage opaque = uniform(8, 4, {10, 20, 30, 250});
  RgbaImage holed = uniform(8, 4, {10, 20, 30, 252});
  holed.rgba[4 * 5 + 3] = 249;
  const CamoUvTransform twice{2, 2, 0, 0};
  const CamoUvTransform identity;
  struct Case {
    const char* name;
    const RgbaImage& image;
    CamoUvTransform transform;
    bool bake_tiled;
    bool with_base;
    bool baked;
    CamoUvTransform expected_transform;
    int alpha_of_pixel_5;  // -1: the image must come back unchanged
  };
  const Case cases[] = {
      {"opaque pattern is baked", opaque, twice, true, true, true, identity, 255},
      {"not baked without bake_tiled", opaque, twice, false, true, false, twice, 255},
      {"identity is never baked", opaque, identity, true, true, false, identity, 255},
      {"no base, nothing to bake into", opaque, twice, true, false, false, twice, 255},
      {"passthrough with a base stays as it is", holed, twice, true, true, false, twice, -1},
      {"passthrough without a base is dropped", holed, twice, true, false, false, twice, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CompositedCamo out = composite_camo_image(c.image, c.transform, c.bake_tiled, c.with_base ? &base : nullptr);
    EXPECT_EQ(out.baked, c.baked);
    EXPECT_EQ(out.uv_transform, c.expected_transform);
    // Baked at the base's size; anything else keeps the camouflage's.
    ASSERT_EQ(out.image.width, c.baked ? 16u : 8u);
    ASSERT_EQ(out.image.height, c.baked ? 16u : 4u);
    if (c.alpha_of_pixel_5 < 0) {
      EXPECT_EQ(out.image, c.image);
      continue;
    }
    for (std::size_t i = 3; i < out.image.rgba.size(); i += 4) ASSERT_EQ(out.image.rgba[i], 255) << "byte " << i;
    if (!c.baked) {
      EXPECT_EQ(pixel(out.image, 5, 0), (Rgba{10, 20, 30, 255}));
    }
  }
  EXPECT_FALSE(has_passthrough_texels(opaque));
  EXPECT_TRUE(has_passthrough_texels(holed));
}

// Rows are split over threads; every thread count must give the same bytes as one thread.
TEST(CamoKernels, ThreadsGiveIdenticalBytes) {
  std::mt19937 rng(3);
  const auto noise = [&rng](std::uint32_t w, std::uint32_t h, int min_alpha) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> alpha(min_alpha, 255);
    return make_image(w, h, [&](std::uint32_t, std::uint32_t) {
      return Rgba{byte(rng), byte(rng), byte(rng), alpha(rng)};
    });
  };
  const RgbaImage base = noise(257, 131, 255);
  const RgbaImage camo = noise(61, 67, 0);
  const CamoUvTransform transform{2.3F, 1.7F, 0.11F, -0.4F};
  const RgbaImage baked = bake_tiled_camo(camo, transform, base, 1);
  const RgbaImage blended = blend_camo_over_base(camo, transform, base, 1);
  for (const unsigned threads : {2u, 4u, 7u, 300u}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(bake_tiled_camo(camo, transform, base, threads), baked);
    EXPECT_EQ(blend_camo_over_base(camo, transform, base, threads), blended);
  }
}

}  // namespace
}  // namespace dovuzeruro::model_export
