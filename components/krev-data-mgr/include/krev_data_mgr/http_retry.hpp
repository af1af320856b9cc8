#pragma once
// The one retrying GET loop of the program. Each caller brings its own rule: how many attempts, which
// answers count as failures and which failures are worth another attempt. Waits go through a Sleeper, so
// tests record the delays instead of waiting them out.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "krev_data_mgr/http.hpp"

namespace spdlog {
class logger;
}

namespace krev_data_mgr::http {

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  // Waits `delay`, or less when `stop` is triggered; false when it was.
  virtual bool sleep(std::chrono::milliseconds delay, std::stop_token stop);
};

// The real wait; shared by every caller that injects nothing.
Sleeper& real_sleeper();

// "500ms", "1s", "1500ms".
std::string format_delay(std::chrono::milliseconds delay);

struct RetryRule {
  int max_attempts = 1;
  std::chrono::milliseconds first_delay{500};  // doubled after each failed attempt
  std::shared_ptr<spdlog::logger> logger;      // where the retry warnings go
  // The failure an answer stands for (a status error), or none when the caller takes the answer.
  std::function<std::optional<HttpError>(const HttpResponse&)> failure_of;
  // Whether a failed attempt is tried again (while attempts remain).
  std::function<bool(const HttpError&)> transient;
};

using SingleGet = std::function<std::expected<HttpResponse, HttpError>()>;

// Runs `get_once` until the rule takes an answer, the failure is not transient, or the attempts are spent.
// Every retry logs the warning "GET {url} failed (attempt {n}/{max}), retrying in {delay}: {error}" (the URL
// redacted) and sleeps first_delay * 2^(n-1). A triggered `stop` ends the wait and the loop with Cancelled.
[[nodiscard]] std::expected<HttpResponse, HttpError> retry_get(const SingleGet& get_once, std::string_view url,
                                                               const RetryRule& rule, Sleeper& sleeper,
                                                               std::stop_token stop = {});

// The error of an answer whose status a rule refuses: Transport, `status` set, the URL redacted in its text.
HttpError status_error(std::uint16_t status, std::string_view url);

}  // namespace krev_data_mgr::http
