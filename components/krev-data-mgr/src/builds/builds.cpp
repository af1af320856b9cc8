/*
 * Reads and writes the two TOML records of the game-data cache: the index builds.toml and each
 * build's metadata. Metadata text first goes through a strict reader for the exact form to_toml
 * writes, and falls back to a toml++ document, whose readers pass a Misfit up until the source
 * text is attached. Writing goes the other way, through string builders and write_replacing.
 * Changes to the index made by record_build and forget_builds run through rewrite_index, which
 * reads the file again under a lock file, applies a callback and saves. Name checks keep recorded
 * keys and folder names from pointing outside their place.
 */
#include "krev_data_mgr/builds.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <toml++/toml.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <span>
#include <system_error>

#include "krev_core/file_bytes.hpp"
#include "krev_core/replace_file.hpp"
#include "krev_core/utf8.hpp"

namespace krev_data_mgr {
namespace {

// A read failure inside the document, before the source text is attached.
struct Misfit {
  // Moved into the TomlError by with_source, so the readers can fail without knowing the
  // document's text.
  std::string message;
  // A begin line of 0 means toml++ knows no position; real lines count from 1.
  toml::source_region where;
};

// toml++ reports a syntax error by throwing; the exception is turned into a value here so that
// callers handle one kind of failure. The error keeps its own copy of the text, because the view
// may be gone by the time to_string quotes the line from it.
std::expected<toml::table, TomlError> parse_document(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    const auto& begin = error.source().begin;
    return std::unexpected(TomlError{std::string(error.description()), begin.line, begin.column, std::string(text)});
  }
}

// Line and column stay empty when the node has no position, and to_string then prints the message
// alone, without quoting a line.
TomlError with_source(Misfit misfit, std::string_view text) {
  TomlError error{std::move(misfit.message), std::nullopt, std::nullopt, std::string(text)};
  if (misfit.where.begin.line > 0) {
    error.line = misfit.where.begin.line;
    error.column = misfit.where.begin.column;
  }
  return error;
}

std::string_view type_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: return "table";
    case toml::node_type::array: return "array";
    case toml::node_type::string: return "string";
    case toml::node_type::integer: return "integer";
    case toml::node_type::floating_point: return "float";
    case toml::node_type::boolean: return "boolean";
    case toml::node_type::date: return "date";
    case toml::node_type::time: return "time";
    case toml::node_type::date_time: return "datetime";
    default: return "nothing";
  }
}

// Built as std::unexpected so that a reader of whatever result type can return it directly. A
// string under `build` gives "invalid type for `build`: string, expected u32", placed at the value
// itself.
std::unexpected<Misfit> wrong_type(const toml::node& node, std::string_view key, std::string_view expected) {
  return std::unexpected(
      Misfit{fmt::format("invalid type for `{}`: {}, expected {}", key, type_name(node), expected), node.source()});
}

// An absent key has no position of its own, so the error points at the table that should hold it.
std::unexpected<Misfit> missing(const toml::table& table, std::string_view record, std::string_view key) {
  return std::unexpected(Misfit{fmt::format("missing field `{}` in {}", key, record), table.source()});
}

std::expected<std::string, Misfit> required_text(const toml::table& table, std::string_view record,
                                                 std::string_view key) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return missing(table, record, key);
  if (const auto* text = node->as_string()) return text->get();
  return wrong_type(*node, key, "a string");
}

std::expected<std::uint32_t, Misfit> required_build(const toml::table& table, std::string_view record,
                                                    std::string_view key) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return missing(table, record, key);
  const auto* integer = node->as_integer();
  if (integer == nullptr) return wrong_type(*node, key, "u32");
  const std::int64_t value = integer->get();
  // TOML integers are signed 64-bit, so the range is checked before the cast: -1 and 4294967296
  // are refused instead of wrapping to 4294967295 and 0.
  if (value < 0 || value > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(
        Misfit{fmt::format("invalid value for `{}`: integer `{}`, expected u32", key, value), node->source()});
  return static_cast<std::uint32_t>(value);
}

