/*
 * Draws shapes, icons and outlines into small pixmaps and reads the pixels back. Some tests
 * compare them with values worked out by hand; others let cairo draw the same shape over an
 * identical ground and compare the two results, byte for byte or within a tolerance. Pixmap memory
 * holds premultiplied B, G, R, A, while rgba() returns the same bytes in R, G, B, A order, still
 * premultiplied. Source images are R, G, B, A with straight alpha. Several tests draw the same
 * thing repeatedly, because results kept from an earlier drawing must not change what a later one
 * shows.
 */
#include "krev_minimap_renderer/canvas/shapes.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numbers>

namespace {

using namespace krev_minimap_renderer;
using Px = std::array<std::uint8_t, 4>;

// The colour is given with straight alpha; premultiplying is left to the code that draws the
// image.
RgbaImage solid_image(std::uint32_t w, std::uint32_t h, Px rgba) {
  RgbaImage image{w, h, {}};
  for (std::uint32_t i = 0; i < w * h; ++i) image.data.insert(image.data.end(), rgba.begin(), rgba.end());
  return image;
}

// Looks at all four channels, so a colour byte left behind under zero alpha also counts as a mark.
bool blank(const Pixmap& p) {
  for (std::uint32_t y = 0; y < p.height(); ++y)
    for (std::uint32_t x = 0; x < p.width(); ++x)
      if (p.rgba(x, y) != Px{0, 0, 0, 0}) return false;
  return true;
}

TEST(Shapes, FillRectPaintsItsPixelsAndClips) {
  Pixmap p(10, 10);
  // Covers columns 2 to 5 and rows 3 to 7; the far edges, 6 and 8, are exclusive.
  fill_rect(p, 2, 3, 4, 5, rgb_word(255, 0, 0), 1.0f);
  EXPECT_EQ(p.rgba(2, 3), (Px{255, 0, 0, 255}));
  EXPECT_EQ(p.rgba(5, 7), (Px{255, 0, 0, 255}));
  EXPECT_EQ(p.rgba(6, 7), (Px{0, 0, 0, 0}));
  EXPECT_EQ(p.rgba(5, 8), (Px{0, 0, 0, 0}));

  Pixmap half(4, 4);
  // 0.5 * 255 = 127.5 is cut to 127, not rounded up. White premultiplied by that alpha has 127 in
  // the colour channels too.
  fill_rect(half, 0, 0, 4, 4, rgb_word(255, 255, 255), 0.5f);  // 127 of 255
  EXPECT_EQ(half.rgba(1, 1), (Px{127, 127, 127, 127}));

  Pixmap edge(4, 4);
  fill_rect(edge, 2, 2, 100, 100, rgb_word(0, 0, 255), 1.0f);
  EXPECT_EQ(edge.rgba(3, 3), (Px{0, 0, 255, 255}));

  Pixmap untouched(4, 4);
  // A width of zero, a negative height and a NaN position each have to draw nothing. The NaN needs
  // a case of its own because it fails every ordered comparison, so it can slip through a range
  // check.
  fill_rect(untouched, 0, 0, 0, 4, 0xFFFFFF, 1.0f);
  fill_rect(untouched, 0, 0, 4, -1, 0xFFFFFF, 1.0f);
  fill_rect(untouched, std::numeric_limits<float>::quiet_NaN(), 0, 4, 4, 0xFFFFFF, 1.0f);
  EXPECT_TRUE(blank(untouched));
}

// Rectangles come out byte for byte as cairo fills them, whichever way they are drawn: over a patterned,
// partly transparent ground, on whole pixels or not, opaque or not, inside, across and beyond the edges.
TEST(Shapes, FillRectMatchesCairo) {
  struct Case {
    float x, y, width, height, alpha;
  };
  // Among these, {16, 0} begins just past the right edge, and the rectangle from -1e30 spans the
  // whole width with coordinates far beyond any integer pixel index. An alpha of 0.999 becomes
  // 254, so it must be blended and not treated as opaque.
  const Case cases[] = {
      {2, 3, 4, 5, 1.0f},   {-3, -2, 6, 5, 1.0f},        {9, 8, 100, 100, 1.0f}, {0, 0, 16, 12, 1.0f},
      {16, 0, 4, 4, 1.0f},  {2.5f, 3, 4, 5, 1.0f},       {2, 3, 4.25f, 5, 1.0f}, {2, 3, 4, 5, 0.5f},
      {2, 3, 4, 5, 0.999f}, {-1e30f, 2, 2e30f, 3, 1.0f}, {3, 3, 1, 1, 1.0f},     {1.5f, 1.5f, 0.5f, 0.5f, 1.0f},
  };
  const std::uint32_t colour = rgb_word(200, 120, 40);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height << " a " << c.alpha);
    Pixmap ours(16, 12), theirs(16, 12);
    for (Pixmap* p : {&ours, &theirs}) {
      for (std::uint32_t y = 0; y < 12; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
          // Premultiplied: every colour byte at most the alpha.
          const auto a = static_cast<std::uint8_t>((x + y) % 3 == 0 ? 0 : 128 + 9 * x);
          std::uint8_t* px = p->data() + y * p->stride() + x * 4;
          // The colours are derived from the finished alpha byte, so they cannot exceed it. This
          // holds even at x = 15, where 128 + 9 * 15 = 263 wraps to 7.
          px[0] = static_cast<std::uint8_t>(a * x / 16);
          px[1] = static_cast<std::uint8_t>(a * y / 12);
          px[2] = static_cast<std::uint8_t>(a / 2);
          px[3] = a;
        }
      }
    }
    fill_rect(ours, c.x, c.y, c.width, c.height, colour, c.alpha);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(theirs.data(), CAIRO_FORMAT_ARGB32, 16, 12,
                                                                   static_cast<int>(theirs.stride()));
    cairo_t* cr = cairo_create(surface);
    cairo_rectangle(cr, c.x, c.y, c.width, c.height);
    // Alpha is cut to a byte first, as fill_rect does it. Handing 0.5 straight to cairo instead of
    // 127 / 255 could change the bytes and fail the comparison.
    cairo_set_source_rgba(cr, 200 / 255.0, 120 / 255.0, 40 / 255.0,
                          static_cast<std::uint8_t>(c.alpha * 255.0f) / 255.0);
    cairo_fill(cr);
    cairo_destroy(cr);
    // Cairo may hold back drawing until the surface is flushed, so the flush has to come before
    // the pixels are read.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    for (std::uint32_t y = 0; y < 12; ++y)
      for (std::uint32_t x = 0; x < 16; ++x) EXPECT_EQ(ours.rgba(x, y), theirs.rgba(x, y)) << x << "," << y;
  }
}

