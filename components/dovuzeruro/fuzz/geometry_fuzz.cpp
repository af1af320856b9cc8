// libFuzzer target: any bytes read as a geometry file (its blocks decoded) and as a splash file give
// a result or an error, never a fault; a decoded block has the size its count and element size say.
#include "dovuzeruro/models/geometry.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

namespace {

using namespace dovuzeruro::models;

std::size_t expected_size(const BlockData& data) {
  if (const auto* raw = std::get_if<RawBlock>(&data)) return raw->bytes.size();
  const auto& encoded = std::get<EncodedBlock>(data);
  return std::size_t{encoded.element_size} * encoded.element_count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span bytes(data, size);
  if (const auto geometry = Geometry::parse(bytes)) {
    for (const auto& block : geometry->vertex_blocks) {
      const auto vertices = decode_vertices(block.data);
      if (vertices && vertices->size() != expected_size(block.data)) std::abort();
    }
    for (const auto& block : geometry->index_blocks) {
      const auto indices = decode_indices(block);
      if (!indices || std::holds_alternative<RawBlock>(block.data)) continue;
      const auto count = std::get<EncodedBlock>(block.data).element_count;
      if (indices->size() != std::size_t{block.index_size} * count) std::abort();
    }
  }
  (void)parse_splash_boxes(bytes);
  return 0;
}
