// Raw replay uploads to a loopback build site: 1,000 replays through the upload and the build site's client,
// against a plain libcurl loop that posts the same bodies on one handle, in interleaved rounds (target: at
// most 1.2x).
#include "qh_test_http/loopback_listener.hpp"
#include "quillhaven/boot/construction/proxy_start.hpp"
#include "quillhaven/task/replay_upload/replay_upload.hpp"
#include "support/interleaved.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Answers every request with 200 and an empty body, keeping connections open, one connection at a time.
class LoopbackSite {
 public:
  // The socket already listens and port_ is set before the thread starts, so url() is valid at
  // once and early connections wait in the backlog until serve() accepts them.
  LoopbackSite() {
    const auto listener = qh_test::listen_on_loopback(64);
    listener_ = listener.fd;
    port_ = listener.port;
    thread_ = std::thread([this] { serve(); });
  }
  // stop_ is set before the shutdown, which wakes a blocked accept so that serve() returns and
  // join can finish. A connection still open would hold serve() in recv, so clients must be closed
  // before their site is destroyed.
  ~LoopbackSite() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  // Buffers the bytes of one connection and answers each request once it has arrived in full; a
  // request may come in several pieces.
  void serve() {
    while (!stop_) {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      std::string buffer;
      char chunk[65536];
      while (true) {
        const auto head_end = buffer.find("\r\n\r\n");
        if (head_end != std::string::npos) {
          std::size_t length = 0;
          const auto at = buffer.find("Content-Length: ");
          // The header name with its colon and space is 16 characters, so the number starts at at
          // + 16. The test against head_end ignores a match inside the body, and a request without
          // the header counts as having no body.
          if (at != std::string::npos && at < head_end) length = std::stoul(buffer.substr(at + 16));
          // With the head ending at 150 and a length of 20,000, the request is complete at 20,154
          // bytes; below that, the loop reads on.
          if (buffer.size() >= head_end + 4 + length) {
            // Removes just this request. Bytes of a following one stay, and the continue below
            // looks at them before recv can block.
            buffer.erase(0, head_end + 4 + length);
            // The send leaves out the terminating NUL, which the client would otherwise read as
            // the start of the next answer.
            static constexpr char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
            // that ends the process.
            if (::send(client, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL) < 0) break;
            continue;
          }
        }
        const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
        // Zero means the client closed the connection and a negative value is an error; both lead
        // back to accept.
        if (n <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(n));
      }
      ::close(client);
    }
  }
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

constexpr int kReplays = 1000;

// Body i holds 20,000 + i bytes, all equal to the low byte of i. Bodies 0 and 256 are both filled
// with zeros but differ in length.
std::vector<std::vector<std::uint8_t>> replays() {
  std::vector<std::vector<std::uint8_t>> out;
  for (int i = 0; i < kReplays; ++i) out.emplace_back(20000 + static_cast<std::size_t>(i), std::uint8_t(i));
  return out;
}

// Answers every lookup with nothing, so the upload runs without game data.
class NoParams final : public quillhaven_viewmodel::build_site::gp::GameDataLookup {
 public:
  std::optional<std::string> localized_param_name(const dovuzeruro::game_params::Param&) const override { return {}; }
  std::optional<std::string> translate_key(std::string_view) const override { return {}; }
  std::optional<dovuzeruro::game_params::SharedParam> game_param_by_id(
      dovuzeruro::game_params::GameParamId) const override {
    return {};
  }
  std::span<const dovuzeruro::rpc::EntitySpec> entity_specs() const override { return {}; }
};

// One round uploads the 1,000 replays through the program and posts the same bodies in the plain loop,
// each to its own site so that neither waits behind the other's open connection.
void BM_UploadReplaysAgainstPlainLoop(benchmark::State& state) {
  namespace ru = quillhaven::task::replay_upload;
  // Declared before the client, so the client is destroyed first and its connection no longer
  // keeps the site's thread in recv.
  LoopbackSite site;
  LoopbackSite plain_site;
  const auto files = replays();
  std::vector<ru::UploadContext> contexts;
  for (const auto& bytes : files) {
    ru::UploadContext context;
    context.replay_bytes = bytes;
    context.replay_path = "bench.krevreplay";
    context.game_type = "RandomBattle";
    ru::UploadPlayer self;
    self.ship_group = "upgradeable";
    context.players.push_back(self);
    contexts.push_back(std::move(context));
  }
  const quillhaven::boot::construction::ProxiedHttpClient client({}, site.url());
  const NoParams params;

  // One handle serves all rounds, which lets libcurl reuse its connection.
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
  const std::string url = plain_site.url() + "/api/replays";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // Discards the answer. The unary plus makes a function pointer, which the variadic setopt needs,
  // and returning less than s * n would abort the transfer.
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char*, std::size_t s, std::size_t n, void*) { return s * n; });

  qh_bench::interleaved(
      state, 1,
      [&] {
        for (const auto& context : contexts) {
          auto outcome = ru::upload_replay_builds(context, params, ru::DataSharingMode::Replays, client,
                                                  krev_core::Instant::now());
          if (!std::holds_alternative<ru::UploadOutcome::Sent>(outcome.value)) state.SkipWithError("not sent");
        }
      },
      [&] {
        for (const auto& bytes : files) {
          curl_easy_setopt(curl, CURLOPT_POSTFIELDS, bytes.data());
          // The size must be explicit because the bodies contain zero bytes: the first would
          // otherwise measure as an empty string. libcurl doesn't copy the body, so files must
          // outlive the transfer.
          curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
          if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("failed");
        }
      });
  // libcurl uses the list without copying it, so it is freed only after the last transfer.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  state.SetItemsProcessed(state.iterations() * kReplays);
}
BENCHMARK(BM_UploadReplaysAgainstPlainLoop)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
