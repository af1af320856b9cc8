// The joining side against a host written by hand that stops reading, and against a transport whose calls
// throw: the session ends, with the events the user interface needs, and never takes the program with it.

#include "qh_collab_client/peer/session.hpp"

#include "peer/wire.hpp"
#include "qh_collab_client/transport/memory_transport.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <random>
#include <thread>

namespace qh_collab_client {
namespace {

using namespace std::chrono_literals;
using transport::ManualClock;
using transport::MemoryTransport;

// Goes into both the Join and the host's SessionInfo, so the two sides of the handshake name the
// same version.
constexpr const char* VERSION = "1.0.2";
// Small pipes, so that one message fills the way to a host that stops reading.
constexpr std::size_t PIPE = 4096;
// Compared as a whole text in expect_lost, so a change to the session's wording has to be made
// here too.
const std::string LOST = "Connection to host lost (no response for 30s)";

// Calls that throw as an exhausted heap would, once armed.
struct Throws {
  // Atomic because the test thread arms the switches while the session's own threads read them.
  std::atomic<bool> on_write{false};
  std::atomic<bool> on_read{false};
};

// Passes each call on to the stream it owns; only write_all looks at the shared switch.
class ThrowingSend final : public transport::SendStream {
 public:
  ThrowingSend(std::unique_ptr<transport::SendStream> inner, std::shared_ptr<Throws> throws)
      : inner_(std::move(inner)), throws_(std::move(throws)) {}
  transport::Result<void> write_all(std::span<const std::byte> bytes, transport::Deadline deadline) override {
    // Thrown before the inner write, so none of the message reaches the pipe.
    if (throws_->on_write) throw std::bad_alloc();
    return inner_->write_all(bytes, deadline);
  }
  transport::Result<void> finish() override { return inner_->finish(); }
  void reset(std::uint64_t code) override { inner_->reset(code); }

 private:
  std::unique_ptr<transport::SendStream> inner_;
  std::shared_ptr<Throws> throws_;
};

class ThrowingRecv final : public transport::RecvStream {
 public:
  ThrowingRecv(std::unique_ptr<transport::RecvStream> inner, std::shared_ptr<Throws> throws)
      : inner_(std::move(inner)), throws_(std::move(throws)) {}
  // Throws once bytes came, so that a read already waiting when the fault is armed throws too.
  transport::Result<std::size_t> read(std::span<std::byte> buffer, transport::Deadline deadline) override {
    // The inner read comes first and may block; if the switch is armed when it returns, its result
    // is lost with the exception, whether it was bytes or an error.
    auto got = inner_->read(buffer, deadline);
    if (throws_->on_read) throw std::bad_alloc();
    return got;
  }
  void stop(std::uint64_t code) override { inner_->stop(code); }

 private:
  std::unique_ptr<transport::RecvStream> inner_;
  std::shared_ptr<Throws> throws_;
};

// Opened and accepted streams both go through wrap, so no stream of this connection escapes the
// switches.
class ThrowingConnection final : public transport::Connection {
 public:
  ThrowingConnection(std::shared_ptr<transport::Connection> inner, std::shared_ptr<Throws> throws)
      : inner_(std::move(inner)), throws_(std::move(throws)) {}
  transport::Result<transport::BiStream> open_bi(transport::Deadline deadline) override {
    return wrap(inner_->open_bi(deadline));
  }
  transport::Result<transport::BiStream> accept_bi(transport::Deadline deadline) override {
    return wrap(inner_->accept_bi(deadline));
  }
  transport::HostAddress remote_address() const override { return inner_->remote_address(); }
  void close(std::uint64_t code, std::string_view reason) override { inner_->close(code, reason); }

 private:
  // An error passes through unchanged. Otherwise both halves are moved into wrappers that share
  // the fixture's Throws, so arming it later still reaches streams that are already open.
  transport::Result<transport::BiStream> wrap(transport::Result<transport::BiStream> stream) {
    if (!stream) return stream;
    return transport::BiStream{std::make_unique<ThrowingSend>(std::move(stream->send), throws_),
                               std::make_unique<ThrowingRecv>(std::move(stream->recv), throws_)};
  }
  std::shared_ptr<transport::Connection> inner_;
  std::shared_ptr<Throws> throws_;
};

// Only connect wraps its result, since the session under test dials out; a connection from accept
// would come back without the faults.
class ThrowingEndpoint final : public transport::Endpoint {
 public:
  ThrowingEndpoint(std::shared_ptr<transport::Endpoint> inner, std::shared_ptr<Throws> throws)
      : inner_(std::move(inner)), throws_(std::move(throws)) {}
  transport::PublicKey public_key() const override { return inner_->public_key(); }
  transport::Result<void> wait_online(transport::Deadline deadline) override { return inner_->wait_online(deadline); }
  bool is_online() const override { return inner_->is_online(); }
  std::vector<transport::HostAddress> direct_addresses() const override { return inner_->direct_addresses(); }
  transport::Result<std::shared_ptr<transport::Connection>> accept(transport::Deadline deadline) override {
    return inner_->accept(deadline);
  }
  transport::Result<std::shared_ptr<transport::Connection>> connect(const transport::PublicKey& host_key,
                                                                    std::span<const transport::HostAddress> addresses,
                                                                    transport::Deadline deadline) override {
    auto connection = inner_->connect(host_key, addresses, deadline);
    if (!connection) return connection;
    return std::make_shared<ThrowingConnection>(std::move(*connection), throws_);
  }
  void close() override { inner_->close(); }

