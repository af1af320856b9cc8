#include "krev_minimap_renderer/canvas/frame_canvas.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "krev_minimap_renderer/canvas/shapes.hpp"
#include "test_fonts.hpp"

namespace {

using namespace krev_minimap_renderer;
using Rgb = std::array<std::uint8_t, 3>;

Rgb pixel(const RgbImage& image, std::uint32_t x, std::uint32_t y) {
  const auto* p = image.data.data() + (static_cast<std::size_t>(y) * image.width + x) * 3;
  return {p[0], p[1], p[2]};
}

constexpr Rgb kBackground{20, 25, 35};
constexpr Rgb kBlank{30, 40, 60};

TEST(FrameCanvas, LayoutsSetFrameSizeAndMapPlace) {
  struct Case {
    PanelLayout layout;
    std::uint32_t width, map_left, header_width;
  };
  for (const auto& c : {Case{PanelLayout::MapOnly, 768, 0, 768}, Case{PanelLayout::RightPanel, 1048, 0, 768},
                        Case{PanelLayout::BothPanels, 1328, 280, 1328}}) {
    FrameCanvas canvas(std::nullopt, canvas_test::dejavu_set(), c.layout);
    canvas.clear();
    canvas.flush_map_layer();
    const auto image = canvas.image();
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, 800u);
    EXPECT_EQ(image.data.size(), c.width * 800u * 3);
    EXPECT_EQ(canvas.map_left(), c.map_left);
    EXPECT_EQ(canvas.header_width(), c.header_width);
    // Top bar and panels in the background colour, the map square blank away from grid and labels.
    EXPECT_EQ(pixel(image, 5, 5), kBackground);
    EXPECT_EQ(pixel(image, c.width - 1, 799), c.width == 768 ? kBlank : kBackground);
    EXPECT_EQ(pixel(image, c.map_left + 60, 32 + 60), kBlank);
    EXPECT_EQ(pixel(image, c.map_left + 767, 799), kBlank);
    if (c.map_left > 0) {
      EXPECT_EQ(pixel(image, c.map_left - 1, 400), kBackground);
    }
  }
}

TEST(FrameCanvas, ImageBeforeTheFlushIsBackgroundEverywhere) {
  FrameCanvas canvas(std::nullopt, canvas_test::dejavu_set(), PanelLayout::RightPanel);
  canvas.clear();
  const auto image = canvas.image();
  for (std::uint32_t y = 0; y < image.height; y += 7)
    for (std::uint32_t x = 0; x < image.width; x += 7) ASSERT_EQ(pixel(image, x, y), kBackground) << x << "," << y;
}

TEST(FrameCanvas, MapImageIsCroppedNotScaled) {
  RgbImage small{512, 512, {}};
  for (int i = 0; i < 512 * 512; ++i) small.data.insert(small.data.end(), {200, 10, 10});
  FrameCanvas canvas(small, canvas_test::dejavu_set(), PanelLayout::MapOnly);
  canvas.clear();
  canvas.flush_map_layer();
  auto image = canvas.image();
  EXPECT_EQ(pixel(image, 60, 32 + 60), (Rgb{200, 10, 10}));
  EXPECT_EQ(pixel(image, 600, 32 + 60), kBlank);
  EXPECT_EQ(pixel(image, 60, 32 + 600), kBlank);

  RgbImage large{1024, 1024, std::vector<std::uint8_t>(1024 * 1024 * 3, 90)};
  FrameCanvas big(large, canvas_test::dejavu_set(), PanelLayout::MapOnly);
  big.clear();
  big.flush_map_layer();
  EXPECT_EQ(pixel(big.image(), 700, 32 + 700), (Rgb{90, 90, 90}));

  RgbImage short_data{768, 768, std::vector<std::uint8_t>(10, 255)};  // taken as no image
  FrameCanvas fallback(short_data, canvas_test::dejavu_set(), PanelLayout::MapOnly);
  fallback.clear();
  fallback.flush_map_layer();
  EXPECT_EQ(pixel(fallback.image(), 60, 32 + 60), kBlank);
}

