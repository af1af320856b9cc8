/*
 * Drives map_view headlessly and checks what it paints, which steps it runs, which cursor it picks
 * and when it asks for a repaint. Each test sets inputs or publishes a frame, draws one or more
 * frames, then reads what the recording ports saw along with the repaint flag, the toast list or a
 * channel. The ports are installed in SetUp before anything is drawn. Pointer tests draw several
 * frames because ImGui works out hovering and clicks from the state of earlier ones.
 */
#include "quillhaven/replay/view/map_view.hpp"

#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

#include "map_view_fixture.hpp"

namespace quillhaven::replay::view {
namespace {

using window::DrawCommand;
using window::DrawCommands;

DrawCommand ship(std::uint32_t entity, float x, float y, std::optional<std::string> player) {
  DrawCommand::ShipIcon icon;
  icon.entity_id = entity;
  icon.pos = {x, y};
  icon.player_name = std::move(player);
  return icon;
}

// Records what the painter was asked for and which steps ran, in order.
struct Recorder {
  std::vector<std::string> steps;
  // Requests are kept after the paint so that tests can compare the command pointers and
  // identities of successive frames.
  std::vector<FramePaintRequest> requests;
  std::vector<std::size_t> painted;  // commands the filter let through, per paint
  // The fields from here to secondary_clicked are overwritten by each step, so after a frame they
  // hold what the last step to run saw.
  MapCursor cursor = MapCursor::Default;
  bool clicked = false;
  bool secondary_clicked = false;
  ScreenRect canvas;
  float scale = 0.0F;
  bool zoom_changes = false;
  int zoom_calls = 0;

