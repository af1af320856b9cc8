// qh-collab-peer: hosts or joins one collaboration session from the command line. Every session event and
// every shared change it sees is printed as one JSON line; commands come as JSON lines on standard input.
//   qh-collab-peer --host REPLAY [--name NAME] [--port PORT] [--data DIR] [--loopback]
//                  [--map-port [--igd URL] [--natpmp GATEWAY]] [--stun HOST:PORT]
//     prints the join token on one line, then serves until standard input closes. --map-port asks the home
//     router to forward the port (UPnP, else NAT-PMP; --igd and --natpmp name the router instead of finding
//     it), --stun asks a STUN server for the public address; the router's steps go to standard error.
//   qh-collab-peer --join TOKEN [--name NAME] [--data DIR]
// Commands: {"cmd":"ping","x":1,"y":2}, {"cmd":"annotation","id":7}, {"cmd":"annotation","id":7,"points":500}
// (a freehand stroke), {"cmd":"board","id":3,"title":"Plan"}, {"cmd":"close_board","id":3} (a tactics board without a
// picture), {"cmd":"cursors"}, {"cmd":"frame"} (host), {"cmd":"leave"}.
// The session's warnings go to standard error. A hidden `--alpn NAME` makes the endpoint speak another
// application protocol, so that the loopback test can check that a host refuses such a joiner; a hidden
// `--assets` gives a host a small asset bundle to answer RequestAssets with.

#include "qh_collab_client/peer/session.hpp"
#include "qh_collab_client/transport/quic_transport.hpp"
#include "krev_core/logging.hpp"

#include <nlohmann/json.hpp>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qh_collab_client;
using nlohmann::json;

// Goes into both the Host and the Join config, so two peers built from this source report the same
// version.
constexpr const char* VERSION = "1.0.2";
// The host opens its replay under this id and stamps it on every frame it sends, so the two uses
// have to agree. A joiner takes replay ids from the events instead.
constexpr std::uint64_t SHARED_REPLAY_ID = 1;

// After a successful parse exactly one of host_replay and join_token is set, and main decides
// between hosting and joining by looking at host_replay alone.
struct Options {
  std::optional<std::string> host_replay;
  std::optional<std::string> join_token;
  std::string name = "Peer";
  std::uint16_t port = 0;
  bool loopback = false;
  std::filesystem::path data;
  std::optional<std::string> alpn;
  bool assets = false;
  bool map_port = false;
  std::string igd_url;
  std::string natpmp_gateway;
  std::string stun_server;
};

// Gives nullopt for an unknown option, a missing value or a combination that makes no sense; main
// answers that with the usage text and exit status 2. When an option is repeated, the last value
// wins.
std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves i onto the value, so the loop's own increment then lands on the next option. With
    // `--name Bob --loopback`, i goes from 1 to 2 here and the loop continues at 3.
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    std::optional<std::string> v;
    if (arg == "--loopback") {
      o.loopback = true;
      continue;
    }
    if (arg == "--assets") {
      o.assets = true;
      continue;
    }
    if (arg == "--map-port") {
      o.map_port = true;
      continue;
    }
    // Options without a value have to be handled above this line, because from here on the next
    // argument is consumed whatever it looks like: `--name --loopback` names the peer
    // "--loopback".
    if (!(v = value())) return std::nullopt;
    if (arg == "--host") {
      o.host_replay = *v;
    } else if (arg == "--join") {
      o.join_token = *v;
    } else if (arg == "--name") {
      o.name = *v;
    } else if (arg == "--port") {
      o.port = static_cast<std::uint16_t>(std::stoul(*v));
    } else if (arg == "--data") {
      o.data = *v;
    } else if (arg == "--alpn") {
      o.alpn = *v;
    } else if (arg == "--igd") {
      o.igd_url = *v;
    } else if (arg == "--natpmp") {
      o.natpmp_gateway = *v;
    } else if (arg == "--stun") {
      o.stun_server = *v;
    } else {
      return std::nullopt;
    }
  }
  // Equal answers mean that both or neither of --host and --join were given.
  if (o.host_replay.has_value() == o.join_token.has_value()) return std::nullopt;
  // Checked after the loop, so --igd or --natpmp may stand before --map-port on the command line.
  if (!o.map_port && (!o.igd_url.empty() || !o.natpmp_gateway.empty())) return std::nullopt;
  return o;
}

