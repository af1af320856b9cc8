#include <algorithm>
#include <compare>

#include "krev_replay_insights/fire_chance/analysis.hpp"

namespace krev_replay_insights::fire_chance {
namespace {

// Clocks compare in the total order of floats, so a NaN clock has a fixed place instead of breaking sorts.
bool before(float a, float b) { return std::strong_order(a, b) < 0; }

}  // namespace

DamageControlModel DamageControlModel::build(EntityId entity, std::span<const BurnChange> burn_changes,
                                             std::span<const ConsumableActivation> activations,
                                             std::span<const ConsumableEntry> consumables, TargetFate fate,
                                             float death_time) {
  DamageControlModel model;
  model.entity = entity;
  for (const BurnChange& change : burn_changes) {
    if (change.entity_id != entity) continue;
    if (fate == TargetFate::Died && !before(change.clock, death_time)) continue;
    model.burn_timeline.push_back(change);
  }
  std::ranges::stable_sort(model.burn_timeline, before, &BurnChange::clock);

  model.incomplete = std::ranges::any_of(activations, [](const ConsumableActivation& a) { return a.kind.is_other(); });
  for (const ConsumableActivation& activation : activations) {
    if (activation.kind == dovuzeruro::rpc::ConsumableType::crashCrew) model.activations.push_back(activation);
  }
  std::ranges::stable_sort(model.activations, before, &ConsumableActivation::clock);

  const auto description = std::ranges::find_if(
      consumables, [](const ConsumableEntry& e) { return e.kind == dovuzeruro::rpc::ConsumableType::crashCrew; });
  if (description != consumables.end()) {
    model.reload = description->reload_time;
    model.work_time = description->work_time;
    for (std::size_t i = 1; i < model.activations.size(); ++i) {
      const float gap = model.activations[i].clock - model.activations[i - 1].clock;
      if (before(gap, *model.reload - 1.0F)) model.unreliable = true;
    }
  }
  return model;
}

std::uint16_t DamageControlModel::burn_flags_at(float time) const {
  const auto end = std::ranges::lower_bound(burn_timeline, time, before, &BurnChange::clock);
  if (end == burn_timeline.begin()) return 0;
  return std::prev(end)->new_flags;
}

DamageControlState DamageControlModel::state_at(const EntityPresence& presence, float time) const {
  for (const ConsumableActivation& activation : activations) {
    if (!before(time, activation.clock) && !before(activation.clock + activation.duration, time))
      return DamageControlState::Active;
  }
  if (unreliable || incomplete) return DamageControlState::Unknown;
  if (reload) {
    // The last activation that started at or before `time`.
    const auto after = std::ranges::upper_bound(activations, time, before, &ConsumableActivation::clock);
    if (after != activations.begin() && before(time, std::prev(after)->clock + *reload))
      return DamageControlState::Inactive;
  }
  if (work_time) {
    // Had the party been used within its working time, that activation would have been seen.
    return presence.present_throughout(entity, time - *work_time, time) ? DamageControlState::Inactive
                                                                        : DamageControlState::Unknown;
  }
  return DamageControlState::Unknown;
}

}  // namespace krev_replay_insights::fire_chance
