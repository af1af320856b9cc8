/*
 * Turns a video failure into a one-line message, a debug form and an error report. The kind picks
 * the text, and only the unsupported-codec kind adds details of its own. The report builders take
 * their text from to_string, so reports and messages read alike.
 */
#include "krev_minimap_renderer/error/video_error.hpp"

#include <fmt/format.h>

#include <utility>

namespace krev_minimap_renderer::error {

VideoError VideoError::unsupported_codec(std::string_view codec, std::string_view backend, std::string reason) {
  VideoError error(Kind::UnsupportedCodec);
  error.codec_ = codec;
  error.backend_ = backend;
  error.reason_ = std::move(reason);
  return error;
}

std::string VideoError::to_string() const {
  switch (kind_) {
    case Kind::EncoderInit: return "encoder initialization failed";
    case Kind::EncodeFailed: return "encode failed";
    case Kind::MuxFailed: return "MP4 mux failed";
    case Kind::Io: return "I/O error";
    case Kind::UnsupportedCodec: return fmt::format("{} backend does not support codec {}: {}", backend_, codec_, reason_);
  }
  return "unknown video error";
}

std::string VideoError::debug() const {
  switch (kind_) {
    case Kind::EncoderInit: return "EncoderInit";
    case Kind::EncodeFailed: return "EncodeFailed";
    case Kind::MuxFailed: return "MuxFailed";
    case Kind::Io: return "Io";
    case Kind::UnsupportedCodec:
      // Doubled braces print as single ones and {:?} quotes and escapes each string, giving for
      // example UnsupportedCodec { codec: "av1", backend: "cpu", reason: "off" }.
      return fmt::format("UnsupportedCodec {{ codec: {:?}, backend: {:?}, reason: {:?} }}", codec_, backend_, reason_);
  }
  return "Unknown";
}

krev_core::ErrorReport video_report(VideoError context) {
  // The text must be made before the move below, which may leave context empty.
  std::string text = context.to_string();
  return krev_core::ErrorReport::from(std::move(context), std::move(text));
}

krev_core::ErrorReport video_report(VideoError context, krev_core::ErrorReport cause) {
  std::string text = context.to_string();
  return std::move(cause).context(std::move(context), std::move(text));
}

krev_core::ErrorReport video_report(VideoError context, std::string note, std::string cause) {
  // Wraps from the inside out: cause is the root, note goes around it, and the video error is
  // outermost.
  return video_report(std::move(context), krev_core::ErrorReport(std::move(cause)).context(std::move(note)));
}

}  // namespace krev_minimap_renderer::error
