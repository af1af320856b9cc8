/*
 * Wraps one SQLite database handle so that callers borrow it, run prepared statements and get
 * failures back as values. Opening a pool opens its single connection at once, and each borrower
 * holds the pool's mutex for as long as it uses that connection. Preparing a text takes a
 * statement from the connection's cache or compiles one, and binding, stepping and reading columns
 * then go through that statement. Statements share ownership of the handle's state, so the
 * database closes only after the connection and its last statement are gone. A transaction is
 * built on a borrowed connection and rolls back unless it was committed.
 */
#include "quillhaven_config/db/pool.hpp"

#include <cctype>

#include "krev_core/percent_encode.hpp"
#include "krev_core/try.hpp"
#include "krev_core/utf8.hpp"
#include "qh_platform/data_folder.hpp"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <unordered_map>

namespace quillhaven_config::db {

std::string DbError::to_string() const {
  switch (kind) {
    case DbErrorKind::Protocol: return "encountered unexpected or invalid data: " + message;
    case DbErrorKind::Migration: return "migration error: " + message;
    case DbErrorKind::PoolTimedOut: return "pool timed out while waiting for an open connection";
    case DbErrorKind::PoolClosed: return "attempted to acquire a connection on a closed pool";
    default: return message;
  }
}

namespace {

// No library-wide setting: the statement journal keeps SQLite's own spill size. Debian 12's SQLite 3.40.1
// writes a larger spill chunk short, and every statement that spills one fails with "database or disk is
// full" (a migration over a large index among them).

DbError error_of(sqlite3* db, int rc) {
  // A failed open can leave no handle at all, and then only the result code can supply a text.
  // With a handle, call this before any further SQLite call on it, since the message and extended
  // code describe the most recent one.
  const char* msg = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return DbError::database(db != nullptr ? sqlite3_extended_errcode(db) : rc, msg != nullptr ? msg : "unknown error");
}

}  // namespace

namespace detail {

// Shared by a connection and its statements; whichever goes last runs the destructor. A borrowed
// statement keeps this alive, so none can be in use while the cache is being finalized.
struct ConnectionState {
  struct Cached {
    sqlite3_stmt* stmt;
    // True while a Statement holds this entry; the flag is cleared through a pointer when that
    // Statement is destroyed.
    bool in_use;
  };
  explicit ConnectionState(sqlite3* handle) : db(handle) {}
  ConnectionState(const ConnectionState&) = delete;
  ConnectionState& operator=(const ConnectionState&) = delete;
  ~ConnectionState() {
    for (auto& [sql, cached] : cache) sqlite3_finalize(cached.stmt);
    // Refresh the planner's statistics where this connection's searches met unanalysed or outgrown
    // tables; the limit keeps it to milliseconds on large indexes. A failure only costs speed.
    if (writable) sqlite3_exec(db, "PRAGMA analysis_limit = 400; PRAGMA optimize;", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
  }

  sqlite3* db;
  bool writable = false;
  // Entries are never removed before the state goes, so a statement's `in_use` pointer stays valid.
  std::unordered_map<std::string, Cached> cache;
};

}  // namespace detail

// ---- Statement ----

Statement::Statement(sqlite3_stmt* stmt, std::shared_ptr<detail::ConnectionState> owner, bool* in_use)
    : stmt_(stmt), owner_(std::move(owner)), in_use_(in_use) {}

// The source is left with a null statement, which makes its destructor return at once, so the
// statement is finalized or handed back exactly once.
Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)),
      owner_(std::move(other.owner_)),
      in_use_(std::exchange(other.in_use_, nullptr)),
      bind_error_(std::move(other.bind_error_)) {}

sqlite3* Statement::db() const { return owner_->db; }

Statement::~Statement() {
  if (stmt_ == nullptr) return;
  // A set flag pointer marks a cached statement: it is reset, which ends its run, and its bindings
  // are cleared so the next user of the same text starts with NULL parameters. Without the pointer
  // the statement belongs to this object alone and is finalized.
  if (in_use_ != nullptr) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    *in_use_ = false;
  } else {
    sqlite3_finalize(stmt_);
  }
}

