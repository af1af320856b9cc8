/*
 * Stands in for the GPU library so that encoder tests need no hardware. A test fills in the
 * library's public fields before it creates a GpuEncoder; open copies them into a device, which
 * hands the encode failure on to the encoders it makes, so later changes to the fields do not
 * reach those. Library, device and encoder write to one log that belongs to the library and is
 * held by reference, so the library must outlive whatever it opened.
 */
#pragma once
// A scripted hardware encoder library: what open() gives, which encoders start, and what they return.

#include "krev_minimap_renderer/encoder/gpu.hpp"

#include <atomic>
#include <optional>

namespace encoder_test {

namespace gpu = krev_minimap_renderer::encoder::gpu;

struct FakeCall {
  // An owned copy, since the span passed to encode is good only during that call.
  std::vector<std::uint8_t> nv12;
  std::uint64_t timestamp;
  bool force_key_frame;
};

// What the fake saw; shared by the library, its devices and its encoders.
struct FakeLog {
  int opens = 0;
  // Includes configurations whose creation was then refused.
  std::vector<gpu::HwEncoderConfig> configs;
  // Holds successful calls only, because a scripted failure returns before the call is recorded.
  std::vector<FakeCall> calls;
};

class FakeCodecEncoder final : public gpu::HwCodecEncoder {
 public:
  FakeCodecEncoder(FakeLog& log, std::optional<std::string> fail) : log_(log), fail_(std::move(fail)) {}
  std::expected<std::vector<std::uint8_t>, std::string> encode(std::span<const std::uint8_t> nv12, std::uint32_t,
                                                               std::uint32_t, std::uint64_t timestamp,
                                                               bool force_key_frame) override {
    if (fail_) return std::unexpected(*fail_);
    log_.calls.push_back({std::vector<std::uint8_t>(nv12.begin(), nv12.end()), timestamp, force_key_frame});
    // Bare NAL headers without payload: 0x67, 0x68 and 0x65 are types 7, 8 and 5, an SPS, a PPS
    // and an IDR slice. Other frames get 0x41, type 1.
    if (force_key_frame) return std::vector<std::uint8_t>{0, 0, 0, 1, 0x67, 0, 0, 0, 1, 0x68, 0, 0, 0, 1, 0x65};
    return std::vector<std::uint8_t>{0, 0, 0, 1, 0x41};
  }

 private:
  FakeLog& log_;
  std::optional<std::string> fail_;
};

class FakeDevice final : public gpu::HwEncodeDevice {
 public:
  FakeDevice(FakeLog& log, gpu::EncodeCapabilities caps, std::optional<std::string> create_failure,
             std::optional<std::string> encode_failure)
      : log_(log), caps_(caps), create_failure_(std::move(create_failure)), encode_failure_(std::move(encode_failure)) {}
  const std::string& adapter_name() const override { return name_; }
  const gpu::EncodeCapabilities& capabilities() const override { return caps_; }
  std::expected<std::unique_ptr<gpu::HwCodecEncoder>, std::string> create_encoder(
      const gpu::HwEncoderConfig& config) override {
    log_.configs.push_back(config);
    if (create_failure_) return std::unexpected(*create_failure_);
    return std::make_unique<FakeCodecEncoder>(log_, encode_failure_);
  }

 private:
  FakeLog& log_;
  std::string name_ = "Fake Encoder GPU";
  gpu::EncodeCapabilities caps_;
  std::optional<std::string> create_failure_;
  std::optional<std::string> encode_failure_;
};

class FakeLibrary final : public gpu::HwVideoLibrary {
 public:
  std::optional<gpu::VulkanInitError> open_failure;
  gpu::EncodeCapabilities caps;
  std::optional<std::string> create_failure;
  std::optional<std::string> encode_failure;
  // Mutable because open is const but still has to count itself and pass the log on for writing.
  mutable FakeLog log;

  std::expected<std::shared_ptr<gpu::HwEncodeDevice>, gpu::VulkanInitError> open() const override {
    // Counted before the failure check, so a failed open shows up too; a count of 0 means the
    // library was never asked.
    ++log.opens;
    if (open_failure) return std::unexpected(*open_failure);
    return std::make_shared<FakeDevice>(log, caps, create_failure, encode_failure);
  }
};

// Gives every codec record the same number of quality levels, for tests that need to get past the
// capability check. A record left unset counts as unsupported.
inline gpu::EncodeCapabilities all_codecs(std::uint32_t quality_levels = 4) {
  gpu::EncodeCapabilities caps;
  caps.h264_baseline = caps.h264_main = caps.h264_high = caps.h265 = gpu::EncodeCapability{quality_levels};
  return caps;
}

}  // namespace encoder_test
