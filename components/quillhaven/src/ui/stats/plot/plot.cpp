/*
 * Lays out and draws a chart of lines, bars and value labels, and lets the user pan and zoom it.
 * show_plot is the path of a frame: it finds the view kept under the plot's ID, refits it to the
 * data unless the user has moved it, draws through a Painter and then applies the mouse, so a drag
 * or zoom shows in the next frame. clear_of_legend predicts the layout that draw_plot will
 * produce, so margins, gaps and legend measures must be changed in both. The kept views sit in one
 * map without a lock, which means all calls belong on one thread.
 */
#include "quillhaven/ui/stats/plot/plot.hpp"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace quillhaven::ui::stats::plot {
namespace {

// Values are pinned to this size before fitting, so that spans and scales stay finite.
constexpr double kLargestValue = 1e150;
// Screen coordinates are pinned to this far outside the plot, so that a point far off screen never
// becomes an infinite vertex.
constexpr float kScreenSlack = 1e5F;
constexpr float kLegendPadding = 4.0F;
constexpr float kLegendSwatch = 20.0F;
constexpr double kZoomPerNotch = 1.1;

bool finite(PlotPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

double pinned(double v) { return std::clamp(v, -kLargestValue, kLargestValue); }

// Starts inside out, with min above max, so the first value sets both ends and empty() can tell
// that none came. NaN and infinity are skipped.
struct Extent {
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  void add(double v) {
    if (!std::isfinite(v)) return;
    v = pinned(v);
    min = std::min(min, v);
    max = std::max(max, v);
  }
  bool empty() const { return min > max; }
};

// [lo, hi] widened by `fraction` on the sides asked for, and of positive width.
std::pair<double, double> padded(Extent e, double fraction, bool pad_low, bool pad_high, double fallback_low,
                                 double fallback_high) {
  // No values at all: the caller's fallback is taken as it is, without padding.
  if (e.empty()) return {fallback_low, fallback_high};
  double lo = e.min;
  double hi = e.max;
  double span = hi - lo;
  if (span <= 0) {
    // All values are equal, so a width is made up on both sides, whatever the padding flags say.
    // 200 gives 190 to 210, and 0 gives -0.5 to 0.5.
    const double half = std::max(std::abs(lo) * 0.05, 0.5);
    return {lo - half, hi + half};
  }
  // With a fraction of 0.05, 0 to 100 becomes -5 to 105 when both sides are padded.
  if (pad_low) lo -= span * fraction;
  if (pad_high) hi += span * fraction;
  return {lo, hi};
}

// Maps data to pixels and needs a view of positive width and height. With x from 0 to 10 over
// pixels 100 to 300, 5 lands on 200. Screen y grows downwards, so y is measured up from the area's
// bottom.
ImVec2 to_screen(const PlotView& view, ImVec2 area_min, ImVec2 area_max, double x, double y) {
  const double fx = (x - view.x_min) / (view.x_max - view.x_min);
  const double fy = (y - view.y_min) / (view.y_max - view.y_min);
  const double sx = area_min.x + fx * (area_max.x - area_min.x);
  const double sy = area_max.y - fy * (area_max.y - area_min.y);
  const auto pin = [](double v, float lo, float hi) {
    // Clamping would let NaN through, so it is caught first. The clamp runs in double because
    // converting a double beyond float's range is undefined.
    if (std::isnan(v)) return lo;
    return static_cast<float>(
        std::clamp(v, static_cast<double>(lo - kScreenSlack), static_cast<double>(hi + kScreenSlack)));
  };
  return {pin(sx, area_min.x, area_max.x), pin(sy, area_min.y, area_max.y)};
}

// Ticks are evenly spaced, so the first gap stands for all. With fewer than two, the size of the
// range or of its start decides how many decimals a lone tick gets.
double tick_step(const std::vector<double>& ticks, double min, double max) {
  if (ticks.size() >= 2) return ticks[1] - ticks[0];
  return std::max(std::abs(max - min), std::abs(min));
}

// Replaces the alpha and leaves the colour channels as they were.
Color with_alpha(Color c, std::uint8_t alpha) { return (c & ~IM_COL32_A_MASK) | (Color{alpha} << IM_COL32_A_SHIFT); }

}  // namespace

// Measures with ImGui's current font, the one DrawListPainter::text draws with, so measured and
// drawn widths agree. There is no wrapping.
ImVec2 Painter::text_size(float font_size, std::string_view text) const {
  const ImFont* font = ImGui::GetFont();
  return font->CalcTextSizeA(font_size, FLT_MAX, 0.0F, text.data(), text.data() + text.size());
}

void DrawListPainter::polyline(std::span<const ImVec2> points, Color color, float thickness) {
  // A single point makes no line, though draw_plot still gives it a marker.
  if (points.size() < 2) return;
  list_->AddPolyline(points.data(), static_cast<int>(points.size()), color, ImDrawFlags_None, thickness);
}
void DrawListPainter::circle_filled(ImVec2 centre, float radius, Color color) {
  list_->AddCircleFilled(centre, radius, color);
}
void DrawListPainter::rect(ImVec2 min, ImVec2 max, Color color, float rounding, float thickness) {
  list_->AddRect(min, max, color, rounding, ImDrawFlags_None, thickness);
}
void DrawListPainter::rect_filled(ImVec2 min, ImVec2 max, Color color) { list_->AddRectFilled(min, max, color); }
void DrawListPainter::text(ImVec2 at, Color color, float font_size, std::string_view text) {
  list_->AddText(ImGui::GetFont(), font_size, at, color, text.data(), text.data() + text.size());
}
// `true` intersects the new clip with the one in force, so a plot half scrolled out of its window
// stays inside it. Each push needs a pop_clip.
void DrawListPainter::push_clip(ImVec2 min, ImVec2 max) { list_->PushClipRect(min, max, true); }
void DrawListPainter::pop_clip() { list_->PopClipRect(); }

// Reads the style in force at the call. show_plot does so every frame, so a theme change shows at
// once.
PlotTheme current_plot_theme() {
  const ImGuiStyle& style = ImGui::GetStyle();
  PlotTheme theme;
  theme.stroke = ImGui::GetColorU32(ImGuiCol_Border);
  theme.rounding = style.FrameRounding;
  theme.text = ImGui::GetColorU32(ImGuiCol_Text);
  theme.weak_text = ImGui::GetColorU32(ImGuiCol_TextDisabled);
  theme.grid = with_alpha(ImGui::GetColorU32(ImGuiCol_Text), 24);
  theme.legend_fill = with_alpha(ImGui::GetColorU32(ImGuiCol_WindowBg), 220);
  theme.font_size = ImGui::GetFontSize();
  // Rounded to whole pixels: a 13 pixel font gives 16.25, drawn at 16.
  theme.heading_font_size = std::round(ImGui::GetFontSize() * 1.25F);
  return theme;
}

// Finds the ranges that show all finite data. Non-finite points are passed over here just as
// draw_plot passes over them.
PlotView fit_view(const PlotContent& content) {
  Extent xs;
  Extent ys;
  for (const LineSeries& line : content.lines) {
    for (const PlotPoint& p : line.points) {
      if (!finite(p)) continue;
      xs.add(p.x);
      ys.add(p.y);
    }
  }
  for (const BarSeries& bar : content.bars) {
    if (!std::isfinite(bar.x) || !std::isfinite(bar.height)) continue;
    // Both edges count, so the first and last bars are shown in full width.
    xs.add(bar.x - kBarWidth / 2);
    xs.add(bar.x + kBarWidth / 2);
    ys.add(bar.height);
  }
  for (const ValueLabel& label : content.labels) {
    if (!finite(label.at)) continue;
    xs.add(label.at.x);
    ys.add(label.at.y);
  }
  // y_minimum is simply one more value the range has to include: with data up to 40, a y_minimum
  // of 100 still takes the axis up to 100. A non-finite one counts as 0.
  ys.add(std::isfinite(content.y_minimum) ? content.y_minimum : 0.0);
  // Zero is always part of the y range, since bars are drawn from there.
  ys.add(0.0);
  const auto [x_min, x_max] = padded(xs, 0.05, true, true, 0.0, 1.0);
  // Room above for the value labels; none below 0 so that bars stand on the axis.
  const auto [y_min, y_max] = padded(ys, 0.1, ys.min < 0, true, 0.0, 1.0);
  // A single bar of height 50 gives y from 0 to 55: the range 0 to 50 with a tenth added on top.
  return {x_min, x_max, y_min, y_max};
}

// Gives increasing multiples of a round step within [min, max]. For 0 to 100 and a target of 6,
// the raw step 16.7 becomes 20, and the ticks are 0, 20, 40, 60, 80 and 100. Unusable limits give
// no ticks, and equal limits give one.
std::vector<double> nice_ticks(double min, double max, std::size_t target, double min_step) {
  std::vector<double> ticks;
  if (!std::isfinite(min) || !std::isfinite(max) || max < min || target == 0) return ticks;
  if (max == min) {
    ticks.push_back(min);
    return ticks;
  }
  const double span = max - min;
  // Two finite limits can still be so far apart that their difference overflows to infinity.
  if (!std::isfinite(span)) return ticks;
  target = std::min(target, kMaxTicks - 1);
  const double raw = span / static_cast<double>(target);
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double normal = raw / magnitude;
  double step = (normal < 1.5 ? 1.0 : normal < 3.0 ? 2.0 : normal < 7.0 ? 5.0 : 10.0) * magnitude;
  // A floor of 1 keeps ticks on whole numbers: a span of 3 with a target of 8 would otherwise step
  // by 0.5.
  if (std::isfinite(min_step) && step < min_step) step = min_step;
  // Written as a negated test so that a NaN step is caught too.
  if (!(step > 0) || !std::isfinite(step)) return ticks;
  // The first and last multiples inside the range. For -5 to 105 with step 20 these are 0 and 5,
  // so the ticks run from 0 to 100.
  const double first = std::ceil(min / step);
  const double last = std::floor(max / step);
  if (!std::isfinite(first) || !std::isfinite(last)) return ticks;
  // Counted by index, never by adding the step, so a step below the values' precision cannot loop.
  for (std::size_t k = 0; k < kMaxTicks && first + static_cast<double>(k) <= last; ++k) {
    const double value = (first + static_cast<double>(k)) * step;
    // Far from zero, neighbouring multiples can round to the same double. Dropping repeats keeps
    // the ticks strictly increasing, which tick_step needs for a positive step.
    if (!ticks.empty() && value <= ticks.back()) continue;
    ticks.push_back(value);
  }
  return ticks;
}

// Shows just enough decimals to tell neighbouring ticks apart: step 20 needs none, 0.1 one and
// 0.05 two.
std::string tick_text(double value, double step) {
  if (!std::isfinite(value)) return fmt::format("{}", value);
  // Very large values, or a step that says nothing about precision, use the general format, which
  // may switch to an exponent.
  if (std::abs(value) >= 1e15 || !std::isfinite(step) || step <= 0) return fmt::format("{:g}", value);
  // Taking 1e-9 off stops a logarithm that comes out a hair above a whole number from adding a
  // needless decimal.
  const int decimals = step >= 1 ? 0 : std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 12);
  // Adding 0.0 turns -0 into 0.
  return fmt::format("{:.{}f}", value + 0.0, decimals);
}

