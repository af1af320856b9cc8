#pragma once
// The small drawing pieces the analysis window's tabs share: theme colours, coloured and weak texts, and
// buttons whose label is drawn as plain text (names from the game may hold "##" or "%").

#include "quillhaven/state/armor_viewer/theme_colors.hpp"

#include <imgui.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace quillhaven::armor_viewer::analysis_window::analysis_widgets {

// Secondary text of every tab.
inline constexpr state::armor_viewer::ThemeColor kWeak = state::armor_viewer::kGrey;

bool dark();
ImU32 theme(const state::armor_viewer::ThemeColor& colour, bool dark);
ImU32 opaque(const std::array<std::uint8_t, 3>& rgb);
// A palette colour (0..1 channels) made opaque and readable against the window's background.
ImU32 readable(const std::array<float, 4>& rgba);
ImU32 readable(const std::array<float, 3>& rgb);
ImU32 readable(ImU32 colour);

void coloured(std::string_view text, ImU32 colour);
void weak_text(std::string_view text);
// A button showing `text` as it stands; its id comes from the caller's id stack.
bool text_button(std::string_view text, bool selected = false);

}  // namespace quillhaven::armor_viewer::analysis_window::analysis_widgets
