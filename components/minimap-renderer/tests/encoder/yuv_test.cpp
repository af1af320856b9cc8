/*
 * Checks the conversion of RGB pixels to YUV 4:2:0 against worked values, against ffmpeg, and
 * between its own paths. Scalar and vector kernels, RGB and opaque premultiplied input, whole
 * pictures and areas, and one-buffer and separate-plane forms must agree byte for byte, while
 * ffmpeg may differ by one step. Many output buffers are filled with a marker first, so a byte
 * left unwritten or written by mistake shows up as a difference. The random pixels come from fixed
 * seeds, which makes a failure repeatable.
 */
#include "krev_minimap_renderer/encoder/yuv.hpp"

#include "../../src/encoder/yuv_kernel.hpp"
#include "bitstream.hpp"
#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <random>

namespace yuv = krev_minimap_renderer::encoder::yuv;
using encoder_test::solid_frame;

TEST(Yuv, Bt601LimitedFollowsTheExactFormulas) {
  struct Case {
    std::array<std::uint8_t, 3> rgb;
    std::array<int, 3> yuv;
  };
  // White and black give the ends of the limited luma range, 235 and 16, with neutral chroma of
  // 128. For red, U is -0.1484375 * 255 + 128 = 90.15, which gives 90.
  const Case cases[] = {
      {{255, 255, 255}, {235, 128, 128}}, {{0, 0, 0}, {16, 128, 128}},   {{255, 0, 0}, {81, 90, 239}},
      {{0, 255, 0}, {144, 54, 34}},       {{0, 0, 255}, {40, 239, 110}},
  };
  for (const auto& c : cases) {
    const auto rgb = solid_frame(2, 2, c.rgb[0], c.rgb[1], c.rgb[2]);
    // A 2 x 2 picture takes 6 bytes: four luma samples, then one U at index 4 and one V at index
    // 5.
    std::vector<std::uint8_t> out(6);
    ASSERT_TRUE(yuv::rgb_to_i420_bt601_limited(rgb, 2, 2, out));
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 4), std::vector<std::uint8_t>(4, c.yuv[0]));
    EXPECT_EQ(out[4], c.yuv[1]) << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]);
    EXPECT_EQ(out[5], c.yuv[2]);
  }
}

TEST(Yuv, ChromaIsTheAverageOfEachBlock) {
  // Four reds 0, 255, 255, 255 average to 191.25; U = -0.1484375 * 191.25 + 128 = 99.6 -> 99.
  std::vector<std::uint8_t> rgb = {0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
  std::vector<std::uint8_t> out(6);
  ASSERT_TRUE(yuv::rgb_to_i420_bt601_limited(rgb, 2, 2, out));
  // Luma is not averaged: the black pixel keeps 16 and its red neighbour 81, while all four pixels
  // share one U and one V.
  EXPECT_EQ(out[0], 16);
  EXPECT_EQ(out[1], 81);
  EXPECT_EQ(out[4], 99);
  EXPECT_EQ(out[5], 211);
}

TEST(Yuv, RefusesOddSizesAndWrongBuffers) {
  // A 4 x 4 frame needs 48 bytes of RGB and 16 + 4 + 4 = 24 bytes of output. The three 4 x 4 calls
  // below are each one byte short in a single buffer: 47 bytes of input, a V plane of 3, and an
  // NV12 buffer of 23.
  std::vector<std::uint8_t> out(6 * 4);
  std::vector<std::uint8_t> y(16), u(4), v(4);
  EXPECT_FALSE(yuv::rgb_to_i420_bt601_limited(std::vector<std::uint8_t>(3 * 3 * 4), 3, 4, out));
  EXPECT_FALSE(yuv::rgb_to_i420_bt601_limited(std::vector<std::uint8_t>(0), 0, 0, out));
  EXPECT_FALSE(yuv::rgb_to_i420_bt601_limited(std::vector<std::uint8_t>(47), 4, 4, out));
  EXPECT_FALSE(yuv::rgb_to_i420_bt709_limited(std::vector<std::uint8_t>(48), 4, 4, y, u, std::span(v).first(3)));
  const auto wrong = yuv::rgb_to_nv12_bt709_full(std::vector<std::uint8_t>(48), 4, 4, std::span(out).first(23));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "NV12 plane holds 23 bytes, needs 24");
}