// A premultiplied ground of flat runs (as panels lie on) and of noise, the same for every seed.
void ground(Pixmap& p, std::uint32_t seed) {
  // The generator depends on the seed alone and wraps modulo 2^32, which is well defined for
  // unsigned numbers. Two pixmaps of one size filled with the same seed are therefore identical,
  // as the comparisons require.
  std::uint32_t state = seed;
  const auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (std::uint32_t y = 0; y < p.height(); ++y) {
    for (std::uint32_t x = 0; x < p.width(); ++x) {
      std::uint8_t* px = p.data() + y * p.stride() + x * 4;
      // Drawn before the flat cells are skipped, so the noise at a pixel depends on its position
      // and the seed, not on which cells are flat.
      const std::uint32_t r = next();
      // Cells are 7 wide and 5 high, and two out of three are flat. Runs of equal opaque pixels
      // thus meet noisy ones within a row, at places not aligned to powers of two.
      if ((x / 7 + y / 5) % 3 != 0) {
        const std::uint8_t flat[4] = {35, 25, 20, 255};
        std::copy(flat, flat + 4, px);
        continue;
      }
      const auto a = static_cast<std::uint8_t>(r >> 24);
      // Premultiplies and rounds down: a byte of 200 under alpha 128 becomes 100. No colour byte
      // can end up above its alpha, which cairo's ARGB32 format demands.
      for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>(((r >> (8 * c)) & 255u) * a / 255u);
      px[3] = a;
    }
  }
}

// The size is taken from the first pixmap, so both must be equally large. The assertion ends only
// this function at the first difference; the calling test goes on with its next case.
void expect_same_pixels(const Pixmap& ours, const Pixmap& theirs) {
  for (std::uint32_t y = 0; y < ours.height(); ++y)
    for (std::uint32_t x = 0; x < ours.width(); ++x) ASSERT_EQ(ours.rgba(x, y), theirs.rgba(x, y)) << x << "," << y;
}

