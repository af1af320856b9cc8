// The unpacker's listing, filters and search snippets over a large file system held in memory.
//
// The listing is compared side by side with a bare walk of the same file system (through VirtualPath, as
// the listing's callers see it, and through the file system's names alone); its counters give its own heap
// bytes next to the budget of its path bytes plus 13 bytes a file, and the page faults of a build. The
// filters and the snippets are compared with grep outside this binary, on the same data written to files:
// the paths one a line for `grep -cF dir42/`, the snippets' text for `grep -c needle` (with the output
// going to a file: grep stops at the first match when it goes to /dev/null).
#include "krev_core/utf8.hpp"
#include "quillhaven_viewmodel/unpacker/listing.hpp"
#include "quillhaven_viewmodel/unpacker/search.hpp"
#include "support/interleaved.hpp"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace quillhaven_viewmodel::unpacker;

// Files in folders of 100, about the shape of a game build's file list: 100k or 1M of them. Each tree is
// built once and kept for the whole run.
const VirtualPath& big_tree(std::int64_t files_wanted) {
  static std::map<std::int64_t, VirtualPath> trees;
  if (auto found = trees.find(files_wanted); found != trees.end()) return found->second;
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (std::int64_t dir = 0; dir < files_wanted / 100; ++dir) {
    for (int file = 0; file < 100; ++file) {
      files["content/gameplay/dir" + std::to_string(dir) + "/file" + std::to_string(file) +
            (file % 3 == 0 ? ".xml" : ".dds")] = {};
    }
  }
  return trees.emplace(files_wanted, VirtualPath(std::make_shared<dovuzeruro::data::MemoryFs>(files))).first->second;
}

const FileListing& big_listing(std::int64_t files_wanted) {
  static std::map<std::int64_t, FileListing> listings;
  if (auto found = listings.find(files_wanted); found != listings.end()) return found->second;
  return listings.emplace(files_wanted, FileListing::build(big_tree(files_wanted))).first->second;
}

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Every directory listed and every child's metadata asked through VirtualPath, nothing kept.
void bare_walk(const VirtualPath& dir, std::size_t& files) {
  auto children = dir.read_dir();
  if (!children) return;
  for (const VirtualPath& child : *children) {
    const auto metadata = child.metadata();
    if (metadata && metadata->is_dir()) {
      bare_walk(child, files);
    } else {
      ++files;
    }
  }
}

// The same through the file system's names and one reused path text: no handle per child.
void bare_walk_names(const dovuzeruro::data::FileSystem& fs, std::string& path, std::size_t& files) {
  auto names = fs.read_dir(path);
  if (!names) return;
  for (const std::string& name : *names) {
    const std::size_t before = path.size();
    path += '/';
    path += name;
    const auto metadata = fs.metadata(path);
    if (metadata && metadata->is_dir()) {
      bare_walk_names(fs, path, files);
    } else {
      ++files;
    }
    path.resize(before);
  }
}

void BM_BareWalk(benchmark::State& state) {
  const VirtualPath& root = big_tree(state.range(0));
  std::size_t files = 0;
  for (auto _ : state) {
    files = 0;
    bare_walk(root, files);
    benchmark::DoNotOptimize(files);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files));
}
BENCHMARK(BM_BareWalk)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_BareWalkNames(benchmark::State& state) {
  const VirtualPath& root = big_tree(state.range(0));
  std::size_t files = 0;
  for (auto _ : state) {
    files = 0;
    std::string path = root.fs_path();
    bare_walk_names(*root.fs(), path, files);
    benchmark::DoNotOptimize(files);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files));
}
BENCHMARK(BM_BareWalkNames)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Each pass builds a new listing and drops it; the page-fault counter shows how much of its memory was fresh.
void BM_FileListingBuild(benchmark::State& state) {
  const VirtualPath& root = big_tree(state.range(0));
  std::size_t heap = 0;
  std::size_t path_bytes = 0;
  std::size_t count = 0;
  long faults = 0;
  for (auto _ : state) {
    const long before = minor_faults();
    const FileListing listing = FileListing::build(root);
    faults += minor_faults() - before;
    heap = listing.heap_bytes();
    count = listing.count();
    path_bytes = count == 0 ? 0 : listing.path_text(0).size();
    for (std::uint32_t i = 1; i < count; ++i) path_bytes += listing.path_text(i).size();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
  state.counters["listing_bytes"] = static_cast<double>(heap);
  state.counters["budget_bytes"] = static_cast<double>(path_bytes + 13 * count);
  state.counters["path_bytes"] = static_cast<double>(path_bytes);
  state.counters["faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FileListingBuild)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// 100 of the files match: compare with `grep -cF dir42/` on the same paths, one a line.
void BM_FileListingSubstringFilter(benchmark::State& state) {
  const FileListing& listing = big_listing(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(listing.filter("dir42/"));
  state.SetItemsProcessed(state.iterations() * listing.count());
}
BENCHMARK(BM_FileListingSubstringFilter)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The name filter over 500,000 paths against a plain loop over the same path texts held as strings, in
// interleaved rounds: at most 2 times the loop (it runs once per change of the filter text).
void BM_FileListingFilterAgainstSubstringLoop(benchmark::State& state) {
  const FileListing& listing = big_listing(500'000);
  std::vector<std::string> paths;
  paths.reserve(listing.count());
  for (std::uint32_t i = 0; i < listing.count(); ++i) paths.emplace_back(listing.path_text(i));
  const std::string text = state.range(0) == 0 ? "dir42/" : "file9.xml";
  std::size_t found = 0;
  qh_bench::interleaved(
      state, 1, [&] { found = listing.filter(text).size(); },
      [&] {
        std::vector<std::uint32_t> out;
        for (std::uint32_t i = 0; i < paths.size(); ++i) {
          if (paths[i].find(text) != std::string::npos) out.push_back(i);
        }
        benchmark::DoNotOptimize(out.data());
      });
  state.counters["matches"] = static_cast<double>(found);
}
// Few matches (100 paths below dir42), then more (file9.xml: one file a folder, 5,000).
BENCHMARK(BM_FileListingFilterAgainstSubstringLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FileListingGlobFilter(benchmark::State& state) {
  const FileListing& listing = big_listing(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(listing.filter("*/dir4*/file1*.xml"));
  state.SetItemsProcessed(state.iterations() * listing.count());
}
BENCHMARK(BM_FileListingGlobFilter)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Snippets of every match in a 1 MiB text, validated once as the content search does: compare with
// `grep -c needle` on the same text.
void BM_SearchSnippets(benchmark::State& state) {
  std::string content;
  while (content.size() < (1U << 20)) content += "some text around a needle in line äöü\r\n";
  std::vector<std::size_t> matches;
  for (std::size_t at = content.find("needle"); at != std::string::npos; at = content.find("needle", at + 1)) {
    matches.push_back(at);
  }
  for (auto _ : state) {
    const bool valid = krev_core::is_valid_utf8(content);
    for (const std::size_t at : matches) benchmark::DoNotOptimize(search_match_snippet(content, valid, at, at + 6, 30));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(content.size()));
}
BENCHMARK(BM_SearchSnippets)->Unit(benchmark::kMillisecond);

}  // namespace
