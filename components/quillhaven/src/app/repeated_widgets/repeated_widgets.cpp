#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"

#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <cmath>
#include <variant>

namespace quillhaven::app::repeated_widgets {

std::vector<std::pair<std::string, std::uint32_t>> builds_needing_repair(
    const std::vector<state::task::BuildValidation>& results) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  for (const auto& result : results) {
    if (std::holds_alternative<state::task::BuildValidationOutcome::NeedsRepair>(result.outcome.value)) {
      out.emplace_back(result.version, result.build);
    }
  }
  return out;
}

void reading_directory_row() { spinner_with_label(quillhaven_i18n::text("ui.messages.reading_replay_directory")); }

void spinner_with_label(std::string_view label) {
  const float side = ImGui::GetFrameHeight();
  const ImVec2 corner = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(side, side));
  // Three quarters of a ring turning once a second.
  const float radius = side * 0.35F;
  const ImVec2 centre(corner.x + side * 0.5F, corner.y + side * 0.5F);
  const float start = static_cast<float>(ImGui::GetTime()) * 6.2831853F;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PathArcTo(centre, radius, start, start + 4.712389F, 24);
  draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, side * 0.1F);
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label.data(), label.data() + label.size());
}

void stream_name_list(std::span<const std::string> candidates, std::optional<std::string>& clicked) {
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    // The name is outside text: it is drawn as text over the selectable, never used as an id.
    const std::string& name = candidates[i];
    const float start = ImGui::GetCursorPosX();
    const ImVec2 size = ImGui::CalcTextSize(name.data(), name.data() + name.size());
    if (ImGui::Selectable("##name", false, 0, size)) clicked = name;
    ImGui::SameLine(start);
    ImGui::TextUnformatted(name.data(), name.data() + name.size());
    ImGui::PopID();
  }
}

namespace detail {

void begin_plan_row(std::size_t index) {
  ImGui::PushID(static_cast<int>(index));
  ImGui::BeginGroup();
  const float height = ImGui::GetFrameHeight();
  const float width = ImGui::GetContentRegionAvail().x;
  // Reserve the full row first so every row is as wide as the space left and one frame high.
  const ImVec2 start = ImGui::GetCursorPos();
  ImGui::Dummy(ImVec2(width, height));
  ImGui::SetCursorPos(start);
  ImGui::AlignTextToFramePadding();
}

void end_plan_row() {
  ImGui::EndGroup();
  ImGui::PopID();
}

}  // namespace detail

}  // namespace quillhaven::app::repeated_widgets
