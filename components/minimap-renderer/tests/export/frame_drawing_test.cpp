// The sample replay's export frames drawn on one canvas frame after frame, as the export draws them, against
// the same frames each drawn from nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <cstring>
#include <random>

#include "krev_minimap_renderer/encoder/yuv.hpp"
#include "krev_minimap_renderer/video/frame_source.hpp"
#include "sample_export_frames.hpp"

namespace {

using krev_minimap_renderer::DrawCommandList;
using krev_minimap_renderer::FrameCanvas;

void draw(FrameCanvas& canvas, const DrawCommandList& list) { canvas.draw_list(list); }

// Whether the frame just drawn left the right-hand side panel (from x = 768) as the frame before had it.
bool kept_panel(const FrameCanvas& canvas) {
  bool drawn = false;
  canvas.touched_tiles().for_each_run([&](std::uint32_t x, std::uint32_t, std::uint32_t width, std::uint32_t) {
    drawn = drawn || x + width > FrameCanvas::kMapSize;
  });
  return !drawn;
}

// The first row and column where the two frames differ, as text; empty when they are the same.
std::string first_difference(const FrameCanvas& a, const FrameCanvas& b) {
  const auto& pa = a.frame();
  const auto& pb = b.frame();
  if (pa.width() != pb.width() || pa.height() != pb.height()) return "sizes differ";
  for (std::uint32_t y = 0; y < pa.height(); ++y) {
    const std::uint8_t* ra = pa.data() + y * pa.stride();
    const std::uint8_t* rb = pb.data() + y * pb.stride();
    if (std::memcmp(ra, rb, static_cast<std::size_t>(pa.width()) * 4) == 0) continue;
    std::uint32_t x = 0;
    while (std::memcmp(ra + x * 4, rb + x * 4, 4) == 0) ++x;
    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  }
  return {};
}

class ExportFrameDrawing : public testing::Test {
 protected:
  static void SetUpTestSuite() { frames_ = mm_export_test::export_frames().release(); }
  static void TearDownTestSuite() {
    delete frames_;
    frames_ = nullptr;
  }

  // Draws the frames in `order` on a canvas kept from frame to frame and on one redrawn whole each time;
  // every frame must come out the same, with the map in it.
  static void expect_same_frames(const std::vector<std::size_t>& order) {
    auto kept = frames_->make_canvas();
    auto whole = frames_->make_canvas();
    whole->set_full_redraw(true);
    std::vector<std::uint8_t> kept_rgb, whole_rgb;
    for (const std::size_t i : order) {
      SCOPED_TRACE("frame " + std::to_string(i));
      draw(*kept, frames_->lists[i]);
      draw(*whole, frames_->lists[i]);
      ASSERT_NE(kept->pixels_as_drawn(), nullptr);
      ASSERT_EQ(first_difference(*kept, *whole), "");
      kept->image_into(kept_rgb);
      whole->image_into(whole_rgb);
      ASSERT_TRUE(kept_rgb == whole_rgb);
    }
  }

