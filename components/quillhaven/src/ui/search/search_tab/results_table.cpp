/*
 * Draws the search results as a scrolling ImGui table and turns cell values into text and colours.
 * show_results_table sets up the columns, then calls header_cell for the header row and body_cell
 * for the rows in view. Clicks are not acted on here: they are stored in the table's fields, such
 * as clicked_sort_key, open_request, copy_path_request and render_request, for the caller to pick
 * up. kColumns fixes the column order that the drawing, sorting and width code share.
 */
#include "quillhaven/ui/search/search_tab/results_table.hpp"

#include "quillhaven/app/ui_text/table_header.hpp"
#include "quillhaven/ui/inspector/report_texts/cells.hpp"
#include "quillhaven_config/tables/path_text.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/formatting/grouping.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <system_error>

namespace quillhaven::ui::search::search_tab {
namespace {

namespace fs = std::filesystem;

// The table itself has no cell padding, so separators and click areas reach the cell's edges and
// these margins move just the content inwards.
constexpr float kMarginX = 8.0F;
constexpr float kMarginY = 6.0F;

struct ColumnSpec {
  std::string_view title_key;  // empty: the actions column
  // Empty when a click on the header does not sort.
  std::optional<std::uint8_t> sort_key;
  float initial_width;
};

// The position in this list is the column number used by result_cell_content and by the width
// rules in show_results_table, so a reorder must change those too. Sort keys are separate numbers:
// the result column is number 4 but has key 3.
constexpr std::array<ColumnSpec, RESULT_COLUMNS> kColumns{{
    {"ui.search.column.date", 0, 150.0F},
    {"ui.search.column.map", 1, 120.0F},
    {"ui.search.column.mode", 2, 90.0F},
    {"ui.search.column.ship", std::nullopt, 140.0F},
    {"ui.search.column.result", 3, 60.0F},
    {"ui.search.column.damage", 4, 80.0F},
    {"ui.search.column.kills", 5, 50.0F},
    {"ui.search.column.pr", 6, 60.0F},
    {"", std::nullopt, 120.0F},
}};

// The icon font draws U+E444 pointing up and U+E446 pointing down.
constexpr std::string_view kArrowAscending = "\uE444";
constexpr std::string_view kArrowDescending = "\uE446";
constexpr std::string_view kOpenGlyph = "\uE256";
constexpr std::string_view kCopyGlyph = "\uE1CA";
constexpr std::string_view kPreviewGlyph = "\uE3D0";

void label(std::string_view text) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }

// Belongs directly after the item it describes, since ImGui's hover test looks at the last item
// submitted.
void hover_text(std::string_view key, ImGuiHoveredFlags flags = 0) {
  if (!ImGui::IsItemHovered(flags)) return;
  const std::string_view text = quillhaven_i18n::text(key);
  ImGui::BeginTooltip();
  label(text);
  ImGui::EndTooltip();
}

// The cell's content starts inside its margins.
void enter_cell_frame() {
  const ImVec2 at = ImGui::GetCursorPos();
  ImGui::SetCursorPos(ImVec2(at.x + kMarginX, at.y + kMarginY));
  // At least 1, because ImGui gives zero and negative item widths other meanings. leave_cell_frame
  // must follow to pop the width.
  ImGui::PushItemWidth(std::max(ImGui::GetContentRegionAvail().x - kMarginX, 1.0F));
}

void leave_cell_frame() { ImGui::PopItemWidth(); }

}  // namespace

std::optional<std::uint8_t> column_sort_key(std::size_t column) {
  return column < kColumns.size() ? kColumns[column].sort_key : std::nullopt;
}

// Adds the arrow to the column whose key is the current sort key. The actions column and numbers
// past it give an empty text.
std::string header_label(std::size_t column, std::uint8_t sort_key, bool descending) {
  if (column >= ACTIONS_COLUMN) return {};
  const ColumnSpec& spec = kColumns[column];
  std::string text(quillhaven_i18n::text(spec.title_key));
  if (spec.sort_key && *spec.sort_key == sort_key) {
    text += ' ';
    text += descending ? kArrowDescending : kArrowAscending;
  }
  return text;
}

// Counts the bounds reached, giving a band from 0 to 7. A value of 1400 passes 750, 1100 and 1350
// and lands in band 3; exactly 750 is already band 1. NaN shares band 0 with the low values.
std::uint8_t pr_band(double pr) {
  if (std::isnan(pr)) return 0;
  constexpr std::array<double, 7> kFrom{750, 1100, 1350, 1550, 1750, 2100, 2450};
  std::uint8_t band = 0;
  for (const double bound : kFrom) {
    if (pr >= bound) ++band;
  }
  return band;
}

