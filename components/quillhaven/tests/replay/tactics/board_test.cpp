// A tactics board's frame: what it takes over from the session, its title, who sees its controls, the
// sends that tell the session about it, closing its window, and the map pictures other members send.
#include "quillhaven/replay/tactics/board.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"
#include "../../support/imgui_windows.hpp"
#include "peer_pngs.hpp"
#include "quillhaven/replay/session_steps/session_steps.hpp"
#include "quillhaven/replay/tactics/board_window.hpp"
#include "quillhaven/replay/tactics/tactics_viewport.hpp"
#include "quillhaven/replay/window/opener.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace quillhaven;
using namespace quillhaven::replay::tactics;
namespace ss = replay::session_steps;
namespace cfg = quillhaven_config::settings;
using replay::board_state::BoardCapPoint;

// The position is derived from the id, so id 3 lies at x 30 and id 7 at x 70. Points that swap
// places or lose their id therefore compare unequal.
ss::CapPoint wire_cap(std::uint64_t id, std::uint32_t index) {
  return {id, index, 10.0F * static_cast<float>(id), -5.0F, 150.0F, 1, true};
}

// Opaque red with four bytes a pixel, so a 3 by 2 picture holds 24 bytes. The buffer length
// matches the dimensions, which the tests of short and decoded pictures rely on.
replay::assets::RgbaImage red_pixels(std::uint32_t width, std::uint32_t height) {
  replay::assets::RgbaImage image{width, height, {}};
  for (std::uint32_t i = 0; i < width * height; ++i) image.data.insert(image.data.end(), {255, 0, 0, 255});
  return image;
}

// Drives `apply_session_changes` directly, with no window and no ImGui. The board and the fixture
// share one session object, so an edit made through the fixture is what the board sees at the next
// `apply()`.
class BoardSync : public ::testing::Test {
 protected:
  void SetUp() override {
    board.board_id = 7;
    board.session = session;
  }
  // Runs `edit` on the board's session entry and the session under the session's lock.
  template <class F>
  void session_edit(F&& edit) {
    // The `[]` below creates the entry for board 7 on first use. Until a test calls this, the
    // session has no entry for the board.
    std::lock_guard lock(session->lock);
    edit(session->boards[7], *session);
  }
  TacticsBoardState apply() {
    // The lambda returns the state by value, so the caller gets a copy taken after the changes
    // were applied. Later edits of the board do not show in it; a test has to call `apply()`
    // again.
    return board.state->with([&](TacticsBoardState& state) {
      apply_session_changes(board, state);
      return state;
    });
  }

  std::shared_ptr<ss::SessionState> session = std::make_shared<ss::SessionState>();
  ss::TacticsBoard board;
};

TEST_F(BoardSync, CapturePointsComeOverOnlyWhenTheirRevisionMoved) {
  struct Case {
    const char* name;
    std::vector<ss::CapPoint> points;
    std::uint64_t next_id;
  };
  // The next free id is one past the highest id in the list, not past the last one: 9 followed by
  // 2 gives 10. An empty list starts again at 1.
  const std::vector<Case> cases{
      {"an empty list", {}, 1},
      {"ids 3 and 7", {wire_cap(3, 0), wire_cap(7, 1)}, 8},
      {"ids out of order", {wire_cap(9, 0), wire_cap(2, 1)}, 10},
  };
  std::uint64_t revision = 0;
  for (const Case& c : cases) {
    // Each case begins with a stale point 40 that is both selected and being dragged. Without this
    // the checks for a cleared selection and drag would pass on a state that never had either.
    board.state->with([](TacticsBoardState& state) {
      state.cap_points = {BoardCapPoint{.id = 40}};
      state.selected_cap = 40;
      state.cap_drag = replay::board_state::CapDrag::Move;
      state.dragged_cap = 40;
    });
    session_edit([&](ss::SharedBoard& entry, ss::SessionState&) {
      entry.cap_points = c.points;
      // All cases share one board, which remembers the last revision it applied. The number has to
      // rise from case to case (1, 2, 3), or the later lists would be passed over.
      entry.cap_points_revision = ++revision;
    });
    const TacticsBoardState state = apply();
    EXPECT_EQ(replay::board_state::to_protocol(state.cap_points), c.points) << c.name;
    EXPECT_EQ(state.next_cap_id, c.next_id) << c.name;
    EXPECT_FALSE(state.selected_cap) << c.name;
    EXPECT_FALSE(state.cap_drag) << c.name;
    EXPECT_EQ(state.applied_cap_points_revision, revision) << c.name;
  }

  // The same revision again changes nothing, whatever the board holds now.
  board.state->with([](TacticsBoardState& state) { state.cap_points = {BoardCapPoint{.id = 40}}; });
  // The session still holds the two points of the last case. A size of 1 means the local list was
  // left alone, where a second takeover would have given 2.
  EXPECT_EQ(apply().cap_points.size(), 1u);
}

