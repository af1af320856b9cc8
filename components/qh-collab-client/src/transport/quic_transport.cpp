/*
 * Carries the collaboration protocol over QUIC, using ngtcp2 and GnuTLS on one IPv4 UDP socket per
 * endpoint. Each endpoint has a thread in Core::run() that reads packets, handles timers and
 * writes QUIC packets; user calls change the same state under Core::mutex, wake that thread
 * through an eventfd and wait on Core::cv. Received packets pass through process_packet() into
 * ngtcp2, whose callbacks fill StreamState, from which readers take the bytes. Outgoing bytes are
 * queued by write_all() in a SendBuffer, and write_connection() packs them into datagrams. bind()
 * must finish a Core before its thread starts, and QuicEndpoint::close() must join that thread
 * before the Core goes away.
 */
#include "qh_collab_client/transport/quic_transport.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>
#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "krev_core/logging.hpp"

#include "certificate.hpp"
#include "datagram_socket.hpp"
#include "qh_collab_client/transport/port_mapping.hpp"

namespace qh_collab_client::transport {

namespace {

// Length of the connection ids picked here. Short-header packets do not carry the id's length, so
// process_packet() has to decode with this same value or their routes are not found.
constexpr std::size_t CID_LENGTH = 16;
// Stream data is kept in pieces whose addresses never change: ngtcp2 refers to unacknowledged bytes in place.
// Writers copy at most this much per piece, outside the endpoint's lock.
constexpr std::size_t PIECE_SIZE = 1 << 20;
// Per stream: bytes queued but not yet acknowledged (writers wait beyond it) and the receive window (the
// most a peer can make us hold); per connection: the receive window over all its streams.
constexpr std::uint64_t SEND_CAPACITY = 4 << 20;
// Used both as the starting window and as its upper bound, so the window slides as the reader
// takes bytes but does not grow.
constexpr std::uint64_t STREAM_WINDOW = 4 << 20;
// Two full stream windows reach it (2 x 4 MiB), so with four peer streams open it is this limit,
// not the sum of theirs, that bounds what a connection holds unread.
constexpr std::uint64_t CONNECTION_WINDOW = 8 << 20;
// Received stream data is kept in chunks of this size (a packet's data at least).
constexpr std::size_t RECEIVE_CHUNK = 64 << 10;
// Every path carries datagrams of this size; none larger goes out before the handshake is confirmed and the
// peer's own limit is known (another stack may read no more than a path MTU's worth).
constexpr std::size_t HANDSHAKE_UDP_PAYLOAD = NGTCP2_MAX_UDP_PAYLOAD_SIZE;
// Loopback carries 64 KiB datagrams, within the peer's limit; elsewhere ngtcp2 discovers the path's MTU.
constexpr std::size_t LOOPBACK_UDP_PAYLOAD = 65000;
// Also the ceiling raise_payload_limit() puts on what a connection sends.
constexpr std::size_t RECEIVE_BUFFER = DatagramSocket::RECEIVE_BUFFER;
// A request only: the kernel may cap it, and bind() goes on with whatever is granted.
constexpr int SOCKET_BUFFER = 4 << 20;
// Sent to the peer as a transport parameter; QUIC applies the smaller of the two sides' values.
constexpr ngtcp2_duration IDLE_TIMEOUT = 60 * NGTCP2_SECONDS;
// The next address is tried when the previous one has not answered within this time.
constexpr Duration CONNECT_STAGGER = std::chrono::seconds(1);
// How long a closing endpoint, or a connection closed or let go by its user, lets queued bytes go out.
constexpr ngtcp2_duration ENDPOINT_DRAIN = 100 * NGTCP2_MILLISECONDS;
// When the endpoint closes as well, its own shorter deadline wins, since run() closes a connection
// as soon as either one has passed.
constexpr ngtcp2_duration CONNECTION_DRAIN = 2 * NGTCP2_SECONDS;
// Datagrams a connection writes, and the endpoint reads, per wake-up before the loop turns to the rest.
constexpr std::size_t PACKETS_PER_PASS = 256;
// Received datagrams after which the connections write (their acknowledgements first) within a pass.
constexpr std::size_t ANSWER_EVERY = 32;
// Six tries half a second apart: without a deadline, a silent server is given up after about three
// seconds.
constexpr int STUN_ATTEMPTS = 6;
constexpr Duration STUN_RETRY = std::chrono::milliseconds(500);
constexpr std::uint16_t STUN_DEFAULT_PORT = 3478;
// A Retry token is taken this long after it was made: a client answers its Retry within a round trip.
constexpr ngtcp2_duration RETRY_TOKEN_LIFETIME = 10 * NGTCP2_SECONDS;
// Taken Retry tokens are remembered for their lifetime, up to this many (the oldest are let go first): a
// replayed Initial gets no second connection.
constexpr std::size_t TAKEN_TOKENS_KEPT = 4096;
// In nanoseconds, ngtcp2's unit, so that it compares directly with differences of timestamp().
constexpr auto HANDSHAKE_GRACE = static_cast<ngtcp2_duration>(std::chrono::nanoseconds(QUIC_HANDSHAKE_GRACE).count());

// "stun.example.org:3478", "192.0.2.1" (the standard port): its first IPv4 address.
std::expected<sockaddr_in, std::string> resolve_stun_server(const std::string& server) {
  // The last colon splits host from port; without one the whole text is the host and the default
  // port stands.
  std::string host = server;
  std::string port = std::to_string(STUN_DEFAULT_PORT);
  if (const auto colon = server.rfind(':'); colon != std::string::npos) {
    host = server.substr(0, colon);
    port = server.substr(colon + 1);
  }
  // Length and digits are checked before std::stoi runs, so it can neither throw nor overflow:
  // "123456" fails on its length, while "99999" is parsed and then fails the range check.
  if (host.empty() || port.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) || std::stoi(port) == 0 ||
      std::stoi(port) > 65535) {
    return std::unexpected(fmt::format("\"{}\" is not a STUN server (host:port)", server));
  }
  addrinfo hints{};
  // The endpoint's socket is IPv4, so no other family could be reached from it.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  // This lookup can block for long, so it must run without the endpoint's lock;
  // reflexive_address() calls it before locking.
  if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0 || found == nullptr) {
    return std::unexpected(fmt::format("The STUN server {} was not found: {}", server, ::gai_strerror(rc)));
  }
  // Copied out, because the list it lies in is freed next.
  sockaddr_in address{};
  std::memcpy(&address, found->ai_addr, sizeof address);
  ::freeaddrinfo(found);
  return address;
}
// TLS alert numbers. QUIC carries an alert in the low byte of an error code from 0x100 to 0x1ff,
// which is how peer_close_error() gets it back.
constexpr std::uint8_t TLS_ALERT_NO_APPLICATION_PROTOCOL = 120;
constexpr std::uint8_t TLS_ALERT_BAD_CERTIFICATE = 42;

// AES-128-GCM first, and the host's order wins: with AES-NI it is the cheapest per byte, while GnuTLS's
// ChaCha20 runs at a tenth of its speed.
constexpr const char* TLS_PRIORITIES =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305:+AES-128-CCM:"
    "-GROUP-ALL:+GROUP-X25519:+GROUP-SECP256R1:+GROUP-SECP384R1:%DISABLE_TLS13_COMPAT_MODE:%SERVER_PRECEDENCE";

