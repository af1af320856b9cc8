#pragma once
// JSON texts from a replay shown in a viewer window, indented for reading. The texts come from files that
// anyone may share, so nesting is bounded before the recursive parser sees them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven::ui::inspector::panels {

inline constexpr std::size_t kMaxViewerJsonDepth = 512;

// The text indented by two blanks per level; the text as stored when it is not JSON or nests deeper than
// kMaxViewerJsonDepth levels.
std::string indented_metadata(std::string_view raw);
// The same, or none when the text is not JSON or nests too deep.
std::optional<std::string> indented_json(std::string_view raw);

}  // namespace quillhaven::ui::inspector::panels