TEST(FrameCanvas, GridAndLabelsSitAtTheirPlaces) {
  FrameCanvas canvas(std::nullopt, canvas_test::dejavu_set(), PanelLayout::MapOnly);
  const Pixmap& base = canvas.base_layer();
  // The grid line at 76.8 lightens the blank colour; the border is not drawn.
  EXPECT_GT(base.rgba(76, 300)[0] + base.rgba(77, 300)[0], 2 * 30);
  EXPECT_EQ(base.rgba(0, 300)[0], 30);
  // White label ink near column label "1" at x 35 and row label "A" at y 33.
  auto has_white = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h) {
    for (std::uint32_t y = y0; y < y0 + h; ++y)
      for (std::uint32_t x = x0; x < x0 + w; ++x)
        if (base.rgba(x, y)[0] > 240 && base.rgba(x, y)[1] > 240) return true;
    return false;
  };
  EXPECT_TRUE(has_white(35, 2, 10, 14));
  EXPECT_TRUE(has_white(3, 33, 10, 14));
  EXPECT_TRUE(has_white(726, 2, 16, 14));  // "10"
  EXPECT_FALSE(has_white(100, 100, 40, 40));
}

TEST(FrameCanvas, LaterMapMarksCoverEarlierOverlays) {
  FrameCanvas canvas(std::nullopt, canvas_test::dejavu_set(), PanelLayout::BothPanels);
  canvas.clear();
  fill_rect(canvas.map_layer(), 100, 100, 10, 10, rgb_word(255, 0, 0), 1.0f);
  canvas.mark_map_dirty();
  // A frame-space overlay composites the pending map marks first, then paints over them.
  fill_rect(canvas.frame_for_overlay(), 280 + 100, 32 + 100, 5, 10, rgb_word(0, 0, 255), 1.0f);
  fill_rect(canvas.map_layer(), 200, 200, 10, 10, rgb_word(0, 255, 0), 1.0f);
  canvas.mark_map_dirty();
  fill_rect(canvas.frame_for_overlay(), 280 + 200, 32 + 200, 10, 10, rgb_word(0, 0, 255), 1.0f);
  fill_rect(canvas.map_layer(), 205, 205, 10, 10, rgb_word(255, 255, 0), 1.0f);
  canvas.mark_map_dirty();
  canvas.flush_map_layer();
  const auto image = canvas.image();
  EXPECT_EQ(pixel(image, 280 + 102, 32 + 102), (Rgb{0, 0, 255}));
  EXPECT_EQ(pixel(image, 280 + 107, 32 + 102), (Rgb{255, 0, 0}));
  EXPECT_EQ(pixel(image, 280 + 202, 32 + 202), (Rgb{0, 0, 255}));
  EXPECT_EQ(pixel(image, 280 + 207, 32 + 207), (Rgb{255, 255, 0}));
  EXPECT_EQ(pixel(image, 280 + 60, 32 + 60), kBlank);  // the layer is emptied after each composite
}

TEST(FrameCanvas, LabelsDefaultToEnglishAndCanBeReplaced) {
  FrameCanvas canvas(std::nullopt, canvas_test::dejavu_set(), PanelLayout::MapOnly);
  const std::pair<HudLabel, const char*> cases[] = {
      {{HudLabel::Outcome{1}}, "DEFEAT"},
      {{HudLabel::EndReason{std::uint8_t{7}}}, "Score lead at time limit"},
      {{HudLabel::EndReason{std::uint8_t{11}}}, "Score limit exceeded"},
      {{HudLabel::EndReason{std::string("Custom end")}}, "Custom end"},
      {{HudLabel::BattleStartsIn{}}, "BATTLE STARTS IN"},
      {{HudLabel::Advantage{3}}, "Weak"},
  };
  for (const auto& [label, text] : cases) EXPECT_EQ(canvas.labels().text(label), text);

  struct Shouting : LabelProvider {
    std::string text(const HudLabel&) const override { return "SIEG"; }
  };
  canvas.set_label_provider(std::make_shared<Shouting>());
  EXPECT_EQ(canvas.labels().text({HudLabel::Outcome{0}}), "SIEG");
}

