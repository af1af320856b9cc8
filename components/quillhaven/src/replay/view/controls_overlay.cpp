/*
 * Shows the playback controls as a panel floating over the lower edge of the map window, which
 * fades out when the pointer rests. On each frame the time since the last pointer activity becomes
 * an opacity, and the panel is drawn with it unless it is zero. ImGui knows the size of a layout
 * only after it was made, so the panel's rectangle and content size are kept in the host window's
 * storage and used one frame later. Apart from this, an area filled by the caller appears in a
 * corner while Ctrl is held.
 */
#include "quillhaven/replay/view/controls_overlay.hpp"

#include "krev_core/saturating_cast.hpp"
#include "quillhaven/replay/view/map_view.hpp"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace quillhaven::replay::view {

namespace {

constexpr float kOverlayRounding = 6.0F;
constexpr float kPanelGap = 4.0F;

std::uint8_t scaled_alpha(float opacity, float full) {
  return krev_core::saturating_cast<std::uint8_t>(std::clamp(opacity * full, 0.0F, 255.0F));
}

ImVec4 colour_of(std::array<std::uint8_t, 4> rgba) {
  return ImVec4(rgba[0] / 255.0F, rgba[1] / 255.0F, rgba[2] / 255.0F, rgba[3] / 255.0F);
}

std::array<std::uint8_t, 4> bytes_of(const ImVec4& colour) {
  auto byte = [](float channel) {
    // Rounded rather than cut, so a byte that went through a float comes back the same even if the
    // product is 127.99 instead of 128.
    return krev_core::saturating_cast<std::uint8_t>(std::round(std::clamp(channel, 0.0F, 1.0F) * 255.0F));
  };
  return {byte(colour.x), byte(colour.y), byte(colour.z), byte(colour.w)};
}

// What the overlay keeps of the previous frame in the host window's storage, under keys derived from its id.
enum class Kept : int { Shown, MinX, MinY, MaxX, MaxY, ContentWidth, ContentHeight };
ImGuiID kept_key(ImGuiID id, Kept what) {
  const int slot = static_cast<int>(what);
  // The overlay's id seeds the hash, so overlays with other ids get other keys in the same
  // storage.
  return ImHashData(&slot, sizeof slot, id);
}

// The overlay's screen rectangle; none before it was first shown.
std::optional<ImRect> kept_rect(ImGuiID id) {
  // The storage is that of the current window, so reading and writing must both happen while the
  // host is current: before BeginChild or after EndChild.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  if (!storage->GetBool(kept_key(id, Kept::Shown), false)) return std::nullopt;
  return ImRect(storage->GetFloat(kept_key(id, Kept::MinX)), storage->GetFloat(kept_key(id, Kept::MinY)),
                storage->GetFloat(kept_key(id, Kept::MaxX)), storage->GetFloat(kept_key(id, Kept::MaxY)));
}
void keep_rect(ImGuiID id, const ImRect& rect) {
  ImGuiStorage* storage = ImGui::GetStateStorage();
  storage->SetBool(kept_key(id, Kept::Shown), true);
  storage->SetFloat(kept_key(id, Kept::MinX), rect.Min.x);
  storage->SetFloat(kept_key(id, Kept::MinY), rect.Min.y);
  storage->SetFloat(kept_key(id, Kept::MaxX), rect.Max.x);
  storage->SetFloat(kept_key(id, Kept::MaxY), rect.Max.y);
}

// The size of the overlay's content, which sizes the overlay in the next frame.
ImVec2 kept_content_size(ImGuiID id) {
  // Before the first layout the width is 0, which leaves the choice to the minimum width, and the
  // height is that of one framed widget.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  return ImVec2(storage->GetFloat(kept_key(id, Kept::ContentWidth), 0.0F),
                storage->GetFloat(kept_key(id, Kept::ContentHeight), ImGui::GetFrameHeight()));
}
void keep_content_size(ImGuiID id, ImVec2 size) {
  ImGuiStorage* storage = ImGui::GetStateStorage();
  storage->SetFloat(kept_key(id, Kept::ContentWidth), size.x);
  storage->SetFloat(kept_key(id, Kept::ContentHeight), size.y);
}

// Asks about the whole ImGui context, so a pop-up that is not one of the overlay's own counts too.
bool any_popup_open() { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); }

