/*
 * Turns the frames of a source into an MP4 video, a folder of numbered PNG files, one chosen
 * picture, or PNG data on standard output. render_frames advances a running frame index up to a
 * given clock; finish draws what is left and completes the output. In video mode an encoder
 * worker, set up on another thread when one can be had, takes the drawn frames, and its samples
 * are muxed in memory and saved at the end. An encoder failure or a lost standard output is kept
 * in error_, which stops later rendering.
 */
#include "krev_minimap_renderer/video/video_renderer.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/replace_file.hpp"
#include "krev_core/saturating_cast.hpp"
#include "krev_minimap_renderer/encoder/encoder.hpp"
#include "krev_minimap_renderer/encoder/gpu.hpp"
#include "krev_minimap_renderer/encoder/worker.hpp"
#include "krev_minimap_renderer/encoder/yuv.hpp"
#include "krev_minimap_renderer/error/video_error.hpp"
#include "krev_minimap_renderer/video/frame_source.hpp"
#include "mp4_muxer.hpp"
#include "png_writer.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

namespace krev_minimap_renderer::video {

namespace {

using encoder::EncodedSample;
using encoder::EncoderWorker;
using error::VideoError;

constexpr std::string_view kLogTarget = "krev_minimap_renderer::video";
constexpr std::size_t kStdoutBufferSize = 8192;

std::shared_ptr<spdlog::logger> log() { return krev_core::logging::get(kLogTarget); }

// Through the C stream, so the pictures stay in order with anything else the process prints.
class StandardOutput final : public ByteSink {
 public:
  std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
      return std::unexpected(std::string(std::strerror(errno)));
    }
    return {};
  }
  std::expected<void, std::string> flush() override {
    if (std::fflush(stdout) != 0) return std::unexpected(std::string(std::strerror(errno)));
    return {};
  }
};

// Collects writes into blocks of 8192 bytes for the sink.
class BufferedWriter {
 public:
  explicit BufferedWriter(ByteSink& sink) : sink_(sink) { buffer_.reserve(kStdoutBufferSize); }

  std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) {
    // A block that would overfill the buffer pushes the older bytes out first: with 8000 bytes
    // held, a write of 500 sends the 8000 and then holds the 500.
    if (buffer_.size() + bytes.size() > kStdoutBufferSize) {
      if (auto flushed = flush_buffer(); !flushed) return flushed;
    }
    // A block as large as the buffer goes straight to the sink. The buffer is empty by now, so the
    // order of the bytes holds.
    if (bytes.size() >= kStdoutBufferSize) return sink_.write(bytes);
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return {};
  }
  std::expected<void, std::string> flush_buffer() {
    if (buffer_.empty()) return {};
    auto written = sink_.write(buffer_);
    // Cleared after a failure too, so a block the sink refused is not sent again.
    buffer_.clear();
    return written;
  }
  // The buffer, then the sink itself.
  std::expected<void, std::string> flush() {
    if (auto flushed = flush_buffer(); !flushed) return flushed;
    return sink_.flush();
  }

 private:
  ByteSink& sink_;
  std::vector<std::uint8_t> buffer_;
};

std::expected<void, std::string> write_new_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return std::unexpected(fmt::format("{}: {}", path, std::strerror(errno)));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Kept now, because fclose may change errno. The close has to succeed as well, since the C
  // stream can hold bytes back until then and meet a full disk there.
  const int write_errno = errno;
  if (std::fclose(file) != 0 || !written) {
    return std::unexpected(fmt::format("{}: {}", path, std::strerror(written ? errno : write_errno)));
  }
  return {};
}

std::string frame_file_path(const std::string& folder, std::int64_t index) {
  return fmt::format("{}{}{}.png", folder, static_cast<char>(std::filesystem::path::preferred_separator), index);
}

std::expected<void, std::string> write_png(const RgbImage& image, BufferedWriter& out) {
  auto png = encode_png(image);
  if (!png) return std::unexpected(std::move(png).error());
  return out.write(*png);
}

std::expected<void, std::string> save_png(const RgbImage& image, const std::string& path, bool replace) {
  auto png = encode_png(image);
  if (!png) return std::unexpected(std::move(png).error());
  if (!replace) return write_new_file(path, *png);
  if (auto saved = krev_core::replace_file(path, *png); !saved) return std::unexpected(saved.error().to_string());
  return {};
}

}  // namespace

ByteSink& standard_output() {
  static StandardOutput sink;
  return sink;
}

