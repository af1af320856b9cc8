#pragma once
// The one line each body cell of the results table shows: a number, a name, an icon or a marker, with its
// colour and hover text, the "-" and "NDA" placeholders, and the disclosure triangle that opens a row.
// The texts come from the row's prepared fields; only counts, distance, rating and connection times are
// formatted here.

#include "quillhaven/task/replay_parser/display_report.hpp"
#include "quillhaven/ui/inspector/report_texts/labels.hpp"
#include "quillhaven/ui/inspector/results_rows/columns.hpp"
#include "quillhaven/ui/inspector/results_rows/strip_cells.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace krev_replays::analyzer {
struct ConnectionChange;
}

namespace quillhaven::ui::inspector::results_table {

using report_texts::Rgba;
using results_rows::PlayerTableColumn;
using task::replay_parser::BattleDisplayReport;
using task::replay_parser::PlayerRow;
using task::replay_parser::TooltipText;

// The text of a key in the current language; the key itself without one.
using Translate = std::function<std::string(std::string_view key)>;
Translate current_language();

inline constexpr char32_t kActionsGlyph = 0xE1FE;
inline constexpr char32_t kHiddenProfileGlyph = 0xE224;
inline constexpr char32_t kConnectionGlyph = 0xEB56;
inline constexpr char32_t kBuildNotSpottedGlyph = 0xEE44;

// The band names 0..7 (never translated); empty for any other band.
std::string_view band_name(std::uint8_t band);
// The band's text colour in the light or dark theme; none outside 0..7.
std::optional<Rgba> band_colour(std::uint8_t band, bool dark);
// The colour of a skills cell's remark level 0..3 (red, orange, gold, green); above 3 as 3.
Rgba remark_colour(std::uint8_t level, bool dark);
// The pink of a marked name.
Rgba marked_name_colour(bool dark);

// The whole number nearest to `value`, as text: 1234.4 gives "1234".
std::string whole_number_text(double value);
// Two decimals and "km": 12.5 gives "12.50km".
std::string distance_text(double km);
// "m:ss" of whole seconds: 150 gives "2:30".
std::string clock_text(std::uint64_t seconds);

// What a line shows on hover besides a plain text.
enum class ListHover : std::uint8_t { None, Dealt, Received };

// One main line other than the actions and player name cells.
struct MainLine {
  std::string text;
  std::optional<Rgba> colour;        // none: the style's text colour
  std::optional<std::uint8_t> band;  // drawn as a rating label in this band's colour
  std::optional<std::string> hover;
  bool monospace_hover = false;  // a breakdown whose columns line up
  ListHover list_hover = ListHover::None;
  friend bool operator==(const MainLine&, const MainLine&) = default;
};

// The line of `kind` for `row` (not the actions and player name kinds, which draw widgets).
MainLine main_line(PlayerTableColumn kind, const PlayerRow& row, bool show_hidden, bool dark,
                   const Translate& translate);

// The connection marker's hover text: never connected, or the changes in order when one disconnection came
// without a death; none without a marker.
std::optional<std::string> connection_hover(std::span<const krev_replays::analyzer::ConnectionChange> changes,
                                            bool has_end_state, const Translate& translate);

// The player name cell, left to right.
struct NameCell {
  bool class_icon = false;
  std::optional<std::string> class_icon_hover;
  Rgba relation_colour;
  std::optional<std::string> prefix;
  std::optional<report_texts::TextLabel> clan;
  report_texts::TextLabel name;
  std::optional<std::string> hidden_profile_hover;
  std::optional<std::string> connection_hover;
};
// Reads the player record under its own lock.
NameCell name_cell(const PlayerRow& row, const report_texts::Visuals& visuals, const Translate& translate);

// Readable on `background`: the colour itself, or mixed toward white or black until it stands out.
Rgba readable_on(Rgba colour, Rgba background);

// Drawing of one body cell, built by the table per cell and frame.
struct CellContext {
  std::size_t column_index = 0;
  float expansion = 0;  // 0 closed to 1 open
  bool toggle = false;  // set to open or close the row
  PlayerTableColumn kind = PlayerTableColumn::Actions;
  const PlayerRow& row;
  const BattleDisplayReport& report;
  float detail_width = 0;  // set to the width of the detail section drawn below the main line
};

// Services of neighbours the cells reach; an empty hook leaves its part out.
struct CellPorts {
  // The texture of a ship class icon.
  results_rows::IconTextures icon_textures;
  // The body of the actions cell's menu (the player build menu).
  std::function<void(const BattleDisplayReport&, const PlayerRow&)> player_menu;
  // The list of damage dealt to (received from) every other player, drawn inside a hover.
  std::function<void(const BattleDisplayReport&, const PlayerRow&, bool received)> damage_list;
  // Draws the player's possible stream names; gives the one clicked this frame.
  std::function<std::optional<std::string>(const BattleDisplayReport&, const PlayerRow&)> stream_names;
  std::function<void(std::string_view)> copy_text;  // the clipboard; ImGui's own when empty
};

// Draws the main line of the cell into the current row; may set `context.toggle`.
void player_cell_main_line(CellContext& context, const CellPorts& ports, const Translate& translate);

}  // namespace quillhaven::ui::inspector::results_table