// Binds return the object for chaining, so a failure can't be returned here. The first one is kept
// and reported by step(), which then never runs the statement. SQLite counts parameters from 1.
Statement& Statement::bind(int index, std::int64_t value) {
  if (int rc = sqlite3_bind_int64(stmt_, index, value); rc != SQLITE_OK && !bind_error_)
    bind_error_ = error_of(db(), rc);
  return *this;
}
Statement& Statement::bind(int index, double value) {
  if (int rc = sqlite3_bind_double(stmt_, index, value); rc != SQLITE_OK && !bind_error_)
    bind_error_ = error_of(db(), rc);
  return *this;
}
Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's buffer may go away before the
  // first step.
  int rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK && !bind_error_) bind_error_ = error_of(db(), rc);
  return *this;
}
Statement& Statement::bind_blob(int index, std::span<const std::byte> bytes) {
  int rc = sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK && !bind_error_) bind_error_ = error_of(db(), rc);
  return *this;
}
Statement& Statement::bind_null(int index) {
  if (int rc = sqlite3_bind_null(stmt_, index); rc != SQLITE_OK && !bind_error_) bind_error_ = error_of(db(), rc);
  return *this;
}

// True means a row is ready to read, false that the statement has finished.
std::expected<bool, DbError> Statement::step() {
  if (bind_error_) return std::unexpected(*bind_error_);
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The error is taken before the reset, while the handle still describes the failed step.
  auto err = error_of(db(), rc);
  sqlite3_reset(stmt_);
  return std::unexpected(std::move(err));
}

std::expected<ExecResult, DbError> Statement::execute() {
  for (;;) {
    auto r = KREV_TRY(step());
    if (!r) break;
  }
  return ExecResult{static_cast<std::uint64_t>(sqlite3_changes64(db())), sqlite3_last_insert_rowid(db())};
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

// Compares names exactly, including case; when two columns share a name, the leftmost wins.
std::optional<int> Statement::column_index(std::string_view name) const {
  const int n = sqlite3_column_count(stmt_);
  for (int i = 0; i < n; ++i) {
    const char* col = sqlite3_column_name(stmt_, i);
    if (col != nullptr && name == col) return i;
  }
  return std::nullopt;
}

ColumnType Statement::column_type(int column) const {
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER: return ColumnType::Integer;
    case SQLITE_FLOAT: return ColumnType::Real;
    case SQLITE_TEXT: return ColumnType::Text;
    case SQLITE_BLOB: return ColumnType::Blob;
    default: return ColumnType::Null;
  }
}

