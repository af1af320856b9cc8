#pragma once
// Reads of pickled dict entries by the extraction rules: required reads stop the parameter with a
// fixed message, optional reads treat a missing key or None as absent, lenient reads never fail.

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dovuzeruro/pickle/value.hpp"

namespace dovuzeruro::game_params::read {

using pickle::Dict;
using pickle::Kind;
using pickle::Value;

// The one failure of a parameter's extraction; caught only around each parameter.
class ExtractionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] inline void fatal(const std::string& message) { throw ExtractionError(message); }

inline constexpr std::string_view kNotI64 = " is not an i64";
inline constexpr std::string_view kNotF64 = " is not a f64";
inline constexpr std::string_view kNotString = " is not a String";
inline constexpr std::string_view kNotBool = " is not a bool";
inline constexpr std::string_view kNotDict = " is not a HashMap < (), ()>";
inline constexpr std::string_view kNotList = " is not a & [()]";

[[noreturn]] inline void wrong_kind(std::string_view key, std::string_view what) {
  fatal(std::string(key) + std::string(what));
}
[[noreturn]] inline void missing(std::string_view key) { fatal("could not get " + std::string(key)); }

inline const Dict* as_dict(const Value* v) { return v == nullptr ? nullptr : v->dict_or_object_state(); }
inline const Value* get(const Dict& d, std::string_view key) { return d.find(key); }
inline bool present(const Dict& d, std::string_view key) {
  const Value* v = d.find(key);
  return v != nullptr && !v->is_none();
}

// Lenient: an int or a float as the nearest 32-bit float.
inline std::optional<float> number(const Value* v) {
  if (v == nullptr) return std::nullopt;
  if (const auto* i = v->as<std::int64_t>()) return static_cast<float>(*i);
  if (const auto* f = v->as<double>()) return static_cast<float>(*f);
  return std::nullopt;
}
inline std::optional<float> number(const Dict& d, std::string_view key) { return number(d.find(key)); }
inline std::optional<std::string> text(const Value* v) {
  if (v == nullptr || v->text() == nullptr) return std::nullopt;
  return std::string(*v->text());
}
inline std::optional<std::string> text(const Dict& d, std::string_view key) { return text(d.find(key)); }

// Required reads.
inline std::int64_t req_i64(const Dict& d, std::string_view key) {
  const Value* v = d.find(key);
  if (v == nullptr) missing(key);
  if (const auto* i = v->as<std::int64_t>()) return *i;
  wrong_kind(key, kNotI64);
}
inline float req_f64(const Dict& d, std::string_view key) {
  const Value* v = d.find(key);
  if (v == nullptr) missing(key);
  if (const auto* f = v->as<double>()) return static_cast<float>(*f);
  wrong_kind(key, kNotF64);
}
// A number where the game writes ints and floats alike; the message still says f64.
inline float req_number(const Dict& d, std::string_view key) {
  const Value* v = d.find(key);
  if (v == nullptr) missing(key);
  if (auto n = number(v)) return *n;
  wrong_kind(key, kNotF64);
}
inline std::string req_text(const Dict& d, std::string_view key) {
  const Value* v = d.find(key);
  if (v == nullptr) missing(key);
  if (const auto* t = v->text()) return std::string(*t);
  wrong_kind(key, kNotString);
}
inline bool req_bool(const Dict& d, std::string_view key) {
  const Value* v = d.find(key);
  if (v == nullptr) missing(key);
  if (const auto* b = v->as<bool>()) return *b;
  wrong_kind(key, kNotBool);
}
inline const Dict& req_dict(const Dict& d, std::string_view key) {
  const Value* v = d.find(key);
  if (v == nullptr) missing(key);
  if (const Dict* inner = as_dict(v)) return *inner;
  wrong_kind(key, kNotDict);
}
inline const pickle::Items& req_list(const Dict& d, std::string_view key) {
  const Value* v = d.find(key);
  if (v == nullptr) missing(key);
  if (const auto* l = v->as<pickle::List>()) return l->items;
  wrong_kind(key, kNotList);
}

// Optional reads: absent for a missing key or None, fatal for another kind.
inline std::optional<std::int64_t> opt_i64(const Dict& d, std::string_view key) {
  if (!present(d, key)) return std::nullopt;
  return req_i64(d, key);
}
inline std::optional<float> opt_f64(const Dict& d, std::string_view key) {
  if (!present(d, key)) return std::nullopt;
  return req_f64(d, key);
}
inline std::optional<std::string> opt_text(const Dict& d, std::string_view key) {
  if (!present(d, key)) return std::nullopt;
  return req_text(d, key);
}
inline std::optional<bool> opt_bool(const Dict& d, std::string_view key) {
  if (!present(d, key)) return std::nullopt;
  return req_bool(d, key);
}

// The text items of a list or tuple; empty for anything else.
inline std::vector<std::string> text_items(const Value* v) {
  std::vector<std::string> out;
  if (v == nullptr) return out;
  if (const auto* items = v->sequence()) {
    out.reserve(items->size());
    for (const auto& e : *items) {
      if (const auto* t = e->text()) out.emplace_back(*t);
    }
  }
  return out;
}
// The text items of a list (a tuple gives nothing).
inline std::vector<std::string> text_list_field(const Dict& d, std::string_view key) {
  const Value* v = d.find(key);
  if (v == nullptr || v->kind() != Kind::List) return {};
  return text_items(v);
}

// Exactly three numbers in a list or tuple.
inline std::optional<std::array<float, 3>> float_triple(const Value* v) {
  const auto* items = v == nullptr ? nullptr : v->sequence();
  if (items == nullptr || items->size() != 3) return std::nullopt;
  std::array<float, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    auto n = number((*items)[i]);
    if (!n) return std::nullopt;
    out[i] = *n;
  }
  return out;
}
inline std::optional<std::array<float, 3>> float_triple_at(const Value* v, std::size_t index) {
  const auto* items = v == nullptr ? nullptr : v->sequence();
  if (items == nullptr || index >= items->size()) return std::nullopt;
  return float_triple((*items)[index]);
}
// The first two items of a list or tuple of at least two, both numbers.
inline std::optional<std::array<float, 2>> float_pair(const Value* v) {
  const auto* items = v == nullptr ? nullptr : v->sequence();
  if (items == nullptr || items->size() < 2) return std::nullopt;
  auto a = number((*items)[0]);
  auto b = number((*items)[1]);
  if (!a || !b) return std::nullopt;
  return std::array<float, 2>{*a, *b};
}
// The number items of a list or tuple when there are exactly four of them.
inline std::optional<std::array<float, 4>> float_quad(const Value* v) {
  const auto* items = v == nullptr ? nullptr : v->sequence();
  if (items == nullptr) return std::nullopt;
  std::vector<float> numbers;
  for (const auto& e : *items) {
    if (auto n = number(e)) numbers.push_back(*n);
  }
  if (numbers.size() != 4) return std::nullopt;
  return std::array<float, 4>{numbers[0], numbers[1], numbers[2], numbers[3]};
}

// "+"? digits, fitting in 32 bits.
inline std::optional<std::uint32_t> parse_u32_key(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > 0xFFFFFFFFULL) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

}  // namespace dovuzeruro::game_params::read