// The QUIC transport with every endpoint speaking `alpn` instead of the collaboration protocol.
class OtherProtocol final : public transport::CollabTransport {
 public:
  OtherProtocol(std::shared_ptr<transport::CollabTransport> inner, std::string alpn)
      : inner_(std::move(inner)), alpn_(std::move(alpn)) {}
  std::string_view name() const override { return inner_->name(); }
  transport::Result<std::shared_ptr<transport::Endpoint>> bind(const transport::EndpointOptions& options) override {
    // The caller's options are const, so a copy carries the replaced protocol name while all other
    // settings pass through unchanged. The name and the clock come straight from the wrapped
    // transport.
    transport::EndpointOptions changed = options;
    changed.alpn = alpn_;
    return inner_->bind(changed);
  }
  transport::Clock& clock() override { return inner_->clock(); }

 private:
  std::shared_ptr<transport::CollabTransport> inner_;
  std::string alpn_;
};

// One lock for everything written to standard output: print takes it, and so does main for the
// bare token line. The static is created on first use, which C++ makes thread-safe.
std::mutex& print_mutex() {
  static std::mutex mutex;
  return mutex;
}

// dump() without an indent stays on one line, since line breaks inside strings are escaped.
// std::endl flushes, so a program reading through a pipe sees each line at once.
void print(const json& line) {
  std::lock_guard lock(print_mutex());
  std::cout << line.dump() << std::endl;
}

// The role is printed as its enumerator's number, so reordering that enum changes the output.
json user_json(const SessionUser& user) {
  return {{"name", user.name}, {"user_id", user.user_id}, {"role", static_cast<int>(user.role)}};
}

// The visitor is compiled once per event type and keeps just the branch that matches. A new
// alternative in SessionEvent needs its own branch here, because no return follows the last test.
json event_json(const SessionEvent& event) {
  return std::visit(
      [](const auto& e) -> json {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, event::Started>) return {{"event", "Started"}};
        if constexpr (std::is_same_v<E, event::UserJoined>)
          return {{"event", "UserJoined"}, {"user", user_json(e.user)}};
        if constexpr (std::is_same_v<E, event::UserLeft>) {
          return {{"event", "UserLeft"}, {"name", e.name}, {"user_id", e.user_id}, {"timed_out", e.timed_out}};
        }
        if constexpr (std::is_same_v<E, event::Ended>) return {{"event", "Ended"}};
        if constexpr (std::is_same_v<E, event::Error>) return {{"event", "Error"}, {"text", e.text}};
        if constexpr (std::is_same_v<E, event::Rejected>) return {{"event", "Rejected"}, {"reason", e.reason}};
        if constexpr (std::is_same_v<E, event::SessionInfoReceived>) {
          return {{"event", "SessionInfoReceived"}, {"open_replays", e.open_replays.size()}};
        }
        if constexpr (std::is_same_v<E, event::CoHostPromoted>)
          return {{"event", "CoHostPromoted"}, {"user_id", e.user_id}};
        if constexpr (std::is_same_v<E, event::FrameSourceChanged>) {
          return {{"event", "FrameSourceChanged"}, {"user_id", e.user_id}};
        }
        if constexpr (std::is_same_v<E, event::ReplayOpened>) {
          return {{"event", "ReplayOpened"}, {"replay_id", e.replay.replay_id}, {"replay_name", e.replay.replay_name}};
        }
        if constexpr (std::is_same_v<E, event::ReplayClosed>)
          return {{"event", "ReplayClosed"}, {"replay_id", e.replay_id}};
        if constexpr (std::is_same_v<E, event::BoardNotShared>)
          return {{"event", "BoardNotShared"}, {"board_id", e.board_id}, {"max_boards", e.max_boards}};
      },
      event);
}

// What the session shares that has no event of its own: annotations, pings and frames.
class Watcher {
 public:
  explicit Watcher(std::shared_ptr<SessionState> state) : state_(std::move(state)) {}

  // Connects a replay's frames to this watcher: the sending end goes into the session state as a
  // sink, the receiving end stays here for report() to drain.
  void watch_replay(std::uint64_t replay_id) {
    // The same replay can be named by both SessionInfoReceived and ReplayOpened; a second call
    // must not register another sink.
    if (frames_.contains(replay_id)) return;
    auto [sender, receiver] = make_channel<FrameItem>(FRAME_CHANNEL_CAPACITY);
    frames_.emplace(replay_id, std::move(receiver));
    std::lock_guard lock(state_->lock);
    state_->register_frame_sink(replay_id, FrameSink{std::move(sender), nullptr});
  }

