// Whole sessions in one process over the in-memory transport, driven by a manual clock.

#include "qh_collab_client/peer/session.hpp"
#include "qh_collab_client/peer/fanout.hpp"

#include "large_frame.hpp"
#include "peer/log.hpp"
#include "peer/tasks.hpp"
#include "peer/wire.hpp"
#include "qh_collab_client/transport/memory_transport.hpp"
#include "qh_test_heap/heap_watch.hpp"
#include "qh_test_log/capture.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <thread>

namespace qh_collab_client {
namespace {

using namespace std::chrono_literals;
using test_frames::large_frame;
using transport::ManualClock;
using transport::MemoryTransport;

constexpr const char* VERSION = "1.0.2";

struct Member : test::SeenEvents {
  std::shared_ptr<SessionState> state = std::make_shared<SessionState>();
  CollabSession session;

  template <class T>
  T read(const std::function<T(SessionState&)>& look) {
    std::lock_guard lock(state->lock);
    return look(*state);
  }
};

class Sessions : public ::testing::Test {
 protected:
  // The log of the peer target from here to the end of the test. The capture is the fixture's and goes after
  // TearDown has waited for the session threads: removing its sink while a thread still logs would race.
  qh_test::LogCapture& capture_log() {
    return log_capture_.emplace(std::vector<std::string>{"qh_collab_client::peer"});
  }

  // Ends what still runs and waits for every session thread, so that nothing of it outlives the test.
  void TearDown() override {
    idle_waiters = 0;
    for (Member* m : members) m->session.commands.try_send(command::Leave{});
    EXPECT_TRUE(
        until([&] { return std::ranges::all_of(members, [](Member* m) { return m->session.task->finished(); }); }));
    for (Member* m : members) m->session.task->wait();
  }

  std::optional<qh_test::LogCapture> log_capture_;  // first, so that it is destroyed last
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<MemoryTransport> net = std::make_shared<MemoryTransport>(clock);
  std::deque<Member> owned;
  std::vector<Member*> members;
  Member& member() { return owned.emplace_back(); }
  // Threads that wait with a deadline when the session is idle: each session thread and each host link.
  std::size_t idle_waiters = 0;

  std::shared_ptr<AssetBundleSlot> assets = std::make_shared<AssetBundleSlot>();

  void host(Member& m, transport::SecretKey key = transport::generate_secret_key(), std::string name = "Alice") {
    session_config::Host config{VERSION, std::move(name)};
    config.asset_bundle = assets;
    m.session = start_session_with_key(net, std::move(config), m.state, key);
    members.push_back(&m);
    idle_waiters += 1;
  }
  void join(Member& m, const std::string& token, std::string name) {
    m.session = start_session(net, session_config::Join{token, std::move(name), VERSION}, m.state);
    members.push_back(&m);
  }
  std::string token_of(Member& m) {
    return m.read<std::string>([](SessionState& s) { return s.token.value_or(""); });
  }

  // Moves the clock on in command-pass steps, each once the session threads are waiting, until `done`.
  void drain_all() {
    for (Member* m : members) {
      auto more = test::drain(m->session.events);
      m->seen.insert(m->seen.end(), more.begin(), more.end());
    }
  }

  bool until(const std::function<bool()>& done, int steps = 250) {
    for (int i = 0; i < steps; ++i) {
      drain_all();
      if (done()) return true;
      // A thread that is slow to get to its wait only delays the step; the bounds keep a fault from hanging.
      const auto give_up = std::chrono::steady_clock::now() + 2s;
      while (clock->timed_waiters() < idle_waiters && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::yield();
      }
      // Work that needs no clock (a handshake, a relay, a shutdown) gets a moment before time moves on.
      const auto settle = std::chrono::steady_clock::now() + 5ms;
      while (!done() && std::chrono::steady_clock::now() < settle) std::this_thread::yield();
      if (!done()) clock->advance(16ms);
    }
    drain_all();
    if (done()) return true;
    for (Member* m : members) {
      std::string kinds;
      for (const auto& event : m->seen) kinds += std::to_string(event.index()) + " ";
      ADD_FAILURE() << "events seen: " << kinds;
    }
    return false;
  }

  // A peer written by hand: a connection to the host of `token`, with no stream yet.
  struct HandPeer {
    std::shared_ptr<transport::Endpoint> endpoint;
    std::shared_ptr<transport::Connection> connection;
    transport::BiStream stream;
  };
  HandPeer connect_by_hand(const std::string& token) {
    HandPeer peer;
    auto parsed = proto::SessionToken::parse(token);
    EXPECT_TRUE(parsed.has_value());
    auto bound = net->bind({});
    EXPECT_TRUE(bound.has_value());
    if (!parsed || !bound) return peer;
    peer.endpoint = *bound;
    auto connected = peer.endpoint->connect(parsed->host_key, parsed->addresses);
    EXPECT_TRUE(connected.has_value());
    if (connected) peer.connection = *connected;
    return peer;
  }
  // Opens the stream, sends `join` and gives the host's first answer; a host that has closed the connection
  // already gives no stream.
  ReadOutcome join_by_hand(HandPeer& peer, const proto::Join& join) {
    auto opened = peer.connection->open_bi();
    if (!opened) return StreamClosed{};
    peer.stream = std::move(*opened);
    if (!write_to(*peer.stream.send, CollabMessage{join})) return StreamClosed{};
    return read_from(*peer.stream.recv);
  }
  ReadOutcome join_by_hand(HandPeer& peer, std::string name) {
    return join_by_hand(peer, proto::Join{std::move(name), ClientType{proto::ClientDesktop{VERSION}}});
  }
  template <class M>
  static const M* answer_as(const ReadOutcome& outcome) {
    const auto* message = std::get_if<CollabMessage>(&outcome);
    return message == nullptr ? nullptr : message->get_if<M>();
  }
  // Whether at least `count` waits with a deadline are in progress within a few seconds of real time.
  bool timed_waiters_reach(std::size_t count) const {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (clock->timed_waiters() < count) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::yield();
    }
    return true;
  }
  // Whether the host closes `connection` within a few seconds of real time, looked at without moving the
  // clock: a connection that it keeps open gives false instead of a wait without end.
  bool closed_by_host(transport::Connection& connection) const {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      auto stream = connection.accept_bi(clock->now());  // a deadline that has come: one look
      if (!stream && stream.error().kind != transport::ErrorKind::TimedOut) return true;
      if (stream || std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::yield();
    }
  }
  // The error the host closed `connection` with, looked at as closed_by_host does; none when it stays open.
  std::optional<transport::TransportError> close_of(transport::Connection& connection) const {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      auto stream = connection.accept_bi(clock->now());
      if (!stream && stream.error().kind != transport::ErrorKind::TimedOut) return stream.error();
      if (stream || std::chrono::steady_clock::now() > give_up) return std::nullopt;
      std::this_thread::yield();
    }
  }
  static std::size_t count_starting(const std::vector<std::string>& lines, std::string_view start) {
    return static_cast<std::size_t>(std::ranges::count_if(lines, [&](const auto& l) { return l.starts_with(start); }));
  }

