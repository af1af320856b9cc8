/*
 * Plays a replay packet by packet through a battle world and shows that world to observers before
 * and after each packet. The timeline collector compares the world with the state it remembered
 * and records an event for each notable change, along with a health history per ship; the hits
 * observer groups shell hits by victim. When the packets end, finish adds disconnects and reads
 * the battle's start and end clocks. finish_timeline must come after that, because it shifts event
 * times by the start clock.
 */
#include "krev_replay_insights/timeline/collector.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <compare>
#include <optional>
#include <span>

#include <fmt/format.h>

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_core/utf8.hpp"
#include "krev_replays/replay_file.hpp"

namespace krev_replay_insights::timeline {

namespace bw = krev_battle_world;
using krev_core::AdvantageGrade;
using krev_core::AdvantageSide;

namespace {

// Ticks this far apart in game time at least, for health losses and the advantage.
constexpr float kSampleSpacing = 3.0F;
// A fraction of maximum health lost between two samples, compared strictly: a ship with 40,000
// must lose more than 10,000.
constexpr float kHeavyLoss = 0.25F;
// In health points; a change of this size or less adds no history entry.
constexpr float kHealthHistoryStep = 0.1F;

// The three base kinds share the flag symbol. Other points are lettered by index: 0 is A, 1 is B.
std::string point_label(const bw::CapturePointData& point, std::size_t index) {
  using Kind = dovuzeruro::rpc::ControlPointTypeKind;
  if (point.control_point_type) {
    const auto kind = point.control_point_type->known();
    if (kind == Kind::Base || kind == Kind::MegaBase || kind == Kind::BaseWithPoints) return "\u2691";
  }
  std::string label;
  // A replay could name any slot; past the letters the label goes on through the code points.
  const std::size_t cp = U'A' + std::min<std::size_t>(index, 0xD7FF - U'A');
  // The cap on the index ends at 0xD7FF, just below the surrogate range, which has no valid UTF-8
  // form. It is applied before 'A' is added, so a huge index cannot wrap around.
  krev_core::append_utf8(label, static_cast<char32_t>(cp));
  return label;
}

}  // namespace

// Fails only when the world cannot be created. A stream that breaks off midway still reaches
// finish and returns success, so success does not mean the replay was complete. Observers are
// called in span order and their pointers must not be null.
std::expected<void, TimelineError> run_replay_with_observers(const krev_replays::ReplayFile& replay,
                                                             const dovuzeruro::game_params::GameMetadataProvider& provider,
                                                             const dovuzeruro::rpc::GameConstants& constants,
                                                             const krev_core::GameVersion& version,
                                                             std::span<BattleObserver* const> observers) {
  auto world = bw::BattleWorld::create(replay.meta, provider, &constants);
  if (!world) {
    return std::unexpected(TimelineError{TimelineError::Kind::InvalidClientVersion, world.error().version_text,
                                         world.error().cause});
  }
  krev_replays::PacketParser parser(provider.entity_specs(), version);
  std::span<const std::uint8_t> cursor(replay.packet_data);
  // Stays 0 until the first packet has been processed, which TimelineCollector::before_packet uses
  // to skip the tick ahead of it.
  float previous_clock = 0;
  krev_replays::Packet packet;
  // Nothing changes the world between one packet's after-call and the next packet's before-call, so the view
  // taken after a packet also serves before the next one. A view reads the world live through queries that
  // only go stale when a component type gets its first store, so a new view is taken only then: making one
  // per packet cost more than the observers' own work.
  std::optional<bw::WorldView> view = world->view();
  std::uint64_t layout = view->world().layout_version();
  while (true) {
    // A parse error is also how a cut stream ends; what was read so far stands.
    auto more = parser.parse_packet_into(cursor, packet);
    if (!more || !*more) break;
    for (BattleObserver* observer : observers) observer->before_packet(packet, previous_clock, *view);
    const float clock = packet.clock;
    // The observers after it need the packet too, so the world gets a copy.
    world->process_packet(packet);
    // This check sits between processing and the after-calls so that observers get a view matching
    // the new layout.
    if (view->world().layout_version() != layout) {
      view.reset();
      view = world->view();
      layout = view->world().layout_version();
    }
    for (BattleObserver* observer : observers) observer->after_packet(packet, previous_clock, *view);
    previous_clock = clock;
  }
  for (BattleObserver* observer : observers) observer->finish(*view);
  return {};
}

// Gives null for ids without names, which includes every id until init_names has run; callers then
// skip the event or leave the name empty.
const TimelineCollector::Names* TimelineCollector::names_of(EntityId id) const {
  auto it = names_.find(id);
  return it == names_.end() ? nullptr : &it->second;
}

void TimelineCollector::before_packet(const krev_replays::Packet& packet, float previous_clock,
                                      const bw::WorldView& view) {
  if (!(previous_clock > 0) || previous_clock == packet.clock) return;
  tick(previous_clock, view);
}

// Names come first because the later steps look them up. The order also decides how events with
// equal times appear, since the final sort is stable.
void TimelineCollector::tick(float c, const bw::WorldView& view) {
  init_names(view);
  health_losses(c, view);
  deaths(view);
  capture_points(c, view);
  radar(c, view);
  advantage(c, view);
}

// Runs to the end once, at the first tick at which the view has players; until then it returns
// early and is tried again.
void TimelineCollector::init_names(const bw::WorldView& view) {
  if (names_initialised_ || view.players().empty()) return;
  for (const auto& [id, player] : view.players()) {
    if (!player) continue;
    Names names;
    if (const auto& ship = player->vehicle()) {
      // When the ship's param or its localized name is not found, the ship name stays empty and
      // the player is still registered.
      if (auto param = provider_->game_param_by_id(dovuzeruro::game_params::GameParamId{ship->id().value()})) {
        names.ship = provider_->localized_param_name(**param).value_or(std::string());
      }
    }
    names.player = player->initial_state().username;
    names.team = static_cast<std::uint64_t>(player->initial_state().team_id);
    // The player with relation 0 sets the recording side; without one, advantage() produces no
    // events.
    if (player->relation() == 0) self_team_ = names.team;
    names_.insert_or_assign(id, std::move(names));
  }
  names_initialised_ = true;
}

// Compares each ship with a sample at least kSampleSpacing old. With a maximum of 50,000, a fall
// from 40,000 to 25,000 is a loss of 0.3 and gives an event.
void TimelineCollector::health_losses(float c, const bw::WorldView& view) {
  for (auto [entity, id, state] : view.vehicle_state_query()) {
    const auto& props = state.props;
    if (!(props.max_health > 0)) continue;
    auto sample = samples_.find(id.id);
    if (sample == samples_.end()) {
      // The first sample is taken only from a living ship and serves purely as the baseline for
      // later ones.
      if (props.alive) samples_.insert_or_assign(id.id, HealthSample{c, props.health});
      continue;
    }
    if (!(c - sample->second.clock >= kSampleSpacing)) continue;
    const float previous = sample->second.health;
    const float loss = (previous - props.health) / props.max_health;
    if (loss > kHeavyLoss) {
      if (const Names* names = names_of(id.id)) {
        events_.push_back({c, events::HealthLost{names->ship, names->player, names->team, loss, previous, props.health,
                                                 props.max_health}});
      }
    }
    // The baseline moves on whether or not an event was recorded, so a slow loss spread over
    // several samples does not add up to a heavy one. A healed ship gives a negative loss and also
    // just moves the baseline.
    sample->second = HealthSample{c, props.health};
  }
}

// deaths_processed_ is an index into the kill log, so each record is looked at once; this relies
// on the log only growing. Records with an unnamed victim are passed over for good, while an
// unnamed killer gives empty strings. The event takes the kill's own clock, not the tick's.
void TimelineCollector::deaths(const bw::WorldView& view) {
  const bw::KillLog& kills = view.kills();
  for (std::size_t i = deaths_processed_; i < kills.size(); ++i) {
    const bw::KillRecord& kill = kills[i];
    const Names* victim = names_of(kill.victim);
    if (victim == nullptr) continue;
    const Names* killer = names_of(kill.killer);
    events_.push_back({kill.clock, events::Death{victim->ship, victim->player, killer ? killer->ship : std::string(),
                                                 killer ? killer->player : std::string(), victim->team}});
  }
  deaths_processed_ = kills.size();
}

void TimelineCollector::capture_points(float c, const bw::WorldView& view) {
  const std::vector<bw::CapturePointData> points = view.capture_points();
  for (std::size_t index = 0; index < points.size(); ++index) {
    const bw::CapturePointData& point = points[index];
    // Only an event needs the label.
    const auto label = [&] { return point_label(point, index); };
    // The lookup must come before points_[index], which creates the entry and would make each
    // point look already seen.
    const auto seen = points_.find(index);
    const bool first_sighting = seen == points_.end();
    PointState& state = points_[index];

    const bool owner_present = point.team_id >= 0;
    if (point.both_inside && (first_sighting || !state.contested)) {
      // A negative team_id turns into a huge unsigned number here, so the team means something
      // only when owner_present is true.
      events_.push_back({c, events::CapContested{owner_present, static_cast<std::uint64_t>(point.team_id), label(),
                                                 static_cast<std::uint64_t>(index)}});
    }
    state.contested = point.both_inside;

    const bool invader_present = point.invader_team >= 0;
    // Reports the arrival of an invader; while that invader stays, later ticks stay silent because
    // invader_present is already set.
    if (invader_present && !point.both_inside && !state.invader_present) {
      events_.push_back({c, events::CapBeingCaptured{label(), static_cast<std::uint64_t>(index),
                                                     static_cast<std::uint64_t>(point.invader_team)}});
    }
    state.invader_present = invader_present;
    state.invader = point.invader_team;

    // On first sighting the owner is only stored, as there is nothing it could have flipped from.
    // After that, going from no owner to team 0 or from team 0 to team 1 is a flip, while losing
    // the owner is not.
    if (!first_sighting && owner_present && (!state.owner_present || state.owner != point.team_id)) {
      events_.push_back(
          {c, events::CapFlipped{label(), static_cast<std::uint64_t>(index), static_cast<std::uint64_t>(point.team_id)}});
    }
    state.owner_present = owner_present;
    state.owner = point.team_id;
  }
}

void TimelineCollector::radar(float c, const bw::WorldView& view) {
  for (auto [entity, id, consumables] : view.consumables_query()) {
    const auto count = static_cast<std::size_t>(std::ranges::count_if(consumables.uses, [](const bw::ConsumableUse& use) {
      return use.kind == dovuzeruro::rpc::ConsumableTypeKind::rls;
    }));
    std::size_t& recorded = radar_counts_[id.id];
    // `recorded` starts at 0 for a new ship, so its first radar use counts as growth. Several uses
    // between two ticks give a single event.
    if (count > recorded) {
      if (const Names* names = names_of(id.id)) {
        events_.push_back({c, events::Radar{names->ship, names->player, names->team}});
      }
    }
    recorded = count;
  }
}

// Works out which team leads and records an event only when the side or the grade differs from the
// last one reported. The estimate is made at most once per kSampleSpacing.
void TimelineCollector::advantage(float c, const bw::WorldView& view) {
  if (!(c - last_advantage_check_ >= kSampleSpacing) || !names_initialised_) return;
  last_advantage_check_ = c;
  if (!self_team_) return;

  std::array<krev_core::TeamStats, 2> teams{};
  const bw::TeamScores& scores = view.team_scores();
  if (scores.size() >= 2) {
    teams[0].score = scores[0].score;
    teams[1].score = scores[1].score;
  }
  for (const bw::CapturePointData& point : view.capture_points()) {
    // A point counts as held only when it is enabled, belongs to team 0 or 1 and has no invaders.
    if (point.team_id < 0 || point.team_id > 1 || !point.is_enabled || point.has_invaders) continue;
    ++teams[static_cast<std::size_t>(point.team_id)].capture_points_held;
  }
  for (const auto& [id, player] : view.players()) {
    if (!player) continue;
    const std::int64_t team = player->initial_state().team_id;
    if (team != 0 && team != 1) continue;
    krev_core::TeamStats& stats = teams[static_cast<std::size_t>(team)];
    ++stats.players;
    // `players` counts the whole team, `players_known` only those whose ship state is available.
    // Sunk ships still add to max_health but not to health, so the ratio of the two falls as ships
    // are lost.
    const bw::VehicleState* state = view.vehicle_state(id);
    if (state == nullptr) continue;
    ++stats.players_known;
    stats.max_health += state->props.max_health;
    if (state->props.alive) {
      ++stats.alive_ships;
      stats.health += state->props.health;
    }
  }
  krev_core::ScoringRules rules;
  if (const bw::MissionSettings* settings = view.scoring()) {
    rules = {settings->team_win_score, settings->hold_reward, settings->hold_period};
  }
  const krev_core::TeamAdvantage estimate = krev_core::estimate_team_advantage(teams[0], teams[1], rules, view.time_left());

  // From here on First is the recording player's team.
  AdvantageSide side = estimate.side;
  // The estimate was made with team 0 as First, so the sides are swapped when the recording player
  // is on team 1. Even has no side to swap.
  if (*self_team_ == 1 && side != AdvantageSide::Even) {
    side = side == AdvantageSide::First ? AdvantageSide::Second : AdvantageSide::First;
  }
  const AdvantageGrade grade = estimate.grade;
  const AdvantageSide previous_side = last_side_;
  const AdvantageGrade previous_grade = last_grade_;
  // Two Even results in a row count as no change whatever their grades are.
  if (side == previous_side && (side == AdvantageSide::Even || grade == previous_grade)) return;

  std::string text;
  if (side == AdvantageSide::Even) {
    text = fmt::format("{} advantage lost", krev_core::to_string(previous_grade));
  } else if (previous_side != side) {
    // A lead passing straight from one team to the other is reported as one gain with the new
    // grade, without a separate loss.
    text = fmt::format("{} advantage gained", krev_core::to_string(grade));
  } else if (grade < previous_grade) {  // earlier in the order is stronger
    text = fmt::format("{} advantage gained", krev_core::to_string(grade));
  } else {
    text = fmt::format("Dropped to {} advantage", krev_core::to_string(grade));
  }
  // A stronger enemy lead and a lost lead of one's own are unfavourable; an enemy lead falling
  // back to Even is favourable. A drop to a weaker grade still counts as favourable while the
  // recording team leads.
  const bool favourable =
      side == AdvantageSide::First || (side == AdvantageSide::Even && previous_side == AdvantageSide::Second);
  events_.push_back({c, events::Advantage{std::move(text), favourable}});
  last_side_ = side;
  last_grade_ = grade;
}

void TimelineCollector::after_packet(const krev_replays::Packet& packet, float /*previous_clock*/,
                                     const bw::WorldView& view) {
  // Every ship is checked after every packet, so the ship states are walked in their store and a ship's id is
  // looked up only when its health moved or its slot holds another entity.
  const auto* store = view.world().store<bw::VehicleState>();
  if (store == nullptr) return;
  const auto entities = store->entities();
  const auto states = store->values();
  for (std::size_t i = 0; i < entities.size(); ++i) {
    const auto& props = states[i].props;
    if (!(props.max_health > 0)) continue;
    const bw::Entity entity = entities[i];
    if (entity.index >= last_health_by_slot_.size()) last_health_by_slot_.resize(std::size_t{entity.index} + 1);
    SlotHealth& slot = last_health_by_slot_[entity.index];
    const float health = props.health;
    // The comparison is with the last recorded health, not the last seen, so slow drift still gets
    // through: from 100.00, a value of 100.06 is skipped and 100.12 is recorded.
    if (slot.known && slot.entity == entity && !(std::fabs(health - slot.health) > kHealthHistoryStep)) continue;
    const bw::GameId* id = view.world().get<bw::GameId>(entity);
    // The slot is left untouched, so an entity without a game id is tried again after the next
    // packet.
    if (id == nullptr) continue;
    if (slot.entity != entity || !slot.known) {
      // When a ship's id turns up under another entity, its last recorded health is carried into
      // the slot. Without this, unchanged health would be added to the history again. An id with
      // no earlier value falls through and gets its first entry.
      const auto last = last_health_.find(id->id);
      slot = last == last_health_.end() ? SlotHealth{entity, 0, false} : SlotHealth{entity, last->second, true};
      if (slot.known && !(std::fabs(health - slot.health) > kHealthHistoryStep)) continue;
    }
    slot = SlotHealth{entity, health, true};
    last_health_.insert_or_assign(id->id, health);
    health_histories_[id->id].emplace_back(packet.clock, health);
  }
}

// Adds an event for each disconnect that has no death event attached, for named players only.
// Times are built from seconds and nanoseconds, so 12 s and 500,000,000 ns give 12.5. Without a
// known battle start the clock is 0 and event times are not shifted.
void TimelineCollector::finish(const bw::WorldView& view) {
  for (const auto& [id, player] : view.players()) {
    if (!player) continue;
    const Names* names = names_of(id);
    for (const auto& change : player->connection_change_info()) {
      if (change.event_kind != krev_replays::analyzer::ConnectionChangeKind::Disconnected || change.had_death_event)
        continue;
      if (names == nullptr) continue;
      const float time = static_cast<float>(static_cast<double>(change.at_game_duration.secs) +
                                            static_cast<double>(change.at_game_duration.nanos) / 1e9);
      events_.push_back({time, events::PlayerDisconnected{names->ship, names->player, names->team}});
    }
  }
  battle_start_clock_ = view.battle_start_clock().value_or(0.0F);
  battle_end_clock_ = view.battle_end_clock();
}

// Leaves an empty map behind, so a second call returns nothing unless more packets were observed.
// The times are raw packet clocks, not shifted to the battle start.
std::unordered_map<EntityId, std::vector<std::pair<float, float>>> TimelineCollector::take_health_histories() {
  return std::exchange(health_histories_, {});
}

// Consumes the collector by moving its events out. With a battle start at 30, an event at 95 moves
// to 65 and one at 12 is held at 0. The end clock is returned unshifted, next to the start clock.
Timeline TimelineCollector::finish_timeline() && {
  for (TimelineEvent& event : events_) {
    event.time -= battle_start_clock_;
    if (event.time < 0) event.time = 0;
  }
  // Sorting is needed because kills carry their own clocks and disconnects are added last.
  // strong_order also ranks NaN, which plain < would not, and the sort requires a consistent
  // order.
  std::ranges::stable_sort(events_, [](const TimelineEvent& a, const TimelineEvent& b) {
    return std::strong_order(a.time, b.time) < 0;
  });
  return Timeline{self_team_, std::move(events_), battle_end_clock_, battle_start_clock_};
}

void HitsObserver::after_packet(const krev_replays::Packet& /*packet*/, float /*previous_clock*/,
                                const bw::WorldView& view) {
  for (const bw::ShellHit& hit : view.packet_events()) {
    // The entry is created on a victim's first hit, and only then is space reserved; later hits
    // are appended in the order they were seen.
    auto [entry, added] = shots_.try_emplace(hit.victim_id);
    if (added) entry->second.hits.reserve(100);
    entry->second.hits.emplace_back(hit, hit.clock);
  }
}

}  // namespace krev_replay_insights::timeline