// A missing table counts as an empty one, so `files` and `derived` are both optional in a
// document. The first bad row fails the whole table; a number under key x of `files` is reported
// as `files.x`.
std::expected<std::map<std::string, std::string>, Misfit> string_table(const toml::table& table, std::string_view key) {
  std::map<std::string, std::string> out;
  const toml::node* node = table.get(key);
  if (node == nullptr) return out;
  const auto* inner = node->as_table();
  if (inner == nullptr) return wrong_type(*node, key, "a map");
  for (const auto& [name, value] : *inner) {
    const auto* text = value.as_string();
    if (text == nullptr) return wrong_type(value, fmt::format("{}.{}", key, name.str()), "a string");
    // Keys name files below a folder, so one such as "../x" or "/x" is refused on reading, before
    // other code can join it to a path.
    if (!is_safe_relative_key(name.str()))
      return std::unexpected(
          Misfit{fmt::format("invalid key in `{}`: {:?}, expected a relative path", key, name.str()), value.source()});
    out.insert_or_assign(std::string(name.str()), text->get());
  }
  return out;
}

// A key that others lie below, as "a" beside "a/b": a file tree cannot hold "a" as a file and as a folder.
// In byte order the keys below "a/" lie together where "a/" itself sorts, so one search per key finds them.
std::optional<std::pair<std::string_view, std::string_view>> file_over_files(
    std::span<const std::string_view> sorted_keys) {
  // Looking only at the next key would not do: '-' sorts before '/', so "a", "a-b", "a/b" puts
  // another key between the clashing two. The search for "a/" skips "a-b" and lands on "a/b". The
  // keys must be sorted by byte, as a std::map of strings yields them. The buffer is reused from
  // key to key.
  std::string folder;
  for (auto key = sorted_keys.begin(); key != sorted_keys.end(); ++key) {
    folder.assign(*key).push_back('/');
    const auto below = std::lower_bound(std::next(key), sorted_keys.end(), std::string_view(folder));
    if (below != sorted_keys.end() && below->starts_with(folder)) return std::pair(*key, *below);
  }
  return std::nullopt;
}

// Metadata in the exact form to_toml writes, with ASCII texts free of escapes: the common case, read
// without building a document. Any other text goes to toml++, which gives the same results for this form.
struct WrittenRow {
  std::string_view key;
  std::string_view value;
};

// Holds views into the text that was read, so that text must outlive it; from_written_toml copies
// the parts into strings before it returns.
struct WrittenMetadata {
  std::string_view version;
  std::uint32_t build = 0;
  bool materialized = false;
  std::vector<WrittenRow> files;
  std::vector<WrittenRow> derived;
};

// A cursor over the text: each successful read removes what it took from the front. After a failed
// read the position may lie inside a token, so the caller has to give up. Only literal() leaves
// the text untouched on a mismatch and may be followed by another try.
class WrittenReader {
 public:
  explicit WrittenReader(std::string_view text) : rest_(text) {}

  bool at_end() const { return rest_.empty(); }
  bool peek(char c) const { return !rest_.empty() && rest_.front() == c; }

  bool literal(std::string_view expected) {
    if (!rest_.starts_with(expected)) return false;
    rest_.remove_prefix(expected.size());
    return true;
  }

  bool plain_string(std::string_view& out) {
    if (!literal("\"")) return false;
    std::size_t end = 0;
    while (end < rest_.size()) {
      const auto byte = static_cast<unsigned char>(rest_[end]);
      if (byte == '"') break;
      // A backslash would need decoding, control characters are not allowed in a basic string, and
      // bytes from 0x7f up are left to toml++, which also checks the encoding. With these refused,
      // the view equals the string's value.
      if (byte == '\\' || byte < 0x20 || byte >= 0x7f) return false;
      ++end;
    }
    // The text ended before a closing quote.
    if (end == rest_.size()) return false;
    out = rest_.substr(0, end);
    rest_.remove_prefix(end + 1);
    return true;
  }

  // A dot is no bare character here, so `a.b = "x"` stops after "a" and then fails on the " = "
  // that rows() expects. That matters because TOML reads a dotted key as a nested table, not as
  // the name "a.b".
  bool key(std::string_view& out) {
    if (peek('"')) return plain_string(out);
    std::size_t end = 0;
    while (end < rest_.size() && is_bare_char(rest_[end])) ++end;
    if (end == 0) return false;
    out = rest_.substr(0, end);
    rest_.remove_prefix(end);
    return true;
  }

