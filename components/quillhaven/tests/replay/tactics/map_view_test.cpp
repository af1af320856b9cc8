// A tactics board's map driven headless: placing, selecting, dragging and deleting capture points, the
// board's keys, the paint menu trigger, drawing-tool commits, pings and what a session is told.
#include "quillhaven/replay/tactics/map_view.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"
#include "../../support/locale_scope.hpp"
#include "dovuzeruro/game_params/items.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/data/game_data/build_data.hpp"

#include <fmt/format.h>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

using namespace quillhaven;
using namespace quillhaven::replay::tactics;
using replay::session_steps::SessionAction;
using replay::session_steps::SessionCommand;
namespace action = replay::session_steps::action;
namespace annotation_op = replay::session_steps::annotation_op;
namespace command = replay::session_steps::command;
namespace cap_point_op = qh_collab_client::cap_point_op;
namespace tool = qh_collab_ui::tool;

// Everything that reached the far end of a session queue.
template <class Item>
struct Drained {
  qh_collab_client::Receiver<Item> rx;
  std::vector<Item> items;
  // Moves what is waiting in the queue to the end of `items` and returns the whole list. Nothing
  // is dropped between calls, so a later call still holds the earlier items.
  std::vector<Item>& all() {
    while (auto next = rx.try_recv()) items.push_back(std::move(*next));
    return items;
  }
  // Filters everything received so far by type, in order of arrival. Counts therefore add up over
  // a test, and a caller that collects twice has to empty its own list first.
  template <class T>
  std::vector<T> of() {
    std::vector<T> out;
    for (const auto& item : all()) {
      if (const auto* v = std::get_if<T>(&item)) out.push_back(*v);
    }
    return out;
  }
};

// A board in a 768 x 768 area at the top left: at zoom 1 and pan 0 a screen point is a map unit, and on a
// map of 768 world units map = world + 384, so screen points are world units too.
class BoardMap : public ::testing::Test {
 protected:
  // The size of 768 makes world and map units equal. Without map info the board neither places nor
  // selects capture points.
  void SetUp() override {
    board.board_id = 9;
    board.state->with([](TacticsBoardState& s) { s.map_info = replay::assets::MapInfo{768}; });
  }

  // Gives the board the sending ends of two queues and keeps the receiving ends, so a test reads
  // what a session would be told. Until this is called `actions` and `commands` are empty and must
  // not be dereferenced.
  void link_session(std::uint64_t me = 77) {
    auto [atx, arx] = qh_collab_client::make_channel<SessionAction>();
    auto [ctx, crx] = qh_collab_client::make_channel<SessionCommand>();
    board.collab_local_tx = atx;
    board.session_command_tx = ctx;
    actions.emplace(Drained<SessionAction>{std::move(arx), {}});
    commands.emplace(Drained<SessionCommand>{std::move(crx), {}});
    board.session = std::make_shared<replay::session_steps::SessionState>();
    board.session->my_user_id = me;
    // The local user has to be in the list with a colour, since pings are drawn in the colour of
    // the user who made them.
    replay::session_steps::SessionUser user;
    user.user_id = me;
    user.color = {10, 20, 30};
    board.session->users.push_back(user);
  }

  // Runs `fn` on the board's state and hands back whatever it returns. The tests change and read
  // the state through here between frames, not while one is drawn.
  template <class F>
  decltype(auto) edit(F&& fn) {
    return board.state->with(std::forward<F>(fn));
  }
  template <class F>
  decltype(auto) layer(F&& fn) {
    return board.annotations->with(std::forward<F>(fn));
  }