 private:
  std::shared_ptr<transport::Endpoint> inner_;
  std::shared_ptr<Throws> throws_;
};

// The outermost of the wrappers: bind gives a ThrowingEndpoint, its connect a ThrowingConnection,
// and that one's streams throw. One Throws object is handed down the whole chain.
class ThrowingTransport final : public transport::CollabTransport {
 public:
  ThrowingTransport(std::shared_ptr<transport::CollabTransport> inner, std::shared_ptr<Throws> throws)
      : inner_(std::move(inner)), throws_(std::move(throws)) {}
  std::string_view name() const override { return inner_->name(); }
  transport::Result<std::shared_ptr<transport::Endpoint>> bind(const transport::EndpointOptions& options) override {
    auto endpoint = inner_->bind(options);
    if (!endpoint) return endpoint;
    return std::make_shared<ThrowingEndpoint>(std::move(*endpoint), throws_);
  }
  // The inner transport's clock, so the session runs on the same ManualClock that the tests move.
  transport::Clock& clock() override { return inner_->clock(); }

 private:
  std::shared_ptr<transport::CollabTransport> inner_;
  std::shared_ptr<Throws> throws_;
};

// A joiner connected to a host that answers its Join and then only does what each test says.
class HeldHost : public ::testing::Test, public test::SeenEvents {
 protected:
  // Must stay declared before `net`, whose initializer uses it.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<MemoryTransport> net = std::make_shared<MemoryTransport>(clock, PIPE);
  std::shared_ptr<Throws> throws = std::make_shared<Throws>();
  std::shared_ptr<transport::Endpoint> endpoint;
  std::shared_ptr<transport::Connection> connection;
  transport::BiStream stream;
  std::shared_ptr<SessionState> state = std::make_shared<SessionState>();
  CollabSession session;
  // Clock time just after the host's last message in SetUp; the tests count the 30 s of silence
  // from here.
  transport::TimePoint answered_at;

  // Plays the host's half of the handshake in order: bind, put the key and addresses into a token,
  // start the joiner with it, accept its connection and stream, read its first message, answer.
  // The fixture is ready once the joiner reports Started.
  void SetUp() override {
    transport::EndpointOptions options;
    options.secret_key = transport::generate_secret_key();
    auto bound = net->bind(options);
    ASSERT_TRUE(bound.has_value());
    endpoint = *bound;
    const proto::SessionToken token{endpoint->public_key(), endpoint->direct_addresses()};
    // Only the joiner gets the throwing transport. The host side uses `net` directly, so an armed
    // fault never hits the test's own reads and writes.
    session = start_session(std::make_shared<ThrowingTransport>(net, throws),
                            session_config::Join{token.encode(), "Bob", VERSION}, state);
    auto accepted = endpoint->accept();
    ASSERT_TRUE(accepted.has_value());
    connection = *accepted;
    auto opened = connection->accept_bi();
    ASSERT_TRUE(opened.has_value());
    stream = std::move(*opened);
    ASSERT_TRUE(std::holds_alternative<CollabMessage>(read_from(*stream.recv)));
    proto::SessionInfo info;
    info.quillhaven_version = VERSION;
    info.assigned_identity = proto::PeerIdentity{.user_id = 1, .name = "Bob", .color = {1, 2, 3}};
    ASSERT_TRUE(write_to(*stream.send, CollabMessage{std::move(info)}));
    // Read before the wait below, which may itself move the clock on by up to 5 steps of 16 ms, or
    // 80 ms.
    answered_at = clock->now();
    ASSERT_TRUE(until([&] { return saw<event::Started>(); }, 0, 5));
  }
  // Closing the host's side frees a joiner that is still held in a write, so that nothing outlives the test.
  void TearDown() override {
    // Null when SetUp stopped before the host had accepted a connection.
    if (connection) connection->close();
    endpoint->close();
    // The result is ignored because the session may have ended already in the test body.
    session.commands.try_send(command::Leave{});
    EXPECT_TRUE(until([&] { return session.task->finished(); }, 0));
    session.task->wait();
  }

