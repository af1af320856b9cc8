/*
 * Drives the Stats tab's titles, filter bar and charts through headless ImGui frames, and judges
 * them by the drawn text, the stored records and settings, and the images handed to a fake
 * clipboard. A test puts games into the shared state, draws one or more frames, clicks at the
 * place where a label was last drawn, and reads the state again. Several steps need a further
 * frame, because the chart's toolbar relies on the plot rectangle left by the frame before.
 * Copying an image also needs a screenshot delivered between two frames. The last test saves to a
 * real database in the middle of a frame and loads the result into a new state.
 */
#include "quillhaven/ui/stats/stats_tab/stats_tab.hpp"

#include "../../../app/main_tabs/main_tabs_support.hpp"
#include "../../../support/drawn_text.hpp"
#include "../../../support/reachable.hpp"
#include "krev_core/temp_dir.hpp"
#include "quillhaven/app/clipboard/image_clipboard.hpp"
#include "quillhaven/app/main_tabs/nested_docks.hpp"
#include "quillhaven/db/state.hpp"
#include "quillhaven/db/stored_forms/state_forms.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven_config/db/database.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace quillhaven;
using state::tab_state::Toast;
using state::tabs::stats::ChartableStat;
using state::tabs::stats::ChartMode;
using state::tabs::stats::DivisionFilter;
using state::tabs::stats::PerGameStat;
using state::tabs::stats::SessionStatsChartConfig;
using ui::stats::StatsSubTab;
using Confirmation = state::ui_memory::ConfirmationRequest;

// The outcome follows from the damage: above 1500 is a win and all else a loss, so 1000 loses,
// 2000 wins and no game is a draw.
PerGameStat game(std::uint64_t ship_id, std::string time, std::uint64_t damage, std::string match_group = "pvp") {
  PerGameStat g;
  g.ship_id = ship_id;
  g.ship_name = "Ship " + std::to_string(ship_id);
  g.game_time = std::move(time);
  g.damage = damage;
  g.is_win = damage > 1500;
  g.is_loss = !g.is_win;
  g.match_group = std::move(match_group);
  return g;
}

// Puts the PNG it is given aside, or refuses it as a clipboard that cannot be written.
class KeptImages final : public app::clipboard::ImageClipboard {
 public:
  // A refusal returns before anything is stored, so the number of images counts successful copies
  // only.
  std::expected<void, std::string> set_png(const std::vector<std::uint8_t>& png) override {
    if (refuse) return std::unexpected(std::string("xclip is not installed"));
    images.push_back(png);
    return {};
  }
  std::vector<std::vector<std::uint8_t>> images;
  bool refuse = false;
};

// Reads four bytes with the highest first, the order PNG uses for its numbers: 00 00 05 00 gives
// 1280. There is no bounds check, so the caller must know that at + 3 lies inside the data.
std::uint32_t png_u32(const std::vector<std::uint8_t>& png, std::size_t at) {
  return (std::uint32_t{png[at]} << 24U) | (std::uint32_t{png[at + 1]} << 16U) | (std::uint32_t{png[at + 2]} << 8U) |
         png[at + 3];
}

// Base for the tests that need the tab's state. The frame, window and click helpers come from
// MainTabsFixture; this class adds short ways to the records and settings and to pressing a filter
// button by its label.
class StatsTab : public testing::Test, public qh_test::MainTabsFixture {
 protected:
  // Takes no lock itself. Blocks that change the records hold the write lock around it, while
  // checks between frames read through it directly.
  state::records::PersistedRecords& records() { return state->records->value(); }
  quillhaven_config::settings::AppSettings& settings() { return state->settings->value().settings; }

