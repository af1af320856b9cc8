#include "query/text.hpp"

namespace quillhaven_config::query {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool contains_white_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (white_space_at(text, i) != 0) return true;
  }
  return false;
}

bool boundary_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return true;
  const char c = text[pos];
  return c == '(' || c == ')' || c == '|' || white_space_at(text, pos) != 0;
}

}  // namespace quillhaven_config::query
