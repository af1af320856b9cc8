// Replay reading: open (decipher + inflate), framing and full decoding, against zlib alone on the same stream;
// for a generated million-packet battle and for the small sample replay. The first open of the process is
// timed once before any benchmark, after the cipher set-up the program runs at start on a background thread
// (QH_BENCH_COLD_CIPHER=1 leaves the set-up to that open, as before).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "dovuzeruro/rpc/entity_defs.hpp"
#include "krev_core/file_bytes.hpp"
#include "krev_replays/analyzer/decoder.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_paths/paths.hpp"
#include "support/interleaved.hpp"

namespace {

namespace rpc = dovuzeruro::rpc;
using Bytes = std::vector<std::uint8_t>;

// Appends n raw bytes. The offset is taken before the resize and the address after it, because
// growing may move the storage; for the same reason p must not point into out.
void put(Bytes& out, const void* p, std::size_t n) {
  const auto at = out.size();
  out.resize(at + n);
  std::memcpy(out.data() + at, p, n);
}
// Writes the value's own bytes, so the field's width is the width of T and its byte order the
// machine's. That is why narrow fields name the type: put<std::uint16_t>(out, 1) appends two
// bytes, where put(out, 1) would append four.
template <class T>
void put(Bytes& out, T v) {
  put(out, &v, sizeof v);
}

// Loaded at the first call and kept for the rest of the process. Missing definitions throw here,
// since none of the streams could be built or decoded without them.
const std::vector<rpc::EntitySpec>& specs() {
  static const auto loaded = [] {
    rpc::FolderFileSource files(qh_test_paths::sample_dir() / "unpacked");
    auto s = rpc::load_entity_specs(files);
    if (!s) throw std::runtime_error("no sample entity definitions");
    return std::move(*s);
  }();
  return loaded;
}

// 70% positions, 20% property updates, 10% method calls, over a few ships.
Bytes battle_stream(std::size_t packets) {
  // The entity type at index 1 has to define both "health" and "syncGun", as the two lookups are
  // dereferenced directly.
  const auto& vehicle = specs()[1];
  const auto health = static_cast<std::uint16_t>(*vehicle.client_property_id("health"));
  const auto sync_gun = static_cast<std::uint16_t>(*vehicle.client_method_id("syncGun"));
  Bytes out;
  // Starts a packet with its 12-byte head: payload size, type, clock. The size leaves out the head
  // itself and must equal the bytes put after it, or framing would lose its place at the next
  // packet.
  auto head = [&](std::uint32_t size, std::uint32_t type, float clock) {
    put(out, size);
    put(out, type);
    put(out, clock);
  };
  // Eight opening packets bring in the ids 2000 to 2007 before a later packet refers to them. They
  // come on top of the requested count.
  for (std::uint32_t ship = 0; ship < 8; ++ship) {
    // The sum follows the fields written below: a 4-byte id, a 16-bit value, three floats, a
    // 16-bit value, 20 bytes in all.
    head(4 + 2 + 12 + 2, 3, 0);
    put(out, 2000 + ship);
    put<std::uint16_t>(out, 1);
    put(out, std::array<float, 3>{});
    put<std::uint16_t>(out, 0);
  }
  for (std::size_t i = 0; i < packets; ++i) {
    // Ships turn with i % 8 and packet kinds with i % 10. Both periods are even, so method calls
    // (i = 2, 12, 22, 32, ...) reach only the even ids 2002, 2004, 2006 and 2000.
    const auto ship = static_cast<std::uint32_t>(2000 + i % 8);
    const float clock = static_cast<float>(i) * 0.01f;
    switch (i % 10) {
      case 0:
      case 1:
        head(4 + 2 + 4, 6, clock);
        put(out, ship);
        put(out, health);
        put(out, static_cast<float>(i));
        break;
      case 2:
        head(4 + 2 + 1 + 1 + 1 + 4 + 4, 7, clock);
        put(out, ship);
        put(out, sync_gun);
        put<std::uint8_t>(out, 4);
        put<std::uint8_t>(out, 0);
        put<std::uint8_t>(out, 1);
        put(out, 0.5f);
        put(out, -0.1f);
        break;
      default:
        head(4 + 24, 9, clock);
        put(out, ship);
        put(out, std::array<float, 6>{static_cast<float>(i), 0, 1, 0.5f, 0, 0});
    }
  }
  return out;
}

Bytes compress(const Bytes& data) {
  // len goes in as the capacity, zlib's worst case for this input, and comes back as the bytes
  // really written; the buffer is then cut to that.
  uLongf len = compressBound(static_cast<uLong>(data.size()));
  Bytes out(len);
  compress2(out.data(), &len, data.data(), static_cast<uLong>(data.size()), 6);
  out.resize(len);
  return out;
}

// Wraps the stream as a replay file: four magic bytes, a 32-bit 1, the metadata's length and text,
// a 32-bit 0, the stream's size, the 16-byte IV, then the ciphertext. The data is deflated first
// and enciphered second, so an open has to decipher and then inflate.
Bytes container(const Bytes& stream, const Bytes& compressed) {
  static const unsigned char key[16] = {'K', 'r', 'e', 'v', 'R', 'e', 'p', 'l', 'a', 'y', 'F', 'm', 't', 'K', '0', '1'};
  const std::string meta = R"({"clientVersionFromExe":"14,3,0,1","dateTime":"01.01.2026 00:00:00",)"
                           R"("mapName":"m","playerName":"p","vehicles":[]})";
  Bytes out{'K', 'R', 'V', 'R'};
  put<std::uint32_t>(out, 1);
  put<std::uint32_t>(out, static_cast<std::uint32_t>(meta.size()));
  put(out, meta.data(), meta.size());
  put<std::uint32_t>(out, 0);
  // This is the size after inflating, not that of the compressed bytes that follow.
  put<std::uint32_t>(out, static_cast<std::uint32_t>(stream.size()));
  // Only the first byte is 9; the rest are zero. A fixed IV gives the same file in every run.
  const std::uint8_t iv[16] = {9};
  put(out, iv, 16);
  // Counter mode gives exactly as many bytes as it takes, so the buffer needs no room for padding
  // and one update writes everything. The length is passed as an int, so the compressed stream
  // must stay below 2 GiB.
  Bytes cipher(compressed.size());
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, key, iv);
  EVP_EncryptUpdate(ctx, cipher.data(), &n, compressed.data(), static_cast<int>(compressed.size()));
  EVP_CIPHER_CTX_free(ctx);
  put(out, cipher.data(), cipher.size());
  return out;
}