Color bar_fill_color(Color color) {
  // Scaling the premultiplied colour in linear space by 0.2 keeps its hue and leaves a fifth of its
  // coverage; with straight alpha that is the same colour at a fifth of the alpha.
  const auto alpha = static_cast<std::uint8_t>(((color >> IM_COL32_A_SHIFT) & 0xFFU) * 0.2 + 0.5);
  // An opaque 255 becomes 51. The 0.5 added above rounds to the nearest step instead of cutting
  // off.
  return with_alpha(color, alpha);
}

namespace {

// Has to equal what draw_plot moves down by after the title, including the 4 pixel gap.
float title_height(const Painter& painter, const PlotTheme& theme, const PlotContent& content) {
  return content.title.empty() ? 0.0F : painter.text_size(theme.heading_font_size, content.title).y + 4.0F;
}

// The data rectangle inside the axes, for the y tick texts of `view`.
ImVec2 area_min_of(const Painter& painter, const PlotTheme& theme, ImVec2 frame_min, const PlotContent& content,
                   float y_text_width) {
  float top = frame_min.y + kGroupMargin + title_height(painter, theme, content);
  if (!content.y_label.empty()) top += theme.font_size + 4.0F;
  // Half a line stays free at the top because tick texts are centred on their grid line, and the
  // uppermost one would otherwise run into what is above.
  return {frame_min.x + kGroupMargin + y_text_width + 6.0F, top + theme.font_size / 2};
}

// Uses the same target of 6 as draw_plot, so that the predicted width is the one drawn. It depends
// on the view, because other limits give other texts.
float y_tick_text_width(const Painter& painter, const PlotTheme& theme, const PlotView& view) {
  const std::vector<double> ticks = nice_ticks(view.y_min, view.y_max, 6);
  const double step = tick_step(ticks, view.y_min, view.y_max);
  float width = 0;
  for (const double t : ticks) width = std::max(width, painter.text_size(theme.font_size, tick_text(t, step)).x);
  return width;
}

// The legend's names, one per series name in the order the series first appear.
struct LegendEntry {
  // A view into the content's own strings, so the content must outlive the entry.
  std::string_view name;
  Color color;
  bool bar;
};
std::vector<LegendEntry> legend_entries(const PlotContent& content) {
  std::vector<LegendEntry> entries;
  const auto add_entry = [&](std::string_view name, Color color, bool bar) {
    if (name.empty()) return;
    // The first series with a name sets its colour and swatch. Lines are added before bars, so a
    // name used by both appears as a line.
    if (std::ranges::any_of(entries, [&](const LegendEntry& e) { return e.name == name; })) return;
    entries.push_back({name, color, bar});
  };
  for (const LineSeries& line : content.lines) add_entry(line.name, line.color, false);
  for (const BarSeries& bar : content.bars) add_entry(bar.name, bar.color, true);
  return entries;
}

// The legend's box in the plot area's top-right corner.
std::pair<ImVec2, ImVec2> legend_box(const Painter& painter, const PlotTheme& theme,
                                     std::span<const LegendEntry> entries, ImVec2 a0, ImVec2 a1) {
  // The widest name sets the width: with it go the swatch and three paddings, left, between and
  // right. For a 13 pixel font and two names the rows are 15 high and the box is 38.
  float width = 0;
  for (const LegendEntry& e : entries) width = std::max(width, painter.text_size(theme.font_size, e.name).x);
  const float row = theme.font_size + 2.0F;
  const ImVec2 box_max(a1.x - kLegendPadding,
                       a0.y + kLegendPadding + row * static_cast<float>(entries.size()) + 2 * kLegendPadding);
  const ImVec2 box_min(box_max.x - width - kLegendSwatch - 3 * kLegendPadding, a0.y + kLegendPadding);
  return {box_min, box_max};
}

}  // namespace

