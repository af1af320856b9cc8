// What the frame loop reads of ImGui's state after a frame: whether the next frame would show something
// else without any input.

#include "quillhaven/app/shell/frame_activity.hpp"

#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <functional>
#include <map>
#include <string>

namespace {

using quillhaven::app::shell::frame_unsettled;
using quillhaven::app::shell::FrameActivity;
using quillhaven::app::shell::read_frame_activity;

constexpr std::array<const char*, 3> kItems = {"first", "second", "third"};

// One window with a combo, a context menu, a text field and a button that opens a modal. Every frame
// records what the combo box showed and where the items were.
class Scene : public testing::Test {
 protected:
  // One frame with the mouse at `mouse` and its buttons as given; true when the frame left work behind.
  bool frame(ImVec2 at, bool left = false, bool right = false) {
    ImGui::GetIO().MouseDown[1] = right;
    gui.frame([&] { draw(); }, at, left);
    ImGui::GetIO().MouseDown[1] = false;
    const FrameActivity now = read_frame_activity();
    unsettled = frame_unsettled(last, now);
    last = now;
    return unsettled;
  }
  bool frame() { return frame(mouse); }
  // The frames the loop draws once input stops: one more while the last one left work behind.
  int settle() {
    int frames = 0;
    while (unsettled && frames < 20) {
      frame();
      ++frames;
    }
    return frames;
  }
  // A press and a release, each in its own frame, at the centre of `id`; true when the release frame
  // left work behind.
  bool click(const std::string& id, bool right = false) {
    EXPECT_TRUE(items.contains(id)) << id;
    mouse = items[id];
    frame(mouse);
    frame(mouse, !right, right);
    return frame(mouse);
  }

  void draw() {
    items.clear();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("scene", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    shown = kItems[current];
    if (ImGui::BeginCombo("##pick", kItems[current])) {
      for (int i = 0; i < static_cast<int>(kItems.size()); ++i) {
        if (ImGui::Selectable(kItems[i], i == current)) current = i;
        remember("item_" + std::to_string(i));
      }
      ImGui::EndCombo();
    }
    remember("combo");
    ImGui::Button("target");
    remember("target");
    if (ImGui::BeginPopupContextItem("menu")) {
      ImGui::MenuItem("entry");
      remember("entry");
      ImGui::EndPopup();
    }
    ImGui::InputText("##field", field.data(), field.size());
    remember("field");
    if (ImGui::Button("modal")) ImGui::OpenPopup("question");
    remember("modal");
    if (ImGui::BeginPopupModal("question", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
      ImGui::TextUnformatted("Sure?");
      if (ImGui::Button("close")) ImGui::CloseCurrentPopup();
      remember("close");
      ImGui::EndPopup();
    }
    ImGui::End();
  }
  void remember(const std::string& id) {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    items[id] = ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
  }

  qh_test::HeadlessImGui gui{800, 600};
  FrameActivity last;
  bool unsettled = true;
  ImVec2 mouse{700, 500};  // over nothing
  std::map<std::string, ImVec2> items;
  int current = 0;
  std::string shown;
  std::array<char, 64> field{};
};

TEST_F(Scene, StillFramesSettleAndStaySettled) {
  settle();
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(frame()) << i;
  EXPECT_EQ(last, read_frame_activity());
}

TEST_F(Scene, ChosenComboEntryShowsOnlyInTheFrameAfterTheChoice) {
  settle();
  click("combo");
  settle();
  ASSERT_TRUE(items.contains("item_2")) << "the combo's list is open";
  EXPECT_TRUE(click("item_2"));
  EXPECT_EQ(current, 2);
  EXPECT_EQ(shown, "first") << "the frame of the choice drew the box before the choice";
  EXPECT_GE(settle(), 1);
  EXPECT_EQ(shown, "third");
  EXPECT_FALSE(items.contains("item_0")) << "the list has closed";
}

TEST_F(Scene, ContextMenuAndModalAreLaidOutBeforeTheLoopWaits) {
  settle();
  EXPECT_TRUE(click("target", true)) << "the menu opens on the release, hidden while it is measured";
  EXPECT_GE(settle(), 1);
  ASSERT_TRUE(items.contains("entry"));
  const ImGuiWindow* menu = ImGui::GetCurrentContext()->OpenPopupStack.back().Window;
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->HiddenFramesCannotSkipItems, 0);
  EXPECT_EQ(menu->HiddenFramesCanSkipItems, 0);

  // A press elsewhere closes it; the frame after shows it gone.
  mouse = ImVec2(700, 500);
  frame(mouse);
  EXPECT_TRUE(frame(mouse, true));
  EXPECT_GE(settle(), 1);
  EXPECT_FALSE(items.contains("entry"));

  EXPECT_TRUE(click("modal"));
  EXPECT_GE(settle(), 1);
  EXPECT_TRUE(items.contains("close"));
  EXPECT_FALSE(read_frame_activity().windows_hidden);
}

TEST_F(Scene, TextFieldFocusAndKeyboardNavigationAskForTheNextFrame) {
  settle();
  EXPECT_TRUE(click("field")) << "the field took the keyboard";
  EXPECT_TRUE(read_frame_activity().want_text_input);
  settle();
  gui.press(ImGuiKey_Escape);
  EXPECT_TRUE(frame()) << "the field let the keyboard go";
  settle();
  EXPECT_FALSE(read_frame_activity().want_text_input);

  ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  settle();
  gui.press(ImGuiKey_DownArrow);
  EXPECT_TRUE(frame()) << "the move lands on the next frame";
  const auto before = read_frame_activity().nav_id;
  settle();
  EXPECT_NE(read_frame_activity().nav_id, before);
}

}  // namespace
