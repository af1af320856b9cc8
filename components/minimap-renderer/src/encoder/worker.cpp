#include "krev_minimap_renderer/encoder/worker.hpp"

#include "bounded_channel.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/panic.hpp"
#include "krev_minimap_renderer/encoder/annex_b.hpp"
#include "krev_minimap_renderer/encoder/cpu.hpp"
#include "krev_minimap_renderer/encoder/encoder.hpp"
#include "krev_minimap_renderer/encoder/gpu.hpp"
#include "krev_minimap_renderer/error/video_error.hpp"

#include <pthread.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <future>
#include <mutex>
#include <span>
#include <system_error>
#include <utility>

namespace krev_minimap_renderer::encoder {

namespace {

constexpr std::string_view kLogTarget = "krev_minimap_renderer::encoder";
// 15 bytes: fits the OS limit whole.
constexpr const char* kThreadName = "minimap-encoder";
constexpr double kFramesPerSecond = 30.0;

using Frame = std::vector<std::uint8_t>;

// A drawn frame, or one the submitting thread already converted into the encoder's layout.
struct Job {
  Frame data;
  bool converted = false;
};
struct Started {
  VideoCodec codec;
  EncoderKind kind;
  yuv::Picture input;
};
using Ready = std::optional<Started>;

krev_core::ErrorReport encode_failed(std::string message) {
  return error::video_report(error::VideoError::encode_failed(), krev_core::ErrorReport(std::move(message)));
}

bool is_key_access_unit(std::span<const std::uint8_t> data, VideoCodec codec) {
  for (const auto unit : annex_b_nal_units(data)) {
    switch (codec) {
      case VideoCodec::H264:
        if ((unit[0] & 0x1F) == 5) return true;
        break;
      case VideoCodec::H265: {
        const int type = (unit[0] >> 1) & 0x3F;
        if (type >= 16 && type <= 21) return true;
        break;
      }
      case VideoCodec::Av1: return false;
    }
  }
  return false;
}

struct ThreadContext {
  std::shared_ptr<EncoderWorker::Shared> shared;
  std::promise<Ready> ready;
  std::uint32_t width;
  std::uint32_t height;
  VideoCodec codec;
  EncoderPreference preference;
  EncoderSettings settings;
  std::shared_ptr<const gpu::HwVideoLibrary> library;
  WorkerMemory memory;
};

void run_encoder_thread(ThreadContext context);

}  // namespace

// Encoded frames' buffers kept for reuse: as many as can be queued, drawn and encoded at once.
constexpr std::size_t kSpareFrames = ENCODER_QUEUE_CAPACITY + 2;

struct EncoderWorker::Shared {
  BoundedChannel<Job> frames{ENCODER_QUEUE_CAPACITY};
  std::mutex spare_mutex;
  std::vector<Frame> spares;    // drawn frames' buffers
  std::vector<Frame> pictures;  // converted frames' buffers
  // Frames the encoder has finished: for H.26x each frame as its encoding returns, for AV1 each frame as its
  // packet comes out (the library holds frames back, and the last ones come only as the stream is drained).
  std::atomic<std::uint64_t> encoded{0};
  // Guards the waits for `encoded` to move or the thread to end.
  std::mutex progress_mutex;
  std::condition_variable progress_changed;
  bool ended = false;

