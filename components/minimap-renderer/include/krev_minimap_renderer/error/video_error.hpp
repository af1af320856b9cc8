#pragma once
// The context of every failure of a video export: the outermost layer of its error report.

#include "krev_core/error_report.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace krev_minimap_renderer::error {

class VideoError {
 public:
  enum class Kind : std::uint8_t { EncoderInit, EncodeFailed, MuxFailed, Io, UnsupportedCodec };

  static VideoError encoder_init() { return VideoError(Kind::EncoderInit); }
  static VideoError encode_failed() { return VideoError(Kind::EncodeFailed); }
  static VideoError mux_failed() { return VideoError(Kind::MuxFailed); }
  static VideoError io() { return VideoError(Kind::Io); }
  // `codec` and `backend` are static short names ("h264", "gpu").
  static VideoError unsupported_codec(std::string_view codec, std::string_view backend, std::string reason);

  Kind kind() const { return kind_; }
  std::string_view codec() const { return codec_; }
  std::string_view backend() const { return backend_; }
  const std::string& reason() const { return reason_; }

  std::string to_string() const;
  // The variant name, with the fields of UnsupportedCodec in declaration order.
  std::string debug() const;

  friend bool operator==(const VideoError&, const VideoError&) = default;

 private:
  explicit VideoError(Kind kind) : kind_(kind) {}

  Kind kind_;
  std::string_view codec_;
  std::string_view backend_;
  std::string reason_;
};

// A report whose outermost layer is `context`, with nothing below it.
[[nodiscard]] krev_core::ErrorReport video_report(VideoError context);
// `context` put on top of a cause (which may already carry the note naming the failing step).
[[nodiscard]] krev_core::ErrorReport video_report(VideoError context, krev_core::ErrorReport cause);
// The common shape of a back end's failure: context, then the note, then the library's own text.
[[nodiscard]] krev_core::ErrorReport video_report(VideoError context, std::string note, std::string cause);

}  // namespace krev_minimap_renderer::error
