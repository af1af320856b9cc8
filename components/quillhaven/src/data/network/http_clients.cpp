#include "quillhaven/data/network/http_clients.hpp"

#include "krev_core/logging.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

namespace quillhaven::data::network {
namespace {

namespace http = krev_data_mgr::http;

constexpr std::array<std::string_view, 6> kProxySchemes = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};

std::shared_ptr<spdlog::logger> http_log() { return krev_core::logging::get("quillhaven::util::http"); }

using Url = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

std::expected<std::string, std::string> normalise_proxy_url(std::string_view text) {
  Url url(curl_url(), &curl_url_cleanup);
  if (!url) return std::unexpected(std::string("out of memory"));
  std::string full(text);
  if (full.find("://") == std::string::npos) full = "http://" + full;
  if (const auto code = curl_url_set(url.get(), CURLUPART_URL, full.c_str(), CURLU_NON_SUPPORT_SCHEME);
      code != CURLUE_OK) {
    return std::unexpected(std::string(curl_url_strerror(code)));
  }
  const auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  if (!scheme || std::ranges::find(kProxySchemes, *scheme) == kProxySchemes.end()) {
    return std::unexpected("unsupported proxy scheme " + scheme.value_or(std::string()));
  }
  const auto host = url_part(url.get(), CURLUPART_HOST);
  if (!host || host->empty()) return std::unexpected(std::string("no host"));
  if (scheme->starts_with("socks") && !url_part(url.get(), CURLUPART_PORT)) {
    curl_url_set(url.get(), CURLUPART_PORT, "1080", 0);
  }
  auto out = url_part(url.get(), CURLUPART_URL);
  if (!out) return std::unexpected(std::string("unusable proxy URL"));
  return *out;
}

// What a bypass entry and a host are compared as.
std::string normalise_host(std::string_view text) {
  if (text.size() > 1 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool bypass_matches(std::string_view entry, std::string_view host) {
  if (entry.starts_with('*')) return host.ends_with(entry.substr(1));
  if (entry.ends_with('*')) return host.starts_with(entry.substr(0, entry.size() - 1));
  if (host == entry) return true;
  return host.size() > entry.size() && host.ends_with(entry) && host[host.size() - entry.size() - 1] == '.';
}

}  // namespace

std::optional<ClientProxy> parse_proxy_setting(const ProxyConfig& proxy) {
  auto url = normalise_proxy_url(proxy.url);
  if (!url) {
    http_log()->warn("ignoring malformed proxy URL {}: {}", quillhaven_viewmodel::proxy::redact_proxy_url(proxy.url),
                     url.error());
    return std::nullopt;
  }
  ClientProxy out{std::move(*url), {}};
  for (std::size_t i = 0; i < proxy.bypass.size(); ++i) {
    if (i > 0) out.no_proxy += ",";
    out.no_proxy += proxy.bypass[i];
  }
  return out;
}

http::HttpOptions app_client_options(const std::optional<ProxyConfig>& proxy, RedirectRule redirects) {
  http::HttpOptions options;
  options.user_agent = std::string(APP_USER_AGENT);
  options.connect_timeout = CONNECT_TIMEOUT;
  // Each read must deliver within the limit; no overall limit, so a large download that keeps arriving
  // is never cut.
  options.timeout = std::chrono::seconds{0};
  options.read_timeout = READ_TIMEOUT;
  options.max_redirects = redirects.limit();
  // The caller sets its own cap per request; the client's own is that of the library's defaults.
  if (proxy) {
    if (auto parsed = parse_proxy_setting(*proxy)) {
      options.proxy = std::move(parsed->url);
      options.no_proxy = std::move(parsed->no_proxy);
    }
  }
  return options;
}

std::expected<http::ClientHandle, std::string> build_http_client(const std::optional<ProxyConfig>& proxy,
                                                                 RedirectRule redirects) {
  // The library must be able to make a handle, or no request of this client could ever run.
  CURL* probe = curl_easy_init();
  if (probe == nullptr) return std::unexpected(std::string("libcurl gave no handle"));
  curl_easy_cleanup(probe);
  try {
    return std::make_shared<const http::Client>(app_client_options(proxy, redirects));
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

http::ClientHandle shared_http_client(const std::optional<ProxyConfig>& proxy, RedirectRule redirects) {
  static std::once_flag once;
  static http::ClientHandle client;
  std::call_once(once, [&] {
    auto built = build_http_client(proxy, redirects);
    if (built) {
      client = std::move(*built);
    } else {
      http_log()->error("failed to build shared HTTP client: {}", built.error());
    }
  });
  return client;
}

bool proxy_applies_to_host(std::span<const std::string> bypass, std::optional<std::string_view> host) {
  if (!host) return true;
  const std::string wanted = normalise_host(*host);
  return std::ranges::none_of(bypass,
                              [&](const std::string& entry) { return bypass_matches(normalise_host(entry), wanted); });
}

std::optional<std::string> url_host(std::string_view url) {
  Url parsed(curl_url(), &curl_url_cleanup);
  if (!parsed) return std::nullopt;
  const std::string text(url);
  if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  return url_part(parsed.get(), CURLUPART_HOST);
}

std::expected<std::string, UpdateError> fetch_with_update_agent(
    const std::string& url, std::chrono::seconds timeout, std::size_t max_body,
    const std::function<void(std::uint64_t received, std::uint64_t total)>& on_body) {
  using Kind = UpdateError::Kind;
  http::HttpOptions options;
  options.user_agent = std::string(UPDATE_USER_AGENT);
  options.timeout = timeout;
  options.max_redirects = RedirectRule::no_redirects().limit();
  options.max_body = max_body;
  // A client of its own for this one request; it only adds the progress of the body.
  auto answer = on_body ? http::Client(options).get(url, http::RequestOptions{.on_body = on_body})
                        : http::http_get(url, options);
  if (!answer) {
    const auto& error = answer.error();
    // The status decides before the body: a redirect or an error page with a large body is that status.
    if (error.after_head && error.head_status != 0 && (error.head_status < 200 || error.head_status > 299)) {
      return std::unexpected(UpdateError::status(error.head_status));
    }
    if (error.kind == http::HttpError::Kind::TooLarge) return std::unexpected(UpdateError::of(Kind::TooLarge));
    // The client's own text is English whatever the window's language; a time-out is said in the window's.
    if (error.text.find("timed out") != std::string::npos) {
      return std::unexpected(
          UpdateError::with_text(Kind::Unreachable, std::string(quillhaven_i18n::text("ui.network.timed_out"))));
    }
    return std::unexpected(UpdateError::with_text(Kind::Unreachable, error.text));
  }
  if (answer->status < 200 || answer->status > 299) return std::unexpected(UpdateError::status(answer->status));
  return std::move(answer->body);
}

}  // namespace quillhaven::data::network