// cairo drawing into a pixmap, for comparison.
template <class Draw>
void with_cairo(Pixmap& p, Draw&& draw) {
  // The surface borrows the memory of the pixmap and copies nothing, so cairo's marks land in the
  // pixmap directly. The pixmap has to outlive the surface, which is destroyed before this
  // function returns.
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(p.data(), CAIRO_FORMAT_ARGB32, static_cast<int>(p.width()),
                                          static_cast<int>(p.height()), static_cast<int>(p.stride()));
  cairo_t* cr = cairo_create(surface);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
}

// Red is in the lowest byte of the colour word and blue in the third. The alpha is cut to a byte
// in the same way as in the drawing functions, so 0.5 gives 127 / 255.
void cairo_colour(cairo_t* cr, std::uint32_t colour, float alpha) {
  cairo_set_source_rgba(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0,
                        static_cast<std::uint8_t>(alpha * 255.0f) / 255.0);
}

// Translucent panels on whole pixels, over flat and noisy ground, in every colour and strength the panels use
// and more: the same bytes as cairo's fill.
TEST(Shapes, TranslucentPanelsMatchCairo) {
  // 178.5 / 255 lies between two alpha levels and is cut to 178; rounding it to 179 would show as
  // a difference.
  const float alphas[] = {0.03f, 0.32f, 0.5f, 0.78f, 0.8f, 0.86f, 0.95f, 0.96f, 178.5f / 255.0f, 1.0f / 255.0f};
  const std::uint32_t colours[] = {rgb_word(30, 34, 42), rgb_word(255, 255, 255), 0, rgb_word(200, 120, 40),
                                   rgb_word(1, 254, 128)};
  std::uint32_t seed = 1;
  for (const float alpha : alphas) {
    for (const std::uint32_t colour : colours) {
      SCOPED_TRACE(testing::Message() << "alpha " << alpha << " colour " << colour);
      Pixmap ours(67, 41), theirs(67, 41);
      ground(ours, seed);
      // The seed advances only after the second ground is made. Advancing it between the two calls
      // would give the pixmaps different grounds.
      ground(theirs, seed++);
      // x runs from -2 to 2 and y from 0 to 2, always whole numbers, so some panels are cut off at
      // the left edge and others lie fully inside.
      const float x = static_cast<float>(seed % 5) - 2, y = static_cast<float>(seed % 3);
      fill_rect(ours, x, y, 60, 37, colour, alpha);
      with_cairo(theirs, [&](cairo_t* cr) {
        cairo_rectangle(cr, x, y, 60, 37);
        cairo_colour(cr, colour, alpha);
        cairo_fill(cr);
      });
      expect_same_pixels(ours, theirs);
    }
  }
}

// Rings drawn again and again at one place (kept and reused after the first) give the bytes cairo gives each
// time, filled or stroked, at any sub-pixel centre, radius and width, near the edges too.
TEST(Shapes, CirclesDrawnAgainMatchCairo) {
  struct Case {
    float x, y, radius, width, alpha;
  };
  // The ring at (12, 60) with radius 20 crosses the left edge, and the one at (100, 95) with
  // radius 30 crosses the right and bottom edges. The last case has alpha 0 and must leave the
  // ground as it is.
  const Case cases[] = {
      {60.0f, 50.0f, 40.0f, 2.0f, 0.25f},   {60.37f, 49.81f, 33.3f, 1.5f, 0.6f}, {30.5f, 30.5f, 7.0f, 1.0f, 1.0f},
      {64.2f, 52.9f, 24.75f, 3.25f, 0.12f}, {12.0f, 60.0f, 20.0f, 2.0f, 0.5f},   {100.0f, 95.0f, 30.0f, 2.0f, 0.8f},
      {58.1f, 47.6f, 45.0f, 2.0f, 0.0f},
  };
  const std::uint32_t colour = rgb_word(254, 77, 42);
  std::uint32_t seed = 100;
  for (const auto& c : cases) {
    for (const bool stroked : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " r " << c.radius << " w " << c.width << " a " << c.alpha
                                      << (stroked ? " stroked" : " filled"));
      // The first round draws the ring fresh and the later ones may reuse it. Each round has a new
      // ground, so a kept ring must be blended again; copying the earlier blended pixels would
      // fail.
      for (int round = 0; round < 3; ++round) {
        Pixmap ours(128, 104), theirs(128, 104);
        ground(ours, seed);
        ground(theirs, seed++);
        if (stroked) {
          stroke_circle(ours, c.x, c.y, c.radius, colour, c.alpha, c.width);
        } else {
          fill_circle(ours, c.x, c.y, c.radius, colour, c.alpha);
        }
        with_cairo(theirs, [&](cairo_t* cr) {
          cairo_new_path(cr);
          cairo_arc(cr, c.x, c.y, c.radius, 0, 2 * std::numbers::pi);
          // Closing the path joins the end of the arc to its start; an open path would be stroked
          // with two butt ends there.
          cairo_close_path(cr);
          cairo_colour(cr, colour, c.alpha);
          if (stroked) {
            cairo_set_line_width(cr, c.width);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
            // Cairo's default miter limit is 10, so this has to be set for the strokes to be made
            // under the same terms.
            cairo_set_miter_limit(cr, 4);
            cairo_stroke(cr);
          } else {
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr);
          }
        });
        expect_same_pixels(ours, theirs);
      }
    }
  }
}

