/*
 * Decides at start-up how the program connects and builds its HTTP clients to match.
 * choose_proxy_and_build_clients resolves a proxy from the setting, checks it with libcurl's URL
 * parser, builds the Hullforge client and, when a proxy was found, refits the Twitch one. An
 * unusable proxy URL leads to a warning and direct connections, whereas a missing Hullforge client
 * ends in a panic. ProxiedHttpClient sends its posts on curl handles borrowed from a pool guarded
 * by a mutex.
 */
#include "quillhaven/boot/construction/proxy_start.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/panic.hpp"
#include "quillhaven/data/network/http_clients.hpp"
#include "quillhaven/task/twitch/twitch_monitor.hpp"

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

namespace quillhaven::boot::construction {
namespace {

using quillhaven_viewmodel::proxy::ProxySource;
using quillhaven_viewmodel::proxy::redact_proxy_url;

// Without a default case the compiler can warn when an enumerator is added; the return after the
// switch covers values outside the enumeration.
std::string_view source_text(ProxySource source) {
  switch (source) {
    case ProxySource::ManualSetting: return "the manual setting";
    case ProxySource::Environment: return "an environment variable";
    case ProxySource::WindowsSettings: return "the Windows proxy configuration";
  }
  return "the manual setting";
}

// Owns one libcurl URL handle, which is null if the allocation failed. Copying is deleted because
// two owners would free the same handle twice.
struct UrlHandle {
  CURLU* url = curl_url();
  UrlHandle() = default;
  UrlHandle(const UrlHandle&) = delete;
  UrlHandle& operator=(const UrlHandle&) = delete;
  ~UrlHandle() { curl_url_cleanup(url); }
};

// The text belongs to libcurl, so it is copied and then released with curl_free. A part that is
// absent gives the same empty result as an error.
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
  // The flag lets the parser accept schemes that libcurl has no transfer protocol for, such as the
  // SOCKS ones; the list above then decides.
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
    // A "://" inside a stretch already replaced is passed over, since done must not move
    // backwards.
    if (start < done) continue;
    const std::size_t end = std::min(text.find_first_of("/?# \t\r\n\"'<>", start), text.size());
    // The last "@" is taken because a password may itself contain one.
    const std::size_t at = text.substr(start, end - start).rfind('@');
    if (at == std::string_view::npos) continue;
    out.append(text.substr(done, start - done));
    out += "redacted";
    // Stops on the "@" itself, so the next append copies it and the host after it.
    done = start + at;
  }
  out.append(text.substr(done));
  return out;
}

bool credentials_may_travel(std::string_view url) {
  auto lower = [](std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  const std::string text = lower(url);
  if (text.starts_with("https://")) return true;
  if (!text.starts_with("http://")) return false;
  std::string_view rest = std::string_view(text).substr(7);
  // Cutting at the path, query or fragment keeps an "@" or colon found there from being read as
  // part of the host.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // User information would hide the real host after its "@".
  if (rest.find('@') != std::string_view::npos) return false;
  std::string_view host = rest;
  if (host.starts_with('[')) {
    // Keeps the brackets and drops a port. Without a closing bracket, npos + 1 wraps to 0, the
    // host becomes empty and the URL is refused.
    host = host.substr(0, host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  if (host == "localhost" || host == "[::1]") return true;
  // 127.0.0.0/8 written as four decimal numbers.
  if (!host.starts_with("127.")) return false;
  int parts = 0;
  std::size_t at = 0;
  // The comparison includes the size so that a trailing dot produces one more, empty part, which
  // is refused.
  while (at <= host.size()) {
    const std::size_t end = std::min(host.find('.', at), host.size());
    const std::string_view part = host.substr(at, end - at);
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string_view::npos) return false;
    // At most three digits get this far, so stoi can neither throw nor overflow.
    if (std::stoi(std::string(part)) > 255) return false;
    ++parts;
    at = end + 1;
  }
  return parts == 4;
}

// Frees the idle handles only. One in use by a running post is outside the pool, so the client
// must outlive its posts.
ProxiedHttpClient::~ProxiedHttpClient() {
  for (void* handle : idle_) curl_easy_cleanup(static_cast<CURL*>(handle));
}

namespace {

// Running total over all write callbacks of one transfer.
struct AnswerSink {
  std::size_t size = 0;
};

// Only the status matters: the body is counted and dropped, and an oversized one ends the transfer.
std::size_t drop_answer(char*, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<AnswerSink*>(user);
  sink.size += size * count;
  return sink.size > kBuildSiteAnswerCap ? 0 : size * count;
}

}  // namespace

// Any HTTP status counts as a result, 404 and 500 included; an error comes back when the key is
// withheld, no handle can be made or no usable status arrived. Concurrent calls each take their
// own handle, so the pool grows to the largest number of posts that overlapped.
std::expected<std::uint16_t, std::string> ProxiedHttpClient::post(
    const state::tab_state::HullforgeRequest& request) const {
  const std::string url = base_url_ + request.path;
  // Checked before a handle is taken, so this return has nothing to give back.
  if (api_key_ && !credentials_may_travel(url)) {
    return std::unexpected("refusing to send the API key to " + krev_data_mgr::http::redact_urls(url) +
                           ": the address is not https");
  }
  CURL* curl = nullptr;
  {
    // The lock covers only the pool, not the transfer, so a slow post does not hold up others.
    std::lock_guard lock(pool_mutex_);
    if (!idle_.empty()) {
      curl = static_cast<CURL*>(idle_.back());
      idle_.pop_back();
    }
  }
  if (curl == nullptr) curl = curl_easy_init();
  if (curl == nullptr) return std::unexpected(std::string("libcurl gave no handle"));
  // Clears the options of the previous post but keeps its open connections, which is the gain from
  // reusing handles.
  curl_easy_reset(curl);

  curl_slist* headers = nullptr;
  auto add = [&](const std::string& header) {
    // A failed append returns null and leaves the old list intact; assigning that null to headers
    // would lose the list.
    if (auto* grown = curl_slist_append(headers, header.c_str())) headers = grown;
  };
  for (const auto& header : options_.headers) add(header);
  add("Content-Type: " + request.content_type);
  // No wait for "100 Continue" before a large replay.
  add("Expect:");
  if (api_key_) add("X-Api-Key: " + *api_key_);

  AnswerSink sink;
  char errors[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Never followed: a redirect would carry the request, and its key, to another address.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, options_.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(options_.timeout.count()));
  if (options_.connect_timeout.count() > 0) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options_.connect_timeout.count()));
  }
  // Stops libcurl from using signals for timeouts, which do not mix with several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // An empty string makes libcurl use no proxy at all, where leaving the option unset would let it
  // consult environment variables.
  curl_easy_setopt(curl, CURLOPT_PROXY, options_.proxy.c_str());
  if (!options_.no_proxy.empty()) curl_easy_setopt(curl, CURLOPT_NOPROXY, options_.no_proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // libcurl keeps only the pointer, so the body must stay alive until the transfer ends. The
  // explicit size lets it contain zero bytes.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &drop_answer);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // The handle must not point at this call's buffers once it is idle.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  curl_slist_free_all(headers);
  {
    std::lock_guard lock(pool_mutex_);
    idle_.push_back(curl);
  }
  // The status takes precedence over the transfer's own code, so an answer whose body was cut
  // short by drop_answer still reports it. Zero means that no response arrived.
  if (status > 0 && status <= 0xFFFF) return static_cast<std::uint16_t>(status);
  const std::string text = errors[0] != '\0' ? std::string(errors) : std::string(curl_easy_strerror(code));
  return std::unexpected(krev_data_mgr::http::redact_urls(text));
}

