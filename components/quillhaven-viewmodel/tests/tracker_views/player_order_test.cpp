/*
 * Checks which tracked players are listed, in which order, and how long that order stays valid.
 * Helpers build small trackers around the fixed instant kNow, and the tests compare the account
 * ids returned by tracker_player_order with hand-worked lists. timed_player_order and
 * cached_player_order are held against that same plain result. The last test writes random players
 * and 600 setting combinations to a temporary file, has a Python script order them too, and
 * compares line by line.
 */
#include "quillhaven_viewmodel/tracker_views/player_order.hpp"

#include "quillhaven_viewmodel/player_tracker/record_battle.hpp"
#include "quillhaven_viewmodel/tracker_views/clans.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "qh_test_run/output.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace quillhaven_viewmodel::player_tracker {
namespace {

// The 500 nanoseconds leave room to step a little either way without leaving the second.
constexpr Instant kNow{1'700'000'000, 500};

// Nanoseconds are added without a carry, so kNow.nanos + nanos must stay within 0 to 999'999'999.
// A positive value gives a later instant: before_now(3600, 1) lies one nanosecond inside the last
// hour.
Instant before_now(std::int64_t seconds, std::int32_t nanos = 0) {
  return Instant{kNow.seconds - seconds, kNow.nanos + nanos};
}

// Callers pass the times oldest first, and the division times are a subset of the encounter times.
TrackedPlayer seen(std::string name, std::string clan, std::vector<Instant> at, std::vector<Instant> division = {}) {
  TrackedPlayer p;
  p.last_name = std::move(name);
  p.clan = std::move(clan);
  p.timestamps = std::move(at);
  p.division_encounters.timestamps = std::move(division);
  return p;
}

PlayerTracker tracker_of(TrackedPlayers players, SortedBy::Field field, SortOrder order, TimePeriod period) {
  PlayerTracker tracker;
  tracker.tracked_players = std::move(players);
  tracker.sort_order = {field, order};
  tracker.filter_time_period = period;
  return tracker;
}

TEST(TrackerPlayerOrder, EncounterExactlyAtTheCutoffDoesNotCount) {
  // The cut-off is kNow minus 3600 s, and an encounter must be strictly later to count. Player 1
  // sits exactly on it and drops out; player 2 is one nanosecond past it and stays. With AllTime
  // both are listed, "after" before "at".
  auto tracker = tracker_of({{1, seen("at", "", {before_now(3600)})}, {2, seen("after", "", {before_now(3600, 1)})}},
                            SortedBy::Field::Name, SortOrder::Asc, TimePeriod::LastHour);
  EXPECT_EQ(tracker_player_order(tracker, kNow), (std::vector<AccountId>{2}));
  tracker.filter_time_period = TimePeriod::AllTime;
  EXPECT_EQ(tracker_player_order(tracker, kNow), (std::vector<AccountId>{2, 1}));
}

// The order holds until the moving cut-off reaches the earliest time that decides a place: a listed player's
// latest time (it leaves the table), or for the in-range count a listed player's earliest time in the period.
TEST(TrackerPlayerOrder, TheOrderHoldsUntilTheCutoffReachesATimeThatDecidesAPlace) {
  // Player 1 has two times in the hour, so its latest and its earliest in range differ: 100 s and
  // 3500 s ago. Player 3 is outside the hour from the start and so sets no deadline.
  const TrackedPlayers players{{1, seen("a", "", {before_now(3500), before_now(100)})},
                               {2, seen("b", "", {before_now(3000)})},
                               {3, seen("c", "", {before_now(7200)})}};
  struct Case {
    SortedBy::Field field;
    TimePeriod period;
    std::optional<Instant> holds_before;
  };
  // By name or last encounter, the first change is b leaving, when the cut-off reaches 3000 s ago.
  // By in-range count it comes sooner, when a loses its time at 3500 s ago. AllTime has no
  // cut-off, so its order has no end.
  for (const Case& c : {Case{SortedBy::Field::Name, TimePeriod::LastHour, before_now(3000)},
                        Case{SortedBy::Field::LastEncountered, TimePeriod::LastHour, before_now(3000)},
                        Case{SortedBy::Field::TimesEncounteredInTimeRange, TimePeriod::LastHour, before_now(3500)},
                        Case{SortedBy::Field::Name, TimePeriod::AllTime, std::nullopt}}) {
    const auto tracker = tracker_of(players, c.field, SortOrder::Asc, c.period);
    const TimedPlayerOrder order = timed_player_order(tracker, kNow);
    EXPECT_EQ(order.rows, tracker_player_order(tracker, kNow));
    EXPECT_EQ(order.holds_before, c.holds_before) << static_cast<int>(c.field);
    if (!c.holds_before) continue;
    // Moved on so that the cut-off stands one nanosecond before that time, then on it.
    const Instant cutoff = *period_cutoff(c.period, kNow);
    // Shifts the clock by the distance from the present cut-off to the deciding time: from 3600 s
    // ago to 3000 s ago is 600 s on, and to 3500 s ago is 100 s on. The extra nanosecond picks the
    // side of the boundary.
    const auto moved = [&](std::int32_t extra) {
      Instant later = kNow;
      later.seconds += c.holds_before->seconds - cutoff.seconds;
      later.nanos += c.holds_before->nanos - cutoff.nanos + extra;
      return later;
    };
    EXPECT_EQ(tracker_player_order(tracker, moved(-1)), order.rows) << static_cast<int>(c.field);
    if (c.field == SortedBy::Field::TimesEncounteredInTimeRange) {
      // Here a's count falls from 2 to 1 and ties with b's, so the rows need not differ; the count
      // itself is checked instead.
      EXPECT_EQ(count_in_range(tracker.tracked_players.at(1), period_cutoff(c.period, moved(0)), false), 1U);
    } else {
      EXPECT_NE(tracker_player_order(tracker, moved(0)), order.rows) << static_cast<int>(c.field);
    }
  }
}

// The kept order is handed back while nothing it was made from changed, and made again when the players, a
// setting or the passing of time (past the deciding time, or back) changes what it would be.
TEST(TrackerPlayerOrder, TheKeptOrderIsMadeAgainWhenWhatItWasMadeFromChanged) {
  auto tracker = tracker_of({{1, seen("a", "", {before_now(3500), before_now(100)})},
                             {2, seen("b", "", {before_now(3000)})},
                             {3, seen("c", "", {before_now(7200)})}},
                            SortedBy::Field::Name, SortOrder::Asc, TimePeriod::LastHour);
  std::shared_ptr<const PlayerOrderCache> cache;
  const auto later = [](std::int64_t seconds) { return Instant{kNow.seconds + seconds, kNow.nanos}; };
  EXPECT_EQ(cached_player_order(cache, tracker, kNow), (std::vector<AccountId>{1, 2}));
  const PlayerOrderCache* first = cache.get();
  // b's only time leaves the hour 600 seconds on: until then the same order is handed back.
  EXPECT_EQ(cached_player_order(cache, tracker, later(599)), (std::vector<AccountId>{1, 2}));
  // Equal rows could also come from a rebuilt order, so the object's address is compared to show
  // that the kept one was reused.
  EXPECT_EQ(cache.get(), first);
  EXPECT_EQ(cached_player_order(cache, tracker, later(600)), (std::vector<AccountId>{1}));
  EXPECT_NE(cache.get(), first);
  // The order kept at 600 s on holds only player 1. It would be wrong for an earlier clock, where
  // b is back inside the hour, so an order needs a lower time bound as well as an upper one.
  EXPECT_EQ(cached_player_order(cache, tracker, kNow), (std::vector<AccountId>{1, 2})) << "the clock went back";

  // Each change follows the ones before it.
  struct Change {
    const char* what;
    std::function<void(PlayerTracker&)> change;
    std::vector<AccountId> rows;
  };
  // The added player does not raise the revision, so the cache has to notice it without that. The
  // two edits inside an existing player do raise it. "0" sorts below the letters, which puts
  // player 4 last in descending order; once its single encounter is a division one it disappears,
  // until division mates are shown.
  const std::vector<Change> changes{
      {"sort", [](PlayerTracker& t) { t.sort_order.order = SortOrder::Desc; }, {2, 1}},
      {"filter", [](PlayerTracker& t) { t.player_filter = "B"; }, {2}},
      {"filter cleared", [](PlayerTracker& t) { t.player_filter.clear(); }, {2, 1}},
      {"period", [](PlayerTracker& t) { t.filter_time_period = TimePeriod::LastSixHours; }, {3, 2, 1}},
      {"a new player", [](PlayerTracker& t) { t.tracked_players[4] = seen("d", "", {before_now(10)}); }, {4, 3, 2, 1}},
      {"a renamed player, the revision raised",
       [](PlayerTracker& t) {
         t.tracked_players.at(4).last_name = "0";
         t.raise_revision();
       },
       {3, 2, 1, 4}},
      {"a division encounter, the revision raised",
       [](PlayerTracker& t) {
         t.tracked_players.at(4).division_encounters.timestamps = {before_now(10)};
         t.raise_revision();
       },
       {3, 2, 1}},
      {"division mates shown", [](PlayerTracker& t) { t.show_division_mates = true; }, {3, 2, 1, 4}},
  };
  for (const Change& c : changes) {
    c.change(tracker);
    EXPECT_EQ(cached_player_order(cache, tracker, kNow), c.rows) << c.what;
    // The uncached order on the same tracker guards against a stale cache and a wrong expected
    // list alike.
    EXPECT_EQ(cached_player_order(cache, tracker, kNow), tracker_player_order(tracker, kNow)) << c.what;
  }
}

TEST(TrackerPlayerOrder, DivisionEncountersCountOnlyWhenDivisionMatesAreShown) {
  const Instant a = before_now(100), b = before_now(50);
  // Both of player 1's encounters are division ones, so it has nothing left to count and is not
  // listed. Player 2 keeps its encounter at a.
  auto tracker = tracker_of({{1, seen("mate", "", {a, b}, {a, b})}, {2, seen("other", "", {a, b}, {b})}},
                            SortedBy::Field::TimesEncountered, SortOrder::Desc, TimePeriod::AllTime);
  EXPECT_EQ(tracker_player_order(tracker, kNow), (std::vector<AccountId>{2}));
  tracker.show_division_mates = true;
  const auto shown = tracker_player_order(tracker, kNow);
  // Both players now count two encounters, so just the number of rows is checked, not how the tie
  // is ordered.
  EXPECT_EQ(shown.size(), 2U);
  // Without division mates player 2 counts one encounter, with them two; its last one is then b.
  tracker.show_division_mates = false;
  tracker.sort_order = {SortedBy::Field::LastEncountered, SortOrder::Desc};
  // Placed between a (100 s ago) and b (50 s ago). Player 3 comes first only if player 2's
  // division encounter at b is left out of its last-encountered time; counting b would put player
  // 2 ahead.
  tracker.tracked_players[3] = seen("late", "", {before_now(70)});
  EXPECT_EQ(tracker_player_order(tracker, kNow), (std::vector<AccountId>{3, 2}));
}

TEST(TrackerPlayerOrder, CountsFarAboveThePlayerCountSortAlike) {
  std::vector<Instant> many;
  // 200 encounters against three players: a sort that used the number of players as a bound on the
  // counts would misplace player 2. The times run oldest first, from 1000 s to 801 s ago.
  for (int i = 0; i < 200; ++i) many.push_back(before_now(1000 - i));
  auto tracker = tracker_of({{1, seen("few", "", {before_now(5), before_now(4)})},
                             {2, seen("many", "", many)},
                             {3, seen("one", "", {before_now(3)})}},
                            SortedBy::Field::TimesEncountered, SortOrder::Desc, TimePeriod::AllTime);
  EXPECT_EQ(tracker_player_order(tracker, kNow), (std::vector<AccountId>{2, 1, 3}));
  tracker.sort_order.order = SortOrder::Asc;
  EXPECT_EQ(tracker_player_order(tracker, kNow), (std::vector<AccountId>{3, 1, 2}));
}

// One battle recorded by two of the user's accounts, Rook (1) and Wren (2), both in OWN, against Foe (4) of
// SEA: each recording tracks the other account, as recording does, yet neither is listed nor a clan member.
TEST(TrackerPlayerOrder, TheUsersAccountsRecordingOneBattleListOnlyTheOthers) {
  // Builds the same battle as seen by either account: arena, time and roster are equal, and only
  // the number beside each vehicle changes, with 0 marking the recorder.
  const auto recorded_by = [](const std::string& recorder) {
    RecordedBattle b;
    b.arena = 100;
    b.time = before_now(60);
    b.vehicles = {{"Rook", recorder == "Rook" ? 0U : 1U}, {"Wren", recorder == "Wren" ? 0U : 1U}, {"Foe", 2U}};
    b.roster = {{"Rook", "OWN", 3, 1, std::nullopt, false},
                {"Wren", "OWN", 3, 2, std::nullopt, false},
                {"Foe", "SEA", 8, 4, std::nullopt, false}};
    return b;
  };
  PlayerTracker tracker;
  tracker.filter_time_period = TimePeriod::AllTime;
  tracker.sort_order = {SortedBy::Field::Name, SortOrder::Asc};
  tracker.record_battle(recorded_by("Rook"));
  // The first recording tracks Wren and Foe, the second adds Rook, which makes three tracked
  // players. Both recorders also end up in own_accounts, and the views use that set to leave them
  // out.
  tracker.record_battle(recorded_by("Wren"));
  EXPECT_EQ(tracker.tracked_players.size(), 3U) << "the tracker itself keeps what recording gave it";
  EXPECT_EQ(tracker.own_accounts, (std::unordered_set<AccountId>{1, 2}));
  EXPECT_EQ(tracker_player_order(tracker, kNow), (std::vector<AccountId>{4}));

  const auto rows = clans::clan_breakdown(tracker.tracked_players, {}, {}, std::nullopt, false, tracker.own_accounts);
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].clan, "SEA");
  // Foe's figure stays 1 although the battle was recorded twice.
  EXPECT_EQ(rows[0].members, (std::vector<clans::ClanMember>{{4, 1}}));
}

