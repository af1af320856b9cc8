/*
 * Draws the basic ImGui items of the settings tab and reports each button, checkbox and text field
 * under its id right after drawing it. Sections share one column edge: set_column_right stores it,
 * and width_left measures from the cursor to it.
 */
#include "widgets.hpp"

#include <imgui_stdlib.h>

#include <algorithm>

namespace quillhaven::ui::settings::tab::detail {
namespace {

// One value for all callers, 0 until set_column_right is first called.
float& right_edge() {
  static float x = 0.0F;
  return x;
}

}  // namespace

void text(std::string_view value) { ImGui::TextUnformatted(value.data(), value.data() + value.size()); }

bool button(std::string_view text, std::string_view id) {
  const bool clicked = ImGui::Button(labelled(text, id).c_str());
  report_last_item(id);
  return clicked;
}

bool checkbox(std::string_view text, std::string_view id, bool& value) {
  const bool changed = ImGui::Checkbox(labelled(text, id).c_str(), &value);
  report_last_item(id);
  return changed;
}

bool input_text(std::string_view id, std::string_view hint, std::string& value, float width,
                ImGuiInputTextFlags flags) {
  const std::string label = "##" + std::string(id);
  const std::string hint_text(hint);
  // ImGui reads 0 as the default width and a negative width as an offset from the right edge.
  ImGui::SetNextItemWidth(std::max(width, 1.0F));
  const bool changed = ImGui::InputTextWithHint(label.c_str(), hint_text.c_str(), &value, flags);
  report_last_item(id);
  return changed;
}

float column_right() { return right_edge(); }
void set_column_right(float x) { right_edge() = x; }

float width_left() { return std::max(1.0F, right_edge() - ImGui::GetCursorScreenPos().x); }

float button_width(std::string_view text) {
  // The true leaves out text from "##" on, which a button does not show either.
  return ImGui::CalcTextSize(text.data(), text.data() + text.size(), true).x + ImGui::GetStyle().FramePadding.x * 2;
}

}  // namespace quillhaven::ui::settings::tab::detail
