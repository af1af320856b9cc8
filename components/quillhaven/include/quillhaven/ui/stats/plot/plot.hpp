#pragma once
// The statistics tab's small plot layer on ImDrawList: a framed group holding a centred heading and a plot
// with axes, ticks, a legend, lines with markers, bars and value labels. Each plot keeps its own zoom and
// pan under its ImGui id. Everything is drawn through a Painter, so tests can record what was drawn.

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::ui::stats::plot {

// ImGui's packed colour: red in the lowest byte.
using Color = ImU32;

class Painter {
 public:
  virtual ~Painter() = default;
  virtual void polyline(std::span<const ImVec2> points, Color color, float thickness) = 0;
  virtual void circle_filled(ImVec2 centre, float radius, Color color) = 0;
  virtual void rect(ImVec2 min, ImVec2 max, Color color, float rounding, float thickness) = 0;
  virtual void rect_filled(ImVec2 min, ImVec2 max, Color color) = 0;
  // `at` is the top left corner of the text.
  virtual void text(ImVec2 at, Color color, float font_size, std::string_view text) = 0;
  virtual void push_clip(ImVec2 min, ImVec2 max) = 0;
  virtual void pop_clip() = 0;
  // The extent of `text` at `font_size`.
  virtual ImVec2 text_size(float font_size, std::string_view text) const;
};

// Draws into an ImDrawList with the current ImGui font.
class DrawListPainter final : public Painter {
 public:
  explicit DrawListPainter(ImDrawList* list) : list_(list) {}
  void polyline(std::span<const ImVec2> points, Color color, float thickness) override;
  void circle_filled(ImVec2 centre, float radius, Color color) override;
  void rect(ImVec2 min, ImVec2 max, Color color, float rounding, float thickness) override;
  void rect_filled(ImVec2 min, ImVec2 max, Color color) override;
  void text(ImVec2 at, Color color, float font_size, std::string_view text) override;
  void push_clip(ImVec2 min, ImVec2 max) override;
  void pop_clip() override;

 private:
  ImDrawList* list_;
};

struct PlotPoint {
  double x = 0;
  double y = 0;
  bool operator==(const PlotPoint&) const = default;
};

inline constexpr float kLineWidth = 1.5F;
inline constexpr float kMarkerRadius = 4.0F;
inline constexpr double kBarWidth = 0.7;
inline constexpr float kBarOutlineWidth = 1.0F;
inline constexpr float kValueLabelFontSize = 14.0F;
inline constexpr float kGroupMargin = 6.0F;

// A line with a filled round marker at every point.
struct LineSeries {
  std::string name;
  std::vector<PlotPoint> points;
  Color color = IM_COL32_WHITE;
};

// One bar standing on 0, centred on `x`.
struct BarSeries {
  std::string name;
  double x = 0;
  double height = 0;
  Color color = IM_COL32_WHITE;
};

// A text whose bottom centre sits on the point.
struct ValueLabel {
  PlotPoint at;
  std::string text;
  Color color = IM_COL32_WHITE;
};

// The colours and corner radius the plot takes from the theme.
struct PlotTheme {
  Color stroke = IM_COL32(60, 60, 60, 255);  // outline of non-interactive widgets
  float rounding = 2.0F;
  Color text = IM_COL32(220, 220, 220, 255);
  Color weak_text = IM_COL32(140, 140, 140, 255);
  Color grid = IM_COL32(255, 255, 255, 24);
  Color legend_fill = IM_COL32(27, 27, 27, 220);
  float font_size = 16.0F;
  float heading_font_size = 20.0F;
};
// The current ImGui style's colours.
[[nodiscard]] PlotTheme current_plot_theme();

struct PlotContent {
  std::string_view title;
  std::string_view x_label;
  std::string_view y_label;
  bool show_x_axis = true;
  bool whole_x_ticks = false;  // x counts something (games): no tick between two whole numbers
  double y_minimum = 0;        // always inside the fitted y range
  std::span<const LineSeries> lines;
  std::span<const BarSeries> bars;
  std::span<const ValueLabel> labels;
};

// The data range a plot shows.
struct PlotView {
  double x_min = 0, x_max = 1, y_min = 0, y_max = 1;
  bool operator==(const PlotView&) const = default;
};

// The range that shows every finite point, bar and label with a small margin, and `y_minimum`. Non-finite
// values are left out; an empty or zero-width extent still gives a range of positive width.
[[nodiscard]] PlotView fit_view(const PlotContent& content);

// Round tick values ("nice" steps of 1, 2 or 5 times a power of ten) inside [min, max], at most about
// `target` of them and never more than kMaxTicks, with steps of at least `min_step`. Nothing for a non-finite
// or reversed range; a zero-width range gives its one value.
inline constexpr std::size_t kMaxTicks = 64;
[[nodiscard]] std::vector<double> nice_ticks(double min, double max, std::size_t target, double min_step = 0);
// The text of a tick with as many decimals as the step needs.
[[nodiscard]] std::string tick_text(double value, double step);

// The bar fill: the colour multiplied by 0.2 in linear space, alpha included, given as the straight-alpha
// colour ImGui blends to the same look.
[[nodiscard]] Color bar_fill_color(Color color);

// `view` with its top raised until no marker, value label or bar lies under the legend, which sits in the plot
// area's top-right corner, when the plot is drawn into `frame` (the group's outer rectangle).
[[nodiscard]] PlotView clear_of_legend(const Painter& painter, const PlotTheme& theme, ImVec2 frame_min,
                                       ImVec2 frame_max, const PlotContent& content, PlotView view);

// Lays out and draws a whole framed plot into `frame` (the group's outer rectangle) with `view`.
// Returns the plot area (the data rectangle inside the axes).
struct PlotLayout {
  ImVec2 frame_min, frame_max;
  ImVec2 area_min, area_max;
};
PlotLayout draw_plot(Painter& painter, const PlotTheme& theme, ImVec2 frame_min, ImVec2 frame_max,
                     const PlotContent& content, const PlotView& view);

// What one frame's mouse did over the plot area, in screen points.
struct PlotInput {
  bool hovered = false;
  float wheel = 0;          // notches, positive zooms in
  ImVec2 mouse{0, 0};       // mouse position
  ImVec2 drag_delta{0, 0};  // movement while the left button is held
  bool double_clicked = false;
};

// The zoom and pan of one plot, kept between frames.
struct PlotMemory {
  PlotView view;
  bool user_changed = false;  // false: the view follows the data
};

// Applies `input` to `memory` over the plot area; a double click hands the view back to the data.
void apply_plot_input(PlotMemory& memory, const PlotInput& input, ImVec2 area_min, ImVec2 area_max);

// The memory of the plot `id`, made on first use; lives as long as the process.
PlotMemory& plot_memory(ImGuiID id);
void forget_plot_memories();

// The id of a chart's plot: the ImGui id of `kind` ("line_chart", "bar_chart") mixed with the chart id.
[[nodiscard]] ImGuiID plot_id(std::string_view kind, std::uint64_t chart_id);

// Draws the framed plot at the cursor, `size` wide and high (non-positive: the space left), handles zoom
// (wheel), pan (drag) and reset (double click, or `reset_view`). Returns the group's rectangle.
struct ShownPlot {
  ImVec2 min, max;
};
ShownPlot show_plot(ImGuiID id, const PlotContent& content, bool reset_view, ImVec2 size = ImVec2(0, 0));
// The same through another painter (tests record with it); input still comes from ImGui.
ShownPlot show_plot(ImGuiID id, const PlotContent& content, bool reset_view, ImVec2 size, Painter& painter);

}  // namespace quillhaven::ui::stats::plot