  void draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(768, 768));
    // The padding is read by Begin, so it is pushed before and can be popped right after. With the
    // default padding the map would not start at (0, 0) and the tests' coordinates would be off.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("board", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    // Lets a test put a widget above the map, within the same window.
    if (before_map) before_map();
    board.state->with([&](TacticsBoardState& s) { map_view(board, s); });
    ImGui::End();
  }

  // One frame with the pointer at `at`, the primary button down or up, and keys held.
  void frame(ImVec2 at, bool down = false, qh_test::HeldKeys keys = {}, bool right = false) {
    ImGuiIO& io = ImGui::GetIO();
    // Written straight to ImGui's input state before the frame starts; the press or release is
    // what differs from the frame before.
    io.MousePos = at;
    io.MouseDown[0] = down;
    io.MouseDown[1] = right;
    gui.frame([&] { draw(); }, keys);
    // The right button is released for the next frame, so a right press lasts exactly one. The
    // left one is set anew on each call.
    io.MouseDown[1] = false;
  }
  // A second apart, so two presses never make a double click (which resets the view).
  void pause(ImVec2 at) {
    // One second is longer than ImGui's default double-click time of 0.3 seconds.
    ImGui::GetIO().MousePos = at;
    gui.frame([&] { draw(); }, {}, 1.0F);
  }
  // The frame without a button puts the pointer over the map first, because ImGui works out what
  // is hovered from the windows of earlier frames. Press and release then need a frame each.
  void click(ImVec2 at) {
    pause(at);
    frame(at);
    frame(at, true);
    frame(at);
  }
  // Presses at `from`, moves past the drag threshold by `start` (not applied to a point: the drag begins
  // there), then by each step, and releases.
  void drag(ImVec2 from, ImVec2 start, const std::vector<ImVec2>& steps) {
    pause(from);
    frame(from);
    frame(from, true);
    // ImGui starts a drag after 6 points by default, so a `start` of 10 is past it. Each later
    // step is relative to the last position, not to `from`.
    ImVec2 at{from.x + start.x, from.y + start.y};
    frame(at, true);
    for (const ImVec2 step : steps) {
      at = {at.x + step.x, at.y + step.y};
      frame(at, true);
    }
    frame(at);
  }
  // The first frame has no key held, so the second counts as a new press even when the same key is
  // sent several times in a row.
  void key(int code, bool ctrl = false) {
    frame(kAway);
    frame(kAway, false, {.ctrl = ctrl, .down = {code}});
  }

  // A point in the middle of the map, at screen (384, 384). The index is id - 1, so ids start at
  // 1; 0 would wrap round.
  static replay::board_state::BoardCapPoint cap(std::uint64_t id, float radius = 100.0F, bool frozen = false) {
    return {.id = id, .index = id - 1, .team_id = 0, .world_x = 0, .world_z = 0, .radius = radius, .frozen = frozen};
  }
  // A copy of what the tests look at, taken between frames, so checks need no access to the live
  // state.
  struct Caps {
    std::vector<replay::board_state::BoardCapPoint> points;
    std::optional<std::uint64_t> selected;
    std::optional<replay::board_state::CapDrag> drag;
    bool placing = false;
    std::size_t local_pings = 0;
  };
  Caps caps() {
    return edit([](TacticsBoardState& s) {
      return Caps{s.cap_points, s.selected_cap, s.cap_drag, s.placing_cap, s.local_pings.size()};
    });
  }
  float stroke_width() {
    return layer([](qh_collab_ui::AnnotationLayer& l) { return l.stroke_width; });
  }

  const ImVec2 kAway{700, 40};  // on the map, far from the points of these tests

  // Larger than the board's 768 x 768, so that a pointer can be on the screen but outside the map.
  qh_test::HeadlessImGui gui{1024, 800};
  TacticsBoard board;
  // Empty for most tests; draw() checks before calling it.
  std::function<void()> before_map;
  std::optional<Drained<SessionAction>> actions;
  std::optional<Drained<SessionCommand>> commands;
};

// Placing is a mode that lasts for one point: the click adds it, selects it and ends the mode.
TEST_F(BoardMap, PlacedPointsTakeTheNextIdAndTheNextLetter) {
  edit([](TacticsBoardState& s) { s.placing_cap = true; });
  click({384, 384});
  Caps s = caps();
  ASSERT_EQ(s.points.size(), 1U);
  const auto first = s.points[0];
  EXPECT_EQ(first.id, 1U);
  EXPECT_EQ(first.index, 0U) << "letter A on a fresh board";
  EXPECT_EQ(first.team_id, -1);
  EXPECT_FLOAT_EQ(first.radius, 150.0F);
  EXPECT_FALSE(first.frozen);
  EXPECT_NEAR(first.world_x, 0.0F, 1e-3F);
  EXPECT_NEAR(first.world_z, 0.0F, 1e-3F);
  EXPECT_EQ(s.selected, std::optional<std::uint64_t>(1));
  EXPECT_FALSE(s.placing);

  edit([](TacticsBoardState& st) { st.placing_cap = true; });
  click({184, 184});  // world (-200, 200): north-west
  s = caps();
  // Screen y grows downwards and world z upwards, so 200 points above the centre is z = +200.
  ASSERT_EQ(s.points.size(), 2U);
  EXPECT_EQ(s.points[1].id, 2U);
  EXPECT_EQ(s.points[1].index, 1U);
  EXPECT_NEAR(s.points[1].world_x, -200.0F, 1e-3F);
  EXPECT_NEAR(s.points[1].world_z, 200.0F, 1e-3F);

  // Deleting A leaves B: the next point is still C.
  edit([](TacticsBoardState& st) { st.selected_cap = 1; });
  key(ImGuiKey_Delete);
  edit([](TacticsBoardState& st) { st.placing_cap = true; });
  click({584, 584});
  s = caps();
  ASSERT_EQ(s.points.size(), 2U);
  // The new index is one past the highest in use, not the number of points. With one point left,
  // counting would give 1 and a second B.
  EXPECT_EQ(s.points[1].index, 2U);
  EXPECT_EQ(s.points[1].id, 3U);
}

