#pragma once
// The header over each section of the settings tab.

#include <string_view>

namespace quillhaven::ui::settings::tab {

// One row as high as a standard control with the icon glyph (16 points) and the heading (14 points), both
// strong; below it the description (11 points, weak); then 2 points of space. The texts come translated.
void settings_section_header(std::string_view icon, std::string_view heading, std::string_view description);

}  // namespace quillhaven::ui::settings::tab
