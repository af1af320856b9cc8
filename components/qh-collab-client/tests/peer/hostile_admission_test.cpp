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
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <future>
#include <optional>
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

sockaddr_in loopback_address(std::array<std::uint8_t, 4> ip, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  std::memcpy(&address.sin_addr, ip.data(), 4);
  address.sin_port = htons(port);
  return address;
}

// A UDP socket bound to a port of its own on `ip`; -1 when it cannot be had.
int bind_to(std::array<std::uint8_t, 4> ip) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = loopback_address(ip, 0);
  if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// QUIC version 1 long headers: the packet type, and the token length of an Initial.
constexpr std::uint8_t INITIAL_TYPE = 0x00;
constexpr std::uint8_t RETRY_TYPE = 0x30;
bool is_long_header(std::span<const std::uint8_t> d, std::uint8_t type) {
  return d.size() >= 7 && (d[0] & 0x80) != 0 && (d[0] & 0x30) == type && d[1] == 0 && d[2] == 0 && d[3] == 0 &&
         d[4] == 1;
}
std::string destination_id(std::span<const std::uint8_t> d) {
  if (d.size() < 6 || d.size() < 6U + d[5]) return {};
  return {reinterpret_cast<const char*>(d.data()) + 6, d[5]};
}
// The length of an Initial's token; none for anything else.
std::optional<std::uint64_t> initial_token_length(std::span<const std::uint8_t> d) {
  if (!is_long_header(d, INITIAL_TYPE)) return std::nullopt;
  std::size_t at = 6 + std::size_t{d[5]};
  if (at >= d.size()) return std::nullopt;
  at += 1 + std::size_t{d[at]};
  if (at >= d.size()) return std::nullopt;
  const std::size_t width = std::size_t{1} << (d[at] >> 6);
  if (at + width > d.size()) return std::nullopt;
  std::uint64_t length = d[at] & 0x3F;
  for (std::size_t i = 1; i < width; ++i) length = (length << 8) | d[at + i];
  return length;
}

