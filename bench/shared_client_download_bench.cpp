// The parallel object download (256 objects of 64 KiB at 20 ms per request over loopback) through the
// program's process-wide client, against the same download through a plain library client, in
// interleaved rounds (target: at most 1.1x). The shared client is built with a proxy at a closed port and
// the loopback host on its bypass list, so every request must take the bypass to succeed; a second pair
// measures the program's client without a proxy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/cas.hpp"
#include "krev_data_mgr/download_repo/objects.hpp"
#include "krev_data_mgr/http.hpp"
#include "quillhaven/data/network/http_clients.hpp"
#include "support/interleaved.hpp"
#include "support/latency_http_server.hpp"
#include "support/random_bytes.hpp"

namespace {

namespace repo = krev_data_mgr::download_repo;
namespace network = quillhaven::data::network;
using namespace std::chrono_literals;

using qh_bench::random_bytes;

struct Repository {
  Repository() {
    std::map<std::string, std::string> files;
    for (unsigned i = 0; i < 256; ++i) {
      std::string body = random_bytes(64 * 1024, i + 1);
      const std::string hash = krev_data_mgr::content_hash(body);
      hashes.push_back(hash);
      files["/raw/common/" + hash.substr(0, 2) + "/" + hash.substr(2)] = std::move(body);
    }
    server = std::make_unique<qh_bench::LatencyHttpServer>(std::move(files), 20ms);
  }
  std::vector<std::string> hashes;
  std::unique_ptr<qh_bench::LatencyHttpServer> server;
};

const Repository& repository() {
  static const Repository instance;
  return instance;
}

const krev_data_mgr::BuildEntry kEntry{"14.1.0", 1, "14.1.0_1", ""};
const krev_data_mgr::BuildMetadata kMetadata{};

void download(benchmark::State& state, const krev_data_mgr::http::ClientHandle& client) {
  krev_core::TempDir dir("shared-client-bench");
  const auto result =
      repo::download_objects_parallel(client, repository().server->url("/raw"), dir.path() / "common",
                                      repository().hashes, kEntry, kMetadata, [](std::size_t, std::size_t) {});
  if (!result) state.SkipWithError(result.error().to_string().c_str());
}

krev_data_mgr::http::ClientHandle direct_client() {
  static const auto client = std::make_shared<const krev_data_mgr::http::Client>(krev_data_mgr::http::HttpOptions{});
  return client;
}

void BM_SharedClientWithBypassAgainstDirect(benchmark::State& state) {
  // Port 9 on loopback is closed: a request that went to the proxy would fail.
  const network::ProxyConfig proxy{"http://127.0.0.1:9", {"127.0.0.1"}, {}};
  const auto shared = network::shared_http_client(proxy, network::RedirectRule::follow_up_to(10));
  if (!shared) {
    state.SkipWithError("no shared client");
    return;
  }
  qh_bench::interleaved(
      state, 1, [&] { download(state, shared); }, [&] { download(state, direct_client()); });
}
BENCHMARK(BM_SharedClientWithBypassAgainstDirect)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ProgramClientAgainstDirect(benchmark::State& state) {
  const auto built = network::build_http_client(std::nullopt, network::RedirectRule::follow_up_to(10));
  if (!built) {
    state.SkipWithError(built.error().c_str());
    return;
  }
  qh_bench::interleaved(
      state, 1, [&] { download(state, *built); }, [&] { download(state, direct_client()); });
}
BENCHMARK(BM_ProgramClientAgainstDirect)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
