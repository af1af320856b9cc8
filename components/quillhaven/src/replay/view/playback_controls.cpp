/*
 * Builds the row of playback controls and turns clicks into playback commands, shared-state
 * changes or changes of the map's zoom. show_playback_controls reads one frame's inputs, and its
 * cells work out target clocks with the small helpers below. Seeks set the armor sync flag before
 * the command goes out. Playback clocks run from zero to the duration while event times count from
 * the battle start, so battle_start is added or subtracted when passing from one to the other.
 */
#include "quillhaven/replay/view/playback_controls.hpp"

#include "krev_core/saturating_cast.hpp"
#include "krev_replay_insights/timeline/timeline.hpp"
#include "quillhaven/replay/timeline_view/timeline_view.hpp"
#include "quillhaven/replay/view/map_view.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include <algorithm>
#include <compare>
#include <utility>

namespace quillhaven::replay::view {

namespace {

using window::PlaybackCommand;
using window::RendererSharedState;
using window::TimelineEvent;

constexpr float kPanelIconSize = 18.0F;
constexpr float kSpeedBoxWidth = 60.0F;
constexpr float kZoomSliderWidth = 90.0F;
constexpr float kTickInsetRatio = 0.75F / 2.5F;

// std::strong_order gives floats a total order, so NaN has a fixed place instead of failing each
// comparison. A positive NaN sorts above all numbers: total_max(NaN, 0) stays NaN, while
// total_min(NaN, 600) gives 600.
float total_max(float a, float b) { return std::is_lt(std::strong_order(a, b)) ? b : a; }
float total_min(float a, float b) { return std::is_gt(std::strong_order(a, b)) ? b : a; }

float elapsed_seconds(float clock, float battle_start) { return total_max(clock - battle_start, 0.0F); }

void tooltip(const char* key) {
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(quillhaven_i18n::text(key)).c_str());
}

bool icon_button(const char* glyph, const char* id, const char* tooltip_key) {
  const bool clicked = ImGui::Button(fmt::format("{}##{}", glyph, id).c_str());
  if (tooltip_key != nullptr) tooltip(tooltip_key);
  return clicked;
}

PanelButton panel_button(const char* glyph, const char* id) {
  // The panel buttons are drawn larger than the row's text.
  const float base = ImGui::GetFontSize();
  // GetFontSize already includes the current scale, so the new scale is corrected by it: at scale
  // 1 and size 12 the result is 1.5, which draws at 18. A zero size would mean a division by zero
  // and is skipped.
  if (base > 0.0F) ImGui::SetWindowFontScale(ImGui::GetCurrentWindow()->FontWindowScale * kPanelIconSize / base);
  PanelButton button;
  button.clicked = ImGui::Button(fmt::format("{}##{}", glyph, id).c_str());
  button.pressed = ImGui::IsItemActivated();
  button.id = ImGui::GetItemID();
  button.min = ImGui::GetItemRectMin();
  button.max = ImGui::GetItemRectMax();
  ImGui::SetWindowFontScale(1.0F);
  return button;
}

// A cell has no line height of its own, so the separator takes the height of a button.
void vertical_separator() {
  ImGui::Dummy(ImVec2(1.0F, ImGui::GetFrameHeight()));
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, min.y), ImVec2(min.x, max.y),
                                      ImGui::GetColorU32(ImGuiCol_Separator));
}

void append_toast(window::ReplayRendererWindow& window, std::string text) {
  if (!window.toasts) return;
  window.toasts->with([&](std::vector<state::tab_state::Toast>& toasts) {
    toasts.push_back(state::tab_state::Toast::make(state::tab_state::Toast::Level::Info, std::move(text)));
  });
}

enum class EventDirection { Previous, Next };

// Seeks to the chosen timeline event and tells the user which one it was.
void jump_to_event(window::ReplayRendererWindow& window, float clock, float battle_start, EventDirection direction) {
  // Stays empty when no list is published or no event lies in that direction; then neither a
  // command nor a toast is sent.
  std::optional<float> target;
  std::string text;
  window.shared->with([&](RendererSharedState& shared) {
    if (!shared.timeline_events) return;
    const std::span<const TimelineEvent> events(*shared.timeline_events);
    const auto index = direction == EventDirection::Previous ? previous_event_index(events, clock, battle_start)
                                                             : next_event_index(events, clock, battle_start);
    if (!index) return;
    text = TimelineEvent::describe(events[*index]);
    if (shared.armor_sync_flag) shared.armor_sync_flag->store(true);
    // An event at 12.5 with battle_start 30 seeks to 42.5. The command and the toast wait until
    // this callback has returned, so the shared state is not held for them.
    target = battle_start + events[*index].time;
  });
  if (!target) return;
  window::send_command(window.command_tx, PlaybackCommand::seek(*target));
  append_toast(window, std::move(text));
}

