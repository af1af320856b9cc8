#pragma once
// One battle exported at a time: a renderer window's export to a chosen file or to the clipboard, on its own
// thread with the window's notifications and progress, and the size-limited video of a battle post.

#include "qh_platform/clipboard.hpp"
#include "quillhaven/replay/video_export/batch.hpp"
#include "quillhaven/replay/video_export/pipeline.hpp"

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quillhaven::replay::video_export {

// What a renderer window's export takes from the replay it shows.
struct ExportSource {
  std::vector<std::uint8_t> meta_json;
  std::vector<std::uint8_t> packet_data;
  std::vector<MergeReplayBytes> merge_replays;
  std::string map_name;
  std::string timestamp;  // names the clipboard video
  data::game_data::SharedBuildData game_data;
  ExportAssetSource asset_cache;
  float duration_hint = 0;
};

struct VideoExportRequest {
  struct File {
    std::filesystem::path output_path;  // the MP4 file the user chose
  };
  struct Clipboard {};
  std::variant<File, Clipboard> target;
  std::optional<double> speed_multiplier;
  std::optional<float> stop_clock;
  MinimapOptions render_options;
  EncoderSettings encoder_settings;
  EncoderPreference encoder_preference = EncoderPreference::Auto;
  bool include_pre_battle = false;
  std::optional<VideoCodec> video_codec;
};

// The window's records that its export reports into.
struct ExportWindowCells {
  export_threads::Toasts toasts;
  export_threads::BusyFlag export_running;
  SharedExportProgress export_progress;
  export_threads::ClipboardHandle clipboard;  // applied on the GUI thread
  std::shared_ptr<const krev_minimap_renderer::LabelProvider> labels;  // none: the program's translations
};

// The request as one export of the source to `output_path`.
[[nodiscard]] ExportReplayVideo single_export_request(const VideoExportRequest& request, const ExportSource& source,
                                                      std::filesystem::path output_path, SharedExportProgress progress);

// A window's export made ready while its user picks the file: the first frame's assets, canvas and encoder set-up
// (`prepare_first_frame`) on a thread of its own, "video-prepare", from the moment the dialog opens. The
// export takes them when it starts; dropping the preparation (the dialog cancelled) tells the thread to end,
// releasing what it made there, and never waits for it.
class ExportPreparation {
 public:
  // Starts the thread; returns at once. None when no thread could be had: the export then makes everything
  // itself.
  [[nodiscard]] static std::shared_ptr<ExportPreparation> start(std::shared_ptr<const ExportSource> source,
                                                                const VideoExportRequest& request);
  ~ExportPreparation();
  ExportPreparation(const ExportPreparation&) = delete;
  ExportPreparation& operator=(const ExportPreparation&) = delete;

  const std::shared_ptr<const ExportSource>& source() const { return source_; }
  // Waits for the thread's parts and takes them; none for a second call, or when preparing failed. Never on
  // the GUI thread.
  [[nodiscard]] std::shared_ptr<FirstFrameParts> take();
  // Waits until the parts are made, without taking them.
  void wait_until_made() const;
  // Ready once the thread has released everything it kept and is about to end.
  std::shared_future<void> finished() const { return finished_; }

  struct State;

 private:
  ExportPreparation(std::shared_ptr<const ExportSource> source, std::shared_ptr<State> state);
  std::shared_ptr<const ExportSource> source_;
  std::shared_ptr<State> state_;
  std::shared_future<void> finished_;
};

// On the GUI thread: clears the window's progress, sets its running flag and starts "video-export" (a file)
// or "video-export-images" (the clipboard); returns at once. The thread tells the outcome in the window's
// notifications and clears the progress and the flag whatever happens. What `prepared` made for this source
// is taken by the export thread.
void start_video_export(const VideoExportRequest& request, std::shared_ptr<const ExportSource> source,
                        const ExportWindowCells& window, ExportVideoFn export_video = export_replay_video,
                        std::shared_ptr<ExportPreparation> prepared = nullptr);

// The battle post's clip length in video seconds and the bitrate that keeps its file within the size limit.
[[nodiscard]] float post_clip_seconds(float speed, float played_duration, float duration_hint);
[[nodiscard]] std::uint32_t post_bitrate(std::uint32_t size_limit_mib, float clip_seconds);
// A speed that is not above 0 becomes 20.
[[nodiscard]] float post_speed(float speed);

// The battle post's video, rendered on the calling thread with its own empty asset cache (the given one in
// tests), H.264 at the bitrate that fits `size_limit_mib`.
[[nodiscard]] std::expected<void, krev_core::ErrorReport> export_video_for_post(
    const std::filesystem::path& output_path, std::vector<std::uint8_t> meta_json,
    std::vector<std::uint8_t> packet_data, std::string map_name, float duration_hint, MinimapOptions render_options,
    data::game_data::SharedBuildData game_data, std::uint32_t size_limit_mib, float speed, float played_duration,
    ExportVideoFn export_video = export_replay_video);
// The battle post's name for the same render.
[[nodiscard]] inline std::expected<void, krev_core::ErrorReport> spawn_video_export(
    const std::filesystem::path& output_path, std::vector<std::uint8_t> meta_json,
    std::vector<std::uint8_t> packet_data, std::string map_name, float duration_hint, MinimapOptions render_options,
    data::game_data::SharedBuildData game_data, std::uint32_t size_limit_mib, float speed, float played_duration,
    ExportVideoFn export_video = export_replay_video) {
  return export_video_for_post(output_path, std::move(meta_json), std::move(packet_data), std::move(map_name),
                               duration_hint, std::move(render_options), std::move(game_data), size_limit_mib, speed,
                               played_duration, std::move(export_video));
}

}  // namespace quillhaven::replay::video_export
