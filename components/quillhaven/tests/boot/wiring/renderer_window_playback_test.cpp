// A sample replay in a renderer window of the whole program, in a real window: it loads, plays on its map,
// seeks back, and exports to an MP4 that ffprobe reads. The PNGs are for a person to look at.
#include "../../support/ffprobe.hpp"
#include "../../support/program_window.hpp"
#include "quillhaven/replay/session_steps/session_steps.hpp"
#include "quillhaven/replay/video_export/pipeline.hpp"
#include "quillhaven/replay/view/video_export_view.hpp"
#include "quillhaven/replay/window/messages.hpp"
#include "quillhaven/replay/window/window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace quillhaven;
namespace rw = replay::window;
namespace rv = replay::view;

using RendererWindowPlayback = qh_test::ProgramWindow;

std::optional<float> shown_clock(const rw::ReplayRendererWindow& window) {
  return window.shared->with([](const rw::RendererSharedState& shared) -> std::optional<float> {
    if (!shared.frame) return std::nullopt;
    return shared.frame->clock;
  });
}

TEST_F(RendererWindowPlayback, PlaysSeeksBackAndExports) {
  ASSERT_TRUE(until([&] { return game_data_loaded(); })) << "the game data was not loaded";
  ASSERT_TRUE(replay::session_steps::open_replay_renderer(*app->state, *services->session, sample_replay(0).string(),
                                                          false, state::task::WorkspaceId{0}));
  const auto windows = services->session->renderer_windows->copy();
  ASSERT_EQ(windows.size(), 1U);
  const std::shared_ptr<rw::ReplayRendererWindow> window = windows.front();

  ASSERT_TRUE(until([&] {
    return window->shared->with([](const rw::RendererSharedState& s) { return s.load_status.ready() && s.frame; });
  })) << "the renderer window did not get its first frame";
  save(draw(6), "quillhaven-renderer-window-loaded.png");

  // Play, as the play button does.
  const float start = shown_clock(*window).value_or(0.0F);
  window->shared->with([](rw::RendererSharedState& s) { s.playing = true; });
  rw::send_command(window->command_tx, rw::PlaybackCommand::play());
  const auto played_until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < played_until) (void)draw(1);
  const float played = shown_clock(*window).value_or(0.0F);
  EXPECT_GT(played, start + 10.0F) << "three seconds at 20x moved the battle on";
  save(draw(2), "quillhaven-renderer-window-playing.png");

  // Pause, then seek back to the middle of what was played.
  window->shared->with([](rw::RendererSharedState& s) { s.playing = false; });
  rw::send_command(window->command_tx, rw::PlaybackCommand::pause());
  const float target = start + (played - start) / 2.0F;
  rw::send_command(window->command_tx, rw::PlaybackCommand::seek(target));
  ASSERT_TRUE(until([&] {
    const auto clock = shown_clock(*window);
    return clock && *clock <= target + 1.0F && *clock >= target - 1.0F;
  })) << "the seek back did not land near " << target << " (shown " << shown_clock(*window).value_or(-1.0F) << ")";
  save(draw(4), "quillhaven-renderer-window-seeked.png");

  // Export as the save button does once the file is chosen; the notice about GPU encoders was turned off.
  window->suppress_gpu_encoder_warning->store(true);
  window->speed_multiplier->with([](std::optional<double>& speed) { speed = 60.0; });
  const auto video = install.path() / "battle.mp4";
  rv::VideoExportPorts ports;
  ports.assets = replay::video_export::cached_assets(services->renderer_assets);
  const auto options = window->shared->with([](const rw::RendererSharedState& s) { return s.render_options; });
  rv::save_video_to(rv::export_handles(*window), rv::export_display_options(*window, options), video, ports);
  ASSERT_TRUE(window->export_running->load()) << "the export did not start";
  ASSERT_TRUE(until([&] {
    const auto progress = window->export_progress->copy();
    return progress && progress->done > 0;
  }));
  save(draw(2), "quillhaven-renderer-window-exporting.png");
  ASSERT_TRUE(until([&] { return !window->export_running->load(); })) << "the export did not end";
  const auto report = qh_test::probe(video);
  EXPECT_EQ(report.count("codec_name"), 1U) << "ffprobe did not read " << video;
  EXPECT_GT(std::stoi(report.count("nb_read_frames") ? report.at("nb_read_frames") : "0"), 10);
}

}  // namespace
