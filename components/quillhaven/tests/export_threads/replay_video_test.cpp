// A sample replay exported for real through the clipboard export thread.
#include "quillhaven/export_threads/replay_video.hpp"

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "fuzz/sample_build.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

namespace quillhaven::export_threads {
namespace {

namespace fs = std::filesystem;

TEST(ReplayVideoExport, SampleReplayLandsOnTheClipboardAsAnMp4) {
  const auto replays = qh_test_paths::sample_replays();
  const auto* build = bw_sample::sample_build();
  if (replays.empty() || build == nullptr) GTEST_SKIP() << "sample data missing";
  const fs::path root = qh_test_paths::sample_dir();
  auto vfs = dovuzeruro::data::build_game_vfs(root, dovuzeruro::data::find_game_builds(root).value().at(0), true);
  ASSERT_TRUE(vfs);
  auto replay = krev_replays::ReplayFile::from_file(replays.front());
  ASSERT_TRUE(replay);

  ReplayVideoRequest request{std::make_shared<const krev_replays::ReplayFile>(std::move(*replay)), build->provider,
                             std::make_shared<const dovuzeruro::rpc::GameConstants>(build->constants), *vfs, {}};
  request.settings.speed_multiplier = 40.0;
  request.settings.codec = krev_minimap_renderer::encoder::VideoCodec::H264;
  request.settings.encoder_preference = krev_minimap_renderer::encoder::EncoderPreference::CpuOnly;

  auto toasts = util::make_shared_locked<std::vector<tab_state::Toast>>();
  auto progress = util::make_shared_locked<std::optional<ExportProgress>>();
  std::vector<ExportProgress> seen;
  auto exporter = replay_video_exporter(std::move(request), progress);
  VideoExporter watched = [&](const fs::path& out) {
    auto result = exporter(out);
    if (auto last = progress->copy()) seen.push_back(*last);
    return result;
  };
  auto busy = std::make_shared<std::atomic<bool>>(true);
  auto clipboard = std::make_shared<qh_platform::FakeClipboard>();
  krev_core::TempDir scratch("qh-video-test");
  video_export_images_thread({watched, toasts, progress, busy}, "sample battle.mp4", clipboard,
                             [&]() -> std::expected<fs::path, std::string> { return scratch.path(); });

  ASSERT_EQ(toasts->copy().size(), 1U);
  EXPECT_EQ(toasts->copy()[0].text, "Video copied to clipboard");
  const fs::path video = scratch.path() / "sample battle.mp4";
  ASSERT_TRUE(fs::exists(video));
  EXPECT_GT(fs::file_size(video), 1000U);
  EXPECT_EQ(clipboard->text(), "file://" + scratch.path().string() + "/sample%20battle.mp4\r\n");
  // The export reported its frames, and the window's record was cleared at the end.
  ASSERT_EQ(seen.size(), 1U);
  EXPECT_GT(seen[0].total, 0U);
  EXPECT_FALSE(progress->copy());
  EXPECT_FALSE(busy->load());
}

}  // namespace
}  // namespace quillhaven::export_threads
