#include "quillhaven/ui/player_tracker/row_fades.hpp"

#include <imgui_internal.h>

#include <algorithm>

namespace quillhaven::ui::player_tracker {
namespace {

// Value and frame share the id: the frame sits under a key derived from it.
ImGuiID frame_key(ImGuiID id) { return ImHashStr("frame", 0, id); }

ImGuiID row_id(std::string_view id_text, std::size_t position) {
  const std::uint64_t at = position;
  return ImHashData(&at, sizeof at, ImHashStr(id_text.data(), id_text.size()));
}

template <class IsExpanded>
std::map<std::size_t, float> fades(std::string_view id_text, std::size_t count, IsExpanded is_expanded) {
  std::map<std::size_t, float> out;
  for (std::size_t i = 0; i < count; ++i) {
    const float value = animate_bool(row_id(id_text, i), is_expanded(i));
    if (value > 0.0F) out.emplace(i, value);
  }
  return out;
}

}  // namespace

float animate_bool(ImGuiID id, bool target) {
  // By value: a reference into the storage moves when another key is added.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const float goal = target ? 1.0F : 0.0F;
  float value = storage->GetFloat(id, -1.0F);
  const int frame = storage->GetInt(frame_key(id), -1);
  const int now = ImGui::GetFrameCount();
  if (value < 0.0F) {
    value = goal;
  } else if (frame != now) {
    // Frames in which nobody asked still count, so a row that comes back into view has moved on.
    const float elapsed = static_cast<float>(std::max(now - frame, 1)) * ImGui::GetIO().DeltaTime;
    const float step = elapsed / kBoolAnimationSeconds;
    value = goal > value ? std::min(goal, value + step) : std::max(goal, value - step);
  }
  storage->SetFloat(id, value);
  storage->SetInt(frame_key(id), now);
  return value;
}

std::optional<float> animate_row(ImGuiID id, bool open) {
  ImGuiStorage* storage = ImGui::GetStateStorage();
  if (storage->GetFloat(id, -1.0F) <= 0.0F) {
    if (!open) return std::nullopt;
    // As if seen closed in the frame before, so this frame moves it by one step.
    storage->SetFloat(id, 0.0F);
    storage->SetInt(frame_key(id), ImGui::GetFrameCount() - 1);
  }
  const float value = animate_bool(id, open);
  if (value <= 0.0F) return std::nullopt;
  return value;
}

std::map<std::size_t, float> expanded_row_fades(std::string_view id_text, std::span<const AccountId> rows,
                                                const std::set<AccountId>& expanded) {
  return fades(id_text, rows.size(), [&](std::size_t i) { return expanded.contains(rows[i]); });
}

std::map<std::size_t, float> expanded_row_fades(std::string_view id_text, std::span<const ClanRow> rows,
                                                const std::set<std::string>& expanded) {
  return fades(id_text, rows.size(), [&](std::size_t i) { return expanded.contains(rows[i].clan); });
}

}  // namespace quillhaven::ui::player_tracker
