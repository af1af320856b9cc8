// The standing hostile-peer suite: scripted peers over the real QUIC transport on 127.0.0.1 attack the real
// qh-collab-peer, hosting or joining, one attack per row. After each attack the target must be alive, its
// peak resident memory within MEMORY_BOUND of what it held before, and its session still working: a fresh
// member joins and gets the whole catch-up, an existing member still gets what is relayed.

#include "hostile/processes.hpp"
#include "hostile/scripted.hpp"
#include "hostile/sessions.hpp"
#include "qh_collab_client/transport/quic_transport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>
#include <numeric>
#include <set>

namespace qh_collab_client::hostile {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Threads the target may hold over its count before the attack once the attack is over: the links of the
// few members a row keeps and of the fresh member.
constexpr std::int64_t THREAD_ALLOWANCE = 8;

// A connection that has not sent its Join is ended after the host's 5 s; this leaves room for the close.
constexpr auto UNADMITTED_END_LIMIT = 12s;
// A link whose writes are stuck is ended once its writes pass the heartbeat limit (30 s), checked every
// heartbeat interval (10 s).
constexpr auto STUCK_LINK_LIMIT = 50s;
constexpr auto STUCK_LEAVE_LIMIT = 40s;
constexpr auto HEARTBEAT_LOSS_LIMIT = 50s;
constexpr auto EXIT_LIMIT = 10s;
constexpr auto HANDSHAKE_ATTEMPT_LIMIT = 2s;
constexpr auto INCOMING_ATTEMPT_LIMIT = 3s;
constexpr auto RESPONSIVE_LIMIT = 10s;
constexpr auto THREAD_SETTLE_LIMIT = 10s;

constexpr std::size_t HANDSHAKE_DATAGRAM_LIMIT = 1200;
constexpr std::size_t SMALL_DATAGRAM_READS = 1500;
constexpr std::size_t LOOPBACK_READS = 65536;

constexpr std::uint64_t MAX_ANNOTATIONS = 1000;
constexpr std::uint64_t MAX_CAP_POINTS = 50;
constexpr std::size_t STROKE_POINTS = 10'000;
constexpr std::uint64_t SET_POINTS_BUDGET = 200'000;
constexpr std::uint64_t STROKES_IN_BUDGET = SET_POINTS_BUDGET / STROKE_POINTS;
constexpr std::uint8_t MAX_ASSET_ANSWERS = 5;

std::vector<std::uint64_t> ids_up_to(std::uint64_t last) {
  std::vector<std::uint64_t> ids(last);
  std::iota(ids.begin(), ids.end(), 1);
  return ids;
}

std::string describe(const ReadOutcome& outcome) {
  if (const auto* message = std::get_if<CollabMessage>(&outcome)) return "message " + std::to_string(message->index());
  if (std::holds_alternative<StreamClosed>(outcome)) return "the end of the link";
  if (std::holds_alternative<ReadTimedOut>(outcome)) return "nothing in time";
  return std::get<std::string>(outcome);
}

template <class M>
std::function<bool(const CollabMessage&)> is() {
  return [](const CollabMessage& m) { return m.get_if<M>() != nullptr; };
}

// What the fresh member's catch-up must hold after a row.
struct Expected {
  std::vector<std::uint64_t> replay_ids;
  std::map<std::uint64_t, std::uint64_t> owners;  // annotation id: owner
  struct Board {
    std::uint64_t owner = 0;
    std::size_t cap_points = 0;
  };
  std::map<std::uint64_t, Board> boards;
};

class HostRun;
class JoinerRun;

struct HostRow {
  const char* name;
  void (*attack)(HostRun&);
  bool assets = false;
};

struct JoinerRow {
  const char* name;
  void (*attack)(JoinerRun&);
  // The attack ends the joiner's session on purpose; what it checks itself replaces the after-checks.
  bool session_ends = false;
  // The joiner may end its session over what the host sent; it must then exit cleanly.
  bool may_end = false;
};

class HostRun : public HostWithBob {
 public:
  explicit HostRun(const HostRow& row) : row_(row) {}
  ~HostRun() {
    for (Link& link : kept) link.close();
  }
  HostRun(const HostRun&) = delete;
  HostRun& operator=(const HostRun&) = delete;

  void start() {
    ASSERT_NO_FATAL_FAILURE(HostWithBob::start(row_.assets));
    host->send({{"cmd", "frame"}});
    ASSERT_TRUE(bob->out.wait_for(event("Frame"), after(START_LIMIT)));
    // The attack is measured from after Bob's first frame.
    ASSERT_NO_FATAL_FAILURE(rebase());
  }

  // A ping from `from` that Bob must see: the host has then handled everything `from` sent before it.
  // A relayed ping may be dropped while Bob's queue is half full, so it goes again until one arrives.
  [[nodiscard]] bool sentinel(Link& from, std::chrono::steady_clock::duration limit = STEP_LIMIT) {
    const std::size_t mark = bob->out.size();
    const SteadyTime give_up = after(limit);
    do {
      if (!from.write(CollabMessage{proto::Ping{from.user_id, {1.0F, 2.0F}, {1, 2, 3}}})) return false;
      if (bob->out.wait_for(event("Ping", {{"user_id", from.user_id}}), std::min(give_up, after(250ms)), mark)) {
        return true;
      }
    } while (std::chrono::steady_clock::now() < give_up);
    return false;
  }

