/*
 * Carries connections and streams between endpoints of one process through structures in memory,
 * all guarded by the single mutex in Shared. bind() registers an endpoint, connect() looks a host
 * up by address and puts a ConnectionState on its incoming queue, and accept() wraps that same
 * state for the other side. Streams pass likewise from open_bi() to accept_bi(), and bytes travel
 * through one Pipe per direction. Whoever changes something a waiter may depend on notifies the
 * one condition variable, and waiters test their predicate again through the given Clock.
 * MemoryFaults, looked up by key, make chosen steps fail or stall.
 */
#include "qh_collab_client/transport/memory_transport.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <map>

#include <fmt/format.h>

namespace qh_collab_client::transport {

namespace {

// What both an endpoint's handle and its connections refer to. Everything that changes is guarded
// by Shared::mutex; key and address are set in bind() before the state is shared, which is why
// they can be read without the lock.
struct EndpointState {
  PublicKey key{};
  std::string alpn;
  HostAddress address;
  MemoryFaults faults;
  bool accept_incoming = true;
  bool closed = false;
  // Either a connection to accept or, with a null connection, the error text that one accept()
  // call will report.
  struct Incoming {
    std::shared_ptr<struct ConnectionState> connection;
    std::string error;
  };
  std::deque<Incoming> incoming;
  // Weak, because each connection holds both of its endpoints strongly and would otherwise form a
  // cycle with them.
  std::vector<std::weak_ptr<struct ConnectionState>> connections;

  [[nodiscard]] bool online() const { return !closed && !faults.never_online; }
};

// Bytes written by one side of a stream and read by the other.
struct Pipe {
  // The writer sets finished or reset_code, the reader sets stop_code. Bytes written before
  // finished stay readable; a reset or a stop discards them.
  std::deque<std::byte> bytes;
  bool finished = false;
  std::optional<std::uint64_t> reset_code;
  std::optional<std::uint64_t> stop_code;
};

struct StreamState {
  // pipes[side] carries what `side` writes.
  std::array<Pipe, 2> pipes;
};

struct ConnectionState {
  // Side 0 connected, side 1 accepted.
  std::array<std::shared_ptr<EndpointState>, 2> sides;
  // The side that closed first; empty while the connection is open. Later closes change nothing.
  std::optional<int> closed_by;
  std::uint64_t close_code = 0;
  std::string close_reason;
  // Streams opened by the other side that `side` has not accepted yet.
  std::array<std::deque<std::shared_ptr<StreamState>>, 2> unaccepted;
};

}  // namespace

// Owned jointly by the transport, its endpoints, connections and streams, so these keep working
// after the transport object is gone.
struct MemoryTransport::Shared {
  std::shared_ptr<Clock> clock;
  std::size_t pipe_capacity = 0;
  std::mutex mutex;
  // One condition for every change; the transport is for tests, so waking every waiter is cheap enough.
  std::condition_variable cv;
  // Weak, so the registry keeps no endpoint alive; an expired entry counts as free in bind().
  std::map<PublicKey, std::weak_ptr<EndpointState>> endpoints;
  // Kept by key apart from the endpoints, so faults can be set before the endpoint is bound.
  std::map<PublicKey, MemoryFaults> faults;
  std::optional<std::string> bind_failure;
  std::uint16_t next_port = 40000;
  std::array<std::uint8_t, 4> next_ip{127, 0, 0, 1};
  // Goes up in write_all() and down in read(), reset() and stop(). Code that adds or removes pipe
  // bytes has to adjust it under the same lock.
  std::size_t buffered = 0;

  // Predicates read shared state, and some change it, so the clock must run them with the lock
  // held.
  bool wait(std::unique_lock<std::mutex>& lock, Deadline deadline, const std::function<bool()>& ready) {
    return clock->wait_until(lock, cv, deadline, ready);
  }
};

namespace {

using Shared = MemoryTransport::Shared;

TransportError error(ErrorKind kind, std::string text, std::uint64_t code = 0) {
  return TransportError{kind, std::move(text), code};
}

// Why calls on a connection fail once it is closed, as seen from `side`.
TransportError closed_error(const ConnectionState& connection, int side) {
  // If the peer closed with code 7 and reason "bye", this side sees "Connection closed by peer:
  // bye" with code 7, while the peer itself sees the plain text below with code 0.
  if (connection.closed_by && *connection.closed_by != side) {
    return error(ErrorKind::Closed,
                 connection.close_reason.empty() ? "Connection closed by peer"
                                                 : fmt::format("Connection closed by peer: {}", connection.close_reason),
                 connection.close_code);
  }
  return error(ErrorKind::Closed, "Connection closed");
}

class MemorySendStream final : public SendStream {
 public:
  MemorySendStream(std::shared_ptr<const Connection> owner, std::shared_ptr<Shared> shared,
                   std::shared_ptr<ConnectionState> connection, std::shared_ptr<StreamState> stream, int side)
      : owner_(std::move(owner)),
        shared_(std::move(shared)), connection_(std::move(connection)), stream_(std::move(stream)), side_(side) {}