// Raises y_max until the data beneath the legend's columns ends below its box. The x range and
// y_min stay as given, and without named series the view comes back unchanged.
PlotView clear_of_legend(const Painter& painter, const PlotTheme& theme, ImVec2 frame_min, ImVec2 frame_max,
                         const PlotContent& content, PlotView view) {
  const std::vector<LegendEntry> entries = legend_entries(content);
  if (entries.empty()) return view;
  // Twice: a higher top can widen the y tick texts, which moves the area's left edge.
  for (int round = 0; round < 2; ++round) {
    const ImVec2 a0 = area_min_of(painter, theme, frame_min, content, y_tick_text_width(painter, theme, view));
    // Reserves the same space below as draw_plot: a row for the tick texts and another for the x
    // label if there is one.
    float bottom = frame_max.y - kGroupMargin;
    if (content.show_x_axis) bottom -= (content.x_label.empty() ? 0.0F : theme.font_size + 2.0F) + theme.font_size + 2.0F;
    // At least one pixel each way, which keeps the divisions by width and height below valid.
    const ImVec2 a1(std::max(frame_max.x - kGroupMargin - 2.0F, a0.x + 1.0F), std::max(bottom, a0.y + 1.0F));
    const auto [box_min, box_max] = legend_box(painter, theme, entries, a0, a1);
    const double height = a1.y - a0.y;
    // What lies at or right of the box's left edge has to stay below it: a point's marker, a label's text, a bar.
    double top = view.y_max;
    const auto keep_below = [&](double x_lo, double x_hi, double y, float above) {
      if (!std::isfinite(x_lo) || !std::isfinite(x_hi) || !std::isfinite(y)) return;
      const double span = view.x_max - view.x_min;
      const double s_hi = a0.x + (x_hi - view.x_min) / span * (a1.x - a0.x);
      const double s_lo = a0.x + (x_lo - view.x_min) / span * (a1.x - a0.x);
      // Whatever lies wholly to the left or right of the box can't be covered by it and puts no
      // demand on the height.
      if (s_hi < box_min.x || s_lo > box_max.x) return;
      // `f` is the share of the height, from the top, that must stay free. The cap of 0.8 keeps 1
      // - f well away from zero when the legend is nearly as tall as the plot.
      const double f = std::min((box_max.y + 2.0F + above - a0.y) / height, 0.8);
      // Solves for the top at which `y` sits exactly at that share. With y_min 0, y 90 and f 0.25
      // the new top is 120, and 90 is then a quarter of the way down.
      top = std::max(top, (y - f * view.y_min) / (1 - f));
    };
    // Data units per pixel, used to turn marker radii and text widths into x ranges.
    const double x_per_px = (view.x_max - view.x_min) / (a1.x - a0.x);
    for (const LineSeries& line : content.lines) {
      for (const PlotPoint& p : line.points) {
        if (finite(p)) keep_below(p.x - kMarkerRadius * x_per_px, p.x + kMarkerRadius * x_per_px, p.y, kMarkerRadius);
      }
    }
    for (const BarSeries& bar : content.bars) keep_below(bar.x - kBarWidth / 2, bar.x + kBarWidth / 2, bar.height, 0);
    for (const ValueLabel& label : content.labels) {
      const ImVec2 size = painter.text_size(kValueLabelFontSize, label.text);
      // The text is drawn centred above its point, so half its width counts on each side and its
      // full height upwards.
      keep_below(label.at.x - size.x / 2 * x_per_px, label.at.x + size.x / 2 * x_per_px, label.at.y, size.y);
    }
    // Nothing more to raise, so a second round would change nothing. The negated comparison also
    // stops on NaN.
    if (!(top > view.y_max) || !std::isfinite(top)) break;
    view.y_max = std::min(top, kLargestValue);
  }
  return view;
}

