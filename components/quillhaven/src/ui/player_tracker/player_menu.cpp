/*
 * Draws the tracker's player context menu and clan rows, and turns clicks into requests or web
 * pages to open. The drawing functions change no search state themselves: they write a clicked
 * account or clan tag into an output argument, from which a caller can build a query for
 * request_search. Page links take another path: an opener is installed under a mutex, player_pages
 * copies it together with the site settings, and the menu calls that copy. The clan cells use
 * fixed widget names, so the caller has to keep an ID on ImGui's stack that differs by row.
 */
#include "quillhaven/ui/player_tracker/player_menu.hpp"

#include "krev_core/percent_encode.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven_config/query/render.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/search_queries/fixed_queries.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace quillhaven::ui::player_tracker {
namespace {

namespace i18n = quillhaven_i18n;

// The build site's realm code; none for a byte that is no realm (an unknown realm is kept as 255).
std::optional<std::string_view> upper_realm_code(Realm realm) {
  switch (realm) {
    case Realm::Eu: return "EU";
    case Realm::Na: return "NA";
    case Realm::Asia: return "ASIA";
  }
  return std::nullopt;
}

// Encodes one code point in one to three bytes, so c has to be at most U+FFFF. For U+E30C the top
// four bits give 0xEE and the two six-bit groups, both 0x0C, give 0x8C and 0x8C.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string glyph(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

// The glyph, one blank and the translated text.
std::string icon_text(char32_t c, std::string_view key) {
  std::string out = glyph(c);
  out += ' ';
  out += i18n::text(key);
  return out;
}

std::mutex opener_mutex;
// Returns a reference to the one shared opener, so callers hold opener_mutex for as long as they
// use it. The function-local static is built on first use, whatever the order in which other
// globals are initialised.
std::function<void(std::string_view)>& installed_opener() {
  static std::function<void(std::string_view)> opener;
  return opener;
}

// A label, a hover text and the colour of a tracker number, never a format string.
void coloured_text(std::string_view text, std::optional<Rgb> colour) {
  if (colour) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(colour->r, colour->g, colour->b, 255));
  // The end pointer is passed because a string_view need not end in a null byte.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (colour) ImGui::PopStyleColor();
}

// The muted text of the weak style, by the window background's lightness.
Rgb muted_text_colour() {
  const ImVec4 bg = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
  const bool dark = 0.299F * bg.x + 0.587F * bg.y + 0.114F * bg.z < 0.5F;
  return dark ? Rgb{124, 124, 110} : Rgb{120, 118, 111};
}

// Tests the item submitted last, so it has to be called directly after the widget it describes.
void hover_text(std::string_view text) {
  if (!ImGui::IsItemHovered()) return;
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::EndTooltip();
}

// The collapsing-header triangle turned by `openness` (0 points right, 1 points down) in a 10-point square
// that senses clicks.
bool expand_arrow(float openness) {
  const ImVec2 size(10.0F, 10.0F);
  // The square sits in the middle of a frame-high line, so the tag beside it keeps the line's baseline.
  const ImVec2 line = ImGui::GetCursorScreenPos();
  // A line lower than the square still gets 10 points. With a frame height of 20 the square starts
  // (20 - 10) / 2 = 5 points below the top of the line.
  const float line_height = std::max(size.y, ImGui::GetFrameHeight());
  const ImVec2 at(line.x, line.y + (line_height - size.y) / 2.0F);
  const ImGuiID id = ImGui::GetID("##expand");
  const ImRect bb(at, ImVec2(at.x + size.x, at.y + size.y));
  // Layout reserves the full line height while the clickable box stays 10 by 10.
  ImGui::ItemSize(ImVec2(size.x, line_height));
  bool hovered = false, held = false;
  // ItemAdd returns false for a clipped item, and the short circuit then skips the click test.
  const bool clicked = ImGui::ItemAdd(bb, id) && ImGui::ButtonBehavior(bb, id, &hovered, &held);
  const float angle = std::clamp(openness, 0.0F, 1.0F) * std::numbers::pi_v<float> / 2.0F;
  const ImVec2 centre(at.x + size.x / 2.0F, at.y + size.y / 2.0F);
  const float r = size.x * 0.4F;
  // The right-pointing triangle of the GUI's arrow, rotated about the square's centre.
  const ImVec2 points[3] = {{r, 0.0F}, {-0.5F * r, 0.866F * r}, {-0.5F * r, -0.866F * r}};
  ImVec2 turned[3];
  // Screen y grows downwards, so a positive angle turns the triangle clockwise. Openness 0.5 gives
  // 45 degrees, and 1 brings the tip from (r, 0) to (0, r), straight down.
  const float c = std::cos(angle), s = std::sin(angle);
  for (int i = 0; i < 3; ++i) {
    turned[i] = ImVec2(centre.x + points[i].x * c - points[i].y * s, centre.y + points[i].x * s + points[i].y * c);
  }
  ImGui::GetWindowDrawList()->AddTriangleFilled(turned[0], turned[1], turned[2], ImGui::GetColorU32(ImGuiCol_Text));
  return clicked;
}

}  // namespace

