#include "inflate_pool.hpp"
#include "log.hpp"
#include "qh_collab_client/peer/dispatch.hpp"
#include "qh_collab_client/peer/fanout.hpp"
#include "tasks.hpp"
#include "wire.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace qh_collab_client {

using namespace std::chrono_literals;
using transport::Clock;

namespace {

constexpr transport::Duration COMMAND_PASS_INTERVAL = 16ms;
constexpr transport::Duration CONNECT_LIMIT = 15s;
constexpr transport::Duration HANDSHAKE_LIMIT = 10s;
constexpr transport::Duration HEARTBEAT_INTERVAL = 10s;
constexpr transport::Duration HEARTBEAT_TIMEOUT = 30s;
// A host that takes none of a message for as long as it may stay silent is gone.
constexpr transport::Duration WRITE_LIMIT = HEARTBEAT_TIMEOUT;
constexpr Color3 UNNAMED_HOST_COLOR{200, 200, 200};

// The largest archive a host's valid message has: a SessionInfo whose replays' pictures, which do not
// compress, fill a whole payload, and room for its texts. A frame that inflates past it is refused while
// inflating.
constexpr std::uint64_t LARGEST_HOST_ARCHIVE = proto::MAX_MESSAGE_SIZE + (std::uint64_t{1} << 20);
// What the host's large archives may hold at once, from inflating until handled; one larger waits for the
// others to be handled.
constexpr std::uint64_t HOST_INFLATE_POOL = std::uint64_t{24} << 20;

// A message of the host with what its archive reserved.
struct HostMessage {
  CollabMessage message;
  InflatePool::Hold inflated;
};
using IncomingItem = std::variant<HostMessage, std::string>;

std::string lost_text() {
  return fmt::format("Connection to host lost (no response for {}s)",
                     std::chrono::duration_cast<std::chrono::seconds>(HEARTBEAT_TIMEOUT).count());
}

std::string failure_text(std::string_view what) { return fmt::format("Collab session failed: {}", what); }

// The first failure of a thread of the session, for the session loop to end on. Setting it never throws:
// a thread that ran out of memory still stops the session, if need be without the text.
class ThreadFault {
 public:
  void set(const char* what) noexcept {
    try {
      std::lock_guard lock(mutex_);
      if (text_.empty()) text_ = what;
    } catch (...) {
    }
    failed_.store(true);
  }
  [[nodiscard]] bool failed() const noexcept { return failed_.load(); }
  [[nodiscard]] std::string text() const {
    std::lock_guard lock(mutex_);
    return text_.empty() ? std::string("unknown error") : text_;
  }