// At x = 420 the click is 36 from the first centre and 14 from the second, inside both circles,
// and the later point wins. At x = 300 it is 84 and 134 away, so just the first is hit.
TEST_F(BoardMap, AClickSelectsTheTopmostPointAndDropsAPing) {
  edit([&](TacticsBoardState& s) {
    s.cap_points = {cap(1), cap(2)};
    s.cap_points[1].world_x = 50;  // overlaps the first
  });
  click({420, 384});
  EXPECT_EQ(caps().selected, std::optional<std::uint64_t>(2));
  EXPECT_EQ(caps().local_pings, 1U) << "no session: the ping stays on the board";
  click({300, 384});
  EXPECT_EQ(caps().selected, std::optional<std::uint64_t>(1));
  // A click on empty map clears the selection.
  click({600, 700});
  EXPECT_EQ(caps().selected, std::nullopt);

  // Without map metadata capture points are out of reach.
  edit([](TacticsBoardState& s) {
    s.map_info.reset();
    s.placing_cap = true;
  });
  click({384, 384});
  EXPECT_EQ(caps().selected, std::nullopt);
  EXPECT_EQ(caps().points.size(), 2U);
  // A click that cannot place a point leaves the mode on, so it is not used up.
  EXPECT_TRUE(caps().placing);
}

// The press decides what the drag does: near the ring it resizes, further inside it moves, and
// beyond the ring's margin of 8 points it misses the point.
TEST_F(BoardMap, DraggingMovesOrResizesByWhereThePressLands) {
  struct Case {
    const char* what;
    float press_x;  // on the horizontal through the centre (384, 384); the ring is at 284
    std::vector<ImVec2> steps;
    bool frozen;
    float radius, world_x, world_z;
  };
  // The larger of the two movements sets the change in radius, and a movement to the left shrinks.
  // Left 10 and down 20 is therefore 100 - 20 = 80, while straight down 20 gives 120. A move turns
  // the vertical round: down 20 is z = -20.
  const std::vector<Case> cases = {
      {"7 outside the ring, straight down", 277, {{0, 20}}, false, 120, 0, 0},
      {"on the ring, left by 10", 284, {{-10, 0}}, false, 90, 0, 0},
      {"on the ring, left 10 and down 20", 284, {{-10, 20}}, false, 80, 0, 0},
      {"never below half a unit", 284, {{-200, 0}}, false, 0.5F, 0, 0},
      {"inside, far from the ring", 334, {{10, 20}}, false, 100, 10, -20},
      {"9 outside: no point", 275, {{10, 20}}, false, 100, 0, 0},
      {"frozen: never dragged", 334, {{10, 20}}, true, 100, 0, 0},
      {"frozen ring: never resized", 284, {{-10, 0}}, true, 100, 0, 0},
  };
  for (const Case& c : cases) {
    // Starts each case from the same point with nothing selected or held, so a result does not
    // carry over.
    edit([&](TacticsBoardState& s) {
      s.cap_points = {cap(1, 100.0F, c.frozen)};
      s.selected_cap.reset();
      s.cap_drag.reset();
    });
    // The first 10 points downwards only start the drag and change nothing; the results come from
    // the steps alone.
    drag({c.press_x, 384}, {0, 10}, c.steps);
    const Caps s = caps();
    ASSERT_EQ(s.points.size(), 1U) << c.what;
    EXPECT_NEAR(s.points[0].radius, c.radius, 1e-3F) << c.what;
    EXPECT_NEAR(s.points[0].world_x, c.world_x, 1e-3F) << c.what;
    EXPECT_NEAR(s.points[0].world_z, c.world_z, 1e-3F) << c.what;
    EXPECT_EQ(s.drag, std::nullopt) << c.what << ": the release ends the drag";
  }
}

// Both presses are judged in screen points: 7 and 9 outside the ring are just 3.5 and 4.5 map
// units at zoom 2, yet the first takes hold of the ring and the second does not.
TEST_F(BoardMap, ADragOnAPointNeverPansTheMapButOneBesideItDoes) {
  // Zoomed in twice with the map's centre in the middle of the area: the point's ring has radius 200.
  const auto zoomed = [&] {
    // A map point m is drawn at 2m - 384, so the centre 384 stays at 384 and the ring's left side
    // is at 184.
    board.view->with([](replay::board_state::MapViewState& v) { v = {{384, 384}, 2.0F}; });
    edit([&](TacticsBoardState& s) { s.cap_points = {cap(1)}; });
  };
  zoomed();
  drag({177, 384}, {0, 10}, {{0, 20}});  // 7 outside the ring
  EXPECT_EQ(board.view->copy().pan, (qh_collab_ui::Point{384, 384}));
  EXPECT_NEAR(caps().points[0].radius, 110.0F, 1e-3F) << "20 points at zoom 2 are 10 units";

  // Restores both view and point, since the first drag has changed the radius.
  zoomed();
  drag({175, 384}, {0, 10}, {{20, 0}});  // 9 outside
  // Moving right by 20 lowers the pan by 20: the pan is in screen points and is not divided by the
  // zoom.
  EXPECT_NEAR(board.view->copy().pan.x, 364.0F, 1e-3F);
  EXPECT_NEAR(caps().points[0].radius, 100.0F, 1e-3F);
}

