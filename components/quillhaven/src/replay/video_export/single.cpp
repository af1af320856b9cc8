/*
 * Turns a request and a replay source into a video export, for a file, the clipboard or a post
 * with a size limit. A detached thread can prepare the first frame ahead of time; the export later
 * takes the result once, and waits if it is not made yet. The handle and that thread meet only in
 * a shared state guarded by one mutex. The post path uses no preparation and works out its bitrate
 * from the size limit and the expected clip length.
 */
#include "quillhaven/replay/video_export/single.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/saturating_cast.hpp"

#include <spdlog/spdlog.h>

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace quillhaven::replay::video_export {

// Held by shared pointer from both the handle and the detached thread, so it outlives whichever
// ends first. The mutex guards the three flags and the parts, and each flag goes from false to
// true once and never back.
struct ExportPreparation::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool made = false;
  bool taken = false;
  bool dropped = false;
  std::shared_ptr<FirstFrameParts> parts;
  std::promise<void> finished;
};

namespace {

// What the preparation reads: the settings and build of the export, none of the replay's bytes.
ExportReplayVideo preparation_request(const VideoExportRequest& request, const ExportSource& source) {
  ExportReplayVideo out;
  out.map_name = source.map_name;
  out.game_data = source.game_data;
  out.asset_cache = source.asset_cache;
  out.render_options = request.render_options;
  out.encoder_preference = request.encoder_preference;
  out.video_codec = request.video_codec;
  out.encoder_settings = request.encoder_settings;
  return out;
}

// Body of the detached thread: make the parts, publish them, then stay until they are taken or the
// handle goes away. A failure is logged and still published, as null parts, because take() would
// otherwise wait forever.
void prepare(const std::shared_ptr<ExportPreparation::State>& state, ExportReplayVideo request) {
  ::pthread_setname_np(::pthread_self(), "video-prepare");
  std::shared_ptr<FirstFrameParts> parts;
  try {
    // The callback reports whether the handle is gone, so the preparation can ask about it while
    // it works. It locks only for the read, and the mutex must not be held by this thread during
    // the call.
    parts = std::make_shared<FirstFrameParts>(prepare_first_frame(request, [&state] {
      const std::lock_guard lock(state->mutex);
      return state->dropped;
    }));
  } catch (const std::exception& error) {
    krev_core::logging::get("quillhaven::replay::renderer::video_export")
        ->warn("preparing the video export failed: {}", error.what());
  } catch (...) {
    krev_core::logging::get("quillhaven::replay::renderer::video_export")
        ->warn("preparing the video export failed: unknown panic");
  }
  std::unique_lock lock(state->mutex);
  state->parts = std::move(parts);
  state->made = true;
  state->changed.notify_all();
  // The wait releases the mutex, which lets take() or the destructor set its flag. The predicate
  // also covers a handle dropped before the parts were made: then there is no wait at all.
  state->changed.wait(lock, [&state] { return state->taken || state->dropped; });
  // What nobody took is released here, off the thread that dropped it.
  std::shared_ptr<FirstFrameParts> left = std::move(state->parts);
  // Unlocked first, so that destroying large parts does not hold up a thread that needs the mutex.
  lock.unlock();
  left.reset();
  // The request shares the game data and the asset cache. It is cleared before the promise is
  // fulfilled, so that whoever sees the future ready knows this thread has let go of them.
  request = {};
  state->finished.set_value();
}

}  // namespace

ExportPreparation::ExportPreparation(std::shared_ptr<const ExportSource> source, std::shared_ptr<State> state)
    : source_(std::move(source)), state_(std::move(state)), finished_(state_->finished.get_future().share()) {}

std::shared_ptr<ExportPreparation> ExportPreparation::start(std::shared_ptr<const ExportSource> source,
                                                            const VideoExportRequest& request) {
  // Callers must expect a null result: with no source, or when the thread cannot be started, there
  // is no preparation, and the export goes on without one.
  if (!source) return nullptr;
  auto state = std::make_shared<State>();
  std::shared_ptr<ExportPreparation> preparation(new ExportPreparation(source, state));
  try {
    std::thread(prepare, state, preparation_request(request, *source)).detach();
  } catch (const std::system_error& error) {
    krev_core::logging::get("quillhaven::replay::renderer::video_export")
        ->warn("the video export is not prepared ahead: {}", error.what());
    return nullptr;
  }
  return preparation;
}

// Does not join the thread. It only raises the flag and wakes the thread, which cleans up by
// itself.
ExportPreparation::~ExportPreparation() {
  const std::lock_guard lock(state_->mutex);
  state_->dropped = true;
  state_->changed.notify_all();
}

// Blocks until the preparation has ended, well or badly. The first call gets the parts, which are
// null if preparing failed; later calls get null. The lock is held until the pointer has been
// moved out, so the woken thread finds nothing left to release.
std::shared_ptr<FirstFrameParts> ExportPreparation::take() {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [this] { return state_->made; });
  if (state_->taken) return nullptr;
  state_->taken = true;
  state_->changed.notify_all();
  return std::move(state_->parts);
}

void ExportPreparation::wait_until_made() const {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [this] { return state_->made; });
}

