// The query bar in a real window (under Xvfb in CTest), written as a PNG for a look by eye: pills with a
// group, a negation and a bracketed quantifier, one pill selected with its selection bar, and the dropdown open
// under the word being typed.
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/ui/search/query_bar/widget.hpp"

#include "../../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven_config/query/parse.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::ui::search::query_bar;

// Eight frames are drawn and the last one is kept as the picture, so focus, dropdown and selection
// have had time to settle.
TEST(QueryBarOnScreen, PillsSelectionAndTheOpenDropdown) {
  app::shell::WindowOptions options;
  options.width = 820;
  options.height = 420;
  auto opened = app::shell::Window::open(options);
  ASSERT_TRUE(opened) << opened.error();
  std::unique_ptr<app::shell::Window> screen = std::move(*opened);

  QueryBar bar;
  auto query = quillhaven_config::query::parse_query(
      "map:ocean and (outcome=win or enemy.damage>=50000) and not anyone.class=Destroyer and "
      "count(relation=enemy and survived=true)>=3",
      quillhaven_config::query::Instant::now());
  ASSERT_TRUE(query) << query.error().to_string();
  bar.set_query(std::move(*query));
  // A word begun but not finished, which gives the dropdown something to list; the focus is asked
  // for as well, in place of a click.
  bar.typed_text = "da";
  bar.caret_focus_requested = true;
  const std::vector<std::string> history;
  app::shell::Screenshot shot;
  for (int i = 0; i < 8; ++i) {
    // Selected only after four frames, once the bar has been drawn with its focus and its typed
    // word. The checks below show that the selection and the open dropdown last side by side until
    // the picture is taken.
    if (i == 4) bar.selection = {{0}};
    screen->frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(10, 10));
          ImGui::SetNextWindowSize(ImVec2(800, 400));
          ImGui::Begin("Search", nullptr, ImGuiWindowFlags_NoSavedSettings);
          bar.show(history);
          ImGui::End();
        },
        i == 7 ? &shot : nullptr);
  }
  EXPECT_TRUE(bar.dropdown_open);
  EXPECT_EQ(bar.selection.size(), 1U);
  // A blank or failed frame has few colours, so more than eight stand for a picture with content.
  EXPECT_GT(qh_test::distinct_colours(shot), 8u) << "the picture looks blank";
  std::string error;
  EXPECT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-ui-search-query-bar.png", error))
      << error;
}

// Runs in three stages: the bar settles, frame 3 starts editing the date's value, and from frame 5
// on the calendar is held open until the tenth frame is kept.
TEST(QueryBarOnScreen, TheDatePickerOfADateValue) {
  app::shell::WindowOptions options;
  options.width = 520;
  options.height = 360;
  auto opened = app::shell::Window::open(options);
  ASSERT_TRUE(opened) << opened.error();
  std::unique_ptr<app::shell::Window> screen = std::move(*opened);

  QueryBar bar;
  auto query =
      quillhaven_config::query::parse_query("date>=2026-01-15 and map:ocean", quillhaven_config::query::Instant::now());
  ASSERT_TRUE(query) << query.error().to_string();
  bar.set_query(std::move(*query));
  bar.caret_focus_requested = true;
  const std::vector<std::string> history;
  app::shell::Screenshot shot;
  BarIds ids;
  for (int i = 0; i < 10; ++i) {
    screen->frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(10, 10));
          ImGui::SetNextWindowSize(ImVec2(500, 340));
          ImGui::Begin("Search", nullptr, ImGuiWindowFlags_NoSavedSettings);
          // Taken inside the window, where the bar is shown, as the IDs depend on it.
          ids = bar_ids();
          if (i == 3) {
            // Called before the bar is shown, so the same frame already draws the value's editor.
            EXPECT_TRUE(bar.begin_edit({0}, {0}, PillSegment::Value, std::nullopt, ids.caret));
          }
          bar.show(history);
          ImGui::End();
          // The calendar opens as a press on the date button would open it.
          if (ImGuiWindow* dropdown =
                  ImGui::FindWindowByName(fmt::format("##query_dropdown_{:08X}", ids.dropdown).c_str());
              i >= 5 && dropdown != nullptr) {
            // Rebuilds the ID from the outside: "date_picker" is hashed with the dropdown window's
            // ID as seed, and "calendar" with that result. It has to follow the nesting of IDs in
            // the picker, or the values below land under a key nobody reads.
            const ImGuiID calendar = ImHashStr("calendar", 0, ImHashStr("date_picker", 0, dropdown->ID));
            // The open flag lies under the calendar's ID and a frame number under the next one;
            // both are written again in each frame.
            dropdown->StateStorage.SetBool(calendar, true);
            dropdown->StateStorage.SetInt(calendar + 1, ImGui::GetFrameCount());
          }
        },
        i == 9 ? &shot : nullptr);
  }
  // The value is still being edited, so opening the calendar has not ended the edit.
  ASSERT_TRUE(bar.edit);
  EXPECT_GT(qh_test::distinct_colours(shot), 8u) << "the picture looks blank";
  std::string error;
  EXPECT_TRUE(
      app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-ui-search-query-bar-date.png", error))
      << error;
}

}  // namespace