// Monotonic nanoseconds, so changes of the wall clock do not move ngtcp2's timers. The deadlines
// of users' waits come from Core::clock instead, so the two must not be compared with each other.
ngtcp2_tstamp timestamp() {
  return static_cast<ngtcp2_tstamp>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

TransportError error(ErrorKind kind, std::string text, std::uint64_t code = 0) {
  return TransportError{kind, std::move(text), code};
}

// Connection ids are raw bytes that may contain zeros, so the string is built with an explicit
// length.
std::string cid_key(const std::uint8_t* data, std::size_t length) {
  return {reinterpret_cast<const char*>(data), length};
}

// Takes the first four address bytes as they are, so the caller must have checked that the family
// is V4, as start_client() does.
sockaddr_in to_sockaddr(const HostAddress& address) {
  sockaddr_in result{};
  result.sin_family = AF_INET;
  result.sin_port = htons(address.port);
  std::memcpy(&result.sin_addr, address.ip.data(), 4);
  return result;
}

HostAddress from_sockaddr(const sockaddr_in& address) {
  std::array<std::uint8_t, 4> bytes{};
  std::memcpy(bytes.data(), &address.sin_addr, 4);
  return HostAddress::v4(bytes, ntohs(address.sin_port));
}

// Bytes queued on a stream from the first unacknowledged one on, in the pieces the writer handed over.
class SendBuffer {
 public:
  // The bytes sit in their own heap block, so moving a Piece through the deque leaves their
  // address unchanged, as ngtcp2 needs until they are acknowledged.
  struct Piece {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
  };

  // Counts sent bytes too until they are acknowledged, as they must stay in memory for
  // retransmission. write_all() measures its capacity by this.
  [[nodiscard]] std::uint64_t held() const { return end_ - acked_; }
  [[nodiscard]] std::uint64_t unsent() const { return end_ - sent_; }
  [[nodiscard]] bool all_acked() const { return acked_ == end_; }

  void append(Piece piece) {
    end_ += piece.size;
    pieces_.push_back(std::move(piece));
  }

  // Up to `max` pieces of the unsent bytes, in order; returns their total length.
  std::size_t unsent_vectors(std::vector<ngtcp2_vec>& out, std::size_t max) const {
    out.clear();
    std::uint64_t offset = base_;
    std::size_t total = 0;
    for (const auto& piece : pieces_) {
      if (out.size() >= max) {
        break;
      }
      // A piece that ends at or before sent_ is skipped, and the one sent_ falls into gives its
      // rest. With three pieces of 100 bytes, base_ 0 and sent_ 150, the result is the last 50
      // bytes of the second and all 100 of the third, together 150.
      if (offset + piece.size > sent_) {
        const auto within = static_cast<std::size_t>(sent_ > offset ? sent_ - offset : 0);
        out.push_back({piece.data.get() + within, piece.size - within});
        total += piece.size - within;
      }
      offset += piece.size;
    }
    return total;
  }

  // Called with what ngtcp2 accepted into a packet. Those bytes stay in pieces_, since ngtcp2
  // sends them again from there when a packet is lost.
  void mark_sent(std::uint64_t count) { sent_ = std::min(end_, sent_ + count); }

  // Once the connection is gone nothing more goes out: the bytes count as done.
  void release() {
    // Must not run while the connection can still write, as ngtcp2 may point into these pieces.
    // Afterwards held() and unsent() are 0 and all_acked() is true.
    pieces_.clear();
    base_ = acked_ = sent_ = end_;
  }

  // `upto` is a stream offset, not a count. The clamp keeps acked_ from moving back or passing
  // sent_, and a piece is freed only once its last byte is acknowledged.
  void acknowledge(std::uint64_t upto) {
    acked_ = std::clamp(upto, acked_, sent_);
    while (!pieces_.empty() && base_ + pieces_.front().size <= acked_) {
      base_ += pieces_.front().size;
      pieces_.pop_front();
    }
  }

 private:
  std::deque<Piece> pieces_;
  std::uint64_t base_ = 0;  // stream offset of the first byte of pieces_.front()
  // Offsets from the stream's start, kept as base_ <= acked_ <= sent_ <= end_. With three pieces
  // of 100 bytes queued, 150 bytes sent and 120 acknowledged, the first piece is gone and base_ is
  // 100, held() is 300 - 120 = 180 and unsent() is 300 - 150 = 150.
  std::uint64_t acked_ = 0;
  std::uint64_t sent_ = 0;
  std::uint64_t end_ = 0;
};

// What both halves of a stream and the callbacks share, guarded by Core::mutex. It is held by
// shared_ptr because a user's halves may outlive the stream inside ngtcp2: data received before
// the close can still be read.
struct StreamState {
  std::int64_t id = -1;
  SendBuffer send;
  bool finish_requested = false;
  // Set when ngtcp2 has taken the end mark together with the last queued byte; it does not say
  // that the peer has acknowledged it.
  bool finish_sent = false;
  bool reset_locally = false;
  // The code of the peer's STOP_SENDING. Once set, the stream counts as having nothing to send and
  // as drained, and writers fail with Reset.
  std::optional<std::uint64_t> stopped_by_peer;
  std::deque<std::vector<std::uint8_t>> received;
  // Bytes of the front chunk already read; not zero only after a read that ended inside a chunk.
  std::size_t received_front_offset = 0;
  // Unread bytes over the queued chunks. attempt() lowers it by what it delivers, so it must
  // change together with `received` and the offset above.
  std::size_t received_bytes = 0;
  // The end mark has come, but readers see the end only after the queued bytes are used up.
  bool finish_received = false;
  std::optional<std::uint64_t> reset_by_peer;
  // ngtcp2 no longer knows this stream, or the connection is gone. The halves look at it before
  // they pass the id to ngtcp2.
  bool closed = false;
  // A reader waiting on an empty queue: packets' data goes straight into its buffer, which saves a copy.
  std::uint8_t* reader_buffer = nullptr;
  // Size of the waiting reader's buffer and how much of it has been written; meaningful only while
  // reader_buffer is set.
  std::size_t reader_room = 0;
  std::size_t reader_filled = 0;

  void release_received() {
    received.clear();
    received_front_offset = 0;
    received_bytes = 0;
  }

  // An end mark without data also counts: after finish() on an empty queue the stream must still
  // be picked once, so that the bare end goes out.
  [[nodiscard]] bool wants_to_send() const {
    return !closed && !reset_locally && !stopped_by_peer &&
           (send.unsent() > 0 || (finish_requested && !finish_sent));
  }
};

// Moves forward only: from Handshaking to Established, and from either to Closed. drop() alone
// sets Closed, and from then on `conn` and `tls` are null.
enum class Phase : std::uint8_t { Handshaking, Established, Closed };

struct Core;

// One connection of either direction. Core::live owns it while it runs; ngtcp2, GnuTLS and
// Core::routes refer to it by raw pointer, so it must stay at one address until drop() has removed
// them. User handles and connect() hold further references, through which they still read the
// phase and the failure afterwards.
struct ConnectionState {
  Core* core = nullptr;
  ngtcp2_conn* conn = nullptr;
  gnutls_session_t tls = nullptr;
  // What the TLS session's user pointer refers to: it leads the crypto helpers and
  // verify_host_key() back to this connection. setup_connection() fills it.
  ngtcp2_crypto_conn_ref ref{};
  bool is_client = false;
  sockaddr_in remote{};
  // The largest datagram to send: raised from the handshake's size once the peer's limit is known.
  std::size_t max_payload = HANDSHAKE_UDP_PAYLOAD;
  // The keys under which Core::routes leads here. Both are changed together, as drop() finds the
  // routes to erase through this list.
  std::vector<std::string> cids;
  Phase phase = Phase::Handshaking;
  // When the first packet came (incoming) or the attempt began.
  ngtcp2_tstamp started = timestamp();
  // Why the connection failed or closed, as its users see it.
  std::optional<TransportError> failure;
  // Used by clients: the key verify_host_key() demands of the host.
  PublicKey expected_key{};
  // Streams that ngtcp2 still has open, ordered by id. write_connection() walks them in that
  // order, so a lower id is served first.
  std::map<std::int64_t, std::shared_ptr<StreamState>> streams;
  // Streams the peer opened that accept_bi() has not given out yet. One that has closed meanwhile
  // stays here though it has left `streams`, so its data can still be read.
  std::deque<std::shared_ptr<StreamState>> unaccepted;
  // Given to a user by accept() or connect(); until then nobody can read what it received.
  bool handed_out = false;
  // Closed by its user: calls on it fail from then on, while the loop still sends what was queued.
  bool closed_locally = false;
  // A close asked for from outside the loop: at once, or after the queued bytes (up to drain_until).
  bool close_now = false;
  bool close_gracefully = false;
  // Means something only while close_gracefully is set. It is on the scale of timestamp().
  ngtcp2_tstamp drain_until = 0;
  std::uint64_t close_code = 0;
  std::string close_reason;
};

// Everything one endpoint shares between its thread and its users. Members that change after the
// thread has started are guarded by `mutex`. Connections and streams hold a reference each, so a
// Core can outlive its endpoint; by then the thread has been joined and no connection is live.
struct Core {
  std::shared_ptr<Clock> clock;
  std::string alpn;
  PublicKey public_key{};
  Duration handshake_timeout{};
  // Told to peers as the largest datagram this side takes.
  std::size_t max_udp_payload_size = NGTCP2_DEFAULT_MAX_RECV_UDP_PAYLOAD_SIZE;
  // The key of this endpoint's Retry tokens, random for its life.
  std::array<std::uint8_t, 32> retry_secret{};
  // Retry tokens that made a connection, by the connection id their Retry gave, in the order taken.
  std::set<std::string> taken_tokens;
  // The same ids as in taken_tokens with the time each was taken, oldest first. Every change must
  // touch both, or tokens are forgotten too early or never.
  std::deque<std::pair<ngtcp2_tstamp, std::string>> taken_token_order;
  bool accept_incoming = true;
  std::optional<HostCredentials> host_credentials;
  gnutls_certificate_credentials_t client_credentials = nullptr;
  int socket = -1;
  // Made with the socket: what a wake-up writes waits here, and what did not fit the socket stays for the next.
  std::optional<DatagramSocket> datagrams;
  int wake_fd = -1;
  sockaddr_in local{};
  std::vector<HostAddress> addresses;
  std::thread thread;

  std::mutex mutex;
  // Shared by everything that waits on this endpoint, hence notify_all() throughout; each waiter
  // checks its own condition again.
  std::condition_variable cv;
  // Readers and writers to wake before the loop sleeps: set for every packet's data or acknowledgement, so a
  // batch of packets wakes them once rather than once a packet.
  bool waiters_to_wake = false;
  // The owning references, keyed by raw pointer so that a callback, which has only the object, can
  // get the shared_ptr.
  std::map<ConnectionState*, std::shared_ptr<ConnectionState>> live;
  // From destination connection id to connection. One connection has several entries, as the ids
  // change over its life.
  std::map<std::string, ConnectionState*> routes;
  // Finished handshakes and failed ones, in the order they came; accept() hands out both.
  std::deque<Result<std::shared_ptr<ConnectionState>>> accepted;
  bool closing = false;
  ngtcp2_tstamp closing_deadline = 0;
  // The one STUN binding request waiting for its answer, which arrives on the endpoint's own socket.
  struct StunWait {
    StunTransactionId id{};
    sockaddr_in server{};
    std::optional<std::expected<HostAddress, std::string>> answer;
  };
  std::optional<StunWait> stun;

  // The thread must have been joined by now, since destroying a joinable std::thread ends the
  // process. Members are tested one by one because bind() may give up halfway and leave some of
  // them unset.
  ~Core() {
    if (client_credentials != nullptr) {
      gnutls_certificate_free_credentials(client_credentials);
    }
    if (socket >= 0) {
      ::close(socket);
    }
    if (wake_fd >= 0) {
      ::close(wake_fd);
    }
  }

  // The eventfd counter adds up, so several calls before the loop reads it cause one wake-up. A
  // write can fail for a full counter, but then the loop is due to wake anyway.
  void wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_fd, &one, sizeof one);
  }

  // Waits on the endpoint's condition variable by the user's clock; callers take false to mean
  // that the deadline passed first.
  bool wait(std::unique_lock<std::mutex>& lock, Deadline deadline, const std::function<bool()>& ready) {
    return clock->wait_until(lock, cv, deadline, ready);
  }

  // run() takes the mutex itself; the functions declared after it expect it to be held.
  void run();
  void receive_packets();
  void process_packet(const std::uint8_t* data, std::size_t length, const sockaddr_in& from);
  ConnectionState* accept_connection(const std::uint8_t* data, std::size_t length, const sockaddr_in& from);
  [[nodiscard]] std::size_t pending_incoming() const;
  [[nodiscard]] std::size_t pending_from(const sockaddr_in& source) const;
  [[nodiscard]] bool displace_for(std::size_t newcomer_holds);
  [[nodiscard]] bool token_taken(const ngtcp2_cid& retry_cid) const;
  void take_token(const ngtcp2_cid& retry_cid);
  void refuse(const ngtcp2_pkt_hd& header, const sockaddr_in& to, std::string_view reason);
  void send_retry(const ngtcp2_pkt_hd& header, const sockaddr_in& to);
  void read_packet(ConnectionState& state, const std::uint8_t* data, std::size_t length, const sockaddr_in& from);
  void write_connection(ConnectionState& state);
  void write_connections();
  void handle_failure(ConnectionState& state, int code);
  void close_connection(ConnectionState& state, const ngtcp2_connection_close_error& reason, TransportError failure);
  void drop(ConnectionState& state, std::optional<TransportError> failure);
  void send_packet(const std::uint8_t* data, std::size_t length, const sockaddr_in& to);
  Result<std::shared_ptr<ConnectionState>> start_client(const HostAddress& address, const PublicKey& key);
  void setup_connection(ConnectionState& state);
  ngtcp2_tstamp next_expiry();
};

ConnectionState& state_of(void* user_data) { return *static_cast<ConnectionState*>(user_data); }

ngtcp2_conn* get_conn(ngtcp2_crypto_conn_ref* ref) { return static_cast<ConnectionState*>(ref->user_data)->conn; }

void random_bytes(std::uint8_t* data, std::size_t length, const ngtcp2_rand_ctx*) { randombytes_buf(data, length); }

// ngtcp2 calls this when it wants another id to offer the peer. The route has to exist at once, as
// packets may come in under the new id from then on.
int get_new_connection_id(ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* token, std::size_t length, void* user_data) {
  auto& state = state_of(user_data);
  cid->datalen = length;
  randombytes_buf(cid->data, length);
  randombytes_buf(token, NGTCP2_STATELESS_RESET_TOKENLEN);
  auto key = cid_key(cid->data, length);
  state.core->routes[key] = &state;
  state.cids.push_back(std::move(key));
  return 0;
}

// The peer has retired this id. Its route must go too, or it would keep a raw pointer that drop()
// no longer knows about.
int remove_connection_id(ngtcp2_conn*, const ngtcp2_cid* cid, void* user_data) {
  auto& state = state_of(user_data);
  const auto key = cid_key(cid->data, cid->datalen);
  state.core->routes.erase(key);
  std::erase(state.cids, key);
  return 0;
}

// Finds the stream or creates it, whichever side opened it. The map's operator[] leaves a null
// pointer for a new id, which is filled in before anyone can see it.
std::shared_ptr<StreamState> stream_for(ConnectionState& state, std::int64_t id) {
  auto& stream = state.streams[id];
  if (!stream) {
    stream = std::make_shared<StreamState>();
    stream->id = id;
  }
  return stream;
}

// Runs for streams the peer opens. Others than bidirectional ones get no state, and fill_params()
// grants the peer none of those.
int on_stream_open(ngtcp2_conn*, std::int64_t id, void* user_data) {
  auto& state = state_of(user_data);
  if (!ngtcp2_is_bidi_stream(id)) {
    return 0;
  }
  state.unaccepted.push_back(stream_for(state, id));
  state.core->cv.notify_all();
  return 0;
}

// Takes a packet's stream data first into the buffer of a waiting reader and queues the rest. With
// 1000 bytes of room and 1200 arriving, 1000 go straight to the reader and 200 are queued; later
// data is then queued as well, which keeps the order. No window is extended here: that happens in
// read(), so a slow reader slows the peer.
int on_stream_data(ngtcp2_conn*, std::uint32_t flags, std::int64_t id, std::uint64_t, const std::uint8_t* data,
                   std::size_t length, void* user_data, void*) {
  auto& state = state_of(user_data);
  const auto found = state.streams.find(id);
  if (found == state.streams.end()) {
    return 0;
  }
  auto& stream = *found->second;
  // A connection its user closed is only draining: nobody reads these any more.
  if (length > 0 && !state.closed_locally && stream.received.empty() && stream.reader_buffer != nullptr) {
    // Only while nothing is queued, so that the reader's bytes come first.
    const std::size_t direct = std::min(length, stream.reader_room - stream.reader_filled);
    std::memcpy(stream.reader_buffer + stream.reader_filled, data, direct);
    stream.reader_filled += direct;
    data += direct;
    length -= direct;
  }
  if (length > 0 && !state.closed_locally) {
    // Packets' data joins a chunk until it is full: a reader takes few pieces, and the heap sees few blocks.
    if (stream.received.empty() || stream.received.back().capacity() - stream.received.back().size() < length) {
      // The reserved space is not exceeded, so a chunk does not reallocate while it grows. A 64
      // KiB chunk holding 65000 bytes has 536 left, so a packet with 1200 bytes opens a new one.
      stream.received.emplace_back().reserve(std::max(length, RECEIVE_CHUNK));
    }
    auto& chunk = stream.received.back();
    chunk.insert(chunk.end(), data, data + length);
    stream.received_bytes += length;
  }
  // The end mark may come with the last data or alone, so it is handled outside the length checks.
  if ((flags & NGTCP2_STREAM_DATA_FLAG_FIN) != 0) {
    stream.finish_received = true;
  }
  state.core->waiters_to_wake = true;
  return 0;
}

