#include "qh_collab_client/peer/dispatch.hpp"

#include "qh_test_log/capture.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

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

// A link's reader may have queued a move or a ping before the member left: it must not bring back a cursor
// of nobody, here or at the other members.
TEST_F(HostSide, CursorsAndPingsOfASenderNoLongerRegisteredAreDropped) {
  // A member's cursor is made when it joins.
  state.cursors.push_back(PeerCursor{"Two", NOW, 2, std::nullopt, {2, 2, 2}});
  handle(2, proto::CursorPosition{.user_id = 2, .pos = std::array{1.0F, 2.0F}});
  ASSERT_EQ(state.cursors.size(), 1U);
  EXPECT_EQ(state.cursors.front().pos, (std::array{1.0F, 2.0F}));
  EXPECT_EQ(r.messages(1).size(), 1U);
  // Leaving takes the cursor away after the registry entry; a move dispatched between the two brings back none.
  state.cursors.clear();
  handle(2, proto::CursorPosition{.user_id = 2, .pos = std::array{1.0F, 2.0F}});
  EXPECT_TRUE(state.cursors.empty()) << "a move queued before the member left brought its cursor back";
  static_cast<void>(r.messages(1));
  r.peers->peers.erase(2);
  for (std::uint64_t gone : {2, 7}) {
    handle(gone, proto::CursorPosition{.user_id = gone, .pos = std::array{1.0F, 2.0F}});
    handle(gone, proto::Ping{.user_id = gone, .pos = {1, 1}, .color = {1, 1, 1}});
  }
  EXPECT_TRUE(state.cursors.empty());
  EXPECT_TRUE(state.pings.empty());
  EXPECT_TRUE(r.messages(1).empty());
  EXPECT_TRUE(logged("Dropping CursorPosition from 7 (no longer a member)"));
}

// The host's own windows take no frames and register no sink, yet a member's marks must show on them at once:
// each change wakes the host through the session's repaint, whether or not a replay is announced.
TEST_F(HostSide, AMembersMarksWakeTheHostsWindows) {
  struct Case {
    const char* name;
    CollabMessage message;
  };
  const std::vector<Case> cases = {
      {"cursor", proto::CursorPosition{.user_id = 2, .pos = std::array{1.0F, 2.0F}}},
      {"ping", proto::Ping{.user_id = 2, .pos = {1, 1}, .color = {1, 1, 1}}},
      {"annotation", proto::SetAnnotation{std::nullopt, 5, test::line(1), 2}},
      {"another annotation", proto::SetAnnotation{std::nullopt, 5, test::line(2), 2}},
      {"display option", proto::ToggleDisplayOption{}},
  };
  int repaints = 0;
  state.repaint = [&] { ++repaints; };
  for (const bool announced : {false, true}) {
    if (announced) {
      ReplayInfo replay;
      replay.replay_id = 4;
      state.keep_announced_replay(replay);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (announced ? " with a replay announced" : ""));
      repaints = 0;
      handle(2, c.message);
      EXPECT_GE(repaints, 1);
    }
  }
}

CapPoint cap(std::uint64_t id, float radius) { return CapPoint{id, 0, 0, 0, radius, 0, false}; }

Annotation stroke(std::size_t points) {
  return proto::annotation::FreehandStroke{std::vector<proto::MapPoint>(points, proto::MapPoint{1, 2}),
                                           {1, 2, 3, 4}, 2.0F};
}

