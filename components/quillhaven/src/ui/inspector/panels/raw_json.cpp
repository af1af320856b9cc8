/*
 * Reindents JSON text for display, and refuses input that is nested too deeply or does not parse.
 * A cheap scan of the nesting runs before the parser, so deep input never reaches the recursive
 * writing step.
 */
#include "quillhaven/ui/inspector/panels/raw_json.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quillhaven::ui::inspector::panels {

namespace {

// Deepest nesting of arrays and objects outside strings; stops counting past `limit`.
std::size_t json_depth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    // Brackets inside strings do not count, and an escaped quote does not end a string:
    // [{"a":"]"}] has depth 2.
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      // Stops at the first level past the limit, so the caller learns only that it was exceeded,
      // not by how much.
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

// Always gives something to show: the raw text unchanged when it cannot be indented.
std::string indented_metadata(std::string_view raw) { return indented_json(raw).value_or(std::string(raw)); }

std::optional<std::string> indented_json(std::string_view raw) {
  if (json_depth(raw, kMaxViewerJsonDepth) > kMaxViewerJsonDepth) return std::nullopt;
  // With exceptions turned off, a syntax error comes back as a discarded value. The ordered type
  // keeps object keys in the order of the input.
  const auto value = nlohmann::ordered_json::parse(raw, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  // The replace handler writes a replacement character for invalid UTF-8, where the default
  // handler would throw.
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace quillhaven::ui::inspector::panels