  bool build_number(std::uint32_t& out) {
    std::size_t end = 0;
    while (end < rest_.size() && rest_[end] >= '0' && rest_[end] <= '9') ++end;
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum below. A leading
    // zero is not valid TOML, so "0" passes but "012" does not. Signs and underscores, which TOML
    // allows, end up with the document reader.
    if (end == 0 || end > 10 || (end > 1 && rest_.front() == '0')) return false;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < end; ++i) value = value * 10 + static_cast<std::uint64_t>(rest_[i] - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return false;
    out = static_cast<std::uint32_t>(value);
    rest_.remove_prefix(end);
    return true;
  }

  // Rows until the next table header or the end; keys strictly ascending, as std::map writes them, so
  // none repeats.
  bool rows(std::vector<WrittenRow>& out) {
    // The blank line that to_toml puts before each table header ends the rows; it is left unread
    // for the caller's "\n[derived]\n".
    while (!at_end() && !peek('\n')) {
      WrittenRow row;
      if (!key(row.key) || !literal(" = ") || !plain_string(row.value) || !literal("\n")) return false;
      // The ascending order is more than a form check: file_over_files searches these keys by
      // bisection, and to_map inserts each row at the end. An unsorted table is not an error, it
      // just takes the document reader.
      if (!is_safe_relative_key(row.key) || (!out.empty() && !(out.back().key < row.key))) return false;
      out.push_back(row);
    }
    return true;
  }

 private:
  static bool is_bare_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  }

  std::string_view rest_;
};

// None means only "not in this form", never that the text is invalid; callers then go to the
// document reader. The literals must match the layout of to_toml and append_table byte for byte. A
// change to the writer alone would keep results right but send every file down the slower path.
std::optional<WrittenMetadata> read_written_form(std::string_view text) {
  WrittenReader reader(text);
  WrittenMetadata out;
  if (!reader.literal("version = ") || !reader.plain_string(out.version) || !reader.literal("\nbuild = ") ||
      !reader.build_number(out.build) || !reader.literal("\nmaterialized = "))
    return std::nullopt;
  // A failed literal() consumes nothing, so "false" is tried at the same place.
  if (reader.literal("true")) {
    out.materialized = true;
  } else if (!reader.literal("false")) {
    return std::nullopt;
  }
  // at_end() refuses anything behind the last row, such as a further table, which this reader
  // would otherwise drop silently.
  if (!reader.literal("\n\n[files]\n") || !reader.rows(out.files) || !reader.literal("\n[derived]\n") ||
      !reader.rows(out.derived) || !reader.at_end())
    return std::nullopt;
  // The document reader says what is wrong.
  std::vector<std::string_view> keys;
  keys.reserve(out.files.size());
  for (const WrittenRow& row : out.files) keys.push_back(row.key);
  if (file_over_files(keys)) return std::nullopt;
  return out;
}

// The rows come in ascending order, so the end is the right hint and each insertion takes constant
// time instead of a search.
std::map<std::string, std::string> to_map(const std::vector<WrittenRow>& rows) {
  std::map<std::string, std::string> out;
  for (const WrittenRow& row : rows) out.emplace_hint(out.end(), row.key, row.value);
  return out;
}

std::expected<BuildMetadata, Misfit> read_metadata(const toml::table& root) {
  BuildMetadata metadata;
  auto version = required_text(root, "BuildMetadata", "version");
  if (!version) return std::unexpected(std::move(version.error()));
  metadata.version = std::move(*version);
  auto build = required_build(root, "BuildMetadata", "build");
  if (!build) return std::unexpected(std::move(build.error()));
  metadata.build = *build;
  if (const toml::node* node = root.get("materialized")) {
    const auto* flag = node->as_boolean();
    if (flag == nullptr) return wrong_type(*node, "materialized", "a boolean");
    metadata.materialized = flag->get();
  }
  auto files = string_table(root, "files");
  if (!files) return std::unexpected(std::move(files.error()));
  metadata.files = std::move(*files);
  // The views point into the keys of metadata.files, which stays unchanged while they are in use.
  std::vector<std::string_view> keys;
  keys.reserve(metadata.files.size());
  for (const auto& [key, hash] : metadata.files) keys.push_back(key);
  if (const auto clash = file_over_files(keys)) {
    // A clash needs two rows in `files`, so the table is known to exist here. The lookup only
    // serves to find the position of the clashing key's value.
    const toml::node* file = root["files"].as_table()->get(clash->first);
    return std::unexpected(Misfit{
        fmt::format("invalid key in `files`: {:?} is a file, but {:?} lies below it", clash->first, clash->second),
        file != nullptr ? file->source() : root.source()});
  }
  auto derived = string_table(root, "derived");
  if (!derived) return std::unexpected(std::move(derived.error()));
  metadata.derived = std::move(*derived);
  return metadata;
}

