#include "quillhaven/ui/settings/tab/settings_tab.hpp"

#include "quillhaven/ui/settings/tab/section_header.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "widgets.hpp"

#include <imgui.h>

#include <algorithm>

namespace quillhaven::ui::settings::tab {
namespace {

using namespace detail;
using state::tab_state::TabState;

constexpr float kFrameMargin = 6.0F;
constexpr float kSectionGap = 12.0F;

// A heading or description given by key, or a literal drawn the same in every language.
struct Label {
  std::string_view key_or_text;
  bool translated = true;
  std::string_view resolve() const { return translated ? quillhaven_i18n::text(key_or_text) : key_or_text; }
};

struct Section {
  const char* icon;  // a code point of the icon font (Material Icons), as UTF-8
  Label heading;
  Label description;
};

constexpr Section kSections[] = {
    {"\uE8B8", {"ui.settings.app.heading"}, {"ui.settings.app.description"}},
    {"\uE2C8", {"ui.settings.krev.heading"}, {"ui.settings.krev.description"}},
    {"\uE265", {"ui.settings.replay.heading"}, {"ui.settings.replay.description"}},
    {"\uE0E5", {"ui.discord.section_heading"}, {"ui.discord.section_description"}},
    {"\uE7EF", {"ui.clan.section_heading"}, {"ui.clan.section_description"}},
    {"\uE7EF", {"ui.settings.session.heading"}, {"ui.settings.session.description"}},
    {"\uE0E5", {"ui.settings.twitch.heading"}, {"ui.settings.twitch.description"}},
};
constexpr std::size_t kSectionCount = std::size(kSections);

// The section body inside an unfilled frame with the outline and rounding of a non-interactive widget.
void framed(const std::function<void()>& body) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float right = column_right();
  ImGui::SetCursorScreenPos(ImVec2(start.x + kFrameMargin, start.y + kFrameMargin));
  set_column_right(right - kFrameMargin);
  ImGui::BeginGroup();
  body();
  ImGui::EndGroup();
  set_column_right(right);
  const float bottom = ImGui::GetItemRectMax().y + kFrameMargin;
  const float stroke = std::max(style.FrameBorderSize, 1.0F);
  ImGui::GetWindowDrawList()->AddRect(start, ImVec2(right, bottom), ImGui::GetColorU32(ImGuiCol_Border),
                                      style.FrameRounding, 0, stroke);
  ImGui::SetCursorScreenPos(ImVec2(start.x, bottom));
  ImGui::Dummy(ImVec2(right - start.x, 0.0F));
}

void feature_body(const std::function<void()>& body) {
  if (body) {
    body();
  } else {
    text(quillhaven_i18n::text("ui.messages.feature_unavailable"));
  }
}

}  // namespace

void show_settings_tab(TabState& state, SettingsTab& tab) {
  take_picked_folder(state, tab);
  set_column_right(ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x);
  for (std::size_t i = 0; i < kSectionCount; ++i) {
    ImGui::PushID(static_cast<int>(i));
    const Section& section = kSections[i];
    settings_section_header(section.icon, section.heading.resolve(), section.description.resolve());
    switch (i) {
      case 0: framed([&] { show_application_section(state, tab); }); break;
      case 1:
        framed([&] { show_krev_dir_row(state, tab); });
        show_game_data_cache_block(state, tab);
        break;
      case 2: framed([&] { show_replay_section(state, tab); }); break;
      case 3: framed([&] { feature_body(tab.bodies.discord); }); break;
      case 4: framed([&] { feature_body(tab.bodies.clan); }); break;
      case 5: framed([&] { feature_body(tab.bodies.session); }); break;
      default: framed([&] { feature_body(tab.bodies.twitch); }); break;
    }
    ImGui::PopID();
    if (i + 1 < kSectionCount) ImGui::Dummy(ImVec2(0, kSectionGap));
  }
}

}  // namespace quillhaven::ui::settings::tab