  // Copies what fits, then waits for the reader to make room. With a capacity of 4, ten bytes go
  // in as 4, 4 and 2 if the reader drains the pipe in between. On a timeout or failure the part
  // already copied stays in the pipe, and the caller is not told how much that was.
  Result<void> write_all(std::span<const std::byte> bytes, Deadline deadline) override {
    std::unique_lock lock(shared_->mutex);
    auto& pipe = stream_->pipes[static_cast<std::size_t>(side_)];
    while (true) {
      // Tested before the empty check, so even an empty write reports a closed connection or a
      // stopped stream.
      if (auto failure = check(pipe)) {
        return std::unexpected(*failure);
      }
      if (bytes.empty()) {
        return {};
      }
      const std::size_t room = shared_->pipe_capacity - std::min(shared_->pipe_capacity, pipe.bytes.size());
      if (room > 0) {
        const std::size_t count = std::min(room, bytes.size());
        pipe.bytes.insert(pipe.bytes.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
        shared_->buffered += count;
        bytes = bytes.subspan(count);
        shared_->cv.notify_all();
        continue;
      }
      // The predicate also ends the wait on a failure, so a close, a stop or a new fault reaches a
      // writer stuck on a full pipe; the next pass then reports it.
      const bool woke = shared_->wait(lock, deadline, [&] {
        return check(pipe).has_value() || pipe.bytes.size() < shared_->pipe_capacity;
      });
      if (!woke) {
        return std::unexpected(error(ErrorKind::TimedOut, "Write timed out"));
      }
    }
  }

  Result<void> finish() override {
    std::lock_guard lock(shared_->mutex);
    auto& pipe = stream_->pipes[static_cast<std::size_t>(side_)];
    if (auto failure = check(pipe)) {
      return std::unexpected(*failure);
    }
    // Unread bytes stay in the pipe: the reader gets them first and the end of the stream after
    // them.
    pipe.finished = true;
    shared_->cv.notify_all();
    return {};
  }

  void reset(std::uint64_t code) override {
    std::lock_guard lock(shared_->mutex);
    auto& pipe = stream_->pipes[static_cast<std::size_t>(side_)];
    // After finish() or an earlier reset this does nothing, so a stream that ended properly keeps
    // its unread bytes.
    if (pipe.finished || pipe.reset_code) {
      return;
    }
    pipe.reset_code = code;
    shared_->buffered -= pipe.bytes.size();
    pipe.bytes.clear();
    shared_->cv.notify_all();
  }

 private:
  std::optional<TransportError> check(const Pipe& pipe) const {
    // The first match decides the error: a closed connection hides a stop by the peer, and a stop
    // hides that the stream was already finished.
    if (connection_->closed_by) {
      return closed_error(*connection_, side_);
    }
    if (connection_->sides[static_cast<std::size_t>(side_)]->faults.write_failure) {
      return error(ErrorKind::Io, "write failed");
    }
    if (pipe.stop_code) {
      return error(ErrorKind::Reset, fmt::format("Stream stopped by peer (code {})", *pipe.stop_code), *pipe.stop_code);
    }
    if (pipe.finished || pipe.reset_code) {
      return error(ErrorKind::Closed, "Stream already finished");
    }
    return std::nullopt;
  }

  // Not used by any method here; holding it keeps the connection's destructor, which closes the
  // connection, from running while this half exists.
  std::shared_ptr<const Connection> owner_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<ConnectionState> connection_;
  std::shared_ptr<StreamState> stream_;
  int side_;
};

class MemoryRecvStream final : public RecvStream {
 public:
  MemoryRecvStream(std::shared_ptr<const Connection> owner, std::shared_ptr<Shared> shared,
                   std::shared_ptr<ConnectionState> connection, std::shared_ptr<StreamState> stream, int side)
      : owner_(std::move(owner)),
        shared_(std::move(shared)), connection_(std::move(connection)), stream_(std::move(stream)), side_(side) {}

