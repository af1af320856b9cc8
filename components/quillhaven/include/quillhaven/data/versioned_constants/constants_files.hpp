#pragma once
// The files of a build's versioned constants (the "replay data mapping"): the per-build file in the
// application-data folder, which overrides the build's constants when its game data is built, and the copy
// inside the build's dump in the game-data cache. Reading a user's file for import checks that it names its
// build; every write goes through a temporary sibling that is renamed over the target.

#include "quillhaven/data/game_data/build_data.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quillhaven::data::versioned_constants {

using JsonValue = nlohmann::ordered_json;

// Deeper documents are refused: the serialisers recurse once per level.
inline constexpr std::size_t kMaxJsonDepth = 512;

struct ParsedConstants {
  JsonValue document;
  std::uint32_t build = 0;             // VERSION.BUILD
  std::optional<std::string> version;  // VERSION.VERSION when it is a string
};

struct ConstantsImportError {
  enum class Kind : std::uint8_t { Read, InvalidJson, MissingBuild, Write, NoStorageDir };
  Kind kind = Kind::Read;
  std::filesystem::path path;  // Read and Write
  std::string detail;          // the I/O or parser error's text

  std::string message() const;
};

struct StoredConstants {
  std::filesystem::path build_file;
  std::optional<std::string> version;
  std::optional<std::filesystem::path> dump_file;  // when the dump's copy was replaced
  std::uint32_t build = 0;
  // Set when the per-build file was installed but the dump's copy could not be renamed into place.
  std::optional<ConstantsImportError> dump_error;
};

// "constants_<build>.json" directly in the application-data folder.
std::filesystem::path per_build_constants_path(const std::filesystem::path& data_dir, std::uint32_t build);

// One JSON document, only whitespace after it, nesting at most kMaxJsonDepth; the error text ends with
// " at line L column C" when the parser names a position.
[[nodiscard]] std::expected<JsonValue, std::string> parse_json_document(std::string_view text);

[[nodiscard]] std::expected<ParsedConstants, ConstantsImportError> parse_constants_text(std::string_view text);
[[nodiscard]] std::expected<ParsedConstants, ConstantsImportError> parse_constants_file(
    const std::filesystem::path& path);

// No whitespace between tokens; and two spaces per level. Invalid UTF-8 in a text is an error.
[[nodiscard]] std::expected<std::string, std::string> compact_json(const JsonValue& document);
[[nodiscard]] std::expected<std::string, std::string> indented_json(const JsonValue& document);

// Writes the per-build file (compact) and, when the cache's builds.toml lists the build, the dump's
// constants.json (indented, replacing an existing one). Both are written to temporary siblings first; the
// targets are renamed only once both were written, so a failed write changes nothing.
[[nodiscard]] std::expected<StoredConstants, ConstantsImportError> store_imported_constants(
    const ParsedConstants& parsed, const std::optional<std::filesystem::path>& data_dir,
    const std::optional<std::filesystem::path>& cache_dir);

// The dump folder of the first builds.toml entry of `build` in `cache_dir`; none when the index is missing,
// unreadable, does not list the build, or names a folder outside the cache.
std::optional<std::filesystem::path> dump_folder_of_build(const std::filesystem::path& cache_dir, std::uint32_t build);

// The document of the build's per-build file; none without a folder, file or valid JSON.
std::optional<JsonValue> load_versioned_constants_from_disk(const std::optional<std::filesystem::path>& data_dir,
                                                            std::uint32_t build);

// Writes the document compact, members in their order, as the build's per-build file (replaced whole); the
// error says why nothing was stored, also when there is no application-data folder.
[[nodiscard]] std::expected<void, std::string> save_versioned_constants(
    const std::optional<std::filesystem::path>& data_dir, std::uint32_t build, const JsonValue& document);

// Writes `text` unchanged as the build's per-build file; false on failure.
bool write_per_build_constants(const std::filesystem::path& data_dir, std::uint32_t build, std::string_view text);

enum class DumpCopy : std::uint8_t { Written, NoDocument, NoCacheDir, NotListed, AlreadyThere, Failed };
// Copies the build's stored document into its dump as indented constants.json; an existing file is kept.
DumpCopy copy_constants_into_dump(const std::optional<std::filesystem::path>& data_dir,
                                  const std::optional<std::filesystem::path>& cache_dir, std::uint32_t build);

// Builds the build's game constants again from its per-build file when there is one (else from the document
// it has), and sets its mismatch flag. Call under the build's write lock. False when no document can be
// used.
bool rebuild_with_new_constants(game_data::BuildData& data, const std::optional<std::filesystem::path>& data_dir);

}  // namespace quillhaven::data::versioned_constants