TEST(Shapes, RoundedRectCornersAreAtMostThree) {
  // The radius is half the shorter side, capped at 3: a side of 4 gives 2, while a side of 20
  // would give 10 and is held to 3.
  EXPECT_FLOAT_EQ(rounded_rect_corner_radius(4, 20), 2.0f);
  EXPECT_FLOAT_EQ(rounded_rect_corner_radius(100, 20), 3.0f);
  EXPECT_FLOAT_EQ(rounded_rect_corner_radius(100, 4), 2.0f);
  Pixmap p(20, 10);
  fill_rounded_rect(p, 0, 0, 20, 10);
  EXPECT_EQ(p.rgba(10, 5), (Px{0, 0, 0, 140}));
  EXPECT_LT(p.rgba(0, 0)[3], 40);  // the corner is cut off
  EXPECT_EQ(p.rgba(0, 5)[3], 140);
}

TEST(Shapes, CirclesAndLinesPaintWhereTheyRun) {
  Pixmap p(40, 40);
  fill_circle(p, 20, 20, 10, rgb_word(0, 255, 0), 1.0f);
  EXPECT_EQ(p.rgba(20, 20), (Px{0, 255, 0, 255}));
  EXPECT_EQ(p.rgba(2, 2), (Px{0, 0, 0, 0}));

  Pixmap ring(40, 40);
  // A width of 4 on radius 10 covers the distances from 8 to 12, so the centre stays empty and the
  // pixel at (30, 20) is fully covered.
  stroke_circle(ring, 20, 20, 10, 0xFFFFFF, 1.0f, 4);
  EXPECT_EQ(ring.rgba(20, 20)[3], 0);
  EXPECT_EQ(ring.rgba(30, 20)[3], 255);

  Pixmap dashed(60, 60);
  draw_dashed_circle(dashed, 30, 30, 20, 0xFFFFFF, 1.0f);
  EXPECT_GT(dashed.rgba(50, 30)[3], 0);  // the first dash starts at angle 0
  EXPECT_FALSE(blank(dashed));

  Pixmap line(20, 20);
  draw_line(line, 2, 10, 18, 10, rgb_word(255, 0, 0), 1.0f, 4);
  EXPECT_EQ(line.rgba(10, 10), (Px{255, 0, 0, 255}));
  EXPECT_GT(line.rgba(1, 10)[3], 0);  // round cap past the end point

  Pixmap none(10, 10);
  fill_circle(none, 5, 5, 0, 0xFFFFFF, 1.0f);
  fill_circle(none, 5, 5, -3, 0xFFFFFF, 1.0f);
  EXPECT_TRUE(blank(none));
}

