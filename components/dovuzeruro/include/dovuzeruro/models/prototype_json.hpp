#pragma once
// The JSON forms of prototypes: numbers as the JSON writers of this library print them, and the
// decoding of one prototype record to JSON text by its kind.

#include "dovuzeruro/data/assets_bin.hpp"

#include <krev_core/error_report.hpp>

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

namespace dovuzeruro::models {

// A 32-bit float as a JSON value: the shortest decimal text that reads back as the same float
// ("1.0" for whole values, so it stays a float for readers), or null when it is not finite.
nlohmann::ordered_json json_f32(float value);

// The record of a material, visual or model prototype (`bytes` from AssetsBin::record_at) as a
// pretty-printed JSON object; any other kind is refused with "no decoder for <kind>".
[[nodiscard]] std::expected<std::string, krev_core::ErrorReport> decode_prototype_json(
    data::PrototypeKind kind, std::span<const std::uint8_t> bytes);

}  // namespace dovuzeruro::models