// Frees acknowledged pieces, which may make room for a writer waiting in write_all(). `offset +
// length` is the end of the acknowledged range.
int on_acked(ngtcp2_conn*, std::int64_t id, std::uint64_t offset, std::uint64_t length, void* user_data, void*) {
  auto& state = state_of(user_data);
  if (const auto found = state.streams.find(id); found != state.streams.end()) {
    found->second->send.acknowledge(offset + length);
    state.core->waiters_to_wake = true;
  }
  return 0;
}

int on_stream_close(ngtcp2_conn*, std::uint32_t, std::int64_t id, std::uint64_t, void* user_data, void*) {
  auto& state = state_of(user_data);
  if (const auto found = state.streams.find(id); found != state.streams.end()) {
    // Set before the erase, which may drop the last reference. Halves still held by a user learn
    // from it not to use the id any more.
    found->second->closed = true;
    state.streams.erase(found);
    state.core->cv.notify_all();
  }
  return 0;
}

// Data queued before the reset stays: attempt() delivers it first and reports the reset
// afterwards.
int on_stream_reset(ngtcp2_conn*, std::int64_t id, std::uint64_t, std::uint64_t code, void* user_data, void*) {
  auto& state = state_of(user_data);
  if (const auto found = state.streams.find(id); found != state.streams.end()) {
    found->second->reset_by_peer = code;
    state.core->cv.notify_all();
  }
  return 0;
}

// The peer wants no more of this stream: a blocked writer is woken and fails in check(), and the
// queued rest is no longer sent.
int on_stop_sending(ngtcp2_conn*, std::int64_t id, std::uint64_t code, void* user_data, void*) {
  auto& state = state_of(user_data);
  if (const auto found = state.streams.find(id); found != state.streams.end()) {
    found->second->stopped_by_peer = code;
    state.core->cv.notify_all();
  }
  return 0;
}

// GnuTLS reports an error when no protocol was agreed, which counts as a mismatch. A client
// depends on this check, because its own setting merely offers the protocol and a host might leave
// it out of its answer.
bool alpn_matches(ConnectionState& state) {
  gnutls_datum_t selected{};
  if (gnutls_alpn_get_selected_protocol(state.tls, &selected) != 0) {
    return false;
  }
  return std::string_view(reinterpret_cast<const char*>(selected.data), selected.size) == state.core->alpn;
}

// Called once the handshake is confirmed: the own limit, within what the peer said it takes.
void raise_payload_limit(ConnectionState& state) {
  // Example on loopback: the own limit of 65000 and a peer that takes 9000 give 9000, if
  // RECEIVE_BUFFER allows it. A peer's smaller value is lifted to the handshake size, which every
  // path must carry anyway.
  std::size_t limit = ngtcp2_conn_get_max_tx_udp_payload_size(state.conn);
  if (const auto* params = ngtcp2_conn_get_remote_transport_params(state.conn); params != nullptr) {
    limit = static_cast<std::size_t>(std::min<std::uint64_t>(limit, params->max_udp_payload_size));
  }
  state.max_payload = std::clamp(limit, HANDSHAKE_UDP_PAYLOAD, RECEIVE_BUFFER);
}

int on_handshake_confirmed(ngtcp2_conn*, void* user_data) {
  raise_payload_limit(state_of(user_data));
  return 0;
}

// Makes the connection usable: connect() sees the new phase, and accept() finds a server's
// connection in the queue.
int on_handshake_completed(ngtcp2_conn*, void* user_data) {
  auto& state = state_of(user_data);
  if (!alpn_matches(state)) {
    // The reason is stored before the callback fails: ngtcp2 passes on just an error code, and
    // drop() keeps a failure that is already there, so this text reaches the user.
    state.failure = state.is_client
                        ? error(ErrorKind::Rejected,
                                fmt::format("The host does not speak the application protocol {}", state.core->alpn))
                        : error(ErrorKind::Rejected,
                                fmt::format("Peer offered another application protocol than {}", state.core->alpn));
    return NGTCP2_ERR_CALLBACK_FAILURE;
  }
  state.phase = Phase::Established;
  if (!state.is_client) {
    // A server's handshake is confirmed once it completes; ngtcp2 calls no confirmation for it.
    raise_payload_limit(state);
    state.core->accepted.push_back(state.core->live.at(&state));
  }
  state.core->cv.notify_all();
  return 0;
}

// The joiner's check of the host: its certificate must carry the key from the token.
int verify_host_key(gnutls_session_t session) {
  // GnuTLS calls this during the client's handshake, through the pointers set in start_client().
  // Neither chain, name nor dates are looked at: the Ed25519 key of the first certificate decides,
  // and the handshake's own signature shows that the host holds the private part. Each refusal
  // stores its reason first, as the caller of the handshake sees only an error code.
  auto* ref = static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(session));
  auto& state = *static_cast<ConnectionState*>(ref->user_data);
  unsigned count = 0;
  const gnutls_datum_t* certificates = gnutls_certificate_get_peers(session, &count);
  if (certificates == nullptr || count == 0) {
    state.failure = error(ErrorKind::Rejected, "The host sent no certificate");
    return GNUTLS_E_CERTIFICATE_ERROR;
  }
  const auto key = certificate_ed25519_key({certificates[0].data, certificates[0].size});
  if (!key) {
    state.failure = error(ErrorKind::Rejected, "The host's certificate has no Ed25519 key");
    return GNUTLS_E_CERTIFICATE_ERROR;
  }
  if (sodium_memcmp(key->data(), state.expected_key.data(), KEY_SIZE) != 0) {
    state.failure = error(ErrorKind::Rejected, "The host's key is not the one in the token");
    return GNUTLS_E_CERTIFICATE_ERROR;
  }
  return 0;
}

// The ngtcp2_crypto functions drive TLS and packet protection; the functions of this file keep
// routes, streams and phases up to date. A client must be able to follow a Retry, while a server
// derives its first keys from the client's Initial.
ngtcp2_callbacks make_callbacks(bool client) {
  ngtcp2_callbacks callbacks{};
  if (client) {
    callbacks.client_initial = ngtcp2_crypto_client_initial_cb;
    callbacks.recv_retry = ngtcp2_crypto_recv_retry_cb;
  } else {
    callbacks.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
  }
  callbacks.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
  callbacks.encrypt = ngtcp2_crypto_encrypt_cb;
  callbacks.decrypt = ngtcp2_crypto_decrypt_cb;
  callbacks.hp_mask = ngtcp2_crypto_hp_mask_cb;
  callbacks.update_key = ngtcp2_crypto_update_key_cb;
  callbacks.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
  callbacks.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
  callbacks.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
  callbacks.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
  callbacks.rand = random_bytes;
  callbacks.get_new_connection_id = get_new_connection_id;
  callbacks.remove_connection_id = remove_connection_id;
  callbacks.handshake_completed = on_handshake_completed;
  callbacks.handshake_confirmed = on_handshake_confirmed;
  callbacks.stream_open = on_stream_open;
  callbacks.recv_stream_data = on_stream_data;
  callbacks.acked_stream_data_offset = on_acked;
  callbacks.stream_close = on_stream_close;
  callbacks.stream_reset = on_stream_reset;
  callbacks.stream_stop_sending = on_stop_sending;
  return callbacks;
}

void fill_settings(ngtcp2_settings& settings, const sockaddr_in& remote) {
  ngtcp2_settings_default(&settings);
  settings.initial_ts = timestamp();
  // The ceilings for ngtcp2's own window tuning. They equal the initial windows in fill_params(),
  // which keeps the memory limits fixed.
  settings.max_window = CONNECTION_WINDOW;
  settings.max_stream_window = STREAM_WINDOW;
  if (from_sockaddr(remote).is_loopback()) {
    settings.max_tx_udp_payload_size = LOOPBACK_UDP_PAYLOAD;
    // Without this ngtcp2 would start at the small standard size and probe its way up; loopback
    // can use the large size at once.
    settings.no_tx_udp_payload_size_shaping = 1;
  }
}

void fill_params(ngtcp2_transport_params& params, std::size_t max_udp_payload_size) {
  ngtcp2_transport_params_default(&params);
  params.max_udp_payload_size = max_udp_payload_size;
  // Of the two stream windows, "local" is for streams this side opens and "remote" for those the
  // peer opens.
  params.initial_max_stream_data_bidi_local = STREAM_WINDOW;
  params.initial_max_stream_data_bidi_remote = STREAM_WINDOW;
  params.initial_max_data = CONNECTION_WINDOW;
  // The peer starts with four bidirectional streams and no unidirectional ones.
  params.initial_max_streams_bidi = 4;
  params.initial_max_streams_uni = 0;
  params.max_idle_timeout = IDLE_TIMEOUT;
}

// The text of a close the peer sent, from this side's point of view.
TransportError peer_close_error(const ngtcp2_connection_close_error& close, bool client, std::string_view alpn) {
  const std::string reason(reinterpret_cast<const char*>(close.reason), close.reasonlen);
  // Looked at first: application codes are the users' own numbers and must not be read as QUIC's
  // transport codes below.
  if (close.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION) {
    return error(ErrorKind::Closed,
                 reason.empty() ? "Connection closed by peer" : fmt::format("Connection closed by peer: {}", reason),
                 close.error_code);
  }
  // Clears the low byte to test for the range 0x100 to 0x1ff. For 0x178 the rest is 0x100, so it
  // is a TLS error, and the alert is 0x78 = 120: no application protocol.
  if ((close.error_code & ~std::uint64_t{0xff}) == NGTCP2_CRYPTO_ERROR) {
    const auto alert = static_cast<std::uint8_t>(close.error_code & 0xff);
    if (alert == TLS_ALERT_NO_APPLICATION_PROTOCOL) {
      return client ? error(ErrorKind::Rejected, fmt::format("The host refused the application protocol {}", alpn))
                    : error(ErrorKind::Rejected, fmt::format("Peer refused the application protocol {}", alpn));
    }
    return error(ErrorKind::Rejected, fmt::format("The peer ended the TLS handshake (alert {})", alert));
  }
  if (close.error_code == NGTCP2_NO_ERROR) {
    return error(ErrorKind::Closed, "Connection closed by peer");
  }
  // What refuse() and displace_for() send on a busy host; their reason is passed on in the text.
  if (close.error_code == NGTCP2_CONNECTION_REFUSED) {
    const std::string_view who = client ? "The host" : "The peer";
    return error(ErrorKind::Refused, reason.empty() ? fmt::format("{} refused the connection", who)
                                                    : fmt::format("{} refused the connection: {}", who, reason));
  }
  return error(ErrorKind::Io, fmt::format("Connection closed by peer (QUIC error {:#x})", close.error_code),
               close.error_code);
}

// Stores pointers into `state` itself, so the object must already be where it will stay.
void Core::setup_connection(ConnectionState& state) {
  state.core = this;
  state.ref.get_conn = get_conn;
  state.ref.user_data = &state;
}

