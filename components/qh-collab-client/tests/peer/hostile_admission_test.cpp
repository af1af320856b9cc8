// Hostile rows on who gets in and what a frame may cost: floods of handshakes and of connections that never
// join must leave room for honest joiners, a frame that inflates without end must not grow the process
// that reads it, and a message with a list past every limit is dropped while its link goes on. Scripted
// peers over the real QUIC transport on 127.0.0.1 attack the real qh-collab-peer, hosting or joining; other
// loopback addresses (127/8) stand for other machines.

#include "hostile/processes.hpp"
#include "hostile/scripted.hpp"
#include "hostile/sessions.hpp"
#include "qh_collab_client/transport/quic_transport.hpp"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <set>
#include <string>

namespace qh_collab_client::hostile {
namespace {

using namespace std::chrono_literals;

// One honest join while an attack runs: connect, Join, SessionInfo.
constexpr auto HONEST_JOIN_LIMIT = 5s;
constexpr int HONEST_JOINS = 10;
constexpr int HONEST_JOINS_NEEDED = 9;

// A UDP socket on a loopback address of its own: a source address the host has not seen.
class SourceSocket {
 public:
  explicit SourceSocket(std::array<std::uint8_t, 4> ip) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    std::memcpy(&address.sin_addr, ip.data(), 4);
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~SourceSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  SourceSocket(const SourceSocket&) = delete;
  SourceSocket& operator=(const SourceSocket&) = delete;
  [[nodiscard]] bool ok() const { return fd_ >= 0; }
  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] std::uint16_t port() const {
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length);
    return ntohs(bound.sin_port);
  }
  void send_to(std::span<const std::uint8_t> datagram, std::uint16_t port) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    static_cast<void>(::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to));
  }

 private:
  int fd_ = -1;
};

std::array<std::uint8_t, 4> other_machine(std::size_t i) {
  return {127, 0, static_cast<std::uint8_t>(10 + i / 250), static_cast<std::uint8_t>(1 + i % 250)};
}

// A real host process with Bob joined, and what it held before the attack.
class HostedSession : public HostWithBob {
 public:
  [[nodiscard]] std::uint16_t port() const {
    for (const auto& address : token.addresses) {
      if (address.is_loopback()) return address.port;
    }
    return 0;
  }

  // Honest joins one after another, `spacing` apart, while the attack runs: nearly all get their SessionInfo.
  void check_honest_joins(const std::function<bool()>& attacking, std::chrono::steady_clock::duration spacing) {
    std::vector<std::string> failures;
    int admitted = 0;
    for (int i = 0; i < HONEST_JOINS; ++i) {
      const auto next = after(spacing);
      EXPECT_TRUE(attacking()) << "the attack had stopped before honest join " << i;
      auto member = join_as(*net, token, "Honest " + std::to_string(i), after(HONEST_JOIN_LIMIT));
      if (member) {
        ++admitted;
        member->close();
      } else {
        failures.push_back(member.error());
      }
      std::this_thread::sleep_until(next);
    }
    EXPECT_GE(admitted, HONEST_JOINS_NEEDED) << admitted << " of " << HONEST_JOINS
                                             << " honest joins got in; first failure: "
                                             << (failures.empty() ? "" : failures.front());
  }

  // The session still serves: the host is alive within its memory bound, a fresh member joins, and what it
  // sends reaches Bob.
  void check_after(const MemoryGuard& guard) {
    ASSERT_NO_FATAL_FAILURE(check_alive(*host, guard));
    auto fresh = member("Fresh");
    ASSERT_TRUE(fresh.has_value()) << "a fresh member could not join: " << fresh.error();
    EXPECT_TRUE(bob_shows_ping_of(*fresh)) << "Bob no longer gets what members send";
    fresh->close();
    check_memory(*host, baseline);
  }
};

class HostileAdmission : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(session.start()); }
  HostedSession session;
};

