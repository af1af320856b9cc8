// The unpacker's listing, filters and search snippets over a large file system held in memory.
#include "krev_core/utf8.hpp"
#include "quillhaven_viewmodel/unpacker/listing.hpp"
#include "quillhaven_viewmodel/unpacker/search.hpp"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace quillhaven_viewmodel::unpacker;

// 100k files in 1000 folders of 100, about the size of a game build's file list.
const VirtualPath& big_tree() {
  static const VirtualPath root = [] {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (int dir = 0; dir < 1000; ++dir) {
      for (int file = 0; file < 100; ++file) {
        files["content/gameplay/dir" + std::to_string(dir) + "/file" + std::to_string(file) +
              (file % 3 == 0 ? ".xml" : ".dds")] = {};
      }
    }
    return VirtualPath(std::make_shared<dovuzeruro::data::MemoryFs>(files));
  }();
  return root;
}

void BM_FileListingBuild(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FileListing::build(big_tree()));
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_FileListingBuild)->Unit(benchmark::kMillisecond);

void BM_FileListingSubstringFilter(benchmark::State& state) {
  const auto listing = FileListing::build(big_tree());
  for (auto _ : state) benchmark::DoNotOptimize(listing.filter("dir42/"));
  state.SetItemsProcessed(state.iterations() * listing.count());
}
BENCHMARK(BM_FileListingSubstringFilter)->Unit(benchmark::kMillisecond);

void BM_FileListingGlobFilter(benchmark::State& state) {
  const auto listing = FileListing::build(big_tree());
  for (auto _ : state) benchmark::DoNotOptimize(listing.filter("*/dir4*/file1*.xml"));
  state.SetItemsProcessed(state.iterations() * listing.count());
}
BENCHMARK(BM_FileListingGlobFilter)->Unit(benchmark::kMillisecond);

// Snippets of every match in a 1 MiB text, validated once as the content search does.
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
