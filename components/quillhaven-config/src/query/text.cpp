/*
 * Folds ASCII case and finds word boundaries in query text byte by byte, treating a nonzero result
 * from white_space_at as white space starting there.
 */
#include "query/text.hpp"
#include "krev_core/ascii.hpp"

namespace quillhaven_config::query {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool contains_white_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (white_space_at(text, i) != 0) return true;
  }
  return false;
}

bool boundary_at(std::string_view text, std::size_t pos) {
  // Must come first: it keeps text[pos] in range.
  if (pos >= text.size()) return true;
  const char c = text[pos];
  return c == '(' || c == ')' || c == '|' || white_space_at(text, pos) != 0;
}

}  // namespace quillhaven_config::query
