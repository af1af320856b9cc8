/*
 * Runs the host's action and command handlers directly, with no network, against a registry of two
 * peers and a session state, then checks what was queued for member 1, what changed in the state
 * and which events came out. The fixture's host context is built from the same registry and state
 * the tests inspect, so each handler call shows up there at once. Reading the queue empties it, so
 * tests with a setup phase read once before the edits they check. The last test carries the host's
 * messages on into simulated joiners and compares what they end up with.
 */
#include "peer/tasks.hpp"
#include "qh_collab_client/peer/dispatch.hpp"

#include "support.hpp"

#include "qh_collab_client/transport/clock.hpp"

#include <gtest/gtest.h>

#include <random>

namespace qh_collab_client {
namespace {

using test::Registry;

struct HostCommands : ::testing::Test {
  Registry r{{{1, PeerRole::Peer}, {2, PeerRole::Peer}}};
  SessionState state;
  Receiver<SessionEvent> events;
  EventSender sender;
  DisplayFlags start_options = host_render_options();
  transport::ManualClock clock;
  HostContext host{*r.peers, state, sender, start_options, clock};

  // The sender is only filled here, after `host` was built from it, so handlers must run after
  // this body. The registry and the first cursor get the same colour, which the ping test later
  // expects to find in the message.
  HostCommands() {
    auto [s, receiver] = make_channel<SessionEvent>();
    events = std::move(receiver);
    sender = EventSender(std::move(s), nullptr);
    r.peers->color = {7, 8, 9};
    state.cursors.push_back(PeerCursor{"Alice", {}, 0, std::nullopt, {7, 8, 9}});
  }
  // Takes everything queued since the previous call. Member 2's copy is thrown away, so both
  // queues start empty for the next check.
  std::vector<CollabMessage> sent() {
    r.taken(2);
    return r.messages(1);
  }
};

TEST_F(HostCommands, ResetClientOverridesSendsTheOptionsOfTheSessionsStart) {
  // Clearing the flags and then toggling flag 8 makes the current options differ from the starting
  // ones. A reset that sent the current options would fail, since the expected set has no flag 8.
  state.display_options = DisplayFlags{};
  apply_host_action(host, action::ToggleDisplayOption{8, true});
  apply_host_command(host, command::ResetClientOverrides{});
  const auto messages = sent();
  ASSERT_EQ(messages.size(), 2U);
  const auto* options = messages[1].get_if<proto::RenderOptions>();
  ASSERT_NE(options, nullptr);
  DisplayFlags expected{};
  for (std::size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 16, 20, 21, 24, 25}) expected[i] = true;
  EXPECT_EQ(options->options, expected);
}

TEST_F(HostCommands, AnnotationEditsWithoutATargetSendNothingButClear) {
  apply_host_action(host, action::Annotation{annotation_op::Set{4, test::line(1), 1, 0}});  // unknown board
  apply_host_action(host, action::Annotation{annotation_op::Remove{std::nullopt, 1}});      // no replay set yet
  EXPECT_TRUE(sent().empty());
  // Clear goes out even though there is no replay set, but it neither creates one nor raises the
  // revision.
  apply_host_action(host, action::Annotation{annotation_op::Clear{std::nullopt}});
  const auto messages = sent();
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_NE(messages[0].get_if<proto::ClearAnnotations>(), nullptr);
  EXPECT_EQ(state.replay_annotations_revision, 0U);
  EXPECT_FALSE(state.replay_annotations.has_value());
}

TEST_F(HostCommands, SettingAnAnnotationTwiceKeepsOneEntry) {
  apply_host_action(host, action::Annotation{annotation_op::Set{std::nullopt, test::line(1), 5, 0}});
  // Same id 5 with another line and owner 3: the entry is replaced in place, so the three parallel
  // lists stay at length 1. Each edit still counts, giving revision 2 and two messages.
  apply_host_action(host, action::Annotation{annotation_op::Set{std::nullopt, test::line(2), 5, 3}});
  ASSERT_TRUE(state.replay_annotations.has_value());
  EXPECT_EQ(state.replay_annotations->ids, std::vector<std::uint64_t>{5});
  EXPECT_EQ(state.replay_annotations->owners, std::vector<std::uint64_t>{3});
  EXPECT_EQ(state.replay_annotations->annotations.at(0), test::line(2));
  EXPECT_EQ(state.replay_annotations_revision, 2U);
  EXPECT_EQ(sent().size(), 2U);
}

TEST_F(HostCommands, ReopeningABoardKeepsItsContentAndNamesTheHostAsOwner) {
  state.boards[6].cap_points.push_back(
      CapPoint{.id = 1, .index = 0, .world_x = 0, .world_z = 0, .radius = 5, .team_id = 0, .frozen = false});
  state.boards[6].annotations.set(2, test::line(1), 1);
  action::TacticsMapOpened opened;
  opened.board_id = 6;
  opened.owner_id = 4;
  opened.map_name = "ocean";
  apply_host_action(host, opened);
  EXPECT_EQ(state.boards.at(6).map_name, "ocean");
  // The state keeps owner 4 from the action, while the message sent below carries 0, the host's
  // id.
  EXPECT_EQ(state.boards.at(6).owner_id, 4U);
  EXPECT_EQ(state.boards.at(6).cap_points.size(), 1U);
  EXPECT_EQ(state.boards.at(6).annotations.ids.size(), 1U);
  const auto messages = sent();
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_EQ(messages[0].get_if<proto::TacticsMapOpened>()->owner_id, 0U);
}

// The host's own syncs (a board loading a preset) keep to what members and newcomers accept.
TEST_F(HostCommands, SyncsPastTheirLimitsAreCutToWhatTheMessagesMayCarry) {
  // The three lists run in parallel and must grow together. Ids 0 to 1000 make 1001 entries, one
  // more than the sync keeps.
  AnnotationSet layer;
  for (std::uint64_t id = 0; id < 1001; ++id) {
    layer.annotations.push_back(test::line(1));
    layer.owners.push_back(0);
    layer.ids.push_back(id);
  }
  apply_host_command(host, command::SyncAnnotations{6, layer});
  // All 51 points share id 0 and 50 remain, so the cut goes by count and does not merge equal ids.
  std::vector<CapPoint> caps(51, CapPoint{0, 0, 0, 0, 5, 0, false});
  apply_host_command(host, command::SyncCapPoints{caps, 6});
  EXPECT_EQ(state.boards.at(6).annotations.ids.size(), 1000U);
  EXPECT_EQ(state.boards.at(6).cap_points.size(), 50U);
  const auto messages = sent();
  ASSERT_EQ(messages.size(), 2U);
  for (const CollabMessage& message : messages) EXPECT_TRUE(proto::validate_message(message));
}

TEST_F(HostCommands, TheHostsOwnEditsPastASetsLimitAreRefusedAndNotSent) {
  // Creates the board by indexing. Without it the edits below would name an unknown board and be
  // dropped before any limit is reached.
  state.boards[6];
  for (std::uint64_t id = 0; id < 50; ++id) {
    apply_host_action(host, action::CapPoint{6, cap_point_op::Set{CapPoint{id, 0, 0, 0, 1, 0, false}}});
  }
  for (std::uint64_t id = 0; id < 1000; ++id) {
    apply_host_action(host, action::Annotation{annotation_op::Set{6, test::line(1), id, 0}});
  }
  // Discards the messages of the filling edits, so the check below sees only what the two refused
  // edits would have sent.
  sent();
  // Ids 0 to 49 are taken, so id 50 would be a 51st point; likewise annotation id 1000 would be
  // the 1001st. Both ids have to be new, because setting an existing id replaces its entry and
  // does not grow the set.
  apply_host_action(host, action::CapPoint{6, cap_point_op::Set{CapPoint{50, 0, 0, 0, 1, 0, false}}});
  apply_host_action(host, action::Annotation{annotation_op::Set{6, test::line(1), 1000, 0}});
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(state.boards.at(6).cap_points.size(), 50U);
  EXPECT_EQ(state.boards.at(6).annotations.ids.size(), 1000U);
}

TEST_F(HostCommands, PromotingAnUnknownMemberStillSendsAndTells) {
  // No peer has id 77, yet the handler does not look for one first: the message goes to the
  // members and the host's own event channel gets the promotion too.
  apply_host_command(host, command::PromoteToCoHost{77});
  const auto messages = sent();
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_EQ(messages[0].get_if<proto::PromoteToCoHost>()->user_id, 77U);
  const auto got = test::drain(events);
  ASSERT_EQ(got.size(), 1U);
  EXPECT_EQ(std::get<event::CoHostPromoted>(got[0]).user_id, 77U);
}

TEST_F(HostCommands, TheHostsPingCarriesItsColourAndLeavesNoMark) {
  apply_host_action(host, action::Ping{{3, 4}});
  const auto messages = sent();
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_EQ(messages[0].get_if<proto::Ping>()->color, (Color3{7, 8, 9}));
  // The host's ping is only sent out; it is not added to the host's own list of pings.
  EXPECT_TRUE(state.pings.empty());
}

TEST_F(HostCommands, LeaveStopsThePass) {
  apply_host_command(host, command::Leave{});
  // Leaving only raises the stop flag on the context; it queues no farewell to the members here.
  EXPECT_TRUE(host.stop);
  EXPECT_TRUE(sent().empty());
}

// A joiner that applies what its host sends it.
struct Joiner {
  Registry r{{{0, PeerRole::Host}}, PeerRole::Peer, 9, 0};
  SessionState state;
  Receiver<SessionEvent> events;
  EventSender sender;
  Joiner() {
    auto [s, receiver] = make_channel<SessionEvent>();
    events = std::move(receiver);
    sender = EventSender(std::move(s), nullptr);
  }
  // Applies the messages in order as coming from peer 0, the host. The resulting events are
  // drained and dropped, since only the state is compared.
  void apply(const std::vector<CollabMessage>& messages) {
    for (const CollabMessage& m : messages) handle_incoming_message(0, m, *r.peers, state, sender, {});
    static_cast<void>(test::drain(events));
  }
  [[nodiscard]] std::vector<std::uint64_t> replays() const {
    std::vector<std::uint64_t> ids;
    for (const ReplayInfo& replay : state.open_replays) ids.push_back(replay.replay_id);
    return ids;
  }
};

// Joiners keep the newest replays announced. Whatever the host opens, opens again and closes, a member that
// got every message, one whose queue had no room for some and got them in its resync, and a newcomer show the
// same replays in the same order.
TEST_F(HostCommands, MembersAndANewcomerKeepTheSameReplaysWhateverTheHostSharesAndCloses) {
  // The fixed seed repeats the same sequence of steps on each run, so a failing step number can be
  // reproduced.
  std::mt19937 random(17);
  Joiner member;
  Joiner lossy;
  MissedSets missed;
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(step);
    // Only ids 1 to 5 are used, so over 400 steps replays are often opened again while open, or
    // closed when they are not.
    const std::uint64_t id = 1 + random() % 5;
    if (random() % 3 == 0) {
      apply_host_command(host, command::CloseReplay{id});
    } else {
      apply_host_command(host, command::OpenReplay{ReplayInfo{id, "replay", {}, {}, {}, {}}});
    }
    member.apply(r.messages(1));
    // Each message to member 2 is either applied or only noted as missed, at even odds, which
    // stands for a queue without room. The lossy joiner can therefore be out of step until its
    // next resync.
    for (CollabMessage& m : r.messages(2)) {
      if (random() % 2 == 0) {
        missed.note(m);
      } else {
        lossy.apply({m});
      }
    }
    // The resync is built from the host's current state, not from the lost messages, and `take`
    // empties the notes as it hands them over.
    if (random() % 4 == 0) lossy.apply(resync_messages(state, missed.take(), RegistryFacts{}));
    // A fresh joiner on each step is the reference: it knows nothing but the catch-up built from
    // the current state.
    Joiner newcomer;
    newcomer.apply(catch_up_messages(state, false, false, start_options));
    EXPECT_EQ(member.replays(), newcomer.replays());
    // While something is still noted as missed, the lossy joiner may rightly differ, so it is
    // compared only when nothing is outstanding.
    if (!missed.any()) {
      EXPECT_EQ(lossy.replays(), newcomer.replays()) << "after its resync";
    }
    // Stops at the first step that differs, as later steps would mostly repeat the same failure.
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace qh_collab_client
