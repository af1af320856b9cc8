#pragma once
// The text shown for a Twitch login that may be a player's stream: the login and the minutes after the
// battle's start at which it was seen in the monitored chat.

#include <cstdint>
#include <string>
#include <vector>

namespace quillhaven::task::twitch {

struct StreamNameCandidate {
  std::string login;
  std::vector<std::int64_t> minutes;  // after the battle's start; negative shortly before it
  bool operator==(const StreamNameCandidate&) const = default;
};
using TwitchStreamObservation = StreamNameCandidate;

// "Possible stream name: {login}" and, on a second line, "Seen: {minutes} minutes after match start" with
// the minutes joined by ", ", in the current language. The login is shown as it is.
std::string twitch_observation_text(const TwitchStreamObservation& observation);
inline std::string stream_name_text(const StreamNameCandidate& candidate) { return twitch_observation_text(candidate); }

}  // namespace quillhaven::task::twitch