// Delete and Backspace do the same. On a frozen point they change nothing, send nothing and keep
// the selection.
TEST_F(BoardMap, DeleteKeepsFrozenPointsAndTellsTheSessionAboutOthers) {
  link_session();
  edit([&](TacticsBoardState& s) {
    s.cap_points = {cap(1, 100, true), cap(2)};
    s.cap_points[1].world_x = 300;
    s.selected_cap = 1;
  });
  key(ImGuiKey_Delete);
  EXPECT_EQ(caps().points.size(), 2U);
  EXPECT_EQ(caps().selected, std::optional<std::uint64_t>(1)) << "still selected";
  edit([](TacticsBoardState& s) { s.selected_cap = 2; });
  key(ImGuiKey_Backspace);
  EXPECT_EQ(caps().points.size(), 1U);
  EXPECT_EQ(caps().selected, std::nullopt);
  const auto removals = actions->of<action::CapPoint>();
  // One message for two key presses, so the refused one was not announced.
  ASSERT_EQ(removals.size(), 1U);
  EXPECT_EQ(removals[0].board_id, 9U);
  // An ASSERT, because the next line would throw if the operation were of another type.
  ASSERT_TRUE(std::holds_alternative<cap_point_op::Remove>(removals[0].op));
  EXPECT_EQ(std::get<cap_point_op::Remove>(removals[0].op).id, 2U);
}

// The presses run into limits: equal steps could not go from 2 to 1 in three and from 1 to 8 in
// ten. So 1 and 8 are the ends of the range.
TEST_F(BoardMap, StrokeWidthEscapeAndUndoKeys) {
  link_session();
  for (int i = 0; i < 3; ++i) key('[');
  EXPECT_FLOAT_EQ(stroke_width(), 1.0F) << "three times [ from 2";
  for (int i = 0; i < 10; ++i) key(']');
  EXPECT_FLOAT_EQ(stroke_width(), 8.0F) << "ten times ]";

  // Escape leaves a tool first and clears the selections second.
  layer([](qh_collab_ui::AnnotationLayer& l) { l.tool = tool::Line{qh_collab_ui::MapPoint{1, 2}}; });
  edit([&](TacticsBoardState& s) {
    s.cap_points = {cap(1)};
    s.selected_cap = 1;
    s.placing_cap = true;
  });
  key(ImGuiKey_Escape);
  // The first Escape is used up by the tool; the point's selection survives until the second.
  EXPECT_TRUE(layer([](qh_collab_ui::AnnotationLayer& l) { return std::holds_alternative<tool::Select>(l.tool); }));
  EXPECT_EQ(caps().selected, std::optional<std::uint64_t>(1));
  key(ImGuiKey_Escape);
  EXPECT_EQ(caps().selected, std::nullopt);
  EXPECT_FALSE(caps().placing);

  // Ctrl+Z with nothing to undo still sends the whole layer.
  key('Z', true);
  const auto syncs = commands->of<command::SyncAnnotations>();
  // The other keys sent no command of this kind. The empty list is sent all the same, so that the
  // session holds what the board holds.
  ASSERT_EQ(syncs.size(), 1U);
  EXPECT_EQ(syncs[0].board_id, std::optional<std::uint64_t>(9));
  EXPECT_TRUE(syncs[0].annotations.empty());
}

// The board reads its keys without having focus itself, so it must leave them alone while ImGui
// reports that a text field wants them.
TEST_F(BoardMap, EditingKeysBelongToAFocusedTextField) {
  link_session();
  char text[32] = "";
  before_map = [&] { ImGui::InputText("##preset_name", text, sizeof text); };
  edit([&](TacticsBoardState& s) {
    s.cap_points = {cap(1)};
    s.selected_cap = 1;
  });
  frame(kAway);
  // The field is the first item in a window without padding, so it covers the top left corner.
  const ImVec2 field{20, 8};
  click(field);
  // ImGui updates WantTextInput at the start of a frame, so it takes one more after the click.
  frame(field);
  // If the field had no focus, the keys below would go to the board and the test would check
  // something else.
  ASSERT_TRUE(ImGui::GetIO().WantTextInput);
  frame(field, false, {.down = {ImGuiKey_Backspace}});
  // A frame with no key between two presses, so that each is seen as a new one.
  frame(field);
  frame(field, false, {.down = {ImGuiKey_Delete}});
  frame(field);
  frame(field, false, {.down = {'['}});
  frame(field);
  frame(field, false, {.ctrl = true, .down = {'Z'}});
  EXPECT_EQ(caps().points.size(), 1U) << "typing a preset name deletes no capture point";
  EXPECT_FLOAT_EQ(stroke_width(), 2.0F);
  EXPECT_TRUE(commands->all().empty());

  // Once the field lets go, the same key deletes.
  click(kAway);
  // The click that took the focus away landed on empty map and cleared the selection, so it is
  // made again.
  edit([](TacticsBoardState& s) { s.selected_cap = 1; });
  frame(kAway);
  ASSERT_FALSE(ImGui::GetIO().WantTextInput);
  frame(kAway, false, {.down = {ImGuiKey_Backspace}});
  EXPECT_TRUE(caps().points.empty());
}