quillhaven_config::query::QueryExpr player_matches_query(AccountId account) {
  return quillhaven_viewmodel::search_queries::player_matches(account);
}

quillhaven_config::query::QueryExpr free_text_query(std::string_view text) {
  return quillhaven_config::query::QueryExpr(quillhaven_config::query::QueryExpr::FreeText{std::string(text)});
}

// Stores the query as text and asks for the search tab to get focus. Nothing is searched here, and
// a second request made before the first is picked up replaces it.
void request_search(state::tab_state::TabState& state, const quillhaven_config::query::QueryExpr& query) {
  state.pending_search_request = quillhaven_config::query::to_text(query);
  state.focus_search_tab = true;
}

// Collects copies of everything the menu needs for its links, so drawing the menu takes neither
// the settings lock nor opener_mutex. A change of settings or opener shows up in the next
// PlayerPages, not in one already built.
PlayerPages player_pages(const state::tab_state::TabState& state) {
  PlayerPages pages;
  {
    auto read = state.settings->read();
    const auto& settings = state.settings->value().settings;
    pages.stats_site_host = std::string(quillhaven_viewmodel::match_stats::stats_site_host(settings.krev_numbers_host));
    pages.build_site_url = settings.hullforge_url;
  }
  std::lock_guard lock(opener_mutex);
  pages.open_url = installed_opener();
  return pages;
}

void install_player_page_opener(std::function<void(std::string_view)> open_url) {
  std::lock_guard lock(opener_mutex);
  installed_opener() = std::move(open_url);
}

// Builds the page address from the site, the realm code, the account number and the encoded name;
// account 42 on Eu gets the path /player/EU/42/ followed by the name. It gives nullopt for an
// unknown realm, a site without the https scheme or a host that is_plain_host rejects, and the
// menu shows that as a greyed item.
std::optional<std::string> build_site_player_url(Realm realm, AccountId account, std::string_view name,
                                                 std::string_view site_url) {
  constexpr std::string_view scheme = "https://";
  const auto code = upper_realm_code(realm);
  if (!code || !site_url.starts_with(scheme)) return std::nullopt;
  std::string_view host = site_url.substr(scheme.size());
  while (host.ends_with('/')) host.remove_suffix(1);
  // The host goes into the address unencoded, so it is checked after the scheme and trailing
  // slashes are gone. A site setting with a path behind the host is therefore tested as a whole.
  if (!quillhaven_viewmodel::match_stats::is_plain_host(host)) return std::nullopt;
  std::string url(scheme);
  url += host;
  url += "/player/";
  url += *code;
  url += '/';
  url += std::to_string(account);
  url += '/';
  krev_core::append_percent_encoded(url, name);
  return url;
}

