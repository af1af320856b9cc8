#pragma once
// A painter that keeps every call, so tests can say what a plot drew. Texts measure half the font size per
// byte and one font size high, so positions do not depend on the font.

#include "quillhaven/ui/stats/plot/plot.hpp"

#include <string>
#include <vector>

namespace qh_test {

struct RecordingPainter final : quillhaven::ui::stats::plot::Painter {
  using Color = quillhaven::ui::stats::plot::Color;
  struct Polyline {
    std::vector<ImVec2> points;
    Color color;
    float thickness;
  };
  struct Circle {
    ImVec2 centre;
    float radius;
    Color color;
  };
  struct Rect {
    ImVec2 min, max;
    Color color;
    float rounding;
    float thickness;  // 0: filled
  };
  struct Text {
    ImVec2 at;
    Color color;
    float font_size;
    std::string text;
  };
  std::vector<Polyline> polylines;
  std::vector<Circle> circles;
  std::vector<Rect> rects;
  std::vector<Text> texts;
  int clip_depth = 0;
  int clipped_calls = 0;  // drawing calls made inside a clip rectangle

  void polyline(std::span<const ImVec2> points, Color color, float thickness) override {
    polylines.push_back({{points.begin(), points.end()}, color, thickness});
    clipped_calls += clip_depth > 0;
  }
  void circle_filled(ImVec2 centre, float radius, Color color) override {
    circles.push_back({centre, radius, color});
    clipped_calls += clip_depth > 0;
  }
  void rect(ImVec2 min, ImVec2 max, Color color, float rounding, float thickness) override {
    rects.push_back({min, max, color, rounding, thickness});
  }
  void rect_filled(ImVec2 min, ImVec2 max, Color color) override { rects.push_back({min, max, color, 0, 0}); }
  void text(ImVec2 at, Color color, float font_size, std::string_view text) override {
    texts.push_back({at, color, font_size, std::string(text)});
  }
  void push_clip(ImVec2, ImVec2) override { ++clip_depth; }
  void pop_clip() override { --clip_depth; }
  ImVec2 text_size(float font_size, std::string_view text) const override {
    return {0.5F * font_size * static_cast<float>(text.size()), font_size};
  }

  std::vector<const Text*> texts_equal(std::string_view wanted) const {
    std::vector<const Text*> found;
    for (const Text& t : texts) {
      if (t.text == wanted) found.push_back(&t);
    }
    return found;
  }
};

}  // namespace qh_test
