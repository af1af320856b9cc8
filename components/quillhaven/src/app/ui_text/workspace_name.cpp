/*
 * Shortens a workspace path for display: the last component stays readable and each folder before
 * it shrinks to its first character, so "/home/dev/my-app" becomes "/h/d/my-app". The path is
 * first turned into valid UTF-8, then split into a root prefix and the components after it, and
 * finally joined again with a single separator style. Character counts and cuts follow decoded
 * characters, not bytes.
 */
#include "quillhaven/app/ui_text/workspace_name.hpp"

#include "krev_core/utf8.hpp"

#include <optional>
#include <vector>

namespace quillhaven::app::ui_text {
namespace {

constexpr std::size_t kKeptCharacters = 24;
constexpr std::size_t kEndCharacters = 12;

bool is_separator(char c) { return c == '/' || c == '\\'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Byte offsets where each character starts, plus the text's end. The text is valid UTF-8 here.
std::vector<std::size_t> char_starts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t pos = 0; pos < text.size();) {
    starts.push_back(pos);
    pos += krev_core::decode_utf8(text, pos).length;
  }
  starts.push_back(text.size());
  return starts;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The length in bytes of the drive, verbatim, device or network prefix; none when the path has none.
std::optional<std::size_t> root_prefix(std::string_view text) {
  if (text.size() < 2) return std::nullopt;
  if (is_ascii_letter(text[0]) && text[1] == ':') return 2;
  // Two separators with nothing after them name no server, so they count as no prefix.
  if (!is_separator(text[0]) || !is_separator(text[1]) || text.size() == 2) return std::nullopt;
  if (text.size() >= 4 && (text[2] == '?' || text[2] == '.') && is_separator(text[3])) {
    // For "\\?\C:\work" the kind is "C:", and the prefix is "\\?\C:".
    const std::size_t kind_end = component_end(text, 4);
    if (equals_ignoring_case(text.substr(4, kind_end - 4), "unc")) {
      // A verbatim network path: the server and the share belong to the prefix too.
      const std::size_t server_end = component_end(text, kind_end + 1);
      return component_end(text, server_end + 1);
    }
    return kind_end;
  }
  // For "\\server\share\dir" the prefix is "\\server\share". When the share is absent, the prefix
  // runs to the end of the text.
  const std::size_t server_end = component_end(text, 2);
  return component_end(text, server_end + 1);
}

}  // namespace

std::size_t component_end(std::string_view text, std::size_t position) {
  // Callers pass the position after a separator they assume, which can lie past the end; this
  // check turns that into the end of the text.
  if (position >= text.size()) return text.size();
  const auto found = text.find_first_of("/\\", position);
  return found == std::string_view::npos ? text.size() : found;
}

std::string first_char_string(std::string_view text) {
  if (text.empty()) return {};
  return std::string(text.substr(0, krev_core::decode_utf8(text, 0).length));
}

std::string abbreviate_path_component(std::string_view text) {
  const auto starts = char_starts(text);
  // `starts` holds one entry more than there are characters, the end offset.
  const std::size_t count = starts.size() - 1;
  if (count <= kKeptCharacters) return std::string(text);
  // A name of 30 characters keeps its first 12 and last 12 around "..", 26 in all.
  std::string out(text.substr(0, starts[kEndCharacters]));
  out += "..";
  out += text.substr(starts[count - kEndCharacters]);
  return out;
}

std::string workspace_display_name(const std::filesystem::path& path) {
  return workspace_display_name(std::string_view(path.native()));
}

std::string workspace_display_name(std::string_view path_text) {
  // The views below point into `text`, so it has to live until the result is built.
  const std::string text = krev_core::utf8_lossy(path_text);
  const std::string_view view = text;
  // One backslash anywhere makes the whole result use backslashes.
  const char separator = view.find('\\') != std::string_view::npos ? '\\' : '/';
  const auto prefix_length = root_prefix(view);
  const std::string_view prefix = view.substr(0, prefix_length.value_or(0));
  const std::string_view rest = view.substr(prefix.size());
  const bool absolute =
      prefix_length ? (!rest.empty() && is_separator(rest.front())) : (!view.empty() && is_separator(view.front()));

  std::vector<std::string_view> pieces;
  for (std::size_t pos = 0; pos <= rest.size();) {
    const std::size_t end = component_end(rest, pos);
    // Leading, doubled and trailing separators give empty pieces, which are dropped.
    if (end > pos) pieces.push_back(rest.substr(pos, end - pos));
    if (end >= rest.size()) break;
    pos = end + 1;
  }
  // A path without components shows just its prefix, which is empty when there is none.
  if (pieces.empty()) return std::string(prefix);

  std::string joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined += separator;
    joined += i + 1 == pieces.size() ? abbreviate_path_component(pieces[i]) : first_char_string(pieces[i]);
  }
  if (prefix_length || absolute) return std::string(prefix) + separator + joined;
  return joined;
}

}  // namespace quillhaven::app::ui_text
