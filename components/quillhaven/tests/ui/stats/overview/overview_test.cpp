/*
 * Checks the overview from its texts to its clicks. The first half calls the functions that build
 * the summary line, the ship sections, the copied tables and the achievement totals, and compares
 * their results without drawing. The second half draws these parts in a headless ImGui window,
 * looks up texts in what was drawn and uses their positions for hovering and clicking, so a frame
 * must come before a lookup and a lookup before a click. Games come from `game` and
 * `with_achievements`, and a fake lookup stands in for ship names and achievement translations.
 */
#include "quillhaven/ui/stats/overview/overview.hpp"

#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../../../../quillhaven-viewmodel/tests/support/fake_lookup.hpp"
#include "../../../support/drawn_text.hpp"
#include "../../../support/headless_imgui.hpp"
#include "../../../support/reachable.hpp"
#include "../../../support/run_program.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillhaven::ui::stats::overview {
namespace {

namespace vm = quillhaven_viewmodel::session_stats;
using state::tabs::stats::PerGameStat;
using state::tabs::stats::SessionStats;
using Kind = SummaryItem::Kind;

// One game: ship, sort key, outcome ('W', 'L', 'D' or '-' for none), damage and frags.
PerGameStat game(std::uint64_t ship, std::string sort_key, char outcome, std::uint64_t damage = 0,
                 std::int64_t frags = 0) {
  PerGameStat g;
  g.ship_id = ship;
  g.sort_key = std::move(sort_key);
  // Copied from the field, because the parameter has been moved from by now.
  g.game_time = g.sort_key;
  g.is_win = outcome == 'W';
  g.is_loss = outcome == 'L';
  // With '-' the three flags stay false: the game counts as played but not as won, lost or drawn.
  g.is_draw = outcome == 'D';
  g.damage = damage;
  g.frags = frags;
  return g;
}

// Ship 1001 expects 50000 damage, 1 frag and 50% wins; one won game of 60000 damage and 2 frags rates 2216.67.
std::shared_ptr<const ExpectedValuesData> expected_1001() {
  auto data = ExpectedValuesData::from_json(
      R"({"time":1,"data":{"1001":{"average_damage_dealt":50000,"average_frags":1.0,"win_rate":50}}})");
  return std::make_shared<const ExpectedValuesData>(*data);
}

// Owns the records and the rating data that the SummaryInputs point to, so it has to outlive the
// inputs it hands out.
struct Session {
  state::records::PersistedRecordsHandle records;
  state::tab_state::PersonalRatingData expected;