// Members are initialised in the order declared, and each uses those above it; moving one up would
// read a member not yet built.
struct Fixture {
  // The stream comes to 35,300,256 bytes with heads: 8 opening packets of 32, 200,000 property
  // updates of 22, 100,000 calls of 29 and 700,000 positions of 40.
  Bytes stream = battle_stream(1'000'000);
  Bytes compressed = compress(stream);
  Bytes file = container(stream, compressed);
};

// Built at the first call. The benchmarks call it ahead of their loops, so generating and
// compressing the battle is not timed.
const Fixture& fixture() {
  static const Fixture f;
  return f;
}

// zlib alone into one buffer reused by every pass: the inflate work without page faults.
void BM_ZlibInflateOnly(benchmark::State& state) {
  const auto& f = fixture();
  Bytes out(f.stream.size());
  for (auto _ : state) {
    // uncompress overwrites len with the size produced, so it is set back to the capacity in every
    // pass.
    uLongf len = static_cast<uLongf>(out.size());
    uncompress(out.data(), &len, f.compressed.data(), static_cast<uLong>(f.compressed.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.stream.size()));
}
BENCHMARK(BM_ZlibInflateOnly)->Unit(benchmark::kMillisecond);

// The baseline the open is measured against: like an open, each pass inflates into a fresh buffer of the
// same kind, so both pay the same page faults.
void BM_ZlibInflateFreshBuffer(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) {
    krev_replays::PacketBytes out(f.stream.size() + 1);
    uLongf len = static_cast<uLongf>(out.size());
    uncompress(out.data(), &len, f.compressed.data(), static_cast<uLong>(f.compressed.size()));
    benchmark::DoNotOptimize(out.data());
    // The buffer dies at the end of the pass; the barrier makes the compiler treat the inflated
    // bytes as read, so their writes count.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.stream.size()));
}
BENCHMARK(BM_ZlibInflateFreshBuffer)->Unit(benchmark::kMillisecond);

void BM_OpenReplay(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) {
    auto replay = krev_replays::ReplayFile::from_bytes(f.file);
    benchmark::DoNotOptimize(replay);
  }
  // The rate counts inflated bytes, not file bytes, which lets it stand directly beside zlib's
  // rates above.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.stream.size()));
}
BENCHMARK(BM_OpenReplay)->Unit(benchmark::kMillisecond);

