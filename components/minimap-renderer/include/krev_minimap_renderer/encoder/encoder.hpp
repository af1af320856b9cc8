#pragma once
// The encoder in use for one export, which encoders this machine offers, and how one is chosen.

#include "krev_core/error_report.hpp"
#include "krev_minimap_renderer/encoder/types.hpp"
#include "krev_minimap_renderer/encoder/yuv.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace krev_minimap_renderer::encoder {

namespace gpu {
class GpuEncoder;
class HwVideoLibrary;
}  // namespace gpu
namespace cpu {
class CpuH264Encoder;
}
namespace cpu_av1 {
class CpuAv1Encoder;
}

// Whichever back end serves the export; it owns that back end. Created, used and dropped on one thread.
class FrameEncoder {
 public:
  enum class Variant : std::uint8_t { Gpu, CpuH264, CpuAv1 };

  explicit FrameEncoder(std::unique_ptr<gpu::GpuEncoder> backend);
  explicit FrameEncoder(std::unique_ptr<cpu::CpuH264Encoder> backend);
  explicit FrameEncoder(std::unique_ptr<cpu_av1::CpuAv1Encoder> backend);
  FrameEncoder(FrameEncoder&&) noexcept;
  FrameEncoder& operator=(FrameEncoder&&) noexcept;
  ~FrameEncoder();

  Variant variant() const { return static_cast<Variant>(backend_.index()); }

  // One frame, 3 bytes per pixel, of the size the encoder was created for. The H.26x back ends give exactly
  // one access unit (possibly empty); AV1 gives zero or more timed packets.
  [[nodiscard]] std::expected<std::vector<EncodedPacket>, krev_core::ErrorReport> encode(
      std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height);
  // The layout the back end converts each frame into; `encode_picture` takes a frame already in it, so the
  // conversion can run on another thread than the encoding.
  yuv::Picture input() const;
  [[nodiscard]] std::expected<std::vector<EncodedPacket>, krev_core::ErrorReport> encode_picture(
      std::span<const std::uint8_t> picture, std::uint32_t width, std::uint32_t height);
  // Sets the back end up for frames of this size before the first, where it would wait for that frame
  // (OpenH264); a failure is left for the first frame to meet.
  void configure_for(std::uint32_t width, std::uint32_t height);
  // Once, after the last frame: the packets the back end still holds; `packet_out` is called as each comes out.
  [[nodiscard]] std::expected<std::vector<EncodedPacket>, krev_core::ErrorReport> finish(
      const std::function<void()>& packet_out = {});

 private:
  std::variant<std::unique_ptr<gpu::GpuEncoder>, std::unique_ptr<cpu::CpuH264Encoder>,
               std::unique_ptr<cpu_av1::CpuAv1Encoder>>
      backend_;
};

// Available, or the reason why not.
using Availability = std::expected<void, std::string>;

inline constexpr std::string_view kNoCpuH265Text = "no CPU H.265 backend available";
inline constexpr std::string_view kVulkanUnavailableText = "Vulkan device unavailable";

struct EncoderAvailability {
  std::optional<std::string> adapter_name;  // the GPU adapter the probe opened
  std::optional<std::string> gpu_failure;   // the Vulkan set-up failure's text
  std::map<VideoCodec, Availability> gpu;   // every codec has a row on both sides
  std::map<VideoCodec, Availability> cpu;
};

// Opens and releases a Vulkan device, so it takes noticeable time; never fails.
[[nodiscard]] EncoderAvailability probe_encoder_availability();
[[nodiscard]] EncoderAvailability probe_encoder_availability(const gpu::HwVideoLibrary& library);
// The export settings' name for the machine's probe.
[[nodiscard]] inline EncoderAvailability probe_encoder_status() { return probe_encoder_availability(); }

// H.265 or H.264 on the GPU where available (unless cpu_only), else AV1 or H.264 on the CPU, else H.264.
[[nodiscard]] VideoCodec choose_auto_codec(const EncoderAvailability& availability, bool cpu_only);

struct SelectedEncoder {
  FrameEncoder encoder;
  EncoderKind kind;
  VideoCodec codec;  // the requested one
};

// Probes afresh and creates the back end for the codec: the GPU first unless the preference forbids it,
// then the CPU where the preference allows.
[[nodiscard]] std::expected<SelectedEncoder, krev_core::ErrorReport> select_encoder(std::uint32_t width,
                                                                                    std::uint32_t height,
                                                                                    VideoCodec codec,
                                                                                    EncoderPreference preference,
                                                                                    EncoderSettings settings);
[[nodiscard]] std::expected<SelectedEncoder, krev_core::ErrorReport> select_encoder(
    std::uint32_t width, std::uint32_t height, VideoCodec codec, EncoderPreference preference, EncoderSettings settings,
    const gpu::HwVideoLibrary& library);

}  // namespace krev_minimap_renderer::encoder
