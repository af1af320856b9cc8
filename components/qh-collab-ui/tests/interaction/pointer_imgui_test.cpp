/*
 * Plays scripted mouse positions and button states through a headless GUI, one frame per step, and
 * checks the pointer response read in each frame. One GUI lives through a whole script, because
 * presses, drags and clicks only show by comparing a frame with the ones before it. Response i
 * belongs to step i, so the tests index the result by step number.
 */
#include "qh_collab_ui/interaction/pointer.hpp"

#include "headless_gui.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qh_collab_ui {
namespace {

struct Step {
  ImVec2 mouse;
  bool down;
};

// The tests pair button 0 with PointerButton::Primary and button 2 with PointerButton::Middle.
std::vector<PointerResponse> run(const std::vector<Step>& steps, int button = 0) {
  test::HeadlessGui gui;
  std::vector<PointerResponse> out;
  for (const Step& s : steps) {
    gui.frame(
        s.mouse, s.down,
        [&] {
          out.push_back(pointer_response_from_imgui({{100, 50}, {400, 150}}, "canvas"));
        },
        button);
  }
  return out;
}

TEST(PointerFromImGui, ADragStartsRunsAndStopsOnce) {
  const auto r = run({{{150, 100}, false},
                      {{150, 100}, true},
                      {{152, 100}, true},  // within the drag threshold
                      {{180, 110}, true},
                      {{190, 120}, true},
                      {{190, 120}, false},
                      {{190, 120}, false}});
  ASSERT_EQ(r.size(), 7U);
  // The window exists from the first frame on, so hovering starts with the second.
  EXPECT_EQ(r[1].hover, (Point{150, 100}));
  // Frame 2 is 2 pixels from the press and not yet a drag. Frame 5 is the release, where dragged
  // is already false although drag_stopped is set.
  for (const std::size_t i : {0, 1, 2, 5, 6}) {
    EXPECT_FALSE(r[i].dragged) << i;
    EXPECT_FALSE(r[i].drag_started) << i;
  }
  EXPECT_TRUE(r[3].drag_started_with(PointerButton::Primary));
  EXPECT_TRUE(r[3].dragged_with(PointerButton::Primary));
  EXPECT_FALSE(r[4].drag_started);
  EXPECT_TRUE(r[4].dragged_with(PointerButton::Primary));
  // The delta counts from the previous frame, not from the press: (190, 120) - (180, 110).
  EXPECT_EQ(r[4].drag_delta, (Point{10, 10}));
  EXPECT_TRUE(r[5].drag_stopped_with(PointerButton::Primary));
  EXPECT_FALSE(r[6].drag_stopped);
  for (const PointerResponse& p : r) EXPECT_FALSE(p.clicked);  // a drag is no click
}

TEST(PointerFromImGui, APressReleasedInPlaceIsAClick) {
  // One pixel of travel between press and release still makes a click.
  const auto r = run({{{150, 100}, false}, {{150, 100}, true}, {{151, 100}, false}, {{151, 100}, false}});
  EXPECT_FALSE(r[1].clicked);
  EXPECT_TRUE(r[2].clicked);
  EXPECT_FALSE(r[3].clicked);
  EXPECT_FALSE(r[2].drag_stopped);
  // Off the canvas there is no pointer and no click.
  const auto away = run({{{50, 20}, false}, {{50, 20}, true}, {{50, 20}, false}});
  for (const PointerResponse& p : away) {
    EXPECT_FALSE(p.hover);
    EXPECT_FALSE(p.clicked);
  }
}

TEST(PointerFromImGui, AMiddleDragIsNoPrimaryDrag) {
  const auto r = run({{{150, 100}, false}, {{150, 100}, true}, {{190, 100}, true}, {{190, 100}, false}}, 2);
  EXPECT_TRUE(r[2].dragged_with(PointerButton::Middle));
  EXPECT_FALSE(r[2].dragged_with(PointerButton::Primary));
  EXPECT_TRUE(r[3].drag_stopped_with(PointerButton::Middle));
  EXPECT_FALSE(r[3].clicked);
}

}  // namespace
}  // namespace qh_collab_ui
