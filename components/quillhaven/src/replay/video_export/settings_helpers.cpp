/*
 * Finds out once which encoders can be used, shares that answer with every caller, and decides
 * from it whether an export would encode on the CPU.
 */
#include "quillhaven/replay/video_export/settings_helpers.hpp"

#include "quillhaven/state/listing/batch_inputs.hpp"

namespace quillhaven::replay::video_export {

std::shared_ptr<const EncoderStatus> EncoderStatusCache::get() {
  {
    const std::lock_guard lock(lock_);
    if (status_) return status_;
  }
  // The probe runs with the lock released, so others can enter meanwhile, and two early callers
  // may both probe.
  auto probed = std::make_shared<const EncoderStatus>(probe_());
  const std::lock_guard lock(lock_);
  // Of two first callers, the one that stored first wins, so everyone shares one answer.
  if (!status_) status_ = std::move(probed);
  return status_;
}

std::shared_ptr<const EncoderStatus> encoder_status() {
  static EncoderStatusCache cache([] { return krev_minimap_renderer::encoder::probe_encoder_availability(); });
  return cache.get();
}

bool uses_software_encoder(bool prefer_cpu, std::optional<VideoCodec> codec, const EncoderStatus& status) {
  state::listing::EncoderProbe probe;
  // Just the presence of a value counts for each GPU codec; nothing else in its availability
  // reaches the choice.
  for (const auto& [gpu_codec, availability] : status.gpu) probe[gpu_codec] = availability.has_value();
  return state::listing::use_cpu_encoder(prefer_cpu, probe, codec);
}

}  // namespace quillhaven::replay::video_export