 private:
  std::atomic<bool> failed_{false};
  mutable std::mutex mutex_;
  std::string text_;
};

void log_failure(const char* what, const char* error) noexcept {
  try {
    peer_log().error("{} failed: {}", what, error);
  } catch (...) {
  }
}

// A helper thread's body: whatever escapes it is recorded as the session's fault and wakes the loop.
template <class F>
auto reporting(const char* what, std::shared_ptr<ThreadFault> fault, std::shared_ptr<Waker> waker, F body) {
  return [what, fault = std::move(fault), waker = std::move(waker), body = std::move(body)]() mutable noexcept {
    try {
      body();
      return;
    } catch (const std::exception& e) {
      fault->set(e.what());
      log_failure(what, e.what());
    } catch (...) {
      fault->set("unknown error");
      log_failure(what, "unknown error");
    }
    try {
      waker->wake();
    } catch (...) {
    }
  };
}

void join_thread(std::thread& thread) noexcept {
  try {
    if (thread.joinable()) thread.join();
  } catch (...) {
    try {
      thread.detach();
    } catch (...) {
    }
  }
}

// Every message of the host, its first (SessionInfo) included, is read within these.
proto::ReadLimits host_read_limits(LinkInflate& inflate) {
  return proto::ReadLimits{.max_inflated = LARGEST_HOST_ARCHIVE, .budget = &inflate};
}

void read_host_messages(std::unique_ptr<transport::RecvStream> recv, Sender<IncomingItem> queue,
                        const std::shared_ptr<LinkInflate>& inflate) {
  const proto::ReadLimits limits = host_read_limits(*inflate);
  for (;;) {
    std::size_t frame_bytes = 0;
    ReadOutcome outcome = read_from(*recv, {}, limits, frame_bytes);
    InflatePool::Hold inflated = inflate->taken();
    if (auto* message = std::get_if<CollabMessage>(&outcome)) {
      if (!queue.send(HostMessage{std::move(*message), std::move(inflated)})) return;
    } else if (auto* refused = std::get_if<RefusedMessage>(&outcome)) {
      peer_log().warn("Invalid message from host: {}", refused->reason);
    } else if (auto* error = std::get_if<std::string>(&outcome)) {
      queue.send(std::move(*error));
      return;
    } else {
      return;
    }
  }
}

void encode_frames(Receiver<FrameItem> frames, BroadcastSender<SharedBytes> broadcast) {
  while (auto item = frames.recv()) {
    if (auto encoded = encode_frame_message(*item)) broadcast.send(std::move(*encoded));
  }
}

// Why the link ends, when something other than the loop's own reading decided it.
enum class LinkEnd : std::uint8_t { None, Leave, HostSilent, WriteStuck, Failed };

class ClientSession {
 public:
  ClientSession(SessionInputs in, session_config::Join config)
      : in_(std::move(in)), config_(std::move(config)), clock_(in_.transport->clock()) {}
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;
  ~ClientSession() { stop_threads(); }

  void run() noexcept {
    try {
      if (!connect()) return;
      if (!handshake()) return end_before_connected();
      loop();
      leave();
    } catch (const std::exception& e) {
      fail_anywhere(e.what());
    } catch (...) {
      fail_anywhere("unknown error");
    }
  }

 private:
  // A failure before the handshake; the text is also kept as the session's status.
  bool fail_stored(std::string text) {
    in_.events.send(event::Error{text});
    in_.state->set_error(std::move(text));
    return false;
  }
  bool fail(std::string text) {
    in_.events.send(event::Error{std::move(text)});
    return false;
  }

  // The end of a session that threw: one error event, and the leaving steps when it had started.
  void fail_anywhere(const char* what) noexcept {
    log_failure("Collab session", what);
    try {
      const std::string text = failure_text(what);
      in_.events.send(event::Error{text});
      if (!connected_) in_.state->set_error(text);
    } catch (...) {
    }
    try {
      if (connected_ && !left_) {
        leave();
      } else {
        stop_threads();
        if (endpoint_) endpoint_->close();
      }
    } catch (...) {
      stop_threads();
    }
  }

  bool connect() {
    auto token = proto::SessionToken::parse(config_.token);
    if (!token) return fail_stored(fmt::format("Invalid session token: {}", error_text(token.error())));
    transport::EndpointOptions options;
    options.accept_incoming = false;
    auto bound = in_.transport->bind(options);
    if (!bound) {
      return fail_stored(fmt::format("Failed to bind {} endpoint: {}", in_.transport->name(), bound.error().text));
    }
    endpoint_ = *bound;
    if (token->addresses.empty())
      return fail_stored("Failed to connect to host: the session token names no host address");
    auto connection = endpoint_->connect(token->host_key, token->addresses, clock_.after(CONNECT_LIMIT));
    if (!connection) {
      if (connection.error().kind == transport::ErrorKind::TimedOut) {
        return fail_stored("Connection to host timed out");
      }
      return fail_stored(fmt::format("Failed to connect to host: {}", connection.error().text));
    }
    connection_ = *connection;
    auto stream = connection_->open_bi();
    if (!stream) return fail_stored(fmt::format("Failed to open stream to host: {}", stream.error().text));
    send_ = std::move(stream->send);
    recv_ = std::move(stream->recv);
    proto::Join join{.name = config_.display_name,
                     .client_type = ClientType{proto::ClientDesktop{.quillhaven_version = config_.quillhaven_version}}};
    if (auto written = write_to(*send_, CollabMessage{std::move(join)}, clock_.after(HANDSHAKE_LIMIT)); !written) {
      return fail_stored(fmt::format("Failed to send Join: {}", written.error()));
    }
    return true;
  }