// The slider over a copy of the clock and the ticks of the battle's start and end; true when the user moved
// it.
bool timeline_slider(float& clock, float duration, float width, float opacity, float battle_start,
                     std::optional<float> battle_end) {
  ImGui::SetNextItemWidth(width);
  const bool changed = ImGui::SliderFloat("##timeline", &clock, 0.0F, duration, "", ImGuiSliderFlags_None);
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  const ImU32 colour = IM_COL32(225, 225, 225, opacity_alpha(opacity));
  ImDrawList* painter = ImGui::GetWindowDrawList();
  auto tick = [&](float at) {
    const float x = tick_x(min.x, max.x - min.x, max.y - min.y, tick_fraction(at, duration));
    painter->AddLine(ImVec2(x, min.y), ImVec2(x, max.y), colour, kTickWidth);
  };
  tick(battle_start);
  if (battle_end) tick(*battle_end);
  return changed;
}

void speed_box(window::ReplayRendererWindow& window, float speed) {
  ImGui::SetNextItemWidth(kSpeedBoxWidth);
  if (!ImGui::BeginCombo("##overlay_speed", speed_label(speed).c_str())) return;
  for (const float choice : kSpeedChoices) {
    ImGui::PushID(static_cast<int>(choice));
    if (ImGui::Selectable(speed_label(choice).c_str(), choice == speed) && choice != speed) {
      window::send_command(window.command_tx, PlaybackCommand::set_speed(choice));
      window.shared->with([&](RendererSharedState& shared) { shared.speed = choice; });
    }
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

}  // namespace

float back_10s_target(float clock) { return total_max(clock - kSeekStep, 0.0F); }

float forward_10s_target(float clock, float duration) { return total_min(clock + kSeekStep, duration); }

// Walks back from the last event and returns the first one earlier than the threshold, which is
// the nearest only if the list is sorted by time. Subtracting kPreviousEventSlack skips an event
// passed a moment ago, so repeated presses can move on to older ones. An empty list, or no event
// early enough, gives nullopt.
std::optional<std::size_t> previous_event_index(std::span<const TimelineEvent> events, float clock,
                                                float battle_start) {
  const float threshold = elapsed_seconds(clock, battle_start) - kPreviousEventSlack;
  for (std::size_t i = events.size(); i-- > 0;) {
    if (std::is_lt(std::strong_order(events[i].time, threshold))) return i;
  }
  return std::nullopt;
}

// The comparison is strict: standing exactly on an event finds a later one, so repeated presses
// move forward. This too relies on events in ascending time order.
std::optional<std::size_t> next_event_index(std::span<const TimelineEvent> events, float clock, float battle_start) {
  const float reference = elapsed_seconds(clock, battle_start);
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (std::is_gt(std::strong_order(events[i].time, reference))) return i;
  }
  return std::nullopt;
}

std::string elapsed_time_text(float clock, float battle_start) {
  return timeline_view::event_time_text(elapsed_seconds(clock, battle_start));
}

float tick_fraction(float clock, float duration) {
  // The negated test catches a NaN duration along with zero and negative ones.
  if (!(duration > 0.0F)) return 0.0F;
  const float fraction = clock / duration;
  // Only NaN differs from itself, and std::clamp would let it through. Past this check, clock 300
  // of 1200 gives 0.25 and clock 1500 gives 1.
  if (fraction != fraction) return 0.0F;
  return std::clamp(fraction, 0.0F, 1.0F);
}

float tick_x(float left, float width, float height, float fraction) {
  // The inset keeps ticks off both ends of the slider's frame and grows with its height. With
  // height 20 it is 6, so at left 0, width 212 and fraction 0.5 the tick sits at 6 + 0.5 * 200 =
  // 106.
  const float inset = height * kTickInsetRatio;
  return left + inset + fraction * (width - 2.0F * inset);
}

std::uint8_t opacity_alpha(float opacity) {
  return krev_core::saturating_cast<std::uint8_t>(std::clamp(opacity * 255.0F, 0.0F, 255.0F));
}

std::string speed_label(float speed) { return fmt::format("{:.0f}x", speed); }

std::array<float, 2> rescale_pan(std::array<float, 2> pan, float from, float to) {
  std::array<float, 2> out{};
  for (std::size_t axis = 0; axis < 2; ++axis) {
    // Dividing by from and multiplying by to finds where the point at pan + kMapHalf lies at the
    // new zoom; taking kMapHalf off again keeps that point in its place on screen. Going from 2 to
    // 4 with pan 100 gives 200 + kMapHalf. A negative result, possible when zooming out, becomes
    // 0. from must not be zero.
    const float value = (pan[axis] + kMapHalf) / from * to - kMapHalf;
    out[axis] = value < 0.0F ? 0.0F : value;  // NaN passes through
  }
  return out;
}

void seek_playback(window::ReplayRendererWindow& window, float clock) {
  window.shared->with([](RendererSharedState& shared) {
    if (shared.armor_sync_flag) shared.armor_sync_flag->store(true);
  });
  window::send_command(window.command_tx, PlaybackCommand::seek(clock));
}