  explicit Session(std::vector<PerGameStat> games, std::shared_ptr<const ExpectedValuesData> values = nullptr) {
    records.value().session_stats.games = std::move(games);
    expected.data = std::move(values);
  }
  // Wins, losses, draws and rate are shown as the caller gives them, while frags, best game,
  // highest damage and rating are worked out from the stored games. In the second case of
  // SummaryLineItems the line says 50.0%, although one win in three games would be 33%.
  SummaryInputs inputs(std::uint64_t w, std::uint64_t l, std::uint64_t d, double rate,
                       const GameDataLookup* game_data = nullptr, std::optional<std::string> locale = "en") {
    return {w, l, d, rate, &records, &expected, game_data, std::move(locale)};
  }
};

class OverviewTexts : public ::testing::Test {
 protected:
  void SetUp() override { quillhaven_i18n::set_current_locale("en"); }
};

TEST_F(OverviewTexts, SummaryLineItems) {
  // Knows ship 1001 alone; ships 42 and 7 fall back to their id in brackets.
  qh_test::FakeLookup names;
  names.add_ship(1001, "PASC001", "Swift");
  {
    // Empty session: the record with 0.0% and the frags, nothing else.
    Session s({});
    // A record without draws leaves the D part out; the next case has one and shows 1D.
    EXPECT_EQ(summary_items(s.inputs(0, 0, 0, 0)),
              (std::vector<SummaryItem>{{Kind::Strong, "0W/0L (0.0%)"}, {Kind::Plain, "0 Frags"}}));
  }
  {
    // The later of two equal best-frag games names its ship; unknown ships show their id; French grouping.
    Session s({game(1001, "2025-03-01 10:00:00", 'W', 60000, 2), game(42, "2025-03-02 10:00:00", 'D', 123456, 2),
               game(7, "2025-03-03 10:00:00", '-', 50, 1)},
              expected_1001());
    // Ship 1001 is the one ship with expected values, so the rating covers just its won game:
    // 2216.67, shown as 2217. The frags cover the three games, 2 + 2 + 1.
    EXPECT_EQ(summary_items(s.inputs(1, 0, 1, 50.0, &names, "fr")),
              (std::vector<SummaryItem>{{Kind::Strong, "1W/0L/1D (50.0%)"},
                                        {Kind::Plain, "PR:"},
                                        {Kind::Rating, "2217 (Unicum)", 6},
                                        {Kind::Plain, "5 Frags"},
                                        {Kind::Plain, "Best: [42] (2 kills)"},
                                        {Kind::Plain, "Max DMG: [42] (123 456)"}}));
    // The grouping follows the locale passed in, not the interface language, which stays English
    // throughout this test.
    EXPECT_EQ(summary_items(s.inputs(1, 0, 1, 50.0, nullptr, "en")).back().text, "Max DMG: [42] (123,456)");
  }
  {
    // Without expected values for any ship of the window there is no rating item; names come from game data.
    Session s({game(1001, "2025-03-01 10:00:00", 'L', 30000, 3)});
    // A lost game still counts for the best frags and the highest damage.
    EXPECT_EQ(summary_items(s.inputs(0, 1, 0, 0.0, &names)),
              (std::vector<SummaryItem>{{Kind::Strong, "0W/1L (0.0%)"},
                                        {Kind::Plain, "3 Frags"},
                                        {Kind::Plain, "Best: Swift (3 kills)"},
                                        {Kind::Plain, "Max DMG: Swift (30,000)"}}));
  }
}

// The place right after the record has three states: nothing while neither values nor an error
// have arrived, a notice once the download has failed, and the rating itself when values exist,
// even if a later download failed.
TEST_F(OverviewTexts, SummarySaysWhenTheExpectedValuesCouldNotBeDownloaded) {
  struct Case {
    const char* name;
    bool values;
    std::optional<std::string> error;
    const char* locale;
    std::optional<SummaryItem> after_record;  // where the rating stands; none: the frags follow the record
  };
  const Case cases[] = {
      {"still loading", false, std::nullopt, "en", std::nullopt},
      {"download failed", false, "HTTP status 500", "en",
       SummaryItem{Kind::Plain, "PR unavailable: the expected values could not be downloaded"}},
      {"in French", false, "HTTP status 500", "fr",
       SummaryItem{Kind::Plain, "PR indisponible : les valeurs attendues n'ont pas pu être téléchargées"}},
      {"older values still loaded", true, "HTTP status 500", "en", SummaryItem{Kind::Plain, "PR:"}},
  };
  for (const Case& c : cases) {
    quillhaven_i18n::set_current_locale(c.locale);
    // Ship 1001's game can be rated, so a missing rating comes from the missing values and not
    // from the game.
    Session s({game(1001, "2025-03-01 10:00:00", 'W', 60000, 2)}, c.values ? expected_1001() : nullptr);
    s.expected.fetch_error = c.error;
    const auto items = summary_items(s.inputs(1, 0, 0, 100.0, nullptr, c.locale));
    // An ASSERT, since items[1] is read next.
    ASSERT_GE(items.size(), 3U) << c.name;
    if (c.after_record) {
      EXPECT_EQ(items[1], *c.after_record) << c.name;
    } else {
      // Built from the translations, so the check holds in the case's own language.
      EXPECT_EQ(items[1].text, quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.stats.frags_count"),
                                                                  {{"count", "2"}}))
          << c.name;
    }
  }
}

TEST_F(OverviewTexts, SummaryCountsOnlyTheLimitedFilteredWindow) {
  // The limit takes the last 2 games before the solo filter drops the division game among them.
  auto div = game(9, "2025-03-03 10:00:00", 'W', 999999, 9);
  div.is_div = true;
  Session s({game(5, "2025-03-01 10:00:00", 'W', 700000, 7), game(6, "2025-03-02 10:00:00", 'L', 100, 1), div});
  // With the filter applied first, the last two solo games would be those of ships 5 and 6, and
  // the line would name ship 5 with 7 kills and 700,000 damage.
  s.records.value().session_stats.game_count_limit = 2;
  s.records.value().session_stats.division_filter = state::tabs::stats::DivisionFilter::SoloOnly;
  EXPECT_EQ(summary_items(s.inputs(0, 1, 0, 0)), (std::vector<SummaryItem>{{Kind::Strong, "0W/1L (0.0%)"},
                                                                           {Kind::Plain, "1 Frag"},
                                                                           {Kind::Plain, "Best: [6] (1 kill)"},
                                                                           {Kind::Plain, "Max DMG: [6] (100)"}}));
}

