/*
 * A test and its encoders share one EncodeScript: the library hands the pointer to each device and
 * the device to each encoder, so one script steers them all. An encode call takes its number from
 * started, waits for the gate, counts itself as finished and then returns bytes, returns an error
 * or throws. The counters and the gate are guarded by the script's mutex, and one condition
 * variable serves both the tests and the held encoders.
 */
#pragma once
// A hardware encoder library whose encoder can be held at a gate, fail or throw at a chosen frame. Its
// access units carry the first luma byte of their frame, so tests can see which frame each one encodes.

#include "fake_gpu.hpp"
#include "krev_minimap_renderer/encoder/gpu.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace encoder_test {

struct EncodeScript {
  std::mutex mutex;
  std::condition_variable changed;
  bool gate_open = true;
  std::size_t started = 0;   // encode calls entered
  std::size_t finished = 0;  // encode calls returned
  // Zero-based call number: 2 lets two calls through and fails the third.
  std::optional<std::size_t> fail_at;
  std::optional<std::size_t> throw_at;

  void open_gate() {
    std::lock_guard lock(mutex);
    gate_open = true;
    // Waiters with different conditions share this variable, so all must wake and check their own.
    changed.notify_all();
  }
  void wait_started(std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return started >= count; });
  }
  void wait_finished(std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return finished >= count; });
  }
};

class ScriptedLibrary final : public gpu::HwVideoLibrary {
 public:
  explicit ScriptedLibrary(std::shared_ptr<EncodeScript> script) : script_(std::move(script)) {}

  std::expected<std::shared_ptr<gpu::HwEncodeDevice>, gpu::VulkanInitError> open() const override {
    return std::make_shared<Device>(script_);
  }

 private:
  class Encoder final : public gpu::HwCodecEncoder {
   public:
    explicit Encoder(std::shared_ptr<EncodeScript> script) : script_(std::move(script)) {}
    std::expected<std::vector<std::uint8_t>, std::string> encode(std::span<const std::uint8_t> nv12, std::uint32_t,
                                                                 std::uint32_t, std::uint64_t,
                                                                 bool force_key_frame) override {
      EncodeScript& s = *script_;
      std::unique_lock lock(s.mutex);
      const std::size_t n = s.started++;
      s.changed.notify_all();
      // Waiting releases the mutex, so a test can see started rise and open the gate while this
      // frame is held.
      s.changed.wait(lock, [&] { return s.gate_open; });
      // Counted before the outcome is chosen, so a call that fails or throws also releases
      // wait_finished.
      ++s.finished;
      s.changed.notify_all();
      if (s.fail_at == n) return std::unexpected(std::string("device lost"));
      if (s.throw_at == n) throw std::runtime_error("encoder blew up");
      // H.264 slice headers: 0x65 is an IDR slice and 0x41 a non-IDR one, so key frame detection
      // works on these units.
      const std::uint8_t type = force_key_frame ? 0x65 : 0x41;
      return std::vector<std::uint8_t>{0, 0, 0, 1, type, nv12[0]};
    }

   private:
    std::shared_ptr<EncodeScript> script_;
  };

  class Device final : public gpu::HwEncodeDevice {
   public:
    explicit Device(std::shared_ptr<EncodeScript> script) : script_(std::move(script)) {}
    const std::string& adapter_name() const override { return name_; }
    const gpu::EncodeCapabilities& capabilities() const override { return caps_; }
    std::expected<std::unique_ptr<gpu::HwCodecEncoder>, std::string> create_encoder(
        const gpu::HwEncoderConfig&) override {
      return std::make_unique<Encoder>(script_);
    }

   private:
    std::shared_ptr<EncodeScript> script_;
    std::string name_ = "Scripted GPU";
    gpu::EncodeCapabilities caps_ = all_codecs();
  };

  std::shared_ptr<EncodeScript> script_;
};

// No Vulkan at all: every export lands on the CPU encoders.
inline std::shared_ptr<const gpu::HwVideoLibrary> no_vulkan_library() {
  auto library = std::make_shared<FakeLibrary>();
  library->open_failure = gpu::VulkanInitError(gpu::VulkanInitError::Kind::Adapter, "NoSuitableDevice");
  return library;
}

}  // namespace encoder_test
