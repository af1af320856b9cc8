/*
 * Draws an icon for a player's possible stream logins and returns the login chosen in this frame,
 * or nothing. Hovering lists the candidates in a tooltip. A left click returns the login at once
 * when there is one candidate and opens a menu when there are more. The menu's open state lives in
 * ImGui between frames, so a pick can come many calls after the click.
 */
#include "quillhaven/ui/stream_names/stream_names.hpp"

#include "krev_core/utf8.hpp"
#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <vector>

namespace quillhaven::ui::stream_names {

using task::twitch::StreamNameCandidate;

std::string possible_stream_names_hover_text(std::span<const StreamNameCandidate> candidates) {
  std::string text;
  for (const StreamNameCandidate& candidate : candidates) {
    text += task::twitch::stream_name_text(candidate);
    // A blank line follows each candidate, which also sets the click hint apart from the last one.
    text += "\n\n";
  }
  text += quillhaven_i18n::text("ui.twitch.click_to_copy");
  return text;
}

std::optional<std::string> show_possible_stream_names(std::span<const StreamNameCandidate> candidates) {
  if (candidates.empty()) return std::nullopt;
  std::string glyph;
  krev_core::append_utf8(glyph, POSSIBLE_STREAM_NAMES_GLYPH);
  ImGui::TextUnformatted(glyph.data(), glyph.data() + glyph.size());
  // Asks about the item drawn last, so it must directly follow the glyph.
  const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  if (ImGui::IsItemHovered()) {
    // Logins are outside text: drawn as they are, never as a format.
    const std::string hover = possible_stream_names_hover_text(candidates);
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(hover.data(), hover.data() + hover.size());
    ImGui::EndTooltip();
  }
  if (candidates.size() == 1) {
    if (clicked) return candidates.front().login;
    return std::nullopt;
  }
  // The menu belongs to this icon: the caller's ID stack tells one player's from another's.
  constexpr const char* kMenu = "possible_stream_names";
  if (clicked) ImGui::OpenPopup(kMenu);
  std::optional<std::string> picked;
  if (ImGui::BeginPopup(kMenu)) {
    std::vector<std::string> logins;
    logins.reserve(candidates.size());
    for (const StreamNameCandidate& candidate : candidates) logins.push_back(candidate.login);
    app::repeated_widgets::stream_name_list(logins, picked);
    // picked stays empty until a login is chosen, so the menu is drawn again on later frames.
    if (picked) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  return picked;
}

}  // namespace quillhaven::ui::stream_names
