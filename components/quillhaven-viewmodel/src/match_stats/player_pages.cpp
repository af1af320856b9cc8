/*
 * Builds the web address of a player's page from realm, account, name and a configurable host, or
 * gives none if the realm or the host is unusable. An empty host setting selects the default.
 */
#include "quillhaven_viewmodel/match_stats/player_pages.hpp"

#include "krev_core/percent_encode.hpp"

#include <algorithm>

namespace quillhaven_viewmodel::match_stats {
namespace {

// None for a byte that is no realm (an unknown realm is kept as 255).
std::optional<std::string_view> realm_label(Realm realm) {
  switch (realm) {
    case Realm::Eu: return "eu";
    case Realm::Na: return "na";
    case Realm::Asia: return "asia";
  }
  return std::nullopt;
}

// Leaves out '/', '@', '?' and '#', so a host setting cannot bring in a path, user part, query or
// fragment. The colon permits a port.
bool host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':';
}

}  // namespace

std::string_view stats_site_host(std::string_view setting) { return setting.empty() ? kDefaultStatsSiteHost : setting; }

bool is_plain_host(std::string_view host) {
  // The realm label and a dot are put in front of the host, so a leading dot would leave an empty
  // label.
  if (host.empty() || host.front() == '.' || host.front() == '-') return false;
  return std::ranges::all_of(host, host_char);
}

std::optional<std::string> stats_site_player_url(Realm realm, std::int64_t account, std::string_view name,
                                                 std::string_view host) {
  const auto label = realm_label(realm);
  if (!label || !is_plain_host(host)) return std::nullopt;
  std::string url = "https://";
  url += *label;
  url += '.';
  url += host;
  url += "/player/";
  url += std::to_string(account);
  url += ',';
  // The name is free text and is encoded; the other parts are digits or already checked.
  krev_core::append_percent_encoded(url, name);
  return url;
}

}  // namespace quillhaven_viewmodel::match_stats