  // Turns whatever changed since the last call into JSON lines. They are gathered under the
  // state's lock but printed after it is released, so a slow reader of standard output does not
  // hold up the session.
  void report() {
    std::vector<json> lines;
    {
      std::lock_guard lock(state_->lock);
      // Both revisions start at 0 here, so nothing is printed until the state's counter moves.
      // Several changes between two calls give one line with the latest ids, and the list is empty
      // when there are no annotations.
      if (state_->replay_annotations_revision != annotations_revision_) {
        annotations_revision_ = state_->replay_annotations_revision;
        std::vector<std::uint64_t> ids;
        if (state_->replay_annotations) ids = state_->replay_annotations->ids;
        lines.push_back({{"event", "Annotations"}, {"ids", ids}});
      }
      if (state_->boards_revision != boards_revision_) {
        boards_revision_ = state_->boards_revision;
        std::vector<std::uint64_t> ids;
        for (const auto& [board_id, board] : state_->boards) ids.push_back(board_id);
        lines.push_back({{"event", "Boards"}, {"ids", ids}});
      }
      // Pings have no revision, so the newest time printed so far serves as the mark: a ping still
      // in the list at the next call is skipped.
      for (const PingMark& ping : state_->pings) {
        if (ping.created_at <= last_ping_) continue;
        last_ping_ = ping.created_at;
        lines.push_back({{"event", "Ping"}, {"user_id", ping.user_id}, {"x", ping.pos[0]}, {"y", ping.pos[1]}});
      }
    }
    // The receivers belong to the watcher, so they are drained without the state's lock. Just the
    // number of draw commands is printed, not their content.
    for (auto& [replay_id, receiver] : frames_) {
      while (auto frame = receiver.try_recv()) {
        lines.push_back({{"event", "Frame"},
                         {"replay_id", replay_id},
                         {"frame_index", frame->frame_index},
                         {"commands", frame->commands.size()}});
      }
    }
    for (const json& line : lines) print(line);
  }

 private:
  std::shared_ptr<SessionState> state_;
  std::map<std::uint64_t, Receiver<FrameItem>> frames_;
  std::uint64_t annotations_revision_ = 0;
  std::uint64_t boards_revision_ = 0;
  transport::TimePoint last_ping_{};
};

// The id picks the position, which makes lines distinguishable: id 207 gives x = 7 and a line from
// (7, 0) to (17, 10). Ids that differ by 100 give the same line.
Annotation line_annotation(std::uint64_t id) {
  const float x = static_cast<float>(id % 100);
  return proto::annotation::Line{{x, 0.0F}, {x + 10.0F, 10.0F}, {255, 255, 0, 255}, 2.0F};
}

// Points scattered over the map from a fixed sequence, so that the stroke does not compress.
Annotation stroke_annotation(std::uint64_t id, std::size_t points) {
  proto::annotation::FreehandStroke stroke{{}, {0, 255, 255, 255}, 2.0F};
  stroke.points.reserve(points);
  // Seeded from the id alone, so the same id and point count give the same stroke on every run.
  // The unsigned products wrap around by definition, which the sequence relies on.
  std::uint64_t seed = id * 0x9E3779B97F4A7C15ULL + 1;
  const auto next = [&] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift keeps the top 24 bits, which a float holds exactly. Dividing by 2^24 gives a value
    // from 0 to just below 1, scaled to -1500 up to just below 1500; for example 8388608 becomes
    // 0.5 and then 0.
    return static_cast<float>(seed >> 40) / static_cast<float>(1ULL << 24) * 3000.0F - 1500.0F;
  };
  // Inside braces the two calls run left to right, so the first coordinate reliably takes the
  // earlier number.
  for (std::size_t i = 0; i < points; ++i) stroke.points.push_back({next(), next()});
  return stroke;
}

// Encodes the bundle as a whole protocol message once, while the host is being configured, and
// hands it out as shared read-only bytes.
SharedBytes small_asset_bundle() {
  proto::AssetBundle bundle;
  bundle.ship_icons.push_back(proto::IconAsset{"Destroyer", {1, 2, 3, 4}, 1, 1});
  auto encoded = proto::encode_message(CollabMessage{std::move(bundle)});
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(encoded).value());
}

