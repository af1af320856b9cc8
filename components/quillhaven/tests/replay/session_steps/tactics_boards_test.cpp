// Tactics boards and the session: wiring, map announcements, boards opened from the session, closing.
#include "fakes.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace quillhaven;
using namespace session_fakes;

// Runs run_tactics_boards frame by frame with a fake session, and checks which boards open, what
// they announce, and how closing is passed on. Boards reach the list in two ways: add_local puts
// one there as a user would, and make_board builds one from an entry in the session's table. The
// test edits the session state or a board's open flag between frames, and the step reacts in the
// next one. Messages to the session are read back from the fake, while drawn and made record the
// order in which boards were shown and created.
class TacticsBoards : public ::testing::Test {
 protected:
  void SetUp() override {
    steps.session_state = session_state;
    // Reads the member at each call, so a test can switch build_data after SetUp.
    steps.has_current_build_data = [this] { return build_data; };
    steps.make_board = [this](std::uint64_t id, const SharedBoard& entry) {
      made.push_back(id);
      made_maps.push_back(entry.map_name);
      auto board = std::make_shared<TacticsBoard>();
      board->board_id = id;
      // Showing a board only notes its id, so drawn gives both the order of drawing and the number
      // of frames a board took part in.
      board->show = [this, id] { drawn.push_back(id); };
      return board;
    };
  }
  std::shared_ptr<TacticsBoard> add_local(std::uint64_t id, bool with_map) {
    auto board = std::make_shared<TacticsBoard>();
    board->board_id = id;
    board->show = [this, id] { drawn.push_back(id); };
    if (with_map) {
      board->state->with([](replay::board_state::TacticsBoardState& s) {
        const MapImage image = checker_image(2, 2);
        s.map_name = "spaces/04_AB_twin_rocks";
        s.map_id = 41;
        s.map_image = std::make_shared<const replay::assets::RgbaImage>(
            replay::assets::RgbaImage{image.width, image.height, image.rgba});
        s.map_info = replay::assets::MapInfo{3};
        s.cap_points = {replay::board_state::BoardCapPoint{
            .id = 5, .index = 0, .team_id = 0, .world_x = 1.0F, .world_z = 2.0F, .radius = 50.0F}};
      });
      board->annotations->with([](AnnotationLayer& layer) {
        layer.annotations = {Annotation{qh_collab_client::proto::annotation::Circle{.center = {9, 9}, .radius = 4}}};
        layer.ids = {555};
        // Owner 0 marks an annotation drawn outside a session. Wiring must replace it with the
        // member's id while keeping the annotation's own id, 555.
        layer.owners = {0};
      });
    }
    steps.tactics_boards->with([&](auto& b) { b.push_back(board); });
    return board;
  }
  // Takes the session lock itself, so call it without holding that lock. It replaces the whole
  // table: an id left out is one the host has closed.
  void set_table(std::initializer_list<std::uint64_t> ids) {
    std::lock_guard lock(session_state->lock);
    session_state->boards.clear();
    for (std::uint64_t id : ids) session_state->boards[id].map_name = "m" + std::to_string(id);
  }
  std::vector<std::uint64_t> ids() const {
    std::vector<std::uint64_t> out;
    for (const auto& board : steps.tactics_boards->copy()) out.push_back(board->board_id);
    return out;
  }
  void frame() { run_tactics_boards(*state, steps); }
  // Only lowers the open flag, as closing the window would; the board leaves the list when a frame
  // runs. An unknown id does nothing.
  void close(std::uint64_t id) {
    for (const auto& board : steps.tactics_boards->copy())
      if (board->board_id == id) board->open->store(false);
  }

  bool build_data = true;
  std::vector<std::uint64_t> made;
  std::vector<std::string> made_maps;
  std::vector<std::uint64_t> drawn;
  std::unique_ptr<quillhaven::state::tab_state::TabState> state = quillhaven::state::tab_state::TabState::create(
      [] { return std::make_shared<quillhaven::state::tab_state::HullforgeClient>(); });
  std::shared_ptr<SessionState> session_state = std::make_shared<SessionState>();
  SessionSteps steps;
};