// A right click ends whatever was under way, both the ship being placed and the capture point
// being placed, before the menu opens.
TEST_F(BoardMap, RightClickOpensThePaintMenuOnThePointUnderIt) {
  layer([](qh_collab_ui::AnnotationLayer& l) { l.tool = tool::PlaceShip{"Cruiser", 0.0F, true}; });
  edit([&](TacticsBoardState& s) {
    s.cap_points = {cap(4)};
    s.placing_cap = true;
  });
  frame({400, 390});
  frame({400, 390}, false, {}, true);
  layer([](qh_collab_ui::AnnotationLayer& l) {
    EXPECT_TRUE(l.context_menu_open);
    EXPECT_EQ(l.context_menu_pos, (qh_collab_ui::Point{400, 390}));
    // This is the point's id, 4, and not its index in the list, which is 0.
    EXPECT_EQ(l.context_cap_point, std::optional<std::size_t>(4));
    EXPECT_TRUE(std::holds_alternative<tool::Select>(l.tool)) << "the ship being placed is dropped";
  });
  EXPECT_FALSE(caps().placing);
  // The popup is in ImGui's stack by the frame after the right click. The stack is internal, hence
  // the internal header.
  frame({400, 390});
  EXPECT_FALSE(GImGui->OpenPopupStack.empty()) << "the menu is up";
  // A click elsewhere on the map closes it and touches no capture point. The point lies above the menu,
  // which reaches down and to the right from where it opened.
  click(kAway);
  // One more frame, so that the closed popup has reached the layer's flag.
  frame(kAway);
  EXPECT_FALSE(layer([](qh_collab_ui::AnnotationLayer& l) { return l.context_menu_open; }));
  EXPECT_EQ(caps().selected, std::nullopt);

  // Over empty map the menu names no point.
  frame({600, 100}, false, {}, true);
  EXPECT_EQ(layer([](qh_collab_ui::AnnotationLayer& l) { return l.context_cap_point; }), std::nullopt);
}

// Placing a ship has to do four things together: add the shape with id and owner, record an undo
// step, and tell the session under the same id. Erasing is announced with that id too.
TEST_F(BoardMap, DrawingToolResultsAreCommittedWithIdOwnerAndUndo) {
  link_session(77);
  layer([](qh_collab_ui::AnnotationLayer& l) { l.tool = tool::PlaceShip{"Destroyer", 0.5F, false}; });
  click({200, 300});
  const auto [count, id, owner, history] = layer([](qh_collab_ui::AnnotationLayer& l) {
    // Shapes, ids and owners are parallel lists. If their lengths differ the count is given as 0,
    // which the check below rejects.
    const bool whole = l.ids.size() == l.annotations.size() && l.owners.size() == l.annotations.size();
    return std::tuple{whole ? l.annotations.size() : 0U, l.ids.empty() ? 0U : l.ids[0],
                      l.owners.empty() ? 0U : l.owners[0], l.history.size()};
  });
  ASSERT_EQ(count, 1U);
  EXPECT_EQ(owner, 77U) << "the local user owns what it draws";
  EXPECT_EQ(history, 1U) << "an undo step before the change";

  std::vector<annotation_op::Set> sets;
  std::vector<annotation_op::Remove> removes;
  const auto collect = [&] {
    // The queue helper returns all actions since the session was linked, so without this the
    // second call would list the first ones twice.
    sets.clear();
    removes.clear();
    for (const auto& a : actions->of<action::Annotation>()) {
      if (const auto* s = std::get_if<annotation_op::Set>(&a.op)) sets.push_back(*s);
      if (const auto* r = std::get_if<annotation_op::Remove>(&a.op)) removes.push_back(*r);
    }
  };
  collect();
  ASSERT_EQ(sets.size(), 1U);
  EXPECT_EQ(sets[0].board_id, std::optional<std::uint64_t>(9));
  // The session has to know the shape by the id the layer holds, or a later removal would name
  // nothing.
  EXPECT_EQ(sets[0].id, id);
  EXPECT_EQ(sets[0].owner, 77U);

  // The eraser works on what lies under the click, so it is used at the spot where the ship was
  // placed.
  layer([](qh_collab_ui::AnnotationLayer& l) { l.tool = tool::Eraser{}; });
  click({200, 300});
  EXPECT_TRUE(layer(
      [](qh_collab_ui::AnnotationLayer& l) { return l.annotations.empty() && l.ids.empty() && l.owners.empty(); }));
  collect();
  ASSERT_EQ(removes.size(), 1U);
  EXPECT_EQ(removes[0].board_id, std::optional<std::uint64_t>(9));
  EXPECT_EQ(removes[0].id, id);
}