TEST_F(OverviewTexts, ShipSectionsOrderHeadersAndRows) {
  qh_test::FakeLookup names;
  names.add_ship(1001, "PASC001", "Swift");
  SessionStats stats;
  // Sections go by a ship's latest game, newest first, then by ascending id, which gives 30, 10,
  // 20, 1001. The games stand here as 1001, 20, 10, 30, so neither the order of the list nor that
  // of the ids alone would pass.
  stats.games = {
      game(1001, "2025-03-01 10:00:00", 'W', 60000, 2),
      game(1001, "2025-03-01 11:00:00", 'L', 40000, 0),
      game(1001, "2025-03-01 12:00:00", '-', 50000, 1),  // no outcome: a game, not a win
      game(20, "2025-03-02 09:00:00", 'D', 1234, 1),     // same latest second as ship 10: by id
      game(10, "2025-03-02 09:00:00", 'W', 5, 0),
      game(30, "2025-03-03 09:00:00", 'L', 7, 0),  // the newest game: first section
  };
  const auto expected = expected_1001();
  const auto sections = ship_sections(stats, expected.get(), &names, "en");
  std::vector<std::pair<std::uint64_t, std::string>> headers;
  for (const auto& s : sections) headers.emplace_back(s.ship_id, s.header);
  ASSERT_EQ(headers.size(), 4u);
  EXPECT_EQ(headers[0], (std::pair<std::uint64_t, std::string>{30, "[30] 0W/1L (0%)"}));
  EXPECT_EQ(headers[1], (std::pair<std::uint64_t, std::string>{10, "[10] 1W/0L (100%)"}));
  EXPECT_EQ(headers[2], (std::pair<std::uint64_t, std::string>{20, "[20] 0W/0L/1D (0%)"}));
  EXPECT_EQ(headers[3].first, 1001u);
  // 1W/1L of 3 games is 33%; the three games together (50000 damage, 1 frag, 33% wins a game) rate 1000.
  EXPECT_EQ(headers[3].second, "Swift 1W/1L (33%) - PR: 1000");
  // The rating row stands first when there is one; otherwise the table begins with damage.
  ASSERT_EQ(sections[3].rows.front().stat, vm::ShipStat::PersonalRating);
  EXPECT_EQ(sections[3].name, "Swift");
  // Ships without expected values have no rating row; a single game is its own min, max, total and average.
  ASSERT_EQ(sections[2].rows.front().stat, vm::ShipStat::Damage);
  for (const auto& cell : sections[2].rows.front().cells) EXPECT_EQ(cell.text, "1,234");
}

TEST_F(OverviewTexts, SectionHeadersCountWinsInTheInterfaceLanguage) {
  SessionStats stats;
  // One game per ship: the newer loss gives the first header and the older draw the second, which
  // alone carries the draw part.
  stats.games = {game(20, "2025-03-02 09:00:00", 'D', 1234, 1), game(30, "2025-03-03 09:00:00", 'L', 7, 0)};
  struct Case {
    const char* locale;
    const char* loss;
    const char* draw;
  };
  for (const Case& c :
       {Case{"ru", "[30] 0В/1П (0%)", "[20] 0В/0П/1Н (0%)"}, Case{"ja", "[30] 0勝1敗 (0%)", "[20] 0勝0敗1分 (0%)"}}) {
    // The win, loss and draw marks follow the current locale, so it is changed before the headers
    // are built.
    quillhaven_i18n::set_current_locale(c.locale);
    const auto sections = ship_sections(stats, nullptr, nullptr, c.locale);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].header, c.loss);
    EXPECT_EQ(sections[1].header, c.draw);
  }
}

TEST_F(OverviewTexts, SectionsKeepTheLastNGamesOfEachShip) {
  SessionStats stats;
  stats.games = {game(1, "2025-01-01 00:00:01", 'W', 100), game(1, "2025-01-01 00:00:02", 'W', 200),
                 game(1, "2025-01-01 00:00:03", 'L', 300), game(2, "2025-01-01 00:00:04", 'L', 1),
                 game(2, "2025-01-01 00:00:05", 'L', 2),   game(2, "2025-01-01 00:00:06", 'L', 3)};
  // Here the limit counts per ship, unlike in the summary line, where it cuts the whole session. A
  // session-wide limit of 2 would leave ship 2 alone. Ship 1 keeps its games of 200 and 300
  // damage, hence the total of 500.
  stats.game_count_limit = 2;
  const auto sections = ship_sections(stats, nullptr, nullptr, "en");
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].header, "[2] 0W/2L (0%)");
  EXPECT_EQ(sections[1].header, "[1] 1W/1L (50%)");
  EXPECT_EQ(sections[1].rows.front().cells[vm::ShipStatRow::Total].text, "500");
}

// A row of four cells shown as `texts`, whose numbers are `plain` (the texts themselves when not given).
vm::ShipStatRow row(vm::ShipStat stat, std::array<std::string, 4> texts,
                    std::optional<std::array<std::string, 4>> plain = std::nullopt) {
  vm::ShipStatRow r;
  r.stat = stat;
  for (std::size_t i = 0; i < 4; ++i) {
    // Read before the next statement moves the text away: without `plain` the text is the source
    // of both.
    r.cells[i].plain = plain ? (*plain)[i] : texts[i];
    r.cells[i].text = std::move(texts[i]);
  }
  return r;
}