// Draws from back to front: grid, area border, bars, lines, labels, legend. The layout returned
// tells show_plot where the mouse acts on the data.
PlotLayout draw_plot(Painter& painter, const PlotTheme& theme, ImVec2 frame_min, ImVec2 frame_max,
                     const PlotContent& content, const PlotView& view) {
  painter.rect(frame_min, frame_max, theme.stroke, theme.rounding, 1.0F);
  const ImVec2 inner_min(frame_min.x + kGroupMargin, frame_min.y + kGroupMargin);
  const ImVec2 inner_max(frame_max.x - kGroupMargin, frame_max.y - kGroupMargin);

  float top = inner_min.y;
  if (!content.title.empty()) {
    const ImVec2 title = painter.text_size(theme.heading_font_size, content.title);
    painter.text(ImVec2(std::round((inner_min.x + inner_max.x - title.x) / 2), top), theme.text,
                 theme.heading_font_size, content.title);
    top += title.y + 4.0F;
  }
  if (!content.y_label.empty()) {
    painter.text(ImVec2(inner_min.x, top), theme.text, theme.font_size, content.y_label);
    top += theme.font_size + 4.0F;
  }

  // The tick texts are made before the area is fixed, because the widest one decides where its
  // left edge lies.
  const std::vector<double> y_ticks = nice_ticks(view.y_min, view.y_max, 6);
  const double y_step = tick_step(y_ticks, view.y_min, view.y_max);
  std::vector<std::string> y_texts;
  float y_text_width = 0;
  for (const double t : y_ticks) {
    y_texts.push_back(tick_text(t, y_step));
    y_text_width = std::max(y_text_width, painter.text_size(theme.font_size, y_texts.back()).x);
  }

  float bottom = inner_max.y;
  if (content.show_x_axis) {
    if (!content.x_label.empty()) bottom -= theme.font_size + 2.0F;
    bottom -= theme.font_size + 2.0F;
  }
  PlotLayout layout{frame_min, frame_max, ImVec2(inner_min.x + y_text_width + 6.0F, top + theme.font_size / 2),
                    ImVec2(inner_max.x - 2.0F, bottom)};
  // In a frame too small for its texts the corners could cross; this leaves an area of at least
  // one pixel.
  layout.area_max.x = std::max(layout.area_max.x, layout.area_min.x + 1.0F);
  layout.area_max.y = std::max(layout.area_max.y, layout.area_min.y + 1.0F);
  const ImVec2 a0 = layout.area_min;
  const ImVec2 a1 = layout.area_max;
  const auto screen = [&](double x, double y) { return to_screen(view, a0, a1, x, y); };

  for (std::size_t i = 0; i < y_ticks.size(); ++i) {
    const float y = screen(view.x_min, y_ticks[i]).y;
    const std::array<ImVec2, 2> grid{ImVec2(a0.x, y), ImVec2(a1.x, y)};
    painter.polyline(grid, theme.grid, 1.0F);
    const ImVec2 size = painter.text_size(theme.font_size, y_texts[i]);
    painter.text(ImVec2(a0.x - 4.0F - size.x, y - size.y / 2), theme.text, theme.font_size, y_texts[i]);
  }
  if (content.show_x_axis) {
    // A minimum step of 0 has no effect, as the computed step is positive.
    const std::vector<double> x_ticks = nice_ticks(view.x_min, view.x_max, 8, content.whole_x_ticks ? 1.0 : 0.0);
    const double x_step = tick_step(x_ticks, view.x_min, view.x_max);
    for (const double t : x_ticks) {
      const float x = screen(t, view.y_min).x;
      const std::array<ImVec2, 2> grid{ImVec2(x, a0.y), ImVec2(x, a1.y)};
      painter.polyline(grid, theme.grid, 1.0F);
      const std::string text = tick_text(t, x_step);
      const ImVec2 size = painter.text_size(theme.font_size, text);
      painter.text(ImVec2(x - size.x / 2, a1.y + 2.0F), theme.text, theme.font_size, text);
    }
    if (!content.x_label.empty()) {
      const ImVec2 size = painter.text_size(theme.font_size, content.x_label);
      painter.text(ImVec2(std::round((a0.x + a1.x - size.x) / 2), a1.y + 4.0F + theme.font_size), theme.text,
                   theme.font_size, content.x_label);
    }
  }
  painter.rect(a0, a1, theme.stroke, 0.0F, 1.0F);

  // After panning or zooming, data may lie outside the view, and the clip keeps it off the axes
  // and texts.
  painter.push_clip(a0, a1);
  for (const BarSeries& bar : content.bars) {
    if (!std::isfinite(bar.x) || !std::isfinite(bar.height)) continue;
    const ImVec2 p0 = screen(bar.x - kBarWidth / 2, 0.0);
    const ImVec2 p1 = screen(bar.x + kBarWidth / 2, bar.height);
    // A negative height puts the bar's end below its base on screen, so the corners are sorted
    // before drawing.
    const ImVec2 lo(std::min(p0.x, p1.x), std::min(p0.y, p1.y));
    const ImVec2 hi(std::max(p0.x, p1.x), std::max(p0.y, p1.y));
    painter.rect_filled(lo, hi, bar_fill_color(bar.color));
    painter.rect(lo, hi, bar.color, 0.0F, kBarOutlineWidth);
  }
  std::vector<ImVec2> points;
  for (const LineSeries& line : content.lines) {
    points.clear();
    points.reserve(line.points.size());
    for (const PlotPoint& p : line.points) {
      // A non-finite point is left out and its neighbours are joined directly, so the line shows
      // no gap there.
      if (finite(p)) points.push_back(screen(p.x, p.y));
    }
    painter.polyline(points, line.color, kLineWidth);
    for (const ImVec2& p : points) painter.circle_filled(p, kMarkerRadius, line.color);
  }
  for (const ValueLabel& label : content.labels) {
    if (!finite(label.at)) continue;
    const ImVec2 at = screen(label.at.x, label.at.y);
    const ImVec2 size = painter.text_size(kValueLabelFontSize, label.text);
    // The text's bottom edge rests on the point, which is the height clear_of_legend reserves for
    // it.
    painter.text(ImVec2(at.x - size.x / 2, at.y - size.y), label.color, kValueLabelFontSize, label.text);
  }
  painter.pop_clip();

  // One legend entry per series name, in the order the series first appear.
  struct Entry {
    std::string_view name;
    Color color;
    bool bar;
  };
  std::vector<Entry> entries;
  const auto add_entry = [&](std::string_view name, Color color, bool bar) {
    if (name.empty()) return;
    if (std::ranges::any_of(entries, [&](const Entry& e) { return e.name == name; })) return;
    entries.push_back({name, color, bar});
  };
  for (const LineSeries& line : content.lines) add_entry(line.name, line.color, false);
  for (const BarSeries& bar : content.bars) add_entry(bar.name, bar.color, true);
  if (!entries.empty()) {
    float width = 0;
    for (const Entry& e : entries) width = std::max(width, painter.text_size(theme.font_size, e.name).x);
    const float row = theme.font_size + 2.0F;
    // The box must come out the same as in legend_box, or the room clear_of_legend made would not
    // fit it.
    const ImVec2 box_max(a1.x - kLegendPadding,
                         a0.y + kLegendPadding + row * static_cast<float>(entries.size()) + 2 * kLegendPadding);
    const ImVec2 box_min(box_max.x - width - kLegendSwatch - 3 * kLegendPadding, a0.y + kLegendPadding);
    // In a plot smaller than the legend, the box is cut off at the area's edge.
    painter.push_clip(a0, a1);
    painter.rect_filled(box_min, box_max, theme.legend_fill);
    painter.rect(box_min, box_max, theme.stroke, 0.0F, 1.0F);
    float y = box_min.y + kLegendPadding;
    for (const Entry& e : entries) {
      const float mid = y + row / 2;
      const float x0 = box_min.x + kLegendPadding;
      if (e.bar) {
        // Inset by 4 pixels at both ends, which leaves a block 12 wide and 10 high centred on the
        // row.
        const ImVec2 s0(x0 + 4.0F, mid - 5.0F);
        const ImVec2 s1(x0 + kLegendSwatch - 4.0F, mid + 5.0F);
        painter.rect_filled(s0, s1, bar_fill_color(e.color));
        painter.rect(s0, s1, e.color, 0.0F, kBarOutlineWidth);
      } else {
        const std::array<ImVec2, 2> swatch{ImVec2(x0, mid), ImVec2(x0 + kLegendSwatch, mid)};
        painter.polyline(swatch, e.color, kLineWidth);
        painter.circle_filled(ImVec2(x0 + kLegendSwatch / 2, mid), kMarkerRadius, e.color);
      }
      painter.text(ImVec2(x0 + kLegendSwatch + kLegendPadding, y + 1.0F), theme.text, theme.font_size, e.name);
      y += row;
    }
    painter.pop_clip();
  }
  return layout;
}

