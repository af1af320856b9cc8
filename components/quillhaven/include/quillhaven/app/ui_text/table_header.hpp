#pragma once
// Column headers and cells that fit their column: a text wider than the column ends in "..." and shows whole
// in a tooltip, so a long or translated text is never cut without a way to read it.

#include <functional>
#include <string>
#include <string_view>

namespace quillhaven::app::ui_text {

inline constexpr std::string_view kHeaderEllipsis = "...";

// `text` when `measure(text)` fits in `width`; else its longest leading part of whole UTF-8 characters that
// fits with "..." after it, or "..." alone.
[[nodiscard]] std::string fitted_header_text(std::string_view text, float width,
                                             const std::function<float(std::string_view)>& measure);
// The same measured in the current ImGui font.
[[nodiscard]] std::string fitted_header_text(std::string_view text, float width);

// After the header item just drawn showing `shown`: while it is hovered, a tooltip with the whole `text`
// when it was cut, followed by `hover` when there is one.
void header_tooltip(std::string_view text, std::string_view shown, std::string_view hover = {});

// One header in the rest of the current cell, cut to its width, with the tooltip above. A clickable header is a
// selectable (id "##header" under the current id stack) and returns whether it was clicked.
bool table_header(std::string_view text, bool clickable, std::string_view hover = {});

// One text in the rest of the current cell, cut to its width, with the tooltip above; the caller's text colour
// applies. Returns the text shown.
std::string table_cell(std::string_view text, std::string_view hover = {});

}  // namespace quillhaven::app::ui_text
