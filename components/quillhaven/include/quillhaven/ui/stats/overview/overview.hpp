#pragma once
// The statistics tab's Overview: the session summary line, the achievements strip and one collapsible
// section per ship with its table, and the table's copy menu (Markdown or CSV on the clipboard).

#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/state/records/records.hpp"
#include "quillhaven/state/tabs/stats_types.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"
#include "quillhaven/task/report_rows/icon_cache.hpp"
#include "quillhaven_viewmodel/session_stats/session_stats.hpp"

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dovuzeruro::game_params {
class GameDataLookup;
}

namespace quillhaven::state::tab_state {
class TabState;
struct PersonalRatingData;
}  // namespace quillhaven::state::tab_state

namespace quillhaven::ui::stats::overview {

using quillhaven_viewmodel::session_stats::ExpectedValuesData;
using quillhaven_viewmodel::session_stats::ShipStat;
using quillhaven_viewmodel::session_stats::ShipStatRow;
using state::tabs::stats::SerializableAchievement;
using GameDataLookup = dovuzeruro::game_params::GameDataLookup;

// Icon files to textures of this frame; none draws the strip without images.
using IconTextures = std::function<std::optional<ImTextureID>(const data::game_data::IconFile&)>;

// --- Texts -----------------------------------------------------------------------------------------------

// The row's statistic label ("Personal Rating", "Damage", ...) and a table column's (0 Min .. 3 Average), in
// the current language.
[[nodiscard]] std::string stat_label(ShipStat stat);
[[nodiscard]] std::string stats_table_column_label(std::size_t column);

// "**title**", an empty line, then a five-column table with the averages in bold; every line ends in "\n".
[[nodiscard]] std::string stats_table_markdown(std::string_view title, std::span<const ShipStatRow> rows);
// ",Min,Max,Total,Average" and one line per row, each cell's plain number (no group separators); a field
// holding a comma, a quote, CR or LF is quoted with its quotes doubled.
[[nodiscard]] std::string stats_table_csv(std::span<const ShipStatRow> rows);

// The ship's translated name, else "[id]".
[[nodiscard]] std::string ship_name(std::uint64_t ship_id, const GameDataLookup* game_data);

// --- Summary line ----------------------------------------------------------------------------------------

struct SummaryItem {
  enum class Kind : std::uint8_t { Strong, Plain, Rating };
  Kind kind = Kind::Plain;
  std::string text;
  std::uint8_t band = 255;  // of a Rating item
  bool operator==(const SummaryItem&) const = default;
};

struct SummaryInputs {
  std::uint64_t wins = 0, losses = 0, draws = 0;
  double win_rate = 0;  // 0 when there is no decided game
  const state::records::PersistedRecordsHandle* records = nullptr;
  const state::tab_state::PersonalRatingData* expected = nullptr;  // none: no rating item
  const GameDataLookup* game_data = nullptr;
  std::optional<std::string> locale;
};

// The items of the line, left to right: record, "PR:" with the rating, frags, best frags, max damage; the
// ones with nothing to show are left out.
[[nodiscard]] std::vector<SummaryItem> summary_items(const SummaryInputs& inputs);

// --- Per-ship sections -----------------------------------------------------------------------------------

struct ShipSection {
  std::uint64_t ship_id = 0;
  std::string name;
  std::string header;  // "name 5W/2L (71%) - PR: 1432"
  std::vector<ShipStatRow> rows;
  bool operator==(const ShipSection&) const = default;
};

// The sections of the per-ship window, newest latest game first (equal: lower ship id first). The caller
// holds the records' lock.
[[nodiscard]] std::vector<ShipSection> ship_sections(const state::tabs::stats::SessionStats& stats,
                                                     const ExpectedValuesData* expected,
                                                     const GameDataLookup* game_data,
                                                     std::optional<std::string_view> locale);

struct SectionsInputs {
  state::records::PersistedRecordsHandle* records = nullptr;
  const state::tab_state::PersonalRatingData* expected = nullptr;
  const GameDataLookup* game_data = nullptr;
  std::optional<state::ui_memory::ConfirmationRequest>* pending_confirmation = nullptr;
  std::optional<std::string> locale;
};

// One collapsing section per ship with the copy menu and the remove button (Ctrl+click removes at once, a
// plain click asks through `pending_confirmation`), and the ship's table while open.
void ship_stats_sections(const SectionsInputs& inputs);

// The copy menu's two entries; each copies its text to the clipboard and closes the menu.
void copy_stats_table_menu(std::string_view title, std::span<const ShipStatRow> rows);

// --- Achievements strip ----------------------------------------------------------------------------------

// True for a key that names one file: not empty, no "/" or "\", not "." or "..". Keys come from replays.
[[nodiscard]] bool safe_icon_key(std::string_view icon_key);

// The achievements of the session window, one per id with the counts added, larger count first, then by
// display name. The caller holds the records' lock.
[[nodiscard]] std::vector<SerializableAchievement> session_achievements(const state::tabs::stats::SessionStats& stats,
                                                                        const GameDataLookup* game_data);

// Each achievement's icon from the cache: looked up under the read lock, the missing ones loaded under the
// write lock. A key that is not one file name gets none.
[[nodiscard]] std::vector<std::optional<data::game_data::SharedIconFile>> achievement_icons(
    task::report_rows::LockedIconCache& cache, std::span<const SerializableAchievement> achievements);

// One 56-point cell: the icon at 48 x 48 when it has a texture, "x{count}" strong, the name small and weak.
void achievement_cell(const SerializableAchievement& achievement, std::string_view name,
                      const std::optional<data::game_data::SharedIconFile>& icon, const IconTextures& textures);
// The cells side by side, wrapping at the right edge; hovering one shows "name: description". The walk stops
// at the end of the shorter list.
void achievements_strip(std::span<const SerializableAchievement> achievements,
                        std::span<const std::optional<data::game_data::SharedIconFile>> icons,
                        const GameDataLookup* game_data, const IconTextures& textures);

// --- The whole sub-tab -----------------------------------------------------------------------------------

// The achievement icons of the current build, kept across frames; made afresh when the build changes.
class AchievementIconCache {
 public:
  // The cache for `build`'s files (none: a cache that finds nothing).
  task::report_rows::LockedIconCache& for_build(const data::game_data::SharedBuildData& build);

 private:
  std::weak_ptr<data::game_data::SharedBuild> build_;
  const data::game_data::SharedBuild* raw_build_ = nullptr;  // compared only, never followed
  std::unique_ptr<task::report_rows::LockedIconCache> cache_;
};

struct OverviewPorts {
  IconTextures textures;
  // Where the icons are kept; none uses one shared by every Overview of the program.
  std::shared_ptr<AchievementIconCache> icons;
};

// The Overview sub-tab: summary line, achievements strip, a separator, then the per-ship sections in a scroll
// area. Reads the records and settings of `state` under their own locks.
void overview_body(state::tab_state::TabState& state, const OverviewPorts& ports = {});

}  // namespace quillhaven::ui::stats::overview
