#pragma once
// Watching a battle world while a whole replay runs through it: the observer interface, the runner that calls
// observers around every packet, and the collector of timeline events.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "krev_battle_world/view.hpp"
#include "krev_core/team_advantage.hpp"
#include "krev_replay_insights/timeline/timeline.hpp"
#include "krev_replays/packet.hpp"

namespace krev_replay_insights::timeline {

class BattleObserver {
 public:
  virtual ~BattleObserver() = default;
  // `previous_clock` is the clock of the packet applied before (0 before the first); the view shows the world
  // before `packet`.
  virtual void before_packet(const krev_replays::Packet& packet, float previous_clock,
                             const krev_battle_world::WorldView& view) = 0;
  // The same, with the view showing the world including `packet`.
  virtual void after_packet(const krev_replays::Packet& packet, float previous_clock,
                            const krev_battle_world::WorldView& view) = 0;
  // Once, after the last packet.
  virtual void finish(const krev_battle_world::WorldView& view) = 0;
};

// Runs the replay through a new world, calling the observers in list order. The stream ends at the first packet
// that does not parse. Fails only when the world cannot be built (a client version that does not parse).
[[nodiscard]] std::expected<void, TimelineError> run_replay_with_observers(
    const krev_replays::ReplayFile& replay, const dovuzeruro::game_params::GameMetadataProvider& provider,
    const dovuzeruro::rpc::GameConstants& constants, const krev_core::GameVersion& version,
    std::span<BattleObserver* const> observers);

// Collects timeline events. Ticks once per distinct clock value, before the first packet of the next clock
// value, so every event of a tick carries the clock the world stood at.
class TimelineCollector final : public BattleObserver {
 public:
  explicit TimelineCollector(const dovuzeruro::game_params::GameMetadataProvider& provider) : provider_(&provider) {}

  void before_packet(const krev_replays::Packet& packet, float previous_clock,
                     const krev_battle_world::WorldView& view) override;
  void after_packet(const krev_replays::Packet& packet, float previous_clock,
                    const krev_battle_world::WorldView& view) override;
  void finish(const krev_battle_world::WorldView& view) override;

  const std::vector<TimelineEvent>& events() const { return events_; }
  std::optional<std::uint64_t> self_team() const { return self_team_; }
  float battle_start_clock() const { return battle_start_clock_; }
  std::optional<float> battle_end_clock() const { return battle_end_clock_; }

  // Per vehicle, its (packet clock, health) whenever the health moved by more than 0.1.
  std::unordered_map<EntityId, std::vector<std::pair<float, float>>> take_health_histories();

  // Shifts the events to the battle start (negative times become 0) and sorts them stably by time.
  [[nodiscard]] Timeline finish_timeline() &&;

  // Runs one tick at clock `c` (what before_packet does once per distinct clock).
  void tick(float c, const krev_battle_world::WorldView& view);

 private:
  struct Names {
    std::string ship;
    std::string player;
    std::uint64_t team = 0;
  };
  struct PointState {
    bool contested = false;
    bool invader_present = false;
    std::int64_t invader = 0;
    bool owner_present = false;
    std::int64_t owner = 0;
  };
  struct SlotHealth {
    krev_battle_world::Entity entity{};
    float health = 0;
    bool known = false;
  };
  struct HealthSample {
    float clock = 0;
    float health = 0;
  };

  void init_names(const krev_battle_world::WorldView& view);
  void health_losses(float c, const krev_battle_world::WorldView& view);
  void deaths(const krev_battle_world::WorldView& view);
  void capture_points(float c, const krev_battle_world::WorldView& view);
  void radar(float c, const krev_battle_world::WorldView& view);
  void advantage(float c, const krev_battle_world::WorldView& view);
  const Names* names_of(EntityId id) const;

  const dovuzeruro::game_params::GameMetadataProvider* provider_;
  std::vector<TimelineEvent> events_;
  bool names_initialised_ = false;
  std::optional<std::uint64_t> self_team_;
  std::unordered_map<EntityId, Names> names_;
  std::unordered_map<EntityId, HealthSample> samples_;
  std::size_t deaths_processed_ = 0;
  std::unordered_map<std::size_t, PointState> points_;
  std::unordered_map<EntityId, std::size_t> radar_counts_;
  float last_advantage_check_ = 0;
  krev_core::AdvantageSide last_side_ = krev_core::AdvantageSide::Even;
  krev_core::AdvantageGrade last_grade_ = krev_core::AdvantageGrade::Absolute;
  std::unordered_map<EntityId, float> last_health_;
  std::vector<SlotHealth> last_health_by_slot_;  // by world entity slot
  std::unordered_map<EntityId, std::vector<std::pair<float, float>>> health_histories_;
  float battle_start_clock_ = 0;
  std::optional<float> battle_end_clock_;
};

// Collects the shell hits the world reports for each packet, by the ship that was hit.
class HitsObserver final : public BattleObserver {
 public:
  void before_packet(const krev_replays::Packet&, float, const krev_battle_world::WorldView&) override {}
  void after_packet(const krev_replays::Packet& packet, float previous_clock,
                    const krev_battle_world::WorldView& view) override;
  void finish(const krev_battle_world::WorldView&) override {}

  ShotsByShip take() && { return std::move(shots_); }

 private:
  ShotsByShip shots_;
};

}  // namespace krev_replay_insights::timeline
