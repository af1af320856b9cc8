#pragma once
// The records of a game-data store's builds.toml (the builds index) and of each build folder's
// metadata.toml, read from TOML text. A document that does not fit gives an error that carries the text
// and the position of the offending value, so that its message shows the line at fault.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "krev_core/error_report.hpp"

namespace krev_data_mgr {

struct TomlError {
  std::string message;
  std::optional<std::uint32_t> line;    // 1-based, when known
  std::optional<std::uint32_t> column;  // 1-based, when known
  std::string source;                   // the whole input text

  // "TOML parse error at line 3, column 9: <message>\n3 | <that line>".
  std::string to_string() const;
};

struct BuildEntry {
  std::string version;  // "14.1.0"
  std::uint32_t build = 0;
  std::string dir;        // the build folder's name
  std::string dumped_at;  // informational text
  bool operator==(const BuildEntry&) const = default;
};

// The data manager's root folder, "$APPDATA/Quillhaven/data"; none when APPDATA is unset.
std::optional<std::filesystem::path> data_dir();
// "build_overrides/<build>" inside data_dir().
std::optional<std::filesystem::path> build_override_dir(std::uint32_t build);

// A builds-index `dir` names one folder directly under the cache: one component, without a separator,
// drive prefix or NUL, and none of the cache's own names (a dot name, "common", "vfs_common", builds.toml and
// its siblings), compared without case. Entries come from the remote index too, so every join checks this.
bool is_plain_dir_name(std::string_view text);
// A `files` or `derived` key: a relative "/" path whose parts are neither empty, "." nor "..", without "\"
// or ":" (no root, no drive), so that joining it under a build folder never leaves that folder.
bool is_safe_relative_key(std::string_view key);

// True when `wanted` names `version` or a leading part of it, part by part and byte for byte.
bool version_matches(std::string_view version, std::string_view wanted);

struct BuildsIndex;

struct FoundBuild {
  const BuildEntry* entry = nullptr;
  bool exact = false;  // false: the nearest build of a matching version
};

struct BuildsIndex {
  std::vector<BuildEntry> builds;  // a missing "builds" is an empty list

  [[nodiscard]] static std::expected<BuildsIndex, TomlError> from_toml(std::string_view text);
  [[nodiscard]] static std::expected<BuildsIndex, TomlError> parse(std::string_view text) { return from_toml(text); }
  // Missing, unreadable or invalid files read as an empty index; readers only. Writers use record_build.
  static BuildsIndex load(const std::filesystem::path& path);
  // Written through a flushed temporary sibling and a rename; the parent folder is created.
  [[nodiscard]] std::expected<void, krev_core::ErrorReport> save(const std::filesystem::path& path) const;
  std::string to_toml() const;

  void upsert(BuildEntry entry);
  std::optional<FoundBuild> find(std::uint32_t build, std::optional<std::string_view> version) const;
  bool operator==(const BuildsIndex&) const = default;
};

// Adds or replaces `entry` in `cache_dir`/builds.toml. Writers in this process are serialised, and a lock
// file keeps other processes' writers out meanwhile. An existing file that does not read as an index is
// not replaced by an index of one build: it is kept as builds.toml.bad and the index is rebuilt from the
// build folders that hold a readable metadata.toml.
[[nodiscard]] std::expected<void, krev_core::ErrorReport> record_build(const std::filesystem::path& cache_dir,
                                                                       BuildEntry entry);
// Removes the entries whose `dir` is one of `dirs` through the same serialised writer; a missing
// builds.toml stays missing and an unreadable one is rebuilt from the build folders left.
[[nodiscard]] std::expected<void, krev_core::ErrorReport> forget_builds(const std::filesystem::path& cache_dir,
                                                                        const std::unordered_set<std::string>& dirs);

struct BuildMetadata {
  std::string version;
  std::uint32_t build = 0;
  bool materialized = false;
  std::map<std::string, std::string> files;    // game path -> content hash
  std::map<std::string, std::string> derived;  // derived file name -> content hash

  [[nodiscard]] static std::expected<BuildMetadata, TomlError> from_toml(std::string_view text);
  [[nodiscard]] static std::expected<BuildMetadata, TomlError> parse(std::string_view text) { return from_toml(text); }
  // The two readers from_toml chooses between: a quick one for the exact form to_toml writes with plain ASCII
  // texts (none for any other text), and a full TOML document. Where the first gives metadata, the second
  // gives the same.
  [[nodiscard]] static std::optional<BuildMetadata> from_written_toml(std::string_view text);
  [[nodiscard]] static std::expected<BuildMetadata, TomlError> from_toml_document(std::string_view text);
  // None when the file is missing, unreadable or invalid.
  static std::optional<BuildMetadata> load(const std::filesystem::path& path);
  // What load reads, without keeping the tables: calls `hash` with every value of `files`, then of
  // `derived`, and returns the number of `files` rows. None exactly when load gives none; `hash` is not
  // called then.
  static std::optional<std::size_t> visit_referenced_hashes(const std::filesystem::path& path,
                                                            const std::function<void(std::string_view)>& hash);
  // Written through a flushed temporary sibling and a rename: a build is complete once this file exists, so
  // it is never seen half written. The folder must exist.
  [[nodiscard]] std::expected<void, krev_core::ErrorReport> save(const std::filesystem::path& path) const;
  std::string to_toml() const;

  std::unordered_set<std::string> referenced_hashes() const;
  // Keys of `files`, then of `derived`, in key order, whose hash equals `hash`.
  std::vector<std::string> paths_with_hash(std::string_view hash) const;
  bool operator==(const BuildMetadata&) const = default;
};

}  // namespace krev_data_mgr
