#include "inflate_pool.hpp"
#include "log.hpp"
#include "qh_collab_client/peer/dispatch.hpp"
#include "qh_collab_client/peer/fanout.hpp"
#include "tasks.hpp"
#include "wire.hpp"

#include "krev_core/ascii.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

namespace qh_collab_client {

using namespace std::chrono_literals;
using transport::Clock;
using transport::Connection;

namespace {

constexpr std::uint64_t HOST_ID = 0;
constexpr transport::Duration COMMAND_PASS_INTERVAL = 16ms;
// Opening the stream and sending Join together have this long from the connection's acceptance.
constexpr transport::Duration JOIN_LIMIT = 5s;
// Warnings of failed handshakes: at most this many in this window, the rest counted into the next one.
constexpr std::size_t HANDSHAKE_WARNINGS = 5;
constexpr transport::Duration HANDSHAKE_WARNING_WINDOW = 5s;
constexpr transport::Duration HEARTBEAT_INTERVAL = 10s;
// How long a host waits for its STUN server before publishing a token without a public address.
constexpr transport::Duration STUN_WAIT = 3s;
// A fixed port still held by an ending session is tried again this often, for up to 2 s.
constexpr std::chrono::milliseconds FIXED_PORT_RETRY{20};
constexpr int FIXED_PORT_TRIES = 100;
// Also the longest one write to a member may wait: a member that stops reading is dropped like a silent one.
constexpr transport::Duration HEARTBEAT_TIMEOUT = 30s;
// Asset bundles answered on request per source address (an IPv6 one by its /64) for the whole session.
constexpr std::uint8_t MAX_ASSET_ANSWERS = 5;
// The messages of one member that its link hands to the session: a steady rate and a burst well under a
// member's queue (PEER_OUTBOX_CAPACITY), so that one member cannot fill the others' queues nor keep the
// session thread busy. Past them its messages wait in the link, and its stream's flow control slows it.
constexpr double MEMBER_MESSAGE_RATE = 300.0;  // per second
constexpr double MEMBER_MESSAGE_BURST = 32.0;
// What a member's frames cost the host's reader, refused ones included: each frame takes one of the member's
// message tokens above, and its bytes on the wire and inflated are paid for at this rate; past either the
// reader waits and the stream's flow control holds the member back. A burst holds the largest message.
constexpr double MEMBER_INFLATE_RATE = 16.0 * (1 << 20);  // bytes per second
constexpr double MEMBER_INFLATE_BURST = 16.0 * (1 << 20);
// A message that is refused (a list past its limit, a failed check) takes one of these, which come back one
// every 10 s: a member that keeps sending them is dropped within a few of them.
constexpr double MEMBER_REFUSALS = 8.0;
constexpr double MEMBER_REFUSAL_RATE = 0.1;  // per second
// The close of a member dropped for its refused messages, as it reads it.
constexpr std::uint64_t CLOSE_REFUSED = 0x52;
constexpr std::string_view REFUSED_REASON = "too many of your messages were refused";
// A member whose queue overflowed gets the parts it missed again at most this often; what it misses
// meanwhile joins the next resync.
constexpr transport::Duration RESYNC_INTERVAL = 5s;
// A Join is under 200 bytes; nothing bigger is read from a connection that is not admitted.
constexpr proto::ReadLimits JOIN_READ_LIMITS{.max_payload = 4096, .max_inflated = 16384};
// Members besides the host, as many as a SessionInfo may list.
constexpr std::size_t MAX_MEMBERS = 12;
// Connections that have not sent their Join yet. A newer one takes the place of the oldest of the address
// that holds the most places, so that held connections cannot keep a joiner out: it sends its Join at once
// and is past this before many newer ones have come.
constexpr std::size_t MAX_ADMITTING = 16;
// Of those, from one source address (IP, any port); a newer one from it takes the place of its oldest.
constexpr std::size_t ADMITTING_PER_SOURCE = 3;
// Links of every phase, ending ones included; past it a new connection is closed at once.
constexpr std::size_t MAX_LINKS = MAX_MEMBERS + 2 * MAX_ADMITTING;
// The close of a connection that lost its place, as its joiner reads it.
constexpr std::uint64_t CLOSE_NO_ROOM = 0x51;
constexpr std::string_view NO_ROOM_REASON = "too many connections are waiting to join; try again";
// The member places of a session: MAX_MEMBERS in all, MEMBERS_PER_SOURCE of them per source address.
class MemberPlaces {
 public:
  enum class Taken : std::uint8_t { Yes, SessionFull, SourceFull };
  Taken take(const transport::HostAddress& source) {
    std::lock_guard lock(mutex_);
    if (total_ >= MAX_MEMBERS) return Taken::SessionFull;
    std::size_t& held = by_source_[source];
    if (held >= MEMBERS_PER_SOURCE) return Taken::SourceFull;
    ++held;
    ++total_;
    return Taken::Yes;
  }
  void give_back(const transport::HostAddress& source) {
    std::lock_guard lock(mutex_);
    --total_;
    if (auto held = by_source_.find(source); held != by_source_.end() && --held->second == 0) by_source_.erase(held);
  }

 private:
  std::mutex mutex_;
  std::size_t total_ = 0;
  std::map<transport::HostAddress, std::size_t> by_source_;
};

// Received frames (bytes on the wire) that a member's messages may hold until the session thread has handled
// them; its reader reads on only below this, so one more frame at most comes on top.
constexpr std::size_t LINK_RECEIVE_BUDGET = std::size_t{4} << 20;
// The largest archive a member's valid message has: a board with its picture, and room for its texts. A
// frame that inflates past it is refused while inflating.
constexpr std::uint64_t LARGEST_MEMBER_ARCHIVE = proto::MAX_IMAGE_BYTES + (std::uint64_t{1} << 20);
// What the large archives of all members together may hold, from inflating until handled: two boards'
// pictures. Each link inflates up to UNRESERVED_INFLATE beside it without asking.
constexpr std::uint64_t MEMBERS_INFLATE_POOL = std::uint64_t{24} << 20;

using Accepted = transport::Result<std::shared_ptr<Connection>>;
// Not writing, or not heard from yet.
constexpr transport::TimePoint NO_TIME = transport::TimePoint::min();

// What a link and the session thread share: the link's phase for the caps, and what the session's watch over
// links stuck in a write needs.
struct LinkControl {
  enum class Phase : std::uint8_t { Admitting, Member, Ending };
  std::shared_ptr<Connection> connection;
  transport::HostAddress source;
  std::uint64_t peer_id = 0;
  std::atomic<Phase> phase{Phase::Admitting};
  std::atomic<bool> done{false};
  // The last heartbeat or valid message, as the reader took it off the stream.
  std::atomic<transport::TimePoint> last_seen{NO_TIME};
  std::atomic<transport::TimePoint> writing_since{NO_TIME};
  // Set by the session before it closes the connection of a silent member whose write is stuck.
  std::atomic<bool> silent{false};
  // What the member's asset answers are counted by: its source address. Set before the member registers, so
  // before any of its messages reach the session thread, as is `web`.
  transport::HostAddress asset_key;
  bool web = false;
  // A web member's bundle went out on this connection; it gets no second one.
  std::atomic<bool> bundle_sent{false};
};

// Tokens for a member's messages, refilled at a steady rate up to a burst.
class RateBucket {
 public:
  RateBucket(double rate, double burst, transport::TimePoint now) : rate_(rate), burst_(burst), tokens_(burst), at_(now) {}
  // Takes a token when there is one.
  bool take(transport::TimePoint now) {
    refill(now);
    if (tokens_ < 1.0) return false;
    tokens_ -= 1.0;
    return true;
  }
  // Spends `amount`, into debt when there is not that much.
  void spend(transport::TimePoint now, double amount) {
    refill(now);
    tokens_ -= amount;
  }
  // When the next token is there.
  [[nodiscard]] transport::TimePoint next_token() const { return time_for(1.0); }
  // When at least `level` tokens are there.
  [[nodiscard]] transport::TimePoint time_for(double level) const {
    const double missing = std::max(0.0, level - tokens_);
    return at_ + std::chrono::duration_cast<transport::Duration>(std::chrono::duration<double>(missing / rate_));
  }

