#include "scripted.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace qh_collab_client::hostile {

namespace {

constexpr std::size_t ROOT_SIZE = 128;
constexpr std::uint8_t SHIP_TRAIL_OVERRIDES_TAG = 11;
constexpr std::size_t INLINE_TEXT_SIZE = 8;
constexpr std::size_t RELAY_BUFFER = 1 << 16;
// The first byte of a QUIC long-header packet (Initial, 0-RTT, Handshake, Retry) has its high bit set.
constexpr std::uint8_t LONG_HEADER_BIT = 0x80;

transport::Deadline until(SteadyTime deadline) { return deadline; }

void put_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

int loopback_socket(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  return fd;
}

}  // namespace

bool Link::write(const CollabMessage& message) {
  return send && write_to(*send, message, transport::TimePoint(after(std::chrono::seconds(20)))).has_value();
}

bool Link::write_raw(const std::vector<std::uint8_t>& frame) {
  if (!send) return false;
  return send->write_all(std::as_bytes(std::span(frame)), after(std::chrono::seconds(20))).has_value();
}

ReadOutcome Link::read(SteadyTime deadline) {
  if (!recv) return StreamClosed{};
  return read_from(*recv, until(deadline));
}

std::expected<std::vector<CollabMessage>, std::string> Link::read_until(
    const std::function<bool(const CollabMessage&)>& match, SteadyTime deadline) {
  std::vector<CollabMessage> seen;
  for (;;) {
    ReadOutcome got = read(deadline);
    if (auto* message = std::get_if<CollabMessage>(&got)) {
      seen.push_back(std::move(*message));
      if (match(seen.back())) return seen;
      continue;
    }
    std::string why = std::holds_alternative<ReadTimedOut>(got)    ? "timed out"
                      : std::holds_alternative<StreamClosed>(got)   ? "the link ended"
                      : std::holds_alternative<RefusedMessage>(got) ? std::get<RefusedMessage>(got).reason
                                                                    : std::get<std::string>(got);
    return std::unexpected(why + " after " + std::to_string(seen.size()) + " messages");
  }
}

bool Link::drained_to_end(SteadyTime deadline) {
  for (;;) {
    ReadOutcome got = read(deadline);
    if (std::holds_alternative<CollabMessage>(got)) continue;
    return !std::holds_alternative<ReadTimedOut>(got);
  }
}

void Link::close() {
  if (connection) connection->close();
  if (endpoint) endpoint->close();
}

bool connection_ended(transport::Connection& connection, SteadyTime deadline) {
  for (;;) {
    auto stream = connection.accept_bi(until(deadline));
    if (stream) continue;  // a stream the other side opened is not an end
    return stream.error().kind != transport::ErrorKind::TimedOut;
  }
}

transport::Result<std::shared_ptr<transport::Endpoint>> bind_caller(transport::CollabTransport& net) {
  transport::EndpointOptions options;
  options.loopback_only = true;
  options.accept_incoming = false;
  return net.bind(options);
}

std::expected<Link, std::string> open_link(transport::CollabTransport& net, const proto::SessionToken& token,
                                           SteadyTime deadline) {
  auto bound = bind_caller(net);
  if (!bound) return std::unexpected("bind: " + bound.error().text);
  Link link;
  link.endpoint = *bound;
  auto connected = link.endpoint->connect(token.host_key, token.addresses, until(deadline));
  if (!connected) {
    link.endpoint->close();
    return std::unexpected("connect: " + connected.error().text);
  }
  link.connection = *connected;
  auto stream = link.connection->open_bi(until(deadline));
  if (!stream) {
    link.close();
    return std::unexpected("open stream: " + stream.error().text);
  }
  link.send = std::move(stream->send);
  link.recv = std::move(stream->recv);
  return link;
}

ReadOutcome send_join(Link& link, const std::string& name, SteadyTime deadline) {
  if (!link.write(CollabMessage{proto::Join{name, ClientType{proto::ClientDesktop{VERSION}}}})) {
    return std::string("Join could not be written");
  }
  return link.read(deadline);
}