// The session sends points but no mode, so the board has to recognise the mode by comparing the
// points with the layouts it knows for the map. The cases cover a match, no match, an unchanged
// match and a board owned by this member.
TEST_F(BoardSync, AnotherMembersBoardNamesItsModeAfterTheKnownLayoutOfItsPoints) {
  using krev_replay_insights::cap_layout::CapLayout;
  board.cap_layouts = std::make_shared<krev_replay_insights::cap_layout::SharedCapLayoutDb>();
  CapLayout one;
  one.map_id = 10;
  one.scenario_config_id = 42;
  one.map_name = "spaces/10_sample";
  one.scenario = "Domination";
  one.points = {{0, 100.0F, -50.0F, 80.0F, 1, -1, true}};
  // The second layout contains the first one's point and adds another. Telling the two apart takes
  // the whole list; comparing the first point alone would match both.
  CapLayout two = one;
  two.scenario_config_id = 43;
  two.points.push_back({1, -100.0F, 50.0F, 80.0F, 1, 0, true});
  ASSERT_TRUE(board.cap_layouts->db.insert(one));
  ASSERT_TRUE(board.cap_layouts->db.insert(two));
  // Turns a layout into the points a session would carry. The ids are made up as index plus 5, so
  // the first point gets id 5 and index 0, and a match cannot come from treating ids as indices.
  const auto wire = [](const CapLayout& layout) {
    std::vector<ss::CapPoint> out;
    for (const auto& p : layout.points) out.push_back({p.index + 5U, p.index, p.x, p.z, p.radius, p.team_id, true});
    return out;
  };
  std::vector<ss::CapPoint> moved = wire(one);
  // Shifts the point from x 100 to x 101, which is enough for it to belong to no known layout. All
  // other values stay equal.
  moved[0].world_x += 1.0F;
  struct Case {
    const char* name;
    std::uint64_t owner;
    std::vector<ss::CapPoint> points;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> mode;
    std::optional<std::string> label;
    bool had_mode = true;  // the board showed the one-cap layout, labelled "mine"
  };
  // A label is written when the recognised mode differs from the one on the board. With the same
  // mode, 10 and 42, the label "mine" survives; with 10 and 43 it becomes "Domination - 2 caps".
  // Points that fit no layout, or no points at all, clear both mode and label.
  const std::vector<Case> cases{
      {"the host's one-cap layout", 1, wire(one), std::pair(10U, 42U), "Domination - 1 caps", false},
      {"the same layout again", 1, wire(one), std::pair(10U, 42U), "mine"},
      {"another layout", 1, wire(two), std::pair(10U, 43U), "Domination - 2 caps"},
      {"points of no layout", 1, moved, std::nullopt, std::nullopt},
      {"no points", 1, {}, std::nullopt, std::nullopt},
      {"the own board keeps what it chose", 9, wire(two), std::pair(10U, 42U), "mine"},
  };
  std::uint64_t revision = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The state carries over between cases, so mode and label are set anew each time. The map
    // matches the one the layouts were inserted under.
    board.state->with([&](TacticsBoardState& state) {
      state.map_name = "spaces/10_sample";
      state.map_id = 10;
      state.mode.reset();
      state.mode_label.reset();
      if (c.had_mode) {
        state.mode = std::pair(10U, 42U);
        state.mode_label = "mine";
      }
    });
    session_edit([&](ss::SharedBoard& entry, ss::SessionState& s) {
      // This member is user 9. Owner 1 makes the board someone else's, and owner 9 makes it this
      // member's own, whose mode is not derived from the points.
      s.my_user_id = 9;
      entry.owner_id = c.owner;
      entry.cap_points = c.points;
      entry.cap_points_revision = ++revision;
    });
    const TacticsBoardState state = apply();
    EXPECT_EQ(state.mode, c.mode);
    EXPECT_EQ(state.mode_label, c.label);
  }
}

