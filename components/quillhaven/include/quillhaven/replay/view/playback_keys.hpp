#pragma once
// The keyboard's control of a renderer window's playback: Space plays and pauses, up and down step the
// speed, left and right jump ten seconds, and with Shift they jump to the previous or next battle event.

#include "quillhaven/replay/view/map_view.hpp"

#include <optional>
#include <span>

namespace quillhaven::replay::view {

// The speeds the keys step through, the same as the controls' speed choices.
inline constexpr float kSpeedSteps[] = {1.0F, 5.0F, 10.0F, 20.0F, 40.0F, 60.0F};

// The step above / below `speed`, or none at either end.
std::optional<float> speed_step_up(float speed);
std::optional<float> speed_step_down(float speed);

// The event to jump to from timeline time `t` (seconds after the battle start): backwards, the last event
// more than half a second before `t`, so that a jump just after an event goes past it; forwards, the first
// event after `t`.
const window::TimelineEvent* previous_event(std::span<const window::TimelineEvent> events, float t);
const window::TimelineEvent* next_event(std::span<const window::TimelineEvent> events, float t);

// Reads this frame's key presses and sends the playback commands, with toasts for speed changes and event
// jumps. Does nothing while a text field has the keyboard.
void playback_keys(MapFrame& frame);

}  // namespace quillhaven::replay::view
