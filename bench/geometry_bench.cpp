// Geometry blocks: decode_vertices and decode_indices against direct meshoptimizer decode calls on
// the same encoded blocks, each giving a fresh owned buffer as the readers do.
#include "dovuzeruro/models/geometry.hpp"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace dovuzeruro::models;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kGrid = 300;   // 90,000 vertices, 178,802 triangles
constexpr std::size_t kStride = 32;  // position, normal, uv

// A rippled grid: positions, normals and uvs vary smoothly, as a hull's do.
const Bytes& encoded_vertices() {
  static const Bytes encoded = [] {
    std::vector<float> v;
    for (std::size_t y = 0; y < kGrid; ++y) {
      for (std::size_t x = 0; x < kGrid; ++x) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        // Eight floats of 4 bytes make the 32 bytes of kStride; the encoder gets v as raw memory,
        // so the two must change together.
        v.insert(v.end(), {fx, fy, std::sin(fx * 0.1F) * std::cos(fy * 0.1F), 0, 0, 1, fx / kGrid, fy / kGrid});
      }
    }
    // The bound is a worst case for the allocation. The encoder returns the length it really used,
    // and the buffer is cut to that, since the decoders are given its size as the length of the
    // stream.
    Bytes out(meshopt_encodeVertexBufferBound(kGrid * kGrid, kStride));
    out.resize(meshopt_encodeVertexBuffer(out.data(), out.size(), v.data(), kGrid * kGrid, kStride));
    return out;
  }();
  return encoded;
}

// Two triangles for each of the 299 x 299 cells: 536,406 indices.
std::size_t index_count() { return (kGrid - 1) * (kGrid - 1) * 6; }

const Bytes& encoded_indices() {
  static const Bytes encoded = [] {
    std::vector<std::uint32_t> indices;
    // Stops one short of the edge in both directions, because a cell needs the vertex to its right
    // and the one in the next row.
    for (std::uint32_t y = 0; y + 1 < kGrid; ++y) {
      for (std::uint32_t x = 0; x + 1 < kGrid; ++x) {
        // For x = 1, y = 2 the corners are 601, 602, 901 and 902, giving the triangles 601, 602,
        // 901 and 602, 902, 901. They share the diagonal from b to c and wind the same way.
        const std::uint32_t a = y * kGrid + x, b = a + 1, c = a + kGrid, d = c + 1;
        indices.insert(indices.end(), {a, b, c, b, d, c});
      }
    }
    // A process-wide setting of the library, so it has to come before the encode call that it
    // governs.
    meshopt_encodeIndexVersion(1);
    Bytes out(meshopt_encodeIndexBufferBound(indices.size(), kGrid * kGrid));
    out.resize(meshopt_encodeIndexBuffer(out.data(), out.size(), indices.data(), indices.size()));
    return out;
  }();
  return encoded;
}

void BM_DecodeVertices(benchmark::State& state) {
  const auto& encoded = encoded_vertices();
  const BlockData block = EncodedBlock{kStride, kGrid * kGrid, ByteView(encoded.data(), encoded.size())};
  for (auto _ : state) {
    auto out = decode_vertices(block);
    benchmark::DoNotOptimize(out->data());
  }
  // Counts decoded bytes, 2,880,000 an iteration, as the direct variant does, so the two rates
  // compare.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kGrid * kGrid * kStride));
}
BENCHMARK(BM_DecodeVertices)->Unit(benchmark::kMicrosecond);

void BM_DecodeVerticesDirect(benchmark::State& state) {
  const auto& encoded = encoded_vertices();
  for (auto _ : state) {
    // Allocated and zero-filled inside the loop, so the direct call also pays for a new buffer.
    Bytes out(kGrid * kGrid * kStride);
    const int rc = meshopt_decodeVertexBuffer(out.data(), kGrid * kGrid, kStride, encoded.data(), encoded.size());
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kGrid * kGrid * kStride));
}
BENCHMARK(BM_DecodeVerticesDirect)->Unit(benchmark::kMicrosecond);

void BM_DecodeIndices(benchmark::State& state) {
  const auto& encoded = encoded_indices();
  const auto size = static_cast<std::uint16_t>(state.range(0));
  // The index size goes in twice, in the encoded block and as the last field; both come from the
  // benchmark's argument and so agree.
  const IndexBlock block{
      EncodedBlock{size, static_cast<std::uint32_t>(index_count()), ByteView(encoded.data(), encoded.size())}, 0, size};
  for (auto _ : state) {
    auto out = decode_indices(block);
    benchmark::DoNotOptimize(out->data());
  }
  // Counted in indices, not bytes, so the runs with 2-byte and 4-byte output have the same base.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * index_count()));
}
BENCHMARK(BM_DecodeIndices)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_DecodeIndicesDirect(benchmark::State& state) {
  const auto& encoded = encoded_indices();
  const auto size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    // 1,072,812 bytes for 2-byte indices, twice that for 4-byte ones.
    Bytes out(index_count() * size);
    const int rc = meshopt_decodeIndexBuffer(out.data(), index_count(), size, encoded.data(), encoded.size());
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * index_count()));
}
BENCHMARK(BM_DecodeIndicesDirect)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