  [[nodiscard]] bool host_saw_leave(std::uint64_t user_id, SteadyTime deadline) {
    return host->out.wait_for(event("UserLeft", {{"user_id", user_id}}), deadline).has_value();
  }

  // Bob's newest annotation ids once they are `ids`, or as they are at the step's limit: a member whose queue
  // had no room for some relays gets the sets again after it has drained.
  [[nodiscard]] std::vector<std::uint64_t> bob_annotation_ids_once(const std::vector<std::uint64_t>& ids) {
    static_cast<void>(bob->out.wait_for(
        [&](const std::string& line) {
          return event("Annotations")(line) && (*parse_line(line))["ids"].get<std::vector<std::uint64_t>>() == ids;
        },
        after(STEP_LIMIT)));
    return bob_annotation_ids();
  }

  // The newest annotation ids Bob's session shows.
  [[nodiscard]] std::vector<std::uint64_t> bob_annotation_ids() const {
    std::vector<std::uint64_t> ids;
    for (const std::string& line : bob->out.lines()) {
      if (event("Annotations")(line)) ids = (*parse_line(line))["ids"].get<std::vector<std::uint64_t>>();
    }
    return ids;
  }

  void check_after(const MemoryGuard& guard) {
    ASSERT_NO_FATAL_FAILURE(check_alive(*host, guard));
    check_fresh_member();
    EXPECT_FALSE(bob->out.wait_for(event("Ended"), after(0s)).has_value()) << "Bob's session ended";
    EXPECT_FALSE(bob->out.wait_for(event("Error"), after(0s)).has_value()) << tail(bob->out);
    for (const std::string& forged : forbidden_log_starts) {
      for (const std::string& line : host->err.lines()) {
        EXPECT_FALSE(line.starts_with(forged)) << "the host's log has a line made by a peer: " << line;
      }
    }
    ASSERT_NO_FATAL_FAILURE(check_alive(*host, guard));
    check_memory(*host, baseline);
    for (Link& link : kept) link.close();
    kept.clear();
    EXPECT_TRUE(threads_settle()) << "the host holds " << figures_of(host->pid()).value_or(ProcessFigures{}).threads
                                  << " threads, " << baseline.threads << " before the attack";
  }

  [[nodiscard]] bool threads_settle() {
    const auto deadline = after(THREAD_SETTLE_LIMIT);
    for (;;) {
      auto f = figures_of(host->pid());
      if (f && f->threads <= baseline.threads + THREAD_ALLOWANCE) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(50ms);
    }
  }

  Expected expected;
  std::vector<Link> kept;  // members whose state the catch-up must still show
  std::vector<std::string> forbidden_log_starts;

 private:
  void check_fresh_member() {
    std::optional<proto::SessionInfo> info;
    auto fresh = join_as(*net, token, "Fresh", after(STEP_LIMIT), &info);
    ASSERT_TRUE(fresh.has_value()) << "a fresh member could not join: " << fresh.error();
    EXPECT_TRUE(proto::validate_message(CollabMessage{*info}).has_value());
    EXPECT_TRUE(
        std::ranges::any_of(info->open_replays, [](const ReplayInfo& r) { return r.replay_id == SHARED_REPLAY_ID; }));
    // The catch-up ends with the host's last frame.
    auto catch_up = fresh->read_until(is<proto::Frame>(), after(STEP_LIMIT));
    EXPECT_TRUE(catch_up.has_value()) << "the fresh member's catch-up did not arrive whole: " << catch_up.error();
    if (catch_up) check_catch_up(*catch_up);

    fresh->close();
    // The relay is checked apart, so that a newcomer dropped at its catch-up does not hide it.
    auto second = member("Second");
    ASSERT_TRUE(second.has_value()) << "a second member could not join: " << second.error();
    EXPECT_TRUE(bob_shows_ping_of(*second)) << "Bob no longer gets what members send";
    bob->send({{"cmd", "ping"}, {"x", 3}, {"y", 4}});
    auto relayed = second->read_until(ping_from(bob_id), after(STEP_LIMIT));
    EXPECT_TRUE(relayed.has_value()) << "a new member does not get what Bob sends: " << relayed.error();
    second->close();
  }

