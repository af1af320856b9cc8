#include "quillhaven/replay/playback/advance.hpp"

#include <spdlog/spdlog.h>

#include <compare>
#include <utility>

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_battle_world/merged/merged_battle.hpp"
#include "krev_battle_world/view.hpp"
#include "krev_core/logging.hpp"
#include "krev_minimap_renderer/renderer/minimap_renderer.hpp"
#include "krev_replays/packet.hpp"
#include "krev_replays/replay_file.hpp"

namespace quillhaven::replay::playback {
namespace {

const std::shared_ptr<spdlog::logger>& log() {
  static const auto logger = krev_core::logging::get("quillhaven::replay::renderer::playback");
  return logger;
}

void refresh_renderer(krev_minimap_renderer::MinimapRenderer& renderer, const krev_battle_world::WorldView& view) {
  renderer.refresh_vehicle_info(view);
  renderer.refresh_plane_icons(view);
  renderer.refresh_vehicle_params(view);
}

class MergedAdvanceTarget final : public AdvanceTarget {
 public:
  MergedAdvanceTarget(krev_battle_world::merged::MergedBattle& battle,
                      krev_minimap_renderer::MinimapRenderer& renderer)
      : battle_(battle), renderer_(renderer) {}

  std::expected<std::optional<float>, std::string> advance() override {
    auto step = battle_.advance();
    if (!step) return std::unexpected(step.error().to_string());
    return *step;
  }
  void refresh() override { refresh_renderer(renderer_, battle_.world().view()); }
  void sample(float clock) override {
    const auto view = battle_.world().view();
    refresh_renderer(renderer_, view);
    record_trail_sample(renderer_, view, clock);
  }
  std::span<const ShotHit> shot_hits() const override {
    return battle_.world().world().res<krev_battle_world::ShotKillLog>();
  }