  bool handshake() {
    ReadOutcome first = read_from(*recv_, clock_.after(HANDSHAKE_LIMIT), host_read_limits(*inflate_));
    // Held only while the first message is read and adopted.
    const InflatePool::Hold first_inflated = inflate_->taken();
    if (auto* closed = std::get_if<StreamClosed>(&first)) {
      // A host that closes with a reason (no room for another joiner) says why.
      return fail(closed->why.empty() ? std::string("Host closed connection")
                                      : fmt::format("Host closed connection ({})", closed->why));
    }
    if (std::holds_alternative<ReadTimedOut>(first)) return fail("Handshake timed out");
    if (auto* error = std::get_if<std::string>(&first)) return fail(fmt::format("Read error: {}", *error));
    if (auto* refused = std::get_if<RefusedMessage>(&first)) {
      return fail(fmt::format("Invalid SessionInfo: {}", refused->reason));
    }
    auto& message = std::get<CollabMessage>(first);
    if (auto* rejected = message.get_if<proto::Rejected>()) {
      in_.events.send(event::Rejected{rejected->reason});
      in_.state->set_error(fmt::format("Rejected: {}", rejected->reason));
      return false;
    }
    auto* info = message.get_if<proto::SessionInfo>();
    if (info == nullptr) return fail("Expected SessionInfo as first message");
    if (auto valid = proto::validate_message(message); !valid) {
      return fail(fmt::format("Invalid SessionInfo: {}", error_text(valid.error())));
    }
    adopt(std::move(*info));
    return true;
  }

  void adopt(proto::SessionInfo info) {
    in_.events.send(event::SessionInfoReceived{info.open_replays});
    std::string host_name = "Host";
    std::uint64_t host_id = 0;
    Color3 host_color = UNNAMED_HOST_COLOR;
    if (!info.peers.empty()) {
      host_name = info.peers.front().name;
      host_id = info.peers.front().user_id;
      host_color = info.peers.front().color;
    }
    const auto& me = info.assigned_identity;
    auto [host_outbox, host_outbox_receiver] = make_channel<SharedBytes>(PEER_OUTBOX_CAPACITY);
    host_outbox_ = std::move(host_outbox_receiver);
    peers_ = std::make_shared<PeerRegistry>();
    peers_->display_name = me.name;
    peers_->peers.emplace(host_id,
                          PeerEntry{host_name, std::move(host_outbox), host_id, PeerRole::Host, host_color, 0});
    peers_->my_user_id = me.user_id;
    peers_->host_user_id = host_id;
    peers_->frame_source = info.frame_source_id;
    peers_->role = PeerRole::Peer;
    peers_->color = me.color;
    {
      std::lock_guard lock(in_.state->lock);
      in_.state->my_user_id = me.user_id;
      in_.state->host_user_id = host_id;
      in_.state->frame_source = info.frame_source_id;
      in_.state->role = PeerRole::Peer;
      in_.state->status = SessionStatus{SessionStatus::Kind::Active, {}};
      in_.state->users.push_back(
          SessionUser{ClientType{proto::ClientDesktop{.quillhaven_version = info.quillhaven_version}}, host_name,
                      host_id, PeerRole::Host, host_color});
      // The member's own row: the list is where it sees its role, a promotion included.
      in_.state->users.push_back(
          SessionUser{ClientType{proto::ClientDesktop{.quillhaven_version = config_.quillhaven_version}}, me.name,
                      me.user_id, PeerRole::Peer, me.color});
      in_.state->cursors.push_back(PeerCursor{me.name, clock_.now(), me.user_id, std::nullopt, me.color});
    }
    connected_ = true;
    in_.events.send(event::Started{});
    peer_log().info("Joined collab session as peer {}", me.user_id);
  }

