// The unpacker's jobs beside their baselines, in interleaved rounds:
// - extraction of a stored package tree against `cp -r` of the same files unpacked, for large files (at least
//   0.7 times cp's speed: a ratio of at most 1.43; QH_BENCH_EXTRACT_MB, default 256) and for 50,000 small ones
//   (at least 0.5 times: at most 2), with the folders it created beside the distinct folders of the tree;
// - the game-parameter export of a tree pickled by CPython, as JSON against Python's `json.dump(indent=2)` of the
//   same tree and as CBOR against `cbor2.dumps` (each at least 3 times as fast: a ratio of at most 0.33;
//   QH_BENCH_PARAMS_ENTRIES, default 40,000 entries). Both time the writing of a loaded tree; the whole job
//   (read, inflate, unpickle and write) is timed once after the rounds, its heap peak beside the input, the
//   tree and 8 KiB.
#include "dovuzeruro/game_params/decode.hpp"
#include "krev_core/temp_dir.hpp"
#include "quillhaven/ui/file_unpacker/unpacker_jobs.hpp"
#include "support/heap_peak.hpp"
#include "support/packed_tree.hpp"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace quillhaven::ui::file_unpacker;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error(args[0] + " could not be started");
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(args[0] + " failed");
}

// Rounds of subject and baseline, each round's output removed before the next (not timed); the two take
// turns at going first.
template <class Subject, class Baseline, class Clean>
void alternate(benchmark::State& state, Subject subject, Baseline baseline, Clean clean) {
  double subject_s = 0;
  double baseline_s = 0;
  bool subject_first = true;
  for (auto _ : state) {
    double round = 0;
    for (int turn = 0; turn < 2; ++turn) {
      clean();
      const auto start = Clock::now();
      if ((turn == 0) == subject_first) {
        subject();
        round = seconds_since(start);
        subject_s += round;
      } else {
        baseline();
        baseline_s += seconds_since(start);
      }
    }
    state.SetIterationTime(round);
    subject_first = !subject_first;
  }
  clean();
  const auto rounds = static_cast<double>(state.iterations());
  state.counters["subject_ms"] = subject_s * 1e3 / rounds;
  state.counters["baseline_ms"] = baseline_s * 1e3 / rounds;
  state.counters["ratio"] = subject_s / baseline_s;
}

void extraction_against_cp(benchmark::State& state, std::uint64_t bytes, std::size_t file_bytes,
                           std::size_t per_folder) {
  const auto tree = qh_bench::make_packed_tree(bytes, file_bytes, per_folder);
  const fs::path out = tree->folder.path() / "out";
  const fs::path copy = tree->folder.path() / "copy";
  ExtractionOutcome outcome;
  alternate(
      state,
      [&] {
        auto [sender, receiver] = quillhaven::util::ui_channel::ui_channel<ExtractionMessage>();
        outcome = run_extraction({{VirtualPath(tree->stored)}, out / "res", false, std::move(sender), nullptr});
        benchmark::DoNotOptimize(receiver.drain(nullptr));
      },
      [&] {
        run({"cp", "-r", tree->unpacked.string(), copy.string()});
      },
      [&] {
        fs::remove_all(out);
        fs::remove_all(copy);
      });
  if (outcome.written != tree->paths.size() || outcome.failure)
    state.SkipWithError("the extraction did not write every file");
  state.counters["files"] = static_cast<double>(outcome.written);
  state.counters["folders_created"] = static_cast<double>(outcome.folders_created);
  state.counters["distinct_folders"] = static_cast<double>(tree->folders);
  state.counters["mib"] = static_cast<double>(tree->bytes) / (1024.0 * 1024.0);
}

void BM_ExtractLargeFilesAgainstCp(benchmark::State& state) {
  extraction_against_cp(state, qh_bench::mebibytes_from_env("QH_BENCH_EXTRACT_MB", 256), 8 * 1024 * 1024, 8);
}
BENCHMARK(BM_ExtractLargeFilesAgainstCp)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();

void BM_ExtractFiftyThousandSmallFilesAgainstCp(benchmark::State& state) {
  extraction_against_cp(state, 50'000ULL * 2048, 2048, 100);
}
BENCHMARK(BM_ExtractFiftyThousandSmallFilesAgainstCp)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();

// Game parameters pickled by CPython: entries of nested dictionaries and lists of texts, numbers and flags.
constexpr const char* kMakeParams = R"(
import pickle, random, sys, zlib
rng = random.Random(5)
tree = {}
for n in range(int(sys.argv[2])):
    tree[f"PASB{n:06d}_Ship"] = {
        "name": f"Ship number {n}", "index": f"PASB{n:06d}", "level": rng.randint(1, 11),
        "speed": rng.random() * 40.0, "isPaperShip": rng.random() < 0.1, "group": None,
        "armor": [rng.randint(0, 400) for _ in range(12)],
        "guns": [{"caliber": rng.choice([0.152, 0.203, 0.406]), "name": f"gun_{k}", "numBarrels": rng.randint(1, 4),
                  "position": [rng.random(), rng.random(), rng.random()]} for k in range(4)],
        "typeinfo": {"nation": rng.choice(["Japan", "USA", "Germany"]), "species": "Cruiser", "type": "Ship"},
    }
open(sys.argv[1], "wb").write(zlib.compress(pickle.dumps(tree, protocol=2), 6)[::-1])
)";

