// A 3D viewport that needs no redraw: render_viewport_3d hands back its texture without a GL call. The GL
// entry points that every render goes through are counted here (this executable's definitions stand in
// front of the driver's and pass each call on), so the counter shows the calls a clean render makes, and a
// dirty render beside it shows that the counting works. Needs a display (run it under xvfb-run).
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/viewport_3d/viewport.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

namespace {
long gl_calls = 0;
}  // namespace

#define QH_COUNTED_GL(name, params, args)                                                         \
  extern "C" void APIENTRY name params {                                                          \
    ++gl_calls;                                                                                   \
    static const auto driver = reinterpret_cast<void(APIENTRY*) params>(dlsym(RTLD_NEXT, #name)); \
    driver args;                                                                                  \
  }
QH_COUNTED_GL(glBindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer))
QH_COUNTED_GL(glBindBuffer, (GLenum target, GLuint buffer), (target, buffer))
QH_COUNTED_GL(glBindBufferBase, (GLenum target, GLuint index, GLuint buffer), (target, index, buffer))
QH_COUNTED_GL(glBindVertexArray, (GLuint array), (array))
QH_COUNTED_GL(glUseProgram, (GLuint program), (program))
QH_COUNTED_GL(glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))
QH_COUNTED_GL(glClear, (GLbitfield mask), (mask))
QH_COUNTED_GL(glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices),
              (mode, count, type, indices))
#undef QH_COUNTED_GL

namespace {

using namespace quillhaven;
using namespace quillhaven::viewport_3d;

struct Gpu {
  std::unique_ptr<app::shell::Window> window;
  std::shared_ptr<Viewport3dRenderer> renderer;
};

Gpu& gpu() {
  static Gpu context = [] {
    Gpu made;
    app::shell::WindowOptions options;
    options.width = 320;
    options.height = 240;
    options.visible = false;
    if (auto opened = app::shell::Window::open(options)) {
      made.window = std::move(*opened);
      made.renderer = Viewport3dRenderer::create();
    }
    return made;
  }();
  return context;
}

// A viewport with a lit grid of quads, rendered once.
struct DrawnViewport {
  Viewport3d viewport;
  explicit DrawnViewport(const Viewport3dRenderer& renderer) {
    viewport.camera.target = {0, 0, 0};
    viewport.camera.distance = 10;
    LineMesh mesh;
    for (int i = 0; i < 100; ++i) {
      const float x = static_cast<float>(i % 10) - 5, y = static_cast<float>(i / 10) - 5;
      const auto b = static_cast<std::uint32_t>(mesh.vertices.size());
      for (const auto& [dx, dy] :
           {std::pair{0.F, 0.F}, std::pair{.9F, 0.F}, std::pair{.9F, .9F}, std::pair{0.F, .9F}}) {
        mesh.vertices.push_back({{x + dx, y + dy, 0}, {0, 0, 1}, {0.6F, 0.6F, 0.7F, 1}, {0, 0}});
      }
      mesh.indices.insert(mesh.indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    (void)add_pickable_mesh(viewport, mesh.vertices, mesh.indices, RenderLayer::Normal);
    (void)render_viewport_3d(viewport, renderer, 640, 400);
  }
};

void BM_CleanViewportRender(benchmark::State& state) {
  Gpu& context = gpu();
  if (!context.renderer) {
    state.SkipWithError("no GL context: run under xvfb-run");
    return;
  }
  DrawnViewport drawn(*context.renderer);
  const auto texture = render_viewport_3d(drawn.viewport, *context.renderer, 640, 400);
  std::size_t texture_changes = 0;
  const long before = gl_calls;
  for (auto _ : state) {
    const auto shown = render_viewport_3d(drawn.viewport, *context.renderer, 640, 400);
    texture_changes += shown != texture;
    benchmark::DoNotOptimize(shown);
  }
  // Both stay 0: no GL call, and the picture is the first one.
  state.counters["gl_calls"] = static_cast<double>(gl_calls - before);
  state.counters["texture_changes"] = static_cast<double>(texture_changes);
}
BENCHMARK(BM_CleanViewportRender);

// A render after each change, for scale.
void BM_DirtyViewportRender(benchmark::State& state) {
  Gpu& context = gpu();
  if (!context.renderer) {
    state.SkipWithError("no GL context: run under xvfb-run");
    return;
  }
  DrawnViewport drawn(*context.renderer);
  const long before = gl_calls;
  for (auto _ : state) {
    drawn.viewport.needs_redraw = true;
    benchmark::DoNotOptimize(render_viewport_3d(drawn.viewport, *context.renderer, 640, 400));
    glFinish();
  }
  state.counters["gl_calls_per_render"] =
      benchmark::Counter(static_cast<double>(gl_calls - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DirtyViewportRender)->Unit(benchmark::kMicrosecond);

}  // namespace
