/*
 * Looks up a panel colour's dark or light variant as an opaque ImGui colour, and judges from the
 * luminance of the window background whether the current style counts as dark.
 */
#include "quillhaven/replay/timeline_view/palette.hpp"

#include <array>

namespace quillhaven::replay::timeline_view {

namespace {

struct Pair {
  std::array<std::uint8_t, 3> dark;
  std::array<std::uint8_t, 3> light;
};

// Indexed by the PanelColour value, so the rows must stay in the enumerators' order.
constexpr std::array<Pair, 9> kColours{{
    {{229, 193, 88}, {119, 88, 0}},     // Division
    {{201, 198, 190}, {26, 26, 23}},    // Global
    {{111, 217, 138}, {16, 108, 52}},   // TeamChat
    {{232, 165, 74}, {138, 75, 0}},     // System
    {{111, 217, 138}, {12, 80, 39}},    // Ally
    {{234, 112, 120}, {96, 17, 24}},    // Enemy
    {{242, 114, 124}, {168, 31, 42}},   // Error
    {{232, 229, 220}, {10, 10, 8}},     // Self
    {{124, 124, 110}, {120, 118, 111}}, // Weak
}};

}  // namespace

ImVec4 panel_colour(PanelColour colour, bool dark) {
  const Pair& pair = kColours[static_cast<std::size_t>(colour)];
  const auto& rgb = dark ? pair.dark : pair.light;
  return {rgb[0] / 255.0F, rgb[1] / 255.0F, rgb[2] / 255.0F, 1.0F};
}

bool dark_visuals() {
  // Without a context there is no style to read, so dark is assumed.
  if (ImGui::GetCurrentContext() == nullptr) return true;
  const ImVec4 bg = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
  return 0.2126F * bg.x + 0.7152F * bg.y + 0.0722F * bg.z < 0.5F;
}

}  // namespace quillhaven::replay::timeline_view