// Runs on the main thread and mostly just queues work on the session's channels without waiting;
// results show up later as events or through Watcher. Fields left out of a command take defaults.
// frame_index and leaving belong to main's loop and are updated here.
void handle_command(const std::string& text, CollabSession& session, bool hosting, std::uint32_t& frame_index,
                    bool& leaving) {
  json command;
  try {
    command = json::parse(text);
  } catch (const json::exception&) {
    print({{"error", "not a JSON command"}});
    return;
  }
  const std::string name = command.value("cmd", "");
  if (name == "leave") {
    // Leaving is only a request: main keeps looping until the session reports its end. The flag
    // stops the end of input from sending a second Leave.
    session.commands.try_send(command::Leave{});
    leaving = true;
  } else if (name == "ping") {
    session.actions.try_send(action::Ping{{command.value("x", 0.0F), command.value("y", 0.0F)}});
  } else if (name == "annotation") {
    const auto id = command.value<std::uint64_t>("id", 1);
    // The user id is copied out under the lock, which is released before a possibly long stroke is
    // built.
    std::uint64_t me = 0;
    {
      std::lock_guard lock(session.state->lock);
      me = session.state->my_user_id;
    }
    const auto points = command.value<std::size_t>("points", 0);
    // A missing or zero "points" draws the plain line; `"points":500` draws a stroke of 500
    // points.
    Annotation drawn = points > 0 ? stroke_annotation(id, points) : line_annotation(id);
    session.actions.try_send(action::Annotation{annotation_op::Set{std::nullopt, std::move(drawn), id, me}});
  } else if (name == "board") {
    // Without an id the board is number 1, so two such commands refer to the same board.
    session.actions.try_send(action::TacticsMapOpened{.map_name = "Map",
                                                      .display_name = command.value("title", std::string("Board")),
                                                      .map_image_png = {},
                                                      .space_size = std::nullopt,
                                                      .map_id = 1,
                                                      .board_id = command.value<std::uint64_t>("id", 1),
                                                      .owner_id = 0});
  } else if (name == "close_board") {
    session.actions.try_send(action::TacticsMapClosed{command.value<std::uint64_t>("id", 1)});
  } else if (name == "cursors") {
    // Cursors are listed on request only; Watcher does not report their movement.
    std::vector<std::uint64_t> ids;
    {
      std::lock_guard lock(session.state->lock);
      for (const PeerCursor& cursor : session.state->cursors) ids.push_back(cursor.user_id);
    }
    print({{"event", "Cursors"}, {"user_ids", ids}});
  } else if (name == "frame" && hosting) {
    // The index counts from 0 across the whole run, while total_frames stays at 1000 whatever the
    // index. On a joiner this command falls through to the unknown-command error.
    FrameItem frame;
    frame.replay_id = SHARED_REPLAY_ID;
    frame.frame_index = frame_index++;
    frame.total_frames = 1000;
    frame.commands.emplace_back(DrawCommand::TorpedoDot{});
    session.frames.try_send(std::move(frame));
  } else {
    print({{"error", "unknown command"}, {"cmd", name}});
  }
}

}  // namespace