TEST_F(BoardSync, AnnotationsReplaceTheLayerWhenTheirRevisionMoved) {
  const ss::Annotation circle{qh_collab_client::proto::annotation::Circle{.center = {9, 9}, .radius = 4}};
  // The layer keeps annotations, ids and owners as parallel lists, where one index means the same
  // annotation in all three. The selection holds indices into them: index 1 is valid for these two
  // annotations but would lie past the end of the single one that replaces them.
  board.annotations->with([](ss::AnnotationLayer& layer) {
    layer.annotations = {ss::Annotation{}, ss::Annotation{}};
    layer.ids = {1, 2};
    layer.owners = {5, 5};
    layer.selection = {1};
  });
  session_edit([&](ss::SharedBoard& entry, ss::SessionState&) {
    entry.annotations.set(300, circle, 12);
    // The revision jumps from nothing to 4, which shows that the board records the session's
    // number and does not count its own takeovers.
    entry.annotations_revision = 4;
  });
  EXPECT_EQ(apply().applied_annotations_revision, 4u);
  ss::AnnotationLayer layer = board.annotations->copy();
  EXPECT_EQ(layer.annotations, std::vector<ss::Annotation>{circle});
  EXPECT_EQ(layer.ids, std::vector<std::uint64_t>{300});
  EXPECT_EQ(layer.owners, std::vector<std::uint64_t>{12});
  EXPECT_TRUE(layer.selection.empty()) << "a selected index of the old list points nowhere";

  board.annotations->with([](ss::AnnotationLayer& l) { l.ids = {99}; });
  apply();
  EXPECT_EQ(board.annotations->copy().ids, std::vector<std::uint64_t>{99}) << "nothing new: the layer stays";
}

TEST_F(BoardSync, AMapSyncLoadsANewMapAndOnlyAdvancesForTheSameOne) {
  const std::vector<std::uint8_t> png = ss::encode_map_png(red_pixels(2, 2));
  ASSERT_FALSE(png.empty());
  session_edit([&](ss::SharedBoard& entry, ss::SessionState& s) {
    entry.map_name = "spaces/20_strait";
    entry.map_id = 20;
    entry.space_size = 900;
    entry.map_image_png = png;
    // This revision belongs to the whole session, unlike those for points and annotations, which
    // sit in the board's entry. A higher number therefore does not say that this board's map
    // changed, so the map itself has to be compared.
    s.boards_revision = 3;
  });
  // A layout chosen for map 10, while the session moves the board to map 20. It has to be there
  // beforehand for its removal to be visible.
  board.state->with([](TacticsBoardState& state) {
    state.mode = std::pair<std::uint32_t, std::uint32_t>{10, 1};
    state.mode_label = "Domination - 3 caps";
  });
  TacticsBoardState state = apply();
  EXPECT_EQ(state.map_name, "spaces/20_strait");
  EXPECT_EQ(state.map_id, 20u);
  EXPECT_FALSE(state.mode) << "a new map drops the old map's layout";
  EXPECT_FALSE(state.mode_label);
  EXPECT_EQ(state.map_info, replay::assets::MapInfo{900}) << "no game files here: the session's size";
  ASSERT_TRUE(state.map_image) << "no game files here: the session's picture";
  EXPECT_EQ(*state.map_image, red_pixels(2, 2));
  EXPECT_TRUE(state.map_image_dirty);
  EXPECT_EQ(state.applied_boards_revision, 3u);

  // Another change of the table for the same map: nothing is reloaded and the chosen layout stays.
  board.state->with([](TacticsBoardState& s) {
    // Cleared by hand so that a second load of the picture would show by setting it again.
    s.map_image_dirty = false;
    s.mode_label = "Epicenter - 3 caps";
  });
  session_edit([](ss::SharedBoard& entry, ss::SessionState& s) {
    // With the picture gone from the entry and no game files at hand, a reload would have nothing
    // to show. That the board still has its image afterwards means the old one was kept.
    entry.map_image_png.clear();
    s.boards_revision = 5;
  });
  state = apply();
  EXPECT_EQ(state.applied_boards_revision, 5u);
  EXPECT_EQ(state.mode_label, "Epicenter - 3 caps");
  EXPECT_FALSE(state.map_image_dirty);
  EXPECT_TRUE(state.map_image);
}