// Cells that need a clock or duration are added only when there is frame info; jump to start,
// play, speed, panel and zoom cells do not depend on it. Numbers 14 and 15 are not used here;
// export_cells gets its turn at that place in the row. settings_button and timeline_button are
// written from inside the callbacks, so both must still exist when the row runs them.
void show_playback_controls(MapFrame& frame, FlexRow& row, const PlaybackControlsStyles& styles, float opacity,
                            const ExtraCells& export_cells, PanelButton& settings_button,
                            PanelButton& timeline_button) {
  window::ReplayRendererWindow& window = frame.window;
  const MapViewInputs& inputs = frame.inputs;
  const std::optional<FrameInfo> info = inputs.frame_info;
  const float clock = info ? info->clock : 0.0F;
  const float duration = info ? info->game_duration : 0.0F;
  const float battle_start = inputs.timeline_origin;
  const FlexStyle& cell = styles.cell;
  FlexStyle separator = cell;
  separator.separator = true;

  row.cell(1, cell, [&window](float) {
    if (icon_button(kGlyphJumpToStart, "jump_to_start", "ui.renderer.controls.jump_to_start")) {
      seek_playback(window, 0.0F);
    }
  });
  if (info) {
    row.cell(2, cell, [&window, clock, battle_start](float) {
      if (icon_button(kGlyphPreviousEvent, "previous_event", "ui.renderer.controls.previous_event")) {
        jump_to_event(window, clock, battle_start, EventDirection::Previous);
      }
    });
    row.cell(3, cell, [&window, clock](float) {
      if (icon_button(kGlyphBack10s, "back_10s", "ui.renderer.controls.back_10s")) {
        seek_playback(window, back_10s_target(clock));
      }
    });
  }
  row.cell(4, cell, [&window, playing = inputs.playing](float) {
    const bool clicked = playing ? icon_button(kGlyphPause, "play_pause", "ui.renderer.controls.pause")
                                 : icon_button(kGlyphPlay, "play_pause", "ui.renderer.controls.play");
    if (!clicked) return;
    // Glyph and command both come from the captured playing value, so the button does what it
    // showed even if shared.playing has changed meanwhile.
    window::send_command(window.command_tx, playing ? PlaybackCommand::pause() : PlaybackCommand::play());
    window.shared->with([&](RendererSharedState& shared) { shared.playing = !playing; });
  });
  if (info) {
    row.cell(5, cell, [&window, clock, duration](float) {
      if (icon_button(kGlyphForward10s, "forward_10s", "ui.renderer.controls.forward_10s")) {
        seek_playback(window, forward_10s_target(clock, duration));
      }
    });
    row.cell(6, cell, [&window, clock, battle_start](float) {
      if (icon_button(kGlyphNextEvent, "next_event", "ui.renderer.controls.next_event")) {
        jump_to_event(window, clock, battle_start, EventDirection::Next);
      }
    });
    row.cell(7, cell, [&window, duration](float) {
      if (icon_button(kGlyphJumpToEnd, "jump_to_end", "ui.renderer.controls.jump_to_end")) {
        seek_playback(window, duration);
      }
    });
    row.cell(8, styles.slider_cell,
             [&window, clock, duration, opacity, battle_start, end = inputs.end_clock](float width) {
               // The slider edits a copy, so the captured clock stays as it was and a seek goes
               // out only when the user moved the slider.
               float edited = clock;
               if (timeline_slider(edited, duration, width, opacity, battle_start, end)) seek_playback(window, edited);
             });
    row.cell(9, cell, [clock, battle_start](float) {
      const std::string text = elapsed_time_text(clock, battle_start);
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    });
  }
  row.cell(10, cell, [&window, speed = inputs.speed](float) { speed_box(window, speed); });
  row.cell(11, separator, [](float) { vertical_separator(); });
  row.cell(12, cell,
           [&settings_button](float) { settings_button = panel_button(kGlyphSettingsPanel, "settings_panel"); });
  row.cell(13, cell,
           [&timeline_button](float) { timeline_button = panel_button(kGlyphTimelinePanel, "timeline_panel"); });
  if (export_cells) export_cells(frame, row, cell);
  row.cell(16, separator, [](float) { vertical_separator(); });
  // The zoom cells act on the map's zoom state, which only the GUI thread changes.
  row.cell(17, cell, [](float) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(kGlyphZoom);
  });
  row.cell(18, cell, [&window](float) {
    window.map_transform->with([](window::MapViewState& view) {
      float zoom = view.zoom;
      ImGui::SetNextItemWidth(kZoomSliderWidth);
      if (ImGui::SliderFloat("##zoom", &zoom, 1.0F, 10.0F, "%.1fx") && zoom != view.zoom) {
        // The pan comes first because it needs the old view.zoom; with the new zoom stored
        // already, from and to would be equal and the pan would not be adjusted.
        view.pan = rescale_pan(view.pan, view.zoom, zoom);
        view.zoom = zoom;
      }
    });
  });
  row.cell(19, cell, [&window](float) {
    if (ImGui::Button(std::string(quillhaven_i18n::text("ui.buttons.reset")).c_str())) {
      window.map_transform->with([](window::MapViewState& view) {
        view.zoom = 1.0F;
        view.pan = {0.0F, 0.0F};
      });
    }
  });
}

}  // namespace quillhaven::replay::view
