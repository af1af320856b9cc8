/*
 * Tests the tables that show both teams of a match, from the pure rules up to the drawn block. The
 * first tests cover bands, tints, hover texts, encounter counts, averages and block widths by
 * calling functions on hand-made stats and rows. The later ones draw a block in a headless ImGui
 * context and look at its height, its row menu or the vertices it produced. Clicks in the block do
 * not act by themselves; they leave a request in a struct the caller owns, and the tests read that
 * struct after the frame.
 */
#include "quillhaven/ui/player_tracker/team_tables.hpp"

#include "quillhaven_i18n/translations.hpp"

#include "quillhaven/ui/player_tracker/current_match.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace quillhaven::ui::player_tracker {
namespace {

using quillhaven_viewmodel::match_stats::PlayerStatus;

// Stats of a player whose lookup succeeded. An empty optional stands for a figure the player does
// not have, which the code under test must keep apart from a zero.
PlayerStatsOut stats(std::optional<double> overall, std::optional<double> ship, std::optional<double> pr = {},
                     std::optional<double> ship_pr = {}) {
  PlayerStatsOut out;
  out.status = PlayerStatus::Ok;
  out.overall_win_rate = overall;
  out.ship_win_rate = ship;
  out.pr = pr;
  out.ship_pr = ship_pr;
  return out;
}

// A row with nothing but its account; without one, no stats can be looked up for it.
CurrentMatchRow row(std::optional<AccountId> account) {
  CurrentMatchRow out;
  out.account = account;
  return out;
}

TEST(StatisticsBands, WinRatesAndRatingsFallIntoTheHigherBandAtEachEdge) {
  // Not a number compares false with every edge, so it needs its own case; it is expected in the
  // lowest band.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each lower edge belongs to the band above it: 46.99 is still band 0 and 47 is band 1, 49.99 is
  // band 1 and 50 is band 2. The last band is open upwards, so 65 and 100 are both band 7.
  const std::vector<std::pair<double, int>> win_rates = {{46.99, 0}, {47, 1}, {49.99, 1}, {50, 2},
                                                         {52, 3},    {54, 4}, {56, 5},    {59.9, 5},
                                                         {60, 6},    {65, 7}, {100, 7},   {nan, 0}};
  for (const auto& [rate, band] : win_rates) EXPECT_EQ(win_rate_band(rate), band) << rate;
  // The same rule with the rating's own edges: 1349 stays in band 2 and 1350 starts band 3, 2449
  // stays in band 6 and 2450 starts band 7.
  const std::vector<std::pair<double, int>> ratings = {{749.9, 0}, {750, 1},  {1100, 2}, {1349, 2},
                                                       {1350, 3},  {1550, 4}, {1750, 5}, {2100, 6},
                                                       {2449, 6},  {2450, 7}, {nan, 0}};
  for (const auto& [rating, band] : ratings) EXPECT_EQ(personal_rating_band(rating), band) << rating;
}

TEST(StatisticsBands, RowTintIsTheBandTintAtHalfAlphaAndTheModeChoosesTheRate) {
  const RowTint tint = band_row_tint(2);
  EXPECT_EQ(tint.a, 23);
  // Premultiplied channels follow the alpha: none may exceed it.
  EXPECT_LE(tint.r, tint.a);
  EXPECT_LE(tint.g, tint.a);
  EXPECT_LE(tint.b, tint.a);
  EXPECT_NE(band_row_tint(2), band_row_tint(7));

  // The two rates lie in different bands, 47 in band 1 and 65 in band 7, so mixing up the modes
  // cannot go unnoticed.
  const PlayerStatsOut player = stats(47.0, 65.0);
  EXPECT_EQ(row_band(&player, WinRateMode::Overall), 1);
  EXPECT_EQ(row_band(&player, WinRateMode::Ship), 7);
  // With no ship rate there is no band at all: the overall 55 must not stand in for it.
  const PlayerStatsOut no_ship = stats(55.0, std::nullopt);
  EXPECT_EQ(row_band(&no_ship, WinRateMode::Ship), std::nullopt);
  EXPECT_EQ(row_band(nullptr, WinRateMode::Overall), std::nullopt);
}

TEST(StatisticsCells, MissingWinRateHoverFollowsTheStatus) {
  // The expected texts are English, and the locale is global to the process, so it is set here and
  // not left to whichever test ran before.
  quillhaven_i18n::set_current_locale("en");
  // The status stays Ok while both rates are absent, which is what selects the text about battles
  // in this ship. The other statuses are then set on the same object, so only the status differs
  // between the checks.
  PlayerStatsOut player = stats(std::nullopt, std::nullopt);
  EXPECT_EQ(missing_win_rate_hover(&player), "No battles recorded in this ship");
  player.status = PlayerStatus::Hidden;
  EXPECT_EQ(missing_win_rate_hover(&player), "This player's profile is private");
  player.status = PlayerStatus::Unavailable;
  EXPECT_EQ(missing_win_rate_hover(&player), "No stats for this player");
  player.status = PlayerStatus::Unknown;
  EXPECT_EQ(missing_win_rate_hover(&player), "No stats for this player");
  // No stats object at all gives no hover text, unlike an object whose status says that nothing is
  // known.
  EXPECT_EQ(missing_win_rate_hover(nullptr), std::nullopt);
}

TEST(StatisticsCells, SeenCountsEncountersAfterThePeriodStart) {
  TrackedPlayers players;
  // Two entries share second 200 and differ only in nanoseconds, so a comparison of whole seconds
  // would count them alike.
  players[1].timestamps = {{100, 0}, {200, 0}, {200, 5}, {300, 0}};
  // The subscript alone creates the entry, with an empty list of timestamps.
  players[2];  // tracked, never met with a time
  StatsCellContext context;
  context.encounters = &players;
  context.now = {400, 0};

  EXPECT_EQ(encounter_summary(std::nullopt, context), std::nullopt);
  EXPECT_EQ(encounter_summary(AccountId{9}, context), std::nullopt) << "not tracked: an empty cell, not a zero";

  // No period start is set yet, so all four encounters are in range.
  const auto all_time = encounter_summary(AccountId{1}, context);
  ASSERT_TRUE(all_time);
  EXPECT_EQ(all_time->total, 4U);
  EXPECT_EQ(all_time->in_range, 4U);
  EXPECT_FALSE(all_time->last_seen.empty());

  // Strictly after the start, nanoseconds counting.
  context.period_start = Instant{200, 0};
  // The encounter at exactly 200 s is left out; the one 5 ns later and the one at 300 s remain,
  // which makes 2.
  EXPECT_EQ(encounter_summary(AccountId{1}, context)->in_range, 2U);

  // A tracked player without encounters still gets a summary, with a count of 0 and an empty time.
  // This differs from the untracked account above, which gets none.
  const auto never = encounter_summary(AccountId{2}, context);
  ASSERT_TRUE(never);
  EXPECT_EQ(never->total, 0U);
  EXPECT_EQ(never->last_seen, "");
}

TEST(TeamSummary, AveragesAreUnweightedOverPlayersWithTheModesFigure) {
  LiveStats live;
  live[1] = stats(50.0, 60.0, 1000.0, std::nullopt);
  live[2] = stats(56.0, std::nullopt, 2000.0, 3000.0);
  live[3] = stats(std::nullopt, std::nullopt);
  // Only the first two rows can contribute. Row 3 has stats without figures, the fourth has no
  // account and account 4 has no entry in the live stats; none of them may count as a zero or
  // enlarge the divisor.
  const std::vector<CurrentMatchRow> team = {row(1), row(2), row(3), row(std::nullopt), row(4)};

  // Win rate (50 + 56) / 2 = 53 and rating (1000 + 2000) / 2 = 1500.
  const TeamAverages overall = team_averages(team, live, WinRateMode::Overall);
  ASSERT_TRUE(overall.win_rate);
  EXPECT_DOUBLE_EQ(*overall.win_rate, 53.0);
  EXPECT_DOUBLE_EQ(*overall.personal_rating, 1500.0);

  // Each figure has its own divisor. The ship win rate comes from player 1 alone and the ship
  // rating from player 2 alone, so neither is halved for the player who lacks it.
  const TeamAverages ship = team_averages(team, live, WinRateMode::Ship);
  EXPECT_DOUBLE_EQ(*ship.win_rate, 60.0);
  EXPECT_DOUBLE_EQ(*ship.personal_rating, 3000.0);

  // Nobody has a figure, so the result is empty and not 0 or a division by zero.
  const TeamAverages nobody = team_averages({row(3), row(std::nullopt)}, live, WinRateMode::Overall);
  EXPECT_EQ(nobody.win_rate, std::nullopt);
  EXPECT_EQ(nobody.personal_rating, std::nullopt);
}

TEST(TeamPlacement, SideBySideFrom1140AndStackedBelow) {
  // 1140 is the first width that puts the blocks side by side. Each gets (1140 - 16 - 8) / 2 = 558
  // points, where the 8 is the spacing passed in.
  const TeamBlockPlacement wide = team_block_placement(1140.0F, 8.0F);
  EXPECT_TRUE(wide.side_by_side);
  EXPECT_FLOAT_EQ(wide.block_width, (1140.0F - 16.0F - 8.0F) * 0.5F);
  // One point less stacks the blocks. A stacked block could take all 1139 points but stops at 620.
  const TeamBlockPlacement narrow = team_block_placement(1139.0F, 8.0F);
  EXPECT_FALSE(narrow.side_by_side);
  EXPECT_FLOAT_EQ(narrow.block_width, 620.0F);
  // The cap holds side by side too, where half of the remaining width would be 1488. Below the cap
  // a stacked block takes the full width, 500 of 500.
  EXPECT_FLOAT_EQ(team_block_placement(3000.0F, 8.0F).block_width, 620.0F);
  EXPECT_FLOAT_EQ(team_block_placement(500.0F, 8.0F).block_width, 500.0F);
}

// The block draws every player once and its menu buttons are told apart by row, whatever the names.
TEST(TeamBlock, DrawsRowsWithNamesThatLookLikeFormatsAndIds) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui gui;
  std::vector<CurrentMatchRow> team(3);
  // Used as a printf format, this name would read and write through arguments that do not exist.
  // The clan "%d" below tests the same for the clan text.
  team[0].name = "%s%n";
  team[0].account = 1;
  // ImGui builds a widget's ID only from the part of a label starting at "###", so two rows with
  // this name would share their IDs if the label were the name alone.
  team[1].name = "###same";
  team[1].clan = "%d";
  team[2].name = "###same";
  LiveStats live;
  live[1] = stats(51.0, std::nullopt, 1200.0);
  StatsCellContext cells;
  for (const auto mode : {CurrentMatchViewMode::Compact, CurrentMatchViewMode::Detailed}) {
    cells.view_mode = mode;
    // New for each mode, so a request made in one mode cannot show up in the checks of the other.
    TrackerRowRequests requests;
    TeamBlock block{
        "current_match_friendly", "Your Team (3)", {111, 217, 138}, &team, &live, &cells, nullptr, nullptr, 600.0F};
    float height = 0.0F;
    float line = 0.0F;
    gui.frame([&] {
      qh_test::in_plain_window([&] {
        // Read inside the window, where the font in use is known. The block's height is then the
        // distance the cursor moved while drawing it.
        line = ImGui::GetTextLineHeight();
        const float top = ImGui::GetCursorPosY();
        show_team_block(block, requests);
        height = ImGui::GetCursorPosY() - top;
      });
    });
    // The frame has no mouse input, so merely drawing the rows must leave the requests empty.
    EXPECT_FALSE(requests.find_matches);
    EXPECT_FALSE(requests.copied);
    // Summary, header and three rows; the detailed rows are two lines high.
    EXPECT_GT(height, 4 * line) << static_cast<int>(mode);
    if (mode == CurrentMatchViewMode::Detailed) {
      // Two lines for the summary and the header plus three rows of two lines each: the detailed
      // block must be taller than 8 lines.
      EXPECT_GT(height, 2 * line + 3 * 2 * line);
    }
  }
}

