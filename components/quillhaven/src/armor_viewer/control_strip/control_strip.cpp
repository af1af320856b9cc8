#include "quillhaven/armor_viewer/control_strip/control_strip.hpp"

#include "quillhaven/armor_viewer/analysis/pen_check_table.hpp"
#include "quillhaven/armor_viewer/viewport_input.hpp"
#include "quillhaven/replay/timeline_view/palette.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string_view>

namespace quillhaven::armor_viewer::control_strip {

namespace {

using dovuzeruro::ballistics::AmmoType;
using dovuzeruro::ballistics::ShellParams;

constexpr ImGuiWindowFlags kPopupFlags =
    ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings;

std::string icon_label(std::string_view glyph, std::string_view key) {
  std::string label(glyph);
  label += ' ';
  label += quillhaven_i18n::text(key);
  return label;
}

// The label shown, the id fixed whatever the label says.
std::string with_id(const std::string& label, std::string_view id) {
  std::string out = label;
  out += "###";
  out += id;
  return out;
}

void tooltip(std::string_view key, ImGuiHoveredFlags flags = 0) {
  if (!ImGui::IsItemHovered(flags)) return;
  const std::string_view text = quillhaven_i18n::text(key);
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::EndTooltip();
}

ImVec4 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return {static_cast<float>(r) / 255.0F, static_cast<float>(g) / 255.0F, static_cast<float>(b) / 255.0F, 1.0F};
}

// A popup anchored under the last item, under an id of its own; `opener` is that item's rectangle.
struct AnchoredPopup {
  ImGuiID id = 0;
  ImVec2 anchor{};
  ImRect opener;
};

AnchoredPopup popup_of_last_item(std::string_view name) {
  const ImGuiID button = ImGui::GetItemID();
  const ImRect opener(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  return {ImHashStr(name.data(), name.size(), button), {opener.Min.x, opener.Max.y}, opener};
}

// Keys in a pop-up window's own storage: the mark of the strip's pop-ups and the rectangle of the button
// that opened it.
const ImGuiID kQuickCloseKey = ImHashStr("strip_popup_quick_close");
const ImGuiID kOpenerKeys[4] = {ImHashStr("strip_popup_opener_x0"), ImHashStr("strip_popup_opener_y0"),
                                ImHashStr("strip_popup_opener_x1"), ImHashStr("strip_popup_opener_y1")};
constexpr ImGuiID kQuickCloseHookOwner = 0x51435350;  // the strip's own hook among the context's hooks

// ImGui closes a pop-up only on the frame after the click outside it and keeps that click from every
// other window meanwhile. Closing the strip's pop-ups as the frame starts lets the click reach what lies
// under it. The pop-ups that would close are found as ImGui finds them (those the hovered window is not
// inside); any other pop-up among them, or a click on the opening button, which toggles it, is left to
// ImGui.
void close_strip_popups_under_click(ImGuiContext* context, ImGuiContextHook*) {
  ImGuiContext& g = *context;
  if (!g.IO.MouseClicked[0] && !g.IO.MouseClicked[1]) return;
  const int open = g.OpenPopupStack.Size;
  if (open == 0) return;
  const ImGuiWindow* hovered = g.HoveredWindow;
  int keep = 0;
  if (hovered != nullptr) {
    for (; keep < open; ++keep) {
      const ImGuiWindow* window = g.OpenPopupStack[keep].Window;
      if (window == nullptr || (window->Flags & ImGuiWindowFlags_ChildWindow) != 0) continue;
      bool inside = false;
      for (int n = keep; n < open && !inside; ++n) {
        const ImGuiWindow* above = g.OpenPopupStack[n].Window;
        inside = above != nullptr && above->RootWindow == hovered->RootWindow;
      }
      if (!inside) break;
    }
  }
  if (keep >= open) return;
  for (int n = keep; n < open; ++n) {
    const ImGuiWindow* window = g.OpenPopupStack[n].Window;
    if (window == nullptr || !window->StateStorage.GetBool(kQuickCloseKey)) return;
  }
  const ImGuiStorage& lowest = g.OpenPopupStack[keep].Window->StateStorage;
  const ImRect opener(lowest.GetFloat(kOpenerKeys[0]), lowest.GetFloat(kOpenerKeys[1]), lowest.GetFloat(kOpenerKeys[2]),
                      lowest.GetFloat(kOpenerKeys[3]));
  if (opener.Contains(g.IO.MousePos)) return;
  ImGui::ClosePopupToLevel(keep, true);
}

void install_quick_close_hook() {
  ImGuiContext& g = *GImGui;
  for (const ImGuiContextHook& hook : g.Hooks) {
    if (hook.Owner == kQuickCloseHookOwner && hook.Type == ImGuiContextHookType_NewFramePost) return;
  }
  ImGuiContextHook hook;
  hook.Type = ImGuiContextHookType_NewFramePost;
  hook.Owner = kQuickCloseHookOwner;
  hook.Callback = close_strip_popups_under_click;
  ImGui::AddContextHook(&g, &hook);
}

// Inside a pop-up of the strip just begun: marks it for the click hook above, and closes it on Escape while
// it is the topmost pop-up and no field of it is being edited.
void close_quickly(const ImRect& opener) {
  install_quick_close_hook();
  ImGuiStorage& storage = ImGui::GetCurrentWindow()->StateStorage;
  storage.SetBool(kQuickCloseKey, true);
  const float corners[4] = {opener.Min.x, opener.Min.y, opener.Max.x, opener.Max.y};
  for (int i = 0; i < 4; ++i) storage.SetFloat(kOpenerKeys[i], corners[i]);
  const ImGuiContext& g = *GImGui;
  const bool topmost = g.OpenPopupStack.Size > 0 && g.OpenPopupStack.back().Window == ImGui::GetCurrentWindow();
  if (topmost && !ImGui::IsAnyItemActive() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
    ImGui::CloseCurrentPopup();
}

void close_popup(ImGuiID id) {
  const ImGuiContext& g = *GImGui;
  for (int level = 0; level < g.OpenPopupStack.Size; ++level) {
    if (g.OpenPopupStack[level].PopupId == id) {
      ImGui::ClosePopupToLevel(level, true);
      return;
    }
  }
}

void toggle_popup(const AnchoredPopup& popup) {
  if (ImGui::IsPopupOpen(popup.id, 0)) {
    close_popup(popup.id);
  } else {
    ImGui::OpenPopupEx(popup.id);
  }
}

// The display pop-up opened last in this root window, so that a frame's Ctrl+S knows whether one is open.
ImGuiStorage& display_memo() { return ImGui::GetCurrentWindow()->RootWindow->StateStorage; }
const ImGuiID kLastDisplayPopup = ImHashStr("display_popup_last_opened");

void open_display_popup(const AnchoredPopup& popup) {
  ImGui::OpenPopupEx(popup.id);
  display_memo().SetInt(kLastDisplayPopup, static_cast<int>(popup.id));
}

// Only one pop-up can be open at a time, so with several panes the first Ctrl+S of a frame decides for
// every pane, from what was open before any of them toggled: all close, or each opens its own (the last
// drawn stays open).
void toggle_display_popup(const AnchoredPopup& popup) {
  ImGuiStorage& memo = display_memo();
  static const ImGuiID frame_key = ImHashStr("display_popup_toggle_frame");
  static const ImGuiID closes_key = ImHashStr("display_popup_toggle_closes");
  if (memo.GetInt(frame_key, -1) != ImGui::GetFrameCount()) {
    memo.SetInt(frame_key, ImGui::GetFrameCount());
    memo.SetBool(closes_key, ImGui::IsPopupOpen(static_cast<ImGuiID>(memo.GetInt(kLastDisplayPopup, 0)), 0));
  }
  if (memo.GetBool(closes_key)) {
    close_popup(popup.id);
  } else {
    open_display_popup(popup);
  }
}

bool begin_popup(const AnchoredPopup& popup) {
  ImGui::SetNextWindowPos(popup.anchor, ImGuiCond_Appearing);
  if (!ImGui::BeginPopupEx(popup.id, kPopupFlags)) return false;
  close_quickly(popup.opener);
  return true;
}

// A button whose click toggles its popup. While the popup has the focus the button takes no click: ImGui
// closes the popup on that press (the click hook leaves it alone), so a second click on the button closes
// what the first opened.
AnchoredPopup popup_button(const std::string& label, std::string_view id, std::string_view tooltip_key) {
  const bool clicked = ImGui::Button(with_id(label, id).c_str());
  tooltip(tooltip_key);
  const AnchoredPopup popup = popup_of_last_item(std::string(id) + "_popup");
  if (clicked) toggle_popup(popup);
  return popup;
}

// A button that stays pressed in: filled in the theme's highlight while `on`.
bool mode_button(const std::string& label, std::string_view id, bool on) {
  if (!on) return ImGui::Button(with_id(label, id).c_str());
  const bool dark = replay::timeline_view::dark_visuals();
  const ImVec4 text = dark ? rgb(24, 24, 22) : rgb(244, 243, 239);
  const ImVec4 fill = dark ? rgb(199, 195, 184) : rgb(38, 37, 31);
  ImGui::PushStyleColor(ImGuiCol_Text, text);
  ImGui::PushStyleColor(ImGuiCol_Button, fill);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, fill);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, fill);
  const bool clicked = ImGui::Button(with_id(label, id).c_str());
  ImGui::PopStyleColor(4);
  return clicked;
}

// A selectable the size of a button, selected while `on`.
bool selectable_button(const std::string& label, std::string_view id, bool on) {
  const std::string_view shown(label);
  const ImVec2 text = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size());
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  ImGui::AlignTextToFramePadding();
  return ImGui::Selectable(with_id(label, id).c_str(), on, 0, {text.x + padding.x, text.y});
}

