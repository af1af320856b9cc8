/*
 * Plays one replay by moving a battle world through time and publishing what it draws into the
 * shared renderer state. The loop polls commands, and a forward move advances the world in place,
 * while a backward seek or a changed number of armor bridges builds a new world and replays it
 * from clock 0. A move prepares one event batch per bridge, advances the world so that hits land
 * in the batches, then fills the rosters, delivers the batches and publishes the frame. After an
 * interrupted advance, delivery and drawing are skipped, except for the first frame.
 */
#include "quillhaven/replay/playback/playback_loop.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <optional>
#include <thread>
#include <tuple>

#include "krev_core/logging.hpp"
#include "krev_core/saturating_cast.hpp"
#include "quillhaven/replay/window/playback_records.hpp"

namespace quillhaven::replay::playback {
namespace {

using window::DeliveryMode;
using window::PlaybackCommand;
using Options = krev_minimap_renderer::MinimapOptions;

const std::shared_ptr<spdlog::logger>& log() {
  static const auto logger = krev_core::logging::get("quillhaven::replay::renderer::playback");
  return logger;
}

// The tuple holds references into `o`, so it must not outlive it. An option that is not listed
// here does not trigger a redraw while playback is paused. The range filter is handled separately
// in options_differ.
auto plain_values(const Options& o) {
  return std::tie(o.show_hp_bars, o.show_tracers, o.show_torpedoes, o.show_planes, o.show_smoke, o.show_score,
                  o.show_timer, o.show_kill_feed, o.show_player_names, o.show_ship_names, o.show_capture_points,
                  o.show_buildings, o.show_weather_zones, o.show_camera_direction, o.show_consumables,
                  o.show_armament, o.show_trails, o.show_dead_trails, o.show_speed_trails, o.show_ship_config,
                  o.show_dead_ship_names, o.show_battle_result, o.show_buffs, o.show_chat, o.show_advantage,
                  o.show_score_timer, o.show_stats_panel, o.show_team_rosters);
}

// The loop's own state; nothing of it is shared.
class Loop {
 public:
  Loop(LoopInputs inputs, const WorldFactory& make_world, LoopClock& clock)
      : in_(std::move(inputs)), make_world_(make_world), clock_(clock) {}

  void run() {
    options_ = current_render_options();
    world_ = make_world_(options_);
    // Without a first world there is nothing to play, so the loop ends before it publishes
    // anything.
    if (!world_) return;
    cancel_ = in_.shared->with([](const window::RendererSharedState& s) { return s.frame_cancel; });
    // Later code dereferences the flag without a check, so a missing one is replaced by a private
    // flag that stays false. The flag is fetched just once, here.
    if (!cancel_) cancel_ = window::make_flag(false);
    last_instant_ = clock_.now();

    if (!in_.frame_times.empty()) {
      const float t = in_.frame_times.front();
      auto [bridges, batches] = prepare_batches();
      cursor_ = 0;
      current_clock_ = world_->advance(0, t, kSeekSlack, batches, cursor_, *cancel_).clock;
      world_->fill_bridge_rosters(bridges);
      deliver(bridges, std::move(batches), t, DeliveryMode::Replace);
      // Follows the first advance, as in rebuild; the counts logged next are read after it.
      world_->seed_inventories();
      const auto [inventories, players] = world_->inventory_and_player_counts();
      log()->info("initial first-frame redraw clock={} inventory_count={} player_count={}", t, inventories, players);
      // Published whether or not the first advance was interrupted.
      publish(t, 0);
    }
    // Read once the first frame's packets have named the players.
    const auto ids = world_->self_player_ids();
    in_.shared->with([&](window::RendererSharedState& s) { s.self_player_ids = ids; });
    // The baseline for watch_bridges. Without it the first pass would compare against 0 and
    // rebuild the battle for bridges that are already known.
    known_bridges_ = bridge_count();

    while (true) {
      // A missing flag ends the loop just like one that was cleared.
      if (!in_.open || !in_.open->load()) return;
      watch_bridges();
      // Commands come before the step, so a Pause or Seek takes effect before the clock moves
      // again.
      if (!handle_commands()) return;
      if (!in_.frame_times.empty() && playing_) timed_step();
      // `playing_` is tested again because timed_step clears it on reaching the end clock.
      if (!playing_) redraw_on_option_change();
      clock_.sleep(playing_ ? kSleepPlaying : kSleepPaused);
    }
  }

