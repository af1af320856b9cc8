#pragma once
// The outbound proxy chosen once at start, the log lines that say so (never with credentials), and the
// HTTP clients built with it.

#include "krev_data_mgr/http.hpp"
#include "quillhaven/data/network/errors.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven_viewmodel/proxy/proxy.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::boot::construction {

using quillhaven_viewmodel::proxy::ResolvedProxy;

// The address of the outside ship-build site; the requests' paths follow it.
inline constexpr std::string_view DEFAULT_BUILD_SITE_URL = "https://api.hullforge.example";
// The most of an answer that is read: the uploads look at the status only.
inline constexpr std::size_t kBuildSiteAnswerCap = 64 * 1024;

// Whether a credential may go to this address: https, or plain http to a loopback address only.
[[nodiscard]] bool credentials_may_travel(std::string_view url);

// The request settings of one outside service's client, with the proxy its requests go through, and the
// sending of the build site's requests.
class ProxiedHttpClient final : public state::tab_state::HullforgeClient {
 public:
  explicit ProxiedHttpClient(krev_data_mgr::http::HttpOptions options,
                             std::string base_url = std::string(DEFAULT_BUILD_SITE_URL),
                             std::optional<std::string> api_key = std::nullopt)
      : options_(std::move(options)), base_url_(std::move(base_url)), api_key_(std::move(api_key)) {}
  ~ProxiedHttpClient() override;
  ProxiedHttpClient(const ProxiedHttpClient&) = delete;
  ProxiedHttpClient& operator=(const ProxiedHttpClient&) = delete;
  const krev_data_mgr::http::HttpOptions& options() const { return options_; }
  const std::string& base_url() const { return base_url_; }

  // With an API key, refuses an address over which the key may not travel before anything is sent.
  [[nodiscard]] std::expected<std::uint16_t, std::string> post(
      const state::tab_state::HullforgeRequest& request) const override;

 private:
  krev_data_mgr::http::HttpOptions options_;
  std::string base_url_;
  std::optional<std::string> api_key_;
  // Idle libcurl handles: a batch of uploads reuses their open connections instead of dialling anew.
  mutable std::mutex pool_mutex_;
  mutable std::vector<void*> idle_;
};

// Whether a proxy address can be used: it parses as a URL with a host and an http, https or socks scheme.
[[nodiscard]] bool parse_proxy_setting(std::string_view url);

// "bypass list: a, b", or "no bypass list".
std::string bypass_text(const std::vector<std::string>& bypass);

// `text` with the user information of every "scheme://user:password@host" replaced by "redacted", for error
// chains that may quote a proxy address.
std::string redact_credentials(std::string_view text);

// A client for the outside ship-build site: the proxy when there is a usable one (an unusable one is
// skipped), its bypass list, the program's user agent and time-outs.
[[nodiscard]] std::expected<std::shared_ptr<ProxiedHttpClient>, data::network::ProxiedClientError>
build_proxied_http_client(const std::optional<ResolvedProxy>& proxy);

struct ProxyStartPorts {
  std::function<std::optional<ResolvedProxy>(const std::optional<std::string>& setting)> resolve;
  std::function<std::expected<std::shared_ptr<state::tab_state::HullforgeClient>, std::string>(
      const std::optional<ResolvedProxy>&)>
      build_hullforge_client;
  // Puts a client with the proxy into the Twitch state. The error is the client builder's chain.
  std::function<std::expected<void, std::string>(state::tab_state::TabState&, const ResolvedProxy&)>
      rebuild_twitch_client;

  // The process environment, the host's proxy configuration and the libcurl client.
  static ProxyStartPorts host();
};

// Resolves the proxy of the setting `proxy_url`, logs the choice (target quillhaven::app), replaces the
// Hullforge client and the Twitch client and stores the choice in the working state. A Hullforge client that
// cannot be built is fatal: a panic with "failed to build Hullforge HTTP client".
void choose_proxy_and_build_clients(state::tab_state::TabState& state, const ProxyStartPorts& ports);

}  // namespace quillhaven::boot::construction