  void start_three(Member& alice, Member& bob, Member& cara) {
    host(alice);
    ASSERT_TRUE(until([&] { return alice.saw<event::Started>(); }));
    const std::string token = token_of(alice);
    ASSERT_TRUE(token.starts_with("quillhaven-"));
    // A joiner adds its session thread and its host link.
    idle_waiters += 2;
    join(bob, token, "Bob");
    ASSERT_TRUE(until([&] { return bob.saw<event::Started>() && alice.saw<event::UserJoined>(); }));
    idle_waiters += 2;
    join(cara, token, "  Cara\n");
    ASSERT_TRUE(until([&] { return cara.saw<event::Started>() && bob.saw<event::UserJoined>(); }));
  }
};

TEST_F(Sessions, AHostAndTwoJoinersShareAnnotationsAndFramesUntilTheHostLeaves) {
  Member& alice = member();
  Member& bob = member();
  Member& cara = member();
  start_three(alice, bob, cara);
  EXPECT_EQ(alice.events<event::UserJoined>().size(), 2U);
  ASSERT_EQ(bob.events<event::UserJoined>().size(), 1U);
  EXPECT_EQ(bob.events<event::UserJoined>()[0].user.name, "Cara");
  EXPECT_EQ(cara.read<std::string>([](SessionState& s) { return s.cursors.at(0).name; }), "Cara");

  bob.session.actions.try_send(action::Annotation{annotation_op::Set{std::nullopt, test::line(5), 41, 1}});
  auto has_annotation = [](Member& m) {
    return m.read<bool>([](SessionState& s) {
      return s.replay_annotations && s.replay_annotations->ids == std::vector<std::uint64_t>{41};
    });
  };
  ASSERT_TRUE(until([&] { return has_annotation(cara) && has_annotation(alice); }));
  EXPECT_EQ(cara.read<Annotation>([](SessionState& s) { return s.replay_annotations->annotations.at(0); }),
            test::line(5));

  ReplayInfo replay;
  replay.replay_id = 9;
  replay.replay_name = "battle";
  alice.session.commands.try_send(command::OpenReplay{replay});
  ASSERT_TRUE(until([&] { return bob.saw<event::ReplayOpened>() && cara.saw<event::ReplayOpened>(); }));
  FrameItem frame;
  frame.replay_id = 9;
  frame.frame_index = 3;
  frame.total_frames = 10;
  frame.commands.emplace_back(DrawCommand::TorpedoDot{});
  alice.session.frames.try_send(frame);
  auto has_frame = [](Member& m) {
    return m.read<bool>([](SessionState& s) {
      auto it = s.pending_frames.find(9);
      return it != s.pending_frames.end() && it->second.frame_index == 3 && it->second.commands.size() == 1;
    });
  };
  ASSERT_TRUE(until([&] { return has_frame(bob) && has_frame(cara); }));

  idle_waiters = 0;
  alice.session.commands.try_send(command::Leave{});
  ASSERT_TRUE(until([&] { return alice.saw<event::Ended>() && bob.saw<event::Ended>() && cara.saw<event::Ended>(); }));
  for (Member* m : {&alice, &bob, &cara}) {
    EXPECT_EQ(m->read<SessionStatus>([](SessionState& s) { return s.status; }), SessionStatus{});
    EXPECT_FALSE(m->saw<event::Error>());
  }
}

TEST_F(Sessions, AJoinerListsTheHostAndItselfAndSeesItsOwnPromotion) {
  Member& alice = member();
  Member& bob = member();
  Member& cara = member();
  start_three(alice, bob, cara);
  using Row = std::tuple<std::string, bool, PeerRole>;  // name, own row, role
  const auto rows = [](Member& m) {
    return m.read<std::vector<Row>>([](SessionState& s) {
      std::vector<Row> out;
      for (const SessionUser& u : s.users) out.emplace_back(u.name, u.user_id == s.my_user_id, u.role);
      return out;
    });
  };
  // Members who were there before the join are not listed to the newcomer; later ones are.
  EXPECT_EQ(rows(cara), (std::vector<Row>{{"Alice", false, PeerRole::Host}, {"Cara", true, PeerRole::Peer}}));
  EXPECT_EQ(rows(bob),
            (std::vector<Row>{
                {"Alice", false, PeerRole::Host}, {"Bob", true, PeerRole::Peer}, {"Cara", false, PeerRole::Peer}}));

  const std::uint64_t cara_id = cara.read<std::uint64_t>([](SessionState& s) { return s.my_user_id; });
  alice.session.commands.try_send(command::PromoteToCoHost{cara_id});
  ASSERT_TRUE(until([&] { return cara.saw<event::CoHostPromoted>() && bob.saw<event::CoHostPromoted>(); }));
  EXPECT_EQ(rows(cara), (std::vector<Row>{{"Alice", false, PeerRole::Host}, {"Cara", true, PeerRole::CoHost}}));
  EXPECT_EQ(std::get<2>(rows(bob).at(2)), PeerRole::CoHost);
}

TEST_F(Sessions, AJoinerThatLeavesIsAnnouncedToTheOthers) {
  Member& alice = member();
  Member& bob = member();
  Member& cara = member();
  start_three(alice, bob, cara);
  idle_waiters -= 2;
  bob.session.commands.try_send(command::Leave{});
  ASSERT_TRUE(
      until([&] { return bob.saw<event::Ended>() && cara.saw<event::UserLeft>() && alice.saw<event::UserLeft>(); }));
  const auto left = alice.events<event::UserLeft>().at(0);
  EXPECT_EQ(left.name, "Bob");
  EXPECT_FALSE(left.timed_out);
  EXPECT_EQ(cara.events<event::UserLeft>().at(0).user_id, left.user_id);
}

