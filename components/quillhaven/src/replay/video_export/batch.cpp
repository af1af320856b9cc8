/*
 * Exports a list of replays to video one after another and reports the progress of the whole
 * batch. For every replay it prepares a job, finds a free file name, runs the export and counts
 * the result; a failure moves on to the next replay. During an export a helper thread copies the
 * export's own progress into the batch progress that the UI reads. The two spawn functions wrap
 * this run for a background task, one for a folder and one for the clipboard.
 */
#include "quillhaven/replay/video_export/batch.hpp"

#include "krev_core/file_name.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/saturating_cast.hpp"
#include "quillhaven/replay/video_export/settings_helpers.hpp"
#include "quillhaven/state/render_options/minimap_options.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <source_location>
#include <string>
#include <system_error>
#include <thread>

namespace quillhaven::replay::video_export {
namespace {

using namespace std::chrono_literals;

const std::shared_ptr<spdlog::logger>& log() {
  static const auto logger = krev_core::logging::get("quillhaven::replay::renderer::video_export");
  return logger;
}

void repaint(const util::ui_channel::GuiHandle& gui) {
  if (gui) gui->request_repaint(std::source_location::current());
}

// Stops and joins the replay's forwarder on every way out of its export.
class Forwarder {
 public:
  Forwarder(const SharedExportProgress& holder, const util::threads::Shared<BatchExportProgress>& progress,
            const util::ui_channel::GuiHandle& gui) {
    try {
      // The handles are captured by value, so the thread keeps the shared cells alive by itself;
      // through `this` it also reads stop_, so the object must not go away before the join.
      thread_ = std::thread([this, holder, progress, gui] { forward_export_progress(stop_, holder, progress, gui); });
    } catch (const std::system_error& error) {
      // The replay still renders; only its share of the bar stays empty.
      log()->warn("no progress forwarder for this replay: {}", error.what());
    }
  }
  // The running thread refers to this very object, so a copy could not take it over.
  Forwarder(const Forwarder&) = delete;
  Forwarder& operator=(const Forwarder&) = delete;
  ~Forwarder() {
    // The flag must be set before the join, or the loop would never end. The wait is short: one
    // pause and one last update.
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

// Used by both the forwarder and the batch thread. With 1800 frames expected and 1795 reported,
// muxing shows 1800 of 1800; without an expected count it shows the reported one.
void take_export_progress(BatchExportProgress& progress, const ExportProgress& shown) {
  if (shown.muxing) {
    // Every frame is encoded once the container is written.
    progress.frames_done = progress.frames_expected.value_or(shown.done);
    return;
  }
  progress.frames_done = shown.done;
  // The export knows how many frames it makes ("Fit to Length" makes 1800 whatever the battle's length), so
  // the replay's share of the bar can fill.
  if (shown.total > 0) progress.frames_expected = shown.total;
}

BatchExportSettings batch_export_settings(const state::render_options::SavedRenderOptions& saved,
                                          ResolveBuild game_data_session, ExportAssetSource asset_cache,
                                          export_threads::Toasts toasts, util::ui_channel::GuiHandle repaint_context,
                                          export_threads::ClipboardHandle clipboard) {
  BatchExportSettings settings;
  settings.speed_multiplier = saved.speed_multiplier;
  settings.prefer_cpu_encoder = saved.prefer_cpu_encoder;
  settings.include_pre_battle = saved.include_pre_battle;
  settings.video_codec = saved.video_codec;
  settings.game_data_session = std::move(game_data_session);
  settings.render_options = state::render_options::export_render_options(saved);
  settings.asset_cache = std::move(asset_cache);
  settings.toasts = std::move(toasts);
  settings.repaint_context = std::move(repaint_context);
  settings.clipboard = std::move(clipboard);
  settings.labels = translated_labels();
  return settings;
}

// A first estimate from the battle's length, so the bar has a scale before the export reports its
// own total: 1200 seconds give 8400 frames.
std::uint64_t expected_frames(float duration) { return krev_core::saturating_cast<std::uint64_t>(duration * 7.0F); }

// Replays run strictly in turn. Each one ends in exactly one of the two counters, so succeeded and
// failed_count together make up the number of replays.
BatchExportOutcome run_batch_video_export(const std::filesystem::path& output_dir,
                                          const std::vector<std::filesystem::path>& replays,
                                          const BatchExportSettings& settings,
                                          const util::threads::Shared<BatchExportProgress>& progress) {
  BatchExportOutcome outcome;
  std::uint64_t position = 0;
  for (const auto& path : replays) {
    // Clears the previous replay's numbers first, or the bar would start at the old count. The
    // file's stem serves as the label until the job supplies a better one.
    progress->with([&](BatchExportProgress& p) {
      p.current_index = position;
      p.frames_done = 0;
      p.frames_expected.reset();
      p.current_label = file_stem_text(path).value_or(std::string());
    });
    auto job = prepare_video_export_job(path, settings.game_data_session);
    // Advanced before the check, so a replay that is skipped still moves the index on.
    ++position;
    if (!job) {
      ++outcome.failed_count;
      continue;
    }
    progress->with([&](BatchExportProgress& p) {
      p.frames_expected = expected_frames(job->duration);
      p.current_label = job->label;
    });
    repaint(settings.repaint_context);

    // The name carries replay text: one file name, inside the folder. Two replays of one batch that come to
    // the same name (the same file name in two folders) get two videos; a long name gives up some of its
    // stem to the number. The search is bounded: each video written so far takes at most one of the names.
    std::optional<std::filesystem::path> output;
    bool named = true;
    // With "a.mp4" already saved, the next "a" is refused at n = 1 and becomes "a (2).mp4". A
    // failed export adds nothing to saved_paths, so its name is free for the next replay.
    for (std::size_t n = 1; named && !output && n <= outcome.saved_paths.size() + 1; ++n) {
      const std::string suffix = n == 1 ? std::string(".mp4") : " (" + std::to_string(n) + ").mp4";
      auto candidate =
          krev_core::join_file_name(output_dir, krev_core::file_name_with_suffix(job->output_name, suffix));
      // A name that cannot be a file name at all ends the search, as a number would not mend it;
      // the flag also picks the log text below.
      named = candidate.has_value();
      if (candidate && std::ranges::find(outcome.saved_paths, *candidate) == outcome.saved_paths.end())
        output = candidate;
    }
    if (!output) {
      log()->error("Batch render failed for '{}': {}", job->label,
                   named ? "no free video name in the folder" : "the video name is not a file name");
      ++outcome.failed_count;
      continue;
    }

    ExportReplayVideo request;
    request.output_path = *output;
    // The two large buffers are moved out of the job; its label is still needed for the log after
    // the export and must stay in place.
    request.meta_json = std::move(job->meta_json);
    request.packet_data = std::move(job->packet_data);
    request.map_name = job->map_name;
    request.duration_hint = job->duration;
    request.render_options = settings.render_options;
    request.game_data = job->game_data;
    request.asset_cache = settings.asset_cache;
    // A new cell for each replay, so the forwarder cannot pick up the last report of the one
    // before.
    request.progress = util::threads::make_shared_locked<std::optional<ExportProgress>>();
    request.encoder_preference = settings.prefer_cpu_encoder ? EncoderPreference::CpuOnly : EncoderPreference::Auto;
    request.speed_multiplier = settings.speed_multiplier;
    request.video_codec = settings.video_codec;
    request.include_pre_battle = settings.include_pre_battle;
    request.labels = settings.labels;

    std::expected<void, krev_core::ErrorReport> exported;
    {
      // The inner block ends with the forwarder joined. The final report is taken after that, so
      // no older value can overwrite it.
      const Forwarder forwarder(request.progress, progress, settings.repaint_context);
      // Without an export function the replay counts as failed instead of calling an empty
      // function, which would throw.
      exported = settings.export_video ? settings.export_video(request)
                                       : std::unexpected(krev_core::ErrorReport("no video export"));
    }
    // The forwarder may have stopped before the export's last report; the batch thread takes it itself, one
    // lock after the other.
    if (const auto last = request.progress->copy())
      progress->with([&](BatchExportProgress& p) { take_export_progress(p, *last); });
    if (!exported) {
      log()->error("Batch render failed for '{}': {}", job->label, exported.error().to_string());
      ++outcome.failed_count;
    } else {
      ++outcome.succeeded;
      outcome.saved_paths.push_back(*output);
    }
  }
  return outcome;
}

// Pauses first and copies second, so a stop that arrives during the pause still gets one more
// copy. A given `pause` replaces the sleep, which lets a caller set the pace.
void forward_export_progress(const std::atomic<bool>& stop, const SharedExportProgress& export_progress,
                             const util::threads::Shared<BatchExportProgress>& progress,
                             const util::ui_channel::GuiHandle& repaint_context, const std::function<void()>& pause) {
  while (!stop.load()) {
    if (pause) {
      pause();
    } else {
      std::this_thread::sleep_for(50ms);
    }
    export_progress->with([&](const std::optional<ExportProgress>& shown) {
      if (!shown) return;
      // The batch lock is taken inside the export's lock. Code that holds the batch lock must not
      // ask for the export's, or the two threads could wait for each other.
      progress->with([&](BatchExportProgress& p) { take_export_progress(p, *shown); });
      if (repaint_context) repaint_context->request_repaint_after(100ms, std::source_location::current());
    });
  }
}

state::task::BackgroundTask spawn_batch_video_export(std::vector<std::filesystem::path> replays,
                                                     std::filesystem::path output_dir, BatchExportSettings settings) {
  // The count and the toasts are taken before the captures below move the replays and the settings
  // away.
  const std::uint64_t count = replays.size();
  auto toasts = settings.toasts;
  export_threads::BatchExporter run = [replays = std::move(replays), settings = std::move(settings)](
                                          const std::filesystem::path& folder,
                                          const util::threads::Shared<state::task::BatchExportProgress>& progress) {
    return run_batch_video_export(folder, replays, settings, progress);
  };
  return export_threads::spawn_batch_video_export(count, std::move(run), std::move(toasts), std::move(output_dir));
}

// Runs the same export as the folder variant, but takes no output folder: the runner is told the
// folder when it is called.
state::task::BackgroundTask spawn_batch_video_clipboard(std::vector<std::filesystem::path> replays,
                                                        BatchExportSettings settings) {
  const std::uint64_t count = replays.size();
  auto toasts = settings.toasts;
  auto clipboard = settings.clipboard;
  export_threads::BatchExporter run = [replays = std::move(replays), settings = std::move(settings)](
                                          const std::filesystem::path& folder,
                                          const util::threads::Shared<state::task::BatchExportProgress>& progress) {
    // The closure owns the replays and settings, so they live as long as the background task needs
    // them.
    return run_batch_video_export(folder, replays, settings, progress);
  };
  return export_threads::spawn_batch_video_clipboard(count, std::move(run), std::move(toasts), std::move(clipboard));
}

}  // namespace quillhaven::replay::video_export