  // Replaces the whole list, so a second call also removes the ships that are not in the new one.
  void set_games(std::vector<PerGameStat> games) {
    auto lock = state->records->write();
    records().session_stats.games = std::move(games);
  }
  void draw_bar() {
    frame([&] { ui::stats::stats_filter_bar(*state); });
  }
  // Presses the `skip`-th drawn `label` of the filter bar.
  void click_bar(std::string_view label, std::size_t skip = 0) {
    // A fresh draw comes first, so that the position belongs to the bar as the current state lays
    // it out; an earlier click may have moved or added buttons.
    draw_bar();
    // The skip counts from zero: with two buttons called All, 0 finds the first drawn and 1 the
    // second.
    const auto at = qh_test::drawn_text_centre(label, skip);
    ASSERT_TRUE(at) << label;
    gui.click(in_window([&] { ui::stats::stats_filter_bar(*state); }), *at);
  }

  std::vector<app::main_tabs::AddChartRequest> adds;
};

// A title is a glyph for the mode followed by the statistic's name, with a suffix for line charts
// that are combined or averaged.
TEST_F(StatsTab, SubTabTitles) {
  const auto config = [](ChartMode mode, ChartableStat stat, bool rolling, bool combined) {
    SessionStatsChartConfig c;
    c.mode = mode;
    c.selected_stat = stat;
    c.rolling_average = rolling;
    c.combined = combined;
    return c;
  };
  {
    // The lock ends with this block, before any title is asked for.
    auto lock = state->records->write();
    records().chart_configs[1] = config(ChartMode::Bar, ChartableStat::WinRate, false, false);
    records().chart_configs[2] = config(ChartMode::Bar, ChartableStat::Damage, true, true);
    records().chart_configs[3] = config(ChartMode::Line, ChartableStat::Frags, true, true);
    records().chart_configs[4] = config(ChartMode::Line, ChartableStat::RawXp, true, false);
    records().chart_configs[5] = config(ChartMode::Line, ChartableStat::PersonalRating, false, false);
  }
  // Chart 9 has no configuration and falls back to its number with the line glyph. Chart 2 has
  // both flags set, yet a bar chart shows neither and says Avg instead, which Win Rate goes
  // without. Chart 3 also has both, and on a line chart Combined wins over Rolling Average.
  const std::pair<StatsSubTab, std::string> cases[] = {
      {StatsSubTab::overview(), "\uE2F0 Overview"},        {StatsSubTab::charts(9), "\uE154 Chart 9"},
      {StatsSubTab::charts(1), "\uE150 Win Rate"},         {StatsSubTab::charts(2), "\uE150 Avg Damage"},
      {StatsSubTab::charts(3), "\uE154 Frags (Combined)"}, {StatsSubTab::charts(4), "\uE154 Raw XP (Rolling Average)"},
      {StatsSubTab::charts(5), "\uE154 Personal Rating"},
  };
  for (const auto& [tab, title] : cases) EXPECT_EQ(ui::stats::stats_tab_title(*state, tab), title);
  EXPECT_FALSE(records().chart_configs.contains(9)) << "a title never makes a configuration";
}

TEST_F(StatsTab, GameModeNames) {
  // Groups match exactly, so a different case or a trailing space makes a group unknown, and it is
  // shown as it stands. Only the empty group becomes Unknown.
  const std::pair<const char*, const char*> cases[] = {
      {"", "Unknown"},    {"pvp", "Random"},  {"pve", "PvE"},       {"clan", "Clan Battle"},
      {"brawl", "Brawl"}, {"event", "Event"}, {"ranked", "Ranked"}, {"cooperative", "Co-op"},
      {"PVP", "PVP"},     {"arena", "arena"}, {"pvp ", "pvp "}};
  for (const auto& [group, name] : cases) EXPECT_EQ(ui::stats::game_mode_display_name(group), name) << group;
  // The buttons speak the interface's language; a group the program does not know stays as recorded.
  const std::tuple<const char*, const char*, const char*> translated[] = {
      {"ru", "pvp", "Случайный бой"}, {"ru", "clan", "Клановый бой"}, {"ja", "pvp", "ランダム戦"},
      {"ja", "clan", "クラン戦"},      {"de", "ranked", "Rangliste"},  {"ja", "arena", "arena"}};
  for (const auto& [locale, group, name] : translated) {
    quillhaven_i18n::set_current_locale(locale);
    EXPECT_EQ(ui::stats::game_mode_display_name(group), name) << locale << " " << group;
  }
}

