/*
 * Turns arbitrary text into a single file name that both Windows and POSIX accept, and joins it to
 * a folder. Cleaning replaces bad bytes, trims the end, prefixes device names and then limits the
 * length to 255 bytes. The suffix and join functions both go through that cleaning.
 */
#include "krev_core/file_name.hpp"

#include "krev_core/utf8.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace krev_core {

namespace {

constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kMaxKeptExtension = 16;
constexpr std::string_view kForbidden = "/\\:*?\"<>|";

bool is_reserved_device(std::string_view name) {
  // Only the part before the first dot counts, so "con.txt" is reserved just like "CON", while
  // "COM10" and "console" are not.
  const std::string_view stem = name.substr(0, name.find('.'));
  std::string upper;
  for (const char c : stem) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  if (std::ranges::find(kPlain, upper) != kPlain.end()) return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

void trim_trailing_dots_and_blanks(std::string& name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
}

}  // namespace

std::string file_name_component(std::string_view text) {
  std::string name;
  // Going byte by byte is enough: after utf8_lossy every byte of a multi-byte character is 0x80 or
  // above and matches none of the ASCII tests.
  for (const char c : utf8_lossy(text)) {
    const auto byte = static_cast<unsigned char>(c);
    const bool control = byte < 0x20 || byte == 0x7F;
    name.push_back(control || kForbidden.find(c) != std::string_view::npos ? '_' : c);
  }
  trim_trailing_dots_and_blanks(name);
  // This follows the trimming, so "NUL." is caught as "NUL", and precedes the length check, so the
  // added byte is counted.
  if (is_reserved_device(name)) name.insert(0, "_");
  if (name.size() > kMaxNameBytes) {
    const std::size_t dot = name.rfind('.');
    // The extension, dot included, survives the cut when it has at most 16 bytes. A 300-byte stem
    // with ".json" keeps 250 bytes of stem plus 5 of extension. A leading dot starts no extension.
    const bool keep_extension = dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxKeptExtension;
    const std::string extension = keep_extension ? name.substr(dot) : std::string();
    const std::string_view stem = keep_extension ? std::string_view(name).substr(0, dot) : std::string_view(name);
    std::string cut(utf8_prefix(stem, kMaxNameBytes - extension.size()));
    trim_trailing_dots_and_blanks(cut);
    name = cut + extension;
  }
  if (name.empty() || name == "." || name == "..") return "_";
  return name;
}

std::string file_name_with_suffix(std::string_view stem, std::string_view suffix) {
  const std::string name = file_name_component(stem);
  // Only the stem gives way to the suffix; one of 255 bytes or more leaves it no room. The result
  // is cleaned again because the suffix may bring its own forbidden characters or trailing dots.
  const std::size_t room = kMaxNameBytes - std::min(suffix.size(), kMaxNameBytes);
  return file_name_component(std::string(utf8_prefix(name, room)).append(suffix));
}

std::optional<std::filesystem::path> join_file_name(const std::filesystem::path& folder, std::string_view name) {
  std::filesystem::path base = folder.lexically_normal();
  if (!base.has_filename() && base != base.root_path()) base = base.parent_path();  // "a/b/" names "a/b"
  const std::string component = file_name_component(name);
  const std::filesystem::path joined = (base / component).lexically_normal();
  // The joined path must still be a direct child of the folder under exactly the cleaned name,
  // otherwise nothing is returned.
  if (joined.parent_path() != base || joined.filename() != component) return std::nullopt;
  return joined;
}

}  // namespace krev_core
