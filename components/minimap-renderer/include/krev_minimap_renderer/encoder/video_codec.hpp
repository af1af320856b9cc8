#pragma once
// The codec of a video export.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace krev_minimap_renderer::encoder {

enum class VideoCodec : std::uint8_t { H264 = 0, H265 = 1, Av1 = 2 };

// "h264", "h265", "av1": the name shown in texts, logs and error fields.
[[nodiscard]] std::string_view short_name(VideoCodec codec);

// Case-insensitive over ASCII: "h264", "avc", "h.264", "h265", "hevc", "h.265", "av1".
// Any other text is refused and handed back.
[[nodiscard]] std::expected<VideoCodec, std::string> video_codec_from_text(std::string_view text);

}  // namespace krev_minimap_renderer::encoder
