/*
 * Feeds FrameTrack::render_pass scripted packet clocks instead of a battle and checks the times it
 * returns, the frames it hands to a sink and how often it refreshes the source. The source numbers
 * its frames in build order, so a delivered frame can be matched to the build that made it. Later
 * tests use a FrameTrack itself as the sink and check how it thins what it is offered.
 */
#include "krev_minimap_renderer/frame_track/frame_track.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <variant>

#include "qh_test_log/capture.hpp"

namespace krev_minimap_renderer {
namespace {

struct End {};
struct Failure {
  std::string text;
};
using Step = std::variant<float, End, Failure>;

// A battle of scripted packet clocks; each frame is one timer instruction carrying the frame's number.
class ScriptedSource final : public FramePassSource {
 public:
  explicit ScriptedSource(std::vector<Step> steps) : steps_(std::move(steps)) {}

  std::expected<std::optional<float>, std::string> advance() override {
    ++advances;
    // A script that runs out reads as the end of the battle, so a case may leave End out; the call
    // still counts in advances.
    if (next_ >= steps_.size()) return std::nullopt;
    const Step& step = steps_[next_++];
    if (const auto* clock = std::get_if<float>(&step)) return *clock;
    if (const auto* failure = std::get_if<Failure>(&step)) return std::unexpected(failure->text);
    return std::nullopt;
  }
  void refresh() override { ++refreshes; }
  DrawCommandList draw_commands() override {
    return {DrawCommand::PreBattleCountdown{static_cast<std::int64_t>(frames_built++)}};
  }

  std::size_t advances = 0, refreshes = 0, frames_built = 0;