// ffmpeg's own BT.709 conversion of colour bars agrees within one step; chroma is compared inside the bars,
// away from the edges where the two chroma filters differ.
TEST(Yuv, Bt709AgreesWithFfmpeg) {
  // Each bar is 8 chroma columns wide. The frame is 128 x 16, which must stay equal to the size
  // written out in the ffmpeg arguments, since raw video carries no size of its own.
  constexpr std::uint32_t kBar = 16, kWidth = kBar * 8, kHeight = 16;
  const std::array<std::array<std::uint8_t, 3>, 8> bars = {{{255, 255, 255},
                                                            {255, 255, 0},
                                                            {0, 255, 255},
                                                            {0, 255, 0},
                                                            {255, 0, 255},
                                                            {255, 0, 0},
                                                            {0, 0, 255},
                                                            {40, 90, 160}}};
  std::vector<std::uint8_t> rgb(kWidth * kHeight * 3);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 3; ++c) rgb[(y * kWidth + x) * 3 + c] = bars[x / kBar][c];
    }
  }
  krev_core::TempDir dir;
  encoder_test::write_file(dir.path() / "bars.rgb", rgb);

  struct Variant {
    const char* range;
    const char* pix_fmt;
  };
  // The two BT.709 conversions differ in both range and layout: limited range (tv) goes to I420
  // and full range (pc) to NV12.
  for (const Variant v : {Variant{"tv", "yuv420p"}, Variant{"pc", "nv12"}}) {
    const auto ran =
        encoder_test::run("/usr/bin/ffmpeg",
                          {"-nostdin", "-v", "error", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "128x16", "-i",
                           (dir.path() / "bars.rgb").string(), "-vf",
                           std::string("scale=out_color_matrix=bt709:out_range=") + v.range + ":flags=accurate_rnd",
                           "-pix_fmt", v.pix_fmt, "-f", "rawvideo", "-y", (dir.path() / "ref.yuv").string()},
                          dir.path());
    ASSERT_EQ(ran.exit_code, 0) << ran.err;
    const auto ref = encoder_test::read_file(dir.path() / "ref.yuv");
    // 4:2:0 takes one and a half bytes per pixel, here 128 * 16 * 3 / 2 = 3072.
    ASSERT_EQ(ref.size(), kWidth * kHeight * 3 / 2);

    std::vector<std::uint8_t> ours(ref.size());
    const std::size_t luma = kWidth * kHeight;
    if (std::string(v.range) == "tv") {
      ASSERT_TRUE(yuv::rgb_to_i420_bt709_limited(rgb, kWidth, kHeight, std::span(ours).first(luma),
                                                 std::span(ours).subspan(luma, luma / 4),
                                                 std::span(ours).subspan(luma + luma / 4)));
    } else {
      ASSERT_TRUE(yuv::rgb_to_nv12_bt709_full(rgb, kWidth, kHeight, ours));
    }
    for (std::size_t i = 0; i < luma; ++i) ASSERT_LE(std::abs(ours[i] - ref[i]), 1) << v.range << " Y " << i;
    // Chroma columns 2..5 of each 8-column bar: both planes of I420, or both interleaved samples of NV12.
    for (std::size_t i = luma; i < ref.size(); ++i) {
      // For I420 the offset is reduced to its plane and then to a row of 64 samples. An NV12 row
      // holds 128 bytes of U, V pairs, so its offset is halved: offset 21 is the V of column 10,
      // which is column 2 of the second bar and is compared.
      const std::size_t column =
          std::string(v.range) == "tv" ? (i - luma) % (luma / 4) % (kWidth / 2) : (i - luma) % kWidth / 2;
      if (column % (kBar / 2) < 2 || column % (kBar / 2) > 5) continue;
      ASSERT_LE(std::abs(ours[i] - ref[i]), 1) << v.range << " chroma " << i;
    }
  }
}

