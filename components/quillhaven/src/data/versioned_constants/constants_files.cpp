/*
 * Reads, checks, stores and applies the JSON document of constants that belongs to one game build.
 * Text passes through parse_json_document, which limits nesting; parse_constants_text also demands
 * a usable build number, and that number names the per-build file in the data directory. An
 * indented second copy can sit in the build's folder of the game-data cache, found through
 * builds.toml. rebuild_with_new_constants completes the path by merging the stored text into a
 * loaded build. Failures come back as an error value, an empty optional, a status or false, and
 * telling the user is left to the caller.
 */
#include "quillhaven/data/versioned_constants/constants_files.hpp"

#include "dovuzeruro/rpc/consumable_tables.hpp"
#include "krev_core/file_bytes.hpp"
#include "krev_core/log_span.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/replace_file.hpp"
#include "krev_data_mgr/builds.hpp"
#include "quillhaven_viewmodel/game_constants/game_constants.hpp"

#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace quillhaven::data::versioned_constants {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "quillhaven::app";

// 1-based line and column of the byte before `offset` (the parser's position counts from 1).
std::pair<std::size_t, std::size_t> line_and_column(std::string_view text, std::size_t offset) {
  const std::size_t end = std::min(offset == 0 ? 0 : offset - 1, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return {line, end - line_start + 1};
}

// nlohmann's text without its "[json.exception...] parse error at line L, column C: " head.
std::string parser_reason(std::string_view what) {
  // The bracket has to go first, because the next test looks at how the remaining text starts.
  // Only a parse error loses its part up to the colon; a message such as "invalid UTF-8 byte at
  // index 0: 0xFF" keeps it, since there the part before the colon is the reason itself.
  if (auto bracket = what.find("] "); bracket != std::string_view::npos) what.remove_prefix(bracket + 2);
  if (auto colon = what.find(": "); what.starts_with("parse error") && colon != std::string_view::npos) {
    what.remove_prefix(colon + 2);
  }
  return std::string(what);
}

ConstantsImportError write_error(const fs::path& target, const krev_core::ReplaceFileError& error) {
  return {ConstantsImportError::Kind::Write, target, error.code.message()};
}

// {"VERSION":{"BUILD":1234}} gives 1234. A BUILD of "1234", 1234.0, -1 or 4294967296 gives
// nothing, the last because it exceeds 32 bits. The number is never rounded or cut to fit, because
// it decides which build's file an import replaces.
std::optional<std::uint32_t> strict_build(const JsonValue& document) {
  if (!document.is_object()) return std::nullopt;
  const auto version = document.find("VERSION");
  if (version == document.end() || !version->is_object()) return std::nullopt;
  const auto build = version->find("BUILD");
  // Only a plain non-negative integer: the parser keeps fractions and exponents as floats.
  if (build == version->end() || !build->is_number_unsigned()) return std::nullopt;
  const auto value = build->get<std::uint64_t>();
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

// Only Read and Write put the path into the text; the other kinds are created here with an empty
// one. The return after the switch covers a value outside the listed kinds.
std::string ConstantsImportError::message() const {
  switch (kind) {
    case Kind::Read: return fmt::format("failed to read {}: {}", path.string(), detail);
    case Kind::InvalidJson: return fmt::format("file is not valid JSON: {}", detail);
    case Kind::MissingBuild: return "file has no VERSION.BUILD field; is it a constants.json?";
    case Kind::Write: return fmt::format("failed to write {}: {}", path.string(), detail);
    case Kind::NoStorageDir: return "no application storage directory is available";
  }
  return detail;
}

// Readers and writers both get the name from here, so they always agree: build 1234 gives
// constants_1234.json. With another pattern, files already stored would no longer be found.
fs::path per_build_constants_path(const fs::path& data_dir, std::uint32_t build) {
  return data_dir / fmt::format("constants_{}.json", build);
}

std::expected<JsonValue, std::string> parse_json_document(std::string_view text) {
  bool too_deep = false;
  const JsonValue::parser_callback_t depth_guard = [&too_deep](int depth, JsonValue::parse_event_t event, JsonValue&) {
    // The parser reports the outermost container at depth 0, so depths 0 to kMaxJsonDepth - 1 pass
    // and exactly kMaxJsonDepth nested levels are accepted. Once set, the flag stays set and
    // refuses everything that follows.
    if ((event == JsonValue::parse_event_t::object_start || event == JsonValue::parse_event_t::array_start) &&
        static_cast<std::size_t>(depth) >= kMaxJsonDepth) {
      too_deep = true;
    }
    // A refused level is skipped whole, so a deep document costs no memory beyond the limit.
    return !too_deep;
  };
  try {
    // The last two arguments make syntax errors throw and make comments in the text a syntax
    // error. A refused level does not throw, so the flag has to be checked even after a parse that
    // returned normally.
    auto document = JsonValue::parse(text, depth_guard, true, false);
    if (too_deep) return std::unexpected(fmt::format("nesting deeper than {} levels", kMaxJsonDepth));
    return document;
  } catch (const JsonValue::parse_error& error) {
    // Refusing a level does not stop the syntax check, so a document can be both too deep and
    // malformed. The depth message wins in that case.
    if (too_deep) return std::unexpected(fmt::format("nesting deeper than {} levels", kMaxJsonDepth));
    const auto [line, column] = line_and_column(text, error.byte);
    return std::unexpected(fmt::format("{} at line {} column {}", parser_reason(error.what()), line, column));
  } catch (const std::exception& error) {
    return std::unexpected(parser_reason(error.what()));
  }
}

std::expected<ParsedConstants, ConstantsImportError> parse_constants_text(std::string_view text) {
  auto document = parse_json_document(text);
  if (!document)
    return std::unexpected(ConstantsImportError{ConstantsImportError::Kind::InvalidJson, {}, document.error()});
  const auto build = strict_build(*document);
  if (!build) return std::unexpected(ConstantsImportError{ConstantsImportError::Kind::MissingBuild, {}, {}});
  ParsedConstants parsed;
  // The non-const operator[] would insert a missing key, but strict_build has already proved that
  // VERSION is there and is an object. The text version is optional: if it is absent or not a
  // string, parsed.version keeps its initial value.
  const auto& version = (*document)["VERSION"];
  if (auto text_version = version.find("VERSION"); text_version != version.end() && text_version->is_string()) {
    parsed.version = text_version->get<std::string>();
  }
  // The move must come after the version text is read, because the version reference points into
  // this document.
  parsed.document = std::move(*document);
  parsed.build = *build;
  return parsed;
}

std::expected<ParsedConstants, ConstantsImportError> parse_constants_file(const fs::path& path) {
  auto bytes = krev_core::read_file_text(path);
  if (!bytes)
    return std::unexpected(ConstantsImportError{ConstantsImportError::Kind::Read, path, bytes.error().message()});
  return parse_constants_text(*bytes);
}

// dump throws when a string holds bytes that are not UTF-8, which can happen with a document built
// in memory. The catch turns this into an error value, so callers need no handler of their own.
std::expected<std::string, std::string> compact_json(const JsonValue& document) {
  try {
    return document.dump();
  } catch (const std::exception& error) {
    return std::unexpected(parser_reason(error.what()));
  }
}

std::expected<std::string, std::string> indented_json(const JsonValue& document) {
  try {
    return document.dump(2);
  } catch (const std::exception& error) {
    return std::unexpected(parser_reason(error.what()));
  }
}

// The first entry with this build decides, even if a later one repeats the number. An absent or
// unreadable index, an unlisted build and a name that is not a plain folder name all give nothing.
// The name is joined to cache_dir, so one with path parts could lead out of the cache. Whether the
// folder exists is not checked.
std::optional<fs::path> dump_folder_of_build(const fs::path& cache_dir, std::uint32_t build) {
  auto text = krev_core::read_file_text(cache_dir / "builds.toml");
  if (!text) return std::nullopt;
  auto index = krev_data_mgr::BuildsIndex::from_toml(*text);
  if (!index) return std::nullopt;
  for (const auto& entry : index->builds) {
    if (entry.build != build) continue;
    if (!krev_data_mgr::is_plain_dir_name(entry.dir)) {
      krev_core::logging::get(kTarget)->warn("builds.toml names a folder outside the cache for build {}", build);
      return std::nullopt;
    }
    return cache_dir / entry.dir;
  }
  return std::nullopt;
}

// Both texts are staged before either target is replaced, so a failure to serialise or write one
// of them ends the import with the old files still in place. The per-build file is committed first
// because it is the one that loading and rebuilding read.
std::expected<StoredConstants, ConstantsImportError> store_imported_constants(
    const ParsedConstants& parsed, const std::optional<fs::path>& data_dir, const std::optional<fs::path>& cache_dir) {
  using Kind = ConstantsImportError::Kind;
  if (!data_dir) return std::unexpected(ConstantsImportError{Kind::NoStorageDir, {}, {}});

  StoredConstants stored;
  stored.build_file = per_build_constants_path(*data_dir, parsed.build);
  stored.version = parsed.version;
  stored.build = parsed.build;

  auto compact = compact_json(parsed.document);
  if (!compact) return std::unexpected(ConstantsImportError{Kind::InvalidJson, {}, compact.error()});
  auto build_file = krev_core::stage_file(stored.build_file, *compact);
  if (!build_file) return std::unexpected(write_error(stored.build_file, build_file.error()));

  std::optional<krev_core::StagedFile> dump_file;
  if (cache_dir) {
    if (auto folder = dump_folder_of_build(*cache_dir, parsed.build)) {
      const auto target = *folder / "constants.json";
      auto indented = indented_json(parsed.document);
      if (!indented) return std::unexpected(ConstantsImportError{Kind::InvalidJson, {}, indented.error()});
      auto staged = krev_core::stage_file(target, *indented);
      if (!staged) return std::unexpected(write_error(target, staged.error()));
      dump_file = std::move(*staged);
    }
  }

  // Both are written: only renames remain.
  if (auto renamed = build_file->commit(); !renamed)
    return std::unexpected(write_error(stored.build_file, renamed.error()));
  // From here on the import counts as done. A failed rename of the cache copy goes into dump_error
  // instead of being returned, and the caller can then report a partial success.
  if (dump_file) {
    const auto target = dump_file->target();
    if (auto renamed = dump_file->commit(); !renamed) {
      stored.dump_error = write_error(target, renamed.error());
    } else {
      stored.dump_file = target;
    }
  }
  return stored;
}

// No directory, no file and a file that does not parse look the same to the caller. The BUILD
// inside the document is not compared with the build asked for.
std::optional<JsonValue> load_versioned_constants_from_disk(const std::optional<fs::path>& data_dir,
                                                            std::uint32_t build) {
  if (!data_dir) return std::nullopt;
  auto text = krev_core::read_file_text(per_build_constants_path(*data_dir, build));
  if (!text) return std::nullopt;
  auto document = parse_json_document(*text);
  if (!document) return std::nullopt;
  return std::move(*document);
}

// The text is complete before the target is touched, so a document that cannot be serialised
// leaves the previous file as it was.
std::expected<void, std::string> save_versioned_constants(const std::optional<fs::path>& data_dir, std::uint32_t build,
                                                          const JsonValue& document) {
  if (!data_dir)
    return std::unexpected(ConstantsImportError{ConstantsImportError::Kind::NoStorageDir, {}, {}}.message());
  auto compact = compact_json(document);
  if (!compact) return std::unexpected(compact.error());
  const auto target = per_build_constants_path(*data_dir, build);
  if (auto written = krev_core::replace_file(target, *compact); !written) {
    return std::unexpected(write_error(target, written.error()).message());
  }
  return {};
}

// Stores the text exactly as given, without parsing it. Malformed text shows up only when the file
// is read again, where the load gives nothing and the rebuild returns false.
bool write_per_build_constants(const fs::path& data_dir, std::uint32_t build, std::string_view text) {
  return krev_core::replace_file(per_build_constants_path(data_dir, build), text).has_value();
}

// The stored document is checked first, so NoDocument is the answer even when there is no cache
// directory either.
DumpCopy copy_constants_into_dump(const std::optional<fs::path>& data_dir, const std::optional<fs::path>& cache_dir,
                                  std::uint32_t build) {
  auto document = load_versioned_constants_from_disk(data_dir, build);
  if (!document) return DumpCopy::NoDocument;
  if (!cache_dir) return DumpCopy::NoCacheDir;
  auto folder = dump_folder_of_build(*cache_dir, build);
  if (!folder) return DumpCopy::NotListed;
  const auto target = *folder / "constants.json";
  // The link itself is examined and not what it points to, so a dangling link also counts as
  // already there.
  std::error_code error;
  // Anything already there, even a file that cannot be read, is never replaced.
  (void)fs::symlink_status(target, error);
  if (!error) return DumpCopy::AlreadyThere;
  auto text = indented_json(*document);
  if (!text) return DumpCopy::Failed;
  // The dump's copy is rebuilt from the per-build file whenever it is lost, so ordered flushing is enough.
  if (!krev_core::replace_file(target, *text, krev_core::ReplaceFlush::Ordered)) return DumpCopy::Failed;
  krev_core::logging::get(kTarget)->debug("Copied constants.json to dump for build {}", build);
  return DumpCopy::Written;
}

// Takes no lock itself: rebuild_one in reconcile.cpp holds the build's lock exclusively around the
// call. The result true means that the document was applied, not that it fits; the fit is recorded
// in constants_mismatch.
bool rebuild_with_new_constants(game_data::BuildData& data, const std::optional<fs::path>& data_dir) {
  // A build's own routine: its span and events go with the session's.
  constexpr std::string_view build_target = "quillhaven::data::krev_data";
  krev_core::logging::log_span(build_target, "rebuild_with_new_constants", {{"build", data.build}});
  krev_core::logging::get(build_target)->debug("Rebuilding BuildData for build {}", data.build);
  std::shared_ptr<const std::string> text;
  if (data_dir) {
    if (auto stored = krev_core::read_file_text(per_build_constants_path(*data_dir, data.build))) {
      text = std::make_shared<const std::string>(std::move(*stored));
    }
  }
  // The copy in memory is used only when the stored file cannot be read. A file that reads but
  // does not parse returns false below, before anything in data has changed.
  if (!text) text = data.versioned_constants;
  if (!text) return false;
  auto document = parse_json_document(*text);
  if (!document) return false;
  // Only data read from a game file system has battle constants to merge into.
  if (data.vfs.fs()) try {
      // Starts from fresh game data each time, so values of an earlier document do not linger
      // under the new one. The shared pointer is replaced last: if a step throws, data.constants
      // stays as it was, and holders of the old pointer keep a valid object.
      auto constants = dovuzeruro::rpc::GameConstants::from_vfs(data.vfs);
      constants.merge_versioned_json(*text, data.version.value_or(krev_core::GameVersion{0, 0, 0, data.build}));
      if (data.version) dovuzeruro::rpc::set_consumable_ids_for_version(constants, *data.version);
      data.constants = std::make_shared<const dovuzeruro::rpc::GameConstants>(std::move(constants));
    } catch (const std::exception& error) {
      krev_core::logging::get(kTarget)->warn("rebuilding the constants of build {} failed: {}", data.build,
                                             error.what());
      return false;
    }
  // Reached only after a successful merge or when there is no file system to merge from. Text and
  // mismatch flag change together and so describe the same document.
  data.versioned_constants = std::move(text);
  data.constants_mismatch =
      quillhaven_viewmodel::game_constants::constants_version_mismatch(*document, data.build, data.version);
  krev_core::logging::get(build_target)->debug("Rebuild complete for build {}", data.build);
  return true;
}

}  // namespace quillhaven::data::versioned_constants
