#pragma once
// The outbound proxy of the program's HTTP clients, chosen once at start: the proxy_url setting, then the
// proxy environment variables, then the user's Internet Settings; and the address as it may be logged.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qh_platform/data_folder.hpp"
#include "qh_platform/registry.hpp"

namespace quillhaven_viewmodel::proxy {

enum class ProxySource : std::uint8_t { ManualSetting = 0, Environment = 1, WindowsSettings = 2 };

struct ResolvedProxy {
  std::string url;  // always holds "://"
  std::vector<std::string> bypass;
  ProxySource source = ProxySource::ManualSetting;
  bool operator==(const ResolvedProxy&) const = default;
};

// The key below the current user's hive that holds the Internet Settings.
inline constexpr std::string_view kInternetSettingsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// None means direct connections.
[[nodiscard]] std::optional<ResolvedProxy> resolve_proxy(const std::optional<std::string>& setting,
                                                         const qh_platform::EnvLookup& env,
                                                         const qh_platform::Registry& registry);
// The same over the process environment and the host's registry.
[[nodiscard]] std::optional<ResolvedProxy> resolve_proxy(const std::optional<std::string>& setting);

// The address with its user information replaced by "redacted".
[[nodiscard]] std::string redact_proxy_url(std::string_view url);

// Steps of resolve_proxy, public for their own tests.
[[nodiscard]] std::optional<std::string> normalize_proxy_url(std::string_view text);
[[nodiscard]] std::vector<std::string> no_proxy_list(const qh_platform::EnvLookup& env);
[[nodiscard]] std::optional<std::string> proxy_server_entry(std::string_view value, std::string_view scheme);
[[nodiscard]] std::vector<std::string> parse_proxy_override(std::string_view value);

}  // namespace quillhaven_viewmodel::proxy
