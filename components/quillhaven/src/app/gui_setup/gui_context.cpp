/*
 * Builds the interface's dark and light styles, assembles its fonts and picture loaders, and hands
 * ImGui the style that fits the chosen theme and zoom. set_up_gui_context fills the context's
 * fonts, loaders and both styles, but leaves ImGui's own style alone. Later,
 * apply_persisted_gui_settings or apply_theme_preference works out the effective theme, records it
 * in the tab state and calls apply_style. The two styles in the options stay unscaled, so they
 * must be filled before apply_style first runs.
 */
#include "quillhaven/app/gui_setup/gui_context.hpp"

#include <cmath>

namespace quillhaven::app::gui_setup {

namespace {

// Channels are given as 0 to 255 and divided down to ImGui's 0 to 1, so 229 becomes about 0.898;
// alpha is already a fraction and passes through unchanged.
ImVec4 rgb(int r, int g, int b, float a = 1.0F) {
  return ImVec4(static_cast<float>(r) / 255.0F, static_cast<float>(g) / 255.0F, static_cast<float>(b) / 255.0F, a);
}

// Both styles take their sizes from here, so switching theme changes colours without moving the
// layout. These are sizes at zoom 1; apply_style scales a copy of them.
void shared_metrics(ImGuiStyle& style) {
  style.WindowRounding = 6.0F;
  style.ChildRounding = 4.0F;
  style.FrameRounding = 3.0F;
  style.PopupRounding = 4.0F;
  style.GrabRounding = 3.0F;
  style.TabRounding = 4.0F;
  style.ScrollbarRounding = 6.0F;
  style.WindowPadding = ImVec2(8.0F, 8.0F);
  style.FramePadding = ImVec2(6.0F, 3.0F);
  style.ItemSpacing = ImVec2(8.0F, 5.0F);
  style.WindowBorderSize = 1.0F;
  style.FrameBorderSize = 0.0F;
}

// System shares the final return with any value outside the enumeration, so an unknown stored
// theme follows the system.
ThemePreference preference_of(quillhaven_config::settings::Theme theme) {
  switch (theme) {
    case quillhaven_config::settings::Theme::Dark: return ThemePreference::Dark;
    case quillhaven_config::settings::Theme::Light: return ThemePreference::Light;
    case quillhaven_config::settings::Theme::System: break;
  }
  return ThemePreference::System;
}

}  // namespace

// ImGui's own dark palette is loaded first, so a colour slot that is not set below still has a
// usable value. The palette is written to the local style, not to the one ImGui is drawing with.
ImGuiStyle dark_style() {
  ImGuiStyle style;
  ImGui::StyleColorsDark(&style);
  shared_metrics(style);
  // Warm greys with an amber accent.
  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = rgb(232, 229, 220);
  c[ImGuiCol_TextDisabled] = rgb(124, 124, 110);
  c[ImGuiCol_WindowBg] = rgb(27, 27, 25);
  // Zero alpha lets the parent window's background show through child windows.
  c[ImGuiCol_ChildBg] = rgb(27, 27, 25, 0.0F);
  // Lists, combo boxes and menus are opaque: what lies under them would show through and mix with their items.
  c[ImGuiCol_PopupBg] = rgb(33, 33, 30);
  c[ImGuiCol_Border] = rgb(82, 79, 74, 0.8F);
  c[ImGuiCol_FrameBg] = rgb(45, 44, 40);
  c[ImGuiCol_FrameBgHovered] = rgb(60, 58, 52);
  c[ImGuiCol_FrameBgActive] = rgb(72, 69, 61);
  c[ImGuiCol_TitleBg] = rgb(22, 22, 20);
  c[ImGuiCol_TitleBgActive] = rgb(38, 37, 33);
  c[ImGuiCol_MenuBarBg] = rgb(33, 33, 30);
  c[ImGuiCol_Button] = rgb(58, 56, 50);
  c[ImGuiCol_ButtonHovered] = rgb(78, 74, 64);
  c[ImGuiCol_ButtonActive] = rgb(96, 88, 70);
  c[ImGuiCol_Header] = rgb(64, 60, 50);
  c[ImGuiCol_HeaderHovered] = rgb(84, 78, 62);
  c[ImGuiCol_HeaderActive] = rgb(100, 90, 66);
  c[ImGuiCol_CheckMark] = rgb(229, 193, 88);
  c[ImGuiCol_SliderGrab] = rgb(190, 160, 80);
  c[ImGuiCol_SliderGrabActive] = rgb(229, 193, 88);
  c[ImGuiCol_Separator] = rgb(82, 79, 74);
  c[ImGuiCol_Tab] = rgb(40, 39, 35);
  c[ImGuiCol_TabHovered] = rgb(84, 78, 62);
  c[ImGuiCol_TabActive] = rgb(64, 60, 50);
  c[ImGuiCol_TabUnfocused] = rgb(36, 35, 32);
  c[ImGuiCol_TabUnfocusedActive] = rgb(52, 50, 44);
  c[ImGuiCol_TextSelectedBg] = rgb(190, 160, 80, 0.35F);
  c[ImGuiCol_SeparatorHovered] = rgb(190, 160, 80, 0.78F);
  c[ImGuiCol_SeparatorActive] = rgb(229, 193, 88);
  c[ImGuiCol_ResizeGrip] = rgb(190, 160, 80, 0.2F);
  c[ImGuiCol_ResizeGripHovered] = rgb(190, 160, 80, 0.67F);
  c[ImGuiCol_ResizeGripActive] = rgb(229, 193, 88, 0.95F);
  c[ImGuiCol_NavHighlight] = rgb(229, 193, 88);
  return style;
}

ImGuiStyle light_style() {
  ImGuiStyle style;
  ImGui::StyleColorsLight(&style);
  shared_metrics(style);
  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = rgb(10, 10, 8);
  c[ImGuiCol_TextDisabled] = rgb(120, 118, 111);
  c[ImGuiCol_WindowBg] = rgb(246, 244, 239);
  c[ImGuiCol_ChildBg] = rgb(246, 244, 239, 0.0F);
  c[ImGuiCol_PopupBg] = rgb(252, 251, 248);
  c[ImGuiCol_Border] = rgb(196, 192, 182, 0.9F);
  c[ImGuiCol_FrameBg] = rgb(232, 229, 220);
  c[ImGuiCol_FrameBgHovered] = rgb(222, 216, 200);
  c[ImGuiCol_FrameBgActive] = rgb(210, 200, 176);
  c[ImGuiCol_TitleBg] = rgb(232, 229, 220);
  c[ImGuiCol_TitleBgActive] = rgb(218, 212, 198);
  c[ImGuiCol_MenuBarBg] = rgb(236, 233, 226);
  c[ImGuiCol_Button] = rgb(226, 221, 208);
  c[ImGuiCol_ButtonHovered] = rgb(214, 204, 178);
  c[ImGuiCol_ButtonActive] = rgb(200, 186, 150);
  c[ImGuiCol_Header] = rgb(222, 214, 192);
  c[ImGuiCol_HeaderHovered] = rgb(212, 200, 168);
  c[ImGuiCol_HeaderActive] = rgb(200, 184, 144);
  c[ImGuiCol_CheckMark] = rgb(119, 88, 0);
  c[ImGuiCol_SliderGrab] = rgb(150, 116, 30);
  c[ImGuiCol_SliderGrabActive] = rgb(119, 88, 0);
  c[ImGuiCol_Separator] = rgb(196, 192, 182);
  c[ImGuiCol_Tab] = rgb(228, 224, 214);
  c[ImGuiCol_TabHovered] = rgb(212, 200, 168);
  c[ImGuiCol_TabActive] = rgb(246, 244, 239);
  c[ImGuiCol_TabUnfocused] = rgb(232, 229, 220);
  c[ImGuiCol_TabUnfocusedActive] = rgb(240, 237, 230);
  c[ImGuiCol_TextSelectedBg] = rgb(150, 116, 30, 0.3F);
  c[ImGuiCol_SeparatorHovered] = rgb(150, 116, 30, 0.78F);
  c[ImGuiCol_SeparatorActive] = rgb(119, 88, 0);
  c[ImGuiCol_ResizeGrip] = rgb(150, 116, 30, 0.2F);
  c[ImGuiCol_ResizeGripHovered] = rgb(150, 116, 30, 0.67F);
  c[ImGuiCol_ResizeGripActive] = rgb(119, 88, 0, 0.95F);
  c[ImGuiCol_NavHighlight] = rgb(119, 88, 0);
  return style;
}

// The order in which fonts are added is their order in the proportional list: default font, icons,
// then system fonts. The result is what apply_font_definitions reports; the styles are filled in
// either way.
bool set_up_gui_context(GuiContext& context, ImFontAtlas& atlas, const FontSources& sources) {
  FontDefinitions definitions = default_font_definitions(sources.default_font);
  add_icon_font(definitions, sources.icon_font);
  install_image_loaders(context.image_loaders);
  add_system_fonts(definitions, sources.system_fonts);
  // This copies the proportional list as it stands, so it has to follow the calls that add fonts;
  // a font added later would be missing from the game family.
  ensure_game_font_family(definitions);
  context.fonts.definitions = std::move(definitions);
  const bool fitted = apply_font_definitions(context.fonts, atlas);
  context.options.dark_style = dark_style();
  context.options.light_style = light_style();
  return fitted;
}

// An explicit Dark or Light wins. Otherwise the system's theme is used if it is known, and
// fallback_theme if it is not: with System chosen and system_theme empty, a Light fallback gives
// Light.
Theme effective_theme(const GuiOptions& options) {
  switch (options.theme_preference) {
    case ThemePreference::Dark: return Theme::Dark;
    case ThemePreference::Light: return Theme::Light;
    case ThemePreference::System: break;
  }
  return options.system_theme.value_or(options.fallback_theme);
}

// Needs a current ImGui context, since it replaces that context's style and font scale.
void apply_style(const GuiOptions& options, Theme theme) {
  ImGuiStyle style = theme == Theme::Light ? options.light_style : options.dark_style;
  // A zoom of zero or less, or a NaN from a damaged record, would make nothing visible.
  const float zoom = std::isfinite(options.zoom_factor) && options.zoom_factor > 0.0F ? options.zoom_factor : 1.0F;
  // The scaling is done on a fresh copy of the unscaled style, so repeated calls do not compound.
  // At zoom 1.5 a window padding of 8 becomes 12, and a second call gives 12 again, not 18.
  style.ScaleAllSizes(zoom);
  ImGui::GetStyle() = style;
  // ScaleAllSizes leaves text alone, so the fonts get the same factor here to stay in proportion
  // with the padding.
  ImGui::GetIO().FontGlobalScale = zoom;
}

// Changes the running interface only: the preference goes into the options and the tab state, and
// nothing is written to the stored settings here. The zoom already in the options is kept.
void apply_theme_preference(GuiOptions& options, state::tab_state::TabState& state,
                            quillhaven_config::settings::Theme theme) {
  options.theme_preference = preference_of(theme);
  state.effective_theme = effective_theme(options);
  apply_style(options, state.effective_theme);
}

void apply_persisted_gui_settings(GuiContext& context, state::tab_state::TabState& state,
                                  const std::function<void(std::string)>& set_locale) {
  std::optional<std::string> locale;
  {
    // The lock covers only this block. What is needed is copied out, because the settings
    // reference must not be used after the lock ends, and the locale callback then runs without
    // the lock held.
    auto lock = state.settings->read();
    const auto& settings = state.settings->value().settings;
    context.options.zoom_factor = settings.zoom_factor;
    context.options.theme_preference = preference_of(settings.theme);
    locale = settings.locale;
  }
  // The zoom and the preference must both be in the options by now, as these two calls read them
  // from there.
  state.effective_theme = effective_theme(context.options);
  apply_style(context.options, state.effective_theme);
  // The callback is skipped when no locale is stored or when the caller passed an empty function.
  if (locale && set_locale) set_locale(std::move(*locale));
}

}  // namespace quillhaven::app::gui_setup