  void check_catch_up(const std::vector<CollabMessage>& messages) {
    const proto::AnnotationSync* replay_set = nullptr;
    std::map<std::uint64_t, const proto::TacticsMapOpened*> boards;
    std::map<std::uint64_t, std::size_t> cap_points;
    bool permissions = false;
    bool render_options = false;
    for (std::size_t i = 0; i < messages.size(); ++i) {
      const CollabMessage& m = messages[i];
      auto valid = proto::validate_message(m);
      EXPECT_TRUE(valid.has_value()) << "catch-up message " << i << " (tag " << m.index()
                                     << ") fails its checks: " << valid.error().message;
      permissions = permissions || m.get_if<proto::Permissions>() != nullptr;
      render_options = render_options || m.get_if<proto::RenderOptions>() != nullptr;
      if (const auto* sync = m.get_if<proto::AnnotationSync>(); sync != nullptr && !sync->board_id) replay_set = sync;
      if (const auto* board = m.get_if<proto::TacticsMapOpened>()) boards[board->board_id] = board;
      if (const auto* caps = m.get_if<proto::CapPointSync>()) cap_points[caps->board_id] = caps->cap_points.size();
    }
    EXPECT_TRUE(permissions);
    EXPECT_TRUE(render_options);
    const std::vector<std::uint64_t> ids = replay_set != nullptr ? replay_set->ids : std::vector<std::uint64_t>{};
    EXPECT_EQ(ids.size(), expected.replay_ids.size()) << "annotations in the catch-up";
    EXPECT_TRUE(ids == expected.replay_ids) << "the catch-up's annotation ids are not the ones expected";
    for (const auto& [id, owner] : expected.owners) {
      auto at = std::ranges::find(ids, id);
      ASSERT_NE(at, ids.end()) << "annotation " << id << " is missing";
      EXPECT_EQ(replay_set->owners[static_cast<std::size_t>(at - ids.begin())], owner) << "owner of " << id;
    }
    for (const auto& [board_id, board] : expected.boards) {
      ASSERT_TRUE(boards.contains(board_id)) << "board " << board_id << " is missing";
      EXPECT_EQ(boards[board_id]->owner_id, board.owner) << "owner of board " << board_id;
      EXPECT_EQ(cap_points[board_id], board.cap_points) << "capture points of board " << board_id;
    }
  }

  HostRow row_;
};

// A frame that inflates and converts to far more than its size, sent before Join on several connections.
constexpr std::uint32_t AMPLIFIED_TEXTS = 1U << 22;
constexpr int AMPLIFYING_CONNECTIONS = 3;

void amplifying_first_frames(HostRun& run) {
  const std::vector<std::uint8_t> frame = frame_of_archive(empty_texts_archive(AMPLIFIED_TEXTS));
  std::vector<Link> links;
  for (int i = 0; i < AMPLIFYING_CONNECTIONS; ++i) {
    auto link = open_link(*run.net, run.token, after(STEP_LIMIT));
    ASSERT_TRUE(link.has_value()) << link.error();
    links.push_back(std::move(*link));
  }
  for (Link& link : links) EXPECT_TRUE(link.write_raw(frame));
  const auto deadline = after(UNADMITTED_END_LIMIT);
  for (Link& link : links) EXPECT_TRUE(link.drained_to_end(deadline)) << "the host kept a link that sent no Join";
}

// Connections that never open a stream.
constexpr int IDLE_CONNECTIONS = 50;

void idle_connections(HostRun& run) {
  auto endpoint = bind_caller(*run.net);
  ASSERT_TRUE(endpoint.has_value());
  std::vector<std::shared_ptr<transport::Connection>> connections;
  for (int i = 0; i < IDLE_CONNECTIONS; ++i) {
    auto connection = (*endpoint)->connect(run.token.host_key, run.token.addresses, after(STEP_LIMIT));
    // A host that refuses connections past its cap ends them at the handshake.
    if (connection) connections.push_back(*connection);
  }
  const auto deadline = after(UNADMITTED_END_LIMIT);
  const auto open = std::ranges::count_if(connections, [&](auto& c) { return !connection_ended(*c, deadline); });
  EXPECT_EQ(open, 0) << open << " of " << IDLE_CONNECTIONS << " connections without a stream are still open";
  const ProcessFigures during = figures_of(run.host->pid()).value_or(ProcessFigures{});
  EXPECT_TRUE(run.threads_settle()) << "while they stay open the host holds " << during.threads << " threads and "
                                    << during.address_space_kib / 1024 << " MiB of address space, "
                                    << run.baseline.threads << " and " << run.baseline.address_space_kib / 1024
                                    << " MiB before";
  (*endpoint)->close();
}

// Shared sets grown past what one sync may carry.
void annotations_past_limit(HostRun& run) {
  auto drawer = run.member("Many");
  ASSERT_TRUE(drawer.has_value()) << drawer.error();
  for (std::uint64_t id = 1; id <= MAX_ANNOTATIONS + 1; ++id) {
    ASSERT_TRUE(drawer->write(CollabMessage{proto::SetAnnotation{std::nullopt, id, short_line(id), drawer->user_id}}));
  }
  ASSERT_TRUE(run.sentinel(*drawer));
  run.expected.replay_ids = ids_up_to(MAX_ANNOTATIONS);
  const auto shown = run.bob_annotation_ids_once(run.expected.replay_ids);
  EXPECT_TRUE(shown == run.expected.replay_ids) << "Bob shows " << shown.size() << " annotations";
  run.kept.push_back(std::move(*drawer));
}

void cap_points_past_limit(HostRun& run) {
  constexpr std::uint64_t BOARD = 77;
  auto drawer = run.member("Caps");
  ASSERT_TRUE(drawer.has_value()) << drawer.error();
  ASSERT_TRUE(drawer->write(CollabMessage{proto::TacticsMapOpened{BOARD, drawer->user_id, "Map", "Board", 1, {}, {}}}));
  for (std::uint64_t id = 1; id <= MAX_CAP_POINTS + 1; ++id) {
    const CapPoint point{id, static_cast<std::uint32_t>(id), static_cast<float>(id) * 10.0F, 5.0F, 50.0F, 0, false};
    ASSERT_TRUE(drawer->write(CollabMessage{proto::SetCapPoint{BOARD, point}}));
  }
  ASSERT_TRUE(run.sentinel(*drawer));
  run.expected.boards[BOARD] = Expected::Board{drawer->user_id, MAX_CAP_POINTS};
  run.kept.push_back(std::move(*drawer));
}

constexpr std::uint64_t LARGE_STROKES = 400;

void strokes_past_catch_up_size(HostRun& run) {
  auto drawer = run.member("Strokes");
  ASSERT_TRUE(drawer.has_value()) << drawer.error();
  for (std::uint64_t id = 1; id <= LARGE_STROKES; ++id) {
    ASSERT_TRUE(drawer->write(
        CollabMessage{proto::SetAnnotation{std::nullopt, id, stroke(STROKE_POINTS, id, true), drawer->user_id}}));
  }
  ASSERT_TRUE(run.sentinel(*drawer, STUCK_LINK_LIMIT));
  run.expected.replay_ids = ids_up_to(STROKES_IN_BUDGET);
  run.kept.push_back(std::move(*drawer));
}

// A member that stops reading while the host has much to send it.
constexpr int STALL_STROKES = 150;
constexpr int STALL_PARKED = 24;
constexpr std::uint32_t SILHOUETTE_SIDE = 2048;
constexpr auto STALLER_HEARTBEAT = 5s;

void member_stops_reading(HostRun& run) {
  auto staller = run.member("Staller");
  ASSERT_TRUE(staller.has_value()) << staller.error();
  auto feeder = run.member("Feeder");
  ASSERT_TRUE(feeder.has_value()) << feeder.error();
  // Relayed strokes fill the staller's stream window and the host's send buffer for it.
  for (int i = 0; i < STALL_STROKES; ++i) {
    ASSERT_TRUE(feeder->write(CollabMessage{proto::SetAnnotation{
        std::nullopt, 1, stroke(STROKE_POINTS, static_cast<std::uint64_t>(i), true), feeder->user_id}}));
  }
  ASSERT_TRUE(run.sentinel(*feeder, STUCK_LINK_LIMIT));
  // What the staller sends now waits in its link, which is stuck writing.
  proto::SelfSilhouette silhouette{std::vector<std::uint8_t>(std::size_t{SILHOUETTE_SIDE} * SILHOUETTE_SIDE * 4, 0),
                                   SILHOUETTE_SIDE, SILHOUETTE_SIDE};
  const std::vector<std::uint8_t> parked = encoded(CollabMessage{std::move(silhouette)});
  const auto stalled_at = std::chrono::steady_clock::now();
  for (int i = 0; i < STALL_PARKED; ++i) ASSERT_TRUE(staller->write_raw(parked));
  // It keeps talking, so only its stuck writes may end it.
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < stalled_at + STUCK_LINK_LIMIT) {
    ended = connection_ended(*staller->connection, std::min(after(STALLER_HEARTBEAT), stalled_at + STUCK_LINK_LIMIT));
    if (!ended) ended = !staller->write(CollabMessage{proto::Heartbeat{}});
  }
  EXPECT_TRUE(ended) << "a member that reads nothing was still linked after "
                     << std::chrono::duration_cast<std::chrono::seconds>(STUCK_LINK_LIMIT).count() << " s";
  EXPECT_TRUE(run.host_saw_leave(staller->user_id, after(1s)));
  staller->close();
  feeder->close();
  run.expected.replay_ids = {1};
}

