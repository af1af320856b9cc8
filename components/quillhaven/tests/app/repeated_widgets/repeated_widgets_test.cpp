#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"

#include "../../support/headless_imgui.hpp"
#include "../../support/reachable.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>

namespace {

using namespace quillhaven;
using namespace quillhaven::app::repeated_widgets;
using state::task::BuildValidation;
using state::task::BuildValidationOutcome;

TEST(BuildsNeedingRepair, KeepsOnlyBuildsThatNeedRepairInOrder) {
  const std::vector<BuildValidation> results{
      {1, "13.0.0", {BuildValidationOutcome::Clean{}}},
      {2, "13.1.0", {BuildValidationOutcome::NeedsRepair{"3 files corrupt"}}},
      {3, "13.2.0", {BuildValidationOutcome::MissingFromRemote{}}},
      {4, "13.3.0", {BuildValidationOutcome::NeedsRepair{"stale"}}},
  };
  EXPECT_EQ(builds_needing_repair(results),
            (std::vector<std::pair<std::string, std::uint32_t>>{{"13.1.0", 2}, {"13.3.0", 4}}));
  EXPECT_TRUE(builds_needing_repair({results[0], results[2]}).empty()) << "a clean cache has nothing to repair";
  EXPECT_EQ(state::task::debug_string(results[1].outcome), "NeedsRepair(\"3 files corrupt\")");
  EXPECT_EQ(state::task::debug_string(results[2].outcome), "MissingFromRemote");
}

TEST(StreamNameList, AClickStoresThatNameAndNothingElseChangesIt) {
  qh_test::HeadlessImGui gui;
  const std::vector<std::string> names{"%s%n{", "second"};
  std::optional<std::string> clicked = "earlier";
  const auto draw = [&] { qh_test::in_plain_window([&] { stream_name_list(names, clicked); }); };
  gui.frame(draw);
  EXPECT_EQ(clicked, "earlier");
  const float line = ImGui::GetTextLineHeightWithSpacing();
  gui.click(draw, ImVec2(12, 8 + line + line / 2));
  EXPECT_EQ(clicked, "second");
  gui.click(draw, ImVec2(12, 12));
  EXPECT_EQ(clicked, "%s%n{") << "outside text is shown and copied as it is";

  std::optional<std::string> untouched;
  gui.click([&] { qh_test::in_plain_window([&] { stream_name_list({}, untouched); }); }, ImVec2(12, 12));
  EXPECT_EQ(untouched, std::nullopt);
}

TEST(ShellRows, ReadingRowAndPlanRowsLayOutOneFrameHighRows) {
  qh_test::HeadlessImGui gui;
  quillhaven_i18n::set_current_locale("en");
  const std::vector<int> builds{10, 20, 30};
  std::vector<int> drawn;
  float row_width = 0;
  float spinner_height = 0;
  gui.frame([&] {
    qh_test::in_plain_window([&] {
      ImGui::BeginGroup();
      reading_directory_row();
      ImGui::EndGroup();
      spinner_height = ImGui::GetItemRectSize().y;
      download_plan_rows(std::span<const int>(builds), [&](int b) {
        drawn.push_back(b);
        ImGui::TextUnformatted("x");
      });
      row_width = ImGui::GetItemRectSize().x;
    });
  });
  EXPECT_EQ(drawn, builds);
  EXPECT_FLOAT_EQ(row_width, 400 - 2 * ImGui::GetStyle().WindowPadding.x);
  EXPECT_FLOAT_EQ(spinner_height, ImGui::GetFrameHeight());
}

// A row wraps by the widths it is given or, without them, by those its entries took on the last frame; it keeps
// to a column's right edge where one is given; a wide window keeps it on one line.
TEST(WrapRow, EveryEntryStaysWithinTheEdgeAndAWideWindowKeepsOneLine) {
  qh_test::HeadlessImGui gui(1700.0F, 600.0F);
  const std::vector<std::string> labels{"Open replay file", "Autoload latest", "Group: Date", "Column filters",
                                        "Session",          "Tactics board",   "Export data", "Wrap me too"};
  enum class Widths { Measured, Given };
  struct Case {
    Widths widths;
    bool column;  // a right edge halfway across the window
  };
  for (const Case c : {Case{Widths::Measured, false}, Case{Widths::Given, false}, Case{Widths::Measured, true}}) {
    for (const float width : qh_test::kToolbarWidths) {
      SCOPED_TRACE(testing::Message() << "given " << (c.widths == Widths::Given) << " column " << c.column << " at "
                                      << width);
      const float right = c.column ? width / 2 : width - ImGui::GetStyle().WindowPadding.x;
      const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 400));
        ImGui::Begin("row", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        WrapRow row("row", c.column ? std::optional(right) : std::nullopt);
        for (const std::string& label : labels) {
          if (c.widths == Widths::Given) {
            row.item(button_width(label));
          } else {
            row.item();
          }
          ImGui::Button(label.c_str());
        }
        row.end();
        ImGui::End();
      };
      gui.frame(draw);
      gui.frame(draw);
      const float lowest = qh_test::expect_drawn_within(labels, ImVec2(0, 0), ImVec2(right, 400));
      const float one_line = ImGui::GetStyle().WindowPadding.y + ImGui::GetFrameHeight();
      if (width >= 1600.0F && !c.column) {
        EXPECT_LT(lowest, one_line) << "a wide window keeps the row on one line";
      } else if (width <= 400.0F) {
        EXPECT_GT(lowest, one_line) << "a narrow window wraps the row";
      }
    }
  }
}