void BM_FramePackets(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) {
    krev_replays::PacketParser parser(specs(), {});
    // Framing reads the plain stream, with no decipher or inflate. Parsing uses up the cursor, so
    // each pass starts a new one, while the packet object is reused within the pass.
    std::span<const std::uint8_t> cursor(f.stream);
    krev_replays::Packet packet;
    std::size_t n = 0;
    // Two ways out: the outer test ends the loop when a parse fails, the inner one when the parse
    // succeeds but there is no further packet.
    while (auto more = parser.parse_packet_into(cursor, packet)) {
      if (!*more) break;
      ++n;
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.stream.size()));
  // The 1,000,000 generated packets plus the eight that open the stream; it must change along with
  // the fixture's count.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 1'000'008));
}
BENCHMARK(BM_FramePackets)->Unit(benchmark::kMillisecond);

// The whole path: open, decipher, inflate and decode every packet; the packets decoded.
std::size_t open_and_decode(const Bytes& file) {
  auto replay = krev_replays::ReplayFile::from_bytes(file);
  krev_replays::analyzer::Decoder decoder(specs(), rpc::GameConstants::builtin(), {});
  // The cursor only views the bytes held by replay, which therefore has to live until the loop
  // ends.
  std::span<const std::uint8_t> cursor(replay->packet_data);
  krev_replays::analyzer::DecodedPacket packet;
  std::size_t n = 0;
  while (auto more = decoder.next_into(cursor, packet)) {
    if (!*more) break;
    ++n;
  }
  return n;
}

void BM_OpenAndDecodeReplay(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(open_and_decode(f.file));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.stream.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 1'000'008));
}
BENCHMARK(BM_OpenAndDecodeReplay)->Unit(benchmark::kMillisecond);

// Metadata of a large replay file: only the head and the metadata are read.
void BM_ReadMetaOnly(benchmark::State& state) {
  const auto& f = fixture();
  const auto path = std::filesystem::temp_directory_path() / "qh-bench-meta.krevreplay";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the loop reads it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(f.file.data()), static_cast<std::streamsize>(f.file.size()));
  for (auto _ : state) {
    auto meta = krev_replays::read_replay_meta_bytes(path);
    benchmark::DoNotOptimize(meta);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReadMetaOnly)->Unit(benchmark::kMicrosecond);

// Read from disk at the first call; later calls return the same bytes from memory.
const Bytes& sample_file() {
  static const Bytes bytes = krev_core::read_file_bytes(qh_test_paths::sample_replays().at(0)).value();
  return bytes;
}

