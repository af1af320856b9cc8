#pragma once
// The program's handle on its SQLite database: a pool of at most one connection with a blocking API,
// prepared statements bound by position and read by column name, and transactions begun with a given text.

#include "krev_core/try.hpp"
#include "quillhaven_config/db/error.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace quillhaven_config::db {

enum class ColumnType { Integer, Real, Text, Blob, Null };

struct ExecResult {
  std::uint64_t rows_affected = 0;
  std::int64_t last_insert_rowid = 0;
};

namespace detail {
struct ConnectionState;
}

// A prepared statement; values are bound by 1-based position. Dropping it resets it for reuse. It keeps
// the database handle it was prepared on open, so it stays usable after its pool is closed.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind_blob(int index, std::span<const std::byte> bytes);
  Statement& bind_null(int index);

  // Advances to the next row: true when a row is there, false at the end.
  [[nodiscard]] std::expected<bool, DbError> step();
  // Runs to the end, ignoring result rows.
  [[nodiscard]] std::expected<ExecResult, DbError> execute();

  int column_count() const;
  std::optional<int> column_index(std::string_view name) const;
  ColumnType column_type(int column) const;
  std::int64_t column_int64(int column) const;
  double column_double(int column) const;
  std::string_view column_text(int column) const;
  std::span<const std::byte> column_blob(int column) const;

  // Checked reads of the current row by column name: a missing column or another storage type is a
  // ColumnDecode error; NULL gives nothing.
  [[nodiscard]] std::expected<std::optional<std::int64_t>, DbError> get_i64(std::string_view name) const;
  [[nodiscard]] std::expected<std::optional<std::string>, DbError> get_text(
      std::string_view name) const;  // UTF-8 checked

 private:
  friend class Connection;
  // `in_use` is the cache's flag for a kept statement (null for a statement of its own), cleared when dropped;
  // it lives in `owner`, which this statement keeps alive.
  Statement(sqlite3_stmt* stmt, std::shared_ptr<detail::ConnectionState> owner, bool* in_use);
  sqlite3* db() const;
  sqlite3_stmt* stmt_;
  std::shared_ptr<detail::ConnectionState> owner_;
  bool* in_use_;
  std::optional<DbError> bind_error_;
};

struct ConnectOptions {
  bool read_only = false;
  bool create_if_missing = true;
  std::optional<std::string> journal_mode = "WAL";
  std::optional<std::string> synchronous = "NORMAL";
  std::chrono::milliseconds busy_timeout{5000};
  // The most page cache the connection keeps, in KiB (allocated only as pages are read). SQLite's 2 MiB
  // default makes a search over a large index read the same pages from the file again at every run.
  std::int64_t cache_kib = 65536;
  bool foreign_keys = true;
  // Opens the file as unchangeable (no -wal or -shm is made or read); only for read-only opens of a
  // file that has no -wal file.
  bool immutable = false;
};

class Connection {
 public:
  [[nodiscard]] static std::expected<std::unique_ptr<Connection>, DbError> open(const std::filesystem::path& path,
                                                                                const ConnectOptions& options);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Prepares `sql` (kept prepared on this connection for the next call with the same text).
  [[nodiscard]] std::expected<Statement, DbError> prepare(std::string_view sql);
  // Runs a statement without parameters to its end.
  [[nodiscard]] std::expected<ExecResult, DbError> execute(std::string_view sql);
  // Runs a script of several statements.
  [[nodiscard]] std::expected<void, DbError> execute_script(std::string_view sql);

  // Called with the text of every statement this connection is asked to run (tests count them).
  void set_statement_hook(std::function<void(std::string_view)> hook) { hook_ = std::move(hook); }
  sqlite3* handle() const;
  DbError last_error() const;

 private:
  explicit Connection(std::shared_ptr<detail::ConnectionState> state) : state_(std::move(state)) {}
  // The handle and the statement cache, shared with every statement prepared here: the handle closes when
  // the connection and all its statements are gone.
  std::shared_ptr<detail::ConnectionState> state_;
  std::function<void(std::string_view)> hook_;
};

// A connection lent by the pool; returned when dropped.
class PooledConnection {
 public:
  Connection& operator*() const { return *conn_; }
  Connection* operator->() const { return conn_; }

 private:
  friend class DbPool;
  PooledConnection(std::unique_lock<std::timed_mutex> lock, Connection* conn) : lock_(std::move(lock)), conn_(conn) {}
  std::unique_lock<std::timed_mutex> lock_;
  Connection* conn_;
};

// A transaction holding the pool's connection from its begin to its commit; rolled back when dropped
// without a commit.
class Transaction {
 public:
  Transaction(Transaction&& other) noexcept : conn_(std::move(other.conn_)), open_(std::exchange(other.open_, false)) {}
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  Connection& connection() { return *conn_; }
  [[nodiscard]] std::expected<void, DbError> commit();
  void rollback();

 private:
  friend class DbPool;
  explicit Transaction(PooledConnection conn) : conn_(std::move(conn)), open_(true) {}
  PooledConnection conn_;
  bool open_;
};

// Cloneable handle on one connection to the database file; every holder's statements take turns on it.
class DbPool {
 public:
  [[nodiscard]] static std::expected<DbPool, DbError> connect(
      const std::filesystem::path& path, const ConnectOptions& options,
      std::chrono::milliseconds acquire_timeout = std::chrono::seconds(30));

  // Lends the connection, waiting up to the acquire time-out.
  [[nodiscard]] std::expected<PooledConnection, DbError> acquire() const;
  // Begins a transaction with `begin_sql` ("BEGIN", "BEGIN IMMEDIATE").
  [[nodiscard]] std::expected<Transaction, DbError> begin(std::string_view begin_sql = "BEGIN") const;
  // Runs `fn(Connection&)` with the lent connection: one statement's or one job's worth.
  template <class Fn>
  [[nodiscard]] auto with_connection(Fn&& fn) const -> decltype(fn(std::declval<Connection&>())) {
    auto conn = KREV_TRY(acquire());
    return fn(*conn);
  }
  // Runs `fn(pool)` on a worker thread; the future carries its result.
  template <class Fn>
  auto spawn(Fn fn) const -> std::future<std::invoke_result_t<Fn, DbPool>> {
    return std::async(std::launch::async, std::move(fn), *this);
  }

  // Closes the connection once every lent connection has come back; later acquires fail. A statement
  // still held keeps the database handle open until it is dropped.
  void close() const;
  bool is_closed() const;
  const std::filesystem::path& path() const;
  void set_statement_hook(std::function<void(std::string_view)> hook) const;

 private:
  struct Shared;
  explicit DbPool(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

}  // namespace quillhaven_config::db
