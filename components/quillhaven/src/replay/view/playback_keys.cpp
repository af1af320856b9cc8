/*
 * Polls the keyboard for one map frame and turns keys into playback commands, shared-state changes
 * and toasts. Space and the speed keys work without a shown frame, while the left and right arrows
 * need its clock. With Shift these two go from event to event; without it they move by a fixed
 * step, using the target helpers of the playback controls.
 */
#include "quillhaven/replay/view/playback_keys.hpp"

#include "krev_replay_insights/timeline/timeline.hpp"
#include "quillhaven/replay/view/playback_controls.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"

#include <imgui.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace quillhaven::replay::view {

using window::PlaybackCommand;
using window::RendererSharedState;
using window::TimelineEvent;

namespace {

// Half a second of grace, so that a backward jump right after an event does not land on it again.
constexpr float kBackwardGrace = 0.5F;

bool pressed(ImGuiKey key, bool repeat) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), repeat); }

void toast(MapFrame& frame, std::string text) {
  if (!frame.window.toasts) return;
  frame.window.toasts->with([&](std::vector<state::tab_state::Toast>& toasts) {
    toasts.push_back(state::tab_state::Toast::make(state::tab_state::Toast::Level::Info, std::move(text)));
  });
}

void send(MapFrame& frame, PlaybackCommand command) { window::send_command(frame.window.command_tx, command); }

// The speed is read, stepped and stored in one callback, so two changes cannot both start from the
// same old value. When step finds nothing further it gives nullopt, and then neither command nor
// toast goes out.
void change_speed(MapFrame& frame, std::optional<float> (*step)(float)) {
  const std::optional<float> speed = frame.window.shared->with([&](RendererSharedState& shared) {
    const std::optional<float> next = step(shared.speed);
    if (next) shared.speed = *next;
    return next;
  });
  if (!speed) return;
  send(frame, PlaybackCommand::set_speed(*speed));
  toast(frame, fmt::format("{:.0f}x", *speed));
}

void jump_to(MapFrame& frame, const TimelineEvent& event, float offset) {
  seek_playback(frame.window, event.time + offset);
  toast(frame, TimelineEvent::describe(event));
}

}  // namespace

std::optional<float> speed_step_up(float speed) {
  // The 0.1 margin keeps a speed that equals a step, or lies just under it by rounding, from
  // finding that step again: from 1.0 only steps above 1.1 count. The steps must be in ascending
  // order.
  const float v = speed + 0.1F;
  for (const float step : kSpeedSteps) {
    if (v < step) return step;
  }
  return std::nullopt;
}

std::optional<float> speed_step_down(float speed) {
  const float v = speed - 0.1F;
  for (auto it = std::rbegin(kSpeedSteps); it != std::rend(kSpeedSteps); ++it) {
    if (v > *it) return *it;
  }
  return std::nullopt;
}

const TimelineEvent* previous_event(std::span<const TimelineEvent> events, float t) {
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    // At t 30 an event at 29.6 is passed over and one at 29.4 is taken.
    if (it->time < t - kBackwardGrace) return &*it;
  }
  return nullptr;
}

const TimelineEvent* next_event(std::span<const TimelineEvent> events, float t) {
  for (const TimelineEvent& event : events) {
    if (event.time > t) return &event;
  }
  return nullptr;
}

void playback_keys(MapFrame& frame) {
  if (text_field_has_keyboard()) return;
  // Every renderer window is a window inside the main one: only the one with the keyboard obeys.
  if (!ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) return;

  if (pressed(ImGuiKey_Space, false)) {
    const bool was_playing = frame.window.shared->with(
        [](RendererSharedState& shared) { return std::exchange(shared.playing, !shared.playing); });
    send(frame, was_playing ? PlaybackCommand::pause() : PlaybackCommand::play());
  }
  if (pressed(ImGuiKey_UpArrow, true)) change_speed(frame, speed_step_up);
  if (pressed(ImGuiKey_DownArrow, true)) change_speed(frame, speed_step_down);

  // The position is the shown frame's clock, as for the transport buttons; the timeline's own summary
  // values do not move with playback.
  const MapViewInputs& inputs = frame.inputs;
  if (!inputs.frame_info) return;
  const float clock = inputs.frame_info->clock;
  const float end = inputs.frame_info->game_duration;
  const float offset = inputs.timeline_origin;
  const bool left = pressed(ImGuiKey_LeftArrow, true);
  const bool right = pressed(ImGuiKey_RightArrow, true);
  if (!left && !right) return;

  if (ImGui::GetIO().KeyShift) {
    // The shared pointer is copied out and kept, so the event pointers found below stay valid
    // after the callback ends, even if another list is published.
    const auto events =
        frame.window.shared->with([](const RendererSharedState& shared) { return shared.timeline_events; });
    if (!events) return;
    // Event times count from the battle start, so the offset comes off here and jump_to adds it
    // again.
    const float t = std::max(clock - offset, 0.0F);
    if (left) {
      if (const TimelineEvent* event = previous_event(*events, t)) jump_to(frame, *event, offset);
    }
    if (right) {
      if (const TimelineEvent* event = next_event(*events, t)) jump_to(frame, *event, offset);
    }
    return;
  }
  // Both keys in one frame send two seeks from the same clock, the forward one last.
  if (left) seek_playback(frame.window, back_10s_target(clock));
  if (right) seek_playback(frame.window, forward_10s_target(clock, end));
}

}  // namespace quillhaven::replay::view
