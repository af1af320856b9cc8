// Texture block decoding of the model export: BC7 (the target is at least 50 Mpx/s per thread) and BC6H,
// over random blocks spread evenly across the modes, and a memcpy of the decoded bytes as the baseline.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "../components/dovuzeruro/src/export/bc67.hpp"

namespace {

using dovuzeruro::model_export::bc::decode_bc6h_block;
using dovuzeruro::model_export::bc::decode_bc7_block;

constexpr std::size_t kBlocks = 1 << 16;  // a 1024 x 1024 texture

// Builds 65,536 blocks of random bytes, then overwrites the low bits of each block's first byte so
// that modes 0 to 7 take turns, 8,192 blocks each. The seed is fixed, so every run decodes the
// same data.
std::vector<std::uint8_t> bc7_blocks() {
  std::mt19937 rng(1);
  std::vector<std::uint8_t> data(16 * kBlocks);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  for (std::size_t k = 0; k < kBlocks; ++k) {
    const unsigned mode = k % 8;
    // BC7 writes its mode as a run of zero bits ended by a one, lowest bit first. For mode 3 the
    // mask is (2 << 3) - 1 = 15: bits 0 to 3 are cleared, bit 3 is set again, and the upper four
    // bits stay random.
    data[16 * k] = static_cast<std::uint8_t>((data[16 * k] & ~((2u << mode) - 1)) | (1u << mode));
  }
  return data;
}

std::vector<std::uint8_t> bc6h_blocks() {
  static constexpr std::uint8_t kModes[14] = {0x00, 0x01, 0x02, 0x06, 0x0A, 0x0E, 0x12,
                                              0x16, 0x1A, 0x1E, 0x03, 0x07, 0x0B, 0x0F};
  std::mt19937 rng(2);
  std::vector<std::uint8_t> data(16 * kBlocks);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  for (std::size_t k = 0; k < kBlocks; ++k) {
    const std::uint8_t mode = kModes[k % 14];
    // The BC6H mode field is two bits long for the values 0 and 1 and five bits for the others, so
    // just that field is cleared. A first byte of 0xFF given mode 0x02 becomes 0xE2.
    const unsigned mask = mode < 2 ? 0x03u : 0x1Fu;
    data[16 * k] = static_cast<std::uint8_t>((data[16 * k] & ~mask) | mode);
  }
  return data;
}

void BM_DecodeBc7(benchmark::State& state) {
  const auto blocks = bc7_blocks();
  std::vector<std::uint8_t> out(64 * kBlocks);
  for (auto _ : state) {
    for (std::size_t k = 0; k < kBlocks; ++k) decode_bc7_block(&blocks[16 * k], &out[64 * k]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlocks * 16));  // pixels
}
BENCHMARK(BM_DecodeBc7);

void BM_DecodeBc6h(benchmark::State& state) {
  const auto blocks = bc6h_blocks();
  std::vector<std::uint8_t> out(64 * kBlocks);
  const bool is_signed = state.range(0) != 0;
  for (auto _ : state) {
    for (std::size_t k = 0; k < kBlocks; ++k) decode_bc6h_block(&blocks[16 * k], is_signed, &out[64 * k]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlocks * 16));
}
BENCHMARK(BM_DecodeBc6h)->Arg(0)->Arg(1);

void BM_MemcpyDecodedBytes(benchmark::State& state) {
  std::vector<std::uint8_t> in(64 * kBlocks, 7);
  std::vector<std::uint8_t> out(64 * kBlocks);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // Counts pixels although the copy works on bytes, so that its rate compares directly with those
  // of the two decoders.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlocks * 16));
}
BENCHMARK(BM_MemcpyDecodedBytes);

}  // namespace
