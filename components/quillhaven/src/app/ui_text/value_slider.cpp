#include "quillhaven/app/ui_text/value_slider.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace quillhaven::app::ui_text {
namespace {

struct Shown {
  std::array<char, 64> text{};
  int length = 0;
};

Shown shown(const char* format, float value) {
  Shown out;
  // The format is the caller's own constant or built from a translation with its "%" doubled.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int written = std::snprintf(out.text.data(), out.text.size(), format, static_cast<double>(value));
#pragma GCC diagnostic pop
  out.length = std::clamp(written, 0, static_cast<int>(out.text.size()) - 1);
  return out;
}

float width_of(const Shown& text) { return ImGui::CalcTextSize(text.text.data(), text.text.data() + text.length).x; }

}  // namespace

bool value_slider(const char* label, float& value, float min, float max, const char* format, int flags) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float total = ImGui::CalcItemWidth();
  const float value_width =
      std::max({width_of(shown(format, min)), width_of(shown(format, max)), width_of(shown(format, value))});
  // Never narrower than two grabs, so the frame still reads as a slider.
  const float frame_width = std::max(total - value_width - style.ItemInnerSpacing.x, 2.0F * style.GrabMinSize);

  ImGui::BeginGroup();
  ImGui::PushID(label);
  const ImGuiID id = ImGui::GetID("##slider");
  // While the value is typed in place, the field shows it as the format writes it.
  const bool typing = ImGui::TempInputIsActive(id);
  ImGui::SetNextItemWidth(frame_width);
  const float before = value;
  ImGui::SliderFloat("##slider", &value, min, max, typing ? format : "", flags);
  ImGui::PopID();
  if (value != before && !typing && (flags & ImGuiSliderFlags_NoRoundToFormat) == 0) {
    // Without a format in the frame ImGui does not round: the value takes the precision it is shown in.
    const float scale = std::pow(10.0F, static_cast<float>(ImParseFormatPrecision(format, 3)));
    value = std::clamp(std::round(value * scale) / scale, std::min(min, max), std::max(min, max));
  }

  ImGui::SameLine(0.0F, style.ItemInnerSpacing.x);
  const Shown text = shown(format, value);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text.text.data(), text.text.data() + text.length);
  const float rest = value_width - width_of(text);
  if (rest >= 1.0F) {
    ImGui::SameLine(0.0F, 0.0F);
    ImGui::Dummy(ImVec2(rest, 1.0F));
  }
  const char* label_end = ImGui::FindRenderedTextEnd(label);
  if (label_end != label) {
    ImGui::SameLine(0.0F, style.ItemInnerSpacing.x);
    ImGui::TextUnformatted(label, label_end);
  }
  ImGui::EndGroup();
  return value != before;
}

}  // namespace quillhaven::app::ui_text
