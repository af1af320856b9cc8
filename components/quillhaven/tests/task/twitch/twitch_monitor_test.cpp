#include "quillhaven/task/twitch/twitch_monitor.hpp"

#include "fake_twitch.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven_config/db/migrations.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace quillhaven::task::twitch {
namespace {

namespace db = quillhaven_config::db;
using std::chrono::system_clock;
using test::FakeTwitch;

constexpr std::int64_t kStart = 1'750'000'000;

system_clock::time_point at(std::int64_t seconds, std::int64_t nanos = 0) {
  return system_clock::time_point(std::chrono::seconds(seconds)) +
         std::chrono::duration_cast<system_clock::duration>(std::chrono::nanoseconds(nanos));
}

// The sqlite3 shell's view of a database file: its rows, one "a|b" line each.
std::string sqlite3(const std::filesystem::path& file, const std::string& sql) {
  const std::string command = "sqlite3 '" + file.string() + "' \"" + sql + "\"";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
    EXPECT_EQ(pclose(pipe), 0) << command;
  }
  return out;
}

struct Monitor : ::testing::Test {
  void SetUp() override {
    fake.control("token", "access=good&client=cid&login=me&id=42");
    fake.control("token", "access=other&client=cid&login=you&id=43");
    fake.control("user", "login=chan&id=77");
    fake.control("chatters", "broadcaster=42&logins=own");
    fake.control("chatters", "broadcaster=77&logins=Alice,bob");
    state->client = test::twitch_client();
  }
  db::DbPool migrated() {
    auto pool = db::DbPool::connect(folder.path() / "qh.db", {});
    EXPECT_TRUE(pool);
    auto done = pool->with_connection([](db::Connection& conn) -> std::expected<void, db::DbError> {
      auto migrated = db::run_migrations(conn, db::migrations());
      EXPECT_TRUE(migrated) << migrated.error();
      return {};
    });
    EXPECT_TRUE(done);
    return *pool;
  }
  TwitchMonitor make(std::string channel, std::optional<db::DbPool> pool = std::nullopt) {
    MonitorServices services;
    services.endpoints = fake.endpoints();
    services.now = [this] { return clock; };
    services.repaint = [this] { ++repaints; };
    services.pool = std::move(pool);
    return TwitchMonitor(std::move(channel), state, std::move(services));
  }
  std::vector<krev_core::Instant> seen(const std::string& login) {
    std::shared_lock lock(state->lock);
    const auto it = state->sightings.find(login);
    if (it == state->sightings.end()) return {};
    return {it->second.begin(), it->second.end()};
  }
  std::vector<std::string> polled_broadcasters() {
    std::vector<std::string> out;
    for (const auto& request : fake.requests()) {
      if (request.at("path") == "/helix/chat/chatters") out.push_back(request.at("query").at("broadcaster_id").at(0));
    }
    return out;
  }

  FakeTwitch fake;
  krev_core::TempDir folder;
  std::shared_ptr<TwitchState> state = std::make_shared<TwitchState>();
  system_clock::time_point clock = at(kStart);
  int repaints = 0;
};

TEST_F(Monitor, EmptyChannelPollsTheOwnChannelAndANamedOneIsLookedUp) {
  auto own = make("");
  own.start(cfg::Token{"me", 42, "cid", "good"});
  EXPECT_EQ(own.broadcaster_id(), "42");
  own.tick();
  EXPECT_EQ(seen("own").size(), 1u);

  auto named = make("chan");
  named.start(std::nullopt);  // the token validated above is still in the state
  EXPECT_EQ(named.broadcaster_id(), "77");
  named.tick();
  EXPECT_EQ(polled_broadcasters(), (std::vector<std::string>{"42", "77"}));
  EXPECT_EQ(seen("Alice").size(), 1u);
  EXPECT_EQ(repaints, 2);

  // An unknown channel leaves the broadcaster as it was.
  named.on_update(MonitoredChannel{"nobody"});
  EXPECT_EQ(named.broadcaster_id(), "77");
}

TEST_F(Monitor, FailedValidationKeepsTheOldTokenAndFlagsIt) {
  auto monitor = make("");
  monitor.start(cfg::Token{"me", 42, "cid", "good"});
  monitor.on_update(cfg::Token{"me", 42, "cid", "revoked"});
  {
    std::shared_lock lock(state->lock);
    EXPECT_TRUE(state->token_invalid);
    ASSERT_TRUE(state->user_token);
    EXPECT_EQ(state->user_token->access_token, "good");
  }
  // The old token still polls; a good token clears the flag and, the old one having no expiry, keeps the
  // broadcaster.
  EXPECT_EQ(polled_broadcasters(), (std::vector<std::string>{"42"}));
  monitor.on_update(cfg::Token{"you", 43, "cid", "other"});
  std::shared_lock lock(state->lock);
  EXPECT_FALSE(state->token_invalid);
  EXPECT_EQ(state->user_token->user_id, "43");
  EXPECT_EQ(monitor.broadcaster_id(), "42");
}

