// The batch upload pass with a scripted replay code and a loopback build site that receives the uploads.

#include "quillhaven/integrations/hullforge_batch/hullforge_batch.hpp"

#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/http.hpp"
#include "qh_test_http/local_http_server.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace quillhaven::integrations::hullforge_batch {
namespace {

namespace fs = std::filesystem;
using Pair = state::task::ProgressPair;
// run() captures log lines under this target, so an error logged under another one would be
// missing from Pass::errors.
constexpr std::string_view kTarget = "quillhaven::task::replays";

// The tests drain or poll the queues themselves, so repaint requests can be dropped.
class NullGui final : public util::ui_channel::GuiContext {
 public:
  void request_repaint(std::source_location) override {}
  void request_repaint_after(std::chrono::nanoseconds, std::source_location) override {}
};

// How the scripted replay code treats one file.
enum class Script { Ok, Deferred, Refused, OpenFails, ParseFails, AnchorFails, ThrowsInt, ThrowsError };

// The ports built by request_for() and each ScriptedReplay hold a reference to this object, so it
// must outlive the pass. That includes a pass on its own thread, which is why the tests declare it
// first.
struct World {
  std::map<std::string, Script> scripts;  // by file name
  std::vector<std::string> opened;
  std::vector<std::string> marked;
  bool mark_fails = false;
  DataSharingMode mode = DataSharingMode::Replays;
  std::vector<DataSharingMode> uploaded_modes;
  // The path alone picks the answer: /refuse gets 500, anything else 200. The upload code
  // therefore meets a real HTTP failure, not a simulated return value.
  qh_test::LocalHttpServer site{[](const qh_test::HttpRequest& request) {
    return qh_test::HttpReply{request.target == "/refuse" ? 500 : 200, "ok"};
  }};
};

class ScriptedReplay final : public OpenedReplay {
 public:
  ScriptedReplay(World& world, Script script, std::string name)
      : world_(world), script_(script), name_(std::move(name)) {}
  // The file name doubles as the replay's content, so the body received by the site tells which
  // file was uploaded.
  std::vector<std::uint8_t> take_bytes() override { return {name_.begin(), name_.end()}; }
  std::uint32_t build_number() const override { return 95; }
  // The build number has to arrive here as decimal text: 95 from build_number() becomes "95".
  std::expected<void, krev_core::ErrorReport> parse(std::string_view build_text) override {
    EXPECT_EQ(build_text, "95");
    if (script_ == Script::ParseFails) return std::unexpected(krev_core::ErrorReport("bad packets"));
    // An int is no std::exception, so a handler for that type alone would let it through. The pass
    // has no text to quote for it and logs "non-string panic payload".
    if (script_ == Script::ThrowsInt) throw 42;
    if (script_ == Script::ThrowsError) throw std::runtime_error("boom");
    return {};
  }
  UploadOutcome upload(UploadRequest request, DataSharingMode mode) override {
    // Recorded before the script is looked at, so deferred and refused uploads leave their mode
    // here too.
    world_.uploaded_modes.push_back(mode);
    // A deferral lasts 1800 seconds from the first sighting: with the fixed clock, 1700000000
    // becomes 1700001800. It returns before the post, so the site sees no request.
    if (script_ == Script::Deferred)
      return {UploadOutcome::DeferredUntil{{krev_core::Instant{request.first_seen.seconds + 1800, 0}}}};
    const std::string body(request.bytes.begin(), request.bytes.end());
    auto sent = krev_data_mgr::http::http_post(world_.site.url(script_ == Script::Refused ? "/refuse" : "/upload"),
                                               "application/octet-stream", body, {});
    // A transport error and any status but 200 both count as a failed upload, so the caller need
    // not tell them apart.
    if (!sent || sent->status != 200) return {UploadOutcome::Failed{"site refused"}};
    return {UploadOutcome::Sent{}};
  }

