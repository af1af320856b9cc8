/*
 * Checks that a canvas-backed frame source gives the same pixels whichever way a frame is
 * requested. The tests draw a command list as plain RGB first and take that as the reference, then
 * draw it again into a used buffer, into an encoder's picture layout, or ahead of time, and
 * compare all bytes. Canvas state carries over between draws, so the order of set, draw_ahead and
 * the draw calls is part of what is tested.
 */
#include "krev_minimap_renderer/video/frame_source.hpp"

#include "../canvas/test_fonts.hpp"
#include "list_frame_source.hpp"
#include "krev_minimap_renderer/canvas/frame_canvas.hpp"

#include <gtest/gtest.h>

using namespace krev_minimap_renderer;

using mm_video_test::ListFrameSource;

TEST(CanvasFrameSource, DrawsAWholeFrameWithNothingLeftInTheMapLayer) {
  FrameCanvas canvas(std::nullopt, canvas_test::dejavu_set(), PanelLayout::RightPanel);
  struct Source final : video::CanvasFrameSource {
    using CanvasFrameSource::CanvasFrameSource;
    float clock() const override { return 0; }
    std::optional<float> battle_end_clock() const override { return std::nullopt; }
    // Refills the inherited command list, which draw_frame then reads; without the clear, a second
    // build would add to the first.
    void build_frame(float) override {
      commands.clear();
      commands.push_back(DrawCommand{DrawCommand::TorpedoDot{{100, 100}, {255, 0, 0}}});
    }
    void build_final_frame() override {}
  } source(canvas);

  source.build_frame(0);
  const RgbImage frame = source.draw_frame();
  EXPECT_FALSE(canvas.map_layer_dirty());
  EXPECT_EQ(frame.width, canvas.frame_width());
  EXPECT_EQ(frame.height, FrameCanvas::kFrameHeight);
  // Three bytes per pixel with no padding at the end of a row.
  EXPECT_EQ(frame.data.size(), std::size_t{frame.width} * frame.height * 3);
  // Each frame starts from a cleared canvas.
  EXPECT_EQ(source.draw_frame().data, frame.data);
}

// A buffer handed back by the encoder still holds an old frame: drawing into it overwrites every byte.
TEST(CanvasFrameSource, DrawingIntoAUsedBufferGivesTheSameFrame) {
  FrameCanvas canvas(std::nullopt, canvas_test::dejavu_set(), PanelLayout::BothPanels);
  DrawCommandList commands;
  commands.push_back(DrawCommand{DrawCommand::TorpedoDot{{100, 100}, {255, 0, 0}}});
  commands.push_back(DrawCommand{DrawCommand::Timer{std::nullopt, 65.0f}});
  commands.push_back(DrawCommand{DrawCommand::TorpedoDot{{300, 40}, {0, 255, 0}}});
  const RgbImage fresh = video::draw_on_canvas(canvas, commands);
  // The three sizes are an exact fit, a buffer far too small and one 30 bytes too long, so drawing
  // has to set the size as well as the content. The buffer also claims to be 1 by 1, which shows
  // that width and height are written too.
  for (const std::size_t size : {fresh.data.size(), std::size_t{12}, fresh.data.size() + 30}) {
    RgbImage used{1, 1, std::vector<std::uint8_t>(size, 0xAB)};
    video::draw_on_canvas(canvas, commands, used);
    EXPECT_EQ(used.width, fresh.width);
    EXPECT_EQ(used.height, fresh.height);
    EXPECT_EQ(used.data, fresh.data) << size;
  }
}

