#include "quillhaven/ui/player_tracker/row_fades.hpp"

#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quillhaven::ui::player_tracker {
namespace {

using Fades = std::map<std::size_t, float>;

struct Table {
  qh_test::HeadlessImGui gui;
  Fades fades;

  Fades frame(std::span<const AccountId> rows, const std::set<AccountId>& expanded) {
    gui.frame([&] { qh_test::in_plain_window([&] { fades = expanded_row_fades(kHistoricalRowId, rows, expanded); }); });
    return fades;
  }
};

TEST(ExpandedRowFades, RowsStartAtTheirStateAndMoveEvenlyToTheOther) {
  Table table;
  const std::vector<AccountId> rows{10, 20, 30};
  // The first frame shows an expanded row fully open and no collapsed one.
  EXPECT_EQ(table.frame(rows, {20}), (Fades{{1, 1.0F}}));

  // Collapsing row 20 and opening row 30: each moves by a frame's share of the animation.
  const float step = (1.0F / 60.0F) / kBoolAnimationSeconds;
  const Fades moving = table.frame(rows, {30});
  ASSERT_EQ(moving.size(), 2U);
  EXPECT_NEAR(moving.at(1), 1.0F - step, 1e-5F);
  EXPECT_NEAR(moving.at(2), step, 1e-5F);

  // Once the animation has run its course the collapsed row has no entry.
  Fades settled;
  for (int i = 0; i < 10; ++i) settled = table.frame(rows, {30});
  EXPECT_EQ(settled, (Fades{{2, 1.0F}}));
}

TEST(ExpandedRowFades, TheValueBelongsToThePositionAndOneFrameStepsOnce) {
  qh_test::HeadlessImGui gui;
  std::vector<ClanRow> rows(2);
  rows[0].clan = "AAA";
  rows[1].clan = "BBB";
  Fades first, again, players;
  gui.frame([&] { qh_test::in_plain_window([&] { first = expanded_row_fades(kClanRowId, rows, {"AAA"}); }); });
  EXPECT_EQ(first, (Fades{{0, 1.0F}}));
  // The rows change places: position 0 now holds a collapsed clan and closes; position 1 opens.
  std::swap(rows[0], rows[1]);
  gui.frame([&] {
    qh_test::in_plain_window([&] {
      first = expanded_row_fades(kClanRowId, rows, {"AAA"});
      again = expanded_row_fades(kClanRowId, rows, {"AAA"});
      // Another table's rows are animated apart.
      const std::vector<AccountId> keys{1, 2};
      players = expanded_row_fades(kHistoricalRowId, keys, {});
    });
  });
  const float step = (1.0F / 60.0F) / kBoolAnimationSeconds;
  ASSERT_EQ(first.size(), 2U);
  EXPECT_NEAR(first.at(0), 1.0F - step, 1e-5F);
  EXPECT_NEAR(first.at(1), step, 1e-5F);
  EXPECT_EQ(again, first);
  EXPECT_TRUE(players.empty());
}

}  // namespace
}  // namespace quillhaven::ui::player_tracker
