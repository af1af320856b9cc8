#pragma once
// KREV_TRY(expr) evaluates a std::expected once. On failure the enclosing function returns its error
// (converted to that function's error type); otherwise the whole expression is the value, moved out:
//
//   auto bytes = KREV_TRY(read_file(path));
//   KREV_TRY(write_all(out, bytes));  // std::expected<void, E>
//
// It is a GNU statement expression, which g++ and clang both accept. Use it as a whole statement or a
// whole initializer: if it returns from inside a larger expression, values that expression already
// built are not reliably destroyed.

#include <expected>
#include <utility>

#define KREV_TRY(...) KREV_TRY_IMPL_(KREV_TRY_CONCAT_(krev_try_, __COUNTER__), __VA_ARGS__)

// __COUNTER__ gives each use its own name, so nested uses do not shadow each other.
#define KREV_TRY_CONCAT_(a, b) KREV_TRY_CONCAT_IMPL_(a, b)
#define KREV_TRY_CONCAT_IMPL_(a, b) a##b
#define KREV_TRY_IMPL_(result, ...)                                             \
  __extension__({                                                               \
    auto result = (__VA_ARGS__);                                                \
    if (!result.has_value()) return std::unexpected(std::move(result).error()); \
    *std::move(result);                                                         \
  })