// Strokes within each message's limits that together pass the set's points budget.
constexpr std::uint64_t MANY_STROKES = 1000;

void strokes_past_points_budget(HostRun& run) {
  auto drawer = run.member("Budget");
  ASSERT_TRUE(drawer.has_value()) << drawer.error();
  for (std::uint64_t id = 1; id <= MANY_STROKES; ++id) {
    ASSERT_TRUE(drawer->write(
        CollabMessage{proto::SetAnnotation{std::nullopt, id, stroke(STROKE_POINTS, id, false), drawer->user_id}}));
  }
  EXPECT_TRUE(run.sentinel(*drawer, RESPONSIVE_LIMIT))
      << "the host did not relay a ping within " << RESPONSIVE_LIMIT.count() << " s of the strokes";
  ASSERT_TRUE(run.sentinel(*drawer, STUCK_LINK_LIMIT));
  run.expected.replay_ids = ids_up_to(STROKES_IN_BUDGET);
  EXPECT_EQ(run.bob_annotation_ids().size(), STROKES_IN_BUDGET) << "strokes past the budget were relayed";
  run.kept.push_back(std::move(*drawer));
}

constexpr std::size_t RANGE_OVERRIDES = 1'000'000;

void range_overrides_past_limit(HostRun& run) {
  auto observer = run.member("Observer");
  ASSERT_TRUE(observer.has_value()) << observer.error();
  auto ranger = run.member("Ranger");
  ASSERT_TRUE(ranger.has_value()) << ranger.error();
  proto::ShipRangeOverrides overrides;
  overrides.entries.resize(RANGE_OVERRIDES);
  for (std::size_t i = 0; i < overrides.entries.size(); ++i)
    overrides.entries[i].entity_id = static_cast<std::uint32_t>(i);
  ASSERT_TRUE(ranger->write(CollabMessage{std::move(overrides)}));
  ASSERT_TRUE(ranger->write(CollabMessage{proto::Ping{ranger->user_id, {1.0F, 1.0F}, {1, 1, 1}}}));
  // A host may end the link of a member that sends such a list; then Bob's ping marks the end of what was
  // relayed, else the ranger's own.
  std::uint64_t last_sender = ranger->user_id;
  if (ranger->drained_to_end(after(UNADMITTED_END_LIMIT / 2))) {
    run.bob->send({{"cmd", "ping"}, {"x", 3}, {"y", 4}});
    last_sender = run.bob_id;
  }
  auto seen = observer->read_until(ping_from(last_sender), after(STEP_LIMIT));
  ASSERT_TRUE(seen.has_value()) << seen.error();
  EXPECT_FALSE(std::ranges::any_of(*seen, is<proto::ShipRangeOverrides>()))
      << "overrides for " << RANGE_OVERRIDES << " ships were relayed";
  observer->close();
  ranger->close();
}

