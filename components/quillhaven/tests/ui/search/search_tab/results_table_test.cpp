/*
 * Draws the results table into a headless ImGui frame and checks the drawn text and the requests
 * the table leaves behind. The first test calls the cell helpers directly; the others use a
 * fixture that rebuilds the table from its rows, ship names and hover state for every frame and
 * hands back the drawn table. Click positions are looked up in text that was already drawn, so a
 * test draws a frame before it aims the mouse. Expected strings are English, which is why the
 * fixture sets the locale.
 */
#include "quillhaven/ui/search/search_tab/results_table.hpp"

#include "../../../support/drawn_text.hpp"
#include "../../../support/headless_imgui.hpp"
#include "icon_font.hpp"
#include "krev_core/temp_dir.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace quillhaven::ui::search::search_tab {
namespace {

namespace fs = std::filesystem;
using idx::Outcome;

TEST(ResultCells, BandsLettersDatesAndSortKeys) {
  // A band includes its lower edge: 750 is band 1, 1550 is band 4 and 2450 is band 7. The raw
  // value decides, not the rounded text: 1549.6 is drawn as "1550" but stays in band 3. Negative
  // numbers and NaN fall into band 0.
  struct Band {
    double pr;
    std::uint8_t band;
  } bands[] = {{1549.6, 3}, {1550, 4}, {2450, 7}, {2449.99, 6},     {749.9, 0},
               {750, 1},    {-3, 0},   {1e9, 7},  {std::nan(""), 0}};
  for (const auto& b : bands) EXPECT_EQ(pr_band(b.pr), b.band) << b.pr;

  EXPECT_EQ(outcome_letter(Outcome::Win), "W");
  EXPECT_EQ(outcome_letter(Outcome::Loss), "L");
  EXPECT_EQ(outcome_letter(Outcome::Draw), "D");
  EXPECT_EQ(outcome_letter(Outcome::Unknown), "-");
  quillhaven_i18n::set_current_locale("ru");
  EXPECT_EQ(outcome_letter(Outcome::Win), "В");
  EXPECT_EQ(outcome_letter(Outcome::Loss), "П");
  quillhaven_i18n::set_current_locale("ja");
  EXPECT_EQ(outcome_letter(Outcome::Win), "勝");
  EXPECT_EQ(outcome_letter(Outcome::Draw), "分");
  EXPECT_EQ(outcome_letter(Outcome::Unknown), "-");
  // The locale is not part of this test's own objects, so it is set back to English before the
  // test goes on.
  quillhaven_i18n::set_current_locale("en");
  EXPECT_EQ(outcome_colour(Outcome::Win, true), IM_COL32(111, 217, 138, 255));
  EXPECT_EQ(outcome_colour(Outcome::Loss, false), IM_COL32(96, 17, 24, 255));
  EXPECT_EQ(outcome_colour(Outcome::Draw, true), IM_COL32(233, 229, 221, 255));
  EXPECT_FALSE(outcome_colour(Outcome::Unknown, true)) << "the theme's text colour";

  // Seconds are cut off, not rounded: 1709251199 is 23:59:59 UTC on a leap day and reads 23:59.
  // Times before 1970 count backwards, and a value far beyond the calendar is held at the last
  // minute of the year 9999.
  EXPECT_EQ(result_date_text(0), "1970-01-01 00:00");
  EXPECT_EQ(result_date_text(1709251199), "2024-02-29 23:59");
  EXPECT_EQ(result_date_text(-60), "1969-12-31 23:59");
  EXPECT_EQ(result_date_text(std::numeric_limits<std::int64_t>::max()), "9999-12-31 23:59");

  // The index is the column and the value its sort key. The ship column (3) and the actions column
  // (8) have none, so from column 4 on the key is one less than the column: Damage is column 5
  // with key 4.
  const std::vector<std::optional<std::uint8_t>> keys{0, 1, 2, std::nullopt, 3, 4, 5, 6, std::nullopt};
  for (std::size_t c = 0; c < keys.size(); ++c) EXPECT_EQ(column_sort_key(c), keys[c]) << c;
}

// Three results: two replays on disk and one whose file was deleted.
struct Table {
  qh_test::HeadlessImGui gui;
  krev_core::TempDir dir{"qh-results"};
  std::vector<idx::SearchResultRow> rows;
  // Matched to rows by index; the empty second entry gives a row without a ship name.
  std::vector<std::optional<std::string>> ships{"Yamato", std::nullopt, "Montana"};
  // Fed into the next frame, so that hover time can add up over several frames.
  std::optional<PreviewHover> hover;
  std::vector<std::string> previews;  // captions asked for
  // frame() and click() return a reference to this member, so a result has to be read before the
  // next frame replaces it.
  SearchResultsTable last;

