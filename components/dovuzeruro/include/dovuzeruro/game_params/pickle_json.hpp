#pragma once
// Pickled values as JSON. Shared sub-values are written once per place that refers to them; a
// cyclic value, one nested deeper than the limit or one that would expand past the node limit
// fails with an error instead of recursing forever.

#include <cstddef>
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "dovuzeruro/pickle/value.hpp"

namespace dovuzeruro::game_params {

struct PickleJsonLimits {
  std::size_t max_depth = 512;
  std::size_t max_nodes = std::size_t{1} << 24;
};

[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> pickle_to_json(const pickle::Value& value,
                                                                                const PickleJsonLimits& limits = {});
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> pickle_key_to_json(
    const pickle::Value& value, const PickleJsonLimits& limits = {});

}  // namespace dovuzeruro::game_params
