/*
 * Drives the session's shared state and its channels directly, without a network or a second
 * thread, and checks what each keeps, replaces, drops or refuses at its limits. Frames are
 * followed from deliver_frame, which hands them to the sink registered for that replay id or parks
 * them in pending_frames, to the moment a window registers and takes the parked one. Boards and
 * annotation sets are filled to the brim and then pushed one step past it, where a refused change
 * must leave the contents as they were. The last tests cover events sent to a closed receiver and
 * a broadcast subscriber that falls behind.
 */
#include "qh_collab_client/peer/session_state.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

namespace qh_collab_client {
namespace {

// The item's own replay_id is 7 whatever id it is delivered under. The tests tell replays apart by
// the first argument of deliver_frame, and frames by their index.
FrameItem frame(std::uint32_t index) {
  FrameItem item;
  item.replay_id = 7;
  item.frame_index = index;
  return item;
}

// Stands in for a replay window: it holds the receiving end of the channel and counts repaint
// requests.
struct Window {
  int repaints = 0;
  Receiver<FrameItem> frames;
  // The sink's repaint callback points back at this Window, so the Window must stay in place and
  // outlive the state's use of the sink. Calling it again replaces the receiver. Without a sender,
  // the sink can still ask for a repaint but has nowhere to put a frame.
  FrameSink sink(bool with_sender = true) {
    auto [sender, receiver] = make_channel<FrameItem>(FRAME_CHANNEL_CAPACITY);
    frames = std::move(receiver);
    FrameSink s;
    if (with_sender) s.sender = std::move(sender);
    s.repaint = [this] { ++repaints; };
    return s;
  }
};

ReplayInfo announced(std::uint64_t id) {
  ReplayInfo info;
  info.replay_id = id;
  return info;
}

TEST(SessionState, ParkedFrameGoesToTheWindowRegisteredLaterNewestOnly) {
  SessionState state;
  state.keep_announced_replay(announced(7));
  state.deliver_frame(7, frame(1));
  // There is one parking place per replay, so this frame replaces the first and a window that
  // opens late starts from the newest picture.
  state.deliver_frame(7, frame(2));
  Window window;
  state.register_frame_sink(7, window.sink());
  auto first = window.frames.try_recv();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->frame_index, 2U);
  EXPECT_FALSE(window.frames.try_recv().has_value());
  EXPECT_EQ(window.repaints, 1);
  EXPECT_TRUE(state.pending_frames.empty());
}

TEST(SessionState, RegisteringWithoutParkedFrameRepaintsNothing) {
  SessionState state;
  Window window;
  state.register_frame_sink(7, window.sink());
  EXPECT_EQ(window.repaints, 0);
  Window without_sender;
  // Creating a board under this id makes it a known one, so its frame is parked without an
  // announcement.
  state.boards[8];
  state.deliver_frame(8, frame(1));
  // The parked frame is taken out and a repaint requested even though the sink has no sender to
  // pass it to.
  state.register_frame_sink(8, without_sender.sink(false));
  EXPECT_EQ(without_sender.repaints, 1);
  EXPECT_TRUE(state.pending_frames.empty());
}

TEST(SessionState, FullWindowChannelDropsTheNewFrameAndStillRepaints) {
  SessionState state;
  Window window;
  state.register_frame_sink(7, window.sink());
  // The channel holds two frames, so 1 and 2 stay and 3 is dropped. This is the reverse of the
  // parking place, where the newest wins. The repaint for 3 still comes, so the window wakes up
  // and makes room.
  for (std::uint32_t i = 1; i <= 3; ++i) state.deliver_frame(7, frame(i));
  EXPECT_EQ(window.repaints, 3);
  EXPECT_EQ(window.frames.try_recv()->frame_index, 1U);
  EXPECT_EQ(window.frames.try_recv()->frame_index, 2U);
  EXPECT_FALSE(window.frames.try_recv().has_value());
}

TEST(SessionState, SecondSinkReplacesTheFirstAndClosesItsChannel) {
  SessionState state;
  Window first;
  Window second;
  state.register_frame_sink(7, first.sink());
  state.register_frame_sink(7, second.sink());
  // The closed channel is how the replaced window can tell that no more frames will come.
  EXPECT_TRUE(first.frames.is_closed());
  EXPECT_FALSE(second.frames.is_closed());
}

TEST(SessionState, ResetEmptiesTheSessionButKeepsIdsRoleAndRepaint) {
  SessionState state;
  int repaints = 0;
  state.repaint = [&] { ++repaints; };
  state.status = SessionStatus::failed("boom");
  state.role = PeerRole::CoHost;
  state.my_user_id = 3;
  state.host_user_id = 1;
  state.frame_source = 2;
  state.boards[4].map_name = "map";
  state.boards_revision = 5;
  state.replay_annotations.emplace();
  state.replay_annotations_revision = 2;
  state.display_options.emplace();
  state.display_options_revision = 9;
  state.windows_to_open.insert(4);
  state.annotations_locked = true;
  state.token = "secret";
  // Everything set above differs from its default, so a field that reset leaves alone can be told
  // from one it clears.
  state.reset();
  EXPECT_EQ(state.status, SessionStatus{});
  EXPECT_FALSE(state.token.has_value());
  EXPECT_TRUE(state.boards.empty());
  EXPECT_EQ(state.boards_revision, 0U);
  EXPECT_FALSE(state.replay_annotations.has_value());
  EXPECT_EQ(state.replay_annotations_revision, 0U);
  EXPECT_EQ(state.display_options_revision, 0U);
  EXPECT_TRUE(state.windows_to_open.empty());
  EXPECT_FALSE(state.annotations_locked);
  EXPECT_EQ(state.role, PeerRole::CoHost);
  EXPECT_EQ(state.my_user_id, 3U);
  EXPECT_EQ(state.host_user_id, 1U);
  EXPECT_EQ(state.frame_source, 2U);
  // Checked first because calling an empty std::function throws.
  ASSERT_TRUE(state.repaint);
  state.repaint();
  EXPECT_EQ(repaints, 1);
}

// A frame may overtake its replay's announcement, so a few unannounced ids wait; hundreds never take more.
TEST(SessionState, FramesOfUnannouncedIdsWaitOnlyAFewAtATime) {
  SessionState state;
  // 400 different unannounced ids arrive, each with one frame, and the number parked stays at the
  // limit.
  for (std::uint64_t id = 100; id < 500; ++id) state.deliver_frame(id, frame(1));
  EXPECT_EQ(state.pending_frames.size(), MAX_OPEN_REPLAYS);
  state.keep_announced_replay(announced(7));
  state.boards[9];
  state.deliver_frame(7, frame(1));
  state.deliver_frame(9, frame(2));
  // Replay 7 was announced and 9 has a board, so their frames are held on top of the places for
  // unannounced ids and do not compete for them.
  EXPECT_EQ(state.pending_frames.size(), MAX_OPEN_REPLAYS + 2);
  // The frame that came first is still there once its replay is announced.
  state.deliver_frame(600, frame(3));
  state.keep_announced_replay(announced(600));
  ASSERT_TRUE(state.pending_frames.contains(600));
  EXPECT_EQ(state.pending_frames.at(600).frame_index, 3U);
}

TEST(SessionState, AnnouncedReplaysKeepTheLatestTwoAndTheOldestsFrameGoesWithIt) {
  SessionState state;
  // Announcing 2 twice must not use up a second place, hence the size of 2 after three
  // announcements.
  for (std::uint64_t id : {1, 2, 2}) {
    state.keep_announced_replay(announced(id));
    state.deliver_frame(id, frame(static_cast<std::uint32_t>(id)));
  }
  ASSERT_EQ(state.open_replays.size(), 2U);
  for (std::uint64_t id = 3; id < 40; ++id) state.keep_announced_replay(announced(id));
  ASSERT_EQ(state.open_replays.size(), MAX_OPEN_REPLAYS);
  EXPECT_EQ(state.open_replays[0].replay_id, 38U);
  EXPECT_EQ(state.open_replays[1].replay_id, 39U);
  // The frames parked for 1 and 2 went when later announcements pushed those replays out;
  // otherwise they would wait for windows that never open.
  EXPECT_TRUE(state.pending_frames.empty());
}

Annotation stroke(std::size_t points) {
  return proto::annotation::FreehandStroke{std::vector<proto::MapPoint>(points, proto::MapPoint{1, 2}),
                                           {1, 2, 3, 4}, 2.0F};
}

// A single annotation of almost any size in bytes, to reach the byte limit without nearing the
// count or point limits.
Annotation ship_named(std::size_t name_bytes) {
  proto::annotation::Ship ship;
  ship.config.emplace();
  ship.config->ship_name.assign(name_bytes, 's');
  return ship;
}

// A new id past a set's count, points or byte limit is refused and changes nothing; a replacement is
// judged by what the set holds after it.
TEST(AnnotationSet, ChangesPastALimitAreRefusedAndReplacementsCountWhatTheyLeave) {
  struct Step {
    std::uint64_t id;
    Annotation annotation;
    const char* refusal;  // a part of the text, nullptr: taken
  };
  struct Case {
    const char* name;
    std::size_t filled;  // ids 0.. of `fill`
    Annotation fill;
    std::vector<Step> steps;
  };
  // In the points rows, 20 strokes of 10,000 fill the limit of 200,000. One more point is refused,
  // as is growing stroke 0 by one. Shrinking stroke 0 to 10 leaves 190,010, so a new stroke of
  // 9,990 fits exactly, and the line after it is taken because it adds no points. In the bytes
  // row, the names of 3 MiB and 1 MiB make 4,194,304 by themselves, so the rest of the
  // annotations' data passes the limit.
  const std::vector<Case> cases = {
      {"count",
       1000,
       test::line(1),
       {{5000, test::line(2), "1001 annotations (max 1000)"}, {999, test::line(3), nullptr}}},
      {"points",
       20,
       stroke(10'000),
       {{20, stroke(1), "200001 points (max 200000)"},
        {0, stroke(10'001), "200001 points"},
        {0, stroke(10), nullptr},
        {20, stroke(9'990), nullptr},
        {21, test::line(1), nullptr}}},
      {"bytes", 1, ship_named(3 << 20), {{1, ship_named(1 << 20), "bytes (max 4194304)"}, {0, ship_named(5), nullptr}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnnotationSet set;
    for (std::uint64_t id = 0; id < c.filled; ++id) ASSERT_EQ(set.set(id, c.fill, 1), std::nullopt);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.id);
      const AnnotationSet before = set;
      const auto refused = set.set(step.id, step.annotation, 2);
      if (step.refusal == nullptr) {
        EXPECT_EQ(refused, std::nullopt);
        // ids and annotations run in parallel, so the position of the id is that of its
        // annotation. If the id were missing, the position would be one past the end and at()
        // would throw.
        const auto at = std::ranges::find(set.ids, step.id) - set.ids.begin();
        EXPECT_EQ(set.annotations.at(static_cast<std::size_t>(at)), step.annotation);
      } else {
        ASSERT_TRUE(refused.has_value());
        EXPECT_NE(refused->find(step.refusal), std::string::npos) << *refused;
        EXPECT_EQ(set.ids, before.ids);
        EXPECT_EQ(set.annotations, before.annotations);
      }
      // Holds after refused steps too: the set is within its limits at every point.
      EXPECT_EQ(set.usage().passed_limit(), std::nullopt);
    }
  }
}

TEST(AnnotationSet, FitKeepsTheLongestLeadingPartInStepAndWithinTheLimits) {
  AnnotationSet lines;
  // The three lists differ in length on purpose. The shortest has 1001 entries and the count limit
  // is 1000, so all are cut to 1000; the result of 2 is the number of annotations dropped from
  // 1002.
  lines.annotations.assign(1002, test::line(1));
  lines.owners.assign(1001, 0);
  lines.ids.assign(1003, 0);
  EXPECT_EQ(lines.fit(), 2U);
  EXPECT_EQ(lines.annotations.size(), 1000U);
  EXPECT_EQ(lines.owners.size(), 1000U);
  EXPECT_EQ(lines.ids.size(), 1000U);

  AnnotationSet strokes;
  strokes.annotations.assign(25, stroke(10'000));
  strokes.owners.assign(25, 0);
  strokes.ids.assign(25, 0);
  // 25 strokes of 10,000 points make 250,000; the first 20 reach exactly 200,000 and the last 5
  // go.
  EXPECT_EQ(strokes.fit(), 5U);
  EXPECT_EQ(strokes.usage().points, 200'000U);
}

TEST(SharedBoard, TheFiftyFirstCapPointIsRefusedWhileReplacingOneStays) {
  SharedBoard board;
  for (std::uint64_t id = 0; id < 50; ++id) ASSERT_EQ(board.set_cap_point(CapPoint{id, 0, 0, 0, 1, 0, false}), std::nullopt);
  EXPECT_EQ(board.set_cap_point(CapPoint{50, 0, 0, 0, 1, 0, false}),
            std::optional<std::string>("the board already holds 50 cap points (max 50)"));
  EXPECT_EQ(board.set_cap_point(CapPoint{7, 0, 0, 0, 9, 0, false}), std::nullopt);
  ASSERT_EQ(board.cap_points.size(), 50U);
  // The replacement keeps its place in the list, so id 7 is still at index 7.
  EXPECT_EQ(board.cap_points[7].radius, 9.0F);
}

TEST(SessionState, PingsOlderThanTheirFadeArePruned) {
  SessionState state;
  const TimePoint start{std::chrono::hours(1)};
  state.pings.push_back(PingMark{start, 1, {}, {}});
  state.pings.push_back(PingMark{start + std::chrono::milliseconds(500), 2, {}, {}});
  state.prune_pings(start + std::chrono::seconds(1));
  EXPECT_EQ(state.pings.size(), 2U);  // exactly one second old still shows
  // One nanosecond past a second removes the first ping, while the second, sent 500 ms later,
  // stays.
  state.prune_pings(start + std::chrono::seconds(1) + std::chrono::nanoseconds(1));
  ASSERT_EQ(state.pings.size(), 1U);
  EXPECT_EQ(state.pings[0].user_id, 2U);
}

TEST(EventSender, DropsEventsForAGoneInterfaceWithoutRepainting) {
  int repaints = 0;
  auto [sender, receiver] = make_channel<SessionEvent>();
  EventSender events(std::move(sender), [&] { ++repaints; });
  events.send(event::Started{});
  EXPECT_EQ(repaints, 1);
  receiver.close();
  // The receiver is closed, so the event is dropped and the count stays at 1: there is no
  // interface left to redraw.
  events.send(event::Ended{});
  EXPECT_EQ(repaints, 1);
}

TEST(FrameBroadcast, ASubscriberThatFallsBehindSkipsTheOldestAndGoesOn) {
  BroadcastSender<int> broadcast(FRAME_BROADCAST_CAPACITY);
  EXPECT_FALSE(broadcast.send(0));  // nobody listens yet
  auto subscription = broadcast.subscribe();
  for (int i = 1; i <= 6; ++i) EXPECT_TRUE(broadcast.send(i));
  auto lagged = subscription.try_recv();
  EXPECT_EQ(lagged.kind, BroadcastItem<int>::Kind::Lagged);
  // Six values went into room for four, so 1 and 2 were lost. The 0 sent before the subscription
  // does not count as skipped.
  EXPECT_EQ(lagged.skipped, 2U);
  for (int expected = 3; expected <= 6; ++expected) {
    auto item = subscription.try_recv();
    ASSERT_EQ(item.kind, BroadcastItem<int>::Kind::Item);
    EXPECT_EQ(*item.item, expected);
  }
  EXPECT_EQ(subscription.try_recv().kind, BroadcastItem<int>::Kind::Empty);
}

}  // namespace
}  // namespace qh_collab_client