// The vector kernel gives the scalar kernel's bytes for every layout, over sizes that leave a tail of pixels
// beside its 16-pixel blocks and pixels that reach both ends of the clamps.
TEST(Yuv, VectorKernelGivesTheScalarBytes) {
  if (!yuv::vector_kernel_available()) GTEST_SKIP() << "no AVX2 and FMA on this processor";
  std::mt19937 random(47);
  std::uniform_int_distribution<int> byte(0, 255);
  struct Size {
    std::uint32_t width, height;
  };
  // Widths 2 and 14 are all tail, 16 is one block with no tail, 18 and 50 leave two pixels after
  // one and three blocks, and 1048 leaves 8 after 65.
  for (const Size size : {Size{2, 2}, Size{14, 4}, Size{16, 2}, Size{18, 6}, Size{50, 10}, Size{1048, 8}}) {
    std::vector<std::uint8_t> rgb(std::size_t{size.width} * size.height * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) {
      // Runs of black and white between the noise, so that whole blocks sit at the clamps.
      const std::size_t band = i / 96 % 4;
      // A band is 96 bytes, or 32 RGB pixels, and the order is noise, black, noise, white.
      rgb[i] = band == 1 ? 0 : band == 3 ? 255 : static_cast<std::uint8_t>(byte(random));
    }
    for (const yuv::Picture picture :
         {yuv::Picture::I420Bt601Limited, yuv::Picture::I420Bt709Limited, yuv::Picture::Nv12Bt709Full}) {
      const std::size_t bytes = yuv::picture_bytes(picture, size.width, size.height);
      // The fills differ, so a byte that neither kernel writes fails the comparison instead of
      // passing as equal.
      std::vector<std::uint8_t> scalar(bytes, 7), vector(bytes, 9);
      ASSERT_TRUE(yuv::convert_picture(picture, rgb, size.width, size.height, scalar, yuv::Kernel::Scalar));
      ASSERT_TRUE(yuv::convert_picture(picture, rgb, size.width, size.height, vector, yuv::Kernel::Vector));
      for (std::size_t i = 0; i < bytes; ++i) {
        // Cast to int so that a failure prints numbers and not characters.
        ASSERT_EQ(int(vector[i]), int(scalar[i]))
            << "layout " << int(picture) << " size " << size.width << "x" << size.height << " byte " << i;
      }
    }
  }
}

// Premultiplied 32-bit pixels (B, G, R, A, rows with padding) that are opaque convert to the bytes of the same
// frame as RGB, with both kernels and sizes with and without a tail beside the 16- and 32-pixel blocks; where some are
// translucent, in a block or in the tail, the two kernels still agree.
TEST(Yuv, PremultipliedPixelsGiveTheBytesOfTheRgbFrame) {
  std::mt19937 random(9);
  std::uniform_int_distribution<int> byte(0, 255);
  struct Size {
    std::uint32_t width, height;
  };
  // Width 32 fills one large block, 48 adds a 16-pixel one, and 18 and 1048 also leave a tail.
  for (const Size size : {Size{2, 2}, Size{18, 4}, Size{32, 2}, Size{48, 2}, Size{1048, 6}}) {
    // The 8 bytes after each row keep the 0x5A fill. A conversion that took rows as packed would
    // read them as pixels and shift each later row.
    const std::size_t stride = std::size_t{size.width} * 4 + 8;
    std::vector<std::uint8_t> bgra(stride * size.height, 0x5A);
    std::vector<std::uint8_t> rgb;
    for (std::uint32_t y = 0; y < size.height; ++y) {
      for (std::uint32_t x = 0; x < size.width; ++x) {
        std::uint8_t* p = bgra.data() + y * stride + std::size_t{x} * 4;
        // Runs of black and white between the noise, so that whole blocks reach the largest and smallest sums.
        const std::uint32_t band = (x / 32 + y) % 4;
        // Adding y moves the bands on by one per row, so even a picture 18 pixels wide has a
        // noise, a black, a noise and a white row.
        for (int k = 0; k < 3; ++k) {
          p[k] = band == 1 ? 0 : band == 3 ? 255 : static_cast<std::uint8_t>(byte(random));
        }
        p[3] = 255;
        // The pixel is stored as B, G, R, so it is read backwards to build the same frame in RGB
        // order.
        rgb.insert(rgb.end(), {p[2], p[1], p[0]});
      }
    }
    auto translucent = bgra;
    // First, middle and last pixel of the bottom row; at width 2 the last two are the same pixel.
    for (const std::uint32_t x : {0U, size.width / 2, size.width - 1}) {
      std::uint8_t* p = translucent.data() + stride * (size.height - 1) + std::size_t{x} * 4;
      // The first pixel is fully transparent. The others get 90 to 249, so they are never opaque:
      // at width 18, x = 9 gives 99 and x = 17 gives 107.
      const auto alpha = static_cast<std::uint8_t>(x == 0 ? 0 : 90 + x % 160);
      // Scaling by alpha keeps each colour at or below it, as premultiplied pixels require: 200 at
      // alpha 99 becomes 77.
      for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(byte(random) * alpha / 255);
      p[3] = alpha;
    }
    for (const yuv::Picture picture :
         {yuv::Picture::I420Bt601Limited, yuv::Picture::I420Bt709Limited, yuv::Picture::Nv12Bt709Full}) {
      const std::size_t bytes = yuv::picture_bytes(picture, size.width, size.height);
      std::vector<std::uint8_t> expected(bytes);
      ASSERT_TRUE(yuv::convert_picture(picture, rgb, size.width, size.height, expected));
      std::vector<std::uint8_t> scalar(bytes, 1), vector(bytes, 2);
      for (const yuv::Kernel kernel : {yuv::Kernel::Scalar, yuv::Kernel::Vector}) {
        std::vector<std::uint8_t> out(bytes, 5);
        ASSERT_TRUE(yuv::convert_premultiplied(picture, bgra, stride, size.width, size.height, out, kernel));
        EXPECT_EQ(out, expected) << "layout " << int(picture) << " width " << size.width << " kernel " << int(kernel);
        // The translucent frame has no RGB counterpart to compare with, so each kernel's result is
        // kept and the two are compared after the loop.
        auto& mixed = kernel == yuv::Kernel::Scalar ? scalar : vector;
        ASSERT_TRUE(yuv::convert_premultiplied(picture, translucent, stride, size.width, size.height, mixed, kernel));
      }
      EXPECT_EQ(vector, scalar) << "layout " << int(picture) << " width " << size.width;
      // Guards the check above: two kernels that both ignored the translucent pixels would agree
      // with each other, but would then also equal the opaque result.
      EXPECT_NE(vector, expected);
    }
  }
  std::vector<std::uint8_t> out(6);
  // Two rows of 8 bytes need 16, so 15 is refused. The next call has all 16 but asks for the Rgb
  // layout.
  EXPECT_FALSE(yuv::convert_premultiplied(yuv::Picture::I420Bt601Limited, std::vector<std::uint8_t>(15), 8, 2, 2, out));
  EXPECT_FALSE(yuv::convert_premultiplied(yuv::Picture::Rgb, std::vector<std::uint8_t>(16), 8, 2, 2, out));
}

