#pragma once
// The playback thread's loop after loading: it reacts to the window's commands, advances the battle while
// playing, snaps seeks to the pre-pass frame times, rebuilds the battle for a backward seek or when armor
// viewers attach or detach, redraws when the display options change, and feeds the armor bridges.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "krev_minimap_renderer/renderer/minimap_renderer.hpp"
#include "quillhaven/replay/playback/advance.hpp"
#include "quillhaven/replay/window/window.hpp"

namespace quillhaven::replay::playback {

using window::ArmorEventBatch;
using window::DrawCommands;
using window::SharedArmorBridge;
using window::SharedState;

// The largest real time one timed step takes into account, and the pauses at the end of a loop turn.
inline constexpr double kLargestRealStep = 0.25;
inline constexpr std::chrono::milliseconds kSleepPlaying{33};
inline constexpr std::chrono::milliseconds kSleepPaused{16};
inline constexpr float kInitialSpeed = 20.0F;

// Armor event batches as the staging of an advance: each hit goes, converted once, to every batch that
// follows its victim.
class ArmorBatchStaging final : public HitStaging {
 public:
  explicit ArmorBatchStaging(std::vector<ArmorEventBatch>& batches) : batches_(batches) {}
  bool empty() const override { return batches_.empty(); }
  std::size_t stage(const ShotHit& hit) override;

 private:
  std::vector<ArmorEventBatch>& batches_;
};

// One battle and the renderer that draws it, as the loop plays them.
class PlaybackWorld {
 public:
  virtual ~PlaybackWorld() = default;
  virtual AdvanceResult advance(float start_clock, float target_clock, float slack,
                                std::vector<ArmorEventBatch>& batches, std::uint64_t& event_cursor,
                                std::atomic<bool>& interrupt) = 0;
  virtual void fill_bridge_rosters(std::span<const SharedArmorBridge> bridges) = 0;
  // Seeds the battle's consumable inventories from the player facts kept by loading.
  virtual void seed_inventories() = 0;
  // The frame at `clock` drawn with `options`; adds the builds that became known to `shared`.
  virtual DrawCommands draw(float clock, const krev_minimap_renderer::MinimapOptions& options,
                            SharedState& shared) = 0;
  // The recording players' entity ids of the merged replays.
  virtual std::set<std::uint64_t> self_player_ids() const = 0;
  // For the log: consumable inventories and players in the battle world.
  virtual std::pair<std::size_t, std::size_t> inventory_and_player_counts() = 0;
};

// A new battle at its start, with a new renderer drawing with `options`; none when it cannot be built.
using WorldFactory = std::function<std::unique_ptr<PlaybackWorld>(const krev_minimap_renderer::MinimapOptions&)>;

// The loop's time.
class LoopClock {
 public:
  virtual ~LoopClock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep(std::chrono::milliseconds duration) = 0;
};
class SteadyLoopClock final : public LoopClock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep(std::chrono::milliseconds duration) override;
};

struct LoopInputs {
  std::vector<float> frame_times;  // of the pre-pass, non-decreasing
  float end_clock = 0;
  SharedState shared;
  window::CommandReceiver command_rx = window::command_channel().second;
  window::Flag open;
};

// Whether a redraw is due: any plain option differs, or a ship-range callback is present in one and not the
// other (two callbacks count as equal).
bool options_differ(const krev_minimap_renderer::MinimapOptions& a, const krev_minimap_renderer::MinimapOptions& b);

// The frame a seek to `clock` snaps to: the first frame time not below it (total order), else the last
// frame; with no frames, index 0 at the end clock.
std::pair<std::size_t, float> snap_to_frame(std::span<const float> frame_times, float end_clock, float clock);

// The frame index of a clock during timed playback, by proportion of the end clock (at least 1 s).
std::uint64_t frame_index_at(float clock, float end_clock, std::size_t frame_count);

// Hands the batches of one advance to the bridges they were made from, pairwise, one bridge lock at a time.
void deliver_armor_events(std::span<const SharedArmorBridge> bridges, std::vector<ArmorEventBatch> batches,
                          window::DeliveryMode mode);

// Asks the window's GUI for a repaint, when it has shown once.
void request_renderer_repaint(SharedState& shared);

// Builds the first world with `make_world` and plays until `open` turns false or Stop arrives; returns at
// once when no world can be built.
void run_playback_loop(LoopInputs inputs, const WorldFactory& make_world, LoopClock& clock);

}  // namespace quillhaven::replay::playback
