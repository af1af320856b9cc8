#pragma once
// One video track into an MP4 file held in memory: samples in, the finished file out. Access units in
// Annex B form and AV1 packets are taken as the encoders give them; the codec configuration comes from
// the first sample, which must be a key frame carrying the parameter sets (sequence header for AV1).

#include "krev_minimap_renderer/encoder/types.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace krev_minimap_renderer::video {

inline constexpr std::uint32_t MP4_TIMESCALE = 90000;

struct Mp4Track {
  encoder::VideoCodec codec = encoder::VideoCodec::H264;
  encoder::EncoderKind kind = encoder::EncoderKind::Cpu;  // decides the colour signalling
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Seconds to track ticks, halves away from zero; negative gives 0, too large the largest value.
[[nodiscard]] std::uint64_t seconds_to_ticks(double seconds);

class Mp4Muxer {
 public:
  [[nodiscard]] static std::expected<std::unique_ptr<Mp4Muxer>, std::string> create(const Mp4Track& track);
  ~Mp4Muxer();
  Mp4Muxer(const Mp4Muxer&) = delete;
  Mp4Muxer& operator=(const Mp4Muxer&) = delete;

  // Refuses empty samples, times not later than the previous one, a gap beyond 32 bits of ticks and any
  // sample after `finalize`.
  [[nodiscard]] std::expected<void, std::string> write_sample(std::uint64_t ticks, std::vector<std::uint8_t> data,
                                                              bool key_frame);
  // Writes the index and gives the whole file.
  [[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> finalize();

 private:
  struct State;
  explicit Mp4Muxer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace krev_minimap_renderer::video