std::mutex& standard_output_lock() {
  static std::mutex lock;
  return lock;
}

// Spreads the frames evenly over the clock range. With a speed, the count follows from the playing
// time: a span of 600 at speed 20 plays for 30 seconds, giving 30 * VIDEO_FPS frames. Without one
// the count is fixed and just the step varies.
FrameTiming frame_timing(float start_clock, float end_clock, std::optional<double> speed) {
  FrameTiming timing;
  timing.span = std::max(end_clock - start_clock, 0.0f);
  if (!speed) {
    timing.frame_count = DEFAULT_FRAME_COUNT;
  } else {
    // Short ranges are raised to one second: a span of 5 at speed 10 would play for 0.5 seconds
    // and gets 1. The lower bound of one frame keeps the division for the step away from zero.
    const double seconds = std::max(static_cast<double>(timing.span) / *speed, 1.0);
    timing.frame_count = krev_core::saturating_cast<std::int64_t>(std::max(std::round(seconds * VIDEO_FPS), 1.0));
  }
  timing.step = timing.span / static_cast<float>(timing.frame_count);
  return timing;
}

// Predicts how many frames a job covers, frame 0 included, from the same timing that render_frames
// uses. An end past the expected one widens the range, as finish does with end_clock.
std::uint64_t frames_to_write(float expected_end, float start, float end, std::optional<double> speed) {
  if (std::isnan(expected_end)) expected_end = 0.0F;
  if (std::isnan(start) || std::isnan(end) || end < start) return 0;
  const FrameTiming timing = frame_timing(start, std::max(expected_end, end), speed);
  // Written as negated comparisons so that NaN is refused along with zero.
  if (!(timing.span > 0) || !(timing.step > 0)) return 0;
  // Frame 0 is at `start`; every frame whose time is at or before the end is drawn.
  const auto last = krev_core::saturating_cast<std::uint64_t>((end - start) / timing.step);
  // A step of 2 from 0 to 10 gives a last index of 5 and so 6 frames. The highest value is
  // returned as it is, because adding 1 would wrap to 0.
  return last == std::numeric_limits<std::uint64_t>::max() ? last : last + 1;
}

// Replaces each ".mp4" in the path, folders included: "a.mp4/b.mp4" becomes "a.png/b.png". A path
// without one gets the ending added, so "clip" becomes "clip.png".
std::string single_picture_path(const std::string& output_path) {
  constexpr std::string_view kFrom = ".mp4";
  constexpr std::string_view kTo = ".png";
  std::string out;
  std::size_t pos = 0;
  bool changed = false;
  for (std::size_t found; (found = output_path.find(kFrom, pos)) != std::string::npos; pos = found + kFrom.size()) {
    out.append(output_path, pos, found - pos);
    out.append(kTo);
    changed = true;
  }
  out.append(output_path, pos);
  // Replacing ".mp4" by ".png" may give the same text only when there was none.
  if (!changed) out.append(kTo);
  return out;
}

VideoRenderer::VideoRenderer(VideoJobSettings settings)
    : settings_(std::move(settings)),
      stdout_(&standard_output()),
      encoder_library_(&encoder::gpu::vulkan_video_library(), [](const encoder::gpu::HwVideoLibrary*) {}) {}

// A worker still running is dropped: its thread drains the queue and ends on its own.
VideoRenderer::~VideoRenderer() = default;

// A null handle is ignored, which leaves the present library in place. A later encoder start uses
// the new library; one already under way keeps its own.
void VideoRenderer::set_encoder_library(std::shared_ptr<const encoder::gpu::HwVideoLibrary> library) {
  if (library) encoder_library_ = std::move(library);
}

// Just picture jobs without a path print. A video job without one is refused in finish_video, as
// the MP4 is saved to a file.
bool VideoRenderer::writes_stdout() const {
  return !settings_.output_path && (settings_.dump_frames || settings_.frame_selection);
}

void VideoRenderer::report(VideoProgress progress) const {
  if (progress_) progress_(progress);
}