  void loop() {
    frames_.emplace(frame_broadcast_.subscribe());
    std::thread(reporting("Frame encoder", fault_, waker_,
                          [frames = std::move(in_.frames), broadcast = frame_broadcast_]() mutable {
                            encode_frames(std::move(frames), std::move(broadcast));
                          }))
        .detach();
    auto [incoming_sender, incoming] = make_channel<IncomingItem>(CLIENT_INCOMING_CAPACITY);
    incoming_ = std::move(incoming);
    incoming_.set_waker(waker_);
    in_.commands.set_waker(waker_);
    in_.actions.set_waker(waker_);
    reader_ = std::thread(
        reporting("Host reader", fault_, waker_,
                  [recv = std::move(recv_), sender = std::move(incoming_sender), inflate = inflate_]() mutable {
                    read_host_messages(std::move(recv), std::move(sender), inflate);
                  }));
    last_seen_.store(clock_.now());
    next_tick_ = last_seen_.load() + HEARTBEAT_INTERVAL;
    watch_ = std::thread([this] { watch_writes(); });
    transport::TimePoint next_pass = clock_.now();
    for (;;) {
      const std::uint64_t seen = waker_->generation();
      if (const LinkEnd end = link_end(); end != LinkEnd::None) return report(end);
      const transport::TimePoint now = clock_.now();
      const std::array<bool, 3> ready{incoming_.has_items() || incoming_.is_closed(), now >= next_tick_,
                                      now >= next_pass};
      const std::size_t chosen = pick_ready(ready);
      if (chosen == 0) {
        if (!on_incoming()) return report(link_end());
      } else if (chosen == 1) {
        next_tick_ += HEARTBEAT_INTERVAL;
        if (host_silent(now)) {
          peer_log().warn("Host heartbeat timeout");
          return report(LinkEnd::HostSilent);
        }
        if (!write_link([&](transport::Deadline deadline) {
              return write_to(*send_, CollabMessage{proto::Heartbeat{}}, deadline);
            })) {
          return report(link_end());
        }
      } else if (chosen == 2) {
        if (!command_pass()) return report(link_end());
        next_pass = clock_.now() + COMMAND_PASS_INTERVAL;
      } else {
        waker_->wait(clock_, seen, std::min(next_tick_, next_pass));
      }
    }
  }

  // More than the time-out since the last sign of life; a clock that reads earlier counts as no time.
  [[nodiscard]] bool host_silent(transport::TimePoint now) const {
    const transport::TimePoint seen = last_seen_.load();
    const auto elapsed = now > seen ? now - seen : transport::Duration::zero();
    return elapsed > HEARTBEAT_TIMEOUT;
  }

  [[nodiscard]] LinkEnd link_end() {
    if (fault_->failed()) return LinkEnd::Failed;
    std::lock_guard lock(gate_.mutex);
    return gate_.end;
  }

  // The error event of an end that has one; the leaving steps follow.
  void report(LinkEnd end) {
    switch (end) {
      case LinkEnd::HostSilent: in_.events.send(event::Error{lost_text()}); break;
      case LinkEnd::WriteStuck:
        peer_log().warn("Write to host timed out");
        in_.events.send(event::Error{lost_text()});
        break;
      case LinkEnd::Failed: in_.events.send(event::Error{failure_text(fault_->text())}); break;
      case LinkEnd::None:
      case LinkEnd::Leave: break;
    }
  }

  // Every write to the host goes here. It may wait for the host to take the bytes, up to the write limit;
  // meanwhile the watch takes a Leave and judges the host's silence. A write that runs out of time ends
  // the session: part of a frame may have gone, so the stream is no longer whole.
  template <class Write>
  std::expected<void, std::string> write_link(Write&& write) {
    const transport::TimePoint deadline = clock_.after(WRITE_LIMIT);
    {
      std::lock_guard lock(gate_.mutex);
      if (gate_.end != LinkEnd::None) return std::unexpected(std::string("the session is ending"));
      gate_.writing = true;
      gate_.next_check = next_tick_;
    }
    gate_.cv.notify_all();
    std::expected<void, std::string> written = std::unexpected(std::string("not written"));
    try {
      written = write(transport::Deadline{deadline});
    } catch (...) {
      end_write(false, deadline);
      throw;
    }
    end_write(written.has_value(), deadline);
    return written;
  }
  void end_write(bool written, transport::TimePoint deadline) {
    {
      std::lock_guard lock(gate_.mutex);
      gate_.writing = false;
      if (!written && gate_.end == LinkEnd::None && clock_.now() >= deadline) gate_.end = LinkEnd::WriteStuck;
    }
    // The watch goes back to its untimed wait.
    waker_->wake();
  }