// The session gets a position for each frame, even when the pointer has not moved, and an empty
// one when it is outside the map.
TEST_F(BoardMap, ASessionHearsTheCursorEveryFrameAndSeesPingsInTheUsersColour) {
  frame(kAway);  // the area is hovered from its second frame on
  link_session(77);
  frame({100, 200});
  frame({100, 200});
  frame({900, 200});  // outside the area
  // Read before the click below, whose frames send further cursor messages.
  const auto cursors = actions->of<action::CursorMoved>();
  ASSERT_EQ(cursors.size(), 3U);
  ASSERT_TRUE(cursors[0].pos);
  EXPECT_FLOAT_EQ((*cursors[0].pos)[0], 100.0F);
  EXPECT_FLOAT_EQ((*cursors[0].pos)[1], 200.0F);
  EXPECT_TRUE(cursors[1].pos);
  EXPECT_FALSE(cursors[2].pos);

  click({300, 500});
  {
    // The ping list is shared with the session, so it is read under its lock. The block releases
    // the lock before the state is used again.
    const std::lock_guard lock(board.session->lock);
    ASSERT_EQ(board.session->pings.size(), 1U);
    EXPECT_EQ(board.session->pings[0].color, (std::array<std::uint8_t, 3>{10, 20, 30}));
  }
  // With a session the ping goes to the session's list instead of the board's own, so it is not
  // shown twice.
  EXPECT_EQ(caps().local_pings, 0U);
  const auto pings = actions->of<action::Ping>();
  ASSERT_EQ(pings.size(), 1U);
  // At zoom 1 and pan 0 the map position that is sent equals the screen position clicked.
  EXPECT_FLOAT_EQ(pings[0].pos[0], 300.0F);
  EXPECT_FLOAT_EQ(pings[0].pos[1], 500.0F);
}

// The popup depends on the selected id being found among the points, not on an id being set.
TEST_F(BoardMap, TheCapturePointPopupFollowsTheSelection) {
  const auto popup_up = [] {
    // ImGui takes the id from "###" onwards, so the visible title plays no part; the 9 is the
    // board's id. A window stays known after it was closed, so Active is what tells whether it is
    // up.
    const ImGuiWindow* w = ImGui::FindWindowByName("###tactics_cap_edit_popup_9");
    return w != nullptr && w->Active;
  };
  edit([&](TacticsBoardState& s) {
    s.cap_points = {cap(1)};
    s.selected_cap = 1;
  });
  frame(kAway);
  EXPECT_TRUE(popup_up());
  // Leaves selected_cap at 1, which now names no point.
  edit([](TacticsBoardState& s) { s.cap_points.clear(); });
  frame(kAway);
  EXPECT_FALSE(popup_up()) << "a selection naming no point opens nothing";
}

// The selection holds positions in the list, not ids: 0 is the circle, whose id is 1, and 7 is
// past the end of three shapes.
TEST_F(BoardMap, TheAnnotationPopupOpensBesideOneSelectedShapeOnly) {
  namespace annotation = qh_collab_ui::annotation;
  struct Case {
    const char* what;
    std::set<std::size_t> selection;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"one circle", {0}, true},
      {"one ship marker", {1}, false},
      {"two shapes", {0, 2}, false},
      {"a stale index", {7}, false},
  };
  for (const Case& c : cases) {
    layer([&](qh_collab_ui::AnnotationLayer& l) {
      l.annotations = {annotation::Circle{{200, 200}, 30, {255, 0, 0, 255}, 2, false},
                       annotation::Ship{{400, 400}, 0.0F, "Cruiser", true, std::nullopt},
                       annotation::Line{{10, 10}, {50, 50}, {255, 255, 0, 255}, 2}};
      l.ids = {1, 2, 3};
      l.owners = {0, 0, 0};
      l.selection = c.selection;
    });
    // The window from the first case still exists in the later ones, so the check again asks for
    // Active.
    frame(kAway);
    const ImGuiWindow* w = ImGui::FindWindowByName("###tactics_annotation_edit_popup_9");
    EXPECT_EQ(w != nullptr && w->Active, c.shown) << c.what;
    if (c.shown && w != nullptr) {
      // Centre 200 + radius 30 + gap 8 = 238. The tolerance leaves room for the outline and for
      // rounding.
      EXPECT_NEAR(w->Pos.x, 238.0F, 3.0F) << "8 points right of the circle";
    }
  }
}