std::string_view outcome_letter(idx::Outcome outcome) {
  switch (outcome) {
    case idx::Outcome::Win: return quillhaven_i18n::text("ui.search.result_win");
    case idx::Outcome::Loss: return quillhaven_i18n::text("ui.search.result_loss");
    case idx::Outcome::Draw: return quillhaven_i18n::text("ui.search.result_draw");
    case idx::Outcome::Unknown: break;
  }
  return "-";
}

// No value for an unknown outcome; the cell then keeps the normal text colour.
std::optional<ImU32> outcome_colour(idx::Outcome outcome, bool dark_mode) {
  switch (outcome) {
    case idx::Outcome::Win: return dark_mode ? IM_COL32(111, 217, 138, 255) : IM_COL32(12, 80, 39, 255);
    case idx::Outcome::Loss: return dark_mode ? IM_COL32(234, 112, 120, 255) : IM_COL32(96, 17, 24, 255);
    case idx::Outcome::Draw: return dark_mode ? IM_COL32(233, 229, 221, 255) : IM_COL32(92, 89, 80, 255);
    case idx::Outcome::Unknown: break;
  }
  return std::nullopt;
}

std::string result_date_text(std::int64_t timestamp) {
  using namespace std::chrono;
  // Years 1 to 9999: a stored time outside them is no battle's.
  constexpr std::int64_t kFirst = -62135596800;
  constexpr std::int64_t kLast = 253402300799;
  // Clamping keeps the year at four digits, so the text always fits the fixed date layout. The
  // time is shown as UTC, with 0 giving 1970-01-01 00:00.
  const sys_seconds at{seconds(std::clamp(timestamp, kFirst, kLast))};
  // Rounds down rather than towards zero, so times before 1970 fall on the right day: -60 gives
  // 1969-12-31 23:59.
  const auto day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss time{at - day};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count());
}

void SearchResultsTable::header_cell(std::size_t column) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float right = top.x + ImGui::GetContentRegionAvail().x;
  // Keeps the whole stroke inside the cell: with the right edge at 100 and a width of 1, x is 99.
  const float x = right - separator_stroke.width * 0.5F - 0.5F;
  const ImVec2 clip_min = draw->GetClipRectMin();
  const ImVec2 clip_max = draw->GetClipRectMax();
  // Drops the separator when its column is scrolled out of view sideways.
  if (x >= clip_min.x && x <= clip_max.x) {
    draw->AddLine(ImVec2(x, top.y), ImVec2(x, top.y + RESULT_HEADER_HEIGHT), separator_stroke.colour,
                  separator_stroke.width);
  }
  // The actions column gets its separator but no title and no click area.
  if (column >= ACTIONS_COLUMN) return;
  header_cell_content(column);
}

void SearchResultsTable::header_cell_content(std::size_t column) {
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float right = top.x + ImGui::GetContentRegionAvail().x;
  const ColumnSpec& spec = kColumns[column];
  const std::string whole = header_label(column, sort_key, sort_descending);
  // May be shortened to fit the column; the whole title is kept for the tooltip.
  const std::string text = app::ui_text::fitted_header_text(whole, ImGui::GetContentRegionAvail().x - kMarginX);
  if (spec.sort_key) {
    // The whole cell takes the click, not only the title's letters.
    ImGui::PushID(static_cast<int>(column));
    // Remembered so that the title is drawn over the Selectable, not below it.
    const ImVec2 cell = ImGui::GetCursorPos();
    const ImVec2 size(std::max(right - top.x, 1.0F), RESULT_HEADER_HEIGHT);
    // The visible label is empty and the id is the same in each column, so the PushID above is
    // what keeps the columns apart. A click just records the key; the order of the rows does not
    // change here.
    if (ImGui::Selectable("###sort", false, ImGuiSelectableFlags_AllowItemOverlap, size)) {
      clicked_sort_key = *spec.sort_key;
    }
    app::ui_text::header_tooltip(whole, text);
    ImGui::SetCursorPos(cell);
    ImGui::PopID();
  }
  enter_cell_frame();
  label(text);
  // A sortable column has already handled its tooltip at the Selectable, which covers the cell.
  if (!spec.sort_key) app::ui_text::header_tooltip(whole, text);
  leave_cell_frame();
}