TEST(TrackerPlayerOrder, FilterFoldsAsciiCaseOverClanNameAndFormerNames) {
  TrackedPlayers players{{1, seen("Alpha", "XY", {before_now(10)})},
                         {2, seen("beta", "ALP", {before_now(10)})},
                         {3, seen("gamma", "", {before_now(10)})},
                         {4, seen("\xc3\x89lan", "", {before_now(10)})}};
  // The 3 is an account id, not a position: this gives "gamma" a former name, its sole match for
  // the filter.
  players[3].names = {"OldALPACA"};
  auto tracker = tracker_of(players, SortedBy::Field::Name, SortOrder::Asc, TimePeriod::AllTime);
  tracker.player_filter = "aLp";
  EXPECT_EQ(tracker_player_order(tracker, kNow), (std::vector<AccountId>{1, 2, 3}));
  // Only ASCII letters fold: "é" does not match "É".
  tracker.player_filter = "\xc3\xa9";
  EXPECT_TRUE(tracker_player_order(tracker, kNow).empty());
}

TEST(TrackerPlayerOrder, NamesOrderByteByBytePastTheirFirstSixteenBytes) {
  // Long shared beginnings, bytes above 0x7f, a zero byte and a prefix of another name.
  const std::vector<std::string> names{"player_0123456789_b",
                                       "player_0123456789_a",
                                       "player_0123456789",
                                       "\xc3\x80ric",
                                       "Zed",
                                       std::string("a\0b", 3),
                                       "a",
                                       ""};
  TrackedPlayers players;
  for (std::size_t i = 0; i < names.size(); ++i)
    players[static_cast<AccountId>(i)] = seen(names[i], "", {before_now(5)});
  auto tracker = tracker_of(players, SortedBy::Field::Name, SortOrder::Asc, TimePeriod::AllTime);
  std::vector<std::string> sorted = names;
  // std::string compares bytes as unsigned, so the name starting with C3 comes last and "Zed"
  // comes before "a". No two names are equal, so the descending order is the exact reverse.
  std::ranges::sort(sorted);
  std::vector<std::string> listed;
  for (const AccountId key : tracker_player_order(tracker, kNow)) listed.push_back(players.at(key).last_name);
  EXPECT_EQ(listed, sorted);
  tracker.sort_order.order = SortOrder::Desc;
  listed.clear();
  for (const AccountId key : tracker_player_order(tracker, kNow)) listed.push_back(players.at(key).last_name);
  std::ranges::reverse(sorted);
  EXPECT_EQ(listed, sorted);
}