TEST_F(BoardSync, AHostilePictureLeavesTheBoardWithoutAMapImage) {
  session_edit([](ss::SharedBoard& entry, ss::SessionState& s) {
    entry.map_name = "spaces/30_archipelago";
    entry.map_id = 30;
    // The header of this PNG announces 100000 by 100000 pixels, which at four bytes each would be
    // 40 GB. The decoder turns it down, yet the rest of the sync goes on: the map name is taken
    // over and the revision counts as applied.
    entry.map_image_png.assign(std::begin(kHugePng), std::end(kHugePng));
    s.boards_revision = 1;
  });
  const TacticsBoardState state = apply();
  EXPECT_EQ(state.map_name, "spaces/30_archipelago");
  EXPECT_FALSE(state.map_image);
  EXPECT_EQ(state.applied_boards_revision, 1u);
}

TEST_F(BoardSync, NothingIsTakenOverWithoutASessionOrAnEntry) {
  session_edit([](ss::SharedBoard& entry, ss::SessionState& s) {
    entry.cap_points = {wire_cap(3, 0)};
    entry.cap_points_revision = 1;
    s.boards_revision = 1;
  });
  board.board_id = 8;  // the session has no entry for it
  EXPECT_TRUE(apply().cap_points.empty());
  // The session's table is at revision 1, but a board without an entry leaves its own mark at 0.
  // Recording 1 here would make the board believe it had already taken over a map it never saw.
  EXPECT_EQ(apply().applied_boards_revision, 0u);
  // Board 7 does have an entry with a point, so after this the missing session alone accounts for
  // the empty result.
  board.board_id = 7;
  board.session.reset();
  EXPECT_TRUE(apply().cap_points.empty());
}

TEST(BoardTitle, NamesTheMapAndTheLayoutOnceChosen) {
  struct Case {
    const char* name;
    std::optional<std::string> map;
    std::optional<std::string> layout;
    std::string title;
  };
  // The map's name is the last part of its path without the number, so "spaces/20_strait" gives
  // "strait". The layout is appended after a map name; with no map it is left out, even if a label
  // is set.
  const std::vector<Case> cases{
      {"nothing chosen", std::nullopt, std::nullopt, "Tactics Board"},
      {"a layout without a map", std::nullopt, "Domination - 3 caps", "Tactics Board"},
      {"a map", "spaces/20_strait", std::nullopt, "Tactics Board \u2014 strait"},
      {"a map and a layout", "spaces/30_archipelago", "Domination - 3 caps",
       "Tactics Board \u2014 archipelago \u2014 Domination - 3 caps"},
  };
  for (const Case& c : cases) {
    TacticsBoardState state;
    state.map_name = c.map;
    state.mode_label = c.layout;
    EXPECT_EQ(tactics_board_title(state, nullptr), c.title) << c.name;
  }
}

TEST(BoardTitle, GoesIntoTheSessionEntry) {
  ss::TacticsBoard board;
  board.board_id = 3;
  board.session = std::make_shared<ss::SessionState>();
  board.session->boards[3].title = "old";
  publish_board_title(board, "Tactics Board \u2014 strait");
  EXPECT_EQ(board.session->boards[3].title, "Tactics Board \u2014 strait");
  publish_board_title(board, "x");
  EXPECT_EQ(board.session->boards.size(), 1u) << "the board never adds an entry";
}

// Whether the bottom panel was drawn in the last frame.
bool bottom_panel_shown() {
  // ImGui keeps windows of earlier frames in this list, so `Active` is needed to tell whether one
  // was submitted in the last frame. Without it a panel drawn for an earlier case could still
  // count. The search is for a part of the name because ImGui builds a child window's name from
  // its parent's name and an id.
  for (ImGuiWindow* window : GImGui->Windows) {
    if (window->Active && std::string(window->Name).find("tactics_bottom_panel") != std::string::npos) return true;
  }
  return false;
}

TEST(BoardPanels, TheControlsShowOutsideASessionAndToItsLeadersOnly) {
  struct Case {
    const char* name;
    std::optional<ss::PeerRole> role;
    bool minimized;
    bool controls;
  };
  // An empty role means the board gets no session at all. The minimised case also has none, so its
  // controls would show if the window were open, and being minimised is the one thing that hides
  // them.
  const std::vector<Case> cases{
      {"no session", std::nullopt, false, true},
      {"host", ss::PeerRole::Host, false, true},
      {"co-host", ss::PeerRole::CoHost, false, true},
      {"member", ss::PeerRole::Peer, false, false},
      {"minimised", std::nullopt, true, false},
  };
  qh_test::HeadlessImGui gui;
  for (const Case& c : cases) {
    ss::TacticsBoard board;
    board.board_id = 2;
    if (c.role) {
      board.session = std::make_shared<ss::SessionState>();
      board.session->role = *c.role;
    }
    std::string title;
    // Keeps the title it is handed and reports success. The title is checked in each case, so it
    // has to be passed on for a minimised window as well.
    const auto open_window = [&](const std::string& shown) {
      title = shown;
      return true;
    };
    gui.frame([&] {
      qh_test::in_plain_window([&] {
        board.state->with([&](TacticsBoardState& state) { show_tactics_board(board, state, c.minimized, open_window); });
      });
    });
    EXPECT_EQ(bottom_panel_shown(), c.controls) << c.name;
    EXPECT_EQ(title, "Tactics Board") << c.name;
  }
}

