#pragma once
// A headless ImGui frame of a given display size and one draw list that each round starts empty, as a
// window's list does at each frame.
#include "headless_imgui.hpp"

#include <imgui.h>

#include <memory>

namespace qh_bench {

class FreshDrawList {
 public:
  FreshDrawList(float width, float height) : gui_(width, height) {
    ImGui::NewFrame();
    list_ = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
  }
  ~FreshDrawList() { ImGui::EndFrame(); }
  FreshDrawList(const FreshDrawList&) = delete;
  FreshDrawList& operator=(const FreshDrawList&) = delete;

  ImDrawList* fresh() {
    list_->_ResetForNewFrame();
    list_->PushClipRectFullScreen();
    list_->PushTextureID(ImGui::GetIO().Fonts->TexID);
    return list_.get();
  }

 private:
  qh_test::HeadlessImGui gui_;
  std::unique_ptr<ImDrawList> list_;
};

}  // namespace qh_bench