  // Runs beside the loop and acts only while the loop is inside a write, the one place where the host
  // can hold it up: it takes the user's commands, so that a Leave is seen, and judges the host's silence
  // at the loop's ticks. Either end closes the connection, which ends the write at once.
  void watch_writes() noexcept {
    try {
      std::unique_lock lock(gate_.mutex);
      for (;;) {
        gate_.cv.wait(lock, [&] { return gate_.writing || gate_.stop; });
        if (gate_.stop) return;
        transport::TimePoint check_at = gate_.next_check;
        while (gate_.writing && !gate_.stop) {
          const std::uint64_t seen = waker_->generation();
          LinkEnd end = take_commands_locked();
          while (end == LinkEnd::None && clock_.now() >= check_at) {
            if (host_silent(clock_.now())) end = LinkEnd::HostSilent;
            check_at += HEARTBEAT_INTERVAL;
          }
          if (end != LinkEnd::None) {
            gate_.end = end;
            lock.unlock();
            if (end == LinkEnd::HostSilent) peer_log().warn("Host heartbeat timeout");
            connection_->close();
            waker_->wake();
            return;
          }
          lock.unlock();
          waker_->wait(clock_, seen, check_at);
          lock.lock();
        }
      }
    } catch (const std::exception& e) {
      fault_->set(e.what());
      log_failure("Write watch", e.what());
    } catch (...) {
      fault_->set("unknown error");
      log_failure("Write watch", "unknown error");
    }
    // The loop may be held in a write that nothing else would end.
    try {
      connection_->close();
      waker_->wake();
    } catch (...) {
    }
  }

  // Moves the waiting commands to the loop's queue, up to a Leave. Called with the gate held.
  LinkEnd take_commands_locked() {
    while (auto command = in_.commands.try_recv()) {
      if (std::holds_alternative<command::Leave>(*command)) return LinkEnd::Leave;
      gate_.taken.push_back(std::move(*command));
    }
    return LinkEnd::None;
  }
  std::optional<SessionCommand> next_command() {
    std::lock_guard lock(gate_.mutex);
    if (!gate_.taken.empty()) {
      SessionCommand command = std::move(gate_.taken.front());
      gate_.taken.pop_front();
      return command;
    }
    return in_.commands.try_recv();
  }

  // False when the session is over.
  bool on_incoming() {
    auto item = incoming_.try_recv();
    if (!item) {
      // The reader's queue closes while a throw unwinds it, before the reader records its fault: the
      // thread is ending, so wait for it before telling a failure from the host's close.
      join_thread(reader_);
      if (link_end() == LinkEnd::None) peer_log().info("Host closed connection");
      return false;
    }
    if (auto* error = std::get_if<std::string>(&*item)) {
      // A read that the session's own close ended is no error of the host's.
      if (link_end() == LinkEnd::None) peer_log().warn("Read error from host: {}", *error);
      return false;
    }
    auto& message = std::get<HostMessage>(*item).message;
    if (message.get_if<proto::Heartbeat>() != nullptr) {
      last_seen_.store(clock_.now());
      return true;
    }
    if (message.get_if<proto::SessionInfo>() != nullptr) {
      peer_log().warn("Ignoring duplicate SessionInfo from host");
      return true;
    }
    if (auto valid = proto::validate_message(message); !valid) {
      peer_log().warn("Invalid message from host: {}", error_text(valid.error()));
      return true;
    }
    last_seen_.store(clock_.now());
    std::uint64_t host_id = 0;
    {
      std::lock_guard lock(peers_->lock);
      host_id = peers_->host_user_id;
    }
    handle_incoming_message(host_id, std::move(message), *peers_, *in_.state, in_.events, clock_.now());
    return true;
  }

