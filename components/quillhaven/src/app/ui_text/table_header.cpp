/*
 * Draws texts that may be wider than their table column. A text that does not fit is cut at a
 * character boundary and ends in an ellipsis, and its full form moves to a tooltip. Headers and
 * cells share one path: measure the room left at the cursor, draw the fitted text, then pass the
 * original and the drawn text to the tooltip step, which compares them to learn whether anything
 * was cut.
 */
#include "quillhaven/app/ui_text/table_header.hpp"

#include <imgui.h>

namespace quillhaven::app::ui_text {
namespace {

// The byte length of the UTF-8 character that starts with `lead`; a stray continuation byte counts alone.
std::size_t character_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string fitted_header_text(std::string_view text, float width,
                               const std::function<float(std::string_view)>& measure) {
  if (measure(text) <= width) return std::string(text);
  // The ellipsis alone is the fallback, returned even when it is wider than the column.
  std::string best(kHeaderEllipsis);
  std::string candidate;
  for (std::size_t i = 0; i < text.size();) {
    // A character truncated at the end of the text is clamped, so `i` stops exactly at the text's
    // size.
    const std::size_t length = std::min(character_length(static_cast<unsigned char>(text[i])), text.size() - i);
    candidate.assign(text.substr(0, i + length));
    // A blank before the ellipsis reads as a cut word; it is left out.
    while (!candidate.empty() && candidate.back() == ' ') candidate.pop_back();
    candidate += kHeaderEllipsis;
    if (measure(candidate) > width) break;
    best = candidate;
    i += length;
  }
  return best;
}

std::string fitted_header_text(std::string_view text, float width) {
  return fitted_header_text(
      text, width, [](std::string_view part) { return ImGui::CalcTextSize(part.data(), part.data() + part.size()).x; });
}

void header_tooltip(std::string_view text, std::string_view shown, std::string_view hover) {
  const bool cut = shown != text;
  // ImGui answers for the last submitted item, so this call must directly follow the text or
  // selectable it belongs to.
  if ((!cut && hover.empty()) || !ImGui::IsItemHovered()) return;
  ImGui::BeginTooltip();
  if (cut) ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (!hover.empty()) ImGui::TextUnformatted(hover.data(), hover.data() + hover.size());
  ImGui::EndTooltip();
}

bool table_header(std::string_view text, bool clickable, std::string_view hover) {
  if (!clickable) {
    table_cell(text, hover);
    return false;
  }
  const std::string shown = fitted_header_text(text, ImGui::GetContentRegionAvail().x);
  // ImGui hides a label from "##" on; the suffix counts for the widget's id only.
  const bool clicked = ImGui::Selectable((shown + "##header").c_str(), false);
  header_tooltip(text, shown, hover);
  return clicked;
}

std::string table_cell(std::string_view text, std::string_view hover) {
  std::string shown = fitted_header_text(text, ImGui::GetContentRegionAvail().x);
  ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
  header_tooltip(text, shown, hover);
  return shown;
}

}  // namespace quillhaven::app::ui_text
