/*
 * Copies the timeline events that pass the filter to the clipboard as text. The button counts the
 * passing events each time it is drawn and is disabled at zero; the text itself is built only on a
 * press, from the same list and filter.
 */
#include "quillhaven/replay/view/timeline_copy.hpp"

#include "krev_replay_insights/timeline/timeline.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <string>

namespace quillhaven::replay::view {

namespace {

using krev_replay_insights::timeline::TimelineFilter;

// ImGui takes a widget's identity only from the part after ###, so with such an id a change of
// language does not make it a different button.
std::string label(std::string_view key, std::string_view id) {
  std::string text(quillhaven_i18n::text(key));
  text += id;
  return text;
}

}  // namespace

std::string timeline_copy_text(const std::vector<window::TimelineEvent>& events, const TimelineFilter& filter) {
  std::string text;
  for (const auto& event : events) {
    if (!TimelineFilter::matches(filter, event)) continue;
    // The newline goes between events, so the text does not end in a line break.
    if (!text.empty()) text.push_back('\n');
    text += window::TimelineEvent::describe(event);
  }
  return text;
}

void timeline_copy_button(const window::SharedState& shared, const TimelineFilter& filter) {
  // The list is shared and never changed once published, so it is read without the lock.
  const auto events = shared->with([](const window::RendererSharedState& s) { return s.timeline_events; });
  std::size_t passing = 0;
  if (events) {
    for (const auto& event : *events) passing += TimelineFilter::matches(filter, event) ? 1U : 0U;
  }
  ImGui::BeginDisabled(passing == 0);
  const bool pressed = ImGui::Button(label("ui.buttons.copy", "###renderer_timeline_copy").c_str());
  ImGui::EndDisabled();
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    const std::string tip(quillhaven_i18n::text("ui.replay.timeline_export_tooltip"));
    ImGui::SetTooltip("%s", tip.c_str());
  }
  if (pressed && events) ImGui::SetClipboardText(timeline_copy_text(*events, filter).c_str());
}

}  // namespace quillhaven::replay::view