std::vector<vm::ShipStatRow> table_rows() {
  // Figures as of three games: 123456 / 3 = 41152 and 5 / 3 = 1.67.
  return {row(vm::ShipStat::Damage, {"1,234", "12,345", "123,456", "41,152"}, {{"1234", "12345", "123456", "41152"}}),
          row(vm::ShipStat::Frags, {"0", "3", "5", "1.67"})};
}

TEST_F(OverviewTexts, MarkdownAndCsvTexts) {
  const auto rows = table_rows();
  // The title goes above the table in bold and is followed by an empty line, which Markdown needs
  // before a table. The cells show the grouped texts.
  EXPECT_EQ(stats_table_markdown("Swift 1W/2L (33%)", rows),
            "**Swift 1W/2L (33%)**\n\n"
            "| | Min | Max | Total | Average |\n"
            "|---|---|---|---|---|\n"
            "| Damage | 1,234 | 12,345 | 123,456 | **41,152** |\n"
            "| Frags | 0 | 3 | 5 | **1.67** |\n");
  // The table's grouping stays out of the numbers a spreadsheet reads.
  EXPECT_EQ(stats_table_csv(rows),
            ",Min,Max,Total,Average\n"
            "Damage,1234,12345,123456,41152\n"
            "Frags,0,3,5,1.67\n");
}

// The rows the tab formats: grouped for the table in any language, plain in the CSV.
TEST_F(OverviewTexts, CsvOfFormattedRowsHoldsPlainNumbers) {
  vm::GamesSummary summary;
  summary.games = 2;
  // Minimum, maximum and total: 1200 + 2334 = 3534, and over 2 games the average is 1767.
  summary.damage = {1200, 2334, 3534};
  summary.frags = {0, 1, 1};
  for (const char* locale : {"en", "de_DE", "fr_FR"}) {
    SCOPED_TRACE(locale);
    const auto rows = vm::ship_stat_rows(summary, std::nullopt, locale);
    ASSERT_GE(rows.size(), 3U);
    // Without this check the CSV could pass on rows that had no grouping to leave out.
    EXPECT_NE(rows[0].cells[vm::ShipStatRow::Max].text, "2334") << "the table groups";
    const std::string csv = stats_table_csv(rows);
    // The line breaks in the pattern pin the whole record, so a grouped number or an additional
    // field would not match.
    EXPECT_NE(csv.find("\nDamage,1200,2334,3534,1767\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\nFrags,0,1,1,0.50\n"), std::string::npos) << csv;
  }
}

TEST_F(OverviewTexts, PythonReadsEveryCsvRecordBackAsFiveFields) {
  auto rows = table_rows();
  // One field per hard case: quotes, a line feed, a carriage return and an empty field at the end.
  // Unquoted, the line breaks would split the record in two.
  rows.push_back(row(vm::ShipStat::RawXp, {"say \"hi\"", "two\nlines", "cr\rhere", ""}));
  const std::string csv = stats_table_csv(rows);
  // An independent CSV reader judges the text. newline='' leaves the line endings inside fields as
  // they are, and json.dumps puts the result on one line with its control characters escaped, so
  // it can be compared as plain text.
  const auto python =
      qh_test::run_program("/usr/bin/python3",
                           {"-c",
                            "import csv, io, json, sys\n"
                            "print(json.dumps(list(csv.reader(io.StringIO(sys.argv[1], newline='')))))\n",
                            csv},
                           {});
  ASSERT_EQ(python.exit_code, 0) << python.err;
  EXPECT_EQ(python.out, R"([["", "Min", "Max", "Total", "Average"], )"
                        R"(["Damage", "1234", "12345", "123456", "41152"], ["Frags", "0", "3", "5", "1.67"], )"
                        R"(["Raw XP", "say \"hi\"", "two\nlines", "cr\rhere", ""]])"
                        "\n");
}

TEST_F(OverviewTexts, TranslatedLabelsFollowTheLanguage) {
  quillhaven_i18n::set_current_locale("de");
  const std::string markdown = stats_table_markdown("T", table_rows());
  // The English header row must be gone, which shows that the table takes its column labels from
  // the current language.
  EXPECT_EQ(markdown.find("| | Min | Max | Total | Average |"), std::string::npos) << markdown;
  // A missing translation could show up as the key itself or as the English text, so both are
  // ruled out.
  EXPECT_NE(stat_label(vm::ShipStat::Damage), "stat.damage");
  EXPECT_NE(stat_label(vm::ShipStat::Damage), "Damage");
}

PerGameStat with_achievements(PerGameStat g, std::vector<state::tabs::stats::SerializableAchievement> list) {
  g.achievements = std::move(list);
  return g;
}