TEST_F(Monitor, AnExpiredTokenReplacedMovesToTheNewOwnersChannel) {
  fake.control("token", "access=short&client=cid&login=me&id=42&expires=10");
  auto monitor = make("");
  monitor.start(cfg::Token{"me", 42, "cid", "short"});
  clock += std::chrono::seconds(20);
  monitor.on_update(cfg::Token{"you", 43, "cid", "other"});
  EXPECT_EQ(monitor.broadcaster_id(), "43");
}

TEST_F(Monitor, SightingsAreKeptThirtyMinutesAndRowsThirtyDays) {
  db::DbPool pool = migrated();
  const auto file = folder.path() / "qh.db";
  // Rows exactly 30 days old and one second older, written by the shell.
  sqlite3(file, "INSERT INTO twitch_observation VALUES ('edge', " + std::to_string(kStart - 2'592'000) + "), ('old', " +
                    std::to_string(kStart - 2'592'001) + ");");
  auto monitor = make("chan", pool);
  monitor.start(cfg::Token{"me", 42, "cid", "good"});
  monitor.tick();
  clock = at(kStart, 500'000'000);  // the same second again
  monitor.tick();
  EXPECT_EQ(seen("Alice"), (std::vector<krev_core::Instant>{{kStart, 0}, {kStart, 500'000'000}}));
  EXPECT_EQ(sqlite3(file, "SELECT login, seen_at FROM twitch_observation ORDER BY login;"),
            "Alice|" + std::to_string(kStart) + "\nbob|" + std::to_string(kStart) + "\nedge|" +
                std::to_string(kStart - 2'592'000) + "\n");

  // Exactly 1800 s after the first sighting it goes; the later one stays, and so does the login.
  clock = at(kStart + 1800);
  monitor.prune();
  EXPECT_EQ(seen("Alice"), (std::vector<krev_core::Instant>{{kStart, 500'000'000}}));
  clock = at(kStart + 1800, 500'000'000);
  monitor.prune();
  std::shared_lock lock(state->lock);
  ASSERT_TRUE(state->sightings.contains("Alice"));
  EXPECT_TRUE(state->sightings.at("Alice").empty());
}

TEST_F(Monitor, AnEmptyPollStoresNothingButStillPrunes) {
  db::DbPool pool = migrated();
  const auto file = folder.path() / "qh.db";
  sqlite3(file, "INSERT INTO twitch_observation VALUES ('old', 1);");
  fake.control("chatters", "broadcaster=77&logins=");
  auto monitor = make("chan", pool);
  monitor.start(cfg::Token{"me", 42, "cid", "good"});
  monitor.tick();
  EXPECT_EQ(sqlite3(file, "SELECT count(*) FROM twitch_observation;"), "0\n");
  std::shared_lock lock(state->lock);
  EXPECT_TRUE(state->sightings.empty());
}