  Result<std::size_t> read(std::span<std::byte> buffer, Deadline deadline) override {
    std::unique_lock lock(shared_->mutex);
    auto& pipe = stream_->pipes[static_cast<std::size_t>(1 - side_)];
    std::optional<Result<std::size_t>> outcome;
    // The predicate does the read itself, since attempt() takes bytes out of the pipe. Its result
    // must be kept the first time there is one.
    const auto settle = [&] {
      outcome = attempt(pipe, buffer);
      return outcome.has_value();
    };
    // A result counts even if the wait reports a timeout; otherwise bytes already taken from the
    // pipe would be lost.
    if (!shared_->wait(lock, deadline, settle) && !outcome) {
      return std::unexpected(error(ErrorKind::TimedOut, "Read timed out"));
    }
    return *outcome;
  }

  void stop(std::uint64_t code) override {
    std::lock_guard lock(shared_->mutex);
    auto& pipe = stream_->pipes[static_cast<std::size_t>(1 - side_)];
    // From now on the peer's writes fail with this code. Unread bytes are dropped, and a writer
    // waiting for room wakes up to the error.
    pipe.stop_code = code;
    shared_->buffered -= pipe.bytes.size();
    pipe.bytes.clear();
    shared_->cv.notify_all();
  }

 private:
  // The result of a read now, or nothing when it has to wait.
  std::optional<Result<std::size_t>> attempt(Pipe& pipe, std::span<std::byte> buffer) {
    // Closing on this side ends reads at once, even with bytes left. A close by the peer is tested
    // only further down, after the remaining bytes have been handed out.
    if (connection_->closed_by == side_) {
      return Result<std::size_t>(std::unexpected(closed_error(*connection_, side_)));
    }
    // Comes before the read faults and the end marks, so bytes that arrived earlier are delivered
    // before any reset or end of stream.
    if (!pipe.bytes.empty() && !buffer.empty()) {
      const std::size_t count = std::min(buffer.size(), pipe.bytes.size());
      std::copy_n(pipe.bytes.begin(), count, buffer.begin());
      pipe.bytes.erase(pipe.bytes.begin(), pipe.bytes.begin() + static_cast<std::ptrdiff_t>(count));
      shared_->buffered -= count;
      // Wakes a writer waiting for room.
      shared_->cv.notify_all();
      return Result<std::size_t>(count);
    }
    const auto& faults = connection_->sides[static_cast<std::size_t>(side_)]->faults;
    if (faults.reset_reads) {
      return Result<std::size_t>(std::unexpected(error(ErrorKind::Reset, "reset")));
    }
    if (faults.finish_reads || pipe.finished) {
      // Zero bytes means the end of the stream.
      return Result<std::size_t>(0);
    }
    if (pipe.reset_code) {
      return Result<std::size_t>(std::unexpected(
          error(ErrorKind::Reset, fmt::format("Stream reset by peer (code {})", *pipe.reset_code), *pipe.reset_code)));
    }
    if (connection_->closed_by) {
      return Result<std::size_t>(std::unexpected(closed_error(*connection_, side_)));
    }
    // An empty buffer gets zero without waiting, so only a caller with a non-empty buffer can take
    // zero as the end.
    if (buffer.empty()) {
      return Result<std::size_t>(0);
    }
    return std::nullopt;
  }

  std::shared_ptr<const Connection> owner_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<ConnectionState> connection_;
  std::shared_ptr<StreamState> stream_;
  int side_;
};

// The connection closes when its handle and both halves of its streams are gone.
class MemoryConnection final : public Connection, public std::enable_shared_from_this<MemoryConnection> {
 public:
  MemoryConnection(std::shared_ptr<Shared> shared, std::shared_ptr<ConnectionState> state, int side)
      : shared_(std::move(shared)), state_(std::move(state)), side_(side) {}
  // Has no effect if the connection is already closed. close() takes the shared mutex, so the last
  // reference must not be dropped while that mutex is held.
  ~MemoryConnection() override { close(0, {}); }
  MemoryConnection(const MemoryConnection&) = delete;
  MemoryConnection& operator=(const MemoryConnection&) = delete;