TEST(FrameCanvas, ShipIconsGetGoldOutlines) {
  CanvasIcons icons;
  icons.ship_icons.emplace("cruiser", RgbaImage{2, 2, std::vector<std::uint8_t>(16, 255)});
  FrameCanvas canvas(std::nullopt, canvas_test::dejavu_set(), PanelLayout::MapOnly, std::move(icons));
  ASSERT_EQ(canvas.ship_outlines().size(), 1u);
  const auto& ring = canvas.ship_outlines().at("cruiser");
  EXPECT_EQ(ring.width, 6u);
  EXPECT_EQ(std::vector<std::uint8_t>(ring.data.begin(), ring.data.begin() + 4), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  const std::size_t left_middle = (2 * 6 + 0) * 4;  // two pixels left of the icon's first column
  EXPECT_EQ(std::vector<std::uint8_t>(ring.data.begin() + left_middle, ring.data.begin() + left_middle + 4),
            (std::vector<std::uint8_t>{255, 215, 0, 230}));
  EXPECT_EQ(canvas.icons().ship_icons.size(), 1u);
}

// Every pixel against its own un-premultiplied colour: opaque runs, translucent and clear pixels mixed so that
// groups of four are both whole and broken, up to the last pixel of the frame.
TEST(FrameCanvas, ImageUnpremultipliesEveryPixel) {
  FrameCanvas canvas(std::nullopt, canvas_test::dejavu_set(), PanelLayout::MapOnly);
  canvas.clear();
  canvas.flush_map_layer();
  Pixmap& frame = canvas.frame_for_overlay();
  const std::size_t count = static_cast<std::size_t>(frame.width()) * frame.height();
  std::uint32_t state = 12345;
  const auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* p = frame.data() + i * 4;  // B, G, R, A
    const std::uint32_t r = next();
    const std::uint8_t a = (i / 64) % 3 == 0 ? 255 : (r >> 24) % 4 == 0 ? 0 : static_cast<std::uint8_t>(r >> 24);
    for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(((r >> (8 * c)) & 255u) * a / 255u);
    p[3] = a;
  }
  const auto image = canvas.image();
  ASSERT_EQ(image.data.size(), count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = frame.data() + i * 4;
    Rgb want{0, 0, 0};
    if (p[3] == 255) {
      want = {p[2], p[1], p[0]};
    } else if (p[3] > 0) {
      const float a = p[3] / 255.0f;
      for (int c = 0; c < 3; ++c)
        want[c] = static_cast<std::uint8_t>(std::clamp(p[2 - c] / a, 0.0f, 255.0f));
    }
    const Rgb got{image.data[i * 3], image.data[i * 3 + 1], image.data[i * 3 + 2]};
    ASSERT_EQ(got, want) << "pixel " << i << " alpha " << int(p[3]);
  }
}

// A map-space instruction that draws nothing after a composite leaves the frame as it was.
TEST(FrameCanvas, EmptiedMapLayerPaintsNothing) {
  FrameCanvas canvas(std::nullopt, canvas_test::dejavu_set(), PanelLayout::BothPanels);
  canvas.clear();
  fill_rect(canvas.map_layer(), 100, 100, 10, 10, rgb_word(255, 0, 0), 1.0f);
  canvas.mark_map_dirty();
  canvas.flush_map_layer();
  fill_rect(canvas.frame_for_overlay(), 280 + 100, 32 + 100, 10, 10, rgb_word(0, 0, 255), 0.5f);
  const auto before = canvas.image();
  canvas.mark_map_dirty();
  canvas.flush_map_layer();
  EXPECT_EQ(canvas.image().data, before.data);
  // Drawing again starts from an empty layer, not from the marks already composited.
  fill_rect(canvas.map_layer(), 300, 300, 4, 4, rgb_word(0, 255, 0), 1.0f);
  canvas.mark_map_dirty();
  canvas.flush_map_layer();
  const auto after = canvas.image();
  EXPECT_EQ(pixel(after, 280 + 105, 32 + 105), pixel(before, 280 + 105, 32 + 105));
  EXPECT_EQ(pixel(after, 280 + 301, 32 + 301), (Rgb{0, 255, 0}));
  for (std::uint32_t x = 0; x < 768; ++x) {
    std::uint8_t* p = canvas.map_layer().data() + static_cast<std::size_t>(x) * 4;
    ASSERT_EQ(p[3], 0) << x;  // the layer reads as empty after its composite
  }
}

