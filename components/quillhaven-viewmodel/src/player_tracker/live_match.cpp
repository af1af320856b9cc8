/*
 * Keeps the tracker's record of the match being played and words the reason when its player
 * statistics can't be shown. record_live_arena starts the record under the arena's start date,
 * which then serves as its key. accept_live_roster stores a roster result only while that key
 * still equals the date passed with it, so a late answer for an earlier match is refused.
 */
#include "quillhaven_viewmodel/player_tracker/live_match.hpp"

#include "krev_core/logging.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/player_tracker/model.hpp"

#include <spdlog/spdlog.h>

namespace quillhaven_viewmodel::player_tracker {
namespace {

std::string wait_text(std::uint64_t seconds) {
  // Rounds up to whole minutes: 61 seconds give 1 + 1 = 2 minutes, 120 give 2, and 0 gives 1
  // minute.
  const std::uint64_t minutes = std::max<std::uint64_t>(1, seconds / 60 + (seconds % 60 != 0 ? 1 : 0));
  return minutes > 1 ? std::to_string(minutes) + " minutes" : std::string("1 minute");
}

}  // namespace

// The old match's identities and status go with its key, so neither can show under the new one.
void LiveMatchRecord::begin(quillhaven_config::tracker::Instant key) {
  match = key;
  identities.clear();
  status = LiveStatsStatus{};
}

bool LiveMatchRecord::is_current(const quillhaven_config::tracker::Instant& key) const {
  return match.has_value() && match->seconds == key.seconds && match->nanos == key.nanos;
}

LiveStatsStatus::Unavailable player_stats_unavailable(const match_stats::MatchStatsError& error) {
  using E = match_stats::MatchStatsError;
  std::optional<std::uint64_t> wait;
  // At most one of the two kinds matches; both share the translated wait text, and other errors
  // show their own.
  if (const auto* limited = std::get_if<E::RateLimited>(&error.kind)) wait = limited->seconds;
  if (const auto* cooling = std::get_if<E::Cooldown>(&error.kind)) wait = cooling->seconds;
  if (!wait) return {quillhaven_i18n::Worded::outside(error.to_string())};
  return {quillhaven_i18n::Worded::of("ui.player_tracker.stats_rate_limited", {{"wait", wait_text(*wait)}})};
}

LiveStatsStatus::Unavailable roster_unreadable() {
  return {quillhaven_i18n::Worded::of("ui.player_tracker.roster_unavailable")};
}

std::string unavailable_reason(const LiveStatsStatus::Unavailable& unavailable) {
  return unavailable.reason.shown();
}

std::string player_stats_status_text(const match_stats::MatchStatsError& error) {
  return unavailable_reason(player_stats_unavailable(error));
}

void record_live_arena(PlayerTracker& tracker, const krev_replays::ReplayMeta& arena_meta) {
  auto arena = listing_row::live_arena_summary(arena_meta);
  if (!arena) {
    krev_core::logging::get("quillhaven_viewmodel::player_tracker")
        ->warn("live arena info skipped: it carries no readable date");
    return;
  }
  // Copied before the move below, after which arena's fields can't be relied on.
  const Instant date = arena->started_at;
  tracker.live_arena = std::move(*arena);
  tracker.current_match_cache.reset();
  tracker.live_match.begin(date);
}

bool PlayerTracker::accept_live_roster(Instant date, LiveIdentities result) {
  // The live match record carries the arena's date (record_live_arena begins it).
  if (!live_match.is_current(date)) return false;
  live_match.identities = std::move(result);
  current_match_cache.reset();
  return true;
}

}  // namespace quillhaven_viewmodel::player_tracker