void apply_plot_input(PlotMemory& memory, const PlotInput& input, ImVec2 area_min, ImVec2 area_max) {
  // Clearing the flag hands the view back to automatic fitting, which show_plot does in its next
  // call. Any drag or wheel in the same input is dropped.
  if (input.double_clicked && input.hovered) {
    memory.user_changed = false;
    return;
  }
  PlotView& v = memory.view;
  const double width = area_max.x - area_min.x;
  const double height = area_max.y - area_min.y;
  if (width <= 0 || height <= 0) return;
  const double x_span = v.x_max - v.x_min;
  const double y_span = v.y_max - v.y_min;
  // Changes go into a copy, so a result that is refused below leaves the current view untouched.
  PlotView next = v;
  if (input.drag_delta.x != 0 || input.drag_delta.y != 0) {
    // The view moves against the mouse so that the data follows it: 50 pixels right in an area 200
    // wide with a span of 10 lowers both x limits by 2.5. For y the sign is turned, because screen
    // y grows downwards.
    const double dx = input.drag_delta.x / width * x_span;
    const double dy = input.drag_delta.y / height * y_span;
    next.x_min -= dx;
    next.x_max -= dx;
    next.y_min += dy;
    next.y_max += dy;
  }
  if (input.hovered && input.wheel != 0) {
    // Turning the wheel up by one notch gives 1 / 1.1, about 0.91, a smaller span and so a closer
    // view.
    const double scale = std::pow(kZoomPerNotch, -static_cast<double>(input.wheel));
    const double fx = std::clamp((input.mouse.x - area_min.x) / width, 0.0, 1.0);
    const double fy = std::clamp((area_max.y - input.mouse.y) / height, 0.0, 1.0);
    // The data point under the mouse stays in place. With x from 0 to 10 and the mouse in the
    // middle, one notch gives about 0.45 to 9.55. A drag keeps the spans, so those measured before
    // it still hold.
    const double cx = next.x_min + fx * x_span;
    const double cy = next.y_min + fy * y_span;
    next.x_min = cx - fx * x_span * scale;
    next.x_max = cx + (1 - fx) * x_span * scale;
    next.y_min = cy - fy * y_span * scale;
    next.y_max = cy + (1 - fy) * y_span * scale;
  }
  // An idle frame must end here, or user_changed would be set and automatic fitting would stop by
  // itself.
  if (next == v) return;
  // A view that lost its width to rounding or grew past what can be drawn is not taken.
  const auto usable = [](double lo, double hi) {
    // The last condition refuses spans too small beside their limits: around 1000000 the span must
    // exceed 0.000001, or neighbouring pixels would no longer get distinct values.
    return std::isfinite(lo) && std::isfinite(hi) && hi > lo && hi - lo < 2 * kLargestValue &&
           (hi - lo) > std::max(std::abs(lo), std::abs(hi)) * 1e-12;
  };
  if (!usable(next.x_min, next.x_max) || !usable(next.y_min, next.y_max)) return;
  v = next;
  memory.user_changed = true;
}

