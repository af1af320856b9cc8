// The Historical sub-tab in a real window (under Xvfb in CTest) with two rows expanded, one of them on its
// notes, kept as a PNG for a person to look at.
#include "../../support/screen.hpp"

#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/ui/player_tracker/historical.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <mutex>

namespace {

using namespace quillhaven;
namespace vm = quillhaven_viewmodel::player_tracker;

TEST(HistoricalWindow, RowsWithTwoExpanded) {
  app::shell::WindowOptions options;
  options.width = 1100;
  options.height = 560;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  quillhaven_i18n::set_current_locale("en");

  auto state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  const vm::Instant now = vm::Instant::now();
  {
    // The lock ends with this block; the frames below draw the tab from this same state.
    std::unique_lock lock(state->player_tracker->lock);
    auto& tracker = state->player_tracker->value;
    tracker.filter_time_period = vm::TimePeriod::LastWeek;
    tracker.sort_order = {vm::SortedBy::Field::TimesEncounteredInTimeRange, vm::SortOrder::Desc};
    const char* names[] = {"Kestrel", "Mariner_7", "old_salt", "Brightwater", "Tidecaller", "x_Harpoon_x"};
    for (int i = 0; i < 6; ++i) {
      for (int n = 0; n <= i; ++n) {
        // Player i gets i + 1 encounters, seven hours apart and starting i + 1 hours back. The
        // oldest, i = 5 and n = 5, is 7 * 5 + 6 = 41 hours old, so a week's filter counts them all
        // and the descending sort goes from 1005 with six down to 1000 with one.
        tracker.record_encounter(1000 + i, names[i], 0, i % 2 ? "SEA" : "GULL", 500 + n,
                                 {now.seconds - 3600 * (n * 7 + i + 1), 0}, false);
      }
    }
    tracker.tracked_players[1003].names.insert("Saltbeard");
    tracker.tracked_players[1003].names.insert("AAA_old");
    tracker.tracked_players[1005].notes = "Plays carriers, focus the planes early.";
    tracker.expanded_players = {1005, 1002};
  }
  const auto picture = [&](const char* name) {
    app::shell::Screenshot shot;
    // Layout settles and the expanded rows open over the first frames, so the thirtieth alone
    // fills the shot; the others pass nullptr.
    for (int i = 0; i < 30; ++i) {
      (*window)->frame(
          [&] {
            ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_Always);
            ImGui::SetNextWindowSize(ImVec2(1080, 540), ImGuiCond_Always);
            ImGui::Begin("Historical", nullptr, ImGuiWindowFlags_NoCollapse);
            ui::player_tracker::show_historical_tab(*state);
            ImGui::End();
          },
          i == 29 ? &shot : nullptr);
    }
    EXPECT_GT(qh_test::distinct_colours(shot), 6U) << name << ": the frame is a flat colour";
    std::string error;
    // An ASSERT inside a lambda returns from the lambda, so a failed save ends this picture and
    // the test goes on.
    ASSERT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / name, error)) << error;
  };
  picture("quillhaven-tracker-historical.png");

  // In Russian over all time, with a player last met almost two years ago: the ages read whole.
  quillhaven_i18n::set_current_locale("ru");
  {
    std::unique_lock lock(state->player_tracker->lock);
    auto& tracker = state->player_tracker->value;
    tracker.filter_time_period = vm::TimePeriod::AllTime;
    // 63'071'940 seconds are 730 days less one minute. The last-week filter of the first picture
    // would not count this encounter, hence the change to AllTime.
    tracker.record_encounter(1010, "Longago", 0, "SEA", 900, {now.seconds - 63'071'940, 0}, false);
  }
  picture("quillhaven-tracker-historical-ru.png");
  // The locale outlives the test, so English is put back for whatever runs next in this process.
  quillhaven_i18n::set_current_locale("en");
}

}  // namespace
