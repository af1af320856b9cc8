/*
 * Checks the CPU H.264 encoder, which learns the frame size from the frames themselves and gives
 * one access unit for each accepted frame. Because creation sees only the settings, a size or bit
 * rate it cannot take shows up at the first encode, or earlier if configure_for is called. The
 * tests read NAL unit types straight from the returned bytes, and join the units into a raw stream
 * for ffprobe and ffmpeg. Several of them depend on the encoder's state, so they start from a
 * fresh one.
 */
#include "krev_minimap_renderer/encoder/cpu.hpp"

#include "bitstream.hpp"
#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>

using krev_minimap_renderer::encoder::EncoderSettings;
using krev_minimap_renderer::encoder::cpu::CpuH264Encoder;

namespace {

// Returns null after a recorded failure, so callers check the pointer before use. Settings are not
// proved usable here: an oversized bit rate still gets an encoder.
std::unique_ptr<CpuH264Encoder> make(EncoderSettings settings = {}) {
  auto encoder = CpuH264Encoder::create(settings);
  EXPECT_TRUE(encoder) << encoder.error().to_string();
  return encoder ? std::move(*encoder) : nullptr;
}

}  // namespace

TEST(CpuH264, EncodesAStreamThatFfmpegDecodesWithItsColourSignalled) {
  constexpr std::uint32_t kWidth = 96, kHeight = 64, kFrames = 10;
  auto encoder = make();
  ASSERT_TRUE(encoder);
  std::vector<std::uint8_t> stream;
  for (std::uint32_t i = 0; i < kFrames; ++i) {
    auto unit = encoder->encode(encoder_test::synthetic_frame(kWidth, kHeight, i), kWidth, kHeight);
    ASSERT_TRUE(unit) << unit.error().to_string();
    if (i == 0) {
      // A key frame with its parameter sets in front: SPS, PPS, then an IDR slice.
      const auto types = encoder_test::h264_nal_types(*unit);
      // Guards the indexing below. The slice is looked for at the back, which leaves room for
      // other units between the parameter sets and it.
      ASSERT_GE(types.size(), 3U);
      EXPECT_EQ((std::vector<int>{types[0], types[1], types.back()}), (std::vector<int>{7, 8, 5}));
      EXPECT_EQ((std::vector<std::uint8_t>(unit->begin(), unit->begin() + 4)), (std::vector<std::uint8_t>{0, 0, 0, 1}));
    }
    // The units carry their own start codes, so joining them end to end already makes a valid file
    // without a container.
    stream.insert(stream.end(), unit->begin(), unit->end());
  }
  krev_core::TempDir dir;
  const auto file = dir.path() / "out.h264";
  encoder_test::write_file(file, stream);

  // A raw stream has no container to describe it, so size and colour can only come from the
  // parameter sets.
  auto fields = encoder_test::probe_stream(file, "h264", dir.path());
  EXPECT_EQ(fields["codec_name"], "h264") << fields["error"];
  EXPECT_EQ(fields["width"], "96");
  EXPECT_EQ(fields["height"], "64");
  EXPECT_EQ(fields["nb_read_frames"], "10");
  // The frames were converted with the BT.601 matrix into limited range.
  EXPECT_EQ(fields["color_range"], "tv");
  EXPECT_EQ(fields["color_space"], "smpte170m");

  const auto decoded = encoder_test::decode_all(file, "h264", dir.path());
  EXPECT_EQ(decoded.exit_code, 0);
  EXPECT_EQ(decoded.err, "");
}

TEST(CpuH264, FrameSizeLimits) {
  struct Case {
    std::uint32_t width, height;
    bool accepted;
  };
  // A frame must fit 3840x2160 or the same box turned upright. 2160x2162 fits the upright one,
  // while 2162x2162 is too tall for the first and too wide for the second, although it has far
  // fewer pixels than either.
  const Case cases[] = {
      {3840, 2160, true}, {2160, 3840, true}, {2160, 2162, true}, {3842, 2160, false}, {2162, 2162, false},
  };
  for (const auto& c : cases) {
    // A new encoder for each case keeps the configuration of one size from affecting the next.
    auto encoder = make();
    ASSERT_TRUE(encoder);
    auto unit = encoder->encode(encoder_test::solid_frame(c.width, c.height, 20, 25, 35), c.width, c.height);
    EXPECT_EQ(unit.has_value(), c.accepted) << c.width << "x" << c.height;
    // The second condition keeps error() from being called on a success that the check above has
    // already reported.
    if (!c.accepted && !unit) {
      EXPECT_EQ(unit.error().to_string(),
                "encode failed: openh264 encode: Encoder max resolution 3840x2160 horizontal or 2160x3840 vertical");
    }
  }
}