TEST(BoardSends, TellTheSessionWhatChangedAndNothingWithoutOne) {
  auto [actions_tx, actions_rx] = qh_collab_client::make_channel<ss::SessionAction>();
  auto [commands_tx, commands_rx] = qh_collab_client::make_channel<ss::SessionCommand>();
  // The index is 4294967298, one that does not fit the 32 bits it has in the session's point. The
  // remainder is 2.
  const BoardCapPoint point{.id = 4,
                            .index = (1ULL << 32) + 2,
                            .team_id = 0,
                            .world_x = 1.5F,
                            .world_z = -2.0F,
                            .radius = 80.0F,
                            .frozen = true};

  send_cap_update(actions_tx, point, 9);
  auto sent = actions_rx.try_recv();
  ASSERT_TRUE(sent);
  // This points into `sent`, as do the pointers taken from it below. They are no longer valid once
  // `sent` receives the next message, so each message has to be checked before the next one is
  // read.
  const auto* cap = std::get_if<ss::action::CapPoint>(&*sent);
  ASSERT_TRUE(cap);
  EXPECT_EQ(cap->board_id, 9u);
  const auto* set = std::get_if<qh_collab_client::cap_point_op::Set>(&cap->op);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->cap_point, (ss::CapPoint{4, 2, 1.5F, -2.0F, 80.0F, 0, true})) << "the index keeps its low 32 bits";

  // A whole list travels as a command, while a single point travels as an action. A send that
  // picked the wrong channel would leave the receiver read here empty.
  send_cap_point_sync(commands_tx, {point, BoardCapPoint{.id = 5}}, 9);
  auto command = commands_rx.try_recv();
  ASSERT_TRUE(command);
  const auto* sync = std::get_if<ss::command::SyncCapPoints>(&*command);
  ASSERT_TRUE(sync);
  EXPECT_EQ(sync->board_id, 9u);
  ASSERT_EQ(sync->cap_points.size(), 2u);
  EXPECT_EQ(sync->cap_points[1].id, 5u);

  const replay::assets::RgbaImage image = red_pixels(3, 2);
  send_tactics_map_opened(actions_tx, 9, 20, "spaces/20_strait", "Strait", &image, replay::assets::MapInfo{1200});
  sent = actions_rx.try_recv();
  ASSERT_TRUE(sent);
  const auto* opened = std::get_if<ss::action::TacticsMapOpened>(&*sent);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->board_id, 9u);
  EXPECT_EQ(opened->owner_id, 0u) << "the session fills in the member";
  EXPECT_EQ(opened->map_id, 20u);
  EXPECT_EQ(opened->map_name, "spaces/20_strait");
  EXPECT_EQ(opened->display_name, "Strait");
  EXPECT_EQ(opened->space_size, std::optional<std::uint32_t>(1200));
  // Goes back through the decoder used for other members' pictures. PNG is lossless, so the result
  // can be compared with the source pixel for pixel.
  auto decoded = replay::window::decode_peer_map_image(opened->map_image_png);
  ASSERT_TRUE(decoded) << "the picture goes as a PNG";
  EXPECT_EQ(*decoded, image);

  // A buffer shorter than its size says goes without a picture.
  replay::assets::RgbaImage short_image = image;
  // The picture still claims 3 by 2 pixels, which needs 24 bytes, but now holds 8. The map is
  // announced all the same, with the picture left empty.
  short_image.data.resize(8);
  send_tactics_map_opened(actions_tx, 9, 20, "spaces/20_strait", "Strait", &short_image, std::nullopt);
  sent = actions_rx.try_recv();
  ASSERT_TRUE(sent);
  EXPECT_TRUE(std::get<ss::action::TacticsMapOpened>(*sent).map_image_png.empty());
  EXPECT_FALSE(std::get<ss::action::TacticsMapOpened>(*sent).space_size);

  // Without channels each send does nothing (and says nothing it could not).
  send_cap_update({}, point, 9);
  send_cap_point_sync({}, {point}, 9);
  send_tactics_map_opened({}, 9, 20, "spaces/20_strait", "Strait", &image, std::nullopt);
  // All earlier messages have been read out by now, so anything found here would have come from
  // the three sends above.
  EXPECT_FALSE(actions_rx.try_recv());
  EXPECT_FALSE(commands_rx.try_recv());
}

