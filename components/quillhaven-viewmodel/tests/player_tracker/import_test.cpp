/*
 * Exercises the reading of a stored tracker blob, the view modes kept in the same blob, the
 * import's error messages and the checks on the cached expected values. The blob parser accepts a
 * record either as an object or as a positional array, and yields players sorted and without
 * duplicates, keyed by account. Those players then go to PlayerTracker::import_rows, so the key
 * has to be right before rows are made. The cache tests work on a real file in a temporary
 * directory, because its age is taken from the file system.
 */
#include "quillhaven_viewmodel/player_tracker/import.hpp"
#include "quillhaven_viewmodel/player_tracker/expected_values.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace quillhaven_viewmodel::player_tracker;

// 2024-01-01T00:00:00Z and the day after, as Python's datetime gives them.
constexpr Instant kJan1{1704067200, 0};
constexpr Instant kJan2{1704153600, 0};

// Holds unsorted and repeated values on purpose, and leaves out the notes and division encounters
// so that their defaults are tested. The extra text goes in just before the closing brace, so it
// must begin with its own comma.
std::string player_json(std::string_view extra = "") {
  return R"({"last_name":"Bob","db_id":12,"names":["a","b","a"],"clan_id":-3,"clan":"ABC",)"
         R"("timestamps":["2024-01-02T00:00:00Z","2024-01-01T01:00:00+01:00","2024-01-02T00:00:00Z"],)"
         R"("arena_ids":[5,3,5,-1])" +
         std::string(extra) + "}";
}