// A pop-up above `button`, opened by its click, in its own fill when `fill` is given. A click while it is
// open closes it: the click lands outside the pop-up, which closes it before the button sees a press.
void panel_popup(const PanelButton& button, const char* id, const std::optional<ImVec4>& fill,
                 const std::function<void()>& body) {
  if (button.id == 0) return;
  if (button.clicked && !ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
  // The pivot (0, 1) puts the pop-up's lower left corner at this point, so it grows upwards
  // whatever its height.
  ImGui::SetNextWindowPos(ImVec2(button.min.x, button.min.y - kPanelGap), ImGuiCond_Always, ImVec2(0.0F, 1.0F));
  if (fill) ImGui::PushStyleColor(ImGuiCol_PopupBg, *fill);
  const bool open = ImGui::BeginPopup(id);
  if (fill) ImGui::PopStyleColor();  // the fill is taken when the pop-up begins; its content keeps the usual
  if (!open) return;
  if (body) body();
  ImGui::EndPopup();
}

}  // namespace

float overlay_opacity(double idle, bool popup_open, bool pointer_on_overlay) {
  if (popup_open || idle < kFullyVisibleSeconds || pointer_on_overlay) return 1.0F;
  // The fade takes away 2 per second: 0.25 s after kFullyVisibleSeconds the opacity is 1 - 0.25 *
  // 2 = 0.5, and after half a second it is 0. The lower limit holds it there if kHiddenSeconds
  // comes later.
  if (idle < kHiddenSeconds) return std::max(0.0F, static_cast<float>(1.0 - (idle - kFullyVisibleSeconds) * 2.0));
  return 0.0F;
}

OverlayAlphas overlay_alphas(float opacity) {
  return {scaled_alpha(opacity, kBackgroundAlpha), scaled_alpha(opacity, kContentAlpha)};
}

bool pointer_activity(ImVec2 pointer_delta, bool click_completed) {
  return click_completed || std::hypot(pointer_delta.x, pointer_delta.y) > kActivityDistance;
}

// A map 800 wide gives 768. One 150 wide gives the lower limit of 200, which is wider than the map
// itself.
float overlay_min_width(float map_width) { return std::max(map_width - 32.0F, 200.0F); }

std::array<std::uint8_t, 4> half_strength(std::array<std::uint8_t, 4> rgba) {
  // Halves alpha along with the colours and rounds up, 255 to 128 and 1 to 1. The sum is an int,
  // so 255 + 1 does not wrap.
  for (std::uint8_t& channel : rgba) channel = static_cast<std::uint8_t>((channel + 1) / 2);
  return rgba;
}

void show_controls_overlay(MapFrame& frame, const OverlayPanels& panels) {
  const ImGuiIO& io = ImGui::GetIO();
  const double now = ImGui::GetTime();
  // Renderer windows share one pointer, so only activity over this window counts.
  const bool over_window =
      ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  bool click_completed = false;
  for (const bool released : io.MouseReleased) click_completed = click_completed || released;
  const bool active = over_window && pointer_activity(io.MouseDelta, click_completed);
  // The time is kept with the window, so each one fades by itself. Activity in this frame sets it
  // to now, which makes the idle time 0 at once.
  const double last_active = frame.window.controls_last_active->with([&](double& last) {
    if (active) last = now;
    return last;
  });

  const std::optional<ImRect> previous = kept_rect(ImGui::GetID(kControlsOverlayId));
  // The rectangle stays kept while the overlay is hidden, so moving the pointer to its last place
  // shows it at full strength again.
  const bool pointer_on_overlay = ImGui::IsMousePosValid() && previous && previous->Contains(io.MousePos);
  const float opacity = overlay_opacity(now - last_active, any_popup_open(), pointer_on_overlay);
  // During the fade the opacity changes with time alone, without any input, so the next frame has
  // to be asked for.
  if (opacity > 0.0F && opacity < 1.0F) frame.repaint_requested = true;
  // An open pop-up forces the opacity to 1, so the overlay is still drawn, and with it the pop-ups
  // that are begun inside it.
  if (opacity > 0.0F) show_renderer_overlay(frame, opacity, panels);
}