// A mode filter left from games that were cleared would hide every game with no control to undo it.
TEST_F(StatsTab, AStaleModeFilterStillShowsAllWhichEmptiesIt) {
  set_games({game(1, "01.01.2026 10:00:00", 1000, "pvp"), game(1, "01.01.2026 11:00:00", 2000, "pvp")});
  draw_bar();
  EXPECT_FALSE(qh_test::drawn_text_centre("Mode:")) << "one mode and no filter: no mode section";

  {
    auto lock = state->settings->write();
    // No game here is ranked, so this filter matches nothing, and the games alone would give no
    // reason to show the mode section.
    settings().session_stats_game_mode_filter = {"ranked"};
  }
  draw_bar();
  EXPECT_TRUE(qh_test::drawn_text_centre("Mode:"));
  EXPECT_TRUE(qh_test::drawn_text_centre("Random"));
  click_bar("All", 1);  // the division's All comes first
  EXPECT_TRUE(settings().session_stats_game_mode_filter.empty());
}

// Each press adds the group to the filter or takes it out again, and leaves the other groups in
// the filter alone.
TEST_F(StatsTab, ModeButtonsToggleTheirGroup) {
  // ImGui normally hides what follows ## in a label and uses it as an identifier. Pressing this
  // group by its full text proves that the button draws the recorded name whole.
  set_games({game(1, "01.01.2026 10:00:00", 1000, "pvp"), game(2, "01.01.2026 11:00:00", 2000, "clan"),
             game(2, "01.01.2026 12:00:00", 2000, "weird##mode")});
  click_bar("Clan Battle");
  EXPECT_EQ(settings().session_stats_game_mode_filter, (std::set<std::string>{"clan"}));
  click_bar("weird##mode");
  EXPECT_EQ(settings().session_stats_game_mode_filter, (std::set<std::string>{"clan", "weird##mode"}));
  click_bar("Clan Battle");
  EXPECT_EQ(settings().session_stats_game_mode_filter, (std::set<std::string>{"weird##mode"}));
}

TEST_F(StatsTab, LimitDivisionAndClear) {
  set_games({game(1, "01.01.2026 10:00:00", 1000)});
  {
    auto lock = state->settings->write();
    // A count set beforehand shows that the Limit button switches the flag alone and does not put
    // a default in its place.
    settings().session_stats_game_count = 7;
  }
  click_bar("Limit");
  EXPECT_TRUE(settings().session_stats_limit_enabled);
  EXPECT_EQ(settings().session_stats_game_count, 7u) << "the count keeps its value";
  click_bar("Solo");
  EXPECT_EQ(settings().session_stats_division_filter, DivisionFilter::SoloOnly);
  click_bar("Division");
  EXPECT_EQ(settings().session_stats_division_filter, DivisionFilter::DivOnly);

  // Another question is already waiting, so the check can tell a replaced request from one that is
  // dropped because the place is taken.
  state->pending_confirmation = Confirmation{Confirmation::ClearShipSessionStats{1}};
  click_bar("Clear");
  EXPECT_EQ(state->pending_confirmation, Confirmation{Confirmation::ClearAllSessionStats{}}) << "replaces the other";
  EXPECT_EQ(records().session_stats.games.size(), 1u) << "nothing goes before the user confirms";
}

// The filter bar wraps: each entry is drawn whole inside the tab, at the window's least width too.
TEST_F(StatsTab, TheFilterBarKeepsEveryEntryInReachAtEachWidth) {
  set_games({game(1, "01.01.2026 10:00:00", 1000, "pvp"), game(2, "01.01.2026 11:00:00", 2000, "clan")});
  ImGui::GetIO().DisplaySize = ImVec2(1700, 800);
  const std::vector<std::string> entries{"Limit", "Div:",   "All",         "Solo", "Division",
                                         "Mode:", "Random", "Clan Battle", "Clear"};
  for (const float width : qh_test::kToolbarWidths) {
    SCOPED_TRACE(width);
    const auto draw = qh_test::in_window_sized(width, 400, [&] { ui::stats::stats_filter_bar(*state); });
    gui.frame(draw);
    // The second frame is the one measured, since ImGui settles some sizes from what it saw in the
    // frame before.
    gui.frame(draw);
    const float lowest =
        qh_test::expect_drawn_within(entries, ImVec2(0, 0), ImVec2(qh_test::content_right(width), 400));
    // The lowest edge of the entries tells the number of rows: a second row of buttons would end
    // below two frame heights.
    if (width >= 1600.0F) {
      EXPECT_LT(lowest, 2 * ImGui::GetFrameHeight()) << "one line in a wide window";
    }
  }
}

