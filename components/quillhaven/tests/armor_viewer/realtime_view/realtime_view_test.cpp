// The realtime 3D area's compass and the opacity threshold of its arcs.
#include "quillhaven/armor_viewer/realtime_view/realtime_view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

namespace quillhaven::armor_viewer::realtime_view {
namespace {

// Labels sit 40 pixels from the centre and screen y grows downward, so N, W, S, E run clockwise on
// the dial. At yaw 0, N is at (60, 100), left of the centre. A quarter turn of yaw moves each
// label one place clockwise, which puts N at (100, 60), where W was.
TEST(RealtimeCompass, NorthPointsAlongTheCameraAndTheOthersFollowRoundTheDial) {
  const ImVec2 centre(100.0F, 100.0F);
  const struct {
    float yaw;
    ImVec2 n, w, s, e;  // label centres
  } cases[] = {
      {0.0F, {60, 100}, {100, 60}, {140, 100}, {100, 140}},
      {std::numbers::pi_v<float> / 2, {100, 60}, {140, 100}, {100, 140}, {60, 100}},
  };
  for (const auto& c : cases) {
    const auto marks = compass_marks(centre, c.yaw);
    ASSERT_EQ(marks.size(), 4u);
    const ImVec2 expected[] = {c.n, c.w, c.s, c.e};
    const char* labels[] = {"N", "W", "S", "E"};
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(marks[i].label, labels[i]);
      EXPECT_NEAR(marks[i].label_centre.x, expected[i].x, 1e-3F) << labels[i] << " at yaw " << c.yaw;
      EXPECT_NEAR(marks[i].label_centre.y, expected[i].y, 1e-3F) << labels[i] << " at yaw " << c.yaw;
      // The line stops at radius 30, ten pixels short of the label's centre, whatever the
      // direction or yaw.
      const float line = std::hypot(marks[i].line_end.x - centre.x, marks[i].line_end.y - centre.y);
      EXPECT_NEAR(line, 30.0F, 1e-3F);
    }
    EXPECT_EQ(marks[0].colour, IM_COL32(255, 80, 80, 255));
    EXPECT_EQ(marks[0].line_width, 2.0F);
    EXPECT_EQ(marks[0].label_size, 12.0F);
    EXPECT_EQ(marks[2].label_size, 10.0F);
  }
  // NaN gives no usable direction, so the result is an empty list and not four marks at NaN
  // positions.
  EXPECT_TRUE(compass_marks(centre, std::nanf("")).empty()) << "a yaw that is not a number draws no direction";
}

TEST(RealtimeArcs, AnOpacityChangeCountsPastOneThousandth) {
  EXPECT_FALSE(opacity_changed(0.5F, 0.5F));
  // A difference of 0.0009 stays under the threshold and 0.0011 passes it. The last case goes down
  // from 0.5, so the size of the change counts and not its sign.
  EXPECT_FALSE(opacity_changed(0.5F, 0.5009F));
  EXPECT_TRUE(opacity_changed(0.5F, 0.5011F));
  EXPECT_TRUE(opacity_changed(0.5F, 0.4989F));
}

}  // namespace
}  // namespace quillhaven::armor_viewer::realtime_view
