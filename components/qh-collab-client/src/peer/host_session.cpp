#include "log.hpp"
#include "qh_collab_client/peer/dispatch.hpp"
#include "qh_collab_client/peer/fanout.hpp"
#include "tasks.hpp"
#include "wire.hpp"

#include "krev_core/ascii.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace qh_collab_client {

using namespace std::chrono_literals;
using transport::Clock;
using transport::Connection;

namespace {

constexpr std::uint64_t HOST_ID = 0;
constexpr transport::Duration COMMAND_PASS_INTERVAL = 16ms;
constexpr transport::Duration JOIN_LIMIT = 5s;
constexpr transport::Duration HEARTBEAT_INTERVAL = 10s;
constexpr transport::Duration HEARTBEAT_TIMEOUT = 30s;
constexpr std::uint8_t MAX_ASSET_ANSWERS = 5;

using IncomingItem = std::pair<std::uint64_t, CollabMessage>;
using Accepted = transport::Result<std::shared_ptr<Connection>>;
// A link's reader hands over a message or the text of a read error.
using ReaderItem = std::variant<CollabMessage, std::string>;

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
};

void read_peer_messages(std::unique_ptr<transport::RecvStream> recv, Sender<ReaderItem> queue) {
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

// One admitted or admitting peer on the host side.
class PeerLink {
 public:
  explicit PeerLink(LinkInputs in) : in_(std::move(in)), clock_(in_.transport->clock()) {}

  void run() {
    auto stream = in_.connection->accept_bi();
    if (!stream) {
      peer_log().warn("Failed to accept bi stream from peer: {}", stream.error().text);
      return;
    }
    send_ = std::move(stream->send);
    recv_ = std::move(stream->recv);
    if (!admit()) return end_link();
    if (!register_peer()) return end_link();
    if (!catch_up()) {
      // A link that never got to serve leaves without the departure log line.
      depart(false, false);
      return end_link();
    }
    serve();
    end_link();
  }

 private:
  // Steps up to and including SessionInfo; false ends the link with nothing registered.
  bool admit() {
    ReadOutcome first = read_from(*recv_, clock_.after(JOIN_LIMIT));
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
    return write_to(*send_, CollabMessage{std::move(info)}).has_value();
  }

  void reject(std::string reason) {
    static_cast<void>(write_to(*send_, CollabMessage{proto::Rejected{.reason = std::move(reason)}}));
  }

  bool register_peer() {
    broadcast_to_peers(*in_.peers,
                       CollabMessage{proto::UserJoined{.user_id = in_.peer_id, .name = name_, .color = color_}});
    auto [outbox_sender, outbox] = make_channel<SharedBytes>(PEER_OUTBOX_CAPACITY);
    outbox_ = std::move(outbox);
    outbox_.set_waker(waker_);
    {
      std::lock_guard lock(in_.peers->lock);
      in_.peers->peers.insert_or_assign(
          in_.peer_id, PeerEntry{name_, std::move(outbox_sender), in_.peer_id, PeerRole::Peer, color_, 0});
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
    return true;
  }

  bool catch_up() {
    if (is_web(client_type_)) {
      if (in_.asset_bundle) {
        peer_log().debug("Sending AssetBundle ({} bytes) to web peer {}", (*in_.asset_bundle)->size(), in_.peer_id);
        if (!write_bytes(*send_, *in_.asset_bundle)) {
          peer_log().warn("Failed to send AssetBundle to peer {}", in_.peer_id);
          return false;
        }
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
      if (auto written = write_bytes(*send_, *encoded); !written) {
        peer_log().warn("Catch-up for peer {} failed at {}: {}", in_.peer_id, proto::message_name(message),
                        written.error());
        return false;
      }
    }

    auto [reader_sender, reader] = make_channel<ReaderItem>(LINK_READER_CAPACITY);
    reader_ = std::move(reader);
    reader_.set_waker(waker_);
    reader_thread_ =
        std::thread(guarded("Peer reader", [recv = std::move(recv_), sender = std::move(reader_sender)]() mutable {
          read_peer_messages(std::move(recv), std::move(sender));
        }));

    SharedBytes last;
    {
      std::lock_guard lock(in_.last_frame->lock);
      last = in_.last_frame->frame;
    }
    if (last) {
      peer_log().info("Sending last frame ({} bytes) to peer {}", last->size(), in_.peer_id);
      if (!write_bytes(*send_, last)) return false;
    } else {
      peer_log().info("No last frame available for peer {}", in_.peer_id);
    }
    return true;
  }

  void serve() {
    last_seen_ = clock_.now();
    transport::TimePoint next_tick = last_seen_ + HEARTBEAT_INTERVAL;
    auto heartbeat = encode_shared(CollabMessage{proto::Heartbeat{}});
    if (!heartbeat) {
      peer_log().error("heartbeat serialization cannot fail");
      return depart(false);
    }
    if (in_.frames) in_.frames->set_waker(waker_);
    for (;;) {
      const std::uint64_t seen = waker_->generation();
      if (reader_.has_items() || reader_.is_closed()) {
        if (!on_reader_item()) return;
        continue;
      }
      if (auto item = outbox_.try_recv()) {
        if (!write_bytes(*send_, *item)) return depart(false);
        continue;
      }
      if (in_.frames) {
        auto frame = in_.frames->try_recv();
        using Kind = BroadcastItem<SharedBytes>::Kind;
        if (frame.kind == Kind::Item) {
          if (!write_bytes(*send_, *frame.item)) return depart(false);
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
        const auto elapsed = now > last_seen_ ? now - last_seen_ : transport::Duration::zero();
        if (elapsed > HEARTBEAT_TIMEOUT) {
          peer_log().warn("Peer {} heartbeat timeout", in_.peer_id);
          return depart(true);
        }
        if (!write_bytes(*send_, *heartbeat)) return depart(false);
        continue;
      }
      waker_->wait(clock_, seen, next_tick);
    }
  }

  // False when the peer departed.
  bool on_reader_item() {
    auto item = reader_.try_recv();
    if (!item) {
      peer_log().debug("Peer {} stream closed", in_.peer_id);
      depart(false);
      return false;
    }
    if (auto* error = std::get_if<std::string>(&*item)) {
      peer_log().warn("Peer {} read error: {}", in_.peer_id, *error);
      depart(false);
      return false;
    }
    auto& message = std::get<CollabMessage>(*item);
    if (message.get_if<proto::Heartbeat>() != nullptr) {
      last_seen_ = clock_.now();
      return true;
    }
    if (auto valid = proto::validate_message(message); !valid) {
      peer_log().warn("Peer {} sent invalid message: {}", in_.peer_id, error_text(valid.error()));
      return true;
    }
    last_seen_ = clock_.now();
    // Waits while the session thread is behind; a session that has gone drops the message.
    in_.incoming.send(IncomingItem{in_.peer_id, std::move(message)});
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
    broadcast_to_peers(*in_.peers, CollabMessage{proto::UserLeft{.user_id = in_.peer_id}});
    in_.events.send(event::UserLeft{name_, in_.peer_id, timed_out});
    if (log_departure) peer_log().info("Peer {} ({}) left session", in_.peer_id, name_);
  }

  void end_link() {
    // The reader is blocked on the stream until the connection goes.
    in_.connection->close();
    if (reader_thread_.joinable()) reader_thread_.join();
  }

  LinkInputs in_;
  Clock& clock_;
  std::shared_ptr<Waker> waker_ = std::make_shared<Waker>();
  std::unique_ptr<transport::SendStream> send_;
  std::unique_ptr<transport::RecvStream> recv_;
  std::string name_;
  Color3 color_{};
  ClientType client_type_;
  bool annotations_locked_ = false;
  bool settings_locked_ = false;
  bool registered_ = false;
  Receiver<SharedBytes> outbox_;
  Receiver<ReaderItem> reader_;
  std::thread reader_thread_;
  transport::TimePoint last_seen_{};
};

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
      : in_(std::move(in)), config_(std::move(config)), clock_(in_.transport->clock()), secret_key_(secret_key) {}

  void run() {
    transport::EndpointOptions options;
    options.secret_key = secret_key_;
    secret_key_.fill(0);
    options.port = config_.port;
    options.loopback_only = config_.loopback_only;
    auto bound = in_.transport->bind(options);
    options.secret_key.reset();
    if (!bound) {
      const std::string text = fmt::format("Failed to bind {} endpoint: {}", in_.transport->name(), bound.error().text);
      peer_log().error("{}", text);
      in_.events.send(event::Error{text});
      in_.state->set_error(text);
      return;
    }
    endpoint_ = *bound;
    if (!wait_online()) return shut_down();
    publish();
    loop();
    shut_down();
  }

 private:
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

  void publish() {
    const proto::SessionToken session_token{endpoint_->public_key(), endpoint_->direct_addresses()};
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
    accept_thread_ =
        std::thread(guarded("Connection acceptor", [endpoint = endpoint_, sender = std::move(accepted_sender)] {
          for (;;) {
            Accepted next = endpoint->accept();
            const bool closed = !next && next.error().kind == transport::ErrorKind::Closed;
            if (!sender.send(std::move(next)) || closed) return;
          }
        }));
    std::thread(guarded("Frame forwarder", [frames = std::move(in_.frames), last = last_frame_,
                                            broadcast = frame_broadcast_]() mutable {
      forward_frames(std::move(frames), std::move(last), std::move(broadcast));
    })).detach();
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
      const bool pass_due = clock_.now() >= next_pass;
      const std::array<bool, 3> ready{accepted_.has_items(), incoming_.has_items(), pass_due};
      const std::size_t chosen = pick_ready(ready);
      if (chosen == 0) {
        if (!on_connection()) return;
      } else if (chosen == 1) {
        on_peer_message();
      } else if (chosen == 2) {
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
    if (!next) return true;
    if (!*next) {
      if (next->error().kind == transport::ErrorKind::Closed) {
        peer_log().info("Endpoint closed, stopping host");
        return false;
      }
      peer_log().warn("Failed to accept connection: {}", next->error().text);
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
    // Links that have ended are joined here, so that a long session does not keep their threads.
    std::erase_if(links_, [](Link& l) {
      if (!l.done->load()) return false;
      l.thread.join();
      return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    links_.push_back(Link{std::thread([link = std::move(link), done]() mutable {
                            guarded("Peer link", [&] { PeerLink(std::move(link)).run(); })();
                            done->store(true);
                          }),
                          done});
    return true;
  }

  void on_peer_message() {
    auto item = incoming_.try_recv();
    if (!item) return;
    auto& [peer_id, message] = *item;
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
    std::lock_guard lock(peers_->lock);
    auto entry = peers_->peers.find(peer_id);
    if (entry == peers_->peers.end()) return;
    if (entry->second.asset_requests >= MAX_ASSET_ANSWERS) {
      peer_log().debug("Ignoring RequestAssets from {}: limit reached", peer_id);
      return;
    }
    ++entry->second.asset_requests;
    peer_log().debug("Sending AssetBundle to peer {} on request ({}/5)", peer_id, entry->second.asset_requests);
    entry->second.outbox.try_send(*bundle);
  }

  void command_pass(HostContext& host) {
    while (auto command = in_.commands.try_recv()) {
      apply_host_command(host, std::move(*command));
      if (host.stop) break;
    }
    while (auto action = in_.actions.try_recv()) apply_host_action(host, std::move(*action));
  }

  void shut_down() {
    endpoint_->close();
    if (accept_thread_.joinable()) accept_thread_.join();
    // Links waiting for room in the incoming queue give up once it is gone.
    incoming_.close();
    for (Link& link : links_) link.thread.join();
    in_.events.send(event::Ended{});
    {
      std::lock_guard lock(in_.state->lock);
      in_.state->reset();
    }
    peer_log().info("Collab host session ended");
  }

  SessionInputs in_;
  session_config::Host config_;
  Clock& clock_;
  transport::SecretKey secret_key_;
  std::shared_ptr<transport::Endpoint> endpoint_;
  std::shared_ptr<PeerRegistry> peers_;
  std::shared_ptr<Waker> waker_ = std::make_shared<Waker>();
  std::vector<SessionCommand> deferred_;
  std::shared_ptr<LastFrameHolder> last_frame_;
  BroadcastSender<SharedBytes> frame_broadcast_{FRAME_BROADCAST_CAPACITY};
  Sender<IncomingItem> incoming_sender_;
  Receiver<IncomingItem> incoming_;
  Receiver<Accepted> accepted_;
  std::thread accept_thread_;
  struct Link {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Link> links_;
  std::uint64_t next_peer_id_ = 1;
};

}  // namespace

void run_host_session(SessionInputs inputs, session_config::Host config, transport::SecretKey secret_key) {
  HostSession(std::move(inputs), std::move(config), secret_key).run();
}

}  // namespace qh_collab_client