// Adds to the tab's fixture what a chart needs for copying: a screenshot mailbox and the fake
// clipboard. The test plays the frame loop's part and delivers the screenshots itself.
class StatsChart : public StatsTab {
 protected:
  StatsChart() {
    ports.screenshots = std::make_shared<app::clipboard::ScreenshotMailbox>();
    // The ports and the test share one clipboard object, so setting refuse later affects the
    // copies the chart makes. Its member initialiser has already run when this body starts.
    ports.image_clipboard = clipboard;
  }
  // The viewer is built anew for each draw, so whatever must last from one frame to the next has
  // to live in the state or the ports.
  void draw_chart(std::uint64_t id) {
    ui::stats::StatsTabViewer sub_tabs(*state, adds, ports);
    StatsSubTab tab = StatsSubTab::charts(id);
    sub_tabs.ui(tab);
  }
  void chart_frame(std::uint64_t id) {
    // The mailbox is told of the new frame before the chart draws, as the frame loop does it.
    // Clicks sent straight through the gui helper skip this step.
    if (ports.screenshots) ports.screenshots->begin_frame();
    frame([&] { draw_chart(id); });
  }
  // Returns a copy, and a default one for a chart without an entry. Using find keeps the question
  // from creating the entry, which operator[] would do.
  state::tabs::stats::ChartRuntime runtime(std::int64_t id) {
    auto lock = state->records->read();
    auto found = records().chart_runtime.find(id);
    return found == records().chart_runtime.end() ? state::tabs::stats::ChartRuntime{} : found->second;
  }

  std::shared_ptr<KeptImages> clipboard = std::make_shared<KeptImages>();
  ui::stats::StatsTabPorts ports;
};

TEST_F(StatsChart, AnEmptySessionShowsOnlyTheNoStatsText) {
  chart_frame(2);
  EXPECT_TRUE(qh_test::drawn_text_centre("No session stats available. Play some games first!"));
  EXPECT_FALSE(qh_test::drawn_text_centre("Settings"));
  EXPECT_FALSE(runtime(2).last_plot_rect);
  // Even with nothing to plot, drawing the body adds the configuration, unlike asking for the
  // title.
  EXPECT_TRUE(records().chart_configs.contains(2)) << "the body makes the configuration";
}

// A chart pane narrower than the notice keeps it whole, on more lines, in English and in a longer language.
TEST_F(StatsChart, TheNoStatsNoticeWrapsWithinANarrowPane) {
  constexpr float kWidth = 250.0F;
  for (const char* locale : {"en", "de"}) {
    quillhaven_i18n::set_current_locale(locale);
    gui.frame(qh_test::in_window_sized(kWidth, 400, [&] { draw_chart(2); }));
    const std::string_view notice = quillhaven_i18n::text("ui.stats.no_stats");
    // Guards the test itself: on one line the notice must be wider than the 250 of the pane, or
    // staying inside would prove nothing about wrapping.
    ASSERT_GT(ImGui::CalcTextSize(notice.data(), notice.data() + notice.size()).x, kWidth) << locale;
    qh_test::expect_drawn_within(qh_test::words_of(notice), ImVec2(0, 0), ImVec2(qh_test::content_right(kWidth), 400));
  }
}

