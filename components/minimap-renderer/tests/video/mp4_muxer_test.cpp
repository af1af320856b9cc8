/*
 * Tests the conversion of seconds to container ticks and the MP4 muxer that stores encoded samples
 * at those ticks. Small hand-written H.264 samples are enough to check what the muxer refuses,
 * since they are never decoded. A real H.265 stream made by ffmpeg is then cut into access units,
 * passed through the same calls as an encoder's output, written to disk and read back with outside
 * tools.
 */
#include "mp4_muxer.hpp"

#include "../encoder/bitstream.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_minimap_renderer/encoder/worker.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

namespace fs = std::filesystem;
using krev_minimap_renderer::encoder::EncodedPacket;
using krev_minimap_renderer::encoder::EncoderKind;
using krev_minimap_renderer::encoder::to_encoded_sample;
using krev_minimap_renderer::encoder::VideoCodec;
using krev_minimap_renderer::video::Mp4Muxer;
using krev_minimap_renderer::video::seconds_to_ticks;

namespace {

using Bytes = std::vector<std::uint8_t>;
// Enough of an H.264 key frame for the container: SPS, PPS and an IDR slice.
const Bytes kKey{0,    0,    0,    1,    0x67, 0x42, 0xC0, 0x1E, 0xDA, 0x02, 0x80, 0xBF, 0xE5, 0x84, 0x00,
                 0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x03, 0x00, 0xF2, 0x3C, 0x58, 0xBA, 0x80, 0,    0,
                 0,    1,    0x68, 0xCE, 0x3C, 0x80, 0,    0,    0,    1,    0x65, 0x88, 0x84, 0x00};
// The low five bits of 0x41 give NAL type 1, a slice that is not a key frame.
const Bytes kDelta{0, 0, 0, 1, 0x41, 0x9A, 0x02};

}  // namespace

// A second has 90000 ticks, so 2/30 s is 6000. Half a tick rounds up to 1, a negative time becomes
// 0, and a time too large for 64 bits becomes the largest value instead of wrapping.
TEST(Mp4Muxer, TicksRoundHalfAwayAndSaturate) {
  EXPECT_EQ(seconds_to_ticks(2.0 / 30.0), 6000u);
  EXPECT_EQ(seconds_to_ticks(0.5 / 90000.0), 1u);
  EXPECT_EQ(seconds_to_ticks(-1.0), 0u);
  EXPECT_EQ(seconds_to_ticks(1e300), std::numeric_limits<std::uint64_t>::max());
}

TEST(Mp4Muxer, RefusesSamplesItCannotPlace) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint64_t, Bytes>> samples;  // the last one is refused
    bool key;                                              // of the last one
    const char* error;
  };
  // In the second case the sample is flagged as a key frame and does hold an IDR slice, but no SPS
  // or PPS comes with it. In the last case the second sample starts 2^32 ticks after the first,
  // one more than a 32-bit duration can hold.
  const Case cases[] = {
      {"delta first", {{0, kDelta}}, false, "first sample is not a key frame"},
      {"no parameter sets", {{0, Bytes{0, 0, 1, 0x65, 1}}}, true, "first sample carries no parameter sets"},
      {"empty", {{0, kKey}, {3000, {}}}, false, "empty sample"},
      {"same time", {{0, kKey}, {3000, kDelta}, {3000, kDelta}}, false, "sample time not after the previous one"},
      {"gap beyond 32 bits", {{0, kKey}, {std::uint64_t{1} << 32, kDelta}}, false, "duration overflow"},
  };
  for (const auto& c : cases) {
    // Each case gets its own muxer, so what one case wrote cannot change the error of the next.
    auto muxer = Mp4Muxer::create({VideoCodec::H264, {}, 64, 48});
    ASSERT_TRUE(muxer);
    // Writes all samples but the last, which must be accepted, the first of them as the key frame.
    // A case with a single sample skips this loop.
    for (std::size_t i = 0; i + 1 < c.samples.size(); ++i) {
      ASSERT_TRUE((*muxer)->write_sample(c.samples[i].first, c.samples[i].second, i == 0)) << c.name;
    }
    const auto& [ticks, data] = c.samples.back();
    auto refused = (*muxer)->write_sample(ticks, data, c.key);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error(), c.error) << c.name;
  }

  // One key frame is enough for a complete file, and finalizing closes the muxer for good: a
  // sample that would otherwise be valid is then refused.
  auto muxer = Mp4Muxer::create({VideoCodec::H264, {}, 64, 48});
  ASSERT_TRUE((*muxer)->write_sample(0, kKey, true));
  auto file = (*muxer)->finalize();
  ASSERT_TRUE(file) << file.error();
  EXPECT_GT(file->size(), kKey.size());
  EXPECT_EQ((*muxer)->write_sample(3000, kDelta, false).error(), "sample after finalization");
}

