/*
 * Checks the two texts of each video error, display and debug, and that a report built from an
 * error joins its notes into one line yet still yields the typed error.
 */
#include "krev_minimap_renderer/error/video_error.hpp"

#include <gtest/gtest.h>

using krev_minimap_renderer::error::video_report;
using krev_minimap_renderer::error::VideoError;

TEST(VideoError, DisplayAndDebugTexts) {
  struct Case {
    VideoError error;
    const char* display;
    const char* debug;
  };
  // The codec comes first in the unsupported_codec arguments, but the display text leads with the
  // backend: ("av1", "gpu", "x") reads "gpu backend does not support codec av1: x".
  const Case cases[] = {
      {VideoError::encoder_init(), "encoder initialization failed", "EncoderInit"},
      {VideoError::encode_failed(), "encode failed", "EncodeFailed"},
      {VideoError::mux_failed(), "MP4 mux failed", "MuxFailed"},
      {VideoError::io(), "I/O error", "Io"},
      {VideoError::unsupported_codec("av1", "gpu", "x"), "gpu backend does not support codec av1: x",
       R"(UnsupportedCodec { codec: "av1", backend: "gpu", reason: "x" })"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.to_string(), c.display);
    EXPECT_EQ(c.error.debug(), c.debug);
  }
}

TEST(VideoError, ReportPutsTheContextAboveTheNoteAndCause) {
  const auto report = video_report(VideoError::encode_failed(), "openh264 encode", "code 4");
  EXPECT_EQ(report.to_string(), "encode failed: openh264 encode: code 4");
  // Must stop the test on null, since the next check dereferences the pointer.
  ASSERT_NE(report.find<VideoError>(), nullptr);
  EXPECT_EQ(*report.find<VideoError>(), VideoError::encode_failed());

  // Without the two extra texts nothing is appended; ": none" is the error's own reason.
  const auto bare = video_report(VideoError::unsupported_codec("h265", "cpu", "none"));
  EXPECT_EQ(bare.to_string(), "cpu backend does not support codec h265: none");
  EXPECT_EQ(bare.find<VideoError>()->reason(), "none");
}