TEST_F(StatsChart, FollowsTheSessionShipsAndDrawsTheChart) {
  // Ship 20 plays twice but must appear once in the selection.
  set_games({game(20, "01.01.2026 10:00:00", 1000), game(3, "01.01.2026 11:00:00", 2000),
             game(20, "01.01.2026 12:00:00", 3000)});
  chart_frame(1);
  // Without game data the names are "[id]", in byte order: "[20]" before "[3]".
  EXPECT_EQ(records().chart_configs.at(1).selected_ships, (std::vector<std::uint64_t>{20, 3}));
  ASSERT_TRUE(runtime(1).last_plot_rect);
  EXPECT_TRUE(qh_test::drawn_text_centre("Damage"));

  set_games({game(3, "01.01.2026 11:00:00", 2000)});
  chart_frame(1);
  EXPECT_EQ(records().chart_configs.at(1).selected_ships, (std::vector<std::uint64_t>{3}));

  {
    auto lock = state->records->write();
    auto& config = records().chart_configs.at(1);
    config.selected_ships = {};
    // This flag stops the selection from following the session. Without it the next frame would
    // put ship 3 back into the empty list.
    config.selected_ships_manually_changed = true;
  }
  chart_frame(1);
  EXPECT_FALSE(runtime(1).last_plot_rect) << "no ship selected: nothing drawn";
  // The first frame with no ships clears the rectangle, but its toolbar was drawn while the old
  // one still stood. The button is therefore gone only from this second frame on.
  chart_frame(1);
  EXPECT_FALSE(qh_test::drawn_text_centre("Copy as Image")) << "no button while nothing is plotted";
  EXPECT_TRUE(records().chart_configs.at(1).selected_ships.empty()) << "a selection by hand stays";
}

// The chart's toolbar wraps: in a pane too narrow for both buttons, Copy as Image starts a line of its own below
// Settings and stays whole inside the pane, over a plot drawn at that width; a wide pane keeps both on one line.
TEST_F(StatsChart, TheToolbarPutsCopyAsImageOnANewLineInANarrowPane) {
  set_games({game(20, "01.01.2026 10:00:00", 1000), game(3, "01.01.2026 11:00:00", 2000)});
  for (const float width : {200.0F, 1600.0F}) {
    SCOPED_TRACE(width);
    const auto draw = qh_test::in_window_sized(width, 500, [&] { draw_chart(1); });
    // One frame is not enough: the first leaves the plot rectangle, the second can show Copy as
    // Image because of it, and the third measures a settled layout.
    for (int i = 0; i < 3; ++i) {
      ports.screenshots->begin_frame();
      gui.frame(draw);
    }
    const auto plot = runtime(1).last_plot_rect;
    ASSERT_TRUE(plot) << "the chart is drawn in the pane";
    qh_test::expect_drawn_within({"Settings", "Copy as Image"}, ImVec2(0, 0),
                                 ImVec2(qh_test::content_right(width), 500));
    const auto settings = qh_test::drawn_text_box("Settings");
    const auto copy = qh_test::drawn_text_box("Copy as Image");
    ASSERT_TRUE(settings && copy);
    // The two boxes are compared as top-left and bottom-right corners. On a new line the copy
    // button's top lies below the bottom of Settings, and its left edge lies before the right end
    // of Settings.
    if (width < 400.0F) {
      EXPECT_GT(copy->first.y, settings->second.y) << "Copy as Image starts the next line";
      EXPECT_LT(copy->first.x, settings->second.x) << "at the line's start, under Settings";
    } else {
      EXPECT_EQ(copy->first.y, settings->first.y) << "one line in a wide pane";
    }
  }
}

TEST_F(StatsChart, BarsOfTheSelectedShips) {
  set_games({game(20, "01.01.2026 10:00:00", 1000), game(3, "01.01.2026 11:00:00", 2000)});
  {
    auto lock = state->records->write();
    // The configuration is made before the chart is first drawn, with only the mode set; the chart
    // still fills in the session's ships and keeps the rest at its defaults.
    records().chart_configs[4].mode = ChartMode::Bar;
  }
  chart_frame(4);
  ASSERT_TRUE(runtime(4).last_plot_rect);
  EXPECT_TRUE(qh_test::drawn_text_centre("Avg Damage"));
}

