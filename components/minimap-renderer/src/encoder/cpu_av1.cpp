/*
 * Turns RGB or ready-made I420 frames into AV1 packets with rav1e. Creation builds a
 * configuration, opens a context from it and keeps that context, the frame size and a reusable
 * I420 buffer in one shared state. An RGB frame is converted into that buffer and then takes the
 * same path as an I420 frame: copied into a rav1e frame, sent, and followed by a collection of
 * whatever packets are ready. A frame's packet may come out during a later call, so the caller
 * must finish the encoder after the last frame to get the rest.
 */
#include "krev_minimap_renderer/encoder/cpu_av1.hpp"

#include "krev_minimap_renderer/encoder/yuv.hpp"
#include "krev_minimap_renderer/error/video_error.hpp"
#include "qh_platform/processors.hpp"

#include <fmt/format.h>
#include <rav1e/rav1e.h>

#include <algorithm>
#include <utility>

namespace krev_minimap_renderer::encoder::cpu_av1 {
namespace {

using error::video_report;
using error::VideoError;

// rav1e speeds run from 0 to 10, and higher is faster at some cost in compression.
constexpr int kSpeedPreset = 8;
// Counted in frames; with the 1/30 time base below, 30 frames is one second between key frames at
// most.
constexpr int kMaxKeyFrameInterval = 30;
constexpr unsigned kMaxTiles = 16;

// These deleters let unique_ptr drop the rav1e reference on every return path; unique_ptr does not
// call them for null.
struct ConfigDeleter {
  void operator()(RaConfig* config) const { rav1e_config_unref(config); }
};
struct FrameDeleter {
  void operator()(RaFrame* frame) const { rav1e_frame_unref(frame); }
};
struct PacketDeleter {
  void operator()(RaPacket* packet) const { rav1e_packet_unref(packet); }
};

// Falls back to the numeric status when rav1e has no text for it, so an error report is not left
// without a cause.
std::string status_text(RaEncoderStatus status) {
  const char* text = rav1e_status_to_str(status);
  return text != nullptr ? std::string(text) : fmt::format("rav1e status {}", static_cast<int>(status));
}

}  // namespace

// One tile per usable processor up to the cap: 8 processors give 8 tiles, 64 give 16.
unsigned tile_count() { return std::min(qh_platform::usable_processors(), kMaxTiles); }

// Owns the rav1e context. The destructor accepts a null context because create makes the State
// before it knows whether rav1e will supply one.
struct CpuAv1Encoder::State {
  RaContext* context = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> i420;  // Y, U, V of the frame being sent
  std::uint64_t frames_sent = 0;
  bool input_ended = false;

