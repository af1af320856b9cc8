/*
 * Merges sample recordings into a battle, plays it through MergedBattleSource and
 * FrameTrack::render_pass, and checks the frames that come out. The source steps the battle and
 * passes its world to a frame builder: either one that stamps frames with the world clock, or the
 * renderer, whose frames are then drawn on a canvas. A pass uses the battle up, so the fixture
 * merges a new one for each test. The last test plays nothing and compares the position history of
 * two merged recordings with the battle's own tracks.
 */
#include "krev_minimap_renderer/frame_track/merged_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "../canvas/draw_test_support.hpp"
#include "../canvas/sample_icons.hpp"
#include "dovuzeruro/data/game_vfs.hpp"
#include "fuzz/sample_build.hpp"
#include "krev_battle_world/merged/merged_battle.hpp"
#include "krev_minimap_renderer/assets/icons.hpp"
#include "krev_minimap_renderer/assets/map.hpp"
#include "krev_minimap_renderer/renderer/minimap_renderer.hpp"

namespace krev_minimap_renderer {
namespace {

// Records the world clocks it was refreshed and asked at; each frame carries its world clock.
class ClockBuilder final : public WorldFrameBuilder {
 public:
  void refresh(const krev_battle_world::WorldView& view) override { refreshed.push_back(view.clock()); }
  DrawCommandList draw_commands(const krev_battle_world::WorldView& view) override {
    // The clock travels in the timer's elapsed value, where ClockSink reads it back.
    return {DrawCommand::Timer{std::nullopt, view.clock()}};
  }
  std::vector<float> refreshed;
};

class ClockSink final : public FrameSink {
 public:
  void frame(std::size_t index, float time, DrawCommandList commands) override {
    // Indices must run 0, 1, 2 without a gap.
    EXPECT_EQ(index, count++);
    // The time is the clock just finished, while the world already holds the next packet: with
    // clocks 0.3 and 0.7, frame 0 has time 0 and world clock 0.3.
    const float world = commands.at(0).get_if<DrawCommand::Timer>()->elapsed;
    // A frame shows the state of the first packet past its time.
    EXPECT_GT(world, time);
    track.push_frame(time, std::move(commands));
  }
  std::size_t count = 0;
  FrameTrack track;
};

// A sample recording of the sample build, merged into one battle.
class SampleBattle : public ::testing::Test {
 protected:
  void SetUp() override {
    build = bw_sample::sample_build();
    // A failed ASSERT in SetUp keeps the test body from running, so the tests dereference build,
    // replay and merged without checks.
    ASSERT_NE(build, nullptr);
    auto file = krev_replays::ReplayFile::from_file(qh_test_paths::sample_dir() / "replays" /
                                                    "20260403_210509_first_battle_Rook.krevreplay");
    ASSERT_TRUE(file);
    replay.emplace(std::move(*file));
    auto battle = krev_battle_world::merged::MergedBattle::create(build->provider->entity_specs(), *build->provider,
                                                                  build->constants, {}, *replay, {});
    ASSERT_TRUE(battle) << battle.error().to_string();
    merged.emplace(std::move(*battle));
  }

