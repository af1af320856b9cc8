/*
 * Draws the interactive replay map inside an ImGui window and turns pointer input into clicks,
 * cursors and session messages. Each map_view call builds one MapFrame, lets the zoom port update
 * the stored pan and zoom, and derives the transform that the painter, the cursor choice and the
 * later steps share. A MapViewSlot per window holds copies of the last commands and menu choices,
 * refreshed before anything is painted. Ports and steps are optional, and those that are set run
 * in a fixed order on the same frame. The result tells the caller whether another frame is wanted.
 */
#include "quillhaven/replay/view/map_view.hpp"

#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"
#include "quillhaven/replay/view/playback_keys.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

namespace quillhaven::replay::view {

// What the map view keeps of a window between frames: its copy of the last frame's commands, taken once
// per frame change so that painting needs no lock, and its copy of the context menu's choices. Only the
// GUI thread touches it.
struct MapViewSlot {
  // Identifies the frame a copy came from; a difference in any field forces a new copy. The data
  // pointer is only compared, never followed, so it may outlive the buffer it named.
  struct FrameKey {
    std::uint64_t generation = 0;
    const void* data = nullptr;
    std::size_t size = 0;
    std::uint64_t frame_index = 0;
    float clock = 0.0F;
    std::uint64_t replay_id = 0;
    friend bool operator==(const FrameKey&, const FrameKey&) = default;
  };
  // Pointer to const, so a MapFrame can go on reading the old commands after the slot moves to a
  // new copy.
  std::shared_ptr<const window::DrawCommands> commands;
  FrameKey key;
  // Also goes up when the copy is dropped, so a painter that compares identities notices that too.
  std::uint64_t identity = 0;  // counts the copies taken
  view::ShipIconSet ship_icons;
  view::MapDrawCommandFilter::HiddenTrails hidden_trails;
  view::MapDrawCommandFilter::RangeOverrides range_overrides;
  view::MapDrawCommandFilter filter;
  // The pointer position last told to the session (none: off the map), once one was sent.
  bool cursor_told = false;
  std::optional<std::array<float, 2>> cursor_sent;
};

}  // namespace quillhaven::replay::view