std::expected<Link, std::string> join_as(transport::CollabTransport& net, const proto::SessionToken& token,
                                         const std::string& name, SteadyTime deadline,
                                         std::optional<proto::SessionInfo>* info) {
  auto link = open_link(net, token, deadline);
  if (!link) return link;
  ReadOutcome first = send_join(*link, name, deadline);
  auto* message = std::get_if<CollabMessage>(&first);
  const auto* session = message != nullptr ? message->get_if<proto::SessionInfo>() : nullptr;
  if (session == nullptr) {
    link->close();
    return std::unexpected(name + " was not admitted");
  }
  link->user_id = session->assigned_identity.user_id;
  if (info != nullptr) *info = *session;
  return link;
}

ReplayInfo shared_replay() {
  ReplayInfo replay;
  replay.replay_id = SHARED_REPLAY_ID;
  replay.replay_name = "sample.krevreplay";
  return replay;
}

ScriptedHost::ScriptedHost(transport::CollabTransport& net) {
  transport::EndpointOptions options;
  options.secret_key = transport::generate_secret_key();
  options.loopback_only = true;
  auto bound = net.bind(options);
  if (!bound) return;
  if (!(*bound)->wait_online(until(after(std::chrono::seconds(10))))) return;
  endpoint_ = *bound;
}

proto::SessionToken ScriptedHost::token() const {
  return proto::SessionToken{endpoint_->public_key(), endpoint_->direct_addresses()};
}

std::expected<Link, std::string> ScriptedHost::accept(SteadyTime deadline, proto::Join* join) {
  auto accepted = endpoint_->accept(until(deadline));
  if (!accepted) return std::unexpected("accept: " + accepted.error().text);
  Link link;
  link.connection = *accepted;
  auto stream = link.connection->accept_bi(until(deadline));
  if (!stream) return std::unexpected("accept stream: " + stream.error().text);
  link.send = std::move(stream->send);
  link.recv = std::move(stream->recv);
  ReadOutcome first = link.read(deadline);
  auto* message = std::get_if<CollabMessage>(&first);
  const auto* joined = message != nullptr ? message->get_if<proto::Join>() : nullptr;
  if (joined == nullptr) return std::unexpected("the joiner sent no Join");
  if (join != nullptr) *join = *joined;
  return link;
}

bool ScriptedHost::admit(Link& link, std::uint64_t user_id, const std::string& name) {
  proto::SessionInfo info;
  info.quillhaven_version = VERSION;
  info.peers.push_back(proto::PeerInfo{0, "Host", {200, 100, 50}, endpoint_->address().to_json()});
  info.assigned_identity = proto::PeerIdentity{user_id, name, {10, 20, 30}};
  info.open_replays.push_back(shared_replay());
  link.user_id = user_id;
  return link.write(CollabMessage{std::move(info)}) && link.write(CollabMessage{proto::Permissions{}}) &&
         link.write(CollabMessage{proto::RenderOptions{}});
}

void ScriptedHost::close() {
  if (endpoint_) endpoint_->close();
}