// Drawn straight into an encoder's layout, a frame is the RGB frame converted, also where the top bar leaves
// pixels that are not quite opaque; a source asked for RGB declines.
TEST(CanvasFrameSource, DrawsIntoAnEncoderLayoutAsTheRgbFrameConverted) {
  FrameCanvas canvas(std::nullopt, canvas_test::dejavu_set(), PanelLayout::RightPanel);
  ListFrameSource source(canvas);
  DrawCommandList marks;
  marks.push_back(DrawCommand{DrawCommand::TorpedoDot{{100, 100}, {255, 0, 0}}});
  marks.push_back(DrawCommand{DrawCommand::Timer{std::nullopt, 65.0f}});
  marks.push_back(DrawCommand{DrawCommand::TorpedoDot{{300, 40}, {0, 255, 0}}});
  marks.push_back(
      DrawCommand{DrawCommand::ScoreBar{"0:00", "-:--", 700, 300, 1000, 1, 0, {80, 200, 120}, {230, 60, 50}}});
  namespace yuv = encoder::yuv;
  // The second, empty list draws the bare canvas, the case in which no command touches a pixel.
  for (const DrawCommandList& list : {marks, DrawCommandList{}}) {
    source.set(list);
    // This draw must come before canvas.frame() is read below, since the alpha values looked at
    // there are the ones it leaves behind.
    const RgbImage rgb = source.draw_frame();
    if (!list.empty()) {
      const Pixmap& pixels = canvas.frame();
      bool translucent = false;
      // Starts at byte 3 and moves by 4 to visit only the alpha byte of each pixel, and stops at
      // the first one that is not 255. Without such a pixel the comparison below would still pass
      // but would no longer cover blending.
      for (std::size_t i = 3; i < pixels.stride() * pixels.height() && !translucent; i += 4) {
        translucent = pixels.data()[i] != 255;
      }
      EXPECT_TRUE(translucent) << "the frame no longer shows the case of a pixel that is not opaque";
    }
    for (const yuv::Picture picture :
         {yuv::Picture::I420Bt601Limited, yuv::Picture::I420Bt709Limited, yuv::Picture::Nv12Bt709Full}) {
      std::vector<std::uint8_t> expected(yuv::picture_bytes(picture, rgb.width, rgb.height));
      ASSERT_TRUE(yuv::convert_picture(picture, rgb.data, rgb.width, rgb.height, expected));
      // The filler makes a byte that the draw leaves untouched show up as a difference.
      std::vector<std::uint8_t> out(expected.size(), 0xAB);
      ASSERT_TRUE(source.draw_picture_into(picture, out));
      EXPECT_EQ(out, expected) << "layout " << int(picture) << " commands " << list.size();
    }
  }
  // The buffer has the right size for RGB, so the refusal is due to the layout and not to the
  // length.
  std::vector<std::uint8_t> rgb(std::size_t{canvas.frame_width()} * FrameCanvas::kFrameHeight * 3);
  EXPECT_FALSE(source.draw_picture_into(yuv::Picture::Rgb, rgb));
}

// A video's first frame is drawn while its encoder starts: the next draw gives that frame, whichever way it is
// asked for, and the frame after it is drawn from its own list.
TEST(CanvasFrameSource, AFrameDrawnAheadIsGivenByTheNextDrawOnly) {
  FrameCanvas canvas(std::nullopt, canvas_test::dejavu_set(), PanelLayout::RightPanel);
  ListFrameSource source(canvas);
  DrawCommandList first;
  first.push_back(DrawCommand{DrawCommand::TorpedoDot{{100, 100}, {255, 0, 0}}});
  first.push_back(DrawCommand{DrawCommand::Timer{std::nullopt, 65.0f}});
  DrawCommandList second;
  second.push_back(DrawCommand{DrawCommand::TorpedoDot{{300, 40}, {0, 255, 0}}});
  second.push_back(DrawCommand{DrawCommand::Timer{std::nullopt, 95.0f}});
  namespace yuv = encoder::yuv;
  constexpr yuv::Picture kPicture = yuv::Picture::I420Bt601Limited;
  const auto rgb_of = [&](const DrawCommandList& list) {
    source.set(list);
    return source.draw_frame();
  };
  // Both reference frames are drawn before the first draw_ahead, so no frame drawn ahead can end
  // up in them.
  const RgbImage rgb_first = rgb_of(first);
  const RgbImage rgb_second = rgb_of(second);
  // If the two frames were equal, a stale first frame given in place of the second would go
  // unnoticed.
  ASSERT_NE(rgb_first.data, rgb_second.data);
  const auto picture_of = [&](const RgbImage& rgb) {
    std::vector<std::uint8_t> out(yuv::picture_bytes(kPicture, rgb.width, rgb.height));
    EXPECT_TRUE(yuv::convert_picture(kPicture, rgb.data, rgb.width, rgb.height, out));
    return out;
  };

  std::vector<std::uint8_t> out(yuv::picture_bytes(kPicture, rgb_first.width, rgb_first.height), 0xAB);
  // The list has to be set before draw_ahead, because that is the list the early frame is made
  // from.
  source.set(first);
  source.draw_ahead();
  ASSERT_TRUE(source.draw_picture_into(kPicture, out));
  EXPECT_EQ(out, picture_of(rgb_first));
  // The early frame has been handed out once by now, so this request must draw the second list and
  // not repeat the first.
  source.set(second);
  ASSERT_TRUE(source.redraw_picture_into(kPicture, out));
  EXPECT_EQ(out, picture_of(rgb_second));

  // The same sequence again, with the frames asked for as RGB instead of in an encoder layout.
  source.set(first);
  source.draw_ahead();
  EXPECT_EQ(source.draw_frame().data, rgb_first.data);
  source.set(second);
  EXPECT_EQ(source.draw_frame().data, rgb_second.data);
}
