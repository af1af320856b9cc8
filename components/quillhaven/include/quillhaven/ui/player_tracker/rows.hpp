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
using quillhaven_viewmodel::player_tracker::SortOrder;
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

// The translated label of a period.
std::string time_period_label(TimePeriod period);
// The entries of a time-period drop-down (between BeginCombo and EndCombo); picking another entry sets
// `period`. True when it changed.
bool time_period_options(TimePeriod& period);

// How far a row of the historical or clans table has opened; none while it is fully closed.
std::optional<std::pair<AccountId, float>> expanded_player_openness(const std::set<AccountId>& expanded_players,
                                                                    AccountId account);
std::optional<std::pair<std::string, float>> expanded_clan_openness(const std::set<std::string>& expanded_clans,
                                                                    std::string_view tag);

// What one cell of a historical row draws with, and what it hands back.
struct PlayerRowInputs {
  std::uint8_t column = 0;  // 0 to 5
  const PlayerDetail& detail;
  float openness = 0.0F;
  bool& toggle;  // set: expand or collapse the row
  TrackerRowRequests& requests;
  bool dark_mode = true;
};
void player_row_cell(const PlayerRowInputs& inputs);

// The details under an expanded row; the notes editor edits the tracked player's notes in `tracker` and
// marks them for saving.
void player_row_details(const PlayerDetail& detail, PlayerTracker& tracker);

// "1 match recorded", "3 matches recorded" in the UI language.
std::string arena_count_text(std::uint64_t count);

// A column's header text: its translated title, and for the sorted column a blank and the order's arrow.
std::string column_header_label(std::string_view key, bool descending, bool sorted);

// The least width of a column of encounter ages headed by `key`, in the current font: its header with either
// arrow and the widest age of the language shown fit whole; never less than `least`.
[[nodiscard]] float age_column_min_width(std::string_view key, float least);

}  // namespace quillhaven::ui::player_tracker