UdpRelay::UdpRelay(std::uint16_t target_port, std::size_t client_reads, std::size_t target_reads) {
  client_socket_ = loopback_socket(0);
  target_socket_ = loopback_socket(0);
  if (client_socket_ < 0 || target_socket_ < 0 || ::pipe2(stop_pipe_, O_CLOEXEC) != 0) return;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  target.sin_port = htons(target_port);
  if (::connect(target_socket_, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) return;
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ::getsockname(client_socket_, reinterpret_cast<sockaddr*>(&bound), &length);
  port_ = ntohs(bound.sin_port);
  thread_ = std::thread([this, client_reads, target_reads] { run(client_reads, target_reads); });
}

UdpRelay::~UdpRelay() {
  if (stop_pipe_[1] >= 0) static_cast<void>(::write(stop_pipe_[1], "x", 1));
  if (thread_.joinable()) thread_.join();
  for (int fd : {client_socket_, target_socket_, stop_pipe_[0], stop_pipe_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

transport::HostAddress UdpRelay::address() const { return transport::HostAddress::v4({127, 0, 0, 1}, port_); }

DatagramSizes UdpRelay::sizes() const {
  std::lock_guard lock(mutex_);
  return sizes_;
}

void UdpRelay::run(std::size_t client_reads, std::size_t target_reads) {
  std::vector<std::uint8_t> buffer(RELAY_BUFFER);
  sockaddr_in client{};
  bool client_known = false;
  for (;;) {
    pollfd fds[3] = {{client_socket_, POLLIN, 0}, {target_socket_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) continue;
    if ((fds[2].revents & POLLIN) != 0) return;
    if ((fds[0].revents & POLLIN) != 0) {
      socklen_t length = sizeof client;
      const ssize_t got =
          ::recvfrom(client_socket_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&client), &length);
      if (got > 0) {
        client_known = true;
        const auto size = static_cast<std::size_t>(got);
        {
          std::lock_guard lock(mutex_);
          sizes_.to_target.push_back(size);
          if ((buffer[0] & LONG_HEADER_BIT) != 0) {
            sizes_.largest_handshake_to_target = std::max(sizes_.largest_handshake_to_target, size);
          }
        }
        if (size <= target_reads) static_cast<void>(::send(target_socket_, buffer.data(), size, 0));
      }
    }
    if ((fds[1].revents & POLLIN) != 0) {
      const ssize_t got = ::recv(target_socket_, buffer.data(), buffer.size(), 0);
      if (got > 0 && client_known) {
        const auto size = static_cast<std::size_t>(got);
        {
          std::lock_guard lock(mutex_);
          sizes_.to_client.push_back(size);
          if ((buffer[0] & LONG_HEADER_BIT) != 0) {
            sizes_.largest_handshake_to_client = std::max(sizes_.largest_handshake_to_client, size);
          }
        }
        if (size <= client_reads) {
          static_cast<void>(
              ::sendto(client_socket_, buffer.data(), size, 0, reinterpret_cast<sockaddr*>(&client), sizeof client));
        }
      }
    }
  }
}

std::vector<std::uint8_t> frame_of_archive(const std::vector<std::uint8_t>& archive) {
  uLongf length = compressBound(static_cast<uLong>(archive.size()));
  std::vector<std::uint8_t> frame(4 + length);
  compress2(frame.data() + 4, &length, archive.data(), static_cast<uLong>(archive.size()), 9);
  frame.resize(4 + length);
  put_u32(frame, 0, static_cast<std::uint32_t>(length));
  return frame;
}

std::vector<std::uint8_t> empty_texts_archive(std::uint32_t count) {
  const std::size_t elements = std::size_t{count} * INLINE_TEXT_SIZE;
  std::vector<std::uint8_t> archive(elements + ROOT_SIZE, 0);
  std::fill_n(archive.begin(), elements, std::uint8_t{0xFF});  // an empty inline text is eight FF bytes
  archive[elements] = SHIP_TRAIL_OVERRIDES_TAG;
  // The list image sits at the record's offset 4 in the root; its offset counts from there back to 0.
  const std::size_t list_at = elements + 4;
  put_u32(archive, list_at, static_cast<std::uint32_t>(-static_cast<std::int64_t>(list_at)));
  put_u32(archive, list_at + 4, count);
  return archive;
}

std::vector<std::uint8_t> encoded(const CollabMessage& message) {
  auto bytes = proto::encode_message(message);
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

Annotation stroke(std::size_t points, std::uint64_t seed, bool scattered) {
  proto::annotation::FreehandStroke drawn{{}, {255, 0, 0, 255}, 2.0F};
  drawn.points.reserve(points);
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
  const auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<float>(state >> 40) / static_cast<float>(1ULL << 24) * 3000.0F - 1500.0F;
  };
  for (std::size_t i = 0; i < points; ++i) {
    drawn.points.push_back(scattered ? proto::MapPoint{next(), next()} : proto::MapPoint{10.0F, 20.0F});
  }
  return drawn;
}

Annotation short_line(std::uint64_t id) {
  const float x = static_cast<float>(id % 1000) - 500.0F;
  return proto::annotation::Line{{x, 0.0F}, {x + 5.0F, 5.0F}, {0, 255, 0, 255}, 2.0F};
}

}  // namespace qh_collab_client::hostile
