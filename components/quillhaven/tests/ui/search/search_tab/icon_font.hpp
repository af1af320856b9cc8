#pragma once
// The icon font merged into a headless context's atlas, so a test finds the row actions by their glyphs.

#include <imgui.h>

#include <filesystem>

namespace qh_test {

inline const std::filesystem::path kIconFontFile =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// False (the atlas unchanged) when the font is not installed.
inline bool merge_icon_font() {
  if (!std::filesystem::exists(kIconFontFile)) return false;
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  io.Fonts->AddFontDefault();
  ImFontConfig merge;
  merge.MergeMode = true;
  static const ImWchar kRange[] = {0xE000, 0xEB00, 0};
  io.Fonts->AddFontFromFileTTF(kIconFontFile.c_str(), 13.0F, &merge, kRange);
  unsigned char* pixels = nullptr;
  int w = 0;
  int h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  return true;
}

}  // namespace qh_test