  Table() {
    quillhaven_i18n::set_current_locale("en");
    qh_test::merge_icon_font();
    for (int i = 0; i < 3; ++i) {
      idx::SearchResultRow row;
      row.arena_id = i + 1;
      // Each row is one day older than the one before, so the second one reads 2024-02-28 23:59.
      row.timestamp = 1709251199 - i * 86400;
      row.map = "Map" + std::to_string(i);
      row.game_type = "RandomBattle";
      row.outcome = std::array{Outcome::Win, Outcome::Unknown, Outcome::Loss}[i];
      row.self_damage = std::array{123456, 7, 0}[i];
      row.self_kills = std::array{-1, 3, 0}[i];
      row.self_pr = std::array{1549.6, 2450.0, 100.0}[i];
      row.replay_path = (dir.path() / ("r" + std::to_string(i) + ".wowsreplay")).string();
      row.file_mtime = 100 + i;
      if (i != 2) std::ofstream(row.replay_path) << "x";
      rows.push_back(row);
    }
  }

  // One frame of the table; the hover state is carried over as the tab does.
  SearchResultsTable& frame(std::optional<ImVec2> mouse = std::nullopt, bool down = false, float seconds = 0.1F,
                            std::uint8_t sort_key = 4, bool descending = true) {
    ImGuiIO& io = ImGui::GetIO();
    // Without a mouse position the pointer lies far outside the window, so nothing is hovered.
    io.MousePos = mouse.value_or(ImVec2(-1000, -1000));
    io.MouseDown[0] = down;
    io.DeltaTime = seconds;
    gui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1280, 600));
      ImGui::Begin("results", nullptr, ImGuiWindowFlags_NoDecoration);
      // Starting from a fresh object drops the requests of the previous frame; what a test reads
      // afterwards was reported by this frame.
      last = SearchResultsTable{};
      last.rows = rows;
      last.ship_names = ships;
      last.preview_hover = hover;
      // The same duration goes to ImGui's DeltaTime and to the table, so both see the same time
      // pass.
      last.frame_time = std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9));
      last.number_locale = "en";
      last.sort_key = sort_key;
      last.sort_descending = descending;
      last.preview_source = [&](const inspector::listing::PreviewRequest& request) {
        previews.push_back(request.caption);
      };
      show_results_table(last);
      ImGui::End();
    });
    // The hover state survives only while the table reports the button as hovered; otherwise the
    // next hover counts from zero.
    hover = last.preview_hovered ? last.preview_hover : std::nullopt;
    return last;
  }
  // Press and release at `at`: the requests of the release frame.
  SearchResultsTable& click(ImVec2 at) {
    // The pointer rests on the target for one frame before the press, and an ImGui button reports
    // its click on release, so the third frame holds the request.
    frame(at, false);
    frame(at, true);
    return frame(at, false);
  }
  // `skip` passes over that many earlier matches, so 2 picks the third row's button. A miss fails
  // the test and returns a point off the window, so a click there hits nothing.
  ImVec2 at(std::string_view text, std::size_t skip = 0) {
    const auto found = qh_test::drawn_text_centre(text, skip);
    EXPECT_TRUE(found) << text;
    return found.value_or(ImVec2(-1000, -1000));
  }
};