// The row's menu button (the last column) opens the player menu; its find-matches item asks for the row's
// account through the requests, which the frame carries out later.
TEST(TeamBlock, TheRowMenuAsksToFindTheRowsMatches) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui gui;
  std::vector<CurrentMatchRow> team(1);
  team[0].name = "Tern";
  team[0].account = 42;
  StatsCellContext cells;
  TrackerRowRequests requests;
  // Filled in by the second frame and used afterwards to aim the clicks.
  ImVec2 row_origin;
  const TeamBlock block{
      "current_match_enemy", "Enemy Team (1)", {234, 112, 120}, &team, nullptr, &cells, nullptr, nullptr, 700.0F};
  // Position and size are set in every frame, so the coordinates measured once stay valid for the
  // later clicks. The measuring frame below uses the same window name and size, which makes it the
  // same ImGui window.
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(760, 400));
    ImGui::Begin("block", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    show_team_block(block, requests);
    ImGui::End();
  };
  // A first frame lets ImGui settle the window and the table columns before the next frame
  // measures them.
  gui.frame(draw);
  gui.frame([&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(760, 400));
    ImGui::Begin("block", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    show_team_block(block, requests);
    row_origin = ImGui::GetItemRectMin();  // the block's group; its rows end it
    // One frame height above the group's lower edge lies the top of the last row, here the only
    // one.
    row_origin.y = ImGui::GetItemRectMax().y - ImGui::GetFrameHeight();
    ImGui::End();
  });
  // 680 points of row: the menu column is the last 24.
  const ImVec2 button(row_origin.x + 680.0F - 12.0F, row_origin.y + 8.0F);
  // The drawing function captures the requests by reference, so anything a click triggers is still
  // there after the frames it takes. The x aimed at is the middle of the 24-point menu column, 680
  // - 12.
  gui.click(draw, button);
  EXPECT_FALSE(requests.find_matches) << "opening the menu asks nothing";
  // The offset leads from the button into the popup it opened, onto the item that asks for the
  // matches.
  gui.click(draw, ImVec2(button.x + 24.0F, button.y + 14.0F));
  EXPECT_EQ(requests.find_matches, AccountId{42});
}

