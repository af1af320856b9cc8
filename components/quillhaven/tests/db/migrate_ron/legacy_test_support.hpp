/*
 * Turns a piece of text into one value or an error, and checks errors for the tests. read_text
 * creates a reader, applies a reading function and requires the end of the text; read_record_text
 * does so for a record type, and fails_with compares a failed result with an ExpectedError.
 */
#pragma once
// Small helpers for reading one value from a text in the tests.

#include "krev_core/try.hpp"
#include "quillhaven/db/migrate_ron/legacy_records.hpp"
#include "quillhaven/db/migrate_ron/legacy_text_reader.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::db::migrate_ron::testing {

// Reads the whole text with `read(reader)` and requires its end.
template <class F>
[[nodiscard]] auto read_text(std::string_view text, F&& read) -> decltype(read(std::declval<LegacyTextReader&>())) {
  auto reader = KREV_TRY(LegacyTextReader::create(text));
  auto value = KREV_TRY(read(reader));
  // Without this, text left after a valid value, such as "true x", would pass unnoticed.
  KREV_TRY(reader.finish());
  return value;
}

template <class T>
[[nodiscard]] LegacyResult<T> read_record_text(std::string_view text) {
  return read_text(text, [](LegacyTextReader& r) { return LegacyRecord<T>::deserialize_legacy(r); });
}

struct ExpectedError {
  LegacyErrorKind kind;
  std::vector<std::string> names = {};  // a prefix of the error's names
};

// Names are compared only as far as the wanted list goes, so an empty list checks the kind alone.
// An error with fewer names than wanted fails.
template <class T>
::testing::AssertionResult fails_with(const LegacyResult<T>& result, const ExpectedError& want) {
  if (result) return ::testing::AssertionFailure() << "read succeeded";
  const auto& err = result.error();
  if (err.kind != want.kind) {
    return ::testing::AssertionFailure() << "kind " << to_string(err.kind) << ": " << err.to_string();
  }
  for (std::size_t i = 0; i < want.names.size(); ++i) {
    if (i >= err.names.size() || err.names[i] != want.names[i]) {
      return ::testing::AssertionFailure() << "names differ: " << err.to_string();
    }
  }
  return ::testing::AssertionSuccess();
}

// Comparing bits tells -0 from 0 and shows the exact rounding, which == on floats would not.
inline std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

}  // namespace quillhaven::db::migrate_ron::testing
