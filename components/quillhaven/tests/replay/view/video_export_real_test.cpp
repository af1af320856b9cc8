// A renderer window's save export of a sample replay run for real, as the save button starts it once the
// user has chosen the file: OpenH264 on the CPU, an MP4 that ffprobe reads, named from hostile replay text
// yet inside the chosen folder.
#include "quillhaven/replay/view/video_export_view.hpp"

#include "../../support/ffprobe.hpp"
#include "../video_export/sample.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_replays/replay_file.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// The encoder's libraries leave allocations in modules that are unloaded before exit.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace quillhaven::replay::view {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(RendererVideoExport, SaveOfTheSampleReplayWritesAnMp4InsideTheChosenFolder) {
  if (qh_test_paths::sample_replays().size() < 3) GTEST_SKIP() << "sample data missing";
  const auto replay = krev_replays::ReplayFile::from_file(qh_test_paths::sample_replays().at(2)).value();
  auto source = std::make_shared<window::PlaybackSource>();
  source->meta_json.assign(replay.raw_meta.begin(), replay.raw_meta.end());
  source->packet_data.assign(replay.packet_data.begin(), replay.packet_data.end());
  source->map_name.assign(replay.meta.mapName.begin(), replay.meta.mapName.end());
  source->timestamp = "2026-04-04_18-30-00";
  source->game_data = video_export::testing::sample_build();
  source->duration_hint = static_cast<float>(replay.meta.duration);

  window::ReplayRendererWindow window;
  window.source = source;
  window.toasts = util::threads::make_shared_locked<std::vector<state::tab_state::Toast>>();
  // Fit to Length: the export makes its own frame total, which the progress must reach.
  window.speed_multiplier->with([](auto& speed) { speed.reset(); });
  window.video_codec->with([](auto& codec) { codec = VideoCodec::H264; });
  // This machine has no GPU encoder; the notice has been answered with "Don't show this again" before.
  window.suppress_gpu_encoder_warning->store(true);

  VideoExportPorts ports;
  ports.cached_status = [] {
    return std::make_shared<const EncoderStatus>(krev_minimap_renderer::encoder::probe_encoder_availability());
  };
  // The last report before the export thread clears the window's progress.
  auto last_report = util::threads::make_shared_locked<std::optional<video_export::ExportProgress>>();
  ports.start = [last_report](const VideoExportRequest& request,
                              std::shared_ptr<const video_export::ExportSource> export_source,
                              const video_export::ExportWindowCells& cells,
                              std::shared_ptr<video_export::ExportPreparation> prepared) {
    video_export::start_video_export(
        request, std::move(export_source), cells,
        [last_report](const video_export::ExportReplayVideo& video) {
          auto exported = video_export::export_replay_video(video);
          last_report->with([&](auto& report) { report = video.progress->copy(); });
          return exported;
        },
        std::move(prepared));
  };
  krev_core::TempDir folder{"qh-renderer-export"};
  // What the picker answers when the user keeps the proposed name in the folder it shows.
  const fs::path chosen = folder.path() / proposed_video_name("Tester - ../../Ocean");
  save_video_to(export_handles(window), krev_minimap_renderer::MinimapOptions::playback_defaults(), chosen, ports);
  EXPECT_FALSE(window.pending_export->copy()) << "a suppressed notice parks nothing";
  EXPECT_FALSE(export_cells_enabled(window)) << "the running export disables the cells";

  const auto deadline = std::chrono::steady_clock::now() + 300s;
  while (window.export_running->load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(window.export_running->load()) << "the export did not end";
  EXPECT_TRUE(export_cells_enabled(window));
  EXPECT_FALSE(window.export_progress->copy()) << "the progress is cleared when the export ends";
  const auto toasts = window.toasts->copy();
  ASSERT_EQ(toasts.size(), 1U);
  EXPECT_EQ(toasts[0].level, state::tab_state::Toast::Level::Success) << toasts[0].text;

  std::vector<fs::path> written;
  for (const auto& entry : fs::directory_iterator(folder.path())) written.push_back(entry.path());
  ASSERT_EQ(written.size(), 1U);
  EXPECT_EQ(written[0], chosen);
  EXPECT_EQ(written[0].parent_path(), folder.path());
  auto fields = qh_test::probe(written[0]);
  EXPECT_EQ(fields["codec_name"], "h264");
  const auto report = last_report->copy();
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->muxing);
  EXPECT_GT(report->total, 0U);
  EXPECT_EQ(report->done, report->total) << "the progress bar ends full";
  EXPECT_EQ(std::to_string(report->total), fields["nb_read_frames"]);
}

}  // namespace
}  // namespace quillhaven::replay::view