 private:
  void refill(transport::TimePoint now) {
    if (now <= at_) return;
    tokens_ = std::min(burst_, tokens_ + std::chrono::duration<double>(now - at_).count() * rate_);
    at_ = now;
  }
  double rate_;
  double burst_;
  double tokens_;
  transport::TimePoint at_;
};

// The bytes of received frames that one member's messages hold, from its reader until the session thread is
// done with them.
class ReceiveBudget {
 public:
  using Hold = BytesHold<ReceiveBudget>;

  explicit ReceiveBudget(std::size_t limit) : limit_(limit) {}
  // Waits until less than the limit is held; false once closed.
  bool wait_for_room() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return closed_ || held_ < limit_; });
    return !closed_;
  }
  // Waits until `until` on `clock`; false once closed.
  bool pause_until(transport::Clock& clock, transport::TimePoint until) {
    std::unique_lock lock(mutex_);
    clock.wait_until(lock, cv_, until, [&] { return closed_; });
    return !closed_;
  }
  static Hold take(const std::shared_ptr<ReceiveBudget>& budget, std::size_t bytes) {
    {
      std::lock_guard lock(budget->mutex_);
      budget->held_ += bytes;
    }
    return Hold(budget, bytes);
  }
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    cv_.notify_all();
  }

 private:
  friend class BytesHold<ReceiveBudget>;
  void give_back(std::size_t bytes) {
    {
      std::lock_guard lock(mutex_);
      held_ -= bytes;
    }
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::size_t limit_;
  std::size_t held_ = 0;
  bool closed_ = false;
};

struct IncomingItem {
  std::uint64_t peer_id = 0;
  CollabMessage message;
  ReceiveBudget::Hold hold;
  InflatePool::Hold inflated;
};
// A valid message of the member, with the budgets it holds.
struct Received {
  CollabMessage message;
  ReceiveBudget::Hold hold;
  InflatePool::Hold inflated;
};
// The member keeps sending messages that are refused.
struct TooManyRefused {};
// A link's reader hands over a message, the text of a read error, or why it stopped reading.
using ReaderItem = std::variant<Received, std::string, TooManyRefused>;

// The first failure of one of the session's own threads besides the links; it ends the session.
struct ThreadFailure {
  std::mutex lock;
  std::optional<std::string> text;
  std::shared_ptr<Waker> waker;

  void report(std::string what) {
    {
      std::lock_guard guard(lock);
      if (!text) text = std::move(what);
    }
    waker->wake();
  }
  [[nodiscard]] bool happened() {
    std::lock_guard guard(lock);
    return text.has_value();
  }
  std::optional<std::string> taken() {
    std::lock_guard guard(lock);
    return std::exchange(text, std::nullopt);
  }
};

// A thread's body whose failure ends the session.
template <class F>
auto reporting(std::shared_ptr<ThreadFailure> failure, const char* what, F body) {
  return [failure = std::move(failure), what, body = std::move(body)]() mutable {
    try {
      body();
    } catch (const std::exception& e) {
      failure->report(fmt::format("{} failed: {}", what, e.what()));
    } catch (...) {
      failure->report(fmt::format("{} failed", what));
    }
  };
}

// A source address without its port; an IPv6 one by its /64, which one subscriber usually holds whole.
transport::HostAddress asset_key_of(transport::HostAddress address) {
  address.port = 0;
  if (address.family == transport::HostAddress::Family::V6) std::fill(address.ip.begin() + 8, address.ip.end(), 0);
  return address;
}

const std::string& client_version(const ClientType& client) {
  return std::visit(
      [](const auto& c) -> const std::string& {
        if constexpr (requires { c.quillhaven_version; }) {
          return c.quillhaven_version;
        } else {
          return c.version;
        }
      },
      client.value);
}

bool is_web(const ClientType& client) { return std::holds_alternative<proto::ClientWeb>(client.value); }

struct LinkInputs {
  std::shared_ptr<Connection> connection;
  // Set when the host took the connection: its link's thread may start later.
  transport::TimePoint admit_deadline;
  std::uint64_t peer_id = 0;
  std::string host_version;
  std::vector<ReplayInfo> open_replays;
  DisplayFlags render_options{};
  std::shared_ptr<transport::Endpoint> endpoint;
  std::shared_ptr<PeerRegistry> peers;
  std::shared_ptr<SessionState> state;
  EventSender events;
  Sender<IncomingItem> incoming;
  std::optional<BroadcastReceiver<SharedBytes>> frames;
  std::shared_ptr<LastFrameHolder> last_frame;
  std::optional<SharedBytes> asset_bundle;
  std::shared_ptr<transport::CollabTransport> transport;
  std::shared_ptr<LinkControl> control;
  // Members admitted and not yet gone, this link's among them.
  std::shared_ptr<MemberPlaces> members;
  std::shared_ptr<InflatePool> inflate_pool;
};

