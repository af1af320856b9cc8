/*
 * Builds debug text for structs, tuples and lists out of values that are already formatted.
 * Callers work from the inside out: they quote strings with debug_text or debug_path, then hand
 * the results to the builder for the enclosing value. Compact style stays on one line, while
 * Pretty puts each field on its own.
 */
#include "quillhaven/util/error/debug_form.hpp"

#include "krev_replays/parse_error.hpp"

namespace quillhaven::util::error {

namespace {

// Nested values keep their own line breaks one level deeper.
std::string indent(std::string_view value) {
  // Only text after a line break is shifted: "a\nb" becomes "a\n    b", and the caller indents the
  // first line.
  std::string out;
  for (char c : value) {
    out += c;
    if (c == '\n') out += "    ";
  }
  return out;
}

}  // namespace

std::string debug_struct(std::string_view name, const std::vector<std::pair<std::string_view, std::string>>& fields,
                         DebugStyle style) {
  std::string out(name);
  // Without fields only the name is printed, with no braces, in both styles.
  if (fields.empty()) return out;
  if (style == DebugStyle::Pretty) {
    out += " {\n";
    for (const auto& [field, value] : fields) {
      out += "    ";
      out += field;
      out += ": ";
      out += indent(value);
      // Pretty ends the last field with a comma too; the compact form puts commas only between
      // fields.
      out += ",\n";
    }
    out += "}";
    return out;
  }
  out += " { ";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ", ";
    out += fields[i].first;
    out += ": ";
    out += fields[i].second;
  }
  out += " }";
  return out;
}

std::string debug_tuple(std::string_view name, const std::vector<std::string>& fields, DebugStyle style) {
  std::string out(name);
  if (fields.empty()) return out;
  if (style == DebugStyle::Pretty) {
    out += "(\n";
    for (const auto& value : fields) {
      out += "    ";
      out += indent(value);
      out += ",\n";
    }
    out += ")";
    return out;
  }
  out += "(";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ", ";
    out += fields[i];
  }
  out += ")";
  return out;
}

// Has no style parameter: items are joined on one line, and an empty list gives "[]".
std::string debug_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  out += "]";
  return out;
}

std::string debug_text(std::string_view text) { return krev_replays::quoted(text); }

std::string debug_path(const std::filesystem::path& path) { return krev_replays::quoted(path.native()); }

}  // namespace quillhaven::util::error
