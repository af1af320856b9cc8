/*
 * Draws the replay tab's toolbar with Dear ImGui, from the stored settings and the callbacks in
 * the ports. replay_tab_toolbar tells the wrapping row how wide each control will be, then calls
 * the function that draws it, so both sides have to build the same label. Settings are copied into
 * a local under a read guard, the widget edits the local, and a change is stored under a separate
 * write guard, so no guard is held while a widget is drawn. Optional callbacks are tested before
 * use, and a missing one leaves its button without effect or greyed out.
 */
#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"
#include "quillhaven/ui/inspector/replay_tab/replay_tab.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <array>
#include <string>
#include <string_view>

namespace quillhaven::ui::inspector::replay_tab {

namespace {

namespace cfg = quillhaven_config::settings;

// These code points lie in the Private Use Area, so they show as icons only when the loaded font
// maps them. U+E256, for example, is the UTF-8 bytes EE 89 96.
constexpr std::string_view kOpenGlyph = "\xee\x89\x96";     // U+E256
constexpr std::string_view kSessionGlyph = "\xee\x83\xb2";  // U+E0F2
constexpr std::string_view kBoardGlyph = "\xee\x8c\x9a";    // U+E31A

// Serves both the drawn buttons and their width measurement in replay_tab_toolbar, which keeps the
// two in step in each language.
std::string with_glyph(std::string_view glyph, std::string_view key) {
  std::string out(glyph);
  out += ' ';
  out += quillhaven_i18n::text(key);
  return out;
}

// Date leaves the switch instead of returning, so a value outside the enumerators also ends at the
// date key.
std::string_view grouping_key(cfg::ReplayGrouping grouping) {
  switch (grouping) {
    case cfg::ReplayGrouping::Ship: return "ui.replay.group.ship";
    case cfg::ReplayGrouping::None: return "ui.replay.group.none";
    case cfg::ReplayGrouping::Date: break;
  }
  return "ui.replay.group.date";
}

// Takes the plain mean of the three channels: a background of (0.9, 0.9, 0.6) gives 0.8 and counts
// as light, while exactly 0.5 counts as dark.
bool light_look() {
  const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  return (bg.x + bg.y + bg.z) / 3.0F > 0.5F;
}

using app::repeated_widgets::button_width;
using app::repeated_widgets::checkbox_width;
using app::repeated_widgets::combo_width;
using app::repeated_widgets::text_width;

// Puts the translated name of the current grouping into the "label" placeholder of the prefix
// text. The combo uses the result as its preview and the toolbar measures it, so a longer grouping
// name widens the control.
std::string grouping_shown_text(state::tab_state::TabState& state) {
  cfg::ReplayGrouping current = cfg::ReplayGrouping::Date;
  {
    auto read = state.settings->read();
    current = state.settings->value().settings.replay_settings.grouping;
  }
  return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.replay.group.prefix"),
                                            {{"label", quillhaven_i18n::text(grouping_key(current))}});
}

// Asks about the last submitted item, so call it directly after the widget it explains. Without
// AllowWhenDisabled a greyed-out button would never report hovering, and the reason for its state
// would stay hidden.
void hover_text(std::string_view text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::EndTooltip();
  }
}

}  // namespace

std::string discord_auto_post_label() {
  return "\xe2\x9c\x89 " + std::string(quillhaven_i18n::text("ui.discord.toolbar_auto_post"));
}

// The callback holds state by reference but owns a copy of the spawn function, so it does not
// depend on ports still existing when the answer comes.
void open_replay_button(state::tab_state::TabState& state, const ReplayTabPorts& ports) {
  const std::string label = with_glyph(kOpenGlyph, "ui.replay.open_manually");
  if (!ImGui::Button(label.c_str())) return;
  if (!ports.ask_file) return;
  replay::timeline_view::FileRequest request;
  request.kind = replay::timeline_view::FileRequest::Kind::OpenFile;
  request.filter_name = "Krev Replays";
  request.extension = "krevreplay";
  // The answer arrives on a later frame; the working state outlives every frame.
  ports.ask_file(request, [&state, spawn = ports.spawn_load_replay](const std::filesystem::path& chosen) {
    {
      // The write guard ends with this block, before the game data is fetched and the task is
      // started.
      auto write = state.settings->write();
      state.settings->value().settings.current_replay_path = chosen;
    }
    // The chosen path is already stored here, so it is kept even when no game data is loaded and
    // no load task can be queued.
    auto snapshot = data::game_data::loaded_game_data(state);
    if (!snapshot || !spawn) return;
    state.background_tasks.push_back(spawn(std::move(*snapshot), chosen));
  });
}