// A document without `builds` is an empty index. One bad entry fails the whole read rather than
// being left out, so rewrite_index never saves an index that lost an entry this way.
std::expected<BuildsIndex, Misfit> read_index(const toml::table& root) {
  BuildsIndex index;
  const toml::node* node = root.get("builds");
  if (node == nullptr) return index;
  const auto* list = node->as_array();
  if (list == nullptr) return wrong_type(*node, "builds", "a sequence");
  for (const auto& item : *list) {
    const auto* entry = item.as_table();
    if (entry == nullptr) return wrong_type(item, "builds", "struct BuildEntry");
    BuildEntry out;
    auto version = required_text(*entry, "BuildEntry", "version");
    if (!version) return std::unexpected(std::move(version.error()));
    auto build = required_build(*entry, "BuildEntry", "build");
    if (!build) return std::unexpected(std::move(build.error()));
    auto dir = required_text(*entry, "BuildEntry", "dir");
    if (!dir) return std::unexpected(std::move(dir.error()));
    auto dumped_at = required_text(*entry, "BuildEntry", "dumped_at");
    if (!dumped_at) return std::unexpected(std::move(dumped_at.error()));
    index.builds.push_back({std::move(*version), *build, std::move(*dir), std::move(*dumped_at)});
  }
  return index;
}

// Bytes a TOML basic string holds as they are: all but quotes, backslashes and control characters.
constexpr auto kPlainStringBytes = [] {
  std::array<bool, 256> plain{};
  for (int byte = 0x20; byte < 0x7f; ++byte) plain[byte] = byte != '"' && byte != '\\';
  for (int byte = 0x80; byte < 0x100; ++byte) plain[byte] = true;
  return plain;
}();

// Appends `text` as a TOML basic string: quotes, backslashes and control characters escaped. Runs of plain
// characters go in whole, so keys and hashes, which hardly ever hold a byte to escape, go in with one copy.
void append_toml_string(std::string& out, std::string_view text) {
  out += '"';
  // Start of the run not yet copied. For a"b the quote at index 1 copies "a", adds the escape and
  // moves the start to 2; the append after the loop then copies "b".
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (kPlainStringBytes[byte]) continue;
    out.append(text, plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += fmt::format("\\u{:04X}", byte);
    }
  }
  out.append(text, plain);
  out += '"';
}

std::string toml_string(std::string_view text) {
  std::string out;
  append_toml_string(out, text);
  return out;
}

