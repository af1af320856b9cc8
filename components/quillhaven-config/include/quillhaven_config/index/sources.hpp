#pragma once
// Index sources: every replay record belongs to one source (the live replays folder, a folder
// the user opened, or an ad-hoc source). IndexError is the error of the whole index layer.

#include "krev_core/instant.hpp"
#include "quillhaven_config/db/pool.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace quillhaven_config::index {

using db::DbError;
using db::DbPool;

struct SourceId {
  std::int64_t value = 0;
  friend auto operator<=>(const SourceId&, const SourceId&) = default;
};
// "SourceId(3)".
std::string debug_string(SourceId id);

enum class IndexSourceKind { Live, ImportedDir, AdHoc };
// "live", "imported_dir", "ad_hoc".
std::string_view stored_text(IndexSourceKind kind);
// The kind a stored text names; an unknown text reads as an ad-hoc source.
IndexSourceKind source_kind_from_text(std::string_view text);

struct IndexError {
  enum class Kind {
    Database,
    UnknownSource,
    CreateOrResolve,
    RelocationTargetExists,
    RelocationNested,
    RelocationTargetOwned
  };
  Kind kind = Kind::Database;
  DbError database;             // Database
  std::filesystem::path path;   // CreateOrResolve, Relocation*
  std::filesystem::path other;  // RelocationNested: the second path
  SourceId source;              // UnknownSource, RelocationTargetOwned

  static IndexError from(DbError error) {
    IndexError e;
    e.database = std::move(error);
    return e;
  }
  static IndexError with_path(Kind kind, std::filesystem::path path) {
    IndexError e;
    e.kind = kind;
    e.path = std::move(path);
    return e;
  }
  // "index database error: ...", "failed to create or resolve index source for \"...\"", ...
  std::string to_string() const;
};

// A path between double quotes with backslashes, quotes and control characters escaped.
std::string debug_string(const std::filesystem::path& path);

using krev_core::Instant;

// The lowest source id of the kind, or nothing.
[[nodiscard]] std::expected<std::optional<SourceId>, IndexError> source_id_for_kind(const DbPool& pool,
                                                                                    IndexSourceKind kind);
// The source that owns `root_path`, created when there is none; concurrent calls get one id.
[[nodiscard]] std::expected<SourceId, IndexError> ensure_index_source(const DbPool& pool, std::string_view name,
                                                                      IndexSourceKind kind,
                                                                      const std::filesystem::path& root_path,
                                                                      Instant added_at);
// The single live source, created as "Live replays" for `live_folder` when there is none.
[[nodiscard]] std::expected<SourceId, IndexError> live_source_id(const DbPool& pool,
                                                                 const std::filesystem::path& live_folder, Instant now);
[[nodiscard]] std::expected<std::unordered_set<std::string>, IndexError> replay_paths_of_source(const DbPool& pool,
                                                                                                SourceId source);

}  // namespace quillhaven_config::index
