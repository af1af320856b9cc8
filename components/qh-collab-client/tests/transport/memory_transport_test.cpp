/*
 * Exercises the in-memory transport under a clock moved by hand: connecting, streams, closing,
 * refusals and the faults set for a host's key. The usual path is bind_host, then connect, then
 * work on the two stream ends kept in the fixture. A call that should succeed at once gets a
 * deadline of now, so that it fails instead of blocking. A call that should wait runs on another
 * thread, and the clock is moved once wait_for_timed_waiters has seen it.
 */
#include "qh_collab_client/transport/memory_transport.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <numeric>

namespace qh_collab_client::transport {
namespace {

using namespace std::chrono_literals;

std::vector<std::byte> bytes_of(std::string_view text) {
  std::vector<std::byte> bytes(text.size());
  std::memcpy(bytes.data(), text.data(), text.size());
  return bytes;
}

std::string text_of(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

class MemoryTransportTest : public ::testing::Test {
 protected:
  // Members are initialised in the order of their declaration, so clock has to stay declared
  // before transport, which is built from it. The 64 is the pipe capacity that the test of a
  // waiting writer counts on.
  MemoryTransportTest() : clock(std::make_shared<ManualClock>()), transport(clock, 64) {}

  void bind_host(const MemoryFaults& faults = {}) {
    const SecretKey secret = generate_secret_key();
    // Faults belong to a public key and are set before the endpoint exists, so they hold from its
    // first moment. That is why the key is made here and not left to bind.
    transport.set_faults(public_key_of(secret), faults);
    host = transport.bind({.secret_key = secret}).value();
    // A host with never_online would fail this wait. For the others a deadline of now means that
    // they must be online as soon as they are bound.
    if (!faults.never_online) {
      ASSERT_TRUE(host->wait_online(clock->now()));
    }
    joiner = transport.bind({}).value();
  }

  // A joiner's connection and stream, and the host's side of both.
  void connect() {
    // Needs bind_host first. Everything runs on one thread: connect returns before the host has
    // accepted, and the connection then waits for an accept whose deadline is already now.
    auto connection = joiner->connect(host->public_key(), host->direct_addresses(), clock->now() + 15s);
    ASSERT_TRUE(connection) << connection.error().message();
    joiner_connection = *connection;
    auto accepted = host->accept(clock->now());
    ASSERT_TRUE(accepted) << accepted.error().message();
    host_connection = *accepted;
    joiner_stream = joiner_connection->open_bi().value();
    // The host must find the stream at once, before a byte was written on it.
    host_stream = host_connection->accept_bi(clock->now()).value();
  }

  std::shared_ptr<ManualClock> clock;
  MemoryTransport transport;
  std::shared_ptr<Endpoint> host;
  std::shared_ptr<Endpoint> joiner;
  std::shared_ptr<Connection> joiner_connection;
  std::shared_ptr<Connection> host_connection;
  BiStream joiner_stream;
  BiStream host_stream;
};

TEST_F(MemoryTransportTest, BytesGoBothWaysInOrder) {
  bind_host();
  connect();
  ASSERT_TRUE(joiner_stream.send->write_all(bytes_of("join me")));
  std::vector<std::byte> buffer(7);
  // If bytes were missing, this deadline would end the read with an error; a read without one
  // would wait on.
  ASSERT_TRUE(host_stream.recv->read_exact(buffer, clock->now()));
  EXPECT_EQ(text_of(buffer), "join me");
  ASSERT_TRUE(host_stream.send->write_all(bytes_of("welcome")));
  ASSERT_TRUE(joiner_stream.recv->read_exact(buffer, clock->now()));
  EXPECT_EQ(text_of(buffer), "welcome");
  EXPECT_EQ(host_connection->remote_address(), joiner->direct_addresses().front());
}

TEST_F(MemoryTransportTest, FinishIsSeenAfterTheLastByte) {
  bind_host();
  connect();
  ASSERT_TRUE(joiner_stream.send->write_all(bytes_of("bye")));
  ASSERT_TRUE(joiner_stream.send->finish());
  std::vector<std::byte> buffer(16);
  // The buffer has room for 16 bytes, but read returns the 3 that are there. A result of 0 on the
  // next read marks the end of the stream. read_exact below cannot return a short count, so it
  // reports Closed.
  EXPECT_EQ(host_stream.recv->read(buffer, clock->now()).value(), 3u);
  EXPECT_EQ(host_stream.recv->read(buffer, clock->now()).value(), 0u);
  EXPECT_EQ(joiner_stream.send->write_all(bytes_of("x")).error().kind, ErrorKind::Closed);
  std::vector<std::byte> exact(1);
  EXPECT_EQ(host_stream.recv->read_exact(exact, clock->now()).error().kind, ErrorKind::Closed);
}

TEST_F(MemoryTransportTest, ResetIsSeenWithItsCode) {
  bind_host();
  connect();
  joiner_stream.send->reset(7);
  std::vector<std::byte> buffer(16);
  const auto read = host_stream.recv->read(buffer, clock->now());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, ErrorKind::Reset);
  EXPECT_EQ(read.error().code, 7u);
  EXPECT_EQ(read.error().message(), "Stream reset by peer (code 7)");
}

TEST_F(MemoryTransportTest, ClosingTheConnectionEndsThePeersCallsWithTheReason) {
  bind_host();
  connect();
  host_connection->close(3, "session over");
  std::vector<std::byte> buffer(4);
  // The read has no deadline and nothing was written to it, so the close alone has to end it.
  const auto read = joiner_stream.recv->read(buffer);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, ErrorKind::Closed);
  EXPECT_EQ(read.error().code, 3u);
  EXPECT_EQ(read.error().message(), "Connection closed by peer: session over");
  EXPECT_EQ(joiner_stream.send->write_all(bytes_of("x")).error().kind, ErrorKind::Closed);
}

TEST_F(MemoryTransportTest, CloseEndsOwnCallsAtOnceButDeliversWhatWasWritten) {
  bind_host();
  connect();
  // Nothing waits for this read to block, so it races with the write and the close below. It may
  // return "late" or already the error of the close.
  auto blocked = std::async(std::launch::async, [&] {
    std::vector<std::byte> buffer(8);
    return host_stream.recv->read(buffer);
  });
  ASSERT_TRUE(joiner_stream.send->write_all(bytes_of("late")));
  ASSERT_TRUE(host_stream.send->write_all(bytes_of("Rejected")));
  host_connection->close(5, "rejected");
  // Whether the blocked read took "late" first or not, the host's own reads end with the close.
  std::vector<std::byte> own(8);
  auto first = blocked.get();
  if (first) {
    first = host_stream.recv->read(own);
  }
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().kind, ErrorKind::Closed);