// Trail dots are drawn by a rasteriser of their own; it must paint what cairo paints for the same disc,
// over transparent and over opaque ground, at any sub-pixel position and at the pixmap's edges. Cairo
// flattens a one-pixel circle into a polygon 4% smaller than the disc, so edges differ by a few levels.
TEST(Shapes, SmallDiscsMatchCairoDiscs) {
  struct Case {
    float x, y, radius, alpha;
    Px ground;
  };
  const Case cases[] = {
      {10.0f, 10.0f, 1.0f, 1.0f, {0, 0, 0, 0}},     {10.5f, 10.5f, 1.0f, 1.0f, {0, 0, 0, 0}},
      {10.3f, 9.8f, 1.7f, 1.0f, {30, 60, 90, 255}}, {7.25f, 12.6f, 3.2f, 0.6f, {0, 0, 0, 0}},
      {0.2f, 19.6f, 2.5f, 1.0f, {50, 50, 50, 255}}, {12.0f, 12.0f, 6.0f, 1.0f, {0, 0, 0, 0}},
      {-1.5f, 5.0f, 2.0f, 1.0f, {0, 0, 0, 0}},
  };
  const std::uint32_t colour = rgb_word(200, 120, 40);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " r " << c.radius << " a " << c.alpha);
    Pixmap ours(20, 20), theirs(20, 20);
    ours.fill(c.ground[0], c.ground[1], c.ground[2], c.ground[3]);
    theirs.fill(c.ground[0], c.ground[1], c.ground[2], c.ground[3]);
    // The reference is fill_circle, which the ring test above holds to cairo's bytes.
    fill_circles(ours, {{c.x, c.y, colour}}, c.radius, c.alpha);
    fill_circle(theirs, c.x, c.y, c.radius, colour, c.alpha);
    int total_ours = 0, total_theirs = 0;
    for (std::uint32_t y = 0; y < 20; ++y)
      for (std::uint32_t x = 0; x < 20; ++x) {
        const Px a = ours.rgba(x, y), b = theirs.rgba(x, y);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], 12) << "pixel " << x << "," << y << " channel " << i;
        total_ours += a[3];
        total_theirs += b[3];
      }
    // Bounds the sum of the alphas as well, since a disc slightly too large or too small could
    // pass at each pixel. For radius 6 the sum is about 113 * 255 = 28800, which allows a
    // difference of roughly 1440.
    EXPECT_NEAR(total_ours, total_theirs, 4 + total_theirs / 20);
  }
  Pixmap far(8, 8);
  // Neither 1e30 nor NaN can be turned into a pixel index, so these discs must be dropped and
  // leave no mark.
  fill_circles(far, {{1e30f, -1e30f, colour}, {std::numeric_limits<float>::quiet_NaN(), 2, colour}}, 2, 1);
  EXPECT_TRUE(blank(far));
}

TEST(Shapes, PolylineFillsOrStrokes) {
  Pixmap one(10, 10);
  // A single point makes no line. Polyline colours carry their own alpha in the top byte, with red
  // in the lowest, so this is opaque red.
  draw_polyline(one, {{5, 5}}, false, false, 0xFF0000FF, 3);
  EXPECT_TRUE(blank(one));

  Pixmap thin(10, 10);
  // A width of 0 still gives a hairline. At 0.1 wide it covers at most a tenth of a pixel row,
  // about 25 of 255, which is why the limit is 30.
  draw_polyline(thin, {{0, 5}, {10, 5}}, false, false, 0xFFFFFFFF, 0);  // 0.1 wide
  EXPECT_FALSE(blank(thin));
  EXPECT_LT(thin.rgba(5, 5)[3], 30);

  Pixmap filled(20, 20);
  draw_polyline(filled, {{0, 0}, {20, 0}, {20, 20}, {0, 20}}, true, true, 0x800000FF, 1);  // red, alpha 128
  EXPECT_EQ(filled.rgba(10, 10), (Px{128, 0, 0, 128}));
}