bool splash_kind(const ShellParams& shell) {
  return shell.ammo_type.kind == AmmoType::Kind::HE || shell.ammo_type.kind == AmmoType::Kind::CS;
}

float text_width(std::string_view text) { return ImGui::CalcTextSize(text.data(), text.data() + text.size(), true).x; }

// The widths controls take in the strip (a label's "###" part is not shown).
float button_width(std::string_view label) { return text_width(label) + 2 * ImGui::GetStyle().FramePadding.x; }
float selectable_width(std::string_view label) { return text_width(label) + ImGui::GetStyle().FramePadding.x; }
float checkbox_width(std::string_view label) {
  return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + text_width(label);
}

constexpr float kRollSliderWidth = 120.0F;

// The roll slider's frame and the widest roll written beside it.
float roll_slider_width() {
  return kRollSliderWidth + ImGui::GetStyle().ItemInnerSpacing.x + text_width("-25.0\u00B0");
}

float roll_width() {
  return roll_slider_width() + ImGui::GetStyle().ItemInnerSpacing.x +
         text_width(quillhaven_i18n::text("ui.armor.roll"));
}

// The next control goes beside the last one when `width` more fits in the row, else it starts the next
// row: a narrow pane shows every control.
bool beside_if_it_fits(float width) {
  const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
  const float start = window->DC.CursorPosPrevLine.x + ImGui::GetStyle().ItemSpacing.x;
  if (start + width > ImGui::GetContentRegionMaxAbs().x) return false;
  ImGui::SameLine();
  return true;
}