TEST_F(OverviewTexts, SessionAchievementsMergeAndOrder) {
  qh_test::FakeLookup catalogue;
  catalogue.texts["IDS_ACHIEVEMENT_ZED"] = "Able";  // translated name sorts before "Bravo"
  SessionStats stats;
  stats.games = {
      with_achievements(game(1, "a", 'W'), {{1, "First", "d1", "FIRST", 3}, {2, "Zed", "d2", "ZED", 1}}),
      with_achievements(game(1, "b", 'W'), {{1, "First", "d1", "FIRST", 1}, {3, "Bravo", "d3", "BRAVO", 1}}),
      with_achievements(game(1, "c", 'W'), {{4, "Old", "d4", "OLD", 9}}),
  };
  stats.game_count_limit = 2;  // the third-last game's achievement is outside the window
  // Put in front with the smallest key, so it is the oldest game both by position and by key.
  stats.games.insert(stats.games.begin(), with_achievements(game(1, "0", 'W'), {{9, "Gone", "", "GONE", 50}}));
  auto totals = session_achievements(stats, &catalogue);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ids;
  for (const auto& a : totals) ids.emplace_back(a.game_param_id, a.count);
  // From games b and c: the highest count first, then equal counts by name, Bravo before First.
  EXPECT_EQ(ids, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{4, 9}, {3, 1}, {1, 1}}));
  stats.game_count_limit.reset();
  totals = session_achievements(stats, &catalogue);
  ids.clear();
  for (const auto& a : totals) ids.emplace_back(a.game_param_id, a.count);
  // Id 1 now adds up 3 + 1 from two games. Ids 2 and 3 tie at 1 and go by translated name, Able
  // before Bravo; by the stored names Bravo would precede Zed.
  EXPECT_EQ(ids, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{9, 50}, {4, 9}, {1, 4}, {2, 1}, {3, 1}}));
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(AchievementIcons, OnlyKeysThatNameOneFileReachTheCache) {
  namespace dd = dovuzeruro::data;
  // Each file exists at the path its key would build, so only the key check keeps the odd ones out.
  auto fs = std::make_shared<dd::MemoryFs>(std::map<std::string, std::vector<std::uint8_t>>{
      {"gui/achievements/icon_achievement_FIRST_BLOOD.png", bytes_of("fb")},
      {"gui/achievements/icon_achievement_sub/x.png", bytes_of("sub")},
      {"gui/achievements/icon_achievement_a\\b.png", bytes_of("back")},
      {"gui/achievements/icon_achievement_...png", bytes_of("dots")},
  });
  task::report_rows::LockedIconCache cache{task::report_rows::IconCache(dd::VirtualPath(fs), nullptr)};
  // MISSING passes as a key but has no file, so it ends without an icon just like the refused
  // keys.
  const std::pair<std::string, bool> cases[] = {
      {"FIRST_BLOOD", true}, {"sub/x", false}, {"a\\b", false}, {"..", false}, {"", false}, {"MISSING", false},
  };
  std::vector<SerializableAchievement> list;
  for (const auto& [key, found] : cases) list.push_back({1, "n", "d", key, 1});
  // One result per achievement, in the order of the list, with an empty optional where no icon was
  // found.
  const auto icons = achievement_icons(cache, list);
  ASSERT_EQ(icons.size(), std::size(cases));
  for (std::size_t i = 0; i < icons.size(); ++i) {
    EXPECT_EQ(icons[i].has_value(), cases[i].second) << cases[i].first;
  }
  EXPECT_EQ((*icons[0])->bytes, bytes_of("fb"));
  // The second look finds it under the read lock, the same shared file.
  EXPECT_EQ(achievement_icons(cache, std::span(list).first(1))[0], icons[0]);
}

TEST(AchievementIcons, SafeKeys) {
  // A dot inside a name is accepted, while two in a row are refused wherever they stand, and so
  // are slashes, backslashes, an empty key and a lone dot. The length 3 keeps the zero byte in the
  // view; built from the plain literal, the view would end after the a.
  const std::pair<std::string_view, bool> cases[] = {
      {"FIRST_BLOOD", true}, {"a.b", true},    {"", false},
      {".", false},          {"..", false},    {"a/../b", false},
      {"/abs", false},       {"c:\\x", false}, {std::string_view("a\0b", 3), false},
      {"x..y", false},
  };
  for (const auto& [key, safe] : cases) EXPECT_EQ(safe_icon_key(key), safe) << key;
}

// --- Drawn in a headless context -------------------------------------------------------------------------