  void add_encoded(std::uint64_t count) {
    if (count == 0) return;
    {
      const std::lock_guard lock(progress_mutex);
      encoded.fetch_add(count, std::memory_order_release);
    }
    progress_changed.notify_all();
  }
  // Written by the thread before it ends, read after the join; empty when the thread failed abnormally.
  std::optional<std::expected<EncodedStream, krev_core::ErrorReport>> result;
};

namespace {

void run_encoder_thread(ThreadContext context) {
  ::pthread_setname_np(::pthread_self(), kThreadName);
  krev_core::set_current_thread_name(kThreadName);
  EncoderWorker::Shared& shared = *context.shared;
  // Whatever way the thread ends, later submissions fail at once and queued frames are released.
  struct CloseFrames {
    EncoderWorker::Shared& shared;
    ~CloseFrames() {
      shared.frames.close_receiver();
      {
        const std::lock_guard lock(shared.progress_mutex);
        shared.ended = true;
      }
      shared.progress_changed.notify_all();
    }
  } close_frames{shared};
  try {
    auto selected = select_encoder(context.width, context.height, context.codec, context.preference, context.settings,
                                   *context.library);
    if (!selected) {
      shared.result = std::unexpected(std::move(selected).error());
      context.ready.set_value(std::nullopt);
      return;
    }
    const VideoCodec codec = selected->codec;
    FrameEncoder frame_encoder = std::move(selected->encoder);
    const bool touch = context.memory == WorkerMemory::Touched;
    // Before the encoder's own buffers are allocated, so that they take the pages the throwaway one touched.
    if (touch && frame_encoder.variant() == FrameEncoder::Variant::CpuH264) {
      cpu::CpuH264Encoder::warm_up(context.settings, context.width, context.height);
    }
    // Part of the set-up, so that an encoder started ahead has its first frame to encode and nothing else.
    frame_encoder.configure_for(context.width, context.height);
    const yuv::Picture input = frame_encoder.input();
    if (touch && input != yuv::Picture::Rgb) {
      // The first frames are drawn into these instead of fresh buffers, so they cost no page faults either.
      const std::lock_guard lock(shared.spare_mutex);
      while (shared.pictures.size() < kSpareFrames) {
        shared.pictures.emplace_back(yuv::picture_bytes(input, context.width, context.height));
      }
    }
    context.ready.set_value(Started{codec, selected->kind, input});

    std::vector<EncodedSample> samples;
    std::uint64_t received = 0;
    const bool timed_packets = frame_encoder.variant() == FrameEncoder::Variant::CpuAv1;
    const auto is_timed = [](const EncodedPacket& p) { return std::holds_alternative<EncodedPacket::Timed>(p.value); };
    while (std::optional<Job> job = shared.frames.receive()) {
      // A drawn frame is converted by the back end itself, with its own failure texts.
      auto packets = job->converted ? frame_encoder.encode_picture(job->data, context.width, context.height)
                                    : frame_encoder.encode(job->data, context.width, context.height);
      if (!packets) {
        shared.result = std::unexpected(std::move(packets).error());
        return;
      }
      const auto finished =
          timed_packets ? static_cast<std::uint64_t>(std::ranges::count_if(*packets, is_timed)) : std::uint64_t{1};
      for (auto& packet : *packets) {
        if (auto sample = to_encoded_sample(std::move(packet), codec, received)) samples.push_back(std::move(*sample));
      }
      {
        const std::lock_guard lock(shared.spare_mutex);
        std::vector<Frame>& kept = job->converted ? shared.pictures : shared.spares;
        if (kept.size() < kSpareFrames) kept.push_back(std::move(job->data));
      }
      job.reset();
      shared.add_encoded(finished);
      ++received;
    }
    // Only the AV1 encoder holds frames back.
    if (frame_encoder.variant() == FrameEncoder::Variant::CpuAv1) {
      auto packets = frame_encoder.finish([&shared] { shared.add_encoded(1); });
      if (!packets) {
        shared.result = std::unexpected(std::move(packets).error());
        return;
      }
      for (auto& packet : *packets) {
        if (auto sample = to_encoded_sample(std::move(packet), codec, received)) samples.push_back(std::move(*sample));
      }
    }
    shared.result = EncodedStream{std::move(samples), codec};
  } catch (const std::exception& failure) {
    shared.result.reset();
    krev_core::logging::get(kLogTarget)->error("thread '{}' panicked: {}", kThreadName, failure.what());
  } catch (...) {
    shared.result.reset();
    krev_core::logging::get(kLogTarget)->error("thread '{}' panicked: unknown panic", kThreadName);
  }
}

}  // namespace

std::optional<EncodedSample> to_encoded_sample(EncodedPacket packet, VideoCodec codec, std::uint64_t frame_index) {
  if (auto* timed = std::get_if<EncodedPacket::Timed>(&packet.value)) {
    if (timed->data.empty()) return std::nullopt;
    return EncodedSample{std::move(timed->data), static_cast<double>(timed->frame_number) / kFramesPerSecond,
                         timed->key_frame};
  }
  auto& unit = std::get<EncodedPacket::AccessUnit>(packet.value);
  if (unit.bytes.empty()) return std::nullopt;
  const bool key = is_key_access_unit(unit.bytes, codec);
  return EncodedSample{std::move(unit.bytes), static_cast<double>(frame_index) / kFramesPerSecond, key};
}

EncoderWorker::EncoderWorker(std::shared_ptr<Shared> shared, std::thread thread, VideoCodec codec, EncoderKind kind,
                             yuv::Picture input, std::uint32_t width, std::uint32_t height)
    : shared_(std::move(shared)),
      thread_(std::move(thread)),
      codec_(codec),
      kind_(kind),
      input_(input),
      width_(width),
      height_(height) {}

EncoderWorker::~EncoderWorker() {
  if (shared_) shared_->frames.close_sender();
  if (thread_.joinable()) thread_.detach();
}

std::expected<void, krev_core::ErrorReport> EncoderWorker::submit_frame(std::vector<std::uint8_t> rgb) {
  // The conversion goes to whichever side has time: an encoder with nothing queued waits for this thread, so
  // it converts the frame itself; one with frames queued is the slower side, so this thread converts.
  const auto send_drawn = [&] {
    if (!shared_->frames.send(Job{std::move(rgb), false})) {
      return std::expected<void, krev_core::ErrorReport>(std::unexpected(encode_failed("encoder thread stopped")));
    }
    return std::expected<void, krev_core::ErrorReport>{};
  };
  if (input_ == yuv::Picture::Rgb || shared_->frames.queued() == 0) return send_drawn();
  Frame picture = spare_picture();
  picture.resize(yuv::picture_bytes(input_, width_, height_));
  // A frame that does not convert goes on as drawn, so that the encoder thread fails with the back end's text.
  if (!yuv::convert_picture(input_, rgb, width_, height_, picture)) return send_drawn();
  {
    // The drawn frame is free again at once, for the next one.
    const std::lock_guard lock(shared_->spare_mutex);
    if (shared_->spares.size() < kSpareFrames) shared_->spares.push_back(std::move(rgb));
  }
  if (!shared_->frames.send(Job{std::move(picture), true})) {
    return std::unexpected(encode_failed("encoder thread stopped"));
  }
  return {};
}

std::expected<void, krev_core::ErrorReport> EncoderWorker::submit_picture(std::vector<std::uint8_t> picture) {
  if (!shared_->frames.send(Job{std::move(picture), true})) {
    return std::unexpected(encode_failed("encoder thread stopped"));
  }
  return {};
}

std::vector<std::uint8_t> EncoderWorker::spare_picture() {
  const std::lock_guard lock(shared_->spare_mutex);
  if (shared_->pictures.empty()) return {};
  Frame picture = std::move(shared_->pictures.back());
  shared_->pictures.pop_back();
  return picture;
}

std::vector<std::uint8_t> EncoderWorker::spare_frame() {
  const std::lock_guard lock(shared_->spare_mutex);
  if (shared_->spares.empty()) return {};
  Frame frame = std::move(shared_->spares.back());
  shared_->spares.pop_back();
  return frame;
}

std::expected<EncodedStream, krev_core::ErrorReport> EncoderWorker::finish(EncoderWorker worker) {
  worker.shared_->frames.close_sender();
  worker.thread_.join();
  auto result = std::move(worker.shared_->result);
  worker.shared_.reset();
  if (!result) return std::unexpected(encode_failed("encoder thread panicked"));
  return std::move(*result);
}

std::uint64_t EncoderWorker::frames_encoded() const { return shared_->encoded.load(std::memory_order_acquire); }

void EncoderWorker::end_input() { shared_->frames.close_sender(); }

std::uint64_t EncoderWorker::wait_for_encoded(std::uint64_t seen) const {
  std::unique_lock lock(shared_->progress_mutex);
  shared_->progress_changed.wait(
      lock, [&] { return shared_->ended || shared_->encoded.load(std::memory_order_acquire) != seen; });
  return shared_->encoded.load(std::memory_order_acquire);
}

bool EncoderWorker::thread_ended() const {
  const std::lock_guard lock(shared_->progress_mutex);
  return shared_->ended;
}

std::expected<EncoderWorker, krev_core::ErrorReport> spawn_encoder_worker(std::uint32_t width, std::uint32_t height,
                                                                          VideoCodec codec,
                                                                          EncoderPreference preference,
                                                                          EncoderSettings settings) {
  // The loader's library lives as long as the process.
  std::shared_ptr<const gpu::HwVideoLibrary> library(&gpu::vulkan_video_library(), [](const gpu::HwVideoLibrary*) {});
  return spawn_encoder_worker(width, height, codec, preference, settings, std::move(library));
}

std::expected<EncoderWorker, krev_core::ErrorReport> spawn_encoder_worker(
    std::uint32_t width, std::uint32_t height, VideoCodec codec, EncoderPreference preference, EncoderSettings settings,
    std::shared_ptr<const gpu::HwVideoLibrary> library, WorkerMemory memory) {
  auto shared = std::make_shared<EncoderWorker::Shared>();
  std::promise<Ready> ready;
  std::future<Ready> readiness = ready.get_future();
  std::thread thread;
  try {
    thread = std::thread(run_encoder_thread, ThreadContext{shared, std::move(ready), width, height, codec, preference,
                                                           settings, std::move(library), memory});
  } catch (const std::system_error& failure) {
    return std::unexpected(
        error::video_report(error::VideoError::encode_failed(), "spawning encoder thread", failure.what()));
  }

  Ready report;
  try {
    report = readiness.get();
  } catch (const std::future_error&) {
    // The thread ended without a word; it is not waited for.
    thread.detach();
    return std::unexpected(encode_failed("encoder thread disconnected during init"));
  }
  if (!report) {
    thread.join();
    if (shared->result && !shared->result->has_value()) return std::unexpected(std::move(*shared->result).error());
    return std::unexpected(encode_failed("encoder thread failed to initialize"));
  }
  return EncoderWorker(std::move(shared), std::move(thread), report->codec, report->kind, report->input, width, height);
}

}  // namespace krev_minimap_renderer::encoder