namespace {
std::unordered_map<ImGuiID, PlotMemory>& memories() {
  static std::unordered_map<ImGuiID, PlotMemory> map;
  return map;
}
}  // namespace

// A new ID gets default memory on first use. The reference survives later insertions, since
// unordered_map doesn't move its elements.
PlotMemory& plot_memory(ImGuiID id) { return memories()[id]; }
// Ends every reference handed out by plot_memory, so it must not run while show_plot is using one.
void forget_plot_memories() { memories().clear(); }

// The whole 64-bit id is hashed, not cut down to an int. GetID depends on the ID stack, so the
// same chart under another window or ID level has a view of its own, and calls must come from the
// same level to find it again.
ImGuiID plot_id(std::string_view kind, std::uint64_t chart_id) {
  const ImGuiID base = ImGui::GetID(kind.data(), kind.data() + kind.size());
  return ImHashData(&chart_id, sizeof chart_id, base);
}

ShownPlot show_plot(ImGuiID id, const PlotContent& content, bool reset_view, ImVec2 size) {
  DrawListPainter painter(ImGui::GetWindowDrawList());
  return show_plot(id, content, reset_view, size, painter);
}

ShownPlot show_plot(ImGuiID id, const PlotContent& content, bool reset_view, ImVec2 size, Painter& painter) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // A size of zero or less means the space that is left, but no less than 120 by 160.
  if (size.x <= 0) size.x = std::max(avail.x, 120.0F);
  if (size.y <= 0) size.y = std::max(avail.y, 160.0F);
  const ImVec2 frame_max(origin.x + size.x, origin.y + size.y);

  PlotMemory& memory = plot_memory(id);
  if (reset_view) memory.user_changed = false;
  const PlotTheme theme = current_plot_theme();
  // Fitting is repeated every frame until the user pans or zooms, so new data comes into view by
  // itself.
  if (!memory.user_changed) memory.view = clear_of_legend(painter, theme, origin, frame_max, content, fit_view(content));
  const PlotLayout layout = draw_plot(painter, theme, origin, frame_max, content, memory.view);

  ImGui::PushID(static_cast<int>(id));
  ImGui::SetCursorScreenPos(layout.area_min);
  // Covers just the data area. As an item that takes the mouse press, it lets a drag pan the plot
  // instead of moving the window.
  ImGui::InvisibleButton("##plot_area",
                         ImVec2(layout.area_max.x - layout.area_min.x, layout.area_max.y - layout.area_min.y));
  // Claims the wheel for this item, so that zooming doesn't scroll the window around it.
  ImGui::SetItemUsingMouseWheel();
  const ImGuiIO& io = ImGui::GetIO();
  PlotInput input;
  input.hovered = ImGui::IsItemHovered();
  input.mouse = io.MousePos;
  if (input.hovered) input.wheel = io.MouseWheel;
  // Depends on the item being active, not hovered, so a drag begun in the plot goes on when the
  // mouse leaves it. The threshold of 0 lets the first pixel count.
  if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0F)) input.drag_delta = io.MouseDelta;
  input.double_clicked = input.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  ImGui::PopID();
  apply_plot_input(memory, input, layout.area_min, layout.area_max);

  // The button left the cursor inside the plot. Going back and placing a dummy of the full size
  // makes the next widget follow the whole frame.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(size);
  return {origin, frame_max};
}

}  // namespace quillhaven::ui::stats::plot