TEST_F(Monitor, AFailedInsertRollsBackThePollAndWarns) {
  db::DbPool pool = migrated();
  const auto file = folder.path() / "qh.db";
  sqlite3(file,
          "CREATE TRIGGER refuse BEFORE INSERT ON twitch_observation WHEN NEW.login = 'bob' "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  qh_test::LogCapture log({"quillhaven::task::networking"});
  auto monitor = make("chan", pool);
  monitor.start(cfg::Token{"me", 42, "cid", "good"});
  monitor.tick();
  EXPECT_EQ(sqlite3(file, "SELECT count(*) FROM twitch_observation;"), "0\n");
  EXPECT_EQ(seen("Alice").size(), 1u);  // memory keeps it either way
  bool warned = false;
  for (const auto& event : log.events()) {
    warned |=
        event.level == spdlog::level::warn && event.message.starts_with("failed to persist twitch observations: ");
  }
  EXPECT_TRUE(warned);
}

TEST_F(Monitor, NeitherTokenNorHeadersReachTheLog) {
  qh_test::LogCapture log({"quillhaven::task::networking", "quillhaven::util::http"});
  fake.control("status", "path=/helix/chat/chatters&code=500");
  auto monitor = make("chan");
  monitor.start(cfg::Token{"me", 42, "cid", "good"});
  monitor.tick();
  monitor.on_update(cfg::Token{"me", 42, "cid", "SECRET-REVOKED"});
  MonitorServices plain;
  plain.endpoints = {"http://api.twitch.tv/helix", "http://id.twitch.tv/oauth2/validate"};
  TwitchMonitor(std::string(), state, plain).on_update(cfg::Token{"me", 42, "cid", "SECRET-PLAIN"});
  ASSERT_FALSE(log.events().empty());
  for (const auto& event : log.events()) {
    for (const char* secret : {"good", "SECRET", "Bearer", "OAuth", "Authorization", "Client-Id"}) {
      EXPECT_EQ(event.message.find(secret), std::string::npos) << event.message;
    }
  }
}

TEST(TwitchUpdates, TheChannelIsBoundedAndReportsItsClosing) {
  auto [sender, receiver] = twitch_update_channel(2);
  const auto soon = std::chrono::steady_clock::now();
  EXPECT_EQ(sender.try_send(MonitoredChannel{"a"}), TwitchUpdateSender::Sent::Sent);
  EXPECT_EQ(sender.try_send(MonitoredChannel{"b"}), TwitchUpdateSender::Sent::Sent);
  EXPECT_EQ(sender.try_send(MonitoredChannel{"c"}), TwitchUpdateSender::Sent::Full);
  TwitchUpdate update;
  EXPECT_EQ(receiver.receive_until(soon, update, {}), TwitchUpdateReceiver::Received::Update);
  EXPECT_EQ(update, TwitchUpdate(MonitoredChannel{"a"}));
  { auto gone = std::move(sender); }
  // What was sent before the last sender went is still delivered, then the closing, every time.
  EXPECT_EQ(receiver.receive_until(soon, update, {}), TwitchUpdateReceiver::Received::Update);
  EXPECT_EQ(receiver.receive_until(soon, update, {}), TwitchUpdateReceiver::Received::Closed);
  EXPECT_EQ(receiver.receive_until(soon, update, {}), TwitchUpdateReceiver::Received::Closed);

  auto [other, short_lived] = twitch_update_channel();
  EXPECT_EQ(short_lived.receive_until(soon, update, {}), TwitchUpdateReceiver::Received::Timeout);
  { auto drop = std::move(short_lived); }
  EXPECT_EQ(other.try_send(MonitoredChannel{"x"}), TwitchUpdateSender::Sent::Closed);
}

TEST(TwitchUpdates, ADeliveredUpdateWakesAWaitingTimer) {
  auto [sender, receiver] = twitch_update_channel();
  std::stop_source stop;
  IntervalTimer timer(std::chrono::hours(1), stop.get_token());
  TwitchUpdate update;
  EXPECT_EQ(timer.wait(&receiver, update), Woken::Tick);  // the first tick at once
  std::jthread later([&sender] { (void)sender.try_send(MonitoredChannel{"now"}); });
  EXPECT_EQ(timer.wait(&receiver, update), Woken::Update);
  EXPECT_EQ(update, TwitchUpdate(MonitoredChannel{"now"}));
  std::jthread stopper([&stop] { stop.request_stop(); });
  EXPECT_EQ(timer.wait(nullptr, update), Woken::Stopped);
}

// A timer that answers like the real channel: a closed channel is reported on every wait it is given.
struct ScriptedTimer final : MonitorTimer {
  Woken wait(TwitchUpdateReceiver* updates, TwitchUpdate& update) override {
    if (++waits > 12) return Woken::Stopped;
    if (updates == nullptr) {
      ++ticks;
      return Woken::Tick;
    }
    auto got = updates->receive_until(std::chrono::steady_clock::now(), update, {});
    if (got == TwitchUpdateReceiver::Received::Closed) ++closed_reports;
    if (got == TwitchUpdateReceiver::Received::Update) return Woken::Update;
    return got == TwitchUpdateReceiver::Received::Closed ? Woken::Closed : Woken::Tick;
  }
  int waits = 0, ticks = 0, closed_reports = 0;
};

TEST_F(Monitor, WithEverySenderGoneTheLoopKeepsTicking) {
  auto [sender, receiver] = twitch_update_channel();
  ASSERT_EQ(sender.try_send(MonitoredChannel{""}), TwitchUpdateSender::Sent::Sent);
  { auto gone = std::move(sender); }
  auto monitor = make("chan");
  ScriptedTimer timer;
  run_twitch_monitor(monitor, cfg::Token{"me", 42, "cid", "good"}, std::move(receiver), timer);
  EXPECT_EQ(timer.closed_reports, 1);
  EXPECT_EQ(timer.ticks, 10);
  // The update before the closing moved the watch to the own channel; every tick then polled it.
  EXPECT_EQ(polled_broadcasters(), std::vector<std::string>(10, "42"));
}

}  // namespace
TEST(TwitchAddresses, SettingsReplaceTheBuiltInAddressesAndEmptyOnesKeepThem) {
  quillhaven_config::settings::AppSettings settings;
  EXPECT_EQ(twitch_endpoints(settings).helix_base, TwitchEndpoints().helix_base);
  settings.twitch_api_url = "http://127.0.0.1:8003/helix";
  const auto endpoints = twitch_endpoints(settings);
  EXPECT_EQ(endpoints.helix_base, "http://127.0.0.1:8003/helix");
  EXPECT_EQ(endpoints.validate_url, TwitchEndpoints().validate_url);
  settings.twitch_auth_url = "http://127.0.0.1:8003/validate";
  EXPECT_EQ(twitch_endpoints(settings).validate_url, "http://127.0.0.1:8003/validate");
}

}  // namespace quillhaven::task::twitch