 private:
  std::size_t frame_count() const { return in_.frame_times.size(); }
  // An index past the last frame yields the end clock, and so does any index when there are no
  // frame times.
  float frame_clock(std::uint64_t index) const {
    return index < in_.frame_times.size() ? in_.frame_times[static_cast<std::size_t>(index)] : in_.end_clock;
  }

  Options current_render_options() const {
    return in_.shared->with([](const window::RendererSharedState& s) { return s.render_options; });
  }
  std::size_t bridge_count() const {
    return in_.shared->with([](const window::RendererSharedState& s) { return s.armor_bridges.size(); });
  }

  // The bridges are cloned under the shared lock, then each is read under its own lock alone.
  std::pair<std::vector<SharedArmorBridge>, std::vector<ArmorEventBatch>> prepare_batches() const {
    auto bridges = in_.shared->with([](const window::RendererSharedState& s) { return s.armor_bridges; });
    std::vector<ArmorEventBatch> batches;
    batches.reserve(bridges.size());
    for (const auto& bridge : bridges) {
      // Batch i belongs to bridge i, and delivery pairs them by that position, so neither list may
      // be reordered in between. The clock of 0 is a placeholder that deliver overwrites.
      batches.push_back(ArmorEventBatch{bridge->with([](const window::ArmorBridge& b) { return b.ship; }), {}, 0.0F});
    }
    return {std::move(bridges), std::move(batches)};
  }

  static void deliver(std::span<const SharedArmorBridge> bridges, std::vector<ArmorEventBatch> batches, float clock,
                      DeliveryMode mode) {
    for (auto& batch : batches) batch.clock = clock;
    deliver_armor_events(bridges, std::move(batches), mode);
  }

  void publish(float clock, std::uint64_t index) {
    // The options used for the drawing are kept, so that redraw_on_option_change compares against
    // what is on screen.
    options_ = current_render_options();
    DrawCommands commands = world_->draw(clock, options_, in_.shared);
    window::publish_frame(in_.shared, std::move(commands), clock, index, frame_count(), in_.end_clock);
    // The repaint is requested after the frame has been published; the other way round, the window
    // could wake up and find the old frame.
    request_renderer_repaint(in_.shared);
  }

  // A new battle and renderer advanced from the start to `t`; on failure the old battle stays as it was.
  std::optional<AdvanceResult> rebuild(float t, std::vector<ArmorEventBatch>& batches) {
    // The new world is built beside the old one, and members change only once it exists. That is
    // why callers can simply return on a failure.
    auto world = make_world_(current_render_options());
    if (!world) {
      log()->warn("playback rebuild failed; keeping the current battle");
      return std::nullopt;
    }
    world_ = std::move(world);
    // The new battle starts from its first event, so a cursor left over from the old one would not
    // match it.
    cursor_ = 0;
    // An interrupted advance is still returned as a result, with the clock it reached. The caller
    // has to check `interrupted` before it delivers the batches.
    const auto result = world_->advance(0, t, kSeekSlack, batches, cursor_, *cancel_);
    current_clock_ = result.clock;
    world_->seed_inventories();
    return result;
  }

  void watch_bridges() {
    const std::size_t count = bridge_count();
    if (count == known_bridges_) return;
    log()->debug("Replay renderer: armor bridge count changed {} -> {}, rebuilding", known_bridges_, count);
    // Stored before the rebuild is tried, so a rebuild that fails is not started again on every
    // pass.
    known_bridges_ = count;
    const float t = frame_clock(frame_index_);
    auto [bridges, batches] = prepare_batches();
    const auto result = rebuild(t, batches);
    if (!result || result->interrupted) return;
    world_->fill_bridge_rosters(bridges);
    // The batches were filled from clock 0 onwards, so they replace what the bridges hold.
    // Appending them would add the earlier hits a second time.
    deliver(bridges, std::move(batches), t, DeliveryMode::Replace);
    publish(t, frame_index_);
  }

