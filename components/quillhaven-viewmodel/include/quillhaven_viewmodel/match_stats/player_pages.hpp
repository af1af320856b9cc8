#pragma once
// The statistics website's player pages, which the tracker's and the replay inspector's player menus open.

#include "quillhaven_viewmodel/match_stats/match_stats.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven_viewmodel::match_stats {

// The statistics site's host below the realm label when the `krev_numbers_host` setting is empty.
inline constexpr std::string_view kDefaultStatsSiteHost = "krevnumbers.net";

// The host that the `krev_numbers_host` setting names: the built-in host when it is empty.
[[nodiscard]] std::string_view stats_site_host(std::string_view setting);

// Whether the text is a bare host name with an optional port (letters, digits, ".", "-", ":"), not starting
// with "." or "-": no scheme, user, path, query or blank could ride along into an address.
[[nodiscard]] bool is_plain_host(std::string_view host);

// https://{realm}.{host}/player/{account},{name} with the name percent-encoded; none for a realm outside the
// three or a host that is not plain.
[[nodiscard]] std::optional<std::string> stats_site_player_url(Realm realm, std::int64_t account, std::string_view name,
                                                               std::string_view host);

}  // namespace quillhaven_viewmodel::match_stats
