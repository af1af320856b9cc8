/*
 * Splits path text into components under an explicit Windows or POSIX style, so the result does
 * not depend on the platform running it. Equality and prefix tests then compare component lists,
 * which makes repeated or trailing separators and inner "." names irrelevant. Nothing touches the
 * file system, and ".." stays an ordinary name.
 */
#include "quillhaven/state/workspaces/path_components.hpp"

#include <algorithm>
#include <cctype>

namespace quillhaven::state::workspaces {

namespace {

bool is_separator(char c, PathStyle style) { return c == '/' || (style == PathStyle::Windows && c == '\\'); }

bool is_drive_prefix(std::string_view text) {
  return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) != 0 && text[1] == ':';
}

// Splits off the next name after `i`, skipping separators; empty when the text is used up.
std::string_view next_name(std::string_view text, std::size_t& i, PathStyle style) {
  while (i < text.size() && is_separator(text[i], style)) ++i;
  const std::size_t start = i;
  while (i < text.size() && !is_separator(text[i], style)) ++i;
  return text.substr(start, i - start);
}

std::string text_of(const std::filesystem::path& path) { return path.string(); }

}  // namespace

std::vector<std::string> path_components(std::string_view text, PathStyle style) {
  std::vector<std::string> out;
  std::size_t i = 0;
  if (style == PathStyle::Windows) {
    if (is_drive_prefix(text)) {
      out.emplace_back(text.substr(0, 2));
      i = 2;
    } else if (text.size() >= 2 && is_separator(text[0], style) && is_separator(text[1], style)) {
      // A UNC share or device path: the prefix holds the first two names, whatever separators spell it.
      i = 2;
      std::string prefix = "\\\\" + std::string(next_name(text, i, style));
      prefix += "\\" + std::string(next_name(text, i, style));
      out.push_back(std::move(prefix));
    }
  }
  // The root is a component of its own, which keeps "C:\a" (C:, \, a) distinct from the
  // drive-relative "C:a" (C:, a).
  if (i < text.size() && is_separator(text[i], style)) out.emplace_back(style == PathStyle::Windows ? "\\" : "/");
  while (i < text.size()) {
    const std::string_view name = next_name(text, i, style);
    // An empty name means only trailing separators were left. A "." is kept only as the very first
    // component, so "./a" differs from "a" but "a/./b" equals "a/b".
    if (name.empty() || (name == "." && !out.empty())) continue;
    out.emplace_back(name);
  }
  return out;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b, PathStyle style) {
  const std::string ta = text_of(a);
  const std::string tb = text_of(b);
  return ta == tb || path_components(ta, style) == path_components(tb, style);
}

bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& base, PathStyle style) {
  const auto whole = path_components(text_of(path), style);
  const auto prefix = path_components(text_of(base), style);
  // Whole components are compared, so "/a/b" is a prefix of "/a/b/c" but not of "/a/bc". An empty
  // base is a prefix of every path.
  return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

}  // namespace quillhaven::state::workspaces
