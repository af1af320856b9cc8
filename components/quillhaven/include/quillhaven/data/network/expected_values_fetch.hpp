#pragma once
// The download of the personal rating's expected values from the player-statistics website, through a
// small retrying GET: at most three attempts, 500 ms and then 1 s apart, retried only after a transient
// transport failure or a 5xx status.

#include "krev_data_mgr/http.hpp"
#include "krev_data_mgr/http_retry.hpp"
#include "quillhaven/data/network/errors.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven::data::network {

// The path of the expected-values endpoint; the address as a whole is a setting.
inline constexpr std::string_view EXPECTED_VALUES_PATH = "/personal/rating/expected/json/";
inline constexpr std::string_view DEFAULT_EXPECTED_VALUES_URL =
    "https://api.krevnumbers.example/personal/rating/expected/json/";

inline constexpr int EXPECTED_VALUES_GET_ATTEMPTS = 3;
inline constexpr std::chrono::milliseconds EXPECTED_VALUES_FIRST_RETRY_DELAY{500};

// Waits between attempts; the networking thread's own sleep unless a test records the delays.
using RetrySleep = std::function<void(std::chrono::milliseconds)>;

using krev_data_mgr::http::format_delay;

// The expected-values GET: a response whose status is below 400, or the failure of the last attempt. A
// status from 400 to 599 is a failure naming that status; only 5xx and transient transport failures are
// tried again, each retry logged as a warning.
[[nodiscard]] std::expected<krev_data_mgr::http::HttpResponse, krev_data_mgr::http::HttpError>
get_expected_values_with_retry(const std::string& url, const krev_data_mgr::http::HttpOptions& options,
                               const RetrySleep& sleep = {});

// The client options of the fetch: time-outs of 15 s to connect and 30 s in all, at most 10 redirects,
// and the proxy of the `proxy_url` setting when it parses (an unparsable one is logged and ignored).
krev_data_mgr::http::HttpOptions expected_values_client_options(const std::optional<std::string>& proxy_setting);

// The body, unchanged, once it reads as expected-values JSON with at least one ship's values.
[[nodiscard]] std::expected<std::string, ExpectedValuesError> fetch_expected_values(
    const std::optional<std::string>& proxy_setting, const std::string& url = std::string(DEFAULT_EXPECTED_VALUES_URL),
    const RetrySleep& sleep = {});

}  // namespace quillhaven::data::network