namespace quillhaven::replay::view {

using view::MapViewSlot;
using window::RendererSharedState;

namespace {

constexpr float kToastMargin = 10.0F;
constexpr float kToastWidth = 320.0F;
constexpr float kToastPadding = 8.0F;
constexpr float kLongestToastStep = 0.25F;  // seconds a toast counts down in one frame at most

ImVec2 im(Point p) { return {p.x, p.y}; }

// Tells the session where this member points on the map whenever that changes, and when the pointer leaves
// the map, so the other members see it.
void send_cursor(const MapFrame& frame, MapViewSlot& slot) {
  std::optional<std::array<float, 2>> position;
  if (frame.hovered && frame.pointer) {
    const Point map = frame.transform.screen_to_map(*frame.pointer);
    // A NaN coordinate never equals the stored one and would be sent again on every frame, so a
    // position that isn't finite counts as off the map.
    if (std::isfinite(map.x) && std::isfinite(map.y)) position = std::array<float, 2>{map.x, map.y};
  }
  // An empty cursor_sent alone can't tell "nothing sent yet" from "sent as off the map";
  // cursor_told does, so the first position goes out even when it is empty.
  if (slot.cursor_told && slot.cursor_sent == position) return;
  const auto sender = frame.window.shared->with([](RendererSharedState& s) { return s.session_action_tx; });
  if (!sender) {
    // Forgetting what was sent makes the next session hear the current position at once, even if
    // the pointer hasn't moved.
    slot.cursor_told = false;
    return;
  }
  // Recorded only on success: a refused send leaves the old values, so the next frame tries again.
  if (sender.try_send(session_steps::SessionAction{session_steps::action::CursorMoved{position}})) {
    slot.cursor_told = true;
    slot.cursor_sent = position;
  }
}

std::shared_ptr<MapViewSlot> slot_of(window::ReplayRendererWindow& window) {
  // Created on first use inside the access call. The caller gets its own reference, which keeps
  // the slot alive while it is used outside.
  return window.map_view_slot->with([](std::shared_ptr<MapViewSlot>& slot) {
    if (!slot) slot = std::make_shared<MapViewSlot>();
    return slot;
  });
}

// Copies the last frame's commands when they changed since the slot's copy; none without a frame.
void refresh_commands(MapViewSlot& slot, const window::SharedState& shared) {
  // Set inside the shared access and acted on after it, so the icon set is built from the slot's
  // own copy without holding up the shared state.
  bool changed = false;
  shared->with([&](const RendererSharedState& s) {
    if (!s.frame) {
      // Only the first frameless call counts as a change; later ones find no copy and leave the
      // identity alone.
      changed = slot.commands != nullptr;
      slot.commands.reset();
      slot.key = {};
      return;
    }
    const MapViewSlot::FrameKey key{s.frame->generation,  s.frame->commands.data(), s.frame->commands.size(),
                                    s.frame->frame_index, s.frame->clock,           s.frame->replay_id};
    // The commands check matters: after a reset the key is all zeros, and a frame with an equally
    // empty key would otherwise pass as already copied.
    if (slot.commands && key == slot.key) return;
    slot.commands = std::make_shared<const window::DrawCommands>(s.frame->commands);
    slot.key = key;
    changed = true;
  });
  if (!changed) return;
  // For a fresh slot: the first frame gives 1, the same frame again stays at 1, losing it gives 2,
  // and further calls without a frame stay at 2.
  ++slot.identity;
  if (slot.commands) slot.ship_icons.assign(*slot.commands);
}

// Takes the context menu's choices for the frame; copies only what changed.
void refresh_filter(MapViewSlot& slot, const window::ReplayRendererWindow& window) {
  window.annotations->with([&](const window::Annotations& view) {
    if (slot.hidden_trails != view.trail_names) slot.hidden_trails = view.trail_names;
    // Built afresh on each call, because the slot keeps the converted form and only that can be
    // compared with it.
    auto overrides = window::self_range_overrides(view.range_overrides);
    if (slot.range_overrides != overrides) slot.range_overrides = std::move(overrides);
  });
  // Runs on each call, changed or not, and reads the slot's copies rather than the shared
  // annotations.
  slot.filter.update(slot.hidden_trails, slot.range_overrides);
}

void loading_body(Point corner, ImVec2 available) {
  const std::string_view label = quillhaven_i18n::text("ui.renderer.loading");
  const ImGuiStyle& style = ImGui::GetStyle();
  // Estimates the row as a square spinner of frame height, a gap and the text. With 20 + 8 + 72 =
  // 100 in an area 300 wide, the row starts 100 in; an area too narrow starts it at the corner.
  const float width =
      ImGui::GetFrameHeight() + style.ItemSpacing.x + ImGui::CalcTextSize(label.data(), label.data() + label.size()).x;
  const float height = ImGui::GetFrameHeight();
  ImGui::SetCursorScreenPos({corner.x + std::max(0.0F, (available.x - width) / 2.0F),
                             corner.y + std::max(0.0F, (available.y - height) / 2.0F)});
  app::repeated_widgets::spinner_with_label(label);
}

void error_body(const std::string& text) {
  const std::string label = "Error: " + text;
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 0, 0, 255));
  ImGui::PushTextWrapPos(0.0F);  // load errors can be long; wrap at the window's edge
  // Unformatted, so a percent sign in the error text is shown as it is and not read as a format.
  ImGui::TextUnformatted(label.data(), label.data() + label.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// An unset step is skipped, which lets map_view list its steps without testing each one.
void run(const MapViewStep& step, MapFrame& frame) {
  if (step) step(frame);
}

// A ship icon that names its player within the hit radius of the pointer.
bool named_ship_near(const window::DrawCommands& commands, const MapTransform& transform, Point pointer) {
  constexpr float kRadiusSquared = kShipHitRadius * kShipHitRadius;
  for (const window::DrawCommand& command : commands) {
    const auto* ship = command.get_if<window::DrawCommand::ShipIcon>();
    if (ship == nullptr || !ship->player_name) continue;
    // Compared in screen units, so the hit radius stays the same size under the pointer at any
    // zoom. Squared distances avoid a square root.
    const Point at = transform.map_to_screen({ship->pos.x, ship->pos.y});
    const float dx = at.x - pointer.x;
    const float dy = at.y - pointer.y;
    if (dx * dx + dy * dy < kRadiusSquared) return true;
  }
  return false;
}

// First match wins: the annotation port, then a named ship, then the pan hand. Any cursor the port
// returns ends the search, even Default; only an empty result passes the choice on.
MapCursor choose_cursor(MapFrame& frame, const MapViewPorts* ports) {
  if (ports != nullptr && ports->annotation_cursor) {
    if (const std::optional<MapCursor> cursor = ports->annotation_cursor(frame)) {
      return *cursor == MapCursor::OpenHand && frame.dragging ? MapCursor::Grabbing : *cursor;
    }
  }
  if (frame.pointer && frame.commands && named_ship_near(*frame.commands, frame.transform, *frame.pointer)) {
    return MapCursor::PointingHand;
  }
  // The margin above 1 keeps a rounding remainder from offering a pan: 1.005 still gives the
  // default cursor.
  if (frame.transform.zoom > 1.01F) return frame.dragging ? MapCursor::Grabbing : MapCursor::OpenHand;
  return MapCursor::Default;
}

// ImGui's cursors have no hands for grabbing; the four-way arrow says "this moves" just as well.
ImGuiMouseCursor imgui_cursor(MapCursor cursor) {
  switch (cursor) {
    case MapCursor::PointingHand: return ImGuiMouseCursor_Hand;
    case MapCursor::OpenHand:
    case MapCursor::Grabbing:
    case MapCursor::Move: return ImGuiMouseCursor_ResizeAll;
    case MapCursor::Text: return ImGuiMouseCursor_TextInput;
    case MapCursor::NotAllowed: return ImGuiMouseCursor_NotAllowed;
    case MapCursor::Crosshair:  // no crosshair either: the arrow keeps the point visible
    case MapCursor::Default: break;
  }
  return ImGuiMouseCursor_Arrow;
}

// Colours both the border and the countdown bar; a level without its own case gets the blue of
// Info.
ImU32 toast_colour(state::tab_state::Toast::Level level) {
  switch (level) {
    case state::tab_state::Toast::Level::Warning: return IM_COL32(230, 180, 60, 255);
    case state::tab_state::Toast::Level::Error: return IM_COL32(230, 80, 80, 255);
    case state::tab_state::Toast::Level::Success: return IM_COL32(90, 200, 110, 255);
    case state::tab_state::Toast::Level::Info: break;
  }
  return IM_COL32(110, 160, 230, 255);
}

}  // namespace

// Counts down, removes and draws the window's toasts, stacking upwards from the last in the list.
// Time is taken off on each call, so a second call in one frame would make toasts expire twice as
// fast.
void draw_window_toasts(MapFrame& frame) {
  if (!frame.window.toasts) return;
  // After a stall of 5 seconds a toast loses only 0.25, so it can't vanish before anyone has seen
  // it.
  const float step = std::clamp(ImGui::GetIO().DeltaTime, 0.0F, kLongestToastStep);
  frame.window.toasts->with([&](std::vector<state::tab_state::Toast>& toasts) {
    // The predicate also does the counting, which works because erase_if applies it once per
    // element. A toast with 0.1 left and a step of 0.25 drops to -0.15 and is removed.
    std::erase_if(toasts, [&](state::tab_state::Toast& toast) {
      if (!toast.lifetime_seconds) return false;
      *toast.lifetime_seconds -= step;
      return *toast.lifetime_seconds <= 0.0F;
    });
    if (toasts.empty()) return;
    // Only a countdown needs the next frame; a lasting notice is drawn again whenever the window is.
    if (std::ranges::any_of(toasts, [](const state::tab_state::Toast& t) { return t.lifetime_seconds.has_value(); })) {
      frame.repaint_requested = true;
    }
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float right = frame.region.max.x - kToastMargin;
    const float width = std::min(kToastWidth, frame.region.width() - 2.0F * kToastMargin);
    // No room for text inside the padding: a region 36 wide leaves 16, exactly the two paddings.
    // The countdown above has run all the same.
    if (width <= 2.0F * kToastPadding) return;
    float bottom = std::min(frame.region.max.y, frame.controls_top.value_or(frame.region.max.y)) - kToastMargin;
    // Tests before it decrements, so the unsigned index ends cleanly after 0.
    for (std::size_t i = toasts.size(); i-- > 0;) {
      const state::tab_state::Toast& toast = toasts[i];
      const char* text = toast.text.c_str();
      const char* text_end = text + toast.text.size();
      const float wrap = width - 2.0F * kToastPadding;
      const ImVec2 text_size = ImGui::CalcTextSize(text, text_end, false, wrap);
      // The extra 3 is the height of the countdown bar, drawn from bottom - 4 to bottom - 1. Text
      // 20 high gives 20 + 16 + 3 = 39.
      const float height = text_size.y + 2.0F * kToastPadding + 3.0F;
      const ImVec2 min{right - width, bottom - height};
      // Stops at the first toast that doesn't fit, even if a shorter one follows; those left out
      // still count down.
      if (min.y < frame.region.min.y) break;
      const ImU32 colour = toast_colour(toast.level);
      draw->AddRectFilled(min, {right, bottom}, IM_COL32(30, 34, 44, 235), 4.0F);
      draw->AddRect(min, {right, bottom}, colour, 4.0F);
      // A null font with size 0 means ImGui's current font and size, matching the CalcTextSize
      // call above.
      draw->AddText(nullptr, 0.0F, {min.x + kToastPadding, min.y + kToastPadding}, IM_COL32(235, 235, 235, 255), text,
                    text_end, wrap);
      if (toast.lifetime_seconds) {
        // Clamped, so a lifetime above kLifetimeSeconds shows a full bar until it falls below it.
        // At half, a toast 320 wide has a bar of 316 * 0.5 = 158.
        const float left_share =
            std::clamp(*toast.lifetime_seconds / state::tab_state::Toast::kLifetimeSeconds, 0.0F, 1.0F);
        draw->AddRectFilled({min.x + 2.0F, bottom - 4.0F}, {min.x + 2.0F + (width - 4.0F) * left_share, bottom - 1.0F},
                            colour);
      }
      bottom = min.y - kToastMargin / 2.0F;
    }
  });
}

bool text_field_has_keyboard() {
  const ImGuiContext& g = *GImGui;
  // ImGui settles WantTextInput at the start of a frame, so the second test catches a field
  // activated since then. Both ids can be 0 when nothing is active, hence the check for zero.
  return ImGui::GetIO().WantTextInput || (g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID);
}

// Returns true when the caller should draw another frame. Loading takes precedence over a failure,
// and both return before any input, step or toast is handled.
bool map_view(window::ReplayRendererWindow& window, const MapViewInputs& inputs) {
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  const Point corner{cursor.x, cursor.y};
  ImVec2 available = ImGui::GetContentRegionAvail();
  if (inputs.is_loading) {
    loading_body(corner, available);
    return true;  // the spinner turns
  }
  if (inputs.failed_text) {
    error_body(*inputs.failed_text);
    return false;
  }

  // The whole area senses clicks and drags; ImGui refuses an empty item.
  available = {std::max(available.x, 1.0F), std::max(available.y, 1.0F)};
  // The item queries in the MapFrame below refer to the last item submitted, so no other widget
  // may come between this button and them.
  const bool pressed = ImGui::InvisibleButton(
      "##map_view", available,
      ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight | ImGuiButtonFlags_MouseButtonMiddle);
  const ScreenRect region{corner, {corner.x + available.x, corner.y + available.y}};
  const CanvasPlacement placement =
      place_canvas(region, inputs.options.show_team_rosters, inputs.options.show_stats_panel);
  const ImGuiIO& io = ImGui::GetIO();
  std::optional<Point> pointer;
  // Stays empty when ImGui has no mouse position. A set pointer may still lie outside the region;
  // hovered tells whether it is on the map.
  if (ImGui::IsMousePosValid(&io.MousePos)) pointer = Point{io.MousePos.x, io.MousePos.y};

  MapFrame frame{.window = window,
                 .inputs = inputs,
                 .region = region,
                 .placement = placement,
                 .transform = {},
                 .painter = ImGui::GetWindowDrawList(),
                 .hovered = ImGui::IsItemHovered(),
                 .dragging = ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left),
                 .pointer = pointer,
                 .consumables = {},
                 .roster_rows = {},
                 .repaint_requested = false,
                 .commands = nullptr,
                 .clicked = false,
                 .secondary_clicked = false,
                 .cursor = MapCursor::Default,
                 .response = qh_collab_ui::pointer_response_of_last_item()};
  // A press released with the right or middle button is not a primary click; keyboard activation is.
  frame.clicked =
      pressed && !ImGui::IsMouseReleased(ImGuiMouseButton_Right) && !ImGui::IsMouseReleased(ImGuiMouseButton_Middle);
  // A release of the middle button sets neither click flag.
  frame.secondary_clicked = pressed && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
  // Holding a reference keeps the ports alive to the end of this call, even if the window is given
  // others meanwhile.
  const std::shared_ptr<const MapViewPorts> ports = window.view_ports;

