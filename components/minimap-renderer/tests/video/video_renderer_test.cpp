/*
 * Drives the video renderer through its output modes: a folder of PNGs, PNGs streamed to a sink,
 * one chosen picture, and an MP4 file. A scripted source paints each frame in a grey that encodes
 * its game clock, so a decoded picture tells which frame was written. The usual path is to set up
 * the renderer, call render_frames with rising clocks, and call finish, which draws what is still
 * due and completes the output. Scripted encoder libraries replace the machine's GPU, so codec
 * choice, failures and thread timing do not depend on the hardware.
 */
#include "krev_minimap_renderer/video/video_renderer.hpp"

#include "../encoder/bitstream.hpp"
#include "../encoder/scripted_gpu.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_minimap_renderer/video/frame_source.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;
using krev_minimap_renderer::RgbImage;
using krev_minimap_renderer::encoder::EncoderPreference;
using krev_minimap_renderer::encoder::VideoCodec;
using krev_minimap_renderer::video::ByteSink;
using krev_minimap_renderer::video::EncoderStart;
using krev_minimap_renderer::video::frame_timing;
using krev_minimap_renderer::video::FrameSelection;
using krev_minimap_renderer::video::FrameSource;
using krev_minimap_renderer::video::single_picture_path;
using krev_minimap_renderer::video::VideoJobSettings;
using krev_minimap_renderer::video::VideoProgress;
using krev_minimap_renderer::video::VideoRenderer;

namespace {

constexpr const char* kTarget = "krev_minimap_renderer::video";
constexpr std::uint32_t kSize = 64;
// Above the cap of 240 for ordinary frames, so the final picture cannot be mistaken for one of
// them.
constexpr std::uint8_t kFinalGray = 250;

// A battle whose frames are solid grey: ten levels per game second, so each picture shows its clock.
class ScriptedSource final : public FrameSource {
 public:
  float now = 0;
  // Empty while the battle is still running; finish then takes the source's clock as the end.
  std::optional<float> end;
  std::vector<float> built;
  int finals = 0;

  float clock() const override { return now; }
  std::optional<float> battle_end_clock() const override { return end; }
  void build_frame(float clock) override {
    built.push_back(clock);
    final_ = false;
  }
  void build_final_frame() override {
    ++finals;
    final_ = true;
  }
  RgbImage draw_frame() override {
    // A clock of 1.6 gives grey 16, and from 24 seconds on the value stays at 240. Rounding is
    // needed because frame clocks are multiples of a float step. An ordinary frame must have been
    // built first, since the level comes from the last entry of built; a final frame does not need
    // one.
    const auto gray =
        static_cast<std::uint8_t>(final_ ? kFinalGray : std::min(std::round(built.back() * 10.0f), 240.0f));
    RgbImage image{kSize, kSize, {}};
    image.data.assign(std::size_t{kSize} * kSize * 3, gray);
    return image;
  }