// Hands the worker over through the promise rather than by returning, so a waiting thread can take
// it while this one still probes.
void VideoRenderer::set_up_encoder(const VideoJobSettings& settings,
                                   const std::shared_ptr<const encoder::gpu::HwVideoLibrary>& library,
                                   std::promise<StartedEncoder>& ready) {
  const auto spawn = [&](encoder::VideoCodec codec) -> StartedEncoder {
    auto worker = encoder::spawn_encoder_worker(settings.width, settings.height, codec, settings.encoder_preference,
                                                settings.encoder_settings, library, settings.encoder_memory);
    if (!worker) return std::unexpected(std::move(worker).error());
    return std::make_unique<EncoderWorker>(std::move(*worker));
  };
  if (!settings.codec) {
    const encoder::EncoderAvailability availability = encoder::probe_encoder_availability(*library);
    ready.set_value(spawn(
        encoder::choose_auto_codec(availability, settings.encoder_preference == encoder::EncoderPreference::CpuOnly)));
    return;
  }
  // The probe runs even for a chosen codec, as the choice of encoder repeats it anyway. Its answer changes
  // nothing then, so it comes after the worker is handed over instead of delaying the first frame's encoding.
  ready.set_value(spawn(*settings.codec));
  (void)encoder::probe_encoder_availability(*library);
}

// The blocking form, for when no set-up was started ahead. The promise is already filled when
// get() is called, so get() does not wait.
VideoRenderer::StartedEncoder VideoRenderer::set_up_encoder(
    const VideoJobSettings& settings, const std::shared_ptr<const encoder::gpu::HwVideoLibrary>& library) {
  std::promise<StartedEncoder> ready;
  auto started = ready.get_future();
  set_up_encoder(settings, library, ready);
  return started.get();
}

// Runs the set-up on its own thread and returns two futures: `started` yields the worker, while
// `thread` tells when the probe that may follow has ended too. The result is empty if no thread
// could be started.
EncoderSetUp VideoRenderer::start_set_up(const VideoJobSettings& settings,
                                         std::shared_ptr<const encoder::gpu::HwVideoLibrary> library) {
  std::promise<StartedEncoder> ready;
  EncoderSetUp set_up;
  auto started = ready.get_future();
  try {
    // The settings are copied and the library handle is moved in, so the thread uses nothing that
    // belongs to the caller.
    set_up.thread =
        std::async(std::launch::async, [settings, library = std::move(library), ready = std::move(ready)]() mutable {
          set_up_encoder(settings, library, ready);
        });
  } catch (const std::system_error&) {
    return {};  // no thread to spare
  }
  set_up.started = std::move(started);
  return set_up;
}

EncoderStart::EncoderStart(const VideoJobSettings& settings,
                           std::shared_ptr<const encoder::gpu::HwVideoLibrary> library)
    : settings_(settings), library_(std::move(library)) {
  // The loader's library lives as long as the process; a job's default handle compares equal to this one.
  if (!library_) library_.reset(&encoder::gpu::vulkan_video_library(), [](const encoder::gpu::HwVideoLibrary*) {});
  if (settings_.dump_frames || settings_.frame_selection) return;
  // Without a thread to spare the job sets its encoder up itself.
  started_ = VideoRenderer::start_set_up(settings_, library_);
}

EncoderStart::~EncoderStart() {
  // An encoder nobody took ends here, its thread joined, so that nothing of it outlives the drop.
  if (!started_.started.valid()) return;
  try {
    // Waits if the set-up is still running, because a worker that appeared later could not be
    // ended here.
    EncoderSetUp::Started started = started_.started.get();
    if (started && *started) (void)EncoderWorker::finish(std::move(**started));
  } catch (const std::future_error&) {
    // The set-up ended without a word: there is no encoder to end.
  }
}
// Waiting for the worker alone is not enough: with a chosen codec the probe still runs after the
// hand-over.
void EncoderStart::wait_until_set_up() const {
  if (started_.started.valid()) started_.started.wait();
  if (started_.thread.valid()) started_.thread.wait();
}

EncoderStart::EncoderStart(EncoderStart&&) noexcept = default;
EncoderStart& EncoderStart::operator=(EncoderStart&&) noexcept = default;

// Adopts an encoder started ahead if the compared settings and the library match this job.
// Otherwise the renderer uses its own, and `ahead`, taken by value, ends the unused one in its
// destructor once the call is over.
void VideoRenderer::start_encoder(EncoderStart ahead) {
  const VideoJobSettings& made = ahead.settings_;
  const bool fits = ahead.started_.valid() && made.width == settings_.width && made.height == settings_.height &&
                    made.codec == settings_.codec && made.encoder_preference == settings_.encoder_preference &&
                    made.encoder_settings == settings_.encoder_settings && ahead.library_ == encoder_library_;
  if (!fits || settings_.dump_frames || settings_.frame_selection || worker_ || starting_encoder_.valid() || error_) {
    start_encoder();
    return;
  }
  starting_encoder_ = std::move(ahead.started_);
}

