#pragma once
// Reading numbers, texts and flags out of data-only pickle values.

#include <cstdint>
#include <optional>
#include <string>

#include "dovuzeruro/pickle/value.hpp"

namespace krev_replays::analyzer::detail {

namespace pk = dovuzeruro::pickle;

inline std::optional<std::int64_t> int_of(const pk::Value* v) {
  if (v == nullptr) return std::nullopt;
  if (const auto* i = v->as<std::int64_t>()) return *i;
  if (const auto* b = v->as<bool>()) return *b ? 1 : 0;
  return std::nullopt;
}

std::optional<double> number_of(const pk::Value* v);
std::optional<bool> bool_of(const pk::Value* v);
// Text, or bytes that are valid UTF-8.
std::optional<std::string> text_of(const pk::Value* v);
// Structural equality of two value trees.
bool same_value(const pk::Value& a, const pk::Value& b);

}  // namespace krev_replays::analyzer::detail
