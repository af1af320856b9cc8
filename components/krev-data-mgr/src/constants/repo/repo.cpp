#include "krev_data_mgr/constants/repo.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>

#include "krev_core/logging.hpp"
#include "krev_core/percent_encode.hpp"

namespace krev_data_mgr::constants {
namespace {

std::shared_ptr<spdlog::logger> constants_log() { return krev_core::logging::get("krev_data_mgr::constants"); }

// The authority of a base URL without any user information: what the events name as the host.
std::string host_of(std::string_view base_url) {
  if (const auto scheme = base_url.find("://"); scheme != std::string_view::npos) base_url.remove_prefix(scheme + 3);
  base_url = base_url.substr(0, base_url.find_first_of("/?#"));
  if (const auto at = base_url.rfind('@'); at != std::string_view::npos) base_url.remove_prefix(at + 1);
  return std::string(base_url);
}

std::mutex& holder_mutex() {
  static std::mutex mutex;
  return mutex;
}

RestApiClientHandle& holder() {
  static RestApiClientHandle client;
  return client;
}

}  // namespace

std::string ConstantsFetchError::to_string() const {
  switch (kind_) {
    case Kind::RateLimited: return "GitHub API rate limit is spent for this IP address; it resets hourly";
    case Kind::HttpStatus: return "GitHub returned HTTP " + std::to_string(status_);
    case Kind::Network: return "could not reach GitHub: " + detail_;
    case Kind::InvalidJson: return "GitHub returned data that is not valid JSON: " + detail_;
  }
  return {};
}

std::optional<std::string_view> RestResponse::header(std::string_view lower_name) const {
  // Names compare without regard to case, as HTTP has it, whatever case a client keeps them in.
  const auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  for (const auto& [name, value] : headers) {
    if (same(name, lower_name)) return std::string_view(value);
  }
  return std::nullopt;
}

RestApiClient::RestApiClient(RestApiConfig config) : config_(std::move(config)), host_(host_of(config_.base_url)) {}

RestApiClientHandle RestApiClients::current() {
  std::lock_guard lock(holder_mutex());
  if (!holder()) holder() = make_http_rest_client();
  return holder();
}

void RestApiClients::install(RestApiClientHandle client) {
  if (!client) return;
  // Whoever drops the old client last tears down its connections; never this thread while holding the lock.
  RestApiClientHandle old;
  {
    std::lock_guard lock(holder_mutex());
    old = std::exchange(holder(), std::move(client));
  }
}

std::string contents_route(const RestApiConfig& config, std::string_view path) {
  std::string route = "/repos/";
  krev_core::append_percent_encoded(route, config.owner);
  route += '/';
  krev_core::append_percent_encoded(route, CONSTANTS_REPO_NAME);
  route += "/contents/";
  krev_core::append_percent_encoded(route, path, "/");
  return route;
}

void warn_fetch_failure(std::string_view message, std::string_view host, std::optional<std::string_view> path,
                        const ConstantsFetchError& error) {
  if (path) {
    constants_log()->warn("{} host={} path={} err={}", message, host, *path, error.to_string());
  } else {
    constants_log()->warn("{} host={} err={}", message, host, error.to_string());
  }
}

std::expected<std::string, ConstantsFetchError> fetch_raw_constants_file(std::string_view path,
                                                                         std::string_view fetch_message,
                                                                         std::string_view body_message) {
  const RestApiClientHandle client = RestApiClients::current();
  return fetch_raw_constants_file(*client, path, fetch_message, body_message);
}

std::expected<std::string, ConstantsFetchError> fetch_raw_constants_file(const RestApiClient& client,
                                                                         std::string_view path,
                                                                         std::string_view fetch_message,
                                                                         std::string_view body_message) {
  const auto fail = [&](std::string_view message, ConstantsFetchError error) {
    warn_fetch_failure(message, client.host(), path, error);
    return std::unexpected(std::move(error));
  };
  RestRequest request;
  request.path = contents_route(client.config(), path);
  request.query.emplace_back("ref", "heads/" + std::string(CONSTANTS_REPO_BRANCH));
  request.headers.push_back("Accept: " + std::string(RAW_MEDIA_TYPE));
  auto answer = client.get(request);
  if (!answer) return fail(fetch_message, ConstantsFetchError::network(krev_core::format_error_chain(answer.error())));
  if (answer->status < 200 || answer->status > 299) {
    const bool spent = answer->status == 403 && answer->header("x-ratelimit-remaining") == "0";
    return fail(fetch_message,
                spent ? ConstantsFetchError::rate_limited() : ConstantsFetchError::http_status(answer->status));
  }
  if (answer->body_error) {
    return fail(body_message, ConstantsFetchError::network(krev_core::format_error_chain(*answer->body_error)));
  }
  return std::move(answer->body);
}

std::optional<std::uint32_t> parse_build_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace krev_data_mgr::constants