// The class column draws the build's class icon for the row's species, turned to point along the row, 16 points
// square and tinted with the relation colour; a class without a usable texture, or a row without a class, gets
// the stand-in. The ship column falls back to the row's fallback name.
TEST(TeamBlock, ClassIconsComeFromTheBuildsIconTableAndShipNamesFallBack) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui gui;
  namespace gd = data::game_data;
  // The two bytes are no picture. Nothing here decodes them, since the texture port below goes by
  // the path alone.
  const auto file = [](std::string path) { return std::make_shared<const gd::IconFile>(gd::IconFile{path, {1, 2}}); };
  const gd::ShipIconMap table{{Species::Destroyer, file("dd.png")}, {Species::Cruiser, file("broken.png")}};
  // An arbitrary non-null value, used only to recognise the icon's draw commands among those of
  // the text.
  const auto destroyer_texture = reinterpret_cast<ImTextureID>(std::uintptr_t{0xD0D0});
  std::vector<std::string> asked;
  // Stands in for the texture cache: it records each icon it is asked for and has a texture only
  // for the destroyer's.
  const IconTexturePort textures = [&](const gd::IconFile& icon) -> std::optional<ImTextureID> {
    asked.push_back(icon.path);
    if (icon.path == "dd.png") return destroyer_texture;
    return std::nullopt;  // does not decode
  };
  // The port is passed to the block by address further down, so it has to live until the frame is
  // drawn.
  const ClassIconPort icons = class_icons_of(table, textures);
  ASSERT_TRUE(icons);
  EXPECT_FALSE(class_icons_of({}, textures)) << "no icon table: every class draws its stand-in";
  EXPECT_FALSE(class_icons_of(table, {})) << "no textures: likewise";

  // One row for each way a class can resolve: a usable texture, an icon that does not decode, a
  // species the table lacks, and no species at all.
  std::vector<CurrentMatchRow> team(4);
  team[0].name = "Skua";
  team[0].relation = 2;
  team[0].species = Species::Destroyer;
  team[0].ship_name = "Akizuki";
  team[0].fallback_ship_name = "PJSD_Akizuki";
  team[1].name = "Tern";
  team[1].relation = 2;
  team[1].species = Species::Cruiser;
  team[1].fallback_ship_name = "[99]";
  team[2].name = "Petrel";
  team[2].relation = 2;
  team[2].species = Species::Battleship;  // not in the table
  team[3].name = "Wren";
  team[3].relation = 2;  // no class known
  StatsCellContext cells;
  cells.view_mode = CurrentMatchViewMode::Compact;
  TrackerRowRequests requests;
  TeamBlock block{"current_match_enemy",
                  "Enemy Team (4)",
                  {234, 112, 120},
                  &team,
                  nullptr,
                  &cells,
                  nullptr,
                  nullptr,
                  600.0F,
                  &icons};
  gui.frame([&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(700, 400));
    ImGui::Begin("block", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    show_team_block(block, requests);
    ImGui::End();
  });
  // The battleship has no table entry and the last row has no species, so neither reaches the
  // texture port. Each of the other two is asked for exactly once in the frame.
  EXPECT_EQ(asked, (std::vector<std::string>{"dd.png", "broken.png"}));

  // The one textured quad: the destroyer's, at Skua's row, in the enemy colour.
  const ImU32 enemy = IM_COL32(234, 112, 120, 255);
  std::vector<std::vector<ImDrawVert>> quads;
  // ImGui keeps the draw data valid until the next frame begins, so it can be read after the frame
  // call returns.
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList& list = *data->CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      // Text uses the font's texture, so this leaves just the commands that draw with the icon's
      // texture.
      if (cmd.TextureId != destroyer_texture) continue;
      // ImGui writes a quad as two triangles, six indices in all; a remainder shorter than six is
      // not read.
      for (unsigned i = 0; i + 6 <= cmd.ElemCount; i += 6) {
        std::vector<ImDrawVert> quad;
        // The indices of a quad run 0, 1, 2, 0, 2, 3, so places 0, 1, 2 and 5 give its four
        // corners once each. An index counts from the command's own vertex offset, which is added
        // before the lookup.
        for (unsigned k : {0U, 1U, 2U, 5U})
          quad.push_back(list.VtxBuffer[list.IdxBuffer[cmd.IdxOffset + i + k] + cmd.VtxOffset]);
        quads.push_back(quad);
      }
    }
  }
  ASSERT_EQ(quads.size(), 1U);
  const auto& quad = quads[0];
  const auto skua = qh_test::drawn_text_centre("Skua");
  ASSERT_TRUE(skua);
  // Corner 0 is the top left and corner 2 the bottom right, so their differences are the width and
  // the height.
  EXPECT_FLOAT_EQ(quad[2].pos.x - quad[0].pos.x, 16.0F);
  EXPECT_FLOAT_EQ(quad[2].pos.y - quad[0].pos.y, 16.0F);
  // The icon lies left of the name, and its top and bottom enclose the middle of the name, so it
  // sits on the same row.
  EXPECT_LT(quad[0].pos.x, skua->x);
  EXPECT_LT(quad[0].pos.y, skua->y);
  EXPECT_GT(quad[2].pos.y, skua->y);
  // The top left corner shows the picture's bottom left: a quarter turn clockwise.
  EXPECT_EQ(quad[0].uv.x, 0.0F);
  EXPECT_EQ(quad[0].uv.y, 1.0F);
  // All four corners carry the relation colour, so the whole picture is tinted evenly.
  for (const ImDrawVert& v : quad) EXPECT_EQ(v.col, enemy);

  EXPECT_TRUE(qh_test::drawn_text_start("Akizuki"));
  EXPECT_FALSE(qh_test::drawn_text_start("PJSD_Akizuki")) << "a translated name stands before the fallback";
  EXPECT_TRUE(qh_test::drawn_text_start("[99]"));
}

}  // namespace
}  // namespace quillhaven::ui::player_tracker