ExportReplayVideo single_export_request(const VideoExportRequest& request, const ExportSource& source,
                                        std::filesystem::path output_path, SharedExportProgress progress) {
  ExportReplayVideo out;
  out.output_path = std::move(output_path);
  out.meta_json = source.meta_json;
  out.packet_data = source.packet_data;
  out.merge_replays = source.merge_replays;
  out.map_name = source.map_name;
  out.duration_hint = source.duration_hint;
  out.render_options = request.render_options;
  out.game_data = source.game_data;
  out.asset_cache = source.asset_cache;
  out.progress = std::move(progress);
  out.encoder_preference = request.encoder_preference;
  out.speed_multiplier = request.speed_multiplier;
  out.video_codec = request.video_codec;
  out.stop_clock = request.stop_clock;
  out.encoder_settings = request.encoder_settings;
  out.include_pre_battle = request.include_pre_battle;
  return out;
}

void start_video_export(const VideoExportRequest& request, std::shared_ptr<const ExportSource> source,
                        const ExportWindowCells& window, ExportVideoFn export_video,
                        std::shared_ptr<ExportPreparation> prepared) {
  // Cleared before the job starts, so that progress left from an earlier export is not taken for
  // this one's.
  window.export_progress->with([](std::optional<ExportProgress>& progress) { progress.reset(); });
  // Made for another replay, it has nothing for this one.
  if (prepared && prepared->source() != source) prepared.reset();
  // Everything is captured by value, since the job can outlive this call. Waiting in take()
  // therefore blocks the export and not the caller.
  export_threads::VideoExporter exporter =
      [request, source, progress = window.export_progress, labels = window.labels,
       export_video = std::move(export_video),
       prepared = std::move(prepared)](const std::filesystem::path& output) -> std::expected<void, std::string> {
    ExportReplayVideo video = single_export_request(request, *source, output, progress);
    video.labels = labels;
    if (prepared) video.prepared = prepared->take();
    auto exported = export_video(video);
    // Worded here, on the export's thread, in the language shown as the toast is made.
    if (!exported) return std::unexpected(shown_reason(exported.error()));
    return {};
  };
  export_threads::SingleExportJob job{std::move(exporter), window.toasts, window.export_progress,
                                      window.export_running};
  if (const auto* file = std::get_if<VideoExportRequest::File>(&request.target)) {
    export_threads::start_video_export(std::move(job), file->output_path);
  } else {
    export_threads::start_video_export_to_clipboard(std::move(job), source->timestamp + ".mp4", window.clipboard);
  }
}

// Zero, negative and NaN speeds all fail the comparison and become 20.
float post_speed(float speed) { return speed > 0 ? speed : 20.0F; }

// The played time is preferred, then the hint, then 60 seconds, each used only above one second.
// With nothing played, a hint of 1200 and speed 20, the clip lasts 60 seconds. The floor of one
// second keeps the divisor in post_bitrate() away from zero.
float post_clip_seconds(float speed, float played_duration, float duration_hint) {
  const float battle = played_duration > 1 ? played_duration : duration_hint > 1 ? duration_hint : 60.0F;
  return std::max(battle / post_speed(speed), 1.0F);
}

// Spends 92 percent of the limit and leaves the rest free. For 10 MiB and 60 seconds that is about
// 77.2 million bits, or 1.29 million a second. For 10 MiB and 4 seconds the 19.3 million is capped
// at 16 million.
std::uint32_t post_bitrate(std::uint32_t size_limit_mib, float clip_seconds) {
  const double bits = static_cast<double>(size_limit_mib) * 1024.0 * 1024.0 * 8.0 * 0.92;
  const double rate = std::clamp(bits / static_cast<double>(clip_seconds), 400'000.0, 16'000'000.0);
  return krev_core::saturating_cast<std::uint32_t>(rate);
}

std::expected<void, krev_core::ErrorReport> export_video_for_post(
    const std::filesystem::path& output_path, std::vector<std::uint8_t> meta_json,
    std::vector<std::uint8_t> packet_data, std::string map_name, float duration_hint, MinimapOptions render_options,
    data::game_data::SharedBuildData game_data, std::uint32_t size_limit_mib, float speed, float played_duration,
    ExportVideoFn export_video) {
  ExportReplayVideo video;
  video.output_path = output_path;
  video.meta_json = std::move(meta_json);
  video.packet_data = std::move(packet_data);
  video.map_name = std::move(map_name);
  video.duration_hint = duration_hint;
  video.render_options = std::move(render_options);
  video.game_data = std::move(game_data);
  // Its own cache and progress: a post shares nothing with other exports.
  video.asset_cache = build_files_assets();
  video.progress = util::threads::make_shared_locked<std::optional<ExportProgress>>();
  video.encoder_preference = EncoderPreference::Auto;
  video.speed_multiplier = post_speed(speed);
  video.video_codec = VideoCodec::H264;
  // The raw speed is passed because post_clip_seconds() applies the same fallback as the
  // multiplier above, so both assume one speed.
  video.encoder_settings.bitrate =
      post_bitrate(size_limit_mib, post_clip_seconds(speed, played_duration, duration_hint));
  video.include_pre_battle = false;
  video.labels = translated_labels();
  return export_video(video);
}

}  // namespace quillhaven::replay::video_export