namespace {

// The member pointer selects the flag, so one function serves any bool that sits directly in
// PersistedTabState; nested flags need their own code.
void bool_setting(state::tab_state::TabState& state, const char* label, bool cfg::PersistedTabState::*field) {
  bool value = false;
  {
    auto read = state.settings->read();
    value = state.settings->value().*field;
  }
  // Checkbox returns true only in the frame of the toggle, so the write guard is not taken on idle
  // frames.
  if (ImGui::Checkbox(label, &value)) {
    auto write = state.settings->write();
    state.settings->value().*field = value;
  }
}

}  // namespace

// The read guard is released before grouping_shown_text takes its own.
void grouping_combo(state::tab_state::TabState& state) {
  cfg::ReplayGrouping current = cfg::ReplayGrouping::Date;
  {
    auto read = state.settings->read();
    current = state.settings->value().settings.replay_settings.grouping;
  }
  const std::string shown = grouping_shown_text(state);
  ImGui::PushID("replay_grouping");
  ImGui::SetNextItemWidth(combo_width(shown));
  if (ImGui::BeginCombo("##grouping", shown.c_str())) {
    constexpr std::array<std::pair<cfg::ReplayGrouping, std::string_view>, 3> items = {{
        {cfg::ReplayGrouping::Date, "ui.replay.group.date"},
        {cfg::ReplayGrouping::Ship, "ui.replay.group.ship"},
        {cfg::ReplayGrouping::None, "ui.replay.group.none"},
    }};
    for (const auto& [grouping, key] : items) {
      const std::string text(quillhaven_i18n::text(key));
      // Using the enum value as the ID keeps the entries apart even if two translations read the
      // same.
      ImGui::PushID(static_cast<int>(grouping));
      // Selectable has to stand first in the condition: it draws the entry, and the comparison
      // after it only stops a pick of the current grouping from being written again.
      if (ImGui::Selectable(text.c_str(), grouping == current) && grouping != current) {
        auto write = state.settings->write();
        state.settings->value().settings.replay_settings.grouping = grouping;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::PopID();
}

void column_filters_combo(state::tab_state::TabState& state) {
  const std::string shown(quillhaven_i18n::text("ui.replay.column_filters"));
  ImGui::PushID("column_filters");
  ImGui::SetNextItemWidth(combo_width(shown));
  if (ImGui::BeginCombo("##filters", shown.c_str())) {
    // The checkboxes edit this copy through the pointers in boxes, so it must stay in place until
    // the loop is done.
    cfg::ReplaySettings copy;
    {
      auto read = state.settings->read();
      copy = state.settings->value().settings.replay_settings;
    }
    bool changed = false;
    const std::array<std::pair<std::string_view, bool*>, 4> boxes = {{
        {"ui.replay.filter.raw_xp", &copy.show_raw_xp},
        {"ui.replay.filter.entity_id", &copy.show_entity_id},
        {"ui.replay.filter.observed_damage", &copy.show_observed_damage},
        {"ui.replay.filter.heals", &copy.show_heals},
    }};
    for (const auto& [key, field] : boxes) {
      const std::string text(quillhaven_i18n::text(key));
      // The compound assignment evaluates Checkbox on each pass. A short-circuiting "changed ||
      // ..." would skip drawing the boxes after the first change.
      changed |= ImGui::Checkbox(text.c_str(), field);
    }
    if (changed) {
      auto write = state.settings->write();
      state.settings->value().settings.replay_settings = std::move(copy);
    }
    ImGui::EndCombo();
  }
  ImGui::PopID();
}

// Without a session_window callback the button is drawn disabled with a tooltip and the function
// ends. Otherwise a click opens a popup whose content the callback draws.
void session_button(state::tab_state::TabState& state, const CollabPort& collab) {
  const std::string label = with_glyph(kSessionGlyph, "ui.collab.session");
  if (!collab.session_window) {
    ImGui::BeginDisabled();
    ImGui::Button(label.c_str());
    ImGui::EndDisabled();
    hover_text(quillhaven_i18n::text("ui.messages.collab_not_available"));
    return;
  }
  const bool highlighted = collab.session_highlighted && collab.session_highlighted();
  int pushed = 0;
  if (highlighted) {
    // The fill is a dark red on a light background and a pale red on a dark one, and the label
    // colour is derived from the fill. Hovered and active share that fill, so the highlight does
    // not change under the mouse.
    const app::menus::Rgb fill = light_look() ? app::menus::Rgb{168, 31, 42} : app::menus::Rgb{242, 114, 124};
    const app::menus::Rgb text = app::menus::text_color_on(fill);
    const ImU32 fill_colour = IM_COL32(fill[0], fill[1], fill[2], 255);
    ImGui::PushStyleColor(ImGuiCol_Button, fill_colour);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, fill_colour);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, fill_colour);
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(text[0], text[1], text[2], 255));
    // Must equal the number of PushStyleColor calls above. It stays 0 without a highlight, which
    // makes the pop do nothing.
    pushed = 4;
  }
  const bool clicked = ImGui::Button(label.c_str());
  // Popped before the popup begins, so the highlight colours do not reach the widgets inside it.
  ImGui::PopStyleColor(pushed);
  if (clicked) ImGui::OpenPopup("collab_session_popup");
  // Under the button; from the right half of the window it opens leftwards, so that it stays on screen.
  const ImVec2 button_min = ImGui::GetItemRectMin();
  const ImVec2 button_max = ImGui::GetItemRectMax();
  // With the viewport centre at x = 960 and a button from 1200 to 1300, the popup is placed at x =
  // 1300 with pivot 1, so its right edge lines up with the button's. A button starting at 100 gets
  // pivot 0 and the left edges line up.
  const bool leftwards = button_min.x > ImGui::GetMainViewport()->GetCenter().x;
  ImGui::SetNextWindowPos(ImVec2(leftwards ? button_max.x : button_min.x, button_max.y), ImGuiCond_Always,
                          ImVec2(leftwards ? 1.0F : 0.0F, 0.0F));
  if (ImGui::BeginPopup("collab_session_popup")) {
    collab.session_window(state);
    ImGui::EndPopup();
  }
}

