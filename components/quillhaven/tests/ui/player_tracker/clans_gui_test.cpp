// The Clans view's options bar and table with one clan expanded, in a real window (under Xvfb in CTest),
// written as a PNG for a look by eye.
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/ui/player_tracker/clans.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/window_picture.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace quillhaven::ui::player_tracker {
namespace {

TEST(ClansOnScreen, TableWithAnExpandedClan) {
  quillhaven_i18n::set_current_locale("en");
  PlayerTracker tracker;
  tracker.filter_time_period = TimePeriod::AllTime;
  const auto add = [&](AccountId account, std::string name, std::string clan, int battles, std::int64_t first) {
    TrackedPlayer& p = tracker.tracked_players[account];
    p.last_name = std::move(name);
    p.clan = std::move(clan);
    for (int b = 0; b < battles; ++b) {
      p.arena_ids.push_back(first + b);
      p.timestamps.push_back(Instant{1'700'000'000 + first * 3600 + b * 600, 0});
    }
  };
  add(1, "Admiral_Alice", "NAVY", 7, 100);
  add(2, "Bosun_Bob", "NAVY", 3, 200);
  add(3, "Cadet_Cy", "NAVY", 1, 300);
  add(4, "Dora", "REEF", 4, 400);
  add(5, "Eli", "REEF", 2, 500);
  add(6, "Fay", "GULL", 1, 600);
  add(7, "Gus", "KRKN", 5, 700);
  tracker.expanded_clans.insert("NAVY");
  tracker.clan_sort_order = {ClanSortedBy::Field::Members, SortOrder::Desc};
  const Instant now{1'700'000'000 + 800 * 3600, 0};
  refresh_clan_breakdown(tracker, {nullptr, std::nullopt, 0, now, std::chrono::steady_clock::now(), {}});
  ASSERT_TRUE(tracker.clan_view->rows);

  app::shell::WindowOptions options;
  options.width = 1100;
  options.height = 420;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  ClanRequests requests;
  const app::shell::Screenshot shot =
      qh_test::full_window_picture(**window, "clans", 120, [&] { show_clans_table(tracker, now, requests); });
  // The row opens over a twelfth of a second of real frames; by the last one it is fully open.
  qh_test::expect_saved_picture(shot, "clans_table.png");
  EXPECT_GT(tracker.clan_view->member_list_heights.at(0), 40.0F) << "three members measured under the first row";
}

}  // namespace
}  // namespace quillhaven::ui::player_tracker