TEST(CpuH264, RefusesABitRateBeyondItsSignedField) {
  // 2147483648 is one more than a signed 32-bit field can hold. Creation still succeeds, and the
  // first frame meets the failure.
  auto encoder = make(EncoderSettings{.bitrate = 2147483648U});
  ASSERT_TRUE(encoder);
  auto unit = encoder->encode(encoder_test::solid_frame(64, 48, 1, 2, 3), 64, 48);
  ASSERT_FALSE(unit);
  EXPECT_EQ(unit.error().message(), "encode failed");
  EXPECT_EQ(unit.error().sources().front(), "openh264 encode");
}

TEST(CpuH264, ANewFrameSizeStartsAgainWithAKeyFrame) {
  auto encoder = make();
  ASSERT_TRUE(encoder);
  for (std::uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(encoder->encode(encoder_test::synthetic_frame(64, 48, i), 64, 48));
  auto later = encoder->encode(encoder_test::synthetic_frame(64, 48, 3), 64, 48);
  ASSERT_TRUE(later);
  // Type 1 is a slice of an ordinary, non-IDR picture. It must be the only unit, which shows that
  // parameter sets are not repeated while the size stays the same.
  EXPECT_EQ(encoder_test::h264_nal_types(*later), std::vector<int>{1});

  auto resized = encoder->encode(encoder_test::synthetic_frame(96, 64, 4), 96, 64);
  ASSERT_TRUE(resized) << resized.error().to_string();
  const auto types = encoder_test::h264_nal_types(*resized);
  // The new size needs a new SPS, type 7, wherever it stands in the unit; the IDR slice, type 5,
  // comes last.
  EXPECT_NE(std::find(types.begin(), types.end(), 7), types.end());
  EXPECT_EQ(types.back(), 5);
}

// An encoder configured before its first frame gives the stream of one configured by that frame; a size it
// refuses leaves it unconfigured, for the frames to configure it as without.
TEST(CpuH264, ConfiguringAheadLeavesTheStreamAsItWas) {
  // Encodes the same six frames on each call, so two encoders in the same state give the same
  // bytes.
  const auto stream = [](CpuH264Encoder& encoder) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t i = 0; i < 6; ++i) {
      auto unit = encoder.encode(encoder_test::synthetic_frame(64, 48, i), 64, 48);
      EXPECT_TRUE(unit) << unit.error().to_string();
      if (unit) out.insert(out.end(), unit->begin(), unit->end());
    }
    return out;
  };
  auto lazy = make();
  ASSERT_TRUE(lazy);
  const auto expected = stream(*lazy);
  // Rules out a comparison of empty or nearly empty streams, which would pass without proving
  // anything.
  ASSERT_GT(expected.size(), 100U);
  struct Case {
    std::uint32_t width, height;
    bool succeeds;
  };
  // The first case configures the size the frames really have. The second is wider than the limit,
  // so configuring fails and the first 64x48 frame has to do it.
  for (const Case c : {Case{64, 48, true}, Case{3842, 2160, false}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    auto ahead = make();
    ASSERT_TRUE(ahead);
    EXPECT_EQ(ahead->configure_for(c.width, c.height).has_value(), c.succeeds);
    // Compared inside EXPECT_TRUE, so a mismatch does not print both byte vectors.
    EXPECT_TRUE(stream(*ahead) == expected);
  }
}

// A bit rate the encoder refuses fails its configuring ahead, and the first frame still meets the same failure.
TEST(CpuH264, AFailedConfiguringAheadLeavesTheFirstFrameItsFailure) {
  auto encoder = make(EncoderSettings{.bitrate = 2147483648U});
  ASSERT_TRUE(encoder);
  const auto configured = encoder->configure_for(64, 48);
  ASSERT_FALSE(configured);
  const auto unit = encoder->encode(encoder_test::solid_frame(64, 48, 1, 2, 3), 64, 48);
  ASSERT_FALSE(unit);
  // The texts must be equal, so a caller may ignore the early failure and still get the full error
  // from the first frame.
  EXPECT_EQ(unit.error().to_string(), configured.error().to_string());
}
