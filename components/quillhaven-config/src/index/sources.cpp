/*
 * Keeps track of where replays come from: it finds or creates source rows, converts their kinds to
 * and from stored text and words the index errors. Id lookups go through first_id, which separates
 * no row from a failed read. live_source_id tries the existing live source first and falls back on
 * ensure_index_source, which inserts and then reads the id back. Database errors leave these
 * functions wrapped in IndexError.
 */
#include "quillhaven_config/index/sources.hpp"

#include "krev_core/try.hpp"
#include "quillhaven_config/tables/path_text.hpp"

#include <cstdio>

namespace quillhaven_config::index {

namespace {

constexpr std::string_view SOURCE_FOR_KIND =
    "SELECT source_id FROM index_source WHERE kind = ?1 ORDER BY source_id LIMIT 1";
// A row that breaks a uniqueness rule is skipped without an error, so a successful insert does not
// prove that a row was added. That is why ensure_index_source reads the table afterwards.
constexpr std::string_view INSERT_SOURCE =
    "INSERT INTO index_source (name, kind, root_path, added_at) VALUES (?1, ?2, ?3, ?4) ON CONFLICT DO NOTHING";
constexpr std::string_view SOURCE_FOR_ROOT = "SELECT source_id FROM index_source WHERE root_path = ?1";
constexpr std::string_view PATHS_OF_SOURCE = "SELECT replay_path FROM replay_record WHERE source_id = ?1";

// Steps a bound statement once and reads the id from its first column. No row gives nullopt, while
// a NULL or another type there is an error.
[[nodiscard]] std::expected<std::optional<SourceId>, IndexError> first_id(db::Statement& stmt) {
  auto row = stmt.step();
  if (!row) return std::unexpected(IndexError::from(row.error()));
  if (!*row) return std::nullopt;
  if (stmt.column_type(0) != db::ColumnType::Integer) {
    return std::unexpected(IndexError::from(DbError::column_decode("source_id", "mismatched types; expected INTEGER")));
  }
  return SourceId{stmt.column_int64(0)};
}

}  // namespace

std::string debug_string(SourceId id) { return "SourceId(" + std::to_string(id.value) + ")"; }

std::string_view stored_text(IndexSourceKind kind) {
  switch (kind) {
    case IndexSourceKind::Live: return "live";
    case IndexSourceKind::ImportedDir: return "imported_dir";
    case IndexSourceKind::AdHoc: return "ad_hoc";
  }
  return "ad_hoc";
}

// Reverses stored_text for its three words. Other text, an empty one included, counts as AdHoc.
IndexSourceKind source_kind_from_text(std::string_view text) {
  if (text == "live") return IndexSourceKind::Live;
  if (text == "imported_dir") return IndexSourceKind::ImportedDir;
  return IndexSourceKind::AdHoc;
}

// Quotes the path and escapes backslashes, quotes and control characters, so a\b prints as "a\\b"
// and a line break in a name does not split the message.
std::string debug_string(const std::filesystem::path& path) {
  const std::string text = tables::path_to_text(path);
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += buf;
        } else {
          out.push_back(c);
        }
    }
  }
  return out + "\"";
}

// Which of path, other and source is read depends on kind, so whoever builds an error must set the
// ones its kind prints.
std::string IndexError::to_string() const {
  switch (kind) {
    case Kind::Database: return "index database error: " + database.to_string();
    case Kind::UnknownSource: return "unknown source: " + debug_string(source);
    case Kind::CreateOrResolve: return "failed to create or resolve index source for " + debug_string(path);
    case Kind::RelocationTargetExists:
      return "relocation target " + debug_string(path) + " already exists in the destination";
    case Kind::RelocationNested:
      return "cannot relocate " + debug_string(path) + " to " + debug_string(other) + ": one contains the other";
    case Kind::RelocationTargetOwned:
      return "cannot relocate to " + debug_string(path) + ": already owned by source " + debug_string(source);
  }
  return "index error";
}

// If several sources share a kind the lowest id wins, so repeated calls agree.
std::expected<std::optional<SourceId>, IndexError> source_id_for_kind(const DbPool& pool, IndexSourceKind kind) {
  auto conn = pool.acquire();
  if (!conn) return std::unexpected(IndexError::from(conn.error()));
  auto stmt = (*conn)->prepare(SOURCE_FOR_KIND);
  if (!stmt) return std::unexpected(IndexError::from(stmt.error()));
  stmt->bind(1, stored_text(kind));
  return first_id(*stmt);
}

// Inserts first and then looks the root up, so the same path serves a new row and one that was
// there before. An existing row keeps its own name, kind and time.
std::expected<SourceId, IndexError> ensure_index_source(const DbPool& pool, std::string_view name, IndexSourceKind kind,
                                                        const std::filesystem::path& root_path, Instant added_at) {
  const std::string root = tables::path_to_text(root_path);
  std::optional<SourceId> found;
  {
    // The block lets its statement and connection go before the next connection is acquired, so
    // this function holds one at a time.
    auto conn = pool.acquire();
    if (!conn) return std::unexpected(IndexError::from(conn.error()));
    auto insert = (*conn)->prepare(INSERT_SOURCE);
    if (!insert) return std::unexpected(IndexError::from(insert.error()));
    insert->bind(1, name).bind(2, stored_text(kind)).bind(3, std::string_view(root)).bind(4, added_at.seconds);
    if (auto done = insert->execute(); !done) return std::unexpected(IndexError::from(done.error()));
  }
  {
    auto conn = pool.acquire();
    if (!conn) return std::unexpected(IndexError::from(conn.error()));
    auto select = (*conn)->prepare(SOURCE_FOR_ROOT);
    if (!select) return std::unexpected(IndexError::from(select.error()));
    select->bind(1, std::string_view(root));
    auto id = KREV_TRY(first_id(*select));
    found = id;
  }
  if (found) return *found;
  // A live source may exist under another root. If the insert was skipped and no row has this
  // root, that source is the answer; other kinds end in the error below.
  if (kind == IndexSourceKind::Live) {
    auto live = KREV_TRY(source_id_for_kind(pool, IndexSourceKind::Live));
    if (live) return *live;
  }
  return std::unexpected(IndexError::with_path(IndexError::Kind::CreateOrResolve, root_path));
}

// The folder and time matter just when no live source exists. An existing one is returned even if
// its root differs.
std::expected<SourceId, IndexError> live_source_id(const DbPool& pool, const std::filesystem::path& live_folder,
                                                   Instant now) {
  auto live = KREV_TRY(source_id_for_kind(pool, IndexSourceKind::Live));
  if (live) return *live;
  return ensure_index_source(pool, "Live replays", IndexSourceKind::Live, live_folder, now);
}

std::expected<std::unordered_set<std::string>, IndexError> replay_paths_of_source(const DbPool& pool, SourceId source) {
  auto conn = pool.acquire();
  if (!conn) return std::unexpected(IndexError::from(conn.error()));
  auto stmt = (*conn)->prepare(PATHS_OF_SOURCE);
  if (!stmt) return std::unexpected(IndexError::from(stmt.error()));
  stmt->bind(1, source.value);
  std::unordered_set<std::string> paths;
  while (true) {
    auto row = stmt->step();
    if (!row) return std::unexpected(IndexError::from(row.error()));
    if (!*row) break;
    auto text = stmt->get_text("replay_path");
    if (!text) return std::unexpected(IndexError::from(text.error()));
    // A NULL path is left out rather than treated as an error.
    if (*text) paths.insert(std::move(**text));
  }
  return paths;
}

}  // namespace quillhaven_config::index