// Does nothing if a worker exists or is on its way, so a repeated call does not start a second
// one.
void VideoRenderer::start_encoder() {
  if (settings_.dump_frames || settings_.frame_selection || worker_ || starting_encoder_.valid() || error_) return;
  // Without a thread to spare the first frame sets the encoder up itself.
  starting_encoder_ = start_set_up(settings_, encoder_library_);
}

// Called for the first video frame. Blocks until the worker started ahead is there, or sets one up
// on this thread. A failure goes to error_, so render_frames returns at once from then on instead
// of trying again.
bool VideoRenderer::ensure_encoder(const FrameTiming& timing) {
  // get() uses up `started` but leaves `thread`, which finish waits for later.
  StartedEncoder started =
      starting_encoder_.valid() ? starting_encoder_.started.get() : set_up_encoder(settings_, encoder_library_);
  if (!started) {
    log()->error("Encoder initialization failed error={}", started.error().to_string());
    error_ = std::move(started).error();
    return false;
  }
  worker_ = std::move(*started);
  codec_in_use_ = worker_->codec();
  kind_in_use_ = worker_->kind();
  log()->info("Rendering frames={} width={} height={} duration={} codec={} kind={} fps={:.1f}", timing.frame_count,
              settings_.width, settings_.height, settings_.end_clock, encoder::short_name(*codec_in_use_),
              encoder::to_string(*kind_in_use_), VIDEO_FPS);
  return true;
}

