#pragma once
// What the fuzz targets of rows read back from the database share: one migrated database per process in a
// private folder, and column values of every storage class drawn from the input, so that a damaged or
// foreign-written file is what the readers meet.

#include "quillhaven_config/db/database.hpp"

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace qh_fuzz {

// Reads the input front to back; past its end every value is zero or empty.
class ByteSource {
 public:
  ByteSource(const std::uint8_t* data, std::size_t size) : data_(data, size) {}
  bool empty() const { return at_ >= data_.size(); }
  std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
  std::int64_t i64() {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | byte();
    return static_cast<std::int64_t>(value);
  }
  // A small number most of the time, any 64-bit value now and then.
  std::int64_t number() {
    const std::uint8_t kind = byte();
    if (kind < 200) return static_cast<std::int64_t>(kind) - 100;
    return i64();
  }
  std::string text(std::size_t most = 64) {
    const std::size_t length = std::min<std::size_t>(byte() % (most + 1), data_.size() - std::min(at_, data_.size()));
    std::string out(reinterpret_cast<const char*>(data_.data() + at_), length);
    at_ += length;
    return out;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

// Binds NULL, an integer, a real (any bit pattern, NaN and infinities included), a text or a blob.
inline void bind_value(quillhaven_config::db::Statement& statement, int index, ByteSource& in) {
  switch (in.byte() % 5) {
    case 0: statement.bind_null(index); break;
    case 1: statement.bind(index, in.number()); break;
    case 2: {
      const std::int64_t bits = in.i64();
      double value = 0;
      std::memcpy(&value, &bits, sizeof value);
      statement.bind(index, value);
      break;
    }
    case 3: statement.bind(index, std::string_view(in.text())); break;
    default: {
      const std::string bytes = in.text();
      statement.bind_blob(index, std::as_bytes(std::span(bytes.data(), bytes.size())));
    }
  }
}

// The process's database, migrated once, with foreign keys off so that rows without their parent (as a
// damaged file may hold) can be written.
inline const quillhaven_config::db::DbPool& fuzz_database() {
  static const quillhaven_config::db::DbPool pool = [] {
    std::string folder = (std::filesystem::temp_directory_path() / "qh-fuzz-db-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) __builtin_trap();
    auto opened = quillhaven_config::db::open_database_and_migrate(std::filesystem::path(folder) / "quillhaven.db");
    if (!opened) __builtin_trap();
    auto off = opened->with_connection(
        [](quillhaven_config::db::Connection& c) { return c.execute("PRAGMA foreign_keys = OFF"); });
    if (!off) __builtin_trap();
    return *opened;
  }();
  return pool;
}

// Empties `table`, then writes up to `most_rows` rows of drawn values into `columns`; a row that a
// constraint refuses is left out.
inline void fill_table(const quillhaven_config::db::DbPool& pool, std::string_view table,
                       std::span<const std::string_view> columns, ByteSource& in, std::size_t most_rows = 8) {
  std::string names, places;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    names += (i ? ", " : "") + std::string(columns[i]);
    places += (i ? ", ?" : "?") + std::to_string(i + 1);
  }
  const std::string insert = "INSERT OR IGNORE INTO " + std::string(table) + " (" + names + ") VALUES (" + places + ")";
  auto done = pool.with_connection(
      [&](quillhaven_config::db::Connection& c) -> std::expected<void, quillhaven_config::db::DbError> {
        if (auto cleared = c.execute("DELETE FROM " + std::string(table)); !cleared) {
          return std::unexpected(std::move(cleared.error()));
        }
        const std::size_t rows = in.byte() % (most_rows + 1);
        for (std::size_t row = 0; row < rows; ++row) {
          auto statement = KREV_TRY(c.prepare(insert));
          for (std::size_t i = 0; i < columns.size(); ++i) bind_value(statement, static_cast<int>(i + 1), in);
          // A refused value (a NULL where none may stand) fails the statement alone.
          (void)statement.execute();
        }
        return {};
      });
  if (!done) __builtin_trap();
}

}  // namespace qh_fuzz
