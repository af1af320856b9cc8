/*
 * Prepares the stats lookup for a live match and keeps the data around it: realm names are parsed,
 * roster entries are turned into a request or a reason for not sending one, and failures are put
 * into words. A request window remembers when requests were sent and tells how long to wait once
 * its limit is reached. The roster also feeds a map of identities keyed by lower-case player name.
 */
#include "quillhaven_viewmodel/match_stats/match_stats.hpp"

#include <algorithm>

namespace quillhaven_viewmodel::match_stats {
namespace {

// Changes A to Z and nothing else. Bytes of multi-byte UTF-8 characters are left alone, so letters
// outside ASCII keep their case.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Merges the lambdas into one visitor. An error kind without a matching lambda then fails to
// compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

std::optional<Realm> parse_realm(std::string_view text) {
  const auto lower = ascii_lower(text);
  if (lower == "eu") return Realm::Eu;
  if (lower == "na") return Realm::Na;
  if (lower == "asia") return Realm::Asia;
  return std::nullopt;
}

std::string MatchStatsError::to_string() const {
  return std::visit(
      Overloaded{
          [](const NoDataForRealm& e) { return "the stats service has no data for realm " + e.realm; },
          [](const NoPlayers&) { return std::string("no players in this match can be looked up"); },
          [](const TooManyPlayers& e) {
            return std::to_string(e.count) + " players is over the " + std::to_string(kMaxLookupPlayers) +
                   " the service accepts";
          },
          [](const RateLimited& e) { return "rate limited, retry in " + std::to_string(e.seconds) + "s"; },
          [](const Cooldown& e) {
            return "this match was already tried and the service failed; retry in " + std::to_string(e.seconds) + "s";
          },
          [](const HttpStatus& e) { return "the stats service answered " + std::to_string(e.code); },
          [](const Unreachable& e) { return "could not reach the stats service: " + e.error; },
          [](const Encode& e) { return "could not encode the request: " + e.error; },
          [](const Decode& e) { return "could not decode the response: " + e.error; },
      },
      kind);
}

std::variant<MatchStatsRequest, MatchStatsError> build_match_stats_request(std::uint64_t arena_id,
                                                                           const std::vector<LiveRosterEntry>& roster) {
  MatchStatsRequest request{{}, arena_id};
  for (const auto& entry : roster) {
    if (entry.excluded || !entry.realm) continue;
    const auto realm = parse_realm(*entry.realm);
    // One unknown realm refuses the whole request, even if that entry has no account id. Entries
    // that are excluded or have no realm were passed over before this.
    if (!realm) return MatchStatsError{MatchStatsError::NoDataForRealm{*entry.realm}};
    if (entry.account_id) request.players.push_back({entry.ship_id, *entry.account_id, *realm});
  }
  if (request.players.empty()) return MatchStatsError{MatchStatsError::NoPlayers{}};
  // Counts the players to be looked up, not the roster, so skipped entries do not use up the
  // limit.
  if (request.players.size() > kMaxLookupPlayers) {
    return MatchStatsError{MatchStatsError::TooManyPlayers{request.players.size()}};
  }
  return request;
}

void RequestWindow::record_in_window(Clock::time_point now) {
  // Added before the loop below drops the sends that have aged out from the front. That loop stops
  // at the first entry still inside the window or later than `now`.
  sent_.push_back(now);
  while (!sent_.empty() && sent_.front() <= now && now - sent_.front() >= kWindow) sent_.pop_front();
}

std::optional<RequestWindow::Clock::duration> RequestWindow::count_in_window(Clock::time_point now) const {
  std::size_t inside = 0;
  std::optional<Clock::time_point> oldest;
  for (const auto& at : sent_) {
    // An entry after `now` has no measurable age and counts as inside.
    if (at > now || now - at < kWindow) {
      ++inside;
      if (!oldest || at < *oldest) oldest = at;
    }
  }
  // An empty result means that another request may go out now.
  if (inside < kLimit) return std::nullopt;
  // The wait lasts until the oldest counted send leaves the window: if it is 10 s old, that is
  // kWindow less 10 s. A send later than `now` has age zero and gives the full window.
  const auto age = *oldest > now ? Clock::duration::zero() : now - *oldest;
  return std::max(Clock::duration::zero(), std::chrono::duration_cast<Clock::duration>(kWindow) - age);
}

void collect_live_identities(const std::vector<LiveRosterEntry>& roster,
                             std::map<std::string, LiveIdentity, std::less<>>& identities) {
  for (const auto& entry : roster) {
    if (entry.excluded) continue;
    LiveIdentity identity;
    if (!entry.clan_tag.empty()) identity.clan = entry.clan_tag;
    // Zero stands for no colour. The mask drops the top byte, so 0xFF3366CC is kept as 0x3366CC.
    if (entry.clan_color != 0) identity.clan_colour = entry.clan_color & 0xFFFFFFu;
    identity.ship_id = entry.ship_id;
    identity.account_id = entry.account_id;
    // An unknown realm leaves the identity without one here, where the request builder would fail.
    if (entry.realm) identity.realm = parse_realm(*entry.realm);
    // A later entry with the same lower-case name replaces the earlier one. Names already in the
    // map but not in this roster stay.
    identities.insert_or_assign(ascii_lower(entry.name), std::move(identity));
  }
}

}  // namespace quillhaven_viewmodel::match_stats