  // One command, every waiting action, one frame. False after Leave, or once the link has ended.
  bool command_pass() {
    if (auto command = next_command()) {
      if (std::holds_alternative<command::Leave>(*command)) return false;
      std::visit([&](auto& c) { on_command(c); }, *command);
      if (link_end() != LinkEnd::None) return false;
    }
    while (auto action = in_.actions.try_recv()) {
      std::visit([&](auto& a) { on_action(a); }, *action);
      if (link_end() != LinkEnd::None) return false;
    }
    auto frame = frames_->try_recv();
    if (frame.kind == BroadcastItem<SharedBytes>::Kind::Item) {
      static_cast<void>(
          write_link([&](transport::Deadline deadline) { return write_bytes(*send_, *frame.item, deadline); }));
    }
    return link_end() == LinkEnd::None;
  }

  template <class M>
  void send(M message) {
    // A lost connection is noticed by the reader, the heartbeat or the write limit.
    const CollabMessage framed{std::move(message)};
    static_cast<void>(write_link([&](transport::Deadline deadline) { return write_to(*send_, framed, deadline); }));
  }

  std::uint64_t my_id() {
    std::lock_guard lock(peers_->lock);
    return peers_->my_user_id;
  }

  void on_command(command::Leave&) {}
  void on_command(command::SetPermissions& c) {
    send(proto::Permissions{.annotations_locked = c.annotations_locked, .settings_locked = c.settings_locked});
    {
      std::lock_guard lock(peers_->lock);
      peers_->annotations_locked = c.annotations_locked;
      peers_->settings_locked = c.settings_locked;
    }
    std::lock_guard lock(in_.state->lock);
    in_.state->annotations_locked = c.annotations_locked;
    in_.state->settings_locked = c.settings_locked;
  }
  void on_command(command::ResetClientOverrides&) {}
  void on_command(command::SyncAnnotations& c) {
    {
      std::lock_guard lock(in_.state->lock);
      if (c.board_id) {
        SharedBoard& board = in_.state->boards[*c.board_id];
        board.annotations = c.annotations;
        ++board.annotations_revision;
        ++in_.state->boards_revision;
      } else {
        in_.state->replay_annotations = c.annotations;
        ++in_.state->replay_annotations_revision;
      }
    }
    send(proto::AnnotationSync{.board_id = c.board_id,
                               .annotations = std::move(c.annotations.annotations),
                               .owners = std::move(c.annotations.owners),
                               .ids = std::move(c.annotations.ids)});
  }
  void on_command(command::PromoteToCoHost&) {}
  void on_command(command::TakeFrameSource&) { send(proto::FrameSourceChanged{.user_id = my_id()}); }
  void on_command(command::OpenReplay&) {}
  void on_command(command::CloseReplay&) {}
  void on_command(command::SyncCapPoints& c) {
    {
      std::lock_guard lock(in_.state->lock);
      SharedBoard& board = in_.state->boards[c.board_id];
      board.cap_points = c.cap_points;
      ++board.cap_points_revision;
      ++in_.state->boards_revision;
    }
    send(proto::CapPointSync{.board_id = c.board_id, .cap_points = std::move(c.cap_points)});
  }
  void on_command(command::OpenWindowForEveryone& c) { send(proto::OpenWindowForEveryone{.window_id = c.window_id}); }