  // Never waits, so the deadline goes unused. The peer can accept the stream at once, before any
  // byte is written.
  Result<BiStream> open_bi(Deadline) override {
    std::lock_guard lock(shared_->mutex);
    if (state_->closed_by) {
      return std::unexpected(closed_error(*state_, side_));
    }
    auto stream = std::make_shared<StreamState>();
    state_->unaccepted[static_cast<std::size_t>(1 - side_)].push_back(stream);
    shared_->cv.notify_all();
    return make_halves(stream);
  }

  Result<BiStream> accept_bi(Deadline deadline) override {
    std::unique_lock lock(shared_->mutex);
    auto& queue = state_->unaccepted[static_cast<std::size_t>(side_)];
    const bool ready = shared_->wait(lock, deadline, [&] { return !queue.empty() || state_->closed_by.has_value(); });
    // A waiting stream is handed out even after the connection closed, so the bytes its opener
    // left can still be read.
    if (!queue.empty()) {
      auto stream = queue.front();
      queue.pop_front();
      return make_halves(stream);
    }
    if (!ready) {
      return std::unexpected(error(ErrorKind::TimedOut, "Accepting a stream timed out"));
    }
    return std::unexpected(closed_error(*state_, side_));
  }

  HostAddress remote_address() const override {
    return state_->sides[static_cast<std::size_t>(1 - side_)]->address;
  }

  void close(std::uint64_t code, std::string_view reason) override {
    std::lock_guard lock(shared_->mutex);
    // The first close keeps its side, code and reason. Pipes are left alone, so the other side can
    // still read what was sent.
    if (state_->closed_by) {
      return;
    }
    state_->closed_by = side_;
    state_->close_code = code;
    state_->close_reason = std::string(reason);
    shared_->cv.notify_all();
  }

 private:
  BiStream make_halves(const std::shared_ptr<StreamState>& stream) {
    // Both halves get the same side: the sender writes pipes[side_] and the receiver reads pipes[1
    // - side_]. shared_from_this() needs the connection to be owned by a shared_ptr, as accept()
    // and connect() create it.
    return BiStream{std::make_unique<MemorySendStream>(shared_from_this(), shared_, state_, stream, side_),
                    std::make_unique<MemoryRecvStream>(shared_from_this(), shared_, state_, stream, side_)};
  }

  std::shared_ptr<Shared> shared_;
  std::shared_ptr<ConnectionState> state_;
  int side_;
};

class MemoryEndpoint final : public Endpoint {
 public:
  MemoryEndpoint(std::shared_ptr<Shared> shared, std::shared_ptr<EndpointState> state)
      : shared_(std::move(shared)), state_(std::move(state)) {}
  ~MemoryEndpoint() override { close(); }
  MemoryEndpoint(const MemoryEndpoint&) = delete;
  MemoryEndpoint& operator=(const MemoryEndpoint&) = delete;

  PublicKey public_key() const override { return state_->key; }

  Result<void> wait_online(Deadline deadline) override {
    std::unique_lock lock(shared_->mutex);
    // The result of the wait is not needed, since the state is tested again below; set_faults()
    // can bring the endpoint online during the wait.
    shared_->wait(lock, deadline, [&] { return state_->closed || state_->online(); });
    if (state_->closed) {
      return std::unexpected(error(ErrorKind::Closed, "Endpoint closed"));
    }
    if (!state_->online()) {
      return std::unexpected(error(ErrorKind::TimedOut, "Endpoint did not get online in time"));
    }
    return {};
  }

  bool is_online() const override {
    std::lock_guard lock(shared_->mutex);
    return state_->online();
  }

  std::vector<HostAddress> direct_addresses() const override {
    std::lock_guard lock(shared_->mutex);
    if (!state_->online()) {
      return {};
    }
    return {state_->address};
  }

