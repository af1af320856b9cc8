#pragma once
// The replays that failed to parse or index, remembered as (path, modification seconds) so that
// indexing passes skip them until the file changes. Stored under the setting replay_unindexable.

#include "quillhaven_config/db/queries.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace quillhaven_config::index {

inline constexpr std::string_view UNINDEXABLE_KEY = "replay_unindexable";

struct Unindexable {
  using Entry = std::pair<std::string, std::int64_t>;  // path text, whole seconds since the Unix epoch
  std::set<Entry> entries;

  // The file's path text and modification seconds (links followed); nothing when its metadata cannot
  // be read or it was modified before 1970.
  static std::optional<Entry> entry_for(const std::filesystem::path& path);
  bool should_skip(const std::filesystem::path& path) const;
  // Records the file's current entry; true when the set changed.
  bool mark(const std::filesystem::path& path);
  friend bool operator==(const Unindexable&, const Unindexable&) = default;
};

// Seconds since the Unix epoch of a Windows file time (100 ns intervals since 1601); nothing before 1970.
std::optional<std::int64_t> unix_seconds_from_file_time(std::uint64_t intervals);

// The stored set, or the empty set when the key is absent, unreadable or undecodable.
Unindexable load_unindexable(const db::DbPool& pool);
// Stores the union of the stored set and `set` in one transaction, so that passes running at the
// same time never erase each other's marks.
[[nodiscard]] std::expected<void, db::DbError> save_unindexable(const Unindexable& set, const db::DbPool& pool);

}  // namespace quillhaven_config::index

namespace quillhaven_config::db {

template <>
struct SettingJson<index::Unindexable> {
  [[nodiscard]] static std::expected<index::Unindexable, std::string> decode(std::string_view json);
  [[nodiscard]] static std::expected<std::string, std::string> encode(const index::Unindexable& value);
};

}  // namespace quillhaven_config::db
