/*
 * Checks which texts name a codec; a refused text comes back unchanged as the error.
 */
#include "krev_minimap_renderer/encoder/video_codec.hpp"

#include <gtest/gtest.h>

#include <optional>

using krev_minimap_renderer::encoder::video_codec_from_text;
using krev_minimap_renderer::encoder::VideoCodec;

TEST(VideoCodec, FromTextIgnoresAsciiCaseAndRefusesOthers) {
  struct Case {
    const char* text;
    std::optional<VideoCodec> want;
  };
  // The last text is U+0130 between ASCII characters, which must not be folded to a plain i. Its
  // literal is split because the digits after \xB0 would otherwise be read as part of the hex
  // escape.
  const Case cases[] = {
      {"h264", VideoCodec::H264},
      {"AVC", VideoCodec::H264},
      {"H.264", VideoCodec::H264},
      {"HEVC", VideoCodec::H265},
      {"h265", VideoCodec::H265},
      {"h.265", VideoCodec::H265},
      {"Av1", VideoCodec::Av1},
      {"x265", std::nullopt},
      {"", std::nullopt},
      {" h264", std::nullopt},
      {"h\xC4\xB0"
       "64",
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = video_codec_from_text(c.text);
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << c.text;
      EXPECT_EQ(*got, *c.want) << c.text;
    } else {
      ASSERT_FALSE(got.has_value()) << c.text;
      EXPECT_EQ(got.error(), c.text);
    }
  }
}
