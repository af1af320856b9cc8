// The networking thread's constants job over loopback against plain libcurl GETs of the same two answers
// (the commit listing and the latest document) from the same stand-in, in interleaved rounds; the job must
// stay within 1.2 times the plain requests. And the frame's drain of 100 networking results, which must
// stay within 0.2 ms.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>

#include "krev_data_mgr/constants/repo.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/data/versioned_constants/reconcile.hpp"
#include "quillhaven/task/networking/networking.hpp"
#include "support/interleaved.hpp"

namespace {

namespace nw = quillhaven::task::networking;
namespace vc = quillhaven::data::versioned_constants;

qh_test::PythonServer& server() {
  static qh_test::PythonServer instance(
      qh_test_paths::source_dir() / "tools" / "test-support" / "github_server.py",
      {"--root", (qh_test_paths::sample_dir() / "repos" / "constants").string(), "--owner", "krev-data"});
  return instance;
}

std::string base_url() { return "http://127.0.0.1:" + std::to_string(server().port()); }

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// One round: the job, then the two plain GETs (or the other way round), against the same server.
void BM_ConstantsJobAgainstPlainGets(benchmark::State& state) {
  nw::ServiceAddresses addresses;
  addresses.constants_api = {base_url(), "krev-data"};
  auto ports = nw::host_networking_ports(addresses);
  ports.setup_github_client(std::nullopt);
  const std::string listing = base_url() + "/repos/krev-data/krev-constants/commits?per_page=1";
  const std::string document = base_url() + "/repos/krev-data/krev-constants/contents/data/latest.json?ref=main";
  curl_slist* raw = curl_slist_append(nullptr, "Accept: application/vnd.github.v3.raw");
  qh_bench::interleaved(
      state, 1,
      [&] {
        auto [events, receiver] = quillhaven::util::ui_channel::ui_channel<vc::NetworkEvent>();
        // A fresh context each round: the throttle would answer every later check without a request.
        nw::NetworkingContext context(std::nullopt, ports, std::move(events));
        context.fetch_latest_constants(std::nullopt);
        auto drained = receiver.drain(nullptr);
        if (drained.empty() || !std::holds_alternative<vc::NetworkEvent::ConstantsFetched>(
                                   std::get<vc::NetworkEvent>(drained.front()).value)) {
          state.SkipWithError("the job did not fetch the latest constants");
        }
      },
      [&] {
        for (const auto* url : {&listing, &document}) {
          CURL* curl = curl_easy_init();
          curl_easy_setopt(curl, CURLOPT_URL, url->c_str());
          curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
          curl_easy_setopt(curl, CURLOPT_USERAGENT, "bench");
          if (url == &document) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, raw);
          if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("plain GET failed");
          curl_easy_cleanup(curl);
        }
      });
  curl_slist_free_all(raw);
}
BENCHMARK(BM_ConstantsJobAgainstPlainGets)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_FrameDrainsHundredResults(benchmark::State& state) {
  auto tab = quillhaven::state::tab_state::TabState::create(
      [] { return std::make_shared<quillhaven::state::tab_state::HullforgeClient>(); });
  vc::ConstantsPorts ports;
  vc::ConstantsState constants;
  auto [events, receiver] = quillhaven::util::ui_channel::ui_channel<vc::NetworkEvent>();
  constants.networking.emplace(std::move(receiver));
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      (void)events.send(vc::NetworkEvent{vc::NetworkEvent::ConstantsUnchanged{}});
    }
    vc::handle_update_checks(constants, *tab, ports);
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_FrameDrainsHundredResults)->Unit(benchmark::kMicrosecond);

}  // namespace