  Result<std::shared_ptr<Connection>> accept(Deadline deadline) override {
    std::unique_lock lock(shared_->mutex);
    if (!state_->accept_incoming) {
      return std::unexpected(error(ErrorKind::Closed, "The endpoint takes no incoming connections"));
    }
    const bool ready = shared_->wait(lock, deadline, [&] { return state_->closed || !state_->incoming.empty(); });
    // Tested before the queue is touched, because close() empties it.
    if (state_->closed) {
      return std::unexpected(error(ErrorKind::Closed, "Endpoint closed"));
    }
    if (!ready) {
      return std::unexpected(error(ErrorKind::TimedOut, "No incoming connection in time"));
    }
    auto incoming = std::move(state_->incoming.front());
    state_->incoming.pop_front();
    // A failed attempt uses up one accept() call; the next call goes on with the rest of the
    // queue.
    if (!incoming.error.empty()) {
      return std::unexpected(error(ErrorKind::Io, incoming.error));
    }
    return std::make_shared<MemoryConnection>(shared_, incoming.connection, 1);
  }

  Result<std::shared_ptr<Connection>> connect(const PublicKey& host_key, std::span<const HostAddress> addresses,
                                              Deadline deadline) override {
    std::unique_lock lock(shared_->mutex);
    if (addresses.empty()) {
      return std::unexpected(error(ErrorKind::Refused, "The token names no host address"));
    }
    std::optional<Result<std::shared_ptr<Connection>>> outcome;
    // As in read(), the predicate does the work: a successful attempt() has already queued the
    // connection at the host, so its outcome must be kept and not repeated.
    const auto settle = [&] {
      outcome = attempt(host_key, addresses);
      return outcome.has_value();
    };
    if (!shared_->wait(lock, deadline, settle) && !outcome) {
      return std::unexpected(error(ErrorKind::TimedOut, "Connection to host timed out"));
    }
    return std::move(*outcome);
  }

  void close() override {
    std::lock_guard lock(shared_->mutex);
    if (state_->closed) {
      return;
    }
    state_->closed = true;
    // Connections not yet accepted hold this endpoint state strongly, so clearing the queue also
    // breaks that cycle.
    state_->incoming.clear();
    for (const auto& weak : state_->connections) {
      if (const auto connection = weak.lock(); connection && !connection->closed_by) {
        // Set directly, because MemoryConnection::close() would lock the mutex already held here.
        // The peer then reads "Connection closed by peer: endpoint closed", with code 0.
        connection->closed_by = connection->sides[0] == state_ ? 0 : 1;
        connection->close_reason = "endpoint closed";
      }
    }
    state_->connections.clear();
    // Only this endpoint's own entry is removed. Afterwards the key can be bound again, even while
    // old connections keep this state alive.
    if (const auto found = shared_->endpoints.find(state_->key);
        found != shared_->endpoints.end() && found->second.lock() == state_) {
      shared_->endpoints.erase(found);
    }
    shared_->cv.notify_all();
  }

 private:
  // The outcome of connecting now, or nothing while the host cannot be reached.
  std::optional<Result<std::shared_ptr<Connection>>> attempt(const PublicKey& host_key,
                                                             std::span<const HostAddress> addresses) {
    using Outcome = Result<std::shared_ptr<Connection>>;
    if (state_->closed) {
      return Outcome(std::unexpected(error(ErrorKind::Closed, "Endpoint closed")));
    }
    // The host is found by its address, as over a network; its key is then checked as a handshake would.
    std::shared_ptr<EndpointState> host;
    // Addresses are not unique: if two online endpoints share one, the first in key order is
    // taken, and the connection is rejected if its key is not host_key.
    for (const auto& [key, weak] : shared_->endpoints) {
      const auto candidate = weak.lock();
      if (candidate && candidate->online() &&
          std::find(addresses.begin(), addresses.end(), candidate->address) != addresses.end()) {
        host = candidate;
        break;
      }
    }
    if (host && !host->accept_incoming) {
      return Outcome(std::unexpected(error(ErrorKind::Refused, "The endpoint takes no incoming connections")));
    }
    // No outcome makes connect() wait and try again at each wake-up until its deadline. A host
    // with never_online set is not found above and ends up here too.
    if (!host || host->faults.stall_handshake) {
      return std::nullopt;
    }
    if (host->key != host_key) {
      return Outcome(std::unexpected(error(ErrorKind::Rejected, "The host's key is not the one in the token")));
    }
    if (host->alpn != state_->alpn) {
      // Both sides learn of the mismatch: the host through its next accept(), the caller through
      // the error returned below.
      host->incoming.push_back({nullptr, fmt::format("Peer offered another application protocol than {}", host->alpn)});
      shared_->cv.notify_all();
      return Outcome(std::unexpected(
          error(ErrorKind::Rejected, fmt::format("The host does not speak the application protocol {}", state_->alpn))));
    }
    if (host->faults.accept_error) {
      host->incoming.push_back({nullptr, "accept failed"});
      shared_->cv.notify_all();
      return Outcome(std::unexpected(error(ErrorKind::Refused, "The host refused the connection")));
    }
    auto connection = std::make_shared<ConnectionState>();
    // This order fixes the side numbers: the connecting endpoint is 0 here and in the handle
    // below, and accept() builds its handle with 1.
    connection->sides = {state_, host};
    state_->connections.push_back(connection);
    host->connections.push_back(connection);
    host->incoming.push_back({connection, {}});
    shared_->cv.notify_all();
    // The caller gets its connection before the host accepts, so it can already open streams and
    // write up to the pipes' capacity.
    return Outcome(std::make_shared<MemoryConnection>(shared_, connection, 0));
  }

