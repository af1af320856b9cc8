/*
 * Drives the CPU AV1 encoder from RGB frames to packets and checks the result both directly and
 * through ffmpeg's tools. Frames go in one by one through encode, which may give back nothing yet,
 * and finish then drains what is still held, so a test has the whole stream only after both.
 * Further tests cover refused input, the choice between quantizer and bit rate, and a tile count
 * that follows the processor affinity of the process.
 */
#include "krev_minimap_renderer/encoder/cpu_av1.hpp"

#include "bitstream.hpp"
#include "krev_core/temp_dir.hpp"

#include "qh_test_run/affinity.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <vector>

using krev_minimap_renderer::encoder::EncodedPacket;
using krev_minimap_renderer::encoder::EncoderSettings;
using krev_minimap_renderer::encoder::cpu_av1::CpuAv1Encoder;

namespace {

// Gives null after recording a failure, because a fatal assertion cannot be used in a function
// that returns a value. Callers that go on to use the encoder check the pointer first.
std::unique_ptr<CpuAv1Encoder> make(std::uint32_t width, std::uint32_t height, EncoderSettings settings = {}) {
  auto encoder = CpuAv1Encoder::create(width, height, settings);
  EXPECT_TRUE(encoder) << encoder.error().to_string();
  return encoder ? std::move(*encoder) : nullptr;
}

// Every packet of `frames` synthetic frames, from encode and then finish.
std::vector<EncodedPacket> encode_all(CpuAv1Encoder& encoder, std::uint32_t width, std::uint32_t height,
                                      std::uint32_t frames, std::size_t* from_encode = nullptr) {
  std::vector<EncodedPacket> packets;
  for (std::uint32_t i = 0; i < frames; ++i) {
    auto got = encoder.encode(encoder_test::synthetic_frame(width, height, i));
    EXPECT_TRUE(got) << got.error().to_string();
    // A failed frame is recorded and passed over, so the packet count a caller checks comes out
    // short as well.
    if (got) packets.insert(packets.end(), got->begin(), got->end());
  }
  // Taken before finish, so that a caller can tell the packets encode gave at once from the
  // drained ones.
  if (from_encode) *from_encode = packets.size();
  auto rest = encoder.finish();
  EXPECT_TRUE(rest) << rest.error().to_string();
  if (rest) packets.insert(packets.end(), rest->begin(), rest->end());
  return packets;
}

// Counts the payload alone, without any container bytes, so sizes of two encodes compare directly.
std::size_t total_bytes(const std::vector<EncodedPacket>& packets) {
  std::size_t bytes = 0;
  for (const auto& p : packets) bytes += std::get<EncodedPacket::Timed>(p.value).data.size();
  return bytes;
}

}  // namespace

TEST(CpuAv1, EncodesAStreamThatFfmpegDecodesWithItsColourSignalled) {
  constexpr std::uint32_t kWidth = 64, kHeight = 64, kFrames = 12;
  auto encoder = make(kWidth, kHeight);
  ASSERT_TRUE(encoder);
  std::size_t from_encode = 0;
  const auto packets = encode_all(*encoder, kWidth, kHeight, kFrames, &from_encode);
  // Counts frames handed in, not packets received, so the look-ahead does not affect it.
  EXPECT_EQ(encoder->frames_sent(), kFrames);
  // The encoder looks ahead: the first frames give nothing at once, and finish brings the rest.
  EXPECT_LT(from_encode, packets.size());
  ASSERT_EQ(packets.size(), kFrames);
  for (std::size_t i = 0; i < packets.size(); ++i) {
    const auto& timed = std::get<EncodedPacket::Timed>(packets[i].value);
    // Numbers start at 0 and follow the input order, and frame 0 is the only key frame of this
    // short stream.
    EXPECT_EQ(timed.frame_number, i);
    EXPECT_EQ(timed.key_frame, i == 0) << i;
  }

  krev_core::TempDir dir;
  const auto file = dir.path() / "out.ivf";
  encoder_test::write_ivf(file, kWidth, kHeight, packets);
  // Not const, because operator[] adds an absent field as an empty string; a missing field then
  // fails its comparison instead of throwing.
  auto fields = encoder_test::probe_stream(file, "ivf", dir.path());
  EXPECT_EQ(fields["codec_name"], "av1") << fields["error"];
  EXPECT_EQ(fields["nb_read_frames"], "12");
  // The frames were converted with the BT.709 matrix into limited range.
  EXPECT_EQ(fields["color_range"], "tv");
  EXPECT_EQ(fields["color_space"], "bt709");
  EXPECT_EQ(fields["color_primaries"], "bt709");

  const auto decoded = encoder_test::decode_all(file, "ivf", dir.path());
  EXPECT_EQ(decoded.exit_code, 0);
  EXPECT_EQ(decoded.err, "");
}

TEST(CpuAv1, RefusesOddDimensions) {
  // The even size must work first, so that the refusals below can be put down to the odd side.
  // Each pair has one odd side, which tests width and height separately.
  EXPECT_TRUE(make(768, 800));
  for (auto [w, h] : {std::pair{767U, 800U}, std::pair{768U, 801U}}) {
    auto encoder = CpuAv1Encoder::create(w, h, {});
    ASSERT_FALSE(encoder);
    EXPECT_EQ(encoder.error().to_string(), "encoder initialization failed: AV1 requires even dimensions; got " +
                                               std::to_string(w) + "x" + std::to_string(h));
  }
}

