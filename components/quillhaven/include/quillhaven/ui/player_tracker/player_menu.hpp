#pragma once
// The player context menu, its outside pages, and the cells and members of a clan row.

#include "quillhaven/ui/player_tracker/rows.hpp"
#include "quillhaven_config/query/ast.hpp"
#include "quillhaven_viewmodel/match_stats/match_stats.hpp"
#include "quillhaven_viewmodel/match_stats/player_pages.hpp"
#include "quillhaven_viewmodel/tracker_views/clans.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillhaven::state::tab_state {
class TabState;
}

namespace quillhaven::ui::player_tracker {

using quillhaven_viewmodel::match_stats::Realm;
using quillhaven_viewmodel::player_tracker::clans::ClanMember;

inline constexpr char32_t kIconFindMatches = 0xE30C;
inline constexpr char32_t kIconOutsidePage = 0xE5DE;
using quillhaven_viewmodel::match_stats::kDefaultStatsSiteHost;
// https://{realm}.{host}/player/{account},{name}; none for an unknown realm or an unusable host.
using quillhaven_viewmodel::match_stats::stats_site_player_url;

// The search query of the matches in which the account played.
quillhaven_config::query::QueryExpr player_matches_query(AccountId account);
// The search query that matches the text as free text.
quillhaven_config::query::QueryExpr free_text_query(std::string_view text);
// Hands the query to the Search tab, which the next frame brings to the front.
void request_search(state::tab_state::TabState& state, const quillhaven_config::query::QueryExpr& query);

// The fields of a roster player that the context menu reads.
struct PlayerMenuTarget {
  std::optional<AccountId> find_account;
  std::optional<AccountId> link_account;
  std::string name;
  std::optional<Realm> realm;
};

// Where a player's outside pages are and how they open.
struct PlayerPages {
  std::string stats_site_host;  // the statistics site's host, below the realm label ("na." + host)
  std::string build_site_url;   // the build site, "https://host"; empty: no build site
  // Opens an address in a new browser tab; nothing opens when empty.
  std::function<void(std::string_view)> open_url;
};

// The hosts from the settings record and the opener that the wiring installed.
PlayerPages player_pages(const state::tab_state::TabState& state);
// The program's browser opener (xdg-open behind the GUI commands); set once by the wiring.
void install_player_page_opener(std::function<void(std::string_view)> open_url);

// {site}/player/{REALM}/{account}/{name}; none for an unknown realm or a site that is not https.
std::optional<std::string> build_site_player_url(Realm realm, AccountId account, std::string_view name,
                                                 std::string_view site_url);

// The items of an open context menu: find matches (into `find_matches`) and the two outside pages.
void player_context_menu(const PlayerMenuTarget& target, std::optional<AccountId>& find_matches,
                         const PlayerPages& pages);

// What one cell of a clans table row shows.
struct ClanCellInputs {
  int column = 0;
  float openness = 0.0F;
  std::string_view tag;
  std::uint64_t member_count = 0;
  std::uint64_t matches = 0;
  std::uint64_t matches_in_range = 0;
  std::uint64_t sightings = 0;
  std::uint64_t sightings_in_range = 0;
  std::string_view last_seen_age;
  std::string_view last_seen_exact;
  bool dark_mode = true;
};

// Draws one cell; `toggle` is set when the expand arrow was clicked, `clan_request` takes the tag when its
// matches were asked for.
void clan_row_cell(const ClanCellInputs& inputs, bool& toggle, std::optional<std::string>& clan_request);
// The members of an expanded row, each by its tracked name or else its account id.
void clan_member_list(std::span<const ClanMember> members, const TrackedPlayers& tracked_players,
                      std::optional<AccountId>& member_request);
void clan_member_line(std::string_view name, AccountId account_id, std::uint64_t matches,
                      std::optional<AccountId>& member_request);

}  // namespace quillhaven::ui::player_tracker
