#pragma once
// The results table's column kinds, which of them sort and by what, and the header cells that show the sort
// arrow and change the shared sort order on a click.

#include "quillhaven/ui/inspector/results_rows/sorting.hpp"
#include "quillhaven_config/settings/store.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven::ui::inspector::results_rows {

using PlayerTableColumn = task::replay_parser::ResultsColumn;
using SharedSortOrder = quillhaven_config::settings::Guarded<SortOrder>;

// Icon-font arrows drawn after the sorted column's title.
inline constexpr std::string_view kSortAscendingGlyph = "\xee\x91\x84";   // U+E444
inline constexpr std::string_view kSortDescendingGlyph = "\xee\x91\x86";  // U+E446

// None for the headers that do not sort: actions, skills, time lived.
std::optional<ReplaySortColumn> sort_column_of(PlayerTableColumn kind);

// A click on the header of `clicked`: another column starts descending, then ascending, then the default.
SortOrder next_sort_order(const SortOrder& current, ReplaySortColumn clicked);

struct ColumnHeader {
  std::string label;  // the title, with the arrow when the table is sorted by this header
  std::optional<ReplaySortColumn> sorts_by;
  std::optional<std::string> hover;  // heals only
};

// The text of a key in the current language, English as fallback, the key itself without any.
using HeaderTranslate = std::function<std::string(std::string_view key)>;
HeaderTranslate current_language_texts();

ColumnHeader column_header(PlayerTableColumn kind, const SortOrder& order, const HeaderTranslate& translate);

// The header cell of the column at `index` of the report's column order. A click on a sorting header replaces
// the shared order and sorts the report again in the same frame. Returns true after a click that sorted.
bool draw_column_header(BattleDisplayReport& report, std::size_t index, SharedSortOrder& shared_order,
                        const HeaderTranslate& translate = current_language_texts());

}  // namespace quillhaven::ui::inspector::results_rows