// Draws up to three items in a popup the caller has already begun. find_matches is written on a
// click and otherwise left alone, so the caller clears it between frames. The two accounts in
// target are independent: one enables the search item, the other the links.
void player_context_menu(const PlayerMenuTarget& target, std::optional<AccountId>& find_matches,
                         const PlayerPages& pages) {
  if (target.find_account) {
    if (ImGui::MenuItem(icon_text(kIconFindMatches, "ui.player_tracker.find_matches").c_str())) {
      find_matches = *target.find_account;
      ImGui::CloseCurrentPopup();
    }
  }
  // The lambda calls below dereference realm and link_account without a test of their own, so they
  // rely on this condition.
  const bool links = target.link_account && target.realm && upper_realm_code(*target.realm);
  if (!links) return;
  if (target.find_account) ImGui::Separator();
  const auto open = [&](const std::optional<std::string>& url, std::string_view key) {
    // Without a usable site the item stays visible, greyed.
    if (ImGui::MenuItem(icon_text(kIconOutsidePage, key).c_str(), nullptr, false, url.has_value())) {
      // A disabled MenuItem returns false, so url holds a value whenever this line is reached.
      if (pages.open_url) pages.open_url(*url);
      ImGui::CloseCurrentPopup();
    }
  };
  open(stats_site_player_url(*target.realm, *target.link_account, target.name, pages.stats_site_host),
       "ui.player_tracker.open_krev_numbers");
  open(build_site_player_url(*target.realm, *target.link_account, target.name, pages.build_site_url),
       "ui.player_tracker.open_hullforge");
}

// Draws one cell of a clan row, chosen by in.column. toggle and clan_request are set on a click
// and never reset here, so the caller clears them. The tag takes its colour from the matches in
// range, while the overall counts stay plain.
void clan_row_cell(const ClanCellInputs& in, bool& toggle, std::optional<std::string>& clan_request) {
  const auto number = [](std::uint64_t value) { return std::to_string(value); };
  switch (in.column) {
    case 0:
      if (expand_arrow(in.openness)) toggle = true;
      ImGui::SameLine();
      coloured_text(in.tag, encounter_colour(in.matches_in_range, in.dark_mode));
      break;
    case 1: coloured_text(number(in.member_count), std::nullopt); break;
    case 2: coloured_text(number(in.matches), std::nullopt); break;
    case 3: coloured_text(number(in.matches_in_range), encounter_colour(in.matches_in_range, in.dark_mode)); break;
    case 4:
      coloured_text(number(in.sightings), std::nullopt);
      hover_text(i18n::fill_placeholders(i18n::text("ui.player_tracker.clan_sightings_hover"),
                                         {{"range", number(in.sightings_in_range)}}));
      break;
    case 5:
      coloured_text(in.last_seen_age, std::nullopt);
      hover_text(in.last_seen_exact);
      break;
    case 6:
      // Text after ## is not shown but still counts towards the widget's ID, which lets a button
      // that is only a glyph have a name.
      if (ImGui::Button((glyph(kIconFindMatches) + "##clan_matches").c_str())) clan_request = std::string(in.tag);
      hover_text(i18n::text("ui.player_tracker.find_clan_matches"));
      break;
    default: break;
  }
}

void clan_member_list(std::span<const ClanMember> members, const TrackedPlayers& tracked_players,
                      std::optional<AccountId>& member_request) {
  for (const auto& member : members) {
    const auto found = tracked_players.find(member.account_id);
    // A member the tracker does not know is listed by account number instead of a name.
    const std::string name =
        found != tracked_players.end() ? found->second.last_name : std::to_string(member.account_id);
    clan_member_line(name, member.account_id, member.matches, member_request);
  }
}

void clan_member_line(std::string_view name, AccountId account_id, std::uint64_t matches,
                      std::optional<AccountId>& member_request) {
  // Each line's button has the same name, so the account number keeps the IDs apart. It must be
  // popped on the way out, and an account listed twice in one scope would share its ID.
  ImGui::PushID(std::to_string(account_id).c_str());
  if (ImGui::Button((glyph(kIconFindMatches) + "##member_matches").c_str())) member_request = account_id;
  hover_text(i18n::text("ui.player_tracker.find_matches"));
  ImGui::SameLine();
  ImGui::TextUnformatted(name.data(), name.data() + name.size());
  ImGui::SameLine();
  const std::string seen = i18n::fill_placeholders(i18n::text("ui.player_tracker.clan_member_matches"),
                                                   {{"count", std::to_string(matches)}});
  coloured_text(seen, muted_text_colour());
  ImGui::PopID();
}

}  // namespace quillhaven::ui::player_tracker
