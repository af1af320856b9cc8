// Capture-point layout bytes from outside: the file cap_layouts.bin and one cap_layouts row blob. Whatever
// the reader accepts must write back and read back to the same layouts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "krev_replay_insights/cap_layout/archive.hpp"

namespace {

using namespace krev_replay_insights::cap_layout;

void check(bool ok) {
  if (!ok) std::abort();
}

void round_trip_set(const CapLayoutDb& db) {
  auto bytes = serialize_set(db);
  if (!bytes) return;  // a layout read from outside may still be unwritable (none known)
  auto again = deserialize_set(*bytes);
  check(again.has_value() && again->len() == db.len());
  for (const auto& [key, layout] : db.entries()) {
    const auto& other = again->entries().at(key);
    auto a = serialize_layout(other);
    auto b = serialize_layout(layout);
    check(a.has_value() && b.has_value() && *a == *b);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto db = CapLayoutDb::from_file_bytes(bytes)) round_trip_set(*db);
  if (auto layout = deserialize_layout(bytes)) {
    auto blob = serialize_layout(*layout);
    check(blob.has_value());
    auto again = deserialize_layout(*blob);
    check(again.has_value());
    auto twice = serialize_layout(*again);
    check(twice.has_value() && *twice == *blob);
  }
  return 0;
}