TEST(Shapes, RotatedIconFollowsTheHeadingAndTint) {
  // A white bar 9 wide and 1 high.
  const RgbaImage bar = solid_image(9, 1, {255, 255, 255, 255});
  Pixmap upright(21, 21);
  // A heading of a quarter turn leaves the icon as it is stored; heading 0 turns the bar onto the
  // vertical.
  draw_rotated_icon(upright, bar, 10.5f, 10.5f, std::numbers::pi_v<float> / 2, std::nullopt, 1.0f, 1.0f);
  EXPECT_EQ(upright.rgba(14, 10), (Px{255, 255, 255, 255}));
  EXPECT_EQ(upright.rgba(10, 14)[3], 0);

  Pixmap turned(21, 21);
  draw_rotated_icon(turned, bar, 10.5f, 10.5f, 0.0f, rgb_word(0, 200, 100), 1.0f, 1.0f);
  EXPECT_EQ(turned.rgba(10, 14), (Px{0, 200, 100, 255}));
  EXPECT_EQ(turned.rgba(14, 10)[3], 0);

  // Tint by luminance: grey gives a darker tint, black stays black, nearly transparent never shows.
  RgbaImage shades{3, 1, {128, 128, 128, 255, 0, 0, 0, 255, 255, 255, 255, 2}};
  Pixmap cell(9, 9);
  draw_turned_icon(cell, bar, 0, 0, 9, rgb_word(0, 0, 255), false);  // the bar stands upright in the cell
  EXPECT_EQ(cell.rgba(4, 8), (Px{0, 0, 255, 255}));
  EXPECT_EQ(cell.rgba(8, 4)[3], 0);
  Pixmap flat(3, 1);
  // The unturned icon is centred on a pixmap of its own size, so pixels map one to one. Grey 128
  // scales the tint (200, 100, 0) by 128 / 255 to (100, 50, 0), and the last pixel, with alpha 2,
  // is dropped.
  draw_rotated_icon(flat, shades, 1.5f, 0.5f, std::numbers::pi_v<float> / 2, rgb_word(200, 100, 0), 1.0f, 1.0f);
  EXPECT_EQ(flat.rgba(0, 0), (Px{100, 50, 0, 255}));  // L = 128/255
  EXPECT_EQ(flat.rgba(2, 0), (Px{0, 0, 0, 0}));
}

TEST(Shapes, OutlineSurroundsSolidPixelsOnly) {
  RgbaImage icon = solid_image(18, 18, {0, 0, 0, 0});
  // The picture grows by the outline's radius on both sides, 18 + 2 * 2 = 22, even when the icon
  // has no solid pixel to surround.
  EXPECT_EQ(outline_icon(icon, 2, 0xFFFFFF, 230).width, 22u);
  const auto empty = outline_icon(icon, 2, 0xFFFFFF, 230);
  EXPECT_TRUE(std::all_of(empty.data.begin(), empty.data.end(), [](auto b) { return b == 0; }));

  const RgbaImage dot = solid_image(1, 1, {9, 9, 9, 255});
  const auto ring = outline_icon(dot, 2, rgb_word(255, 215, 0), 230);
  ASSERT_EQ(ring.width, 5u);
  // The single icon pixel sits at (2, 2) of the 5 by 5 result, so the distances below are measured
  // from there.
  auto alpha_at = [&](int x, int y) { return ring.data[(y * 5 + x) * 4 + 3]; };
  EXPECT_EQ(alpha_at(2, 2), 0);    // the icon's own pixel is not copied
  EXPECT_EQ(alpha_at(0, 2), 230);  // distance 2
  EXPECT_EQ(alpha_at(1, 1), 230);  // distance sqrt 2
  EXPECT_EQ(alpha_at(0, 0), 0);    // distance sqrt 8
  EXPECT_EQ(ring.data[(2 * 5) * 4], 255);
}

TEST(Shapes, ImagesArePremultipliedAndShortDataIsRefused) {
  const RgbaImage half = solid_image(2, 2, {200, 100, 50, 128});
  auto pm = premultiply_image(half);
  ASSERT_TRUE(pm);
  // 200 * 128 / 255 = 100.4, 50.2 and 25.1 are cut to whole numbers. The last pixel of the mixed
  // image shows the cut more clearly: 7 * 254 / 255 = 6.97 becomes 6.
  EXPECT_EQ(pm->rgba(0, 0), (Px{100, 50, 25, 128}));
  // Opaque, empty and in-between pixels side by side; an empty pixel's colour is dropped.
  const RgbaImage mixed{4, 1, {10, 20, 30, 255, 90, 80, 70, 0, 255, 255, 255, 1, 7, 200, 13, 254}};
  auto pm_mixed = premultiply_image(mixed);
  ASSERT_TRUE(pm_mixed);
  EXPECT_EQ(pm_mixed->rgba(0, 0), (Px{10, 20, 30, 255}));
  EXPECT_EQ(pm_mixed->rgba(1, 0), (Px{0, 0, 0, 0}));
  EXPECT_EQ(pm_mixed->rgba(2, 0), (Px{1, 1, 1, 1}));
  EXPECT_EQ(pm_mixed->rgba(3, 0), (Px{6, 199, 12, 254}));
  EXPECT_FALSE(premultiply_image(RgbaImage{0, 5, {}}));
  // A 4 by 4 image needs 64 bytes; with only 10 it is refused before anything is read past the
  // end.
  EXPECT_FALSE(premultiply_image(RgbaImage{4, 4, std::vector<std::uint8_t>(10)}));

  Pixmap p(6, 6);
  draw_image(p, solid_image(2, 2, {0, 0, 255, 255}), 4, 4);
  EXPECT_EQ(p.rgba(5, 5), (Px{0, 0, 255, 255}));
  EXPECT_EQ(p.rgba(3, 3)[3], 0);
  draw_image(p, RgbaImage{4, 4, std::vector<std::uint8_t>(10)}, 0, 0);  // short data: nothing
  EXPECT_EQ(p.rgba(0, 0)[3], 0);

  Pixmap scaled(10, 10);
  draw_image_scaled(scaled, solid_image(2, 2, {0, 255, 0, 255}), 5, 5, 2.0f);
  EXPECT_EQ(scaled.rgba(5, 5), (Px{0, 255, 0, 255}));
  EXPECT_EQ(scaled.rgba(1, 1)[3], 0);
}