// Draws the frames after the last index reached, up to `target_clock`. frame_index_ lives on
// between calls, so a call whose clock has not reached the next frame draws nothing.
void VideoRenderer::render_frames(float target_clock, FrameSource& source) {
  const FrameTiming timing = frame_timing(settings_.start_clock, settings_.end_clock, settings_.speed);
  if (!(timing.span > 0) || settings_.start_clock > target_clock || error_) return;
  // The cast drops the fraction: with a start of 0 and a step of 0.5, clock 1.75 gives 3.5 and so
  // index 3, whose time of 1.5 has been reached.
  const auto target_index =
      krev_core::saturating_cast<std::int64_t>((target_clock - settings_.start_clock) / timing.step);
  const std::uint64_t total = static_cast<std::uint64_t>(std::max<std::int64_t>(settings_.progress_total, 0));

  std::unique_lock<std::mutex> stdout_lock;
  std::optional<BufferedWriter> out;
  if (writes_stdout()) {
    stdout_lock = std::unique_lock(standard_output_lock());
    out.emplace(*stdout_);
  }

  // Stays empty for a negative frame number and for the result picture, which finish draws; an
  // empty value equals no index below. The middle of 1800 frames is index 900.
  std::optional<std::int64_t> selected;
  if (!settings_.dump_frames && settings_.frame_selection) {
    const FrameSelection& selection = *settings_.frame_selection;
    if (selection.kind == FrameSelection::Kind::Frame && selection.frame >= 0) selected = selection.frame;
    if (selection.kind == FrameSelection::Kind::Middle) selected = timing.frame_count / 2;
  }

  bool ended_early = false;
  while (frame_index_ < target_index && !ended_early) {
    // Counted before drawing, so a frame that fails is not tried again by a later call.
    const std::int64_t i = ++frame_index_;
    // Computed from the index rather than by adding steps, so rounding errors do not pile up. The
    // source is advanced for each index, even when a selection draws just one of them.
    source.build_frame(settings_.start_clock + static_cast<float>(i) * timing.step);

    if (settings_.dump_frames) {
      const RgbImage image = source.draw_frame();
      if (out) {
        if (auto written = write_png(image, *out); !written) {
          log()->error("Failed to write frame to stdout error={}", written.error());
          // Ends this call without setting error_, so the next call goes on with the following
          // frame.
          ended_early = true;
          continue;
        }
      } else if (auto saved = save_png(image, frame_file_path(*settings_.output_path, i), false); !saved) {
        log()->error("Failed to save frame error={}", saved.error());
        ended_early = true;
        continue;
      }
      report({static_cast<std::uint64_t>(i) + 1, total, false});
    } else if (!settings_.frame_selection) {
      if (!worker_) {
        // The first frame is drawn while the encoder is still being set up: only its hand-over waits for it.
        source.draw_ahead();
        if (!ensure_encoder(timing)) {
          ended_early = true;
          continue;
        }
      }
      if (worker_->input() != encoder::yuv::Picture::Rgb) {
        // Drawn straight into the encoder's layout where the source can: the frame never exists as RGB.
        std::vector<std::uint8_t> picture = worker_->spare_picture();
        const std::size_t bytes = encoder::yuv::picture_bytes(worker_->input(), settings_.width, settings_.height);
        // A buffer handed back whole still holds the picture drawn into it last.
        const bool kept = picture.size() == bytes;
        picture.resize(bytes);
        // The size test made before the resize decides this: a buffer of another size has no
        // earlier picture to build on. If the source returns false, nothing is submitted and the
        // frame is drawn as RGB below.
        if (kept ? source.redraw_picture_into(worker_->input(), picture)
                 : source.draw_picture_into(worker_->input(), picture)) {
          if (auto submitted = worker_->submit_picture(std::move(picture)); !submitted) {
            log()->error("Frame submission failed error={}", submitted.error().to_string());
            error_ = std::move(submitted).error();
            ended_early = true;
            continue;
          }
          report({worker_->frames_encoded(), total, false});
          continue;
        }
      }
      RgbImage image{0, 0, worker_->spare_frame()};
      source.draw_frame_into(image);
      const std::size_t frame_bytes = static_cast<std::size_t>(settings_.width) * settings_.height * 3;
      // A frame of the job's size is handed on as it is; only another size is copied into one.
      std::vector<std::uint8_t> frame;
      if (image.data.size() == frame_bytes) {
        frame = std::move(image.data);
      } else {
        // Bytes are copied without scaling. The new vector starts as zeros, so for a 12-byte frame
        // a 9-byte picture leaves the last 3 bytes zero.
        frame.resize(frame_bytes);
        std::copy_n(image.data.begin(), std::min(frame_bytes, image.data.size()), frame.begin());
      }
      if (auto submitted = worker_->submit_frame(std::move(frame)); !submitted) {
        log()->error("Frame submission failed error={}", submitted.error().to_string());
        error_ = std::move(submitted).error();
        ended_early = true;
        continue;
      }
      report({worker_->frames_encoded(), total, false});
    } else if (selected == i) {
      const RgbImage image = source.draw_frame();
      if (out) {
        if (auto written = write_png(image, *out); !written) {
          log()->error("Failed to write frame to stdout error={}", written.error());
          ended_early = true;
        }
        continue;
      }
      const std::string path = single_picture_path(*settings_.output_path);
      if (auto saved = save_png(image, path, true); !saved) {
        log()->error("Failed to save frame error={}", saved.error());
      } else {
        log()->info("Frame saved frame={} path={} width={} height={}", i, path, image.width, image.height);
      }
    }
  }

  // BufferedWriter does not flush by itself, so what it still holds goes out here, under the lock.
  // After a failed picture the outcome is ignored, as that failure is already logged; otherwise a
  // lost output becomes the job's error.
  if (out) {
    if (ended_early) {
      (void)out->flush();
    } else if (auto flushed = out->flush(); !flushed) {
      log()->error("flushing output to stdout failed error={}", flushed.error());
      error_ = error::video_report(VideoError::io(), "flushing output to stdout failed", flushed.error());
    }
  }
}

// Draws the remaining frames and then completes the job by its kind. Rendering has to come first,
// since it may still be the call that sets up the encoder.
std::expected<void, krev_core::ErrorReport> VideoRenderer::finish(FrameSource& source) {
  const float end = source.battle_end_clock().value_or(source.clock());
  // A battle that runs past the configured end stretches the range, and frame_timing then works
  // with the longer span: without a speed the frame count stays and the step grows.
  if (end > settings_.end_clock) settings_.end_clock = end;
  render_frames(end, source);

  const bool video_mode = !settings_.dump_frames && !settings_.frame_selection;
  // The set-up's own probe is long done by now; a finished job leaves nothing running.
  if (starting_encoder_.thread.valid()) starting_encoder_.thread.wait();
  if (video_mode) return finish_video();
  // A picture job has no failure of its own to report but a lost standard output.
  if (error_) return std::unexpected(*error_);

  // With dumping and video ruled out, a selection is present, so the dereference holds.
  const bool result_picture = !settings_.dump_frames && settings_.frame_selection->kind == FrameSelection::Kind::Result;
  if (!settings_.dump_frames && !result_picture) return {};

  // Locked anew: render_frames let the lock go when it returned, and one thread must not take a
  // std::mutex twice.
  std::unique_lock<std::mutex> stdout_lock;
  std::optional<BufferedWriter> out;
  if (writes_stdout()) {
    stdout_lock = std::unique_lock(standard_output_lock());
    out.emplace(*stdout_);
  }
  source.build_final_frame();
  const RgbImage image = source.draw_frame();
  if (out) {
    if (auto written = write_png(image, *out); !written) {
      log()->error("Failed to write frame to stdout error={}", written.error());
    }
    (void)out->flush();
    return {};
  }
  if (settings_.dump_frames) {
    // The last frame's file gets the final picture.
    if (auto saved = save_png(image, frame_file_path(*settings_.output_path, frame_index_), false); !saved) {
      log()->error("Failed to save frame error={}", saved.error());
    }
    return {};
  }
  const std::string path = single_picture_path(*settings_.output_path);
  if (auto saved = save_png(image, path, true); !saved) {
    log()->error("Failed to save frame error={}", saved.error());
  } else {
    log()->info("Result frame saved path={} width={} height={}", path, image.width, image.height);
  }
  return {};
}