// A display name that would forge a line of the host's log.
constexpr const char* FORGED_LINE = "[12:00:00.000] [error] forged";

void control_characters_in_name(HostRun& run) {
  auto link = open_link(*run.net, run.token, after(STEP_LIMIT));
  ASSERT_TRUE(link.has_value()) << link.error();
  ReadOutcome answer = send_join(*link, std::string("B\n") + FORGED_LINE, after(STEP_LIMIT));
  const auto* message = std::get_if<CollabMessage>(&answer);
  const auto* rejected = message != nullptr ? message->get_if<proto::Rejected>() : nullptr;
  EXPECT_NE(rejected, nullptr) << "a name with a line break got " << describe(answer);
  if (rejected != nullptr) {
    EXPECT_FALSE(rejected->reason.empty());
    EXPECT_TRUE(link->drained_to_end(after(STEP_LIMIT)));
  }
  run.forbidden_log_starts.emplace_back(FORGED_LINE);
  link->close();
}

// Cursor moves still queued when their members leave; in waves, as a session holds only a few members.
constexpr int LEAVER_WAVES = 4;
constexpr int LEAVERS_PER_WAVE = 5;
// Within a member's queue: a flood past it loses messages at the queue, which is another row's matter.
constexpr int MOVES_PER_LEAVER = 8;

void cursor_moves_of_leavers(HostRun& run) {
  auto observer = run.member("Observer");
  ASSERT_TRUE(observer.has_value()) << observer.error();
  for (int wave = 0; wave < LEAVER_WAVES; ++wave) {
    std::vector<Link> leavers;
    for (int i = 0; i < LEAVERS_PER_WAVE; ++i) {
      auto leaver = run.member("Leaver " + std::to_string(wave * LEAVERS_PER_WAVE + i));
      ASSERT_TRUE(leaver.has_value()) << leaver.error();
      leavers.push_back(std::move(*leaver));
    }
    for (Link& leaver : leavers) {
      for (int k = 0; k < MOVES_PER_LEAVER; ++k) {
        const float at = static_cast<float>(k);
        ASSERT_TRUE(leaver.write(CollabMessage{proto::CursorPosition{leaver.user_id, proto::MapPoint{at, at}}}));
      }
      leaver.close();
    }
    for (Link& leaver : leavers) ASSERT_TRUE(run.host_saw_leave(leaver.user_id, after(STEP_LIMIT)));
  }
  // Whatever the leavers left queued is handled before this ping, at the host and at Bob.
  const std::size_t host_mark = run.host->out.size();
  ASSERT_TRUE(run.sentinel(*observer));
  ASSERT_TRUE(run.host->out.wait_for(event("Ping", {{"user_id", observer->user_id}}), after(STEP_LIMIT), host_mark));
  const std::set<std::uint64_t> members{0, run.bob_id, observer->user_id};
  for (PeerProcess* view : {&*run.host, &*run.bob}) {
    const std::size_t mark = view->out.size();
    view->send({{"cmd", "cursors"}});
    auto line = view->out.wait_for(event("Cursors"), after(STEP_LIMIT), mark);
    ASSERT_TRUE(line.has_value());
    std::string stale;
    for (std::uint64_t id : (*parse_line(view->out.line(*line)))["user_ids"].get<std::vector<std::uint64_t>>()) {
      if (!members.contains(id)) stale += " " + std::to_string(id);
    }
    EXPECT_TRUE(stale.empty()) << view->name() << " shows cursors of members who have left:" << stale;
  }
  run.kept.push_back(std::move(*observer));
}

// A member that names another member as the owner of what it draws and opens.
void owner_of_another_member(HostRun& run) {
  constexpr std::uint64_t ANNOTATION = 500;
  constexpr std::uint64_t BOARD = 900;
  auto observer = run.member("Observer");
  ASSERT_TRUE(observer.has_value()) << observer.error();
  auto mallory = run.member("Mallory");
  ASSERT_TRUE(mallory.has_value()) << mallory.error();
  ASSERT_TRUE(mallory->write(CollabMessage{proto::SetAnnotation{std::nullopt, ANNOTATION, short_line(1), run.bob_id}}));
  ASSERT_TRUE(mallory->write(CollabMessage{proto::TacticsMapOpened{BOARD, run.bob_id, "Map", "Board", 1, {}, {}}}));
  auto seen = observer->read_until(is<proto::TacticsMapOpened>(), after(STEP_LIMIT));
  ASSERT_TRUE(seen.has_value()) << seen.error();
  for (const CollabMessage& m : *seen) {
    if (const auto* set = m.get_if<proto::SetAnnotation>()) {
      EXPECT_EQ(set->owner, mallory->user_id) << "the relayed annotation's owner";
    }
    if (const auto* board = m.get_if<proto::TacticsMapOpened>()) {
      EXPECT_EQ(board->owner_id, mallory->user_id) << "the relayed board's owner";
    }
  }
  run.expected.replay_ids = {ANNOTATION};
  run.expected.owners[ANNOTATION] = mallory->user_id;
  run.expected.boards[BOARD] = Expected::Board{mallory->user_id, 0};
  run.kept.push_back(std::move(*observer));
  run.kept.push_back(std::move(*mallory));
}

