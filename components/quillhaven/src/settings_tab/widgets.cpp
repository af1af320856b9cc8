/*
 * Wraps ImGui widgets so that they take string views and separate ids, and reports the screen
 * rectangle of buttons, checkboxes and text fields to an optional sink. The sink and the column's
 * right edge are static state shared by all callers, so the edge must be set before width_left()
 * gives a useful width.
 */
#include "widgets.hpp"

#include <algorithm>

namespace quillhaven::settings_tab::detail {
namespace {

ItemSink& item_sink() {
  static ItemSink sink;
  return sink;
}

float& right_edge() {
  static float x = 0.0F;
  return x;
}

int resize_string(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* value = static_cast<std::string*>(data->UserData);
    value->resize(static_cast<std::size_t>(data->BufTextLen));
    // Resizing may move the string's storage, so ImGui needs the new pointer.
    data->Buf = value->data();
  }
  return 0;
}

}  // namespace

void set_item_sink(ItemSink sink) { item_sink() = std::move(sink); }

void report_last_item(std::string_view id) {
  // Widgets must call this before submitting another item, as ImGui only knows the last one's
  // rectangle.
  if (item_sink()) item_sink()(id, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

std::string labelled(std::string_view text, std::string_view id) {
  std::string out(text);
  // ImGui derives the widget's identity from "###" onwards, so the visible text can change without
  // losing state.
  out += "###";
  out += id;
  return out;
}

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

bool input_text(std::string_view id, std::string_view hint, std::string& value, float width, ImGuiInputTextFlags flags) {
  const std::string label = "##" + std::string(id);
  const std::string hint_text(hint);
  ImGui::SetNextItemWidth(std::max(width, 1.0F));
  // The extra byte is the terminator, which capacity() does not count.
  const bool changed = ImGui::InputTextWithHint(label.c_str(), hint_text.c_str(), value.data(), value.capacity() + 1,
                                                flags | ImGuiInputTextFlags_CallbackResize, resize_string, &value);
  report_last_item(id);
  return changed;
}

float column_right() { return right_edge(); }
void set_column_right(float x) { right_edge() = x; }

// With the edge at 500, a cursor at 380 gives 120 and one at 510 gives 1.
float width_left() { return std::max(1.0F, right_edge() - ImGui::GetCursorScreenPos().x); }

float button_width(std::string_view text) {
  return ImGui::CalcTextSize(text.data(), text.data() + text.size(), true).x + ImGui::GetStyle().FramePadding.x * 2;
}

}  // namespace quillhaven::settings_tab::detail