TEST_F(Sessions, TokensThatCannotReachTheHostFailWithAClearText) {
  Member& alice = member();
  host(alice);
  ASSERT_TRUE(until([&] { return alice.saw<event::Started>(); }));
  auto other = proto::SessionToken::parse(token_of(alice));
  ASSERT_TRUE(other.has_value());
  other->host_key = transport::public_key_of(transport::generate_secret_key());
  auto key_only = *other;
  key_only.addresses.clear();
  struct Case {
    std::string token;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"abc", "Invalid session token: Token must start with \"quillhaven-\""},
      {other->encode(), "Failed to connect to host: The host's key is not the one in the token"},
      {key_only.encode(), "Failed to connect to host: the session token names no host address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Member& joiner = member();
    join(joiner, c.token, "Bob");
    ASSERT_TRUE(until([&] { return joiner.saw<event::Error>(); }));
    EXPECT_EQ(joiner.events<event::Error>().at(0).text, c.expected);
    EXPECT_EQ(joiner.read<SessionStatus>([](SessionState& s) { return s.status; }), SessionStatus::failed(c.expected));
    EXPECT_EQ(c.expected.find(c.token), std::string::npos);
    joiner.session.task->wait();
  }
}

TEST_F(Sessions, AHostThatCannotBindReportsOneErrorAndEnds) {
  net->fail_next_bind("address in use");
  Member& alice = member();
  host(alice);
  idle_waiters = 0;  // the session ends without ever waiting on the clock
  ASSERT_TRUE(until([&] { return alice.session.task->finished(); }));
  drain_all();
  ASSERT_EQ(alice.seen.size(), 1U);
  const std::string expected = "Failed to bind in-memory endpoint: address in use";
  EXPECT_EQ(std::get<event::Error>(alice.seen[0]).text, expected);
  EXPECT_EQ(alice.read<SessionStatus>([](SessionState& s) { return s.status; }), SessionStatus::failed(expected));
}

TEST_F(Sessions, LeaveStopsAHostThatNeverGetsOnline) {
  const transport::SecretKey key = transport::generate_secret_key();
  transport::MemoryFaults faults;
  faults.never_online = true;
  net->set_faults(transport::public_key_of(key), faults);
  Member& alice = member();
  host(alice, key);
  alice.session.commands.try_send(command::Leave{});
  ASSERT_TRUE(until([&] { return alice.saw<event::Ended>(); }));
  EXPECT_FALSE(alice.saw<event::Started>());
  EXPECT_EQ(alice.read<SessionStatus>([](SessionState& s) { return s.status; }), SessionStatus{});
}

TEST_F(Sessions, AStalledHandshakeLeavesTheHostServing) {
  const transport::SecretKey key = transport::generate_secret_key();
  Member& alice = member();
  host(alice, key);
  ASSERT_TRUE(until([&] { return alice.saw<event::Started>(); }));
  transport::MemoryFaults faults;
  faults.stall_handshake = true;
  net->set_faults(transport::public_key_of(key), faults);
  Member& bob = member();
  join(bob, token_of(alice), "Bob");
  ReplayInfo replay;
  replay.replay_id = 3;
  alice.session.commands.try_send(command::OpenReplay{replay});
  ASSERT_TRUE(until([&] { return alice.read<bool>([](SessionState& s) { return s.open_replays.size() == 1; }); }));
  alice.session.commands.try_send(command::Leave{});
  ASSERT_TRUE(until([&] { return alice.saw<event::Ended>(); }));
  // The joiner gives up at its connect limit.
  clock->advance(15s);
  ASSERT_TRUE(until([&] { return bob.saw<event::Error>(); }));
  EXPECT_EQ(bob.events<event::Error>().at(0).text, "Connection to host timed out");
}

TEST_F(Sessions, TheJoinTokenNeverReachesTheLog) {
  auto& log = capture_log();
  Member& alice = member();
  Member& bob = member();
  Member& cara = member();
  start_three(alice, bob, cara);
  const std::string token = token_of(alice);
  idle_waiters = 0;
  alice.session.commands.try_send(command::Leave{});
  ASSERT_TRUE(until([&] { return bob.saw<event::Ended>() && cara.saw<event::Ended>(); }));
  ASSERT_FALSE(log.messages().empty());
  for (const auto& text : log.messages()) EXPECT_EQ(text.find(token.substr(11, 16)), std::string::npos) << text;
}

// A peer written by hand against the host: it joins and then only does what each test says.
class SilentPeer : public Sessions {
 protected:
  Member& alice = member();
  std::shared_ptr<transport::Endpoint> endpoint;
  std::shared_ptr<transport::Connection> connection;
  transport::BiStream stream;
  transport::TimePoint joined_at;

  void SetUp() override {
    host(alice);
    ASSERT_TRUE(until([&] { return alice.saw<event::Started>(); }));
    auto token = proto::SessionToken::parse(token_of(alice));
    ASSERT_TRUE(token.has_value());
    auto bound = net->bind({});
    ASSERT_TRUE(bound.has_value());
    endpoint = *bound;
    auto connected = endpoint->connect(token->host_key, token->addresses);
    ASSERT_TRUE(connected.has_value());
    connection = *connected;
    auto opened = connection->open_bi();
    ASSERT_TRUE(opened.has_value());
    stream = std::move(*opened);
    ASSERT_TRUE(
        write_to(*stream.send, CollabMessage{proto::Join{"Silent", ClientType{proto::ClientDesktop{VERSION}}}}));
    joined_at = clock->now();
    auto info = read_from(*stream.recv);
    ASSERT_TRUE(std::holds_alternative<CollabMessage>(info));
    // The clock stays put until the link serves, so its heartbeats count from `joined_at`.
    idle_waiters += 1;
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (clock->timed_waiters() < idle_waiters && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::yield();
    }
    ASSERT_EQ(clock->now(), joined_at);
    drain_all();
    ASSERT_TRUE(alice.saw<event::UserJoined>());
  }
  void TearDown() override {
    if (connection) connection->close();
    Sessions::TearDown();
  }
  // Reads until `count` heartbeats came; false when the link ended first.
  bool heartbeats(int count) {
    while (count > 0) {
      auto got = read_from(*stream.recv);
      auto* message = std::get_if<CollabMessage>(&got);
      if (message == nullptr) return false;
      if (message->get_if<proto::Heartbeat>() != nullptr) --count;
    }
    return true;
  }
  void ping_at(transport::TimePoint when) {
    clock->set(when);
    ASSERT_TRUE(write_to(*stream.send, CollabMessage{proto::Ping{0, {1, 1}, {1, 1, 1}}}));
    for (int spin = 0; spin < 1000000; ++spin) {
      if (alice.read<bool>([](SessionState& s) { return !s.pings.empty(); })) return;
      std::this_thread::yield();
    }
    FAIL() << "the ping did not arrive";
  }
};

