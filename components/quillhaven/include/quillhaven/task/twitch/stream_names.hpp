#pragma once
// The Twitch logins that may be a player's stream: the logins seen in the monitored chat around the battle's
// start whose name resembles the player's, and the text shown for one of them.

#include "krev_core/instant.hpp"
#include "quillhaven_viewmodel/stream_sniper/stream_sniper.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::task::twitch {

struct StreamNameCandidate {
  std::string login;
  std::vector<std::int64_t> minutes;  // after the battle's start, truncated toward zero; negative before it
  bool operator==(const StreamNameCandidate&) const = default;
};

// The logins of `observations` that match the player's name, each with its sightings from 2 minutes before
// to 20 minutes after `battle_start`; a login with none is left out. Sorted by login in byte order.
[[nodiscard]] std::vector<StreamNameCandidate> possible_stream_names(
    const quillhaven_viewmodel::stream_sniper::TwitchObservations& observations, std::string_view player_name,
    krev_core::Instant battle_start);

// "Possible stream name: {login}" and, on a second line, "Seen: {minutes} minutes after match start" with
// the minutes joined by ", ", in the current language. The login is shown as it is.
[[nodiscard]] std::string stream_name_text(const StreamNameCandidate& candidate);

}  // namespace quillhaven::task::twitch