  // Zoom and pan first, so everything below draws with this frame's transform.
  if (ports && ports->handle_zoom) {
    // The handler changes the stored state in place and runs before frame.transform is filled, so
    // it has to work from the placement and the state it is given.
    const bool changed =
        window.map_transform->with([&](window::MapViewState& zoom) { return ports->handle_zoom(frame, zoom); });
    if (changed && !inputs.playing) frame.repaint_requested = true;
  }
  const window::MapViewState zoom = window.map_transform->copy();
  frame.transform = map_transform(placement, {zoom.pan[0], zoom.pan[1]}, zoom.zoom);

  const std::shared_ptr<MapViewSlot> slot = slot_of(window);
  refresh_commands(*slot, window.shared);
  frame.commands = slot->commands;

  // Without commands there is nothing to paint, point at or annotate, but the overlays, keys and
  // toasts further down still run.
  if (frame.commands) {
    refresh_filter(*slot, window);
    if (ports && ports->paint_frame) {
      // Its raw pointers lead into the slot and the inputs, whose contents may change by the next
      // call, so a painter should not keep them.
      FramePaintRequest request;
      request.commands = frame.commands;
      request.frame_identity = slot->identity;
      request.options = &inputs.options;
      request.hidden_trails = &slot->hidden_trails;
      request.range_overrides = &slot->range_overrides;
      request.show_dead_ships = inputs.show_dead_ships;
      request.filter = &slot->filter;
      request.ship_icons = &slot->ship_icons;
      FramePaintResult painted = ports->paint_frame(frame, request);
      frame.consumables = std::move(painted.consumables);
      frame.roster_rows = std::move(painted.roster_rows);
    } else {
      // With no painter set, the canvas still gets its plain background.
      frame.painter->AddRectFilled(im(placement.canvas.min), im(placement.canvas.max),
                                   IM_COL32(kBackground[0], kBackground[1], kBackground[2], kBackground[3]));
    }
    if (frame.hovered) {
      frame.cursor = choose_cursor(frame, ports.get());
      // Default is not set, so a cursor already chosen for this frame stays in place.
      if (frame.cursor != MapCursor::Default) ImGui::SetMouseCursor(imgui_cursor(frame.cursor));
    }
    if (ports) {
      run(ports->steps.roster_hovers, frame);
      run(ports->steps.advantage_tooltip, frame);
      run(ports->steps.draw_annotations, frame);
    }
  }
  if (ports) {
    run(ports->steps.annotation_overlay, frame);
    run(ports->steps.shortcut_overlay, frame);
    run(ports->steps.annotation_edits, frame);
  }
  // Needs this frame's transform, so it comes after the zoom. It also runs when the map isn't
  // hovered, since that is how leaving gets reported.
  send_cursor(frame, *slot);
  // The map was painted before the later steps ran, so what a click changes in it can only show on
  // another frame.
  if (frame.clicked) frame.repaint_requested = true;
  playback_keys(frame);
  if (ports) {
    run(ports->steps.context_menu, frame);
    run(ports->steps.annotation_popup, frame);
    run(ports->steps.export_progress, frame);
    run(ports->steps.controls_overlay, frame);
    run(ports->steps.gpu_notice, frame);
  }
  // Comes last so that a controls_top set by an earlier step is respected, and before the return
  // because a countdown sets repaint_requested.
  draw_window_toasts(frame);
  return frame.repaint_requested;
}

}  // namespace quillhaven::replay::view