// Takes heartbeats and invalid messages itself, so that a member's liveness is known while its link writes.
void read_peer_messages(transport::RecvStream& recv, const Sender<ReaderItem>& queue,
                        const std::shared_ptr<ReceiveBudget>& budget, LinkInflate& inflate, LinkControl& control,
                        Clock& clock) {
  const proto::ReadLimits limits{.max_inflated = LARGEST_MEMBER_ARCHIVE, .budget = &inflate};
  const transport::TimePoint started = clock.now();
  RateBucket frames(MEMBER_MESSAGE_RATE, MEMBER_MESSAGE_BURST, started);
  RateBucket bytes(MEMBER_INFLATE_RATE, MEMBER_INFLATE_BURST, started);
  RateBucket refusals(MEMBER_REFUSAL_RATE, MEMBER_REFUSALS, started);
  // False when the member is to be dropped.
  const auto refused = [&](std::string_view why) {
    peer_log().warn("Peer {} sent invalid message: {}", control.peer_id, why);
    return refusals.take(clock.now());
  };
  while (budget->wait_for_room()) {
    // Paced before the read: what waits on the stream costs the host nothing.
    const transport::TimePoint ready = std::max(frames.next_token(), bytes.time_for(0.0));
    if (ready > clock.now() && !budget->pause_until(clock, ready)) return;
    frames.spend(clock.now(), 1.0);
    std::size_t frame_bytes = 0;
    ReadOutcome outcome = read_from(recv, {}, limits, frame_bytes);
    bytes.spend(clock.now(), static_cast<double>(frame_bytes));
    InflatePool::Hold inflated = inflate.taken();
    bool keep = true;
    if (auto* message = std::get_if<CollabMessage>(&outcome)) {
      if (message->get_if<proto::Heartbeat>() != nullptr) {
        control.last_seen = clock.now();
        continue;
      }
      if (auto valid = proto::validate_message(*message); !valid) {
        keep = refused(error_text(valid.error()));
      } else {
        control.last_seen = clock.now();
        if (!queue.send(Received{std::move(*message), ReceiveBudget::take(budget, frame_bytes), std::move(inflated)})) {
          return;
        }
      }
    } else if (auto* refusal = std::get_if<RefusedMessage>(&outcome)) {
      keep = refused(refusal->reason);
    } else if (auto* error = std::get_if<std::string>(&outcome)) {
      queue.send(std::move(*error));
      return;
    } else {
      return;
    }
    if (!keep) {
      queue.send(TooManyRefused{});
      return;
    }
  }
}

// One admitted or admitting peer on the host side.
class PeerLink {
 public:
  explicit PeerLink(LinkInputs in) : in_(std::move(in)), clock_(in_.transport->clock()), control_(*in_.control) {}
  PeerLink(const PeerLink&) = delete;
  PeerLink& operator=(const PeerLink&) = delete;
  ~PeerLink() { end_link(); }

  // Whatever goes wrong, a member that was registered is gone again afterwards.
  void run() {
    try {
      run_steps();
    } catch (const std::exception& e) {
      peer_log().error("Peer {} link failed: {}", in_.peer_id, e.what());
    } catch (...) {
      peer_log().error("Peer {} link failed", in_.peer_id);
    }
    try {
      depart(false, false);
    } catch (...) {
      peer_log().error("Peer {} left without being announced", in_.peer_id);
    }
    end_link();
  }

 private:
  void run_steps() {
    admit_deadline_ = in_.admit_deadline;
    auto stream = in_.connection->accept_bi(admit_deadline_);
    if (!stream) {
      peer_log().warn("Failed to accept bi stream from peer: {}", stream.error().text);
      return;
    }
    send_ = std::move(stream->send);
    recv_ = std::move(stream->recv);
    const bool admitted = admit();
    if (!admitted) control_.phase = LinkControl::Phase::Ending;
    if (!admitted) return;
    register_peer();
    // A link that never got to serve leaves without the departure log line.
    if (!catch_up()) return depart(false, false);
    serve();
  }

  // Steps up to and including SessionInfo; false ends the link with nothing registered.
  bool admit() {
    ReadOutcome first = read_from(*recv_, admit_deadline_, JOIN_READ_LIMITS);
    auto* message = std::get_if<CollabMessage>(&first);
    if (message == nullptr) {
      peer_log().warn("Peer {} did not send Join in time", in_.peer_id);
      return false;
    }
    auto* join = message->get_if<proto::Join>();
    if (join == nullptr) {
      peer_log().warn("Peer {} sent non-Join as first message", in_.peer_id);
      return false;
    }
    {
      std::lock_guard lock(in_.peers->lock);
      bool clash = krev_core::ascii_iequals(join->name, in_.peers->display_name);
      for (const auto& [id, entry] : in_.peers->peers)
        clash = clash || krev_core::ascii_iequals(join->name, entry.name);
      name_ = clash ? fmt::format("{} ({})", join->name, in_.peer_id) : join->name;
    }
    color_ = proto::color_for_name(name_);
    client_type_ = join->client_type;
    if (client_version(join->client_type) != in_.host_version) {
      reject(fmt::format("Version mismatch: host is v{}, you have v{}", in_.host_version,
                         client_version(join->client_type)));
      return false;
    }
    if (auto valid = proto::validate_message(*message); !valid) {
      reject(fmt::format("Invalid join request: {}", error_text(valid.error())));
      return false;
    }
    control_.asset_key = asset_key_of(in_.connection->remote_address());
    switch (in_.members->take(control_.asset_key)) {
      case MemberPlaces::Taken::Yes:
        has_member_slot_ = true;
        break;
      case MemberPlaces::Taken::SessionFull:
        reject(fmt::format("Session is full ({} peers)", MAX_MEMBERS));
        return false;
      case MemberPlaces::Taken::SourceFull:
        peer_log().info("Peer {} refused: its address holds {} member places already", in_.peer_id,
                        MEMBERS_PER_SOURCE);
        reject(fmt::format("{} ({} at most)", SAME_SOURCE_REASON, MEMBERS_PER_SOURCE));
        return false;
    }
    // The session may have given this link's place to a newer connection meanwhile.
    auto admitting = LinkControl::Phase::Admitting;
    if (!control_.phase.compare_exchange_strong(admitting, LinkControl::Phase::Member)) return false;
    control_.web = is_web(join->client_type);
    proto::SessionInfo info;
    {
      std::lock_guard lock(in_.peers->lock);
      annotations_locked_ = in_.peers->annotations_locked;
      settings_locked_ = in_.peers->settings_locked;
      info.quillhaven_version = in_.host_version;
      info.peers.push_back(proto::PeerInfo{.user_id = in_.peers->my_user_id,
                                           .name = in_.peers->display_name,
                                           .color = in_.peers->color,
                                           .endpoint_addr_json = in_.endpoint->address().to_json()});
      info.assigned_identity = proto::PeerIdentity{.user_id = in_.peer_id, .name = name_, .color = color_};
      info.frame_source_id = in_.peers->frame_source;
    }
    info.open_replays = std::move(in_.open_replays);
    return write_to(*send_, CollabMessage{std::move(info)}, clock_.after(JOIN_LIMIT)).has_value();
  }

  void reject(std::string reason) {
    static_cast<void>(
        write_to(*send_, CollabMessage{proto::Rejected{.reason = std::move(reason)}}, clock_.after(JOIN_LIMIT)));
  }

