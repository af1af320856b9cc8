/*
 * Shows the armour thickness legend in a floating window and keeps its visibility, fold state and
 * position in the persisted records. show_legend_window copies that state out under a read lock,
 * draws with no lock held, and takes the write lock again only if the user moved, folded or closed
 * the window. The rows come from the body callback; thickness_legend_body has the matching form
 * and draws one swatch and label per colour band.
 */
#include "quillhaven/armor_viewer/legend_window/legend_window.hpp"

#include "krev_core/saturating_cast.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

namespace quillhaven::armor_viewer::legend_window {

namespace {

// 204 of 255 makes the swatches 80 percent opaque, whatever alpha the band itself has.
constexpr std::uint8_t kRowAlpha = 204;

// Maps 0 to 1 onto 0 to 255; the saturating cast holds a component above 1 at 255 instead of
// letting it wrap.
std::uint8_t channel(float component) { return krev_core::saturating_cast<std::uint8_t>(component * 255.0F); }

std::string whole_mm(float mm) { return std::to_string(krev_core::saturating_cast<std::int64_t>(mm)); }

}  // namespace

LegendRow legend_row(const ArmorLegendEntry& band) {
  LegendRow row;
  row.rgba = {channel(band.color[0]), channel(band.color[1]), channel(band.color[2]), kRowAlpha};
  // An upper limit of 999 or more counts as open-ended: 400 to 999 reads "400+ mm", while 25 to 50
  // reads "25-50 mm".
  row.range = band.max_mm >= 999.0F ? whole_mm(band.min_mm) + "+ mm"
                                    : whole_mm(band.min_mm) + "-" + whole_mm(band.max_mm) + " mm";
  return row;
}

void legend_row_ui(const ArmorLegendEntry& band) {
  const LegendRow row = legend_row(band);
  const ImU32 colour = IM_COL32(row.rgba[0], row.rgba[1], row.rgba[2], row.rgba[3]);
  // The label in the window's font, so it reads as every other text does; the swatch grows with it.
  const float line = ImGui::GetTextLineHeight();
  // Rounded to whole pixels to keep the edges sharp: a text line of 15 gives a swatch of 18 by 12,
  // set 2 pixels down to centre it.
  const ImVec2 swatch{std::round(line * 1.2F), std::round(line * 0.8F)};
  const ImVec2 corner = ImGui::GetCursorScreenPos();
  // Reserves the full line height and not just the swatch's, so the label placed beside it lines
  // up. The corner has to be read before this moves the cursor.
  ImGui::Dummy({swatch.x, line});
  const ImVec2 top{corner.x, corner.y + std::round((line - swatch.y) / 2)};
  ImGui::GetWindowDrawList()->AddRectFilled(top, {top.x + swatch.x, top.y + swatch.y}, colour, 2.0F);
  ImGui::SameLine();
  ImGui::TextUnformatted(row.range.c_str(), row.range.c_str() + row.range.size());
}

void thickness_legend_body() {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4, 2});
  const auto bands = dovuzeruro::game_params::ttx::armor_color_legend();
  for (std::size_t i = 0; i < bands.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    legend_row_ui(bands[i]);
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
}

// Clamps each axis by itself. The low edge wins when the window is larger than the area: in an
// area from 0 to 100, an extent of 150 at 20 gives min(20, -50) = -50 and then max(0, -50) = 0, so
// the title bar's start stays reachable. A NaN also lands on the low edge.
std::pair<float, float> corner_inside(std::pair<float, float> corner, std::pair<float, float> size,
                                      const LegendArea& area) {
  const auto axis = [](float at, float extent, float low, float high) {
    if (std::isnan(at)) return low;
    return std::max(low, std::min(at, high - extent));
  };
  return {axis(corner.first, size.first, area.min.first, area.max.first),
          axis(corner.second, size.second, area.min.second, area.max.second)};
}