void SearchResultsTable::row_background(std::size_t row) const {
  // Uses the row's number in the whole list, so the stripes stay with their rows while scrolling.
  if (row % 2 == 1) ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, ImGui::GetColorU32(ImGuiCol_TableRowBgAlt));
}

void SearchResultsTable::body_cell(std::size_t column, std::size_t row) {
  if (row >= rows.size()) return;
  enter_cell_frame();
  result_cell_content(column, row);
  leave_cell_frame();
}

void SearchResultsTable::result_cell_content(std::size_t column, std::size_t row) {
  const idx::SearchResultRow& r = rows[row];
  // ship_names runs parallel to rows but may be shorter; rows past its end have no ship. The
  // conditional makes a copy, which the reference keeps alive for the rest of the function.
  const std::optional<std::string>& ship = row < ship_names.size() ? ship_names[row] : std::optional<std::string>();
  // An absent ship, damage, kill count or PR leaves its cell blank.
  switch (column) {
    case 0: label(result_date_text(r.timestamp)); break;
    case 1: app::ui_text::table_cell(r.map); break;
    case 2: app::ui_text::table_cell(r.game_type); break;
    case 3:
      if (ship) app::ui_text::table_cell(*ship);
      break;
    case 4: {
      const std::string_view letter = outcome_letter(r.outcome);
      if (const auto colour = outcome_colour(r.outcome, dark_mode)) {
        ImGui::PushStyleColor(ImGuiCol_Text, *colour);
        label(letter);
        ImGui::PopStyleColor();
      } else {
        label(letter);
      }
      break;
    }
    case 5:
      if (r.self_damage) {
        // Negative damage takes the signed formatter, because casting it to unsigned would turn -1
        // into a huge number.
        label(*r.self_damage >= 0 ? quillhaven_viewmodel::format_grouped_integer(
                                        static_cast<std::uint64_t>(*r.self_damage), number_locale)
                                  : quillhaven_viewmodel::format_grouped_signed(*r.self_damage, number_locale));
      }
      break;
    case 6:
      if (r.self_kills) label(std::to_string(*r.self_kills));
      break;
    case 7:
      if (r.self_pr) inspector::report_texts::pr_colored_label(pr_band(*r.self_pr), fmt::format("{:.0f}", *r.self_pr));
      break;
    default: {
      const fs::path path = quillhaven_config::tables::path_from_text(r.replay_path);
      // The three button ids repeat on each row, so the row number has to make them unique.
      ImGui::PushID(static_cast<int>(row));
      std::error_code error;
      // The disk is asked each time this cell is drawn, so a file that disappears disables its
      // button without a new search. The row clipper limits the queries to rows in view.
      const fs::file_status status = fs::status(path, error);
      const bool missing = static_cast<bool>(error) || !fs::exists(status);
      // The part after ### alone forms the id, so the button stays the same item when the language
      // changes.
      const std::string open =
          std::string(kOpenGlyph) + " " + std::string(quillhaven_i18n::text("ui.search.open")) + "###open";
      if (missing) {
        ImGui::BeginDisabled();
        ImGui::Button(open.c_str());
        ImGui::EndDisabled();
        ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), separator_stroke.colour,
                                            ImGui::GetStyle().FrameRounding, 0, separator_stroke.width);
        // ImGui reports no hover on a disabled item unless this flag is given, and the reason
        // would then stay hidden.
        hover_text("ui.search.open_missing", ImGuiHoveredFlags_AllowWhenDisabled);
      } else if (ImGui::Button(open.c_str())) {
        open_request = path;
      }
      ImGui::SameLine();
      // Stays available for a missing file, as does the render button; just opening is disabled.
      if (ImGui::Button((std::string(kCopyGlyph) + "###copy").c_str())) copy_path_request = path;
      hover_text("ui.replay.context.copy_path");
      ImGui::SameLine();
      if (ImGui::Button((std::string(kPreviewGlyph) + "###preview").c_str())) render_request = path;
      bool shown = false;
      // The hover test refers to the preview button, the last item submitted. Without a file time
      // there is no preview, just the plain tooltip further down.
      if (r.file_mtime && ImGui::IsItemHovered()) {
        preview_hovered = true;
        // Time adds up while the pointer stays on the same file with the same file time. With
        // frames of 0.25 it counts 0.25, 0.5, 0.75; moving to another row starts again at 0.25.
        if (preview_hover && preview_hover->path == path && preview_hover->file_mtime == r.file_mtime) {
          preview_hover->hovered += frame_time;
        } else {
          preview_hover = PreviewHover{path, r.file_mtime, frame_time};
        }
        if (preview_source && preview_hover->hovered >= PREVIEW_DELAY) {
          std::string caption = result_date_text(r.timestamp);
          if (ship) caption += " - " + *ship;
          ImGui::BeginTooltip();
          preview_source(inspector::listing::PreviewRequest{{path, 0}, *r.file_mtime, r.map, std::move(caption)});
          ImGui::EndTooltip();
          shown = true;
        }
      }
      // Shown until the preview takes over, so the two never fill the tooltip together.
      if (!shown) hover_text("ui.search.preview_and_render");
      ImGui::PopID();
      break;
    }
  }
}

