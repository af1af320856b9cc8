// Hostile rows against what a host passes on to its members: a member that floods the relay, a member whose
// queue overflows while boards and members come and go, a member that leaves with edits in flight, members
// that take every board place, and fresh names that ask for the asset bundle. Scripted members over QUIC on
// 127.0.0.1 against the real qh-collab-peer hosting; honest members are scripted too, so that what they get
// can be counted.

#include "hostile/processes.hpp"
#include "hostile/scripted.hpp"
#include "hostile/sessions.hpp"
#include "qh_collab_client/transport/quic_transport.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace qh_collab_client::hostile {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// A member held back at the host's message rate works off its backlog within this.
constexpr auto BACKLOG_LIMIT = 90s;
constexpr auto PING_REPEAT = 250ms;

// What the host lets one member send on: its steady rate per second and its burst.
constexpr double MEMBER_RATE = 300.0;
constexpr double MEMBER_BURST = 32.0;
// Room for the clocks of the host and the test, which start the rate's seconds at other moments.
constexpr double RATE_SLACK = 1.2;
// What an honest member may receive for each byte the attacker sends.
constexpr std::uint64_t AMPLIFICATION_BOUND = 3;
// The host's processor time over the attack's wall time.
constexpr double CPU_SHARE_BOUND = 0.5;

constexpr std::size_t JOINER_BOARDS = 4;
constexpr int ASSET_ANSWERS = 5;

// User and system time of a process.
std::chrono::duration<double> cpu_time(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto name_end = text.rfind(')');
  if (name_end == std::string::npos) return {};
  // Past the name the fields start at the third; user and system time are the 14th and 15th.
  std::istringstream rest(text.substr(name_end + 1));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  if (fields.size() < 13) return {};
  const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  return std::chrono::duration<double>((std::stod(fields[11]) + std::stod(fields[12])) / ticks);
}

std::chrono::duration<double> since(SteadyTime start) { return std::chrono::steady_clock::now() - start; }

// What a joining member holds of the session, kept from what its host sent it, as a joining side keeps it.
struct Held {
  std::uint64_t bytes = 0;
  std::size_t edits = 0;  // annotation sets and removals relayed
  std::size_t bundles = 0;
  std::set<std::uint64_t> boards;
  std::set<std::uint64_t> users;
  std::set<std::uint64_t> annotation_ids;  // the replay's
  std::map<std::uint64_t, int> pings;      // by sender
  bool ended = false;
};

