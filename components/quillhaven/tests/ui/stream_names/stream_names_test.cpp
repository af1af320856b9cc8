// The possible stream names behind their icon, drawn in a headless frame: nothing for no candidate, the hover
// text, one click for one login, the menu for several.
#include "quillhaven/ui/stream_names/stream_names.hpp"

#include "quillhaven_i18n/translations.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <vector>

namespace quillhaven::ui::stream_names {
namespace {

using task::twitch::StreamNameCandidate;

// Draws the widget in a plain window; where its icon lies and what it picked.
struct Drawn {
  // Without an argument the list is empty, which is the case where the widget must draw nothing.
  explicit Drawn(std::vector<StreamNameCandidate> shown = {}) : candidates(std::move(shown)) {}
  std::vector<StreamNameCandidate> candidates;
  std::optional<ImVec2> icon;  // the icon's centre
  std::optional<std::string> picked;
  float advance = 0.0F;  // how far the cursor moved down

  // The tests pass this object through std::ref, so each frame writes its results into the one
  // they inspect rather than into a copy.
  void operator()() {
    qh_test::in_plain_window([&] {
      const float before = ImGui::GetCursorPosY();
      ImGui::PushID("row");
      auto result = show_possible_stream_names(candidates);
      ImGui::PopID();
      advance = ImGui::GetCursorPosY() - before;
      // With no candidate the widget submits no item, and the item rectangle would then describe
      // whatever was drawn before it.
      if (!candidates.empty()) {
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        // The first frame's centre is kept, so the click target stays put while later frames add a
        // hover text or a menu.
        if (!icon) icon = ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
      }
      // A frame without a pick leaves an earlier one in place, so the tests can check it after
      // several frames.
      if (result) picked = std::move(result);
    });
  }
};

// The text is built without a frame. Each candidate gives two lines and a blank one, and the click
// hint stands once at the end: two candidates make two blocks but a single hint. A minute before
// the match start stays negative, as in "-1".
TEST(PossibleStreamNames, HoverTextListsEachCandidateThenClickToCopy) {
  quillhaven_i18n::set_current_locale("en");
  const std::vector<StreamNameCandidate> one{{"foo", {3, 7}}};
  EXPECT_EQ(possible_stream_names_hover_text(one),
            "Possible stream name: foo\nSeen: 3, 7 minutes after match start\n\nClick to copy");
  const std::vector<StreamNameCandidate> two{{"alpha", {-1}}, {"bravo", {0, 12}}};
  EXPECT_EQ(possible_stream_names_hover_text(two),
            "Possible stream name: alpha\nSeen: -1 minutes after match start\n\n"
            "Possible stream name: bravo\nSeen: 0, 12 minutes after match start\n\nClick to copy");
}

TEST(PossibleStreamNames, NoCandidateDrawsNothing) {
  qh_test::HeadlessImGui gui;
  Drawn drawn;
  // The mouse button is held down in this frame, so the empty list has to ignore a press as well
  // as take up no room.
  gui.frame(std::ref(drawn), ImVec2(20, 12), true);
  // Exactly zero: even an empty item would move the cursor by its spacing and leave a gap in the
  // row.
  EXPECT_EQ(drawn.advance, 0.0F);
  EXPECT_FALSE(drawn.picked);
}

TEST(PossibleStreamNames, OneCandidateIsPickedByAClickOnTheIcon) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui gui;
  Drawn drawn({{"foo", {3, 7}}});
  gui.frame(std::ref(drawn));
  ASSERT_TRUE(drawn.icon);
  EXPECT_GT(drawn.advance, 0.0F);
  // Hovered: the hover text shows; nothing is picked until a click.
  gui.frame(std::ref(drawn), *drawn.icon);
  // The hover text is checked after a second frame with the pointer at rest on the icon.
  gui.frame(std::ref(drawn), *drawn.icon);
  EXPECT_TRUE(qh_test::drawn_text_start("Possible stream name: foo"));
  EXPECT_TRUE(qh_test::drawn_text_start("Click to copy"));
  EXPECT_FALSE(drawn.picked);
  // With a single login there is nothing to choose, so the click returns it directly and no menu
  // comes between.
  gui.click(std::ref(drawn), *drawn.icon);
  EXPECT_EQ(drawn.picked, "foo");
}

TEST(PossibleStreamNames, SeveralCandidatesOpenAMenuWhoseEntryIsPicked) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui gui;
  Drawn drawn({{"alpha", {1}}, {"bravo", {2}}});
  gui.frame(std::ref(drawn));
  ASSERT_TRUE(drawn.icon);
  gui.click(std::ref(drawn), *drawn.icon);
  EXPECT_FALSE(drawn.picked) << "a click on the icon only opens the menu";
  // The pointer is moved off the icon while the menu is drawn, which shows that the menu stays
  // open without being hovered.
  gui.frame(std::ref(drawn), ImVec2(390, 290));
  ASSERT_TRUE(qh_test::drawn_text_start("alpha")) << "the menu lists every login";
  // The second entry is chosen, so a widget that returned the first candidate whatever was clicked
  // would fail here.
  const auto second = qh_test::drawn_text_centre("bravo");
  ASSERT_TRUE(second);
  gui.click(std::ref(drawn), *second);
  EXPECT_EQ(drawn.picked, "bravo");
  // Two further frames let the closed menu vanish from the drawn text before its absence is
  // checked.
  gui.frame(std::ref(drawn), ImVec2(390, 290));
  gui.frame(std::ref(drawn), ImVec2(390, 290));
  EXPECT_FALSE(qh_test::drawn_text_start("bravo")) << "the menu closes once a login is picked";
}

}  // namespace
}  // namespace quillhaven::ui::stream_names