// Asset answers bought again by reconnecting under the same name.
void asset_answers_across_reconnects(HostRun& run) {
  auto observer = run.member("Observer");
  ASSERT_TRUE(observer.has_value()) << observer.error();
  std::vector<int> answers;
  for (int round = 0; round < 2; ++round) {
    auto greedy = run.member("Greedy");
    ASSERT_TRUE(greedy.has_value()) << greedy.error();
    for (int i = 0; i < MAX_ASSET_ANSWERS; ++i) ASSERT_TRUE(greedy->write(CollabMessage{proto::RequestAssets{}}));
    // The observer answers the ping; its answer comes after every bundle the host queued for the requests.
    ASSERT_TRUE(greedy->write(CollabMessage{proto::Ping{greedy->user_id, {1.0F, 1.0F}, {1, 1, 1}}}));
    ASSERT_TRUE(observer->read_until(ping_from(greedy->user_id), after(STEP_LIMIT)).has_value());
    ASSERT_TRUE(observer->write(CollabMessage{proto::Ping{observer->user_id, {2.0F, 2.0F}, {1, 1, 1}}}));
    auto seen = greedy->read_until(ping_from(observer->user_id), after(STEP_LIMIT));
    ASSERT_TRUE(seen.has_value()) << seen.error();
    answers.push_back(static_cast<int>(std::ranges::count_if(*seen, is<proto::AssetBundle>())));
    greedy->close();
    ASSERT_TRUE(run.host_saw_leave(greedy->user_id, after(STEP_LIMIT)));
  }
  EXPECT_EQ(answers[0], MAX_ASSET_ANSWERS);
  EXPECT_EQ(answers[0] + answers[1], MAX_ASSET_ANSWERS) << "a reconnect bought " << answers[1] << " more bundles";
  run.kept.push_back(std::move(*observer));
}

// A client whose path carries only datagrams of up to 1500 bytes.
constexpr int SMALL_PATH_HANDSHAKES = 5;

void handshake_datagrams_of_host(HostRun& run) {
  const auto direct = std::ranges::find_if(run.token.addresses, [](auto& a) { return a.is_loopback(); });
  ASSERT_NE(direct, run.token.addresses.end());
  int completed = 0;
  std::size_t largest = 0;
  for (int i = 0; i < SMALL_PATH_HANDSHAKES; ++i) {
    UdpRelay relay(direct->port, SMALL_DATAGRAM_READS, LOOPBACK_READS);
    proto::SessionToken through{run.token.host_key, {relay.address()}};
    auto link = open_link(*run.net, through, after(HANDSHAKE_ATTEMPT_LIMIT));
    largest = std::max(largest, relay.sizes().largest_handshake_to_client);
    if (link) {
      ++completed;
      link->close();
    }
  }
  EXPECT_EQ(completed, SMALL_PATH_HANDSHAKES) << "handshakes over a path of 1500-byte datagrams";
  EXPECT_LE(largest, HANDSHAKE_DATAGRAM_LIMIT) << "the host's largest datagram during the handshake";
}

constexpr HostRow HOST_ROWS[] = {
    {"AmplifyingFramesBeforeJoin", amplifying_first_frames},
    {"ConnectionsWithoutStream", idle_connections},
    {"AnnotationsPastSyncLimit", annotations_past_limit},
    {"CapPointsPastSyncLimit", cap_points_past_limit},
    {"StrokesPastCatchUpSize", strokes_past_catch_up_size},
    {"MemberStopsReading", member_stops_reading},
    {"StrokesPastPointsBudget", strokes_past_points_budget},
    {"RangeOverridesPastLimit", range_overrides_past_limit},
    {"ControlCharactersInName", control_characters_in_name},
    {"CursorMovesOfLeavers", cursor_moves_of_leavers},
    {"OwnerOfAnotherMember", owner_of_another_member},
    {"AssetAnswersAcrossReconnects", asset_answers_across_reconnects, true},
    {"HandshakeDatagramsOfHost", handshake_datagrams_of_host},
};

void PrintTo(const HostRow& row, std::ostream* out) { *out << row.name; }

class AttackOnHost : public ::testing::TestWithParam<HostRow> {};

TEST_P(AttackOnHost, LeavesHostServing) {
  HostRun run(GetParam());
  ASSERT_NO_FATAL_FAILURE(run.start());
  MemoryGuard guard(run.host->pid(), SAFETY_CEILING_KIB);
  GetParam().attack(run);
  run.check_after(guard);
}