 private:
  // Says which of the two build calls came last, and so which picture draw_frame paints.
  bool final_ = false;
};

// Collects what would go to standard output. A failing write stores nothing, and the flags are
// read on each call, so a test can make the sink fail after it has been handed to a renderer.
class CaptureSink final : public ByteSink {
 public:
  std::vector<std::uint8_t> bytes;
  bool fail_writes = false;
  bool fail_flush = false;
  std::expected<void, std::string> write(std::span<const std::uint8_t> data) override {
    if (fail_writes) return std::unexpected(std::string("broken pipe"));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return {};
  }
  std::expected<void, std::string> flush() override {
    if (fail_flush) return std::unexpected(std::string("broken pipe"));
    return {};
  }
};

// A minute of battle at one game second per frame.
VideoJobSettings job(std::optional<std::string> path) {
  VideoJobSettings settings;
  settings.output_path = std::move(path);
  settings.end_clock = 1800;
  settings.width = kSize;
  settings.height = kSize;
  // Returned unchanged as the total in the progress reports of the render passes; the renderer
  // does not derive it from the number of frames.
  settings.progress_total = 1800;
  return settings;
}

// One line per picture: "w h depth colour r g b", read by Python's own PNG decoding.
std::vector<std::string> decode_pngs(const std::vector<fs::path>& files, const fs::path& scratch) {
  // One Python process reads all files. A file with several PNGs back to back yields one line for
  // each, which the stream test relies on.
  std::vector<std::string> args{
      (qh_test_paths::source_dir() / "components/minimap-renderer/tests/video/png_check.py").string()};
  for (const auto& file : files) args.push_back(file.string());
  const auto result = encoder_test::run("/usr/bin/python3", args, scratch);
  // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> lines;
  std::istringstream in(result.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// 8 is the bit depth and 2 the PNG colour type for RGB, so picture(10) is "64 64 8 2 10 10 10".
std::string picture(int gray) {
  return "64 64 8 2 " + std::to_string(gray) + " " + std::to_string(gray) + " " + std::to_string(gray);
}

std::vector<std::string> messages(const qh_test::LogCapture& capture) { return capture.messages(); }

// Compares only the start of a message, so a test can leave out the values at its end.
bool logged(const qh_test::LogCapture& capture, const std::string& prefix) {
  for (const auto& m : capture.messages()) {
    if (m.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

TEST(VideoJob, FrameTimingFollowsSpeedAndSpan) {
  struct Case {
    float start, end;
    std::optional<double> speed;
    std::int64_t frames;
    float step;
  };
  // Video runs at 30 frames per second. In the second case 600 game seconds at speed 10 last 60
  // seconds, which makes 1800 frames of a third of a second each. A span that is empty or runs
  // backwards still has a frame count, but its step is 0. The tiny speed in the last case asks for
  // more frames than 64 bits can count, and the count stops at the maximum.
  const Case cases[] = {
      {0, 1200, std::nullopt, 1800, 1200.0f / 1800},  // a minute of video whatever the length
      {100, 700, 10.0, 1800, 600.0f / 1800},
      {0, 5, 10.0, 30, 5.0f / 30},  // at least one second
      {0, 0, 10.0, 30, 0},
      {50, 10, std::nullopt, 1800, 0},  // no span
      {0, 600, 1e-300, INT64_MAX, 600.0f / static_cast<float>(INT64_MAX)},
  };
  for (const auto& c : cases) {
    const auto timing = frame_timing(c.start, c.end, c.speed);
    EXPECT_EQ(timing.frame_count, c.frames) << c.start << " " << c.end;
    EXPECT_FLOAT_EQ(timing.step, c.step) << c.start << " " << c.end;
  }
}

TEST(VideoJob, SinglePictureIsNamedAfterTheVideo) {
  // Each ".mp4" in the path becomes ".png", not only the one at the end; a path without ".mp4"
  // gets ".png" appended.
  const std::pair<const char*, const char*> cases[] = {
      {R"(C:\videos\game.mp4)", R"(C:\videos\game.png)"},
      {R"(C:\videos\game)", R"(C:\videos\game.png)"},
      {"a.mp4.mp4", "a.png.png"},
      {"/out/x.mp4/y", "/out/x.png/y"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(single_picture_path(in), out);
}

TEST(VideoJob, FolderModeWritesEachDueFrameOnceAndTheFinalPicture) {
  krev_core::TempDir dir;
  VideoJobSettings settings = job((dir.path() / "frames").string());
  settings.dump_frames = true;
  // The folder has to exist before the first frame, since the renderer does not create it.
  fs::create_directory(dir.path() / "frames");
  VideoRenderer renderer(settings);
  std::vector<VideoProgress> progress;
  renderer.set_progress_callback([&](VideoProgress p) { progress.push_back(p); });
  ScriptedSource source;

  // The step is one second, so the targets 0, 1 and 2 are due at 2.5 and are drawn in a single
  // pass.
  renderer.render_frames(2.5f, source);
  renderer.render_frames(2.5f, source);  // nothing new is due
  renderer.render_frames(1.0f, source);  // clocks never go back
  EXPECT_EQ(source.built, (std::vector<float>{0, 1, 2}));
  EXPECT_EQ(progress, (std::vector<VideoProgress>{{1, 1800, false}, {2, 1800, false}, {3, 1800, false}}));

  source.now = 4.2f;  // the battle has not ended: the world's clock is the end
  ASSERT_TRUE(renderer.finish(source));
  // finish first draws the frames 3 and 4 that were still due at 4.2, and then the final picture.
  EXPECT_EQ(source.built, (std::vector<float>{0, 1, 2, 3, 4}));
  EXPECT_EQ(source.finals, 1);

  std::vector<fs::path> files;
  // Frame 4 and the final picture share a number, and the final picture replaces the frame. That
  // is why there are five files for six drawings, and why the last one has the final grey.
  for (int i = 0; i <= 4; ++i) files.push_back(dir.path() / "frames" / (std::to_string(i) + ".png"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "frames"), fs::directory_iterator()), 5);
  EXPECT_EQ(decode_pngs(files, dir.path()),
            (std::vector<std::string>{picture(0), picture(10), picture(20), picture(30), picture(kFinalGray)}));
}

TEST(VideoJob, NothingIsDueBeforeTheStartWithoutASpanOrAfterAFailure) {
  krev_core::TempDir dir;
  ScriptedSource source;
  VideoJobSettings late = job(dir.path().string());
  late.dump_frames = true;
  late.start_clock = 10;
  VideoRenderer before_start(late);
  before_start.render_frames(9.0f, source);
  // -1 means that no frame has been handled yet; the first frame has index 0.
  EXPECT_EQ(before_start.frame_index(), -1);

  VideoJobSettings empty = late;
  // Start and end are both 10, so the step is 0 and each further target would be 10 again. Nothing
  // may be drawn then, however far the clock has moved.
  empty.end_clock = 10;
  VideoRenderer no_span(empty);
  no_span.render_frames(50.0f, source);
  EXPECT_EQ(no_span.frame_index(), -1);
  // Both renderers used this source, so one check shows that neither built a frame.
  EXPECT_TRUE(source.built.empty());
}

TEST(VideoJob, AFrameThatCannotBeSavedEndsOnlyItsPass) {
  qh_test::LogCapture capture({kTarget});
  krev_core::TempDir dir;
  // This folder does not exist yet, so saving the first frame fails.
  VideoJobSettings settings = job((dir.path() / "later").string());
  settings.dump_frames = true;
  VideoRenderer renderer(settings);
  ScriptedSource source;
  renderer.render_frames(3.0f, source);
  // The frame that failed counts as handled, and the pass stops there without trying frames 1 to
  // 3. No lasting error is kept, so a later pass may go on.
  EXPECT_EQ(renderer.frame_index(), 0);
  EXPECT_FALSE(renderer.error());
  ASSERT_EQ(capture.messages().size(), 1u);
  EXPECT_TRUE(capture.messages()[0].starts_with("Failed to save frame error=")) << capture.messages()[0];

  fs::create_directory(dir.path() / "later");
  // Continues with frame 1. Frame 0 is not tried again, so its file is still missing at the end.
  renderer.render_frames(3.0f, source);
  EXPECT_EQ(source.built, (std::vector<float>{0, 1, 2, 3}));
  EXPECT_EQ(decode_pngs({dir.path() / "later" / "1.png", dir.path() / "later" / "3.png"}, dir.path()),
            (std::vector<std::string>{picture(10), picture(30)}));
  EXPECT_FALSE(fs::exists(dir.path() / "later" / "0.png"));
}

TEST(VideoJob, StreamModeWritesPngsBackToBack) {
  krev_core::TempDir dir;
  VideoJobSettings settings = job(std::nullopt);
  settings.dump_frames = true;
  VideoRenderer renderer(settings);
  CaptureSink sink;
  renderer.set_stdout_sink(sink);
  ScriptedSource source;
  renderer.render_frames(1.0f, source);
  // The battle ends at 2, long before the job's end clock of 1800, so finish has just one more
  // frame to draw before the final picture.
  source.end = 2.0f;
  ASSERT_TRUE(renderer.finish(source));
  const fs::path stream = dir.path() / "stream.bin";
  encoder_test::write_file(stream, sink.bytes);
  // Frames 0, 1 and 2, then the final picture under frame 2's number.
  EXPECT_EQ(decode_pngs({stream}, dir.path()),
            (std::vector<std::string>{picture(0), picture(10), picture(20), picture(kFinalGray)}));
}

TEST(VideoJob, StreamFailuresEndThePassAndALostFlushEndsTheJob) {
  qh_test::LogCapture capture({kTarget});
  VideoJobSettings settings = job(std::nullopt);
  settings.dump_frames = true;
  CaptureSink sink;
  ScriptedSource source;
  {
    VideoRenderer renderer(settings);
    renderer.set_stdout_sink(sink);
    sink.fail_writes = true;
    // Writes reach the sink only once 8192 bytes wait or the pass flushes; a frame of solid grey is small.
    renderer.render_frames(3.0f, source);
    EXPECT_TRUE(logged(capture, "flushing output to stdout failed error=broken pipe"));
    // Unlike a frame that cannot be saved to a folder, a lost flush is kept as the job's error,
    // and finish reports it again.
    EXPECT_TRUE(renderer.error());
    auto finished = renderer.finish(source);
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().to_string(), "I/O error: flushing output to stdout failed: broken pipe");
  }
  {
    // The sink is used again for a new renderer. It is still empty, because failed writes stored
    // nothing, so the bytes checked below come from this job alone.
    sink.fail_writes = false;
    sink.fail_flush = false;
    VideoJobSettings picture_job = settings;
    picture_job.dump_frames = false;
    // One chosen picture without an output path goes to the sink as well.
    picture_job.frame_selection = FrameSelection::at(1);
    VideoRenderer renderer(picture_job);
    renderer.set_stdout_sink(sink);
    renderer.render_frames(5.0f, source);
    ASSERT_TRUE(renderer.finish(source));
    EXPECT_FALSE(sink.bytes.empty());
  }
}

TEST(VideoJob, PictureModesWriteTheChosenFrame) {
  krev_core::TempDir dir;
  struct Case {
    FrameSelection selection;
    std::optional<double> speed;
    std::optional<int> gray;  // of the picture written, if any
    const char* log;
  };
  const Case cases[] = {
      // 24 game seconds at speed 24 make 30 frames of 0.8 s.
      {FrameSelection::at(2), 24.0, 16, "Frame saved frame=2 path="},
      {FrameSelection::at(-1), 24.0, std::nullopt, nullptr},
      // 24 game seconds at speed 4 make 180 frames; the middle one shows 12 s.
      {FrameSelection::middle(), 4.0, 120, "Frame saved frame=90 path="},
      {FrameSelection::result(), std::nullopt, kFinalGray, "Result frame saved path="},
  };
  for (const auto& c : cases) {
    qh_test::LogCapture capture({kTarget});
    const fs::path video = dir.path() / "game.mp4";
    const fs::path png = dir.path() / "game.png";
    // All cases share one file name, so a picture left by an earlier case must not pass for this
    // one.
    fs::remove(png);
    VideoJobSettings settings = job(video.string());
    settings.frame_selection = c.selection;
    settings.speed = c.speed;
    settings.end_clock = 24;
    VideoRenderer renderer(settings);
    ScriptedSource source;
    // With the step of 0.8, frame 2 is at 1.6 seconds, hence grey 16. A clock of 20 lies past both
    // that frame and the middle one at 12 seconds, so they are written in this pass; the result
    // picture has to wait for finish.
    renderer.render_frames(20.0f, source);
    source.end = 24.0f;
    ASSERT_TRUE(renderer.finish(source));
    EXPECT_FALSE(fs::exists(video));
    if (!c.gray) {
      // Frame -1 does not exist. The job still succeeds, and it writes no picture.
      EXPECT_FALSE(fs::exists(png));
      continue;
    }
    EXPECT_EQ(decode_pngs({png}, dir.path()), std::vector<std::string>{picture(*c.gray)});
    EXPECT_TRUE(logged(capture, std::string(c.log) + png.string() + " width=64 height=64")) << c.log;
  }
}

namespace {

// What ffprobe reports about a file: the stream's fields by name, and one row per packet in file
// order.
struct Mp4Probe {
  std::map<std::string, std::string> stream;
  std::vector<std::string> packets;  // "pts,flags"
};

Mp4Probe probe_mp4(const fs::path& file, const fs::path& scratch) {
  Mp4Probe probe;
  // With -count_frames ffprobe decodes the stream, so nb_read_frames is the number of pictures
  // that really decode, while nb_frames is what the container states.
  const auto streams = encoder_test::run(
      "/usr/bin/ffprobe",
      {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
       "stream=codec_name,width,height,time_base,avg_frame_rate,nb_frames,nb_read_frames,duration,color_range,"
       "color_space,color_primaries,color_transfer",
       "-of", "default=noprint_wrappers=1", file.string()},
      scratch);
  EXPECT_EQ(streams.exit_code, 0) << streams.err;
  std::istringstream lines(streams.out);
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first equals sign only, so a value may contain another one.
    const auto eq = line.find('=');
    if (eq != std::string::npos) probe.stream[line.substr(0, eq)] = line.substr(eq + 1);
  }
  const auto packets =
      encoder_test::run("/usr/bin/ffprobe",
                        {"-v", "error", "-show_entries", "packet=pts,flags", "-of", "csv=p=0", file.string()}, scratch);
  std::istringstream rows(packets.out);
  for (std::string row; std::getline(rows, row);) probe.packets.push_back(row);
  return probe;
}

}  // namespace

TEST(VideoJob, Mp4ModeEncodesEveryFrameIntoOneTrack) {
  struct Case {
    std::optional<VideoCodec> codec;  // absent: the automatic choice, AV1 where no GPU encodes
    VideoCodec expected;
    const char* name;
    // As ffprobe names the colour matrix: "smpte170m" is the BT.601 matrix, which the H.264 cases
    // use, while the AV1 cases use BT.709.
    const char* colour_space;
    bool started_early = false;  // the encoder set up on its own thread before the first frame
  };
  for (const Case c : {Case{VideoCodec::H264, VideoCodec::H264, "h264", "smpte170m"},
                       Case{VideoCodec::H264, VideoCodec::H264, "h264", "smpte170m", true},
                       Case{std::nullopt, VideoCodec::Av1, "av1", "bt709", true},
                       Case{std::nullopt, VideoCodec::Av1, "av1", "bt709"}}) {
    qh_test::LogCapture capture({kTarget});
    krev_core::TempDir dir;
    const fs::path video = dir.path() / "game.mp4";
    encoder_test::write_file(video, {'o', 'l', 'd'});  // an earlier export is replaced only at the end
    VideoJobSettings settings = job(video.string());
    settings.speed = 5.0;  // 5 game seconds give 30 frames
    settings.end_clock = 5;
    settings.codec = c.codec;
    settings.encoder_preference = EncoderPreference::CpuOnly;
    settings.progress_total = 30;
    VideoRenderer renderer(settings);
    // Without a Vulkan device the automatic choice is the same on every machine.
    renderer.set_encoder_library(encoder_test::no_vulkan_library());
    std::vector<VideoProgress> progress;
    renderer.set_progress_callback([&](VideoProgress p) { progress.push_back(p); });
    if (c.started_early) renderer.start_encoder();
    ScriptedSource source;
    // The passes are 0.7 game seconds apart and the step is 5/30, about 0.167, so several frames
    // fall due in a pass: at 0.7 these are frames 1 to 4.
    for (float clock = 0; clock < 5; clock += 0.7f) renderer.render_frames(clock, source);
    // The old file must still be whole after most frames have been drawn.
    EXPECT_EQ(encoder_test::read_file(video), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    source.end = 5.0f;
    auto finished = renderer.finish(source);
    ASSERT_TRUE(finished) << finished.error().to_string();
    EXPECT_EQ(renderer.codec_in_use(), c.expected);

    // Frames 0 to 30: the last target reaches the end clock exactly.
    krev_core::TempDir scratch;
    const auto probe = probe_mp4(video, scratch.path());
    EXPECT_EQ(probe.stream.at("codec_name"), c.name);
    EXPECT_EQ(probe.stream.at("width"), "64");
    EXPECT_EQ(probe.stream.at("height"), "64");
    EXPECT_EQ(probe.stream.at("time_base"), "1/90000");
    EXPECT_EQ(probe.stream.at("avg_frame_rate"), "30/1");
    EXPECT_EQ(probe.stream.at("nb_frames"), "31");
    EXPECT_EQ(probe.stream.at("nb_read_frames"), "31");
    // 31 frames of 1/30 second each.
    EXPECT_EQ(probe.stream.at("duration"), "1.033333");
    EXPECT_EQ(probe.stream.at("color_range"), "tv");
    EXPECT_EQ(probe.stream.at("color_space"), c.colour_space);
    EXPECT_EQ(probe.stream.at("color_primaries"), "bt709");
    ASSERT_EQ(probe.packets.size(), 31u);
    // The first packet has to be a key frame at time 0. The next ones follow at intervals of 3000
    // ticks, which is 1/30 second at 90000 ticks per second.
    EXPECT_TRUE(probe.packets[0].starts_with("0,K")) << probe.packets[0];
    EXPECT_TRUE(probe.packets[1].starts_with("3000,"));
    EXPECT_TRUE(probe.packets[2].starts_with("6000,"));
    const auto decoded = encoder_test::decode_all(video, "mp4", scratch.path());
    EXPECT_EQ(decoded.exit_code, 0);
    EXPECT_EQ(decoded.err, "");

    // The frame loop's counts trail the frames; then the samples, then one report per sample muxed.
    ASSERT_GE(progress.size(), 32u);
    const auto muxing = std::find_if(progress.begin(), progress.end(), [](auto p) { return p.muxing; });
    ASSERT_NE(muxing, progress.begin());
    // Done passes the total here, because the job announced 30 while frames 0 to 30 are 31. The
    // muxing reports use the real number of samples as their total.
    EXPECT_EQ(*(muxing - 1), (VideoProgress{31, 30, false}));
    EXPECT_EQ(progress.end() - muxing, 31);
    EXPECT_EQ(*muxing, (VideoProgress{1, 31, true}));
    EXPECT_EQ(progress.back(), (VideoProgress{31, 31, true}));
    EXPECT_TRUE(logged(capture, std::string("Rendering frames=30 width=64 height=64 duration=5 codec=") + c.name +
                                    " kind=cpu fps=30.0"));
    EXPECT_TRUE(logged(capture, "Video saved path=" + video.string() + " codec=" + c.name));
    // The probes work in a separate directory, so this one should hold only the video; a leftover
    // temporary file would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no stray file";
  }
}

TEST(VideoJob, Mp4FailuresLeaveNoFile) {
  krev_core::TempDir dir;
  const fs::path video = dir.path() / "game.mp4";
  // Two game seconds at speed 5 would last 0.4 seconds, so the minimum of one second applies and
  // the job has 30 frames.
  auto cpu_job = [&](std::optional<std::string> path) {
    VideoJobSettings settings = job(std::move(path));
    settings.speed = 5.0;
    settings.end_clock = 2;
    settings.encoder_preference = EncoderPreference::CpuOnly;
    settings.codec = VideoCodec::H264;
    return settings;
  };
  struct Outcome {
    std::string text;
    std::vector<std::string> log;
  };
  // Runs a job that is expected to fail and returns its error text with the log. The capture is
  // created before the renderer, so messages from the encoder set-up are included.
  auto run_job = [&](VideoJobSettings settings,
                     std::shared_ptr<const krev_minimap_renderer::encoder::gpu::HwVideoLibrary> library, float reached,
                     bool started_early = false) {
    qh_test::LogCapture capture({kTarget});
    VideoRenderer renderer(std::move(settings));
    renderer.set_encoder_library(std::move(library));
    if (started_early) renderer.start_encoder();
    ScriptedSource source;
    source.now = reached;
    renderer.render_frames(reached, source);
    auto finished = renderer.finish(source);
    EXPECT_FALSE(finished);
    return Outcome{finished ? "" : finished.error().to_string(), messages(capture)};
  };

  {
    // The world never reached the start clock.
    VideoJobSettings settings = cpu_job(video.string());
    settings.start_clock = 5;
    settings.end_clock = 10;
    const auto outcome = run_job(settings, encoder_test::no_vulkan_library(), 4);
    EXPECT_EQ(outcome.text, "MP4 mux failed: no frames to mux");
  }
  // A failed set-up has to be reported in the same words whether the encoder was started early or
  // with the first frame.
  for (const bool started_early : {false, true}) {
    VideoJobSettings settings = cpu_job(video.string());
    settings.encoder_preference = EncoderPreference::GpuOnly;
    const auto outcome = run_job(settings, encoder_test::no_vulkan_library(), 1, started_early);
    EXPECT_EQ(outcome.text,
              "MP4 mux failed: no frames were encoded; encoder failed earlier: gpu backend does not support codec "
              "h264: Vulkan device unavailable");
    ASSERT_FALSE(outcome.log.empty());
    EXPECT_TRUE(outcome.log.front().starts_with("Encoder initialization failed error=gpu backend"));
  }
  {
    // The encoder breaks after a few frames.
    auto script = std::make_shared<encoder_test::EncodeScript>();
    // The set-up succeeds, and the encoder fails only after work has begun. The device's own
    // message has to reach the error returned by finish.
    script->fail_at = 3;
    VideoJobSettings settings = cpu_job(video.string());
    settings.encoder_preference = EncoderPreference::GpuOnly;
    const auto outcome = run_job(settings, std::make_shared<encoder_test::ScriptedLibrary>(script), 2);
    EXPECT_NE(outcome.text.find("device lost"), std::string::npos) << outcome.text;
  }
  {
    // The folder "missing" is not created, so the output file cannot be opened.
    const auto outcome =
        run_job(cpu_job((dir.path() / "missing" / "game.mp4").string()), encoder_test::no_vulkan_library(), 2);
    EXPECT_TRUE(outcome.text.starts_with("I/O error: creating output file " +
                                         (dir.path() / "missing/game.mp4").string() + ": "))
        << outcome.text;
  }
  {
    // Pictures can go to the sink without a path, but a video needs a file.
    const auto outcome = run_job(cpu_job(std::nullopt), encoder_test::no_vulkan_library(), 2);
    EXPECT_EQ(outcome.text, "I/O error: output path required for video mode");
  }
  {
    // Cancelled: the job is dropped with its worker running.
    VideoRenderer renderer(cpu_job(video.string()));
    renderer.set_encoder_library(encoder_test::no_vulkan_library());
    ScriptedSource source;
    renderer.render_frames(1.0f, source);
    // Shows that frames had been handed over before the renderer is destroyed at the end of this
    // block without a call to finish.
    EXPECT_GT(renderer.frame_index(), 0);
  }
  {
    // Dropped while its encoder is still being set up.
    VideoRenderer renderer(cpu_job(video.string()));
    renderer.set_encoder_library(encoder_test::no_vulkan_library());
    // The block ends at once, so the destructor has to deal with a set-up that may still be in
    // progress.
    renderer.start_encoder();
  }
  // Covers all the cases above together: neither a partial video nor a temporary file may remain.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

namespace {

// The machine without Vulkan, counting the devices opened through it (every probe opens one). The opening numbered
// `hold_at` (from 0) waits until the test lets it go, or, so that a fault shows as a failure rather than a hang, for
// ten seconds.
class CountingLibrary final : public krev_minimap_renderer::encoder::gpu::HwVideoLibrary {
 public:
  std::expected<std::shared_ptr<krev_minimap_renderer::encoder::gpu::HwEncodeDevice>,
                krev_minimap_renderer::encoder::gpu::VulkanInitError>
  open() const override {
    // fetch_add returns the count before this opening, so the first one has number 0. The default
    // hold_at of -1 matches none, and nothing is held.
    if (opened.fetch_add(1) == hold_at) {
      std::unique_lock lock(mutex);
      // wait_for returns the value of the condition, so false means that ten seconds passed
      // without a release. Since the condition is checked before waiting, a release that comes
      // first is not lost.
      timed_out = !let_go.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
    }
    return encoder_test::no_vulkan_library()->open();
  }
  void release() const {
    {
      // The flag is set under the mutex, so the waiting thread cannot check it and fall asleep
      // between the change and the notification.
      const std::lock_guard lock(mutex);
      released = true;
    }
    let_go.notify_all();
  }
  // open() is const in the interface, so the counters and the lock must be mutable. The count is
  // atomic because openings can come from different threads.
  mutable std::atomic<int> opened{0};
  int hold_at = -1;
  mutable bool timed_out = false;  // read after the job has finished

 private:
  mutable std::mutex mutex;
  mutable std::condition_variable let_go;
  mutable bool released = false;
};

// Two seconds of battle at five game seconds per video second, OpenH264 asked for by name.
VideoJobSettings chosen_h264_job(const fs::path& video) {
  VideoJobSettings settings = job(video.string());
  settings.speed = 5.0;
  settings.end_clock = 2;
  settings.codec = VideoCodec::H264;
  settings.encoder_preference = EncoderPreference::CpuOnly;
  return settings;
}

}  // namespace

// With a chosen codec the job's own probe answers nothing the job needs: the worker, which probes first, encodes
// the first frames while that probe still runs, and the finished job has run both.
TEST(VideoJob, AChosenCodecsProbeDoesNotHoldUpTheEncoder) {
  for (const bool ahead : {false, true}) {
    krev_core::TempDir dir;
    const fs::path video = dir.path() / "game.mp4";
    const VideoJobSettings settings = chosen_h264_job(video);
    const auto library = std::make_shared<CountingLibrary>();
    // Opening 0 belongs to the worker, which goes on, and opening 1 is the job's own probe, which
    // is held.
    library->hold_at = 1;
    VideoRenderer renderer(settings);
    renderer.set_encoder_library(library);
    // Both ways of starting must behave alike: an EncoderStart made beforehand and passed in, or
    // one the renderer makes itself.
    if (ahead) {
      renderer.start_encoder(EncoderStart(settings, library));
    } else {
      renderer.start_encoder();
    }
    std::uint64_t encoded = 0;
    renderer.set_progress_callback([&](VideoProgress step) { encoded = std::max(encoded, step.done); });
    ScriptedSource source;
    renderer.render_frames(1.0f, source);
    // Has to be read before release(). Afterwards finish encodes the remaining frames in either
    // case, and the count would prove nothing.
    const bool encoded_while_held = encoded > 0;
    library->release();
    source.end = 2.0f;
    auto finished = renderer.finish(source);
    ASSERT_TRUE(finished) << finished.error().to_string();
    EXPECT_TRUE(encoded_while_held) << ahead;
    // False shows that the held probe was let go by the test and did not run into its time limit.
    EXPECT_FALSE(library->timed_out) << ahead;
    EXPECT_EQ(library->opened.load(), 2) << ahead;
  }
}

// An encoder set up ahead of its job is the job's encoder when it was made for the job's frame size, codec,
// preference, settings and library; otherwise the job sets up its own, and the video is still the job's.
TEST(VideoJob, AnEncoderSetUpAheadIsTakenOnlyWhenItFitsTheJob) {
  struct Case {
    const char* name;
    std::uint32_t ahead_width;
    std::optional<std::uint32_t> ahead_bitrate;
    bool own_library;  // the set-up ahead uses a library of its own
    // One set-up opens two devices, the worker's and the probe's. A set-up that fits leaves it at
    // 2. One that does not fit adds the job's own two, which makes 4 when both use the job's
    // library, and 2 when the one ahead used the other library.
    int job_opens;     // devices opened through the job's library
  };
  for (const Case c :
       {Case{"fits", 64, std::nullopt, false, 2}, Case{"other size", 32, std::nullopt, false, 4},
        Case{"other bit rate", 64, 500'000, false, 4}, Case{"other library", 64, std::nullopt, true, 2}}) {
    krev_core::TempDir dir;
    const fs::path video = dir.path() / "game.mp4";
    const VideoJobSettings settings = chosen_h264_job(video);
    const auto library = std::make_shared<CountingLibrary>();
    const auto other = std::make_shared<CountingLibrary>();
    VideoJobSettings ahead_settings = settings;
    ahead_settings.width = c.ahead_width;
    ahead_settings.encoder_settings.bitrate = c.ahead_bitrate;
    // Begins with settings that may differ from the job's in one point; the renderer can only
    // compare them when it is given this object below.
    EncoderStart ahead(ahead_settings, c.own_library ? other : library);

    VideoRenderer renderer(settings);
    renderer.set_encoder_library(library);
    renderer.start_encoder(std::move(ahead));
    ScriptedSource source;
    renderer.render_frames(1.0f, source);
    source.end = 2.0f;
    auto finished = renderer.finish(source);
    ASSERT_TRUE(finished) << c.name << ": " << finished.error().to_string();
    EXPECT_EQ(library->opened.load(), c.job_opens) << c.name;
    // The unused library must stay at 0; otherwise it was opened by a set-up that was not given
    // it.
    EXPECT_EQ(other->opened.load(), c.own_library ? 2 : 0) << c.name;
    krev_core::TempDir scratch;
    const auto probe = probe_mp4(video, scratch.path());
    // 64 also in the case where the encoder ahead was made for a width of 32, so that encoder was
    // not used for this video.
    EXPECT_EQ(probe.stream.at("width"), "64") << c.name;
    EXPECT_EQ(probe.stream.at("nb_read_frames"), "30") << c.name;
  }

  // A picture job starts nothing ahead.
  const auto library = std::make_shared<CountingLibrary>();
  VideoJobSettings pictures = job(std::nullopt);
  pictures.dump_frames = true;
  { const EncoderStart ahead(pictures, library); }
  EXPECT_EQ(library->opened.load(), 0);
}

namespace {

// The threads of this process named `name`.
std::size_t threads_named(const std::string& name) {
  std::size_t count = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string seen;
    // A thread may end between the listing and the read. Its file then gives no line, and it adds
    // 0.
    count += std::getline(comm, seen) && seen == name;
  }
  return count;
}

}  // namespace

// A set-up ahead that no job takes (a cancelled save dialog's) ends its encoder whole: once it is dropped no
// encoder thread of it runs on.
TEST(VideoJob, AnEncoderSetUpAheadThatNobodyTakesEndsWithItsThread) {
  krev_core::TempDir dir;
  const auto library = std::make_shared<CountingLibrary>();
  // Counted first, so the test depends only on the change and not on other threads of that name.
  const std::size_t before = threads_named("minimap-encoder");
  {
    const EncoderStart ahead(chosen_h264_job(dir.path() / "never.mp4"), library);
    // Wait before counting, because the encoder thread may not be running yet when the constructor
    // returns.
    ahead.wait_until_set_up();
    EXPECT_EQ(threads_named("minimap-encoder"), before + 1) << "the encoder runs once started";
  }
  // The count is back right after the block, with no waiting, so the destructor itself must have
  // ended the thread.
  EXPECT_EQ(threads_named("minimap-encoder"), before);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}
