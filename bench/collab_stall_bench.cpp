// A minute of hosting, in 16 ms passes of the manual clock, with 1 MiB frames for one joiner: one that
// never reads (the subject) beside one that reads everything (the baseline), in interleaved rounds. The
// memory a stalled peer costs the host must stay flat: the peak and the end are reported against the start
// of each run, as medians over the rounds.

#include "qh_collab_client/peer/fanout.hpp"
#include "qh_collab_client/peer/session.hpp"
#include "qh_collab_client/transport/memory_transport.hpp"

#include "../components/qh-collab-client/tests/peer/large_frame.hpp"
#include "support/heap_peak.hpp"
#include "support/interleaved.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace qh_collab_client;
namespace tr = qh_collab_client::transport;
using test_frames::large_frame;

constexpr const char* VERSION = "1.0.2";
constexpr int PASSES = 3750;      // 60 s
constexpr int FRAME_EVERY = 25;   // 150 frames in the minute
constexpr int HEARTBEAT_EVERY = 625;  // 10 s: the joiner still talks, it only stops reading

void write_message(tr::SendStream& stream, const CollabMessage& message) {
  const auto bytes = proto::encode_message(message);
  // The encoding result is tested first, so it is not dereferenced when encoding has failed.
  // Either failure throws, as a joiner that silently stopped talking would change what is
  // measured.
  if (!bytes || !stream.write_all(std::as_bytes(std::span(*bytes)))) throw std::runtime_error("joiner write failed");
}

// Both figures are differences from the heap in use once the joiner is set up, so an end below the
// start comes out negative.
struct Run {
  std::int64_t peak_bytes = 0;
  std::int64_t end_bytes = 0;
};

// One minute of a host with one joiner, which reads everything or nothing.
Run host_a_minute(const FrameItem& frame, bool joiner_reads) {
  // The transport runs on this clock, which moves when the loops below advance it. A simulated
  // minute therefore takes as long as the work in it, not 60 seconds.
  auto clock = std::make_shared<tr::ManualClock>();
  auto net = std::make_shared<tr::MemoryTransport>(clock);
  auto state = std::make_shared<SessionState>();
  CollabSession host = start_session(net, session_config::Host{VERSION, "Alice"}, state);
  // Takes events off the queue until Started turns up; those before it are dropped, and an empty
  // queue means not yet.
  const auto started = [&] {
    while (auto event = host.events.try_recv()) {
      if (std::holds_alternative<event::Started>(*event)) return true;
    }
    return false;
  };
  // The yield gives the session's task a chance to run between clock steps. The pass limit turns a
  // start that does not happen into an error instead of an endless loop.
  for (int pass = 0; !started(); ++pass) {
    if (pass > 10000) throw std::runtime_error("the host did not start");
    std::this_thread::yield();
    clock->advance(16ms);
  }
  std::string token;
  {
    // The session works on the same state object, so the token is copied out under its lock and
    // parsed after the lock is released.
    std::lock_guard lock(state->lock);
    token = state->token.value_or("");
  }
  const auto parsed = proto::SessionToken::parse(token).value();
  // The joiner is built by hand from an endpoint, a connection and one stream, without a session
  // of its own, so that this function decides whether anything reads the stream.
  auto endpoint = net->bind({}).value();
  auto connection = endpoint->connect(parsed.host_key, parsed.addresses).value();
  tr::BiStream stream = connection->open_bi().value();
  write_message(*stream.send, CollabMessage{proto::Join{"Bob", ClientType{proto::ClientDesktop{VERSION}}}});
  std::thread reader;
  if (joiner_reads) {
    // The thread holds a plain pointer into `stream`, which must outlive it; the join below sees
    // to that. The loop ends on an error as well as on the end of the stream, because value_or
    // turns an error into 0.
    reader = std::thread([recv = stream.recv.get()] {
      std::vector<std::byte> buffer(1 << 16);
      while (recv->read(buffer).value_or(0) > 0) {
      }
    });
  }

  // Taken after the connection and the reader's start, so that setup is not charged to the minute.
  const std::int64_t start = qh_bench::heap::reset_peak();
  for (int pass = 0; pass < PASSES; ++pass) {
    if (pass % FRAME_EVERY == 0) {
      // send takes its item by move, so each frame is sent from a copy and the caller's frame is
      // left for the next one. The indices run from 0 to 149.
      FrameItem copy = frame;
      copy.frame_index = static_cast<std::uint32_t>(pass / FRAME_EVERY);
      if (!host.frames.send(std::move(copy))) throw std::runtime_error("the host took no frame");
    }
    if (pass % HEARTBEAT_EVERY == 0) write_message(*stream.send, CollabMessage{proto::Heartbeat{}});
    clock->advance(16ms);
  }
  // Read before Leave is sent, so that the end figure covers what the host still holds while the
  // session is running and not what is left after its cleanup.
  Run run{qh_bench::heap::peak.load() - start, qh_bench::heap::in_use.load() - start};

  host.commands.try_send(command::Leave{});
  // The clock has to go on moving while the session winds down, for anything in it that waits on
  // time.
  for (int pass = 0; !host.task->finished(); ++pass) {
    if (pass > 100000) throw std::runtime_error("the host did not end");
    std::this_thread::yield();
    clock->advance(16ms);
  }
  host.task->wait();
  // The close comes before the join: the reader may be waiting in read, and it leaves its loop
  // when a read reports the end or an error.
  connection->close();
  if (reader.joinable()) reader.join();
  endpoint->close();
  return run;
}

// The values come by copy, so sorting leaves the caller's order alone. An even count gives the
// upper of the two middle values: of four, the third smallest.
double median(std::vector<std::int64_t> values) {
  std::ranges::sort(values);
  return values.empty() ? 0.0 : static_cast<double>(values[values.size() / 2]);
}

void BM_HostMemoryWhileAPeerStopsReading(benchmark::State& state) {
  const FrameItem frame = large_frame();
  std::vector<std::int64_t> stalled_peak;
  std::vector<std::int64_t> stalled_end;
  std::vector<std::int64_t> reading_peak;
  std::vector<std::int64_t> reading_end;
  qh_bench::interleaved(
      state, 1,
      [&] {
        const Run run = host_a_minute(frame, false);
        stalled_peak.push_back(run.peak_bytes);
        stalled_end.push_back(run.end_bytes);
      },
      [&] {
        const Run run = host_a_minute(frame, true);
        reading_peak.push_back(run.peak_bytes);
        reading_end.push_back(run.end_bytes);
      });
  constexpr double MIB = 1 << 20;
  state.counters["stalled_peak_mib"] = median(stalled_peak) / MIB;
  state.counters["stalled_end_mib"] = median(stalled_end) / MIB;
  state.counters["reading_peak_mib"] = median(reading_peak) / MIB;
  state.counters["reading_end_mib"] = median(reading_end) / MIB;
  const auto encoded = encode_frame_message(frame);
  if (!encoded) throw std::runtime_error("the frame does not encode");
  state.counters["frame_mib"] = static_cast<double>((*encoded)->size()) / MIB;
  // What the host was given to send in one run: 150 times the encoded size. A host that kept each
  // frame for a stalled joiner would show a peak near this figure.
  state.counters["offered_mib"] = static_cast<double>(PASSES / FRAME_EVERY) * static_cast<double>((*encoded)->size()) / MIB;
}
BENCHMARK(BM_HostMemoryWhileAPeerStopsReading)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
