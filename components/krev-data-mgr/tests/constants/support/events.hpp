#pragma once
// The warning texts of the constants module as tests expect them: the message, then its fields.

#include <cstdint>
#include <string>
#include <string_view>

namespace constants_test {

inline constexpr std::string_view kTarget = "krev_data_mgr::constants";
inline const std::string kHttp500 = "GitHub returned HTTP 500";
inline const std::string kHttp404 = "GitHub returned HTTP 404";
inline const std::string kRateLimited = "GitHub API rate limit is spent for this IP address; it resets hourly";

inline std::string request_event(std::string_view message, std::string_view path, std::string_view err) {
  return std::string(message) + " host=api.github.com path=" + std::string(path) + " err=" + std::string(err);
}
inline std::string manifest_failed(std::string_view err) {
  return request_event("fetching constants manifest", "manifest.json", err);
}
inline std::string build_failed(std::uint32_t build, std::string_view err) {
  return request_event("fetching constants build", "data/versions/" + std::to_string(build) + ".json", err);
}
inline std::string fallback_event(std::string_view prefix, std::string_view err, std::uint32_t build) {
  return std::string(prefix) + std::string(err) + " build=" + std::to_string(build);
}

}  // namespace constants_test