 private:
  World& world_;
  Script script_;
  std::string name_;
};

// Builds a request whose ports act on the given world. The order of names doesn't matter, as the
// pass walks the paths in path order. A test can replace single ports afterwards, before handing
// the request to the pass.
BatchRequest request_for(World& world, std::vector<std::string> names, SentStore sent = {}) {
  BatchRequest request;
  for (const auto& name : names) request.paths.insert(fs::path("/replays") / name);
  // The store is shared, so a test that copies this pointer before moving the request can still
  // read what the pass recorded.
  request.sent = util::threads::make_shared_locked<SentStore>(std::move(sent));
  request.ports.open_replay =
      [&world](const fs::path& path) -> std::expected<std::unique_ptr<OpenedReplay>, krev_core::ErrorReport> {
    const std::string name = path.filename().string();
    world.opened.push_back(name);
    // A file without a script behaves as a good replay, so tests list just the exceptions.
    const Script script = world.scripts.contains(name) ? world.scripts.at(name) : Script::Ok;
    // The context added last is printed first, which gives "gave up after 8 attempts: not found"
    // in the log.
    if (script == Script::OpenFails)
      return std::unexpected(krev_core::ErrorReport("not found").context("gave up after 8 attempts"));
    return std::make_unique<ScriptedReplay>(world, script, name);
  };
  request.ports.record_first_seen = [&world](std::string_view path_text,
                                             krev_core::Instant now) -> std::expected<krev_core::Instant, std::string> {
    const std::string name = fs::path(path_text).filename().string();
    // AnchorFails takes effect here alone. ScriptedReplay opens and parses such a file normally,
    // so the logged error must come from this port.
    if (world.scripts.contains(name) && world.scripts.at(name) == Script::AnchorFails) return std::unexpected("locked");
    return now;
  };
  request.ports.mark_sent = [&world](std::string_view path_text) -> std::expected<void, std::string> {
    // A failing mark leaves world.marked untouched, as a database write that did not happen would.
    if (world.mark_fails) return std::unexpected("disk I/O error");
    world.marked.emplace_back(path_text);
    return {};
  };
  request.ports.sharing_mode = [&world] { return world.mode; };
  // A fixed clock keeps the times handed to the ports the same on each run.
  request.ports.now = [] { return krev_core::Instant{1700000000, 0}; };
  return request;
}

struct Pass {
  std::vector<Pair> progress;
  state::task::BackgroundTaskResult::ReplaysSentToHullforge counts;
  std::vector<qh_test::LogEvent> errors;
};

// Runs the pass on the calling thread, so progress, result and log lines are complete when it
// returns and no waiting is needed. The request is moved in; a test that wants the sent store
// later must keep its own pointer.
Pass run(BatchRequest request) {
  auto gui = std::make_shared<NullGui>();
  auto queue = std::make_shared<util::ui_channel::UiQueue<Pair>>();
  util::ui_channel::UiProgressSender<Pair> progress(queue, gui, std::chrono::milliseconds(250));
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  // The capture has to exist before the pass starts, or its first errors would be lost.
  qh_test::LogCapture log({std::string(kTarget)});
  send_replays_to_hullforge_thread(std::move(request), progress, sender);
  Pass pass;
  for (auto& message : queue->drain(gui))
    if (auto* pair = std::get_if<0>(&message)) pass.progress.push_back(*pair);
  auto results = receiver.drain(gui);
  EXPECT_EQ(results.size(), 1U);  // the sender is still held: no end marker yet
  auto& outcome = std::get<0>(results.at(0));
  EXPECT_TRUE(outcome);
  pass.counts = std::get<state::task::BackgroundTaskResult::ReplaysSentToHullforge>(outcome->value);
  // Lines below or above error level are dropped, so a test that expects no errors is not upset by
  // informational ones.
  for (auto& e : log.events())
    if (e.level == spdlog::level::err) pass.errors.push_back(std::move(e));
  return pass;
}

// The order is attempted, sent, total, and the expected tuples in the tests follow it.
std::tuple<std::uint64_t, std::uint64_t, std::uint64_t> counts_of(const Pass& pass) {
  return {pass.counts.attempted.value(), pass.counts.sent.value(), pass.counts.total.value()};
}

TEST(HullforgeBatch, EmptySetReportsZeros) {
  World world;
  const auto pass = run(request_for(world, {}));
  // Even an empty set reports one progress pair, so the display gets a value before the result
  // arrives.
  EXPECT_EQ(pass.progress, (std::vector<Pair>{{0, 0}}));
  EXPECT_EQ(counts_of(pass), std::make_tuple(0, 0, 0));
}

TEST(HullforgeBatch, LedgerDecidesWhatIsOpened) {
  World world;
  world.scripts["c.krevreplay"] = Script::Deferred;
  const SentStore before{"/replays/a.krevreplay"};

  auto pass = run(request_for(world, {"c.krevreplay", "a.krevreplay", "b.krevreplay"}, before));
  EXPECT_EQ(world.opened, (std::vector<std::string>{"b.krevreplay", "c.krevreplay"}));  // in path order
  // Of three paths, a is already in the store, b is sent and c is deferred: two attempted, one
  // sent, three in total.
  EXPECT_EQ(counts_of(pass), std::make_tuple(2, 1, 3));
  // Three paths give four pairs: the opening {0, 3} and one after each path. The skipped a moves
  // the bar as well, so it still ends at {3, 3}.
  EXPECT_EQ(pass.progress, (std::vector<Pair>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  EXPECT_EQ(world.marked, std::vector<std::string>{"/replays/b.krevreplay"});  // deferred: not recorded
  ASSERT_EQ(world.site.requests().size(), 1U);
  EXPECT_EQ(world.site.requests()[0].body, "b.krevreplay");
  EXPECT_TRUE(pass.errors.empty());

  // Everything already sent: nothing is opened.
  world.opened.clear();
  pass = run(request_for(world, {"a.krevreplay", "b.krevreplay"}, {"/replays/a.krevreplay", "/replays/b.krevreplay"}));
  EXPECT_TRUE(world.opened.empty());
  EXPECT_EQ(counts_of(pass), std::make_tuple(0, 0, 2));

  // Ignoring the record sends them again.
  pass = run([&] {
    auto request = request_for(world, {"a.krevreplay", "b.krevreplay"}, {"/replays/a.krevreplay"});
    request.ignore_cache = true;
    return request;
  }());
  EXPECT_EQ(counts_of(pass), std::make_tuple(2, 2, 2));
  // The site keeps its requests across passes: one from the first, none from the second, two from
  // the third.
  EXPECT_EQ(world.site.requests().size(), 3U);
}

TEST(HullforgeBatch, SharingOffOpensNothing) {
  World world;
  world.mode = DataSharingMode::Off;
  const auto pass =
      run(request_for(world, {"a.krevreplay", "b.krevreplay", "c.krevreplay"}, {"/replays/b.krevreplay"}));
  EXPECT_TRUE(world.opened.empty());
  // With sharing off, attempted still counts the paths that are not in the store: three less b
  // makes two. Progress also runs to the end, although no file is opened.
  EXPECT_EQ(counts_of(pass), std::make_tuple(2, 0, 3));
  EXPECT_EQ(pass.progress.size(), 4U);
}

// Six files each fail in a different way and the seventh is good. Being last in path order, it can
// only be sent if the pass survived all the others.
TEST(HullforgeBatch, OneBadReplayNeverEndsThePass) {
  World world;
  world.scripts = {{"1.krevreplay", Script::OpenFails},   {"2.krevreplay", Script::ParseFails},
                   {"3.krevreplay", Script::AnchorFails}, {"4.krevreplay", Script::ThrowsInt},
                   {"5.krevreplay", Script::ThrowsError}, {"6.krevreplay", Script::Refused}};
  auto request = request_for(world, {"1.krevreplay", "2.krevreplay", "3.krevreplay", "4.krevreplay", "5.krevreplay",
                                     "6.krevreplay", "7.krevreplay"});
  // Taken before the request is moved away, because the store is checked after the pass.
  auto sent = request.sent;
  const auto pass = run(std::move(request));
  // A file counts as attempted even if it could not be opened, hence seven attempted and one sent.
  EXPECT_EQ(counts_of(pass), std::make_tuple(7, 1, 7));
  EXPECT_EQ(pass.progress.back(), (Pair{7, 7}));
  std::vector<std::string> messages;
  for (const auto& e : pass.errors) messages.push_back(e.message);
  // Six failures leave five error lines: the refused upload logs nothing at error level. The order
  // follows the paths.
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "failed to load replay for Hullforge upload /replays/1.krevreplay: gave up after 8 "
                          "attempts: not found",
                          "failed to parse replay for Hullforge upload /replays/2.krevreplay: bad packets",
                          "failed to resolve the raw-upload anchor for /replays/3.krevreplay: locked",
                          "Hullforge replay processing panicked for /replays/4.krevreplay: non-string panic payload; "
                          "continuing the batch",
                          "Hullforge replay processing panicked for /replays/5.krevreplay: boom; continuing the batch",
                      }));
  EXPECT_EQ(sent->copy(), SentStore{"/replays/7.krevreplay"});  // the refused one is tried again next time
}

