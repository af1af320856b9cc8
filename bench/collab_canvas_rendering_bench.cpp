// The annotation canvas' painting side: the eraser's and the selection's nearest-annotation search over
// 1,000 strokes of 100 segments beside a plain point-to-segment loop over the same points; a layer of 200
// annotations (50 of them strokes of 500 points) painted into a reused shape list; 150 labelled range
// circles placed so that their labels avoid each other; a set's whole budget of stroke points (200,000)
// painted into a 1000 x 1000 canvas and submitted to an ImGui draw list, against one ImGui line per point.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "qh_collab_ui/draw_commands/imgui_painter.hpp"
#include "qh_collab_ui/rendering/overlays.hpp"
#include "qh_collab_ui/rendering/rendering.hpp"
#include "support/fresh_draw_list.hpp"
#include "support/interleaved.hpp"

namespace {

using namespace qh_collab_ui;

std::vector<MapPoint> wavy_stroke(std::size_t points, float x0, float y0) {
  std::vector<MapPoint> out;
  out.reserve(points);
  for (std::size_t i = 0; i < points; ++i) {
    const float f = static_cast<float>(i);
    out.push_back({x0 + f * 0.7F, y0 + 20.0F * std::sin(f * 0.05F)});
  }
  return out;
}

std::vector<Annotation> strokes_of(std::size_t count, std::size_t points) {
  std::vector<Annotation> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    out.emplace_back(annotation::FreehandStroke{
        wavy_stroke(points, static_cast<float>(i % 40) * 18.0F, static_cast<float>(i / 40) * 30.0F),
        {255, 255, 0, 255},
        2.0F});
  }
  return out;
}

void BM_NearestAnnotation(benchmark::State& state) {
  const auto layer = strokes_of(1000, 101);
  const MapPoint q{383.0F, 377.0F};
  for (auto _ : state) {
    float best = std::numeric_limits<float>::max();
    std::size_t index = 0;
    for (std::size_t i = 0; i < layer.size(); ++i) {
      const float d = annotation_distance(layer[i], q);
      if (d < best) best = d, index = i;
    }
    benchmark::DoNotOptimize(best);
    benchmark::DoNotOptimize(index);
  }
  state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_NearestAnnotation)->Unit(benchmark::kMicrosecond);

// The floor: the same segments in one flat list, clamped projection per segment.
void BM_PlainSegmentLoop(benchmark::State& state) {
  const auto layer = strokes_of(1000, 101);
  std::vector<std::vector<MapPoint>> lists;
  for (const auto& a : layer) lists.push_back(std::get<annotation::FreehandStroke>(a).points);
  const MapPoint q{383.0F, 377.0F};
  for (auto _ : state) {
    float best = std::numeric_limits<float>::max();
    for (const auto& pts : lists) {
      for (std::size_t i = 1; i < pts.size(); ++i) {
        const float dx = pts[i][0] - pts[i - 1][0];
        const float dy = pts[i][1] - pts[i - 1][1];
        const float len2 = dx * dx + dy * dy;
        const float t = std::clamp(((q[0] - pts[i - 1][0]) * dx + (q[1] - pts[i - 1][1]) * dy) / len2, 0.0F, 1.0F);
        best = std::min(best, std::hypot(q[0] - pts[i - 1][0] - t * dx, q[1] - pts[i - 1][1] - t * dy));
      }
    }
    benchmark::DoNotOptimize(best);
  }
  state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_PlainSegmentLoop)->Unit(benchmark::kMicrosecond);

void BM_PaintLayer(benchmark::State& state) {
  std::vector<Annotation> layer = strokes_of(50, 500);
  const AnnotationColor c{50, 120, 230, 255};
  for (std::size_t i = 0; layer.size() < 200; ++i) {
    const float x = static_cast<float>(i * 37 % 700);
    const float y = static_cast<float>(i * 53 % 700);
    switch (i % 6) {
      case 0: layer.emplace_back(annotation::Line{{x, y}, {x + 40, y + 10}, c, 2}); break;
      case 1: layer.emplace_back(annotation::Circle{{x, y}, 25, c, 2, true}); break;
      case 2: layer.emplace_back(annotation::Rectangle{{x, y}, {20, 10}, 0.4F, c, 2, false}); break;
      case 3: layer.emplace_back(annotation::Triangle{{x, y}, 15, 0.2F, c, 2, true}); break;
      case 4: layer.emplace_back(annotation::Arrow{{{x, y}, {x + 20, y + 5}, {x + 40, y + 30}}, c, 3}); break;
      default: layer.emplace_back(annotation::Measurement{{x, y}, {x + 60, y + 45}, c, 2}); break;
    }
  }
  const FakeTextMeasurer measurer;
  const PaintContext ctx{&measurer};
  MapTransform t;
  t.zoom = 1.5F;
  ShapeList out;
  for (auto _ : state) {
    out.clear();
    for (const auto& a : layer) draw_annotation(ctx, a, t, nullptr, 1200.0F, out);
    benchmark::DoNotOptimize(out.size());
  }
}
BENCHMARK(BM_PaintLayer)->Unit(benchmark::kMicrosecond);

