/*
 * Decodes small PNGs written by libpng and draws web, file and script addresses through the image
 * cache in headless ImGui frames. The decoder part checks one exact pixel and the error text of
 * each refusal. The cache part replaces fetching and uploading with counting callbacks, then
 * redraws until both web addresses have settled, because a fetch may finish several frames after
 * the draw that asked for it.
 */
#include "quillhaven/mod_manager/preview_images.hpp"

#include "../support/headless_imgui.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quillhaven::mod_manager {
namespace {

// A PNG made by libpng, not by the decoder under test; pixel (x, y) is (x, y, 7, 255).
std::string png(int width, int height) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Coordinates wrap at 256, so row 256 of a tall image repeats row 0; only small images have
      // unique pixels.
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255});
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed; the second call writes the bytes. The
  // row stride of 0 means tightly packed rows.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
  out.resize(size);
  return out;
}

TEST(PreviewImages, DecodesWithinLimitsAndRefusesOversizedImagesBeforeDecoding) {
  const auto image = decode_preview_image(png(3, 2));
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 3);
  EXPECT_EQ(image->height, 2);
  // Four bytes per pixel: offset 20 is pixel 5, which at width 3 is x = 2, y = 1, the last one.
  EXPECT_EQ(std::vector<std::uint8_t>(image->rgba.begin() + 20, image->rgba.end()),
            (std::vector<std::uint8_t>{2, 1, 7, 255}));

  struct Case {
    std::string bytes;
    ImageLimits limits;
    std::string error;
  };
  // 200 exceeds the side limit of 100, and 5000 the default one. The 3 by 2 image has allowed
  // sides but is longer than 10 bytes, so only the byte limit can refuse it.
  const Case refused[] = {
      {png(200, 1), {8u << 20, 100}, "the image dimensions are out of bounds"},
      {png(1, 5000), {}, "the image dimensions are out of bounds"},
      {png(3, 2), {10, 4096}, "the image is too large"},
      {"", {}, "the image is empty"},
      {"<html>not an image</html>", {}, "the image format is not readable"},
  };
  for (const auto& c : refused) EXPECT_EQ(decode_preview_image(c.bytes, c.limits).error(), c.error);
}

TEST(PreviewImages, FetchesWebAddressesOnceOffTheGuiThread) {
  // Atomic because the fetch callback may run on another thread; the plain upload counter relies
  // on uploads staying on the drawing thread.
  std::atomic<int> fetches{0};
  std::atomic<std::size_t> asked_bytes{0};
  int uploads = 0;
  PreviewImageCache cache(
      [&](const std::string& url, std::size_t max_bytes) -> std::expected<std::string, std::string> {
        ++fetches;
        asked_bytes = max_bytes;
        if (url.ends_with("bad.png")) return std::unexpected("HTTP 404");
        return png(4, 4);
      },
      [&](const DecodedImage& image) -> std::optional<PreviewTexture> {
        ++uploads;
        return PreviewTexture{1, image.width, image.height};
      });
  qh_test::HeadlessImGui gui;
  const auto draw_all = [&] {
    gui.frame([&] {
      qh_test::in_plain_window([&] {
        for (const char* url : {"https://example.org/a.png", "https://example.org/bad.png", "file:///etc/passwd",
                                "javascript:alert(1)"}) {
          cache.draw(url, 512, 512);
        }
      });
    });
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Drawing is what requests an image, so each pass draws before it looks at the status. A timeout
  // only ends the loop; the status checks below then report it.
  do {
    draw_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while ((cache.status("https://example.org/a.png") != PreviewImageCache::Status::Ready ||
            cache.status("https://example.org/bad.png") != PreviewImageCache::Status::Failed) &&
           std::chrono::steady_clock::now() < deadline);
  draw_all();
  EXPECT_EQ(cache.status("https://example.org/a.png"), PreviewImageCache::Status::Ready);
  EXPECT_EQ(cache.status("https://example.org/bad.png"), PreviewImageCache::Status::Failed);
  EXPECT_EQ(cache.status("file:///etc/passwd"), PreviewImageCache::Status::Refused);
  // The addresses were drawn in at least two frames, so a refetch per draw, or a retry of the
  // failed one, would push this above 2.
  EXPECT_EQ(fetches.load(), 2) << "each web address once, nothing else";
  EXPECT_EQ(uploads, 1);
  EXPECT_EQ(asked_bytes.load(), ImageLimits{}.max_bytes);
}

}  // namespace
}  // namespace quillhaven::mod_manager
