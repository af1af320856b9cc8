#include "qh_collab_client/peer/dispatch.hpp"

#include "qh_test_log/capture.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace qh_collab_client {
namespace {

using namespace std::chrono_literals;
using test::Registry;

const TimePoint NOW{std::chrono::hours(2)};

proto::TacticsMapOpened board_message(std::uint64_t board_id, std::uint64_t owner, std::string map_name = {}) {
  proto::TacticsMapOpened m;
  m.board_id = board_id;
  m.owner_id = owner;
  m.map_name = std::move(map_name);
  return m;
}

// The host (user 0) with peers 1 and 2 and the co-host 3.
struct HostSide : ::testing::Test {
  Registry r{{{1, PeerRole::Peer}, {2, PeerRole::Peer}, {3, PeerRole::CoHost}}};
  SessionState state;
  Receiver<SessionEvent> events;
  EventSender sender;
  qh_test::LogCapture log{{"qh_collab_client::peer"}};

  HostSide() {
    auto [s, receiver] = make_channel<SessionEvent>();
    events = std::move(receiver);
    sender = EventSender(std::move(s), nullptr);
  }
  void handle(std::uint64_t from, CollabMessage message, TimePoint now = NOW) {
    handle_incoming_message(from, std::move(message), *r.peers, state, sender, now);
  }
  bool logged(const std::string& text) const {
    const auto messages = log.messages();
    return std::ranges::find(messages, text) != messages.end();
  }
  void open_board(std::uint64_t board_id, std::uint64_t owner) {
    state.boards[board_id].owner_id = owner;
    state.boards[board_id].map_name = "before";
  }
};

struct RuleCase {
  const char* name;
  std::uint64_t from;
  bool annotations_locked;
  bool settings_locked;
  CollabMessage message;
  const char* refusal;  // nullptr: accepted and relayed to peer 1 (or 2 when 1 sent it)
};

TEST_F(HostSide, RolesAndLocksDecideWhatIsAcceptedAndRelayed) {
  const Annotation a = test::line(1);
  const std::vector<RuleCase> cases = {
      {"locked annotation from a peer", 2, true, false, proto::SetAnnotation{std::nullopt, 5, a, 2},
       "Dropping SetAnnotation from 2 (locked)"},
      {"locked annotation from a co-host", 3, true, false, proto::SetAnnotation{std::nullopt, 5, a, 3}, nullptr},
      {"unlocked annotation from a peer", 2, false, false, proto::SetAnnotation{std::nullopt, 6, a, 2}, nullptr},
      {"locked cap point from a peer", 2, true, false, proto::SetCapPoint{.board_id = 1, .cap_point = {}},
       "Dropping SetCapPoint from 2 (locked)"},
      {"locked display option from a peer", 2, false, true, proto::ToggleDisplayOption{},
       "Dropping ToggleDisplayOption from 2 (locked)"},
      {"locked display option from a co-host", 3, false, true, proto::ToggleDisplayOption{}, nullptr},
      {"trail overrides under the annotation lock", 2, true, false, proto::ShipTrailOverrides{}, nullptr},
      {"sync from a peer", 2, false, false, proto::AnnotationSync{}, "Dropping AnnotationSync from non-authority 2"},
      {"cap sync from a peer", 2, false, false, proto::CapPointSync{}, "Dropping CapPointSync from non-authority 2"},
      {"permissions from a peer", 2, false, false, proto::Permissions{}, "Dropping Permissions from non-authority 2"},
      {"user joined from a co-host", 3, false, false, proto::UserJoined{.user_id = 9, .name = "x", .color = {}},
       "Dropping UserJoined from non-host 3"},
      {"frame from a member that is not the source", 3, false, false, proto::Frame{},
       "Dropping Frame from 3 (frame source is 0)"},
      {"silhouette from a member that is not the source", 2, false, false, proto::SelfSilhouette{},
       "Dropping SelfSilhouette from 2 (frame source is 0)"},
      {"window for everyone from a co-host", 3, false, false, proto::OpenWindowForEveryone{.window_id = 4}, nullptr},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    r.peers->annotations_locked = c.annotations_locked;
    r.peers->settings_locked = c.settings_locked;
    log.clear();
    handle(c.from, c.message);
    const std::uint64_t watcher = c.from == 1 ? 2 : 1;
    const auto relayed = r.messages(watcher);
    for (std::uint64_t id : {1, 2, 3}) r.taken(id);
    if (c.refusal != nullptr) {
      EXPECT_TRUE(logged(c.refusal));
      EXPECT_TRUE(relayed.empty());
    } else {
      EXPECT_EQ(relayed.size(), 1U);
    }
  }
}

TEST_F(HostSide, ACursorOfAnUnknownSenderGetsAPlaceholderName) {
  handle(7, proto::CursorPosition{.user_id = 99, .pos = std::array{1.0F, 2.0F}});
  ASSERT_EQ(state.cursors.size(), 1U);
  EXPECT_EQ(state.cursors[0].name, "Peer 7");
  EXPECT_EQ(state.cursors[0].user_id, 7U);
  EXPECT_EQ(state.cursors[0].color, (Color3{200, 200, 200}));
  const auto relayed = r.messages(1);
  ASSERT_EQ(relayed.size(), 1U);
  EXPECT_EQ(relayed[0].get_if<proto::CursorPosition>()->user_id, 7U);
}

TEST_F(HostSide, AFifthBoardIsRefusedWhileAnOpenOneIsUpdated) {
  for (std::uint64_t id = 1; id <= 4; ++id) handle(2, board_message(id, 2));
  r.taken(1);
  handle(2, board_message(5, 2));
  EXPECT_TRUE(logged("Dropping TacticsMapOpened from 2: max boards reached"));
  EXPECT_EQ(state.boards.size(), 4U);
  handle(2, board_message(4, 2, "after"));
  EXPECT_EQ(state.boards.at(4).map_name, "after");
  EXPECT_EQ(r.messages(1).size(), 1U);
}

// Only a board's owner or an authority may replace or close it, and the annotation lock holds for it too.
TEST_F(HostSide, BoardsAreClosedOrReplacedOnlyByTheirOwnerOrAnAuthority) {
  struct Case {
    const char* name;
    std::uint64_t from;
    bool locked;
    bool close;  // else: open again with another map
    bool changes;
  };
  const std::vector<Case> cases = {
      {"another peer closes", 2, false, true, false},
      {"another peer replaces", 2, false, false, false},
      {"the owner closes", 1, false, true, true},
      {"the owner replaces", 1, false, false, true},
      {"the owner closes under the lock", 1, true, true, false},
      {"the owner replaces under the lock", 1, true, false, false},
      {"a co-host closes", 3, true, true, true},
      {"a co-host replaces", 3, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state.boards.clear();
    open_board(8, 1);
    r.peers->annotations_locked = c.locked;
    const std::uint64_t watcher = c.from == 2 ? 1 : 2;
    r.taken(watcher);
    if (c.close) {
      handle(c.from, proto::TacticsMapClosed{.board_id = 8});
      EXPECT_EQ(state.boards.contains(8), !c.changes);
    } else {
      handle(c.from, board_message(8, c.from, "after"));
      EXPECT_EQ(state.boards.at(8).map_name, c.changes ? "after" : "before");
    }
    EXPECT_EQ(r.messages(watcher).size(), c.changes ? 1U : 0U);
  }
}

TEST_F(HostSide, FadedPingsAreDroppedWhenANewOneArrives) {
  handle(1, proto::Ping{.user_id = 1, .pos = {1, 1}, .color = {1, 1, 1}}, NOW);
  handle(2, proto::Ping{.user_id = 2, .pos = {2, 2}, .color = {2, 2, 2}}, NOW + 500ms);
  handle(3, proto::Ping{.user_id = 3, .pos = {3, 3}, .color = {3, 3, 3}}, NOW + 1500ms);
  ASSERT_EQ(state.pings.size(), 2U);
  EXPECT_EQ(state.pings[0].user_id, 2U);
  EXPECT_EQ(state.pings[1].user_id, 3U);
}

TEST_F(HostSide, AnOversizedFrameFromTheSourceIsDroppedWithTheCheckText) {
  proto::Frame frame;
  const DrawCommand dot{DrawCommand::TorpedoDot{}};
  frame.commands.assign(5001, dot);
  handle(0, frame);
  EXPECT_TRUE(logged("too many draw commands: 5001 > 5000"));
  EXPECT_TRUE(state.pending_frames.empty());
  frame.commands.assign(5000, dot);
  frame.replay_id = 4;
  handle(0, frame);
  EXPECT_TRUE(state.pending_frames.contains(4));
}

// A joining member (user 5) whose host (user 0) relays what member 7 sent.
struct JoiningSide : HostSide {
  JoiningSide() {
    r = Registry({{0, PeerRole::Host}}, PeerRole::Peer, 5, 0);
    state.my_user_id = 5;
    state.users.push_back(SessionUser{ClientType{proto::ClientDesktop{}}, "Host", 0, PeerRole::Host, {9, 9, 9}});
    state.users.push_back(SessionUser{ClientType{proto::ClientDesktop{}}, "Bob", 7, PeerRole::Peer, {1, 2, 3}});
    state.cursors.push_back(PeerCursor{"Host", NOW, 0, std::nullopt, {9, 9, 9}});
  }
};

TEST_F(JoiningSide, RelayedCursorsAndPingsBelongToTheMemberWhoSentThem) {
  handle(0, proto::CursorPosition{.user_id = 7, .pos = std::array{3.0F, 4.0F}});
  ASSERT_EQ(state.cursors.size(), 2U);
  EXPECT_FALSE(state.cursors[0].pos.has_value());  // the host's own pointer did not move
  EXPECT_EQ(state.cursors[1].user_id, 7U);
  EXPECT_EQ(state.cursors[1].name, "Bob");
  EXPECT_EQ(state.cursors[1].color, (Color3{1, 2, 3}));
  handle(0, proto::Ping{.user_id = 7, .pos = {1, 1}, .color = {1, 2, 3}});
  ASSERT_EQ(state.pings.size(), 1U);
  EXPECT_EQ(state.pings[0].user_id, 7U);
  EXPECT_EQ(state.pings[0].color, (Color3{1, 2, 3}));
}

TEST_F(JoiningSide, FramesTheHostRelaysFromAnotherSourceAreShown) {
  r.peers->frame_source = 7;
  proto::Frame frame;
  frame.replay_id = 11;
  handle(0, frame);
  EXPECT_TRUE(state.pending_frames.contains(11));
}

TEST_F(JoiningSide, UserLeftOfAnUnlistedIdHasAnEmptyName) {
  handle(0, proto::UserLeft{.user_id = 42});
  auto got = test::drain(events);
  ASSERT_EQ(got.size(), 1U);
  const auto& left = std::get<event::UserLeft>(got[0]);
  EXPECT_EQ(left.name, "");
  EXPECT_EQ(left.user_id, 42U);
  EXPECT_FALSE(left.timed_out);
}

}  // namespace
}  // namespace qh_collab_client
