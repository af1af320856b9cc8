#pragma once
// The cells and details of a tracked player's row, its colours, openness and the time periods, and what a
// tracker table asks of its sub-tab frame during one frame.

#include "quillhaven_viewmodel/player_tracker/model.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillhaven::ui::player_tracker {

using quillhaven_viewmodel::player_tracker::AccountId;
using quillhaven_viewmodel::player_tracker::Instant;
using quillhaven_viewmodel::player_tracker::PlayerTracker;
using quillhaven_viewmodel::player_tracker::TimePeriod;
using quillhaven_viewmodel::player_tracker::TrackedPlayer;
using quillhaven_viewmodel::player_tracker::TrackedPlayers;

// What a tracker table asks of its sub-tab frame in one frame; empty at the start of each frame and carried
// out after drawing, outside the tracker's lock.
struct TrackerRowRequests {
  std::optional<AccountId> find_matches;
  std::optional<std::string> copied;  // an account id or a stream name
  bool populate = false;              // "Populate Data From Replays"
};

// What the cells of one historical row show.
struct PlayerDetail {
  std::string clan;
  std::string name;
  std::vector<std::string> aliases;  // the other stored names, byte order
  std::string notes;
  std::string last_encounter_age;    // empty without a counted encounter
  std::string last_encounter_exact;  // likewise
  AccountId account_id = 0;
  std::uint64_t total_encounters = 0;
  std::uint64_t encounters_in_range = 0;
  friend bool operator==(const PlayerDetail&, const PlayerDetail&) = default;
};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The text colour that marks often-met players; none (the normal text colour) below 2.
std::optional<Rgb> encounter_colour(std::uint64_t count, bool dark_mode);

}  // namespace quillhaven::ui::player_tracker
