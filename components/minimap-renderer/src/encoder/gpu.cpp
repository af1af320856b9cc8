/*
 * Opens a Vulkan video device, derives encoder parameters from its capabilities and encodes frames
 * to H.264 or H.265. Creation goes from device to capabilities to configuration to codec encoder,
 * and the finished object keeps both the device and the encoder. RGB input is converted into an
 * owned NV12 buffer and then joins the path for ready-made NV12 frames. A running count of
 * successful frames is passed along with each picture and also marks the first one.
 */
#include "krev_minimap_renderer/encoder/gpu.hpp"

#include "krev_minimap_renderer/encoder/yuv.hpp"
#include "krev_minimap_renderer/error/video_error.hpp"

#include <fmt/format.h>

#include <limits>
#include <utility>

namespace krev_minimap_renderer::encoder::gpu {
namespace {

using error::video_report;
using error::VideoError;

// Tells just the two H.26x codecs apart; create refuses AV1 before a label is needed.
std::string_view codec_label(VideoCodec codec) { return codec == VideoCodec::H265 ? "H.265" : "H.264"; }

}  // namespace

// The stored text is the adapter's name for NoEncodeSupport and the underlying cause for the other
// kinds.
std::string VulkanInitError::to_string() const {
  switch (kind_) {
    case Kind::Instance: return fmt::format("Vulkan init failed: {}", text_);
    case Kind::Adapter: return fmt::format("no Vulkan adapter: {}", text_);
    case Kind::Device: return fmt::format("Vulkan device creation failed: {}", text_);
    case Kind::NoEncodeSupport: return fmt::format("adapter '{}' lacks encode support", text_);
  }
  return text_;
}

// The {:?} format quotes and escapes the text, giving for example Adapter("none found").
std::string VulkanInitError::debug() const {
  std::string_view name = "Instance";
  switch (kind_) {
    case Kind::Instance: name = "Instance"; break;
    case Kind::Adapter: name = "Adapter"; break;
    case Kind::Device: name = "Device"; break;
    case Kind::NoEncodeSupport: name = "NoEncodeSupport"; break;
  }
  return fmt::format("{}({:?})", name, text_);
}

// One H.264 profile of the three is enough, which agrees with the choice made in
// resolve_encoder_config.
bool VulkanEncodeDevice::supports(VideoCodec codec) const {
  const EncodeCapabilities& caps = capabilities();
  switch (codec) {
    case VideoCodec::H264: return caps.h264_baseline || caps.h264_main || caps.h264_high;
    case VideoCodec::H265: return caps.h265.has_value();
    case VideoCodec::Av1: return false;
  }
  return false;
}

std::expected<VulkanEncodeDevice, VulkanInitError> open_vulkan_encode_device(const HwVideoLibrary& library) {
  auto device = library.open();
  if (!device) return std::unexpected(std::move(device).error());
  return VulkanEncodeDevice(std::move(*device));
}

// Combines the caller's settings with what the adapter offers. It fails only when there is no
// capability record for the codec, which includes AV1.
std::expected<HwEncoderConfig, std::string> resolve_encoder_config(const EncodeCapabilities& caps, std::uint32_t width,
                                                                   std::uint32_t height, VideoCodec codec,
                                                                   EncoderSettings settings) {
  HwEncoderConfig config;
  config.codec = codec;
  config.width = width;
  config.height = height;
  config.average_bitrate = settings.bitrate.value_or(DEFAULT_BITRATE);
  // Doubled in 64 bits and then capped: an average of 3000000000 gives 6000000000, which becomes
  // 4294967295, whereas 32-bit arithmetic would wrap to 1705032704. An explicit maximum replaces
  // this value as given.
  const std::uint64_t doubled = std::uint64_t{config.average_bitrate} * 2;
  config.peak_bitrate = settings.max_bitrate.value_or(
      static_cast<std::uint32_t>(std::min<std::uint64_t>(doubled, std::numeric_limits<std::uint32_t>::max())));

  std::optional<EncodeCapability> record;
  // Takes the best profile on offer, High before Main before Baseline. The record and the profile
  // must be set together, because the quality level below is read from the record of the chosen
  // profile.
  if (codec == VideoCodec::H264) {
    if (caps.h264_high) {
      record = caps.h264_high;
      config.h264_profile = H264Profile::High;
    } else if (caps.h264_main) {
      record = caps.h264_main;
      config.h264_profile = H264Profile::Main;
    } else if (caps.h264_baseline) {
      record = caps.h264_baseline;
      config.h264_profile = H264Profile::Baseline;
    }
  } else if (codec == VideoCodec::H265) {
    record = caps.h265;
  }
  if (!record) return std::unexpected(std::string(kUnsupportedEncoderText));
  // The adapter's highest quality level: the export favours quality over encoding speed.
  config.quality_level = record->quality_levels > 0 ? record->quality_levels - 1 : 0;
  return config;
}

// The buffer holds a full-size Y plane and a half-size interleaved UV plane: 4x2 needs 8 + 4 = 12
// bytes. Starting from size_t keeps the product out of 32-bit arithmetic.
GpuEncoder::GpuEncoder(VulkanEncodeDevice device, std::unique_ptr<HwCodecEncoder> encoder, VideoCodec codec,
                       std::uint32_t width, std::uint32_t height)
    : device_(std::move(device)),
      encoder_(std::move(encoder)),
      codec_(codec),
      nv12_(std::size_t{width} * height * 3 / 2, 0) {}

GpuEncoder::~GpuEncoder() = default;

// The checks run in a fixed order, so the first failing one decides the error: codec, device,
// frame size, capabilities, encoder. An unusable device is thus reported even when the size is
// also wrong.
std::expected<std::unique_ptr<GpuEncoder>, krev_core::ErrorReport> GpuEncoder::create(std::uint32_t width,
                                                                                      std::uint32_t height,
                                                                                      VideoCodec codec,
                                                                                      EncoderSettings settings,
                                                                                      const HwVideoLibrary& library) {
  // Refused before any Vulkan call: no adapter's encoder serves AV1 here.
  if (codec == VideoCodec::Av1) {
    return std::unexpected(video_report(VideoError::unsupported_codec(short_name(codec), to_string(EncoderKind::Gpu),
                                                                      std::string(kAv1UnsupportedText))));
  }
  auto device = open_vulkan_encode_device(library);
  if (!device) {
    VulkanInitError cause = std::move(device).error();
    // The text is taken before the cause is moved from; doing both within the call below would
    // leave their order unspecified.
    std::string text = cause.to_string();
    return std::unexpected(
        video_report(VideoError::encoder_init(), krev_core::ErrorReport::from(std::move(cause), std::move(text))));
  }
  // Caught here so that a zero side does not reach the configuration or the encoder.
  if (width == 0 || height == 0) {
    return std::unexpected(video_report(VideoError::encoder_init(), "checking the frame size",
                                        fmt::format("frame size {}x{} has a zero side", width, height)));
  }
  auto config = resolve_encoder_config(device->capabilities(), width, height, codec, settings);
  if (!config) {
    return std::unexpected(video_report(VideoError::encoder_init(),
                                        fmt::format("resolving {} encoder output parameters", codec_label(codec)),
                                        std::move(config).error()));
  }
  auto encoder = device->library_device()->create_encoder(*config);
  if (!encoder) {
    return std::unexpected(video_report(VideoError::encoder_init(),
                                        fmt::format("creating {} encoder", codec_label(codec)),
                                        std::move(encoder).error()));
  }
  // The device moves in beside the encoder created from it, so it stays open after this function
  // returns.
  return std::unique_ptr<GpuEncoder>(new GpuEncoder(std::move(*device), std::move(*encoder), codec, width, height));
}

std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> GpuEncoder::encode(std::span<const std::uint8_t> rgb,
                                                                                    std::uint32_t width,
                                                                                    std::uint32_t height) {
  // Overwrites the same buffer for each frame; encode_nv12 then gets a view of it rather than a
  // copy.
  if (auto converted = yuv::rgb_to_nv12_bt709_full(rgb, width, height, nv12_); !converted) {
    return std::unexpected(
        video_report(VideoError::encode_failed(), "RGB->NV12 conversion", std::move(converted).error()));
  }
  return encode_nv12(nv12_, width, height);
}

std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> GpuEncoder::encode_nv12(
    std::span<const std::uint8_t> nv12, std::uint32_t width, std::uint32_t height) {
  // The byte count must match exactly: 640x360 needs 345600. A mismatch returns before the encoder
  // is called, so the frame count stays put.
  if (nv12.size() != yuv::picture_bytes(yuv::Picture::Nv12Bt709Full, width, height)) {
    return std::unexpected(
        video_report(VideoError::encode_failed(), "RGB->NV12 conversion",
                     fmt::format("NV12 frame holds {} bytes, {}x{} needs {}", nv12.size(), width, height,
                                 yuv::picture_bytes(yuv::Picture::Nv12Bt709Full, width, height))));
  }
  // The last argument is true until one frame has succeeded. If the first encode fails, the count
  // stays 0 and the next attempt is again marked as the first.
  auto unit = encoder_->encode(nv12, width, height, frames_encoded_, frames_encoded_ == 0);
  if (!unit) {
    return std::unexpected(video_report(VideoError::encode_failed(), fmt::format("{} encode", codec_label(codec_)),
                                        std::move(unit).error()));
  }
  // Advanced only on success, so a failed frame leaves no gap in the numbering.
  ++frames_encoded_;
  return std::move(*unit);
}

}  // namespace krev_minimap_renderer::encoder::gpu
