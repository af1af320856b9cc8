// The realtime 3D area's arc styles by the log's selection, the compass and the opacity threshold.
#include "quillhaven/armor_viewer/realtime_view/realtime_view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

namespace quillhaven::armor_viewer::realtime_view {
namespace {

namespace rav = replay::realtime_armor_viewer;

// Two salvos: 7 with the arcs 1 and 2 (and a shell not analysed yet), 8 with the arc 3.
RealtimeArmorViewer two_salvos() {
  RealtimeArmorViewer viewer;
  rav::SalvoGroup first;
  first.key = {7};
  first.shells.resize(3);
  first.shells[0].trajectory = 1;
  first.shells[1].trajectory = 2;
  rav::SalvoGroup second;
  second.key = {8};
  second.shells.resize(1);
  second.shells[0].trajectory = 3;
  viewer.salvos = {first, second};
  viewer.salvo_index = {{{7}, 0}, {{8}, 1}};
  return viewer;
}

TEST(RealtimeArcStyle, FollowsTheSelection) {
  const Vec4 p{0.5F, 0.8F, 0.2F, 0.9F};
  const Vec4 bright13{0.65F, 1.0F, 0.26F, 0.9F};
  const Vec4 bright15{0.75F, 1.0F, 0.3F, 0.9F};
  const struct {
    rav::SalvoSelection selection;
    std::uint64_t arc;
    Vec4 colour;
    float size;
  } cases[] = {
      {std::monostate{}, 1, p, 1.0F},
      {rav::SelectedSalvo{{7}}, 2, bright13, 1.5F},
      {rav::SelectedSalvo{{7}}, 3, {0.5F, 0.8F, 0.2F, 0.2F}, 0.6F},
      {rav::SelectedSalvo{{99}}, 1, {0.5F, 0.8F, 0.2F, 0.2F}, 0.6F},  // a salvo no longer listed
      {rav::SelectedShell{{7}, 2}, 2, bright15, 2.0F},
      {rav::SelectedShell{{7}, 2}, 1, {0.5F, 0.8F, 0.2F, 0.5F}, 1.0F},
      {rav::SelectedShell{{7}, 2}, 3, {0.5F, 0.8F, 0.2F, 0.15F}, 0.5F},
      {rav::SelectedShell{{8}, 3}, 1, {0.5F, 0.8F, 0.2F, 0.15F}, 0.5F},
  };
  RealtimeArmorViewer viewer = two_salvos();
  for (const auto& c : cases) {
    viewer.selection = c.selection;
    const TrajectoryStyle style = trajectory_style(viewer, c.arc, p);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(style.color[i], c.colour[i], 1e-6F) << "arc " << c.arc << " channel " << i;
    EXPECT_EQ(style.size, c.size) << "arc " << c.arc;
  }
}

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
      const float line = std::hypot(marks[i].line_end.x - centre.x, marks[i].line_end.y - centre.y);
      EXPECT_NEAR(line, 30.0F, 1e-3F);
    }
    EXPECT_EQ(marks[0].colour, IM_COL32(255, 80, 80, 255));
    EXPECT_EQ(marks[0].line_width, 2.0F);
    EXPECT_EQ(marks[0].label_size, 12.0F);
    EXPECT_EQ(marks[2].label_size, 10.0F);
  }
  EXPECT_TRUE(compass_marks(centre, std::nanf("")).empty()) << "a yaw that is not a number draws no direction";
}

TEST(RealtimeArcs, AnOpacityChangeCountsPastOneThousandth) {
  EXPECT_FALSE(opacity_changed(0.5F, 0.5F));
  EXPECT_FALSE(opacity_changed(0.5F, 0.5009F));
  EXPECT_TRUE(opacity_changed(0.5F, 0.5011F));
  EXPECT_TRUE(opacity_changed(0.5F, 0.4989F));
}

}  // namespace
}  // namespace quillhaven::armor_viewer::realtime_view