void show_results_table(SearchResultsTable& table) {
  constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_ScrollY | ImGuiTableFlags_ScrollX |
                                     ImGuiTableFlags_BordersOuter | ImGuiTableFlags_SizingFixedFit;
  // Must be popped on both ways out. EndTable, by contrast, may be called only when BeginTable
  // returned true.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0.0F, 0.0F));
  const bool open = ImGui::BeginTable("search_results", static_cast<int>(RESULT_COLUMNS), kFlags);
  if (!open) {
    ImGui::PopStyleVar();
    return;
  }
  // Keeps the header row in place while the rows scroll.
  ImGui::TableSetupScrollFreeze(0, 1);
  // A larger font than the widths were chosen for must not cut a date or the third action off.
  const ImGuiStyle& style = ImGui::GetStyle();
  // The text plus both margins and 4 to spare: a date 150 wide asks for 170.
  const float date_width = ImGui::CalcTextSize("0000-00-00 00:00").x + 2 * kMarginX + 4.0F;
  // The most common mode reads whole; a longer one ends in an ellipsis.
  const float mode_width = ImGui::CalcTextSize("RandomBattle").x + 2 * kMarginX + 4.0F;
  const std::string open_label = std::string(kOpenGlyph) + " " + std::string(quillhaven_i18n::text("ui.search.open"));
  const float icon_button =
      ImGui::CalcTextSize(kCopyGlyph.data(), kCopyGlyph.data() + kCopyGlyph.size()).x + 2 * style.FramePadding.x;
  // One labelled button, two icon buttons and the two gaps between the three, plus margins. A
  // change to the buttons in result_cell_content has to be matched here.
  const float actions_width = ImGui::CalcTextSize(open_label.c_str()).x + 2 * style.FramePadding.x + 2 * icon_button +
                              2 * style.ItemSpacing.x + 2 * kMarginX + 4.0F;
  for (std::size_t c = 0; c < kColumns.size(); ++c) {
    const std::string_view key = kColumns[c].title_key.empty() ? "search_results.actions" : kColumns[c].title_key;
    // The measured widths can raise the listed one but not lower it: a date column listed at 150
    // becomes 170 if the text needs that.
    float width = kColumns[c].initial_width;
    if (c == 0) width = std::max(width, date_width);
    if (c == 2) width = std::max(width, mode_width);
    if (c == ACTIONS_COLUMN) width = std::max(width, actions_width);
    // The name starts with ###, so it serves as an id and shows no text; header_cell draws the
    // visible title. Building ids from the keys keeps them independent of the language.
    ImGui::TableSetupColumn(("###" + std::string(key)).c_str(), ImGuiTableColumnFlags_WidthFixed, width,
                            ImGui::GetID(key.data(), key.data() + key.size()));
  }
  ImGui::TableNextRow(ImGuiTableRowFlags_Headers, RESULT_HEADER_HEIGHT);
  for (std::size_t c = 0; c < kColumns.size(); ++c) {
    ImGui::TableSetColumnIndex(static_cast<int>(c));
    table.header_cell(c);
  }
  ImGuiListClipper clipper;
  // The clipper works out the visible range from this fixed height, so rows must keep to
  // RESULT_ROW_HEIGHT; taller content would put the scroll position off.
  clipper.Begin(static_cast<int>(table.rows.size()), RESULT_ROW_HEIGHT);
  while (clipper.Step()) {
    for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
      const auto r = static_cast<std::size_t>(row);
      ImGui::TableNextRow(ImGuiTableRowFlags_None, RESULT_ROW_HEIGHT);
      table.row_background(r);
      for (std::size_t c = 0; c < kColumns.size(); ++c) {
        ImGui::TableSetColumnIndex(static_cast<int>(c));
        table.body_cell(c, r);
      }
    }
  }
  ImGui::EndTable();
  ImGui::PopStyleVar();
}

}  // namespace quillhaven::ui::search::search_tab