std::int64_t Statement::column_int64(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::column_double(int column) const { return sqlite3_column_double(stmt_, column); }

// The text is fetched before its length because fetching may convert the value and change the byte
// count. The view points into SQLite's memory and ends with the next step or reset. NULL and empty
// text both give an empty view; column_type() tells them apart.
std::string_view Statement::column_text(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  return p != nullptr ? std::string_view(p, static_cast<std::size_t>(n)) : std::string_view();
}

std::span<const std::byte> Statement::column_blob(int column) const {
  const auto* p = static_cast<const std::byte*>(sqlite3_column_blob(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  return p != nullptr ? std::span<const std::byte>(p, static_cast<std::size_t>(n)) : std::span<const std::byte>();
}

// An empty optional means SQL NULL, while a missing column is an error. The type is checked before
// reading because SQLite would otherwise convert silently: the text "abc" would read as 0. A REAL
// 3.0 is refused too.
std::expected<std::optional<std::int64_t>, DbError> Statement::get_i64(std::string_view name) const {
  auto idx = column_index(name);
  if (!idx) return std::unexpected(DbError::column_decode(std::string(name), "no such column"));
  switch (column_type(*idx)) {
    case ColumnType::Null: return std::nullopt;
    case ColumnType::Integer: return column_int64(*idx);
    default: return std::unexpected(DbError::column_decode(std::string(name), "mismatched types; expected INTEGER"));
  }
}

std::expected<std::optional<std::string>, DbError> Statement::get_text(std::string_view name) const {
  auto idx = column_index(name);
  if (!idx) return std::unexpected(DbError::column_decode(std::string(name), "no such column"));
  switch (column_type(*idx)) {
    case ColumnType::Null: return std::nullopt;
    case ColumnType::Text: {
      auto text = column_text(*idx);
      // SQLite stores text without checking its encoding, so it is checked here. The returned
      // string is a copy and outlives the row.
      if (!krev_core::is_valid_utf8(text))
        return std::unexpected(DbError::column_decode(std::string(name), "invalid utf-8"));
      return std::string(text);
    }
    default: return std::unexpected(DbError::column_decode(std::string(name), "mismatched types; expected TEXT"));
  }
}

// ---- Connection ----

namespace {

// "file:<path>?immutable=1" with every byte outside the unreserved set and "/" percent-encoded.
std::string immutable_uri(const std::filesystem::path& path) {
  // "/a b.db" becomes "file:/a%20b.db?immutable=1". A raw "?" or "#" in the path would end the
  // file name early.
  return "file:" + krev_core::percent_encode(path.string(), "/") + "?immutable=1";
}

}  // namespace

std::expected<std::unique_ptr<Connection>, DbError> Connection::open(const std::filesystem::path& path,
                                                                     const ConnectOptions& options) {
  // Without SQLite's own mutex, only one thread at a time may use the handle or its statements;
  // the pool's lock provides that for borrowers.
  int flags = SQLITE_OPEN_NOMUTEX;
  if (options.read_only) {
    flags |= SQLITE_OPEN_READONLY;
  } else {
    flags |= SQLITE_OPEN_READWRITE;
    if (options.create_if_missing) {
      flags |= SQLITE_OPEN_CREATE;
      // Made by us first so the file (and the -wal and -shm files, which copy its mode) is owner-only.
      int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      // The descriptor was needed only to create the file. A failure is ignored here because the
      // SQLite open below meets the same path and reports its own error. A file that already
      // exists keeps its mode.
      if (fd >= 0) ::close(fd);
    }
  }
  std::string name = path.string();
  if (options.immutable) {
    flags |= SQLITE_OPEN_URI;
    name = immutable_uri(path);
  }
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails; it carries the message and must
    // still be closed, in that order.
    auto err = error_of(raw, rc);
    sqlite3_close_v2(raw);
    return std::unexpected(std::move(err));
  }
  sqlite3_extended_result_codes(raw, 1);
  // From here the state owns the handle, so each early return below closes it.
  auto state = std::make_shared<detail::ConnectionState>(raw);
  state->writable = !options.read_only && !options.immutable;
  std::unique_ptr<Connection> conn(new Connection(std::move(state)));
  sqlite3_busy_timeout(raw, static_cast<int>(options.busy_timeout.count()));
  if (options.journal_mode) {
    KREV_TRY(conn->execute("PRAGMA journal_mode = " + *options.journal_mode));
  }
  // Stated either way, because enforcement is a per-connection setting whose default depends on
  // how SQLite was built.
  KREV_TRY(conn->execute(options.foreign_keys ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF"));
  // It reads the schema, which a read-only opening may not reach yet (its caller then tries another way);
  // a cache of the default size costs only speed.
  (void)conn->execute("PRAGMA cache_size = " + std::to_string(-options.cache_kib));
  if (options.synchronous) {
    KREV_TRY(conn->execute("PRAGMA synchronous = " + *options.synchronous));
  }
  return conn;
}

Connection::~Connection() = default;

sqlite3* Connection::handle() const { return state_->db; }

DbError Connection::last_error() const { return error_of(state_->db, sqlite3_errcode(state_->db)); }

// The hook sees the text before it is compiled, so it is also told of texts that then fail.
std::expected<Statement, DbError> Connection::prepare(std::string_view sql) {
  if (hook_) hook_(sql);
  auto& cache = state_->cache;
  std::string key(sql);
  auto it = cache.find(key);
  if (it != cache.end() && !it->second.in_use) {
    it->second.in_use = true;
    return Statement(it->second.stmt, state_, &it->second.in_use);
  }
  sqlite3* db = state_->db;
  sqlite3_stmt* stmt = nullptr;
  // Only the first statement in the text is compiled; execute_script() is the way to run several.
  int rc = sqlite3_prepare_v3(db, key.data(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(error_of(db, rc));
  // Empty or comment-only text compiles without error but yields no statement.
  if (stmt == nullptr) return std::unexpected(DbError::protocol("empty statement"));
  // Keep the cache small: big generated statements come in few shapes, one-off texts are dropped.
  if (it == cache.end() && cache.size() < 64) {
    // The map's elements keep their address when it rehashes, so the pointer to this flag holds as
    // more texts are added. With 64 texts cached, the 65th gets a statement that is finalized
    // after use.
    auto& cached = cache.emplace(std::move(key), detail::ConnectionState::Cached{stmt, true}).first->second;
    return Statement(stmt, state_, &cached.in_use);
  }
  // A second use of a text still in use, or one text too many: a statement of its own.
  return Statement(stmt, state_, nullptr);
}

std::expected<ExecResult, DbError> Connection::execute(std::string_view sql) {
  auto stmt = KREV_TRY(prepare(sql));
  return stmt.execute();
}

// The hook is called once with the whole script. A failure stops at that statement, and earlier
// ones keep their effect unless the script opened a transaction around them.
std::expected<void, DbError> Connection::execute_script(std::string_view sql) {
  if (hook_) hook_(sql);
  std::string text(sql);
  char* msg = nullptr;
  int rc = sqlite3_exec(state_->db, text.c_str(), nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    DbError err = DbError::database(sqlite3_extended_errcode(state_->db), msg != nullptr ? msg : sqlite3_errstr(rc));
    sqlite3_free(msg);
    return std::unexpected(std::move(err));
  }
  return {};
}

// ---- Transaction ----

Transaction::~Transaction() {
  if (open_) rollback();
}

std::expected<void, DbError> Transaction::commit() {
  auto r = conn_->execute("COMMIT");
  if (!r) {
    // A COMMIT can fail, for instance on a busy database, and leave the transaction open; rolling
    // back keeps it from passing to the next borrower.
    rollback();
    return std::unexpected(r.error());
  }
  open_ = false;
  return {};
}

void Transaction::rollback() {
  if (!open_) return;
  open_ = false;
  // Some errors make SQLite roll back by itself. Autocommit is then on again and a ROLLBACK would
  // only fail, so it is sent only while a transaction is still open.
  if (sqlite3_get_autocommit(conn_->handle()) == 0) (void)conn_->execute("ROLLBACK");
}

// ---- DbPool ----

struct DbPool::Shared {
  // Guards the connection and stays locked for a borrower's whole use of it, not just during
  // acquire().
  std::timed_mutex mutex;
  std::unique_ptr<Connection> conn;
  // Atomic because acquire() and is_closed() read it without the mutex.
  std::atomic<bool> closed{false};
  std::chrono::milliseconds acquire_timeout;
  std::filesystem::path path;
};

std::expected<DbPool, DbError> DbPool::connect(const std::filesystem::path& path, const ConnectOptions& options,
                                               std::chrono::milliseconds acquire_timeout) {
  auto conn = KREV_TRY(Connection::open(path, options));
  auto shared = std::make_shared<Shared>();
  shared->conn = std::move(conn);
  shared->acquire_timeout = acquire_timeout;
  shared->path = path;
  return DbPool(std::move(shared));
}

std::expected<PooledConnection, DbError> DbPool::acquire() const {
  // Checked before waiting so a closed pool answers at once, and again under the lock because it
  // may have closed during the wait.
  if (shared_->closed) return std::unexpected(DbError{DbErrorKind::PoolClosed, 0, {}});
  std::unique_lock lock(shared_->mutex, std::defer_lock);
  if (!lock.try_lock_for(shared_->acquire_timeout)) return std::unexpected(DbError{DbErrorKind::PoolTimedOut, 0, {}});
  if (shared_->closed || !shared_->conn) return std::unexpected(DbError{DbErrorKind::PoolClosed, 0, {}});
  // The borrower gets the lock and a plain pointer but no share of the pool's state, so a copy of
  // the pool must outlive it.
  return PooledConnection(std::move(lock), shared_->conn.get());
}

std::expected<Transaction, DbError> DbPool::begin(std::string_view begin_sql) const {
  // The borrowed connection moves into the transaction, keeping others out until that ends. If the
  // opening statement fails, it is given back on return.
  auto conn = KREV_TRY(acquire());
  KREV_TRY(conn->execute(begin_sql));
  return Transaction(std::move(conn));
}

void DbPool::close() const {
  // Set before locking, so waiting borrowers are turned away once they get the mutex. The lock
  // then waits without a limit for the current borrower, so a thread holding the connection must
  // not call this.
  shared_->closed = true;
  std::lock_guard lock(shared_->mutex);
  shared_->conn.reset();
}

bool DbPool::is_closed() const { return shared_->closed; }
const std::filesystem::path& DbPool::path() const { return shared_->path; }

void DbPool::set_statement_hook(std::function<void(std::string_view)> hook) const {
  // Waits until the connection is given back, so the hook never changes under a borrower. After
  // close() there is no connection and the hook is dropped.
  std::lock_guard lock(shared_->mutex);
  if (shared_->conn) shared_->conn->set_statement_hook(std::move(hook));
}

}  // namespace quillhaven_config::db
