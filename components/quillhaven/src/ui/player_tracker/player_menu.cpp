#include "quillhaven/ui/player_tracker/player_menu.hpp"

namespace quillhaven::ui::player_tracker {

PlayerPages player_pages(const state::tab_state::TabState&) { return {}; }
void install_player_page_opener(std::function<void(std::string_view)>) {}
std::optional<std::string> stats_site_player_url(Realm, AccountId, std::string_view, std::string_view) {
  return std::nullopt;
}
std::optional<std::string> build_site_player_url(Realm, AccountId, std::string_view, std::string_view) {
  return std::nullopt;
}
void player_context_menu(const PlayerMenuTarget&, std::optional<AccountId>&, const PlayerPages&) {}
void clan_row_cell(const ClanCellInputs&, bool&, std::optional<std::string>&) {}
void clan_member_list(std::span<const ClanMember>, const TrackedPlayers&, std::optional<AccountId>&) {}
void clan_member_line(std::string_view, AccountId, std::uint64_t, std::optional<AccountId>&) {}

}  // namespace quillhaven::ui::player_tracker