// Each set stays within what its sync may carry: past that, a new id is refused with a warning and not
// relayed, and the catch-up a newcomer gets still validates.
TEST_F(HostSide, SetsRefuseNewIdsPastTheirSyncsLimitsAndRelayNothing) {
  open_board(8, 1);
  for (std::uint64_t id = 0; id < 50; ++id) handle(1, proto::SetCapPoint{.board_id = 8, .cap_point = cap(id, 1)});
  for (std::uint64_t id = 0; id < 1000; ++id) handle(1, proto::SetAnnotation{std::nullopt, id, test::line(1), 1});
  for (std::uint64_t id = 0; id < 20; ++id) handle(1, proto::SetAnnotation{8, id, stroke(10'000), 1});
  r.taken(2);
  log.clear();
  handle(1, proto::SetCapPoint{.board_id = 8, .cap_point = cap(50, 1)});
  handle(1, proto::SetAnnotation{std::nullopt, 1000, test::line(1), 1});
  handle(1, proto::SetAnnotation{8, 20, stroke(1), 1});
  EXPECT_TRUE(r.messages(2).empty());
  EXPECT_TRUE(logged("Refusing SetCapPoint from 1: the board already holds 50 cap points (max 50)"));
  EXPECT_TRUE(logged("Refusing SetAnnotation from 1: the set would hold 1001 annotations (max 1000)"));
  EXPECT_TRUE(logged("Refusing SetAnnotation from 1: the set's strokes would hold 200001 points (max 200000)"));
  EXPECT_EQ(state.boards.at(8).cap_points.size(), 50U);
  EXPECT_EQ(state.replay_annotations->ids.size(), 1000U);
  // Replacing what is there stays allowed.
  handle(1, proto::SetAnnotation{std::nullopt, 999, test::line(5), 1});
  handle(1, proto::SetCapPoint{.board_id = 8, .cap_point = cap(49, 3)});
  EXPECT_EQ(r.messages(2).size(), 2U);
  for (const CollabMessage& message : catch_up_messages(state, false, false, DisplayFlags{})) {
    EXPECT_TRUE(proto::validate_message(message)) << proto::message_name(message);
    EXPECT_TRUE(proto::encode_message(message)) << proto::message_name(message);
  }
}

TEST_F(HostSide, AnAuthoritysSyncPastThePointsBudgetIsRefused) {
  proto::AnnotationSync sync;
  for (std::uint64_t id = 0; id < 21; ++id) {
    sync.annotations.push_back(stroke(10'000));
    sync.owners.push_back(3);
    sync.ids.push_back(id);
  }
  handle(3, sync);
  EXPECT_FALSE(state.replay_annotations.has_value());
  EXPECT_TRUE(r.messages(1).empty());
  EXPECT_TRUE(logged("Refusing AnnotationSync from 3: the set's strokes would hold 210000 points (max 200000)"));
}

// The host names the owner of what a member draws or opens, whatever the message says.
TEST_F(HostSide, OwnersAreTheSendersWhateverTheMessageNames) {
  handle(2, proto::SetAnnotation{std::nullopt, 5, test::line(1), 1});
  EXPECT_EQ(state.replay_annotations->owners, std::vector<std::uint64_t>{2});
  auto relayed = r.messages(1);
  ASSERT_EQ(relayed.size(), 1U);
  EXPECT_EQ(relayed[0].get_if<proto::SetAnnotation>()->owner, 2U);

  handle(2, board_message(6, 1));
  EXPECT_EQ(state.boards.at(6).owner_id, 2U);
  relayed = r.messages(1);
  ASSERT_EQ(relayed.size(), 1U);
  EXPECT_EQ(relayed[0].get_if<proto::TacticsMapOpened>()->owner_id, 2U);
  // A co-host that changes the map leaves the board its opener's, who can still close it.
  handle(3, board_message(6, 3, "after"));
  EXPECT_EQ(state.boards.at(6).owner_id, 2U);
  relayed = r.messages(1);
  ASSERT_EQ(relayed.size(), 1U);
  EXPECT_EQ(relayed[0].get_if<proto::TacticsMapOpened>()->owner_id, 2U);
  handle(2, proto::TacticsMapClosed{.board_id = 6});
  EXPECT_FALSE(state.boards.contains(6));
}

// Members fill at most three places: the last is the host's and its co-hosts', and past four nobody opens one.
TEST_F(HostSide, MembersLeaveTheLastBoardPlaceToAuthoritiesAndAFifthIsRefused) {
  for (std::uint64_t id = 1; id <= 3; ++id) handle(id == 2 ? 1 : 2, board_message(id, 2));
  EXPECT_EQ(r.messages(1).size(), 2U);
  log.clear();
  handle(2, board_message(4, 2));
  EXPECT_TRUE(logged("Dropping TacticsMapOpened from 2: max boards reached"));
  EXPECT_EQ(state.boards.size(), 3U);
  handle(3, board_message(4, 3));
  EXPECT_EQ(state.boards.size(), 4U);
  r.taken(1);
  log.clear();
  handle(3, board_message(5, 3));
  EXPECT_TRUE(logged("Dropping TacticsMapOpened from 3: max boards reached"));
  EXPECT_EQ(state.boards.size(), 4U);
  handle(2, board_message(3, 2, "after"));
  EXPECT_EQ(state.boards.at(3).map_name, "after");
  EXPECT_EQ(r.messages(1).size(), 1U);
}

// What changes nothing at the host goes to nobody and moves no revision: a member cannot make the host send
// the others messages without end.
TEST_F(HostSide, WhatChangesNothingIsNeitherMarkedNorRelayed) {
  open_board(8, 2);
  state.boards[8].cap_points.push_back(cap(1, 5));
  state.replay_annotations.emplace();
  ASSERT_FALSE(state.replay_annotations->set(5, test::line(1), 2));
  ASSERT_FALSE(state.boards[8].annotations.set(6, test::line(1), 2));
  proto::TacticsMapOpened same_board = board_message(8, 2, "before");
  struct Case {
    const char* name;
    CollabMessage message;
  };
  const std::vector<Case> cases = {
      {"removing an id nobody has", proto::RemoveAnnotation{std::nullopt, 99}},
      {"removing from a board nobody opened", proto::RemoveAnnotation{77, 6}},
      {"the same annotation again", proto::SetAnnotation{std::nullopt, 5, test::line(1), 2}},
      {"the same board annotation again", proto::SetAnnotation{8, 6, test::line(1), 2}},
      {"clearing a board nobody opened", proto::ClearAnnotations{77}},
      {"a cap point on a board nobody opened", proto::SetCapPoint{.board_id = 77, .cap_point = cap(1, 5)}},
      {"the same cap point again", proto::SetCapPoint{.board_id = 8, .cap_point = cap(1, 5)}},
      {"removing a cap point nobody has", proto::RemoveCapPoint{.board_id = 8, .id = 42}},
      {"closing a board nobody opened", proto::TacticsMapClosed{.board_id = 77}},
      {"the same board again", same_board},
  };
  const std::uint64_t boards_before = state.boards_revision;
  const std::uint64_t replay_before = state.replay_annotations_revision;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handle(2, c.message);
    EXPECT_TRUE(r.messages(1).empty());
    EXPECT_EQ(state.boards_revision, boards_before);
    EXPECT_EQ(state.replay_annotations_revision, replay_before);
  }
  // A co-host's syncs of a board nobody opened, and the same cap points again, change nothing either.
  handle(3, proto::AnnotationSync{.board_id = 77, .annotations = {}, .owners = {}, .ids = {}});
  handle(3, proto::CapPointSync{.board_id = 8, .cap_points = {cap(1, 5)}});
  EXPECT_TRUE(r.messages(1).empty());
  // Clearing twice sends the first only.
  handle(2, proto::ClearAnnotations{std::nullopt});
  handle(2, proto::ClearAnnotations{std::nullopt});
  EXPECT_EQ(r.messages(1).size(), 1U);
}

// A member's messages that the session takes after its link has gone are applied by nobody: neither the host
// nor, through a relay, the others hold them.
TEST_F(HostSide, EditsOfAMemberThatLeftAreNeitherAppliedNorRelayed) {
  open_board(8, 2);
  r.peers->peers.erase(2);
  handle(2, proto::SetAnnotation{std::nullopt, 5, test::line(1), 2});
  handle(2, proto::SetCapPoint{.board_id = 8, .cap_point = cap(1, 5)});
  handle(2, proto::TacticsMapClosed{.board_id = 8});
  EXPECT_FALSE(state.replay_annotations.has_value());
  EXPECT_TRUE(state.boards.at(8).cap_points.empty());
  EXPECT_TRUE(r.messages(1).empty());
  EXPECT_TRUE(logged("Dropping SetAnnotation from 2 (no longer a member)"));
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
  state.open_replays.push_back(ReplayInfo{4, {}, {}, {}, {}, {}});
  handle(0, frame);
  EXPECT_TRUE(state.pending_frames.contains(4));
}

proto::ReplayOpened replay_opened(std::uint64_t id, std::vector<std::uint8_t> picture = {}) {
  proto::ReplayOpened m;
  m.replay_id = id;
  m.map_image_png = std::move(picture);
  return m;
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

TEST_F(JoiningSide, ACursorOfAMemberNotAnnouncedGetsAPlaceholderName) {
  // Members that were there before this one joined are never announced to it.
  handle(0, proto::CursorPosition{.user_id = 8, .pos = std::array{1.0F, 2.0F}});
  ASSERT_EQ(state.cursors.size(), 2U);
  EXPECT_EQ(state.cursors[1].name, "Peer 8");
  EXPECT_EQ(state.cursors[1].user_id, 8U);
  EXPECT_EQ(state.cursors[1].color, (Color3{200, 200, 200}));
}

TEST_F(JoiningSide, FramesTheHostRelaysFromAnotherSourceAreShown) {
  r.peers->frame_source = 7;
  handle(0, replay_opened(11));
  proto::Frame frame;
  frame.replay_id = 11;
  handle(0, frame);
  EXPECT_TRUE(state.pending_frames.contains(11));
}

// A host that announces replay after replay, or sends frames for replays it never announced, cannot fill
// this member: it keeps the latest two announced and parks frames for those only.
TEST_F(JoiningSide, AHostCannotFillTheReplaysOrTheParkedFrames) {
  proto::Frame frame;
  for (std::uint64_t id = 100; id < 500; ++id) {
    frame.replay_id = id;
    handle(0, frame);
  }
  // A frame may overtake its announcement: a few wait, never hundreds.
  EXPECT_EQ(state.pending_frames.size(), MAX_OPEN_REPLAYS);
  for (std::uint64_t id = 1; id <= 40; ++id) {
    handle(0, replay_opened(id, std::vector<std::uint8_t>(1000, 1)));
    frame.replay_id = id;
    handle(0, frame);
  }
  ASSERT_EQ(state.open_replays.size(), 2U);
  EXPECT_EQ(state.open_replays[0].replay_id, 39U);
  EXPECT_EQ(state.open_replays[1].replay_id, 40U);
  EXPECT_EQ(state.pending_frames.size(), 2U + MAX_OPEN_REPLAYS);
  EXPECT_EQ(test::drain(events).size(), 40U);  // every announcement still tells the interface
}

// A joining member that applies what its host sends it.
struct Follower {
  Registry r{{{0, PeerRole::Host}}, PeerRole::Peer, 9, 0};
  SessionState state;
  Receiver<SessionEvent> events;
  EventSender sender;
  Follower() {
    auto [s, receiver] = make_channel<SessionEvent>();
    events = std::move(receiver);
    sender = EventSender(std::move(s), nullptr);
    state.my_user_id = 9;
  }
  void apply(const std::vector<CollabMessage>& messages) {
    for (const CollabMessage& m : messages) handle_incoming_message(0, m, *r.peers, state, sender, NOW);
  }
  // Board id: map name, cap point ids, annotation ids.
  using Board = std::tuple<std::string, std::vector<std::uint64_t>, std::vector<std::uint64_t>>;
  [[nodiscard]] std::map<std::uint64_t, Board> boards() const {
    std::map<std::uint64_t, Board> out;
    for (const auto& [id, b] : state.boards) {
      std::vector<std::uint64_t> caps;
      for (const CapPoint& p : b.cap_points) caps.push_back(p.id);
      out[id] = Board{b.map_name, caps, b.annotations.ids};
    }
    return out;
  }
  [[nodiscard]] std::vector<std::uint64_t> users() const {
    std::vector<std::uint64_t> ids;
    for (const SessionUser& u : state.users) ids.push_back(u.user_id);
    std::ranges::sort(ids);
    return ids;
  }
};

// A member whose queue overflowed, once it applied its resync, holds what a newcomer holds: the boards opened,
// closed and changed meanwhile, the replays, and the members that came and went.
TEST(Resync, AMemberThatMissedEverythingEndsWhereANewcomerStarts) {
  SessionState host;
  const auto open = [&](std::uint64_t id, const char* map) {
    host.boards[id].map_name = map;
    host.boards[id].owner_id = 0;
  };
  open(77, "old");
  open(79, "kept");
  host.boards[79].cap_points.push_back(cap(1, 5));
  host.open_replays.push_back(ReplayInfo{1, "one", {}, {}, {}, {}});
  host.replay_annotations.emplace();
  ASSERT_FALSE(host.replay_annotations->set(5, test::line(1), 0));
  Follower member;
  member.apply(catch_up_messages(host, false, false, DisplayFlags{}));
  member.apply({CollabMessage{proto::UserJoined{.user_id = 5, .name = "gone", .color = {}}}});
  ASSERT_EQ(member.boards().size(), 2U);

  // What the host did while the member's queue was full, each message noted as missed.
  MissedSets missed;
  std::vector<CollabMessage> lost;
  host.boards.erase(77);
  lost.emplace_back(proto::TacticsMapClosed{.board_id = 77});
  open(78, "new");
  lost.emplace_back(board_message(78, 0, "new"));
  host.boards[78].cap_points.push_back(cap(3, 5));
  lost.emplace_back(proto::SetCapPoint{.board_id = 78, .cap_point = cap(3, 5)});
  host.boards[79].cap_points.push_back(cap(2, 5));
  lost.emplace_back(proto::SetCapPoint{.board_id = 79, .cap_point = cap(2, 5)});
  ASSERT_FALSE(host.boards[79].annotations.set(8, test::line(2), 0));
  lost.emplace_back(proto::SetAnnotation{79, 8, test::line(2), 0});
  host.open_replays.clear();
  host.replay_annotations.reset();
  lost.emplace_back(proto::ReplayClosed{.replay_id = 1});
  host.open_replays.push_back(ReplayInfo{2, "two", {}, {}, {}, {}});
  lost.emplace_back(replay_opened(2));
  host.replay_annotations.emplace();
  ASSERT_FALSE(host.replay_annotations->set(6, test::line(3), 0));
  lost.emplace_back(proto::SetAnnotation{std::nullopt, 6, test::line(3), 0});
  lost.emplace_back(proto::UserLeft{.user_id = 5});
  lost.emplace_back(proto::UserJoined{.user_id = 4, .name = "new", .color = {}});
  lost.emplace_back(proto::Ping{});
  for (const CollabMessage& m : lost) missed.note(m);

  RegistryFacts facts;
  facts.member_id = 9;
  facts.members[4] = RegistryFacts::Member{"new", {}, PeerRole::Peer};
  const Missed taken = missed.take();
  EXPECT_FALSE(missed.any());
  member.apply(resync_messages(host, taken, facts));

  Follower newcomer;
  newcomer.apply(catch_up_messages(host, false, false, DisplayFlags{}));
  newcomer.apply({CollabMessage{proto::UserJoined{.user_id = 4, .name = "new", .color = {}}}});
  EXPECT_EQ(member.boards(), newcomer.boards());
  EXPECT_EQ(member.users(), newcomer.users());
  ASSERT_TRUE(member.state.replay_annotations.has_value());
  EXPECT_EQ(member.state.replay_annotations->ids, newcomer.state.replay_annotations->ids);
  ASSERT_EQ(member.state.open_replays.size(), 1U);
  EXPECT_EQ(member.state.open_replays[0].replay_id, 2U);
}

// Only what was missed goes again: a lost cap point sends that board's cap points, not its map or the rest.
TEST(Resync, OnlyThePartsThatWereMissedGoAgain) {
  SessionState host;
  host.boards[7].map_image_png.assign(1000, 1);
  host.boards[8].map_name = "other";
  host.replay_annotations.emplace();
  MissedSets missed;
  missed.note(CollabMessage{proto::RemoveCapPoint{.board_id = 7, .id = 1}});
  missed.note(CollabMessage{proto::CursorPosition{.user_id = 3, .pos = std::nullopt}});
  const auto messages = resync_messages(host, missed.take(), RegistryFacts{});
  ASSERT_EQ(messages.size(), 1U);
  const auto* caps = messages[0].get_if<proto::CapPointSync>();
  ASSERT_NE(caps, nullptr);
  EXPECT_EQ(caps->board_id, 7U);
  // Cursors and the like note nothing.
  missed.note(CollabMessage{proto::Ping{}});
  missed.note(CollabMessage{proto::Frame{}});
  EXPECT_FALSE(missed.any());
}

// The ids a member may miss are bounded; past them it is marked as beyond a resync.
TEST(Resync, MissedIdsAreBounded) {
  MissedSets missed;
  for (std::uint64_t id = 0; id < MAX_MISSED_IDS; ++id) missed.note(CollabMessage{proto::TacticsMapClosed{.board_id = id}});
  EXPECT_FALSE(missed.take().too_many);
  for (std::uint64_t id = 0; id <= MAX_MISSED_IDS; ++id) missed.note(CollabMessage{proto::TacticsMapClosed{.board_id = id}});
  const Missed taken = missed.take();
  EXPECT_TRUE(taken.too_many);
  EXPECT_EQ(taken.board_maps.size(), MAX_MISSED_IDS);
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