TEST(ResultsTable, HeadersShowTheSortArrowAndReportClicks) {
  Table t;
  std::vector<std::string> damage_descending;
  // The first argument is a column and the second a sort key: key 4 puts the arrow on column 5,
  // Damage.
  for (std::size_t c = 0; c < RESULT_COLUMNS; ++c) damage_descending.push_back(header_label(c, 4, true));
  // U+E446 is drawn pointing down: newest first reads as a downward arrow, as in the other tables.
  EXPECT_EQ(damage_descending, (std::vector<std::string>{"Date", "Map", "Mode", "Your ship", "Result", "Damage \uE446",
                                                         "Kills", "PR", ""}));
  EXPECT_EQ(header_label(1, 1, false), "Map \uE444");
  EXPECT_EQ(header_label(3, 0, false), "Your ship") << "never an arrow";
  EXPECT_EQ(header_label(0, 0, false), "Date \uE444");
  EXPECT_EQ(header_label(0, 0, true), "Date \uE446");

  t.frame();
  struct Case {
    const char* title;
    ImVec2 offset;  // from the title's centre
    std::optional<std::uint8_t> key;
  };
  for (const Case& c : std::initializer_list<Case>{{"PR", {0, 0}, 6},
                                                   {"Your ship", {0, 0}, std::nullopt},
                                                   {"Date", {0, 0}, 0},
                                                   {"Date", {60, 0}, 0},   // beside the letters
                                                   {"Date", {0, 10}, 0},   // below them
                                                   {"Map", {45, -8}, 1}}) {
    SCOPED_TRACE(testing::Message() << c.title << " " << c.offset.x << "," << c.offset.y);
    // The fixture keeps sorting by key 4 whatever is clicked, so the titles keep their text and
    // can be found again for each case.
    const ImVec2 centre = t.at(c.title);
    EXPECT_EQ(t.click(ImVec2(centre.x + c.offset.x, centre.y + c.offset.y)).clicked_sort_key, c.key);
  }
}

TEST(ResultsTable, CellsShowTheRowsFields) {
  Table t;
  t.frame();
  for (const char* text : {"2024-02-29 23:59", "Map0", "RandomBattle", "Yamato", "123,456", "-1", "1550", "2450"}) {
    EXPECT_TRUE(qh_test::drawn_text_start(text)) << text;
  }
  EXPECT_EQ(qh_test::drawn_text_colour("W"), IM_COL32(111, 217, 138, 255));
  EXPECT_EQ(qh_test::drawn_text_colour("L"), IM_COL32(234, 112, 120, 255));
}

// The mode, map and ship cells end in an ellipsis when their text is longer than the column, and show whole on
// hover; the most common mode fits its column whatever the font's size.
TEST(ResultsTable, ACutCellEndsInAnEllipsisAndShowsWholeOnHover) {
  Table t;
  t.rows.resize(1);
  t.rows[0].game_type = "CooperativeBattle";
  t.rows[0].map = "Northern Waters of the Long Name";
  t.ships = {std::string("Admiral Graf Spee Trainer Ship")};
  t.frame();
  t.frame();
  for (const std::string& whole : {t.rows[0].game_type, t.rows[0].map, *t.ships[0]}) {
    SCOPED_TRACE(whole);
    EXPECT_FALSE(qh_test::drawn_text_start(whole)) << "too long for its column";
    bool ellipsis = false;
    // Where the text is cut depends on the font, so each possible start is tried. Spaces before
    // the cut are dropped: "Northern " is looked for as "Northern...".
    for (std::size_t end = 1; end < whole.size() && !ellipsis; ++end) {
      std::string start = whole.substr(0, end);
      while (start.ends_with(' ')) start.pop_back();
      ellipsis = qh_test::drawn_text_start(start + "...").has_value();
    }
    EXPECT_TRUE(ellipsis) << "the text's start, then the ellipsis";
    // The first four characters, such as "Coop", are enough to find the cut cell.
    const auto cut = qh_test::drawn_text_centre(whole.substr(0, 4));
    ASSERT_TRUE(cut);
    t.frame(*cut);
    t.frame(*cut);
    EXPECT_TRUE(qh_test::drawn_text_start(whole)) << "the tooltip holds the whole text";
    // Moves the pointer away, so the tooltip does not stay open for the next cell.
    t.frame();
  }
  ImGui::GetIO().FontGlobalScale = 1.5F;
  t.rows[0].game_type = "RandomBattle";
  t.frame();
  t.frame();
  EXPECT_TRUE(qh_test::drawn_text_start("RandomBattle")) << "whole in a larger font";
  ImGui::GetIO().FontGlobalScale = 1.0F;
}

