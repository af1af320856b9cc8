// A video's file list posted from a background thread reaches the window system's clipboard (Xvfb in CTest)
// only when the frame loop drains it, as the program drains it: as a file list that another program pastes as
// files, and as text that the window's own paste (GLFW) reads back; the frame shows that text, kept as a PNG.
#include "quillhaven/app/clipboard/clipboard_handoff.hpp"
#include "quillhaven/app/clipboard/gui_clipboard.hpp"
#include "quillhaven/app/clipboard/system_files.hpp"

#include "../../support/screen.hpp"

#include "qh_test_paths/paths.hpp"
#include "qh_test_x11/clipboard_requester.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <thread>

namespace {

using namespace quillhaven;

TEST(ClipboardWindow, AFileListFromAnotherThreadLandsOnTheWindowSystemsClipboard) {
  app::shell::WindowOptions options;
  options.width = 640;
  options.height = 200;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  auto gui = (*window)->gui_handle();

  (*window)->frame([] { ImGui::SetClipboardText("before"); });
  app::clipboard::ClipboardHandoff handoff;
  handoff.set_wake(gui);
  std::atomic<bool> answered{false};
  std::atomic<bool> set{false};
  std::thread([&] {
    handoff.set_files({"/tmp/quillhaven-video-x/2026-04-03 battle.mp4"}, [&](bool ok) {
      set = ok;
      answered = true;
    });
  }).join();
  EXPECT_TRUE((*window)->take_repaint_request(std::chrono::steady_clock::now())) << "the post wakes the frame loop";

  app::clipboard::SystemFileClipboard files;
  std::string seen;
  (*window)->frame([&] {
    seen = ImGui::GetClipboardText();
    handoff.drain(app::clipboard::set_gui_clipboard,
                  [&](std::span<const std::filesystem::path> list) { return files.set_files(list); });
  });
  EXPECT_EQ(seen, "before") << "nothing is set off the GUI thread";
  EXPECT_TRUE(answered.load());
  EXPECT_TRUE(set.load());

  const std::string expected = "file:///tmp/quillhaven-video-x/2026-04-03%20battle.mp4\r\n";
  // Asked first by a requester that gives up at its deadline: the window's own paste below waits for as long
  // as the owner takes.
  qh_test_x11::ClipboardRequester other;
  ASSERT_TRUE(other.ok());
  for (const auto& [target, bytes] :
       {std::pair<std::string, std::string>{"text/uri-list", expected},
        {"x-special/gnome-copied-files", "copy\nfile:///tmp/quillhaven-video-x/2026-04-03%20battle.mp4"}}) {
    const auto pasted = other.paste(target);
    ASSERT_TRUE(pasted) << pasted.error();
    EXPECT_EQ(pasted->bytes, bytes) << target;
  }

  app::shell::Screenshot shot;
  for (int i = 0; i < 2; ++i) {
    (*window)->frame(
        [&] {
          seen = ImGui::GetClipboardText();
          ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_Always);
          ImGui::SetNextWindowSize(ImVec2(620, 180), ImGuiCond_Always);
          ImGui::Begin("Clipboard", nullptr, ImGuiWindowFlags_NoCollapse);
          ImGui::TextUnformatted(seen.c_str());
          ImGui::End();
        },
        i == 1 ? &shot : nullptr);
  }
  EXPECT_EQ(seen, expected);
  EXPECT_GT(qh_test::distinct_colours(shot), 3U) << "the frame is a flat colour";
  std::string error;
  ASSERT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-app-clipboard.png", error)) << error;
}

}  // namespace
