// The renderer map's annotation popup as the program fills its port: the tactics board's popup, without a
// board id and with sizes in map units.
#include "../../../src/boot/wiring/renderer_view_ports.hpp"
#include "quillhaven/replay/view/map_view.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/sample_app.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven;
namespace ann = qh_collab_ui::annotation;
using replay::session_steps::SessionAction;

using RendererPopupWiring = qh_test::SampleApp;

TEST_F(RendererPopupWiring, ShowsTheBoardsPopupWithoutABoardId) {
  const auto ports = boot::wiring::program_map_view_ports(*app, *services);
  ASSERT_TRUE(ports->annotations.annotation_edit_popup_body);
  replay::window::Annotations layer;
  ann::Circle circle;
  circle.radius = 32;
  layer.annotations = {circle, ann::Ship{}};
  layer.ids = {11, 12};
  layer.owners = {0, 0};
  auto [tx, rx] = qh_collab_client::make_channel<SessionAction>();
  std::size_t index = 0;
  const auto draw = [&] {
    qh_test::in_plain_window([&] { ports->annotations.annotation_edit_popup_body(layer, index, std::nullopt, tx); });
  };
  gui.frame(draw);
  EXPECT_TRUE(qh_test::drawn_text_centre("32.0")) << "no map size: map units";
  EXPECT_FALSE(qh_test::drawn_text_centre("km"));

  index = 1;  // a ship drawn over a replay is edited here too
  gui.frame(draw);
  const auto team = qh_test::drawn_text_centre("Enemy");
  ASSERT_TRUE(team);
  gui.click(draw, *team);
  EXPECT_TRUE(std::get<ann::Ship>(layer.annotations[1]).friendly);
  const auto sent = rx.try_recv();
  ASSERT_TRUE(sent);
  const auto& set = std::get<replay::session_steps::annotation_op::Set>(
      std::get<replay::session_steps::action::Annotation>(*sent).op);
  EXPECT_EQ(set.board_id, std::nullopt);
  EXPECT_EQ(set.id, 12U);
}

}  // namespace
