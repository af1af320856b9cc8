#pragma once
// The tracker's record of the match in progress: which match (by its start time), the identities of its
// players, and how far the lookup of their statistics got. Shared under the tracker's lock.

#include "quillhaven_config/tracker/rows.hpp"
#include "quillhaven_i18n/worded.hpp"
#include "quillhaven_viewmodel/match_stats/cbor.hpp"
#include "quillhaven_viewmodel/match_stats/match_stats.hpp"

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

namespace quillhaven_viewmodel::player_tracker {

using LiveIdentities = std::map<std::string, match_stats::LiveIdentity, std::less<>>;
using LiveStats = std::unordered_map<quillhaven_config::tracker::AccountId, match_stats::PlayerStatsOut>;

struct LiveStatsStatus {
  struct Idle {
    bool operator==(const Idle&) const = default;
  };
  struct Resolving {
    bool operator==(const Resolving&) const = default;
  };
  struct Fetching {
    bool operator==(const Fetching&) const = default;
  };
  struct Ready {
    LiveStats stats;
    bool operator==(const Ready&) const = default;
  };
  struct Unavailable {
    // The lookup's own words as they are, or words of the interface worded at each draw, so that a change of
    // language shows at once.
    quillhaven_i18n::Worded reason;
    bool operator==(const Unavailable&) const = default;
  };
  std::variant<Idle, Resolving, Fetching, Ready, Unavailable> value;
  bool operator==(const LiveStatsStatus&) const = default;
};

struct LiveMatchRecord {
  // The start time of the match in progress, as the arena description gives it; none between matches.
  std::optional<quillhaven_config::tracker::Instant> match;
  LiveIdentities identities;
  LiveStatsStatus status;

  // A new match: its key, no identities yet and an idle lookup.
  void begin(quillhaven_config::tracker::Instant key);
  [[nodiscard]] bool is_current(const quillhaven_config::tracker::Instant& key) const;
};

// The reason shown for a failed lookup: waits as whole minutes for the two waiting errors, the error's own
// text otherwise.
[[nodiscard]] std::string player_stats_status_text(const match_stats::MatchStatsError& error);
// The same reason kept for later draws, in words of the interface where it has them.
[[nodiscard]] LiveStatsStatus::Unavailable player_stats_unavailable(const match_stats::MatchStatsError& error);
// The match roster could not be read.
[[nodiscard]] LiveStatsStatus::Unavailable roster_unreadable();
// The reason of `unavailable` in the interface language shown now.
[[nodiscard]] std::string unavailable_reason(const LiveStatsStatus::Unavailable& unavailable);

}  // namespace quillhaven_viewmodel::player_tracker