// Prepares an attempt and registers it; the first packet is written by the endpoint's thread after
// wake(). Until the registration at the end nobody else knows the object, so each failure just
// frees what has been made so far. The caller holds the lock.
Result<std::shared_ptr<ConnectionState>> Core::start_client(const HostAddress& address, const PublicKey& key) {
  if (address.family != HostAddress::Family::V4) {
    return std::unexpected(error(ErrorKind::Refused, fmt::format("Cannot reach {} over IPv4", address.to_string())));
  }
  auto state = std::make_shared<ConnectionState>();
  setup_connection(*state);
  state->is_client = true;
  state->remote = to_sockaddr(address);
  state->expected_key = key;

  // The host is first addressed by a random id, which its own replaces once it answers. `scid` is
  // this side's id, under which the answers are routed.
  ngtcp2_cid dcid{};
  ngtcp2_cid scid{};
  dcid.datalen = CID_LENGTH;
  scid.datalen = CID_LENGTH;
  randombytes_buf(dcid.data, CID_LENGTH);
  randombytes_buf(scid.data, CID_LENGTH);
  ngtcp2_path path{{reinterpret_cast<sockaddr*>(&local), sizeof local},
                   {reinterpret_cast<sockaddr*>(&state->remote), sizeof state->remote},
                   nullptr};
  const auto callbacks = make_callbacks(true);
  ngtcp2_settings settings;
  fill_settings(settings, state->remote);
  // The caller's deadline bounds the attempt.
  settings.handshake_timeout = UINT64_MAX;
  ngtcp2_transport_params params;
  fill_params(params, max_udp_payload_size);
  if (const int rc = ngtcp2_conn_client_new(&state->conn, &dcid, &scid, &path, NGTCP2_PROTO_VER_V1, &callbacks,
                                            &settings, &params, nullptr, state.get());
      rc != 0) {
    return std::unexpected(error(ErrorKind::Io, fmt::format("QUIC: {}", ngtcp2_strerror(rc))));
  }
  const gnutls_datum_t alpn_datum{reinterpret_cast<unsigned char*>(alpn.data()), static_cast<unsigned>(alpn.size())};
  // Each step runs only if the ones before succeeded, so one cleanup below covers them all. The
  // flag leaves out the EndOfEarlyData message, which QUIC does not use.
  int rc = gnutls_init(&state->tls, GNUTLS_CLIENT | GNUTLS_NO_END_OF_EARLY_DATA);
  if (rc == 0) rc = gnutls_priority_set_direct(state->tls, TLS_PRIORITIES, nullptr);
  if (rc == 0) rc = ngtcp2_crypto_gnutls_configure_client_session(state->tls) == 0 ? 0 : GNUTLS_E_INTERNAL_ERROR;
  if (rc == 0) rc = gnutls_credentials_set(state->tls, GNUTLS_CRD_CERTIFICATE, client_credentials);
  if (rc == 0) rc = gnutls_alpn_set_protocols(state->tls, &alpn_datum, 1, 0);
  if (rc != 0) {
    if (state->tls != nullptr) {
      gnutls_deinit(state->tls);
    }
    ngtcp2_conn_del(state->conn);
    return std::unexpected(error(ErrorKind::Io, fmt::format("TLS: {}", gnutls_strerror(rc))));
  }
  gnutls_session_set_ptr(state->tls, &state->ref);
  gnutls_session_set_verify_function(state->tls, verify_host_key);
  // ngtcp2 uses the session but does not own it; drop() frees both.
  ngtcp2_conn_set_tls_native_handle(state->conn, state->tls);

  auto cid = cid_key(scid.data, scid.datalen);
  routes[cid] = state.get();
  state->cids.push_back(std::move(cid));
  // From here the endpoint's thread writes, times and reads this connection like the others.
  live[state.get()] = state;
  wake();
  return state;
}

// Decides whether a packet without a route may open a connection. The order matters: token, need
// for a Retry, share of the source and free places are checked before anything is allocated. A
// null result means the packet was dropped or answered without keeping state; otherwise the caller
// still has to feed it to the new connection.
ConnectionState* Core::accept_connection(const std::uint8_t* data, std::size_t length, const sockaddr_in& from) {
  ngtcp2_pkt_hd header{};
  // Fails for packets that cannot begin a connection.
  if (ngtcp2_accept(&header, data, length) != 0) {
    return nullptr;
  }
  // A token from our Retry proves that the client receives at its address; one that fails is dropped
  // unanswered, as answering would only help a spoofer.
  std::optional<ngtcp2_cid> original_dcid;
  // The first byte tells Retry tokens from others; a token of another kind is treated like none.
  if (header.type == NGTCP2_PKT_INITIAL && header.token.len > 0 &&
      header.token.base[0] == NGTCP2_CRYPTO_TOKEN_MAGIC_RETRY) {
    ngtcp2_cid original{};
    // The token holds only for the same client address, version and connection id, and within its
    // lifetime. A client that follows a Retry uses the Retry's source id as its new destination,
    // so header.dcid is the id the token was made for.
    if (ngtcp2_crypto_verify_retry_token(&original, header.token.base, header.token.len, retry_secret.data(),
                                         retry_secret.size(), header.version, reinterpret_cast<const sockaddr*>(&from),
                                         sizeof from, &header.dcid, RETRY_TOKEN_LIFETIME, timestamp()) != 0) {
      return nullptr;
    }
    // A replay of an Initial whose connection has gone: the token was for that one.
    if (token_taken(header.dcid)) {
      return nullptr;
    }
    original_dcid = original;
  }
  const std::size_t pending = pending_incoming();
  // Below this number of pending connections a client is taken without a Retry, which saves a
  // round trip. From it on, a client without a token must show first that it receives at its
  // address.
  if (!original_dcid && pending >= QUIC_RETRY_AFTER) {
    send_retry(header, from);
    return nullptr;
  }
  // Clients behind one address share this allowance; those beyond it get no answer and may succeed
  // with a later retransmission.
  const std::size_t own = pending_from(from);
  if (own >= QUIC_PENDING_PER_SOURCE) {
    return nullptr;
  }
  // All places are taken: either another source's old handshake makes way, or the client is told
  // that the host is busy.
  if (pending >= QUIC_PENDING_CONNECTIONS && !displace_for(own)) {
    refuse(header, from, QUIC_BUSY_REASON);
    return nullptr;
  }
  auto state = std::make_shared<ConnectionState>();
  setup_connection(*state);
  state->remote = from;

  ngtcp2_cid scid{};
  scid.datalen = CID_LENGTH;
  randombytes_buf(scid.data, CID_LENGTH);
  ngtcp2_path path{{reinterpret_cast<sockaddr*>(&local), sizeof local},
                   {reinterpret_cast<sockaddr*>(&state->remote), sizeof state->remote},
                   nullptr};
  const auto callbacks = make_callbacks(false);
  ngtcp2_settings settings;
  fill_settings(settings, from);
  settings.handshake_timeout = static_cast<ngtcp2_duration>(handshake_timeout.count());
  ngtcp2_transport_params params;
  fill_params(params, max_udp_payload_size);
  // The client compares this with the first id it used. If it began with id A and the Retry gave
  // it B, its second Initial goes to B: then original_dcid must be A, recovered from the token,
  // and retry_scid must be B, or the client ends the handshake.
  params.original_dcid = original_dcid.value_or(header.dcid);
  if (original_dcid) {
    params.retry_scid = header.dcid;
    params.retry_scid_present = 1;
    settings.token = header.token;
  }
  params.stateless_reset_token_present = 1;
  randombytes_buf(params.stateless_reset_token, sizeof params.stateless_reset_token);
  if (ngtcp2_conn_server_new(&state->conn, &header.scid, &scid, &path, header.version, &callbacks, &settings, &params,
                             nullptr, state.get()) != 0) {
    return nullptr;
  }
  const gnutls_datum_t alpn_datum{reinterpret_cast<unsigned char*>(alpn.data()), static_cast<unsigned>(alpn.size())};
  int rc = gnutls_init(&state->tls, GNUTLS_SERVER | GNUTLS_NO_END_OF_EARLY_DATA);
  if (rc == 0) rc = gnutls_priority_set_direct(state->tls, TLS_PRIORITIES, nullptr);
  if (rc == 0) rc = ngtcp2_crypto_gnutls_configure_server_session(state->tls) == 0 ? 0 : GNUTLS_E_INTERNAL_ERROR;
  if (rc == 0) {
    rc = gnutls_credentials_set(state->tls, GNUTLS_CRD_CERTIFICATE, host_credentials->credentials());
  }
  // Mandatory: a client that offers another protocol, or none, fails the handshake.
  if (rc == 0) rc = gnutls_alpn_set_protocols(state->tls, &alpn_datum, 1, GNUTLS_ALPN_MANDATORY);
  if (rc != 0) {
    if (state->tls != nullptr) {
      gnutls_deinit(state->tls);
    }
    ngtcp2_conn_del(state->conn);
    return nullptr;
  }
  gnutls_session_set_ptr(state->tls, &state->ref);
  ngtcp2_conn_set_tls_native_handle(state->conn, state->tls);

  // Until the client has learned `scid` from the first answer it keeps sending to the id it used
  // in its Initial, so both must lead here.
  for (const auto& cid : {header.dcid, scid}) {
    auto key = cid_key(cid.data, cid.datalen);
    routes[key] = state.get();
    state->cids.push_back(std::move(key));
  }
  // Marked only now that the connection exists, so an attempt that failed above does not use up
  // the token. While the connection lives, repeated Initials reach it by its route; after that the
  // mark stops them.
  if (original_dcid) {
    take_token(header.dcid);
  }
  auto* raw = state.get();
  live[raw] = std::move(state);
  return raw;
}

// Counts finished connections as well until accept() hands them out, so a host that does not
// accept keeps its places filled.
std::size_t Core::pending_incoming() const {
  return static_cast<std::size_t>(std::count_if(live.begin(), live.end(), [](const auto& entry) {
    return !entry.second->is_client && !entry.second->handed_out;
  }));
}

// Compares addresses without ports, since one source can use many ports.
std::size_t Core::pending_from(const sockaddr_in& source) const {
  return static_cast<std::size_t>(std::count_if(live.begin(), live.end(), [&](const auto& entry) {
    return !entry.second->is_client && !entry.second->handed_out &&
           entry.second->remote.sin_addr.s_addr == source.sin_addr.s_addr;
  }));
}

// When every place is taken, a newcomer whose source holds `newcomer_holds` places takes the place of the
// oldest handshake of the source that holds the most, when that source holds more than the newcomer's would
// and the handshake has run its grace: one address never displaces another's joiners to make room for its own.
bool Core::displace_for(std::size_t newcomer_holds) {
  // Finished connections waiting for accept() count towards a source's share, though only
  // unfinished handshakes can be displaced.
  std::map<std::uint32_t, std::size_t> held;
  for (const auto& [raw, state] : live) {
    if (!state->is_client && !state->handed_out) ++held[state->remote.sin_addr.s_addr];
  }
  const ngtcp2_tstamp now = timestamp();
  ConnectionState* victim = nullptr;
  std::size_t victim_holds = 0;
  for (const auto& [raw, state] : live) {
    if (state->is_client || state->handed_out || state->phase != Phase::Handshaking) continue;
    if (now - state->started < HANDSHAKE_GRACE) continue;
    const std::size_t holds = held[state->remote.sin_addr.s_addr];
    // The newcomer would hold newcomer_holds + 1 places. If it holds 1 now, a source with 2 is
    // left alone and one with 3 may lose a handshake, which leaves both at 2; so two sources
    // cannot keep displacing each other.
    if (holds <= newcomer_holds + 1) continue;
    if (victim == nullptr || holds > victim_holds || (holds == victim_holds && state->started < victim->started)) {
      victim = raw;
      victim_holds = holds;
    }
  }
  // The victim is closed after the loops, as closing erases it from `live`.
  if (victim == nullptr) return false;
  ngtcp2_connection_close_error close{};
  ngtcp2_connection_close_error_default(&close);
  ngtcp2_connection_close_error_set_transport_error(&close, NGTCP2_CONNECTION_REFUSED,
                                                    reinterpret_cast<const std::uint8_t*>(QUIC_BUSY_REASON.data()),
                                                    QUIC_BUSY_REASON.size());
  close_connection(*victim, close, error(ErrorKind::Refused, "Handshake dropped for a newer one"));
  return true;
}

bool Core::token_taken(const ngtcp2_cid& retry_cid) const {
  return taken_tokens.contains(cid_key(retry_cid.data, retry_cid.datalen));
}

// Entries are in order of time, so clearing can stop at the first one that is young enough. An
// expired token may be forgotten, as its verification fails by then.
void Core::take_token(const ngtcp2_cid& retry_cid) {
  const ngtcp2_tstamp now = timestamp();
  while (!taken_token_order.empty() && (taken_token_order.size() >= TAKEN_TOKENS_KEPT ||
                                        now - taken_token_order.front().first > RETRY_TOKEN_LIFETIME)) {
    taken_tokens.erase(taken_token_order.front().second);
    taken_token_order.pop_front();
  }
  auto key = cid_key(retry_cid.data, retry_cid.datalen);
  // The order gets an entry only for an id that was new to the set, which keeps the two of equal
  // size.
  if (taken_tokens.insert(key).second) taken_token_order.emplace_back(now, std::move(key));
}

