#include "quillhaven/ui/player_tracker/rows.hpp"

namespace quillhaven::ui::player_tracker {

std::optional<Rgb> encounter_colour(std::uint64_t, bool) { return std::nullopt; }
std::string time_period_label(TimePeriod) { return {}; }
bool time_period_options(TimePeriod&) { return false; }
bool player_row_visible(const TrackedPlayer&, const std::optional<Instant>&, bool, std::string_view) { return false; }
std::optional<std::pair<AccountId, float>> expanded_player_openness(const std::set<AccountId>&, AccountId) {
  return std::nullopt;
}
std::optional<std::pair<std::string, float>> expanded_clan_openness(const std::set<std::string>&, std::string_view) {
  return std::nullopt;
}
void player_row_cell(const PlayerRowInputs&) {}
void player_row_details(const PlayerDetail&, PlayerTracker&) {}
std::string column_header_label(std::string_view key, bool, bool) { return std::string(key); }

}  // namespace quillhaven::ui::player_tracker
