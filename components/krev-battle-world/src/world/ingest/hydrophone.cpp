/*
 * Keeps HydrophoneState in step with hydrophone events: a detected flag with a history of its
 * changes, and a map of contacts keyed by target. Handlers first look at the state through res and
 * return when there is nothing to do; only then do they take res_mut, which marks the resource as
 * changed. Surface reports replace the surface contacts, while submarine reports add or refresh
 * contacts and drop lapsed ones.
 */
#include "krev_battle_world/ingest/hydrophone.hpp"

#include <compare>
#include <optional>
#include <utility>
#include <variant>

namespace krev_battle_world {

namespace {

using Contacts = decltype(HydrophoneState::contacts);

bool is_surface(const HydrophoneTarget& target) {
  return std::holds_alternative<HydrophoneTarget::Surface>(target.value);
}

// Whether any contact satisfies `pred`, so that a removal that finds nothing leaves the resource unmarked.
template <class Pred>
bool any_contact(const Contacts& contacts, Pred pred) {
  for (const auto& entry : contacts) {
    if (pred(entry)) return true;
  }
  return false;
}

}  // namespace

void ingest_hydrophone_detection(ComponentWorld& world, const events::DetectionBySurfaceHydrophone& event, float clock,
                                 const IngestContext&) {
  // A repeated report adds no history entry: starting from false, reports of true, true and false
  // at clocks 5, 6 and 9 leave entries at 5 and 9.
  if (world.res<HydrophoneState>().detected == event.detected) return;
  auto& state = world.res_mut<HydrophoneState>();
  state.detected = event.detected;
  state.detection_changes.push_back(DetectionChange{clock, event.detected});
}

// A surface report replaces the whole surface picture; submarine contacts stay.
void ingest_surface_hydrophone(ComponentWorld& world, events::SurfaceHydrophoneUpdate&& event, float clock,
                               const IngestContext&) {
  const auto surface = [](const auto& entry) { return is_surface(entry.first); };
  if (event.targets.empty() && !any_contact(world.res<HydrophoneState>().contacts, surface)) return;
  auto& contacts = world.res_mut<HydrophoneState>().contacts;
  // The old surface contacts must go before the new ones are inserted, or this erase would take
  // the new ones too.
  std::erase_if(contacts, surface);
  for (auto& target : event.targets) {
    contacts.insert_or_assign(
        HydrophoneTarget{HydrophoneTarget::Surface{target.entity_id}},
        HydrophoneContact{std::nullopt,
                          ContactDetail{ContactDetail::Surface{event.broadcast, target.zone_id, target.position}},
                          clock});
  }
}

void ingest_hydrophone_target_removed(ComponentWorld& world, const events::SurfaceHydrophoneRemoveTarget& event, float,
                                      const IngestContext&) {
  // Only the entity id is compared, not the kind of target or a submarine contact's source, so one
  // event can remove several contacts.
  const auto targets = [&](const auto& entry) { return entry.first.entity_id() == event.entity_id; };
  if (!any_contact(world.res<HydrophoneState>().contacts, targets)) return;
  std::erase_if(world.res_mut<HydrophoneState>().contacts, targets);
}

// Detection state and its history stay.
void ingest_hydrophone_cleared(ComponentWorld& world, const events::HydrophoneCleared&, float, const IngestContext&) {
  if (world.res<HydrophoneState>().contacts.empty()) return;
  world.res_mut<HydrophoneState>().contacts.clear();
}

// Lapsed contacts of either kind go only here (or by removal or clearing); until then they stay listed.
void ingest_submarine_hydrophone_targets(ComponentWorld& world, events::SubmarineHydrophoneTargets&& event, float clock,
                                         const IngestContext&) {
  std::optional<float> expires_at;
  // The lifetime becomes an absolute time on the clock: 2 s and 500000000 ns received at clock 100
  // expire at 102.5. Without a lifetime the contact has no expiry and never lapses.
  if (event.lifetime) {
    expires_at = static_cast<float>(event.lifetime->nanos) / 1e9F + static_cast<float>(event.lifetime->secs) + clock;
  }
  const auto lapsed = [&](const auto& entry) {
    const auto& at = entry.second.expires_at;
    // The expiry moment itself counts as lapsed: a contact expiring at 102.5 is dropped by a
    // report at clock 102.5.
    return at && std::strong_order(*at, clock) != std::strong_ordering::greater;
  };
  if (event.targets.empty() && !any_contact(world.res<HydrophoneState>().contacts, lapsed)) return;
  auto& contacts = world.res_mut<HydrophoneState>().contacts;
  // Erasing comes before inserting so that a new contact with a zero lifetime, already lapsed by
  // this test, stays listed until a later report.
  std::erase_if(contacts, lapsed);
  for (auto& target : event.targets) {
    contacts.insert_or_assign(HydrophoneTarget{HydrophoneTarget::Submarine{event.source_id, target.entity_id}},
                              HydrophoneContact{expires_at,
                                                ContactDetail{ContactDetail::Submarine{target.position, target.yaw,
                                                                                       target.pitch, target.params_id}},
                                                clock});
  }
}

}  // namespace krev_battle_world