 private:
  std::vector<Step> steps_;
  std::size_t next_ = 0;
};

struct Delivered {
  std::size_t index;
  float time;
  std::int64_t frame;
  bool operator==(const Delivered&) const = default;
};

class RecordingSink final : public FrameSink {
 public:
  void frame(std::size_t index, float time, DrawCommandList commands) override {
    frames.push_back({index, time, commands.at(0).get_if<DrawCommand::PreBattleCountdown>()->seconds});
    // Runs after the frame is stored, so a callback reading frames.size() counts the current frame
    // too.
    if (on_frame) on_frame();
  }
  std::vector<Delivered> frames;
  std::function<void()> on_frame;
};

struct PassCase {
  const char* name;
  std::vector<Step> steps;
  float interval;
  // May be longer than frames: a step reached when the pass ends gets a time but no frame.
  std::vector<float> times;
  std::vector<Delivered> frames;
  std::size_t refreshes;
};

TEST(FrameTrack, RenderPassDeliversFramesAtIntervalSteps) {
  // The second case, interval 0.5: clock 0.3 closes clock 0 and delivers frame 0 at time 0; 0.7
  // closes 0.3, which reaches no new step; 1.2 closes 0.7, past step 0.5, and delivers frame 1
  // with time 0.7. At the end 1.2 is past step 1.0, which adds a time without a frame. Three
  // growing clocks and the end make 4 refreshes.
  const std::vector<PassCase> cases{
      {"all at clock 0", {0.0f, 0.0f, End{}}, 0.5f, {}, {}, 0},
      {"frame k comes with the first clock above its step",
       {0.3f, 0.7f, 1.2f},
       0.5f,
       {0.0f, 0.7f, 1.2f},
       {{0, 0.0f, 0}, {1, 0.7f, 1}},
       4},
      {"clocks that do not grow refresh nothing",
       {0.5f, 0.5f, 0.4f, 0.6f},
       0.5f,
       {0.0f, 0.5f},
       {{0, 0.0f, 0}, {1, 0.5f, 1}},
       3},
      {"a gap repeats the frame of the last state",
       {0.1f, 2.0f, 2.1f},
       0.5f,
       {0.0f, 2.0f, 2.0f, 2.0f, 2.0f},
       {{0, 0.0f, 0}, {1, 2.0f, 1}, {2, 2.0f, 2}, {3, 2.0f, 3}, {4, 2.0f, 4}},
       4},
      {"a failure ends the pass like the battle's end",
       {0.3f, 0.7f, Failure{"boom"}, 5.0f},
       0.5f,
       {0.0f, 0.7f},
       {{0, 0.0f, 0}},
       3},
      {"a clock that is not a number is skipped",
       {0.3f, std::numeric_limits<float>::quiet_NaN(), 0.7f},
       0.5f,
       {0.0f, 0.7f},
       {{0, 0.0f, 0}},
       3},
  };
  for (const auto& c : cases) {
    ScriptedSource source(c.steps);
    RecordingSink sink;
    std::atomic<bool> cancel{false};
    EXPECT_EQ(FrameTrack::render_pass(source, c.interval, cancel, sink), c.times) << c.name;
    EXPECT_EQ(sink.frames, c.frames) << c.name;
    EXPECT_EQ(source.refreshes, c.refreshes) << c.name;
  }
}

TEST(FrameTrack, RenderPassLogsAFailedStep) {
  qh_test::LogCapture log({"krev_minimap_renderer::frame_track"});
  ScriptedSource source({0.3f, Failure{"arena ids differ"}});
  RecordingSink sink;
  std::atomic<bool> cancel{false};
  FrameTrack::render_pass(source, 0.5f, cancel, sink);
  // render_pass returns times and no error, so the log is what tells a failed step from a normal
  // end.
  const auto events = log.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, spdlog::level::err);
  EXPECT_EQ(events[0].message, "merge step failed during frame pass: arena ids differ");
}

TEST(FrameTrack, CancelEndsThePassBeforeTheNextStepOrFrame) {
  std::atomic<bool> cancel{true};
  ScriptedSource untouched({0.3f, 0.7f});
  RecordingSink sink;
  EXPECT_TRUE(FrameTrack::render_pass(untouched, 0.5f, cancel, sink).empty());
  EXPECT_EQ(untouched.advances, 0u);

  // Cancelled while the first frame of a batch of three is delivered: no second frame, no end step.
  cancel = false;
  ScriptedSource source({0.1f, 1.1f, 1.2f, 5.0f});
  // Clock 1.2 closes 1.1, which is past steps 0.5 and 1.0. Frame 1 sets the flag, so step 1.0 gets
  // neither time nor frame and clock 5.0 is not read, which leaves three advances.
  sink.on_frame = [&] {
    if (sink.frames.size() == 2) cancel = true;
  };
  const auto times = FrameTrack::render_pass(source, 0.5f, cancel, sink);
  EXPECT_EQ(times, (std::vector<float>{0.0f, 1.1f}));
  EXPECT_EQ(sink.frames.size(), 2u);
  EXPECT_EQ(source.advances, 3u);
}

TEST(FrameTrack, ClocksFromOddDataCannotRunAway) {
  RecordingSink sink;
  std::atomic<bool> cancel{false};
  ScriptedSource far({0.1f, 1e30f, std::numeric_limits<float>::infinity()});
  const auto times = FrameTrack::render_pass(far, 2.0f / 3.0f, cancel, sink);
  // One entry for clock 0 and 100000 for 1e30, where walking the whole gap in steps of 2/3 would
  // take about 1.5e30.
  EXPECT_EQ(times.size(), 100001u);
  EXPECT_EQ(times.back(), 1e30f);
  ScriptedSource any({0.1f, 1.0f});
  // Steps of 0 would never get past a clock, so the pass must return nothing.
  EXPECT_TRUE(FrameTrack::render_pass(any, 0.0f, cancel, sink).empty());
}

TEST(FrameTrack, KeepsAnEvenlyThinnedBoundedSet) {
  FrameTrack track;
  EXPECT_EQ(track.max_frames(), 150u);
  for (int i = 0; i < 151; ++i) track.push_frame(static_cast<float>(i), {DrawCommand::PreBattleCountdown{i}});
  // The 151st frame goes over the limit of 150, so every second one stays: 0, 2 and so on to 150,
  // which makes 76.
  ASSERT_EQ(track.frames().size(), 76u);
  EXPECT_EQ(track.stride(), 2u);
  EXPECT_EQ(track.offered(), 151u);
  for (std::size_t k = 0; k < 76; ++k) {
    EXPECT_EQ(track.times()[k], static_cast<float>(2 * k));
    EXPECT_EQ(track.frames()[k].at(0).get_if<DrawCommand::PreBattleCountdown>()->seconds,
              static_cast<std::int64_t>(2 * k));
  }
  // The stride applies to the running count of offers, not to the index passed in: both calls pass
  // 99, yet one is dropped and one stored.
  track.frame(99, 151.0f, {});  // offered 151: dropped
  track.frame(99, 152.0f, {});  // offered 152: stored
  EXPECT_EQ(track.times().size(), 77u);
  EXPECT_EQ(track.times().back(), 152.0f);

  // A long battle stays within the bound, spread over its whole length.
  for (int i = 153; i < 2000; ++i) track.push_frame(static_cast<float>(i), {});
  EXPECT_LE(track.frames().size(), 150u);
  EXPECT_EQ(track.frames().size(), track.times().size());
  EXPECT_EQ(track.times().front(), 0.0f);
  EXPECT_GT(track.times().back(), 1900.0f);
  EXPECT_EQ(std::move(track).into_frames().size(), track.times().size());
}

TEST(FrameTrack, FillsFromAPass) {
  std::vector<Step> steps;
  for (int i = 1; i <= 1200; ++i) steps.push_back(static_cast<float>(i) * 0.5f);
  ScriptedSource source(steps);
  FrameTrack track;
  std::atomic<bool> cancel{false};
  const auto times = FrameTrack::render_pass(source, 2.0f / 3.0f, cancel, track);
  EXPECT_EQ(track.offered(), source.frames_built);
  EXPECT_LE(track.frames().size(), 150u);
  // About 900 frames are offered, so the track has been thinned, and thinning at 151 frames leaves
  // 76.
  EXPECT_GT(track.frames().size(), 75u);
  EXPECT_GE(times.size(), track.offered());
}

}  // namespace
}  // namespace krev_minimap_renderer