  void drain() {
    while (auto event = session.events.try_recv()) seen.push_back(std::move(*event));
  }
  // Time moved on before the session has begun its timed wait would be spent without it. After 2 s
  // of wall time this returns without failing, and the caller's own checks decide.
  void wait_for_waiters(std::size_t count) {
    const auto give_up = std::chrono::steady_clock::now() + 2s;
    while (clock->timed_waiters() < count && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  }
  // Moves the clock on in command-pass steps, each once `waiters` timed waits are in progress, until `done`.
  // A step lets `settle` of wall time pass first, for work on threads that wait on no clock.
  bool until(const std::function<bool()>& done, std::size_t waiters, int steps = 100,
             std::chrono::milliseconds settle_for = 5ms) {
    // `steps` also bounds the virtual time: the default 100 steps move the clock by at most 1.6 s,
    // so a caller can keep well away from the 30 s limit.
    for (int i = 0; i < steps; ++i) {
      drain();
      if (done()) return true;
      wait_for_waiters(waiters);
      const auto settle = std::chrono::steady_clock::now() + settle_for;
      // Draining while it settles lets `done` see an event as soon as it arrives, so a long
      // `settle_for` costs its full time only when nothing happens.
      while (std::chrono::steady_clock::now() < settle) {
        drain();
        if (done()) return true;
        std::this_thread::yield();
      }
      clock->advance(16ms);
    }
    // A last look after the final advance, which no settling time follows.
    drain();
    return done();
  }

  // Has the joiner write a message larger than the pipe to the host, which reads none of it.
  void hold_a_write() {
    // 16 pipes' worth, 65536 bytes. Random bytes stay larger than the pipe even if the message is
    // compressed, and the fixed seed gives the same ones on each run.
    std::vector<std::uint8_t> noise(16 * PIPE);
    std::mt19937 random(3);
    for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
    ASSERT_TRUE(session.actions.try_send(action::SelfSilhouette{std::move(noise), 64, 64}));
    // The next command pass writes it.
    ASSERT_TRUE(until([&] { return net->buffered_bytes() >= PIPE; }, 1, 5, 500ms))
        << "the joiner never filled the pipe";
  }
  // The joiner's end after an error, in the order the user interface relies on.
  void expect_lost() {
    // An assertion, not an expectation, because the next line indexes the first element.
    ASSERT_EQ(events<event::Error>().size(), 1U);
    EXPECT_EQ(events<event::Error>()[0].text, LOST);
    ASSERT_EQ(events<event::Ended>().size(), 1U);
    // The index compares only the kind of event: Ended has to be the very last one, with the error
    // somewhere before it.
    EXPECT_EQ(seen.back().index(), SessionEvent{event::Ended{}}.index());
  }
};

// The write stays blocked throughout, as the host never reads. 60 steps of 16 ms are 960 ms, so
// the step budget by itself keeps the wait below the 1 s checked afterwards.
TEST_F(HeldHost, LeaveIsTakenAtOnceWhileAWriteIsHeld) {
  hold_a_write();
  const transport::TimePoint asked = clock->now();
  ASSERT_TRUE(session.commands.try_send(command::Leave{}));
  ASSERT_TRUE(until([&] { return saw<event::Ended>(); }, 0, 60));
  EXPECT_LT(clock->now() - asked, 1s);
  EXPECT_FALSE(saw<event::Error>()) << "leaving is not a failure";
  EXPECT_TRUE(until([&] { return session.task->finished(); }, 0));
}

// Brackets the limit from both sides: at 29 s of silence nothing may have been reported, and from
// 40 s on the session has to end with the lost-connection text.
TEST_F(HeldHost, AWriteTheHostNeverTakesEndsTheSessionWithinTheHeartbeatLimit) {
  hold_a_write();
  // The session has to be in a timed wait before the clock jumps; the same wait after the jump
  // gives it time to react before the events are checked.
  wait_for_waiters(1);
  clock->set(answered_at + 29s);
  wait_for_waiters(1);
  drain();
  EXPECT_FALSE(saw<event::Error>() || saw<event::Ended>()) << "ended before the limit";
  clock->set(answered_at + 40s);
  ASSERT_TRUE(until([&] { return saw<event::Ended>(); }, 0, 20));
  expect_lost();
}

// The host went quiet 25 s before the write that it does not take: the silence is judged at the next
// ticks, not only once the write gives up 30 s after it began.
TEST_F(HeldHost, TheHostsSilenceIsJudgedWhileAWriteIsHeld) {
  // The write starts at 25 s or later, so its own 30 s would last until at least 55 s. Ending at
  // 40 s plus at most 80 ms of steps can therefore only come from judging the host's silence.
  wait_for_waiters(1);
  clock->set(answered_at + 25s);
  hold_a_write();
  wait_for_waiters(1);
  clock->set(answered_at + 40s);
  ASSERT_TRUE(until([&] { return saw<event::Ended>(); }, 0, 5));
  EXPECT_LT(clock->now(), answered_at + 41s);
  expect_lost();
}

// Armed before the ping is queued, so the first write after the handshake that reaches the stream
// throws. The exception has to become one error event and a finished task instead of ending the
// program.
TEST_F(HeldHost, AThrowingWriteEndsTheSessionWithAnError) {
  throws->on_write = true;
  ASSERT_TRUE(session.actions.try_send(action::Ping{{1.0F, 2.0F}}));
  ASSERT_TRUE(until([&] { return saw<event::Ended>(); }, 0, 20, 500ms));
  ASSERT_EQ(events<event::Error>().size(), 1U);
  EXPECT_EQ(events<event::Error>()[0].text, "Collab session failed: std::bad_alloc");
  EXPECT_TRUE(until([&] { return session.task->finished(); }, 0));
}

TEST_F(HeldHost, AThrowingReadEndsTheSessionWithAnError) {
  throws->on_read = true;
  // The joiner's reader may already be blocked in the inner read; these bytes release it, and the
  // wrapper then throws. The heartbeat itself never reaches the session.
  ASSERT_TRUE(write_to(*stream.send, CollabMessage{proto::Heartbeat{}}));
  ASSERT_TRUE(until([&] { return saw<event::Ended>(); }, 0, 20, 500ms));
  ASSERT_EQ(events<event::Error>().size(), 1U);
  EXPECT_EQ(events<event::Error>()[0].text, "Collab session failed: std::bad_alloc");
  EXPECT_EQ(seen.back().index(), SessionEvent{event::Ended{}}.index());
}

// Dials the joiner from a second endpoint, at the address the host saw it connect from.
TEST_F(HeldHost, TheJoiningEndpointTakesNoConnection) {
  auto bound = net->bind({});
  ASSERT_TRUE(bound.has_value());
  const transport::HostAddress joiner = connection->remote_address();
  const transport::PublicKey any_key = transport::public_key_of(transport::generate_secret_key());
  // Nothing moves the manual clock here, so the refusal has to come without the deadline running
  // out. Checking the kind keeps some other failure from passing the test.
  auto probe = (*bound)->connect(any_key, std::span(&joiner, 1), clock->after(1s));
  ASSERT_FALSE(probe.has_value());
  EXPECT_EQ(probe.error().kind, transport::ErrorKind::Refused) << probe.error().text;
}

// A transport that fails the session before it gets going, with what `fail` throws.
class BrokenClock final : public transport::CollabTransport {
 public:
  explicit BrokenClock(std::function<void()> fail) : fail_(std::move(fail)) {}
  std::string_view name() const override { return "broken"; }
  transport::Result<std::shared_ptr<transport::Endpoint>> bind(const transport::EndpointOptions&) override {
    return std::unexpected(transport::TransportError{transport::ErrorKind::Bind, "no"});
  }
  // Both test cases throw from `fail_`, so the return is reached only by a callable that comes
  // back normally.
  transport::Clock& clock() override {
    fail_();
    return *transport::steady_clock();
  }

 private:
  std::function<void()> fail_;
};

// Covers an exception with a message and a thrown int, which has none and so gets the fixed
// "unknown error" text. Neither may escape from start_session or the task.
TEST(SessionFailure, AnExceptionThatEscapesASessionIsItsErrorEvent) {
  struct Case {
    std::function<void()> fail;
    std::string text;
  };
  const std::vector<Case> cases = {
      {[] { throw std::bad_alloc(); }, "Collab session failed: std::bad_alloc"},
      {[] { throw 7; }, "Collab session failed: unknown error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CollabSession session =
        start_session(std::make_shared<BrokenClock>(c.fail), session_config::Join{"quillhaven-x", "Bob", VERSION},
                      std::make_shared<SessionState>());
    // Waiting first means that the loop below reads a finished session's events and cannot miss a
    // late one.
    session.task->wait();
    std::vector<std::string> errors;
    while (auto event = session.events.try_recv()) {
      if (const auto* error = std::get_if<event::Error>(&*event)) errors.push_back(error->text);
    }
    // Comparing the whole list also fails on a second error, such as the "no" that bind would
    // return.
    EXPECT_EQ(errors, std::vector<std::string>{c.text});
  }
}

}  // namespace
}  // namespace qh_collab_client