// The toolbar in a wide plain window; the palette's buttons are glyphs, found by the tooltip they show.
class BoardToolbar : public ::testing::Test {
 protected:
  void SetUp() override {
    board.board_id = 21;
    // The board keeps the sending ends and the fixture the receiving ones, so a test can read what
    // a click on the toolbar sent.
    auto [actions_tx, actions_rx] = qh_collab_client::make_channel<ss::SessionAction>();
    auto [commands_tx, commands_rx] = qh_collab_client::make_channel<ss::SessionCommand>();
    board.collab_local_tx = actions_tx;
    board.session_command_tx = commands_tx;
    actions = std::move(actions_rx);
    commands = std::move(commands_rx);
    // One circle with id 70 and owner 3 gives Clear All something to remove, and gives undo an id
    // and an owner to bring back.
    board.annotations->with([](ss::AnnotationLayer& layer) {
      layer.annotations = {ss::Annotation{qh_collab_client::proto::annotation::Circle{.center = {9, 9}, .radius = 4}}};
      layer.ids = {70};
      layer.owners = {3};
    });
  }
  void draw() {
    // The same place and size in each frame keep the buttons where they are, so a position found
    // by the sweep can be clicked in a later frame.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 120));
    ImGui::Begin("toolbar", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    board.state->with([&](TacticsBoardState& state) { tactics_toolbar_content(board, state); });
    ImGui::End();
  }
  // Where the pointer shows `tip`, sweeping the toolbar's rows.
  std::optional<ImVec2> button_with_tooltip(std::string_view tip) {
    // Steps of 12 down and 8 across give at most 9 rows of 148 positions, each costing one frame.
    // The first hit is returned, which lies near the button's left edge. A button narrower than 8
    // pixels can fall between two steps.
    for (float y = 10.0F; y < 110.0F; y += 12.0F) {
      for (float x = 6.0F; x < 1190.0F; x += 8.0F) {
        gui.frame([&] { draw(); }, ImVec2(x, y));
        if (qh_test::drawn_text_centre(tip)) return ImVec2(x, y);
      }
    }
    return std::nullopt;
  }

  qh_test::HeadlessImGui gui{1400.0F, 600.0F};
  ss::TacticsBoard board;
  ss::Receiver<ss::SessionAction> actions;
  ss::Receiver<ss::SessionCommand> commands;
};

TEST_F(BoardToolbar, ClearAllTellsTheSessionWhichBoardToClearAndUndoSendsTheWholeLayer) {
  const auto clear = button_with_tooltip("Clear All");
  ASSERT_TRUE(clear);
  gui.click([&] { draw(); }, *clear);
  EXPECT_TRUE(board.annotations->copy().annotations.empty());
  auto sent = actions.try_recv();
  ASSERT_TRUE(sent);
  const auto* annotation = std::get_if<ss::action::Annotation>(&*sent);
  ASSERT_TRUE(annotation);
  const auto* cleared = std::get_if<ss::annotation_op::Clear>(&annotation->op);
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->board_id, std::optional<std::uint64_t>(21)) << "the board's own layer, not a replay's";
  EXPECT_FALSE(commands.try_recv()) << "a clear is no whole-layer sync";

  // Undo is the narrow button just before Clear All.
  std::optional<ImVec2> undo;
  // Walks left from the spot found for Clear All in steps of 2 pixels, fine enough for a narrow
  // button that the 8-pixel sweep could step over. It stops at the first position whose tooltip is
  // "Undo".
  for (float dx = 2.0F; dx < 80.0F && !undo; dx += 2.0F) {
    gui.frame([&] { draw(); }, ImVec2(clear->x - dx, clear->y));
    if (qh_test::drawn_text_centre("Undo")) undo = ImVec2(clear->x - dx, clear->y);
  }
  ASSERT_TRUE(undo);
  gui.click([&] { draw(); }, *undo);
  auto command = commands.try_recv();
  ASSERT_TRUE(command);
  const auto* sync = std::get_if<ss::command::SyncAnnotations>(&*command);
  ASSERT_TRUE(sync);
  EXPECT_EQ(sync->board_id, std::optional<std::uint64_t>(21));
  EXPECT_EQ(sync->annotations.ids, std::vector<std::uint64_t>{70}) << "the layer as the undo restored it";
  // The owner comes back along with the id. Undo restores the annotation as member 3's, not as a
  // new one of whoever pressed the button.
  EXPECT_EQ(sync->annotations.owners, std::vector<std::uint64_t>{3});
}

