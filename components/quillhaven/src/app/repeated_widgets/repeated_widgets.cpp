/*
 * Draws small ImGui pieces at the cursor of the current window: a spinner, a clickable name list,
 * centred text, rows of one frame's height and a row that wraps its items. WrapRow places an item
 * by a width the caller gives, or by the width measured when the item was last drawn, which it
 * keeps in the window's state storage. The width helpers at the end compute sizes that can be
 * given to it before a widget is drawn.
 */
#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"

#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <variant>

namespace quillhaven::app::repeated_widgets {

// Keeps the order of the results and any duplicates; other outcomes are skipped.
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
  // All sizes follow the frame height. At 20 pixels the radius is 7 and the stroke 2, so the ring
  // reaches 8 from the centre and stays inside its square.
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

// `clicked` is written only on a click, so the caller must reset it between uses. It receives a
// copy and doesn't depend on the list afterwards.
void stream_name_list(std::span<const std::string> candidates, std::optional<std::string>& clicked) {
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // Each selectable has the same label, so the index is what keeps their ids apart, even for
    // equal names.
    ImGui::PushID(static_cast<int>(i));
    // The name is outside text: it is drawn as text over the selectable, never used as an id.
    const std::string& name = candidates[i];
    const float start = ImGui::GetCursorPosX();
    const ImVec2 size = ImGui::CalcTextSize(name.data(), name.data() + name.size());
    if (ImGui::Selectable("##name", false, 0, size)) clicked = name;
    // Goes back to where the selectable began, so that the name lies on top of it.
    ImGui::SameLine(start);
    ImGui::TextUnformatted(name.data(), name.data() + name.size());
    ImGui::PopID();
  }
}

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// The lines ImGui's own wrapping makes of `text` at `width`, without the blanks at a break.
std::vector<std::string_view> wrapped_lines(std::string_view text, float width) {
  const ImFont* font = ImGui::GetFont();
  const float scale = ImGui::GetFontSize() / font->FontSize;
  std::vector<std::string_view> lines;
  std::size_t paragraph = 0;
  while (paragraph <= text.size()) {
    // Without a further newline the paragraph ends at the end of the text. Setting `paragraph` one
    // past that ends the loop, so "a\n" gives two lines, the second empty, and empty text gives
    // one.
    const std::size_t newline = std::min(text.find('\n', paragraph), text.size());
    const char* at = text.data() + paragraph;
    const char* const end = text.data() + newline;
    if (at == end) lines.emplace_back();
    while (at < end) {
      // `stop` is where ImGui would break the line. Blanks before it are cut from this line and
      // blanks after it are skipped, so neither shifts the centring; blanks that open a paragraph
      // stay.
      const char* stop = font->CalcWordWrapPositionA(scale, at, end, width);
      // Where not even one character fits, it takes a line; a break never falls inside a character.
      if (stop <= at) stop = at + 1;
      while (stop < end && (static_cast<unsigned char>(*stop) & 0xC0U) == 0x80U) ++stop;
      const char* last = stop;
      while (last > at && blank(last[-1])) --last;
      lines.emplace_back(at, static_cast<std::size_t>(last - at));
      at = stop;
      while (at < end && blank(*at)) ++at;
    }
    paragraph = newline + 1;
  }
  return lines;
}

}  // namespace

// Centres the block vertically and each line by its own width. Three lines of 13 with a spacing of
// 4 are 47 high, so in 147 of free height they start 50 lower. Text too large for the space starts
// at the cursor instead of moving up or left.
void centred_text(std::string_view text) {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const std::vector<std::string_view> lines = wrapped_lines(text, std::max(avail.x, 1.0F));
  const float count = static_cast<float>(lines.size());
  const float height = count * ImGui::GetTextLineHeight() + (count - 1.0F) * ImGui::GetStyle().ItemSpacing.y;
  const float left = ImGui::GetCursorPosX();
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.0F, (avail.y - height) / 2));
  for (const std::string_view line : lines) {
    const float width = ImGui::CalcTextSize(line.data(), line.data() + line.size()).x;
    ImGui::SetCursorPosX(left + std::max(0.0F, (avail.x - width) / 2));
    ImGui::TextUnformatted(line.data(), line.data() + line.size());
  }
}

namespace detail {

// Opens an id scope and a group that end_plan_row must close. The index is the id, so it must be
// unique among rows in the same id scope.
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

// The id is taken within the current ImGui id stack and is the base of the stored widths' keys.
// `right` is a screen x coordinate, not a width; without it the row ends at the content region.
WrapRow::WrapRow(std::string_view id, std::optional<float> right)
    : id_(ImGui::GetID(id.data(), id.data() + id.size())), right_(right) {}

WrapRow::~WrapRow() { end(); }

void WrapRow::item(float width) {
  keep_measured();
  place(width);
}

// For an item of unknown width. The first time the stored width is 0, so it stays on the line if
// any room is left; from the next frame its measured width decides.
void WrapRow::item() {
  keep_measured();
  // The key must be made before place() advances the index; keep_measured goes back by one to
  // reach the same key.
  const ImGuiID key = ImHashData(&index_, sizeof(index_), id_);
  place(ImGui::GetStateStorage()->GetFloat(key, 0.0F));
  measuring_ = true;
  start_x_ = ImGui::GetCursorScreenPos().x;
}

void WrapRow::separator() {
  item(ImGui::GetStyle().ItemSpacing.x + 1.0F);
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
}

// Call this before drawing anything else in the window, or the last item's measured width would
// include it. The destructor's second call then does nothing.
void WrapRow::end() { keep_measured(); }

void WrapRow::place(float width) {
  if (!first_) {
    ImGui::SameLine();
    const float room = right_ ? *right_ - ImGui::GetCursorScreenPos().x : ImGui::GetContentRegionAvail().x;
    // NewLine undoes the SameLine above, so an item that doesn't fit starts the next line.
    if (width > room) ImGui::NewLine();
  }
  first_ = false;
  ++index_;
}

void WrapRow::keep_measured() {
  if (!measuring_) return;
  measuring_ = false;
  // The window's own end of its last item: a combo's open list or a tooltip is another window and leaves it be.
  const float width = ImGui::GetCurrentWindow()->DC.CursorPosPrevLine.x - start_x_;
  const unsigned index = index_ - 1;
  ImGui::GetStateStorage()->SetFloat(ImHashData(&index, sizeof(index), id_), std::max(width, 0.0F));
}

// Text from "##" on is left out, as ImGui hides it in labels: "Save###id" measures as "Save".
float text_width(std::string_view text) { return ImGui::CalcTextSize(text.data(), text.data() + text.size(), true).x; }
float button_width(std::string_view label) { return text_width(label) + 2.0F * ImGui::GetStyle().FramePadding.x; }
float checkbox_width(std::string_view label) {
  return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + text_width(label);
}
float combo_width(std::string_view shown) { return text_width(shown) + ImGui::GetFrameHeight() * 2.0F; }

}  // namespace quillhaven::app::repeated_widgets
