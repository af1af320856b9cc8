// Which of a frame's draw lists a picture of one window holds: what lies under the window and the window
// with its child windows, never a window, popup, tooltip or foreground drawing over it.

#include "quillhaven/app/shell/frame_capture.hpp"

#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace {

using quillhaven::app::shell::lists_up_to_window;

// A list's owner as the test names it: a child window's or popup's generated id suffix cut off.
std::string owner_of(const ImDrawList* list) {
  std::string name = list->_OwnerName != nullptr ? list->_OwnerName : "";
  const auto cut = name.rfind('_');
  if (cut != std::string::npos && (name.starts_with("##") || name.find('/') != std::string::npos)) name.resize(cut);
  return name;
}

std::vector<std::string> owners(const std::vector<ImDrawList*>& lists) {
  std::vector<std::string> out;
  for (const ImDrawList* list : lists) out.push_back(owner_of(list));
  return out;
}

void window(const char* name, ImVec2 at, ImVec2 size, const std::function<void()>& body = {}) {
  ImGui::SetNextWindowPos(at);
  ImGui::SetNextWindowSize(size);
  ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoSavedSettings);
  ImGui::TextUnformatted(name);
  if (body) body();
  ImGui::End();
}

TEST(FrameCapture, KeepsTheWindowAndWhatLiesUnderIt) {
  qh_test::HeadlessImGui gui(800, 600);
  int frame = 0;
  auto draw = [&] {
    ImGui::GetBackgroundDrawList()->AddRectFilled({0, 0}, {10, 10}, IM_COL32_WHITE);
    window("below", {0, 0}, {500, 500});
    window("chart", {40, 40}, {400, 400}, [&] {
      ImGui::BeginChild("plot", {200, 200}, true);
      ImGui::TextUnformatted("the plot");
      ImGui::EndChild();
      if (frame == 1) ImGui::OpenPopup("menu");
      if (ImGui::BeginPopup("menu")) {
        ImGui::TextUnformatted("a menu over the plot");
        ImGui::EndPopup();
      }
      ImGui::SetTooltip("a tooltip");
    });
    if (frame == 0) window("gone", {600, 0}, {100, 100});
    window("over", {100, 100}, {150, 150});
    ImGui::GetForegroundDrawList()->AddRectFilled({0, 0}, {10, 10}, IM_COL32_WHITE);
  };
  for (; frame < 4; ++frame) gui.frame(draw);
  const ImDrawData& data = *ImGui::GetDrawData();
  const std::vector<ImDrawList*> all(data.CmdLists, data.CmdLists + data.CmdListsCount);
  ASSERT_EQ(owners(all), (std::vector<std::string>{"##Background", "below", "chart", "chart/plot", "over", "##Popup",
                                                   "##Tooltip", "##Foreground"}))
      << "the frame holds every kind of drawing over the chart";

  const auto id_of = [](const char* name) { return ImHashStr(name); };
  struct Case {
    const char* window;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"chart", {"##Background", "below", "chart", "chart/plot"}},
      {"below", {"##Background", "below"}},
      {"over", {"##Background", "below", "chart", "chart/plot", "over"}},
      {"gone", {}},     // drew nothing this frame
      {"unknown", {}},  // no such window
  };
  for (const Case& c : cases) {
    EXPECT_EQ(owners(lists_up_to_window(data, id_of(c.window))), c.kept) << c.window;
  }
  EXPECT_TRUE(lists_up_to_window(ImDrawData{}, id_of("chart")).empty()) << "a frame with nothing drawn";
}

}  // namespace