 private:
  krev_battle_world::merged::MergedBattle& battle_;
  krev_minimap_renderer::MinimapRenderer& renderer_;
};

}  // namespace

AdvanceResult advance_battle(AdvanceTarget& battle, float start_clock, float target_clock, float slack,
                             HitStaging& staging, std::uint64_t& event_cursor, std::atomic<bool>& interrupt) {
  interrupt.store(false);
  float last = start_clock;
  while (true) {
    // An exchange, so that each request to stop is honoured exactly once; the plain load first keeps the
    // locked exchange off the per-packet path while nobody asks.
    if (interrupt.load(std::memory_order_relaxed) && interrupt.exchange(false)) return {true, last};
    auto step = battle.advance();
    if (!step) {
      log()->error("merge step failed: {}", step.error());
      break;
    }
    if (!*step) break;
    const float clock = **step;
    // The overshooting packet stays applied; the clock reported is the one before it.
    if (clock > target_clock + slack) break;
    if (clock == 0 && last > 0) break;
    if (clock > last && last > 0) battle.sample(last);
    last = clock;
    if (!staging.empty()) push_shot_hits_to_staging(battle.shot_hits(), staging, event_cursor);
  }
  interrupt.store(false);
  battle.refresh();
  return {false, last};
}

AdvanceResult advance_battle(krev_battle_world::merged::MergedBattle& battle,
                             krev_minimap_renderer::MinimapRenderer& renderer, float start_clock, float target_clock,
                             float slack, HitStaging& staging, std::uint64_t& event_cursor,
                             std::atomic<bool>& interrupt) {
  MergedAdvanceTarget target(battle, renderer);
  return advance_battle(target, start_clock, target_clock, slack, staging, event_cursor, interrupt);
}

void keep_shot_hits(krev_battle_world::merged::MergedBattle& battle) {
  battle.world().options.record_shot_kills = true;
}

std::size_t push_shot_hits_to_staging(std::span<const ShotHit> hits, HitStaging& staging,
                                      std::uint64_t& event_cursor) {
  if (hits.size() < event_cursor) event_cursor = 0;
  const std::size_t fresh = hits.size() - static_cast<std::size_t>(event_cursor);
  if (fresh == 0) return 0;
  // Only the tail past the cursor is looked at, so each hit is copied at most once per world.
  const auto tail = hits.subspan(static_cast<std::size_t>(event_cursor));
  event_cursor = hits.size();
  std::size_t matched = 0;
  for (const ShotHit& hit : tail) matched += staging.stage(hit);
  if (matched > 0) {
    log()->debug("push_shot_hits_to_staging: {} new hits, {} matched staging targets", fresh, matched);
  }
  return fresh;
}

ShipFlags ship_flags_of(const krev_battle_world::WorldView& view) {
  ShipFlags flags;
  for (auto [entity, id, state] : view.vehicle_state_query()) flags[id.id] = state.props.alive;
  return flags;
}

namespace {
bool dead_by(const krev_battle_world::DeathRecords& death_records, float clock, EntityId entity_id) {
  const auto death = death_records.find(entity_id);
  return death != death_records.end() && std::is_gteq(std::strong_order(clock, death->second.clock));
}
}  // namespace

bool is_trail_visible(const krev_battle_world::DeathRecords& death_records, float clock, const ShipFlags& ship_flags,
                      EntityId entity_id) {
  if (dead_by(death_records, clock, entity_id)) return false;
  const auto flag = ship_flags.find(entity_id);
  return flag != ship_flags.end() && flag->second;
}

void record_trail_sample(krev_minimap_renderer::MinimapRenderer& renderer, const krev_battle_world::WorldView& view,
                         float clock) {
  if (!renderer.space_size) return;
  // One division per sample instead of four per point.
  const double scale = 760.0 / *renderer.space_size;
  const auto to_minimap = [scale](double x, double z) {
    constexpr double kStretch = 1.0105263157894737;  // 768 / 760
    return krev_minimap_renderer::Point{static_cast<float>((x * scale + 380) * kStretch),
                                        static_cast<float>((380 - z * scale) * kStretch)};
  };
  const auto& deaths = view.deaths();
  const auto& world = view.world();
  // Only afloat ships get points, so the walk goes over the ships and looks their position up: most
  // positioned entities are not ships. The test is is_trail_visible's, read from the ship's own state (a
  // sample runs once per game tick and must not build maps); a sunk ship's flag is usually down already, so
  // the death records are searched for few of them.
  for (auto [entity, id, state] : view.vehicle_state_query()) {
    if (!state.props.alive || (!deaths.empty() && dead_by(deaths, clock, id.id))) continue;
    krev_minimap_renderer::Point at;
    if (const auto* transform = world.get<krev_battle_world::Transform3d>(entity)) {
      at = to_minimap(transform->position.x, transform->position.z);
    } else if (const auto* placement = world.get<krev_battle_world::MinimapPlacement>(entity)) {
      // Known only by its minimap placement.
      at = to_minimap(krev_minimap_renderer::decode_packed(placement->x),
                      krev_minimap_renderer::decode_packed(placement->y));
    } else {
      continue;
    }
    renderer.record_trail_point(id.id, at.x, at.y, clock, state.props.speed);
  }
}

SalvoFlightTimes collect_salvo_flight_times(const krev_replays::ReplayFile& replay,
                                            const dovuzeruro::game_params::GameMetadataProvider& provider,
                                            const dovuzeruro::rpc::GameConstants& constants,
                                            const krev_core::GameVersion& version) {
  auto world = krev_battle_world::BattleWorld::create(replay.meta, provider, &constants);
  if (!world) {
    log()->warn("salvo flight times not measured: {}", world.error().to_string());
    return {};
  }
  krev_battle_world::SalvoFlightAccumulator accumulator;
  krev_replays::PacketParser parser(provider.entity_specs(), version);
  std::span<const std::uint8_t> cursor(replay.packet_data);
  while (true) {
    auto read = parser.parse_packet(cursor);
    if (!read || !*read) break;
    world->process_packet(std::move(**read));
    // Only the hits of the packet just applied are read, so each hit enters its salvo's mean once.
    krev_battle_world::accumulate_flight_times(accumulator, world->view());
  }
  return krev_battle_world::summarize_flight_times(std::move(accumulator));
}

}  // namespace quillhaven::replay::playback
