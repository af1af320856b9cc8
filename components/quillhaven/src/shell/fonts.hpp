#pragma once
// The interface fonts: one Latin/Greek/Cyrillic font with Thai and CJK fonts merged into it, holding
// only the glyphs the catalogues use, so the atlas stays small.

#include <imgui.h>

namespace quillhaven::shell {

// Fills `atlas` (empty) and builds it. `ranges` receives the glyph ranges and must outlive the atlas.
// Scripts whose font is not installed are logged and left out; without the main font ImGui's own
// default font takes its place.
void load_interface_fonts(ImFontAtlas& atlas, ImVector<ImWchar>& ranges);

}  // namespace quillhaven::shell
