// The unpacker's Search in Files over a generated build tree, each beside its baseline in interleaved rounds:
// - plain text over stored packages against `grep -F -c -r` over the same files unpacked (at least 0.5 times
//   grep's speed: a ratio of at most 2);
// - a regular expression against `grep -E -c -r` (at least 0.3 times: a ratio of at most 3.3);
// - deflated packages against a bare zlib inflate of the same packed files (at least 0.8 times: at most 1.25).
// The tree's size is QH_BENCH_SEARCH_MB (MiB, default 256; set 2048 for the full-size run). grep writes its
// counts to a file: with its output on /dev/null it stops at the first match of each file. `ratio` is of wall
// times, `cpu_ratio` of CPU times (the search's thread, grep's process), which a busy machine moves less. Counters give
// the heap the search held at its peak beyond what was in use before (`extra_bytes`) next to its budget, the largest
// file plus 4 MiB plus the hits (what was still held when it ended, the queued hits: `held_bytes`).
#include "quillhaven/task/game_files/game_file_threads.hpp"
#include "support/heap_peak.hpp"
#include "support/interleaved.hpp"
#include "support/packed_tree.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace quillhaven::task::game_files;

constexpr std::size_t kFileBytes = 256 * 1024;

class NullGui final : public quillhaven::util::ui_channel::GuiContext {
 public:
  void request_repaint(std::source_location) override {}
  void request_repaint_after(std::chrono::nanoseconds, std::source_location) override {}
};

struct Corpus {
  std::unique_ptr<qh_bench::PackedTree> tree;
  std::shared_ptr<const FileListing> stored;
  std::shared_ptr<const FileListing> deflated;
  std::vector<std::uint8_t> deflated_package;  // read once, as the inflate baseline's input
  struct Packed {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t unpacked = 0;
  };
  std::vector<Packed> packed;
};

const Corpus& corpus() {
  // Destroyed at exit, which removes the tree's folder.
  static const std::unique_ptr<Corpus> made = [] {
    auto c = std::make_unique<Corpus>();
    c->tree = qh_bench::make_packed_tree(qh_bench::mebibytes_from_env("QH_BENCH_SEARCH_MB", 256), kFileBytes, 64);
    c->stored = std::make_shared<const FileListing>(FileListing::build(dovuzeruro::data::VirtualPath(c->tree->stored)));
    c->deflated =
        std::make_shared<const FileListing>(FileListing::build(dovuzeruro::data::VirtualPath(c->tree->deflated)));
    std::ifstream package(c->tree->folder.path() / "res_packages/deflated_0001.pkg", std::ios::binary);
    c->deflated_package.assign(std::istreambuf_iterator<char>(package), {});
    for (const std::string& path : c->tree->paths) {
      const auto id = c->tree->deflated->find("/" + path);
      const auto node = c->tree->deflated->node(*id);
      const auto& entry = std::get<dovuzeruro::data::VfsFileEntry>(*node);
      c->packed.push_back({entry.offset, entry.size, entry.unpacked_size});
    }
    return c;
  }();
  return *made;
}

struct SearchRun {
  std::size_t hits = 0;
  std::int64_t held_bytes = 0;   // the heap still in use when the search ended: the queued hits
  std::int64_t extra_bytes = 0;  // the heap's peak beyond what was in use before the search
};

SearchRun search(const std::shared_ptr<const FileListing>& listing, const std::string& text) {
  static const auto gui = std::make_shared<NullGui>();
  SearchRun run;
  const std::int64_t before = qh_bench::heap::reset_peak();
  {
    auto [sender, receiver] =
        quillhaven::util::ui_channel::ui_channel_with_repaint<SearchEvent>(gui, std::chrono::milliseconds(100));
    vfs_search_thread({text, "", listing, std::make_shared<std::atomic<bool>>(false), std::move(sender)});
    run.extra_bytes = qh_bench::heap::peak.load() - before;
    run.held_bytes = qh_bench::heap::in_use.load() - before;
    for (const auto& item : receiver.drain(gui)) {
      const auto* event = std::get_if<SearchEvent>(&item);
      if (event != nullptr && std::holds_alternative<SearchEvent::Match>(event->value)) ++run.hits;
    }
  }
  return run;
}

