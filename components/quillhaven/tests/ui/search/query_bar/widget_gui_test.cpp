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

namespace {

using namespace quillhaven;
using namespace quillhaven::ui::search::query_bar;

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
  bar.typed_text = "da";
  bar.caret_focus_requested = true;
  const std::vector<std::string> history;
  app::shell::Screenshot shot;
  for (int i = 0; i < 8; ++i) {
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
  EXPECT_GT(qh_test::distinct_colours(shot), 8u) << "the picture looks blank";
  std::string error;
  EXPECT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-ui-search-query-bar.png", error))
      << error;
}

}  // namespace
