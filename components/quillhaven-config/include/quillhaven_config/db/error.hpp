#pragma once
// The error of every database operation: what went wrong and the database's own message.

#include <string>

namespace quillhaven_config::db {

enum class DbErrorKind {
  Database,      // SQLite reported an error (message and extended result code)
  Protocol,      // a value could not be encoded or a result held unexpected data
  ColumnDecode,  // a result column had the wrong type or was missing
  PoolTimedOut,  // no connection became free within the acquire time-out
  PoolClosed,    // the pool was closed
  Migration,     // the migration run failed
  Io,            // the file or folder could not be prepared
};

struct DbError {
  DbErrorKind kind = DbErrorKind::Database;
  int code = 0;  // SQLite's extended result code for Database errors, else 0
  std::string message;

  static DbError database(int code, std::string message) { return {DbErrorKind::Database, code, std::move(message)}; }
  static DbError protocol(std::string message) { return {DbErrorKind::Protocol, 0, std::move(message)}; }
  static DbError column_decode(const std::string& column, const std::string& why) {
    return {DbErrorKind::ColumnDecode, 0, "error occurred while decoding column \"" + column + "\": " + why};
  }

  // The display text.
  std::string to_string() const;
};

}  // namespace quillhaven_config::db