// Copy as Image: the request waits for a screenshot, and the chart's rectangle at the pixel scale is cut out.
TEST_F(StatsChart, CopyAsImageCropsTheNextScreenshot) {
  set_games({game(20, "01.01.2026 10:00:00", 1000), game(3, "01.01.2026 11:00:00", 2000)});
  chart_frame(1);
  EXPECT_FALSE(qh_test::drawn_text_centre("Copy as Image")) << "the chart has not been drawn before this frame";
  chart_frame(1);
  const auto button = qh_test::drawn_text_centre("Copy as Image");
  ASSERT_TRUE(button);
  // The click leaves two marks: a flag on the chart, which says whose rectangle to cut, and a
  // request in the mailbox, which asks for the picture.
  gui.click(in_window([&] { draw_chart(1); }), *button);
  EXPECT_TRUE(runtime(1).copy_image_requested);
  // Taking the request is the frame loop's part. The screenshot is held back after it, so the next
  // frames show the chart waiting.
  EXPECT_TRUE(ports.screenshots->take_request());

  chart_frame(1);
  EXPECT_EQ(ports.screenshots->top_window(), ImGui::FindWindowByName("tabs")->ID)
      << "the picture is to show the chart's window, not what lies over it";
  chart_frame(1);
  EXPECT_TRUE(runtime(1).copy_image_requested) << "no screenshot yet: the request stays";
  EXPECT_TRUE(clipboard->images.empty());

  ImGui::GetIO().DisplayFramebufferScale = ImVec2(1.5F, 1.5F);
  app::clipboard::RgbaImage shot;
  // At a scale of 1.5, 1920 by 1200 pixels cover 1280 by 800 points. The buffer needs four bytes
  // for each pixel, 9216000 in all.
  shot.width = 1920;
  shot.height = 1200;
  shot.rgba.assign(static_cast<std::size_t>(shot.width) * shot.height * 4, 0x80);
  ports.screenshots->deliver(shot);
  // Read before the next frame, which both cuts the image and draws the plot again.
  const auto rect = *runtime(1).last_plot_rect;
  chart_frame(1);
  EXPECT_FALSE(runtime(1).copy_image_requested);
  ASSERT_EQ(clipboard->images.size(), 1u);
  const auto& png = clipboard->images.front();
  // A PNG starts with an 8-byte signature and a 4-byte chunk length, so the type IHDR is at 12,
  // the width at 16 and the height at 20. More than 24 bytes makes these reads stay inside the
  // data.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(std::memcmp(png.data() + 12, "IHDR", 4), 0);
  // One pixel of difference is allowed because edges can fall between pixels: a plot from 10.5 to
  // 210.5 points runs from 15.75 to 315.75 at this scale.
  EXPECT_NEAR(png_u32(png, 16), (rect.max_x - rect.min_x) * 1.5, 1.0);
  EXPECT_NEAR(png_u32(png, 20), (rect.max_y - rect.min_y) * 1.5, 1.0);
  chart_frame(1);
  EXPECT_EQ(clipboard->images.size(), 1u) << "one copy per request";
  EXPECT_EQ(ports.screenshots->top_window(), 0u) << "with no copy pending, a picture is of the whole frame";
}

