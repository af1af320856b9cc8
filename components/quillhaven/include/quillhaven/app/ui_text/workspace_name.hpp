#pragma once
// The compact form of a workspace folder for tab titles and task labels, as a shell prompt shortens a
// path: every folder name but the last cut to its first character, the last kept (or shortened in the
// middle when long), a drive or network share prefix kept whole. Works on both path styles.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillhaven::app::ui_text {

// Never fails; bytes that are not UTF-8 show as the replacement character.
std::string workspace_display_name(const std::filesystem::path& path);
std::string workspace_display_name(std::string_view path_text);

// The first character (all of its bytes), empty for an empty text.
std::string first_char_string(std::string_view text);
// At most 24 characters are kept; a longer name becomes its first 12 characters, "..", its last 12.
std::string abbreviate_path_component(std::string_view text);
// The byte index of the next "/" or "\" at or after `position`, or the text's length.
std::size_t component_end(std::string_view text, std::size_t position);

}  // namespace quillhaven::app::ui_text
