#pragma once
// Software H.264 with OpenH264: one RGB frame in, one Annex B access unit out.

#include "krev_core/error_report.hpp"
#include "krev_minimap_renderer/encoder/types.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

namespace krev_minimap_renderer::encoder::cpu {

class CpuH264Encoder {
 public:
  // Creates the encoder instance; it is configured for the frame size when the first frame arrives.
  [[nodiscard]] static std::expected<std::unique_ptr<CpuH264Encoder>, krev_core::ErrorReport> create(
      EncoderSettings settings);
  ~CpuH264Encoder();
  CpuH264Encoder(const CpuH264Encoder&) = delete;
  CpuH264Encoder& operator=(const CpuH264Encoder&) = delete;

  // `rgb` holds width x height x 3 bytes; width and height are even. The result is empty when the encoder
  // skipped the frame to hold its bit rate.
  [[nodiscard]] std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> encode(
      std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height);
  // The same for a frame already converted as `encode` converts it: I420, BT.601 limited range, one buffer.
  [[nodiscard]] std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> encode_i420(
      std::span<const std::uint8_t> i420, std::uint32_t width, std::uint32_t height);
  // Configures the encoder for frames of this size before the first arrives, which then does not wait for it;
  // nothing when it is configured for them already. A failure leaves it as it was, for that frame to meet.
  [[nodiscard]] std::expected<void, krev_core::ErrorReport> configure_for(std::uint32_t width, std::uint32_t height);
  // Encodes two generated frames of this size on a throwaway encoder of these settings and drops it: the
  // calling thread's allocator then holds memory such an encoder has touched, which the next one created on
  // this thread reuses. Its output is not affected. Nothing happens for a size the encoder refuses.
  static void warm_up(EncoderSettings settings, std::uint32_t width, std::uint32_t height);

 private:
  struct State;
  explicit CpuH264Encoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace krev_minimap_renderer::encoder::cpu