  std::vector<std::byte> buffer(8);
  ASSERT_TRUE(joiner_stream.recv->read_exact(buffer, clock->now()));
  EXPECT_EQ(text_of(buffer), "Rejected");
  // The 8 bytes of "Rejected" went out before close, so they are read first and code 5 comes with
  // the read after them.
  const auto after = joiner_stream.recv->read(buffer, clock->now());
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().code, 5u);
  EXPECT_EQ(after.error().message(), "Connection closed by peer: rejected");
}

TEST_F(MemoryTransportTest, ClosingTheEndpointWakesItsAccept) {
  bind_host();
  // Neither this accept nor the wait_online below has a deadline, so the close has to end both.
  // The accept may begin before or after the close and gets the same error.
  auto waiting = std::async(std::launch::async, [&] { return host->accept(); });
  host->close();
  const auto accepted = waiting.get();
  ASSERT_FALSE(accepted);
  EXPECT_EQ(accepted.error().kind, ErrorKind::Closed);
  EXPECT_EQ(host->wait_online().error().kind, ErrorKind::Closed);
}

TEST_F(MemoryTransportTest, WrongKeyIsRejected) {
  bind_host();
  const auto connection = joiner->connect(public_key_of(generate_secret_key()), host->direct_addresses(), clock->now());
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error().kind, ErrorKind::Rejected);
  EXPECT_EQ(connection.error().message(), "The host's key is not the one in the token");
}

