#pragma once
// The Search tab's results table: header cells with their sort arrows, the cells of one result row and its
// three actions. Cells never act: clicks become requests in the table description, which the tab reads after
// the table was drawn.

#include "quillhaven/ui/inspector/listing/listing_view.hpp"
#include "quillhaven_config/index/search.hpp"

#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace quillhaven::ui::search::search_tab {

namespace idx = quillhaven_config::index;

inline constexpr float RESULT_ROW_HEIGHT = 34.0F;
inline constexpr float RESULT_HEADER_HEIGHT = 28.0F;
inline constexpr std::size_t RESULT_COLUMNS = 9;
inline constexpr std::size_t ACTIONS_COLUMN = 8;
inline constexpr std::chrono::nanoseconds PREVIEW_DELAY = std::chrono::milliseconds(300);

// Which preview button is hovered, and for how long.
struct PreviewHover {
  std::filesystem::path path;
  std::optional<std::int64_t> file_mtime;
  std::chrono::nanoseconds hovered{0};
  friend bool operator==(const PreviewHover&, const PreviewHover&) = default;
};

// Draws a replay's preview inside an open tooltip, with the caption under it.
using PreviewSource = std::function<void(const inspector::listing::PreviewRequest&)>;

// A line's width and colour.
struct Stroke {
  float width = 1.0F;
  ImU32 colour = 0;
};

struct SearchResultsTable {
  std::optional<std::filesystem::path> open_request;
  std::optional<std::filesystem::path> copy_path_request;
  std::optional<std::filesystem::path> render_request;
  std::chrono::nanoseconds frame_time{0};
  std::span<const idx::SearchResultRow> rows;
  std::span<const std::optional<std::string>> ship_names;  // one per row
  PreviewSource preview_source;                            // none: no previews
  std::optional<PreviewHover> preview_hover;
  std::string number_locale;
  Stroke separator_stroke;  // between header cells; the outline of a disabled Open button
  bool dark_mode = true;
  bool sort_descending = true;
  std::uint8_t sort_key = 0;  // 0 date, 1 map, 2 mode, 3 result, 4 damage, 5 kills, 6 PR
  bool preview_hovered = false;
  std::optional<std::uint8_t> clicked_sort_key;

  // Inside a table cell of the current row; a click anywhere in a sortable header's cell sorts by it.
  void header_cell(std::size_t column);
  void row_background(std::size_t row) const;
  void body_cell(std::size_t column, std::size_t row);
  // What header_cell and body_cell draw in the padded cell frame (a sortable header's click area too).
  void header_cell_content(std::size_t column);
  void result_cell_content(std::size_t column, std::size_t row);
  static float row_top(std::size_t row) { return static_cast<float>(row) * RESULT_ROW_HEIGHT; }
  static float row_height() { return RESULT_ROW_HEIGHT; }
};

// Lays out the table (id "search_results", a 28-point header row, one 34-point row per result, only the visible
// rows drawn) in the space left in the window.
void show_results_table(SearchResultsTable& table);

// The sort key of a column position; none for the ship and actions columns.
std::optional<std::uint8_t> column_sort_key(std::size_t column);
// A header's text: the column's title, with a space and the sort arrow (U+E444 ascending, U+E446 descending,
// drawn pointing up and down as in the other tables) when the table is sorted by the column; empty for the
// actions column.
std::string header_label(std::size_t column, std::uint8_t sort_key, bool descending);
// The rating band of a PR value: 7 from 2450 down to 1 from 750, else (also for a value that is no number) 0.
std::uint8_t pr_band(double pr);
// The outcome's letter in the interface language ("W", "L", "D" in English); "-" when unknown.
std::string_view outcome_letter(idx::Outcome outcome);
// The letter's colour; none for an unknown outcome (the theme's text colour).
std::optional<ImU32> outcome_colour(idx::Outcome outcome, bool dark_mode);
// Seconds since the Unix epoch as "%Y-%m-%d %H:%M", no time-zone shift.
std::string result_date_text(std::int64_t timestamp);

}  // namespace quillhaven::ui::search::search_tab