  // False when Stop arrived.
  bool handle_commands() {
    // The queue is emptied before any command runs, because only then is it known which seek is
    // the newest. With Seek 10, Seek 20, Play, Seek 30 queued, `last_seek` is 3: the first two
    // seeks are dropped, Play runs in its place, and then comes the seek to 30.
    std::vector<PlaybackCommand> commands;
    while (auto command = in_.command_rx.try_recv()) commands.push_back(*command);
    std::optional<std::size_t> last_seek;
    for (std::size_t i = 0; i < commands.size(); ++i) {
      if (commands[i].kind == PlaybackCommand::Kind::Seek) last_seek = i;
    }
    for (std::size_t i = 0; i < commands.size(); ++i) {
      const PlaybackCommand& command = commands[i];
      switch (command.kind) {
        case PlaybackCommand::Kind::Play:
          // Restarts the measurement of real time. Otherwise the next step would count the whole
          // pause as elapsed time.
          last_instant_ = clock_.now();
          playing_ = true;
          break;
        case PlaybackCommand::Kind::Pause:
          playing_ = false;
          break;
        case PlaybackCommand::Kind::Seek:
          // Dragging a seek bar queues many seeks; only the newest one is worth an advance.
          if (last_seek == i) seek(command.value);
          break;
        case PlaybackCommand::Kind::SetSpeed:
          speed_ = command.value;
          break;
        case PlaybackCommand::Kind::Stop:
          // Commands queued before Stop have already run by now; those after it are dropped.
          return false;
      }
    }
    return true;
  }

  void seek(float clock) {
    // The target is the time of a frame and not the raw clock asked for, so the index and the
    // published clock belong together.
    const auto [index, target] = snap_to_frame(in_.frame_times, in_.end_clock, clock);
    auto [bridges, batches] = prepare_batches();
    AdvanceResult result;
    DeliveryMode mode = DeliveryMode::Append;
    // The battle is only advanced forwards, so an earlier target needs a new one. The total order
    // of floats gives a definite answer even for a NaN, and it puts -0 before +0.
    if (std::is_gt(std::strong_order(current_clock_, target))) {
      const auto rebuilt = rebuild(target, batches);
      // The old world, clock and frame index are all still in place, so playback goes on from
      // where it was.
      if (!rebuilt) return;
      result = *rebuilt;
      mode = DeliveryMode::Replace;
    } else {
      result = world_->advance(current_clock_, target, kSeekSlack, batches, cursor_, *cancel_);
    }
    // Records where the world really stands, even when it was interrupted short of the target, so
    // that the next advance starts from there. The frame index changes only once the target was
    // reached.
    current_clock_ = result.clock;
    if (result.interrupted) return;
    world_->fill_bridge_rosters(bridges);
    deliver(bridges, std::move(batches), target, mode);
    frame_index_ = index;
    publish(target, index);
  }

  void timed_step() {
    const auto now = clock_.now();
    double elapsed = std::chrono::duration<double>(now - last_instant_).count();
    if (!(elapsed >= 0)) elapsed = 0;  // a clock that went back counts as no time
    // After a long stall the battle moves on by one limited step instead of leaping over the lost
    // time.
    elapsed = std::min(elapsed, kLargestRealStep);
    // Real seconds times speed gives battle time: 0.05 s at speed 20 moves the clock by 1.
    float t = current_clock_ + static_cast<float>(elapsed) * speed_;
    t = std::fmin(t, in_.end_clock);  // a NaN on one side yields the other
    // At the end, playback pauses itself, both in the shared state that the window reads and in
    // the loop. The step still goes on below, so the last moment of the battle is advanced to and
    // drawn.
    if (t >= in_.end_clock) {
      in_.shared->with([](window::RendererSharedState& s) { s.playing = false; });
      playing_ = false;
    }
    auto [bridges, batches] = prepare_batches();
    const auto result = world_->advance(current_clock_, t, kPlayingSlack, batches, cursor_, *cancel_);
    frame_index_ = frame_index_at(t, in_.end_clock, frame_count());
    if (!result.interrupted) {
      world_->fill_bridge_rosters(bridges);
      deliver(bridges, std::move(batches), t, DeliveryMode::Append);
      publish(t, frame_index_);
    }
    // Measured after the advance and the drawing, so the time this work took does not count
    // towards the next step.
    last_instant_ = clock_.now();
    current_clock_ = t;
  }

  // Called only while paused, because during playback publish reads the options afresh with each
  // frame. The world is not advanced; the current frame is just drawn again.
  void redraw_on_option_change() {
    const Options latest = current_render_options();
    if (!options_differ(latest, options_)) return;
    options_ = latest;
    publish(frame_clock(frame_index_), frame_index_);
  }

