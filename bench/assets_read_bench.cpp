// The armor tab's read of a build's content/assets.bin (read_assets_bin on the build's file system, as
// load_assets_bin calls it for "load-ship-assets") against a plain read() loop over the same bytes in a
// file, the work of `cat file > /dev/null` (target: at most 1.25 times). On a generated 48 MB assets.bin
// stored in a package and on the sample installation's. Also the whole load (with the camouflage
// catalogue), and the first read of a package entry, which checks its CRC.
#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/data/idx.hpp"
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

void read_once(const VirtualPath& vfs) {
  auto bytes = mx::read_assets_bin(vfs);
  if (bytes) benchmark::DoNotOptimize(bytes->data());
}

void load_once(const VirtualPath& vfs) {
  auto assets = mx::load_assets_bin(vfs, nullptr);
  if (assets) benchmark::DoNotOptimize((*assets)->assets_bin.data());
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

struct Install {
  std::optional<VirtualPath> vfs;
  fs::path plain;  // the same bytes as a file of their own
  fs::path root;
};

// 0: the generated 48 MB one, 1: the sample's.
const Install& install_of(std::int64_t which) {
  if (which == 0) {
    static LargeInstall large;
    static const Install install{large.vfs, large.plain, large.root};
    return install;
  }
  static const Install sample = [] {
    Install install;
    install.root = qh_test_paths::sample_dir();
    const auto builds = dovuzeruro::data::find_game_builds(install.root);
    if (builds && !builds->empty()) {
      if (auto vfs = dovuzeruro::data::build_game_vfs(install.root, builds->back(), false)) install.vfs = *vfs;
    }
    install.plain = install.root / "unpacked/content/assets.bin";
    return install;
  }();
  return sample;
}

// The small sample file takes many calls to a round.
int per_round(std::int64_t which) { return which == 0 ? 1 : 50; }

void run_against_cat(benchmark::State& state, void (*subject)(const VirtualPath&)) {
  const auto& install = install_of(state.range(0));
  if (!install.vfs || !fs::exists(install.plain)) {
    state.SkipWithError("the installation did not open");
    return;
  }
  qh_bench::interleaved(
      state, per_round(state.range(0)), [&] { subject(*install.vfs); }, [&] { cat_to_null(install.plain); });
}

void BM_ReadAssetsBinAgainstCat(benchmark::State& state) { run_against_cat(state, read_once); }
BENCHMARK(BM_ReadAssetsBinAgainstCat)->ArgName("sample")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadAssetsBinAgainstCat(benchmark::State& state) { run_against_cat(state, load_once); }
BENCHMARK(BM_LoadAssetsBinAgainstCat)->ArgName("sample")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first read through a fresh file system over the same index and package: the package is mapped and
// the entry's CRC checked, as when a build is opened.
void BM_FirstReadAssetsBinAgainstCat(benchmark::State& state) {
  const auto& install = install_of(0);
  const auto index = idx_forge::read_file(install.root / "bin/1/idx/content.idx");
  auto parsed = dovuzeruro::data::IdxFile::parse(index);
  if (!install.vfs || !parsed) {
    state.SkipWithError("the installation did not open");
    return;
  }
  const std::vector<dovuzeruro::data::IdxFile> files{std::move(*parsed)};
  // A failed check would time an error path.
  if (auto fresh = dovuzeruro::data::IdxVfs::from_idx_files(files, install.root / "res_packages");
      !fresh || !mx::read_assets_bin(VirtualPath(std::move(*fresh)))) {
    state.SkipWithError("the entry did not read back");
    return;
  }
  qh_bench::interleaved(
      state, 1,
      [&] {
        auto fresh = dovuzeruro::data::IdxVfs::from_idx_files(files, install.root / "res_packages");
        if (fresh) read_once(VirtualPath(std::move(*fresh)));
      },
      [&] { cat_to_null(install.plain); });
}
BENCHMARK(BM_FirstReadAssetsBinAgainstCat)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