  static mm_export_test::ExportFrames* frames_;
};

mm_export_test::ExportFrames* ExportFrameDrawing::frames_ = nullptr;

TEST_F(ExportFrameDrawing, FramesInTurnMatchFramesDrawnFromNothing) {
  ASSERT_GE(frames_->lists.size(), 100U);
  // The frames move: ships, shells and the clock change the picture from one frame to the next. The side
  // panel mostly stays: most frames keep it, and its pixels never change in those.
  auto canvas = frames_->make_canvas();
  std::vector<std::uint8_t> previous, current;
  std::size_t changed = 0, kept = 0;
  const auto panel_of = [](const std::vector<std::uint8_t>& rgb) {
    std::vector<std::uint8_t> panel;
    for (std::size_t y = 0; y < FrameCanvas::kFrameHeight && !rgb.empty(); ++y) {
      const auto row = rgb.begin() + static_cast<std::ptrdiff_t>((y * 1048 + FrameCanvas::kMapSize) * 3);
      panel.insert(panel.end(), row, row + (1048 - FrameCanvas::kMapSize) * 3);
    }
    return panel;
  };
  ASSERT_EQ(canvas->frame_width(), 1048U);
  for (const auto& list : frames_->lists) {
    draw(*canvas, list);
    canvas->image_into(current);
    changed += current != previous;
    if (kept_panel(*canvas)) {
      ++kept;
      EXPECT_TRUE(panel_of(current) == panel_of(previous));
    }
    std::swap(previous, current);
  }
  EXPECT_GE(changed, frames_->lists.size() * 9 / 10);
  EXPECT_GE(kept, frames_->lists.size() / 2);

  std::vector<std::size_t> order(frames_->lists.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  expect_same_frames(order);
}

// Pictures drawn into the buffers an encoder hands back, in the order it does (six in flight), one buffer held
// back for 15 frames and one for 31, and one frame drawn as RGB between: each picture is the frame's pixels
// converted whole, whether the source converted it whole or only the tiles drawn into since the buffer's frame.
TEST_F(ExportFrameDrawing, PicturesInHandedBackBuffersMatchTheFrameConvertedWhole) {
  namespace yuv = krev_minimap_renderer::encoder::yuv;
  auto canvas = frames_->make_canvas();
  auto whole_canvas = frames_->make_canvas();
  whole_canvas->set_full_redraw(true);
  mm_export_test::ListFrameSource source(*canvas);
  for (const yuv::Picture picture : {yuv::Picture::I420Bt601Limited, yuv::Picture::Nv12Bt709Full}) {
    const std::uint32_t width = canvas->frame_width(), height = FrameCanvas::kFrameHeight;
    const std::size_t bytes = yuv::picture_bytes(picture, width, height);
    std::deque<std::vector<std::uint8_t>> pool(6);
    std::map<std::size_t, std::pair<std::size_t, std::vector<std::uint8_t>>> held;  // back at, buffer
    const std::size_t frames = std::min<std::size_t>(frames_->lists.size(), 160);
    for (std::size_t i = 0; i < frames; ++i) {
      SCOPED_TRACE("frame " + std::to_string(i) + " layout " + std::to_string(int(picture)));
      source.set(frames_->lists[i]);
      if (i == 100) (void)source.draw_frame();
      std::vector<std::uint8_t> buffer = std::move(pool.front());
      pool.pop_front();
      const bool kept = buffer.size() == bytes;
      buffer.resize(bytes);
      ASSERT_TRUE(kept ? source.redraw_picture_into(picture, buffer) : source.draw_picture_into(picture, buffer));
      const auto* pixels = canvas->pixels_as_drawn();
      ASSERT_NE(pixels, nullptr);
      std::vector<std::uint8_t> whole(bytes);
      ASSERT_TRUE(yuv::convert_premultiplied(picture, {pixels->data(), pixels->stride() * height}, pixels->stride(),
                                             width, height, whole));
      ASSERT_TRUE(buffer == whole);
      draw(*whole_canvas, frames_->lists[i]);
      ASSERT_EQ(first_difference(*canvas, *whole_canvas), "");
      if (i == 40 || i == 60) {
        held[i + (i == 40 ? 14 : 30)] = {i, std::move(buffer)};
        pool.emplace_back(bytes, 0x11);  // a stranger's buffer of the right size
      } else {
        pool.push_back(std::move(buffer));
      }
      if (const auto back = held.find(i); back != held.end()) {
        pool.push_front(std::move(back->second.second));
        held.erase(back);
      }
    }
  }
}

TEST_F(ExportFrameDrawing, FramesOutOfOrderMatchFramesDrawnFromNothing) {
  // Far-apart frames differ the most: whatever one leaves behind shows in the next.
  std::vector<std::size_t> order(frames_->lists.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937 random(47);
  std::shuffle(order.begin(), order.end(), random);
  order.resize(std::min<std::size_t>(order.size(), 120));
  expect_same_frames(order);
}

}  // namespace
