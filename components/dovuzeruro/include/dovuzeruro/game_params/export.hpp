#pragma once
// The typed parameters as one JSON (no whitespace) or CBOR (definite lengths) document, written in
// one pass straight into a byte sink.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "dovuzeruro/game_params/types.hpp"

namespace dovuzeruro::game_params {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  [[nodiscard]] virtual std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) = 0;
};

class VectorSink final : public ByteSink {
 public:
  [[nodiscard]] std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
    data.insert(data.end(), bytes.begin(), bytes.end());
    return {};
  }
  std::vector<std::uint8_t> data;
};

enum class ExportForm : std::uint8_t { Json, JsonIndented, Cbor };

using WriteResult = std::expected<void, std::string>;

[[nodiscard]] WriteResult serialize_param_list(std::span<const SharedParam> params, ByteSink& out);
[[nodiscard]] WriteResult serialize_param_list_cbor(std::span<const SharedParam> params, ByteSink& out);
// One record in any of the three forms (the indented one for a player's ship view).
[[nodiscard]] WriteResult serialize_param(const Param& param, ExportForm form, ByteSink& out);
[[nodiscard]] WriteResult serialize_param_data(const ParamData& data, ExportForm form, ByteSink& out);

}  // namespace dovuzeruro::game_params