TEST(TrackerBlob, ReadsPlayers) {
  auto players = parse_tracker_blob(R"( {"sort_order":{"Name":"Asc"},"player_filter":"x","win_rate_mode":"Ship",
      "tracked_players":{"12":)" + player_json() +
                                    R"(}} )");
  ASSERT_TRUE(players.has_value()) << players.error();
  ASSERT_EQ(players->size(), 1u);
  const TrackedPlayer& p = players->at(12);
  EXPECT_EQ(p.last_name, "Bob");
  EXPECT_EQ(p.names, (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(p.clan_id, -3);
  // 01:00 at offset +01:00 is midnight UTC, so that entry equals kJan1; the repeated second of
  // January is kept once and the order becomes ascending.
  EXPECT_EQ(p.timestamps, (std::vector<Instant>{kJan1, kJan2}));
  EXPECT_EQ(p.arena_ids, (std::vector<ArenaId>{-1, 3, 5}));
  EXPECT_EQ(p.notes, "");
  EXPECT_EQ(p.division_encounters, DivisionEncounters{});

  // The view modes are read on their own and pass over the players; the mode that is not given
  // keeps its default, Detailed.
  auto modes = parse_legacy_view_modes(R"({"tracked_players":{},"win_rate_mode":"Ship","show_division_mates":true})");
  ASSERT_TRUE(modes.has_value()) << modes.error();
  EXPECT_EQ(*modes, (ViewModes{WinRateMode::Ship, CurrentMatchViewMode::Detailed, true}));

  // In the positional form the order is last name, account, names, clan id, clan, timestamps,
  // arena ids, notes and division encounters. The last element may itself be an object, and its
  // lists are sorted as well.
  auto array_form = parse_tracker_blob(
      R"({"tracked_players":{"-7":["n",-7,[],0,"",[],[],"note",{"arena_ids":[2,1],"timestamps":[]}]}})");
  ASSERT_TRUE(array_form.has_value()) << array_form.error();
  EXPECT_EQ(array_form->at(-7).notes, "note");
  EXPECT_EQ(array_form->at(-7).division_encounters.arena_ids, (std::vector<ArenaId>{1, 2}));

  for (std::string_view empty : {"{}", R"({"tracked_players":{}})", "[]"}) {
    auto none = parse_tracker_blob(empty);
    ASSERT_TRUE(none.has_value()) << empty;
    EXPECT_TRUE(none->empty());
  }
}

TEST(TrackerBlob, RefusesWhatIsNotItsForm) {
  const std::string player = player_json();
  // Among these are a repeated field, a missing clan, arrays of 6 and 10 elements, a time without
  // an offset, an arena id written as 1.0, one equal to 2^63 (one past the signed range) and text
  // after the closing brace. An empty text is refused here, while the view modes take it as
  // defaults.
  const std::string cases[] = {
      R"({"tracked_players":{},"tracked_players":{}})",
      R"({"tracked_players":{"x":)" + player + "}}",
      R"({"tracked_players":{"12":{"last_name":"Bob","db_id":12,"names":[],"clan_id":0,"timestamps":[],"arena_ids":[]}}})",
      R"({"tracked_players":{"12":)" + player_json(R"(,"clan":"again")") + "}}",
      R"({"tracked_players":{"12":["n",12,[],0,"",[]]}})",
      R"({"tracked_players":{"12":["n",12,[],0,"",[],[],"",{},1]}})",
      R"({"tracked_players":{"12":["n",12,[],0,"",["2024-01-01T00:00:00"],[]]}})",
      R"({"tracked_players":{"12":["n",12,[],0,"",[],[1.0]]}})",
      R"({"tracked_players":{"12":["n",12,[],0,"",[],[9223372036854775808]]}})",
      R"({"tracked_players":{}} x)",
      "",
      std::string(200, '[') + std::string(200, ']'),
  };
  for (const auto& text : cases) EXPECT_FALSE(parse_tracker_blob(text).has_value()) << text;

  auto short_array = parse_tracker_blob(R"({"tracked_players":{"1":["n",1]}})");
  ASSERT_FALSE(short_array.has_value());
  // The message names the full 9 elements, although an array of 7, without notes and division
  // encounters, is accepted.
  EXPECT_NE(short_array.error().find("struct TrackedPlayer with 9 elements"), std::string::npos) << short_array.error();
}

TEST(TrackerBlob, KeepsAPlayerUnderItsKey) {
  // The capture has to exist before the first parse, since the messages are counted over both
  // parses.
  qh_test::LogCapture logs({"quillhaven_viewmodel::player_tracker::store"});
  auto players = parse_tracker_blob(R"({"tracked_players":{"5":["n",6,[],0,"",[],[1]],"5":["m",5,[],0,"",[],[2]]}})");
  ASSERT_TRUE(players.has_value()) << players.error();
  // A repeated account key is allowed, unlike a repeated field, and the later record wins.
  EXPECT_EQ(players->at(5).last_name, "m");
  // A record naming another account than its key is written under the key, encounters and all.
  players = parse_tracker_blob(R"({"tracked_players":{"5":["n",6,[],0,"",[],[1]]}})");
  ASSERT_TRUE(players.has_value());
  EXPECT_EQ(players->at(5).db_id, 5);
  EXPECT_EQ(logs.messages().size(), 2u);  // one for each parse of the mismatched member
  const auto rows = PlayerTracker::import_rows(*players);
  EXPECT_EQ(rows.players.at(0).row.account_id, 5);
  EXPECT_EQ(rows.arenas.at(0).account_id, 5);
}

TEST(TrackerViewModes, Forms) {
  const ViewModes defaults;
  // An empty text, or one of whitespace only, including the Unicode em space, gives the defaults.
  // A mode may be a plain string or an object whose single key maps to null, and a positional
  // array may stop early.
  const std::pair<std::string_view, ViewModes> good[] = {
      {"", defaults},
      {" \t\xE2\x80\x83", defaults},
      {"{}", defaults},
      {"[]", defaults},
      {R"(["Ship"])", {WinRateMode::Ship, CurrentMatchViewMode::Detailed, false}},
      {R"({"win_rate_mode":{"Ship":null},"current_match_view_mode":"Compact"})",
       {WinRateMode::Ship, CurrentMatchViewMode::Compact, false}},
  };
  for (const auto& [text, modes] : good) {
    auto read = parse_legacy_view_modes(text);
    ASSERT_TRUE(read.has_value()) << text << ": " << read.error();
    EXPECT_EQ(*read, modes) << text;
  }
  // Mode names are case-sensitive, the object form takes nothing but null, a number is no boolean,
  // and a fourth element is one too many.
  for (std::string_view bad : {R"({"win_rate_mode":"ship"})", R"({"win_rate_mode":{"Ship":1}})",
                               R"({"show_division_mates":1})", R"(["Ship","Compact",false,1])"}) {
    EXPECT_FALSE(parse_legacy_view_modes(bad).has_value()) << bad;
  }
}

TEST(StoredTrackerImport, Messages) {
  // Parse and Tidy hide their detail "x" behind a fixed sentence, whereas Import passes on the
  // text of the error it wraps.
  EXPECT_EQ((StoredTrackerImportError{StoredTrackerImportError::Parse{"x"}}.to_string()),
            "the stored tracker could not be read");
  EXPECT_EQ((StoredTrackerImportError{StoredTrackerImportError::Tidy{"x"}}.to_string()),
            "the imported tracker could not be tidied up");
  const quillhaven_config::tracker::TrackerImportError fold{quillhaven_config::tracker::TrackerImportError::MustFold{}};
  EXPECT_EQ((StoredTrackerImportError{StoredTrackerImportError::Import{fold}}.to_string()), fold.to_string());
}

TEST(ExpectedValues, StaleAfterSevenDays) {
  krev_core::TempDir dir("qh-ev");
  ASSERT_FALSE(dir.path().empty());
  const auto file = dir.path() / "pr_expected_values.json";
  // A file that does not exist counts as stale, so a first start needs no special case.
  EXPECT_TRUE(expected_values_stale(file, std::chrono::system_clock::now()));
  std::ofstream(file) << R"({"time":1,"data":{"7":[1000,0.5,52]}})";
  // The times below are relative to the file's own modification time, which keeps the result
  // independent of the clock. The "time" of 1 inside the JSON has no influence, or the file would
  // never be fresh.
  const auto written = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(file));
  using std::chrono::seconds;
  // 604800 s is exactly seven days and still fresh; one second more is stale. A file dated after
  // the given time is stale too.
  EXPECT_FALSE(expected_values_stale(file, written + seconds(604800)));
  EXPECT_TRUE(expected_values_stale(file, written + seconds(604801)));
  EXPECT_TRUE(expected_values_stale(file, written - seconds(1)));
}

TEST(ExpectedValues, FreshButUnusableCacheIsStale) {
  krev_core::TempDir dir("qh-ev");
  ASSERT_FALSE(dir.path().empty());
  const auto file = dir.path() / "pr_expected_values.json";
  // Cut short mid-write, emptied, or without any ship's values: downloaded again at once.
  for (const char* text : {R"({"time":1,"data":{"7":[1000,0.5)", "", R"({"time":1,"data":{"7":[]}})"}) {
    std::ofstream(file, std::ios::trunc) << text;
    const auto written = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(file));
    // One second after writing, age cannot be the reason, so the content must be what makes it
    // stale.
    EXPECT_TRUE(expected_values_stale(file, written + std::chrono::seconds(1))) << text;
  }
}

TEST(ExpectedValues, EmptyUnlessOneShipHasValues) {
  auto empty = [](std::string_view text) { return expected_values_are_empty(std::as_bytes(std::span(text))); };
  EXPECT_TRUE(empty(R"({"time":1,"data":{"1":[],"2":[]}})"));
  EXPECT_TRUE(empty(R"({"time":1,"data":{}})"));
  // Values may come as an object or as an array; one ship that has them is enough, even beside a
  // ship with an empty list.
  EXPECT_FALSE(empty(R"({"time":1,"data":{"1":[],"2":{"average_damage_dealt":1,"average_frags":1,"win_rate":50}}})"));
  // Text that cannot be parsed counts as empty instead of raising an error.
  EXPECT_TRUE(empty("not json"));
}

}  // namespace