// Reads one member's link on a thread of its own.
class Reader {
 public:
  explicit Reader(Link link) : link_(std::move(link)) {
    thread_ = std::thread([this] { run(); });
  }
  ~Reader() { stop(); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      paused_ = false;
    }
    changed_.notify_all();
    link_.close();
    if (thread_.joinable()) thread_.join();
  }
  // Reads nothing more after the message it may be reading now.
  void pause() {
    std::lock_guard lock(mutex_);
    paused_ = true;
  }
  void resume() {
    {
      std::lock_guard lock(mutex_);
      paused_ = false;
    }
    changed_.notify_all();
  }
  [[nodiscard]] bool wait_for(const std::function<bool(const Held&)>& done, SteadyTime deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] { return done(held_); });
  }
  [[nodiscard]] Held held() const {
    std::lock_guard lock(mutex_);
    return held_;
  }
  Link& link() { return link_; }
  [[nodiscard]] std::uint64_t user_id() const { return link_.user_id; }

 private:
  void run() {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !paused_ || stopping_; });
        if (stopping_) return;
      }
      ReadOutcome got = read_from(*link_.recv);
      {
        std::lock_guard lock(mutex_);
        if (auto* message = std::get_if<CollabMessage>(&got)) {
          apply(*message);
        } else {
          held_.ended = true;
        }
      }
      changed_.notify_all();
      if (!std::holds_alternative<CollabMessage>(got)) return;
    }
  }

  void apply(const CollabMessage& m) {
    Held& h = held_;
    h.bytes += encoded(m).size();
    if (const auto* opened = m.get_if<proto::TacticsMapOpened>()) {
      if (h.boards.size() < JOINER_BOARDS || h.boards.contains(opened->board_id)) h.boards.insert(opened->board_id);
    } else if (const auto* closed = m.get_if<proto::TacticsMapClosed>()) {
      h.boards.erase(closed->board_id);
    } else if (const auto* joined = m.get_if<proto::UserJoined>()) {
      h.users.insert(joined->user_id);
    } else if (const auto* left = m.get_if<proto::UserLeft>()) {
      h.users.erase(left->user_id);
    } else if (const auto* set = m.get_if<proto::SetAnnotation>()) {
      ++h.edits;
      if (!set->board_id) h.annotation_ids.insert(set->id);
    } else if (const auto* removed = m.get_if<proto::RemoveAnnotation>()) {
      ++h.edits;
      if (!removed->board_id) h.annotation_ids.erase(removed->id);
    } else if (const auto* sync = m.get_if<proto::AnnotationSync>(); sync != nullptr && !sync->board_id) {
      h.annotation_ids = std::set<std::uint64_t>(sync->ids.begin(), sync->ids.end());
    } else if (const auto* clear = m.get_if<proto::ClearAnnotations>(); clear != nullptr && !clear->board_id) {
      h.annotation_ids.clear();
    } else if (m.get_if<proto::ReplayClosed>() != nullptr) {
      h.annotation_ids.clear();
    } else if (const auto* ping = m.get_if<proto::Ping>()) {
      ++h.pings[ping->user_id];
    } else if (m.get_if<proto::AssetBundle>() != nullptr) {
      ++h.bundles;
    }
  }

  Link link_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Held held_;
  bool paused_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

CollabMessage ping_of(const Link& link) { return CollabMessage{proto::Ping{link.user_id, {1.0F, 2.0F}, {1, 2, 3}}}; }

// Pings from `from` until `to` got one more: the host has then handled everything `from` sent before. A
// relayed ping may be dropped while the receiver's queue is half full, so it goes again until one arrives.
[[nodiscard]] bool ping_through(Link& from, Reader& to, std::chrono::steady_clock::duration limit = STEP_LIMIT) {
  const int before = [&] {
    const Held h = to.held();
    auto it = h.pings.find(from.user_id);
    return it == h.pings.end() ? 0 : it->second;
  }();
  const SteadyTime give_up = after(limit);
  do {
    if (!from.write(ping_of(from))) return false;
    const auto arrived = [&](const Held& h) {
      auto it = h.pings.find(from.user_id);
      return it != h.pings.end() && it->second > before;
    };
    if (to.wait_for(arrived, std::min(give_up, after(PING_REPEAT)))) return true;
  } while (std::chrono::steady_clock::now() < give_up);
  return false;
}

// The real qh-collab-peer hosting a session on loopback.
class Host {
 public:
  explicit Host(bool assets = false) {
    std::vector<std::string> arguments{"--host", "sample.krevreplay", "--name", "Alice", "--loopback"};
    if (assets) arguments.emplace_back("--assets");
    process.emplace("host", arguments);
  }

  [[nodiscard]] bool start() {
    if (!process->started()) return false;
    auto line =
        process->out.wait_for([](const std::string& l) { return l.starts_with("quillhaven-"); }, after(START_LIMIT));
    if (!line) return false;
    auto parsed = proto::SessionToken::parse(process->out.line(*line));
    if (!parsed) return false;
    token = *parsed;
    return true;
  }

  [[nodiscard]] std::expected<Link, std::string> member(const std::string& name) {
    return join_as(*net, token, name, after(STEP_LIMIT));
  }
  // A member whose link a Reader reads; none when it could not join.
  [[nodiscard]] std::unique_ptr<Reader> reading_member(const std::string& name) {
    auto link = member(name);
    EXPECT_TRUE(link.has_value()) << name << ": " << (link ? "" : link.error());
    return link ? std::make_unique<Reader>(std::move(*link)) : nullptr;
  }