// An unusable proxy URL is no error here: the client is built without a proxy. The only failure
// reported is libcurl giving no handle.
std::expected<std::shared_ptr<ProxiedHttpClient>, data::network::ProxiedClientError> build_proxied_http_client(
    const std::optional<ResolvedProxy>& proxy) {
  krev_data_mgr::http::HttpOptions options;
  options.user_agent = std::string(data::network::APP_USER_AGENT);
  options.timeout = data::network::READ_TIMEOUT;
  options.connect_timeout = data::network::CONNECT_TIMEOUT;
  // The build site's answers are judged as they come; a redirect is never followed.
  options.max_redirects = data::network::RedirectRule::no_redirects().limit();
  if (proxy && parse_proxy_setting(proxy->url)) {
    options.proxy = proxy->url;
    for (std::size_t i = 0; i < proxy->bypass.size(); ++i) {
      // libcurl expects the bypass list separated by commas, so "a" and "b" become "a,b".
      if (i > 0) options.no_proxy += ",";
      options.no_proxy += proxy->bypass[i];
    }
  }
  // The library must be able to make a handle, or no request of this client could ever run.
  CURL* probe = curl_easy_init();
  if (probe == nullptr) {
    return std::unexpected(data::network::ProxiedClientError{data::network::ProxiedClientError::Kind::HttpsConnector,
                                                             "libcurl gave no handle"});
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
      -> std::expected<std::shared_ptr<state::tab_state::HullforgeClient>, std::string> {
    auto built = build_proxied_http_client(proxy);
    if (!built) return std::unexpected(built.error().to_string());
    return std::shared_ptr<state::tab_state::HullforgeClient>(std::move(*built));
  };
  // The Twitch client keeps its own limits and takes only the proxy and its bypass list.
  ports.rebuild_twitch_client = [](state::tab_state::TabState& state,
                                   const ResolvedProxy& proxy) -> std::expected<void, std::string> {
    auto built = build_proxied_http_client(proxy);
    if (!built) return std::unexpected(built.error().to_string());
    // Only the options of the client built here are handed on.
    task::twitch::use_proxied_twitch_client(state, (*built)->options());
    return {};
  };
  return ports;
}

// Needs the settings to be loaded already, because the proxy setting is read from them. Without a
// resolve port the connection is direct; without a build port the panic below follows.
void choose_proxy_and_build_clients(state::tab_state::TabState& state, const ProxyStartPorts& ports) {
  auto log = krev_core::logging::get("quillhaven::app");
  std::optional<std::string> setting;
  {
    auto lock = state.settings->read();
    // Copied under the lock, which is released before the resolving and building start.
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

  auto hullforge = ports.build_hullforge_client
                       ? ports.build_hullforge_client(proxy)
                       : std::expected<std::shared_ptr<state::tab_state::HullforgeClient>, std::string>(
                             std::unexpected(std::string()));
  // Both checks are needed, since a successful result may still hold a null pointer.
  if (!hullforge || !*hullforge) krev_core::panic("failed to build Hullforge HTTP client");
  state.hullforge_client = std::move(*hullforge);

  // Entered for any proxy found, even one whose URL was judged unusable; the builder then leaves
  // it out. A failure is only logged and the Twitch client stays as it was.
  if (proxy && ports.rebuild_twitch_client) {
    if (auto rebuilt = ports.rebuild_twitch_client(state, *proxy); !rebuilt) {
      log->warn("failed to build proxied Twitch HTTP client, keeping the default: {}",
                redact_credentials(rebuilt.error()));
    }
  }
  // Moved last, because the steps above still read the proxy. One with an unusable URL is stored
  // as well.
  state.proxy = std::move(proxy);
}

}  // namespace quillhaven::boot::construction
