#include "krev_minimap_renderer/frame_track/merged_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "fuzz/sample_build.hpp"
#include "krev_battle_world/merged/merged_battle.hpp"

namespace krev_minimap_renderer {
namespace {

// Records the world clocks it was refreshed and asked at; each frame carries its world clock.
class ClockBuilder final : public WorldFrameBuilder {
 public:
  void refresh(const krev_battle_world::WorldView& view) override { refreshed.push_back(view.clock()); }
  DrawCommandList draw_commands(const krev_battle_world::WorldView& view) override {
    return {DrawCommand::Timer{std::nullopt, view.clock()}};
  }
  std::vector<float> refreshed;
};

class ClockSink final : public FrameSink {
 public:
  void frame(std::size_t index, float time, DrawCommandList commands) override {
    EXPECT_EQ(index, count++);
    const float world = commands.at(0).get_if<DrawCommand::Timer>()->elapsed;
    // A frame shows the state of the first packet past its time.
    EXPECT_GT(world, time);
    track.push_frame(time, std::move(commands));
  }
  std::size_t count = 0;
  FrameTrack track;
};

TEST(MergedBattleSource, PlaysASampleRecordingIntoFrames) {
  const auto* build = bw_sample::sample_build();
  ASSERT_NE(build, nullptr);
  auto replay = krev_replays::ReplayFile::from_file(qh_test_paths::sample_dir() / "replays" /
                                                    "20260403_210509_first_battle_Rook.krevreplay");
  ASSERT_TRUE(replay);
  auto merged = krev_battle_world::merged::MergedBattle::create(build->provider->entity_specs(), *build->provider,
                                                                build->constants, {}, *replay, {});
  ASSERT_TRUE(merged) << merged.error().to_string();
  ClockBuilder builder;
  MergedBattleSource source(*merged, builder);
  ClockSink sink;
  std::atomic<bool> cancel{false};
  const float interval = 2.0f / 3.0f;
  const auto times = FrameTrack::render_pass(source, interval, cancel, sink);

  const float end = merged->latest_clock();
  ASSERT_GT(end, 10.0f);
  ASSERT_FALSE(times.empty());
  EXPECT_EQ(times.front(), 0.0f);
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  EXPECT_EQ(times.back(), end);
  // One index per step up to the end, whether or not a frame was built for it.
  EXPECT_EQ(times.size(), static_cast<std::size_t>(end / interval) + 1);
  EXPECT_GT(sink.count, times.size() / 2);
  EXPECT_LE(sink.count, times.size());
  // Refreshed once per new clock and once more at the end.
  EXPECT_TRUE(std::is_sorted(builder.refreshed.begin(), builder.refreshed.end()));
  EXPECT_EQ(builder.refreshed.back(), end);
  EXPECT_LE(sink.track.frames().size(), FrameTrack::kMaxFrames);
}

}  // namespace
}  // namespace krev_minimap_renderer