// The separator before the roll control, when both fit in the row; a new row starts with the roll alone.
void before_roll_control() {
  const float separator = 1.0F + ImGui::GetStyle().ItemSpacing.x;
  if (!beside_if_it_fits(separator + roll_width())) return;
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine();
}

bool has_hull_parts(const LoadedArmorShip& ship) {
  return std::ranges::any_of(ship.hull_mesh_names, [](const auto& entry) { return !entry.second.empty(); });
}

// Rows 1 to 3 of both the strip and the toolbar: the Armor, Hull and Splash buttons with their pop-ups.
struct PopupSlots {
  bool& changed;
  bool& hull_changed;
  std::optional<state::armor_viewer::HighlightTarget>& highlight;
};

}  // namespace

SplashModeState splash_mode_state(const LoadedArmorShip& ship, std::span<const analysis::PenCheckShip> ships) {
  if (!ship.splash) return SplashModeState::NoData;
  const bool any = std::ranges::any_of(
      ships, [](const analysis::PenCheckShip& compared) { return std::ranges::any_of(compared.shells, splash_kind); });
  return any ? SplashModeState::Ready : SplashModeState::NoShells;
}

GapsLabel gaps_label(bool show_gaps, std::uint64_t gap_edge_count) {
  if (!show_gaps) return {icon_label("\uE4E0", "ui.armor.gaps"), std::nullopt};
  if (gap_edge_count == 0) return {icon_label("\uE182", "ui.armor.gaps") + " (0)", state::armor_viewer::kGreen};
  return {icon_label("\uE4E0", "ui.armor.gaps") + " (" + std::to_string(gap_edge_count) + ")",
          state::armor_viewer::kAmber};
}

std::string pen_check_label(std::size_t compared) {
  std::string label = icon_label("\uE1D6", "ui.armor.pen_check");
  if (compared > 0) label += " (" + std::to_string(compared) + ")";
  return label;
}

void click_trajectory_mode(ArmorPane& pane, std::optional<tab::AnalysisTab>& analysis_tab_request) {
  pane.trajectory_mode = !pane.trajectory_mode;
  if (!pane.trajectory_mode) return;
  pane.splash_mode = false;
  analysis_tab_request = tab::AnalysisTab{1};
}