TEST(HullforgeBatch, AFailedRecordKeepsThePathInMemory) {
  World world;
  // The upload succeeds and only the record fails. The replay still counts as sent, and its path
  // stays in the shared store so that a later pass using that store skips it.
  world.mark_fails = true;
  auto request = request_for(world, {"a.krevreplay"});
  auto sent = request.sent;
  const auto pass = run(std::move(request));
  EXPECT_EQ(counts_of(pass), std::make_tuple(1, 1, 1));
  EXPECT_TRUE(sent->copy().contains("/replays/a.krevreplay"));
  ASSERT_EQ(pass.errors.size(), 1U);
  EXPECT_EQ(pass.errors[0].message,
            "Hullforge upload completed but sent-replay persistence failed: path: /replays/a.krevreplay: disk I/O "
            "error");
}

TEST(HullforgeBatch, ThreadReportsProgressAndOneResult) {
  World world;
  auto gui = std::make_shared<NullGui>();
  auto task = start_send_replays_to_hullforge(request_for(world, {"a.krevreplay", "b.krevreplay"}), gui);
  state::task::TaskOutcome outcome;
  // Waits at most 500 times 10 ms, about five seconds, so a pass that hangs fails the test instead
  // of blocking it.
  for (int i = 0; i < 500 && !outcome; ++i) {
    outcome = task.poll(gui);
    if (!outcome) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(outcome && *outcome);
  const auto& counts = std::get<state::task::BackgroundTaskResult::ReplaysSentToHullforge>((*outcome)->value);
  EXPECT_EQ(counts.sent.value(), 2U);
  // Progress travels apart from the result and reaches task.kind only through this call.
  task.update_progress(gui);
  const auto& kind = std::get<state::task::BackgroundTaskKind::SendingReplaysToHullforge>(task.kind.value);
  EXPECT_EQ(kind.last_progress, (Pair{2, 2}));
}

TEST(HullforgeBatch, APassThatFailsStillSendsAResult) {
  World world;
  auto request = request_for(world, {"a.krevreplay"});
  // This throw isn't tied to one replay, so unlike a throwing parse it ends the whole pass. The
  // caller must still get an outcome, here an error, or it would poll forever.
  request.ports.sharing_mode = []() -> DataSharingMode { throw std::runtime_error("settings gone"); };
  auto gui = std::make_shared<NullGui>();
  auto task = start_send_replays_to_hullforge(std::move(request), gui);
  state::task::TaskOutcome outcome;
  for (int i = 0; i < 500 && !outcome; ++i) {
    outcome = task.poll(gui);
    if (!outcome) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(outcome);
  ASSERT_FALSE(*outcome);
  EXPECT_EQ(outcome->error().to_string(), "sending replays to Hullforge stopped: settings gone");
}

// Reads the database with the sqlite3 program, independent of the code that wrote it. The SQL sits
// inside double quotes on the command line, so it must not contain any itself. If the pipe can't
// be opened the result is empty.
std::string sqlite_shell(const fs::path& db, const std::string& sql) {
  const std::string command = "sqlite3 '" + db.string() + "' \"" + sql + "\"";
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  std::string out;
  char buffer[256];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  return out;
}

TEST(HullforgeBatch, SentPathsReachTheDatabase) {
  krev_core::TempDir dir("qh-batch-db");
  const auto file = dir.path() / "quillhaven.db";
  auto pool = quillhaven_config::db::open_database_and_migrate(file);
  ASSERT_TRUE(pool);
  auto runtime = quillhaven_config::tables::Runtime::multi_thread(1);
  World world;
  auto request = request_for(world, {"a.krevreplay", "b.krevreplay"});
  // Replaces the scripted port, so the paths go to the sent_replays table and world.marked stays
  // empty.
  request.ports.mark_sent = mark_sent_in_database(runtime, *pool);
  const auto pass = run(std::move(request));
  EXPECT_EQ(counts_of(pass), std::make_tuple(2, 2, 2));
  EXPECT_EQ(sqlite_shell(file, "SELECT replay_path FROM sent_replays ORDER BY replay_path"),
            "/replays/a.krevreplay\n/replays/b.krevreplay\n");
  // Without a pool the record stays in memory only, and that is no failure.
  EXPECT_TRUE(mark_sent_in_database(runtime, std::nullopt)("/x"));
}

TEST(HullforgeBatch, SharingModeComesFromTheSettings) {
  auto settings = std::make_shared<quillhaven_config::settings::SettingsHandle>();
  const auto mode = sharing_mode_setting(settings);
  EXPECT_EQ(mode(), DataSharingMode::Off);
  {
    // The write lock ends with this block, before mode() reads the same handle again. The getter
    // was made before the change, so seeing BuildData proves that it reads the settings at each
    // call.
    auto lock = settings->write();
    settings->value().settings.data_sharing_mode = DataSharingMode::BuildData;
  }
  EXPECT_EQ(mode(), DataSharingMode::BuildData);
}

}  // namespace
}  // namespace quillhaven::integrations::hullforge_batch