void show_renderer_overlay(MapFrame& frame, float opacity, const OverlayPanels& panels) {
  ImGuiWindow* host = ImGui::GetCurrentWindow();
  const ImGuiID id = ImGui::GetID(kControlsOverlayId);
  const ImGuiStyle& style = ImGui::GetStyle();
  const OverlayAlphas alphas = overlay_alphas(opacity);
  const float min_width = overlay_min_width(frame.region.width());

  const ImVec2 content = kept_content_size(id);
  // With a content width of 700, a minimum of 768 and a padding of 8 on each side, the overlay is
  // 784 wide.
  const ImVec2 size(std::max(content.x, min_width) + 2.0F * style.WindowPadding.x,
                    content.y + 2.0F * style.WindowPadding.y);
  const ImVec2 pos(host->Pos.x + (host->Size.x - size.x) / 2.0F, host->Pos.y + host->Size.y - kOverlayMargin - size.y);

  // The overlay floats: it must not move the host's cursor nor grow its content.
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  const ImVec2 content_max = host->DC.CursorMaxPos;

  // The content alpha scales everything drawn inside, so the fill asks for its share of it.
  ImVec4 fill = style.Colors[ImGuiCol_WindowBg];
  // With alphas of 120 for the background and 240 for the content the fill asks for 0.5, and 0.5 *
  // 240 / 255 is the wanted 120 / 255. A content alpha of 0 must not divide.
  fill.w = alphas.content == 0 ? 0.0F : std::min(1.0F, static_cast<float>(alphas.background) / alphas.content);
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, alphas.content / 255.0F);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, kOverlayRounding);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, fill);
  ImGui::SetCursorScreenPos(pos);
  ImGui::BeginChild(kControlsOverlayId, size, false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                        ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoSavedSettings);
  ImGuiWindow* overlay = ImGui::GetCurrentWindow();
  ImVec2 content_size = content;
  {
    PanelButton settings_button;
    PanelButton timeline_button;
    PlaybackControlsStyles styles;
    styles.cell.shrink = 0.0F;
    styles.slider_cell.grow = 1.0F;
    styles.slider_cell.min_width = kSliderMinWidth;
    FlexRow row("overlay_tui", min_width, kRowGap, kRowGap);
    show_playback_controls(frame, row, styles, opacity, panels.export_cells, settings_button, timeline_button);
    row.end();
    if (row.unsettled()) frame.repaint_requested = true;
    // Has to follow the end of the row directly: it reads the size of the last item, and the
    // pop-ups below may submit others.
    content_size = ImGui::GetItemRectSize();

    panel_popup(settings_button, "display_settings_panel", std::nullopt, [&] {
      if (panels.display_settings) panels.display_settings(frame);
    });
    panel_popup(timeline_button, "event_timeline_panel",
                colour_of(half_strength(bytes_of(style.Colors[ImGuiCol_PopupBg]))), [&] {
                  if (panels.event_timeline) panels.event_timeline(frame);
                });
  }
  const ImRect shown = overlay->Rect();
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);

  ImGui::SetCursorScreenPos(cursor);
  host->DC.CursorMaxPos = content_max;
  keep_rect(id, shown);
  frame.controls_top = shown.Min.y;
  // The overlay was sized from the previous frame's content; a change wants one more frame.
  if (content_size.x != content.x || content_size.y != content.y) frame.repaint_requested = true;
  keep_content_size(id, content_size);
}

void show_shortcut_overlay_area(const char* id, ImVec2 corner, const std::function<void()>& body) {
  if (!ImGui::GetIO().KeyCtrl) return;
  // The pivot (1, 1) pins the lower right corner, so the area grows up and to the left as it
  // resizes to its content.
  ImGui::SetNextWindowPos(ImVec2(corner.x - kOverlayMargin, corner.y - kOverlayMargin), ImGuiCond_Always,
                          ImVec2(1.0F, 1.0F));
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                      ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                      ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                      ImGuiWindowFlags_Tooltip;
  if (ImGui::Begin(id, nullptr, kFlags)) {
    if (body) body();
  }
  // Due whatever Begin returned, unlike EndPopup, which must be left out when BeginPopup returns
  // false.
  ImGui::End();
}

void show_map_shortcut_overlay(MapFrame& frame, const std::function<void()>& body) {
  // One area per window: windows share the keyboard, and one id would pull the area between them.
  const std::string id = fmt::format("{}##{}", kShortcutOverlayId, frame.window.viewport_id);
  show_shortcut_overlay_area(id.c_str(), ImVec2(frame.region.max.x, frame.region.max.y), body);
}

}  // namespace quillhaven::replay::view
