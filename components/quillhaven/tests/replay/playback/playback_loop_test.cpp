/*
 * Runs the playback loop on one thread against a fake battle and a fake clock, so every turn is
 * repeatable. The loop reads commands and shared state, asks the factory for a battle, advances
 * and draws it, publishes the frame and sleeps. The sleep is where a test gets its say: the clock
 * runs the test's script there, which can inspect the last turn and prepare the next. What the
 * battles were asked to do collects in a journal that outlives them, because a backward seek
 * replaces the battle.
 */
#include "quillhaven/replay/playback/playback_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "quillhaven/replay/playback/first_frame.hpp"

namespace quillhaven::replay::playback {
namespace {

using std::chrono::milliseconds;
using window::ArmorBridge;
using window::PlaybackCommand;
using window::RendererSharedState;

struct AdvanceCall {
  // The number of the battle that was asked, counted from 0 in the order they were built, so a
  // rebuild shows up as a higher number.
  int world = 0;
  float start = 0, target = 0, slack = 0;
  friend bool operator==(const AdvanceCall&, const AdvanceCall&) = default;
};

// What every fake battle of one test wrote down.
struct Journal {
  int worlds_built = 0;
  std::vector<AdvanceCall> advances;
  std::vector<float> drawn;
  // Applies to one advance: FakeWorld clears it as it reads it.
  bool interrupt_next = false;
  bool fail_builds = false;
};

// A battle with a packet every 0.1 s up to 100 s; each advance gives every followed ship one hit.
class FakeWorld final : public PlaybackWorld {
 public:
  FakeWorld(Journal& journal, int id) : journal_(journal), id_(id) {}

  AdvanceResult advance(float start, float target, float slack, std::vector<ArmorEventBatch>& batches,
                        std::uint64_t& /*cursor*/, std::atomic<bool>& /*interrupt*/) override {
    journal_.advances.push_back({id_, start, target, slack});
    // The call is already in the journal at this point, but the position and the batches stay as
    // they were.
    if (std::exchange(journal_.interrupt_next, false)) return {true, start};
    // The last packet not past target + slack.
    position_ = std::fmax(position_, std::fmin(100.0F, std::floor((target + slack) * 10) / 10));
    window::ArmorEvent hit;
    hit.time = target;
    // One event per batch and call, so the number of events in a bridge tells how many advances it
    // has received since its events were last replaced.
    for (auto& batch : batches) batch.events.push_back(hit);
    return {false, position_};
  }
  void fill_bridge_rosters(std::span<const SharedArmorBridge> bridges) override {
    for (const auto& bridge : bridges) {
      bridge->with([](ArmorBridge& b) {
        if (b.roster.empty()) b.roster.push_back({});
      });
    }
  }
  void seed_inventories() override {}
  DrawCommands draw(float clock, const krev_minimap_renderer::MinimapOptions&, SharedState&) override {
    journal_.drawn.push_back(clock);
    return {krev_minimap_renderer::DrawCommand::Timer{std::nullopt, clock}};
  }
  std::set<std::uint64_t> self_player_ids() const override { return {42}; }
  std::pair<std::size_t, std::size_t> inventory_and_player_counts() override { return {0, 2}; }

 private:
  Journal& journal_;
  int id_;
  float position_ = 0;
};

// Time moves only when the loop sleeps; each sleep ends one loop turn and runs the test's script for it.
class ScriptedClock final : public LoopClock {
 public:
  std::chrono::steady_clock::time_point now() override { return now_; }
  // Time moves first, then the script runs with the number of the turn just finished, starting at
  // 0. Whatever the script sends or changes is therefore seen by the next turn.
  void sleep(milliseconds duration) override {
    sleeps.push_back(duration);
    now_ += duration;
    if (script) script(turn);
    ++turn;
  }
  // Lets time pass without a sleep, so no turn ends and nothing is added to sleeps.
  void jump(milliseconds duration) { now_ += duration; }
  std::function<void(int)> script;
  std::vector<milliseconds> sleeps;
  int turn = 0;

 private:
  std::chrono::steady_clock::time_point now_{};
};

// Frames lie two thirds of a second apart, starting at 0. An end of 10 gives 16 of them, the last
// being frame 15 at 10 s.
std::vector<float> pre_pass_times(float end) {
  std::vector<float> times;
  for (int i = 0; static_cast<float>(i) * (2.0F / 3.0F) <= end; ++i) times.push_back(static_cast<float>(i) * (2.0F / 3.0F));
  return times;
}

class PlaybackLoop : public testing::Test {
 protected:
  void SetUp() override {
    auto [tx, rx] = window::command_channel();
    commands = std::move(tx);
    inputs.command_rx = std::move(rx);
    inputs.shared = shared;
    inputs.open = open;
    inputs.frame_times = pre_pass_times(10);
    inputs.end_clock = inputs.frame_times.back();
    // The count is raised after its value is used as the id, so the first battle is 0. A refused
    // build is not counted.
    factory = [this](const krev_minimap_renderer::MinimapOptions&) -> std::unique_ptr<PlaybackWorld> {
      if (journal.fail_builds) return nullptr;
      return std::make_unique<FakeWorld>(journal, journal.worlds_built++);
    };
  }