// The same with the peer log captured from before the host starts, so that no thread logs while the capture
// joins the logger.
class LoggedSilentPeer : public SilentPeer {
 protected:
  void SetUp() override {
    capture_log();
    SilentPeer::SetUp();
  }
  const qh_test::LogCapture& log() { return *log_capture_; }
};

TEST_F(LoggedSilentPeer, AssetRequestsAreAnsweredFiveTimes) {
  proto::AssetBundle bundle;
  bundle.ship_icons.push_back(proto::IconAsset{"Destroyer", {1, 2, 3, 4}, 1, 1});
  auto encoded = encode_shared(CollabMessage{bundle});
  ASSERT_TRUE(encoded.has_value());
  {
    std::lock_guard lock(assets->lock);
    assets->bytes = *encoded;
  }
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(write_to(*stream.send, CollabMessage{proto::RequestAssets{}}));
  ping_at(clock->now());  // handled after the seven requests
  int bundles = 0;
  while (bundles < 5) {
    auto got = read_from(*stream.recv);
    auto* message = std::get_if<CollabMessage>(&got);
    ASSERT_NE(message, nullptr);
    if (const auto* b = message->get_if<proto::AssetBundle>()) {
      EXPECT_EQ(*b, bundle);
      ++bundles;
    }
  }
  const auto messages = log().messages();
  for (int n = 1; n <= 5; ++n) {
    const std::string line = "Sending AssetBundle to peer 1 on request (" + std::to_string(n) + "/5)";
    EXPECT_EQ(std::ranges::count(messages, line), 1) << line;
  }
  EXPECT_EQ(std::ranges::count(messages, std::string("Ignoring RequestAssets from 1: limit reached")), 2);
}

TEST_F(LoggedSilentPeer, AssetAnswersAreCountedBySourceAddressForTheWholeSession) {
  auto encoded = encode_shared(CollabMessage{proto::AssetBundle{}});
  ASSERT_TRUE(encoded.has_value());
  {
    std::lock_guard lock(assets->lock);
    assets->bytes = *encoded;
  }
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(write_to(*stream.send, CollabMessage{proto::RequestAssets{}}));
  ping_at(clock->now());
  connection->close();
  idle_waiters -= 1;
  ASSERT_TRUE(until([&] { return alice.saw<event::UserLeft>(); }));

  // Back from the same address under another name: nothing more.
  HandPeer again = connect_by_hand(token_of(alice));
  ASSERT_NE(answer_as<proto::SessionInfo>(join_by_hand(again, "Someone Else")), nullptr);
  idle_waiters += 1;
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(write_to(*again.stream.send, CollabMessage{proto::RequestAssets{}}));
  ASSERT_TRUE(write_to(*again.stream.send, CollabMessage{proto::Ping{0, {2, 2}, {1, 1, 1}}}));
  ASSERT_TRUE(until([&] {
    return alice.read<bool>(
        [](SessionState& s) { return std::ranges::any_of(s.pings, [](const PingMark& p) { return p.user_id == 2; }); });
  }));
  const auto messages = log().messages();
  EXPECT_EQ(count_starting(messages, "Sending AssetBundle to peer 1 on request"), 5U);
  EXPECT_EQ(count_starting(messages, "Sending AssetBundle to peer 2"), 0U);
  EXPECT_EQ(std::ranges::count(messages, std::string("Ignoring RequestAssets from 2: limit reached")), 2);
  again.connection->close();
}

TEST_F(SilentPeer, APeerHeardFromExactlyThirtySecondsAgoStays) {
  ping_at(joined_at + 10s);
  clock->set(joined_at + 40s);
  EXPECT_TRUE(heartbeats(4));
  EXPECT_FALSE(alice.saw<event::UserLeft>());
}

TEST_F(LoggedSilentPeer, APeerSilentForMoreThanThirtySecondsIsDropped) {
  ping_at(joined_at + 10s - 1ns);
  clock->set(joined_at + 40s);
  ASSERT_TRUE(until([&] { return alice.saw<event::UserLeft>(); }, 50));
  EXPECT_TRUE(alice.events<event::UserLeft>().at(0).timed_out);
  const auto messages = log().messages();
  EXPECT_NE(std::ranges::find(messages, "Peer 1 heartbeat timeout"), messages.end());
  EXPECT_FALSE(heartbeats(100));  // the link has ended
}

// The peer stops reading for `seconds` while it still talks, and the host renders a frame of over 1 MiB every
// 1.2 s meanwhile: more than a pipe holds, so the link's write waits from the first frame on. Gives the most
// the host held at once, and the index of the last frame.
struct Stall {
  std::int64_t held = 0;
  std::uint32_t last_index = 0;
};

class StalledPeer : public LoggedSilentPeer {
 protected:
  static constexpr std::size_t MIB = 1 << 20;

  void stop_reading_for(int seconds, Stall& out) {
    FrameItem frame = large_frame();
    const auto encoded = encode_frame_message(frame);
    ASSERT_TRUE(encoded.has_value());
    ASSERT_GT((*encoded)->size(), MIB);
    // In command passes; a frame every 75 passes.
    const int passes = seconds * 1000 / 16;
    constexpr int FRAME_EVERY = 75;
    out.held = qh_test_heap::reset_heap_peak();
    const transport::TimePoint began = clock->now();
    for (int pass = 0; pass < passes; ++pass) {
      if (pass % FRAME_EVERY == 0) {
        FrameItem copy = frame;
        copy.frame_index = out.last_index = static_cast<std::uint32_t>(pass / FRAME_EVERY);
        // Waits until the host has taken the frame before: every frame goes out, none is dropped here.
        ASSERT_TRUE(alice.session.frames.send(std::move(copy)));
      }
      // The peer still talks, so it is not dropped as silent; it only stops reading. Once its link has
      // ended, its heartbeats go nowhere.
      if (pass % 625 == 0) static_cast<void>(write_to(*stream.send, CollabMessage{proto::Heartbeat{}}));
      clock->advance(16ms);
    }
    ASSERT_GE(clock->now() - began, std::chrono::seconds(seconds) - 16ms);
    out.held = qh_test_heap::heap_peak() - out.held;
  }
};

// What a stalled peer may cost the host: its few newest encoded frames, the frames waiting to be encoded, the
// encoder's buffers and one pipe of bytes; far less than the frames it was offered.
constexpr std::int64_t STALL_HEAP_BOUND = 24 << 20;