TEST_F(MemoryTransportTest, OtherProtocolIsRefusedOnBothSides) {
  bind_host();
  // The host hears of the failed attempt too: its accept returns an error naming its own protocol,
  // while connect names the one that was offered.
  const auto other = transport.bind({.secret_key = std::nullopt, .alpn = "/other/1"}).value();
  const auto connection = other->connect(host->public_key(), host->direct_addresses(), clock->now());
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error().kind, ErrorKind::Rejected);
  EXPECT_EQ(connection.error().message(), "The host does not speak the application protocol /other/1");
  const auto accepted = host->accept(clock->now());
  ASSERT_FALSE(accepted);
  EXPECT_EQ(accepted.error().message(), "Peer offered another application protocol than /quillhaven-collab/2");
}

TEST_F(MemoryTransportTest, AnEndpointMadeForJoiningRefusesEveryConnection) {
  bind_host();
  const SecretKey secret = generate_secret_key();
  const auto closed = transport.bind({.secret_key = secret, .accept_incoming = false}).value();
  ASSERT_TRUE(closed->wait_online(clock->now()));
  // Refused before any handshake, with the right key too, and nothing waits to be accepted.
  const auto connection = joiner->connect(public_key_of(secret), closed->direct_addresses(), clock->now() + 15s);
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error().kind, ErrorKind::Refused);
  // The clock does not move here, so an accept that really waited for these 15 s would hang the
  // test.
  const auto accepted = closed->accept(clock->now() + 15s);
  ASSERT_FALSE(accepted);
  EXPECT_EQ(accepted.error().kind, ErrorKind::Closed);
  // It still connects out.
  EXPECT_TRUE(closed->connect(host->public_key(), host->direct_addresses(), clock->now() + 15s));
}

TEST_F(MemoryTransportTest, KeyOnlyAddressCannotConnect) {
  bind_host();
  // With no address there is nothing to try, so the call has to fail without waiting for its 15 s.
  const auto connection = joiner->connect(host->public_key(), {}, clock->now() + 15s);
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error().message(), "The token names no host address");
}

TEST_F(MemoryTransportTest, BindFailureIsReportedOnce) {
  transport.fail_next_bind("Address already in use");
  const auto failed = transport.bind({});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, ErrorKind::Bind);
  EXPECT_EQ(failed.error().message(), "Address already in use");
  EXPECT_TRUE(transport.bind({}));
}

TEST_F(MemoryTransportTest, NeverOnlineWaitsUntilTheDeadline) {
  bind_host({.never_online = true});
  EXPECT_FALSE(host->is_online());
  EXPECT_TRUE(host->direct_addresses().empty());
  // The task works out its deadline from a clock that has not moved yet, because the advance comes
  // after the waiter was seen.
  auto waiting = std::async(std::launch::async, [&] { return host->wait_online(clock->now() + 10s); });
  clock->wait_for_timed_waiters(1);
  clock->advance(10s);
  const auto online = waiting.get();
  ASSERT_FALSE(online);
  EXPECT_EQ(online.error().kind, ErrorKind::TimedOut);
}

TEST_F(MemoryTransportTest, StalledHandshakeRunsIntoTheConnectLimitAndNeverReachesAccept) {
  bind_host({.stall_handshake = true});
  const TimePoint start = clock->now();
  auto connecting =
      std::async(std::launch::async, [&] { return joiner->connect(host->public_key(), host->direct_addresses(), start + 15s); });
  clock->wait_for_timed_waiters(1);
  clock->advance(15s - 1ns);
  EXPECT_EQ(clock->timed_waiters(), 1u) << "gave up before the limit";
  clock->advance(1ns);
  const auto connection = connecting.get();
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error().kind, ErrorKind::TimedOut);
  EXPECT_EQ(connection.error().message(), "Connection to host timed out");
  // TimedOut, and not a connection or another error, shows that the stalled attempt left nothing
  // for the host to accept.
  EXPECT_EQ(host->accept(clock->now()).error().kind, ErrorKind::TimedOut);
}