// Pictures drawn again are drawn as they are now: one changed in place, or turned in another tint, does not
// come out as it was drawn before.
TEST(Shapes, PicturesDrawnAgainShowTheirPresentPixels) {
  RgbaImage icon = solid_image(4, 4, {200, 100, 50, 255});
  for (int round = 0; round < 2; ++round) {
    Pixmap p(8, 8);
    draw_image(p, icon, 2, 2);
    EXPECT_EQ(p.rgba(3, 3), (Px{200, 100, 50, 255}));
  }
  // The icon keeps its address and size, so anything kept from the first rounds must be matched by
  // content, or the old green of 100 would come back.
  icon.data[(1 * 4 + 1) * 4 + 1] = 7;  // pixel (1, 1): green 7
  Pixmap changed(8, 8);
  draw_image(changed, icon, 2, 2);
  EXPECT_EQ(changed.rgba(3, 3), (Px{200, 7, 50, 255}));

  const RgbaImage white = solid_image(8, 8, {255, 255, 255, 255});
  // Red comes round again after blue, so a picture kept for the same icon but another tint would
  // be noticed in either direction.
  for (const std::uint32_t tint : {rgb_word(255, 0, 0), rgb_word(0, 0, 255), rgb_word(255, 0, 0)}) {
    Pixmap turned(20, 20);
    draw_rotated_icon(turned, white, 10, 10, 0.0f, tint, 1.0f, 1.0f);
    const Px centre = turned.rgba(10, 10);
    EXPECT_EQ(centre, (Px{static_cast<std::uint8_t>(tint & 0xFF), 0, static_cast<std::uint8_t>(tint >> 16), 255}));
  }
  Pixmap plain(20, 20);
  draw_rotated_icon(plain, white, 10, 10, 0.0f, std::nullopt, 1.0f, 1.0f);
  EXPECT_EQ(plain.rgba(10, 10), (Px{255, 255, 255, 255}));

  // A picture too large to keep is drawn all the same, as it is each time.
  RgbaImage large = solid_image(1500, 1500, {10, 20, 30, 255});
  for (const std::uint8_t red : {10, 90}) {
    // Only one byte of the 9,000,000 changes. Drawn at -100, -100, the window's pixel (0, 0) shows
    // exactly that picture pixel, (100, 100).
    large.data[(100 * 1500 + 100) * 4] = red;
    Pixmap window(4, 4);
    draw_image(window, large, -100, -100);
    EXPECT_EQ(window.rgba(0, 0), (Px{red, 20, 30, 255}));
    EXPECT_EQ(window.rgba(1, 1), (Px{10, 20, 30, 255}));
  }
}

TEST(Shapes, DamageTypeColours) {
  EXPECT_EQ(damage_type_color("AP"), rgb_word(255, 200, 80));
  EXPECT_EQ(damage_type_color("TORP"), rgb_word(100, 200, 255));
  EXPECT_EQ(damage_type_color("MISSILE"), rgb_word(220, 130, 220));
  // Names are matched with their case, so "ap" gets the same grey as an unknown or empty name.
  EXPECT_EQ(damage_type_color("ap"), rgb_word(180, 180, 180));
  EXPECT_EQ(damage_type_color(""), rgb_word(180, 180, 180));
}

}  // namespace