  LoopInputs in_;
  // Held by reference, like the clock, so both must outlive the loop.
  const WorldFactory& make_world_;
  LoopClock& clock_;
  // Null until run has built the first world. Later worlds replace it only after they were built
  // successfully.
  std::unique_ptr<PlaybackWorld> world_;
  Options options_;
  window::Flag cancel_;
  float current_clock_ = 0;
  std::uint64_t frame_index_ = 0;
  bool playing_ = false;
  float speed_ = kInitialSpeed;
  std::chrono::steady_clock::time_point last_instant_;
  std::size_t known_bridges_ = 0;
  // Passed to advance by reference and valid only together with the current world, so a new world
  // must start with 0.
  std::uint64_t cursor_ = 0;
};

}  // namespace

// Returns how many batches took the hit, and 0 when no bridge shows the victim. The record is
// converted at most once, on the first match, and then copied, so two bridges on the same ship get
// equal events and the result is 2.
std::size_t ArmorBatchStaging::stage(const ShotHit& hit) {
  std::optional<window::ArmorEvent> event;
  std::size_t matched = 0;
  for (auto& batch : batches_) {
    if (batch.ship != hit.victim_id) continue;
    if (!event) event = window::armor_event_from_record(hit);
    batch.events.push_back(*event);
    ++matched;
  }
  return matched;
}

void SteadyLoopClock::sleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

bool options_differ(const Options& a, const Options& b) {
  // The range filter counts only as set or not set, so exchanging one filter for another is no
  // difference here.
  return plain_values(a) != plain_values(b) || static_cast<bool>(a.range_filter) != static_cast<bool>(b.range_filter);
}

std::pair<std::size_t, float> snap_to_frame(std::span<const float> frame_times, float end_clock, float clock) {
  if (frame_times.empty()) return {0, end_clock};
  // Takes the first frame at or after the clock, which relies on ascending times. With frames at
  // 0, 0.5 and 1, a clock of 0.6 gives index 2 and time 1, and a clock of 5 falls back to the last
  // frame.
  const auto it = std::ranges::find_if(
      frame_times, [clock](float time) { return std::is_gteq(std::strong_order(time, clock)); });
  const std::size_t index = it == frame_times.end() ? frame_times.size() - 1
                                                    : static_cast<std::size_t>(it - frame_times.begin());
  return {index, frame_times[index]};
}

std::uint64_t frame_index_at(float clock, float end_clock, std::size_t frame_count) {
  if (frame_count == 0) return 0;
  const float last = static_cast<float>(frame_count - 1);
  // Keeps the divisor at 1 or more, so an end clock of 0 does not divide by zero.
  const float denominator = std::fmax(end_clock, 1.0F);
  // The index is the clock's share of the battle, as if the frames were evenly spaced: clock 300
  // of 600 with 101 frames gives 0.5 * 100 = 50. The minimum below holds a clock past the end on
  // the last frame.
  const auto index = krev_core::saturating_cast<std::uint64_t>(clock / denominator * last);
  return std::min<std::uint64_t>(index, frame_count - 1);
}

void deliver_armor_events(std::span<const SharedArmorBridge> bridges, std::vector<ArmorEventBatch> batches,
                          window::DeliveryMode mode) {
  // Lists of unequal length are paired as far as the shorter one goes. Each bridge is locked by
  // itself, and its batch is moved into it.
  const std::size_t pairs = std::min(bridges.size(), batches.size());
  for (std::size_t i = 0; i < pairs; ++i) {
    bridges[i]->with(
        [&](window::ArmorBridge& bridge) { window::deliver_armor_events(bridge, std::move(batches[i]), mode); });
  }
}

void request_renderer_repaint(SharedState& shared) {
  // Called outside the lock: the request reaches into the GUI's wake-up, which must not wait on us.
  const auto repaint = shared->with([](const window::RendererSharedState& s) { return s.repaint_context; });
  if (repaint) repaint();
}

// Blocks the calling thread until the open flag is missing or cleared, Stop arrives, or the first
// world cannot be built.
void run_playback_loop(LoopInputs inputs, const WorldFactory& make_world, LoopClock& clock) {
  Loop(std::move(inputs), make_world, clock).run();
}

}  // namespace quillhaven::replay::playback
