// What of a frame is drawn again over the frame before: what moved, where it was and where it is, a texture
// whose picture changed, and all of it when what lies under every draw changed.

#include "quillhaven/app/shell/frame_damage.hpp"

#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using quillhaven::app::shell::cover_tiles;
using quillhaven::app::shell::FrameDamage;
using quillhaven::app::shell::PixelRect;
using quillhaven::app::textures::TextureChanges;

constexpr ImU32 kClear = IM_COL32(20, 20, 26, 255);
const PixelRect kWhole{0, 0, 800, 600};

bool covers(const std::vector<PixelRect>& rects, int x, int y) {
  for (const PixelRect& r : rects) {
    if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) return true;
  }
  return false;
}

long area(const std::vector<PixelRect>& rects) {
  long total = 0;
  for (const PixelRect& r : rects) total += r.area();
  return total;
}

class FrameDamageTest : public ::testing::Test {
 protected:
  FrameDamageTest() {
    // The atlas as the window reports it: a texture whose picture stays.
    ImGui::GetIO().Fonts->SetTexID(atlas_);
    textures_.uploaded(atlas_, false);
  }

  // A frame as the program draws one: a window of text filling the screen, then `extra` on top.
  std::vector<PixelRect> frame(const std::function<void()>& extra = {}, ImU32 clear = kClear) {
    std::vector<PixelRect> rects;
    gui_.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(800, 600));
      ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoDecoration);
      for (int i = 0; i < 20; ++i) ImGui::Text("line %d of the listing", i);
      ImGui::End();
      if (extra) extra();
    });
    return damage_.changed(*ImGui::GetDrawData(), clear, &textures_);
  }

  qh_test::HeadlessImGui gui_{800, 600};
  TextureChanges textures_;
  FrameDamage damage_;
  int atlas_texture_ = 0;
  ImTextureID atlas_ = &atlas_texture_;
};

TEST_F(FrameDamageTest, AFrameLikeTheLastRedrawsNothing) {
  EXPECT_EQ(frame(), std::vector<PixelRect>{kWhole}) << "nothing kept yet";
  frame();
  EXPECT_TRUE(frame().empty());
}

TEST_F(FrameDamageTest, AMovedShapeRedrawsWhereItWasAndWhereItIs) {
  auto square_at = [](float x) {
    return [x] { ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(x, 100), ImVec2(x + 40, 140), IM_COL32(200, 0, 0, 255)); };
  };
  frame(square_at(100));
  frame(square_at(100));
  const std::vector<PixelRect> rects = frame(square_at(300));
  ASSERT_FALSE(rects.empty());
  for (int y = 100; y < 140; ++y) {
    for (int x : {100, 139, 300, 339}) EXPECT_TRUE(covers(rects, x, y)) << x << "," << y;
  }
  EXPECT_FALSE(covers(rects, 700, 500));
  EXPECT_LT(area(rects), kWhole.area() / 10);
  // Still there: nothing to draw again.
  EXPECT_TRUE(frame(square_at(300)).empty());
}

TEST_F(FrameDamageTest, ATextureIsDrawnAgainWhenItsPictureChanges) {
  int map_texture = 0;
  int video_texture = 0;
  const ImTextureID map = &map_texture;
  const ImTextureID video = &video_texture;  // never reported: may change any frame
  textures_.uploaded(map, true);
  auto images = [&] {
    ImGui::GetForegroundDrawList()->AddImage(map, ImVec2(400, 300), ImVec2(600, 500));
    ImGui::GetForegroundDrawList()->AddImage(video, ImVec2(20, 400), ImVec2(120, 500));
  };
  frame(images);
  const std::vector<PixelRect> still = frame(images);
  EXPECT_TRUE(covers(still, 50, 450)) << "the unreported texture";
  EXPECT_FALSE(covers(still, 500, 400)) << "the map, unchanged";

  textures_.uploaded(map, true);
  const std::vector<PixelRect> updated = frame(images);
  EXPECT_TRUE(covers(updated, 400, 300));
  EXPECT_TRUE(covers(updated, 599, 499));
  EXPECT_TRUE(covers(updated, 50, 450));
  EXPECT_FALSE(covers(updated, 700, 100));

  // A texture deleted and its name given to another picture.
  textures_.released(map);
  EXPECT_TRUE(covers(frame(images), 500, 400));
}

TEST_F(FrameDamageTest, WhatLiesUnderEveryDrawRedrawsAll) {
  frame();
  frame();
  EXPECT_EQ(frame({}, IM_COL32(0, 0, 0, 255)), std::vector<PixelRect>{kWhole}) << "a new clear colour";
  frame();
  damage_.forget();
  EXPECT_EQ(frame(), std::vector<PixelRect>{kWhole}) << "after forget";
  frame();
  const auto callback = [](const ImDrawList*, const ImDrawCmd*) {};
  EXPECT_EQ(frame([&] { ImGui::GetForegroundDrawList()->AddCallback(callback, nullptr); }),
            std::vector<PixelRect>{kWhole})
      << "a callback draws what it likes";
  frame();
  frame();
  EXPECT_TRUE(frame([] { ImGui::GetForegroundDrawList()->AddCallback(ImDrawCallback_ResetRenderState, nullptr); }).empty())
      << "resetting the render state draws nothing";
}

// Generated grids: the rectangles never overlap (a command drawn twice over a pixel would blend twice), stay
// in the grid, cover every marked tile and are few.
TEST(CoverTiles, DisjointFewAndCoveringOnGeneratedGrids) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    const int columns = 1 + static_cast<int>(random() % 50);
    const int rows = 1 + static_cast<int>(random() % 32);
    const double density = (random() % 100) / 100.0;
    std::vector<char> marked(static_cast<std::size_t>(columns) * rows);
    // Blobs and scattered tiles, as moving shapes and figures mark them.
    for (char& tile : marked) tile = std::uniform_real_distribution<double>(0, 1)(random) < density * density ? 1 : 0;
    for (int blob = 0; blob < 3; ++blob) {
      const int x0 = static_cast<int>(random() % columns);
      const int y0 = static_cast<int>(random() % rows);
      const int w = 1 + static_cast<int>(random() % 8);
      const int h = 1 + static_cast<int>(random() % 8);
      for (int y = y0; y < std::min(rows, y0 + h); ++y)
        for (int x = x0; x < std::min(columns, x0 + w); ++x) marked[static_cast<std::size_t>(y) * columns + x] = 1;
    }
    SCOPED_TRACE("round " + std::to_string(round));
    const std::vector<PixelRect> rects = cover_tiles(marked, columns, rows);
    ASSERT_LE(rects.size(), FrameDamage::kMostRects);
    for (std::size_t a = 0; a < rects.size(); ++a) {
      ASSERT_FALSE(rects[a].empty());
      ASSERT_TRUE(rects[a].x0 >= 0 && rects[a].y0 >= 0 && rects[a].x1 <= columns && rects[a].y1 <= rows);
      for (std::size_t b = a + 1; b < rects.size(); ++b) ASSERT_TRUE(intersect(rects[a], rects[b]).empty());
    }
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < columns; ++x) {
        if (marked[static_cast<std::size_t>(y) * columns + x] != 0) {
          ASSERT_TRUE(covers(rects, x, y)) << x << "," << y;
        }
      }
    }
  }
  EXPECT_TRUE(cover_tiles(std::vector<char>(12, 0), 4, 3).empty());
}

}  // namespace