  void send(PlaybackCommand command) { window::send_command(commands, command); }
  // Runs the loop until the script closes the window (after `turns` turns at the latest).
  void run(int turns, std::function<void(int)> script = {}) {
    // The test's script runs before the window is closed, so it still sees the last turn.
    clock.script = [this, turns, script = std::move(script)](int turn) {
      if (script) script(turn);
      if (turn + 1 >= turns) open->store(false);
    };
    // The inputs are moved away, so a test can run the loop once and must make its changes to them
    // beforehand.
    run_playback_loop(std::move(inputs), factory, clock);
  }
  window::RendererFrame frame() const {
    return shared->with([](const RendererSharedState& s) { return s.frame.value(); });
  }
  // Can also be called from a script, which is how a viewer is attached in the middle of a
  // playback.
  SharedArmorBridge attach(std::uint32_t ship) {
    auto bridge = util::threads::make_shared_locked<ArmorBridge>();
    bridge->with([&](ArmorBridge& b) { b.ship = EntityId(ship); });
    shared->with([&](RendererSharedState& s) { s.armor_bridges.push_back(bridge); });
    return bridge;
  }

  SharedState shared = util::threads::make_shared_locked<RendererSharedState>();
  window::Flag open = window::make_flag(true);
  window::CommandSender commands = window::command_channel().first;
  LoopInputs inputs;
  Journal journal;
  WorldFactory factory;
  ScriptedClock clock;
};

TEST_F(PlaybackLoop, BringsTheFirstFrameToItsTrueStateAndPublishesIt) {
  run(1);
  EXPECT_EQ(journal.worlds_built, 1);
  // Even frame 0 needs an advance, from 0 to 0; the slack lets in the packets just after the
  // start.
  EXPECT_EQ(journal.advances, (std::vector<AdvanceCall>{{0, 0, 0, kSeekSlack}}));
  const auto f = frame();
  EXPECT_EQ(f.frame_index, 0U);
  EXPECT_EQ(f.total_frames, 16U);
  EXPECT_EQ(f.game_duration, 10.0F);
  EXPECT_EQ(shared->with([](const RendererSharedState& s) { return s.self_player_ids; }), std::set<std::uint64_t>{42});
  EXPECT_EQ(clock.sleeps, std::vector<milliseconds>{kSleepPaused});
}

TEST_F(PlaybackLoop, OnlyTheLastSeekOfATurnRunsAndSeeksSnapToFrames) {
  send(PlaybackCommand::seek(5));
  send(PlaybackCommand::seek(3));
  // 7 s lies halfway between frame 10 at 6.67 and frame 11, and a tie goes to the later frame.
  send(PlaybackCommand::seek(7));  // frame 11 lies at 7.33
  std::vector<window::RendererFrame> frames;
  run(4, [&](int turn) {
    frames.push_back(frame());
    if (turn == 0) send(PlaybackCommand::seek(1000));  // past the end: the last frame
    if (turn == 1) send(PlaybackCommand::seek(-5));    // before the start: a rebuild to frame 0
  });
  ASSERT_EQ(frames.size(), 4U);
  EXPECT_EQ(frames[0].frame_index, 11U);
  EXPECT_FLOAT_EQ(frames[0].clock, 11 * (2.0F / 3.0F));
  EXPECT_EQ(frames[1].frame_index, 15U);
  EXPECT_EQ(frames[2].frame_index, 0U);
  EXPECT_EQ(journal.worlds_built, 2);
  // One for the first frame and one for each seek that ran; the seeks to 5 and 3 left no trace.
  ASSERT_EQ(journal.advances.size(), 4U);
  EXPECT_EQ(journal.advances[1].target, frames[0].clock);  // forward on the same battle
  EXPECT_EQ(journal.advances[1].world, 0);
  EXPECT_EQ(journal.advances[3], (AdvanceCall{1, 0, 0, kSeekSlack}));  // backward: a new battle from the start
}

TEST_F(PlaybackLoop, ASeekToTheSameFrameAgainRebuildsBecauseTheBattleReadAhead) {
  send(PlaybackCommand::seek(4));
  run(2, [&](int turn) {
    // The seek to 4 s read ahead to 4.6 with its slack, so the same target now lies behind the
    // battle.
    if (turn == 0) send(PlaybackCommand::seek(4));
  });
  EXPECT_EQ(journal.worlds_built, 2);
}

TEST_F(PlaybackLoop, StopEndsTheThreadAndDropsWhatFollows) {
  send(PlaybackCommand::stop());
  send(PlaybackCommand::play());
  run(100);
  // No sleep means the loop ended within its first turn, and the open flag below is still up
  // because the script never got to close the window.
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_TRUE(open->load());
  EXPECT_EQ(journal.advances.size(), 1U);  // the first frame only
}

TEST_F(PlaybackLoop, PlayingStepsByRealTimeAndStopsAtTheEnd) {
  shared->with([](RendererSharedState& s) { s.playing = true; });
  // At this speed a turn of 33 ms is 3.3 s of game, so the 10 s are over well before turn 8.
  send(PlaybackCommand::set_speed(100));
  send(PlaybackCommand::play());
  std::vector<window::RendererFrame> frames;
  std::vector<bool> playing;
  run(12, [&](int turn) {
    frames.push_back(frame());
    playing.push_back(shared->with([](const RendererSharedState& s) { return s.playing; }));
    if (turn == 8) send(PlaybackCommand::play());
  });
  // The first frame's advance read ahead to 0.6; turn 0 has no real time behind it yet, then 33 ms per
  // turn at speed 100.
  EXPECT_FLOAT_EQ(frames[0].clock, 0.6F);
  EXPECT_FLOAT_EQ(frames[1].clock, 0.6F + 3.3F);
  EXPECT_EQ(journal.advances[2].slack, kPlayingSlack);
  EXPECT_EQ(clock.sleeps[1], kSleepPlaying);
  // Reaching the end: the last frame at the end clock, and the window's controls show paused.
  const auto end = std::ranges::find_if(frames, [](const auto& f) { return f.frame_index == 15; });
  ASSERT_NE(end, frames.end());
  EXPECT_FLOAT_EQ(end->clock, 10);
  EXPECT_FALSE(playing.back());
  // A later Play stops again after one step.
  EXPECT_EQ(clock.sleeps[9], kSleepPaused);
}

TEST_F(PlaybackLoop, ALongRealPauseAdvancesAtMostAQuarterSecond) {
  send(PlaybackCommand::play());
  run(2, [&](int turn) {
    // Comes on top of the turn's own sleep. Without a limit, more than 5 s at speed 20 would be
    // over 100 s of game and would jump straight to the end.
    if (turn == 0) clock.jump(milliseconds(5000));  // the machine stalled
  });
  // 0.25 s x speed 20 = 5 s of game at most.
  EXPECT_FLOAT_EQ(journal.advances.at(2).target - journal.advances.at(1).target, 5.0F);
}

TEST_F(PlaybackLoop, AttachingAViewerRebuildsAndReplacesEveryBridgesEvents) {
  const auto first = attach(5);
  SharedArmorBridge second;
  run(4, [&](int turn) {
    // The new viewer has missed the hits so far. A new battle replays them for it, and the first
    // viewer's events are replaced too, so that they are not added twice.
    if (turn == 0) second = attach(6);
    if (turn == 1) send(PlaybackCommand::seek(3));
  });
  EXPECT_EQ(journal.worlds_built, 2);
  const auto a = first->copy();
  const auto b = second->copy();
  // First frame (replace), rebuild (replace), forward seek (append).
  EXPECT_EQ(a.generation, 3U);
  EXPECT_EQ(b.generation, 2U);
  // One event from the rebuild and one from the seek.
  EXPECT_EQ(b.events.size(), 2U);
  EXPECT_FALSE(b.roster.empty());
  EXPECT_FLOAT_EQ(b.clock, 5 * (2.0F / 3.0F));  // the seek's frame
}

TEST_F(PlaybackLoop, AnInterruptedSeekPublishesNothing) {
  run(3, [&](int turn) {
    if (turn == 0) {
      journal.interrupt_next = true;
      send(PlaybackCommand::seek(5));
    }
  });
  // The 0 is the first frame. The interrupted advance is in the journal, but nothing was drawn for
  // it.
  EXPECT_EQ(journal.drawn, std::vector<float>{0});
}

TEST_F(PlaybackLoop, ChangedOptionsRedrawTheCurrentFrame) {
  run(4, [&](int turn) {
    if (turn == 0) shared->with([](RendererSharedState& s) { s.render_options.show_chat = !s.render_options.show_chat; });
    if (turn == 1) shared->with([](RendererSharedState& s) {
      // A new filter object counts as a change of options too. Each change falls in its own turn
      // and so causes its own redraw at clock 0.
      s.render_options.range_filter = std::make_shared<const krev_minimap_renderer::RangeFilter>();
    });
  });
  EXPECT_EQ(journal.drawn, (std::vector<float>{0, 0, 0}));
}

TEST_F(PlaybackLoop, WithoutFramesSeeksGoToTheEndClock) {
  inputs.frame_times.clear();
  inputs.end_clock = 42;
  send(PlaybackCommand::play());
  run(3, [&](int turn) {
    if (turn == 0) send(PlaybackCommand::seek(3));
  });
  // Play and the seek to 3 leave a single advance between them, and its target is the end clock,
  // not 3.
  EXPECT_EQ(journal.advances, (std::vector<AdvanceCall>{{0, 0, 42, kSeekSlack}}));
  EXPECT_EQ(frame().frame_index, 0U);
  EXPECT_EQ(frame().clock, 42);
}

TEST_F(PlaybackLoop, NoBattleNoLoop) {
  journal.fail_builds = true;
  // The factory returns null, so the loop gives up before its first sleep.
  run(5);
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST(PlaybackFrames, SnapAndProportion) {
  const std::vector<float> times = {0, 1, 2, 3};
  EXPECT_EQ(snap_to_frame(times, 3, 2), (std::pair<std::size_t, float>{2, 2}));
  // Halfway between two frames the later one wins.
  EXPECT_EQ(snap_to_frame(times, 3, 1.5F), (std::pair<std::size_t, float>{2, 2}));
  EXPECT_EQ(snap_to_frame(times, 3, 9), (std::pair<std::size_t, float>{3, 3}));
  EXPECT_EQ(snap_to_frame({}, 7, 1), (std::pair<std::size_t, float>{0, 7}));
  // The proportion is taken over the last index, not the count: 1.5 / 3 x 3 is 1.5, cut down to 1,
  // and the end clock itself gives 3.
  EXPECT_EQ(frame_index_at(1.5F, 3, 4), 1U);
  EXPECT_EQ(frame_index_at(3, 3, 4), 3U);
  // 0.5 / 1 x 3 is again cut down to 1; dividing by 0.5 would have given the last frame.
  EXPECT_EQ(frame_index_at(0.5F, 0.5F, 4), 1U);  // the end clock counts as at least 1 s
  EXPECT_EQ(frame_index_at(NAN, 3, 4), 0U);
  EXPECT_EQ(frame_index_at(-1, 3, 4), 0U);
}

TEST(FirstFrame, KeepsOnlyFrameZeroAndCutsTheCountForTheSession) {
  auto shared = util::threads::make_shared_locked<RendererSharedState>();
  auto [frame_tx, frame_rx] = qh_collab_client::make_channel<window::SessionFrame>();
  // A count too large for 32 bits: the window gets it whole, while the session's frame carries 5.
  const FirstFrameHook hook{shared, (1ULL << 32) + 5, 12.5F};

  publish_first_frame(hook, 1, 0.7F, {});  // later frames never change the slot
  EXPECT_FALSE(shared->copy().frame);

  publish_first_frame(hook, 0, 0, {krev_minimap_renderer::DrawCommand::Timer{std::nullopt, 0}});
  auto f = shared->copy().frame.value();
  EXPECT_EQ(f.total_frames, (1ULL << 32) + 5);
  EXPECT_EQ(f.game_duration, 12.5F);
  EXPECT_EQ(f.commands.size(), 1U);

  // Wired to a session without a replay id: replay id 0, the count's low 32 bits.
  shared->with([&](RendererSharedState& s) {
    s.session_frame_tx = frame_tx;
  });
  publish_first_frame(hook, 0, 0.5F, {krev_minimap_renderer::DrawCommand::Timer{std::nullopt, 0.5F}});
  ASSERT_EQ(frame_rx.size(), 1U);
  const window::SessionFrame sent = *frame_rx.try_recv();
  EXPECT_EQ(sent.replay_id, 0U);
  EXPECT_EQ(sent.total_frames, 5U);
  EXPECT_EQ(sent.commands.size(), 1U);
  // Sending to the session does not replace the window's own frame; both are updated.
  EXPECT_EQ(shared->copy().frame->clock, 0.5F);

  // A session whose receiver has gone: the window still gets the frame.
  shared->with([&](RendererSharedState& s) {
    s.session_replay_id = 9;
  });
  // Closed before publishing, so the frame has no receiver left in the session.
  frame_rx.close();
  publish_first_frame(hook, 0, 0.9F, {});
  EXPECT_EQ(shared->copy().frame->clock, 0.9F);
}

}  // namespace
}  // namespace quillhaven::replay::playback
