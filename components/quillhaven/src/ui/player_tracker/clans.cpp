#include "quillhaven/ui/player_tracker/clans.hpp"

namespace quillhaven::ui::player_tracker {

void refresh_clan_breakdown(PlayerTracker&, const ClanRefreshInputs&) {}
ClanViewCache& clan_view_of(PlayerTracker& tracker) {
  if (!tracker.clan_view) tracker.clan_view = std::make_shared<ClanViewCache>();
  return *tracker.clan_view;
}
ClanSortedBy clan_header_click(ClanSortedBy current, int) { return current; }
float clan_row_top(std::size_t, const std::map<std::size_t, float>&, const std::map<std::uint64_t, float>&) {
  return 0.0F;
}
void show_clans_table(PlayerTracker&, Instant, ClanRequests&) {}
void show_clans_tab(state::tab_state::TabState&) {}

}  // namespace quillhaven::ui::player_tracker