// Stands between a joiner on 127.0.0.1 and the host, on a loopback address of its own, and holds every
// datagram for half a round trip each way: the joiner is another machine some way off.
class DistantPath {
 public:
  DistantPath(std::uint16_t host_port, std::array<std::uint8_t, 4> ip, std::chrono::milliseconds round_trip)
      : host_(loopback_address({127, 0, 0, 1}, host_port)), one_way_(round_trip / 2) {
    inside_ = bind_to({127, 0, 0, 1});
    outside_ = bind_to(ip);
    if (inside_ < 0 || outside_ < 0 || ::pipe2(stop_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { run(); });
  }
  ~DistantPath() {
    if (stop_[1] >= 0) static_cast<void>(::write(stop_[1], "x", 1));
    if (thread_.joinable()) thread_.join();
    for (int fd : {inside_, outside_, stop_[0], stop_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  DistantPath(const DistantPath&) = delete;
  DistantPath& operator=(const DistantPath&) = delete;
  [[nodiscard]] bool ok() const { return thread_.joinable(); }
  // The host's token as the joiner on the far side uses it.
  [[nodiscard]] proto::SessionToken token(const proto::SessionToken& host) const {
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(inside_, reinterpret_cast<sockaddr*>(&bound), &length);
    return proto::SessionToken{host.host_key, {transport::HostAddress::v4({127, 0, 0, 1}, ntohs(bound.sin_port))}};
  }

 private:
  struct Held {
    std::chrono::steady_clock::time_point due;
    bool to_host = false;
    std::vector<std::uint8_t> bytes;
  };


  void run() {
    std::deque<Held> held;
    std::optional<sockaddr_in> joiner;
    std::vector<std::uint8_t> buffer(1 << 16);
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      while (!held.empty() && held.front().due <= now) {
        const Held& h = held.front();
        if (h.to_host) {
          static_cast<void>(::sendto(outside_, h.bytes.data(), h.bytes.size(), 0,
                                     reinterpret_cast<const sockaddr*>(&host_), sizeof host_));
        } else if (joiner) {
          static_cast<void>(::sendto(inside_, h.bytes.data(), h.bytes.size(), 0,
                                     reinterpret_cast<const sockaddr*>(&*joiner), sizeof *joiner));
        }
        held.pop_front();
      }
      int wait = -1;
      if (!held.empty()) {
        wait = static_cast<int>(
            std::chrono::ceil<std::chrono::milliseconds>(held.front().due - std::chrono::steady_clock::now()).count());
        wait = std::max(wait, 0);
      }
      pollfd fds[3] = {{inside_, POLLIN, 0}, {outside_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 3, wait) < 0) continue;
      if ((fds[2].revents & POLLIN) != 0) return;
      for (int side = 0; side < 2; ++side) {
        if ((fds[side].revents & POLLIN) == 0) continue;
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got = ::recvfrom(fds[side].fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &length);
        if (got <= 0) continue;
        if (side == 0) joiner = from;
        held.push_back({std::chrono::steady_clock::now() + one_way_, side == 0,
                        std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + got)});
      }
    }
  }

  sockaddr_in host_;
  std::chrono::milliseconds one_way_;
  int inside_ = -1;
  int outside_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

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
  // With a round trip, each joiner is another machine that far off.
  void check_honest_joins(const std::function<bool()>& attacking, std::chrono::steady_clock::duration spacing,
                          std::chrono::milliseconds round_trip = {}) {
    std::vector<std::string> failures;
    int admitted = 0;
    for (int i = 0; i < HONEST_JOINS; ++i) {
      const auto next = after(spacing);
      EXPECT_TRUE(attacking()) << "the attack had stopped before honest join " << i;
      std::optional<DistantPath> path;
      if (round_trip.count() > 0) {
        path.emplace(port(), other_machine(240 + static_cast<std::size_t>(i)), round_trip);
        ASSERT_TRUE(path->ok()) << "cannot bind a socket to another loopback address";
      }
      // Each joiner is a machine of its own: through its distant path, or from an address no member used.
      auto member = path ? join_as(*net, path->token(token), "Honest " + std::to_string(i), after(HONEST_JOIN_LIMIT))
                         : join_as(next_source(), token, "Honest " + std::to_string(i), after(HONEST_JOIN_LIMIT));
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

// An attacker on one address that does the Retry exchange: its own client connects through a relay on that
// address, which passes on each attempt's first Initial (so that the host's first places are taken by
// handshakes that never finish, and it answers the rest with a Retry) and keeps every Initial that carries
// the host's token instead of passing it on. What it does with those is the attack.
class RetryExchanger {
 public:
  enum class Use : std::uint8_t { Replay, SendOnce };

  RetryExchanger(std::uint16_t host_port, std::array<std::uint8_t, 4> ip, Use use)
      : host_(loopback_address({127, 0, 0, 1}, host_port)), use_(use) {
    inside_ = bind_to({127, 0, 0, 1});
    outside_ = bind_to(ip);
    auto bound = bind_caller(*net_);
    if (bound) client_ = *bound;
    if (inside_ < 0 || outside_ < 0 || !client_ || ::pipe2(stop_, O_CLOEXEC) != 0) return;
    relay_ = std::thread([this] { relay(); });
  }
  ~RetryExchanger() {
    stop();
    if (client_) client_->close();
    for (int fd : {inside_, outside_, stop_[0], stop_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  RetryExchanger(const RetryExchanger&) = delete;
  RetryExchanger& operator=(const RetryExchanger&) = delete;
  [[nodiscard]] bool ok() const { return relay_.joinable(); }

  // `attempts` connection attempts at a time, each given up after ATTEMPT; with Use::Replay, what was kept
  // is sent again at `replays_per_second`, each token within its first seconds.
  void start(const transport::PublicKey& host_key, std::size_t attempts, int replays_per_second) {
    const std::vector<transport::HostAddress> relay_address{
        transport::HostAddress::v4({127, 0, 0, 1}, port_of(inside_))};
    for (std::size_t i = 0; i < attempts; ++i) {
      workers_.emplace_back([this, host_key, relay_address] {
        while (!stopping_)
          static_cast<void>(client_->connect(host_key, relay_address, transport::Deadline{after(ATTEMPT)}));
      });
    }
    if (use_ == Use::Replay) {
      workers_.emplace_back([this, replays_per_second] {
        const auto spacing = std::chrono::microseconds(1'000'000 / replays_per_second);
        std::size_t next = 0;
        auto due = std::chrono::steady_clock::now();
        while (!stopping_) {
          due += spacing;
          std::vector<std::uint8_t> initial;
          {
            std::lock_guard lock(mutex_);
            std::erase_if(kept_, [](const Kept& k) { return std::chrono::steady_clock::now() - k.at > TOKEN_FRESH; });
            if (!kept_.empty()) initial = kept_[next++ % kept_.size()].bytes;
          }
          if (!initial.empty()) send_to_host(initial);
          std::this_thread::sleep_until(due);
        }
      });
    }
  }

  void stop() {
    stopping_ = true;
    for (auto& worker : workers_) worker.join();
    workers_.clear();
    if (relay_.joinable()) {
      static_cast<void>(::write(stop_[1], "x", 1));
      relay_.join();
    }
  }

  [[nodiscard]] std::size_t tokens_seen() const { return tokens_seen_.load(); }
  [[nodiscard]] std::size_t initials_sent() const { return initials_sent_.load(); }

 private:
  static constexpr auto ATTEMPT = 150ms;
  // A token is taken for 10 s after its Retry.
  static constexpr auto TOKEN_FRESH = 8s;
  struct Kept {
    std::chrono::steady_clock::time_point at;
    std::vector<std::uint8_t> bytes;
  };

  static std::uint16_t port_of(int fd) {
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    return ntohs(bound.sin_port);
  }

  void send_to_host(std::span<const std::uint8_t> datagram) {
    static_cast<void>(::sendto(outside_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&host_),
                               sizeof host_));
    ++initials_sent_;
  }

  void relay() {
    std::optional<sockaddr_in> client;
    std::set<std::string> passed;
    std::vector<std::uint8_t> buffer(1 << 16);
    for (;;) {
      pollfd fds[3] = {{inside_, POLLIN, 0}, {outside_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 3, -1) < 0) continue;
      if ((fds[2].revents & POLLIN) != 0) return;
      if ((fds[1].revents & POLLIN) != 0) {
        const ssize_t got = ::recv(outside_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got > 0 && client) {
          static_cast<void>(::sendto(inside_, buffer.data(), static_cast<std::size_t>(got), 0,
                                     reinterpret_cast<const sockaddr*>(&*client), sizeof *client));
        }
      }
      if ((fds[0].revents & POLLIN) == 0) continue;
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t got =
          ::recvfrom(inside_, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
      if (got <= 0) continue;
      client = from;
      const std::span<const std::uint8_t> datagram(buffer.data(), static_cast<std::size_t>(got));
      const auto token = initial_token_length(datagram);
      if (!token) continue;
      // Each connection id once: the client's own retransmissions are not the attack.
      if (!passed.insert(destination_id(datagram)).second) continue;
      if (*token == 0) {
        send_to_host(datagram);
        continue;
      }
      ++tokens_seen_;
      if (use_ == Use::SendOnce) {
        send_to_host(datagram);
      } else {
        std::lock_guard lock(mutex_);
        kept_.push_back({std::chrono::steady_clock::now(), {datagram.begin(), datagram.end()}});
      }
    }
  }

  sockaddr_in host_;
  Use use_;
  int inside_ = -1;
  int outside_ = -1;
  int stop_[2] = {-1, -1};
  std::shared_ptr<transport::CollabTransport> net_ = transport::make_quic_transport();
  std::shared_ptr<transport::Endpoint> client_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> tokens_seen_{0};
  std::atomic<std::size_t> initials_sent_{0};
  std::mutex mutex_;
  std::vector<Kept> kept_;
  std::thread relay_;
  std::vector<std::thread> workers_;
};

// Joiners 100 ms away while one address does the Retry exchange. No source holds more than
// QUIC_PENDING_PER_SOURCE (4) of the host's pending handshakes, a token makes one connection only, and a
// handshake is displaced only for a source that holds fewer: 9 of 10 honest joins get in, and the host warns
// of failed handshakes at most five times in five seconds.
constexpr auto DISTANT_ROUND_TRIP = 100ms;
constexpr auto EXCHANGE_WARM_UP = 3s;
constexpr auto HONEST_JOIN_SPACING = 1s;
constexpr std::size_t REPLAY_ATTEMPTS = 4;
constexpr int REPLAYS_PER_SECOND = 400;
constexpr std::size_t FRESH_ATTEMPTS = 48;
constexpr std::size_t EXCHANGES_LEAST = 1000;

void attack_with_retry_exchanges(HostedSession& session, RetryExchanger::Use use) {
  MemoryGuard guard(session.host->pid(), SAFETY_CEILING_KIB);
  const std::size_t warnings_before = session.host->err.size();
  RetryExchanger attacker(session.port(), other_machine(0), use);
  ASSERT_TRUE(attacker.ok()) << "cannot bind a socket to another loopback address";
  const bool replay = use == RetryExchanger::Use::Replay;
  const auto began = std::chrono::steady_clock::now();
  attacker.start(session.token.host_key, replay ? REPLAY_ATTEMPTS : FRESH_ATTEMPTS, REPLAYS_PER_SECOND);
  std::this_thread::sleep_for(EXCHANGE_WARM_UP);
  session.check_honest_joins([] { return true; }, HONEST_JOIN_SPACING, DISTANT_ROUND_TRIP);
  attacker.stop();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
  EXPECT_GT(attacker.tokens_seen(), 0U) << "the host never answered with a Retry";
  EXPECT_GE(attacker.initials_sent(), EXCHANGES_LEAST) << "the attack was too thin to show anything";
  std::size_t warnings = 0;
  const auto lines = session.host->err.lines();
  for (std::size_t i = warnings_before; i < lines.size(); ++i) {
    if (lines[i].find("Failed to accept connection") != std::string::npos) ++warnings;
  }
  // Five warnings in any five seconds.
  EXPECT_LE(warnings, static_cast<std::size_t>(seconds.count()) + 5) << "the host warned once a failed handshake";
  session.check_after(guard);
}

TEST_F(HostileAdmission, HonestJoinersGetInWhileOneAddressReplaysItsValidatedInitials) {
  attack_with_retry_exchanges(session, RetryExchanger::Use::Replay);
}

TEST_F(HostileAdmission, HonestJoinersGetInWhileOneAddressDoesFreshRetryExchanges) {
  attack_with_retry_exchanges(session, RetryExchanger::Use::SendOnce);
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

// Members from one address, as many as the session has places, each sending a heartbeat every 5 s: the
// address gets its share of the places and no more, so honest joiners from other addresses still get in.
constexpr std::size_t SQUATTERS = 12;
constexpr std::size_t PLACES_PER_ADDRESS = 4;
constexpr auto SQUATTER_HEARTBEAT = 5s;

TEST_F(HostileAdmission, OneAddressTakesNoMoreThanItsShareOfTheMemberPlaces) {
  MemoryGuard guard(session.host->pid(), SAFETY_CEILING_KIB);
  transport::QuicOptions quic;
  quic.loopback_address = {127, 0, 9, 1};
  auto squatting = transport::make_quic_transport(transport::steady_clock(), quic);
  std::vector<Link> squatters;
  std::vector<std::string> refusals;
  for (std::size_t i = 0; i < SQUATTERS; ++i) {
    auto link = open_link(*squatting, session.token, after(STEP_LIMIT));
    ASSERT_TRUE(link.has_value()) << link.error();
    const ReadOutcome answer = send_join(*link, "Squatter " + std::to_string(i), after(STEP_LIMIT));
    const auto* message = std::get_if<CollabMessage>(&answer);
    if (message != nullptr && message->get_if<proto::SessionInfo>() != nullptr) {
      squatters.push_back(std::move(*link));
      continue;
    }
    if (const auto* rejected = message != nullptr ? message->get_if<proto::Rejected>() : nullptr) {
      refusals.push_back(rejected->reason);
    }
    link->close();
  }
  EXPECT_EQ(squatters.size(), PLACES_PER_ADDRESS) << "member places one address holds";
  EXPECT_EQ(refusals.size(), SQUATTERS - PLACES_PER_ADDRESS);
  for (const std::string& reason : refusals) {
    EXPECT_TRUE(reason.starts_with("Too many members from your address")) << reason;
  }
  auto last_beat = std::chrono::steady_clock::now();
  session.check_honest_joins(
      [&] {
        if (std::chrono::steady_clock::now() - last_beat >= SQUATTER_HEARTBEAT) {
          for (Link& squatter : squatters) static_cast<void>(squatter.write(CollabMessage{proto::Heartbeat{}}));
          last_beat = std::chrono::steady_clock::now();
        }
        return std::ranges::none_of(squatters, [](Link& l) { return connection_ended(*l.connection, after(0s)); });
      },
      1s);
  for (Link& squatter : squatters) squatter.close();
  session.check_after(guard);
}

// A member that reads what the host sends and heeds none of it, sends a heartbeat every 5 s and otherwise
// frames of 11 KB that inflate to 11.2 MB, each a list of 1.4 M texts that no message holds. Each refused frame
// counts against the member: it is dropped after a few (8 at once, one more every 10 s), so the host inflates
// and refuses no more than those, paced at 16 MiB a second.
constexpr std::uint32_t REFUSED_TEXTS = 1'400'000;
constexpr std::size_t MOST_REFUSALS_READ = 9;
constexpr auto REFUSED_DROP_LIMIT = 20s;

TEST_F(HostileAdmission, AMemberThatKeepsSendingRefusedFramesIsDropped) {
  auto sender = session.member("Refused");
  ASSERT_TRUE(sender.has_value()) << sender.error();
  const std::vector<std::uint8_t> frame = frame_of_archive(empty_texts_archive(REFUSED_TEXTS));
  ASSERT_LT(frame.size(), 20'000U);
  MemoryGuard guard(session.host->pid(), SAFETY_CEILING_KIB);
  const auto started = std::chrono::steady_clock::now();
  // Read, so that the host never finds it stuck, up to the end of the link and what the host said with it.
  std::optional<std::string> told;
  std::thread reader([&] {
    for (;;) {
      ReadOutcome got = sender->read(started + REFUSED_DROP_LIMIT + STEP_LIMIT);
      if (std::holds_alternative<CollabMessage>(got)) continue;
      if (const auto* closed = std::get_if<StreamClosed>(&got)) told = closed->why;
      return;
    }
  });
  auto last_beat = started;
  bool dropped = false;
  while (!dropped && std::chrono::steady_clock::now() < started + REFUSED_DROP_LIMIT) {
    if (std::chrono::steady_clock::now() - last_beat >= SQUATTER_HEARTBEAT) {
      static_cast<void>(sender->write(CollabMessage{proto::Heartbeat{}}));
      last_beat = std::chrono::steady_clock::now();
    }
    // A write that waits on the host's flow control ends with the connection.
    static_cast<void>(sender->write_raw(frame));
    dropped = connection_ended(*sender->connection, after(0s));
  }
  EXPECT_TRUE(dropped) << "a member sending refused frames was still linked after " << REFUSED_DROP_LIMIT.count()
                       << " s";
  EXPECT_TRUE(session.host->out.wait_for(event("UserLeft", {{"user_id", sender->user_id}}), after(STEP_LIMIT)));
  const std::string refused = "Peer " + std::to_string(sender->user_id) + " sent invalid message";
  const auto lines = session.host->err.lines();
  const auto read = static_cast<std::size_t>(
      std::ranges::count_if(lines, [&](const std::string& l) { return l.find(refused) != std::string::npos; }));
  EXPECT_LE(read, MOST_REFUSALS_READ) << "refused frames the host read from the member";
  sender->close();
  reader.join();
  EXPECT_TRUE(told && told->find("refused") != std::string::npos)
      << "the dropped member was told " << told.value_or("nothing");
  session.check_after(guard);
}

// A frame of about 100 KB that inflates to 100 MiB, from as many members as a session holds, at once. It
// stays under the codec's own cap (128 MiB), so only the caps of the member's and the host's messages (far
// under it) keep it from being inflated whole.
constexpr std::size_t BOMB_ARCHIVE = std::size_t{100} << 20;
constexpr std::size_t MEMBERS = 12;

std::vector<std::uint8_t> bomb_frame() { return frame_of_archive(std::vector<std::uint8_t>(BOMB_ARCHIVE, 0)); }

TEST_F(HostileAdmission, TwelveMembersSendingFramesThatInflateWithoutEndKeepTheHostWithinItsBound) {
  const std::vector<std::uint8_t> bomb = bomb_frame();
  ASSERT_LT(bomb.size(), 120'000U);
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

// The host's first answer is the bomb: SessionInfo is read within the cap of every other host message.
TEST(HostileHostOnJoinerSessionInfo, AFirstAnswerThatInflatesWithoutEndKeepsTheJoinerWithinItsBound) {
  auto net = transport::make_quic_transport();
  ScriptedHost host(*net);
  ASSERT_TRUE(host.online());
  PeerProcess joiner("joiner", {"--join", host.token_text(), "--name", "Jo"});
  auto link = host.accept(after(START_LIMIT));
  ASSERT_TRUE(link.has_value()) << link.error() << tail(joiner.err);
  const auto baseline = baseline_of(joiner);
  ASSERT_TRUE(baseline.has_value());
  MemoryGuard guard(joiner.pid(), SAFETY_CEILING_KIB);
  ASSERT_TRUE(link->write_raw(bomb_frame()));
  EXPECT_TRUE(joiner.out.wait_for(event("Error"), after(STEP_LIMIT))) << tail(joiner.out) << tail(joiner.err);
  ASSERT_FALSE(guard.tripped());
  auto now = figures_of(joiner.pid());
  const std::int64_t peak = std::max(guard.highest_kib(), now ? now->peak_rss_kib : 0);
  EXPECT_LE(peak - baseline->rss_kib, MEMORY_BOUND_KIB)
      << "the joiner grew by " << (peak - baseline->rss_kib) / 1024 << " MiB reading the host's first answer";
  EXPECT_FALSE(joiner.out.wait_for(event("Started"), after(0s)).has_value());
  link->close();
  host.close();
}

}  // namespace
}  // namespace qh_collab_client::hostile