// Records what reaches the GPU.
class RecordingUploader final : public app::textures::TextureUploader {
 public:
  // Returns a texture that is not null, as a real upload would, with a made-up handle. Nothing in
  // the headless run draws with it.
  app::textures::Texture upload(std::string_view name, const app::textures::RgbaImage& image) override {
    names.emplace_back(name);
    return std::make_shared<const app::textures::GpuTexture>(reinterpret_cast<void*>(std::uintptr_t{1}), image.width,
                                                             image.height, nullptr);
  }
  std::vector<std::string> names;
};

// Takes side and byte count separately, so a test can make a picture whose data does not fit its
// size. A proper RGBA one needs side x side x 4 bytes.
std::shared_ptr<const app::textures::RgbaImage> picture(std::uint32_t side, std::size_t bytes) {
  app::textures::RgbaImage image;
  image.width = side;
  image.height = side;
  image.data.assign(bytes, 200);
  return std::make_shared<const app::textures::RgbaImage>(std::move(image));
}

// Without a map the square asks for one, centred, in the language shown.
TEST_F(BoardMap, TheEmptySquareAsksForAMapInTheLanguageShown) {
  const std::vector<std::pair<const char*, const char*>> cases{
      {"en", "Select a map below"}, {"de", "Unten eine Karte wählen"}, {"fr", "Choisissez une carte ci-dessous"}};
  for (const auto& [locale, text] : cases) {
    // Set for one round, before the frame is drawn, since the text is chosen while drawing.
    const qh_test::LocaleScope scope(locale);
    frame(kAway);
    const auto at = qh_test::drawn_text_centre(text);
    ASSERT_TRUE(at) << locale;
    EXPECT_NEAR(at->x, 384.0F, 2.0F) << locale;
    EXPECT_NEAR(at->y, 384.0F, 2.0F) << locale;
  }
}

// The dirty flag asks for one upload. It stays set while there is no picture and is cleared once a
// picture was tried, whether or not it was good.
TEST_F(BoardMap, TheMapGoesToTheGpuOncePerLoadedPicture) {
  auto uploader = std::make_shared<RecordingUploader>();
  board.texture_uploader = uploader;
  frame(kAway);
  ASSERT_TRUE(qh_test::drawn_text_centre("Select a map below")) << "no map chosen yet";
  const ImVec2 at = *qh_test::drawn_text_centre("Select a map below");
  EXPECT_NEAR(at.x, 384.0F, 2.0F);
  EXPECT_NEAR(at.y, 384.0F, 2.0F);

  // The flag set without a picture waits for one.
  edit([](TacticsBoardState& s) { s.map_image_dirty = true; });
  frame(kAway);
  EXPECT_TRUE(edit([](TacticsBoardState& s) { return s.map_image_dirty; }));

  // 8 x 8 pixels of 4 bytes, 256 in all. The flag from the step before is still set, so this
  // picture is taken up without setting it again.
  edit([](TacticsBoardState& s) { s.map_image = picture(8, 8U * 8U * 4U); });
  // Three frames but one name recorded: the texture is kept and not uploaded again.
  for (int i = 0; i < 3; ++i) frame(kAway);
  EXPECT_EQ(uploader->names, (std::vector<std::string>{"tactics_map"}));
  EXPECT_FALSE(qh_test::drawn_text_centre("Select a map below"));
  EXPECT_TRUE(edit([](TacticsBoardState& s) { return s.map_texture != nullptr && !s.map_image_dirty; }));

  // A picture whose bytes do not match its size never reaches the GPU, and is not tried every frame.
  edit([](TacticsBoardState& s) {
    s.map_image = picture(8, 10);
    s.map_image_dirty = true;
  });
  for (int i = 0; i < 3; ++i) frame(kAway);
  EXPECT_EQ(uploader->names.size(), 1U);
  // The texture of the previous picture is dropped as well, so the board does not show the old map
  // under the new choice.
  EXPECT_TRUE(edit([](TacticsBoardState& s) { return s.map_texture == nullptr && !s.map_image_dirty; }));
}

