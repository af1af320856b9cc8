#pragma once
// The records of a game-data store's builds.toml (the builds index) and of each build folder's
// metadata.toml, read from TOML text. A document that does not fit gives an error that carries the text
// and the position of the offending value, so that its message shows the line at fault.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

struct BuildsIndex {
  std::vector<BuildEntry> builds;  // a missing "builds" is an empty list

  [[nodiscard]] static std::expected<BuildsIndex, TomlError> from_toml(std::string_view text);
  bool operator==(const BuildsIndex&) const = default;
};

struct BuildMetadata {
  std::string version;
  std::uint32_t build = 0;
  bool materialized = false;
  std::map<std::string, std::string> files;    // game path -> content hash
  std::map<std::string, std::string> derived;  // derived file name -> content hash

  [[nodiscard]] static std::expected<BuildMetadata, TomlError> from_toml(std::string_view text);
  bool operator==(const BuildMetadata&) const = default;
};

}  // namespace krev_data_mgr