void BM_PlaceRangeLabels(benchmark::State& state) {
  const FakeTextMeasurer measurer;
  const PaintContext ctx{&measurer};
  std::vector<Point> centres;
  for (int i = 0; i < 30; ++i)
    centres.push_back({100.0F + static_cast<float>(i % 6) * 120.0F, 100.0F + (i / 6) * 130.0F});
  const std::array<std::string, 5> labels{"Detection 9.4 km", "Main battery 16.2 km", "Secondaries 5.0 km",
                                          "Torpedoes 8.0 km", "Radar 9.0 km"};
  const std::array<float, 5> radii{80, 150, 45, 70, 82};
  ShapeList out;
  std::vector<ScreenRect> placed;
  for (auto _ : state) {
    out.clear();
    placed.clear();
    for (std::size_t i = 0; i < 150; ++i) {
      draw_range_circle(ctx, out, centres[i % centres.size()], radii[i % 5], {255, 255, 255}, 0.6F, i % 2 == 0,
                        labels[i % 5], &placed);
    }
    benchmark::DoNotOptimize(placed.size());
  }
}
BENCHMARK(BM_PlaceRangeLabels)->Unit(benchmark::kMicrosecond);

// The budget's worth of points in four layouts: 20 strokes of 10,000 points a tenth of a pixel apart across
// the map; 1000 strokes of 200 points drawn at mouse speed; 20 strokes whose points all lie more than a
// pixel apart, where nothing can be dropped; and the first layout at zoom 4, mostly outside the canvas.
enum class Budget : std::uint8_t { LongStrokes, ShortStrokes, SparseStrokes, LongStrokesZoomed };

std::vector<Annotation> budget_strokes(Budget layout) {
  std::vector<Annotation> out;
  const AnnotationColor colour{230, 60, 40, 255};
  const auto add = [&](std::vector<MapPoint> points) {
    out.emplace_back(annotation::FreehandStroke{std::move(points), colour, 2.0F});
  };
  if (layout == Budget::ShortStrokes) {
    for (std::size_t k = 0; k < 1000; ++k) {
      const float x0 = static_cast<float>(k % 40) * 19.0F;
      const float y0 = static_cast<float>(k / 40) * 30.0F;
      std::vector<MapPoint> points;
      for (std::size_t i = 0; i < 200; ++i) {
        const float f = static_cast<float>(i);
        points.push_back({x0 + f * 0.08F, y0 + 10.0F + 8.0F * std::sin(f * 0.06F)});
      }
      add(std::move(points));
    }
    return out;
  }
  std::uint64_t seed = 11;
  for (std::size_t k = 0; k < 20; ++k) {
    std::vector<MapPoint> points;
    const float y0 = 20.0F + static_cast<float>(k) * 36.0F;
    for (std::size_t i = 0; i < 10'000; ++i) {
      const float f = static_cast<float>(i);
      if (layout == Budget::SparseStrokes) {
        // A scribble of steps of 1.2 to 2.2 map units in turning directions.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const float turn = static_cast<float>(seed >> 40) / static_cast<float>(1 << 24);
        const MapPoint last = points.empty() ? MapPoint{384.0F, y0} : points.back();
        const float angle = f * 0.7F + turn * 6.2831F;
        const float step = 1.2F + turn;
        points.push_back({std::clamp(last[0] + step * std::cos(angle), 0.0F, 768.0F),
                          std::clamp(last[1] + step * std::sin(angle), 0.0F, 768.0F)});
      } else {
        points.push_back({f * 0.0768F, y0 + 15.0F * std::sin(f * 0.003F)});
      }
    }
    add(std::move(points));
  }
  return out;
}

// One ImGui line per point: how strokes were painted before they were thinned to the screen's resolution
// and their segments written straight into the draw list.
void paint_every_point(const std::vector<Annotation>& layer, const MapTransform& t, ImDrawList* list) {
  for (const auto& a : layer) {
    const auto& stroke = std::get<annotation::FreehandStroke>(a);
    const ImU32 colour = to_imgui(stored(stroke.color));
    for (std::size_t i = 1; i < stroke.points.size(); ++i) {
      const Point from = to_screen(t, stroke.points[i - 1]);
      const Point to = to_screen(t, stroke.points[i]);
      list->AddLine({from.x, from.y}, {to.x, to.y}, colour, stroke.width * t.scale);
    }
  }
}

// A 1000 x 1000 display whose draw list starts empty for each frame.
struct CanvasPainter : qh_bench::FreshDrawList {
  CanvasPainter() : FreshDrawList(1000.0F, 1000.0F) {}
};

// A frame of the whole set: its shapes made into a reused list and submitted to a fresh draw list.
void BM_PaintPointsBudget(benchmark::State& state) {
  const auto layout = static_cast<Budget>(state.range(0));
  const std::vector<Annotation> layer = budget_strokes(layout);
  CanvasPainter painter;
  const FontResolver fonts;
  const FakeTextMeasurer measurer;
  const PaintContext ctx{&measurer};
  MapTransform t;
  t.header_height = 0.0F;
  t.scale = 1000.0F / kMapSize;
  if (layout == Budget::LongStrokesZoomed) {
    t.zoom = 4.0F;
    t.pan = {1000.0F, 1000.0F};
  }
  ShapeList shapes;
  int vertices = 0;
  int baseline_vertices = 0;
  const auto thinned = [&] {
    shapes.clear();
    for (const auto& a : layer) draw_annotation(ctx, a, t, nullptr, std::nullopt, shapes);
    ImDrawList* list = painter.fresh();
    submit(shapes, list, fonts);
    vertices = list->VtxBuffer.Size;
  };
  const auto one_per_point = [&] {
    ImDrawList* list = painter.fresh();
    paint_every_point(layer, t, list);
    baseline_vertices = list->VtxBuffer.Size;
  };
  qh_bench::interleaved(state, 1, thinned, one_per_point);
  state.counters["vertices"] = vertices;
  state.counters["baseline_vertices"] = baseline_vertices;
  state.counters["segments"] = static_cast<double>(shapes.size());
}
BENCHMARK(BM_PaintPointsBudget)->ArgName("layout")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
