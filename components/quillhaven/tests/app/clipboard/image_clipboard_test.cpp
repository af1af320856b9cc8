/*
 * Checks how a region is cut from an RGBA image, encoded as PNG and handed to the xclip program.
 * The source image is a gradient whose pixels carry their own coordinates, so a shifted crop gives
 * wrong colours. The PNG is decoded by a separate script, so an error in the encoder can't be
 * hidden by a matching one in a decoder. The xclip tests use a missing program and a stub in a
 * temporary folder, so they leave the clipboard alone.
 */
#include "quillhaven/app/clipboard/image_clipboard.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"
#include "qh_test_run/output.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace {

using namespace quillhaven::app::clipboard;

// Every pixel tells where it lies: red = x, green = y, blue = x + y, alpha 255 - x.
RgbaImage gradient(int width, int height) {
  // Rows run from the top, four bytes to a pixel, without padding. The casts would wrap above 255.
  // At the 100 by 80 used here x + y ends at 178, so nothing wraps.
  RgbaImage image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                           static_cast<std::uint8_t>(x + y), static_cast<std::uint8_t>(255 - x)});
    }
  }
  return image;
}

TEST(CropRgba, TheRegionAtThePixelScaleClampedToTheImage) {
  const RgbaImage image = gradient(100, 80);
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kHuge = std::numeric_limits<float>::max();
  struct Case {
    PointRect rect;
    float scale;
    int left, top, width, height;  // width 0: no region
  };
  // In the second case the edges 10, 20, 30, 40 times 1.5 become 15, 30, 45, 60: a 30 by 30 region
  // at (15, 30). An edge that is NaN is replaced, but a scale of NaN or 0 gives no region.
  const Case cases[] = {
      {{10, 20, 30, 40}, 1.0F, 10, 20, 20, 20},
      {{10, 20, 30, 40}, 1.5F, 15, 30, 30, 30},
      {{-5, -5, 10, 10}, 1.0F, 0, 0, 10, 10},      // partly outside on the top left
      {{90, 70, 200, 300}, 1.0F, 90, 70, 10, 10},  // past the bottom right (a window shrunk meanwhile)
      {{0, 0, 100, 80}, 2.0F, 0, 0, 100, 80},      // the scale makes it bigger than the image
      {{-kHuge, 0, kHuge, 10}, 1.0F, 0, 0, 100, 10},
      {{120, 10, 150, 20}, 1.0F, 0, 0, 0, 0},   // wholly outside
      {{10, 10, 10, 30}, 1.0F, 0, 0, 0, 0},     // no width
      {{30, 10, 10, 20}, 1.0F, 0, 0, 0, 0},     // reversed
      {{kNan, 0, 10, 10}, 1.0F, 0, 0, 10, 10},  // an unknown edge goes to the image's edge
      {{0, 0, 10, 10}, 0.0F, 0, 0, 0, 0},
      {{0, 0, 10, 10}, kNan, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.min_x << "," << c.rect.min_y << " " << c.rect.max_x << "," << c.rect.max_y
                                    << " x" << c.scale);
    const auto region = crop_rgba(image, c.rect, c.scale);
    if (c.width == 0) {
      EXPECT_FALSE(region);
      continue;
    }
    ASSERT_TRUE(region);
    ASSERT_EQ(region->width, c.width);
    ASSERT_EQ(region->height, c.height);
    ASSERT_EQ(region->rgba.size(), static_cast<std::size_t>(c.width * c.height * 4));
    // The four corners are enough to expose a wrong offset or row length. In the second case the
    // last corner is x = 29, y = 29, at byte (29 * 30 + 29) * 4 = 3596, and must hold red 44 and
    // green 59.
    for (int y : {0, c.height - 1}) {
      for (int x : {0, c.width - 1}) {
        const std::uint8_t* pixel = &region->rgba[static_cast<std::size_t>((y * c.width + x) * 4)];
        EXPECT_EQ(pixel[0], c.left + x);
        EXPECT_EQ(pixel[1], c.top + y);
      }
    }
  }
  // A 4 by 4 image needs 64 bytes and this one has 10, so the crop has to refuse it before it
  // reads past the end.
  EXPECT_FALSE(crop_rgba(RgbaImage{4, 4, std::vector<std::uint8_t>(10)}, {0, 0, 2, 2}, 1.0F)) << "short pixels";
}

// Our PNG read back by a reader of its own, on zlib alone.
TEST(EncodePng, ReadBackByAnIndependentReaderPixelForPixel) {
  krev_core::TempDir dir;
  // The scaled edges fall between pixels (7 * 1.5 = 10.5) and the right one, 106.5, is past the
  // image. The checks below therefore take the size from the result.
  const RgbaImage image = *crop_rgba(gradient(100, 80), {7, 3, 71, 50}, 1.5F);
  const auto png = encode_png(image);
  ASSERT_TRUE(png) << png.error();
  // Both streams are temporaries that close at the end of their statement, so the files are
  // complete before the script opens them.
  std::ofstream(dir.path() / "image.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  std::ofstream(dir.path() / "image.rgba", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.rgba.data()), static_cast<std::streamsize>(image.rgba.size()));
  const auto checked = qh_test::program_output(
      {"/usr/bin/python3",
       (qh_test_paths::source_dir() / "components/quillhaven/tests/app/clipboard/png_equals_raw.py").string(),
       (dir.path() / "image.png").string(), (dir.path() / "image.rgba").string(), std::to_string(image.width),
       std::to_string(image.height)});
  ASSERT_TRUE(checked);
  EXPECT_EQ(*checked, "same " + std::to_string(image.width) + "x" + std::to_string(image.height) + "\n");
  EXPECT_FALSE(encode_png(RgbaImage{}));
}

TEST(XclipImageClipboard, WithoutXclipNothingIsCopiedAndTheLogSaysSoOnce) {
  // Capturing starts before the clipboard is made, so a message from its constructor would be
  // counted as well.
  qh_test::LogCapture log({"quillhaven::clipboard"});
  XclipImageClipboard clipboard("/nonexistent/xclip");
  EXPECT_TRUE(clipboard.program().empty());
  EXPECT_FALSE(clipboard.set_png({1, 2, 3}));
  EXPECT_FALSE(clipboard.set_png({1, 2, 3}));
  const auto messages = log.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("xclip is not installed"), std::string::npos);
}

TEST(FindXclip, OnlyAbsoluteFoldersOfThePath) {
  krev_core::TempDir dir;
  const auto program = dir.path() / "bin" / "xclip";
  std::filesystem::create_directories(program.parent_path());
  std::ofstream(program) << "#!/bin/sh\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const std::string folder = program.parent_path().string();
  EXPECT_EQ(find_xclip(("relative/bin:" + folder + ":/usr/bin").c_str()), program);
  // With no usable folder in the list the search ends at /usr/bin/xclip, so the expected result
  // depends on whether this machine has it.
  const std::filesystem::path fallback = std::filesystem::exists("/usr/bin/xclip") ? "/usr/bin/xclip" : "";
  // Searching these folders would make the result depend on the current directory.
  EXPECT_EQ(find_xclip("bin:."), fallback) << "relative folders are never searched";
  EXPECT_EQ(find_xclip(nullptr), fallback);
}

}  // namespace
