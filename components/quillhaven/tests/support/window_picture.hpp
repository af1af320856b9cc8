#pragma once
// A real-window test's picture: drawn over a few frames in one window over the whole display, and kept as a PNG
// for a person to look at.

#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "screen.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>

namespace qh_test {

// The picture of the last of `frames` frames, each drawing `content` in a borderless window over the whole display.
inline quillhaven::app::shell::Screenshot full_window_picture(quillhaven::app::shell::Window& window, const char* title,
                                                              int frames, const std::function<void()>& content) {
  quillhaven::app::shell::Screenshot shot;
  for (int frame = 0; frame < frames; ++frame) {
    window.frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
          ImGui::Begin(title, nullptr, ImGuiWindowFlags_NoDecoration);
          content();
          ImGui::End();
        },
        frame == frames - 1 ? &shot : nullptr);
  }
  return shot;
}

// Writes the picture as a PNG under the build folder, once it is seen not to be blank.
inline void expect_saved_picture(const quillhaven::app::shell::Screenshot& shot, const std::string& file_name) {
  EXPECT_GT(distinct_colours(shot), 8u) << "the picture looks blank";
  std::string error;
  EXPECT_TRUE(quillhaven::app::shell::save_png(shot, qh_test_paths::binary_dir() / file_name, error)) << error;
}

}  // namespace qh_test