// The map layer's composite against the 2D rasteriser's own paint of it: clear, opaque and translucent groups
// of pixels over an arbitrary frame give the same bytes, and the layer is transparent after.
TEST(FrameCanvas, MapLayerCompositeIsThePaintOfIt) {
  FrameCanvas canvas(std::nullopt, canvas_test::dejavu_set(), PanelLayout::BothPanels);
  canvas.clear();
  canvas.flush_map_layer();  // the base layer is in the frame; later marks go to the layer
  std::uint32_t state = 777;
  const auto next = [&] { return state = state * 1664525u + 1013904223u; };
  const auto scribble = [&](Pixmap& pixmap, bool with_clear_runs) {
    for (std::uint32_t y = 0; y < pixmap.height(); ++y) {
      for (std::uint32_t x = 0; x < pixmap.width(); ++x) {
        std::uint8_t* p = pixmap.data() + y * pixmap.stride() + x * 4;  // B, G, R, A
        const std::uint32_t r = next();
        const std::uint32_t kind = with_clear_runs ? (x / 8 + y) % 4 : 3;
        const std::uint8_t a = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<std::uint8_t>(r >> 24);
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(((r >> (8 * c)) & 255u) * a / 255u);
        p[3] = a;
      }
    }
  };
  scribble(canvas.frame_for_overlay(), false);
  scribble(canvas.map_layer(), true);
  canvas.mark_map_dirty();

  Pixmap want = canvas.frame();
  Pixmap layer = canvas.map_layer();
  const auto surface = [](Pixmap& p) {
    return cairo_image_surface_create_for_data(p.data(), CAIRO_FORMAT_ARGB32, static_cast<int>(p.width()),
                                               static_cast<int>(p.height()), static_cast<int>(p.stride()));
  };
  cairo_surface_t* target = surface(want);
  cairo_surface_t* source = surface(layer);
  cairo_t* cr = cairo_create(target);
  cairo_set_source_surface(cr, source, canvas.map_left(), FrameCanvas::kTopBarHeight);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(source);
  cairo_surface_destroy(target);

  canvas.flush_map_layer();
  const Pixmap& got = canvas.frame();
  for (std::uint32_t y = 0; y < got.height(); ++y)
    for (std::uint32_t x = 0; x < got.width(); ++x) ASSERT_EQ(got.rgba(x, y), want.rgba(x, y)) << x << "," << y;
  const Pixmap& emptied = canvas.map_layer();
  for (std::uint32_t y = 0; y < emptied.height(); ++y)
    for (std::uint32_t x = 0; x < emptied.width(); ++x) ASSERT_EQ(emptied.rgba(x, y)[3], 0) << x << "," << y;
}

// Tiles of 16 pixels; an area asks for every tile it reaches, however little of it.
TEST(TouchedTiles, AnyInFindsTheMarksUnderAnArea) {
  TouchedTiles tiles(100, 80);
  EXPECT_FALSE(tiles.any_in(0, 0, 100, 80));
  tiles.mark(20, 40, 21, 41);  // tile (1, 2)
  const struct {
    std::uint32_t x0, y0, x1, y1;
    bool found;
  } cases[] = {{0, 0, 100, 80, true},  {16, 32, 32, 48, true},  {31, 47, 32, 48, true}, {0, 0, 100, 32, false},
               {0, 48, 100, 80, false}, {32, 0, 100, 80, false}, {0, 0, 16, 80, false}, {20, 40, 20, 41, false},
               {0, 0, 500, 500, true}};
  for (const auto& c : cases)
    EXPECT_EQ(tiles.any_in(c.x0, c.y0, c.x1, c.y1), c.found) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
  tiles.clear();
  EXPECT_FALSE(tiles.any_in(0, 0, 100, 80));
}