  void register_peer() {
    broadcast_to_peers(*in_.peers,
                       CollabMessage{proto::UserJoined{.user_id = in_.peer_id, .name = name_, .color = color_}});
    auto [outbox_sender, outbox] = make_channel<SharedBytes>(PEER_OUTBOX_CAPACITY);
    outbox_ = std::move(outbox);
    outbox_.set_waker(waker_);
    {
      std::lock_guard lock(in_.peers->lock);
      in_.peers->peers.insert_or_assign(
          in_.peer_id, PeerEntry{name_, std::move(outbox_sender), in_.peer_id, PeerRole::Peer, color_, 0, missed_});
    }
    SessionUser user{client_type_, name_, in_.peer_id, PeerRole::Peer, color_};
    {
      std::lock_guard lock(in_.state->lock);
      in_.state->users.push_back(user);
      in_.state->cursors.push_back(PeerCursor{name_, clock_.now(), in_.peer_id, std::nullopt, color_});
    }
    registered_ = true;
    in_.events.send(event::UserJoined{std::move(user)});
    peer_log().info("Peer {} ({}) joined session", in_.peer_id, name_);
  }

  // A write of the catch-up; each may wait as long as one write of a served member.
  [[nodiscard]] transport::Deadline write_deadline() const { return clock_.after(HEARTBEAT_TIMEOUT); }

  bool catch_up() {
    if (is_web(client_type_)) {
      if (in_.asset_bundle) {
        peer_log().debug("Sending AssetBundle ({} bytes) to web peer {}", (*in_.asset_bundle)->size(), in_.peer_id);
        if (!write_bytes(*send_, *in_.asset_bundle, write_deadline())) {
          peer_log().warn("Failed to send AssetBundle to peer {}", in_.peer_id);
          return false;
        }
        control_.bundle_sent = true;
      } else {
        peer_log().debug("No AssetBundle available for web peer {}", in_.peer_id);
      }
    }
    std::vector<CollabMessage> messages;
    {
      std::lock_guard lock(in_.state->lock);
      messages = catch_up_messages(*in_.state, annotations_locked_, settings_locked_, in_.render_options);
    }
    for (const CollabMessage& message : messages) {
      auto encoded = encode_shared(message);
      if (!encoded) {
        // The sets stay within what one message carries, so this is a fault: the newcomer goes on without it.
        peer_log().warn("Catch-up {} for peer {} cannot be sent: {}", proto::message_name(message), in_.peer_id,
                        encoded.error());
        continue;
      }
      if (auto written = write_bytes(*send_, *encoded, write_deadline()); !written) {
        peer_log().warn("Catch-up for peer {} failed at {}: {}", in_.peer_id, proto::message_name(message),
                        written.error());
        return false;
      }
    }

    start_reader();

    SharedBytes last;
    {
      std::lock_guard lock(in_.last_frame->lock);
      last = in_.last_frame->frame;
    }
    if (last) {
      peer_log().info("Sending last frame ({} bytes) to peer {}", last->size(), in_.peer_id);
      if (!write_bytes(*send_, last, write_deadline())) return false;
    } else {
      peer_log().info("No last frame available for peer {}", in_.peer_id);
    }
    return true;
  }

  void start_reader() {
    auto [reader_sender, reader] = make_channel<ReaderItem>(LINK_READER_CAPACITY);
    reader_ = std::move(reader);
    reader_.set_waker(waker_);
    reader_thread_ = start_thread(guarded("Peer reader", [this, sender = std::move(reader_sender)] {
      read_peer_messages(*recv_, sender, budget_, *inflate_, control_, clock_);
    }));
  }

  void serve() {
    const transport::TimePoint started = clock_.now();
    control_.last_seen = started;
    transport::TimePoint next_tick = started + HEARTBEAT_INTERVAL;
    auto heartbeat = encode_shared(CollabMessage{proto::Heartbeat{}});
    if (!heartbeat) {
      peer_log().error("heartbeat serialization cannot fail");
      return depart(false);
    }
    if (in_.frames) in_.frames->set_waker(waker_);
    RateBucket rate(MEMBER_MESSAGE_RATE, MEMBER_MESSAGE_BURST, started);
    transport::TimePoint next_resync = started;
    bool held_back = false;
    for (;;) {
      const std::uint64_t seen = waker_->generation();
      transport::TimePoint wake_at = next_tick;
      if (reader_.has_items() || reader_.is_closed()) {
        // The end of the stream is taken at once; a message only with a token.
        if (!reader_.has_items() || rate.take(clock_.now())) {
          held_back = false;
          if (!on_reader_item()) return;
          continue;
        }
        if (!held_back) {
          peer_log().debug("Peer {} sends more than {} messages a second; the rest wait", in_.peer_id,
                           MEMBER_MESSAGE_RATE);
        }
        held_back = true;
        wake_at = std::min(wake_at, rate.next_token());
      }
      if (auto item = outbox_.try_recv()) {
        if (!write_served(*item)) return;
        continue;
      }
      if (missed_->any()) {
        if (clock_.now() >= next_resync) {
          if (!resync()) return;
          next_resync = clock_.now() + RESYNC_INTERVAL;
          continue;
        }
        wake_at = std::min(wake_at, next_resync);
      }
      if (in_.frames) {
        auto frame = in_.frames->try_recv();
        using Kind = BroadcastItem<SharedBytes>::Kind;
        if (frame.kind == Kind::Item) {
          if (!write_served(*frame.item)) return;
          continue;
        }
        if (frame.kind == Kind::Lagged) {
          peer_log().debug("Peer {} lagged {} frames", in_.peer_id, frame.skipped);
          continue;
        }
        if (frame.kind == Kind::Closed) return depart(false);
      }
      const transport::TimePoint now = clock_.now();
      if (now >= next_tick) {
        next_tick += HEARTBEAT_INTERVAL;
        const transport::TimePoint last_seen = control_.last_seen;
        const auto elapsed = now > last_seen ? now - last_seen : transport::Duration::zero();
        if (elapsed > HEARTBEAT_TIMEOUT) {
          peer_log().warn("Peer {} heartbeat timeout", in_.peer_id);
          return depart(true);
        }
        if (!write_served(*heartbeat)) return;
        continue;
      }
      waker_->wait(clock_, seen, wake_at);
    }
  }

  // The member's queue had no room for messages it must get: once the queue has drained, the parts it missed
  // as they are now bring it back in line. False when the peer departed.
  bool resync() {
    const Missed missed = missed_->take();
    if (missed.too_many) {
      peer_log().warn("Peer {} missed changes of more than {} boards, members or replays; dropping it", in_.peer_id,
                      MAX_MISSED_IDS);
      depart(false);
      return false;
    }
    RegistryFacts facts;
    facts.member_id = in_.peer_id;
    {
      std::lock_guard lock(in_.peers->lock);
      facts.annotations_locked = in_.peers->annotations_locked;
      facts.settings_locked = in_.peers->settings_locked;
      facts.frame_source = in_.peers->frame_source;
      for (const std::uint64_t id : missed.users) {
        if (auto entry = in_.peers->peers.find(id); entry != in_.peers->peers.end()) {
          facts.members.emplace(id, RegistryFacts::Member{entry->second.name, entry->second.color, entry->second.role});
        }
      }
    }
    std::vector<CollabMessage> messages;
    {
      std::lock_guard lock(in_.state->lock);
      messages = resync_messages(*in_.state, missed, facts);
    }
    peer_log().info("Peer {} missed messages its queue had no room for; sending {} message(s) again", in_.peer_id,
                    messages.size());
    for (const CollabMessage& message : messages) {
      auto encoded = encode_shared(message);
      if (!encoded) {
        peer_log().warn("Resync {} for peer {} cannot be sent: {}", proto::message_name(message), in_.peer_id,
                        encoded.error());
        continue;
      }
      if (!write_served(*encoded)) return false;
    }
    return true;
  }