void click_splash_mode(ArmorPane& pane, std::optional<tab::AnalysisTab>& analysis_tab_request) {
  pane.splash_mode = !pane.splash_mode;
  if (!pane.splash_mode) return;
  pane.trajectory_mode = false;
  analysis_tab_request = tab::AnalysisTab{2};
}

namespace {

void show_popup_buttons(ArmorPane& pane, const LoadedArmorShip& ship, const MaterialNameFn& material_name,
                        const ControlStripPorts& ports, PopupSlots slots,
                        const std::function<void(const HullMenuOutput&)>& hand_over) {
  const AnchoredPopup armor =
      popup_button(icon_label("\uE40A", "ui.armor.armor_toggle"), "armor", "ui.armor.armor_tooltip");
  if (begin_popup(armor)) {
    tab::armor_popup_ui(pane, ship, material_name, slots.changed, slots.highlight, ports.display_controls);
    ImGui::EndPopup();
  }
  if (has_hull_parts(ship)) {
    const std::string label = icon_label("\uEA5A", "ui.armor.hull_toggle");
    beside_if_it_fits(button_width(label));
    const AnchoredPopup hull = popup_button(label, "hull", "ui.armor.hull_tooltip");
    if (begin_popup(hull)) {
      hand_over(hull_popup_contents(pane, ship, ports.hull_rows));
      ImGui::EndPopup();
    }
  }
  if (!ship.splash_box_groups.empty()) {
    std::string label = icon_label("\uE1DA", "ui.armor.splash_toggle");
    if (pane.show_splash_boxes) label += " \u25CF";
    beside_if_it_fits(button_width(label));
    const AnchoredPopup splash = popup_button(label, "splash_boxes", "ui.armor.splash_tooltip");
    if (begin_popup(splash)) {
      tab::splash_popup_ui(pane, ship, slots.changed, slots.highlight, ports.display_controls);
      ImGui::EndPopup();
    }
  }
}

}  // namespace

ControlStripOutput show_controls(ControlStripInputs inputs, const ControlStripPorts& ports) {
  ControlStripOutput out;
  ArmorPane& pane = inputs.pane;
  const LoadedArmorShip& ship = inputs.ship;
  tab::ArmorPaneViewer& viewer = inputs.viewer;
  ImGui::PushID("control_strip");
  ImGui::PushID(static_cast<int>(pane.id & 0x7FFFFFFFU));

  show_popup_buttons(pane, ship, viewer.material_name, ports, {out.overlays_changed, out.hull_changed, out.highlight},
                     [&](const HullMenuOutput& menu) {
                       hand_over_hull_menu(menu, pane.id,
                                           {viewer.model_update, viewer.upgrade_change, viewer.camo_change,
                                            out.highlight, out.hull_changed});
                     });

  const std::string show_hidden = icon_label("\uE224", "ui.armor.show_hidden");
  beside_if_it_fits(selectable_width(show_hidden));
  if (selectable_button(show_hidden, "show_hidden", pane.show_hidden)) {
    pane.show_hidden = !pane.show_hidden;
    out.overlays_changed = true;
  }
  tooltip("ui.armor.show_hidden_tooltip");

  const GapsLabel gaps = gaps_label(pane.show_gaps, pane.gap_edge_count);
  beside_if_it_fits(selectable_width(gaps.text));
  if (gaps.colour)
    ImGui::PushStyleColor(ImGuiCol_Text, analysis::theme_color(*gaps.colour, replay::timeline_view::dark_visuals()));
  const bool gaps_clicked = selectable_button(gaps.text, "gaps", pane.show_gaps);
  if (gaps.colour) ImGui::PopStyleColor();
  tooltip("ui.armor.gaps_tooltip");
  if (gaps_clicked) {
    pane.show_gaps = !pane.show_gaps;
    out.overlays_changed = true;
  }

  const std::string display_label = icon_label("\uE87C", "ui.armor.display");
  beside_if_it_fits(button_width(display_label));
  const bool display_clicked = ImGui::Button(with_id(display_label, "display").c_str());
  tooltip("ui.armor.display_tooltip");
  const AnchoredPopup display = popup_of_last_item("display_popup");
  if (display_clicked) open_display_popup(display);
  if (inputs.toggle_display_popup) toggle_display_popup(display);
  if (begin_popup(display)) {
    tab::display_popup_contents(pane, ship, viewer.show_legend, viewer.legend_toggle, out.overlays_changed,
                                viewer.save_defaults, ports.display_controls);
    ImGui::EndPopup();
  }

  if (!ship.name.empty()) {
    const std::string label = icon_label("\uE20C", "ui.armor.export_tab");
    beside_if_it_fits(button_width(label));
    if (ImGui::Button(with_id(label, "export").c_str()))
      viewer.export_request = tab::ShipExportRequest{ship.param_index, ship.name, pane.selected_upgrade};
    tooltip("ui.armor.export_tooltip");
  }

  const std::string pen_check = pen_check_label(viewer.compare_ships.size());
  beside_if_it_fits(button_width(pen_check));
  if (ImGui::Button(with_id(pen_check, "pen_check").c_str())) viewer.toggle_analysis = true;
  tooltip("ui.armor.pen_check_tooltip");

  const std::string trajectory(
      quillhaven_i18n::text(pane.trajectory_mode ? "ui.armor.trajectory_on" : "ui.armor.trajectory"));
  beside_if_it_fits(button_width(trajectory));
  if (mode_button(trajectory, "trajectory", pane.trajectory_mode))
    click_trajectory_mode(pane, viewer.open_analysis_tab);
  tooltip("ui.armor.trajectory_tooltip");

  // Drawn after the click above is applied, so it comes and goes in the frame of the switch.
  if (pane.trajectory_mode) {
    const std::string label(quillhaven_i18n::text("ui.armor.continue_ricochet"));
    beside_if_it_fits(checkbox_width(label));
    if (ImGui::Checkbox(with_id(label, "continue_ricochet").c_str(), &pane.continue_past_ricochet))
      out.arcs = ArcRefresh::Refire;
  }

  const SplashModeState splash = splash_mode_state(ship, viewer.compare_ships);
  const std::string splash_text(
      quillhaven_i18n::text(pane.splash_mode ? "ui.armor.splash_on" : "ui.armor.splash_mode"));
  beside_if_it_fits(button_width(splash_text));
  ImGui::BeginDisabled(splash != SplashModeState::Ready);
  if (mode_button(splash_text, "splash_mode", pane.splash_mode)) click_splash_mode(pane, viewer.open_analysis_tab);
  ImGui::EndDisabled();
  switch (splash) {
    case SplashModeState::NoData: tooltip("ui.armor.splash_no_data", ImGuiHoveredFlags_AllowWhenDisabled); break;
    case SplashModeState::NoShells: tooltip("ui.armor.splash_no_shells", ImGuiHoveredFlags_AllowWhenDisabled); break;
    case SplashModeState::Ready: tooltip("ui.armor.splash_tooltip_mode"); break;
  }

  before_roll_control();
  ImGui::SetNextItemWidth(roll_slider_width());
  if (camera_roll_control_ui(pane.viewport) && !pane.trajectories.empty()) out.arcs = ArcRefresh::Reaim;

  ImGui::PopID();
  ImGui::PopID();
  return out;
}