// Keeps no state: a Retry with a token bound to the client's address, smaller than the Initial that asked.
void Core::send_retry(const ngtcp2_pkt_hd& header, const sockaddr_in& to) {
  // While the socket takes nothing the answer is left out; the client sends its Initial again.
  if (datagrams->blocked()) {
    return;
  }
  ngtcp2_cid scid{};
  scid.datalen = CID_LENGTH;
  // The client's next Initial will carry this id as its destination, which is why the token is
  // made for it.
  randombytes_buf(scid.data, CID_LENGTH);
  std::array<std::uint8_t, NGTCP2_CRYPTO_MAX_RETRY_TOKENLEN> token{};
  const auto token_length = ngtcp2_crypto_generate_retry_token(
      token.data(), retry_secret.data(), retry_secret.size(), header.version, reinterpret_cast<const sockaddr*>(&to),
      sizeof to, &scid, &header.dcid, timestamp());
  if (token_length < 0) {
    return;
  }
  std::array<std::uint8_t, HANDSHAKE_UDP_PAYLOAD> buffer{};
  const auto written = ngtcp2_crypto_write_retry(buffer.data(), buffer.size(), header.version, &header.scid, &scid,
                                                 &header.dcid, token.data(), static_cast<std::size_t>(token_length));
  if (written > 0) {
    send_packet(buffer.data(), static_cast<std::size_t>(written), to);
  }
}

// Keeps no state: a stateless Initial with CONNECTION_CLOSE, smaller than the datagram that asked.
void Core::refuse(const ngtcp2_pkt_hd& header, const sockaddr_in& to, std::string_view reason) {
  if (datagrams->blocked()) {
    return;
  }
  std::array<std::uint8_t, HANDSHAKE_UDP_PAYLOAD> buffer{};
  // The ids change places: what the client named as its source is the destination here.
  const auto written = ngtcp2_crypto_write_connection_close(
      buffer.data(), buffer.size(), header.version, &header.scid, &header.dcid, NGTCP2_CONNECTION_REFUSED,
      reinterpret_cast<const std::uint8_t*>(reason.data()), reason.size());
  if (written > 0) {
    send_packet(buffer.data(), static_cast<std::size_t>(written), to);
  }
}

// After what is queued; lost when the queue is full of datagrams the socket has not taken yet.
void Core::send_packet(const std::uint8_t* data, std::size_t length, const sockaddr_in& to) {
  if (datagrams->queue({data, length}, to)) {
    datagrams->flush();
  }
}

// Ends a connection without sending anything and frees what it holds in ngtcp2 and GnuTLS. A
// second call does nothing. A failure stored earlier is kept, since a callback knew the cause
// better than the error code that followed from it. Callers must not use `state` after this
// returns, as the last reference may have gone.
void Core::drop(ConnectionState& state, std::optional<TransportError> failure) {
  if (state.phase == Phase::Closed) {
    return;
  }
  // Read before the phase changes below, as it decides whether accept() is to hear of this.
  const bool was_handshaking = state.phase == Phase::Handshaking;
  if (!state.failure) {
    state.failure = std::move(failure);
  }
  if (!state.failure) {
    state.failure = error(ErrorKind::Closed, "Connection closed");
  }
  state.phase = Phase::Closed;
  // The routes go before ngtcp2's object, so that no later packet leads to a freed connection.
  for (const auto& cid : state.cids) {
    routes.erase(cid);
  }
  state.cids.clear();
  // Nothing is sent any more; what was received stays only for a user who may still read it (close() let go
  // of it for one who closed).
  for (auto& [id, stream] : state.streams) {
    // Keeps a user's halves from calling ngtcp2 for this stream, and release() lets go of bytes
    // that will not be sent.
    stream->closed = true;
    stream->send.release();
    if (!state.handed_out) {
      stream->release_received();
    }
  }
  if (!state.handed_out) {
    state.unaccepted.clear();
  }
  if (state.conn != nullptr) {
    // The connection refers to the TLS session, so it is freed first.
    ngtcp2_conn_del(state.conn);
    state.conn = nullptr;
  }
  if (state.tls != nullptr) {
    gnutls_deinit(state.tls);
    state.tls = nullptr;
  }
  // A host learns of failed handshakes through accept(), so that it can say why; a connection that ended
  // before it was taken is of no use to it.
  if (was_handshaking && !state.is_client && !closing && accepted.size() < QUIC_PENDING_CONNECTIONS) {
    accepted.push_back(std::unexpected(*state.failure));
  }
  // It may have finished its handshake and be waiting in the queue; accept() must not hand out a
  // dead connection.
  if (!state.is_client && !state.handed_out) {
    std::erase_if(accepted, [&](const auto& entry) { return entry && entry->get() == &state; });
  }
  const auto self = live.find(&state);
  // `live` may hold the last reference. Moving it here keeps the object behind `state` alive until
  // this function ends.
  std::shared_ptr<ConnectionState> keep;
  if (self != live.end()) {
    keep = std::move(self->second);
    live.erase(self);
  }
  cv.notify_all();
}

// Tries to tell the peer why, then drops the connection whether or not that worked: the closing
// packet is sent once and may be lost.
void Core::close_connection(ConnectionState& state, const ngtcp2_connection_close_error& reason,
                            TransportError failure) {
  if (state.conn != nullptr) {
    std::array<std::uint8_t, 1500> buffer{};
    ngtcp2_path_storage path;
    ngtcp2_path_storage_zero(&path);
    ngtcp2_pkt_info info{};
    // Gives 0 or an error when no closing packet can be written in the present state; then the
    // peer hears nothing.
    const auto written = ngtcp2_conn_write_connection_close(
        state.conn, &path.path, &info, buffer.data(), std::min(buffer.size(), state.max_payload), &reason, timestamp());
    if (written > 0) {
      send_packet(buffer.data(), static_cast<std::size_t>(written), state.remote);
    }
  }
  drop(state, std::move(failure));
}

// Turns an ngtcp2 error into the failure users see. The errors in the switch mean that the peer
// has closed, is silent or must not be answered, so those go straight to drop(); the others send a
// closing packet first. `state` may be gone afterwards.
void Core::handle_failure(ConnectionState& state, int code) {
  switch (code) {
    case NGTCP2_ERR_DRAINING: {
      ngtcp2_connection_close_error close{};
      // Read before drop() frees the connection that stores it.
      ngtcp2_conn_get_connection_close_error(state.conn, &close);
      drop(state, peer_close_error(close, state.is_client, alpn));
      return;
    }
    case NGTCP2_ERR_DROP_CONN:
    case NGTCP2_ERR_RETRY:
      drop(state, error(ErrorKind::Io, "Connection dropped"));
      return;
    case NGTCP2_ERR_IDLE_CLOSE:
      drop(state, error(ErrorKind::Closed, "Connection lost: the peer stopped answering"));
      return;
    case NGTCP2_ERR_HANDSHAKE_TIMEOUT:
      drop(state, error(ErrorKind::TimedOut, "Handshake timed out"));
      return;
    default:
      break;
  }
  ngtcp2_connection_close_error close{};
  ngtcp2_connection_close_error_default(&close);
  TransportError failure = error(ErrorKind::Io, fmt::format("QUIC: {}", ngtcp2_strerror(code)));
  if (code == NGTCP2_ERR_CRYPTO) {
    std::uint8_t alert = ngtcp2_conn_get_tls_alert(state.conn);
    // On a client this failure comes from verify_host_key(). The alert is replaced so that the
    // host learns that its certificate was the reason.
    if (state.failure && state.failure->kind == ErrorKind::Rejected && state.is_client) {
      alert = TLS_ALERT_BAD_CERTIFICATE;
    }
    ngtcp2_connection_close_error_set_transport_error_tls_alert(&close, alert, nullptr, 0);
    if (alert == TLS_ALERT_NO_APPLICATION_PROTOCOL && !state.is_client) {
      failure = error(ErrorKind::Rejected, fmt::format("Peer offered another application protocol than {}", alpn));
    } else {
      failure = error(ErrorKind::Rejected, fmt::format("TLS handshake failed (alert {})", alert));
    }
  } else if (code == NGTCP2_ERR_CALLBACK_FAILURE && state.failure) {
    // The callback that fails on purpose is the protocol check at the end of the handshake, so the
    // peer gets the matching alert.
    ngtcp2_connection_close_error_set_transport_error_tls_alert(&close, TLS_ALERT_NO_APPLICATION_PROTOCOL, nullptr, 0);
  } else {
    ngtcp2_connection_close_error_set_transport_error_liberr(&close, code, nullptr, 0);
  }
  // `failure` is a fallback here: a text stored by a callback wins in drop().
  close_connection(state, close, std::move(failure));
}

// Runs the packet through ngtcp2, which calls the callbacks above before it returns. An error may
// drop the connection, so callers must not touch `state` afterwards.
void Core::read_packet(ConnectionState& state, const std::uint8_t* data, std::size_t length,
                       const sockaddr_in& from) {
  // ngtcp2's path takes pointers that are not const, so it gets a copy of the sender's address.
  sockaddr_in remote = from;
  ngtcp2_path path{{reinterpret_cast<sockaddr*>(&local), sizeof local},
                   {reinterpret_cast<sockaddr*>(&remote), sizeof remote},
                   nullptr};
  ngtcp2_pkt_info info{};
  if (const int rc = ngtcp2_conn_read_pkt(state.conn, &path, &info, data, length, timestamp()); rc != 0) {
    handle_failure(state, rc);
  }
}

void Core::process_packet(const std::uint8_t* data, std::size_t length, const sockaddr_in& from) {
  // STUN answers arrive on the same socket as QUIC and are sorted out first. They count only while
  // a request is waiting, and only from the address and port that were asked.
  if (looks_like_stun({data, length})) {
    if (stun && !stun->answer && from.sin_addr.s_addr == stun->server.sin_addr.s_addr &&
        from.sin_port == stun->server.sin_port) {
      auto parsed = parse_stun_binding_response({data, length}, stun->id);
      // An unreadable answer ends the wait only if it carries the request's transaction id, which
      // starts at byte 8 of a STUN header. Otherwise it is ignored and the wait goes on.
      if (parsed || std::equal(stun->id.begin(), stun->id.end(), data + 8)) {
        stun->answer = std::move(parsed);
        cv.notify_all();
      }
    }
    return;
  }
  ngtcp2_version_cid version_cid{};
  if (ngtcp2_pkt_decode_version_cid(&version_cid, data, length, CID_LENGTH) != 0) {
    return;
  }
  ConnectionState* state = nullptr;
  if (const auto route = routes.find(cid_key(version_cid.dcid, version_cid.dcidlen)); route != routes.end()) {
    state = route->second;
  } else if (!closing && accept_incoming && (data[0] & 0x80) != 0) {
    // The top bit of the first byte marks a long header, as the packets that open a connection
    // have. A short-header packet without a route belongs to no connection known here and gets no
    // answer.
    state = accept_connection(data, length, from);
  }
  if (state != nullptr && state->conn != nullptr) {
    read_packet(*state, data, length, from);
  }
}

void Core::receive_packets() {
  // A full pass of 256 datagrams writes after every 32, so eight times. Such a write may drop
  // connections, which is fine here because process_packet() looks up the route afresh for each
  // datagram.
  std::size_t unanswered = 0;
  datagrams->receive(PACKETS_PER_PASS, [&](std::span<const std::uint8_t> datagram, const sockaddr_in& from) {
    process_packet(datagram.data(), datagram.size(), from);
    // The acknowledgements of a long batch go out within it, so that the peer can send on meanwhile.
    if (++unanswered == ANSWER_EVERY) {
      unanswered = 0;
      write_connections();
    }
  });
}

void Core::write_connections() {
  // Writing can fail and erase a connection from `live`, so the loop runs over a copy and checks
  // that each entry still exists.
  std::vector<ConnectionState*> states;
  states.reserve(live.size());
  for (const auto& [raw, state] : live) {
    states.push_back(raw);
  }
  for (auto* state : states) {
    if (live.contains(state)) {
      write_connection(*state);
    }
  }
  datagrams->flush();
}