// Starts the session, then polls on one thread: print events, report shared changes, run commands,
// sleep, until the session is over. The exit status is 0 after a normal end, 1 when the session
// failed without being active, and 2 for bad arguments.
int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) {
    std::cerr << "usage: qh-collab-peer (--host REPLAY | --join TOKEN) [--name NAME] [--port PORT] [--data DIR] "
                 "[--loopback] [--map-port [--igd URL] [--natpmp GATEWAY]] [--stun HOST:PORT]\n";
    return 2;
  }
  // Warnings such as a refused connection are what an operator of a host needs to see.
  krev_core::logging::get("qh_collab_client::peer")
      ->sinks()
      .push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
  // This logger is handed to the port mapping below and also carries the reachability line, so
  // both reach standard error.
  const auto mapping_log = krev_core::logging::get("qh_collab_client::peer::port_mapping");
  mapping_log->sinks().push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
  std::shared_ptr<transport::CollabTransport> net = transport::make_quic_transport();
  if (options->alpn) net = std::make_shared<OtherProtocol>(std::move(net), *options->alpn);
  auto state = std::make_shared<SessionState>();
  const bool hosting = options->host_replay.has_value();
  SessionConfig config;
  if (hosting) {
    session_config::Host host{VERSION, options->name};
    host.port = options->port;
    host.loopback_only = options->loopback;
    if (options->assets) host.asset_bundle->bytes = small_asset_bundle();
    // --loopback wins over --map-port: an endpoint reachable from this machine alone has no use
    // for a forwarded port.
    if (options->map_port && !options->loopback) {
      transport::PortMappingOptions mapping;
      mapping.igd_description_url = options->igd_url;
      mapping.natpmp_gateway = options->natpmp_gateway;
      // Without --data no record file is set.
      if (!options->data.empty()) mapping.record_file = options->data / "port_mapping.json";
      mapping.log = mapping_log;
      host.port_mapping = mapping;
    }
    host.stun_server = options->stun_server;
    config = std::move(host);
  } else {
    config = session_config::Join{*options->join_token, options->name, VERSION};
  }
  // The session, the watcher and this function share one SessionState, which is why each access to
  // it below takes its lock.
  CollabSession session = start_session(net, std::move(config), state);
  Watcher watcher(state);

  // nullopt marks the end of input. An empty line is a different thing: it arrives as an empty
  // string and is answered as not being JSON.
  auto [line_sender, lines] = make_channel<std::optional<std::string>>();
  // getline blocks until input arrives, so joining this thread could hang the program after the
  // session has ended. It is detached instead, and it owns its sender rather than referring to
  // main's locals.
  std::thread([sender = std::move(line_sender)] {
    std::string line;
    while (std::getline(std::cin, line)) sender.try_send(line);
    sender.try_send(std::nullopt);
  }).detach();

  // leaving means that a Leave was requested, ended that the loop may stop; events are still
  // printed between the two.
  bool leaving = false;
  bool ended = false;
  int status = 0;
  std::uint32_t frame_index = 0;
  while (!ended) {
    // Events are drained before report(), so a replay announced in this pass is already watched
    // when frames are collected.
    while (auto event = session.events.try_recv()) {
      print(event_json(*event));
      if (std::holds_alternative<event::Started>(*event) && hosting) {
        std::string token;
        {
          std::lock_guard lock(state->lock);
          token = state->token.value_or("");
        }
        {
          std::optional<transport::Reachability> reach;
          {
            std::lock_guard lock(state->lock);
            reach = state->reachability;
          }
          // Logged only if the session has stored a result. The "; " appears just when there is a
          // detail to follow it.
          if (reach) {
            mapping_log->info("Reachability: {}, public address {}{}{}",
                              reach->kind == transport::Reachability::Kind::Internet ? "from the internet" : "not from the internet",
                              reach->public_address ? reach->public_address->to_string() : std::string("none"),
                              reach->detail.empty() ? "" : "; ", reach->detail);
          }
        }
        // The token goes to standard output only, on a line of its own; it is this program's answer, never a
        // log line.
        {
          std::lock_guard lock(print_mutex());
          std::cout << token << std::endl;
        }
        ReplayInfo replay;
        replay.replay_id = SHARED_REPLAY_ID;
        // Only the file name is shared, not the host's folders: "games/a.replay" becomes
        // "a.replay".
        replay.replay_name = std::filesystem::path(*options->host_replay).filename().string();
        session.commands.try_send(command::OpenReplay{replay});
      }
      // Replays already open when this peer joins arrive in this list; later ones come as
      // ReplayOpened.
      if (const auto* info = std::get_if<event::SessionInfoReceived>(&*event)) {
        for (const ReplayInfo& replay : info->open_replays) watcher.watch_replay(replay.replay_id);
      }
      if (const auto* opened = std::get_if<event::ReplayOpened>(&*event))
        watcher.watch_replay(opened->replay.replay_id);
      if (std::holds_alternative<event::Ended>(*event)) ended = true;
      if (std::holds_alternative<event::Error>(*event) || std::holds_alternative<event::Rejected>(*event)) {
        // A hosted session ends after its Error; a joining one ends when it failed before the handshake.
        bool started = false;
        {
          std::lock_guard lock(state->lock);
          // An error during an active session is only printed, and the loop goes on until Ended
          // arrives. In any other state the loop stops here with status 1, without waiting for
          // Ended.
          started = state->status.kind == SessionStatus::Kind::Active;
        }
        if (!started) {
          ended = true;
          status = 1;
        }
      }
    }
    watcher.report();
    while (auto line = lines.try_recv()) {
      // The end of standard input counts as a leave command, unless one was already given.
      if (!*line) {
        if (!leaving) session.commands.try_send(command::Leave{});
        leaving = true;
      } else {
        handle_command(**line, session, hosting, frame_index, leaving);
      }
    }
    // Everything above polls without blocking, so this pause keeps the loop from using a whole
    // core, at the cost of about 10 ms of delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Lets the session's task finish before the session, the watcher and the other locals are
  // destroyed.
  session.task->wait();
  return status;
}
