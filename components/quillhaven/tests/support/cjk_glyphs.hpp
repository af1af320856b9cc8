#pragma once
// Adds the CJK glyphs of `texts` to the default font, so that a headless test can find Chinese or Japanese
// texts among the drawn glyphs. False when the system has no CJK font (fonts-wqy-microhei).

#include <imgui.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qh_test {

inline bool merge_cjk_glyphs(const std::vector<std::string>& texts) {
  static const std::filesystem::path kFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  if (!std::filesystem::exists(kFont)) return false;
  static ImVector<ImWchar> ranges;  // read when the atlas is built
  ImFontGlyphRangesBuilder builder;
  for (const std::string& text : texts) builder.AddText(text.c_str());
  ranges.clear();
  builder.BuildRanges(&ranges);
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  io.Fonts->AddFontDefault();
  ImFontConfig merge;
  merge.MergeMode = true;
  io.Fonts->AddFontFromFileTTF(kFont.c_str(), 13.0F, &merge, ranges.Data);
  unsigned char* pixels = nullptr;
  int w = 0;
  int h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  return true;
}

}  // namespace qh_test
