// The bodies of the crash window and the About window.
#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "widgets.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <initializer_list>
#include <numeric>
#include <string>

namespace quillhaven::app::menus {

namespace {

using detail::labelled;

// The last argument leaves out text after "##", which ImGui does not draw on a button either.
float text_width(std::string_view value) {
  return ImGui::CalcTextSize(value.data(), value.data() + value.size(), true).x;
}

// The text plus the frame padding on both sides: 80 with a padding of 4 gives 88.
float button_width(std::string_view value) { return text_width(value) + ImGui::GetStyle().FramePadding.x * 2.0F; }

// Moves the cursor so that an item `width` wide sits in the middle of the free width.
void centre_next(float width) {
  const float free = ImGui::GetContentRegionAvail().x;
  // With 400 free and an item of 100 the cursor moves 150 to the right. An item wider than the
  // space stays at the left edge instead of being pushed out of view.
  if (free > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (free - width) * 0.5F);
}

void centred_text(std::string_view value) {
  const float wrap = ImGui::GetContentRegionAvail().x;
  // Text that contains a line break is measured by its longest line.
  if (text_width(value) <= wrap) {
    centre_next(text_width(value));
    ImGui::TextUnformatted(value.data(), value.data() + value.size());
    return;
  }
  // A paragraph wider than the window is wrapped across its full width.
  ImGui::PushTextWrapPos(0.0F);
  // The wrap position of 0 pushed above means the right end of the window's content area. It has
  // to be popped again, or later text would wrap too.
  ImGui::TextUnformatted(value.data(), value.data() + value.size());
  ImGui::PopTextWrapPos();
}

// A text that opens an address when clicked, drawn in the link colour and underlined while hovered.
bool link(std::string_view value, std::string_view id) {
  // The invisible buttons share the name "link", so the pushed id is what tells two links in one
  // window apart.
  ImGui::PushID(id.data(), id.data() + id.size());
  // The text must not be empty: ImGui asserts on an invisible button of zero width.
  const ImVec2 size = ImGui::CalcTextSize(value.data(), value.data() + value.size());
  // Read before the button is submitted, because that moves the cursor on, and the text is drawn
  // over the button's area afterwards.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("link", size);
  detail::report_last_item(id);
  const bool hovered = ImGui::IsItemHovered();
  const ImU32 colour = ImGui::GetColorU32(hovered ? ImGuiCol_ButtonHovered : ImGuiCol_ButtonActive);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddText(at, colour, value.data(), value.data() + value.size());
  if (hovered) {
    draw->AddLine(ImVec2(at.x, at.y + size.y), ImVec2(at.x + size.x, at.y + size.y), colour);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  ImGui::PopID();
  return clicked;
}

void label(std::string_view value) { ImGui::TextUnformatted(value.data(), value.data() + value.size()); }

// Scales each channel from 0 to 255 down to 0 to 1, so 51 becomes 0.2. The colour is always
// opaque.
ImVec4 to_vec4(Rgb c) { return ImVec4(c[0] / 255.0F, c[1] / 255.0F, c[2] / 255.0F, 1.0F); }

// Uses one fill for the normal, hovered and pressed states, so the button does not change under
// the mouse, and picks a text colour to suit that fill.
void clear_settings_button(cfg::SettingsHandle& settings, bool dark_theme) {
  const Rgb fill = dark_theme ? CLEAR_SETTINGS_DARK_THEME : CLEAR_SETTINGS_LIGHT_THEME;
  const ImVec4 fill_colour = to_vec4(fill);
  for (const ImGuiCol col : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive}) {
    ImGui::PushStyleColor(col, fill_colour);
  }
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(text_color_on(fill)));
  const std::string_view text = quillhaven_i18n::text("ui.buttons.clear_settings");
  centre_next(button_width(text));
  const bool clicked = ImGui::Button(labelled(text, "clear_settings").c_str());
  detail::report_last_item("clear_settings");
  // Three pushes from the loop and one for the text colour; the number has to follow if a push is
  // added or removed.
  ImGui::PopStyleColor(4);
  if (clicked) clear_settings(settings);
}

}  // namespace