// The copy says how it went: a success toast once the clipboard took the image, a warning when it did not
// (and only then), each once per copy.
TEST_F(StatsChart, CopyAsImageSaysWhetherTheClipboardTookTheImage) {
  set_games({game(20, "01.01.2026 10:00:00", 1000), game(3, "01.01.2026 11:00:00", 2000)});
  chart_frame(1);
  chart_frame(1);
  ASSERT_TRUE(runtime(1).last_plot_rect);
  const auto toasts = [&] {
    std::vector<std::pair<Toast::Level, std::string>> seen;
    // The toasts are copied out as level and text, so the comparisons work on plain values after
    // the access to the shared list has ended.
    state->toasts->with([&](std::vector<Toast>& all) {
      for (const auto& toast : all) seen.emplace_back(toast.level, toast.text);
    });
    return seen;
  };
  app::clipboard::RgbaImage shot;
  shot.width = 1280;
  shot.height = 800;
  shot.rgba.assign(static_cast<std::size_t>(shot.width) * shot.height * 4, 0x80);
  // Makes one whole copy by setting the chart's flag directly instead of clicking, with the
  // clipboard taking or refusing the image.
  const auto copy = [&](bool refuse) {
    clipboard->refuse = refuse;
    {
      auto lock = state->records->write();
      records().chart_runtime[1].copy_image_requested = true;
    }
    const auto before = toasts().size();
    chart_frame(1);
    EXPECT_EQ(toasts().size(), before) << "no toast before the screenshot arrives";
    ports.screenshots->deliver(shot);
    chart_frame(1);
    // The extra frame would bring out a second toast if the finished copy were handled again.
    chart_frame(1);
  };
  copy(false);
  EXPECT_EQ(
      toasts(),
      (std::vector<std::pair<Toast::Level, std::string>>{{Toast::Level::Success, "Image copied to the clipboard"}}));
  copy(true);
  EXPECT_EQ(toasts(),
            (std::vector<std::pair<Toast::Level, std::string>>{{Toast::Level::Success, "Image copied to the clipboard"},
                                                               {Toast::Level::Warning, "Could not copy the image"}}));
  // The refused copy stored nothing, so the one image is from the first copy.
  EXPECT_EQ(clipboard->images.size(), 1u);
}

// The Settings menu edits the chart's configuration in place, each change counted for the save.
TEST_F(StatsChart, TheSettingsMenuEditsTheChartsConfiguration) {
  set_games({game(20, "01.01.2026 10:00:00", 1000), game(3, "01.01.2026 11:00:00", 2000)});
  chart_frame(5);
  const auto settings_button = qh_test::drawn_text_centre("Settings");
  ASSERT_TRUE(settings_button);
  gui.click(in_window([&] { draw_chart(5); }), *settings_button);
  // The click opens the menu; this frame draws it, so that its entries have positions to be found
  // at.
  chart_frame(5);
  const auto bar = qh_test::drawn_text_centre("Bar");
  ASSERT_TRUE(bar) << "the menu shows the chart's controls";
  // Read right before the click, so that the writes of the earlier frames do not count towards the
  // change.
  const auto writes = state->records->write_accesses();
  gui.click(in_window([&] { draw_chart(5); }), *bar);
  EXPECT_EQ(records().chart_configs.at(5).mode, ChartMode::Bar);
  EXPECT_GT(state->records->write_accesses(), writes);
  chart_frame(5);
  const auto frags = qh_test::drawn_text_centre("Frags");
  ASSERT_TRUE(frags);
  gui.click(in_window([&] { draw_chart(5); }), *frags);
  EXPECT_EQ(records().chart_configs.at(5).selected_stat, ChartableStat::Frags);
  // A change of statistic asks for the view to be reset. The menu comes before the plot in the
  // frame, so the request is already used up when the frame ends.
  EXPECT_FALSE(runtime(5).reset_view_requested) << "the chart drawn below the menu took the request at once";
}

TEST_F(StatsChart, ClosingAChartDropsItsConfigurationOnly) {
  {
    auto lock = state->records->write();
    records().chart_configs[3].mode = ChartMode::Bar;
    // Closing must drop this entry along with the configuration, or a waiting copy would outlive
    // its chart.
    records().chart_runtime[3].copy_image_requested = true;
    records().chart_configs[4].mode = ChartMode::Bar;
  }
  {
    auto lock = state->settings->write();
    state->settings->value().next_chart_tab_id = 5;
  }
  ui::stats::StatsTabViewer sub_tabs(*state, adds, ports);
  StatsSubTab overview = StatsSubTab::overview();
  StatsSubTab chart = StatsSubTab::charts(3);
  EXPECT_FALSE(sub_tabs.closeable(overview));
  EXPECT_TRUE(sub_tabs.closeable(chart));
  EXPECT_TRUE(sub_tabs.on_close(chart));
  EXPECT_FALSE(records().chart_configs.contains(3));
  EXPECT_FALSE(records().chart_runtime.contains(3));
  EXPECT_TRUE(records().chart_configs.contains(4));
  // Closing leaves the counter alone: it stays at 5 and does not go back to the freed 3.
  EXPECT_EQ(state->settings->value().next_chart_tab_id, 5u);
  // Adding only notes where the new chart should go, in the list the viewer was given by
  // reference.
  sub_tabs.on_add(state::dock::SurfaceIndex{0}, state::dock::NodeIndex{2});
  EXPECT_EQ(adds,
            (std::vector<app::main_tabs::AddChartRequest>{{state::dock::SurfaceIndex{0}, state::dock::NodeIndex{2}}}));
}