TEST(Mp4Muxer, CarriesAnH265StreamMadeByAnotherEncoder) {
  krev_core::TempDir dir;
  const fs::path raw = dir.path() / "clip.hevc";
  // Every access unit begins with a delimiter (type 35), so the stream splits without a parser.
  const auto made = encoder_test::run(
      "/usr/bin/ffmpeg",
      {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc=s=64x64:r=30:d=0.2", "-pix_fmt", "yuv420p", "-c:v",
       "libx265", "-x265-params", "bframes=0:aud=1:log-level=none", "-f", "hevc", raw.string()},
      dir.path());
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const Bytes stream = encoder_test::read_file(raw);
  std::vector<std::size_t> starts;
  // The NAL type sits in bits 1 to 6 of the byte after the start code 0 0 1, so a delimiter's 0x46
  // gives 35. If another zero stands before the start code, it belongs to the four-byte form, and
  // the unit begins one byte earlier.
  for (std::size_t i = 0; i + 4 < stream.size(); ++i) {
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && ((stream[i + 3] >> 1) & 0x3F) == 35) {
      starts.push_back(i > 0 && stream[i - 1] == 0 ? i - 1 : i);
    }
  }
  // 0.2 seconds at 30 frames per second make six pictures, each with one delimiter.
  ASSERT_EQ(starts.size(), 6u);
  // The end of the stream closes the last unit, so each unit runs from one entry to the next.
  starts.push_back(stream.size());

  auto muxer = Mp4Muxer::create({VideoCodec::H265, EncoderKind::Gpu, 64, 64});
  ASSERT_TRUE(muxer);
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    Bytes unit(stream.begin() + static_cast<std::ptrdiff_t>(starts[k]),
               stream.begin() + static_cast<std::ptrdiff_t>(starts[k + 1]));
    // k is the frame number from which the sample gets its time in seconds. With B-frames turned
    // off in the stream, the order of the units is also the order of display.
    auto sample = to_encoded_sample(EncodedPacket{EncodedPacket::AccessUnit{std::move(unit)}}, VideoCodec::H265, k);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->key_frame, k == 0) << k;
    ASSERT_TRUE((*muxer)->write_sample(seconds_to_ticks(sample->time), std::move(sample->data), sample->key_frame));
  }
  auto file = (*muxer)->finalize();
  ASSERT_TRUE(file) << file.error();
  const fs::path mp4 = dir.path() / "clip.mp4";
  encoder_test::write_file(mp4, *file);

  const auto probe = encoder_test::probe_stream(mp4, "mp4", dir.path());
  // The text after << is evaluated only when the check fails, that is when the "error" entry
  // exists, so at() does not throw on a good probe.
  EXPECT_EQ(probe.count("error"), 0u) << probe.at("error");
  EXPECT_EQ(probe.at("codec_name"), "hevc");
  EXPECT_EQ(probe.at("nb_read_frames"), "6");
  // The GPU path converts to BT.709 full range, and the container says so (primaries, transfer and
  // matrix 1, full-range bit set) whatever the stream itself carries.
  const std::string_view bytes(reinterpret_cast<const char*>(file->data()), file->size());
  const auto colr = bytes.find("colrnclx");
  ASSERT_NE(colr, std::string_view::npos);
  // After the box type and "nclx" come three 16-bit numbers and one byte whose top bit is the
  // full-range flag. The length 7 is given because the text contains zero bytes, which would
  // otherwise end it at once.
  EXPECT_EQ(bytes.substr(colr + 8, 7), std::string_view("\0\1\0\1\0\1\x80", 7));
  const auto decoded = encoder_test::decode_all(mp4, "mp4", dir.path());
  EXPECT_EQ(decoded.exit_code, 0);
  EXPECT_EQ(decoded.err, "");
}