// First Initials of fresh connection attempts, each with its own connection id, caught on a socket that
// never answers: what a spoofer sends once from each forged source.
class InitialSource {
 public:
  InitialSource() : sink_({127, 0, 0, 1}) {
    auto bound = bind_caller(*net_);
    if (bound) endpoint_ = *bound;
    timeval wait{0, 20'000};
    ::setsockopt(sink_.fd(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  ~InitialSource() {
    if (endpoint_) endpoint_->close();
  }
  InitialSource(const InitialSource&) = delete;
  InitialSource& operator=(const InitialSource&) = delete;
  [[nodiscard]] bool ok() const { return sink_.ok() && endpoint_ != nullptr; }

  // Up to `count` Initials from as many attempts made at once.
  std::vector<std::vector<std::uint8_t>> next(std::size_t count) {
    const transport::HostAddress sink = transport::HostAddress::v4({127, 0, 0, 1}, sink_.port());
    std::vector<std::future<void>> attempts;
    for (std::size_t i = 0; i < count; ++i) {
      attempts.push_back(std::async(std::launch::async, [this, sink] {
        static_cast<void>(endpoint_->connect(transport::public_key_of(transport::generate_secret_key()),
                                             std::vector{sink}, after(ATTEMPT)));
      }));
    }
    std::vector<std::vector<std::uint8_t>> initials;
    std::vector<std::uint8_t> buffer(65536);
    const auto until = after(ATTEMPT);
    while (initials.size() < count && std::chrono::steady_clock::now() < until) {
      const ssize_t got = ::recv(sink_.fd(), buffer.data(), buffer.size(), 0);
      // A long header: flags, version (4), then the destination id's length and bytes.
      if (got < 7 || (buffer[0] & 0x80) == 0 || got < 6 + buffer[5]) continue;
      // Kept as text: g++ 12's release build takes byte vectors compared in a set for overreads.
      std::string dcid(reinterpret_cast<const char*>(buffer.data()) + 6, buffer[5]);
      if (!seen_.insert(std::move(dcid)).second) continue;
      initials.emplace_back(buffer.begin(), buffer.begin() + got);
    }
    for (auto& attempt : attempts) attempt.get();
    return initials;
  }

 private:
  static constexpr auto ATTEMPT = 300ms;
  std::shared_ptr<transport::CollabTransport> net_ = transport::make_quic_transport();
  std::shared_ptr<transport::Endpoint> endpoint_;
  SourceSocket sink_;
  std::set<std::string> seen_;
};

// Initials from ever new forged sources that never answer, about 40 a second (48 KB/s) for 30 s: without
// address validation each would hold a waiting handshake for the host's 5 s.
constexpr auto FLOOD_TIME = 30s;
constexpr std::size_t FLOOD_BATCH = 12;
constexpr auto FLOOD_BATCH_SPACING = 300ms;
constexpr std::size_t FLOOD_SOURCES = 200;
constexpr std::size_t FLOOD_LEAST = 500;

TEST_F(HostileAdmission, HonestJoinersGetInDuringAFloodOfHandshakesFromSpoofedSources) {
  MemoryGuard guard(session.host->pid(), SAFETY_CEILING_KIB);
  InitialSource initials;
  ASSERT_TRUE(initials.ok());
  std::vector<std::unique_ptr<SourceSocket>> sources;
  for (std::size_t i = 0; i < FLOOD_SOURCES; ++i) {
    sources.push_back(std::make_unique<SourceSocket>(other_machine(i)));
    ASSERT_TRUE(sources.back()->ok()) << "cannot bind a socket to another loopback address";
  }
  const std::uint16_t port = session.port();
  ASSERT_NE(port, 0);
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> sent{0};
  const auto flood_end = after(FLOOD_TIME);
  std::thread flood([&] {
    std::size_t next_source = 0;
    while (!stop && std::chrono::steady_clock::now() < flood_end) {
      const auto batch_end = after(FLOOD_BATCH_SPACING);
      for (const auto& initial : initials.next(FLOOD_BATCH)) {
        sources[next_source++ % sources.size()]->send_to(initial, port);
        ++sent;
      }
      std::this_thread::sleep_until(batch_end);
    }
  });
  // By now the waiting places of a host without validation are full.
  std::this_thread::sleep_for(5s);
  session.check_honest_joins([&] { return std::chrono::steady_clock::now() < flood_end; }, 2s);
  stop = true;
  flood.join();
  EXPECT_GE(sent.load(), FLOOD_LEAST) << "the flood was too thin to show anything";
  session.check_after(guard);
}

// Connections that finish their handshake and then keep their place: half never open a stream, half open
// one and never finish their Join. Spread over several addresses, each opened again once the host ends it.
constexpr std::size_t HELD_CONNECTIONS = 60;
constexpr std::size_t HOLDING_ADDRESSES = 20;
constexpr auto HOLDER_STEP_LIMIT = 1s;

class Holder {
 public:
  Holder(const proto::SessionToken& token, std::array<std::uint8_t, 4> ip) : token_(token) {
    transport::QuicOptions quic;
    quic.loopback_address = ip;
    net_ = transport::make_quic_transport(transport::steady_clock(), quic);
    auto bound = bind_caller(*net_);
    if (bound) endpoint_ = *bound;
  }
  ~Holder() {
    held_.clear();
    if (endpoint_) endpoint_->close();
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  [[nodiscard]] bool ok() const { return endpoint_ != nullptr; }

  // Opens again what the host ended of `count` held connections.
  void top_up(std::size_t count, bool with_stream) {
    std::erase_if(held_, [](const Held& h) { return connection_ended(*h.connection, after(0s)); });
    while (held_.size() < count) {
      auto connection = endpoint_->connect(token_.host_key, token_.addresses, after(HOLDER_STEP_LIMIT));
      if (!connection) return;
      Held h{*connection, {}};
      if (with_stream) {
        auto stream = (*connection)->open_bi(after(HOLDER_STEP_LIMIT));
        if (stream) {
          h.stream = std::move(*stream);
          // The host sees a stream with its first bytes: half a length prefix, never finished.
          const std::array<std::byte, 2> half{};
          static_cast<void>(h.stream.send->write_all(half, after(HOLDER_STEP_LIMIT)));
        }
      }
      held_.push_back(std::move(h));
    }
  }

 private:
  struct Held {
    std::shared_ptr<transport::Connection> connection;
    transport::BiStream stream;
  };
  proto::SessionToken token_;
  std::shared_ptr<transport::CollabTransport> net_;
  std::shared_ptr<transport::Endpoint> endpoint_;
  std::vector<Held> held_;
};

TEST_F(HostileAdmission, HonestJoinersGetInWhileConnectionsThatNeverJoinHoldTheirPlaces) {
  MemoryGuard guard(session.host->pid(), SAFETY_CEILING_KIB);
  std::vector<std::unique_ptr<Holder>> holders;
  for (std::size_t i = 0; i < HOLDING_ADDRESSES; ++i) {
    holders.push_back(std::make_unique<Holder>(session.token, other_machine(i)));
    ASSERT_TRUE(holders.back()->ok());
  }
  std::atomic<bool> stop{false};
  std::thread hold([&] {
    while (!stop) {
      for (std::size_t i = 0; i < holders.size() && !stop; ++i) {
        holders[i]->top_up(HELD_CONNECTIONS / HOLDING_ADDRESSES, i % 2 == 0);
      }
    }
  });
  std::this_thread::sleep_for(3s);
  session.check_honest_joins([&] { return !stop.load(); }, 1s);
  stop = true;
  hold.join();
  holders.clear();
  session.check_after(guard);
}

// A joiner that lost its place to newer connections from its own address is told why.
constexpr int NEWER_CONNECTIONS = 3;

TEST_F(HostileAdmission, AJoinerWhosePlaceWasTakenIsToldWhy) {
  auto waiting = open_link(*session.net, session.token, after(STEP_LIMIT));
  ASSERT_TRUE(waiting.has_value()) << waiting.error();
  std::vector<Link> newer;
  for (int i = 0; i < NEWER_CONNECTIONS; ++i) {
    auto link = open_link(*session.net, session.token, after(STEP_LIMIT));
    ASSERT_TRUE(link.has_value()) << link.error();
    const std::array<std::uint8_t, 2> half{};
    ASSERT_TRUE(link->send->write_all(std::as_bytes(std::span(half)), after(STEP_LIMIT)).has_value());
    newer.push_back(std::move(*link));
  }
  // The host closes it once the newest of them needs its place, whether or not its Join is on the way: a Join
  // written before the host has seen the newest could still be taken, so it is not written here.
  const ReadOutcome answer = waiting->read(after(STEP_LIMIT));
  const auto* closed = std::get_if<StreamClosed>(&answer);
  ASSERT_NE(closed, nullptr) << "the displaced joiner got an answer";
  EXPECT_NE(closed->why.find("too many connections are waiting to join"), std::string::npos) << closed->why;
  for (Link& link : newer) link.close();
  waiting->close();
  MemoryGuard guard(session.host->pid(), SAFETY_CEILING_KIB);
  session.check_after(guard);
}

// A frame of about 130 KB that inflates to 128 MiB, from as many members as a session holds, at once.
constexpr std::size_t BOMB_ARCHIVE = (std::size_t{128} << 20) + 1;
constexpr std::size_t MEMBERS = 12;

std::vector<std::uint8_t> bomb_frame() { return frame_of_archive(std::vector<std::uint8_t>(BOMB_ARCHIVE, 0)); }

TEST_F(HostileAdmission, TwelveMembersSendingFramesThatInflateWithoutEndKeepTheHostWithinItsBound) {
  const std::vector<std::uint8_t> bomb = bomb_frame();
  ASSERT_LT(bomb.size(), 200'000U);
  std::vector<Link> members;
  // Bob is the twelfth.
  for (std::size_t i = 1; i < MEMBERS; ++i) {
    auto member = session.member("Inflater " + std::to_string(i));
    ASSERT_TRUE(member.has_value()) << member.error();
    members.push_back(std::move(*member));
  }
  // Members' links cost their threads: the attack is what comes on top.
  ASSERT_NO_FATAL_FAILURE(session.rebase());
  MemoryGuard guard(session.host->pid(), SAFETY_CEILING_KIB);
  std::vector<std::future<bool>> sends;
  for (Link& member : members) {
    sends.push_back(std::async(std::launch::async, [&member, &bomb] { return member.write_raw(bomb); }));
  }
  for (auto& s : sends) EXPECT_TRUE(s.get());
  // A frame past every member's message is refused while inflating, and its link ended.
  const auto deadline = after(STEP_LIMIT);
  for (Link& member : members) EXPECT_TRUE(member.drained_to_end(deadline));
  for (Link& member : members) member.close();
  session.check_after(guard);
}

// Lists one entry longer than any valid message holds: the message is dropped, its link kept.
constexpr std::size_t LONG_STROKE = 10'001;
constexpr std::size_t LONG_TRAILS = 289;

CollabMessage long_stroke(std::uint64_t owner) {
  return CollabMessage{proto::SetAnnotation{std::nullopt, 41, stroke(LONG_STROKE, 1, false), owner}};
}
CollabMessage long_trails() {
  return CollabMessage{proto::ShipTrailOverrides{std::vector<std::string>(LONG_TRAILS, "ship")}};
}

TEST_F(HostileAdmission, AMessageWithAListPastEveryLimitIsDroppedAndItsLinkKept) {
  auto observer = session.member("Observer");
  ASSERT_TRUE(observer.has_value()) << observer.error();
  auto sender = session.member("Lister");
  ASSERT_TRUE(sender.has_value()) << sender.error();
  for (const CollabMessage& refused : {long_stroke(sender->user_id), long_trails()}) {
    SCOPED_TRACE(refused.index());
    ASSERT_TRUE(sender->write(refused));
    ASSERT_TRUE(sender->write(CollabMessage{proto::Ping{sender->user_id, {1.0F, 1.0F}, {1, 1, 1}}}));
    auto seen = observer->read_until(ping_from(sender->user_id), after(STEP_LIMIT));
    ASSERT_TRUE(seen.has_value()) << "what the sender sent next did not arrive: " << seen.error();
    for (const CollabMessage& m : *seen) EXPECT_NE(m.index(), refused.index()) << "the refused message was relayed";
  }
  EXPECT_FALSE(connection_ended(*sender->connection, after(0s))) << "the sender's link was ended";
  observer->close();
  sender->close();
  MemoryGuard guard(session.host->pid(), SAFETY_CEILING_KIB);
  session.check_after(guard);
}

// The same attacks from a host on a real joiner.
class HostileHostOnJoiner : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(session.start()); }
  JoinerOfScriptedHost session;
};

TEST_F(HostileHostOnJoiner, AMessageWithAListPastEveryLimitIsDroppedAndTheSessionGoesOn) {
  ASSERT_TRUE(session.link.write(long_stroke(0)));
  ASSERT_TRUE(session.link.write(long_trails()));
  EXPECT_TRUE(session.sentinel()) << "the joiner no longer shows what the host sends" << tail(session.joiner->err);
  EXPECT_FALSE(session.joiner->out.wait_for(event("Ended"), after(0s)).has_value()) << tail(session.joiner->err);
}

TEST_F(HostileHostOnJoiner, AFrameThatInflatesWithoutEndKeepsTheJoinerWithinItsBound) {
  PeerProcess& joiner = *session.joiner;
  MemoryGuard guard(joiner.pid(), SAFETY_CEILING_KIB);
  ASSERT_TRUE(session.link.write_raw(bomb_frame()));
  // The joiner refuses the frame and may end a session with a host that sends such things; either way
  // it has read the frame once the host's next message is shown or the session has ended.
  static_cast<void>(session.link.write(CollabMessage{proto::Ping{0, {5.0F, 6.0F}, {1, 2, 3}}}));
  EXPECT_TRUE(joiner.out.wait_for(
      [](const std::string& line) { return event("Ended")(line) || event("Ping", {{"user_id", 0}})(line); },
      after(STEP_LIMIT)));
  ASSERT_FALSE(guard.tripped());
  auto now = figures_of(joiner.pid());
  const std::int64_t peak = std::max(guard.highest_kib(), now ? now->peak_rss_kib : 0);
  EXPECT_LE(peak - session.baseline.rss_kib, MEMORY_BOUND_KIB)
      << "the joiner grew by " << (peak - session.baseline.rss_kib) / 1024 << " MiB";
}

}  // namespace
}  // namespace qh_collab_client::hostile