// Packets go into the datagram queue as ngtcp2 writes them, and out together when it is full or every
// connection has had its turn. Written packets are never dropped here: what the socket does not take waits in
// the queue, and no connection writes more until it has gone.
void Core::write_connection(ConnectionState& state) {
  // Packs what the connection has to send into datagrams: acknowledgements, control frames and
  // data from its streams. It stops when ngtcp2 has nothing more to send now, when the socket is
  // full or when the pass is used up. `state` may be gone afterwards.
  if (state.conn == nullptr || datagrams->blocked()) {
    return;
  }
  const std::size_t buffer_size = state.max_payload;
  // Room for the packet being written; kept over NGTCP2_ERR_WRITE_MORE, which goes on filling it.
  std::uint8_t* buffer = nullptr;
  std::vector<ngtcp2_vec> vectors;
  // Streams that take no more in this pass, by flow control or because they are shut. The next
  // pass starts with an empty set and tries them again.
  std::set<std::int64_t> blocked;
  ngtcp2_path_storage path;
  ngtcp2_path_storage_zero(&path);
  ngtcp2_pkt_info info{};
  const ngtcp2_tstamp now = timestamp();
  // The count goes up for finished packets only; turns that go on filling the same packet or skip
  // a stream are not counted.
  for (std::size_t packets = 0; packets < PACKETS_PER_PASS;) {
    if (buffer == nullptr) {
      // Null means the queue has no room. If the socket does not take what is waiting, the pass
      // ends here and run() waits until the socket can be written.
      buffer = datagrams->reserve(buffer_size);
      if (buffer == nullptr) {
        if (!datagrams->flush()) {
          return;
        }
        buffer = datagrams->reserve(buffer_size);
      }
    }
    StreamState* stream = nullptr;
    for (auto& [id, candidate] : state.streams) {
      if (candidate->wants_to_send() && !blocked.contains(id)) {
        stream = candidate.get();
        break;
      }
    }
    // Lets ngtcp2 leave a packet open for data from further streams. Without a stream, id -1 is
    // passed, which finishes the packet begun or writes acknowledgements and control frames alone.
    std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE;
    std::int64_t stream_id = -1;
    vectors.clear();
    if (stream != nullptr) {
      stream_id = stream->id;
      const std::size_t offered = stream->send.unsent_vectors(vectors, 16);
      // The end mark may go along only when the pieces offered reach the end of the queue. With 20
      // unsent pieces 16 are offered, so it has to wait; sent now, it would cut the stream short.
      if (stream->finish_requested && offered == stream->send.unsent()) {
        flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
      }
    }
    // Stays -1 when no stream frame was written; 0 is a valid result, for a bare end mark.
    ngtcp2_ssize accepted_length = -1;
    const auto written =
        ngtcp2_conn_writev_stream(state.conn, &path.path, &info, buffer, buffer_size, &accepted_length, flags,
                                  stream_id, vectors.data(), vectors.size(), now);
    // Must come before the errors are looked at: NGTCP2_ERR_WRITE_MORE is negative too, yet the
    // bytes are already in the packet and would be sent twice.
    if (stream != nullptr && accepted_length >= 0) {
      stream->send.mark_sent(static_cast<std::uint64_t>(accepted_length));
      // ngtcp2 may have taken only part of the data and then left out the end mark, so it counts
      // as sent only when nothing is left.
      if ((flags & NGTCP2_WRITE_STREAM_FLAG_FIN) != 0 && stream->send.unsent() == 0) {
        stream->finish_sent = true;
      }
    }
    if (written < 0) {
      if (written == NGTCP2_ERR_WRITE_MORE) {
        continue;
      }
      if (written == NGTCP2_ERR_STREAM_DATA_BLOCKED || written == NGTCP2_ERR_STREAM_SHUT_WR ||
          written == NGTCP2_ERR_STREAM_NOT_FOUND) {
        // The other streams get their turn. Once every stream with data is in the set, the next
        // turn passes -1 and finishes the packet begun.
        blocked.insert(stream_id);
        continue;
      }
      handle_failure(state, static_cast<int>(written));
      return;
    }
    // Nothing to send now, or congestion control or pacing forbids it. ngtcp2's expiry time brings
    // the loop back when that changes with time.
    if (written == 0) {
      return;
    }
    ++packets;
    datagrams->commit(static_cast<std::size_t>(written), state.remote);
    buffer = nullptr;
  }
  // More to send than one pass takes: come back after reading what arrived meanwhile.
  wake();
}

// The next moment at which run() has something to do without a packet or a wake-up; UINT64_MAX
// lets it sleep with no limit.
ngtcp2_tstamp Core::next_expiry() {
  ngtcp2_tstamp earliest = UINT64_MAX;
  for (const auto& [raw, state] : live) {
    if (state->conn != nullptr) {
      earliest = std::min(earliest, ngtcp2_conn_get_expiry(state->conn));
    }
    if (state->close_gracefully) {
      earliest = std::min(earliest, state->drain_until);
    }
  }
  if (closing) {
    earliest = std::min(earliest, closing_deadline);
  }
  return earliest;
}

// True when no stream has anything left that the peer should still get. The bytes must be
// acknowledged, while the end mark need only be sent. A connection without streams is drained at
// once, so it closes without waiting for its deadline.
bool drained(const ConnectionState& state) {
  return std::all_of(state.streams.begin(), state.streams.end(), [](const auto& entry) {
    const auto& stream = *entry.second;
    return stream.reset_locally || stream.stopped_by_peer || stream.closed ||
           (stream.send.all_acked() && (!stream.finish_requested || stream.finish_sent));
  });
}

// The endpoint's thread. Each turn carries out requested closes, handles expired timers, writes,
// sleeps until a packet, a wake-up or the next timer, and then reads. The mutex is held except
// during the sleep, so users' calls get in there.
void Core::run() {
  // Exactly 15 characters, the most Linux allows for a thread's name.
  pthread_setname_np(pthread_self(), "collab-endpoint");
  std::unique_lock lock(mutex);
  while (true) {
    const ngtcp2_tstamp now = timestamp();

    // Closes asked for by the users of connections, and the end of a closing endpoint.
    std::vector<ConnectionState*> states;
    for (const auto& [raw, state] : live) {
      states.push_back(raw);
    }
    for (auto* state : states) {
      // A closing endpoint ends each connection as soon as it is drained, and the rest at the
      // common deadline.
      const bool ending = closing && (now >= closing_deadline || drained(*state));
      const bool drained_out = state->close_gracefully && (now >= state->drain_until || drained(*state));
      if (state->close_now || ending || drained_out) {
        ngtcp2_connection_close_error close{};
        ngtcp2_connection_close_error_default(&close);
        // The endpoint's own reason replaces the user's when both are closing, while the code
        // stays the user's, or 0 if none was given.
        const std::string reason = ending && !state->close_now ? std::string("endpoint closed") : state->close_reason;
        ngtcp2_connection_close_error_set_application_error(
            &close, state->close_code, reinterpret_cast<const std::uint8_t*>(reason.data()), reason.size());
        close_connection(*state, close,
                         error(ErrorKind::Closed, ending ? "Endpoint closed" : "Connection closed"));
      }
    }
    // Leaves only when no connection is left. While closing, process_packet() accepts no new ones
    // and connect() starts none, so the list can only shrink.
    if (closing && live.empty()) {
      break;
    }

    // Collected again, as the closes above have removed connections.
    states.clear();
    for (const auto& [raw, state] : live) {
      states.push_back(raw);
    }
    for (auto* state : states) {
      // Handling a timer only updates ngtcp2's state; probes and retransmissions that result go
      // out in the write that follows, so this has to come first.
      if (state->conn != nullptr && ngtcp2_conn_get_expiry(state->conn) <= now) {
        if (const int rc = ngtcp2_conn_handle_expiry(state->conn, now); rc != 0) {
          handle_failure(*state, rc);
        }
      }
    }
    write_connections();

    const ngtcp2_tstamp expiry = next_expiry();
    // Taken anew because writing took time. A timer that has passed meanwhile gives a wait of 0
    // rather than a wrapped difference.
    const ngtcp2_tstamp after = timestamp();
    timespec timeout{};
    timespec* timeout_pointer = nullptr;
    if (expiry != UINT64_MAX) {
      const ngtcp2_tstamp wait = expiry > after ? expiry - after : 0;
      // Splits nanoseconds for ppoll: 1500000000 becomes 1 s and 500000000 ns.
      timeout.tv_sec = static_cast<time_t>(wait / NGTCP2_SECONDS);
      timeout.tv_nsec = static_cast<long>(wait % NGTCP2_SECONDS);
      timeout_pointer = &timeout;
    }
    // The waiters notified here get the mutex when it is released just below.
    if (waiters_to_wake) {
      waiters_to_wake = false;
      cv.notify_all();
    }
    std::array<pollfd, 2> fds{};
    // Write readiness is asked for only while datagrams wait: a socket is nearly always writable,
    // so ppoll would otherwise return at once and the loop would spin.
    fds[0] = {socket, static_cast<short>(POLLIN | (datagrams->blocked() ? POLLOUT : 0)), 0};
    fds[1] = {wake_fd, POLLIN, 0};
    // A wake() between this and the sleep is not lost, as the eventfd stays readable until it is
    // read.
    lock.unlock();
    ::ppoll(fds.data(), fds.size(), timeout_pointer, nullptr);
    lock.lock();
    // Reading sets the counter back to 0; left alone, it would end each later sleep at once.
    if ((fds[1].revents & POLLIN) != 0) {
      std::uint64_t value = 0;
      [[maybe_unused]] const auto got = ::read(wake_fd, &value, sizeof value);
    }
    // Tried before reading, so that answers to the new packets find room in the queue.
    if (datagrams->blocked()) {
      datagrams->flush();
    }
    if ((fds[0].revents & POLLIN) != 0) {
      receive_packets();
    }
  }
  accepted.clear();
  cv.notify_all();
}

// Both halves hold their connection's handle, so it stays open while either is in use.
class QuicSendStream final : public SendStream {
 public:
  QuicSendStream(std::shared_ptr<const Connection> owner, std::shared_ptr<Core> core,
                 std::shared_ptr<ConnectionState> state, std::shared_ptr<StreamState> stream)
      : owner_(std::move(owner)), core_(std::move(core)), state_(std::move(state)), stream_(std::move(stream)) {}

  // Returns once the bytes are queued, not when they are sent or acknowledged. Of 10 MiB the first
  // four pieces of 1 MiB go in at once, and the rest waits until acknowledgements bring held()
  // below 4 MiB. After a timeout, the part already queued stays queued and is still sent.
  Result<void> write_all(std::span<const std::byte> bytes, Deadline deadline) override {
    std::unique_lock lock(core_->mutex);
    while (true) {
      if (auto failure = check()) {
        return std::unexpected(*failure);
      }
      if (bytes.empty()) {
        return {};
      }
      const std::uint64_t held = stream_->send.held();
      if (held < SEND_CAPACITY) {
        const auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>({SEND_CAPACITY - held, bytes.size(), PIECE_SIZE}));
        // The copy runs outside the lock, so the endpoint's thread goes on sending meanwhile. A stream has one
        // writer at a time, so nothing else appends in between.
        lock.unlock();
        // The block is not zeroed first, since the copy fills it completely.
        SendBuffer::Piece piece{std::make_unique_for_overwrite<std::uint8_t[]>(count), count};
        std::memcpy(piece.data.get(), bytes.data(), count);
        lock.lock();
        // The stream or connection may have ended while the lock was open; the piece is then
        // simply freed.
        if (auto failure = check()) {
          return std::unexpected(*failure);
        }
        stream_->send.append(std::move(piece));
        bytes = bytes.subspan(count);
        core_->wake();
        continue;
      }
      // Also returns when the stream fails, so a writer does not wait for acknowledgements that
      // will not come; the check at the top of the loop then reports why.
      const bool room = core_->wait(lock, deadline, [&] {
        return check().has_value() || stream_->send.held() < SEND_CAPACITY;
      });
      if (!room) {
        return std::unexpected(error(ErrorKind::TimedOut, "Write timed out"));
      }
    }
  }

  // Marks the end only; write_connection() sends it with the last queued bytes. Later writes, and
  // a second finish(), fail in check().
  Result<void> finish() override {
    std::lock_guard lock(core_->mutex);
    if (auto failure = check()) {
      return std::unexpected(*failure);
    }
    stream_->finish_requested = true;
    core_->wake();
    return {};
  }

  // Gives up the unsent rest and tells the peer with `code`. After the end was sent, or once the
  // stream or connection is gone, it does nothing.
  void reset(std::uint64_t code) override {
    std::lock_guard lock(core_->mutex);
    if (stream_->reset_locally || stream_->finish_sent || stream_->closed || state_->conn == nullptr) {
      return;
    }
    stream_->reset_locally = true;
    ngtcp2_conn_shutdown_stream_write(state_->conn, stream_->id, code);
    core_->wake();
  }

 private:
  // Why nothing can be written now, the broadest cause first: the user's own close, the end of the
  // connection, the peer's stop, and last the state of the stream itself.
  std::optional<TransportError> check() const {
    if (state_->closed_locally) {
      return error(ErrorKind::Closed, "Connection closed");
    }
    if (state_->phase == Phase::Closed) {
      return state_->failure.value_or(error(ErrorKind::Closed, "Connection closed"));
    }
    if (stream_->stopped_by_peer) {
      return error(ErrorKind::Reset, fmt::format("Stream stopped by peer (code {})", *stream_->stopped_by_peer),
                   *stream_->stopped_by_peer);
    }
    if (stream_->finish_requested || stream_->reset_locally || stream_->closed) {
      return error(ErrorKind::Closed, "Stream already finished");
    }
    return std::nullopt;
  }

  std::shared_ptr<const Connection> owner_;
  std::shared_ptr<Core> core_;
  std::shared_ptr<ConnectionState> state_;
  std::shared_ptr<StreamState> stream_;
};