void show_legend_window(state::records::PersistedRecordsHandle& records, std::optional<bool> legend_toggle,
                        bool ship_loaded, const LegendBody& body, const LegendArea& area) {
  // Stored before the check for a ship, so a toggle made without one still counts later. The lock
  // ends with this block, before the read lock is requested.
  if (legend_toggle) {
    auto lock = records.write();
    records.value().armor_viewer_defaults.show_legend = *legend_toggle;
  }
  if (!ship_loaded) return;

  bool show = false;
  bool collapsed = false;
  std::optional<std::pair<float, float>> stored;
  {
    // The values are copied so that the lock is released before body runs and before the write
    // lock at the end is taken.
    auto lock = records.read();
    const state::armor_viewer::ArmorViewerDefaults& defaults = records.value().armor_viewer_defaults;
    show = defaults.show_legend;
    collapsed = defaults.legend_collapsed;
    stored = defaults.legend_pos;
  }
  if (!show) return;

  const std::string_view shown_title = quillhaven_i18n::text("ui.armor.armor_thickness");
  const std::string title = std::string(shown_title) + "###armor_legend_global";
  // Placed from the store only as it appears, so that a drag is not undone on the next frame; afterwards
  // moved only when it left its area (a drag, or the area shrank).
  const ImGuiWindow* last = ImGui::FindWindowByName(title.c_str());
  // This is the size from the last frame. A window not drawn before has none, so on first showing
  // only its corner is kept inside the area.
  const std::pair<float, float> size = last != nullptr ? std::pair{last->Size.x, last->Size.y} : std::pair{0.0F, 0.0F};
  if (last != nullptr && last->WasActive) {
    const auto inside = corner_inside({last->Pos.x, last->Pos.y}, size, area);
    if (inside.first != last->Pos.x || inside.second != last->Pos.y)
      ImGui::SetNextWindowPos({inside.first, inside.second}, ImGuiCond_Always);
  } else {
    const auto start = std::pair{area.min.first + kLegendStart.first, area.min.second + kLegendStart.second};
    const auto corner = corner_inside(stored.value_or(start), size, area);
    ImGui::SetNextWindowPos({corner.first, corner.second}, ImGuiCond_Appearing);
  }
  // Applied only as the window appears; on every frame it would undo the user's click on the fold
  // arrow.
  ImGui::SetNextWindowCollapsed(collapsed, ImGuiCond_Appearing);
  // Wide enough for the whole title beside the fold arrow and the close button, which sizing to the rows
  // alone would cut.
  const ImGuiStyle& style = ImGui::GetStyle();
  // Measures the visible title without the "###" id, and allows two font sizes plus padding for
  // the two buttons.
  const float title_width = ImGui::CalcTextSize(shown_title.data(), shown_title.data() + shown_title.size()).x +
                            2 * ImGui::GetFontSize() + 2 * style.FramePadding.x + 2 * style.ItemInnerSpacing.x;
  ImGui::SetNextWindowSizeConstraints({title_width, 0}, {FLT_MAX, FLT_MAX});
  bool open = true;
  // Begin returns false for a folded window, which skips the body, but End is still required. Fold
  // state and position are read before End because they refer to the current window.
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_AlwaysAutoResize)) {
    if (body) {
      body();
    } else {
      const auto text = quillhaven_i18n::text("ui.messages.feature_unavailable");
      ImGui::TextUnformatted(text.data(), text.data() + text.size());
    }
  }
  const bool now_collapsed = ImGui::IsWindowCollapsed();
  const ImVec2 now = ImGui::GetWindowPos();
  ImGui::End();

  // Half a pixel of tolerance: stored 100 and now 100.4 is no move, 100.6 is one. With nothing
  // stored it counts as moved, so the first showing saves a position.
  const bool moved = !stored || std::abs(now.x - stored->first) > 0.5F || std::abs(now.y - stored->second) > 0.5F;
  if (!moved && open && now_collapsed == collapsed) return;
  auto lock = records.write();
  state::armor_viewer::ArmorViewerDefaults& defaults = records.value().armor_viewer_defaults;
  // The close button clears open, so the next call finds show_legend false and returns before
  // drawing.
  defaults.show_legend = open;
  defaults.legend_collapsed = now_collapsed;
  defaults.legend_pos = std::pair{now.x, now.y};
}

}  // namespace quillhaven::armor_viewer::legend_window