TEST(ResultsTable, RowActionsBecomeRequestsAndAMissingFileOnlyDisablesOpen) {
  Table t;
  t.frame();
  const fs::path first = t.rows[0].replay_path;
  const fs::path gone = t.rows[2].replay_path;
  EXPECT_EQ(t.click(t.at("Open", 0)).open_request, first);

  // The deleted replay's Open button does nothing and says why; its copy and render buttons still work.
  const ImVec2 disabled = t.at("Open", 2);
  const auto& after = t.click(disabled);
  EXPECT_FALSE(after.open_request);
  EXPECT_TRUE(qh_test::drawn_text_start("Replay file no longer exists"));
  EXPECT_EQ(t.click(t.at("\uE1CA", 2)).copy_path_request, gone);
  EXPECT_TRUE(qh_test::drawn_text_start("Copy Path"));
  const auto& render = t.click(t.at("\uE3D0", 2));
  EXPECT_EQ(render.render_request, gone);
  EXPECT_FALSE(render.open_request);
}

TEST(ResultsTable, APreviewShowsAfterTheButtonWasHoveredForAWhile) {
  Table t;
  t.frame();
  const ImVec2 first = t.at("\uE3D0", 0);
  const ImVec2 second = t.at("\uE3D0", 1);
  t.frame(first, false, 0.1F);
  // 0.1F becomes 100000001 ns, so two frames stay below 0.3 seconds and the third reaches
  // 300000003 ns.
  t.frame(first, false, 0.1F);
  EXPECT_TRUE(t.previews.empty()) << "0.2 seconds";
  EXPECT_TRUE(qh_test::drawn_text_start("Hover to preview, click to render"));
  t.frame(first, false, 0.1F);
  ASSERT_EQ(t.previews.size(), 1U) << "0.3 seconds";
  EXPECT_EQ(t.previews.back(), "2024-02-29 23:59 - Yamato");
  EXPECT_FALSE(qh_test::drawn_text_start("Hover to preview, click to render"));

  // The next row's button starts the count again; its caption has no ship.
  t.frame(second, false, 0.2F);
  EXPECT_EQ(t.previews.size(), 1U);
  t.frame(second, false, 0.1F);
  ASSERT_EQ(t.previews.size(), 2U);
  EXPECT_EQ(t.previews.back(), "2024-02-28 23:59");

  // A row without a file time only tells what the button does.
  t.rows[0].file_mtime.reset();
  // Five frames make 0.5 seconds, more than the wait that opened the earlier previews.
  for (int i = 0; i < 5; ++i) t.frame(first, false, 0.1F);
  EXPECT_EQ(t.previews.size(), 2U);
  EXPECT_FALSE(t.last.preview_hovered);
  EXPECT_TRUE(qh_test::drawn_text_start("Hover to preview, click to render"));
}

}  // namespace
}  // namespace quillhaven::ui::search::search_tab