// A marker shows its ranges when its id names a ship in the build's metadata and the circle is
// large enough to be seen. The distance label stands for the circle here.
TEST_F(BoardMap, ShipMarkersShowTheRangesOfTheirShip) {
  namespace gp = dovuzeruro::game_params;
  auto data = data::game_data::from_live_install(qh_test_paths::sample_dir(), 8123456, "en",
                                                 std::make_shared<const std::string>("null"), std::nullopt);
  if (!data) GTEST_SKIP() << "no sample installation";
  board.game_data = std::make_shared<data::game_data::SharedBuild>(std::move(*data));
  const auto& metadata = board.game_data->data.game_metadata;
  ASSERT_TRUE(metadata);
  std::uint64_t ship = 0;
  std::uint64_t not_a_ship = 0;
  float main_battery = 0.0F;
  for (const gp::SharedParam& param : metadata->params()) {
    const auto* vehicle = std::get_if<gp::Vehicle>(&param->data);
    // Keeps the first entry that is no ship: an id that exists in the metadata but has no ranges
    // to show.
    if (vehicle == nullptr) {
      if (not_a_ship == 0) not_a_ship = param->id.value;
      continue;
    }
    const gp::ShipRanges ranges = gp::ship_ranges(*vehicle, metadata.get(), std::nullopt);
    if (ship == 0 && ranges.main_battery_m) {
      ship = param->id.value;
      main_battery = *ranges.main_battery_m;
    }
  }
  ASSERT_NE(ship, 0U);
  ASSERT_NE(not_a_ship, 0U);

  // A fifth of the map's width at factor 1 (768 world units of 30 metres).
  const float fifth = 768.0F * 30.0F / 5.0F / main_battery;
  struct Case {
    const char* what;
    std::uint64_t param_id;
    float factor;
    bool shown;
  };
  // The last factor brings the guns to 0.9 x 30 = 27 m, which is 0.9 of a point on this map and so
  // below the one-point floor.
  const std::vector<Case> cases = {
      {"a ship with its guns", ship, fifth, true},
      {"no parameter id", 0, fifth, false},
      {"not a ship", not_a_ship, fifth, false},
      {"below one point", ship, 0.9F / 768.0F * 768.0F * 30.0F / main_battery, false},
  };
  for (const Case& c : cases) {
    qh_collab_ui::ShipAnnotationConfig config;
    config.param_id = c.param_id;
    config.gm_coeff = c.factor;
    config.range_filter = {true, true, true, true, true, true};
    layer([&](qh_collab_ui::AnnotationLayer& l) {
      l.annotations = {qh_collab_ui::annotation::Ship{{384, 384}, 0.0F, "Cruiser", true, config}};
      l.ids = {1};
      l.owners = {0};
    });
    frame(kAway);
    // Built from the same product as the circle. A fifth of the map is 768 x 30 / 5 = 4608 m, so
    // the first case looks for "4.6 km" whatever the ship's real range.
    const std::string label = fmt::format("{:.1f} km", main_battery * c.factor / 1000.0F);
    EXPECT_EQ(qh_test::drawn_text_centre(label).has_value(), c.shown) << c.what << ": " << label;
  }
}

// With the default tool there is no label. The box runs from 8 to 128 across and from 8 to 30
// down, so its centre is (68, 19).
TEST_F(BoardMap, TheActiveToolIsNamedInTheCorner) {
  frame(kAway);
  EXPECT_FALSE(qh_test::drawn_text_centre("Line"));
  layer([](qh_collab_ui::AnnotationLayer& l) { l.tool = tool::Line{}; });
  frame(kAway);
  const auto at = qh_test::drawn_text_centre("Line");
  ASSERT_TRUE(at);
  EXPECT_NEAR(at->x, 68.0F, 2.0F) << "centred in the 120 x 22 box 8 points in";
  EXPECT_NEAR(at->y, 19.0F, 2.0F);
}

// A label longer than the box in the language shown widens the box: the text starts inside it.
TEST_F(BoardMap, TheToolLabelReadsInTheLanguageShownAndItsBoxFitsIt) {
  struct Case {
    const char* locale;
    qh_collab_ui::AnnotationTool tool;
    const char* text;
  };
  // The ship's class appears as a short code and the last flag picks the friendly or the enemy
  // wording, so the label's length depends on tool and language.
  const std::vector<Case> cases{
      {"en", tool::PlaceShip{"Destroyer", 0.0F, true}, "Placing Friendly DD"},
      {"de", tool::PlaceShip{"Destroyer", 0.0F, true}, "Platziere verbündetes Schiff DD"},
      {"fr", tool::PlaceShip{"AirCarrier", 0.0F, false}, "Placement d'un navire ennemi CV"},
      {"de", tool::Measurement{}, "Messung"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const qh_test::LocaleScope scope(c.locale);
    layer([&](qh_collab_ui::AnnotationLayer& l) { l.tool = c.tool; });
    frame(kAway);
    const auto start = qh_test::drawn_text_start(c.text);
    ASSERT_TRUE(start) << c.text;
    // The first vertex of the text must lie at least 4 points inside the box's left edge at 8. In
    // a box kept at 120, a text 200 wide centred on 68 would start at -32, off the screen.
    EXPECT_GE(start->first->VtxBuffer[start->second].pos.x, 8.0F + 4.0F) << c.text;
    const auto at = qh_test::drawn_text_centre(c.text);
    ASSERT_TRUE(at);
    // The box grows in width alone; its middle stays at the same height.
    EXPECT_NEAR(at->y, 19.0F, 2.0F) << c.text;
  }
}

}  // namespace
