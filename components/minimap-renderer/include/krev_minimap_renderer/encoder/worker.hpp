#pragma once
// The "minimap-encoder" thread of one video export: it creates the encoder, takes RGB frames over a
// bounded channel and keeps the encoded stream as timed samples for the MP4 writer.

#include "krev_core/error_report.hpp"
#include "krev_minimap_renderer/encoder/types.hpp"
#include "krev_minimap_renderer/encoder/yuv.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace krev_minimap_renderer::encoder {

namespace gpu {
class HwVideoLibrary;
}

// Frames the job may queue before `submit_frame` blocks.
inline constexpr std::size_t ENCODER_QUEUE_CAPACITY = 4;

// One encoded frame, ready for the muxer.
struct EncodedSample {
  std::vector<std::uint8_t> data;
  double time = 0;  // seconds from the first frame
  bool key_frame = false;
};

struct EncodedStream {
  std::vector<EncodedSample> samples;  // in the order produced
  VideoCodec codec = VideoCodec::H264;
};

// Empty packets give nothing. Access units are timed by `frame_index` and are key frames when they hold
// an IDR (H.264) or IRAP (H.265) picture; timed packets keep their own frame number and key flag.
[[nodiscard]] std::optional<EncodedSample> to_encoded_sample(EncodedPacket packet, VideoCodec codec,
                                                             std::uint64_t frame_index);

class EncoderWorker {
 public:
  struct Shared;

  EncoderWorker(EncoderWorker&&) noexcept = default;
  EncoderWorker& operator=(EncoderWorker&&) = delete;
  // Without `finish`: closes the frame channel and lets the thread drain and end on its own.
  ~EncoderWorker();

  // Takes over `rgb` (width x height x 3 bytes); blocks while the queue is full. While the encoder is busy
  // the frame is converted into its layout here, so that drawing, conversion and encoding overlap.
  [[nodiscard]] std::expected<void, krev_core::ErrorReport> submit_frame(std::vector<std::uint8_t> rgb);
  // A frame already converted into `input()` by the caller (picture_bytes long); blocks while the queue is full.
  [[nodiscard]] std::expected<void, krev_core::ErrorReport> submit_picture(std::vector<std::uint8_t> picture);
  // A buffer of a frame already encoded, for the next frame to be drawn into; empty when none is back yet.
  // Reusing one saves the page faults and the clearing of a fresh allocation.
  [[nodiscard]] std::vector<std::uint8_t> spare_frame();
  // The same for a converted frame.
  [[nodiscard]] std::vector<std::uint8_t> spare_picture();
  // The layout the encoder takes frames in.
  yuv::Picture input() const { return input_; }
  // Closes the frame channel, waits for the thread to encode what is queued and returns the stream.
  [[nodiscard]] static std::expected<EncodedStream, krev_core::ErrorReport> finish(EncoderWorker worker);

  // Frames the encoder has finished so far: it trails the submitted ones by up to the queue capacity, and for
  // AV1 also by the frames the library holds back until they come out as packets.
  std::uint64_t frames_encoded() const;
  // Ends the input: the thread encodes what is queued, drains the encoder and ends.
  void end_input();
  // Waits until the finished frames are no longer `seen` or the thread has ended; returns the count then.
  std::uint64_t wait_for_encoded(std::uint64_t seen) const;
  bool thread_ended() const;
  VideoCodec codec() const { return codec_; }
  EncoderKind kind() const { return kind_; }

 private:
  friend std::expected<EncoderWorker, krev_core::ErrorReport> spawn_encoder_worker(
      std::uint32_t, std::uint32_t, VideoCodec, EncoderPreference, EncoderSettings,
      std::shared_ptr<const gpu::HwVideoLibrary>, WorkerMemory);
  EncoderWorker(std::shared_ptr<Shared> shared, std::thread thread, VideoCodec codec, EncoderKind kind,
                yuv::Picture input, std::uint32_t width, std::uint32_t height);

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  VideoCodec codec_;
  EncoderKind kind_;
  yuv::Picture input_;
  std::uint32_t width_;
  std::uint32_t height_;
};

// Starts the thread and returns once its encoder exists (or failed to start). The first form uses this
// machine's Vulkan loader for the GPU encoders; with `Touched` memory the thread makes its memory ready first.
[[nodiscard]] std::expected<EncoderWorker, krev_core::ErrorReport> spawn_encoder_worker(std::uint32_t width,
                                                                                        std::uint32_t height,
                                                                                        VideoCodec codec,
                                                                                        EncoderPreference preference,
                                                                                        EncoderSettings settings);
[[nodiscard]] std::expected<EncoderWorker, krev_core::ErrorReport> spawn_encoder_worker(
    std::uint32_t width, std::uint32_t height, VideoCodec codec, EncoderPreference preference, EncoderSettings settings,
    std::shared_ptr<const gpu::HwVideoLibrary> library, WorkerMemory memory = WorkerMemory::OnFirstUse);

}  // namespace krev_minimap_renderer::encoder