TEST_F(BoardToolbar, LockedAnnotationsStopOnlyTheMembersTools) {
  board.session = std::make_shared<ss::SessionState>();
  const auto clear = button_with_tooltip("Clear All");  // found while nothing is locked
  ASSERT_TRUE(clear);
  // Each case starts from this copy. Otherwise the member's case would find the layer already
  // emptied by the co-host's click and could not show that nothing was cleared.
  const auto layer = board.annotations->copy();
  struct Case {
    const char* name;
    ss::PeerRole role;
    bool clears;
  };
  const std::vector<Case> cases{
      {"host", ss::PeerRole::Host, true},
      {"co-host", ss::PeerRole::CoHost, true},
      {"member", ss::PeerRole::Peer, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board.annotations->with([&](ss::AnnotationLayer& l) { l = layer; });
    {
      // The block ends the lock before the click below draws the toolbar, whose behaviour depends
      // on both values set here.
      std::lock_guard lock(board.session->lock);
      board.session->annotations_locked = true;
      board.session->role = c.role;
    }
    gui.click([&] { draw(); }, *clear);
    EXPECT_EQ(board.annotations->copy().annotations.empty(), c.clears);
    // Reading the message also removes it from the channel. The member's case expects an empty
    // channel, so the clears of host and co-host must not be left in it.
    EXPECT_EQ(actions.try_recv().has_value(), c.clears);
  }
}

TEST_F(BoardToolbar, WithoutASessionClearAllOnlyEmptiesTheLayer) {
  // Empty senders are what a board outside a session has. The button still has to work on the
  // local layer.
  board.collab_local_tx = {};
  board.session_command_tx = {};
  const auto clear = button_with_tooltip("Clear All");
  ASSERT_TRUE(clear);
  gui.click([&] { draw(); }, *clear);
  EXPECT_TRUE(board.annotations->copy().annotations.empty());
  EXPECT_FALSE(actions.try_recv());
}

TEST(PeerBoardPng, OnlyPngsWithinTheSizeLimitDecode) {
  const std::vector<std::uint8_t> good = ss::encode_map_png(red_pixels(4, 3));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool decodes;
  };
  std::vector<std::uint8_t> truncated = good;
  // A PNG ends with a closing chunk of 12 bytes, so taking off 20 also cuts into the chunk before
  // it.
  truncated.resize(truncated.size() - 20);
  // The width limit is tested from both sides: 8192 pixels decode, one more does not. The other
  // refusals cover an oversized header, damaged data, another format and no data at all.
  const std::vector<Case> cases{
      {"a small picture", good, true},
      {"the widest picture", {std::begin(kWidestPng), std::end(kWidestPng)}, true},
      {"one pixel too wide", {std::begin(kTooWidePng), std::end(kTooWidePng)}, false},
      {"a header of 100000 by 100000", {std::begin(kHugePng), std::end(kHugePng)}, false},
      {"a cut-off file", truncated, false},
      {"a JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00}, false},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) {
    const auto image = replay::window::decode_peer_map_image(c.bytes);
    EXPECT_EQ(image != nullptr, c.decodes) << c.name;
    if (image) {
      // Starting from `std::size_t` carries the product out in that type, so width times height
      // times 4 is not cut to 32 bits for large pictures.
      EXPECT_EQ(image->data.size(), std::size_t{image->width} * image->height * 4) << c.name;
    }
  }
  const auto widest = replay::window::decode_peer_map_image({std::begin(kWidestPng), std::end(kWidestPng)});
  ASSERT_TRUE(widest);
  EXPECT_EQ(widest->width, 8192u);
  // The first pixel shows that the bytes come out in the order red, green, blue, alpha, with alpha
  // filled in.
  EXPECT_EQ((std::vector<std::uint8_t>(widest->data.begin(), widest->data.begin() + 4)),
            (std::vector<std::uint8_t>{255, 0, 0, 255}));
}

// Runs the board as a full window. Session, window sizes and the save signal are shared with the
// board, so the tests can see what drawing and closing leave behind in them.
class BoardWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    board.board_id = 11;
    board.session = session;
    board.window_sizes = sizes;
    board.save_requested = save;
    // Sink 11 is this board's and sink 12 belongs to another board. The second one is there to
    // show that closing removes no more than the board's own.
    session->frame_sinks[11] = ss::FrameSink{std::nullopt, [] {}};
    session->frame_sinks[12] = ss::FrameSink{std::nullopt, [] {}};
  }
  void draw() { show_tactics_board_viewport(board, nullptr, *sizes); }
  void session_edit_caps() {
    std::lock_guard lock(session->lock);
    ss::SharedBoard& entry = session->boards[11];
    entry.cap_points = {wire_cap(1, 0), wire_cap(2, 1)};
    // Both this revision and the session's below lie above the board's starting value of 0, so
    // points and map are both pending.
    entry.cap_points_revision = 2;
    entry.map_name = "spaces/20_strait";
    entry.map_id = 20;
    session->boards_revision = 1;
  }

  qh_test::HeadlessImGui gui{1400.0F, 1100.0F};
  std::shared_ptr<ss::SessionState> session = std::make_shared<ss::SessionState>();
  std::shared_ptr<cfg::Guarded<cfg::WindowSizes>> sizes = std::make_shared<cfg::Guarded<cfg::WindowSizes>>();
  std::shared_ptr<util::threads::Wakeup> save = std::make_shared<util::threads::Wakeup>();
  ss::TacticsBoard board;
};