class OverviewDrawn : public ::testing::Test {
 protected:
  void SetUp() override { quillhaven_i18n::set_current_locale("en"); }
  // Draws the body in a window of fixed place and size, so a position looked up after one frame
  // still holds in the next. NoMove keeps a press on empty space from dragging the window.
  void draw(const std::function<void()>& body) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(900, 600));
    ImGui::Begin("overview", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    body();
    ImGui::End();
  }
  // The headless font has no icon glyphs: each glyph button shows the fallback "?", the copy menu's first and
  // the remove button's second in every section.
  static constexpr std::string_view kGlyphButton = "?";
  // GoogleTest makes a new fixture object for each test, so no test draws into the headless
  // context of another.
  qh_test::HeadlessImGui gui_;
};

TEST_F(OverviewDrawn, RemoveButtonAsksOrRemovesAtOnceWithCtrl) {
  state::records::PersistedRecordsHandle records;
  records.value().session_stats.games = {game(1, "a", 'W', 10), game(2, "b", 'L', 20), game(1, "c", 'L', 30),
                                         game(3, "d", 'W', 40)};
  // Filled with a different request beforehand, so the click has to replace what is pending and
  // not merely fill an empty slot.
  std::optional<state::ui_memory::ConfirmationRequest> pending =
      state::ui_memory::ConfirmationRequest{state::ui_memory::ConfirmationRequest::ClearAllSessionStats{}};
  SectionsInputs inputs{&records, nullptr, nullptr, &pending, "en"};
  const auto body = [&] { draw([&] { ship_stats_sections(inputs); }); };
  gui_.frame(body);
  // Sections newest first: 3, 1, 2. The remove glyph of the second section belongs to ship 1.
  auto at = qh_test::drawn_text_centre(kGlyphButton, 3);
  ASSERT_TRUE(at);

  // Hovering names the ship in the hint.
  gui_.frame(body, *at);
  gui_.frame(body, *at);
  EXPECT_TRUE(qh_test::drawn_text_start("Remove all [1] games (Ctrl+Click to skip confirmation)"));

  gui_.click(body, *at);
  ASSERT_TRUE(pending);
  EXPECT_EQ(*pending,
            state::ui_memory::ConfirmationRequest{state::ui_memory::ConfirmationRequest::ClearShipSessionStats{1}});
  EXPECT_EQ(records.value().session_stats.games.size(), 4u) << "a plain click only asks";

  pending.reset();
  // Remembered to show that the removal goes through the handle's counted write access.
  const auto writes = records.write_accesses();
  gui_.frame(body, *at, false);
  const qh_test::HeldKeys ctrl{.ctrl = true};
  // A frame with Ctrl held and no press, so the modifier is already down when the click begins.
  gui_.frame(body, ctrl);
  // Set straight in ImGui's io, as these frame calls are given the held keys and no pointer.
  ImGui::GetIO().MousePos = *at;
  ImGui::GetIO().MouseDown[0] = true;
  gui_.frame(body, ctrl);
  gui_.frame(body, ctrl);
  EXPECT_FALSE(pending);
  EXPECT_GT(records.write_accesses(), writes);
  std::vector<std::uint64_t> left;
  for (const auto& g : records.value().session_stats.games) left.push_back(g.damage);
  // The damage figures tell the games apart: 10 and 30 belonged to ship 1, and the remaining games
  // keep their order.
  EXPECT_EQ(left, (std::vector<std::uint64_t>{20, 40}));
}

TEST_F(OverviewDrawn, CopyMenuPutsTheTablesOnTheClipboard) {
  state::records::PersistedRecordsHandle records;
  records.value().session_stats.games = {game(7, "a", 'W', 12345, 1)};
  std::optional<state::ui_memory::ConfirmationRequest> pending;
  SectionsInputs inputs{&records, nullptr, nullptr, &pending, "en"};
  const auto body = [&] { draw([&] { ship_stats_sections(inputs); }); };
  // Built from the same records and locale as the drawn sections, and likewise without expected
  // values or names, so the clipboard must match these texts exactly.
  const auto sections = ship_sections(records.value().session_stats, nullptr, nullptr, "en");
  ASSERT_EQ(sections.size(), 1u);
  const std::pair<std::string, std::string> cases[] = {
      {"Copy as Markdown", stats_table_markdown(sections[0].header, sections[0].rows)},
      {"Copy as CSV", stats_table_csv(sections[0].rows)},
  };
  for (const auto& [entry, text] : cases) {
    // Emptied each round, so a copy that does nothing cannot pass on the text of the round before.
    ImGui::SetClipboardText("");
    gui_.frame(body);
    const auto menu = qh_test::drawn_text_centre(kGlyphButton, 0);
    ASSERT_TRUE(menu);
    gui_.click(body, *menu);
    gui_.frame(body);  // a new popup shows from its second frame
    const auto button = qh_test::drawn_text_centre(entry);
    ASSERT_TRUE(button) << entry;
    gui_.click(body, *button);
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), text) << entry;
    // One more frame before the lookup, since the texts of the click itself may still include the
    // menu.
    gui_.frame(body);
    EXPECT_FALSE(qh_test::drawn_text_start(entry)) << "the menu closes after copying";
  }
}

