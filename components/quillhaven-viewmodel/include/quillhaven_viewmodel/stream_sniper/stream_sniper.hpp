#pragma once
// Whether a Twitch user seen in the monitored chat around a match start may be a player of that match.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "krev_core/instant.hpp"

namespace quillhaven_viewmodel::stream_sniper {

using krev_core::Instant;

// Twitch login -> the instants it was seen in the chat, ascending.
using TwitchObservations = std::map<std::string, std::set<Instant>, std::less<>>;

struct SniperCandidate {
  std::string twitch_name;
  std::vector<Instant> seen_at;  // inside the window, ascending, never empty
  bool operator==(const SniperCandidate&) const = default;
};

[[nodiscard]] bool twitch_name_matches(std::string_view twitch_name, std::string_view player_name);
// From two minutes before the match start to twenty minutes after it, both ends included.
[[nodiscard]] bool seen_near_match_start(Instant seen, Instant match_start);
// One candidate per matching Twitch name seen inside the window, by name in byte order.
[[nodiscard]] std::vector<SniperCandidate> stream_sniper_candidates(const TwitchObservations& observations,
                                                                    std::string_view player_name, Instant match_start);

}  // namespace quillhaven_viewmodel::stream_sniper