  std::shared_ptr<Shared> shared_;
  std::shared_ptr<EndpointState> state_;
};

}  // namespace

MemoryTransport::MemoryTransport(std::shared_ptr<Clock> clock, std::size_t pipe_capacity)
    : clock_(std::move(clock)), shared_(std::make_shared<Shared>()) {
  shared_->clock = clock_;
  // With a capacity of zero a pipe would never have room, and every write with data would wait
  // until its deadline.
  shared_->pipe_capacity = std::max<std::size_t>(pipe_capacity, 1);
}

MemoryTransport::~MemoryTransport() = default;

Result<std::shared_ptr<Endpoint>> MemoryTransport::bind(const EndpointOptions& options) {
  // value_or() evaluates its argument either way, so a fresh key is generated even when the
  // options bring one.
  const SecretKey secret = options.secret_key.value_or(generate_secret_key());
  auto state = std::make_shared<EndpointState>();
  state->key = public_key_of(secret);
  state->alpn = options.alpn;
  state->accept_incoming = options.accept_incoming;
  std::lock_guard lock(shared_->mutex);
  // Fails one bind only: the text is moved out and cleared, so the next call goes through.
  if (shared_->bind_failure) {
    auto text = std::move(*shared_->bind_failure);
    shared_->bind_failure.reset();
    return std::unexpected(error(ErrorKind::Bind, std::move(text)));
  }
  // An entry whose endpoint state is gone does not block the key; the assignment further down
  // replaces it.
  if (const auto found = shared_->endpoints.find(state->key);
      found != shared_->endpoints.end() && !found->second.expired()) {
    return std::unexpected(error(ErrorKind::Bind, "An endpoint with this key is already bound"));
  }
  // Binding with ports 0, 5000 and 0 gives 40000, 5000 and 40001, as a chosen port does not
  // advance the counter.
  const std::uint16_t port = options.port != 0 ? options.port : shared_->next_port++;
  state->address = HostAddress::v4(shared_->next_ip, port);
  if (const auto faults = shared_->faults.find(state->key); faults != shared_->faults.end()) {
    state->faults = faults->second;
  }
  shared_->endpoints[state->key] = state;
  return std::make_shared<MemoryEndpoint>(shared_, std::move(state));
}

void MemoryTransport::set_faults(const PublicKey& key, const MemoryFaults& faults) {
  std::lock_guard lock(shared_->mutex);
  // Replaces the whole earlier set. It applies to a bound endpoint right away and to any later
  // bind with this key.
  shared_->faults[key] = faults;
  if (const auto found = shared_->endpoints.find(key); found != shared_->endpoints.end()) {
    if (const auto state = found->second.lock()) {
      state->faults = faults;
    }
  }
  // Waiting calls test their conditions again, so a new write fault ends a blocked write and a
  // lifted stall lets a connect go on.
  shared_->cv.notify_all();
}

void MemoryTransport::bind_at(std::array<std::uint8_t, 4> ip) {
  std::lock_guard lock(shared_->mutex);
  // Affects later binds only; endpoints already bound keep their address.
  shared_->next_ip = ip;
}

void MemoryTransport::fail_next_bind(std::string text) {
  std::lock_guard lock(shared_->mutex);
  // Calling this again before the next bind replaces the text, so failures do not add up.
  shared_->bind_failure = std::move(text);
}

std::size_t MemoryTransport::buffered_bytes() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->buffered;
}

}  // namespace qh_collab_client::transport