TEST_F(BoardWindow, ShowsTheBoardsTitleAndClosingSavesItsGeometry) {
  // The values are size, position, fullscreen and maximised, in that order. The same numbers are
  // expected in the settings after the window is closed.
  sizes->value[cfg::WindowKind::TacticsBoard] = cfg::WindowSettings{{{500.0F, 520.0F}}, {{30.0F, 20.0F}}, false, false};
  board.state->with([](TacticsBoardState& s) { s.map_name = "spaces/10_sample"; });
  gui.frame([&] { draw(); });
  EXPECT_EQ(qh_test::shown_window_titles(), std::vector<std::string>{"Tactics Board \u2014 sample"});
  ImGuiWindow* window = qh_test::shown_window("Tactics Board \u2014 sample");
  ASSERT_NE(window, nullptr);
  // Checked before the click, so that the signal found afterwards can be put down to the closing
  // and not to the first frame.
  ASSERT_FALSE(save->try_take());

  gui.click([&] { draw(); }, qh_test::close_button_centre(*window));
  EXPECT_FALSE(board.open->load());
  EXPECT_TRUE(save->try_take()) << "the save is woken";
  const cfg::WindowSettings stored = sizes->value.at(cfg::WindowKind::TacticsBoard);
  EXPECT_EQ(stored.inner_size_points, (std::array<float, 2>{500.0F, 520.0F}));
  EXPECT_EQ(stored.outer_position_pixels, (std::array<float, 2>{30.0F, 20.0F}));
  EXPECT_FALSE(stored.fullscreen);
  EXPECT_FALSE(stored.maximized);
  EXPECT_FALSE(session->frame_sinks.contains(11)) << "the session no longer repaints a closed board";
  EXPECT_TRUE(session->frame_sinks.contains(12));
}

TEST_F(BoardWindow, AMinimisedWindowTakesNothingOverUntilItIsRestored) {
  gui.frame([&] { draw(); });
  gui.frame([&] {
    // ImGui applies this to the next window begun, so it has to come directly before `draw()` in
    // the same frame.
    ImGui::SetNextWindowCollapsed(true);
    draw();
  });
  session_edit_caps();
  gui.frame([&] { draw(); });
  gui.frame([&] { draw(); });
  EXPECT_TRUE(board.state->copy().cap_points.empty()) << "minimised: nothing applied";
  // The revision stays at 0 along with the points. Were it moved on while minimised, the changes
  // would count as done and be lost when the window is restored.
  EXPECT_EQ(board.state->copy().applied_cap_points_revision, 0u);
  gui.frame([&] {
    ImGui::SetNextWindowCollapsed(false);
    draw();
  });
  // One more frame after the restoring one, so the open window has been drawn again before the
  // state is read.
  gui.frame([&] { draw(); });
  const TacticsBoardState state = board.state->copy();
  EXPECT_EQ(state.cap_points.size(), 2u) << "restored: everything pending in one go";
  EXPECT_EQ(state.applied_cap_points_revision, 2u);
  EXPECT_EQ(state.map_name, "spaces/20_strait");
}

}  // namespace
