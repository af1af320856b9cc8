// A sample replay exported for real through the clipboard export thread.
#include "quillhaven/export_threads/replay_video.hpp"

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "fuzz/sample_build.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; handing it to the spawn call gives ffprobe the
// test's own environment.
extern char** environ;

// The encoder's libraries leave allocations in modules that are unloaded before exit, which no
// suppression can name.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace quillhaven::export_threads {
namespace {

namespace fs = std::filesystem;

// ffprobe's report of the first video stream: "codec_name=...", "nb_read_frames=...".
std::string probe(const fs::path& video) {
  int out[2];
  if (::pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  // In the child, standard output becomes the pipe's write end and the read end is closed; the
  // parent's descriptors are untouched by these actions.
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string path = video.string();
  // The frame count is not read from the container: -count_frames makes ffprobe decode the stream,
  // so a number in the report also shows that the video can be decoded.
  const char* argv[] = {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                        "stream=codec_name,nb_read_frames", "-of", "default=noprint_wrappers=1", path.c_str(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "ffprobe", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char chunk[256];
  // Reads until end of file, which comes only once no process holds the write end; the parent
  // therefore has to close its own copy before this loop, or it would block here forever.
  for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
  ::close(out[0]);
  // After a failed spawn pid is still 0, and waitpid(0) would wait for any child in the process
  // group, so the wait is skipped and the caller gets an empty report.
  if (spawned == 0) ::waitpid(pid, nullptr, 0);
  return text;
}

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
  // The codec has to match the name looked for in the probe's report, and CpuOnly keeps the test
  // independent of a hardware encoder.
  request.settings.speed_multiplier = 40.0;
  request.settings.codec = krev_minimap_renderer::encoder::VideoCodec::H264;
  request.settings.encoder_preference = krev_minimap_renderer::encoder::EncoderPreference::CpuOnly;

  auto toasts = util::make_shared_locked<std::vector<tab_state::Toast>>();
  auto progress = util::make_shared_locked<std::optional<ExportProgress>>();
  std::vector<ExportProgress> seen;
  auto exporter = replay_video_exporter(std::move(request), progress);
  // Wraps the real exporter to copy the progress record right after the encode. The record is
  // empty again by the time the export function returns, so this is the one moment the test can
  // still see the final counts.
  VideoExporter watched = [&](const fs::path& out) {
    auto result = exporter(out);
    if (auto last = progress->copy()) seen.push_back(*last);
    return result;
  };
  auto busy = std::make_shared<std::atomic<bool>>(true);
  auto clipboard = std::make_shared<qh_platform::FakeClipboard>();
  krev_core::TempDir scratch("qh-video-test");
  // Called directly, not on a thread of the test's own: the checks below, and the locals captured
  // by reference, rely on the work being finished when it returns.
  video_export_images_thread({watched, toasts, progress, busy}, "sample battle.mp4", clipboard,
                             [&]() -> std::expected<fs::path, std::string> { return scratch.path(); });

  ASSERT_EQ(toasts->copy().size(), 1U);
  EXPECT_EQ(toasts->copy()[0].text, "Video copied to clipboard");
  const fs::path video = scratch.path() / "sample battle.mp4";
  ASSERT_TRUE(fs::exists(video));
  EXPECT_GT(fs::file_size(video), 1000U);
  const std::string report = probe(video);
  EXPECT_NE(report.find("codec_name=h264"), std::string::npos) << report;
  EXPECT_NE(report.find("nb_read_frames="), std::string::npos) << report;
  // The clipboard holds a URI list: a file URI with the space percent-encoded as %20, ended by
  // CRLF.
  EXPECT_EQ(clipboard->text(), "file://" + scratch.path().string() + "/sample%20battle.mp4\r\n");
  // The export reported its frames, and the window's record was cleared at the end.
  ASSERT_EQ(seen.size(), 1U);
  // One entry in seen means the exporter ran once; a nonzero total means it knew how many frames
  // to expect.
  EXPECT_GT(seen[0].total, 0U);
  EXPECT_FALSE(progress->copy());
  EXPECT_FALSE(busy->load());
}

}  // namespace
}  // namespace quillhaven::export_threads
