#pragma once
// Whether a toolbar's entries can all be reached: the last frame drew each entry's text whole inside a
// rectangle (the window a user sees), rather than cut at its edge or left out past it.

#include "drawn_text.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qh_test {

// The first and last glyph corners of where the last frame first drew `text` (blanks are not drawn).
inline std::optional<std::pair<ImVec2, ImVec2>> drawn_text_box(std::string_view text) {
  const auto start = drawn_text_start(text);
  if (!start) return std::nullopt;
  int glyphs = 0;
  for (const char c : text) glyphs += c != ' ' && (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
  const auto& vertices = start->first->VtxBuffer;
  return std::pair(vertices[start->second].pos, vertices[start->second + 4 * (glyphs - 1) + 2].pos);
}

// Every entry drawn whole within [min, max]; the lowest bottom of them, for a caller that checks the lines used.
inline float expect_drawn_within(const std::vector<std::string>& entries, ImVec2 min, ImVec2 max) {
  float lowest = min.y;
  for (const std::string& entry : entries) {
    const auto box = drawn_text_box(entry);
    if (!box) {
      ADD_FAILURE() << '"' << entry << "\" is not drawn";
      continue;
    }
    EXPECT_GE(box->first.x, min.x) << entry;
    EXPECT_GE(box->first.y, min.y) << entry;
    EXPECT_LE(box->second.x, max.x) << '"' << entry << "\" passes the right edge";
    EXPECT_LE(box->second.y, max.y) << '"' << entry << "\" passes the bottom edge";
    lowest = std::max(lowest, box->second.y);
  }
  return lowest;
}

// The words of `text`, split at blanks: a sentence is drawn whole within a rectangle when each of its words is.
inline std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// `body` in an undecorated window of `width` by `height` at the display's corner, as a tab body of that size.
inline std::function<void()> in_window_sized(float width, float height, std::function<void()> body) {
  return [width, height, body = std::move(body)] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, height));
    ImGui::Begin("toolbar_window", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    body();
    ImGui::End();
  };
}

// The right edge of that window's content.
inline float content_right(float width) { return width - ImGui::GetStyle().WindowPadding.x; }

// The widths each toolbar is checked at: the window's least, a small window and a wide one.
inline constexpr float kToolbarWidths[] = {400.0F, 800.0F, 1600.0F};

}  // namespace qh_test
