#include "quillhaven/app/status_area/status_row.hpp"

#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"
#include "quillhaven/app/ui_text/contrast.hpp"
#include "quillhaven/app/ui_text/table_header.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_i18n/worded.hpp"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <source_location>
#include <string>

namespace quillhaven::app::status_area {

namespace {

// A spinner turns smoothly enough at this rate without keeping a core busy.
constexpr std::chrono::milliseconds kSpinnerFrame{50};
// Wide enough for "Downloading game data..." in every language without taking the whole row.
constexpr float kBarWidth = 260.0F;
// What is left of a bar beside a label too long for the row.
constexpr float kNarrowBarWidth = 40.0F;

}  // namespace

bool ImGuiStatusDrawer::next_item() {
  if (full_) return false;
  if (!first_) ImGui::SameLine();
  first_ = false;
  // With a thousand tasks most items lie beyond the row; laying them out would cost the frame.
  full_ = ImGui::GetCursorScreenPos().x >= ImGui::GetWindowPos().x + ImGui::GetWindowWidth();
  return !full_;
}

void ImGuiStatusDrawer::draw(const state::task::StatusLine& line) {
  if (!next_item()) return;
  if (line.kind == state::task::StatusLine::Kind::Bar) {
    // The bar grows with a longer label as far as the row allows; a label longer still is drawn after the
    // bar, so it is cut at its end, never at its start.
    const float label = ImGui::CalcTextSize(line.text.c_str()).x + ImGui::GetStyle().ItemInnerSpacing.x * 2;
    const float room = ImGui::GetContentRegionAvail().x;
    if (label <= std::max(kBarWidth, room)) {
      ImGui::ProgressBar(line.fraction, ImVec2(std::max(kBarWidth, std::min(label, room)), 0.0F), line.text.c_str());
      return;
    }
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    ImGui::ProgressBar(line.fraction, ImVec2(std::clamp(room - label - spacing, kNarrowBarWidth, kBarWidth), 0.0F), "");
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(line.text.c_str(), line.text.c_str() + line.text.size());
    return;
  }
  repeated_widgets::spinner_with_label(line.text);
  if (gui_ && !repaint_asked_) gui_->request_repaint_after(kSpinnerFrame, std::source_location::current());
  repaint_asked_ = true;
}

bool ImGuiStatusDrawer::button(std::string_view text) {
  if (!next_item()) return false;
  const std::string label = std::string(text) + "###status_stop";
  return ImGui::Button(label.c_str());
}

std::string save_failure_text(const state::task::SaveFailure& failure) {
  if (failure.disk_full) return std::string(quillhaven_i18n::text("ui.app.save_failed_disk_full"));
  return quillhaven_i18n::Worded::of("ui.app.save_failed", {{"reason", failure.reason}}).shown();
}

namespace {

constexpr ImU32 kNoticeRed = IM_COL32(242, 89, 89, 255);

// At most half the row, so the tasks keep room beside it; cut with an ellipsis, and whole in its tooltip.
void save_failure_notice(const state::task::SaveFailure& failure) {
  std::string text = save_failure_text(failure);
  if (ImGui::GetFont()->FindGlyphNoFallback(0x26A0) != nullptr) text = "\u26a0 " + text;
  const std::string shown = ui_text::fitted_header_text(text, ImGui::GetContentRegionAvail().x * 0.5F);
  ImGui::AlignTextToFramePadding();
  // Red, as dark as the light theme needs it to read.
  ImGui::PushStyleColor(ImGuiCol_Text, ui_text::ensure_contrast(kNoticeRed, ImGui::GetColorU32(ImGuiCol_WindowBg)));
  ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
  ImGui::PopStyleColor();
  if (ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 35.0F);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
  ImGui::SameLine();
}

}  // namespace

void take_new_tasks(state::tab_state::TabState& state) {
  auto messages = state.new_tasks->drain(state.gui_context);
  state.background_tasks.reserve(state.background_tasks.size() + messages.size());
  for (auto& message : messages) {
    if (auto* started = std::get_if<state::task::BackgroundTask>(&message))
      state.background_tasks.push_back(std::move(*started));
  }
}

void status_area_panel(StatusAreaContext& context) {
  take_new_tasks(context.state);
  status_row_content(context);
}

void status_row_content(StatusAreaContext& context) {
  state::tab_state::TabState& state = context.state;

  if (auto failure = state.save_status->failure()) save_failure_notice(*failure);

  bool debug_mode = false;
  {
    auto read = state.settings->read();
    debug_mode = state.settings->value().settings.debug_mode;
  }
  if (debug_mode) {
    std::string label(quillhaven_i18n::text("ui.app.debug_build"));
    // The warning signs only where the font has them, never as question marks.
    if (ImGui::GetFont()->FindGlyphNoFallback(0x26A0) != nullptr) label = "\u26a0 " + label + " \u26a0";
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(ImGui::GetStyleColorVec4(ImGuiCol_PlotHistogram), "%s", label.c_str());
    ImGui::SameLine();
  }

  const ImVec2 size(ImGui::GetContentRegionAvail().x, ImGui::GetFrameHeight());
  ImGui::BeginChild("status_area", size, false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGuiStatusDrawer drawer(state.gui_context);
  background_task_status(context, drawer);
  ImGui::EndChild();
}

}  // namespace quillhaven::app::status_area