  // One write while serving; false when it failed and the peer departed.
  bool write_served(const SharedBytes& bytes) {
    const transport::TimePoint started = clock_.now();
    control_.writing_since = started;
    auto written = write_bytes(*send_, bytes, started + HEARTBEAT_TIMEOUT);
    control_.writing_since = NO_TIME;
    if (written) return true;
    if (control_.silent) {
      peer_log().warn("Peer {} heartbeat timeout", in_.peer_id);
      depart(true);
    } else if (clock_.now() >= started + HEARTBEAT_TIMEOUT) {
      peer_log().warn("Peer {} stopped reading: a write waited {}s", in_.peer_id, HEARTBEAT_TIMEOUT / 1s);
      depart(true);
    } else {
      depart(false);
    }
    return false;
  }

  // False when the peer departed.
  bool on_reader_item() {
    auto item = reader_.try_recv();
    if (item && std::holds_alternative<TooManyRefused>(*item)) {
      peer_log().warn("Peer {} keeps sending messages that are refused; dropping it", in_.peer_id);
      in_.connection->close(CLOSE_REFUSED, REFUSED_REASON);
      depart(false);
      return false;
    }
    if (!item || std::holds_alternative<std::string>(*item)) {
      if (control_.silent) {
        peer_log().warn("Peer {} heartbeat timeout", in_.peer_id);
      } else if (!item) {
        peer_log().debug("Peer {} stream closed", in_.peer_id);
      } else {
        peer_log().warn("Peer {} read error: {}", in_.peer_id, std::get<std::string>(*item));
      }
      depart(control_.silent);
      return false;
    }
    auto& [message, hold, inflated] = std::get<Received>(*item);
    // Waits while the session thread is behind; a session that has gone drops the message.
    in_.incoming.send(IncomingItem{in_.peer_id, std::move(message), std::move(hold), std::move(inflated)});
    return true;
  }

  void depart(bool timed_out, bool log_departure = true) {
    if (!registered_) return;
    registered_ = false;
    {
      std::lock_guard lock(in_.peers->lock);
      in_.peers->peers.erase(in_.peer_id);
    }
    {
      std::lock_guard lock(in_.state->lock);
      std::erase_if(in_.state->users, [&](const SessionUser& u) { return u.user_id == in_.peer_id; });
      std::erase_if(in_.state->cursors, [&](const PeerCursor& c) { return c.user_id == in_.peer_id; });
    }
    // Its place is free once it is announced gone: the same machine may join again at once.
    give_back_place();
    broadcast_to_peers(*in_.peers, CollabMessage{proto::UserLeft{.user_id = in_.peer_id}});
    in_.events.send(event::UserLeft{name_, in_.peer_id, timed_out});
    if (log_departure) peer_log().info("Peer {} ({}) left session", in_.peer_id, name_);
  }

  // Safe to call more than once.
  void end_link() {
    // The reader is blocked on the stream until the connection goes, or on its queue or budget until they go.
    in_.connection->close();
    reader_.close();
    budget_->close();
    inflate_->cancel();
    if (reader_thread_.joinable()) reader_thread_.join();
    give_back_place();
    control_.phase = LinkControl::Phase::Ending;
  }

  void give_back_place() {
    if (has_member_slot_) in_.members->give_back(control_.asset_key);
    has_member_slot_ = false;
  }

  LinkInputs in_;
  Clock& clock_;
  LinkControl& control_;
  transport::Deadline admit_deadline_;
  std::shared_ptr<ReceiveBudget> budget_ = std::make_shared<ReceiveBudget>(LINK_RECEIVE_BUDGET);
  std::shared_ptr<LinkInflate> inflate_ = std::make_shared<LinkInflate>(in_.inflate_pool);
  std::shared_ptr<Waker> waker_ = std::make_shared<Waker>();
  std::unique_ptr<transport::SendStream> send_;
  std::unique_ptr<transport::RecvStream> recv_;
  std::string name_;
  Color3 color_{};
  ClientType client_type_;
  bool annotations_locked_ = false;
  bool settings_locked_ = false;
  bool registered_ = false;
  bool has_member_slot_ = false;
  Receiver<SharedBytes> outbox_;
  std::shared_ptr<MissedSets> missed_ = std::make_shared<MissedSets>();
  Receiver<ReaderItem> reader_;
  std::thread reader_thread_;
};

// The host's side of one admitted connection, for the whole life of that peer.
void serve_peer(LinkInputs link) { PeerLink(std::move(link)).run(); }

void forward_frames(Receiver<FrameItem> frames, std::shared_ptr<LastFrameHolder> last_frame,
                    BroadcastSender<SharedBytes> broadcast) {
  while (auto item = frames.recv()) {
    auto encoded = encode_frame_message(*item);
    if (!encoded) continue;
    {
      std::lock_guard lock(last_frame->lock);
      last_frame->frame = *encoded;
    }
    broadcast.send(std::move(*encoded));
  }
}

class HostSession {
 public:
  HostSession(SessionInputs in, session_config::Host config, transport::SecretKey secret_key)
      : in_(std::move(in)), config_(std::move(config)), clock_(in_.transport->clock()), secret_key_(secret_key) {
    thread_failure_->waker = waker_;
  }
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;
  // Only meets threads that are still running when shut_down itself failed.
  ~HostSession() { join_threads(); }

  // Every way out, a failure of the session's own threads or an exception of any kind included, ends with the
  // threads joined and, after a failure, an Error event and status.
  void run() {
    std::optional<std::string> failure;
    bool bound = false;
    try {
      bound = bind();
      if (bound && wait_online() && reach_out()) {
        publish();
        loop();
      }
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown error";
    }
    if (!failure) failure = thread_failure_->taken();
    if (!bound && !failure) return;
    try {
      if (failure) report_failure(*failure);
    } catch (...) {
      // What cannot be reported still ends the session below.
    }
    try {
      shut_down(failure);
    } catch (...) {
      join_threads();
    }
  }

 private:
  // False when binding failed, which was reported.
  bool bind() {
    transport::EndpointOptions options;
    options.secret_key = secret_key_;
    secret_key_.fill(0);
    options.port = config_.port;
    options.loopback_only = config_.loopback_only;
    auto bound = in_.transport->bind(options);
    // A session that just ended (or was cancelled while starting) frees its fixed port within moments.
    const std::string in_use = std::strerror(EADDRINUSE);
    for (int tries = FIXED_PORT_TRIES;
         !bound && options.port != 0 && bound.error().kind == transport::ErrorKind::Bind && bound.error().text == in_use &&
         tries > 0;
         --tries) {
      std::this_thread::sleep_for(FIXED_PORT_RETRY);
      bound = in_.transport->bind(options);
    }
    options.secret_key.reset();
    if (!bound) {
      const std::string text = fmt::format("Failed to bind {} endpoint: {}", in_.transport->name(), bound.error().text);
      peer_log().error("{}", text);
      in_.events.send(event::Error{text});
      in_.state->set_error(text);
      return false;
    }
    endpoint_ = *bound;
    return true;
  }