TEST_F(OverviewDrawn, OpenSectionShowsTheTable) {
  state::records::PersistedRecordsHandle records;
  // Two games: 12345 + 20000 = 32345 in total and 16172.5 on average, shown as 16,172; 1 + 3 frags
  // average 2.00.
  records.value().session_stats.games = {game(7, "a", 'W', 12345, 1), game(7, "b", 'L', 20000, 3)};
  std::optional<state::ui_memory::ConfirmationRequest> pending;
  SectionsInputs inputs{&records, nullptr, nullptr, &pending, "en"};
  const auto body = [&] { draw([&] { ship_stats_sections(inputs); }); };
  gui_.frame(body);
  EXPECT_FALSE(qh_test::drawn_text_start("Average")) << "closed by default";
  const auto header = qh_test::drawn_text_centre("[7] 1W/1L (50%)");
  ASSERT_TRUE(header);
  gui_.click(body, *header);
  gui_.frame(body);
  for (const char* text : {"Min", "Max", "Total", "Average", "Damage", "12,345", "20,000", "32,345", "16,172",
                           "Spotting Damage", "Frags", "2.00", "Raw XP", "Base XP"}) {
    EXPECT_TRUE(qh_test::drawn_text_start(text)) << text;
  }
}

TEST_F(OverviewDrawn, StripShowsCountsNamesAndHoverTexts) {
  qh_test::FakeLookup catalogue;
  // Name and description have separate translation keys, both ending in the achievement's own key.
  // Kraken has neither, so its stored texts are shown instead.
  catalogue.texts["IDS_ACHIEVEMENT_FIRST"] = "Premier";
  catalogue.texts["IDS_ACHIEVEMENT_DESCRIPTION_FIRST"] = "Le premier";
  const std::vector<SerializableAchievement> list = {{1, "First", "first one", "FIRST", 4},
                                                     {2, "Kraken", "many", "KRAKEN", 1}};
  // No icon for either achievement: the count and the name must be drawn all the same.
  const std::vector<std::optional<data::game_data::SharedIconFile>> icons(2);
  const auto body = [&] { draw([&] { achievements_strip(list, icons, &catalogue, {}); }); };
  gui_.frame(body);
  for (const char* text : {"x4", "Premier", "x1", "Kraken"}) EXPECT_TRUE(qh_test::drawn_text_start(text)) << text;
  const auto cell = qh_test::drawn_text_centre("x1");
  ASSERT_TRUE(cell);
  // The hint is looked up after a second frame with the pointer in the same place, once the hover
  // has been seen.
  gui_.frame(body, *cell);
  gui_.frame(body, *cell);
  EXPECT_TRUE(qh_test::drawn_text_start("Kraken: many"));
  const auto first = qh_test::drawn_text_centre("x4");
  gui_.frame(body, *first);
  gui_.frame(body, *first);
  EXPECT_TRUE(qh_test::drawn_text_start("Premier: Le premier"));
  // The walk stops with the shorter list.
  const std::vector<std::optional<data::game_data::SharedIconFile>> one(1);
  // Drawn without a catalogue as well, so the stored name First appears and not Premier.
  gui_.frame([&] { draw([&] { achievements_strip(list, one, nullptr, {}); }); });
  EXPECT_TRUE(qh_test::drawn_text_start("First"));
  EXPECT_FALSE(qh_test::drawn_text_start("Kraken"));
}

TEST_F(OverviewDrawn, OverviewBodyOfAnEmptyAndAFilledSession) {
  auto state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  const auto body = [&] { draw([&] { overview_body(*state); }); };
  // A new state holds no games, yet the record and the frag count are drawn with zeros.
  gui_.frame(body);
  EXPECT_TRUE(qh_test::drawn_text_start("0W/0L (0.0%)"));
  EXPECT_TRUE(qh_test::drawn_text_start("0 Frags"));
  EXPECT_FALSE(qh_test::drawn_text_start("x1")) << "no achievements strip";

  {
    // The block ends the write lock before the next frame draws from the records.
    auto lock = state->records->write();
    state->records->value().session_stats.games = {
        with_achievements(game(5, "2025-01-01 00:00:01", 'W', 1500, 2), {{1, "First", "d", "FIRST", 3}}),
        with_achievements(game(6, "2025-01-01 00:00:02", 'L', 2500, 1), {{1, "First", "d", "FIRST", 1}}),
    };
  }
  gui_.frame(body);
  // The strip merges the achievement to 3 + 1 = 4. The record shows its rate with one decimal, the
  // section headers in whole percent. Best and Max DMG name different ships, because frags and
  // damage peak in different games.
  for (const char* text : {"1W/1L (50.0%)", "3 Frags", "Best: [5] (2 kills)", "Max DMG: [6] (2,500)", "x4", "First",
                           "[6] 0W/1L (0%)", "[5] 1W/0L (100%)"}) {
    EXPECT_TRUE(qh_test::drawn_text_start(text)) << text;
  }
}

