#pragma once
// The per-player sections that open under a row of an opened replay's results table (ship build,
// achievements and ribbons, damage events, fire chance, damage dealt and received per player) and the
// player's build menu. Each section is first turned into a list of plain blocks (texts, hovers, which
// icon strip goes where) that tests read without a window; the drawing only lays those blocks out.

#include "quillhaven/task/replay_parser/display_report.hpp"
#include "quillhaven/ui/inspector/results_rows/strip_cells.hpp"
#include "quillhaven_viewmodel/match_stats/player_pages.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace krev_replay_insights::fire_chance {
struct FireChanceAnalysis;
}
namespace krev_replays::analyzer {
class ReplayPlayer;
}

namespace quillhaven::ui::inspector::results_details {

using task::replay_parser::BattleDisplayReport;
using task::replay_parser::PlayerRow;

inline constexpr char32_t ICON_FIRE = 0xE242;
inline constexpr char32_t ICON_OPEN_LINK = 0xE406;
inline constexpr char32_t ICON_COPY_LINK = 0xE1CA;
inline constexpr char32_t ICON_RAW_METADATA = 0xE5F4;

// What the sections reach outside the report. Every hook may be empty.
struct DetailPorts {
  // Text to the clipboard; ImGui's clipboard when empty.
  std::function<void(std::string_view)> copy_text;
  // Opens an address in a new browser tab; nothing opens when empty.
  std::function<void(std::string_view)> open_url;
  // A short notice for the user (the UI event channel's Notify); without it nothing is shown.
  std::function<void(std::string)> notify;
  // A plain-text viewer window (title, extension with its dot, text); without it nothing opens.
  std::function<void(std::string title, std::string extension, std::string text)> open_viewer;
  // The planner links of a player's build: the full and the short form; none when no build can be formed.
  std::function<std::optional<std::string>(const krev_replays::analyzer::ReplayPlayer&)> full_build_link;
  std::function<std::optional<std::string>(const krev_replays::analyzer::ReplayPlayer&)> short_build_link;
  // Icon files to textures of this frame; icons are drawn as text without it.
  results_rows::IconTextures textures;
  // Ribbon icons searched after the game's own.
  const data::game_data::RibbonIconMap* extra_ribbon_icons = nullptr;
  // The statistics website's host below the realm label ("eu." + this), as the `krev_numbers_host` setting
  // names it.
  std::string stats_site_domain = std::string(quillhaven_viewmodel::match_stats::kDefaultStatsSiteHost);
  bool dark_mode = true;
};

// The row's values are withheld from this view.
bool withheld(const PlayerRow& row, const BattleDisplayReport& report);

// ---- Blocks

enum class BlockKind : std::uint8_t {
  StrongLabel,
  Label,
  WeakLabel,
  Separator,
  ModuleStrip,      // the build's module slots
  SignalFlags,      // the build's signal flags
  CaptainSkills,    // the build's skill groups
  ConsumableTable,  // the row's consumable records
  Achievement,      // `index` into the row's achievements
  Ribbon,           // `index` into the ribbon order
  FireChance,       // the row's fire-chance analysis
};

struct Block {
  BlockKind kind = BlockKind::Label;
  std::string text;
  std::string hover;  // empty: none
  std::size_t index = 0;
  friend bool operator==(const Block&, const Block&) = default;
};

// ---- Ship build section

std::vector<Block> ship_build_blocks(const PlayerRow& row);
void ship_build_section(const PlayerRow& row, const BattleDisplayReport& report, const DetailPorts& ports);

// ---- Player performance section

// The row's ribbons by name, "RIBBON_BULGE" moved to directly after "RIBBON_MAIN_CALIBER" when both are there.
std::vector<const krev_replay_insights::battle_report::RibbonCount*> ribbon_order(const PlayerRow& row);
// "Name" for a count below 2, else "Name (2x)".
std::string achievement_label(const krev_replay_insights::battle_report::AchievementEntry& entry);
// Always with the count: "Name (1x)".
std::string ribbon_label(const krev_replay_insights::battle_report::RibbonCount& ribbon);
std::vector<Block> performance_blocks(const PlayerRow& row, bool withheld);
void player_performance_section(const PlayerRow& row, const BattleDisplayReport& report, const DetailPorts& ports);

// ---- Fire chance section

using krev_replay_insights::fire_chance::FireChanceAnalysis;

struct FireSummary {
  std::optional<std::string> no_eligible_hits;  // the whole summary when set
  std::string fire_count;                       // glyph, blank and the fire count summary
  std::optional<std::string> expected;          // "expected 2.3 fires"
  std::string target_ships;
  friend bool operator==(const FireSummary&, const FireSummary&) = default;
};

struct BreakdownRow {
  std::string label;
  std::uint32_t level = 0;
  std::uint32_t count = 0;
  friend bool operator==(const BreakdownRow&, const BreakdownRow&) = default;
};

struct FireBreakdown {
  std::optional<std::string> formula;  // the formula lines joined; none without inputs
  std::vector<BreakdownRow> tally;
  std::vector<BreakdownRow> ribbons;
  friend bool operator==(const FireBreakdown&, const FireBreakdown&) = default;
};

// One grid row of three cells; `weak` marks cells drawn weak.
struct FireGridRow {
  std::array<std::string, 3> cells;
  std::array<bool, 3> weak{};
  friend bool operator==(const FireGridRow&, const FireGridRow&) = default;
};

FireSummary fire_chance_summary_model(const FireChanceAnalysis& analysis);
FireBreakdown fire_chance_breakdown_model(const FireChanceAnalysis& analysis);
// Per target (most eligible hits first, ties in analysis order) one row, and a second one when it had eligible
// hits; then the row for HE hits without a target ship when there were any.
std::vector<FireGridRow> fire_chance_per_ship_model(
    const FireChanceAnalysis& analysis,
    const std::function<std::string(std::string_view name, std::string_view fallback)>& ship_name);
// One decimal and "%": 1 of 3 gives "33.3%".
std::string percent_one_decimal(float part, float whole);
// The section as plain text, built when the user asks for a copy.
std::string fire_chance_copy_text(const FireChanceAnalysis& analysis, const BattleDisplayReport& report);

// The indent of a breakdown row's label, in points.
inline constexpr float kBreakdownIndent = 12.0F;

void fire_chance_section(const BattleDisplayReport& report, const FireChanceAnalysis& analysis, bool nda,
                         const DetailPorts& ports);

// ---- Player build menu

enum class MenuAction : std::uint8_t { OpenBuild, CopyBuildLink, CopyShortBuildLink, OpenStatsPage, ViewRawMetadata };

struct MenuEntry {
  std::optional<MenuAction> action;  // none: a separator
  std::string text;                  // glyph, blank and the translated text
  friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

std::vector<MenuEntry> player_build_menu_entries(const PlayerRow& row, bool show_hidden_values);

// The player's page on the statistics website: https, the realm only when it is one the site serves (as its
// lower-case first host label), the account id, a comma and the name as one escaped path segment. None
// without a realm, for one the site does not serve, or for a host that is not a bare host name.
std::optional<std::string> stats_page_url(std::optional<std::string_view> realm, std::int64_t account_id,
                                          std::string_view name, std::string_view domain);

// Carries out one entry's action for the row's player.
void apply_menu_action(MenuAction action, const PlayerRow& row, const DetailPorts& ports);
// Draws the entries inside an open popup; a click acts and closes the popup.
void player_build_menu(const PlayerRow& row, const BattleDisplayReport& report, const DetailPorts& ports);

// ---- Damage lists

// One line of a damage list: the other player's ship and the amount with its share, and the other
// player's name for the hover.
struct DamageLine {
  std::string text;  // "Ship: 1,234 (12%)"
  std::optional<std::string> clan_tag;
  std::uint32_t clan_rgb = 0;  // 0xRRGGBB of the tag
  std::string name;
  std::uint32_t name_rgb = 0;
  std::string description;  // the hover card's details; empty: the name line alone
  friend bool operator==(const DamageLine&, const DamageLine&) = default;
};

struct DamageList {
  std::optional<std::string> breakdown;  // the row's own breakdown text
  bool separator = false;
  std::vector<DamageLine> lines;
  friend bool operator==(const DamageList&, const DamageList&) = default;
};

// Dealt (`received` false) or received damage per other player, largest first, equal amounts in map order;
// entries without damage or without a row are left out. `alt_share` picks the second share text.
DamageList damage_list_model(const BattleDisplayReport& report, const PlayerRow& row, bool received, bool alt_share,
                             bool dark_mode);
// Both lists read Alt from the current input each time they are drawn; each runs in a child area of its own.
void damage_dealt_list(const BattleDisplayReport& report, const PlayerRow& row, const DetailPorts& ports);
void damage_received_list(const BattleDisplayReport& report, const PlayerRow& row, const DetailPorts& ports);

// ---- The cell's detail part

using task::replay_parser::ResultsColumn;

// What the cell shows below its main line, by column kind: none for kinds without a section (and for the
// skills column of an enemy whose build is not to be shown).
enum class DetailKind : std::uint8_t { None, Performance, ShipBuild, DamageDealt, DamageReceived, Label, Nda };

struct DetailChoice {
  DetailKind kind = DetailKind::None;
  std::string text;  // the label of `Label`
  friend bool operator==(const DetailChoice&, const DetailChoice&) = default;
};

DetailChoice detail_choice(const PlayerRow& row, const BattleDisplayReport& report, ResultsColumn column);

// Draws the section of `column` for the row below the cell's main line, when `expansion` is above 0; does
// nothing otherwise. Call it in the cell's own area right after the main line.
void draw_player_detail_section(const PlayerRow& row, const BattleDisplayReport& report, ResultsColumn column,
                                float expansion, const DetailPorts& ports);

}  // namespace quillhaven::ui::inspector::results_details