  void report_failure(const std::string& what) {
    const std::string text = fmt::format("Collab host session failed: {}", what);
    peer_log().error("{}", text);
    in_.events.send(event::Error{text});
  }

  // Waits for the endpoint while still taking Leave, so that a host without a network can be stopped.
  bool wait_online() {
    auto waker = std::make_shared<Waker>();
    in_.commands.set_waker(waker);
    for (;;) {
      const std::uint64_t seen = waker->generation();
      if (endpoint_->wait_online(clock_.now()).has_value()) return true;
      while (auto command = in_.commands.try_recv()) {
        if (std::holds_alternative<command::Leave>(*command)) return false;
        // Commands before the session is online have nothing to act on yet.
        deferred_.push_back(std::move(*command));
      }
      // wait_online itself has no way to be interrupted, so look again at every command pass.
      waker->wait(clock_, seen, clock_.after(COMMAND_PASS_INTERVAL));
    }
  }

  // Waits until `done` while still taking Leave; false when Leave came first.
  bool wait_taking_leave(const std::function<bool()>& done) {
    auto waker = std::make_shared<Waker>();
    in_.commands.set_waker(waker);
    for (;;) {
      const std::uint64_t seen = waker->generation();
      if (done()) return true;
      while (auto command = in_.commands.try_recv()) {
        if (std::holds_alternative<command::Leave>(*command)) return false;
        deferred_.push_back(std::move(*command));
      }
      waker->wait(clock_, seen, clock_.after(COMMAND_PASS_INTERVAL));
    }
  }

  // Leave while the session was starting: the port is free at once, the mapping removed.
  void give_up_starting() {
    peer_log().info("Collab host session cancelled while starting");
    endpoint_->close();
    endpoint_.reset();
    if (mapping_) mapping_->stop();
  }

  // A renewal moved or lost the mapping: the reachability and the token follow.
  void mapping_changed(const transport::Reachability& changed) {
    if (!published_) return;
    {
      std::lock_guard lock(in_.state->lock);
      if (!in_.state->reachability) return;
      in_.state->reachability = changed;
      in_.state->reachability->fixed_port = config_.port != 0;
    }
    const std::string token = proto::SessionToken{endpoint_->public_key(), token_addresses()}.encode();
    std::lock_guard lock(in_.state->lock);
    if (in_.state->token) in_.state->token = token;
  }

  // Asks the router for the port and learns the public address, still taking Leave; bounded by the mapping's
  // and STUN's limits. False when Leave came first.
  bool reach_out() {
    const auto direct = endpoint_->direct_addresses();
    transport::Reachability reach;
    reach.port = direct.empty() ? config_.port : direct.front().port;
    const bool test_loopback = config_.port_mapping && config_.port_mapping->allow_loopback_router;
    if (config_.loopback_only) {
      reach.kind = transport::Reachability::Kind::LoopbackOnly;
      reach.reason = transport::NoMappingReason::NotAsked;
    } else if (config_.port_mapping) {
      auto options = *config_.port_mapping;
      options.on_change = [this](const transport::Reachability& changed) { mapping_changed(changed); };
      // A mapping a crash left behind goes first, on the mapping's own thread.
      mapping_ = transport::PortMapping::begin(options, reach.port);
      if (!wait_taking_leave([&] { return mapping_->wait_ready(std::chrono::milliseconds(0)); })) {
        give_up_starting();
        return false;
      }
      reach = mapping_->reachability();
    } else {
      reach.kind = transport::Reachability::Kind::LocalOnly;
      reach.reason = transport::NoMappingReason::NotAsked;
      reach.detail = "no port mapping was asked for";
    }
    if (!config_.loopback_only && !config_.stun_server.empty()) {
      // On a thread of its own, so that Leave is taken meanwhile; closing the endpoint ends its wait.
      std::optional<transport::Result<transport::HostAddress>> answer;
      std::atomic<bool> answered{false};
      std::thread asker([&, endpoint = endpoint_] {
        try {
          answer = endpoint->reflexive_address(config_.stun_server, clock_.after(STUN_WAIT));
        } catch (const std::exception& e) {
          answer = std::unexpected(transport::TransportError{transport::ErrorKind::Io, e.what()});
        }
        answered = true;
      });
      if (!wait_taking_leave([&] { return answered.load(); })) {
        endpoint_->close();
        asker.join();
        give_up_starting();
        return false;
      }
      asker.join();
      const auto& seen = *answer;
      const bool server_on_loopback = test_loopback && config_.stun_server.starts_with("127.");
      std::optional<std::array<std::uint8_t, 4>> seen_ip;
      std::string why;
      if (!seen) {
        why = seen.error().text;
        peer_log().warn("No public address from STUN: {}", why);
      } else if (seen->family != transport::HostAddress::Family::V4 ||
                 !transport::public_ipv4_allowed({seen->ip[0], seen->ip[1], seen->ip[2], seen->ip[3]},
                                                 server_on_loopback) ||
                 !proto::SessionToken::carries(*seen)) {
        why = fmt::format("the STUN server named {}, which is not a public address", seen->to_string());
        peer_log().warn("The STUN server {} named {} as this host's public address, which is not a public one",
                        config_.stun_server, seen->to_string());
      } else {
        peer_log().info("The STUN server {} sees this host at {}", config_.stun_server, seen->to_string());
        seen_ip = std::array<std::uint8_t, 4>{seen->ip[0], seen->ip[1], seen->ip[2], seen->ip[3]};
      }
      if (mapping_) {
        // A mapping counts only once the STUN server confirms the router's public address; without one the
        // mapping's log still keeps what the server said.
        mapping_->confirm_public_address(seen_ip, why);
        reach = mapping_->reachability();
      }
      if (!reach.public_address && seen_ip) reach.public_address = *seen;
    }
    reach.fixed_port = config_.port != 0;
    std::lock_guard lock(in_.state->lock);
    in_.state->reachability = reach;
    return true;
  }

