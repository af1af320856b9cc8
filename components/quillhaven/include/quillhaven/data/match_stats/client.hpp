#pragma once
// The build site's match-statistics service: one POST per match, the answers of this run, a cooldown after
// a failed match and at most five requests in twenty minutes.

#include "krev_data_mgr/http.hpp"
#include "quillhaven_viewmodel/match_stats/cbor.hpp"
#include "quillhaven_viewmodel/match_stats/match_stats.hpp"

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quillhaven::data::match_stats {

using quillhaven_viewmodel::match_stats::MatchStatsError;
using quillhaven_viewmodel::match_stats::MatchStatsRequest;
using quillhaven_viewmodel::match_stats::MatchStatsResponse;
using quillhaven_viewmodel::match_stats::PlayerStatsOut;

// Where the service is and the key it wants; read again for every request, so a changed setting counts.
struct BuildSite {
  std::string address;  // "https://host[:port]", no trailing path
  std::string api_key;
};

// The key may travel over https, or over plain http to this machine only.
[[nodiscard]] bool may_carry_api_key(std::string_view address);

// An answer for 24 players is a few KiB; anything much larger is not the service.
inline constexpr std::size_t kMaxMatchStatsAnswer = 256 * 1024;

class MatchStatsClient {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kCooldown{1200};

  // `options` are the build site client's (proxy, user agent, time-outs); redirects are never followed.
  MatchStatsClient(
      krev_data_mgr::http::HttpOptions options, std::function<BuildSite()> site,
      std::function<Clock::time_point()> now = [] { return Clock::now(); });

  [[nodiscard]] std::expected<MatchStatsResponse, MatchStatsError> fetch(const MatchStatsRequest& request);

 private:
  quillhaven_viewmodel::match_stats::RequestWindow window_;
  krev_data_mgr::http::HttpOptions options_;
  std::function<BuildSite()> site_;
  std::function<Clock::time_point()> now_;
  std::unordered_map<std::uint64_t, MatchStatsResponse> answers_;
  std::unordered_map<std::uint64_t, Clock::time_point> failures_;
};

// Seconds of a Retry-After header that is a whole decimal number of visible ASCII; 1200 otherwise.
[[nodiscard]] std::uint64_t retry_after_seconds(std::optional<std::string_view> header);

}  // namespace quillhaven::data::match_stats