  // The callbacks capture this, so the recorder must stay at the same address for as long as the
  // ports are in use.
  MapViewPorts ports() {
    MapViewPorts p;
    p.paint_frame = [this](MapFrame& frame, const FramePaintRequest& request) {
      requests.push_back(request);
      std::size_t count = 0;
      for (const DrawCommand& command : *request.commands) count += request.paints(command) ? 1 : 0;
      painted.push_back(count);
      canvas = frame.placement.canvas;
      scale = frame.transform.scale;
      // One region goes back to the view, and the roster_hovers step expects to find exactly that
      // one in the frame. This shows that the painter's result reaches the later steps.
      return FramePaintResult{{ConsumableRegion{"smoke", {}}}, {}};
    };
    p.handle_zoom = [this](MapFrame&, window::MapViewState&) {
      ++zoom_calls;
      return zoom_changes;
    };
    // Builds a callback that logs its own name. The name is copied into the inner lambda because
    // the argument is gone by the time the step runs.
    const auto step = [this](std::string name) {
      return [this, name](MapFrame& frame) {
        steps.push_back(name);
        cursor = frame.cursor;
        clicked = frame.clicked;
        secondary_clicked = frame.secondary_clicked;
        if (name == "roster_hovers") {
          EXPECT_EQ(frame.consumables.size(), 1U);
        }
      };
    };
    p.steps = {.roster_hovers = step("roster_hovers"),
               .advantage_tooltip = step("advantage_tooltip"),
               .draw_annotations = step("draw_annotations"),
               .annotation_overlay = step("annotation_overlay"),
               .shortcut_overlay = step("shortcut_overlay"),
               .annotation_edits = step("annotation_edits"),
               .context_menu = step("context_menu"),
               .annotation_popup = step("annotation_popup"),
               .export_progress = step("export_progress"),
               .controls_overlay = step("controls_overlay"),
               .gpu_notice = step("gpu_notice")};
    return p;
  }
};

// Adds the recording ports to the fixture and turns both side columns off. In the 1000 x 800
// display that gives a 768-wide canvas at scale 1 starting at x = (1000 - 768) / 2 = 116, which
// the pointer tests rely on.
class MapView : public MapViewTest {
 protected:
  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    use_ports(recorder.ports());
    inputs.options.show_team_rosters = false;
    inputs.options.show_stats_panel = false;
  }
  void set_zoom(float zoom) {
    window.map_transform->with([&](window::MapViewState& s) { s.zoom = zoom; });
  }
  Recorder recorder;
};

TEST_F(MapView, LoadingAndErrorShowOnlyTheirText) {
  inputs.is_loading = true;
  // A frame is available throughout, so the empty recorder at the end shows that the loading and
  // failed states hold painting back, not a lack of anything to paint.
  publish({});
  frame();
  EXPECT_TRUE(repaint);  // the spinner turns
  inputs.is_loading = false;
  inputs.failed_text = "Replay version 1 does not match";
  frame();
  EXPECT_FALSE(repaint);
  EXPECT_TRUE(recorder.requests.empty());
  EXPECT_TRUE(recorder.steps.empty());
  EXPECT_EQ(recorder.zoom_calls, 0);
}

TEST_F(MapView, RunsEveryStepInOrderAndOnlyTheLaterOnesWithoutAFrame) {
  frame();
  EXPECT_EQ(recorder.steps,
            (std::vector<std::string>{"annotation_overlay", "shortcut_overlay", "annotation_edits", "context_menu",
                                      "annotation_popup", "export_progress", "controls_overlay", "gpu_notice"}));
  EXPECT_TRUE(recorder.requests.empty());
  // Zoom is handled even though nothing has been published yet.
  EXPECT_EQ(recorder.zoom_calls, 1);

  recorder.steps.clear();
  // A frame with no commands still counts as a frame: the painter is called and the three steps
  // that need one run first.
  publish({});
  frame();
  EXPECT_EQ(recorder.steps,
            (std::vector<std::string>{"roster_hovers", "advantage_tooltip", "draw_annotations", "annotation_overlay",
                                      "shortcut_overlay", "annotation_edits", "context_menu", "annotation_popup",
                                      "export_progress", "controls_overlay", "gpu_notice"}));
  EXPECT_EQ(recorder.requests.size(), 1U);
  EXPECT_TRUE(recorder.requests[0].commands->empty());
}

TEST_F(MapView, FitsTheCanvasToTheArea) {
  publish({});
  inputs.options.show_team_rosters = true;
  inputs.options.show_stats_panel = true;
  frame();
  // Width is the tighter limit: 1000 / 1328 is about 0.753 against 800 / 800 = 1. The canvas
  // therefore fills the width, starts at x = 0 and is about 602 points high.
  EXPECT_FLOAT_EQ(recorder.scale, std::min(kWidth / 1328.0F, kHeight / 800.0F));
  EXPECT_FLOAT_EQ(recorder.canvas.width(), 1328.0F * recorder.scale);
  EXPECT_FLOAT_EQ(recorder.canvas.min.x, 0.0F);
  EXPECT_FLOAT_EQ(recorder.canvas.max.y - recorder.canvas.min.y, 800.0F * recorder.scale);
}

TEST_F(MapView, CopiesTheFrameOnlyWhenItChanges) {
  publish(DrawCommands(3, DrawCommand(DrawCommand::TorpedoDot{})), 10.0F);
  frame();
  frame();
  ASSERT_EQ(recorder.requests.size(), 2U);
  // This compares pointers, not contents: a redraw of an unchanged frame must reuse the same
  // command list.
  EXPECT_EQ(recorder.requests[0].commands, recorder.requests[1].commands);
  EXPECT_EQ(recorder.requests[0].frame_identity, recorder.requests[1].frame_identity);

  // The same time and size again, as a redraw after an option change publishes it.
  publish(DrawCommands(3, DrawCommand(DrawCommand::SmokePuff{})), 10.0F);
  frame();
  ASSERT_EQ(recorder.requests.size(), 3U);
  // Clock and command count match the previous frame, so a check on those two alone would keep
  // showing the torpedo dots.
  EXPECT_NE(recorder.requests[2].frame_identity, recorder.requests[1].frame_identity);
  EXPECT_TRUE((*recorder.requests[2].commands)[0].get_if<DrawCommand::SmokePuff>() != nullptr);
}

TEST_F(MapView, PaintsThroughTheContextMenuChoices) {
  DrawCommand::Trail hidden;
  hidden.player_name = "Hidden";
  DrawCommand::Trail shown;
  shown.player_name = "Shown";
  DrawCommand::RangeCircle circle;
  circle.entity_id = 5;
  circle.kind = 3;
  // Four commands go in: a ship, two trails and a range circle around the same entity.
  publish({ship(5, 100, 100, "Shown"), hidden, shown, circle});
  frame();
  EXPECT_EQ(recorder.painted.back(), 3U);  // a range circle needs its override

  window.annotations->with([](window::Annotations& view) {
    view.trail_names.insert("Hidden");
    // Overrides are looked up by entity id, so the key 5 has to match the circle's entity_id.
    view.range_overrides[5].torpedo = true;
  });
  frame();
  EXPECT_EQ(recorder.painted.back(), 3U);  // the hidden trail out, the circle in
  const FramePaintRequest& request = recorder.requests.back();
  // The count is 3 both before and after the change, so it cannot prove on its own that anything
  // happened. These checks confirm that both choices reached the painter.
  EXPECT_EQ(request.hidden_trails->count("Hidden"), 1U);
  EXPECT_EQ(request.range_overrides->size(), 1U);
}

TEST_F(MapView, ZoomChangesAskForARepaintOnlyWhilePaused) {
  // Nothing is published here, so the repaint request can come only from the zoom handler's
  // answer.
  recorder.zoom_changes = true;
  frame();
  EXPECT_TRUE(repaint);
  inputs.playing = true;
  frame();
  EXPECT_FALSE(repaint);  // the playing window repaints anyway
}

TEST_F(MapView, CursorPointsAtNamedShipsAndOffersAGrabWhenZoomedIn) {
  // At 1000 x 800 the 768-wide canvas has scale 1 and starts at x = 116; map (100, 100) is screen (216, 132).
  publish({ship(1, 100, 100, "Named"), ship(2, 400, 400, std::nullopt)});
  // The cases sit on either side of two limits. A named ship is hit at 29.9 points from its centre
  // but no longer at 30, and the open hand appears somewhere above zoom 1.01 and by 1.02.
  struct Case {
    float zoom;
    ImVec2 pointer;
    MapCursor cursor;
  };
  for (const Case c :
       {Case{1.0F, {216 + 29.9F, 132}, MapCursor::PointingHand}, Case{1.0F, {216 + 30.0F, 132}, MapCursor::Default},
        Case{1.0F, {116 + 400, 32 + 400}, MapCursor::Default},  // the unnamed ship
        Case{1.01F, {600, 600}, MapCursor::Default}, Case{1.02F, {600, 600}, MapCursor::OpenHand}}) {
    set_zoom(c.zoom);
    // ImGui picks the hovered window from the windows of the frame before, so the first draw puts
    // the window and pointer in place and the second gives the cursor to check.
    imgui.frame([this] { draw(); }, c.pointer);
    imgui.frame([this] { draw(); }, c.pointer);
    EXPECT_EQ(recorder.cursor, c.cursor) << c.zoom << " at " << c.pointer.x;
  }
}

TEST_F(MapView, AnAnnotationCursorWinsAndItsOpenHandGrabsWhileDragging) {
  auto ports = recorder.ports();
  // The pointer rests on the named ship, which would otherwise give a pointing hand, so an open
  // hand here can come only from this port.
  ports.annotation_cursor = [](MapFrame&) { return std::optional(MapCursor::OpenHand); };
  use_ports(std::move(ports));
  publish({ship(1, 100, 100, "Named")});
  imgui.frame([this] { draw(); }, ImVec2{216, 132});
  imgui.frame([this] { draw(); }, ImVec2{216, 132});
  EXPECT_EQ(recorder.cursor, MapCursor::OpenHand);
  // Pressing and moving take separate frames, because a drag is the pointer moving while the
  // button is already down. The move of 44 by 38 points is well past ImGui's default drag
  // threshold.
  imgui.frame([this] { draw(); }, ImVec2{216, 132}, true);
  imgui.frame([this] { draw(); }, ImVec2{260, 170}, true);
  EXPECT_EQ(recorder.cursor, MapCursor::Grabbing);
}

TEST_F(MapView, APrimaryClickAsksForARepaintAndARightClickDoesNot) {
  publish({});
  // A frame with the pointer merely resting there sets the baseline: hovering alone asks for no
  // repaint.
  imgui.frame([this] { draw(); }, ImVec2{500, 400});
  EXPECT_FALSE(repaint);
  imgui.frame([this] { draw(); }, ImVec2{500, 400}, true);
  // A click needs a press in one frame and a release in a later one; the expectations read the
  // release frame.
  imgui.frame([this] { draw(); }, ImVec2{500, 400}, false);
  EXPECT_TRUE(repaint);
  EXPECT_TRUE(recorder.clicked);
  EXPECT_FALSE(recorder.secondary_clicked);

  // The right button is set directly in ImGui's input state, down for one frame and up for the
  // next. The steps see the click, yet no repaint is requested.
  ImGui::GetIO().MouseDown[1] = true;
  imgui.frame([this] { draw(); }, ImVec2{500, 400});
  ImGui::GetIO().MouseDown[1] = false;
  imgui.frame([this] { draw(); }, ImVec2{500, 400});
  EXPECT_FALSE(repaint);
  EXPECT_FALSE(recorder.clicked);
  EXPECT_TRUE(recorder.secondary_clicked);
}

TEST_F(MapView, TellsTheSessionWhereThePointerIsOnlyWhenThatChanges) {
  auto [sender, receiver] = qh_collab_client::make_channel<session_steps::SessionAction>();
  // The view finds the channel through the shared state, so the sender must be in place before the
  // first draw.
  window.shared->with([&](window::RendererSharedState& s) { s.session_action_tx = sender; });
  publish({});
  // Drains the channel and keeps just the cursor moves, dropping other actions, so a second call
  // returns only what was sent since the first.
  const auto positions = [&receiver] {
    std::vector<std::optional<std::array<float, 2>>> out;
    while (auto action = receiver.try_recv()) {
      if (auto* moved = std::get_if<session_steps::action::CursorMoved>(&*action)) out.push_back(moved->pos);
    }
    return out;
  };
  // Scale 1, canvas at x = 116 under the 32-point bar: screen (216, 132) is map (100, 100).
  imgui.frame([this] { draw(); }, ImVec2{216, 132});
  imgui.frame([this] { draw(); }, ImVec2{216, 132});
  imgui.frame([this] { draw(); }, ImVec2{216, 132});
  const std::vector<std::optional<std::array<float, 2>>> first = positions();
  ASSERT_FALSE(first.empty());
  // Only the last position is compared, since the view may report something else before the
  // pointer has settled.
  EXPECT_EQ(first.back(), (std::array<float, 2>{100, 100}));
  EXPECT_EQ(std::count(first.begin(), first.end(), first.back()), 1) << "a pointer at rest is told once";
  // This point lies outside the display. Leaving the map is sent as a move without a position, and
  // again just once over two frames.
  imgui.frame([this] { draw(); }, ImVec2{-100, -100});
  imgui.frame([this] { draw(); }, ImVec2{-100, -100});
  const std::vector<std::optional<std::array<float, 2>>> off = positions();
  ASSERT_FALSE(off.empty());
  EXPECT_FALSE(off.back().has_value()) << "off the map the cursor goes";
  EXPECT_EQ(std::count(off.begin(), off.end(), std::nullopt), 1);
}

TEST_F(MapView, ToastsShowForTheirLifetimeThenGo) {
  window.toasts->with([](auto& toasts) {
    toasts.push_back(state::tab_state::Toast::make(state::tab_state::Toast::Level::Info, "20x"));
  });
  frame();
  EXPECT_TRUE(repaint);  // the toast counts down
  // Twenty frames of 0.25 seconds make 5 seconds, enough for this toast to run out. It must leave
  // the list itself, not merely stop being drawn, and the repaint requests end with it.
  for (int i = 0; i < 20; ++i) imgui.frame([this] { draw(); }, qh_test::HeldKeys{}, 0.25F);
  EXPECT_TRUE(toast_texts().empty());
  EXPECT_FALSE(repaint);

  // One that stays until it is closed is drawn without asking for further frames.
  window.toasts->with([](auto& toasts) {
    auto toast = state::tab_state::Toast::make(state::tab_state::Toast::Level::Error, "stays");
    // With no lifetime there is nothing to count down, so the toast stays in the list and repaint
    // stays false.
    toast.lifetime_seconds.reset();
    toasts.push_back(std::move(toast));
  });
  frame();
  EXPECT_FALSE(toast_texts().empty());
  EXPECT_FALSE(repaint);
}

TEST_F(MapView, ALastingNoticeStaysWithoutKeepingTheWindowRepainting) {
  window.toasts->with([](auto& toasts) {
    toasts.push_back(state::tab_state::Toast{state::tab_state::Toast::Level::Warning, "ended", std::nullopt, false});
  });
  // The same 5 seconds that use up an ordinary toast leave this one in place, because its lifetime
  // is nullopt from the start.
  for (int i = 0; i < 20; ++i) imgui.frame([this] { draw(); }, qh_test::HeldKeys{}, 0.25F);
  EXPECT_EQ(toast_texts(), std::vector<std::string>{"ended"});
  EXPECT_FALSE(repaint);
}

}  // namespace
}  // namespace quillhaven::replay::view
