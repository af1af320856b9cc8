/*
 * Checks the preview decoder against images built in memory by libpng and libjpeg, whose pixels
 * are known in advance, and then against foreign, cut-off and oversized input. The last test
 * covers the cache that fetches, decodes and uploads previews as they are drawn. Its fetch and
 * upload steps are replaced by counting functions, and frames are drawn until both web addresses
 * have reached a final status.
 */
#include "quillhaven/ui/mod_manager/preview_images.hpp"

#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstdlib>
#include <thread>

#include <jpeglib.h>

namespace quillhaven::ui::mod_manager {
namespace {

// A PNG made by libpng, not by the decoder under test; pixel (x, y) is (x, y, 7, 255).
std::string png(int width, int height) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Values above 255 wrap; the larger images are used only for their dimensions.
      for (const int c : {x, y, 7, 255}) rgba.push_back(static_cast<std::uint8_t>(c));
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer, libpng only reports the size needed. The second call writes the image, and
  // size then holds the bytes really used, hence the resize. A row stride of 0 means tightly
  // packed rows.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
  out.resize(size);
  return out;
}

// A baseline JPEG made by libjpeg, every pixel (200, 40, 90); colours is 1 (grey) or 3.
std::string jpeg(int width, int height, int colours = 3) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  // The error handler must be in place before jpeg_create_compress, which already reports problems
  // through it.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = colours;
  info.in_color_space = colours == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on the input colour space, so that must be set first; the quality comes
  // after, because this call resets it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row;
  for (int x = 0; x < width; ++x) {
    if (colours == 1) {
      row.push_back(120);
    } else {
      for (const unsigned char c : {200, 40, 90}) row.push_back(c);
    }
  }
  // All rows are alike, so one buffer serves for each. jpeg_write_scanlines advances
  // next_scanline, which ends the loop.
  while (info.next_scanline < info.image_height) {
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&info, &line, 1);
  }
  // Finishing flushes the data and sets the final buffer and size, so both may be read only after
  // this call.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  // jpeg_mem_dest allocated this buffer with malloc, and destroying the compressor does not
  // release it.
  std::free(buffer);
  return out;
}

TEST(PreviewImages, DecodesJpegToRgba) {
  struct Case {
    int colours;
    std::vector<int> pixel;
  };
  for (const Case& c : {Case{3, {200, 40, 90}}, Case{1, {120, 120, 120}}}) {
    // Neither 9 nor 5 is a multiple of the 8-pixel JPEG block, so partly filled blocks are covered
    // too.
    const auto image = decode_preview_image(jpeg(9, 5, c.colours));
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, 9);
    EXPECT_EQ(image->height, 5);
    ASSERT_EQ(image->rgba.size(), 9u * 5 * 4);
    for (int channel = 0; channel < 3; ++channel) {
      // Byte 40 starts pixel 10, the second one of the second row. JPEG is lossy, hence the
      // tolerance of 3; the grey image must repeat its value in all three channels.
      EXPECT_NEAR(image->rgba[40 + channel], c.pixel[channel], 3) << c.colours << " " << channel;
    }
    EXPECT_EQ(image->rgba[43], 255);
  }
  // Width and height are both checked: 200 exceeds the limit of 100 given here, and 4097 rows
  // exceed the default.
  EXPECT_EQ(decode_preview_image(jpeg(200, 2), {8u << 20, 100}).error(), "the image dimensions are out of bounds");
  EXPECT_EQ(decode_preview_image(jpeg(2, 4097)).error(), "the image dimensions are out of bounds");
}

// Inputs that once crashed the decoder: a 16-bit PNM (heap over-read), a PNM header whose size overflows, and
// a JPEG whose Huffman table writes past its end while only the header is read. None of the formats but PNG
// and JPEG is read at all.
TEST(PreviewImages, RefusesOtherFormatsAndBrokenHeadersCleanly) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    std::string error;
  };
  // The s suffix keeps the zero bytes inside a literal, where a plain one would end at the first.
  // The cut-off PNG and JPEG pass the format check and fail in decoding, so their message differs
  // from that for the other formats.
  const Case refused[] = {
      {"P6 1024 1024 65535\n", "the image format is not readable"},
      {"P61 1\n256\n", "the image format is not readable"},
      {"P64000000000\x0c", "the image format is not readable"},
      {"\xff\xd8\xff\xc4\x00\x16\x00\xff\x66"s, "the image could not be decoded"},
      {"GIF89a\x01\x00\x01\x00\x00\x00\x00;", "the image format is not readable"},
      {"BM\x1e\x00\x00\x00\x00\x00\x00\x00\x1a\x00\x00\x00"s, "the image format is not readable"},
      {"#?RADIANCE\n", "the image format is not readable"},
      {png(4, 4).substr(0, 20), "the image could not be decoded"},
      {jpeg(4, 4).substr(0, 30), "the image could not be decoded"},
  };
  for (const auto& c : refused) {
    const auto image = decode_preview_image(c.bytes);
    ASSERT_FALSE(image) << c.bytes.size();
    EXPECT_EQ(image.error(), c.error) << c.bytes.size();
  }
}

TEST(PreviewImages, DecodesWithinLimitsAndRefusesOversizedImagesBeforeDecoding) {
  const auto image = decode_preview_image(png(3, 2));
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 3);
  EXPECT_EQ(image->height, 2);
  // Six pixels take 24 bytes, so offset 20 is the last pixel, x = 2 and y = 1.
  EXPECT_EQ(std::vector<std::uint8_t>(image->rgba.begin() + 20, image->rgba.end()),
            (std::vector<std::uint8_t>{2, 1, 7, 255}));

  struct Case {
    std::string bytes;
    ImageLimits limits;
    std::string error;
  };
  // In the third case the first limit counts bytes: a PNG's signature and header alone exceed 10.
  // The others fail on a side length, on having no data or on an unknown format.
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
  // Atomic because the fetch function runs off the drawing thread. The plain uploads counter
  // relies on uploads happening on the thread that draws.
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
        // No real texture is made; the id 1 is just a value for the cache to hold.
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
  // The time limit turns a fetch that never finishes into failed expectations rather than an
  // endless loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    draw_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while ((cache.status("https://example.org/a.png") != PreviewImageCache::Status::Ready ||
            cache.status("https://example.org/bad.png") != PreviewImageCache::Status::Failed) &&
           std::chrono::steady_clock::now() < deadline);
  // Draws once more with both addresses settled. Neither the finished image nor the failed one may
  // be fetched again, so the count stays at 2 however many frames ran.
  draw_all();
  EXPECT_EQ(cache.status("https://example.org/a.png"), PreviewImageCache::Status::Ready);
  EXPECT_EQ(cache.status("https://example.org/bad.png"), PreviewImageCache::Status::Failed);
  EXPECT_EQ(cache.status("file:///etc/passwd"), PreviewImageCache::Status::Refused);
  EXPECT_EQ(fetches.load(), 2) << "each web address once, nothing else";
  EXPECT_EQ(uploads, 1);
  // The cache hands the decoder's default byte limit on to the fetch.
  EXPECT_EQ(asked_bytes.load(), ImageLimits{}.max_bytes);
}

}  // namespace
}  // namespace quillhaven::ui::mod_manager
