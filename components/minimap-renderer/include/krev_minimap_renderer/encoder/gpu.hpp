#pragma once
// Hardware H.264 and H.265 over Vulkan Video: opening a device with a video encode queue, what it can
// encode, and the GPU back end of the video export. The hardware encoder library sits behind
// HwVideoLibrary, so the back end can run on a scripted library where no GPU exists.

#include "krev_core/error_report.hpp"
#include "krev_minimap_renderer/encoder/types.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace krev_minimap_renderer::encoder::gpu {

// A failure to set up the GPU for encoding.
class VulkanInitError {
 public:
  enum class Kind : std::uint8_t { Instance, Adapter, Device, NoEncodeSupport };

  VulkanInitError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind() const { return kind_; }
  // The Vulkan error text, or the adapter's name for NoEncodeSupport.
  const std::string& text() const { return text_; }
  std::string to_string() const;
  // The variant name with its quoted text in parentheses.
  std::string debug() const;

  friend bool operator==(const VulkanInitError&, const VulkanInitError&) = default;

 private:
  Kind kind_;
  std::string text_;
};

enum class H264Profile : std::uint8_t { Baseline, Main, High };

// One encode capability record of an adapter.
struct EncodeCapability {
  std::uint32_t quality_levels = 1;
};

struct EncodeCapabilities {
  std::optional<EncodeCapability> h264_baseline = {};
  std::optional<EncodeCapability> h264_main = {};
  std::optional<EncodeCapability> h264_high = {};
  std::optional<EncodeCapability> h265 = {};
};

// The library's error text when an adapter cannot serve a codec.
inline constexpr std::string_view kUnsupportedEncoderText = "UnsupportedEncoder";
// Why the GPU never serves AV1.
inline constexpr std::string_view kAv1UnsupportedText = "the Vulkan Video encoder does not support AV1 encoding yet";

// What the hardware encoder library is asked to build.
struct HwEncoderConfig {
  VideoCodec codec = VideoCodec::H264;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t frame_rate_numerator = 30;
  std::uint32_t frame_rate_denominator = 1;
  std::uint32_t average_bitrate = 0;  // variable bit rate, bits per second
  std::uint32_t peak_bitrate = 0;
  std::uint32_t virtual_buffer_ms = 2000;
  std::uint32_t quality_level = 0;
  H264Profile h264_profile = H264Profile::High;  // read for H.264 only
};

// One H.264 or H.265 encoder of the library.
class HwCodecEncoder {
 public:
  virtual ~HwCodecEncoder() = default;
  // NV12 in (the Y plane, then interleaved Cb/Cr), one Annex B access unit out; the error is the library's.
  [[nodiscard]] virtual std::expected<std::vector<std::uint8_t>, std::string> encode(std::span<const std::uint8_t> nv12,
                                                                                    std::uint32_t width,
                                                                                    std::uint32_t height,
                                                                                    std::uint64_t timestamp,
                                                                                    bool force_key_frame) = 0;
};

// An opened logical device with a video encode queue.
class HwEncodeDevice {
 public:
  virtual ~HwEncodeDevice() = default;
  virtual const std::string& adapter_name() const = 0;
  virtual const EncodeCapabilities& capabilities() const = 0;
  // Fails with the library's error text when the adapter cannot serve the codec or the configuration.
  [[nodiscard]] virtual std::expected<std::unique_ptr<HwCodecEncoder>, std::string> create_encoder(
      const HwEncoderConfig& config) = 0;
};

class HwVideoLibrary {
 public:
  virtual ~HwVideoLibrary() = default;
  // Creates the instance, chooses the adapter and opens its encode device; safe to call from any thread.
  [[nodiscard]] virtual std::expected<std::shared_ptr<HwEncodeDevice>, VulkanInitError> open() const = 0;
};

// The library over this machine's Vulkan loader.
const HwVideoLibrary& vulkan_video_library();

// The Vulkan side of GPU encoding; encoders made from it share it.
class VulkanEncodeDevice {
 public:
  explicit VulkanEncodeDevice(std::shared_ptr<HwEncodeDevice> device) : device_(std::move(device)) {}

  const std::string& adapter_name() const { return device_->adapter_name(); }
  const EncodeCapabilities& capabilities() const { return device_->capabilities(); }
  // H.264 with any of its three profile records, H.265 with its record, AV1 never.
  bool supports(VideoCodec codec) const;
  const std::shared_ptr<HwEncodeDevice>& library_device() const { return device_; }

 private:
  std::shared_ptr<HwEncodeDevice> device_;
};

[[nodiscard]] std::expected<VulkanEncodeDevice, VulkanInitError> open_vulkan_encode_device(
    const HwVideoLibrary& library = vulkan_video_library());

// The configuration GpuEncoder hands to the library for these capabilities, or the library's error
// text when the adapter cannot serve the codec. AV1 is the caller's to refuse.
[[nodiscard]] std::expected<HwEncoderConfig, std::string> resolve_encoder_config(const EncodeCapabilities& caps,
                                                                                 std::uint32_t width,
                                                                                 std::uint32_t height,
                                                                                 VideoCodec codec,
                                                                                 EncoderSettings settings);

class GpuEncoder {
 public:
  [[nodiscard]] static std::expected<std::unique_ptr<GpuEncoder>, krev_core::ErrorReport> create(
      std::uint32_t width, std::uint32_t height, VideoCodec codec, EncoderSettings settings,
      const HwVideoLibrary& library = vulkan_video_library());
  ~GpuEncoder();
  GpuEncoder(const GpuEncoder&) = delete;
  GpuEncoder& operator=(const GpuEncoder&) = delete;

  // One frame in (width x height x 3 bytes), one access unit out; the first frame is forced to a key frame.
  [[nodiscard]] std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> encode(
      std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height);
  // The same for a frame already converted to NV12 (BT.709, full range), as `encode` converts it.
  [[nodiscard]] std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> encode_nv12(
      std::span<const std::uint8_t> nv12, std::uint32_t width, std::uint32_t height);

  std::uint64_t frames_encoded() const { return frames_encoded_; }

 private:
  GpuEncoder(VulkanEncodeDevice device, std::unique_ptr<HwCodecEncoder> encoder, VideoCodec codec,
             std::uint32_t width, std::uint32_t height);

  VulkanEncodeDevice device_;                // outlives encoder_
  std::unique_ptr<HwCodecEncoder> encoder_;  // destroyed first
  VideoCodec codec_;
  std::vector<std::uint8_t> nv12_;
  std::uint64_t frames_encoded_ = 0;
};

}  // namespace krev_minimap_renderer::encoder::gpu
