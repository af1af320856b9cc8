#pragma once
// The video job of one export: turns a battle being replayed into frames at 30 per second and delivers
// them to an MP4 file (through the encoder thread), a folder of PNG frames, a PNG stream on standard
// output, or a single PNG picture.

#include "krev_core/error_report.hpp"
#include "krev_minimap_renderer/encoder/types.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace krev_minimap_renderer::encoder {
class EncoderWorker;
namespace gpu {
class HwVideoLibrary;
}
}  // namespace krev_minimap_renderer::encoder

namespace krev_minimap_renderer::video {

class FrameSource;

inline constexpr double VIDEO_FPS = 30.0;
// Frames of a job without a speed: a minute of video whatever the battle's length.
inline constexpr std::int64_t DEFAULT_FRAME_COUNT = 1800;

// Which single picture a picture job writes instead of a video.
struct FrameSelection {
  enum class Kind : std::uint8_t { Frame, Middle, Result };
  Kind kind = Kind::Frame;
  std::int64_t frame = 0;  // Kind::Frame only

  static FrameSelection at(std::int64_t n) { return {Kind::Frame, n}; }
  static FrameSelection middle() { return {Kind::Middle, 0}; }
  static FrameSelection result() { return {Kind::Result, 0}; }
};

struct VideoProgress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  bool muxing = false;

  friend bool operator==(const VideoProgress&, const VideoProgress&) = default;
};

// Where the picture modes write when the job has no output path.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  [[nodiscard]] virtual std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> flush() = 0;
};

// The process's standard output, and the lock every writer of it holds for a whole pass.
ByteSink& standard_output();
std::mutex& standard_output_lock();

struct VideoJobSettings {
  std::optional<std::string> output_path;  // absent: standard output
  std::optional<double> speed;             // game seconds per video second; absent: DEFAULT_FRAME_COUNT frames
  std::optional<FrameSelection> frame_selection;
  bool dump_frames = false;
  std::int64_t progress_total = 0;
  encoder::EncoderSettings encoder_settings;
  encoder::EncoderPreference encoder_preference = encoder::EncoderPreference::Auto;
  std::optional<encoder::VideoCodec> codec;  // absent: the automatic choice
  float start_clock = 0;                     // game clock of frame 0
  float end_clock = 0;                       // expected game clock of the last frame
  std::uint32_t width = 0;                   // the canvas frame size
  std::uint32_t height = 0;
  encoder::WorkerMemory encoder_memory = encoder::WorkerMemory::OnFirstUse;
};

// Frame timing from the job's clocks; recomputed whenever the end clock moves.
struct FrameTiming {
  float span = 0;
  std::int64_t frame_count = 0;
  float step = 0;  // game seconds per frame
};
[[nodiscard]] FrameTiming frame_timing(float start_clock, float end_clock, std::optional<double> speed);
// The frames a video from game clock `start` to the battle's real `end` is made of, with the timing of a job
// whose expected end is the later of `expected_end` and `end`: what its progress counts to.
[[nodiscard]] std::uint64_t frames_to_write(float expected_end, float start, float end, std::optional<double> speed);

// The picture named after a video path: ".mp4" becomes ".png" everywhere, else ".png" is appended.
[[nodiscard]] std::string single_picture_path(const std::string& output_path);

class VideoRenderer;

// An encoder being set up on a thread of its own: `started` is ready as soon as the worker is, which may be before
// the thread ends (it still runs the job's own availability probe); dropping it waits for the thread.
struct EncoderSetUp {
  using Started = std::expected<std::unique_ptr<encoder::EncoderWorker>, krev_core::ErrorReport>;
  std::future<Started> started;
  std::future<void> thread;
  bool valid() const { return started.valid(); }
};

// An MP4 job's encoder set up ahead of the job, on a thread of its own, from the settings the job will have, so
// that choosing and starting it overlaps whatever the caller does before the job exists (loading assets, reading
// replays). A job whose frame size, codec, preference, encoder settings or encoder library differ sets its own up.
class EncoderStart {
 public:
  // Nothing is started for a picture job (dumped frames or a single picture). Without a library: the machine's
  // Vulkan loader, as a job has by default.
  explicit EncoderStart(const VideoJobSettings& settings,
                        std::shared_ptr<const encoder::gpu::HwVideoLibrary> library = nullptr);
  // The set-up is waited for; an encoder nobody took ends with it, its thread joined.
  ~EncoderStart();
  EncoderStart(EncoderStart&&) noexcept;
  EncoderStart& operator=(EncoderStart&&) noexcept;