  // The public address first, then the direct ones (loopback last).
  std::vector<transport::HostAddress> token_addresses() const {
    std::vector<transport::HostAddress> addresses;
    {
      std::lock_guard lock(in_.state->lock);
      if (in_.state->reachability && in_.state->reachability->public_address &&
          proto::SessionToken::carries(*in_.state->reachability->public_address)) {
        addresses.push_back(*in_.state->reachability->public_address);
      }
    }
    for (const auto& address : endpoint_->direct_addresses()) {
      if (!proto::SessionToken::carries(address)) continue;
      if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) addresses.push_back(address);
    }
    return addresses;
  }

  void publish() {
    const proto::SessionToken session_token{endpoint_->public_key(), token_addresses()};
    const std::string token = session_token.encode();
    const Color3 color = proto::color_for_name(config_.display_name);
    peers_ = std::make_shared<PeerRegistry>();
    peers_->display_name = config_.display_name;
    peers_->role = PeerRole::Host;
    peers_->color = color;
    {
      std::lock_guard lock(in_.state->lock);
      in_.state->my_user_id = HOST_ID;
      in_.state->host_user_id = HOST_ID;
      in_.state->frame_source = HOST_ID;
      in_.state->token = token;
      in_.state->status = SessionStatus{SessionStatus::Kind::Active, {}};
      in_.state->cursors.push_back(PeerCursor{config_.display_name, clock_.now(), HOST_ID, std::nullopt, color});
      in_.state->users.push_back(
          SessionUser{ClientType{proto::ClientDesktop{.quillhaven_version = config_.quillhaven_version}},
                      config_.display_name, HOST_ID, PeerRole::Host, color});
    }
    published_ = true;
    in_.events.send(event::Started{});
    peer_log().info("Collab host session started");

    last_frame_ = std::make_shared<LastFrameHolder>();
    auto [incoming_sender, incoming] = make_channel<IncomingItem>(HOST_INCOMING_CAPACITY);
    incoming_sender_ = std::move(incoming_sender);
    incoming_ = std::move(incoming);
    auto [accepted_sender, accepted] = make_channel<Accepted>();
    accepted_ = std::move(accepted);
    incoming_.set_waker(waker_);
    accepted_.set_waker(waker_);
    in_.commands.set_waker(waker_);
    in_.actions.set_waker(waker_);
    // Handshakes finish on the endpoint's own thread; this one only waits for finished connections.
    accept_thread_ = start_thread(
        reporting(thread_failure_, "Connection acceptor", [endpoint = endpoint_, sender = std::move(accepted_sender)] {
          for (;;) {
            Accepted next = endpoint->accept();
            const bool closed = !next && next.error().kind == transport::ErrorKind::Closed;
            if (!sender.send(std::move(next)) || closed) return;
          }
        }));
    start_thread(
        reporting(thread_failure_, "Frame forwarder",
                  [frames = std::move(in_.frames), last = last_frame_, broadcast = frame_broadcast_]() mutable {
                    forward_frames(std::move(frames), std::move(last), std::move(broadcast));
                  }))
        .detach();
  }

  void loop() {
    std::mt19937_64 random(std::random_device{}());
    transport::TimePoint next_pass = clock_.now();
    HostContext host{*peers_, *in_.state, in_.events, config_.render_options, clock_};
    for (auto& command : deferred_) apply_host_command(host, std::move(command));
    deferred_.clear();
    if (host.stop) return;
    for (;;) {
      const std::uint64_t seen = waker_->generation();
      if (thread_failure_->happened()) return;
      const bool pass_due = clock_.now() >= next_pass;
      // A closed queue of connections without the endpoint's last word means that the acceptor has failed.
      const std::array<bool, 3> ready{accepted_.has_items() || accepted_.is_closed(), incoming_.has_items(), pass_due};
      const std::size_t chosen = pick_ready(ready);
      if (chosen == 0) {
        if (!on_connection()) return;
      } else if (chosen == 1) {
        on_peer_message();
      } else if (chosen == 2) {
        watch_links();
        command_pass(host);
        next_pass = clock_.now() + COMMAND_PASS_INTERVAL;
        if (host.stop) return;
      } else {
        waker_->wait(clock_, seen, next_pass);
      }
    }
  }

  // False once the endpoint accepts no more connections.
  bool on_connection() {
    auto next = accepted_.try_recv();
    if (!next) return !accepted_.is_closed();
    if (!*next) {
      if (next->error().kind == transport::ErrorKind::Closed) {
        peer_log().info("Endpoint closed, stopping host");
        return false;
      }
      warn_failed_handshake(next->error().text);
      return true;
    }
    const transport::TimePoint admit_deadline = clock_.after(JOIN_LIMIT);
    reap_links();
    const transport::HostAddress source = (**next)->remote_address();
    make_admitting_room(source);
    if (links_.size() >= MAX_LINKS) {
      peer_log().warn("Refusing a connection: {} links", links_.size());
      (**next)->close(CLOSE_NO_ROOM, NO_ROOM_REASON);
      return true;
    }
    const std::uint64_t peer_id = next_peer_id_++;
    LinkInputs link;
    link.frames.emplace(frame_broadcast_.subscribe());
    {
      std::lock_guard lock(in_.state->lock);
      link.open_replays = in_.state->open_replays;
    }
    peer_log().debug("Peer {} joining: {} open replay(s) in SessionInfo", peer_id, link.open_replays.size());
    {
      std::lock_guard lock(config_.asset_bundle->lock);
      link.asset_bundle = config_.asset_bundle->bytes;
    }
    link.connection = std::move(**next);
    link.admit_deadline = admit_deadline;
    link.peer_id = peer_id;
    link.host_version = config_.quillhaven_version;
    link.render_options = config_.render_options;
    link.endpoint = endpoint_;
    link.peers = peers_;
    link.state = in_.state;
    link.events = in_.events;
    link.incoming = incoming_sender_;
    link.last_frame = last_frame_;
    link.transport = in_.transport;
    link.members = members_;
    link.inflate_pool = inflate_pool_;
    auto control = std::make_shared<LinkControl>();
    control->connection = link.connection;
    control->source = source;
    control->peer_id = peer_id;
    link.control = control;
    // Room first: a started thread must never be left without its handle.
    links_.reserve(links_.size() + 1);
    std::thread thread;
    try {
      thread = start_thread([link = std::move(link), control]() mutable {
        guarded("Peer link", [&] { serve_peer(std::move(link)); })();
        control->done = true;
      });
    } catch (const std::system_error& e) {
      peer_log().warn("Refusing the connection of peer {}: its thread did not start: {}", peer_id, e.what());
      control->connection->close();
      return true;
    }
    links_.push_back(Link{std::move(thread), std::move(control)});
    return true;
  }

  // Failed handshakes come as fast as anyone makes them: a few warnings, then those within the window are
  // counted into the next warning.
  void warn_failed_handshake(const std::string& why) {
    const transport::TimePoint now = clock_.now();
    while (!handshake_warnings_.empty() && now - handshake_warnings_.front() >= HANDSHAKE_WARNING_WINDOW) {
      handshake_warnings_.pop_front();
    }
    if (handshake_warnings_.size() >= HANDSHAKE_WARNINGS) {
      ++unsaid_handshake_failures_;
      return;
    }
    if (unsaid_handshake_failures_ == 0) {
      peer_log().warn("Failed to accept connection: {}", why);
    } else {
      peer_log().warn("Failed to accept connection: {} ({} more failed since the last warning)", why,
                      unsaid_handshake_failures_);
    }
    unsaid_handshake_failures_ = 0;
    handshake_warnings_.push_back(now);
  }

  // A newcomer from `source` gets a place among the connections that have not joined: the oldest of its
  // source's when that source holds its share, else, when they are full, the oldest of the source that
  // holds the most.
  void make_admitting_room(const transport::HostAddress& source) {
    std::map<std::array<std::uint8_t, 16>, std::size_t> held;
    std::size_t admitting = 0;
    for (const Link& l : links_) {
      if (l.control->phase != LinkControl::Phase::Admitting) continue;
      ++held[l.control->source.ip];
      ++admitting;
    }
    if (held[source.ip] >= ADMITTING_PER_SOURCE) {
      evict_oldest_admitting([&](const Link& l) { return l.control->source.ip == source.ip; });
      return;
    }
    if (admitting < MAX_ADMITTING) return;
    const auto most = std::ranges::max_element(held, {}, [](const auto& entry) { return entry.second; })->second;
    evict_oldest_admitting([&](const Link& l) { return held[l.control->source.ip] == most; });
  }

  // Links are in the order of their connections, oldest first.
  template <class Match>
  void evict_oldest_admitting(const Match& match) {
    for (const Link& l : links_) {
      if (!match(l)) continue;
      auto admitting = LinkControl::Phase::Admitting;
      // A link that was admitted meanwhile keeps its place.
      if (!l.control->phase.compare_exchange_strong(admitting, LinkControl::Phase::Ending)) continue;
      peer_log().warn("Peer {} had not joined when a newer connection needed its place", l.control->peer_id);
      l.control->connection->close(CLOSE_NO_ROOM, NO_ROOM_REASON);
      return;
    }
  }

  // Links that have ended are joined here, so that a long session does not keep their threads.
  void reap_links() {
    std::erase_if(links_, [](Link& l) {
      if (!l.control->done) return false;
      l.thread.join();
      return true;
    });
  }

  // A member's write may wait until the write's own limit, but one that is silent meanwhile is dropped at the
  // heartbeat limit all the same: closing its connection ends the write at once.
  void watch_links() {
    const transport::TimePoint now = clock_.now();
    for (const Link& l : links_) {
      LinkControl& c = *l.control;
      const transport::TimePoint last_seen = c.last_seen;
      if (c.writing_since.load() == NO_TIME || last_seen == NO_TIME || c.silent) continue;
      if (now > last_seen && now - last_seen > HEARTBEAT_TIMEOUT) {
        c.silent = true;
        c.connection->close();
      }
    }
  }

  void on_peer_message() {
    auto item = incoming_.try_recv();
    if (!item) return;
    auto& [peer_id, message, hold, inflated] = *item;
    if (message.get_if<proto::RequestAssets>() != nullptr) return answer_asset_request(peer_id);
    handle_incoming_message(peer_id, std::move(message), *peers_, *in_.state, in_.events, clock_.now());
  }

  void answer_asset_request(std::uint64_t peer_id) {
    std::optional<SharedBytes> bundle;
    {
      std::lock_guard lock(config_.asset_bundle->lock);
      bundle = config_.asset_bundle->bytes;
    }
    if (!bundle) {
      peer_log().debug("Ignoring RequestAssets from {}: no asset bundle available", peer_id);
      return;
    }
    // Counted by source address for the whole session, so that joining again, under any name, does not buy
    // the bundle again.
    const auto link = std::ranges::find_if(links_, [&](const Link& l) { return l.control->peer_id == peer_id; });
    if (link == links_.end()) return;
    LinkControl& control = *link->control;
    if (control.web && control.bundle_sent) {
      peer_log().debug("Ignoring RequestAssets from {}: its bundle was sent on this connection", peer_id);
      return;
    }
    std::lock_guard lock(peers_->lock);
    auto entry = peers_->peers.find(peer_id);
    if (entry == peers_->peers.end()) return;
    std::uint8_t& answers = asset_answers_[control.asset_key];
    if (answers >= MAX_ASSET_ANSWERS) {
      peer_log().debug("Ignoring RequestAssets from {}: limit reached", peer_id);
      return;
    }
    ++answers;
    peer_log().debug("Sending AssetBundle to peer {} on request ({}/5)", peer_id, answers);
    entry->second.outbox.try_send(*bundle);
    if (control.web) control.bundle_sent = true;
  }

  void command_pass(HostContext& host) {
    while (auto command = in_.commands.try_recv()) {
      apply_host_command(host, std::move(*command));
      if (host.stop) break;
    }
    while (auto action = in_.actions.try_recv()) apply_host_action(host, std::move(*action));
  }

  void shut_down(const std::optional<std::string>& failure) {
    join_threads();
    if (mapping_) mapping_->stop();
    in_.events.send(event::Ended{});
    {
      std::lock_guard lock(in_.state->lock);
      in_.state->reset();
    }
    if (failure) in_.state->set_error(fmt::format("Collab host session failed: {}", *failure));
    peer_log().info("Collab host session ended");
  }

  void join_threads() noexcept {
    if (endpoint_) endpoint_->close();
    if (accept_thread_.joinable()) accept_thread_.join();
    // Links waiting for room in the incoming queue give up once it is gone.
    incoming_.close();
    for (Link& link : links_) {
      link.control->connection->close();
      if (link.thread.joinable()) link.thread.join();
    }
    links_.clear();
  }

  SessionInputs in_;
  session_config::Host config_;
  Clock& clock_;
  transport::SecretKey secret_key_;
  std::shared_ptr<transport::Endpoint> endpoint_;
  std::unique_ptr<transport::PortMapping> mapping_;
  // Set once the first token is out; a renewal's change before it is taken by reach_out itself.
  std::atomic<bool> published_{false};
  std::shared_ptr<PeerRegistry> peers_;
  std::shared_ptr<Waker> waker_ = std::make_shared<Waker>();
  std::vector<SessionCommand> deferred_;
  std::shared_ptr<LastFrameHolder> last_frame_;
  BroadcastSender<SharedBytes> frame_broadcast_{FRAME_BROADCAST_CAPACITY};
  Sender<IncomingItem> incoming_sender_;
  Receiver<IncomingItem> incoming_;
  Receiver<Accepted> accepted_;
  std::thread accept_thread_;
  std::shared_ptr<ThreadFailure> thread_failure_ = std::make_shared<ThreadFailure>();
  struct Link {
    std::thread thread;
    std::shared_ptr<LinkControl> control;
  };
  std::vector<Link> links_;
  std::shared_ptr<MemberPlaces> members_ = std::make_shared<MemberPlaces>();
  std::shared_ptr<InflatePool> inflate_pool_ = std::make_shared<InflatePool>(MEMBERS_INFLATE_POOL);
  std::map<transport::HostAddress, std::uint8_t> asset_answers_;
  std::uint64_t next_peer_id_ = 1;
  std::deque<transport::TimePoint> handshake_warnings_;
  std::size_t unsaid_handshake_failures_ = 0;
};

}  // namespace

void run_host_session(SessionInputs inputs, session_config::Host config, transport::SecretKey secret_key) {
  HostSession(std::move(inputs), std::move(config), secret_key).run();
}

}  // namespace qh_collab_client
