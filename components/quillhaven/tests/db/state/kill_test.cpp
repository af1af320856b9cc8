// A process killed with SIGKILL in the middle of saves leaves a database that loads to one whole earlier save.
#include "state_support.hpp"

#include "krev_core/temp_dir.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace quillhaven::db {
namespace {

using namespace std::chrono_literals;

// Save number n: the game folder "v<n>", n games and n sent replays.
void fill_save(state::tab_state::TabState& state, int n) {
  {
    // The number goes into three separately stored places, so a mix of two saves shows up. For n =
    // 3 they hold "v3", three games with sort key "3", and "3/0" to "3/2".
    auto lock = state.settings->write();
    state.settings->value().settings.krev_dir = "v" + std::to_string(n);
  }
  {
    auto lock = state.records->write();
    auto& games = state.records->value().session_stats.games;
    games.clear();
    for (int i = 0; i < n; ++i) {
      state::tabs::stats::PerGameStat game;
      game.sort_key = std::to_string(n);
      games.push_back(game);
    }
  }
  state.sent_replays->with([&](state::tab_state::SentStore& sent) {
    sent.clear();
    for (int i = 0; i < n; ++i) sent.insert(std::to_string(n) + "/" + std::to_string(i));
  });
}

// Runs only in the child process: saves ever larger states until it is killed.
TEST(KillDuringSave, ChildWriter) {
  // In an ordinary run of the whole test program the variable is unset and this endless test is
  // skipped.
  const char* path = std::getenv("QH_KILL_TEST_DB");
  if (path == nullptr) GTEST_SKIP() << "run by KillDuringSave.DatabaseLoadsToOneWholeSave";
  auto pool = quillhaven_config::db::open_database_and_migrate(path);
  ASSERT_TRUE(pool.has_value());
  auto state = testing::new_state();
  auto context = testing::context_for(*state);
  for (int n = 1;; ++n) {
    // The size starts at 2, reaches 400 at n = 399, then wraps to 1, so neighbouring saves always
    // differ while the state stays bounded.
    fill_save(*state, n % 400 + 1);
    ASSERT_TRUE(write_app_state(*pool, *context, true).has_value());
  }
}

TEST(KillDuringSave, DatabaseLoadsToOneWholeSave) {
  krev_core::TempDir temp("qh-kill");
  const auto db = temp.path() / "quillhaven.db";
  std::mt19937 random(7);
  int rounds_with_a_save = 0;
  // The rounds share one database file, so later ones also write over what an earlier killed
  // writer left.
  for (int round = 0; round < 6; ++round) {
    // The child is this same test binary, with a filter that picks only the writer.
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=KillDuringSave.ChildWriter";
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
    env_text.push_back("QH_KILL_TEST_DB=" + db.string());
    std::vector<char*> envp;
    // Pointers are taken only once env_text is complete, as a later push_back could move the
    // strings and leave them dangling.
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(exe.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    posix_spawn_file_actions_t quiet;
    ::posix_spawn_file_actions_init(&quiet);
    ::posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, exe.c_str(), &quiet, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&quiet);
    // posix_spawn returns the error number itself instead of setting errno.
    ASSERT_EQ(spawned, 0);
    // Waits 400 to 999 ms, so the kill lands at varying points of the saving; the fixed seed
    // repeats the same delays in each run.
    std::this_thread::sleep_for(std::chrono::milliseconds(400 + random() % 600));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    // Waiting for the child makes sure it is gone before the database is opened here.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed";

    auto pool = quillhaven_config::db::open_database_and_migrate(db);
    ASSERT_TRUE(pool.has_value());
    auto state = testing::new_state();
    ASSERT_TRUE(load_app_state(*pool, *testing::context_for(*state)).has_value());
    std::string dir;
    {
      auto lock = state->settings->read();
      dir = state->settings->value().settings.krev_dir;
    }
    if (dir == "C:\\Games\\Brinmoor") continue;  // killed before the first commit
    ASSERT_TRUE(dir.starts_with("v")) << dir;
    ++rounds_with_a_save;
    // The folder name tells which save was loaded: "v57" gives 57, and the games and sent replays
    // must then match that number in both count and content.
    const auto n = static_cast<std::size_t>(std::stoi(dir.substr(1)));
    {
      auto lock = state->records->read();
      const auto& games = state->records->value().session_stats.games;
      EXPECT_EQ(games.size(), n) << "round " << round;
      for (const auto& game : games) EXPECT_EQ(game.sort_key, std::to_string(n));
    }
    const auto sent = state->sent_replays->copy();
    EXPECT_EQ(sent.size(), n);
    for (const auto& path : sent) EXPECT_TRUE(path.starts_with(std::to_string(n) + "/")) << path;
  }
  // Rounds killed before a first commit check nothing, so without this bound the test could pass
  // having compared no save at all.
  EXPECT_GE(rounds_with_a_save, 3);
}

}  // namespace
}  // namespace quillhaven::db