// Three conditions enable the button: both board callbacks exist, game data is loaded, and fewer
// than kMaxToolbarBoards boards are open. The tooltip names the first of the last two that fails.
void tactics_board_button(state::tab_state::TabState& state, const CollabPort& collab) {
  const std::string label = with_glyph(kBoardGlyph, "ui.collab.tactics_board");
  const bool available = collab.board_count && collab.open_board;
  const bool has_data = data::game_data::loaded_game_data(state).has_value();
  // board_count may be an empty function, so it is called only once available is known to be true.
  const std::size_t boards = available ? collab.board_count() : 0;
  const bool enabled = available && has_data && boards < kMaxToolbarBoards;
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::Button(label.c_str());
  ImGui::EndDisabled();
  if (!available) {
    // No board factory (a build part without boards): the button stays greyed out.
  } else if (!has_data) {
    hover_text(quillhaven_i18n::text("ui.collab.waiting_for_data"));
  } else if (!enabled) {
    const std::string count = std::to_string(kMaxToolbarBoards);
    hover_text(quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.collab.max_boards"), {{"count", count}}));
  }
  if (clicked && enabled) collab.open_board(state);
}

void replay_tab_toolbar(state::tab_state::TabState& state, const ReplayTabPorts& ports) {
  app::repeated_widgets::WrapRow row("replay_toolbar");
  row.item(button_width(with_glyph(kOpenGlyph, "ui.replay.open_manually")));
  open_replay_button(state, ports);
  const std::string autoload(quillhaven_i18n::text("ui.replay.autoload_latest"));
  row.item(checkbox_width(autoload));
  bool_setting(state, autoload.c_str(), &cfg::PersistedTabState::auto_load_latest_replay);

  // This flag lies inside replay_settings, out of reach of the member pointer bool_setting takes,
  // so the same read, draw and write steps are spelled out here.
  bool discord = false;
  {
    auto read = state.settings->read();
    discord = state.settings->value().settings.replay_settings.discord_auto_post;
  }
  const std::string discord_label = discord_auto_post_label();
  row.item(checkbox_width(discord_label));
  // ImGui takes the ID from the part after "###" alone, so the checkbox keeps its identity when
  // the language changes the label. The suffix is not displayed, which is why the width above is
  // measured without it.
  if (ImGui::Checkbox((discord_label + "###discord_auto_post").c_str(), &discord)) {
    auto write = state.settings->write();
    state.settings->value().settings.replay_settings.discord_auto_post = discord;
  }
  hover_text(quillhaven_i18n::text("ui.discord.toolbar_auto_post_hover"));
  row.item(combo_width(grouping_shown_text(state)));
  grouping_combo(state);
  row.item(combo_width(std::string(quillhaven_i18n::text("ui.replay.column_filters"))));
  column_filters_combo(state);
  row.item(text_width("|"));
  ImGui::TextDisabled("|");
  row.item(button_width(with_glyph(kSessionGlyph, "ui.collab.session")));
  session_button(state, ports.collab);
  row.item(button_width(with_glyph(kBoardGlyph, "ui.collab.tactics_board")));
  tactics_board_button(state, ports.collab);
}

}  // namespace quillhaven::ui::inspector::replay_tab
