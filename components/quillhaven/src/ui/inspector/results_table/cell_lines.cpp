/*
 * Works out what each column of the player table shows for a row and draws it. main_line and
 * name_cell turn a row into plain values, namely text, colour and tooltips, and
 * player_cell_main_line puts them on screen, adding the row toggle, popup menu and icons. Values a
 * player has hidden are held back in main_line, so the drawing code never sees them. Fonts are
 * consulted only while drawing, which is why glyphs that main_line put into a text may be taken
 * out again there.
 */
#include "quillhaven/ui/inspector/results_table/cell_lines.hpp"

#include "krev_core/utf8.hpp"
#include "krev_replays/analyzer/replay_player.hpp"
#include "quillhaven/app/ui_text/table_header.hpp"
#include "quillhaven/ui/inspector/report_texts/cells.hpp"
#include "quillhaven/ui/inspector/results_rows/sorting.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/replay_export/record.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cmath>

namespace quillhaven::ui::inspector::results_table {

namespace {

using krev_replays::analyzer::ConnectionChange;
using krev_replays::analyzer::ConnectionChangeKind;

std::string utf8(char32_t c) {
  std::string out;
  krev_core::append_utf8(out, c);
  return out;
}

// The glyph when the current font draws it, else nothing: a missing glyph would show as a box.
std::string glyph_prefix(char32_t glyph) {
  // Without an ImGui context there is no font to ask, so the answer is no glyph instead of a
  // crash.
  if (ImGui::GetCurrentContext() == nullptr) return {};
  const ImFont* font = ImGui::GetFont();
  if (font == nullptr || font->FindGlyphNoFallback(static_cast<ImWchar>(glyph)) == nullptr) return {};
  // The trailing space belongs to the prefix; callers that want the bare glyph use the result only
  // as a test and call utf8 themselves.
  return utf8(glyph) + " ";
}

// Indexed by remark level, from red at 0 to green at 3. Both arrays must keep the same order and
// length, as remark_colour uses one index for either.
constexpr std::array<Rgba, 4> kRemarkLight = {Rgba{96, 17, 24}, Rgba{138, 75, 0}, Rgba{119, 88, 0}, Rgba{12, 80, 39}};
constexpr std::array<Rgba, 4> kRemarkDark = {Rgba{234, 112, 120}, Rgba{232, 165, 74}, Rgba{229, 193, 88},
                                             Rgba{111, 217, 138}};

ImVec4 to_imgui(Rgba c) { return ImGui::ColorConvertU32ToFloat4(IM_COL32(c.r, c.g, c.b, c.a)); }

// Works on the raw channel values, unlike luminance below, which linearises them first; the two
// results are not comparable.
bool dark_style() {
  const ImVec4 bg = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
  return (bg.x * 0.2126F + bg.y * 0.7152F + bg.z * 0.0722F) < 0.5F;
}

MainLine make_line(std::string text, std::optional<Rgba> colour = std::nullopt) {
  MainLine line;
  line.text = std::move(text);
  line.colour = colour;
  return line;
}

MainLine dash() { return make_line("-"); }

MainLine nda(const Translate& translate) { return make_line(translate("ui.replay.nda")); }

// An empty tooltip text counts as none, so no empty box appears on hover.
MainLine with_tooltip(std::string text, std::optional<Rgba> colour, const std::optional<TooltipText>& tooltip) {
  MainLine line = make_line(std::move(text), colour);
  if (tooltip && !tooltip->text.empty()) {
    line.hover = tooltip->text;
    line.monospace_hover = true;
  }
  return line;
}

// Tests the last item submitted, so it has to follow that item directly.
void hover_text(const std::string& text) {
  if (!ImGui::IsItemHovered()) return;
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(text.c_str());
  ImGui::EndTooltip();
}

void coloured_text(std::string_view text, std::optional<Rgba> colour) {
  if (colour) ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(*colour));
  // Both ends are passed because a string_view need not end in a zero byte.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (colour) ImGui::PopStyleColor();
}

// The icon turned a quarter about its centre and tinted.
void rotated_icon(ImTextureID texture, Rgba tint) {
  // Read before Dummy, which moves the cursor on.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size(20, 20);
  // Drawing into the draw list takes up no room in the layout. The Dummy reserves the square and
  // is also the item that a following hover_text tests.
  ImGui::Dummy(size);
  // A quarter turn clockwise: each corner takes the texture corner before it.
  ImGui::GetWindowDrawList()->AddImageQuad(
      texture, at, ImVec2(at.x + size.x, at.y), ImVec2(at.x + size.x, at.y + size.y), ImVec2(at.x, at.y + size.y),
      ImVec2(0, 1), ImVec2(0, 0), ImVec2(1, 0), ImVec2(1, 1), IM_COL32(tint.r, tint.g, tint.b, tint.a));
}

// Relative luminance as WCAG defines it: channels are linearised from sRGB and weighted, giving 0
// for black and 1 for white.
double luminance(Rgba c) {
  const auto channel = [](std::uint8_t v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

// The lighter colour always goes on top, so the order of arguments does not matter. The ratio runs
// from 1 for equal colours to 1.05 / 0.05 = 21 for black on white.
double contrast(Rgba a, Rgba b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

Translate current_language() {
  // The text is looked up on each call and not when the function object is made.
  return [](std::string_view key) { return std::string(quillhaven_i18n::text(key)); };
}

std::string_view band_name(std::uint8_t band) {
  return quillhaven_viewmodel::replay_export::personal_rating_category(band).value_or("");
}

std::optional<Rgba> band_colour(std::uint8_t band, bool dark) {
  auto colours = report_texts::pr_band_colors(band, dark);
  if (!colours) return std::nullopt;
  return colours->text;
}

Rgba remark_colour(std::uint8_t level, bool dark) {
  // Levels above 3 are clamped to the last colour, so a level of 9 reads index 3 and not past the
  // array.
  const std::size_t at = std::min<std::size_t>(level, 3);
  return dark ? kRemarkDark[at] : kRemarkLight[at];
}

Rgba marked_name_colour(bool dark) { return report_texts::relation_color(4, dark); }

// Rounds halves away from zero before formatting: 2.5 gives "3", while the format alone would
// round to the even "2". Infinite values and NaN become a dash.
std::string whole_number_text(double value) {
  if (!std::isfinite(value)) return "-";
  return fmt::format("{:.0f}", std::round(value));
}

std::string distance_text(double km) {
  if (!std::isfinite(km)) return "-";
  return fmt::format("{:.2f}km", km);
}

// Minutes are not folded into hours: 125 seconds give 2:05 and 3725 give 62:05.
std::string clock_text(std::uint64_t seconds) { return fmt::format("{}:{:02}", seconds / 60, seconds % 60); }

// Decides the content of one cell. Two rules recur: a value that is absent shows a dash, and one
// that is present but withheld shows the notice from nda. Where both tests occur the dash is
// tested first, so an absent value reads the same for hidden and open rows. show_hidden lifts the
// withholding.
MainLine main_line(PlayerTableColumn kind, const PlayerRow& row, bool show_hidden, bool dark,
                   const Translate& translate) {
  using K = PlayerTableColumn;
  const bool withheld = results_rows::values_withheld(row, show_hidden);
  const Rgba coloured = report_texts::relation_color(row.relation, dark);
  switch (kind) {
    case K::Actions:
    // These two columns are made of several widgets and are drawn by player_cell_main_line itself.
    case K::PlayerName: return {};
    case K::ShipName: return make_line(row.ship_name);
    case K::Skills: {
      // Skills follow their own rule instead of withheld: rows with relation 2 or higher show a
      // dash unless hidden values are shown.
      if (row.relation >= 2 && !show_hidden) return dash();
      if (!row.has_build_info) {
        // The glyph is written without asking the font; player_cell_main_line strips it when it
        // cannot be drawn, which leaves the dash.
        MainLine line = make_line(utf8(kBuildNotSpottedGlyph) + " -", remark_colour(0, dark));
        line.hover = translate("ui.replay.build.not_spotted");
        return line;
      }
      MainLine line = make_line(row.skills_summary_text, remark_colour(row.remark_level, dark));
      line.hover = row.skill_warning_text;
      return line;
    }
    case K::PersonalRating: {
      // A withheld row's rating would give its damage away.
      if (row.personal_rating_band > 7 || withheld) return dash();
      MainLine line = make_line(whole_number_text(row.personal_rating));
      line.band = row.personal_rating_band;
      line.hover = std::string(band_name(row.personal_rating_band));
      return line;
    }
    case K::BaseXp: return row.base_xp_text ? make_line(*row.base_xp_text, coloured) : dash();
    case K::RawXp: return row.raw_xp_text ? make_line(*row.raw_xp_text) : dash();
    // Prefers the reported kills and falls back to those observed in the replay, so this cell
    // always has a number.
    case K::Kills: return make_line(std::to_string(row.kills.value_or(row.observed_kills)));
    case K::ObservedDamage: return withheld ? nda(translate) : make_line(row.observed_damage_text);
    case K::ActualDamage: {
      if (!row.damage_text) return dash();
      if (withheld) return nda(translate);
      MainLine line = with_tooltip(*row.damage_text, coloured, row.damage_tooltip);
      // Marks the cell for the detailed damage list only when there is something behind it. The
      // plain tooltip stays set as well, for the case that no damage_list port exists.
      if (row.damage_tooltip || row.damage_interactions) line.list_hover = ListHover::Dealt;
      return line;
    }
    case K::ReceivedDamage: {
      if (!row.received_damage_text) return dash();
      if (withheld) return nda(translate);
      MainLine line = with_tooltip(*row.received_damage_text, coloured, row.received_tooltip);
      if (row.received_tooltip || row.damage_interactions) line.list_hover = ListHover::Received;
      return line;
    }
    case K::SpottingDamage:
      return row.spotting_damage_text ? with_tooltip(*row.spotting_damage_text, std::nullopt, row.spotting_tooltip)
                                      : dash();
    case K::PotentialDamage:
      if (!row.potential_damage_text) return dash();
      if (withheld) return nda(translate);
      return with_tooltip(*row.potential_damage_text, std::nullopt, row.potential_tooltip);
    case K::Hits:
      if (!row.hits_text) return dash();
      if (withheld) return nda(translate);
      return with_tooltip(*row.hits_text, coloured, row.hits_tooltip);
    case K::Heals: {
      // No value and zero differ: a missing count gives a dash with its own explanation, while 0
      // is printed as a number.
      if (!row.heals) {
        MainLine line = dash();
        line.hover = translate("ui.replay.column.heals_no_repair_tooltip");
        return line;
      }
      MainLine line = make_line(std::to_string(*row.heals));
      line.hover = translate("ui.replay.column.heals_tooltip");
      return line;
    }
    case K::DistanceTraveled: return row.distance_traveled ? make_line(distance_text(*row.distance_traveled)) : dash();
    case K::TimeLived: return row.time_lived_text ? make_line(*row.time_lived_text) : dash();
  }
  // Reached only by a value outside the listed columns. With no default in the switch, a compiler
  // can warn when a new column is not handled.
  return dash();
}

// Returns a tooltip only when something about the connection is worth a mark. With no changes at
// all, a player without an end state never connected, and one with an end state gets no mark.
std::optional<std::string> connection_hover(std::span<const ConnectionChange> changes, bool has_end_state,
                                            const Translate& translate) {
  if (changes.empty()) {
    if (has_end_state) return std::nullopt;
    return translate("ui.replay.player.never_connected");
  }
  bool unexplained = false;
  for (const ConnectionChange& change : changes) {
    // A disconnect that comes with a death event is ordinary; one without it is what triggers the
    // tooltip.
    if (change.event_kind == ConnectionChangeKind::Disconnected && !change.had_death_event) unexplained = true;
  }
  if (!unexplained) return std::nullopt;
  // Once triggered, the whole history is listed and not just the odd entry: "Player connected @
  // 0:05, disconnected @ 2:05" for changes at 5 and 125 seconds.
  std::string text = "Player ";
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (i > 0) text += ", ";
    text += changes[i].event_kind == ConnectionChangeKind::Disconnected ? "disconnected @ " : "connected @ ";
    text += clock_text(changes[i].at_game_duration.secs);
  }
  return text;
}

// Returns the colour unchanged when it stands out enough, otherwise shifts it in quarter steps
// towards white on a dark background or black on a light one, and stops at the first step that
// suffices.
Rgba readable_on(Rgba colour, Rgba background) {
  constexpr double kEnough = 3.0;
  if (contrast(colour, background) >= kEnough) return colour;
  const Rgba toward = luminance(background) < 0.5 ? Rgba{255, 255, 255} : Rgba{0, 0, 0};
  Rgba mixed = colour;
  for (int step = 1; step <= 4 && contrast(mixed, background) < kEnough; ++step) {
    const auto mix = [step](std::uint8_t a, std::uint8_t b) {
      // Each step mixes from the original colour and not from the last result. A channel of 100
      // going to 255 becomes 100 + 155 * 1 / 4 = 138 at step 1 and exactly 255 at step 4, which
      // ends the loop whatever the contrast. The arithmetic is in int, so the negative differences
      // towards black work too.
      return static_cast<std::uint8_t>(a + (b - a) * step / 4);
    };
    mixed = Rgba{mix(colour.r, toward.r), mix(colour.g, toward.g), mix(colour.b, toward.b), colour.a};
  }
  return mixed;
}

// Collects the parts of the name column without drawing them. Parts that do not apply stay unset,
// and the drawing code skips them.
NameCell name_cell(const PlayerRow& row, const report_texts::Visuals& visuals, const Translate& translate) {
  NameCell cell;
  cell.relation_colour = report_texts::relation_color(row.relation, visuals.dark_mode);
  // The drawing code dereferences ship_class_icon on the strength of this flag.
  cell.class_icon = row.ship_class_icon != nullptr;
  if (cell.class_icon && !row.ship_class_name.empty()) cell.class_icon_hover = row.ship_class_name;
  cell.prefix = row.row_prefix_text;
  // The clan colour is packed as red, green, blue from the high byte down: 0xFF8000 gives 255,
  // 128, 0. The value 0 stands for no colour, and the tag then takes the side's colour.
  if (row.clan_tag) {
    // The colour the battle carried for the clan, or the side's colour when it carried none.
    const report_texts::ClanTagColor colour =
        row.clan_color != 0
            ? report_texts::ClanTagColor{report_texts::ClanTagColor::Clan{
                  Rgba{static_cast<std::uint8_t>(row.clan_color >> 16), static_cast<std::uint8_t>(row.clan_color >> 8),
                       static_cast<std::uint8_t>(row.clan_color), 255}}}
            : report_texts::ClanTagColor{report_texts::ClanTagColor::Team{row.side_relation()}};
    // readable_on is passed as a function, so the label code can adjust the tag's colour against
    // the background given in visuals.
    cell.clan = report_texts::clan_tag_label(row.clan_tag, colour, row.relation, visuals, readable_on);
  }
  // A marked name overrides the relation colour, while the icon keeps it.
  cell.name = {row.player_name, row.name_marked ? marked_name_colour(visuals.dark_mode) : cell.relation_colour};
  if (row.player) {
    if (row.player->initial_state().is_hidden) cell.hidden_profile_hover = translate("ui.replay.player.hidden_profile");
    // Kept in a local because connection_hover takes only a span over the changes.
    const auto changes = row.player->connection_change_info();
    cell.connection_hover = connection_hover(changes, row.player->end_state().has_value(), translate);
  }
  return cell;
}

void player_cell_main_line(CellContext& context, const CellPorts& ports, const Translate& translate) {
  const bool dark = dark_style();
  // Keeps equal widget labels in different columns apart. Every case below leaves with break and
  // not return, so the PopID at the end is always reached.
  ImGui::PushID(static_cast<int>(context.column_index));
  // The toggle belongs to the second column by position, whatever kind of column stands there.
  if (context.column_index == 1) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float line = ImGui::GetFrameHeight();
    const ImVec2 square(10, 10);
    // Centres the square in the line: with a frame height of 24 it starts (24 - 10) / 2 = 7 pixels
    // down.
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + (line - square.y) * 0.5F));
    // The flag is only ever set here; acting on it and clearing it is up to the owner of the
    // context.
    if (ImGui::InvisibleButton("##row_toggle", square)) context.toggle = true;
    // The arrow flips when the expansion passes the halfway point, so it turns in the middle of
    // the animation.
    ImGui::RenderArrow(ImGui::GetWindowDrawList(), ImGui::GetItemRectMin(), ImGui::GetColorU32(ImGuiCol_Text),
                       context.expansion > 0.5F ? ImGuiDir_Down : ImGuiDir_Right, 0.7F);
    ImGui::SameLine();
    // Goes back to the cell's top edge but keeps the new x, as the text would otherwise inherit
    // the toggle's downward shift.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, at.y));
  }
  ImGui::AlignTextToFramePadding();
  const PlayerRow& row = context.row;
  switch (context.kind) {
    case PlayerTableColumn::Actions: {
      // An empty prefix means that the font lacks the glyph; three dots take its place so the
      // button is never blank.
      const std::string label = glyph_prefix(kActionsGlyph).empty() ? std::string("...") : utf8(kActionsGlyph);
      if (ImGui::SmallButton((label + "##player_menu").c_str())) ImGui::OpenPopup("player_menu");
      if (ImGui::BeginPopup("player_menu")) {
        if (ports.player_menu) ports.player_menu(context.report, row);
        ImGui::EndPopup();
      }
      break;
    }
    case PlayerTableColumn::PlayerName: {
      const report_texts::Visuals visuals = [&] {
        report_texts::Visuals v;
        v.dark_mode = dark;
        const ImVec4 bg = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
        // ImGui holds channels from 0 to 1, and they are scaled to bytes here. This is the
        // background the clan tag gets measured against, so it is taken as opaque.
        v.panel_fill = Rgba{static_cast<std::uint8_t>(bg.x * 255), static_cast<std::uint8_t>(bg.y * 255),
                            static_cast<std::uint8_t>(bg.z * 255), 255};
        return v;
      }();
      const NameCell cell = name_cell(row, visuals, translate);
      if (cell.class_icon && ports.icon_textures) {
        // The port may have no texture for the icon, in which case the cell simply starts with the
        // next part.
        if (const auto texture = ports.icon_textures(*row.ship_class_icon)) {
          rotated_icon(*texture, cell.relation_colour);
          if (cell.class_icon_hover) hover_text(*cell.class_icon_hover);
          ImGui::SameLine();
        }
      }
      if (cell.prefix) {
        ImGui::TextUnformatted(cell.prefix->c_str());
        ImGui::SameLine();
      }
      if (cell.clan) {
        coloured_text(cell.clan->text, cell.clan->color);
        // No spacing, so tag and name read as one word.
        ImGui::SameLine(0, 0);
      }
      coloured_text(cell.name.text, cell.name.color);
      if (cell.hidden_profile_hover) {
        ImGui::SameLine();
        const std::string glyph = glyph_prefix(kHiddenProfileGlyph);
        ImGui::TextUnformatted(glyph.empty() ? "(?)" : glyph.c_str());
        hover_text(*cell.hidden_profile_hover);
      }
      if (ports.stream_names) {
        ImGui::SameLine();
        // The port draws the names itself and returns a text only when one was clicked; that text
        // is then copied.
        if (auto clicked = ports.stream_names(context.report, row)) {
          if (ports.copy_text) {
            ports.copy_text(*clicked);
          } else {
            ImGui::SetClipboardText(clicked->c_str());
          }
        }
      }
      if (cell.connection_hover) {
        ImGui::SameLine();
        const std::string glyph = glyph_prefix(kConnectionGlyph);
        ImGui::TextUnformatted(glyph.empty() ? "(!)" : glyph.c_str());
        hover_text(*cell.connection_hover);
      }
      break;
    }
    default: {
      // Debug mode is what lifts the withholding of hidden values.
      MainLine line = main_line(context.kind, row, context.report.debug_mode, dark, translate);
      const std::string not_spotted = utf8(kBuildNotSpottedGlyph) + " ";
      // Removes glyph and space together, so "glyph -" becomes "-".
      if (line.text.starts_with(not_spotted) && glyph_prefix(kBuildNotSpottedGlyph).empty()) {
        line.text.erase(0, not_spotted.size());
      }
      // The damage list replaces the text tooltip; the branches below leave the text out when this
      // is set, or two tooltips would compete for one cell.
      const bool list_tooltip = line.list_hover != ListHover::None && ports.damage_list;
      if (line.band) {
        report_texts::pr_colored_label(*line.band, line.text);
        if (!list_tooltip && line.hover) hover_text(*line.hover);
      } else {
        // A text wider than the column is cut with an ellipsis and shows whole in its tooltip.
        if (line.colour) ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(*line.colour));
        // The view points to a temporary string that lives until the end of this call, so it must
        // not be moved into a variable.
        app::ui_text::table_cell(line.text,
                                 list_tooltip ? std::string_view() : std::string_view(line.hover.value_or("")));
        if (line.colour) ImGui::PopStyleColor();
      }
      // Refers to the cell text drawn just above; a widget placed in between would take over the
      // hover test.
      if (list_tooltip && ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ports.damage_list(context.report, row, line.list_hover == ListHover::Received);
        ImGui::EndTooltip();
      }
      break;
    }
  }
  ImGui::PopID();
}

}  // namespace quillhaven::ui::inspector::results_table
