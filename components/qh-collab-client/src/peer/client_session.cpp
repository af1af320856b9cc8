#include "log.hpp"
#include "qh_collab_client/peer/dispatch.hpp"
#include "qh_collab_client/peer/fanout.hpp"
#include "tasks.hpp"
#include "wire.hpp"

#include <array>
#include <chrono>
#include <random>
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
constexpr Color3 UNNAMED_HOST_COLOR{200, 200, 200};

using IncomingItem = std::variant<CollabMessage, std::string>;

void read_host_messages(std::unique_ptr<transport::RecvStream> recv, Sender<IncomingItem> queue) {
  for (;;) {
    ReadOutcome outcome = read_from(*recv);
    if (auto* message = std::get_if<CollabMessage>(&outcome)) {
      if (!queue.send(std::move(*message))) return;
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

class ClientSession {
 public:
  ClientSession(SessionInputs in, session_config::Join config)
      : in_(std::move(in)), config_(std::move(config)), clock_(in_.transport->clock()) {}

  void run() {
    if (!connect()) return;
    if (!handshake()) return end_before_connected();
    loop();
    leave();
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

  bool connect() {
    auto token = proto::SessionToken::parse(config_.token);
    if (!token) return fail_stored(fmt::format("Invalid session token: {}", error_text(token.error())));
    transport::EndpointOptions options;
    auto bound = in_.transport->bind(options);
    if (!bound) {
      return fail_stored(fmt::format("Failed to bind {} endpoint: {}", in_.transport->name(), bound.error().text));
    }
    endpoint_ = *bound;
    if (token->addresses.empty()) return fail_stored("Failed to connect to host: the session token names no host address");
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
    if (auto written = write_to(*send_, CollabMessage{std::move(join)}); !written) {
      return fail_stored(fmt::format("Failed to send Join: {}", written.error()));
    }
    return true;
  }

  bool handshake() {
    ReadOutcome first = read_from(*recv_, clock_.after(HANDSHAKE_LIMIT));
    if (std::holds_alternative<StreamClosed>(first)) return fail("Host closed connection");
    if (std::holds_alternative<ReadTimedOut>(first)) return fail("Handshake timed out");
    if (auto* error = std::get_if<std::string>(&first)) return fail(fmt::format("Read error: {}", *error));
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
      in_.state->cursors.push_back(PeerCursor{me.name, clock_.now(), me.user_id, std::nullopt, me.color});
    }
    in_.events.send(event::Started{});
    peer_log().info("Joined collab session as peer {}", me.user_id);
  }

  void loop() {
    frames_.emplace(frame_broadcast_.subscribe());
    std::thread(guarded("Frame encoder", [frames = std::move(in_.frames), broadcast = frame_broadcast_]() mutable {
      encode_frames(std::move(frames), std::move(broadcast));
    })).detach();
    auto [incoming_sender, incoming] = make_channel<IncomingItem>(CLIENT_INCOMING_CAPACITY);
    incoming_ = std::move(incoming);
    incoming_.set_waker(waker_);
    in_.commands.set_waker(waker_);
    in_.actions.set_waker(waker_);
    reader_ =
        std::thread(guarded("Host reader", [recv = std::move(recv_), sender = std::move(incoming_sender)]() mutable {
          read_host_messages(std::move(recv), std::move(sender));
        }));
    last_seen_ = clock_.now();
    transport::TimePoint next_tick = last_seen_ + HEARTBEAT_INTERVAL;
    transport::TimePoint next_pass = clock_.now();
    std::mt19937_64 random(std::random_device{}());
    for (;;) {
      const std::uint64_t seen = waker_->generation();
      const transport::TimePoint now = clock_.now();
      const std::array<bool, 3> ready{incoming_.has_items() || incoming_.is_closed(), now >= next_tick,
                                      now >= next_pass};
      const std::size_t chosen = pick_ready(ready);
      if (chosen == 0) {
        if (!on_incoming()) return;
      } else if (chosen == 1) {
        next_tick += HEARTBEAT_INTERVAL;
        const auto elapsed = now > last_seen_ ? now - last_seen_ : transport::Duration::zero();
        if (elapsed > HEARTBEAT_TIMEOUT) {
          peer_log().warn("Host heartbeat timeout");
          in_.events.send(
              event::Error{fmt::format("Connection to host lost (no response for {}s)",
                                       std::chrono::duration_cast<std::chrono::seconds>(HEARTBEAT_TIMEOUT).count())});
          return;
        }
        if (!write_to(*send_, CollabMessage{proto::Heartbeat{}})) return;
      } else if (chosen == 2) {
        if (!command_pass()) return;
        next_pass = clock_.now() + COMMAND_PASS_INTERVAL;
      } else {
        waker_->wait(clock_, seen, std::min(next_tick, next_pass));
      }
    }
  }

  // False when the session is over.
  bool on_incoming() {
    auto item = incoming_.try_recv();
    if (!item) {
      peer_log().info("Host closed connection");
      return false;
    }
    if (auto* error = std::get_if<std::string>(&*item)) {
      peer_log().warn("Read error from host: {}", *error);
      return false;
    }
    auto& message = std::get<CollabMessage>(*item);
    if (message.get_if<proto::Heartbeat>() != nullptr) {
      last_seen_ = clock_.now();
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
    last_seen_ = clock_.now();
    std::uint64_t host_id = 0;
    {
      std::lock_guard lock(peers_->lock);
      host_id = peers_->host_user_id;
    }
    handle_incoming_message(host_id, std::move(message), *peers_, *in_.state, in_.events, clock_.now());
    return true;
  }

  // One command, every waiting action, one frame. False after Leave.
  bool command_pass() {
    if (auto command = in_.commands.try_recv()) {
      if (std::holds_alternative<command::Leave>(*command)) return false;
      std::visit([&](auto& c) { on_command(c); }, *command);
    }
    while (auto action = in_.actions.try_recv()) {
      std::visit([&](auto& a) { on_action(a); }, *action);
    }
    auto frame = frames_->try_recv();
    if (frame.kind == BroadcastItem<SharedBytes>::Kind::Item) static_cast<void>(write_bytes(*send_, *frame.item));
    return true;
  }

  template <class M>
  void send(M message) {
    // A lost connection is noticed by the reader or the heartbeat.
    static_cast<void>(write_to(*send_, CollabMessage{std::move(message)}));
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
    in_.events.send(event::Ended{});
    {
      std::lock_guard lock(in_.state->lock);
      in_.state->reset();
    }
    peer_log().info("Left collab session");
    // The reader is blocked on the stream until the connection goes.
    incoming_.close();
    connection_->close();
    if (reader_.joinable()) reader_.join();
    endpoint_->close();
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
  BroadcastSender<SharedBytes> frame_broadcast_{FRAME_BROADCAST_CAPACITY};
  std::optional<BroadcastReceiver<SharedBytes>> frames_;
  Receiver<IncomingItem> incoming_;
  std::thread reader_;
  transport::TimePoint last_seen_{};
};

}  // namespace

void run_client_session(SessionInputs inputs, session_config::Join config) {
  ClientSession(std::move(inputs), std::move(config)).run();
}

}  // namespace qh_collab_client
