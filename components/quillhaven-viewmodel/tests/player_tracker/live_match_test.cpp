/*
 * Checks the status line shown for a failed stats lookup, and the record of the current live
 * match, which is reset as a whole whenever another match begins.
 */
#include <gtest/gtest.h>

#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/player_tracker/live_match.hpp"

using namespace quillhaven_viewmodel::player_tracker;
using quillhaven_viewmodel::match_stats::MatchStatsError;

TEST(LiveMatchStatusText, WaitsInWholeMinutesOtherErrorsAsTheyRead) {
  // The locale is shared by the whole process, so it is set before the first comparison and put
  // back at the end for the tests that follow.
  quillhaven_i18n::set_current_locale("en");
  const struct {
    // Waits are rounded up and never fall below one minute: 0 and 60 s give 1, 61 s gives 2.
    // Cooldown shares the rate limit's wording here.
    MatchStatsError error;
    const char* text;
  } cases[] = {
      {{MatchStatsError::RateLimited{0}}, "Rate limited, retry in 1 minute"},
      {{MatchStatsError::RateLimited{60}}, "Rate limited, retry in 1 minute"},
      {{MatchStatsError::RateLimited{61}}, "Rate limited, retry in 2 minutes"},
      {{MatchStatsError::Cooldown{1200}}, "Rate limited, retry in 20 minutes"},
      {{MatchStatsError::NoPlayers{}}, "no players in this match can be looked up"},
      {{MatchStatsError::Unreachable{"timed out"}}, "could not reach the stats service: timed out"},
  };
  for (const auto& c : cases) EXPECT_EQ(player_stats_status_text(c.error), c.text);

  quillhaven_i18n::set_current_locale("de");
  EXPECT_EQ(player_stats_status_text({MatchStatsError::Cooldown{90}}),
            "Anfragelimit erreicht, neuer Versuch in 2 minutes");
  quillhaven_i18n::set_current_locale("en");
}

TEST(LiveMatchRecord, ANewMatchStartsIdleWithoutIdentities) {
  LiveMatchRecord record;
  // A record that has not begun matches no key, and later both parts of the key must agree.
  EXPECT_FALSE(record.is_current({5, 0}));
  record.begin({5, 1});
  record.identities["a"] = {};
  record.status.value = LiveStatsStatus::Fetching{};
  EXPECT_TRUE(record.is_current({5, 1}));
  EXPECT_FALSE(record.is_current({5, 2}));
  record.begin({6, 0});
  EXPECT_TRUE(record.identities.empty());
  EXPECT_EQ(record.status, LiveStatsStatus{});
  EXPECT_FALSE(record.is_current({5, 1}));
}
