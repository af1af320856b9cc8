// The unpacker's content search over a build-sized set of text files, beside `grep -F -c` over the same
// files on disk (read from the page cache after the first run). Compare the bytes per second: the literal
// search should reach at least half of grep's. Both are timed in CPU time (the search's thread, grep's
// process), so that a busy machine does not decide the comparison.
#include "krev_core/temp_dir.hpp"
#include "quillhaven/task/game_files/game_file_threads.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace quillhaven::game_file_threads;

constexpr int kFiles = 400;
constexpr std::size_t kFileBytes = 128 * 1024;

class NullGui final : public quillhaven::ui_channel::GuiContext {
 public:
  void request_repaint(std::source_location) override {}
  void request_repaint_after(std::chrono::nanoseconds, std::source_location) override {}
};

struct Corpus {
  krev_core::TempDir folder{"qh-vfs-search-bench"};
  std::shared_ptr<const FileListing> listing;
  std::uint64_t bytes = 0;
};

// XML-like lines; about one line in 400 holds the needle.
const Corpus& corpus() {
  static const Corpus* made = [] {
    auto* c = new Corpus;
    std::mt19937 random(7);
    const char* words[] = {"<Ship>", "armor", "hull", "turret", "speed", "</Ship>", "value=\"12\"", "name", "tier"};
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (int i = 0; i < kFiles; ++i) {
      std::string text;
      while (text.size() < kFileBytes) {
        const int line_words = 4 + static_cast<int>(random() % 8);
        for (int w = 0; w < line_words; ++w) {
          text += words[random() % std::size(words)];
          text += ' ';
        }
        if (random() % 400 == 0) text += "PASB018_Needle ";
        text += '\n';
      }
      const std::string name = "content/gameplay/f" + std::to_string(i) + ".xml";
      std::filesystem::create_directories(c->folder.path() / "content/gameplay");
      std::ofstream(c->folder.path() / name, std::ios::binary) << text;
      c->bytes += text.size();
      files[name].assign(text.begin(), text.end());
    }
    c->listing = std::make_shared<const FileListing>(
        FileListing::build(dovuzeruro::data::VirtualPath(std::make_shared<dovuzeruro::data::MemoryFs>(files))));
    return c;
  }();
  return *made;
}

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double children_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_VfsSearchLiteral(benchmark::State& state) {
  const Corpus& c = corpus();
  auto gui = std::make_shared<NullGui>();
  std::size_t matches = 0;
  for (auto _ : state) {
    const double start = thread_cpu_seconds();
    auto [sender, receiver] =
        quillhaven::ui_channel::ui_channel_with_repaint<SearchEvent>(gui, std::chrono::milliseconds(100));
    vfs_search_thread({"PASB018_Needle", "", c.listing, std::make_shared<std::atomic<bool>>(false), std::move(sender)});
    matches = receiver.drain(gui).size();
    state.SetIterationTime(thread_cpu_seconds() - start);
  }
  state.counters["events"] = static_cast<double>(matches);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_VfsSearchLiteral)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_GrepFixedCount(benchmark::State& state) {
  const Corpus& c = corpus();
  const std::string folder = c.folder.path().string();
  for (auto _ : state) {
    const double start = children_cpu_seconds();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"grep", "-F", "-c", "-r", "PASB018_Needle", folder.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "grep", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) {
      state.SkipWithError("grep could not be started");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    state.SetIterationTime(children_cpu_seconds() - start);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_GrepFixedCount)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
