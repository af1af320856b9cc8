#pragma once
// Whether a Twitch user seen in the monitored chat around a match start may be a player of that match.

#include <cstddef>
#include <map>
#include <optional>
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
// The stream-name lookup's name for the same rule.
[[nodiscard]] inline bool login_matches_player_name(std::string_view login, std::string_view player_name) {
  return twitch_name_matches(login, player_name);
}
// The position of the first of `twitch_names` that matches the player's name, with the player's side of the
// rule worked out once; none when none matches. `name_of` gives the Twitch name of an element.
template <class Range, class NameOf>
[[nodiscard]] std::optional<std::size_t> first_matching_twitch_name(const Range& twitch_names,
                                                                    std::string_view player_name, NameOf name_of);
// From two minutes before the match start to twenty minutes after it, both ends included.
[[nodiscard]] bool seen_near_match_start(Instant seen, Instant match_start);
// One candidate per matching Twitch name seen inside the window, by name in byte order.
[[nodiscard]] std::vector<SniperCandidate> stream_sniper_candidates(const TwitchObservations& observations,
                                                                    std::string_view player_name, Instant match_start);

class PlayerNameMatcher {
 public:
  explicit PlayerNameMatcher(std::string_view player_name);
  [[nodiscard]] bool matches(std::string_view twitch_name) const;

 private:
  bool distance_applies_;
  std::u32string characters_;
  std::vector<std::string> pieces_;
};

template <class Range, class NameOf>
std::optional<std::size_t> first_matching_twitch_name(const Range& twitch_names, std::string_view player_name,
                                                      NameOf name_of) {
  const PlayerNameMatcher matcher(player_name);
  std::size_t position = 0;
  for (const auto& element : twitch_names) {
    if (matcher.matches(name_of(element))) return position;
    ++position;
  }
  return std::nullopt;
}

}  // namespace quillhaven_viewmodel::stream_sniper
