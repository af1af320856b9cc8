#pragma once
// The pure side of the build site's match-statistics lookup: which players of a live roster are asked
// for, how many lookups the rate window lets through, the identities the player tracker receives, and
// the texts of every failure.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillhaven_viewmodel::match_stats {

enum class Realm : std::uint8_t { Eu, Na, Asia };

// "eu", "na" or "asia" after ASCII lower-casing; none otherwise.
[[nodiscard]] std::optional<Realm> parse_realm(std::string_view text);

// One player of the live roster scan.
struct LiveRosterEntry {
  std::optional<std::uint64_t> account_id;
  std::string name;
  std::string clan_tag;  // empty when none
  std::optional<std::string> realm;
  std::uint32_t clan_color = 0;  // 0 when none
  std::uint64_t ship_id = 0;
  bool excluded = false;  // never looked up nor reported
};

struct MatchStatsPlayer {
  std::uint64_t ship_id = 0;
  std::uint64_t account_id = 0;
  Realm realm = Realm::Eu;
  bool operator==(const MatchStatsPlayer&) const = default;
};

struct MatchStatsRequest {
  std::vector<MatchStatsPlayer> players;
  std::uint64_t arena_id = 0;
};

// The most players the service takes in one lookup.
inline constexpr std::size_t kMaxLookupPlayers = 24;

struct MatchStatsError {
  struct NoDataForRealm {
    std::string realm;
  };
  struct NoPlayers {};
  struct TooManyPlayers {
    std::size_t count = 0;
  };
  struct RateLimited {
    std::uint64_t seconds = 0;
  };
  struct Cooldown {
    std::uint64_t seconds = 0;
  };
  struct HttpStatus {
    std::uint16_t code = 0;
  };
  struct Unreachable {
    std::string error;
  };
  struct Encode {
    std::string error;
  };
  struct Decode {
    std::string error;
  };
  std::variant<NoDataForRealm, NoPlayers, TooManyPlayers, RateLimited, Cooldown, HttpStatus, Unreachable, Encode,
               Decode>
      kind;
  [[nodiscard]] std::string to_string() const;
};

[[nodiscard]] std::variant<MatchStatsRequest, MatchStatsError> build_match_stats_request(
    std::uint64_t arena_id, const std::vector<LiveRosterEntry>& roster);

// The send instants of the last 20 minutes; at most 5 lookups inside that window.
class RequestWindow {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kWindow{1200};
  static constexpr std::size_t kLimit = 5;

  void record_in_window(Clock::time_point now);
  // None when a lookup may be sent now, else the time until one may.
  [[nodiscard]] std::optional<Clock::duration> count_in_window(Clock::time_point now) const;

 private:
  std::deque<Clock::time_point> sent_;
};

struct LiveIdentity {
  std::optional<std::string> clan;           // absent for an empty tag
  std::optional<std::uint32_t> clan_colour;  // low 24 bits; absent for 0
  std::uint64_t ship_id = 0;
  std::optional<Realm> realm;
  std::optional<std::uint64_t> account_id;  // the statistics are keyed by it
  bool operator==(const LiveIdentity&) const = default;
};

// Inserts one identity per roster player that is not excluded, keyed by the name in ASCII lower case.
void collect_live_identities(const std::vector<LiveRosterEntry>& roster,
                             std::map<std::string, LiveIdentity, std::less<>>& identities);

}  // namespace quillhaven_viewmodel::match_stats
