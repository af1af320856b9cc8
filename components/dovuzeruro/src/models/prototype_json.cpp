/*
 * Turns the raw bytes of a material, visual or model prototype into indented JSON text.
 * decode_prototype_json picks the parser by kind, and to_text either serialises the parsed value
 * or converts its error to an ErrorReport. json_f32 is the shared rule for writing floats.
 */
#include "dovuzeruro/models/prototype_json.hpp"

#include "dovuzeruro/models/material.hpp"
#include "dovuzeruro/models/model.hpp"
#include "dovuzeruro/models/visual.hpp"

#include <charconv>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

namespace dovuzeruro::models {
namespace {

template <class Prototype, class E>
std::expected<std::string, krev_core::ErrorReport> to_text(const std::expected<Prototype, E>& parsed) {
  if (!parsed) {
    // An ErrorReport passes through as it is; other error types are wrapped together with their
    // own text.
    if constexpr (std::is_same_v<E, krev_core::ErrorReport>) {
      return std::unexpected(parsed.error());
    } else {
      return std::unexpected(krev_core::ErrorReport::from(parsed.error(), parsed.error().to_string()));
    }
  }
  nlohmann::ordered_json doc;
  parsed->write_json(doc);
  // The replace handler substitutes invalid UTF-8 in strings, where the default one would throw.
  return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

nlohmann::ordered_json json_f32(float value) {
  // JSON has no NaN or infinity, so these become null.
  if (!std::isfinite(value)) return nullptr;
  // The float's shortest text read back as a double, so that the writer prints that text and not
  // the float's exact binary value; whole doubles print with ".0".
  char text[32];
  const auto written = std::to_chars(std::begin(text), std::end(text), value);
  // For 0.1F the text is "0.1" and the result the double 0.1; a plain cast would print
  // 0.10000000149011612.
  double out = value;
  std::from_chars(std::begin(text), written.ptr, out);
  return out;
}

std::expected<std::string, krev_core::ErrorReport> decode_prototype_json(data::PrototypeKind kind,
                                                                         std::span<const std::uint8_t> bytes) {
  switch (kind) {
    case data::PrototypeKind::Material: return to_text(MaterialPrototype::parse(bytes));
    case data::PrototypeKind::Visual: return to_text(VisualPrototype::parse(bytes));
    case data::PrototypeKind::Model: return to_text(ModelPrototype::parse(bytes, 0));
    default: break;
  }
  return std::unexpected(krev_core::ErrorReport(fmt::format("no decoder for {}", data::prototype_kind_name(kind))));
}

}  // namespace dovuzeruro::models