// Its one object is a global, so the constructor does the timing during start-up, before the
// benchmarks run, and the destructor prints at exit, below their results. It reaches the sample
// through a function-local static, so the initialisation order of globals does not matter.
struct FirstOpen {
  double milliseconds = 0;
  bool prepared = false;
  FirstOpen() {
    // Only the variable's presence counts: setting it to 0 or to nothing also leaves out the
    // preparation.
    prepared = std::getenv("QH_BENCH_COLD_CIPHER") == nullptr;
    // Joining at once means the set-up is complete before the clock starts, though it ran on
    // another thread as it does in the program.
    if (prepared) std::thread(krev_replays::prepare_packet_cipher).join();
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(krev_replays::ReplayFile::from_bytes(sample_file()));
    milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  ~FirstOpen() {
    std::printf("first open of the sample replay: %.2f ms (cipher set up at start: %s)\n", milliseconds,
                prepared ? "yes" : "no");
  }
} first_open;

struct SampleStream {
  Bytes stream;
  Bytes compressed;
};
// The baseline inflates the same plain bytes as the sample's open, but from a new compression by
// compress() above, so the deflate data may differ from that inside the file.
const SampleStream& sample_stream() {
  static const SampleStream s = [] {
    auto replay = krev_replays::ReplayFile::from_bytes(sample_file()).value();
    Bytes stream(replay.packet_data.begin(), replay.packet_data.end());
    Bytes compressed = compress(stream);
    return SampleStream{std::move(stream), std::move(compressed)};
  }();
  return s;
}

void BM_ZlibInflateSample(benchmark::State& state) {
  const auto& s = sample_stream();
  Bytes out(s.stream.size());
  for (auto _ : state) {
    uLongf len = static_cast<uLongf>(out.size());
    uncompress(out.data(), &len, s.compressed.data(), static_cast<uLong>(s.compressed.size()));
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ZlibInflateSample)->Unit(benchmark::kMicrosecond);

void BM_OpenAndDecodeSample(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(open_and_decode(sample_file()));
}
BENCHMARK(BM_OpenAndDecodeSample)->Unit(benchmark::kMicrosecond);

// The open alone of the small replay, to set beside zlib's inflate of its stream.
void BM_OpenSample(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(krev_replays::ReplayFile::from_bytes(sample_file()));
}
BENCHMARK(BM_OpenSample)->Unit(benchmark::kMicrosecond);

// The ratios side by side, in interleaved rounds: the small replay's open and decode, and the large
// replay's, against zlib inflating the same stream into a reused (pinned) and into a fresh buffer.
void BM_SampleOpenAndDecodeAgainstZlib(benchmark::State& state) {
  const auto& s = sample_stream();
  const bool fresh = state.range(0) != 0;
  // Only the variant in use gets memory: the pinned buffer is empty in the fresh case, and the
  // per-call buffer is empty in the pinned case.
  Bytes pinned(fresh ? 0 : s.stream.size());
  qh_bench::interleaved(
      state, 20, [] { benchmark::DoNotOptimize(open_and_decode(sample_file())); },
      [&] {
        krev_replays::PacketBytes buffer(fresh ? s.stream.size() + 1 : 0);
        std::uint8_t* to = fresh ? buffer.data() : pinned.data();
        // The capacity must match the buffer chosen: the extra byte exists only in the fresh one.
        uLongf len = static_cast<uLongf>(s.stream.size() + (fresh ? 1 : 0));
        uncompress(to, &len, s.compressed.data(), static_cast<uLong>(s.compressed.size()));
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
      });
}
BENCHMARK(BM_SampleOpenAndDecodeAgainstZlib)->ArgName("fresh")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OpenAndDecodeAgainstZlib(benchmark::State& state) {
  const auto& f = fixture();
  const bool fresh = state.range(0) != 0;
  Bytes pinned(fresh ? 0 : f.stream.size());
  qh_bench::interleaved(
      state, 1, [&] { benchmark::DoNotOptimize(open_and_decode(f.file)); },
      [&] {
        // Declared inside the lambda, so in the fresh case each call allocates anew and pays for
        // its page faults; in the pinned case the pages stay mapped between calls.
        krev_replays::PacketBytes buffer(fresh ? f.stream.size() + 1 : 0);
        std::uint8_t* to = fresh ? buffer.data() : pinned.data();
        uLongf len = static_cast<uLongf>(f.stream.size() + (fresh ? 1 : 0));
        uncompress(to, &len, f.compressed.data(), static_cast<uLong>(f.compressed.size()));
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
      });
}
BENCHMARK(BM_OpenAndDecodeAgainstZlib)->ArgName("fresh")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
