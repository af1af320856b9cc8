/*
 * Shows a breakdown of the team advantage when the pointer rests on its label in the frame's
 * header. The label is already part of the drawn frame, so its box is worked out again from the
 * frame's draw commands, with text measured by the same font. The box is then clipped to the
 * visible region and tested against the pointer, and only a hit opens the tooltip.
 */
#include "quillhaven/replay/view/advantage_tooltip.hpp"

#include "krev_minimap_renderer/canvas/labels.hpp"
#include "krev_minimap_renderer/canvas/text.hpp"
#include "quillhaven/app/list_rows/list_rows.hpp"
#include "quillhaven/app/ui_text/labels.hpp"
#include "quillhaven/replay/video_export/pipeline.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <variant>

namespace quillhaven::replay::view {
namespace {

namespace mr = krev_minimap_renderer;
using window::DrawCommand;

using app::ui_text::label;
using app::ui_text::strong_label;

// Measures as the frame canvas draws: its primary font at the size times the fonts' own factor, in canvas
// pixels, then scaled to the screen.
MeasureText canvas_measure(std::shared_ptr<const window::GameFonts> fonts, float scale) {
  return [fonts = std::move(fonts), scale](std::string_view text, float size) -> TextExtent {
    // Without a font, or with a scale that is zero, negative or NaN, the text has no extent. This
    // also keeps the division below from using a zero scale.
    if (!fonts || !fonts->primary || !(scale > 0.0F)) return {};
    const float canvas_size = size / scale * fonts->primary_scale_factor;
    const mr::TextSize extent = mr::text_size(canvas_size, canvas_size, *fonts->primary, text);
    return {static_cast<float>(extent.width) * scale, static_cast<float>(extent.height) * scale};
  };
}

}  // namespace

// Gives the label's box in screen pixels, or nothing for a level above 3. Offsets are in canvas
// units and are multiplied by the scale, so they have to match the places where the header's text
// is drawn.
std::optional<ScreenRect> advantage_hover_box(const DrawCommand::ScoreBar* bar,
                                              const DrawCommand::TeamAdvantage& advantage, std::string_view level_name,
                                              const MapTransform& transform, const MeasureText& measure) {
  if (advantage.level > 3) return std::nullopt;
  const float s = transform.scale;
  const float x0 = transform.origin.x;
  const float y0 = transform.origin.y;
  const TextExtent label = measure(level_name, 11.0F * s);
  float x = 0.0F;
  if (bar != nullptr) {
    if (bar->advantage_side == 0) {
      // The label follows the left score and its extra text. At scale 1 and origin 0, a score 30
      // wide with no extra ends at 38, and the label starts at 44.
      float left_end = x0 + 8.0F * s + measure(std::to_string(bar->left_score), 14.0F * s).width;
      if (bar->left_extra) left_end += 4.0F * s + measure(*bar->left_extra, 12.0F * s).width;
      x = left_end + 6.0F * s;
    } else {
      // Mirrored from the right edge, and the label's own width is taken off too. With columns 800
      // wide, a score of 30 and a label of 60, the score starts at 762 and the label at 696.
      float right_start =
          x0 + transform.columns_width * s - 8.0F * s - measure(std::to_string(bar->right_score), 14.0F * s).width;
      if (bar->right_extra) right_start -= 4.0F * s + measure(*bar->right_extra, 12.0F * s).width;
      x = right_start - label.width - 6.0F * s;
    }
  } else {
    // With no score bar, the label ends 6 units left of the middle of the columns.
    x = x0 + transform.columns_width * s / 2.0F - label.width - 6.0F * s;
  }
  const float y = y0 + (kHeaderHeight * s - label.height) / 2.0F;
  return ScreenRect{{x, y}, {x + label.width, y + label.height}};
}

void advantage_tooltip_body(const std::optional<krev_core::TeamAdvantage>& estimate) {
  strong_label(quillhaven_i18n::text("ui.renderer.advantage.breakdown"));
  ImGui::Separator();
  // A missing estimate gives no rows, just like an empty breakdown. Both leave through the return
  // below, so the estimate can be read without a check after the table.
  const auto rows =
      estimate ? krev_core::advantage_breakdown_rows(*estimate) : std::vector<krev_core::AdvantageBreakdownRow>{};
  if (rows.empty()) {
    label(quillhaven_i18n::text("ui.renderer.advantage.team_eliminated"));
    return;
  }
  if (ImGui::BeginTable("adv_grid", 2)) {
    app::list_rows::show_breakdown_rows(rows);
    ImGui::EndTable();
  }
  if (!estimate->all_known) label(quillhaven_i18n::text("ui.renderer.advantage.hp_incomplete"));
}

void advantage_tooltip(MapFrame& frame) {
  std::optional<DrawCommand::ScoreBar> bar;
  std::optional<DrawCommand::TeamAdvantage> advantage;
  std::shared_ptr<const window::GameFonts> fonts;
  // The commands are copied out under the lock, and the measuring and drawing happen after it is
  // released. The first command of each kind is the one used.
  frame.window.shared->with([&](const window::RendererSharedState& s) {
    fonts = s.game_fonts;
    if (!s.frame) return;
    for (const DrawCommand& command : s.frame->commands) {
      if (const auto* b = std::get_if<DrawCommand::ScoreBar>(&command.value); b != nullptr && !bar) bar = *b;
      if (const auto* a = std::get_if<DrawCommand::TeamAdvantage>(&command.value); a != nullptr && !advantage) {
        advantage = *a;
      }
      if (bar && advantage) break;
    }
  });
  if (!advantage || advantage->level > 3) return;
  const std::string level_name =
      video_export::translated_labels()->text(mr::HudLabel{mr::HudLabel::Advantage{advantage->level}});
  const auto box = advantage_hover_box(bar ? &*bar : nullptr, *advantage, level_name, frame.transform,
                                       canvas_measure(fonts, frame.transform.scale));
  if (!box) return;
  // When the map is zoomed or moved, the label may lie partly outside the region, and the hidden
  // part must not react. The test below drops an empty overlap, and NaN sizes with it.
  const ScreenRect area{{std::max(box->min.x, frame.region.min.x), std::max(box->min.y, frame.region.min.y)},
                        {std::min(box->max.x, frame.region.max.x), std::min(box->max.y, frame.region.max.y)}};
  if (!(area.max.x > area.min.x) || !(area.max.y > area.min.y)) return;
  if (!frame.hovered || !frame.pointer || !area.contains(*frame.pointer)) return;
  ImGui::PushID("advantage_tooltip");
  ImGui::BeginTooltip();
  advantage_tooltip_body(advantage->estimate);
  ImGui::EndTooltip();
  ImGui::PopID();
}

}  // namespace quillhaven::replay::view
