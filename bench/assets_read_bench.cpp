// The armor tab's one read of a build's content/assets.bin (load_assets_bin on the build's file system,
// as "load-ship-assets" calls it) against a plain read() loop over the same bytes in a file, the work of
// `cat file > /dev/null` (target: at most 1.25 times). On a generated 48 MB assets.bin stored in a package
// and on the sample installation's.
#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/export/ship.hpp"
#include "qh_test_paths/paths.hpp"

#include "../components/dovuzeruro/tests/data/idx_forge.hpp"
#include "../components/dovuzeruro/tests/support/assets_bin_container.hpp"
#include "support/interleaved.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;
namespace mx = dovuzeruro::model_export;
using dovuzeruro::data::VirtualPath;

// cat's own buffer size.
void cat_to_null(const fs::path& file) {
  static std::vector<char> buffer(128 * 1024);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::size_t total = 0;
  for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<std::size_t>(got);
  ::close(fd);
  benchmark::DoNotOptimize(total);
}

void load_once(const VirtualPath& vfs) {
  auto assets = mx::load_assets_bin(vfs, nullptr);
  if (!assets) return;
  benchmark::DoNotOptimize((*assets)->assets_bin.data());
}

// An installation whose only game file is an assets.bin of about 48 MB (one million path entries and a
// 16 MB database blob), stored in its package as the game stores it; the same bytes also as a plain file.
struct LargeInstall {
  fs::path root;
  fs::path plain;
  std::optional<VirtualPath> vfs;
  LargeInstall() {
    std::string pattern = (fs::temp_directory_path() / "qh-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    assets_bin_container::Contents contents;
    contents.entries.push_back({1, 0, "content"});
    for (std::uint64_t i = 0; i < 1'000'000; ++i) {
      contents.entries.push_back({i + 2, 1, fmt::format("part_{:07}.visual", i)});
    }
    assets_bin_container::Bytes blob(16u << 20);
    for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    // A record count of zero: the blob is opaque to the reader.
    for (int i = 0; i < 4; ++i) blob[i] = 0;
    contents.databases[3] = std::move(blob);
    const auto bytes = assets_bin_container::write(contents);
    idx_forge::Idx idx;
    idx_forge::Bytes pkg;
    idx.add("content/assets.bin", pkg, bytes, false);
    idx_forge::write_file(root / "bin/1/idx/content.idx", idx.bytes());
    idx_forge::write_file(root / "res_packages/a.pkg", pkg);
    plain = root / "assets.bin";
    idx_forge::write_file(plain, bytes);
    auto built = dovuzeruro::data::build_game_vfs(root, 1, false);
    if (built) vfs = std::move(*built);
  }
  ~LargeInstall() { fs::remove_all(root); }
};

void BM_LoadAssetsBinAgainstCat(benchmark::State& state) {
  static LargeInstall install;
  if (!install.vfs) {
    state.SkipWithError("the generated installation did not open");
    return;
  }
  qh_bench::interleaved(
      state, 1, [&] { load_once(*install.vfs); }, [&] { cat_to_null(install.plain); });
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(install.plain)));
}
BENCHMARK(BM_LoadAssetsBinAgainstCat)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sample's assets.bin is small: many calls to a round.
void BM_LoadSampleAssetsBinAgainstCat(benchmark::State& state) {
  const auto& root = qh_test_paths::sample_dir();
  const auto builds = dovuzeruro::data::find_game_builds(root);
  if (!builds || builds->empty()) {
    state.SkipWithError("no sample installation");
    return;
  }
  const auto vfs = dovuzeruro::data::build_game_vfs(root, builds->back(), false);
  const auto plain = root / "unpacked/content/assets.bin";
  if (!vfs || !fs::exists(plain)) {
    state.SkipWithError("the sample installation did not open");
    return;
  }
  qh_bench::interleaved(
      state, 50, [&] { load_once(*vfs); }, [&] { cat_to_null(plain); });
}
BENCHMARK(BM_LoadSampleAssetsBinAgainstCat)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
