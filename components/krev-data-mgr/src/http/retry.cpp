#include "krev_data_mgr/http_retry.hpp"

#include "krev_core/logging.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <condition_variable>
#include <mutex>

namespace krev_data_mgr::http {

bool Sleeper::sleep(std::chrono::milliseconds delay, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // Nothing notifies `wake`: the wait ends when the delay runs out or `stop` is triggered.
  wake.wait_for(lock, stop, delay, [] { return false; });
  return !stop.stop_requested();
}

Sleeper& real_sleeper() {
  static Sleeper sleeper;
  return sleeper;
}

std::string format_delay(std::chrono::milliseconds delay) {
  if (delay.count() % 1000 == 0) return fmt::format("{}s", delay.count() / 1000);
  return fmt::format("{}ms", delay.count());
}

HttpError status_error(std::uint16_t status, std::string_view url) {
  HttpError error;
  error.kind = HttpError::Kind::Transport;
  error.text = fmt::format("HTTP status {} error ({}) for url ({})", status >= 500 ? "server" : "client", status,
                           redact_urls(url));
  error.status = status;
  return error;
}

std::expected<HttpResponse, HttpError> retry_get(const SingleGet& get_once, std::string_view url, const RetryRule& rule,
                                                 Sleeper& sleeper, std::stop_token stop) {
  const auto cancelled = [] { return HttpError{HttpError::Kind::Cancelled, "request cancelled", false}; };
  for (int attempt = 1;; ++attempt) {
    if (stop.stop_requested()) return std::unexpected(cancelled());
    auto response = get_once();
    HttpError failure;
    if (response) {
      auto refused = rule.failure_of ? rule.failure_of(*response) : std::nullopt;
      if (!refused) return response;
      failure = std::move(*refused);
    } else {
      failure = std::move(response.error());
    }
    if (failure.kind == HttpError::Kind::Cancelled || attempt >= rule.max_attempts || !rule.transient ||
        !rule.transient(failure)) {
      return std::unexpected(std::move(failure));
    }
    const auto delay = rule.first_delay * (1 << (attempt - 1));
    if (rule.logger)
      rule.logger->warn("GET {} failed (attempt {}/{}), retrying in {}: {}", redact_urls(url), attempt,
                        rule.max_attempts, format_delay(delay), failure.text);
    if (!sleeper.sleep(delay, stop)) return std::unexpected(cancelled());
  }
}

}  // namespace krev_data_mgr::http