TEST_F(StalledPeer, APeerThatStopsReadingForLessThanThirtySecondsCatchesUpWithTheNewestFrame) {
  Stall stall;
  stop_reading_for(25, stall);
  EXPECT_LT(stall.held, STALL_HEAP_BOUND) << "peak " << stall.held / static_cast<double>(MIB) << " MiB";
  // The peer reads again and gets the newest frame; the ones it missed were skipped, not kept for it.
  std::uint32_t frames = 0;
  for (;;) {
    auto got = read_from(*stream.recv);
    auto* message = std::get_if<CollabMessage>(&got);
    ASSERT_NE(message, nullptr);
    if (const auto* f = message->get_if<proto::Frame>()) {
      ++frames;
      if (f->frame_index == stall.last_index) break;
    }
  }
  EXPECT_LT(frames, 10U);
  drain_all();
  EXPECT_FALSE(alice.saw<event::UserLeft>());
}

TEST_F(StalledPeer, APeerThatStopsReadingIsDroppedOnceAWriteWaitedThirtySeconds) {
  Stall stall;
  stop_reading_for(60, stall);
  EXPECT_LT(stall.held, STALL_HEAP_BOUND) << "peak " << stall.held / static_cast<double>(MIB) << " MiB";
  idle_waiters -= 1;
  ASSERT_TRUE(until([&] { return alice.saw<event::UserLeft>(); }, 50));
  EXPECT_TRUE(alice.events<event::UserLeft>().at(0).timed_out);
  const auto messages = log().messages();
  EXPECT_EQ(std::ranges::count(messages, "Peer 1 stopped reading: a write waited 30s"), 1);
  EXPECT_NE(std::ranges::find(messages, "Peer 1 (Silent) left session"), messages.end());
  EXPECT_FALSE(heartbeats(100));  // the link has ended
}

// A host with the peer log captured from before it starts.
class HostLimits : public Sessions {
 protected:
  qh_test::LogCapture& log = capture_log();
  Member& alice = member();
  std::string token;

  void SetUp() override {
    host(alice);
    ASSERT_TRUE(until([&] { return alice.saw<event::Started>(); }));
    // The host says it started before it starts its own threads; once it waits for its next command pass they
    // run, so that a thread start a test refuses is one of its connections'.
    ASSERT_TRUE(timed_waiters_reach(1)) << "the host never waited for its next command pass";
    token = token_of(alice);
  }
  void TearDown() override {
    refuse_thread_start_after(-1);
    Sessions::TearDown();
  }
};