TEST(CpuAv1, TheQuantizerSetsTheRateOnlyWithoutABitRate) {
  constexpr std::uint32_t kSize = 64, kFrames = 4;
  const auto bytes_with = [&](EncoderSettings settings) {
    auto encoder = make(kSize, kSize, settings);
    // A failed creation counts as 0 bytes; make has already failed the test by then.
    return encoder ? total_bytes(encode_all(*encoder, kSize, kSize, kFrames)) : 0;
  };
  const std::size_t fine = bytes_with({.quantizer = 10});
  const std::size_t coarse = bytes_with({.quantizer = 250});
  // The lower quantizer is the finer one and must cost more than twice the bytes. With a bit rate
  // set, the same two quantizers must give equal sizes.
  EXPECT_GT(fine, 2 * coarse);
  // A bit rate wins over the quantizer.
  EXPECT_EQ(bytes_with({.bitrate = 200000, .quantizer = 10}), bytes_with({.bitrate = 200000, .quantizer = 250}));
}

TEST(CpuAv1, FinishEndsTheInputOnce) {
  auto idle = make(64, 64);
  ASSERT_TRUE(idle);
  // Finishing without a single frame is a success with no packets, not an error.
  auto nothing = idle->finish();
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(nothing->empty());

  auto encoder = make(64, 64);
  ASSERT_TRUE(encoder);
  EXPECT_EQ(encode_all(*encoder, 64, 64, 3).size(), 3U);
  // encode_all has already finished this encoder, so the second call finds nothing left and must
  // still succeed.
  auto again = encoder->finish();
  ASSERT_TRUE(again) << again.error().to_string();
  EXPECT_TRUE(again->empty());
}

TEST(CpuAv1, AFrameOfTheWrongSizeFailsTheConversion) {
  auto encoder = make(64, 64);
  ASSERT_TRUE(encoder);
  // The encoder was made for 64x64, which takes 12288 RGB bytes, and this frame has 11904. encode
  // gets no dimensions, so the byte count is what gives the mismatch away.
  auto got = encoder->encode(encoder_test::synthetic_frame(64, 62, 0));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "encode failed");
  EXPECT_EQ(got.error().sources().front(), "RGB->I420 conversion");
  // The conversion fails before the frame is counted.
  EXPECT_EQ(encoder->frames_sent(), 0U);
}

// One tile per processor the process may use, at most 16: a process held to two processors (taskset, a
// container) asks for two tiles, whatever the machine has.
TEST(CpuAv1, TilesFollowTheProcessorsTheProcessMayUse) {
  // Read before any narrowing, so it reflects what the process started with and tells which of the
  // counts below can be tried.
  const std::vector<int> allowed = qh_test::allowed_processors();
  ASSERT_FALSE(allowed.empty());
  EXPECT_EQ(krev_minimap_renderer::encoder::cpu_av1::tile_count(), std::min<std::size_t>(allowed.size(), 16));
  for (const std::size_t wanted : {std::size_t{1}, std::size_t{2}}) {
    // A process held to one processor cannot be narrowed to two, so that case is passed over
    // rather than failed.
    if (wanted > allowed.size()) continue;
    SCOPED_TRACE(wanted);
    // The narrowing has to stay alive through the encode below. tile_count has already answered
    // for the full set, so it must look at the affinity again on each call rather than keep its
    // first answer.
    const qh_test::NarrowedAffinity narrowed(wanted);
    ASSERT_TRUE(narrowed.held());
    EXPECT_EQ(krev_minimap_renderer::encoder::cpu_av1::tile_count(), wanted);
    // The encoder is made and encodes under that count.
    auto encoder = make(64, 48);
    ASSERT_TRUE(encoder);
    EXPECT_EQ(encode_all(*encoder, 64, 48, 3).size(), 3U);
  }
}

// The drain reports each packet as it comes out, so that a caller can show how far it has got.
TEST(CpuAv1, FinishReportsEachPacketItDrains) {
  auto encoder = make(64, 48);
  ASSERT_TRUE(encoder);
  std::size_t from_encode = 0;
  for (std::uint32_t i = 0; i < 15; ++i) {
    auto got = encoder->encode(encoder_test::synthetic_frame(64, 48, i));
    ASSERT_TRUE(got) << got.error().to_string();
    from_encode += got->size();
  }
  std::size_t reported = 0;
  // The callback takes no argument; it is counted here and must match the packets returned, one
  // call for each.
  auto rest = encoder->finish([&] { ++reported; });
  ASSERT_TRUE(rest) << rest.error().to_string();
  EXPECT_EQ(reported, rest->size());
  // Nothing is lost or doubled: packets given early and packets drained add up to the 15 frames.
  EXPECT_EQ(from_encode + rest->size(), 15U);
  EXPECT_GE(rest->size(), 8U);  // the look-ahead held them back
}