// Shows the report with buttons to copy it or ask for help, and keeps the clearing of settings
// inside a section the user has to open first.
void crash_window_ui(const std::string& report, CrashWindowContext& context) {
  centred_text(quillhaven_i18n::text("ui.dialogs.crash_message"));

  // The log view: read-only, full width, scrolling once it is taller than 300 points.
  const float lines = static_cast<float>(std::count(report.begin(), report.end(), '\n') + 1);
  const float needed = lines * ImGui::GetTextLineHeight() + ImGui::GetStyle().FramePadding.y * 2.0F;
  // ImGui asks for a writable buffer, but the read-only flag keeps it from changing the text,
  // which makes the const_cast acceptable. The size counts the terminating null.
  ImGui::InputTextMultiline("##crash_log", const_cast<char*>(report.c_str()), report.size() + 1,
                            ImVec2(-FLT_MIN, std::min(needed, 300.0F)), ImGuiInputTextFlags_ReadOnly);
  detail::report_last_item("crash_log");

  const std::string github = icon_label(ICON_GITHUB, quillhaven_i18n::text("ui.buttons.github"));
  const std::string discord = icon_label(ICON_DISCORD, quillhaven_i18n::text("ui.buttons.discord"));
  const std::string_view copy = quillhaven_i18n::text("ui.buttons.copy");
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Three buttons in a row have two gaps between them. The widths come from the visible texts,
  // without the ids that labelled adds.
  centre_next(button_width(copy) + button_width(github) + button_width(discord) + spacing * 2.0F);
  if (ImGui::Button(labelled(copy, "copy").c_str())) context.gui.copy_text(report);
  detail::report_last_item("copy");
  ImGui::SameLine();
  if (ImGui::Button(labelled(github, "github").c_str())) context.gui.open_url(context.links.new_issue);
  detail::report_last_item("github");
  ImGui::SameLine();
  if (ImGui::Button(labelled(discord, "discord").c_str())) {
    // The invite is stored with its letters rotated and restored only at the click.
    context.gui.open_url(unscramble_link(context.links.discord_invite_rotated));
  }
  detail::report_last_item("discord");

  // The section's identity follows its translated title, as its remembered open state does.
  const std::string more = std::string(quillhaven_i18n::text("ui.buttons.more_options"));
  // Returns whether the section is open now, not whether it was clicked, so the contents are drawn
  // on every frame it stays open.
  const bool open = ImGui::CollapsingHeader(more.c_str());
  detail::report_last_item("more_options");
  if (open) {
    centred_text(quillhaven_i18n::text("ui.dialogs.crash_clear_settings"));
    clear_settings_button(context.settings, context.dark_theme);
  }
}

void about_window_ui(GuiCommands& gui, const Links& links) {
  centred_text(quillhaven_i18n::text("ui.labels.made_by"));
  centred_text(quillhaven_i18n::text("ui.labels.credits"));

  const std::string_view credits = quillhaven_i18n::text("ui.labels.pr_credits");
  const std::string_view more_info = quillhaven_i18n::text("ui.labels.more_info");
  // Measures sentence and link as one line including the gap that SameLine puts between them, so
  // the pair is centred as a whole.
  const float credits_line = text_width(credits) + ImGui::GetStyle().ItemSpacing.x + text_width(more_info);
  if (credits_line <= ImGui::GetContentRegionAvail().x) {
    centre_next(credits_line);
    label(credits);
    ImGui::SameLine();
  } else {
    // Too long for one line in this language: the sentence wraps and the link follows on a line of its own.
    centred_text(credits);
    // Only the link is left for this line, so it is centred by its own width.
    centre_next(text_width(more_info));
  }
  // Drawn in both cases: the branches above only decide where the cursor stands.
  if (link(more_info, "rating_page")) gui.open_url(links.rating_page);

  const std::string_view github = quillhaven_i18n::text("ui.buttons.view_github");
  centre_next(button_width(github));
  if (ImGui::Button(labelled(github, "view_github").c_str())) gui.open_url(links.project_page);
  detail::report_last_item("view_github");

  // The pieces read as one sentence: no gap between them; the labels carry their own blanks.
  const std::string_view powered_by = quillhaven_i18n::text("ui.labels.powered_by");
  const std::string_view and_ = quillhaven_i18n::text("ui.labels.and");
  // Only the horizontal spacing becomes zero; the vertical one is kept. It must be set before the
  // SameLine calls, and it lets the sum below do without gaps.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0F, ImGui::GetStyle().ItemSpacing.y));
  // The sum has to list the same pieces as the calls below, or the sentence would sit off centre.
  centre_next(text_width(powered_by) + text_width(GUI_LIBRARY_NAME) + text_width(and_) + text_width(APP_SHELL_NAME) +
              text_width("."));
  label(powered_by);
  ImGui::SameLine();
  if (link(GUI_LIBRARY_NAME, "gui_library")) gui.open_url(links.gui_library_page);
  ImGui::SameLine();
  label(and_);
  ImGui::SameLine();
  if (link(APP_SHELL_NAME, "app_shell")) gui.open_url(links.app_shell_page);
  ImGui::SameLine();
  label(".");
  // Restores the horizontal spacing for whatever is drawn next.
  ImGui::PopStyleVar();
}

}  // namespace quillhaven::app::menus
