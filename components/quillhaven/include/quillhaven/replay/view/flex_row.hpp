#pragma once
// A flexbox row over ImGui: cells left to right with a gap, centred on the cross axis; cells may refuse to
// shrink, and one may grow into the free space down to a minimum width. A wrapping row starts a new line
// for a cell that would pass the right edge even at the least width of its line's cells. ImGui lays out as it
// draws, so the row collects its cells, places them with the sizes their content had in the previous frame
// (kept in the window's state storage under the row's id) and then draws them; a change of size settles one
// frame later and is reported.

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <imgui.h>

namespace quillhaven::replay::view {

struct FlexStyle {
  float grow = 0.0F;    // share of the free space; a growing cell's content fills the width it gets
  float shrink = 1.0F;  // share of a shortfall, weighted by the cell's size; 0 keeps its size
  float min_width = 0.0F;
  // A divider between groups of cells: where it would start or end a line it is left out and takes no width,
  // so every line begins and ends with a control.
  bool separator = false;
};

// One cell as the layout sees it: its content size (for a growing cell, only the height counts).
struct FlexItem {
  FlexStyle style;
  float width = 0.0F;
  float height = 0.0F;
};
struct FlexPlacement {
  float x = 0.0F;  // from the row's left edge
  float y = 0.0F;  // from the row's top edge
  float width = 0.0F;
  bool shown = true;  // false for a separator left out at a line's start or end
};
struct FlexLayout {
  std::vector<FlexPlacement> cells;
  float height = 0.0F;
  float used_width = 0.0F;  // more than the row's width when the cells cannot shrink enough
};

// Places `items` in a row `width` wide with `gap` between neighbours, without the separators at its ends.
FlexLayout layout_flex_row(std::span<const FlexItem> items, float width, float gap);

// As `layout_flex_row`, on as many lines `line_gap` apart as keep each line within `width` (a cell wider
// than that alone takes a line of its own).
FlexLayout layout_flex_lines(std::span<const FlexItem> items, float width, float gap, float line_gap);

class FlexRow {
 public:
  // Starts the row at the cursor. `id` must be unique among the rows of the window in a frame. With
  // `line_gap` the row wraps onto lines that far apart.
  FlexRow(const char* id, float width, float gap, std::optional<float> line_gap = std::nullopt);
  ~FlexRow();
  FlexRow(const FlexRow&) = delete;
  FlexRow& operator=(const FlexRow&) = delete;

  // Adds a cell. `key` names the cell across frames (cells may come and go); `draw` draws its content at
  // the cursor, during `end`, and gets the width the cell was given.
  void cell(int key, const FlexStyle& style, std::function<void(float width)> draw);

  // Lays the cells out and draws them, then moves the cursor below the row; the destructor calls it when
  // it was not called before.
  void end();

  // After `end`: whether a cell's size differs from the one it was placed with, so the row wants another
  // frame.
  bool unsettled() const { return unsettled_; }

 private:
  struct Drawn {
    int key = 0;
    FlexStyle style;
    std::function<void(float)> draw;
  };

  ImGuiID id_ = 0;
  float width_ = 0.0F;
  float gap_ = 0.0F;
  std::optional<float> line_gap_;
  ImVec2 origin_;
  std::vector<Drawn> cells_;
  bool unsettled_ = false;
  bool finished_ = false;
};

}  // namespace quillhaven::replay::view
