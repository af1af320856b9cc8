// Fan-out of one large message to a full session: the message is encoded once and the twelve peer queues
// get the same bytes, so sending to all costs one encode and a few pointer pushes.

#include "qh_collab_client/peer/fanout.hpp"

#include "support/allocation_counter.hpp"
#include "support/random_bytes.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>

namespace {

using namespace qh_collab_client;

constexpr std::size_t PEERS = 12;

// 512 x 512 pixels of four bytes: an encoded frame of about 1 MiB.
CollabMessage large_message() {
  const std::string noise = qh_bench::random_bytes(512 * 512 * 4, 11);
  proto::SelfSilhouette silhouette;
  silhouette.data.assign(noise.begin(), noise.end());
  silhouette.width = 512;
  silhouette.height = 512;
  return CollabMessage{std::move(silhouette)};
}

void BM_EncodeOnce(benchmark::State& state) {
  const CollabMessage message = large_message();
  std::uint64_t allocations = 0;
  std::size_t size = 0;
  for (auto _ : state) {
    const auto before = qh_bench::thread_allocations();
    auto encoded = proto::encode_message(message);
    allocations += qh_bench::thread_allocations() - before;
    size = encoded->size();
    benchmark::DoNotOptimize(encoded);
  }
  state.counters["allocations"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.counters["frame_bytes"] = static_cast<double>(size);
}

void BM_BroadcastToTwelvePeers(benchmark::State& state) {
  const CollabMessage message = large_message();
  PeerRegistry peers;
  std::map<std::uint64_t, Receiver<SharedBytes>> outboxes;
  for (std::uint64_t id = 1; id <= PEERS; ++id) {
    auto [sender, receiver] = make_channel<SharedBytes>(PEER_OUTBOX_CAPACITY);
    peers.peers.emplace(id, PeerEntry{"peer", std::move(sender), id, PeerRole::Peer, {}, 0});
    outboxes.emplace(id, std::move(receiver));
  }
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    const auto before = qh_bench::thread_allocations();
    broadcast_to_peers(peers, message);
    allocations += qh_bench::thread_allocations() - before;
    // Every peer must hold the one buffer, not a copy of it.
    const SharedBytes first = *outboxes.at(1).try_recv();
    for (std::uint64_t id = 2; id <= PEERS; ++id) {
      if (outboxes.at(id).try_recv()->get() != first.get()) state.SkipWithError("a peer got a copy");
    }
  }
  state.counters["allocations"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_EncodeOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BroadcastToTwelvePeers)->Unit(benchmark::kMillisecond);

}  // namespace