// Areas converted one by one into a picture that held something else: inside each, the whole conversion's bytes;
// outside, what was there. Areas of 16-pixel tiles (the last one narrower) and odd spots of two pixels, on both
// kernels and every layout, with translucent pixels among opaque ones.
TEST(Yuv, AnAreaGetsTheWholeConversionsBytesAndNothingElseChanges) {
  std::mt19937 random(31);
  constexpr std::uint32_t kWidth = 72, kHeight = 36;
  const std::size_t stride = kWidth * 4 + 16;
  std::vector<std::uint8_t> bgra(stride * kHeight);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      std::uint8_t* p = bgra.data() + y * stride + std::size_t{x} * 4;
      // In each row every 23rd pixel gets a random alpha, at a different x from row to row; the
      // rest are opaque.
      const auto alpha = static_cast<std::uint8_t>((x * 7 + y) % 23 == 0 ? random() % 256 : 255);
      // The remainder cannot exceed alpha, which keeps the pixel validly premultiplied. The + 1
      // lets a colour reach alpha itself and avoids a division by zero when alpha is 0.
      for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(random() % (alpha + 1));
      p[3] = alpha;
    }
  }
  // Together these cover the 72 x 36 picture with no gap or overlap: three areas across rows 0 to
  // 15, one full-width strip to row 31, and two areas for the last four rows. Any 0xC3 left in
  // pieces therefore means a missed byte.
  const std::vector<yuv::Area> areas{{0, 0, 16, 16}, {16, 0, 48, 16}, {64, 0, 8, 16}, {0, 16, 72, 16},
                                     {0, 32, 32, 4}, {32, 32, 40, 4}};
  for (const yuv::Picture picture :
       {yuv::Picture::I420Bt601Limited, yuv::Picture::I420Bt709Limited, yuv::Picture::Nv12Bt709Full}) {
    const std::size_t bytes = yuv::picture_bytes(picture, kWidth, kHeight);
    for (const yuv::Kernel kernel : {yuv::Kernel::Scalar, yuv::Kernel::Vector}) {
      std::vector<std::uint8_t> whole(bytes);
      ASSERT_TRUE(yuv::convert_premultiplied(picture, bgra, stride, kWidth, kHeight, whole, kernel));
      std::vector<std::uint8_t> pieces(bytes, 0xC3);
      for (const yuv::Area& area : areas) {
        ASSERT_TRUE(yuv::convert_premultiplied_area(picture, bgra, stride, kWidth, kHeight, pieces, area, kernel));
      }
      EXPECT_EQ(pieces, whole) << "layout " << int(picture) << " kernel " << int(kernel);
      // One 2 x 2 spot alone: its four luma samples and its chroma pair change, nothing else.
      std::vector<std::uint8_t> spot(bytes, 0xC3);
      ASSERT_TRUE(yuv::convert_premultiplied_area(picture, bgra, stride, kWidth, kHeight, spot, {10, 6, 2, 2}, kernel));
      std::vector<std::uint8_t> expected(bytes, 0xC3);
      const std::size_t luma = std::size_t{kWidth} * kHeight;
      // Luma comes from rows 6 and 7, columns 10 and 11, and chroma from row 3. In NV12 that row
      // is 72 bytes long with the pair at 10 and 11. In I420 it is 36 bytes long with the sample
      // at column 5, once in U and again luma / 4 = 648 bytes later in V.
      std::vector<std::size_t> at{6 * kWidth + 10, 6 * kWidth + 11, 7 * kWidth + 10, 7 * kWidth + 11};
      if (picture == yuv::Picture::Nv12Bt709Full) {
        at.insert(at.end(), {luma + 3 * kWidth + 10, luma + 3 * kWidth + 11});
      } else {
        at.insert(at.end(), {luma + 3 * (kWidth / 2) + 5, luma + luma / 4 + 3 * (kWidth / 2) + 5});
      }
      // The expected bytes come from the whole conversion, so the spot must match it and not
      // merely change.
      for (const std::size_t i : at) expected[i] = whole[i];
      EXPECT_EQ(spot, expected) << "layout " << int(picture) << " kernel " << int(kernel);
    }
  }
  std::vector<std::uint8_t> out(yuv::picture_bytes(yuv::Picture::I420Bt601Limited, kWidth, kHeight));
  // One rule is broken at a time: odd x, odd width, right edge at 74 of 72, bottom edge at 38 of
  // 36. Corners and sides must be even because a chroma sample covers 2 x 2 pixels.
  for (const yuv::Area& bad : {yuv::Area{1, 0, 2, 2}, yuv::Area{0, 0, 3, 2}, yuv::Area{70, 0, 4, 2},
                               yuv::Area{0, 34, 2, 4}}) {
    EXPECT_FALSE(
        yuv::convert_premultiplied_area(yuv::Picture::I420Bt601Limited, bgra, stride, kWidth, kHeight, out, bad));
  }
}