  void on_action(action::CursorMoved& a) {
    const std::uint64_t me = my_id();
    {
      std::lock_guard lock(in_.state->lock);
      auto cursor = std::ranges::find_if(in_.state->cursors, [&](const PeerCursor& c) { return c.user_id == me; });
      if (cursor != in_.state->cursors.end()) {
        cursor->pos = a.pos;
        cursor->last_update = clock_.now();
      }
    }
    send(proto::CursorPosition{.user_id = me, .pos = a.pos});
  }
  void on_action(action::Annotation& a) {
    std::visit([&](auto& op) { on_annotation(op); }, a.op);
  }
  void on_annotation(annotation_op::Set& op) {
    {
      std::lock_guard lock(in_.state->lock);
      AnnotationSet* target = nullptr;
      if (op.board_id) {
        auto board = in_.state->boards.find(*op.board_id);
        if (board == in_.state->boards.end()) return;
        target = &board->second.annotations;
      } else {
        if (!in_.state->replay_annotations) in_.state->replay_annotations.emplace();
        target = &*in_.state->replay_annotations;
      }
      target->set(op.id, op.annotation, op.owner);
      mark_annotations(op.board_id);
    }
    send(proto::SetAnnotation{
        .board_id = op.board_id, .id = op.id, .annotation = std::move(op.annotation), .owner = op.owner});
  }
  void on_annotation(annotation_op::Remove& op) {
    {
      std::lock_guard lock(in_.state->lock);
      AnnotationSet* target = nullptr;
      if (op.board_id) {
        auto board = in_.state->boards.find(*op.board_id);
        if (board == in_.state->boards.end()) return;
        target = &board->second.annotations;
      } else {
        if (!in_.state->replay_annotations) return;
        target = &*in_.state->replay_annotations;
      }
      target->remove(op.id);
      mark_annotations(op.board_id);
    }
    send(proto::RemoveAnnotation{.board_id = op.board_id, .id = op.id});
  }
  void on_annotation(annotation_op::Clear& op) {
    {
      std::lock_guard lock(in_.state->lock);
      if (op.board_id) {
        if (auto board = in_.state->boards.find(*op.board_id); board != in_.state->boards.end()) {
          board->second.annotations.clear();
          ++board->second.annotations_revision;
        }
        ++in_.state->boards_revision;
      } else if (in_.state->replay_annotations) {
        in_.state->replay_annotations->clear();
        ++in_.state->replay_annotations_revision;
      }
    }
    send(proto::ClearAnnotations{.board_id = op.board_id});
  }
  void mark_annotations(const std::optional<std::uint64_t>& board_id) {
    if (board_id) {
      ++in_.state->boards.at(*board_id).annotations_revision;
      ++in_.state->boards_revision;
    } else {
      ++in_.state->replay_annotations_revision;
    }
  }
  void on_action(action::ToggleDisplayOption& a) {
    send(proto::ToggleDisplayOption{.option = static_cast<proto::DisplayOption>(a.option), .value = a.value});
  }
  void on_action(action::ShipRangeOverrides& a) { send(proto::ShipRangeOverrides{.entries = std::move(a.entries)}); }
  void on_action(action::ShipTrailOverrides& a) { send(proto::ShipTrailOverrides{.hidden = std::move(a.hidden)}); }
  void on_action(action::Ping& a) {
    std::uint64_t me = 0;
    Color3 color{};
    {
      std::lock_guard lock(peers_->lock);
      me = peers_->my_user_id;
      color = peers_->color;
    }
    send(proto::Ping{.user_id = me, .pos = a.pos, .color = color});
  }
  void on_action(action::CapPoint& a) {
    if (auto* set = std::get_if<cap_point_op::Set>(&a.op)) {
      {
        std::lock_guard lock(in_.state->lock);
        if (auto board = in_.state->boards.find(a.board_id); board != in_.state->boards.end()) {
          board->second.set_cap_point(set->cap_point);
          ++board->second.cap_points_revision;
          ++in_.state->boards_revision;
        }
      }
      send(proto::SetCapPoint{.board_id = a.board_id, .cap_point = std::move(set->cap_point)});
      return;
    }
    const std::uint64_t id = std::get<cap_point_op::Remove>(a.op).id;
    {
      std::lock_guard lock(in_.state->lock);
      if (auto board = in_.state->boards.find(a.board_id); board != in_.state->boards.end()) {
        std::erase_if(board->second.cap_points, [&](const CapPoint& p) { return p.id == id; });
        ++board->second.cap_points_revision;
        ++in_.state->boards_revision;
      }
    }
    send(proto::RemoveCapPoint{.board_id = a.board_id, .id = id});
  }
  void on_action(action::TacticsMapOpened& a) {
    std::uint64_t me = 0;
    {
      std::lock_guard lock(in_.state->lock);
      me = in_.state->my_user_id;
      SharedBoard& board = in_.state->boards[a.board_id];
      board.owner_id = a.owner_id != 0 ? a.owner_id : me;
      board.map_name = a.map_name;
      board.display_name = a.display_name;
      board.map_image_png = a.map_image_png;
      board.map_id = a.map_id;
      board.space_size = a.space_size;
      ++in_.state->boards_revision;
    }
    send(opened_board_message(std::move(a), me));
  }
  void on_action(action::TacticsMapClosed& a) {
    {
      std::lock_guard lock(in_.state->lock);
      in_.state->boards.erase(a.board_id);
      ++in_.state->boards_revision;
    }
    send(proto::TacticsMapClosed{.board_id = a.board_id});
  }
  void on_action(action::SelfSilhouette& a) {
    send(proto::SelfSilhouette{.data = std::move(a.data), .width = a.width, .height = a.height});
  }

