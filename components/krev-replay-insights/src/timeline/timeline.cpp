/*
 * Runs a recorded battle through observers and turns what they gather into a list of events, which
 * can then be described, filtered and merged with other lists. Both entry points parse the client
 * version first, run the replay once, and consume their observers only after the run succeeds, so
 * an error at either step is returned before any result is taken. The per-event functions pick
 * their wording or fields by visiting the event's detail variant. Merging relies on the event key
 * to recognise one happening that appears in two timelines.
 */
#include "krev_replay_insights/timeline/timeline.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <functional>
#include <unordered_set>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/saturating_cast.hpp"
#include "krev_core/unicode.hpp"
#include "krev_replay_insights/timeline/collector.hpp"
#include "krev_replays/replay_file.hpp"

namespace krev_replay_insights::timeline {

namespace {

constexpr std::string_view kLogTarget = "krev_replay_insights::timeline";

std::shared_ptr<spdlog::logger> logger() { return krev_core::logging::get(kLogTarget); }

// Inherits from a set of lambdas and exposes their call operators as one overload set, so
// std::visit picks the lambda by the type held in the variant. A new event type that no lambda
// accepts stops the visits below from compiling, which points to the places that need a case.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Takes a loss given as a fraction of one, so 0.25 becomes 25.
std::int64_t whole_percent(float loss) { return krev_core::saturating_cast<std::int64_t>(loss * 100.0F); }

// The sort is stable, so events with the same time keep the order in which they were added.
// std::strong_order gives floating-point values a total order that includes NaN; a plain < would
// break the ordering rule the sort depends on if a NaN time turned up.
void sort_by_time(std::vector<TimelineEvent>& events) {
  std::ranges::stable_sort(events, [](const TimelineEvent& a, const TimelineEvent& b) {
    return std::strong_order(a.time, b.time) < 0;
  });
}

// On failure the error keeps the raw text next to the parser's cause, because to_string() prints
// both.
std::expected<krev_core::GameVersion, TimelineError> replay_version(const krev_replays::ReplayFile& replay) {
  const std::string& text = replay.meta.clientVersionFromExe;
  auto version = krev_core::GameVersion::from_client_exe(text);
  if (!version) return std::unexpected(TimelineError{TimelineError::Kind::InvalidClientVersion, text, version.error()});
  return *version;
}

// Null selects the builtin constants, which lets both entry points accept an optional pointer and
// still hand the runner a reference.
const dovuzeruro::rpc::GameConstants& constants_or_builtin(const dovuzeruro::rpc::GameConstants* constants) {
  return constants != nullptr ? *constants : dovuzeruro::rpc::GameConstants::builtin();
}

}  // namespace

std::string_view label_key(TimelineEventKind kind) {
  // The kind is cast straight to an index, so these strings must stand in the order of the
  // enumerators' values. A surplus string fails to compile, but a missing one leaves an empty key
  // at the end, and two swapped strings go unnoticed.
  static constexpr std::array<std::string_view, kTimelineEventKindCount> keys{
      "ui.replay.timeline_kind_health_lost",     "ui.replay.timeline_kind_death",
      "ui.replay.timeline_kind_cap_contested",   "ui.replay.timeline_kind_cap_flipped",
      "ui.replay.timeline_kind_cap_being_captured", "ui.replay.timeline_kind_radar",
      "ui.replay.timeline_kind_advantage",       "ui.replay.timeline_kind_disconnected"};
  return keys[static_cast<std::size_t>(kind)];
}

std::string TimelineError::to_string() const {
  return fmt::format("the replay's client version \"{}\" is not four comma-separated numbers ({})", version_text,
                     krev_core::to_string(cause));
}

std::string TimelineEvent::describe(const TimelineEvent& event) {
  // Times below zero are clamped to 0, since a negative value would put minus signs into the
  // minutes and seconds.
  const auto seconds = std::max<std::int64_t>(0, krev_core::saturating_cast<std::int64_t>(event.time));
  const std::string line = std::visit(
      Overloaded{
          [](const events::HealthLost& e) {
            return fmt::format("{} ({}) -{}% HP ({:.0f}/{:.0f} -> {:.0f}/{:.0f})", e.ship_name, e.player_name,
                               whole_percent(e.loss), e.previous_health, e.max_health, e.health, e.max_health);
          },
          [](const events::Death& e) {
            // An empty killer ship means that no killer is named, so the line stops after the
            // victim.
            if (e.killer_ship.empty()) return fmt::format("{} ({}) destroyed", e.victim_ship, e.victim_player);
            return fmt::format("{} ({}) destroyed by {} ({})", e.victim_ship, e.victim_player, e.killer_ship,
                               e.killer_player);
          },
          [](const events::CapContested& e) { return fmt::format("{} contested", e.label); },
          [](const events::CapFlipped& e) { return fmt::format("{} captured", e.label); },
          [](const events::CapBeingCaptured& e) { return fmt::format("{} being captured", e.label); },
          [](const events::Radar& e) { return fmt::format("{} ({}) used radar", e.ship_name, e.player_name); },
          [](const events::Advantage& e) { return e.text; },
          [](const events::PlayerDisconnected& e) {
            return fmt::format("{} ({}) disconnected", e.ship_name, e.player_name);
          },
      },
      event.detail);
  // Minutes are not split into hours: 125 seconds print as [02:05] and 3725 seconds as [62:05].
  return fmt::format("[{:02}:{:02}] {}", seconds / 60, seconds % 60, line);
}

// Returns a short title and a longer detail. The detail stays empty for capture point and
// advantage events, whose title already holds all the text they carry, so callers must cope with
// an empty second string.
std::pair<std::string, std::string> TimelineEvent::text(const TimelineEvent& event) {
  using Texts = std::pair<std::string, std::string>;
  return std::visit(
      Overloaded{
          [](const events::HealthLost& e) -> Texts {
            return {fmt::format("{} -{}% HP", e.ship_name, whole_percent(e.loss)),
                    fmt::format("{} ({})\n{:.0f}/{:.0f} -> {:.0f}/{:.0f} HP", e.ship_name, e.player_name,
                                e.previous_health, e.max_health, e.health, e.max_health)};
          },
          [](const events::Death& e) -> Texts {
            std::string detail = e.killer_ship.empty()
                                     ? fmt::format("{} ({})", e.victim_ship, e.victim_player)
                                     : fmt::format("{} ({})\nKilled by {} ({})", e.victim_ship, e.victim_player,
                                                   e.killer_ship, e.killer_player);
            return {fmt::format("{} destroyed", e.victim_ship), std::move(detail)};
          },
          [](const events::CapContested& e) -> Texts { return {fmt::format("{} contested", e.label), {}}; },
          [](const events::CapFlipped& e) -> Texts { return {fmt::format("{} captured", e.label), {}}; },
          [](const events::CapBeingCaptured& e) -> Texts { return {fmt::format("{} being captured", e.label), {}}; },
          [](const events::Radar& e) -> Texts {
            return {fmt::format("{} used radar", e.ship_name), fmt::format("{} ({})", e.ship_name, e.player_name)};
          },
          [](const events::Advantage& e) -> Texts { return {e.text, {}}; },
          [](const events::PlayerDisconnected& e) -> Texts {
            return {fmt::format("{} disconnected", e.ship_name), fmt::format("{} ({})", e.ship_name, e.player_name)};
          },
      },
      event.detail);
}

// The cheap kind check comes first, and an empty search accepts each event of an enabled kind.
// Otherwise the search must occur in one of the event's names, label or text; a death is found by
// its victim, not by its killer.
bool TimelineFilter::matches(const TimelineFilter& filter, const TimelineEvent& event) {
  if (!filter.enabled[static_cast<std::size_t>(event.kind())]) return false;
  if (filter.search.empty()) return true;
  // Needle and haystack are both lowercased with the same Unicode function, which makes the
  // substring search ignore case.
  const std::string needle = krev_core::to_lower_unicode(filter.search);
  const auto has = [&](std::string_view haystack) {
    return krev_core::to_lower_unicode(haystack).find(needle) != std::string::npos;
  };
  return std::visit(Overloaded{
                        [&](const events::HealthLost& e) { return has(e.ship_name) || has(e.player_name); },
                        [&](const events::Death& e) { return has(e.victim_ship) || has(e.victim_player); },
                        [&](const events::CapContested& e) { return has(e.label); },
                        [&](const events::CapFlipped& e) { return has(e.label); },
                        [&](const events::CapBeingCaptured& e) { return has(e.label); },
                        [&](const events::Radar& e) { return has(e.ship_name) || has(e.player_name); },
                        [&](const events::Advantage& e) { return has(e.text); },
                        [&](const events::PlayerDisconnected& e) { return has(e.ship_name) || has(e.player_name); },
                    },
                    event.detail);
}

// Builds the identity used to spot duplicates: the kind, who or what it concerns, and the nearest
// second. Amounts are left out, so two health losses of one ship and player within the same
// rounded second share a key.
TimelineEventKey timeline_event_key(const TimelineEvent& event) {
  std::string text = std::visit(
      Overloaded{
          [](const events::HealthLost& e) { return fmt::format("{}/{}", e.ship_name, e.player_name); },
          [](const events::Death& e) { return fmt::format("{}/{}", e.victim_ship, e.victim_player); },
          [](const events::CapContested& e) { return std::to_string(e.index); },
          [](const events::CapFlipped& e) { return std::to_string(e.index); },
          [](const events::CapBeingCaptured& e) { return std::to_string(e.index); },
          [](const events::Radar& e) { return fmt::format("{}/{}", e.ship_name, e.player_name); },
          [](const events::Advantage& e) { return e.text; },
          [](const events::PlayerDisconnected& e) { return fmt::format("{}/{}", e.ship_name, e.player_name); },
      },
      event.detail);
  // Rounding lets small clock differences between recordings fall together: 59.6 and 60.4 both
  // give 60, while 60.5 gives 61.
  return {event.kind(), std::move(text), krev_core::saturating_cast<std::int64_t>(std::round(event.time))};
}

namespace {
// Mixes the key's three fields into one value. A field that takes part in key equality may be left
// out here at the cost of collisions, but hashing something that equality ignores would let
// duplicates through.
struct KeyHash {
  std::size_t operator()(const TimelineEventKey& key) const noexcept {
    std::size_t h = std::hash<std::string>{}(key.text);
    h ^= std::hash<std::int64_t>{}(key.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h ^ static_cast<std::size_t>(key.kind);
  }
};
}  // namespace

Timeline merge_alternate_timelines(Timeline timeline, std::vector<Timeline> others) {
  std::unordered_set<TimelineEventKey, KeyHash> seen;
  // The main timeline's keys are recorded without dropping anything, so events of its own that
  // share a key all stay.
  for (const TimelineEvent& event : timeline.events) seen.insert(timeline_event_key(event));
  for (Timeline& other : others) {
    for (TimelineEvent& event : other.events) {
      // Advantage events are taken from the main timeline alone; those of the other timelines are
      // skipped before their keys are even recorded.
      if (event.kind() == TimelineEventKind::Advantage) continue;
      // The insert both tests and records the key, so a later timeline is also checked against the
      // earlier ones and the first copy wins. The key must be built before the event is moved from
      // on the next line.
      if (!seen.insert(timeline_event_key(event)).second) continue;
      timeline.events.push_back(std::move(event));
    }
  }
  // New events were appended at the end, so the list has to be sorted again. At equal times the
  // main timeline's events stay ahead of the merged ones.
  sort_by_time(timeline.events);
  return timeline;
}

std::expected<Timeline, TimelineError> build_timeline(const krev_replays::ReplayFile& replay,
                                                      const dovuzeruro::game_params::GameMetadataProvider& provider,
                                                      const dovuzeruro::rpc::GameConstants* constants) {
  auto version = replay_version(replay);
  if (!version) return std::unexpected(std::move(version.error()));
  TimelineCollector collector(provider);
  // The array holds plain pointers to locals, so the collector has to stay alive until the run
  // returns.
  BattleObserver* observers[] = {&collector};
  if (auto run = run_replay_with_observers(replay, provider, constants_or_builtin(constants), *version, observers);
      !run) {
    return std::unexpected(std::move(run.error()));
  }
  return std::move(collector).finish_timeline();
}

std::expected<TimelineAndShots, TimelineError> extract_timeline_and_shots(
    const krev_replays::ReplayFile& replay, const dovuzeruro::game_params::GameMetadataProvider& provider,
    const dovuzeruro::rpc::GameConstants* constants) {
  auto version = replay_version(replay);
  if (!version) return std::unexpected(std::move(version.error()));
  TimelineCollector collector(provider);
  HitsObserver hits;
  // Both observers watch the same run, which spares a second pass over the replay.
  BattleObserver* observers[] = {&collector, &hits};
  if (auto run = run_replay_with_observers(replay, provider, constants_or_builtin(constants), *version, observers);
      !run) {
    return std::unexpected(std::move(run.error()));
  }
  // The histories must be taken before finish_timeline(), which is called on the collector as an
  // rvalue and uses it up.
  auto histories = collector.take_health_histories();
  TimelineAndShots out{std::move(collector).finish_timeline(), std::move(hits).take()};
  for (auto& [id, history] : histories) {
    // Indexing creates an entry for a ship that has a health history but no hits, so such ships
    // appear in the result too. A history already present from the hits observer is kept, and the
    // collector's fills in only when that one is empty.
    ShipShots& entry = out.shots[id];
    if (entry.health_history.empty()) entry.health_history = std::move(history);
  }
  std::size_t total_hits = 0;
  for (const auto& [id, entry] : out.shots) total_hits += entry.hits.size();
  logger()->info("extract_timeline_and_shots: {} ships, {} total hits", out.shots.size(), total_hits);
  return out;
}

}  // namespace krev_replay_insights::timeline
