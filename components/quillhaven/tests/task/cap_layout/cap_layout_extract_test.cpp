/*
 * Runs the extraction job with scans supplied by the test and checks where the layout ends up: in
 * the database table when the job has a pool and a runtime, else in the file. Store holds both
 * targets and the shared in-memory layouts, and records the SQL statements that name the table, so
 * a test can count the writes.
 */
#include "quillhaven/task/cap_layout/cap_layout_extract.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven_config/db/migrations.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <mutex>
#include <thread>

using namespace quillhaven::task::cap_layout;
namespace fs = std::filesystem;
using quillhaven_config::db::DbPool;

namespace {

CapLayout layout_of(std::uint32_t map, std::uint32_t scenario, float x) {
  CapLayout layout;
  layout.map_id = map;
  layout.scenario_config_id = scenario;
  layout.map_name = "spaces/07_islands";
  layout.points = {{0, x, 2.0F, 50.0F, 0, -1, true}};
  return layout;
}

struct Store {
  // Declared first because the file and pool paths come from it; it is therefore also destroyed
  // last.
  krev_core::TempDir dir{"qh-cap-extract"};
  fs::path file = dir.path() / "cap_layouts.bin";
  DbPool pool = *DbPool::connect(dir.path() / "app.db", {});
  std::shared_ptr<quillhaven_config::tables::Runtime> runtime = quillhaven_config::tables::Runtime::multi_thread(1);
  std::shared_ptr<SharedCapLayoutDb> shared = std::make_shared<SharedCapLayoutDb>();
  // The hook runs on whichever thread executes the statement, and one test has two.
  std::mutex statements_lock;
  std::vector<std::string> layout_statements;

  Store() {
    {
      auto conn = pool.acquire();
      EXPECT_TRUE(conn && quillhaven_config::db::run_migrations(**conn, quillhaven_config::db::migrations()));
    }
    // Set only after the migrations, so that their own statements on the table are not counted.
    pool.set_statement_hook([this](std::string_view sql) {
      if (sql.find("cap_layouts") == std::string_view::npos) return;
      std::lock_guard lock(statements_lock);
      layout_statements.emplace_back(sql);
    });
  }
  // The key is fixed at map 7, scenario 3, matching what the scans return. Pool and runtime are
  // given together or both left empty.
  CapLayoutJob job(CapLayoutScan scan, bool with_database) {
    CapLayoutJob j;
    j.replay_path = dir.path() / "a.krevreplay";
    j.scan = std::move(scan);
    j.cap_layouts = shared;
    if (with_database) {
      j.pool = pool;
      j.runtime = runtime;
    }
    j.file_store = file;
    j.map_id = 7;
    j.scenario_config_id = 3;
    return j;
  }
};

TEST(CapLayoutExtract, PersistsToTheTableOrElseToTheFile) {
  {
    Store store;
    cap_layout_extract_thread(store.job([](const fs::path&) { return layout_of(7, 3, 1.0F); }, true));
    EXPECT_EQ(store.layout_statements.size(), 1U);
    EXPECT_FALSE(fs::exists(store.file));
    // Same map but another scenario: the key is the pair, so (7, 4) stays missing while (7, 3) is
    // found.
    EXPECT_TRUE(cap_layout_missing(*store.shared, 7, 4));
    EXPECT_FALSE(cap_layout_missing(*store.shared, 7, 3));
  }
  {
    Store store;
    cap_layout_extract_thread(store.job([](const fs::path&) { return layout_of(7, 3, 1.0F); }, false));
    EXPECT_TRUE(store.layout_statements.empty());
    const auto reread = krev_replay_insights::cap_layout::CapLayoutDb::load(store.file);
    ASSERT_TRUE(reread);
    EXPECT_TRUE(reread->contains(7, 3));
  }
  {
    Store store;  // nothing to extract: nothing written, nothing added
    cap_layout_extract_thread(store.job([](const fs::path&) { return std::optional<CapLayout>(); }, false));
    EXPECT_FALSE(fs::exists(store.file));
    EXPECT_TRUE(cap_layout_missing(*store.shared, 7, 3));
  }
}

TEST(CapLayoutExtract, TwoThreadsForOneKeyWriteOnce) {
  Store store;
  qh_test::LogCapture log({"quillhaven::cap_layout_extract"});
  // Both scans finish before either thread inserts, as when two parses saw the key missing.
  std::barrier both_scanned(2);
  // Each thread must scan exactly once: if one skipped its scan, the other would wait at the
  // barrier forever.
  const auto scan = [&](const fs::path&) {
    both_scanned.arrive_and_wait();
    return layout_of(7, 3, 1.0F);
  };
  std::thread first([&] { cap_layout_extract_thread(store.job(scan, true)); });
  std::thread second([&] { cap_layout_extract_thread(store.job(scan, true)); });
  first.join();
  second.join();
  // The whole list is compared, so a second "added" message from the losing thread fails the test.
  EXPECT_EQ(log.messages(), std::vector<std::string>{"added cap layout for (7, 3)"});
  EXPECT_EQ(store.layout_statements.size(), 1U);
}

}  // namespace