// Gathers what a save or a load needs for the given state. Both sides of the test use it, so they
// agree on the stored forms and differ only in the state behind the handles.
std::shared_ptr<db::StateContext> context_for(state::tab_state::TabState& state) {
  auto context = std::make_shared<db::StateContext>();
  context->handles = state.persisted_handles();
  context->forms = db::stored_forms::state_forms();
  context->protector = std::make_shared<const quillhaven_config::settings::CredentialProtector>(
      quillhaven_config::settings::CredentialProtector::from_key({}));
  return context;
}

// The save task may write while the statistics dock and its real sub-tabs draw: it stores the user's layout.
TEST_F(StatsTab, ASaveDuringTheFrameStoresTheLayoutNotAPlaceholder) {
  // Declared before the pool and so destroyed after it: the database is closed before its
  // directory goes.
  krev_core::TempDir dir;
  auto pool = quillhaven_config::db::open_database_and_migrate(dir.path() / "quillhaven.db").value();
  set_games({game(20, "01.01.2026 10:00:00", 1000), game(3, "01.01.2026 11:00:00", 2000)});
  auto arranged = app::main_tabs::default_stats_dock();
  // A chart added to the default layout makes it differ, so a stored default or empty layout
  // cannot pass for the user's.
  arranged.surfaces[0].tree.nodes[2].leaf.tabs.push_back(StatsSubTab::charts(7));
  arranged.surfaces[0].tree.nodes[2].leaf.active = state::dock::TabIndex{1};
  {
    auto lock = state->records->write();
    records().stats_dock_state = arranged;
  }
  ui::stats::install_stats_tab(tabs.bodies);
  const auto context = context_for(*state);
  bool saved = false;
  // Stands in for the dock's drawing, to get a point inside the frame at which to save. It is set
  // after install_stats_tab, so that nothing installed there can replace it.
  tabs.bodies.show_stats_dock = [&](app::main_tabs::StatsDock& layout, app::dock::TabViewer<StatsSubTab>& sub_tabs,
                                    const app::dock::DockOptions&, std::vector<app::main_tabs::AddChartRequest>&) {
    EXPECT_NE(dynamic_cast<ui::stats::StatsTabViewer*>(&sub_tabs), nullptr);
    // Draws every tab of the first surface, the inactive ones too, so chart 7 has made its
    // configuration by the time of the save.
    for (auto& node : layout.surfaces[0].tree.nodes) {
      for (auto& tab : node.leaf.tabs) sub_tabs.ui(tab);
    }
    // stats_body has not returned yet at this point. If it had moved the layout out of the records
    // for drawing, the save would store what was left in its place.
    saved = db::write_app_state(pool, *context).has_value();
    return app::dock::DockResult{};
  };
  frame([&] { app::main_tabs::stats_body(viewer); });
  ASSERT_TRUE(saved);

  // A new state shares nothing with the first, so the layout and the chart can only come from the
  // database.
  auto reloaded =
      state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  ASSERT_TRUE(db::load_app_state(pool, *context_for(*reloaded)).has_value());
  auto lock = reloaded->records->read();
  EXPECT_EQ(reloaded->records->value().stats_dock_state, arranged);
  EXPECT_TRUE(reloaded->records->value().chart_configs.contains(7)) << "the chart drawn before the save is stored";
}

}  // namespace