// --- Against the reference written in Python -------------------------------------------------------------

std::string hex(const std::string& bytes) {
  if (bytes.empty()) return "-";
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // The unsigned type matters: with a signed char, a byte such as 0xC3 would be negative and c >>
  // 4 would index before the digits.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Runs the script on the file and returns its whole output. EXPECT is used because ASSERT needs a
// void function; on failure the empty text makes the caller stop at case 0.
std::string run_reference(const std::string& input_path) {
  const auto out = qh_test::program_output({"/usr/bin/python3", PLAYER_ORDER_REFERENCE, input_path});
  EXPECT_TRUE(out) << "the reference failed";
  return out.value_or("");
}

TEST(TrackerPlayerOrder, MatchesTheReferenceOnRandomPlayers) {
  // The fixed seed gives the same players on each run, so a reported case number can be looked at
  // again.
  std::mt19937_64 random(46122);
  const std::vector<std::string> pieces{"a", "A", "b", "B", "c", "\xc3\x89", "\xc3\xa9", "z"};
  const auto word = [&](std::size_t max) {
    std::string out;
    // Zero to max pieces, so empty words occur. The small set of pieces makes equal names and
    // filter hits frequent.
    for (std::size_t n = random() % (max + 1); n > 0; --n) out += pieces[random() % pieces.size()];
    return out;
  };
  // Instants exactly at each cutoff and one nanosecond either side, besides random ones.
  std::vector<Instant> moments;
  for (std::int64_t hours : {1, 6, 24, 168, 720}) {
    for (std::int32_t d : {-1, 0, 1}) moments.push_back(before_now(hours * 3600, d));
  }

  TrackedPlayers players;
  for (int i = 0; i < 300; ++i) {
    TrackedPlayer p;
    p.last_name = word(3);
    p.clan = word(2);
    for (std::size_t n = random() % 3; n > 0; --n) p.names.insert(word(4));
    // The set sorts the times and drops duplicates, so the list made from it is strictly
    // ascending.
    std::set<Instant> at;
    for (std::size_t n = random() % 6; n > 0; --n) {
      // About a third of the times come from the boundary list. The others reach back 800 hours,
      // past the longest cut-off of 720, so some fall outside the bounded periods.
      at.insert(random() % 3 == 0 ? moments[random() % moments.size()]
                                  : before_now(static_cast<std::int64_t>(random() % (800 * 3600)),
                                               static_cast<std::int32_t>(random() % 3)));
    }
    p.timestamps.assign(at.begin(), at.end());
    // Picking from the player's own times keeps the division list an ascending subset of them.
    for (const Instant& t : p.timestamps) {
      if (random() % 3 == 0) p.division_encounters.timestamps.push_back(t);
    }
    players[random()] = std::move(p);
  }

  std::ostringstream input;
  // First line: player count and the current instant. Each player line then puts a count before
  // each of its variable-length lists, so the reader knows where a list ends. The size is taken
  // from the map because equal random keys would merge players.
  input << players.size() << ' ' << kNow.seconds << ' ' << kNow.nanos << '\n';
  for (const auto& [key, p] : players) {
    input << key << ' ' << hex(p.last_name) << ' ' << hex(p.clan) << ' ' << p.names.size();
    for (const auto& name : p.names) input << ' ' << hex(name);
    input << ' ' << p.timestamps.size();
    for (const auto& t : p.timestamps) input << ' ' << t.seconds << ' ' << t.nanos;
    input << ' ' << p.division_encounters.timestamps.size();
    for (const auto& t : p.division_encounters.timestamps) input << ' ' << t.seconds << ' ' << t.nanos;
    input << '\n';
  }

  PlayerTracker tracker;
  tracker.tracked_players = players;
  std::ostringstream expected_cases;
  std::vector<std::string> ours;
  const std::vector<std::string> filters{"", "a", "B", "\xc3\xa9", "zz"};
  // 5 columns, 2 directions, 6 periods, 2 division settings and 5 filters make 600 cases. The
  // enums travel as plain numbers, so the script must number columns and periods as the enums do;
  // reordering an enum breaks the match.
  for (int column = 0; column < 5; ++column) {
    for (int descending = 0; descending < 2; ++descending) {
      for (int period = 0; period < 6; ++period) {
        for (int division = 0; division < 2; ++division) {
          for (const std::string& filter : filters) {
            expected_cases << column << ' ' << descending << ' ' << period << ' ' << division << ' ' << hex(filter)
                           << '\n';
            tracker.sort_order = {static_cast<SortedBy::Field>(column), descending ? SortOrder::Desc : SortOrder::Asc};
            tracker.filter_time_period = static_cast<TimePeriod>(period);
            tracker.show_division_mates = division == 1;
            tracker.player_filter = filter;
            std::string line;
            for (const AccountId key : tracker_player_order(tracker, kNow)) {
              // Ids are joined with single spaces. A case that lists nobody gives an empty line,
              // which the reference has to print too so that later lines stay aligned.
              line += (line.empty() ? "" : " ") + std::to_string(key);
            }
            ours.push_back(line);
          }
        }
      }
    }
  }
  // The case count precedes the cases in the file but is known only after the loops, hence the
  // separate buffer.
  input << ours.size() << '\n' << expected_cases.str();

  char path[] = "/tmp/player_order_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // mkstemp has created the file under a unique name; the descriptor is not needed because the
  // file is written through a stream opened by path.
  close(fd);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the script reads it.
  std::ofstream(path) << input.str();
  std::istringstream reference(run_reference(path));
  std::remove(path);

  std::size_t listed = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    std::string line;
    ASSERT_TRUE(std::getline(reference, line)) << "the reference stopped at case " << i;
    EXPECT_EQ(ours[i], line) << "case " << i;
    listed += ours[i].empty() ? 0 : 1;
  }
  // The cases list players at all, so the comparison says something.
  EXPECT_GT(listed, ours.size() / 2);
}

}  // namespace
}  // namespace quillhaven_viewmodel::player_tracker