// The receiving half of a stream. The buffer it registers while waiting is written by the
// endpoint's thread, always under the mutex.
class QuicRecvStream final : public RecvStream {
 public:
  QuicRecvStream(std::shared_ptr<const Connection> owner, std::shared_ptr<Core> core,
                 std::shared_ptr<ConnectionState> state, std::shared_ptr<StreamState> stream)
      : owner_(std::move(owner)), core_(std::move(core)), state_(std::move(state)), stream_(std::move(stream)) {}

  // Returns as soon as there is at least one byte; 0 for a buffer that is not empty means the end
  // of the stream. It first takes what is queued, else waits with its buffer open to
  // on_stream_data(), and at last gives the peer new window for what was read.
  Result<std::size_t> read(std::span<std::byte> buffer, Deadline deadline) override {
    std::unique_lock lock(core_->mutex);
    std::optional<Result<std::size_t>> outcome;
    std::vector<Taken> taken;
    outcome = attempt(buffer, taken);
    // Nothing queued: what arrives while this waits goes into `buffer` at once, written by the endpoint's thread
    // (unless another reader of the stream waits so already).
    const bool direct = !outcome && stream_->reader_buffer == nullptr;
    if (direct) {
      stream_->reader_buffer = reinterpret_cast<std::uint8_t*>(buffer.data());
      stream_->reader_room = buffer.size();
      stream_->reader_filled = 0;
    }
    const auto filled = [&] {
      if (direct && !state_->closed_locally && stream_->reader_filled > 0) {
        outcome = Result<std::size_t>(stream_->reader_filled);
      }
      return outcome.has_value();
    };
    if (!outcome) {
      // Bytes written straight into the buffer are checked first, as they came before anything
      // queued since. What was queued behind them waits for the next read.
      core_->wait(lock, deadline, [&] {
        if (filled()) return true;
        outcome = attempt(buffer, taken);
        return outcome.has_value();
      });
    }
    if (direct) {
      // Checked once more, as bytes may have landed after the last check while the wait was timing
      // out. ngtcp2 has already handed them over, so reporting a timeout would lose them.
      filled();
      // Cleared before the lock is given up: the buffer is the caller's and may not exist after
      // the return.
      stream_->reader_buffer = nullptr;
      stream_->reader_room = 0;
      stream_->reader_filled = 0;
    }
    if (!outcome) {
      return std::unexpected(error(ErrorKind::TimedOut, "Read timed out"));
    }
    if (!taken.empty()) {
      // Whole received pieces are copied outside the lock, so the endpoint's thread goes on meanwhile.
      lock.unlock();
      for (const auto& piece : taken) {
        std::memcpy(buffer.data() + piece.into, piece.bytes.data() + piece.from, piece.bytes.size() - piece.from);
      }
      // Needed again for the calls into ngtcp2 below, and for the test of a connection that may
      // have ended during the copy.
      lock.lock();
    }
    if (*outcome && **outcome > 0) {
      // Room freed here is what lets the peer send more: the windows grow only as the reader takes bytes.
      if (state_->conn != nullptr && !stream_->closed) {
        // Both windows count every byte, so both must grow: 3000 bytes read let the peer send 3000
        // more on this stream and on the connection as a whole.
        ngtcp2_conn_extend_max_stream_offset(state_->conn, stream_->id, **outcome);
        ngtcp2_conn_extend_max_offset(state_->conn, **outcome);
        core_->wake();
      }
    }
    return *outcome;
  }

  // Asks the peer to stop sending. What is already queued here can still be read.
  void stop(std::uint64_t code) override {
    std::lock_guard lock(core_->mutex);
    if (state_->conn != nullptr && !stream_->closed) {
      ngtcp2_conn_shutdown_stream_read(state_->conn, stream_->id, code);
      core_->wake();
    }
  }

 private:
  struct Taken {
    std::vector<std::uint8_t> bytes;
    std::size_t from = 0;  // first byte of `bytes` still to deliver
    std::size_t into = 0;  // where the first piece goes in the caller's buffer
  };

  // The result of a read now, or nothing while it has to wait. Whole received pieces are moved into `taken`
  // for the caller to copy; a piece larger than what is left of the buffer is copied here in part.
  std::optional<Result<std::size_t>> attempt(std::span<std::byte> buffer, std::vector<Taken>& taken) {
    auto& stream = *stream_;
    if (state_->closed_locally) {
      return Result<std::size_t>(std::unexpected(error(ErrorKind::Closed, "Connection closed")));
    }
    // Queued bytes come before a reset, the end or a lost connection, so whatever arrived is
    // delivered first. Only the user's own close comes earlier.
    if (stream.received_bytes > 0 && !buffer.empty()) {
      std::size_t delivered = 0;
      // Example: 60 bytes left in the first chunk (offset 40 of 100), 200 in the second, and a
      // buffer of 150. The first is moved with from = 40 and into = 0, then 90 bytes of the second
      // are copied here; the front offset becomes 90 and received_bytes falls from 260 to 110.
      while (delivered < buffer.size() && !stream.received.empty()) {
        auto& front = stream.received.front();
        const std::size_t left = front.size() - stream.received_front_offset;
        if (left <= buffer.size() - delivered) {
          taken.push_back({std::move(front), stream.received_front_offset, delivered});
          stream.received.pop_front();
          stream.received_front_offset = 0;
          delivered += left;
          continue;
        }
        // Only the part that fits goes; it is at most one received packet.
        const std::size_t count = buffer.size() - delivered;
        std::memcpy(buffer.data() + delivered, front.data() + stream.received_front_offset, count);
        stream.received_front_offset += count;
        delivered += count;
      }
      stream.received_bytes -= delivered;
      return Result<std::size_t>(delivered);
    }
    if (stream.reset_by_peer) {
      return Result<std::size_t>(std::unexpected(error(
          ErrorKind::Reset, fmt::format("Stream reset by peer (code {})", *stream.reset_by_peer), *stream.reset_by_peer)));
    }
    // Comes before the check for a closed connection, so a stream that was received completely
    // ends normally even if the connection has failed since.
    if (stream.finish_received || buffer.empty()) {
      return Result<std::size_t>(0);
    }
    if (state_->phase == Phase::Closed) {
      return Result<std::size_t>(std::unexpected(state_->failure.value_or(error(ErrorKind::Closed, "Connection closed"))));
    }
    return std::nullopt;
  }

  std::shared_ptr<const Connection> owner_;
  std::shared_ptr<Core> core_;
  std::shared_ptr<ConnectionState> state_;
  std::shared_ptr<StreamState> stream_;
};

// The user's handle on a connection. Stream halves hold it too, so its destructor, which starts
// the graceful close, runs only after the handle and every half are gone.
class QuicConnection final : public Connection, public std::enable_shared_from_this<QuicConnection> {
 public:
  QuicConnection(std::shared_ptr<Core> core, std::shared_ptr<ConnectionState> state)
      : core_(std::move(core)), state_(std::move(state)), remote_(from_sockaddr(state_->remote)) {}

  // Dropping the last handle lets queued bytes (a final answer) reach the peer before the close.
  ~QuicConnection() override {
    std::lock_guard lock(core_->mutex);
    // Nothing to do when a close is already under way, whose code and reason must stay.
    if (state_->phase != Phase::Closed && !state_->close_now && !state_->close_gracefully && !state_->closed_locally) {
      state_->close_gracefully = true;
      state_->drain_until = timestamp() + CONNECTION_DRAIN;
      core_->wake();
    }
  }
  QuicConnection(const QuicConnection&) = delete;
  QuicConnection& operator=(const QuicConnection&) = delete;

  // Does not wait, hence the unused deadline: when the peer allows no further stream it fails at
  // once. The peer learns of the stream with the first data or end mark written to it.
  Result<BiStream> open_bi(Deadline) override {
    std::lock_guard lock(core_->mutex);
    if (state_->closed_locally) {
      return std::unexpected(error(ErrorKind::Closed, "Connection closed"));
    }
    if (state_->phase == Phase::Closed || state_->conn == nullptr) {
      return std::unexpected(state_->failure.value_or(error(ErrorKind::Closed, "Connection closed")));
    }
    std::int64_t id = -1;
    if (const int rc = ngtcp2_conn_open_bidi_stream(state_->conn, &id, nullptr); rc != 0) {
      return std::unexpected(error(ErrorKind::Io, fmt::format("Cannot open a stream: {}", ngtcp2_strerror(rc))));
    }
    return make_halves(stream_for(*state_, id));
  }

  // Streams that arrived before the connection failed are still handed out, as they may hold
  // readable data; the failure is reported once none is left.
  Result<BiStream> accept_bi(Deadline deadline) override {
    std::unique_lock lock(core_->mutex);
    const bool ready = core_->wait(lock, deadline, [&] {
      return !state_->unaccepted.empty() || state_->phase == Phase::Closed || state_->closed_locally;
    });
    if (state_->closed_locally) {
      return std::unexpected(error(ErrorKind::Closed, "Connection closed"));
    }
    if (!state_->unaccepted.empty()) {
      auto stream = state_->unaccepted.front();
      state_->unaccepted.pop_front();
      return make_halves(stream);
    }
    if (!ready) {
      return std::unexpected(error(ErrorKind::TimedOut, "Accepting a stream timed out"));
    }
    return std::unexpected(state_->failure.value_or(error(ErrorKind::Closed, "Connection closed")));
  }

  HostAddress remote_address() const override { return remote_; }

  // Returns at once. Calls on this connection fail from now on, while the endpoint's thread still
  // sends what was queued, until it is acknowledged or the drain time is over.
  void close(std::uint64_t code, std::string_view reason) override {
    std::lock_guard lock(core_->mutex);
    if (state_->closed_locally) {
      return;
    }
    state_->closed_locally = true;
    // Reads fail from now on: what arrived goes at once.
    for (auto& [id, stream] : state_->streams) {
      stream->release_received();
    }
    // A stream can be closed in ngtcp2 and still wait here, in which case the loop above has not
    // seen it.
    for (auto& stream : state_->unaccepted) {
      stream->release_received();
    }
    core_->cv.notify_all();
    // The connection has ended or is about to, so there is nothing left to drain.
    if (state_->phase == Phase::Closed || state_->close_now) {
      return;
    }
    state_->close_gracefully = true;
    state_->drain_until = timestamp() + CONNECTION_DRAIN;
    state_->close_code = code;
    state_->close_reason = std::string(reason);
    core_->wake();
  }

 private:
  BiStream make_halves(const std::shared_ptr<StreamState>& stream) {
    return BiStream{std::make_unique<QuicSendStream>(shared_from_this(), core_, state_, stream),
                    std::make_unique<QuicRecvStream>(shared_from_this(), core_, state_, stream)};
  }

  std::shared_ptr<Core> core_;
  std::shared_ptr<ConnectionState> state_;
  // Copied at the start, so remote_address() needs no lock. It is read through state_, so it has
  // to be declared after it.
  HostAddress remote_;
};

// The addresses at which others can try this endpoint. Bound to one address, it is that one; bound
// to all, it is each IPv4 address of an interface that is up. Loopback comes last, as connect()
// tries addresses in order and loopback works on the same machine only.
std::vector<HostAddress> interface_addresses(const sockaddr_in& bound) {
  const std::uint16_t port = ntohs(bound.sin_port);
  if (bound.sin_addr.s_addr != htonl(INADDR_ANY)) {
    return {from_sockaddr(bound)};
  }
  std::vector<HostAddress> addresses;
  std::vector<HostAddress> loopback;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
      if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_UP) == 0) {
        continue;
      }
      sockaddr_in address{};
      std::memcpy(&address, entry->ifa_addr, sizeof address);
      // Interface addresses carry no port, so the bound one is filled in.
      address.sin_port = htons(port);
      auto host = from_sockaddr(address);
      auto& target = host.is_loopback() ? loopback : addresses;
      if (std::find(target.begin(), target.end(), host) == target.end()) {
        target.push_back(host);
      }
    }
    freeifaddrs(list);
  }
  // Also covers a failed getifaddrs(): the list is never empty.
  if (loopback.empty()) {
    loopback.push_back(HostAddress::v4({127, 0, 0, 1}, port));
  }
  addresses.insert(addresses.end(), loopback.begin(), loopback.end());
  return addresses;
}