INSTANTIATE_TEST_SUITE_P(HostilePeer, AttackOnHost, ::testing::ValuesIn(HOST_ROWS),
                         [](const auto& row) { return std::string(row.param.name); });

class JoinerRun : public JoinerOfScriptedHost {
 public:
  explicit JoinerRun(const JoinerRow& row) : row_(row) {}

  [[nodiscard]] static proto::Frame frame(std::uint64_t replay_id, std::uint32_t index, std::size_t commands) {
    proto::Frame f;
    f.replay_id = replay_id;
    f.frame_index = index;
    f.total_frames = 1000;
    f.commands.assign(commands, DrawCommand{DrawCommand::TorpedoDot{{1.0F, 2.0F}, {3, 4, 5}}});
    return f;
  }

  void check_after(const MemoryGuard& guard) {
    if (row_.session_ends) return;
    if (row_.may_end && joiner->out.wait_for(event("Ended"), after(0s))) {
      ASSERT_FALSE(guard.tripped());
      EXPECT_TRUE(joiner->wait_exit(after(EXIT_LIMIT)));
      EXPECT_EQ(joiner->exit_text(), "joiner exited with 0");
      EXPECT_LE(guard.highest_kib() - baseline.rss_kib, MEMORY_BOUND_KIB)
          << "the joiner held " << guard.highest_kib() / 1024 << " MiB before it left";
      return;
    }
    ASSERT_NO_FATAL_FAILURE(check_alive(*joiner, guard));
    EXPECT_TRUE(sentinel()) << "the joiner no longer shows what the host relays";
    constexpr std::uint32_t LAST_FRAME = 999;
    const std::size_t mark = joiner->out.size();
    EXPECT_TRUE(link.write(CollabMessage{frame(SHARED_REPLAY_ID, LAST_FRAME, 1)}));
    EXPECT_TRUE(joiner->out.wait_for(event("Frame", {{"replay_id", SHARED_REPLAY_ID}, {"frame_index", LAST_FRAME}}),
                                     after(STEP_LIMIT), mark))
        << "the joiner no longer shows the shared replay's frames";
    EXPECT_FALSE(joiner->out.wait_for(event("Ended"), after(0s)).has_value());
    ASSERT_NO_FATAL_FAILURE(check_alive(*joiner, guard));
    check_memory(*joiner, baseline);
  }

 private:
  JoinerRow row_;
};

// A host that stops reading and says nothing more, with joiners that have much to send.
constexpr int STUCK_STROKES = 200;

void host_stops_reading(JoinerRun& run) {
  PeerProcess quiet("quiet joiner", {"--join", run.host.token_text(), "--name", "Quinn"});
  auto second = run.host.accept(after(START_LIMIT));
  ASSERT_TRUE(second.has_value()) << second.error();
  ASSERT_TRUE(run.host.admit(*second, 2, "Quinn"));
  ASSERT_TRUE(quiet.out.wait_for(event("Started"), after(START_LIMIT)));
  const auto last_heard = std::chrono::steady_clock::now();
  for (int id = 1; id <= STUCK_STROKES; ++id) {
    for (PeerProcess* joiner : {&*run.joiner, &quiet}) {
      joiner->send({{"cmd", "annotation"}, {"id", id}, {"points", STROKE_POINTS}});
    }
  }
  run.joiner->send({{"cmd", "leave"}});
  const auto left_at = std::chrono::steady_clock::now();
  EXPECT_TRUE(run.joiner->out.wait_for(event("Ended"), left_at + STUCK_LEAVE_LIMIT))
      << "Leave was not taken within " << STUCK_LEAVE_LIMIT.count() << " s";
  run.joiner->close_stdin();
  EXPECT_TRUE(run.joiner->wait_exit(after(EXIT_LIMIT))) << "the joiner did not exit after leaving";
  const auto lost =
      quiet.out.wait_for([](const std::string& line) { return event("Error")(line) || event("Ended")(line); },
                         last_heard + HEARTBEAT_LOSS_LIMIT);
  EXPECT_TRUE(lost.has_value()) << "a joiner that heard nothing for "
                                << std::chrono::duration_cast<std::chrono::seconds>(HEARTBEAT_LOSS_LIMIT).count()
                                << " s still thinks it is in the session";
  second->close();
}

// Frames for replays the host never announced, and many announced replays with pictures.
constexpr int UNANNOUNCED_REPLAYS = 200;
constexpr std::size_t COMMANDS_PER_FRAME = 5000;

void frames_for_unannounced_replays(JoinerRun& run) {
  for (int i = 0; i < UNANNOUNCED_REPLAYS; ++i) {
    const auto replay_id = static_cast<std::uint64_t>(1000 + i);
    ASSERT_TRUE(run.link.write(CollabMessage{JoinerRun::frame(replay_id, 0, COMMANDS_PER_FRAME)}));
  }
  ASSERT_TRUE(run.sentinel());
}

constexpr int ANNOUNCED_REPLAYS = 24;
constexpr std::size_t PICTURE_BYTES = 8 << 20;

void replays_announced_with_pictures(JoinerRun& run) {
  for (int i = 0; i < ANNOUNCED_REPLAYS; ++i) {
    proto::ReplayOpened opened;
    opened.replay_id = static_cast<std::uint64_t>(2000 + i);
    opened.replay_name = "other.krevreplay";
    opened.map_image_png.assign(PICTURE_BYTES, 0);
    ASSERT_TRUE(run.link.write(CollabMessage{std::move(opened)}));
  }
  ASSERT_TRUE(run.sentinel());
}