TEST_F(HostLimits, AJoinIsReadWithinAFewKibibytes) {
  std::mt19937 random(3);
  std::string incompressible(10'000, ' ');
  for (char& c : incompressible) c = static_cast<char>('A' + random() % 58);
  struct Case {
    const char* what;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"a payload over 4 KiB", incompressible},
      {"a payload that inflates past 16 KiB", std::string(20'000, 'a')},
  };
  std::uint64_t peer_id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandPeer peer = connect_by_hand(token);
    ASSERT_TRUE(peer.connection);
    ++peer_id;
    // Not even a Rejected: the frame is refused before it is decoded.
    const ReadOutcome answer = join_by_hand(peer, c.name);
    EXPECT_FALSE(std::holds_alternative<CollabMessage>(answer));
    EXPECT_EQ(std::ranges::count(log.messages(), fmt::format("Peer {} did not send Join in time", peer_id)), 1);
  }
  drain_all();
  EXPECT_FALSE(alice.saw<event::UserJoined>());
}

TEST_F(HostLimits, AJoinThatFailsValidationIsRejectedWithTheReason) {
  struct Case {
    std::string name;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {std::string(51, 'n'), "Invalid join request: Join.name too long: 51 > 50"},
      {"", "Invalid join request: Join.name is empty"},
      // A name that would forge a line of the log.
      {"B\n[2026-01-01 00:00:00] [error] X", "Invalid join request: Join.name contains a control character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    HandPeer peer = connect_by_hand(token);
    ASSERT_TRUE(peer.connection);
    const ReadOutcome answer = join_by_hand(peer, c.name);
    const auto* rejected = answer_as<proto::Rejected>(answer);
    ASSERT_NE(rejected, nullptr);
    EXPECT_EQ(rejected->reason, c.reason);
    EXPECT_TRUE(std::holds_alternative<StreamClosed>(read_from(*peer.stream.recv)));
  }
  drain_all();
  EXPECT_FALSE(alice.saw<event::UserJoined>());
}

// Every connection here comes from one address: it holds three places among those that have not joined,
// and a newer connection takes the place of its oldest, which is told why.
TEST_F(HostLimits, ConnectionsThatOpenNoStreamGiveWayToNewerOnesAndAreDroppedAtTheJoinLimit) {
  std::vector<HandPeer> idle;
  for (int i = 0; i < 4; ++i) idle.push_back(connect_by_hand(token));
  const auto displaced = close_of(*idle.front().connection);
  ASSERT_TRUE(displaced.has_value()) << "the oldest of four connections from one address is still open";
  EXPECT_NE(displaced->text.find("too many connections are waiting to join"), std::string::npos) << displaced->text;
  EXPECT_EQ(std::ranges::count(log.messages(), "Peer 1 had not joined when a newer connection needed its place"), 1);

  ASSERT_TRUE(timed_waiters_reach(1 + 3)) << "the three newest links do not all wait for their streams";
  clock->advance(5s);
  for (std::size_t i = 1; i < idle.size(); ++i) {
    EXPECT_TRUE(close_of(*idle[i].connection).has_value()) << "connection " << i << " outlived the join limit";
  }
  // The displaced link notes its end on its own thread, which may come after its connection was seen closed.
  const auto logged_by = std::chrono::steady_clock::now() + 10s;
  while (count_starting(log.messages(), "Failed to accept bi stream from peer: ") < 4U &&
         std::chrono::steady_clock::now() < logged_by) {
    std::this_thread::yield();
  }
  EXPECT_EQ(count_starting(log.messages(), "Failed to accept bi stream from peer: "), 4U);

  Member& bob = member();
  idle_waiters += 2;
  join(bob, token, "Bob");
  ASSERT_TRUE(until([&] { return bob.saw<event::Started>() && alice.saw<event::UserJoined>(); }));
}

// Failed handshakes come as fast as anyone makes them: the host warns of five in any five seconds and counts
// the rest into the next warning.
TEST_F(HostLimits, FailedHandshakesAreWarnedOfAtMostFiveTimesInFiveSeconds) {
  const auto parsed = proto::SessionToken::parse(token);
  ASSERT_TRUE(parsed.has_value());
  const auto refused_attempts = [&](int count) {
    net->set_faults(parsed->host_key, transport::MemoryFaults{.accept_error = true});
    for (int i = 0; i < count; ++i) {
      auto bound = net->bind({});
      ASSERT_TRUE(bound.has_value());
      EXPECT_FALSE((*bound)->connect(parsed->host_key, parsed->addresses).has_value());
    }
    net->set_faults(parsed->host_key, {});
  };
  // The host takes connections in order: once a member that came after them has joined, each was seen.
  const auto join_after = [&](Member& m, const char* name, std::size_t joined) {
    idle_waiters += 2;
    join(m, token, name);
    ASSERT_TRUE(until([&] { return m.saw<event::Started>() && alice.events<event::UserJoined>().size() == joined; }));
  };
  ASSERT_NO_FATAL_FAILURE(refused_attempts(12));
  ASSERT_NO_FATAL_FAILURE(join_after(member(), "Bob", 1));
  EXPECT_EQ(count_starting(log.messages(), "Failed to accept connection: "), 5U);
  clock->advance(5s);
  ASSERT_NO_FATAL_FAILURE(refused_attempts(1));
  ASSERT_NO_FATAL_FAILURE(join_after(member(), "Cara", 2));
  const auto messages = log.messages();
  EXPECT_EQ(count_starting(messages, "Failed to accept connection: "), 6U);
  EXPECT_NE(
      std::ranges::find(messages, "Failed to accept connection: accept failed (7 more failed since the last warning)"),
      messages.end());
}

TEST_F(HostLimits, TheThirteenthMemberIsRefusedUntilAPlaceIsFree) {
  std::vector<HandPeer> joined;
  for (int i = 0; i < 12; ++i) {
    // Three machines, each with as many members as one address may hold.
    net->bind_at({127, 0, 0, static_cast<std::uint8_t>(10 + i / 4)});
    joined.push_back(connect_by_hand(token));
    ASSERT_TRUE(joined.back().connection);
    ASSERT_NE(answer_as<proto::SessionInfo>(join_by_hand(joined.back(), fmt::format("P{}", i))), nullptr) << i;
  }
  net->bind_at({127, 0, 0, 20});
  HandPeer thirteenth = connect_by_hand(token);
  const ReadOutcome refused = join_by_hand(thirteenth, "P12");
  const auto* rejected = answer_as<proto::Rejected>(refused);
  ASSERT_NE(rejected, nullptr);
  EXPECT_EQ(rejected->reason, "Session is full (12 peers)");

  joined.front().connection->close();
  idle_waiters += 11;
  ASSERT_TRUE(until([&] { return alice.saw<event::UserLeft>(); }));
  HandPeer later = connect_by_hand(token);
  EXPECT_NE(answer_as<proto::SessionInfo>(join_by_hand(later, "P13")), nullptr);
  for (HandPeer& m : joined) m.connection->close();
  later.connection->close();
}

// A household behind one router joins; past its share one address is refused with a reason of its own, while
// other addresses still get in.
TEST_F(HostLimits, OneAddressHoldsAtMostFourMemberPlaces) {
  constexpr std::size_t PLACES_PER_ADDRESS = 4;
  std::vector<HandPeer> household;
  for (std::size_t i = 0; i < PLACES_PER_ADDRESS; ++i) {
    household.push_back(connect_by_hand(token));
    ASSERT_NE(answer_as<proto::SessionInfo>(join_by_hand(household.back(), fmt::format("H{}", i))), nullptr) << i;
  }
  HandPeer fifth = connect_by_hand(token);
  const ReadOutcome refused = join_by_hand(fifth, "H4");
  const auto* rejected = answer_as<proto::Rejected>(refused);
  ASSERT_NE(rejected, nullptr);
  EXPECT_EQ(rejected->reason, "Too many members from your address (4 at most)");
  EXPECT_TRUE(rejected->reason.starts_with(SAME_SOURCE_REASON));

  net->bind_at({127, 0, 0, 2});
  HandPeer neighbour = connect_by_hand(token);
  EXPECT_NE(answer_as<proto::SessionInfo>(join_by_hand(neighbour, "Neighbour")), nullptr);

  // A place of the address that is given back serves its next joiner.
  household.front().connection->close();
  idle_waiters += PLACES_PER_ADDRESS;  // the links still served
  ASSERT_TRUE(until([&] { return alice.saw<event::UserLeft>(); }));
  net->bind_at({127, 0, 0, 1});
  HandPeer later = connect_by_hand(token);
  EXPECT_NE(answer_as<proto::SessionInfo>(join_by_hand(later, "H5")), nullptr);
  for (HandPeer* m : {&fifth, &neighbour, &later}) m->connection->close();
  for (HandPeer& m : household) m.connection->close();
}

TEST_F(HostLimits, AThreadThatCannotStartRefusesOnlyItsConnection) {
  // The link's thread, then (one start later) its reader's.
  struct Case {
    int starts_before_refusal;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {0, "Refusing the connection of peer 1: its thread did not start: thread start"},
      {1, "Peer 2 link failed: thread start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    refuse_thread_start_after(c.starts_before_refusal);
    HandPeer refused = connect_by_hand(token);
    ASSERT_TRUE(refused.connection);
    const ReadOutcome answer = join_by_hand(refused, "Bob");
    // The reader starts after the catch-up, so the member was there for a moment.
    while (refused.stream.recv && std::holds_alternative<CollabMessage>(read_from(*refused.stream.recv))) {
    }
    EXPECT_TRUE(c.starts_before_refusal == 0 ? !std::holds_alternative<CollabMessage>(answer)
                                             : answer_as<proto::SessionInfo>(answer) != nullptr);
    EXPECT_EQ(count_starting(log.messages(), c.logged), 1U);
  }
  // Only the member of the second case joined, and left again.
  EXPECT_TRUE(
      until([&] { return alice.events<event::UserJoined>().size() == 1 && alice.events<event::UserLeft>().size() == 1; }));

  Member& cara = member();
  idle_waiters += 2;
  join(cara, token, "Cara");
  ASSERT_TRUE(until([&] { return cara.saw<event::Started>() && alice.events<event::UserJoined>().size() == 2; }));
}

// The session's own threads: the connection acceptor, then the frame forwarder.
TEST_F(Sessions, AThreadOfTheHostThatCannotStartEndsTheSessionWithAnError) {
  for (int starts_before_refusal : {0, 1}) {
    SCOPED_TRACE(starts_before_refusal);
    refuse_thread_start_after(starts_before_refusal);
    Member& alice = member();
    host(alice);
    ASSERT_TRUE(until([&] { return alice.saw<event::Ended>(); }));
    idle_waiters = 0;
    const auto errors = alice.events<event::Error>();
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_TRUE(errors[0].text.starts_with("Collab host session failed: thread start")) << errors[0].text;
    EXPECT_EQ(alice.seen.back().index(), SessionEvent{event::Ended{}}.index());
    EXPECT_EQ(alice.read<SessionStatus>([](SessionState& s) { return s.status; }),
              SessionStatus::failed(errors[0].text));
    alice.session.task->wait();
  }
  refuse_thread_start_after(-1);
}

TEST_F(LoggedSilentPeer, ASilentMemberIsDroppedAtTheHeartbeatLimitWhileAWriteWaits) {
  ping_at(joined_at);
  clock->set(joined_at + 20s);
  // A frame bigger than the pipe: the link's write waits, as the peer reads nothing.
  ASSERT_TRUE(alice.session.frames.send(large_frame()));
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (net->buffered_bytes() < MemoryTransport::DEFAULT_PIPE_CAPACITY && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::yield();
  }
  ASSERT_GE(net->buffered_bytes(), MemoryTransport::DEFAULT_PIPE_CAPACITY);
  clock->set(joined_at + 30s + 1ms);
  ASSERT_TRUE(until([&] { return alice.saw<event::UserLeft>(); }, 50));
  // Long before the write's own limit.
  EXPECT_LT(clock->now(), joined_at + 40s);
  EXPECT_TRUE(alice.events<event::UserLeft>().at(0).timed_out);
  const auto messages = log().messages();
  EXPECT_EQ(std::ranges::count(messages, "Peer 1 heartbeat timeout"), 1);
  EXPECT_EQ(count_starting(messages, "Peer 1 stopped reading"), 0U);
}

// Strokes drawn again and again while a member does not read overflow its pipe and then its queue; once it
// reads again it is brought back in line with the whole set before anything else comes.
TEST_F(SilentPeer, AMemberWhoseQueueOverflowedGetsTheWholeSetOnceItReads) {
  constexpr std::uint64_t IDS = 20;
  constexpr int ROUNDS = 10;
  std::mt19937 random(11);
  std::uniform_real_distribution<float> coordinate(0.0F, 1000.0F);
  std::map<std::uint64_t, Annotation> last;
  for (int round = 0; round < ROUNDS; ++round) {
    for (std::uint64_t id = 1; id <= IDS; ++id) {
      proto::annotation::FreehandStroke stroke{{}, {255, 0, 0, 255}, 2.0F};
      for (int i = 0; i < 5000; ++i) stroke.points.push_back({coordinate(random), coordinate(random)});
      last[id] = stroke;
      ASSERT_TRUE(alice.session.actions.send(action::Annotation{annotation_op::Set{std::nullopt, stroke, id, 0}}));
    }
  }
  const auto host_shows = [&] {
    std::map<std::uint64_t, Annotation> held;
    alice.read<bool>([&](SessionState& s) {
      if (!s.replay_annotations) return false;
      for (std::size_t i = 0; i < s.replay_annotations->ids.size(); ++i) {
        held[s.replay_annotations->ids[i]] = s.replay_annotations->annotations[i];
      }
      return true;
    });
    return held;
  };
  ASSERT_TRUE(until([&] { return host_shows() == last; })) << "the host did not draw every stroke";
  // No heartbeat is due yet: the first one the member reads comes after all the link had for it.
  ASSERT_LT(clock->now(), joined_at + 10s);
  clock->set(joined_at + 10s);
  std::map<std::uint64_t, Annotation> shown;
  for (;;) {
    auto got = read_from(*stream.recv);
    auto* message = std::get_if<CollabMessage>(&got);
    ASSERT_NE(message, nullptr) << "the link ended";
    if (message->get_if<proto::Heartbeat>() != nullptr) break;
    if (const auto* set = message->get_if<proto::SetAnnotation>(); set != nullptr && !set->board_id) {
      shown[set->id] = set->annotation;
    }
    if (const auto* sync = message->get_if<proto::AnnotationSync>(); sync != nullptr && !sync->board_id) {
      shown.clear();
      for (std::size_t i = 0; i < sync->ids.size(); ++i) shown[sync->ids[i]] = sync->annotations[i];
    }
  }
  EXPECT_EQ(shown.size(), last.size());
  EXPECT_TRUE(shown == last) << "the member shows strokes the host has replaced";
}

// A member whose queue overflows again and again is sent the parts it missed at most every 5 s.
TEST_F(SilentPeer, AMemberWhoseQueueOverflowsAgainIsResyncedAtMostEveryFiveSeconds) {
  std::mt19937 random(12);
  std::uniform_real_distribution<float> coordinate(0.0F, 1000.0F);
  // More than the member's pipe and queue hold while it does not read.
  const auto flood = [&] {
    for (std::uint64_t i = 0; i < 200; ++i) {
      proto::annotation::FreehandStroke stroke{{}, {255, 0, 0, 255}, 2.0F};
      for (int p = 0; p < 5000; ++p) stroke.points.push_back({coordinate(random), coordinate(random)});
      EXPECT_TRUE(
          alice.session.actions.send(action::Annotation{annotation_op::Set{std::nullopt, stroke, 1 + i % 20, 0}}));
    }
  };
  const auto host_applied = [&](std::uint64_t actions) {
    return until([&] {
      return alice.read<std::uint64_t>([](SessionState& s) { return s.replay_annotations_revision; }) >= actions;
    });
  };
  // The replay's set comes whole only in a resync; a heartbeat is written once nothing else is due.
  const auto read_until_sync_or_heartbeat = [&]() -> std::optional<bool> {
    for (;;) {
      auto got = read_from(*stream.recv);
      auto* message = std::get_if<CollabMessage>(&got);
      if (message == nullptr) return std::nullopt;
      if (const auto* sync = message->get_if<proto::AnnotationSync>(); sync != nullptr && !sync->board_id) return true;
      if (message->get_if<proto::Heartbeat>() != nullptr) return false;
    }
  };
  flood();
  ASSERT_TRUE(host_applied(200));
  clock->set(joined_at + 6s);
  ASSERT_EQ(read_until_sync_or_heartbeat(), std::optional<bool>(true)) << "the first overflow brought no resync";
  flood();
  ASSERT_TRUE(host_applied(400));
  ASSERT_LT(clock->now(), joined_at + 10s);
  // Due at the same time as the link's first heartbeat: the heartbeat comes first, the resync waits.
  clock->set(joined_at + 10s);
  EXPECT_EQ(read_until_sync_or_heartbeat(), std::optional<bool>(false)) << "resynced again within 5 s";
  clock->set(joined_at + 12s);
  EXPECT_EQ(read_until_sync_or_heartbeat(), std::optional<bool>(true)) << "no resync once 5 s had passed";
}

// A member's frames are read no faster than its byte rate allows, refused ones included: incompressible frames of
// 3 MiB that fail their checks cost 6 MiB each (on the wire and inflated) of its 16 MiB a second, and what comes
// past the burst waits on the stream until time has passed.
TEST_F(LoggedSilentPeer, AMembersRefusedFramesAreReadNoFasterThanItsByteRate) {
  std::mt19937 random(9);
  proto::SelfSilhouette mismatched{std::vector<std::uint8_t>(std::size_t{3} << 20), 1, 1};
  for (auto& byte : mismatched.data) byte = static_cast<std::uint8_t>(random());
  auto encoded = encode_shared(CollabMessage{std::move(mismatched)});
  ASSERT_TRUE(encoded.has_value());
  constexpr int OFFERED = 8;
  std::thread flood([&] {
    for (int i = 0; i < OFFERED; ++i) {
      if (!write_bytes(*stream.send, *encoded)) return;
    }
  });
  const auto refused = [&] { return count_starting(log().messages(), "Peer 1 sent invalid message"); };
  // The reader waits for its rate with a deadline once the burst is spent.
  ASSERT_TRUE(timed_waiters_reach(idle_waiters + 1)) << refused() << " frames were read";
  EXPECT_EQ(refused(), 3U);
  clock->advance(1s);
  ASSERT_TRUE(timed_waiters_reach(idle_waiters + 1));
  EXPECT_EQ(refused(), 6U);
  drain_all();
  EXPECT_FALSE(alice.saw<event::UserLeft>()) << "a member within its refusals was dropped";
  connection->close();
  flood.join();
}

TEST_F(SilentPeer, AMembersFloodWaitsOnTheStreamOnceItsReceiveBudgetIsHeld) {
  // The link's write waits, so nothing the member sends is handled meanwhile.
  ASSERT_TRUE(alice.session.frames.send(large_frame()));
  std::mt19937 random(5);
  proto::ReplayOpened opened;
  opened.replay_id = 4;
  opened.map_image_png.resize(1 << 20);
  for (auto& byte : opened.map_image_png) byte = static_cast<std::uint8_t>(random());
  constexpr int OFFERED = 24;
  std::atomic<int> written = 0;
  const std::int64_t start = qh_test_heap::reset_heap_peak();
  std::thread flood([&] {
    for (int i = 0; i < OFFERED; ++i) {
      if (!write_to(*stream.send, CollabMessage{opened})) return;
      ++written;
    }
  });
  // Without the budget the reader takes 16 of them, and the pipe one more, before the member has to wait.
  const auto give_up = std::chrono::steady_clock::now() + 3s;
  while (written < OFFERED && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  EXPECT_LE(written.load(), 8);
  // Four to five of them held, decoded, with the test's own copies and the frame; twice that without a budget.
  EXPECT_LT(qh_test_heap::heap_peak() - start, std::int64_t{24} << 20);
  connection->close();
  flood.join();
}

}  // namespace
}  // namespace qh_collab_client

namespace qh_collab_client {
namespace {

// A host written by hand: it takes the joiner's stream and Join and then only does what each test says.
class SilentHost : public Sessions {
 protected:
  std::shared_ptr<transport::Endpoint> endpoint;
  std::shared_ptr<transport::Connection> connection;
  transport::BiStream stream;
  Member& bob = member();

  void SetUp() override {
    transport::EndpointOptions options;
    options.secret_key = transport::generate_secret_key();
    auto bound = net->bind(options);
    ASSERT_TRUE(bound.has_value());
    endpoint = *bound;
    ASSERT_TRUE(endpoint->wait_online().has_value());
    const proto::SessionToken token{endpoint->public_key(), endpoint->direct_addresses()};
    join(bob, token.encode(), "Bob");
    auto accepted = endpoint->accept();
    ASSERT_TRUE(accepted.has_value());
    connection = *accepted;
    auto opened = connection->accept_bi();
    ASSERT_TRUE(opened.has_value());
    stream = std::move(*opened);
    auto join_message = read_from(*stream.recv);
    ASSERT_TRUE(std::holds_alternative<CollabMessage>(join_message));
    joined_at = clock->now();
  }
  void TearDown() override {
    if (connection) connection->close();
    endpoint->close();
    Sessions::TearDown();
  }
  // Steps the clock to `when` once the joiner waits on it.
  void advance_to(transport::TimePoint when) {
    const auto give_up = std::chrono::steady_clock::now() + 2s;
    while (clock->timed_waiters() < 1 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
    clock->set(when);
  }
  void answer() {
    proto::SessionInfo info;
    info.quillhaven_version = VERSION;
    info.assigned_identity = proto::PeerIdentity{.user_id = 1, .name = "Bob", .color = {1, 2, 3}};
    ASSERT_TRUE(write_to(*stream.send, CollabMessage{std::move(info)}));
  }
  transport::TimePoint joined_at;
};

TEST_F(SilentHost, AHostThatNeverAnswersTimesTheHandshakeOutAfterTenSeconds) {
  advance_to(joined_at + 10s - 1ns);
  // Still waiting: the joiner's read is back in its timed wait and nothing was sent.
  advance_to(joined_at + 10s - 1ns);
  drain_all();
  EXPECT_TRUE(bob.seen.empty());
  advance_to(joined_at + 10s);
  ASSERT_TRUE(until([&] { return bob.saw<event::Error>(); }, 1));
  EXPECT_EQ(bob.events<event::Error>().at(0).text, "Handshake timed out");
  EXPECT_EQ(bob.read<SessionStatus>([](SessionState& s) { return s.status; }).kind, SessionStatus::Kind::Connecting);
  EXPECT_FALSE(bob.saw<event::Ended>());
}

TEST_F(SilentHost, AHostSilentForMoreThanThirtySecondsIsLost) {
  answer();
  idle_waiters = 1;
  ASSERT_TRUE(until([&] { return bob.saw<event::Started>(); }, 5));
  EXPECT_EQ(bob.read<std::string>([](SessionState& s) { return s.users.at(0).name; }), "Host");
  advance_to(joined_at + 41s);
  ASSERT_TRUE(until([&] { return bob.saw<event::Ended>(); }, 5));
  ASSERT_EQ(bob.events<event::Error>().size(), 1U);
  EXPECT_EQ(bob.events<event::Error>()[0].text, "Connection to host lost (no response for 30s)");
  EXPECT_EQ(bob.seen.back().index(), SessionEvent{event::Ended{}}.index());
}

}  // namespace
}  // namespace qh_collab_client