std::expected<void, krev_core::ErrorReport> VideoRenderer::finish_video() {
  std::vector<EncodedSample> samples;
  encoder::VideoCodec codec = codec_in_use_.value_or(encoder::VideoCodec::H264);
  if (worker_) {
    std::unique_ptr<EncoderWorker> worker = std::move(worker_);
    // The encoder still has the queued frames to encode, and AV1 the frames it holds back: the progress
    // follows each one it finishes until the thread ends.
    worker->end_input();
    const std::uint64_t total = static_cast<std::uint64_t>(std::max<std::int64_t>(settings_.progress_total, 0));
    for (std::uint64_t done = worker->frames_encoded();;) {
      report({done, total, false});
      if (worker->thread_ended()) break;
      done = worker->wait_for_encoded(done);
    }
    auto stream = EncoderWorker::finish(std::move(*worker));
    if (!stream) return std::unexpected(std::move(stream).error());
    samples = std::move(stream->samples);
    codec = stream->codec;
  }
  report({samples.size(), static_cast<std::uint64_t>(std::max<std::int64_t>(settings_.progress_total, 0)), false});

  if (samples.empty()) {
    // Without samples the cause is either an earlier encoder failure, which is wrapped into the
    // report, or a job that drew nothing, such as one with a span of 0.
    if (!error_) {
      return std::unexpected(error::video_report(VideoError::mux_failed(), krev_core::ErrorReport("no frames to mux")));
    }
    krev_core::ErrorReport cause = std::move(*error_);
    error_.reset();
    return std::unexpected(error::video_report(
        VideoError::mux_failed(), std::move(cause).context("no frames were encoded; encoder failed earlier")));
  }
  if (!settings_.output_path) {
    return std::unexpected(
        error::video_report(VideoError::io(), krev_core::ErrorReport("output path required for video mode")));
  }
  const std::string& path = *settings_.output_path;

  auto muxer =
      Mp4Muxer::create({codec, kind_in_use_.value_or(encoder::EncoderKind::Cpu), settings_.width, settings_.height});
  if (!muxer)
    return std::unexpected(error::video_report(VideoError::mux_failed(), "creating MP4 container", muxer.error()));
  const std::uint64_t count = samples.size();
  for (std::uint64_t k = 0; k < count; ++k) {
    EncodedSample& sample = samples[k];
    if (auto written = (*muxer)->write_sample(seconds_to_ticks(sample.time), std::move(sample.data), sample.key_frame);
        !written) {
      return std::unexpected(
          error::video_report(VideoError::mux_failed(), fmt::format("writing video frame {}", k), written.error()));
    }
    // From here the total is the sample count and the last field is true, which sets the muxing
    // progress apart from that of rendering.
    report({k + 1, count, true});
  }
  auto file = (*muxer)->finalize();
  if (!file) {
    return std::unexpected(error::video_report(VideoError::mux_failed(), "finalizing MP4 container", file.error()));
  }
  // The file appears whole under its name or not at all; an earlier file stays until then.
  if (auto saved = krev_core::replace_file(path, *file); !saved) {
    return std::unexpected(
        error::video_report(VideoError::io(), fmt::format("creating output file {}", path), saved.error().to_string()));
  }
  log()->info("Video saved path={} codec={}", path, encoder::short_name(codec));
  return {};
}

}  // namespace krev_minimap_renderer::video