// The one-buffer form lays I420 out as Y, U, V and agrees with the separate planes of the AV1 form.
TEST(Yuv, PictureLayoutsMatchThePlaneForms) {
  const auto rgb = encoder_test::synthetic_frame(64, 32, 3);
  const std::size_t luma = 64 * 32;
  std::vector<std::uint8_t> picture(yuv::picture_bytes(yuv::Picture::I420Bt709Limited, 64, 32));
  ASSERT_TRUE(yuv::convert_picture(yuv::Picture::I420Bt709Limited, rgb, 64, 32, picture));
  std::vector<std::uint8_t> y(luma), u(luma / 4), v(luma / 4);
  ASSERT_TRUE(yuv::rgb_to_i420_bt709_limited(rgb, 64, 32, y, u, v));
  // Appending U and then V to the luma puts them at offsets 2048 and 2560, the order expected of
  // the one-buffer form.
  y.insert(y.end(), u.begin(), u.end());
  y.insert(y.end(), v.begin(), v.end());
  EXPECT_EQ(picture, y);

  // The Rgb layout has no subsampling: its picture is the frame itself, 64 * 32 * 3 = 6144 bytes.
  std::vector<std::uint8_t> copy(yuv::picture_bytes(yuv::Picture::Rgb, 64, 32));
  ASSERT_TRUE(yuv::convert_picture(yuv::Picture::Rgb, rgb, 64, 32, copy));
  EXPECT_EQ(copy, rgb);
  // I420 at this size needs 3072 bytes, so a 100-byte output is refused.
  EXPECT_FALSE(yuv::convert_picture(yuv::Picture::I420Bt601Limited, rgb, 64, 32, std::span(copy).first(100)));
}