TEST_F(TacticsBoards, HostingAnnouncesABoardsMapOnceInTheFrameItIsWired) {
  auto with_map = add_local(11, true);
  auto without = add_local(12, false);
  {
    std::lock_guard lock(session_state->lock);
    // Set before the first frame, because wiring stamps this id on the announcement and on
    // annotations that have no owner yet.
    session_state->my_user_id = 77;
  }
  auto session = make_fake_session(session_state);
  steps.hosted_session = session->handle;
  frame();
  // The second frame must send nothing again, so all the message counts below stay at one, while
  // both boards are drawn twice.
  frame();

  EXPECT_TRUE(with_map->collab_local_tx && without->collab_local_tx);
  EXPECT_TRUE(with_map->announced && without->announced);
  const auto maps = session->actions_of<action::TacticsMapOpened>();
  // Board 12 has no map: it is wired and marked as announced like the other, but sends no map
  // message.
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(maps[0].board_id, 11u);
  EXPECT_EQ(maps[0].owner_id, 77u);
  EXPECT_EQ(maps[0].map_name, "spaces/04_AB_twin_rocks");
  // The folder and the leading number are dropped and underscores become blanks, so
  // "spaces/04_AB_twin_rocks" is shown as "AB twin rocks".
  EXPECT_EQ(maps[0].display_name, "AB twin rocks");
  EXPECT_EQ(maps[0].map_id, 41u);
  EXPECT_EQ(maps[0].space_size, 3u);
  EXPECT_FALSE(maps[0].map_image_png.empty());
  const auto caps = session->commands_of<command::SyncCapPoints>();
  ASSERT_EQ(caps.size(), 1u);
  EXPECT_EQ(caps[0].board_id, 11u);
  EXPECT_EQ(caps[0].cap_points, replay::board_state::to_protocol(with_map->state->copy().cap_points));
  const auto syncs = session->commands_of<command::SyncAnnotations>();
  ASSERT_EQ(syncs.size(), 1u);
  EXPECT_EQ(syncs[0].board_id, 11u);
  EXPECT_EQ(syncs[0].annotations.annotations, with_map->annotations->copy().annotations);
  // Drawn before the session, the entry becomes this member's and keeps its id, here and in the board's layer.
  EXPECT_EQ(syncs[0].annotations.owners, std::vector<std::uint64_t>{77});
  EXPECT_EQ(syncs[0].annotations.ids, std::vector<std::uint64_t>{555});
  EXPECT_EQ(with_map->annotations->copy().owners, std::vector<std::uint64_t>{77});
  EXPECT_EQ(drawn, (std::vector<std::uint64_t>{11, 12, 11, 12}));
}

TEST_F(TacticsBoards, ACoHostAnnouncesItsWiredBoardsWithoutHosting) {
  auto board = add_local(21, true);
  auto session = make_fake_session(session_state);
  steps.joined_session = session->handle;
  // The session lists the board as well, so it is neither opened a second time nor taken for one
  // the host has closed.
  set_table({21});
  session_state->role = PeerRole::CoHost;
  frame();
  EXPECT_TRUE(board->announced);
  EXPECT_EQ(session->actions_of<action::TacticsMapOpened>().size(), 1u);
  frame();
  EXPECT_EQ(session->actions_of<action::TacticsMapOpened>().size(), 1u);
}

TEST_F(TacticsBoards, AJoinedSessionOpensAtMostFourBoardsAndTheRestWhenRoomIsMade) {
  steps.joined_session = make_fake_session(session_state)->handle;
  set_table({1, 2, 3, 4, 5, 6});
  frame();
  EXPECT_EQ(ids(), (std::vector<std::uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(made_maps, (std::vector<std::string>{"m1", "m2", "m3", "m4"})) << "each board is made from its entry";
  // Only boards that were really opened count as seen. Were 5 and 6 marked here too, they would
  // not open when room is made.
  EXPECT_EQ(state->seen_session_boards, (std::set<std::uint64_t>{1, 2, 3, 4}));
  for (const auto& board : steps.tactics_boards->copy()) {
    EXPECT_TRUE(board->announced);
    EXPECT_TRUE(board->collab_local_tx);
  }
  close(1);
  close(3);
  frame();
  // The frame that removes 1 and 3 does not yet fill their places; 5 and 6 follow one frame later.
  EXPECT_EQ(ids(), (std::vector<std::uint64_t>{2, 4}));
  frame();
  EXPECT_EQ(ids(), (std::vector<std::uint64_t>{2, 4, 5, 6}));
  frame();
  EXPECT_EQ(made, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6})) << "a closed board is not reopened by itself";
}

TEST_F(TacticsBoards, OpenedForEveryoneStillOpensWhenAutoOpenIsOffAndOnlyOnRequest) {
  state->settings->value().settings.disable_auto_open_session_windows = true;
  steps.joined_session = make_fake_session(session_state)->handle;
  set_table({7, 8});
  frame();
  EXPECT_TRUE(ids().empty());
  {
    std::lock_guard lock(session_state->lock);
    // 8 is a board in the table and its request is used up. 99 is not, so it must be left in the
    // set for whoever handles it.
    session_state->windows_to_open = {8, 99};
  }
  frame();
  EXPECT_EQ(ids(), std::vector<std::uint64_t>{8});
  EXPECT_EQ(session_state->windows_to_open, std::set<std::uint64_t>{99}) << "a replay window's request stays";
  close(8);
  frame();
  frame();
  EXPECT_TRUE(ids().empty());
  {
    std::lock_guard lock(session_state->lock);
    // Board 8 has already been seen and closed, yet an explicit request opens it again; only
    // automatic opening looks at what was seen.
    session_state->windows_to_open = {8};
  }
  frame();
  EXPECT_EQ(ids(), std::vector<std::uint64_t>{8});
}