  const bw_sample::SampleBuild* build = nullptr;
  std::optional<krev_replays::ReplayFile> replay;
  // Built from replay and declared after it, so it is destroyed first.
  std::optional<krev_battle_world::merged::MergedBattle> merged;
};

TEST_F(SampleBattle, PlaysASampleRecordingIntoFrames) {
  ClockBuilder builder;
  MergedBattleSource source(*merged, builder);
  ClockSink sink;
  std::atomic<bool> cancel{false};
  // With steps of 2/3, an end clock of 11.0 holds 16 whole steps, and index 0 makes that 17 times.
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
  // Steps reached only at the battle's end get a time without a frame, so the sink may see fewer
  // frames than there are times, but more than half must arrive.
  EXPECT_GT(sink.count, times.size() / 2);
  EXPECT_LE(sink.count, times.size());
  // Refreshed once per new clock and once more at the end.
  EXPECT_TRUE(std::is_sorted(builder.refreshed.begin(), builder.refreshed.end()));
  EXPECT_EQ(builder.refreshed.back(), end);
  EXPECT_LE(sink.track.frames().size(), FrameTrack::kMaxFrames);
}

TEST_F(SampleBattle, TrackFramesOfTheRendererDrawOnTheCanvas) {
  const auto& root = qh_test_paths::sample_dir();
  const auto vfs =
      dovuzeruro::data::build_game_vfs(root, dovuzeruro::data::find_game_builds(root).value().at(0), false).value();
  const auto space = assets::load_map_metadata(replay->meta.mapName, vfs);
  ASSERT_TRUE(space);
  MinimapRenderer renderer(static_cast<std::uint32_t>(*space), build->provider, merged->world().version(),
                           MinimapOptions::frame_track_defaults());
  // The builder works on this same renderer, so the state the pass leaves in it, such as
  // vehicle_info_done, can be checked afterwards.
  RendererFrameBuilder builder(renderer);
  MergedBattleSource source(*merged, builder);
  FrameTrack track;
  std::atomic<bool> cancel{false};
  const auto times = FrameTrack::render_pass(source, 2.0f / 3.0f, cancel, track);
  // Guards back() and the index n - 1 below, which need at least one frame.
  ASSERT_FALSE(track.frames().empty());
  EXPECT_LE(track.offered(), times.size());
  EXPECT_TRUE(renderer.vehicle_info_done);
  // Later frames show ships.
  const auto& last = track.frames().back();
  EXPECT_TRUE(std::ranges::any_of(last, [](const DrawCommand& c) { return c.get_if<DrawCommand::ShipIcon>(); }));

  const GameFileReader reader = [&](std::string_view path) { return assets::read_game_file(vfs, path); };
  auto fonts = load_minimap_fonts(reader, {});
  ASSERT_TRUE(fonts);
  const CanvasIcons icons = draw_test::sample_icons(vfs);
  FrameCanvas canvas(assets::load_minimap_image(replay->meta.mapName, vfs), *fonts, PanelLayout::BothPanels, icons);
  const std::size_t n = track.frames().size();
  // Draws one earlier frame and the last: with 90 frames, indices 30 and 89.
  for (const std::size_t k : {n / 3, n - 1}) {
    const auto image = draw_test::render(canvas, track.frames()[k]);
    EXPECT_EQ(image.width, 1328u);
    draw_test::write_png(image, "frame_track_rook_" + std::to_string(k));
  }
}

}  // namespace
}  // namespace krev_minimap_renderer

namespace krev_minimap_renderer {
namespace {

// Both recordings' ships are in the history, world positions and minimap placements, each list in clock order,
// so the renderer can place a ship between its updates whichever recording saw it.
TEST(MergedBattleSource, PositionHistoryHoldsEveryRecordingsShips) {
  const auto* build = bw_sample::sample_build();
  ASSERT_NE(build, nullptr);
  const auto read = [](const char* stem) {
    return krev_replays::ReplayFile::from_file(qh_test_paths::sample_dir() / "replays" /
                                               (std::string(stem) + ".krevreplay"));
  };
  auto rook = read("20260403_210509_first_battle_Rook");
  auto wren = read("20260403_210509_first_battle_Wren");
  ASSERT_TRUE(rook && wren);
  const krev_replays::ReplayFile* merges[] = {&*wren};
  auto both = krev_battle_world::merged::MergedBattle::create(build->provider->entity_specs(), *build->provider,
                                                              build->constants, {}, *rook, merges);
  ASSERT_TRUE(both) << both.error().to_string();

  const auto history = position_history_of(*both);
  ASSERT_TRUE(both->entity_tracks());
  ASSERT_FALSE(history->world.empty());
  EXPECT_FALSE(history->packed.empty());
  for (const auto& [id, track] : *both->entity_tracks()) {
    // at() throws for an entity that has a track but no history, which gtest reports as a failure.
    const auto& world = history->world.at(id);
    // The sizes must agree before the loop indexes both lists with the same i.
    ASSERT_EQ(world.size(), track.positions.size()) << id.value();
    EXPECT_TRUE(std::ranges::is_sorted(world, {}, &PositionHistory::WorldSample::clock)) << id.value();
    for (std::size_t i = 0; i < world.size(); ++i) {
      // Compared exactly, since the history must hold the recorded positions and not rounded or
      // interpolated ones.
      EXPECT_EQ(world[i].x, track.positions[i].x);
      EXPECT_EQ(world[i].z, track.positions[i].z);
    }
    // Minimap placements are matched by count with the track's vision samples, which are a
    // separate list from its positions.
    EXPECT_EQ(history->packed.at(id).size(), track.vision.size()) << id.value();
  }
}

}  // namespace
}  // namespace krev_minimap_renderer