  ~State() {
    if (context != nullptr) rav1e_context_unref(context);
  }
};

CpuAv1Encoder::CpuAv1Encoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
CpuAv1Encoder::~CpuAv1Encoder() = default;

// Counts frames rav1e has accepted, which can run ahead of the packets returned so far.
std::uint64_t CpuAv1Encoder::frames_sent() const { return state_->frames_sent; }

std::expected<std::unique_ptr<CpuAv1Encoder>, krev_core::ErrorReport> CpuAv1Encoder::create(std::uint32_t width,
                                                                                            std::uint32_t height,
                                                                                            EncoderSettings settings) {
  // 4:2:0 chroma has half the luma width and height, so an odd side would not divide into whole
  // chroma samples.
  if (width % 2 != 0 || height % 2 != 0) {
    return std::unexpected(
        video_report(VideoError::encoder_init(),
                     krev_core::ErrorReport(fmt::format("AV1 requires even dimensions; got {}x{}", width, height))));
  }
  const auto refuse = [](std::string cause) {
    return std::unexpected(
        video_report(VideoError::encoder_init(), "creating the rav1e AV1 encoder context", std::move(cause)));
  };
  std::unique_ptr<RaConfig, ConfigDeleter> config(rav1e_config_default());
  if (!config) return refuse("rav1e gave no default configuration");

  // rav1e takes options as text and signals refusal with a negative result; the error names the
  // key and value that were turned down.
  const auto set = [&](const char* key, long long value) -> std::expected<void, std::string> {
    const std::string text = std::to_string(value);
    if (rav1e_config_parse(config.get(), key, text.c_str()) < 0) {
      return std::unexpected(fmt::format("rav1e refused {}={}", key, text));
    }
    return {};
  };
  const auto set_text = [&](const char* key, const char* value) -> std::expected<void, std::string> {
    if (rav1e_config_parse(config.get(), key, value) < 0) {
      return std::unexpected(fmt::format("rav1e refused {}={}", key, value));
    }
    return {};
  };

  // Each step runs only if the one before it succeeded, so the error reported below is the first
  // refusal.
  std::expected<void, std::string> configured = set("width", width);
  if (configured) configured = set("height", height);
  if (configured) configured = set("speed", kSpeedPreset);
  // A minimum of 0 lets rav1e place a key frame as early as it likes, while the next option bounds
  // the longest gap.
  if (configured) configured = set("min_key_frame_interval", 0);
  if (configured) configured = set("key_frame_interval", kMaxKeyFrameInterval);
  if (configured) configured = set_text("low_latency", "true");
  if (configured) configured = set_text("enable_timing_info", "true");
  if (configured) configured = set("tiles", tile_count());
  if (configured) {
    // A bitrate wins over a quantizer when both are given; with neither, the default bitrate
    // applies.
    if (settings.bitrate) {
      configured = set("bitrate", *settings.bitrate);
    } else if (settings.quantizer) {
      configured = set("quantizer", *settings.quantizer);
    } else {
      configured = set("bitrate", DEFAULT_BITRATE);
    }
  }
  if (!configured) return refuse(std::move(configured).error());
  // One tick is 1/30 second, so frame 45 falls at 1.5 seconds.
  rav1e_config_set_time_base(config.get(), RaRational{1, 30});
  // The planes are converted with the BT.709 matrix into limited range; the stream says so, so players do
  // not fall back to their own guess (often BT.601).
  if (rav1e_config_set_pixel_format(config.get(), 8, RA_CHROMA_SAMPLING_CS420, RA_CHROMA_SAMPLE_POSITION_UNKNOWN,
                                    RA_PIXEL_RANGE_LIMITED) < 0 ||
      rav1e_config_set_color_description(config.get(), RA_MATRIX_COEFFICIENTS_BT709, RA_COLOR_PRIMARIES_BT709,
                                         RA_TRANSFER_CHARACTERISTICS_BT709) < 0) {
    return refuse("rav1e refused the pixel format or colour description");
  }

  auto state = std::make_unique<State>();
  state->context = rav1e_context_new(config.get());
  if (state->context == nullptr) return refuse("rav1e refused the configuration");
  state->width = width;
  state->height = height;
  // Sized once for the fixed picture size and reused by encode: 4x2 needs 8 luma bytes plus 2 for
  // U and 2 for V, 12 in all.
  state->i420.assign(yuv::picture_bytes(yuv::Picture::I420Bt709Limited, width, height), 0);
  return std::unique_ptr<CpuAv1Encoder>(new CpuAv1Encoder(std::move(state)));
}

std::expected<std::vector<EncodedPacket>, krev_core::ErrorReport> CpuAv1Encoder::encode(
    std::span<const std::uint8_t> rgb) {
  State& s = *state_;
  // If conversion fails, nothing has been sent and the frame count is unchanged.
  if (auto converted = yuv::convert_picture(yuv::Picture::I420Bt709Limited, rgb, s.width, s.height, s.i420);
      !converted) {
    return std::unexpected(
        video_report(VideoError::encode_failed(), "RGB->I420 conversion", std::move(converted).error()));
  }
  return encode_i420(s.i420);
}

std::expected<std::vector<EncodedPacket>, krev_core::ErrorReport> CpuAv1Encoder::encode_i420(
    std::span<const std::uint8_t> i420) {
  State& s = *state_;
  // Widened before multiplying so that a large picture does not overflow 32 bits.
  const std::size_t luma = std::size_t{s.width} * s.height;
  // The plane offsets below trust this size; a shorter buffer would be read past its end.
  if (i420.size() != yuv::picture_bytes(yuv::Picture::I420Bt709Limited, s.width, s.height)) {
    return std::unexpected(video_report(
        VideoError::encode_failed(), "RGB->I420 conversion",
        fmt::format("I420 frame holds {} bytes, {}x{} needs {}", i420.size(), s.width, s.height, luma + luma / 2)));
  }
  std::unique_ptr<RaFrame, FrameDeleter> frame(rav1e_frame_new(s.context));
  if (!frame) {
    return std::unexpected(video_report(VideoError::encode_failed(), "creating a rav1e frame", "rav1e gave no frame"));
  }
  // The planes lie back to back without row padding. For 640x360, Y takes 230400 bytes, U starts
  // at 230400 and V at 288000, each chroma plane holding 57600 bytes in rows of 320.
  const auto chroma_stride = static_cast<std::ptrdiff_t>(s.width / 2);
  rav1e_frame_fill_plane(frame.get(), 0, i420.data(), luma, static_cast<std::ptrdiff_t>(s.width), 1);
  rav1e_frame_fill_plane(frame.get(), 1, i420.data() + luma, luma / 4, chroma_stride, 1);
  rav1e_frame_fill_plane(frame.get(), 2, i420.data() + luma + luma / 4, luma / 4, chroma_stride, 1);
  if (const RaEncoderStatus status = rav1e_send_frame(s.context, frame.get()); status != RA_ENCODER_STATUS_SUCCESS) {
    return std::unexpected(
        video_report(VideoError::encode_failed(), "sending a frame to the rav1e AV1 encoder", status_text(status)));
  }
  ++s.frames_sent;
  return receive_packets(false);
}

// Asks rav1e for packets until it has none to give. When not draining, a need for more input ends
// the loop normally; when draining, only the limit status or an error does. An error discards the
// packets gathered in this call.
std::expected<std::vector<EncodedPacket>, krev_core::ErrorReport> CpuAv1Encoder::receive_packets(
    bool draining, const std::function<void()>& packet_out) {
  State& s = *state_;
  std::vector<EncodedPacket> packets;
  for (;;) {
    RaPacket* raw = nullptr;
    const RaEncoderStatus status = rav1e_receive_packet(s.context, &raw);
    // Takes ownership before the switch so that each branch releases the packet.
    std::unique_ptr<RaPacket, PacketDeleter> packet(raw);
    switch (status) {
      case RA_ENCODER_STATUS_SUCCESS:
        if (packet) {
          // The bytes are copied because the rav1e packet is released at the end of this pass.
          packets.push_back(
              EncodedPacket{EncodedPacket::Timed{std::vector<std::uint8_t>(packet->data, packet->data + packet->len),
                                                 packet->input_frameno, packet->frame_type == RA_FRAME_TYPE_KEY}});
          if (packet_out) packet_out();
        }
        continue;
      // A frame was encoded but produced no packet yet, so ask again.
      case RA_ENCODER_STATUS_ENCODED: continue;
      case RA_ENCODER_STATUS_NEED_MORE_DATA:
        if (draining) continue;
        return packets;
      case RA_ENCODER_STATUS_LIMIT_REACHED: return packets;
      default:
        return std::unexpected(video_report(VideoError::encode_failed(),
                                            "receiving a packet from the rav1e AV1 encoder", status_text(status)));
    }
  }
}

std::expected<std::vector<EncodedPacket>, krev_core::ErrorReport> CpuAv1Encoder::finish(
    const std::function<void()>& packet_out) {
  State& s = *state_;
  // The flag is set only after rav1e accepts the end of input, so a repeated finish does not
  // signal it twice and a failed attempt can be repeated.
  if (!s.input_ended) {
    // A null frame tells rav1e that no more frames follow.
    if (const RaEncoderStatus status = rav1e_send_frame(s.context, nullptr); status != RA_ENCODER_STATUS_SUCCESS) {
      return std::unexpected(
          video_report(VideoError::encode_failed(), "ending the input of the rav1e AV1 encoder", status_text(status)));
    }
    s.input_ended = true;
  }
  return receive_packets(true, packet_out);
}

}  // namespace krev_minimap_renderer::encoder::cpu_av1