  // Blocks until the set-up has ended: the encoder started (or failed to) and the job's own probe done; at once
  // when nothing was started.
  void wait_until_set_up() const;

 private:
  friend class VideoRenderer;
  VideoJobSettings settings_;
  std::shared_ptr<const encoder::gpu::HwVideoLibrary> library_;
  EncoderSetUp started_;
};

class VideoRenderer {
 public:
  explicit VideoRenderer(VideoJobSettings settings);
  ~VideoRenderer();
  VideoRenderer(const VideoRenderer&) = delete;
  VideoRenderer& operator=(const VideoRenderer&) = delete;

  void set_progress_callback(std::function<void(VideoProgress)> callback) { progress_ = std::move(callback); }
  // Tests capture standard output here; the sink must outlive the job.
  void set_stdout_sink(ByteSink& sink) { stdout_ = &sink; }
  // The hardware encoder library the encoder choice and the worker use; the machine's Vulkan loader by default.
  // Set before `start_encoder`.
  void set_encoder_library(std::shared_ptr<const encoder::gpu::HwVideoLibrary> library);

  // MP4 path: starts choosing and setting up the encoder on a thread of its own, so that its set-up overlaps
  // the caller's until the first frame, which waits for it. Without it the first frame sets the encoder up.
  void start_encoder();
  // The same with an encoder set up ahead: taken over when it fits this job, else dropped for one of the job's own.
  void start_encoder(EncoderStart ahead);

  // Delivers every frame due up to `target_clock`. Failures are logged; on the encoder path the first one
  // is kept and makes the job inert.
  void render_frames(float target_clock, FrameSource& source);
  // Renders the frames still due up to the battle's end and completes the output: the MP4 file is
  // written only here, in one step, once every frame is encoded.
  [[nodiscard]] std::expected<void, krev_core::ErrorReport> finish(FrameSource& source);

  std::int64_t frame_index() const { return frame_index_; }
  float end_clock() const { return settings_.end_clock; }
  const std::optional<encoder::VideoCodec>& codec_in_use() const { return codec_in_use_; }
  const std::optional<krev_core::ErrorReport>& error() const { return error_; }

 private:
  class Pass;
  using StartedEncoder = EncoderSetUp::Started;
  friend class EncoderStart;
  // Reads only what it is given, so that it can run on another thread while the job goes on (or is dropped);
  // `ready` gets the worker, the job's probe may still run afterwards.
  static void set_up_encoder(const VideoJobSettings& settings,
                             const std::shared_ptr<const encoder::gpu::HwVideoLibrary>& library,
                             std::promise<StartedEncoder>& ready);
  [[nodiscard]] static StartedEncoder set_up_encoder(
      const VideoJobSettings& settings, const std::shared_ptr<const encoder::gpu::HwVideoLibrary>& library);
  // `set_up_encoder` on a thread of its own; not valid when no thread could be made.
  [[nodiscard]] static EncoderSetUp start_set_up(const VideoJobSettings& settings,
                                                 std::shared_ptr<const encoder::gpu::HwVideoLibrary> library);
  [[nodiscard]] bool ensure_encoder(const FrameTiming& timing);
  [[nodiscard]] std::expected<void, krev_core::ErrorReport> finish_video();
  void report(VideoProgress progress) const;
  bool writes_stdout() const;

  VideoJobSettings settings_;
  std::unique_ptr<encoder::EncoderWorker> worker_;
  EncoderSetUp starting_encoder_;
  std::int64_t frame_index_ = -1;
  std::optional<krev_core::ErrorReport> error_;
  std::function<void(VideoProgress)> progress_;
  std::optional<encoder::VideoCodec> codec_in_use_;
  std::optional<encoder::EncoderKind> kind_in_use_;
  ByteSink* stdout_;
  std::shared_ptr<const encoder::gpu::HwVideoLibrary> encoder_library_;
};

}  // namespace krev_minimap_renderer::video