  void end_before_connected() {
    if (connection_) connection_->close();
    if (endpoint_) endpoint_->close();
  }

  void leave() {
    left_ = true;
    in_.events.send(event::Ended{});
    {
      std::lock_guard lock(in_.state->lock);
      in_.state->reset();
    }
    peer_log().info("Left collab session");
    // The reader is blocked on the stream until the connection goes.
    incoming_.close();
    stop_threads();
    endpoint_->close();
  }

  // Ends and joins the threads this object owns; safe on every path, as often as needed.
  void stop_threads() noexcept {
    try {
      {
        std::lock_guard lock(gate_.mutex);
        gate_.stop = true;
      }
      gate_.cv.notify_all();
      waker_->wake();
    } catch (...) {
    }
    join_thread(watch_);
    try {
      if (connection_) connection_->close();
      inflate_->cancel();
    } catch (...) {
    }
    join_thread(reader_);
  }

  SessionInputs in_;
  session_config::Join config_;
  Clock& clock_;
  std::shared_ptr<transport::Endpoint> endpoint_;
  std::shared_ptr<transport::Connection> connection_;
  std::unique_ptr<transport::SendStream> send_;
  std::unique_ptr<transport::RecvStream> recv_;
  std::shared_ptr<PeerRegistry> peers_;
  Receiver<SharedBytes> host_outbox_;
  std::shared_ptr<Waker> waker_ = std::make_shared<Waker>();
  std::shared_ptr<ThreadFault> fault_ = std::make_shared<ThreadFault>();
  BroadcastSender<SharedBytes> frame_broadcast_{FRAME_BROADCAST_CAPACITY};
  std::optional<BroadcastReceiver<SharedBytes>> frames_;
  Receiver<IncomingItem> incoming_;
  std::shared_ptr<LinkInflate> inflate_ =
      std::make_shared<LinkInflate>(std::make_shared<InflatePool>(HOST_INFLATE_POOL));
  std::atomic<transport::TimePoint> last_seen_{};
  transport::TimePoint next_tick_{};
  bool connected_ = false;
  bool left_ = false;
  // What the loop and the write watch share.
  struct {
    std::mutex mutex;
    std::condition_variable cv;
    bool writing = false;
    bool stop = false;
    LinkEnd end = LinkEnd::None;
    transport::TimePoint next_check{};
    // Commands the watch took during a write, oldest first; the loop takes these before the channel's.
    std::deque<SessionCommand> taken;
  } gate_;
  // Declared last: they are joined before anything above goes.
  std::thread reader_;
  std::thread watch_;
};

}  // namespace

void run_client_session(SessionInputs inputs, session_config::Join config) {
  ClientSession(std::move(inputs), std::move(config)).run();
}

}  // namespace qh_collab_client
