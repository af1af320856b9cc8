#include "quillhaven/armor_viewer/legend_window/legend_window.hpp"

#include "quillhaven/util/i18n/translations.hpp"

#include <imgui.h>

#include <cmath>
#include <string>

namespace quillhaven::armor_viewer {

void show_legend_window(db::PersistedRecordsHandle& records, std::optional<bool> legend_toggle, bool ship_loaded,
                        const LegendBody& body) {
  if (legend_toggle) {
    auto lock = records.write();
    records.value().armor_viewer_defaults.show_legend = *legend_toggle;
  }
  if (!ship_loaded) return;

  bool show = false;
  bool collapsed = false;
  std::optional<std::pair<float, float>> stored;
  {
    auto lock = records.read();
    const ArmorViewerDefaults& defaults = records.value().armor_viewer_defaults;
    show = defaults.show_legend;
    collapsed = defaults.legend_collapsed;
    stored = defaults.legend_pos;
  }
  if (!show) return;

  const auto corner = stored.value_or(kLegendStart);
  // Placed only as it appears, so that a drag is not undone on the next frame.
  ImGui::SetNextWindowPos({corner.first, corner.second}, ImGuiCond_Appearing);
  ImGui::SetNextWindowCollapsed(collapsed, ImGuiCond_Appearing);
  const std::string title = std::string(i18n::text("ui.armor.armor_thickness")) + "###armor_legend_global";
  bool open = true;
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_AlwaysAutoResize)) {
    if (body) {
      body();
    } else {
      const auto text = i18n::text("ui.messages.feature_unavailable");
      ImGui::TextUnformatted(text.data(), text.data() + text.size());
    }
  }
  const bool now_collapsed = ImGui::IsWindowCollapsed();
  const ImVec2 now = ImGui::GetWindowPos();
  ImGui::End();

  const bool moved = !stored || std::abs(now.x - stored->first) > 0.5F || std::abs(now.y - stored->second) > 0.5F;
  if (!moved && open && now_collapsed == collapsed) return;
  auto lock = records.write();
  ArmorViewerDefaults& defaults = records.value().armor_viewer_defaults;
  defaults.show_legend = open;
  defaults.legend_collapsed = now_collapsed;
  defaults.legend_pos = std::pair{now.x, now.y};
}

}  // namespace quillhaven::armor_viewer
