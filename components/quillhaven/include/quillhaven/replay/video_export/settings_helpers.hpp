#pragma once
// Between the saved renderer settings and a video export: which encoders this machine has (probed once per
// run), whether an export will encode on the CPU, and the saved display options as the renderer's options.

#include "krev_minimap_renderer/encoder/encoder.hpp"
#include "krev_minimap_renderer/renderer/minimap_renderer.hpp"
#include "quillhaven/state/render_options/render_options.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quillhaven::replay::video_export {

using EncoderStatus = krev_minimap_renderer::encoder::EncoderAvailability;
using krev_minimap_renderer::encoder::VideoCodec;

// Holds the first probe's answer for everyone who asks later. The probe runs on the caller's thread without
// the lock, so a slow probe blocks no other reader of an answer already there.
class EncoderStatusCache {
 public:
  using Probe = std::function<EncoderStatus()>;
  explicit EncoderStatusCache(Probe probe) : probe_(std::move(probe)) {}
  std::shared_ptr<const EncoderStatus> get();

 private:
  Probe probe_;
  std::mutex lock_;
  std::shared_ptr<const EncoderStatus> status_;
};

// The program's one status, probed with the machine's encoders on the first call (from the GUI thread, in the
// first frame that shows export controls).
[[nodiscard]] std::shared_ptr<const EncoderStatus> encoder_status();

// Whether an export with this choice encodes on the CPU: when preferred, when no codec encodes on the GPU, or
// when the chosen codec does not; the automatic choice stays on a GPU that encodes anything.
[[nodiscard]] bool uses_software_encoder(bool prefer_cpu, std::optional<VideoCodec> codec, const EncoderStatus& status);

}  // namespace quillhaven::replay::video_export