TEST_F(MemoryTransportTest, AcceptErrorRefusesTheConnectionAndIsReportedByAccept) {
  bind_host({.accept_error = true});
  const auto connection = joiner->connect(host->public_key(), host->direct_addresses(), clock->now());
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error().kind, ErrorKind::Refused);
  const auto accepted = host->accept(clock->now());
  ASSERT_FALSE(accepted);
  EXPECT_EQ(accepted.error().message(), "accept failed");
  // Cleared faults take effect on the bound endpoint at once.
  transport.set_faults(host->public_key(), {});
  EXPECT_TRUE(joiner->connect(host->public_key(), host->direct_addresses(), clock->now()));
  EXPECT_TRUE(host->accept(clock->now()));
}

TEST_F(MemoryTransportTest, StreamFaultsAppearAfterTheBufferedBytes) {
  struct Case {
    const char* name;
    MemoryFaults faults;
    std::optional<std::string> read_error;  // none: the stream ends cleanly
  };
  const Case cases[] = {
      {"reset", {.reset_reads = true}, "reset"},
      {"finish", {.finish_reads = true}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both helpers run again for each case and replace the endpoints, connections and streams. The
    // new host has a new key, so the faults of the case before do not touch it.
    bind_host();
    connect();
    ASSERT_TRUE(joiner_stream.send->write_all(bytes_of("ab")));
    // Set once the two bytes are in the pipe. Reads of one byte take "a" and "b" separately, and
    // the third read meets the fault.
    transport.set_faults(host->public_key(), c.faults);
    std::vector<std::byte> buffer(1);
    EXPECT_EQ(host_stream.recv->read(buffer, clock->now()).value(), 1u);
    EXPECT_EQ(host_stream.recv->read(buffer, clock->now()).value(), 1u);
    const auto end = host_stream.recv->read(buffer, clock->now());
    if (c.read_error) {
      ASSERT_FALSE(end);
      EXPECT_EQ(end.error().kind, ErrorKind::Reset);
      EXPECT_EQ(end.error().message(), *c.read_error);
    } else {
      EXPECT_EQ(end.value(), 0u);
    }
  }
}

TEST_F(MemoryTransportTest, WriteFailureFailsTheWrite) {
  bind_host({.write_failure = true});
  connect();
  // The fault belongs to the host's key, so the host's write fails while the joiner's write on the
  // same stream pair goes through.
  const auto written = host_stream.send->write_all(bytes_of("frame"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "write failed");
  EXPECT_TRUE(joiner_stream.send->write_all(bytes_of("still fine")));
}

TEST_F(MemoryTransportTest, WriterWaitsWhileThePeerStopsReading) {
  bind_host();
  connect();
  std::vector<std::byte> frame(1000);
  // The values run from 0 to 255 and start again, so a lost, doubled or swapped piece of up to 64
  // bytes shows in the comparison.
  std::iota(reinterpret_cast<std::uint8_t*>(frame.data()), reinterpret_cast<std::uint8_t*>(frame.data()) + 1000,
            std::uint8_t{0});
  auto writing = std::async(std::launch::async, [&] { return host_stream.send->write_all(frame, clock->now() + 60s); });
  clock->wait_for_timed_waiters(1);
  // By the time the writer waits, it has put 64 of its 1000 bytes into the pipe and has 936 left.
  EXPECT_EQ(transport.buffered_bytes(), 64u) << "the pipe holds more than its capacity";
  // The reader takes everything; the writer goes on as room appears and finishes.
  std::vector<std::byte> received(frame.size());
  ASSERT_TRUE(joiner_stream.recv->read_exact(received, clock->now() + 60s));
  ASSERT_TRUE(writing.get());
  EXPECT_EQ(received, frame);
  EXPECT_EQ(transport.buffered_bytes(), 0u);

  auto stuck = std::async(std::launch::async, [&] { return host_stream.send->write_all(frame, clock->now() + 60s); });
  clock->wait_for_timed_waiters(1);
  // Nobody reads this time, so the 60 s run out. The bytes written before that stay in the pipe
  // and the caller gets an error although 64 of them were taken.
  clock->advance(60s);
  const auto timed_out = stuck.get();
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().kind, ErrorKind::TimedOut);
  EXPECT_EQ(transport.buffered_bytes(), 64u);
}

}  // namespace
}  // namespace qh_collab_client::transport
