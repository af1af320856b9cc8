#include "quillhaven/data/network/expected_values_fetch.hpp"

#include "krev_core/error_report.hpp"
#include "krev_core/logging.hpp"
#include "krev_replay_insights/expected_values/expected_values.hpp"
#include "quillhaven_viewmodel/proxy/proxy.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace quillhaven::data::network {
namespace {

constexpr std::string_view kHttpTarget = "quillhaven::util::http";
constexpr std::string_view kRatingTarget = "quillhaven::util::personal_rating";
// The document lists every ship of the game; a few MiB today.
constexpr std::size_t kMaxExpectedValuesBody = 64 * 1024 * 1024;

krev_data_mgr::http::HttpError status_failure(std::uint16_t status, const std::string& url) {
  auto error = krev_data_mgr::http::status_error(status, url);
  error.transient = status >= 500;
  return error;
}

// The caller's sleep, or the real one when it gives none.
class CallbackSleeper final : public krev_data_mgr::http::Sleeper {
 public:
  explicit CallbackSleeper(const RetrySleep& sleep) : sleep_(sleep) {}
  bool sleep(std::chrono::milliseconds delay, std::stop_token stop) override {
    if (!sleep_) return Sleeper::sleep(delay, stop);
    sleep_(delay);
    return true;
  }

 private:
  const RetrySleep& sleep_;
};

// The setting as a proxy address libcurl takes: a known scheme and a host without blanks.
std::optional<std::string> parse_proxy_setting(std::string_view setting) {
  auto url = quillhaven_viewmodel::proxy::normalize_proxy_url(setting);
  if (!url) return std::nullopt;
  const auto separator = url->find("://");
  const std::string scheme = url->substr(0, separator);
  static constexpr std::string_view kSchemes[] = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
  if (std::ranges::find(kSchemes, scheme) == std::end(kSchemes)) return std::nullopt;
  const std::string_view rest = std::string_view(*url).substr(separator + 3);
  const auto authority = rest.substr(0, rest.find('/'));
  const auto host = authority.substr(authority.find('@') == std::string_view::npos ? 0 : authority.find('@') + 1);
  if (host.empty() || host.starts_with(':') || host.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
  return url;
}

}  // namespace

std::expected<krev_data_mgr::http::HttpResponse, krev_data_mgr::http::HttpError> get_expected_values_with_retry(
    const std::string& url, const krev_data_mgr::http::HttpOptions& options, const RetrySleep& sleep) {
  namespace http = krev_data_mgr::http;
  const http::RetryRule rule{
      EXPECTED_VALUES_GET_ATTEMPTS,
      EXPECTED_VALUES_FIRST_RETRY_DELAY,
      krev_core::logging::get(kHttpTarget),
      [&url](const http::HttpResponse& response) -> std::optional<http::HttpError> {
        if (response.status < 400) return std::nullopt;
        return status_failure(response.status, url);
      },
      [](const http::HttpError& failure) { return failure.transient; },
  };
  CallbackSleeper sleeper(sleep);
  return http::retry_get([&] { return http::http_get(url, options); }, url, rule, sleeper);
}

krev_data_mgr::http::HttpOptions expected_values_client_options(const std::optional<std::string>& proxy_setting) {
  krev_data_mgr::http::HttpOptions options;
  options.timeout = std::chrono::seconds(30);
  options.connect_timeout = std::chrono::seconds(15);
  options.max_redirects = 10;
  options.max_body = kMaxExpectedValuesBody;
  if (proxy_setting && !proxy_setting->empty()) {
    if (auto proxy = parse_proxy_setting(*proxy_setting)) {
      options.proxy = std::move(*proxy);
    } else {
      krev_core::logging::get(kHttpTarget)
          ->warn("ignoring proxy setting that does not parse: {}",
                 quillhaven_viewmodel::proxy::redact_proxy_url(*proxy_setting));
    }
  }
  return options;
}

std::expected<std::string, ExpectedValuesError> fetch_expected_values(const std::optional<std::string>& proxy_setting,
                                                                      const std::string& url, const RetrySleep& sleep) {
  krev_core::logging::get(kRatingTarget)->info("fetch_expected_values");
  auto response = get_expected_values_with_retry(url, expected_values_client_options(proxy_setting), sleep);
  if (!response) return std::unexpected(ExpectedValuesError{ExpectedValuesError::Kind::Http, response.error().text});
  auto data = krev_replay_insights::expected_values::ExpectedValuesData::from_json(response->body);
  if (!data) {
    return std::unexpected(ExpectedValuesError{ExpectedValuesError::Kind::InvalidJson, data.error().to_string()});
  }
  bool any = false;
  for (const auto& [ship, entry] : data->data) any = any || entry.has_value();
  if (!any) return std::unexpected(ExpectedValuesError{ExpectedValuesError::Kind::Empty, {}});
  return std::move(response->body);
}

}  // namespace quillhaven::data::network