TEST_F(TacticsBoards, NoBoardsOpenFromTheSessionWithoutGameData) {
  build_data = false;
  steps.joined_session = make_fake_session(session_state)->handle;
  set_table({1});
  frame();
  EXPECT_TRUE(ids().empty());
  // Without game data the entry is not marked as seen either, so it has not used up its chance to
  // open.
  EXPECT_TRUE(state->seen_session_boards.empty());
}

TEST_F(TacticsBoards, ClosingAnAnnouncedWiredBoardTellsTheSessionOnceAndRemovesIt) {
  add_local(31, true);
  add_local(32, false);
  auto session = make_fake_session(session_state);
  steps.hosted_session = session->handle;
  frame();
  session->drain();
  // Drops the messages from wiring, so that the two counted below can only come from closing the
  // board.
  session->actions.clear();
  close(31);
  frame();
  // By the second frame the board is gone, so the close must not be reported again.
  frame();
  session->drain();
  ASSERT_EQ(session->actions.size(), 2u) << "the board's annotations are cleared, then the board is closed";
  const auto* cleared = std::get_if<action::Annotation>(&session->actions[0]);
  ASSERT_TRUE(cleared);
  const auto* clear = std::get_if<annotation_op::Clear>(&cleared->op);
  ASSERT_TRUE(clear);
  EXPECT_EQ(clear->board_id, std::optional<std::uint64_t>(31));
  const auto* closed = std::get_if<action::TacticsMapClosed>(&session->actions[1]);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->board_id, 31u);
  EXPECT_EQ(ids(), std::vector<std::uint64_t>{32});
}

TEST_F(TacticsBoards, OnlyTheOwnerOrAnAuthorityClosesASharedBoardForEveryone) {
  struct Case {
    const char* name;
    PeerRole role;
    std::uint64_t owner;
    bool tells_session;
  };
  // The member's own id is 77 in every case, so owner 9 is somebody else. A peer needs to own the
  // board, while a host or co-host does not.
  const Case cases[] = {
      {"a member who neither owns it nor leads", PeerRole::Peer, 9, false},
      {"the member who owns it", PeerRole::Peer, 77, true},
      {"a co-host", PeerRole::CoHost, 9, true},
      {"the host", PeerRole::Host, 9, true},
  };
  for (const Case& c : cases) {
    // The cases share one fixture. Both the board list and, further down, the set of seen boards
    // must be emptied, or id 51 would not be opened afresh for the next case.
    steps.tactics_boards->with([](auto& boards) { boards.clear(); });
    auto session = make_fake_session(session_state);
    steps.joined_session = session->handle;
    {
      std::lock_guard lock(session_state->lock);
      session_state->my_user_id = 77;
      session_state->role = c.role;
      session_state->boards.clear();
      session_state->boards[51].owner_id = c.owner;
    }
    // Replaces the fixture's factory, which does not copy the owner from the entry; the ownership
    // cases depend on that field.
    steps.make_board = [&](std::uint64_t id, const SharedBoard& entry) {
      auto board = std::make_shared<TacticsBoard>();
      board->board_id = id;
      board->owner_id = entry.owner_id;
      board->show = [] {};
      return board;
    };
    state->seen_session_boards.clear();
    frame();
    ASSERT_EQ(ids(), std::vector<std::uint64_t>{51}) << c.name;
    EXPECT_TRUE(steps.tactics_boards->copy()[0]->session_bound) << c.name;
    session->drain();
    session->actions.clear();
    close(51);
    frame();
    session->drain();
    EXPECT_TRUE(ids().empty()) << c.name << ": the window closes in every case";
    // A permitted close sends one annotation clear and one map close. Without the right, only the
    // member's own window goes and the session hears nothing.
    EXPECT_EQ(session->actions_of<action::TacticsMapClosed>().size(), c.tells_session ? 1u : 0u) << c.name;
    EXPECT_EQ(session->actions_of<action::Annotation>().size(), c.tells_session ? 1u : 0u) << c.name;
  }
}

TEST_F(TacticsBoards, AJoinedBoardTheHostClosedIsClosedAndRemovedInTheSameFrame) {
  auto session = make_fake_session(session_state);
  steps.joined_session = session->handle;
  set_table({41, 42});
  frame();
  // Forgets the first frame, so that drawn shows only what the next one did.
  drawn.clear();
  set_table({42});
  frame();
  EXPECT_EQ(ids(), std::vector<std::uint64_t>{42});
  // 41 is missing here, so it was removed before drawing and does not appear for one last frame.
  EXPECT_EQ(drawn, std::vector<std::uint64_t>{42});
  ASSERT_EQ(session->actions_of<action::TacticsMapClosed>().size(), 1u);
}

}  // namespace