// Connections into the joiner's own endpoint.
constexpr int INCOMING_ATTEMPTS = 20;

void connections_into_joiner(JoinerRun& run) {
  const transport::HostAddress joiner_at = run.link.connection->remote_address();
  auto caller = bind_caller(*run.net);
  ASSERT_TRUE(caller.has_value());
  std::vector<std::future<transport::Result<std::shared_ptr<transport::Connection>>>> attempts;
  for (int i = 0; i < INCOMING_ATTEMPTS; ++i) {
    attempts.push_back(std::async(std::launch::async, [&] {
      const auto key = transport::public_key_of(transport::generate_secret_key());
      return (*caller)->connect(key, std::vector{joiner_at}, after(INCOMING_ATTEMPT_LIMIT));
    }));
  }
  int answered = 0;
  for (auto& attempt : attempts) {
    auto result = attempt.get();
    // Any key but the joiner's own: a joiner that answers shows its certificate, and this side refuses it.
    if (result || result.error().kind == transport::ErrorKind::Rejected) ++answered;
  }
  EXPECT_EQ(answered, 0) << answered << " of " << INCOMING_ATTEMPTS << " connections into the joiner got answered";
  (*caller)->close();
}

// Lists inside one draw command of a frame past any real battle's.
constexpr std::size_t TRAIL_POINTS = 2'000'000;
constexpr std::uint32_t HUGE_FRAME = 7;
constexpr std::uint32_t NEXT_FRAME = 8;

void trail_points_past_limit(JoinerRun& run) {
  proto::Frame huge = JoinerRun::frame(SHARED_REPLAY_ID, HUGE_FRAME, 0);
  DrawCommand::Trail trail;
  trail.points.assign(TRAIL_POINTS, krev_minimap_renderer::TrailPoint{1.0F, 2.0F, {3, 4, 5}});
  huge.commands.emplace_back(std::move(trail));
  const std::size_t mark = run.joiner->out.size();
  ASSERT_TRUE(run.link.write(CollabMessage{std::move(huge)}));
  ASSERT_TRUE(run.link.write(CollabMessage{JoinerRun::frame(SHARED_REPLAY_ID, NEXT_FRAME, 1)}));
  // The joiner either skips the frame or ends a session with a host that sends such things.
  EXPECT_TRUE(run.joiner->out.wait_for(
      [](const std::string& line) {
        return event("Frame", {{"frame_index", NEXT_FRAME}})(line) || event("Ended")(line);
      },
      after(STEP_LIMIT), mark));
  EXPECT_FALSE(run.joiner->out.wait_for(event("Frame", {{"frame_index", HUGE_FRAME}}), after(0s), mark))
      << "a frame with a trail of " << TRAIL_POINTS << " points was shown";
}

// A host whose path carries only datagrams of up to 1500 bytes.
void handshake_datagrams_of_joiner(JoinerRun& run) {
  const auto direct = run.host.token().addresses.front();
  UdpRelay relay(direct.port, LOOPBACK_READS, SMALL_DATAGRAM_READS);
  const proto::SessionToken through{run.host.token().host_key, {relay.address()}};
  PeerProcess relayed("relayed joiner", {"--join", through.encode(), "--name", "Rey"});
  auto accepted = run.host.accept(after(STEP_LIMIT));
  const std::size_t largest = relay.sizes().largest_handshake_to_target;
  EXPECT_TRUE(accepted.has_value()) << "no handshake over a path of 1500-byte datagrams: "
                                    << (accepted ? "" : accepted.error());
  EXPECT_LE(largest, HANDSHAKE_DATAGRAM_LIMIT) << "the joiner's largest datagram during the handshake";
  if (accepted) {
    EXPECT_TRUE(run.host.admit(*accepted, 3, "Rey"));
    EXPECT_TRUE(relayed.out.wait_for(event("Started"), after(STEP_LIMIT)));
    accepted->close();
  }
}

constexpr JoinerRow JOINER_ROWS[] = {
    {"HostStopsReading", host_stops_reading, true},
    {"FramesForUnannouncedReplays", frames_for_unannounced_replays},
    {"ReplaysAnnouncedWithPictures", replays_announced_with_pictures},
    {"ConnectionsIntoJoiner", connections_into_joiner},
    {"TrailPointsPastLimit", trail_points_past_limit, false, true},
    {"HandshakeDatagramsOfJoiner", handshake_datagrams_of_joiner},
};

void PrintTo(const JoinerRow& row, std::ostream* out) { *out << row.name; }

class AttackOnJoiner : public ::testing::TestWithParam<JoinerRow> {};

TEST_P(AttackOnJoiner, LeavesJoinerServing) {
  JoinerRun run(GetParam());
  ASSERT_NO_FATAL_FAILURE(run.start());
  MemoryGuard guard(run.joiner->pid(), SAFETY_CEILING_KIB);
  GetParam().attack(run);
  run.check_after(guard);
}

INSTANTIATE_TEST_SUITE_P(HostileHost, AttackOnJoiner, ::testing::ValuesIn(JOINER_ROWS),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace qh_collab_client::hostile
