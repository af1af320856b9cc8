#pragma once
// Software AV1 (rav1e), tuned for fast low-latency encoding at 30 frames per second. Packets leave the
// encoder some frames after their input; finish() drains the rest.

#include "krev_core/error_report.hpp"
#include "krev_minimap_renderer/encoder/types.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace krev_minimap_renderer::encoder::cpu_av1 {

// The tiles asked for per frame: one per processor the process may use (its affinity, not the machine's
// count: tiles beyond the processors only add work), at most 16.
unsigned tile_count();

class CpuAv1Encoder {
 public:
  [[nodiscard]] static std::expected<std::unique_ptr<CpuAv1Encoder>, krev_core::ErrorReport> create(
      std::uint32_t width, std::uint32_t height, EncoderSettings settings);
  ~CpuAv1Encoder();
  CpuAv1Encoder(const CpuAv1Encoder&) = delete;
  CpuAv1Encoder& operator=(const CpuAv1Encoder&) = delete;

  // `rgb` holds width x height x 3 bytes of the size given at creation.
  [[nodiscard]] std::expected<std::vector<EncodedPacket>, krev_core::ErrorReport> encode(
      std::span<const std::uint8_t> rgb);
  // The same for a frame already converted to I420 (BT.709, limited range; Y, U, V in one buffer).
  [[nodiscard]] std::expected<std::vector<EncodedPacket>, krev_core::ErrorReport> encode_i420(
      std::span<const std::uint8_t> i420);
  // The packets ready now; when draining, waits for every packet up to the end of the stream. `packet_out`
  // is called as each packet comes out, so that a caller can tell how far the drain has got.
  [[nodiscard]] std::expected<std::vector<EncodedPacket>, krev_core::ErrorReport> receive_packets(
      bool draining, const std::function<void()>& packet_out = {});
  // Ends the input (once) and returns every packet still held.
  [[nodiscard]] std::expected<std::vector<EncodedPacket>, krev_core::ErrorReport> finish(
      const std::function<void()>& packet_out = {});

  std::uint64_t frames_sent() const;

 private:
  struct State;
  explicit CpuAv1Encoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace krev_minimap_renderer::encoder::cpu_av1