// Accepts the same characters as WrittenReader::is_bare_char. If this one let more through, the
// written keys would no longer be read by the fast reader, and a dot would change their meaning.
// An empty key must be quoted.
bool is_bare_key(std::string_view key) {
  return !key.empty() && std::ranges::all_of(key, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// A build's tables have a row per game file: each row is appended in place, with no text of its own.
void append_table(std::string& out, std::string_view name, const std::map<std::string, std::string>& rows) {
  // The leading line break makes the blank line at which WrittenReader::rows stops.
  out += fmt::format("\n[{}]\n", name);
  for (const auto& [key, value] : rows) {
    if (is_bare_key(key))
      out += key;
    else
      append_toml_string(out, key);
    out += " = ";
    append_toml_string(out, value);
    out += '\n';
  }
}

std::string display(const std::filesystem::path& path) { return path.string(); }

std::expected<void, krev_core::ErrorReport> write_replacing(const std::filesystem::path& path, std::string_view text) {
  auto written = krev_core::replace_file(path, text);
  if (written) return {};
  const auto& error = written.error();
  krev_core::ErrorReport report(error.code.message());
  // The step decides the wording: a failed rename names both files, an earlier failure names the
  // temporary file, or the target when no temporary had been named yet.
  if (error.step == krev_core::ReplaceFileError::Step::Rename)
    return std::unexpected(std::move(report).context(
        fmt::format("Failed to rename {} to {}", display(error.temporary), display(error.target))));
  return std::unexpected(std::move(report).context(
      fmt::format("Failed to write {}", display(error.temporary.empty() ? path : error.temporary))));
}

std::string utc_stamp(std::filesystem::file_time_type when) {
  const auto system = std::chrono::file_clock::to_sys(when);
  // Rounded down to whole seconds, since %S would otherwise print the file clock's fraction too.
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}+00:00[UTC]", std::chrono::floor<std::chrono::seconds>(system));
}

// The index that the build folders themselves describe, for an index file that cannot be read.
BuildsIndex index_from_folders(const std::filesystem::path& cache_dir) {
  BuildsIndex index;
  std::error_code error;
  for (std::filesystem::directory_iterator it(cache_dir, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Passes over the store folder and dot folders, whose names no build folder may have.
    if (!is_plain_dir_name(name) || !it->is_directory(error)) continue;
    const auto metadata_path = it->path() / "metadata.toml";
    std::error_code kind_error;
    if (!std::filesystem::is_regular_file(metadata_path, kind_error)) continue;
    auto metadata = BuildMetadata::load(metadata_path);
    // A folder whose metadata cannot be read is left out of the rebuilt index; the folder itself
    // is not touched.
    if (!metadata) continue;
    std::error_code time_error;
    const auto written = std::filesystem::last_write_time(metadata_path, time_error);
    // The folder's real name goes in as `dir`, whatever the version and build say. Of two folders
    // with the same build number, the one visited later keeps the entry. An unknown write time
    // leaves the stamp empty rather than losing the build.
    index.upsert({metadata->version, metadata->build, name, time_error ? std::string() : utc_stamp(written)});
  }
  return index;
}

// Holds an exclusive advisory lock on a file for its lifetime; other processes' writers wait for it.
class FileLock {
 public:
  // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, which would hold
  // the lock beyond this object's life. A signal can interrupt the blocking flock, so EINTR tries
  // again.
  explicit FileLock(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // Closing the descriptor releases the lock. The lock file stays on disk: were it deleted, one
  // writer could hold the old file while another locks a new one of the same name.
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace

std::optional<std::filesystem::path> data_dir() {
  const char* appdata = std::getenv("APPDATA");
  if (appdata == nullptr) return std::nullopt;
  return std::filesystem::path(appdata) / "Quillhaven" / "data";
}

// Only forms the path, so build 123 gives build_overrides/123 below data_dir(); whether the folder
// exists is for the caller to find out.
std::optional<std::filesystem::path> build_override_dir(std::uint32_t build) {
  auto root = data_dir();
  if (!root) return std::nullopt;
  return *root / "build_overrides" / std::to_string(build);
}

namespace {

// The casts matter: std::tolower is undefined for a negative char, which a non-ASCII byte is where
// char is signed.
bool equals_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Names the cache itself uses beside the build folders. A build folder is replaced or removed whole, so a
// `dir` naming one of these would take the store or the index with it. Compared without case, as Windows
// names are.
bool names_store_itself(std::string_view name) {
  // Dot names: the lock, temporary and staging files and folders.
  if (name.starts_with('.')) return true;
  if (equals_nocase(name, "common") || equals_nocase(name, "vfs_common")) return true;
  // builds.toml and its temporary, lock and kept-aside siblings.
  constexpr std::string_view kIndex = "builds.toml";
  // Matches by prefix, so "Builds.toml.lock" and "builds.toml.bad" are caught, and so is an
  // unrelated name like "builds.toml2".
  return name.size() >= kIndex.size() && equals_nocase(name.substr(0, kIndex.size()), kIndex);
}

}  // namespace

// "." and ".." fall under the dot names. The explicit length 4 brings the NUL into the set of
// refused characters; without it the literal would end before it.
bool is_plain_dir_name(std::string_view text) {
  if (text.empty() || names_store_itself(text)) return false;
  // ":" also rules out a drive prefix ("C:") and alternate streams.
  return text.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

// Each part between slashes must be a real name: "a/b" passes, while "/a", "a/", "a//b" and
// "a/../b" fail because a part is empty or "..". Backslash and colon are refused so that a key
// cannot turn into separators or a drive on Windows.
bool is_safe_relative_key(std::string_view key) {
  if (key.empty() || key.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
  std::size_t start = 0;
  while (true) {
    const auto end = key.find('/', start);
    const auto part = key.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// Compares whole parts from the left, so `wanted` may be shorter than `version` but not longer.
// "14.1" matches "14.1.0" but not "14.10.0", because "1" and "10" differ as parts; "14.1.0" does
// not match "14.1".
bool version_matches(std::string_view version, std::string_view wanted) {
  while (true) {
    const auto wanted_end = wanted.find('.');
    const auto version_end = version.find('.');
    if (wanted.substr(0, wanted_end) != version.substr(0, version_end)) return false;
    if (wanted_end == std::string_view::npos) return true;
    // The wanted version has another part; the version must have one too.
    if (version_end == std::string_view::npos) return false;
    wanted.remove_prefix(wanted_end + 1);
    version.remove_prefix(version_end + 1);
  }
}

// Every failure gives an empty index, so a caller cannot tell a broken file from an empty one.
// Saving the result back could wipe entries, which is why rewrite_index reads the file itself.
BuildsIndex BuildsIndex::load(const std::filesystem::path& path) {
  auto text = krev_core::read_file_text(path);
  if (!text || !krev_core::is_valid_utf8(*text)) return {};
  auto index = parse(*text);
  return index ? std::move(*index) : BuildsIndex{};
}

std::string BuildsIndex::to_toml() const {
  // An empty list has no [[builds]] tables to write, so the key is spelled out.
  if (builds.empty()) return "builds = []\n";
  std::string out;
  for (const auto& entry : builds) {
    if (!out.empty()) out += '\n';
    out += fmt::format("[[builds]]\nversion = {}\nbuild = {}\ndir = {}\ndumped_at = {}\n", toml_string(entry.version),
                       entry.build, toml_string(entry.dir), toml_string(entry.dumped_at));
  }
  return out;
}

std::expected<void, krev_core::ErrorReport> BuildsIndex::save(const std::filesystem::path& path) const {
  // A bare file name has an empty parent, and there is no folder to create for it.
  if (const auto parent = path.parent_path(); !parent.empty()) {
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error)
      return std::unexpected(krev_core::ErrorReport(error.message())
                                 .context(fmt::format("Failed to create directory {}", display(parent))));
  }
  return write_replacing(path, to_toml());
}

// The build number is the identity: a second dump of a build replaces its entry, even under
// another version or folder. The sort covers the whole list because entries read from a file may
// come in any order.
void BuildsIndex::upsert(BuildEntry entry) {
  auto same = std::ranges::find(builds, entry.build, &BuildEntry::build);
  if (same != builds.end())
    *same = std::move(entry);
  else
    builds.push_back(std::move(entry));
  if (builds.size() >= 2) std::ranges::stable_sort(builds, {}, &BuildEntry::build);
}

// The exact build number wins whatever `version` says. Otherwise the nearest build among matching
// versions is returned, flagged false. The result points into `builds`, so it must not be used
// after the index changes or goes away.
std::optional<FoundBuild> BuildsIndex::find(std::uint32_t build, std::optional<std::string_view> version) const {
  for (const auto& entry : builds)
    if (entry.build == build) return FoundBuild{&entry, true};
  if (!version) return std::nullopt;
  const BuildEntry* nearest = nullptr;
  std::uint32_t best = 0;
  for (const auto& entry : builds) {
    if (!version_matches(entry.version, *version)) continue;
    // Subtracts the smaller from the larger, as unsigned numbers would wrap. On a tie the entry
    // listed first stays: with builds 100 and 120, a search for 110 finds 100.
    const std::uint32_t distance = entry.build > build ? entry.build - build : build - entry.build;
    if (nearest == nullptr || distance < best) {
      nearest = &entry;
      best = distance;
    }
  }
  if (nearest == nullptr) return std::nullopt;
  return FoundBuild{nearest, false};
}

namespace {

// The one writer of builds.toml: serialised in this process, locked against other processes, and never
// dropping entries of a file it cannot read. `change` edits the index read; false leaves the file as it is.
template <class Change>
std::expected<void, krev_core::ErrorReport> rewrite_index(const std::filesystem::path& cache_dir, bool create,
                                                          Change change) {
  static std::mutex writers;
  const std::scoped_lock serialised(writers);
  const auto path = cache_dir / "builds.toml";
  std::error_code exists_error;
  // symlink_status does not follow links, so a dangling link counts as an existing index and is
  // handled as an unreadable one below.
  const bool exists = std::filesystem::exists(std::filesystem::symlink_status(path, exists_error));
  if (!exists && !create) return {};
  std::error_code error;
  std::filesystem::create_directories(cache_dir, error);
  if (error)
    return std::unexpected(krev_core::ErrorReport(error.message())
                               .context(fmt::format("Failed to create directory {}", display(cache_dir))));
  // A file of its own, because saving renames a new file over builds.toml: a lock on the index
  // would stay with the replaced file, and the next writer would not meet it.
  const FileLock lock(cache_dir / "builds.toml.lock");
  if (!lock.held())
    return std::unexpected(krev_core::ErrorReport(std::error_code(errno, std::generic_category()).message())
                               .context(fmt::format("Failed to lock {}", display(cache_dir / "builds.toml.lock"))));
  BuildsIndex index;
  // Looked up again, since another program may have created or moved the file while this one
  // waited for the lock.
  if (std::filesystem::exists(std::filesystem::symlink_status(path, exists_error))) {
    auto text = krev_core::read_file_text(path);
    std::optional<BuildsIndex> read;
    if (text && krev_core::is_valid_utf8(*text))
      if (auto parsed = BuildsIndex::parse(*text)) read = std::move(*parsed);
    if (read) {
      index = std::move(*read);
    } else {
      // The unreadable file is moved aside before anything is written, and if that fails the call
      // stops with the file still in place. An earlier builds.toml.bad is replaced.
      index = index_from_folders(cache_dir);
      std::error_code rename_error;
      std::filesystem::rename(path, cache_dir / "builds.toml.bad", rename_error);
      if (rename_error)
        return std::unexpected(krev_core::ErrorReport(rename_error.message())
                                   .context(fmt::format("Failed to keep the unreadable {}", display(path))));
      // The result is ignored here: builds.toml has just been moved away, so the rebuilt index
      // must be saved even if `change` altered nothing.
      change(index);
      return index.save(path);
    }
  }
  if (!change(index)) return {};
  return index.save(path);
}

}  // namespace

// Creates the cache folder and the index when missing. The entry may be moved out of the callback
// because rewrite_index calls it at most once on each path.
std::expected<void, krev_core::ErrorReport> record_build(const std::filesystem::path& cache_dir, BuildEntry entry) {
  return rewrite_index(cache_dir, true, [&](BuildsIndex& index) {
    index.upsert(std::move(entry));
    return true;
  });
}

// Matches by folder name, not by build number. Without an index it succeeds and creates nothing,
// and when no entry matches the file is not rewritten.
std::expected<void, krev_core::ErrorReport> forget_builds(const std::filesystem::path& cache_dir,
                                                          const std::unordered_set<std::string>& dirs) {
  return rewrite_index(cache_dir, false, [&](BuildsIndex& index) {
    return std::erase_if(index.builds, [&](const BuildEntry& entry) { return dirs.contains(entry.dir); }) > 0;
  });
}

std::optional<BuildMetadata> BuildMetadata::load(const std::filesystem::path& path) {
  auto text = krev_core::read_file_text(path);
  if (!text || !krev_core::is_valid_utf8(*text)) return std::nullopt;
  auto metadata = parse(*text);
  if (!metadata) return std::nullopt;
  return std::move(*metadata);
}

// Returns the number of rows in `files`, not of hashes visited, which include `derived` and repeat
// when files share an object. The callback runs only after the whole text was accepted, so None
// means it was never called. The views are valid only during the call.
std::optional<std::size_t> BuildMetadata::visit_referenced_hashes(const std::filesystem::path& path,
                                                                  const std::function<void(std::string_view)>& hash) {
  auto text = krev_core::read_file_text(path);
  if (!text || !krev_core::is_valid_utf8(*text)) return std::nullopt;
  if (const auto written = read_written_form(*text)) {
    for (const auto* rows : {&written->files, &written->derived})
      for (const WrittenRow& row : *rows) hash(row.value);
    return written->files.size();
  }
  auto metadata = parse(*text);
  if (!metadata) return std::nullopt;
  for (const auto* table : {&metadata->files, &metadata->derived})
    for (const auto& [key, value] : *table) hash(value);
  return metadata->files.size();
}

std::string BuildMetadata::to_toml() const {
  std::string out =
      fmt::format("version = {}\nbuild = {}\nmaterialized = {}\n", toml_string(version), build, materialized);
  // The whole text at once when nothing needs an escape, rather than grown and copied as a build's rows come.
  std::size_t rows = 0;
  // 8 is the most a row adds without escapes: two quotes each for key and value, " = " and the
  // line break. The 32 below covers the two table headers, which take 20 bytes.
  for (const auto* table : {&files, &derived})
    for (const auto& [key, value] : *table) rows += key.size() + value.size() + 8;
  out.reserve(out.size() + rows + 32);
  append_table(out, "files", files);
  append_table(out, "derived", derived);
  return out;
}

std::expected<void, krev_core::ErrorReport> BuildMetadata::save(const std::filesystem::path& path) const {
  return write_replacing(path, to_toml());
}

std::unordered_set<std::string> BuildMetadata::referenced_hashes() const {
  std::unordered_set<std::string> hashes;
  hashes.reserve(files.size() + derived.size());
  for (const auto& [key, hash] : files) hashes.insert(hash);
  for (const auto& [key, hash] : derived) hashes.insert(hash);
  return hashes;
}

// Scans both tables, `files` first and each in key order; a path found in both is listed twice.
std::vector<std::string> BuildMetadata::paths_with_hash(std::string_view hash) const {
  std::vector<std::string> paths;
  for (const auto* table : {&files, &derived})
    for (const auto& [key, value] : *table)
      if (value == hash) paths.push_back(key);
  return paths;
}

std::string TomlError::to_string() const {
  if (!line) return fmt::format("TOML parse error: {}", message);
  std::string text = fmt::format("TOML parse error at line {}, column {}: {}", *line, column.value_or(1), message);
  // The offending line, so a reader of the log finds it without the file.
  std::size_t start = 0;
  for (std::uint32_t n = 1; n < *line && start != std::string::npos; ++n) {
    start = source.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  // `start` may equal the size when the error lies behind a final line break; the quoted line is
  // then empty.
  if (start != std::string::npos && start <= source.size()) {
    auto end = source.find('\n', start);
    std::string_view shown = std::string_view(source).substr(start, end == std::string::npos ? end : end - start);
    if (shown.ends_with('\r')) shown.remove_suffix(1);
    text += fmt::format("\n{} | {}", *line, shown);
  }
  return text;
}

std::expected<BuildsIndex, TomlError> BuildsIndex::from_toml(std::string_view text) {
  auto document = parse_document(text);
  if (!document) return std::unexpected(std::move(document.error()));
  auto index = read_index(*document);
  if (!index) return std::unexpected(with_source(std::move(index.error()), text));
  return std::move(*index);
}

std::optional<BuildMetadata> BuildMetadata::from_written_toml(std::string_view text) {
  const auto written = read_written_form(text);
  if (!written) return std::nullopt;
  return BuildMetadata{std::string(written->version), written->build, written->materialized, to_map(written->files),
                       to_map(written->derived)};
}

// The document reader runs whenever the fast one declines, so error texts always come from it,
// with line and column where known.
std::expected<BuildMetadata, TomlError> BuildMetadata::from_toml(std::string_view text) {
  if (auto written = from_written_toml(text)) return std::move(*written);
  return from_toml_document(text);
}

std::expected<BuildMetadata, TomlError> BuildMetadata::from_toml_document(std::string_view text) {
  auto document = parse_document(text);
  if (!document) return std::unexpected(std::move(document.error()));
  auto metadata = read_metadata(*document);
  if (!metadata) return std::unexpected(with_source(std::move(metadata.error()), text));
  return std::move(*metadata);
}

}  // namespace krev_data_mgr
