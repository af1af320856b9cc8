/*
 * Checks helpers that work on a TabState: handing jobs to the networking thread, finding the live
 * index source in the database, and translating game ids. Small fakes replace the network client,
 * the job channel and the game data lookup. The database is a real one in a temporary directory,
 * first without tables and then migrated, so failure, retry and caching happen in that order on
 * one state.
 */
#include "quillhaven/state/tab_state/services.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven_config/db/migrations.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace quillhaven::state::tab_state;
namespace gp = dovuzeruro::game_params;

class FakeHullforgeClient : public HullforgeClient {};

std::unique_ptr<TabState> fresh_state() {
  return TabState::create([] { return std::make_shared<FakeHullforgeClient>(); });
}

// Counts the jobs that exist: up on construction, down on destruction. A job that is leaked or
// released too early shows in the counter.
struct CountedJob : NetworkJob {
  explicit CountedJob(int* counter) : alive(counter) { ++*alive; }
  ~CountedJob() override { --*alive; }
  int* alive;
};

// Ownership follows the return value: null means the job was taken, while a job handed back still
// belongs to the caller.
class FakeSender : public NetworkJobSender {
 public:
  bool thread_ended = false;
  std::vector<std::unique_ptr<NetworkJob>> received;
  std::unique_ptr<NetworkJob> send(std::unique_ptr<NetworkJob> job) override {
    if (thread_ended) return job;
    received.push_back(std::move(job));
    return nullptr;
  }
};

// Answers translate_key from a map and reports nothing for the other lookups. The transparent
// std::less<> lets find take the string_view without building a string.
class Catalogue final : public gp::GameDataLookup {
 public:
  std::map<std::string, std::string, std::less<>> texts;
  std::optional<std::string> localized_param_name(const gp::Param&) const override { return std::nullopt; }
  std::optional<std::string> translate_key(std::string_view key) const override {
    auto it = texts.find(key);
    return it == texts.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<gp::SharedParam> game_param_by_id(gp::GameParamId) const override { return std::nullopt; }
  std::span<const dovuzeruro::rpc::EntitySpec> entity_specs() const override { return {}; }
};

}  // namespace

TEST(WorkingStateServices, ForwardEventSendsOrDropsTheJob) {
  auto state = fresh_state();
  int alive = 0;
  forward_event(*state, std::make_unique<CountedJob>(&alive));
  EXPECT_EQ(alive, 0) << "no networking thread yet: the job is released";

  auto sender = std::make_shared<FakeSender>();
  state->event_listener = sender;
  forward_event(*state, std::make_unique<CountedJob>(&alive));
  EXPECT_EQ(sender->received.size(), 1U);
  sender->thread_ended = true;
  forward_event(*state, std::make_unique<CountedJob>(&alive));
  // Two jobs were sent since the listener was set; the one left alive is the job the sender
  // accepted and still holds.
  EXPECT_EQ(alive, 1) << "a job handed back is released";
}

TEST(WorkingStateServices, LiveIndexSourceIsResolvedOnceAndRetriedAfterFailure) {
  auto state = fresh_state();
  EXPECT_EQ(live_index_source(*state), std::nullopt) << "no database, no runtime";

  krev_core::TempDir dir{"qh-live-source"};
  auto pool = quillhaven_config::db::DbPool::connect(dir.path() / "index.db", {});
  ASSERT_TRUE(pool);
  // Both the runtime and the pool have to be set before a lookup can reach the database; with
  // neither, the call above returned nothing.
  state->runtime = quillhaven_config::tables::Runtime::multi_thread(1);
  state->db_pool = *pool;

  qh_test::LogCapture log({"quillhaven::tab_state"});
  EXPECT_EQ(live_index_source(*state), std::nullopt) << "the index tables do not exist yet";
  ASSERT_EQ(log.messages().size(), 1U);
  EXPECT_TRUE(log.messages()[0].starts_with(
      "failed to resolve the live replay index source: failed to create or resolve index source for "))
      << log.messages()[0];
  // A failure is logged once and not cached, so the next call tries again.
  EXPECT_FALSE(state->live_source_cache);

  {
    // The inner block ends this connection's use before the next lookup needs the pool.
    auto conn = pool->acquire();
    ASSERT_TRUE(conn);
    ASSERT_TRUE(quillhaven_config::db::run_migrations(**conn, quillhaven_config::db::migrations()));
  }
  const auto first = live_index_source(*state);
  ASSERT_TRUE(first);
  int statements = 0;
  // Counting starts after the first success, so a repeated lookup that reached the database would
  // show as a nonzero count.
  pool->set_statement_hook([&](std::string_view) { ++statements; });
  EXPECT_EQ(live_index_source(*state), first);
  EXPECT_EQ(statements, 0) << "later calls return the cached id";
}

TEST(WorkingStateServices, TranslateGameIdAndArmorViewerStart) {
  Catalogue catalogue;
  // The key is IDS_ plus the id in upper case, which is why both spellings of the id below find
  // the same entry.
  catalogue.texts["IDS_PASB017_MONTANA_1945"] = "Montana";
  EXPECT_EQ(translate_game_id(&catalogue, "PASB017_Montana_1945"), "Montana");
  EXPECT_EQ(translate_game_id(&catalogue, "pasb017_montana_1945"), "Montana");
  // An id without a translation comes back as it was passed, with its lower-case part intact. A
  // missing lookup is treated the same way.
  EXPECT_EQ(translate_game_id(&catalogue, "PXXX_unknown"), "PXXX_unknown");
  EXPECT_EQ(translate_game_id(nullptr, "PASB017_Montana_1945"), "PASB017_Montana_1945");
}