// The user's handle on a Core and its thread. Destroying it closes the endpoint and waits for the
// thread.
class QuicEndpoint final : public Endpoint {
 public:
  explicit QuicEndpoint(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  ~QuicEndpoint() override { close(); }
  QuicEndpoint(const QuicEndpoint&) = delete;
  QuicEndpoint& operator=(const QuicEndpoint&) = delete;

  // Read without the lock, as it is set before the thread starts and not changed afterwards.
  PublicKey public_key() const override { return core_->public_key; }

  // Bound means online here: the addresses are the interfaces' own, known at once.
  Result<void> wait_online(Deadline) override {
    std::lock_guard lock(core_->mutex);
    if (core_->closing) {
      return std::unexpected(error(ErrorKind::Closed, "Endpoint closed"));
    }
    return {};
  }

  bool is_online() const override {
    std::lock_guard lock(core_->mutex);
    return !core_->closing;
  }

  std::vector<HostAddress> direct_addresses() const override {
    std::lock_guard lock(core_->mutex);
    return core_->closing ? std::vector<HostAddress>{} : core_->addresses;
  }

  // Asks a STUN server which address and port it sees for this endpoint. The request goes out from
  // the QUIC socket itself, since a NAT's mapping belongs to that socket, and the answer comes in
  // through the endpoint's thread. One request can wait at a time.
  Result<HostAddress> reflexive_address(const std::string& server, Deadline deadline) override {
    auto resolved = resolve_stun_server(server);
    if (!resolved) return std::unexpected(error(ErrorKind::Io, resolved.error()));
    std::unique_lock lock(core_->mutex);
    if (core_->closing) return std::unexpected(error(ErrorKind::Closed, "Endpoint closed"));
    if (core_->stun) return std::unexpected(error(ErrorKind::Io, "A STUN request is already waiting"));
    Core::StunWait wait;
    randombytes_buf(wait.id.data(), wait.id.size());
    wait.server = *resolved;
    // Stored before the first send, and under the lock, so process_packet() can match even the
    // quickest answer.
    core_->stun = wait;
    const auto request = stun_binding_request(wait.id);
    std::optional<std::expected<HostAddress, std::string>> answer;
    // Sent again every half second, as UDP may lose it, until the answer or the deadline.
    for (int attempt = 0; attempt < STUN_ATTEMPTS && !answer; ++attempt) {
      const auto sent = ::sendto(core_->socket, request.data(), request.size(), 0,
                                 reinterpret_cast<const sockaddr*>(&*resolved), sizeof *resolved);
      // These errors mean the datagram did not go out this time; that counts as a loss, and the
      // next attempt repeats it.
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS && errno != EINTR) {
        core_->stun.reset();
        return std::unexpected(error(ErrorKind::Io, fmt::format("STUN request not sent: {}", std::strerror(errno))));
      }
      // Waits until the next attempt is due or the caller's deadline, whichever comes first.
      Deadline until = core_->clock->after(STUN_RETRY);
      if (deadline && *deadline < *until) until = deadline;
      core_->wait(lock, until, [&] { return core_->closing || core_->stun->answer.has_value(); });
      answer = core_->stun->answer;
      if (core_->closing || (deadline && core_->clock->now() >= *deadline)) break;
    }
    core_->stun.reset();
    if (!answer) return std::unexpected(error(ErrorKind::TimedOut, fmt::format("The STUN server {} did not answer", server)));
    if (!*answer) return std::unexpected(error(ErrorKind::Io, fmt::format("STUN server {}: {}", server, answer->error())));
    return **answer;
  }

  // Gives the next finished handshake, or the failure of one. Such a failure concerns that one
  // client, and the endpoint goes on accepting. Handing a connection out also frees its place
  // among the pending ones.
  Result<std::shared_ptr<Connection>> accept(Deadline deadline) override {
    std::unique_lock lock(core_->mutex);
    if (!core_->accept_incoming) {
      return std::unexpected(error(ErrorKind::Closed, "Endpoint takes no incoming connections"));
    }
    const bool ready = core_->wait(lock, deadline, [&] { return core_->closing || !core_->accepted.empty(); });
    if (core_->closing) {
      return std::unexpected(error(ErrorKind::Closed, "Endpoint closed"));
    }
    if (!ready) {
      return std::unexpected(error(ErrorKind::TimedOut, "No incoming connection in time"));
    }
    auto next = std::move(core_->accepted.front());
    core_->accepted.pop_front();
    if (!next) {
      return std::unexpected(next.error());
    }
    (*next)->handed_out = true;
    return std::make_shared<QuicConnection>(core_, std::move(*next));
  }

  // Tries the addresses in order, overlapping, and takes the first handshake that completes. With
  // three silent addresses the attempts start at 0, 1 and 2 seconds; if the first fails after 0.2
  // seconds, the second starts right then.
  Result<std::shared_ptr<Connection>> connect(const PublicKey& host_key, std::span<const HostAddress> addresses,
                                              Deadline deadline) override {
    std::unique_lock lock(core_->mutex);
    if (addresses.empty()) {
      return std::unexpected(error(ErrorKind::Refused, "The token names no host address"));
    }
    std::vector<std::shared_ptr<ConnectionState>> attempts;
    std::optional<TransportError> last_failure;
    std::size_t next = 0;
    TimePoint next_start = core_->clock->now();
    // Only marks the attempts; the endpoint's thread closes them and tells their hosts. Passing
    // null gives up all of them.
    const auto abandon = [&](const std::shared_ptr<ConnectionState>& keep) {
      for (const auto& attempt : attempts) {
        if (attempt != keep && attempt->phase != Phase::Closed) {
          attempt->close_now = true;
        }
      }
      core_->wake();
    };
    while (true) {
      if (core_->closing) {
        abandon(nullptr);
        return std::unexpected(error(ErrorKind::Closed, "Endpoint closed"));
      }
      const TimePoint now = core_->clock->now();
      if (deadline && now >= *deadline) {
        abandon(nullptr);
        return std::unexpected(error(ErrorKind::TimedOut, "Connection to host timed out"));
      }
      // Addresses are tried in order; a later one starts when the earlier ones are slow or have failed.
      const bool all_failed = std::all_of(attempts.begin(), attempts.end(),
                                          [](const auto& attempt) { return attempt->phase == Phase::Closed; });
      // With no attempt yet, all_failed is true for the empty list, so the first address starts at
      // once. The loop then begins again, so an address that fails immediately leads straight on
      // to the next.
      if (next < addresses.size() && (now >= next_start || all_failed)) {
        auto attempt = core_->start_client(addresses[next], host_key);
        ++next;
        next_start = now + CONNECT_STAGGER;
        if (attempt) {
          attempts.push_back(std::move(*attempt));
        } else {
          last_failure = attempt.error();
        }
        continue;
      }
      for (const auto& attempt : attempts) {
        if (attempt->phase == Phase::Established) {
          abandon(attempt);
          attempt->handed_out = true;
          return std::make_shared<QuicConnection>(core_, attempt);
        }
        // A refusal by a host that proved to be the wrong one, or that speaks another protocol, says more
        // than a silent address.
        if (attempt->phase == Phase::Closed && attempt->failure &&
            (!last_failure || attempt->failure->kind == ErrorKind::Rejected)) {
          // The first failure stays unless a later one is a rejection.
          last_failure = attempt->failure;
        }
      }
      if (next >= addresses.size() && all_failed) {
        return std::unexpected(last_failure.value_or(error(ErrorKind::Refused, "Failed to connect to host")));
      }
      Deadline wake_at = deadline;
      // Sleeps until the next address is due if that is before the caller's deadline; with no
      // address left, only the deadline counts.
      if (next < addresses.size() && (!wake_at || next_start < *wake_at)) {
        wake_at = next_start;
      }
      // Taken and compared under the lock, so a phase that changes between the checks above and
      // the wait is not missed.
      const auto phases = snapshot(attempts);
      core_->wait(lock, wake_at, [&] { return core_->closing || snapshot(attempts) != phases; });
    }
  }

  // May be called repeatedly. The thread gets a short time to send what is queued, then ends.
  void close() override {
    {
      std::lock_guard lock(core_->mutex);
      if (!core_->closing) {
        core_->closing = true;
        core_->closing_deadline = timestamp() + ENDPOINT_DRAIN;
        core_->cv.notify_all();
        core_->wake();
      }
    }
    // Joined after the lock has been released, as the thread needs the mutex to finish.
    if (core_->thread.joinable()) {
      core_->thread.join();
    }
  }

 private:
  static std::vector<Phase> snapshot(const std::vector<std::shared_ptr<ConnectionState>>& attempts) {
    std::vector<Phase> phases;
    for (const auto& attempt : attempts) {
      phases.push_back(attempt->phase);
    }
    return phases;
  }

  std::shared_ptr<Core> core_;
};

class QuicTransport final : public CollabTransport {
 public:
  QuicTransport(std::shared_ptr<Clock> clock, QuicOptions options) : clock_(std::move(clock)), options_(options) {}

  std::string_view name() const override { return "QUIC"; }
  Clock& clock() override { return *clock_; }

  // Builds a complete Core and starts its thread last, so nothing here needs the lock. On an early
  // return the Core's destructor frees what has been set up by then.
  Result<std::shared_ptr<Endpoint>> bind(const EndpointOptions& options) override {
    auto core = std::make_shared<Core>();
    core->clock = clock_;
    core->alpn = options.alpn;
    core->handshake_timeout = options.handshake_timeout;
    core->max_udp_payload_size = options_.max_udp_payload_size;
    core->accept_incoming = options.accept_incoming;
    randombytes_buf(core->retry_secret.data(), core->retry_secret.size());
    SecretKey secret = options.secret_key.value_or(generate_secret_key());
    core->public_key = public_key_of(secret);
    auto credentials = HostCredentials::create(secret);
    // Wipes this copy of the secret key; it is needed only for the public key and the credentials,
    // both made above.
    sodium_memzero(secret.data(), secret.size());
    if (!credentials) {
      return std::unexpected(error(ErrorKind::Bind, credentials.error()));
    }
    core->host_credentials.emplace(std::move(*credentials));
    if (gnutls_certificate_allocate_credentials(&core->client_credentials) != 0) {
      return std::unexpected(error(ErrorKind::Bind, "Cannot set up TLS"));
    }

    core->socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (core->socket < 0) {
      return std::unexpected(error(ErrorKind::Bind, std::strerror(errno)));
    }
    const int buffer_size = SOCKET_BUFFER;
    ::setsockopt(core->socket, SOL_SOCKET, SO_RCVBUF, &buffer_size, sizeof buffer_size);
    ::setsockopt(core->socket, SOL_SOCKET, SO_SNDBUF, &buffer_size, sizeof buffer_size);
    core->datagrams.emplace(core->socket, options_.datagram_io);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system choose one.
    address.sin_port = htons(options.port);
    if (options.loopback_only) {
      std::memcpy(&address.sin_addr, options_.loopback_address.data(), 4);
    } else {
      address.sin_addr.s_addr = htonl(INADDR_ANY);
    }
    if (::bind(core->socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      return std::unexpected(error(ErrorKind::Bind, std::strerror(errno)));
    }
    // Reads back the address with the port really given; the addresses handed to users are built
    // from it.
    socklen_t length = sizeof core->local;
    ::getsockname(core->socket, reinterpret_cast<sockaddr*>(&core->local), &length);
    core->addresses = interface_addresses(core->local);
    core->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (core->wake_fd < 0) {
      return std::unexpected(error(ErrorKind::Bind, std::strerror(errno)));
    }
    // The thread holds a plain pointer: with a shared one it would keep its own Core alive. The
    // endpoint joins it before letting go of the Core.
    core->thread = std::thread([raw = core.get()] {
      try {
        raw->run();
      } catch (const std::exception& failure) {
        krev_core::logging::get("qh_collab_client::transport")->error("Collab endpoint stopped: {}", failure.what());
        // The lock held in run() was released when the exception left it, so it can be taken here.
        // Marking the endpoint as closing lets waiting users return with an error instead of
        // waiting for a thread that has ended.
        std::lock_guard lock(raw->mutex);
        raw->closing = true;
        raw->cv.notify_all();
      }
    });
    return std::make_shared<QuicEndpoint>(std::move(core));
  }

 private:
  std::shared_ptr<Clock> clock_;
  QuicOptions options_;
};

}  // namespace

std::unique_ptr<CollabTransport> make_quic_transport(std::shared_ptr<Clock> clock, QuicOptions options) {
  return std::make_unique<QuicTransport>(std::move(clock), options);
}

}  // namespace qh_collab_client::transport