ToolbarOutput show_toolbar(ToolbarInputs inputs, const ControlStripPorts& ports) {
  ToolbarOutput out;
  ArmorPane& pane = inputs.pane;
  ImGui::PushID("armor_toolbar");
  ImGui::PushID(static_cast<int>(pane.id & 0x7FFFFFFFU));
  // The realtime view names materials by their keys.
  const MaterialNameFn as_is = [](std::string_view key) { return std::string(key); };
  std::optional<tab::PaneId> no_camo_change;
  show_popup_buttons(pane, inputs.ship, as_is, ports, {out.overlays_changed, out.hull_changed, out.highlight},
                     [&](const HullMenuOutput& menu) {
                       hand_over_hull_menu(
                           menu, pane.id,
                           {out.model_update, out.upgrade_change, no_camo_change, out.highlight, out.hull_changed},
                           false);
                     });
  const std::string display_label = icon_label("\uE87C", "ui.armor.display");
  beside_if_it_fits(button_width(display_label));
  // No fixed id and no Ctrl+S here: the realtime window has no such shortcut.
  if (ImGui::Button(with_id(display_label, "display").c_str())) ImGui::OpenPopup("toolbar_display");
  tooltip("ui.armor.display_tooltip");
  const ImRect opener(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  ImGui::SetNextWindowPos({opener.Min.x, opener.Max.y}, ImGuiCond_Appearing);
  if (ImGui::BeginPopup("toolbar_display", kPopupFlags)) {
    close_quickly(opener);
    tab::realtime_display_popup_contents(pane, inputs.ship, out.overlays_changed, ports.display_controls);
    ImGui::EndPopup();
  }
  before_roll_control();
  ImGui::SetNextItemWidth(roll_slider_width());
  // The realtime view's shots follow the replay, not the roll.
  static_cast<void>(camera_roll_control_ui(pane.viewport));
  ImGui::PopID();
  ImGui::PopID();
  return out;
}

}  // namespace quillhaven::armor_viewer::control_strip
