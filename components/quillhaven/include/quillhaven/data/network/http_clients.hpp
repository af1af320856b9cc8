#pragma once
// The one place where the program's HTTP clients are built: user agents, time-outs, the redirect rule, the
// proxy chosen at start with its bypass list, the process-wide shared client and the self-updater's fetch.

#include "krev_data_mgr/http.hpp"
#include "quillhaven/data/network/errors.hpp"
#include "quillhaven_viewmodel/proxy/proxy.hpp"

#include <chrono>
#include <functional>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillhaven::data::network {

using ProxyConfig = quillhaven_viewmodel::proxy::ResolvedProxy;

inline constexpr std::string_view APP_USER_AGENT = "quillhaven/1.0.2";
inline constexpr std::string_view UPDATE_USER_AGENT = "quillhaven-qrv/1.0.6";
inline constexpr std::chrono::seconds CONNECT_TIMEOUT{15};
inline constexpr std::chrono::seconds READ_TIMEOUT{30};

// How a client follows redirects: up to a number of them, or never (a 3xx answer is the caller's).
class RedirectRule {
 public:
  static constexpr RedirectRule follow_up_to(long redirects) { return RedirectRule(redirects > 0 ? redirects : 0); }
  static constexpr RedirectRule no_redirects() { return RedirectRule(0); }
  constexpr long limit() const { return limit_; }
  constexpr bool follows() const { return limit_ > 0; }
  constexpr bool operator==(const RedirectRule&) const = default;

 private:
  constexpr explicit RedirectRule(long limit) : limit_(limit) {}
  long limit_;
};

// A proxy as the client library takes it: the address, with "http://" added when it had no scheme and port
// 1080 for a socks proxy without one, and the bypass entries joined with ",".
struct ClientProxy {
  std::string url;
  std::string no_proxy;
  bool operator==(const ClientProxy&) const = default;
};

// Nothing for an address that does not parse even with "http://" in front; that is logged as a warning
// (target util::http) with the address's credentials redacted.
[[nodiscard]] std::optional<ClientProxy> parse_proxy_setting(const ProxyConfig& proxy);

// The options of a client of the program: its user agent, 15 s to connect, 30 s per request, the redirect
// rule and the proxy when it parses.
[[nodiscard]] krev_data_mgr::http::HttpOptions app_client_options(const std::optional<ProxyConfig>& proxy,
                                                                  RedirectRule redirects);

[[nodiscard]] std::expected<krev_data_mgr::http::ClientHandle, std::string> build_http_client(
    const std::optional<ProxyConfig>& proxy, RedirectRule redirects);

// The process-wide client, built on the first call with that call's proxy and rule; later arguments are
// ignored. Null for the rest of the process when that build failed (logged once).
krev_data_mgr::http::ClientHandle shared_http_client(const std::optional<ProxyConfig>& proxy, RedirectRule redirects);

// Whether a request to `host` goes through the proxy, given the bypass entries: "*suffix", "prefix*", or a
// host that matches itself and its sub-domains; brackets of an IPv6 host and ASCII case are ignored.
[[nodiscard]] bool proxy_applies_to_host(std::span<const std::string> bypass, std::optional<std::string_view> host);

// The host of an address as a bypass entry is matched against; nothing when it does not parse.
[[nodiscard]] std::optional<std::string> url_host(std::string_view url);

// A GET with the self-updater's user agent, no redirects and no explicit proxy: the body, at most
// `max_body` bytes of it, or the failure as an UpdateError.
// `on_body`, when given, hears the bytes received so far and the length the answer announced (0 for none)
// after each piece of a 2xx body.
[[nodiscard]] std::expected<std::string, UpdateError> fetch_with_update_agent(
    const std::string& url, std::chrono::seconds timeout, std::size_t max_body,
    const std::function<void(std::uint64_t received, std::uint64_t total)>& on_body = {});

}  // namespace quillhaven::data::network
