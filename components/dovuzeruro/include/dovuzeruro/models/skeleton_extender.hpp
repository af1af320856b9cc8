#pragma once
// A skeleton-extender prototype of assets.bin: named nodes added to a model's skeleton, each with the
// name of the node it hangs from and its transform relative to that node.

#include "dovuzeruro/models/mat4.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace dovuzeruro::models {

struct SkeletonExtenderError {
  enum class Kind { DataTooShort, OffsetOutOfBounds, ParseError };
  Kind kind = Kind::ParseError;
  std::uint64_t offset = 0;
  std::uint64_t need = 0, have = 0;  // DataTooShort
  std::uint64_t len = 0;             // OffsetOutOfBounds: the data length
  std::string text;                  // ParseError

  std::string to_string() const;
};

struct SkeletonExtender {
  static constexpr std::uint64_t kRecordSize = 32;

  // Parallel lists, one element per node; names are string ids of assets.bin.
  std::vector<std::uint32_t> node_name_ids;
  std::vector<std::uint32_t> parent_name_ids;
  std::vector<Mat4> matrices;

  // `bytes` runs from the record's start to the end of its database's data, where its arrays lie.
  [[nodiscard]] static std::expected<SkeletonExtender, SkeletonExtenderError> parse(
      std::span<const std::uint8_t> bytes);
};

}  // namespace dovuzeruro::models
