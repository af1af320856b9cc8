#include "quillhaven/boot/construction/proxy_start.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/panic.hpp"
#include "quillhaven/data/network/http_clients.hpp"
#include "quillhaven/task/twitch/twitch_monitor.hpp"

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <memory>

namespace quillhaven::app_start {
namespace {

using quillhaven_viewmodel::proxy::ProxySource;
using quillhaven_viewmodel::proxy::redact_proxy_url;

std::string_view source_text(ProxySource source) {
  switch (source) {
    case ProxySource::ManualSetting: return "the manual setting";
    case ProxySource::Environment: return "an environment variable";
    case ProxySource::WindowsSettings: return "the Windows proxy configuration";
  }
  return "the manual setting";
}

struct UrlHandle {
  CURLU* url = curl_url();
  UrlHandle() = default;
  UrlHandle(const UrlHandle&) = delete;
  UrlHandle& operator=(const UrlHandle&) = delete;
  ~UrlHandle() { curl_url_cleanup(url); }
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

}  // namespace

bool parse_proxy_setting(std::string_view url) {
  static constexpr std::array<std::string_view, 6> kSchemes = {"http",    "https",  "socks4",
                                                               "socks4a", "socks5", "socks5h"};
  UrlHandle handle;
  if (handle.url == nullptr) return false;
  const std::string text(url);
  if (curl_url_set(handle.url, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return false;
  const auto scheme = url_part(handle.url, CURLUPART_SCHEME);
  const auto host = url_part(handle.url, CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return false;
  return std::ranges::find(kSchemes, *scheme) != kSchemes.end();
}

std::string bypass_text(const std::vector<std::string>& bypass) {
  if (bypass.empty()) return "no bypass list";
  std::string text = "bypass list: ";
  for (std::size_t i = 0; i < bypass.size(); ++i) {
    if (i > 0) text += ", ";
    text += bypass[i];
  }
  return text;
}

std::string redact_credentials(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  for (std::size_t mark = text.find("://"); mark != std::string_view::npos; mark = text.find("://", mark + 3)) {
    const std::size_t start = mark + 3;
    if (start < done) continue;
    const std::size_t end = std::min(text.find_first_of("/?# \t\r\n\"'<>", start), text.size());
    const std::size_t at = text.substr(start, end - start).rfind('@');
    if (at == std::string_view::npos) continue;
    out.append(text.substr(done, start - done));
    out += "redacted";
    done = start + at;
  }
  out.append(text.substr(done));
  return out;
}

std::expected<std::shared_ptr<ProxiedHttpClient>, network::ProxiedClientError> build_proxied_http_client(
    const std::optional<ResolvedProxy>& proxy) {
  krev_data_mgr::http::HttpOptions options;
  options.user_agent = std::string(network::APP_USER_AGENT);
  options.timeout = network::REQUEST_TIMEOUT;
  options.connect_timeout = network::CONNECT_TIMEOUT;
  // The build site's answers are judged as they come; a redirect is never followed.
  options.max_redirects = network::RedirectRule::no_redirects().limit();
  if (proxy && parse_proxy_setting(proxy->url)) {
    options.proxy = proxy->url;
    for (std::size_t i = 0; i < proxy->bypass.size(); ++i) {
      if (i > 0) options.no_proxy += ",";
      options.no_proxy += proxy->bypass[i];
    }
  }
  // The library must be able to make a handle, or no request of this client could ever run.
  CURL* probe = curl_easy_init();
  if (probe == nullptr) {
    return std::unexpected(
        network::ProxiedClientError{network::ProxiedClientError::Kind::HttpsConnector, "libcurl gave no handle"});
  }
  curl_easy_cleanup(probe);
  return std::make_shared<ProxiedHttpClient>(std::move(options));
}

ProxyStartPorts ProxyStartPorts::host() {
  ProxyStartPorts ports;
  ports.resolve = [](const std::optional<std::string>& setting) {
    return quillhaven_viewmodel::proxy::resolve_proxy(setting);
  };
  ports.build_hullforge_client = [](const std::optional<ResolvedProxy>& proxy)
      -> std::expected<std::shared_ptr<tab_state::HullforgeClient>, std::string> {
    auto built = build_proxied_http_client(proxy);
    if (!built) return std::unexpected(built.error().to_string());
    return std::shared_ptr<tab_state::HullforgeClient>(std::move(*built));
  };
  // The Twitch client keeps its own limits and takes only the proxy and its bypass list.
  ports.rebuild_twitch_client = [](tab_state::TabState& state,
                                   const ResolvedProxy& proxy) -> std::expected<void, std::string> {
    auto built = build_proxied_http_client(proxy);
    if (!built) return std::unexpected(built.error().to_string());
    twitch::use_proxied_twitch_client(state, (*built)->options());
    return {};
  };
  return ports;
}

void choose_proxy_and_build_clients(tab_state::TabState& state, const ProxyStartPorts& ports) {
  auto log = krev_core::logging::get("quillhaven::app");
  std::optional<std::string> setting;
  {
    auto lock = state.settings->read();
    setting = state.settings->value().settings.proxy_url;
  }
  std::optional<ResolvedProxy> proxy = ports.resolve ? ports.resolve(setting) : std::nullopt;
  if (!proxy) {
    log->info("no proxy configured, connecting directly");
  } else {
    const std::string shown = redact_proxy_url(proxy->url);
    const std::string bypass = bypass_text(proxy->bypass);
    if (parse_proxy_setting(proxy->url)) {
      log->info("using proxy {} from {} ({})", shown, source_text(proxy->source), bypass);
    } else {
      log->warn("detected proxy {} from {} but the URL is not usable, connecting directly ({})", shown,
                source_text(proxy->source), bypass);
    }
  }

  auto hullforge =
      ports.build_hullforge_client
          ? ports.build_hullforge_client(proxy)
          : std::expected<std::shared_ptr<tab_state::HullforgeClient>, std::string>(std::unexpected(std::string()));
  if (!hullforge || !*hullforge) krev_core::panic("failed to build Hullforge HTTP client");
  state.hullforge_client = std::move(*hullforge);

  if (proxy && ports.rebuild_twitch_client) {
    if (auto rebuilt = ports.rebuild_twitch_client(state, *proxy); !rebuilt) {
      log->warn("failed to build proxied Twitch HTTP client, keeping the default: {}",
                redact_credentials(rebuilt.error()));
    }
  }
  state.proxy = std::move(proxy);
}

}  // namespace quillhaven::app_start
