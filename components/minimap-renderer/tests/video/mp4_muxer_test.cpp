#include "mp4_muxer.hpp"

#include <gtest/gtest.h>

#include <limits>

using krev_minimap_renderer::encoder::VideoCodec;
using krev_minimap_renderer::video::Mp4Muxer;
using krev_minimap_renderer::video::seconds_to_ticks;

namespace {

using Bytes = std::vector<std::uint8_t>;
// Enough of an H.264 key frame for the container: SPS, PPS and an IDR slice.
const Bytes kKey{0,    0,    0,    1,    0x67, 0x42, 0xC0, 0x1E, 0xDA, 0x02, 0x80, 0xBF, 0xE5, 0x84, 0x00,
                 0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x03, 0x00, 0xF2, 0x3C, 0x58, 0xBA, 0x80, 0,    0,
                 0,    1,    0x68, 0xCE, 0x3C, 0x80, 0,    0,    0,    1,    0x65, 0x88, 0x84, 0x00};
const Bytes kDelta{0, 0, 0, 1, 0x41, 0x9A, 0x02};

}  // namespace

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
  const Case cases[] = {
      {"delta first", {{0, kDelta}}, false, "first sample is not a key frame"},
      {"no parameter sets", {{0, Bytes{0, 0, 1, 0x65, 1}}}, true, "first sample carries no parameter sets"},
      {"empty", {{0, kKey}, {3000, {}}}, false, "empty sample"},
      {"same time", {{0, kKey}, {3000, kDelta}, {3000, kDelta}}, false, "sample time not after the previous one"},
      {"gap beyond 32 bits", {{0, kKey}, {std::uint64_t{1} << 32, kDelta}}, false, "duration overflow"},
  };
  for (const auto& c : cases) {
    auto muxer = Mp4Muxer::create({VideoCodec::H264, {}, 64, 48});
    ASSERT_TRUE(muxer);
    for (std::size_t i = 0; i + 1 < c.samples.size(); ++i) {
      ASSERT_TRUE((*muxer)->write_sample(c.samples[i].first, c.samples[i].second, i == 0)) << c.name;
    }
    const auto& [ticks, data] = c.samples.back();
    auto refused = (*muxer)->write_sample(ticks, data, c.key);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error(), c.error) << c.name;
  }

  auto muxer = Mp4Muxer::create({VideoCodec::H264, {}, 64, 48});
  ASSERT_TRUE((*muxer)->write_sample(0, kKey, true));
  auto file = (*muxer)->finalize();
  ASSERT_TRUE(file) << file.error();
  EXPECT_GT(file->size(), kKey.size());
  EXPECT_EQ((*muxer)->write_sample(3000, kDelta, false).error(), "sample after finalization");
}
