/*
 * Draws small interactive pieces with ImGui and resolves leaf ids to replays. The speed buttons
 * and the chart options body both guard their state with a lock: the buttons hold it just to read
 * or store the speed, the options body for its whole draw, callback included.
 */
#include "quillhaven/ui/inspector/report_texts/view_pieces.hpp"

#include <imgui.h>

#include <algorithm>

namespace quillhaven::ui::inspector::report_texts {

bool timeline_event_line(std::string_view text, Rgba color) {
  // The text is drawn over an invisible button, so outside text is never an id; the caller pushes the
  // line's index as its id.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  // InvisibleButton asserts on a zero size, so empty text still gets a 1 by 1 pixel hit area.
  const bool clicked = ImGui::InvisibleButton("timeline_line", ImVec2(std::max(size.x, 1.0F), std::max(size.y, 1.0F)));
  ImGui::GetWindowDrawList()->AddText(at, IM_COL32(color.r, color.g, color.b, color.a), text.data(),
                                      text.data() + text.size());
  return clicked;
}

void playback_speed_buttons(PlaybackSpeedPorts& ports) {
  float current = 0;
  {
    std::lock_guard lock(ports.state_lock);
    current = ports.current_speed;
  }
  for (std::size_t i = 0; i < PLAYBACK_SPEEDS.size(); ++i) {
    const float speed = PLAYBACK_SPEEDS[i];
    if (i != 0) ImGui::SameLine();
    ImGui::PushID(static_cast<int>(i));
    const std::string label = playback_speed_label(speed);
    const ImVec2 size = ImGui::CalcTextSize(label.c_str());
    if (ImGui::Selectable(label.c_str(), current == speed, ImGuiSelectableFlags_None, size)) {
      // The callback runs before the lock is taken, so it may lock state_lock itself without a
      // deadlock.
      if (ports.send_set_speed) ports.send_set_speed(speed);
      std::lock_guard lock(ports.state_lock);
      ports.current_speed = speed;
    }
    ImGui::PopID();
  }
}

std::vector<ListedReplay> group_replays(std::span<const state::ui_memory::GuiId> leaf_ids,
                                        const std::map<state::ui_memory::GuiId, ListedReplay>& leaf_replays) {
  std::vector<ListedReplay> out;
  for (const auto id : leaf_ids) {
    // Ids without a replay are skipped; the rest keep the order of leaf_ids, repeats included.
    if (const auto it = leaf_replays.find(id); it != leaf_replays.end()) out.push_back(it->second);
  }
  return out;
}

void chart_options_body(std::uint64_t chart_id, ChartOptionsState state,
                        const std::function<void(state::tabs::stats::SessionStatsChartConfig&)>& chart_options) {
  state.change_counter.fetch_add(1);
  std::unique_lock lock(state.lock);
  auto& config = state.configs.try_emplace(chart_id).first->second;
  const float height = std::min(CHART_OPTIONS_MAX_HEIGHT, std::max(64.0F, ImGui::GetContentRegionAvail().y));
  if (ImGui::BeginChild("chart_options", ImVec2(0, height))) {
    // Runs with state.lock held, so the callback must not take that lock again.
    if (chart_options) chart_options(config);
  }
  // ImGui needs EndChild even when BeginChild returned false.
  ImGui::EndChild();
}

}  // namespace quillhaven::ui::inspector::report_texts
