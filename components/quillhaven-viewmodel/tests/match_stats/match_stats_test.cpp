/*
 * Covers what happens around a stats lookup: building the request from the live roster, wording
 * the errors, limiting how often lookups are made and collecting identities by player name. The
 * request builder returns either a request or an error in one variant, and error_text turns that
 * into a string to compare. Time is passed in as a value, so the window tests need no waiting.
 */
#include <gtest/gtest.h>

#include "quillhaven_viewmodel/match_stats/match_stats.hpp"

using namespace quillhaven_viewmodel::match_stats;
using namespace std::chrono_literals;

namespace {

// By default the entry can be looked up, with account 1 and ship 42; a test passes nullopt to take
// the realm or the account away.
LiveRosterEntry player(std::string name, std::optional<std::string> realm, std::optional<std::uint64_t> account = 1) {
  LiveRosterEntry entry;
  entry.name = std::move(name);
  entry.realm = std::move(realm);
  entry.account_id = account;
  entry.ship_id = 42;
  return entry;
}

std::string error_text(const std::variant<MatchStatsRequest, MatchStatsError>& result) {
  return std::holds_alternative<MatchStatsError>(result) ? std::get<MatchStatsError>(result).to_string() : "";
}

}  // namespace

TEST(MatchStatsRequest, RealmsAndLimits) {
  // Only the first player has both a realm and an account, so the other two are left out without
  // failing the request.
  auto ok =
      build_match_stats_request(7, {player("a", "EU"), player("b", std::nullopt), player("c", "asia", std::nullopt)});
  ASSERT_TRUE(std::holds_alternative<MatchStatsRequest>(ok));
  const auto& request = std::get<MatchStatsRequest>(ok);
  EXPECT_EQ(request.arena_id, 7u);
  EXPECT_EQ(request.players, (std::vector<MatchStatsPlayer>{{42, 1, Realm::Eu}}));

  // An unsupported realm refuses the whole request, even when its player has no account and
  // another player could be looked up.
  EXPECT_EQ(error_text(build_match_stats_request(7, {player("a", "EU"), player("b", "ru", std::nullopt)})),
            "the stats service has no data for realm ru");
  // Exclusion comes before the realm check: the excluded "ru" player causes no realm error, and
  // the other has no account, so nobody is left.
  auto excluded = player("x", "ru");
  excluded.excluded = true;
  EXPECT_EQ(error_text(build_match_stats_request(7, {excluded, player("b", "na", std::nullopt)})),
            "no players in this match can be looked up");

  // The entries are identical, so the limit counts roster entries and not distinct accounts.
  std::vector<LiveRosterEntry> roster(24, player("p", "na"));
  EXPECT_TRUE(std::holds_alternative<MatchStatsRequest>(build_match_stats_request(1, roster)));
  roster.push_back(player("p", "na"));
  EXPECT_EQ(error_text(build_match_stats_request(1, roster)), "25 players is over the 24 the service accepts");
}

TEST(MatchStatsError, Texts) {
  const std::pair<MatchStatsError, std::string_view> cases[] = {
      {{MatchStatsError::RateLimited{30}}, "rate limited, retry in 30s"},
      {{MatchStatsError::Cooldown{5}}, "this match was already tried and the service failed; retry in 5s"},
      {{MatchStatsError::HttpStatus{503}}, "the stats service answered 503"},
      {{MatchStatsError::Unreachable{"timeout"}}, "could not reach the stats service: timeout"},
      {{MatchStatsError::Encode{"e"}}, "could not encode the request: e"},
      {{MatchStatsError::Decode{"d"}}, "could not decode the response: d"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.to_string(), text);
}

TEST(RequestWindow, FiveLookupsPerTwentyMinutes) {
  const auto t0 = RequestWindow::Clock::time_point{} + 10000s;
  RequestWindow window;
  for (int i = 0; i < 4; ++i) window.record_in_window(t0 + std::chrono::minutes(i));
  // No value means another lookup is allowed; otherwise the result is the time until the oldest
  // entry leaves. With five entries at t0 + 6 min, that is 20 - 6 = 14 minutes.
  EXPECT_EQ(window.count_in_window(t0 + 5min), std::nullopt);
  window.record_in_window(t0 + 5min);
  EXPECT_EQ(window.count_in_window(t0 + 6min), std::optional<RequestWindow::Clock::duration>(14min));
  // Asking must not discard old entries, since the next line goes back to an earlier time and
  // still has to find all five.
  EXPECT_EQ(window.count_in_window(t0 + 20min), std::nullopt) << "an entry exactly 1200 s old no longer counts";
  EXPECT_EQ(window.count_in_window(t0 + 6min + 500ms), std::optional<RequestWindow::Clock::duration>(14min - 500ms));
  // An entry in the future of `now` counts as inside.
  EXPECT_EQ(window.count_in_window(t0 - 1s), std::optional<RequestWindow::Clock::duration>(1200s));
}

TEST(LiveIdentities, KeyedByLowerCaseNameLaterWins) {
  auto first = player("Bob", "eu");
  first.clan_tag = "AB";
  first.clan_color = 0xFF123456;
  auto second = player("bOB", "moon");
  second.ship_id = 9;
  auto hidden = player("eve", "eu");
  hidden.excluded = true;
  std::map<std::string, LiveIdentity, std::less<>> identities;
  collect_live_identities({first}, identities);
  // The colour loses its top byte, 0xFF123456 becoming 0x123456.
  EXPECT_EQ(identities.at("bob"), (LiveIdentity{"AB", 0x123456, 42, Realm::Eu, 1}));
  collect_live_identities({second, hidden}, identities);
  ASSERT_EQ(identities.size(), 1u);
  // The later entry replaces the earlier one whole, so the clan tag and colour do not survive from
  // it. An unknown realm is stored as absent here instead of being an error, and the excluded
  // player adds no entry.
  EXPECT_EQ(identities.at("bob"), (LiveIdentity{std::nullopt, std::nullopt, 9, std::nullopt, 1}));
}