// A rectangle marks the tiles of the pixels it reaches and no more, on whole pixels or not.
TEST(TouchedTiles, RectanglesMarkOnlyThePixelsTheyReach) {
  const struct {
    float x, y, width, height;
    bool reaches_second_row;
  } cases[] = {{0, 0, 100.5f, 16, false}, {0, 0.5f, 100.5f, 15.5f, false}, {0, 0, 100.5f, 16.25f, true},
               {3, 0, 10, 16, false},     {3, 0.5f, 10, 16, true}};
  for (const auto& c : cases) {
    TouchedTiles tiles(128, 64);
    Pixmap pixmap(128, 64);
    pixmap.track_touches(&tiles);
    fill_rect(pixmap, c.x, c.y, c.width, c.height, rgb_word(255, 0, 0), 0.5f);
    EXPECT_TRUE(tiles.any_in(0, 0, 128, 16)) << c.y << " " << c.height;
    EXPECT_EQ(tiles.any_in(0, 16, 128, 64), c.reaches_second_row) << c.y << " " << c.height;
    // What it marks is all it drew into.
    for (std::uint32_t y = 16; y < 64 && !c.reaches_second_row; ++y)
      for (std::uint32_t x = 0; x < 128; ++x) ASSERT_EQ(pixmap.rgba(x, y)[3], 0) << x << "," << y;
  }
}

// A window draws into its parent's pixels; a copy of it owns its own.
TEST(Pixmap, WindowsDrawIntoTheirParentAndCopiesOwnTheirPixels) {
  Pixmap parent(8, 6);
  Pixmap window = Pixmap::window(parent, 2, 1, 4, 3);
  EXPECT_EQ(window.stride(), parent.stride());
  window.fill(10, 20, 30, 255);
  fill_rect(window, 3, 2, 4, 4, rgb_word(200, 0, 0), 1.0f);  // clipped at the window's edge
  for (std::uint32_t y = 0; y < 6; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
      const bool red = x == 5 && y == 3;
      const std::array<std::uint8_t, 4> want = !inside ? std::array<std::uint8_t, 4>{0, 0, 0, 0}
                                              : red    ? std::array<std::uint8_t, 4>{200, 0, 0, 255}
                                                       : std::array<std::uint8_t, 4>{10, 20, 30, 255};
      ASSERT_EQ(parent.rgba(x, y), want) << x << "," << y;
    }
  }
  Pixmap copy = window;
  EXPECT_EQ(copy.stride(), 16u);
  copy.fill(1, 2, 3, 4);
  EXPECT_EQ(parent.rgba(2, 1), (std::array<std::uint8_t, 4>{10, 20, 30, 255}));
  EXPECT_EQ(copy.rgba(3, 2), (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
}

// Map marks never composited before the next clear are dropped with the frame they belonged to.
TEST(FrameCanvas, ClearDropsMarksNeverComposited) {
  FrameCanvas canvas(std::nullopt, canvas_test::dejavu_set(), PanelLayout::MapOnly);
  canvas.clear();
  canvas.flush_map_layer();
  fill_rect(canvas.map_layer(), 100, 100, 10, 10, rgb_word(255, 0, 0), 1.0f);
  canvas.mark_map_dirty();
  canvas.clear();
  canvas.flush_map_layer();
  canvas.map_layer();  // handed out again after the composite
  canvas.mark_map_dirty();
  canvas.flush_map_layer();
  EXPECT_EQ(pixel(canvas.image(), 105, 32 + 105), kBlank);
}

}  // namespace
