/*
 * Converts codecs to short lowercase names and parses user text back, accepting common aliases in
 * any ASCII case.
 */
#include "krev_minimap_renderer/encoder/video_codec.hpp"

namespace krev_minimap_renderer::encoder {

std::string_view short_name(VideoCodec codec) {
  switch (codec) {
    case VideoCodec::H264: return "h264";
    case VideoCodec::H265: return "h265";
    case VideoCodec::Av1: return "av1";
  }
  return "unknown";
}

std::expected<VideoCodec, std::string> video_codec_from_text(std::string_view text) {
  std::string lower(text);
  // Folds A to Z by hand, so the locale has no influence.
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "h264" || lower == "avc" || lower == "h.264") return VideoCodec::H264;
  if (lower == "h265" || lower == "hevc" || lower == "h.265") return VideoCodec::H265;
  if (lower == "av1") return VideoCodec::Av1;
  // The error returns the text as given, not the lowercased copy.
  return std::unexpected(std::string(text));
}

}  // namespace krev_minimap_renderer::encoder
