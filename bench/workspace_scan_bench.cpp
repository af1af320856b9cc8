// The replay directory walk of a scan against find(1) over the same tree of 50,000 files.
#include "quillhaven/task/directory_scan/walk.hpp"

#include "krev_core/temp_dir.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

// Times find_replay_files and a spawned find command over one shared temporary tree, so their
// figures can be compared. The first benchmark to call tree() builds the files before its timed
// loop, and the other reuses them. Both report items as all the files in the tree, not as the
// matches.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 50;
constexpr int kFilesPerFolder = 1000;

// 50 folders of 1,000 files, every tenth not a replay; made once per run.
const fs::path& tree() {
  static krev_core::TempDir dir("qh-scan-bench");
  // A function-local static runs its initializer once, so later calls only return the path.
  static const bool made = [] {
    for (int f = 0; f < kFolders; ++f) {
      const fs::path folder = dir.path() / ("season-" + std::to_string(f)) / "replays";
      fs::create_directories(folder);
      for (int i = 0; i < kFilesPerFolder; ++i) {
        // Gives 100 .json files a folder, leaving 45,000 of the 50,000 names ending in
        // .krevreplay.
        const char* extension = i % 10 == 0 ? ".json" : ".krevreplay";
        // The temporary stream creates an empty file and closes it at the end of the statement.
        std::ofstream(folder / ("20241217_" + std::to_string(i) + extension));
      }
    }
    return true;
  }();
  (void)made;
  return dir.path();
}

void BM_FindReplayFiles(benchmark::State& state) {
  const fs::path& root = tree();
  for (auto _ : state) {
    auto files = quillhaven::task::directory_scan::find_replay_files(root);
    benchmark::DoNotOptimize(files.data());
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_FindReplayFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// find DIR -type f -name '*.krevreplay', its output to /dev/null.
void BM_FindCommand(benchmark::State& state) {
  const std::string root = tree().string();
  std::vector<std::string> args{"find", root, "-type", "f", "-name", "*.krevreplay"};
  // These pointers lead into the strings of args, which must stay alive and unchanged through the
  // last spawn.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "find", &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("find could not be started");
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
// Wall time is needed because find works in a child process, outside this thread's CPU time.
BENCHMARK(BM_FindCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