  [[nodiscard]] bool saw(const std::string& name, const json& fields, SteadyTime deadline) {
    return process->out.wait_for(event(name, fields), deadline).has_value();
  }

  // The ids of the newest line of an event that lists them ("Boards", "Annotations"), once `done` holds for
  // them or as they are at the deadline.
  std::vector<std::uint64_t> newest_ids(const std::string& name,
                                        const std::function<bool(const std::vector<std::uint64_t>&)>& done,
                                        SteadyTime deadline) {
    std::vector<std::uint64_t> ids;
    for (;;) {
      const std::size_t seen = process->out.size();
      for (const std::string& line : process->out.lines()) {
        if (event(name)(line)) ids = (*parse_line(line))["ids"].get<std::vector<std::uint64_t>>();
      }
      if (done(ids)) return ids;
      if (!process->out.wait_for([](const std::string&) { return true; }, deadline, seen)) return ids;
    }
  }

  std::shared_ptr<transport::CollabTransport> net = transport::make_quic_transport();
  std::optional<PeerProcess> process;
  proto::SessionToken token;
};

// One member sends bursts of removals of an id nobody has, then bursts of edits that do change something,
// each burst more than a member's queue holds, while the replay's set is full: an honest member gets about
// what the attacker sent, never a resync per burst, and the host's processor stays mostly idle.
TEST(HostileRelay, AFloodOfRelayedMessagesCostsTheOtherMembersLittle) {
  constexpr std::uint64_t FULL_SET_STROKES = 20;  // of 10,000 points: the set's whole points budget
  constexpr int NOTHING_BURSTS = 50;
  constexpr int CHANGE_BURSTS = 20;
  constexpr int BURST = 100;
  constexpr std::uint64_t FLOOD_ID = 5000;
  Host host;
  ASSERT_TRUE(host.start());
  auto honest = host.reading_member("Honest");
  ASSERT_NE(honest, nullptr);
  auto flood = host.member("Flood");
  ASSERT_TRUE(flood.has_value()) << flood.error();
  std::uint64_t sent = 0;
  const auto send = [&](const CollabMessage& m) {
    sent += encoded(m).size();
    return flood->write(m);
  };
  for (std::uint64_t id = 1; id <= FULL_SET_STROKES; ++id) {
    ASSERT_TRUE(send(CollabMessage{proto::SetAnnotation{std::nullopt, id, stroke(10'000, id, true), flood->user_id}}));
  }
  ASSERT_TRUE(ping_through(*flood, *honest));

  const pid_t pid = host.process->pid();
  const auto cpu_before = cpu_time(pid);
  const SteadyTime attack_start = std::chrono::steady_clock::now();
  for (int burst = 0; burst < NOTHING_BURSTS; ++burst) {
    for (int i = 0; i < BURST; ++i) ASSERT_TRUE(send(CollabMessage{proto::RemoveAnnotation{std::nullopt, 999'999}}));
    std::this_thread::sleep_for(100ms);  // the attack's pace, not a wait for the host
  }
  const std::size_t edits_before = honest->held().edits;
  const SteadyTime changes_start = std::chrono::steady_clock::now();
  for (int burst = 0; burst < CHANGE_BURSTS; ++burst) {
    for (int i = 0; i < BURST / 2; ++i) {
      ASSERT_TRUE(send(CollabMessage{
          proto::SetAnnotation{std::nullopt, FLOOD_ID, short_line(static_cast<std::uint64_t>(i)), flood->user_id}}));
      ASSERT_TRUE(send(CollabMessage{proto::RemoveAnnotation{std::nullopt, FLOOD_ID}}));
    }
    std::this_thread::sleep_for(100ms);
  }
  // The ping comes after everything the flood sent.
  ASSERT_TRUE(ping_through(*flood, *honest, BACKLOG_LIMIT));
  const auto changes_took = since(changes_start);
  const auto attack_took = since(attack_start);
  const auto cpu_used = cpu_time(pid) - cpu_before;

  const Held got = honest->held();
  EXPECT_LE(got.bytes, AMPLIFICATION_BOUND * sent)
      << "the attacker sent " << sent / 1024 << " KiB and an honest member got " << got.bytes / 1024 << " KiB";
  const double edits = static_cast<double>(got.edits - edits_before);
  EXPECT_LE(edits, (MEMBER_RATE * changes_took.count() + MEMBER_BURST) * RATE_SLACK)
      << edits << " edits relayed in " << changes_took.count() << " s";
  EXPECT_LE(cpu_used.count(), CPU_SHARE_BOUND * attack_took.count())
      << "the host used " << cpu_used.count() << " s of processor time in " << attack_took.count() << " s";
  EXPECT_TRUE(host.process->alive()) << host.process->exit_text();
  EXPECT_FALSE(got.ended) << "the honest member was dropped";
}

// A member stops reading until its queue overflowed, while the host closes one board and opens another and
// members come and go: once it reads again it holds the host's boards and the members present.
TEST(HostileRelay, AnOverflowedMemberEndsWithTheHostsBoardsAndMembers) {
  constexpr std::uint64_t OLD_BOARD = 77;
  constexpr std::uint64_t NEW_BOARD = 78;
  constexpr int WINDOW_STROKES = 150;
  constexpr int OVERFLOW_EDITS = 100;
  Host host;
  ASSERT_TRUE(host.start());
  host.process->send({{"cmd", "board"}, {"id", OLD_BOARD}});
  ASSERT_TRUE(host.saw("Boards", {{"ids", {OLD_BOARD}}}, after(STEP_LIMIT)));
  auto slow = host.reading_member("Slow");
  ASSERT_NE(slow, nullptr);
  auto feeder = host.member("Feeder");
  ASSERT_TRUE(feeder.has_value()) << feeder.error();
  auto watch = host.reading_member("Watch");
  ASSERT_NE(watch, nullptr);
  ASSERT_TRUE(slow->wait_for(
      [&](const Held& h) {
        return h.boards == std::set{OLD_BOARD} && h.users.contains(feeder->user_id) && h.users.contains(watch->user_id());
      },
      after(STEP_LIMIT)));

  slow->pause();
  ASSERT_TRUE(slow->link().write(CollabMessage{proto::Heartbeat{}}));
  // Relayed strokes fill the slow member's stream window and the host's sending buffer for it; the edits
  // after them are more than its queue holds.
  for (int i = 0; i < WINDOW_STROKES; ++i) {
    ASSERT_TRUE(feeder->write(CollabMessage{proto::SetAnnotation{
        std::nullopt, 1, stroke(10'000, static_cast<std::uint64_t>(i), true), feeder->user_id}}));
  }
  for (int i = 0; i < OVERFLOW_EDITS; ++i) {
    ASSERT_TRUE(feeder->write(
        CollabMessage{proto::SetAnnotation{std::nullopt, 2, short_line(static_cast<std::uint64_t>(i)), feeder->user_id}}));
  }
  ASSERT_TRUE(ping_through(*feeder, *watch, BACKLOG_LIMIT));
  ASSERT_TRUE(slow->link().write(CollabMessage{proto::Heartbeat{}}));

  host.process->send({{"cmd", "close_board"}, {"id", OLD_BOARD}});
  host.process->send({{"cmd", "board"}, {"id", NEW_BOARD}});
  auto passer = host.member("Passer");
  ASSERT_TRUE(passer.has_value()) << passer.error();
  const std::uint64_t passer_id = passer->user_id;
  passer->close();
  ASSERT_TRUE(host.saw("UserLeft", {{"user_id", passer_id}}, after(STEP_LIMIT)));
  auto stayer = host.member("Stayer");
  ASSERT_TRUE(stayer.has_value()) << stayer.error();
  const std::set<std::uint64_t> members{feeder->user_id, watch->user_id(), stayer->user_id};
  ASSERT_TRUE(watch->wait_for([&](const Held& h) { return h.boards == std::set{NEW_BOARD}; }, after(STEP_LIMIT)));
  ASSERT_TRUE(slow->link().write(CollabMessage{proto::Heartbeat{}}));

  slow->resume();
  const auto host_boards = host.newest_ids(
      "Boards", [&](const std::vector<std::uint64_t>& ids) { return ids == std::vector{NEW_BOARD}; },
      after(STEP_LIMIT));
  ASSERT_EQ(host_boards, std::vector{NEW_BOARD});
  const bool caught_up = slow->wait_for(
      [&](const Held& h) { return h.boards == std::set{NEW_BOARD} && h.users == members; }, after(BACKLOG_LIMIT));
  const Held got = slow->held();
  EXPECT_TRUE(caught_up) << "the member holds " << got.boards.size() << " board(s)"
                         << (got.boards.contains(OLD_BOARD) ? ", the closed one among them" : "")
                         << (got.boards.contains(NEW_BOARD) ? "" : ", not the new one") << ", and "
                         << got.users.size() << " member(s) of " << members.size()
                         << (got.users.contains(passer_id) ? ", one who left among them" : "");
  EXPECT_FALSE(got.ended) << "the slow member was dropped";
  stayer->close();
  feeder->close();
}

// A member writes edits and ends its stream at once: whatever the host took of them, the members present and
// the host hold the same.
TEST(HostileRelay, EditsOfAMemberThatJustLeftReachEveryoneOrNobody) {
  constexpr std::uint64_t LAST_EDITS = 30;
  Host host;
  ASSERT_TRUE(host.start());
  auto watch = host.reading_member("Watch");
  ASSERT_NE(watch, nullptr);
  auto leaver = host.member("Leaver");
  ASSERT_TRUE(leaver.has_value()) << leaver.error();
  for (std::uint64_t id = 1; id <= LAST_EDITS; ++id) {
    ASSERT_TRUE(
        leaver->write(CollabMessage{proto::SetAnnotation{std::nullopt, id, stroke(5'000, id, true), leaver->user_id}}));
  }
  ASSERT_TRUE(leaver->send->finish().has_value());
  ASSERT_TRUE(host.saw("UserLeft", {{"user_id", leaver->user_id}}, after(STEP_LIMIT)));
  // What the host took before the departure has been handled once a later member's ping got through.
  auto other = host.member("Other");
  ASSERT_TRUE(other.has_value()) << other.error();
  ASSERT_TRUE(ping_through(*other, *watch));
  const std::set<std::uint64_t> shown = watch->held().annotation_ids;
  const auto at_host = host.newest_ids(
      "Annotations",
      [&](const std::vector<std::uint64_t>& ids) { return std::set<std::uint64_t>(ids.begin(), ids.end()) == shown; },
      after(STEP_LIMIT));
  EXPECT_EQ(std::set<std::uint64_t>(at_host.begin(), at_host.end()), shown)
      << "the host holds " << at_host.size() << " of the leaver's edits, the member present " << shown.size();
  leaver->close();
  other->close();
}

// A member opens every board place a joiner keeps: the host's own board is shared all the same, and the one
// past the places is not shared and the host is told.
TEST(HostileRelay, MembersLeaveABoardPlaceForTheHost) {
  constexpr std::uint64_t FIRST_TAKEN = 201;
  constexpr std::uint64_t HOST_BOARD = 300;
  constexpr std::uint64_t HOST_FIFTH = 301;
  Host host;
  ASSERT_TRUE(host.start());
  auto watch = host.reading_member("Watch");
  ASSERT_NE(watch, nullptr);
  auto taker = host.member("Taker");
  ASSERT_TRUE(taker.has_value()) << taker.error();
  for (std::uint64_t id = FIRST_TAKEN; id < FIRST_TAKEN + JOINER_BOARDS; ++id) {
    ASSERT_TRUE(taker->write(CollabMessage{proto::TacticsMapOpened{id, taker->user_id, "Map", "Board", 1, {}, {}}}));
  }
  ASSERT_TRUE(ping_through(*taker, *watch));

  host.process->send({{"cmd", "board"}, {"id", HOST_BOARD}});
  EXPECT_TRUE(watch->wait_for([&](const Held& h) { return h.boards.contains(HOST_BOARD); }, after(STEP_LIMIT)))
      << "the host's board did not reach a member holding " << watch->held().boards.size() << " boards";
  host.process->send({{"cmd", "board"}, {"id", HOST_FIFTH}});
  EXPECT_TRUE(host.saw("BoardNotShared", {{"board_id", HOST_FIFTH}}, after(STEP_LIMIT)))
      << "the host was not told that its fifth board is not shared";
  const auto at_host = host.newest_ids(
      "Boards", [](const std::vector<std::uint64_t>& ids) { return ids.size() > JOINER_BOARDS; }, after(1s));
  EXPECT_LE(at_host.size(), JOINER_BOARDS) << "the host holds boards no joiner keeps";
  taker->close();
}

// The asset answers of a session are counted per source: fresh names from one address get no more, and a web
// member that got the bundle with its catch-up gets no second one on that connection.
TEST(HostileRelay, AssetAnswersAreCountedPerSourceAndOncePerWebConnection) {
  Host host(true);
  ASSERT_TRUE(host.start());
  auto observer = host.reading_member("Observer");
  ASSERT_NE(observer, nullptr);
  // The bundles `link` got up to the observer's answer to its ping: the host queued them all before it.
  const auto bundles_until_answered = [&](Link& link) -> int {
    EXPECT_TRUE(ping_through(link, *observer));
    EXPECT_TRUE(observer->link().write(ping_of(observer->link())));
    auto seen = link.read_until(
        [&](const CollabMessage& m) {
          const auto* ping = m.get_if<proto::Ping>();
          return ping != nullptr && ping->user_id == observer->user_id();
        },
        after(STEP_LIMIT));
    EXPECT_TRUE(seen.has_value()) << (seen ? "" : seen.error());
    if (!seen) return -1;
    return static_cast<int>(
        std::ranges::count_if(*seen, [](const CollabMessage& m) { return m.get_if<proto::AssetBundle>() != nullptr; }));
  };

  auto web = open_link(*host.net, host.token, after(STEP_LIMIT));
  ASSERT_TRUE(web.has_value()) << web.error();
  ASSERT_TRUE(web->write(CollabMessage{proto::Join{"Webby", ClientType{proto::ClientWeb{VERSION}}}}));
  auto info = web->read(after(STEP_LIMIT));
  ASSERT_TRUE(std::holds_alternative<CollabMessage>(info));
  const auto* session_info = std::get<CollabMessage>(info).get_if<proto::SessionInfo>();
  ASSERT_NE(session_info, nullptr);
  web->user_id = session_info->assigned_identity.user_id;
  for (int i = 0; i < ASSET_ANSWERS; ++i) ASSERT_TRUE(web->write(CollabMessage{proto::RequestAssets{}}));
  EXPECT_EQ(bundles_until_answered(*web), 1) << "a web member's bundles on one connection";
  web->close();

  std::vector<int> answers;
  for (const char* name : {"Greedy", "Fresh Name"}) {
    auto greedy = host.member(name);
    ASSERT_TRUE(greedy.has_value()) << greedy.error();
    for (int i = 0; i < ASSET_ANSWERS; ++i) ASSERT_TRUE(greedy->write(CollabMessage{proto::RequestAssets{}}));
    answers.push_back(bundles_until_answered(*greedy));
    greedy->close();
  }
  EXPECT_EQ(answers, (std::vector<int>{ASSET_ANSWERS, 0})) << "a fresh name bought the bundle again";
}

}  // namespace
}  // namespace qh_collab_client::hostile
