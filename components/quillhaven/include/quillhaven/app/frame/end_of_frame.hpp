#pragma once
// The last steps of every frame: draw the toasts, wake the save task when the settings changed, and ask
// for another frame only while something on screen moves by itself.

#include "quillhaven/app/frame/ports.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::app::frame {

// How often a toast's shrinking time bar is redrawn while it counts down.
inline constexpr std::chrono::milliseconds TOAST_REDRAW_INTERVAL{50};
// The most a toast counts down in one frame.
inline constexpr float MAX_TOAST_STEP_SECONDS = 0.25F;

// Toasts stack upwards from the bottom-right corner over at most this part of the work area's height; the
// older ones that do not fit wait under one line that counts them.
inline constexpr float TOAST_STACK_SHARE = 0.4F;

// `text` in lines no wider than `width` (as `measure` gives a text's width), broken only at spaces; only a
// word wider than a whole line is broken inside it. Line breaks of the text are kept.
std::vector<std::string> wrap_at_spaces(std::string_view text, float width,
                                        const std::function<float(std::string_view)>& measure);

// Counts the timed toasts down by `elapsed_seconds`, drops the expired ones and those closed by the
// user, and draws the rest in the bottom-right corner, newest at the bottom, within the stack's share of
// the screen and no wider than it. While a timed toast is
// shown it asks `gui` for the next redraw of its bar. Inside an ImGui frame.
void draw_toasts(std::vector<state::tab_state::Toast>& toasts, float elapsed_seconds,
                 const util::ui_channel::GuiHandle& gui);

// Gives the save task one wake-up when the settings change counter moved since `last_seen`.
void wake_save_task_if_changed(state::tab_state::TabState& state, std::uint64_t& last_seen_settings_counter);

// Asks for the next frame while a renderer window plays, or the number of background tasks differs from the
// one the status area recorded. A realtime armor window asks for its own frames while it loads or moves.
void request_frames_while_moving(state::tab_state::TabState& state, const FramePorts& ports,
                                 std::uint64_t last_seen_task_count);

// All of the above, in order.
void run_end_of_frame(state::tab_state::TabState& state, const FramePorts& ports,
                      std::uint64_t& last_seen_settings_counter, std::uint64_t last_seen_task_count,
                      float elapsed_seconds);

}  // namespace quillhaven::app::frame