// A notice in place of a view: in a narrow space it breaks at blanks onto lines within the space, each line and
// the whole block centred; a wide space keeps it on one line.
TEST(CentredText, BreaksOntoLinesWithinTheSpaceEachOneCentred) {
  qh_test::HeadlessImGui gui(1700.0F, 600.0F);
  // No word repeats or hides inside an earlier one, so each is found where it stands.
  const std::string text = "Choose whichever battle interests you; double-click opens another tab";
  const std::vector<std::string> words = qh_test::words_of(text);
  constexpr float kHeight = 300.0F;
  for (const float width : {160.0F, 400.0F, 800.0F}) {
    SCOPED_TRACE(testing::Message() << "at " << width);
    gui.frame(qh_test::in_window_sized(width, kHeight, [&] { centred_text(text); }));
    const float left = ImGui::GetStyle().WindowPadding.x;
    const float right = qh_test::content_right(width);
    qh_test::expect_drawn_within(words, ImVec2(left, 0), ImVec2(right, kHeight));
    // The lines by the tops of their words (glyphs of one line start at different heights, never a line
    // apart): each line's ink as far from the left edge as from the right.
    std::vector<std::array<float, 3>> boxes;  // top, left, right of each word
    float top = kHeight;
    float bottom = 0;
    for (const std::string& word : words) {
      const auto box = qh_test::drawn_text_box(word);
      if (!box) continue;
      boxes.push_back({box->first.y, box->first.x, box->second.x});
      top = std::min(top, box->first.y);
      bottom = std::max(bottom, box->second.y);
    }
    std::ranges::sort(boxes);
    std::map<float, std::pair<float, float>> lines;  // by the first top, the line's left and right ends
    for (const auto& [y, x0, x1] : boxes) {
      if (lines.empty() || y - lines.rbegin()->first > ImGui::GetTextLineHeight() / 2) {
        lines.emplace(y, std::pair(x0, x1));
      } else {
        auto& ends = lines.rbegin()->second;
        ends = {std::min(ends.first, x0), std::max(ends.second, x1)};
      }
    }
    for (const auto& [y, ends] : lines) {
      EXPECT_NEAR(ends.first - left, right - ends.second, 3.0F) << "the line at " << y;
    }
    EXPECT_NEAR((top + bottom) / 2, kHeight / 2, ImGui::GetTextLineHeight()) << "the block in the middle";
    if (width >= 800.0F) {
      EXPECT_EQ(lines.size(), 1U);
    } else {
      EXPECT_GT(lines.size(), 1U);
    }
  }
}

}  // namespace
