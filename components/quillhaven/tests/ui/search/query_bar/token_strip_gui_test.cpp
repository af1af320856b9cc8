// The query bar's token strip in a real window (under Xvfb in CTest), written as a PNG for a look by eye:
// nested groups, a quantifier and a selected pill, wide in the dark theme and wrapped over many rows (so it
// scrolls) in the light one.
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/ui/search/query_bar/menus.hpp"
#include "quillhaven/ui/search/query_bar/query_bar.hpp"
#include "quillhaven_config/query/parse.hpp"

#include "../../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::ui::search::query_bar;

constexpr std::string_view kQuery =
    "map:ocean and (outcome=win or (date>=2024-01-01 and not amy)) and any(relation=enemy and class=dd) "
    "and none(relation=ally and class=cv) and bob";

void strip_window(const char* name, QueryBar& bar, ImVec2 at, ImVec2 size) {
  ImGui::SetNextWindowPos(at);
  ImGui::SetNextWindowSize(size);
  ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse);
  const ImGuiID bar_id = ImGui::GetID("query_bar");
  const DisplayTokens shown = bar.display_tokens();
  show_token_strip(bar, bar_id, caret_input_id(bar_id), shown.tokens, shown.edited_pill);
  ImGui::End();
}

TEST(TokenStripOnScreen, NestedGroupsAQuantifierAndASelection) {
  auto query = quillhaven_config::query::parse_query(kQuery, quillhaven_config::query::Instant{1700000000, 0});
  ASSERT_TRUE(query) << query.error().to_string();
  QueryBar wide;
  wide.set_query(*query);
  wide.selection = {{1, 1, 1, 0}, {4}};  // "amy" under its not, and "bob"
  QueryBar narrow;
  narrow.set_query(*query);
  narrow.selection = {{0}};
  narrow.typed_text = "tier";

  app::shell::WindowOptions options;
  options.width = 900;
  options.height = 420;
  auto opened = app::shell::Window::open(options);
  ASSERT_TRUE(opened) << opened.error();
  std::unique_ptr<app::shell::Window> screen = std::move(*opened);
  app::shell::Screenshot shot;
  for (int i = 0; i < 4; ++i) {
    screen->frame(
        [&] {
          ImGui::StyleColorsDark();
          strip_window("dark", wide, ImVec2(10, 10), ImVec2(880, 130));
          ImGui::StyleColorsLight();
          strip_window("light", narrow, ImVec2(10, 150), ImVec2(330, 260));
          ImGui::StyleColorsDark();
        },
        i == 3 ? &shot : nullptr);
  }
  EXPECT_GT(qh_test::distinct_colours(shot), 8u) << "the picture looks blank";
  std::string error;
  EXPECT_TRUE(
      app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-ui-search-query-bar-strip.png", error))
      << error;
}

}  // namespace
