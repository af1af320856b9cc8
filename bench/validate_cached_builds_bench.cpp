// Validating three cached builds that share 90% of their objects, against its baseline: reading and
// hashing each distinct object once. The validation must stay within 1.25 times the baseline. The
// repository answers from a local server (five small requests per run).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "krev_core/file_bytes.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/cas.hpp"
#include "krev_data_mgr/download_repo/validate.hpp"
#include "qh_test_http/local_http_server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace krev_data_mgr;

constexpr std::size_t kObjectsPerBuild = 2000;
constexpr std::size_t kObjectBytes = 64 * 1024;
// 2000 / 10 = 200 objects separate one build from the next, so three builds name 2000 + 2 * 200 =
// 2400 distinct objects, 150 MiB at 64 KiB each.
constexpr std::size_t kOwnPerBuild = kObjectsPerBuild / 10;

void write_file(const fs::path& path, std::string_view bytes) {
  // Build folders do not exist yet at the first write. The temporary stream closes at the end of
  // its statement, so the bytes are flushed before the function returns.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Build b names objects [b * 200, b * 200 + 2000): each shares 90% with the one before.
struct Fixture {
  krev_core::TempDir dir{"qh-validate-bench"};
  std::vector<std::string> distinct;
  std::map<std::string, std::string> served;  // raw path -> body
  std::unique_ptr<qh_test::LocalHttpServer> server;
  download_repo::DataRepository repository;

  Fixture() {
    const auto cas = dir.path() / "common";
    std::string bytes(kObjectBytes, '\0');
    const std::size_t count = kObjectsPerBuild + 2 * kOwnPerBuild;
    for (std::size_t i = 0; i < count; ++i) {
      bytes.assign(kObjectBytes, static_cast<char>(i * 31));
      // The fill byte i * 31 repeats every 256 objects (0 and 256 both give 0), so the index in
      // the leading bytes is what keeps the contents, and so the hashes, distinct.
      std::memcpy(bytes.data(), &i, sizeof i);
      // Position i must hold the hash of object i: the metadata below picks its objects by
      // position.
      distinct.push_back(*CasStore::put(cas, bytes));
    }
    std::string index;
    for (std::uint32_t b = 0; b < 3; ++b) {
      const auto folder = fmt::format("14.1.0_{}", 100 + b);
      std::string metadata = fmt::format("version = \"14.1.0\"\nbuild = {}\n\n[files]\n", 100 + b);
      for (std::size_t i = 0; i < kObjectsPerBuild; ++i)
        metadata += fmt::format("\"content/f{}.bin\" = \"{}\"\n", i, distinct[b * kOwnPerBuild + i]);
      write_file(dir.path() / folder / "metadata.toml", metadata);
      // The same text goes to disk and to the server, so the cached copy and the repository agree.
      // Keys are paths below the raw prefix.
      served[folder + "/metadata.toml"] = metadata;
      index += fmt::format("[[builds]]\nversion = \"14.1.0\"\nbuild = {}\ndir = \"{}\"\ndumped_at = \"x\"\n\n", 100 + b,
                           folder);
    }
    write_file(dir.path() / "builds.toml", index);
    served["builds.toml"] = index;
    // The map is complete before the server starts, and the handler only reads it. The server is
    // declared after the map, so it is destroyed first.
    server = std::make_unique<qh_test::LocalHttpServer>([this](const qh_test::HttpRequest& request) {
      if (request.target.ends_with("/commits/main")) return qh_test::HttpReply{200, "{\"sha\": \"tip\"}"};
      // This has to match the owner set below and the repository name and branch, which keep their
      // defaults; a path outside it gets a 404.
      const std::string prefix = "/raw/owner/krev-replay-data/main/";
      if (request.target.starts_with(prefix))
        if (auto it = served.find(request.target.substr(prefix.size())); it != served.end())
          return qh_test::HttpReply{200, it->second};
      return qh_test::HttpReply{404, ""};
    });
    repository.api_base = server->url("/api");
    repository.raw_host = server->url("/raw");
    repository.owner = "owner";
  }
};

// Built on the first call and shared, so both benchmarks read the same store and neither times its
// creation.
Fixture& fixture() {
  static Fixture instance;
  return instance;
}

void BM_ValidateThreeBuildsSharingObjects(benchmark::State& state) {
  auto& f = fixture();
  const auto client = std::make_shared<const http::Client>(http::HttpOptions{});
  for (auto _ : state) {
    auto result = download_repo::validate_cached_builds(f.repository, f.dir.path(), client, {});
    if (!result)
      state.SkipWithError(result.error().to_string().c_str());
    else if (result->builds.size() != 3)
      state.SkipWithError("not every build was validated");
    benchmark::DoNotOptimize(result);
  }
  // Counts 2400 distinct objects, not the 6000 entries the builds name, so the rate compares
  // directly with the baseline's.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * f.distinct.size()));
}
BENCHMARK(BM_ValidateThreeBuildsSharingObjects)->Unit(benchmark::kMillisecond);

void BM_HashDistinctObjectsOnce(benchmark::State& state) {
  auto& f = fixture();
  const auto cas = f.dir.path() / "common";
  for (auto _ : state) {
    std::size_t intact = 0;
    for (const auto& hash : f.distinct) {
      const auto bytes = krev_core::read_file_bytes(*CasStore::object_path(cas, hash));
      // An unreadable object adds 0 without being hashed, and so does one whose content no longer
      // matches its hash.
      intact +=
          bytes && content_hash(std::span(reinterpret_cast<const std::byte*>(bytes->data()), bytes->size())) == hash;
    }
    if (intact != f.distinct.size()) state.SkipWithError("store damaged");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * f.distinct.size()));
}
BENCHMARK(BM_HashDistinctObjectsOnce)->Unit(benchmark::kMillisecond);

}  // namespace