// Loads the tree once, then writes it as asked on each input line and prints the seconds it took.
constexpr const char* kWriteParams = R"(
import cbor2, json, pickle, sys, time, zlib
tree = pickle.loads(zlib.decompress(open(sys.argv[1], "rb").read()[::-1]))
for line in sys.stdin:
    start = time.perf_counter()
    if line.strip() == "json":
        with open(sys.argv[2], "w") as out:
            json.dump(tree, out, indent=2)
    else:
        with open(sys.argv[2], "wb") as out:
            out.write(cbor2.dumps(tree))
    print(time.perf_counter() - start, flush=True)
)";

class PythonWriter {
 public:
  PythonWriter(const fs::path& data, const fs::path& out) {
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("no pipes");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    const std::string data_text = data.string();
    const std::string out_text = out.string();
    const char* argv[] = {"/usr/bin/python3", "-c", kWriteParams, data_text.c_str(), out_text.c_str(), nullptr};
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) {
      throw std::runtime_error("python3 could not be started");
    }
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    in_ = fdopen(to_child[1], "w");
    out_ = fdopen(from_child[0], "r");
  }
  ~PythonWriter() {
    std::fclose(in_);
    std::fclose(out_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  // Python's own time for one write.
  double write(const char* kind) {
    std::fprintf(in_, "%s\n", kind);
    std::fflush(in_);
    double seconds = 0;
    if (std::fscanf(out_, "%lf", &seconds) != 1) throw std::runtime_error("python3 did not answer");
    return seconds;
  }

 private:
  pid_t pid_ = 0;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
};

struct ParamsFixture {
  krev_core::TempDir folder{"qh-params-bench"};
  fs::path data;
  VirtualPath source{nullptr};  // the file in a memory file system, read whole by each export
  std::uint64_t input_bytes = 0;
  std::int64_t tree_bytes = 0;  // the decoded tree's heap
  dovuzeruro::pickle::ValuePtr tree;
  std::unique_ptr<PythonWriter> python;
};

ParamsFixture& params() {
  static const std::unique_ptr<ParamsFixture> made = [] {
    auto f = std::make_unique<ParamsFixture>();
    f->data = f->folder.path() / "GameParams.data";
    const char* entries = std::getenv("QH_BENCH_PARAMS_ENTRIES");
    run({"/usr/bin/python3", "-c", kMakeParams, f->data.string(), entries ? entries : "40000"});
    f->input_bytes = fs::file_size(f->data);
    std::ifstream in(f->data, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    f->source = *VirtualPath(std::make_shared<dovuzeruro::data::MemoryFs>(
                                 std::map<std::string, std::vector<std::uint8_t>>{{"content/GameParams.data", bytes}}))
                     .join("content/GameParams.data");
    const std::int64_t before = qh_bench::heap::in_use.load();
    auto tree = dovuzeruro::game_params::decode_game_params_bytes(std::move(bytes));
    f->tree_bytes = qh_bench::heap::in_use.load() - before;
    if (!tree) throw std::runtime_error("the generated parameters do not decode");
    f->tree = std::move(*tree);
    f->python = std::make_unique<PythonWriter>(f->data, f->folder.path() / "python.out");
    return f;
  }();
  return *made;
}

void export_against_python(benchmark::State& state, GameParamsFormat format, const char* python_kind) {
  ParamsFixture& f = params();
  const fs::path out = f.folder.path() / "export.out";
  double subject_s = 0;
  double baseline_s = 0;
  std::int64_t write_extra = 0;
  bool subject_first = true;
  for (auto _ : state) {
    double round = 0;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == subject_first) {
        const std::int64_t before = qh_bench::heap::reset_peak();
        const auto start = Clock::now();
        auto written = write_game_params_tree(*f.tree, format == GameParamsFormat::Cbor, out);
        round = seconds_since(start);
        subject_s += round;
        write_extra = std::max(write_extra, qh_bench::heap::peak.load() - before);
        if (!written) state.SkipWithError(written.error().c_str());
      } else {
        baseline_s += f.python->write(python_kind);
      }
    }
    state.SetIterationTime(round);
    subject_first = !subject_first;
  }
  // The whole job once: read, inflate, unpickle and write.
  auto [sender, receiver] = quillhaven::util::ui_channel::ui_channel<ExtractionMessage>();
  const std::int64_t before = qh_bench::heap::reset_peak();
  const auto start = Clock::now();
  if (!export_game_params({out, f.source, format, false, nullptr, std::move(sender)})) {
    state.SkipWithError("the export failed");
  }
  state.counters["job_ms"] = seconds_since(start) * 1e3;
  state.counters["job_peak_extra_bytes"] = static_cast<double>(qh_bench::heap::peak.load() - before);
  const auto rounds = static_cast<double>(state.iterations());
  state.counters["subject_ms"] = subject_s * 1e3 / rounds;
  state.counters["baseline_ms"] = baseline_s * 1e3 / rounds;
  state.counters["ratio"] = subject_s / baseline_s;
  state.counters["write_peak_extra_bytes"] = static_cast<double>(write_extra);
  state.counters["output_mib"] = static_cast<double>(fs::file_size(out)) / (1024.0 * 1024.0);
  state.counters["input_plus_tree_bytes"] = static_cast<double>(f.input_bytes + f.tree_bytes + 8192);
}

void BM_ExportJsonAgainstPythonJsonDump(benchmark::State& state) {
  export_against_python(state, GameParamsFormat::Json, "json");
}
BENCHMARK(BM_ExportJsonAgainstPythonJsonDump)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();

void BM_ExportCborAgainstCbor2Dumps(benchmark::State& state) {
  export_against_python(state, GameParamsFormat::Cbor, "cbor");
}
BENCHMARK(BM_ExportCborAgainstCbor2Dumps)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();

}  // namespace