// grep over the unpacked copy, its counts written to a file.
void grep(const Corpus& c, const char* mode, const char* text) {
  const std::string folder = c.tree->unpacked.string();
  const std::string out = (c.tree->folder.path() / "grep.out").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const char* argv[] = {"grep", mode, "-c", "-r", text, folder.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "grep", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    throw std::runtime_error("grep could not be started");
  }
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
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

// The CPU seconds one side spent, summed over the rounds, by the clock that sees its work.
template <class F>
auto cpu_timed(double& total, double (*clock)(), F run) {
  return [&total, clock, run = std::move(run)] {
    const double start = clock();
    run();
    total += clock() - start;
  };
}

void report(benchmark::State& state, const Corpus& c, const SearchRun& run, double subject_cpu, double baseline_cpu) {
  state.counters["tree_mib"] = static_cast<double>(c.tree->bytes) / (1024.0 * 1024.0);
  state.counters["hits"] = static_cast<double>(run.hits);
  state.counters["extra_bytes"] = static_cast<double>(run.extra_bytes);
  state.counters["held_bytes"] = static_cast<double>(run.held_bytes);
  state.counters["budget_bytes"] = static_cast<double>(c.tree->largest + 4 * 1024 * 1024 + run.held_bytes);
  state.counters["mib_per_s"] = c.tree->bytes / (1024.0 * 1024.0) / (state.counters["subject_us"] * 1e-6);
  state.counters["cpu_ratio"] = subject_cpu / baseline_cpu;
}

void BM_SearchLiteralAgainstGrepF(benchmark::State& state) {
  const Corpus& c = corpus();
  SearchRun run;
  double subject_cpu = 0;
  double baseline_cpu = 0;
  qh_bench::interleaved(state, 1,
                        cpu_timed(subject_cpu, thread_cpu_seconds, [&] { run = search(c.stored, "PASB018_Needle"); }),
                        cpu_timed(baseline_cpu, children_cpu_seconds, [&] { grep(c, "-F", "PASB018_Needle"); }));
  report(state, c, run, subject_cpu, baseline_cpu);
}
BENCHMARK(BM_SearchLiteralAgainstGrepF)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

void BM_SearchRegexAgainstGrepE(benchmark::State& state) {
  const Corpus& c = corpus();
  SearchRun run;
  double subject_cpu = 0;
  double baseline_cpu = 0;
  qh_bench::interleaved(
      state, 1, cpu_timed(subject_cpu, thread_cpu_seconds, [&] { run = search(c.stored, "PASB0[0-9]+_Ne+dle"); }),
      cpu_timed(baseline_cpu, children_cpu_seconds, [&] { grep(c, "-E", "PASB0[0-9]+_Ne+dle"); }));
  report(state, c, run, subject_cpu, baseline_cpu);
}
BENCHMARK(BM_SearchRegexAgainstGrepE)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

void BM_SearchPackedAgainstInflate(benchmark::State& state) {
  const Corpus& c = corpus();
  SearchRun run;
  std::vector<std::uint8_t> out;
  double subject_cpu = 0;
  double baseline_cpu = 0;
  qh_bench::interleaved(
      state, 1, cpu_timed(subject_cpu, thread_cpu_seconds, [&] { run = search(c.deflated, "PASB018_Needle"); }),
      cpu_timed(baseline_cpu, thread_cpu_seconds, [&] {
        for (const Corpus::Packed& file : c.packed) {
          out.resize(file.unpacked);
          uLongf size = static_cast<uLongf>(file.unpacked);
          uncompress(out.data(), &size, c.deflated_package.data() + file.offset, static_cast<uLong>(file.size));
          benchmark::DoNotOptimize(out.data());
        }
      }));
  report(state, c, run, subject_cpu, baseline_cpu);
}
BENCHMARK(BM_SearchPackedAgainstInflate)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

}  // namespace
