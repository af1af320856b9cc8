#include "krev_minimap_renderer/draw_command/draw_command.hpp"

#include <gtest/gtest.h>

#include <array>

#include "krev_minimap_renderer/canvas/frame_canvas.hpp"
#include "test_fonts.hpp"

namespace {

using namespace krev_minimap_renderer;

// Peers and the frame track rely on these numbers.
template <typename T>
constexpr std::size_t index_of = [] {
  std::size_t i = 0;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((std::is_same_v<T, std::variant_alternative_t<I, DrawCommand::Variant>> ? (i = I, true) : false) || ...);
  }(std::make_index_sequence<kDrawCommandVariants>{});
  return i;
}();
static_assert(index_of<DrawCommand::ShellTracer> == 0);
static_assert(index_of<DrawCommand::ShipIcon> == 6);
static_assert(index_of<DrawCommand::CapturePointCircle> == 10);
static_assert(index_of<DrawCommand::Trail> == 19);
static_assert(index_of<DrawCommand::BuffPanel> == 20);
static_assert(index_of<DrawCommand::TeamAdvantage> == 22);
static_assert(index_of<DrawCommand::BattleResult> == 27);
static_assert(index_of<DrawCommand::TeamRoster> == 33);
static_assert(index_of<DrawCommand::Shape> == 34);

std::array<std::uint8_t, 3> pixel(const RgbImage& image, std::uint32_t x, std::uint32_t y) {
  const auto* p = image.data.data() + (static_cast<std::size_t>(y) * image.width + x) * 3;
  return {p[0], p[1], p[2]};
}

constexpr std::array<std::uint8_t, 3> kBackground{20, 25, 35};
constexpr std::array<std::uint8_t, 3> kBlank{30, 40, 60};

TEST(DrawCommand, SpaceOfEveryVariant) {
  for (std::size_t i = 0; i < kDrawCommandVariants; ++i) {
    EXPECT_EQ(is_map_space(i), i <= 19 || i == 34) << i;
  }
}

// The map layer reaches the frame only when a frame-space command comes or the frame ends; map-space
// commands mark it dirty even when they draw nothing (here: a ship whose icon the canvas lacks).
TEST(DrawCommand, FrameSpaceCommandsCompositeThePendingMapLayer) {
  FrameCanvas canvas(std::nullopt, canvas_test::dejavu_set(), PanelLayout::BothPanels);
  canvas.clear();
  const auto map_pixel = [&] { return pixel(canvas.image(), canvas.map_left() + 60, 32 + 60); };
  ASSERT_TRUE(canvas.map_layer_dirty());

  DrawCommand::ShipIcon missing;
  missing.icon_key = "NoSuchClass";
  canvas.draw_command(missing);
  EXPECT_TRUE(canvas.map_layer_dirty());
  EXPECT_EQ(map_pixel(), kBackground);

  // The team advantage draws nothing but still composites, like every frame-space command.
  canvas.draw_command(DrawCommand::TeamAdvantage{});
  EXPECT_FALSE(canvas.map_layer_dirty());
  EXPECT_EQ(map_pixel(), kBlank);

  canvas.draw_command(DrawCommand::ScoreBar{});
  EXPECT_FALSE(canvas.map_layer_dirty());

  canvas.draw_command(DrawCommand::Shape{});
  EXPECT_TRUE(canvas.map_layer_dirty());
}

// The top bar, drawn before any mark, stays out of the map square: the marks after it go straight into the
// frame (the map layer is the frame's own square) and nothing needs compositing. A banner over the map sends
// them to the map layer, to be composited over it. Both come out as the same marks drawn first.
TEST(DrawCommand, MarksAfterTheTopBarGoStraightIntoTheFrame) {
  DrawCommand::ScoreBar bar;
  bar.left_score = 1;  // bars a third of their half wide: a fractional width ending on the map's first row
  bar.right_score = 2;
  bar.win_score = 3;
  bar.left_colour = Rgb{200, 0, 0};
  bar.right_colour = Rgb{0, 0, 200};
  DrawCommand::TorpedoDot dot;
  dot.pos = {60, 2};
  dot.colour = Rgb{255, 255, 0};
  const struct {
    const char* name;
    DrawCommand frame_space;
    bool in_frame;
  } cases[] = {{"score bar", bar, true}, {"countdown", DrawCommand::PreBattleCountdown{7}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameCanvas canvas(std::nullopt, canvas_test::dejavu_set(), PanelLayout::RightPanel);
    canvas.clear();
    canvas.draw_command(c.frame_space);
    EXPECT_FALSE(canvas.map_layer_dirty());
    const std::uint8_t* square = canvas.frame().data() + 32 * canvas.frame().stride();
    EXPECT_EQ(canvas.map_layer().data() == square, c.in_frame);
    canvas.draw_command(dot);
    canvas.flush_map_layer();
    const RgbImage got = canvas.image();

    FrameCanvas first(std::nullopt, canvas_test::dejavu_set(), PanelLayout::RightPanel);
    first.clear();
    first.draw_command(dot);
    first.draw_command(c.frame_space);
    first.flush_map_layer();
    const RgbImage want = first.image();
    EXPECT_EQ(pixel(got, 60, 34), (std::array<std::uint8_t, 3>{255, 255, 0}));
    if (c.in_frame) {
      EXPECT_EQ(got.data, want.data);
    }
  }
}

TEST(DrawCommand, ListsAreComparableValues) {
  DrawCommand::CapturePointCircle point;
  point.label = "A";
  point.icon = RgbaImage{1, 1, {1, 2, 3, 4}};
  DrawCommandList a{point, DrawCommand::Timer{std::int64_t{90}, 3.5f}};
  DrawCommandList b = a;
  EXPECT_EQ(a, b);
  std::get<DrawCommand::CapturePointCircle>(b[0].value).icon->data[3] = 5;
  EXPECT_NE(a, b);
}

}  // namespace