// The summary line's notice that the ratings are missing is a sentence: a narrow pane shows it whole, on as many
// lines as it takes, in English and in a longer language.
TEST_F(OverviewDrawn, TheSummaryLineWrapsALongNoticeWithinANarrowPane) {
  auto state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  // An error without any values brings up the notice; the session itself can stay empty.
  state->personal_rating_data->fetch_error = "HTTP status 500";
  constexpr float kWidth = 300.0F;
  for (const char* locale : {"en", "de"}) {
    quillhaven_i18n::set_current_locale(locale);
    gui_.frame(qh_test::in_window_sized(kWidth, 400, [&] { overview_body(*state); }));
    const std::string_view notice = quillhaven_i18n::text("ui.stats.pr_unavailable");
    // If the notice fitted on one line, the checks below would pass without any wrapping, so its
    // width is asserted first.
    ASSERT_GT(ImGui::CalcTextSize(notice.data(), notice.data() + notice.size()).x, kWidth) << locale;
    // Checked word by word, because a wrapped sentence is drawn in pieces and may not be found as
    // one text.
    qh_test::expect_drawn_within(qh_test::words_of(notice), ImVec2(0, 0), ImVec2(qh_test::content_right(kWidth), 400));
    const std::string frags =
        quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.stats.frags_count"), {{"count", "0"}});
    EXPECT_TRUE(qh_test::drawn_text_start(frags)) << locale << ": the line goes on after it";
  }
}

// The frame keeps the achievement totals between frames: each change to the games or their window shows in
// the next frame, and another session's records never show this one's totals.
TEST_F(OverviewDrawn, StripFollowsEveryChangeToTheGames) {
  auto state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  const auto body = [&] { draw([&] { overview_body(*state); }); };
  {
    auto lock = state->records->write();
    state->records->value().session_stats.games = {
        with_achievements(game(5, "2025-01-01 00:00:01", 'W'), {{1, "First", "d", "FIRST", 3}}),
        with_achievements(game(6, "2025-01-01 00:00:02", 'L'), {{1, "First", "d", "FIRST", 1}}),
    };
  }
  // Works out the totals for the first time, 3 + 1, so the later frames have something kept that
  // could go stale.
  gui_.frame(body);
  EXPECT_TRUE(qh_test::drawn_text_start("x4"));

  // A count changed in place, under a counted write.
  {
    auto lock = state->records->write();
    // The number of games, their ships and their times stay the same, so a comparison of those
    // would miss this change.
    state->records->value().session_stats.games[1].achievements[0].count = 5;
  }
  gui_.frame(body);
  EXPECT_TRUE(qh_test::drawn_text_start("x8")) << "3 + 5";

  // The window narrowed to the last game.
  {
    auto lock = state->records->write();
    // The game of ship 6 is the newer one and holds the count of 5 set above.
    state->records->value().session_stats.game_count_limit = 1;
  }
  gui_.frame(body);
  EXPECT_TRUE(qh_test::drawn_text_start("x5"));
  {
    auto lock = state->records->write();
    state->records->value().session_stats.game_count_limit.reset();
    // Neither game is marked as a division game, so the filter leaves the window empty.
    state->records->value().session_stats.division_filter = state::tabs::stats::DivisionFilter::DivOnly;
  }
  gui_.frame(body);
  EXPECT_FALSE(qh_test::drawn_text_start("x5")) << "no game in the window: no strip";
  EXPECT_FALSE(qh_test::drawn_text_start("x8"));

  // Another session with the same shape of games shows its own totals.
  auto other = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  {
    auto lock = other->records->write();
    // The same ships, times and achievement as in the first session, with other counts: 7 + 7 =
    // 14. Totals kept by the look of the games would be mistaken for these.
    other->records->value().session_stats.games = {
        with_achievements(game(5, "2025-01-01 00:00:01", 'W'), {{1, "First", "d", "FIRST", 7}}),
        with_achievements(game(6, "2025-01-01 00:00:02", 'L'), {{1, "First", "d", "FIRST", 7}}),
    };
  }
  gui_.frame([&] { draw([&] { overview_body(*other); }); });
  EXPECT_TRUE(qh_test::drawn_text_start("x14"));
  // Back to the first session, whose filter still empties its window: the other session's totals
  // must not linger.
  gui_.frame(body);
  EXPECT_FALSE(qh_test::drawn_text_start("x14"));
}

}  // namespace
}  // namespace quillhaven::ui::stats::overview
