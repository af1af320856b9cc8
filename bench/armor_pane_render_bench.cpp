// A frame's render of a sample ship in an armor pane on the window's OpenGL (llvmpipe under Xvfb: run
// with cmake/run-with-xvfb.sh and ASAN_OPTIONS=detect_leaks=0 in a sanitizer build, as the GL driver leaves
// allocations at exit): the whole scene redrawn at 1280 x 720 and finished (target: under 16 ms).
#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/export/ship.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/armor_viewer/pane_view.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>

namespace {

namespace av = quillhaven::armor_common::armor_viewer_state;
namespace gp = dovuzeruro::game_params;
namespace mx = dovuzeruro::model_export;
namespace vp = quillhaven::viewport_3d;

// Opens a real window for its OpenGL context, loads the game data from the sample folder and picks
// a ship, then times full redraws of it. Each stage needs the one before: the renderer needs the
// window's context, and the overlay lines and camera need the loaded ship. A window, asset or ship
// that fails to load skips the benchmark with a message.
void BM_SampleShipFrame(benchmark::State& state) {
  auto window = quillhaven::app::shell::Window::open({});
  if (!window) {
    state.SkipWithError(window.error().c_str());
    return;
  }
  const auto& root = qh_test_paths::sample_dir();
  const auto builds = dovuzeruro::data::find_game_builds(root);
  const auto vfs = dovuzeruro::data::build_game_vfs(root, builds->back(), false);
  const auto provider = gp::GameMetadataProvider::from_vfs(*vfs);
  const auto assets = mx::load_assets_bin(*vfs, *provider);
  if (!assets) {
    state.SkipWithError("the sample assets did not load");
    return;
  }
  const av::SharedShipAssets shared = *assets;
  std::optional<av::LoadedArmorShip> ship;
  for (const gp::SharedParam& param : (*provider)->params()) {
    const auto* vehicle = std::get_if<gp::Vehicle>(&param->data);
    // Once a ship is loaded the remaining params are passed over; a vehicle that fails to load
    // leaves the ship empty, so the search goes on to the next.
    if (ship || vehicle == nullptr || !vehicle->model_path) continue;
    quillhaven::armor_common::ship_loading::ShipLoadRequest request;
    request.param_index = param->index;
    request.vehicle = quillhaven::armor_common::ship_loading::vehicle_by_index(*shared, param->index);
    request.assets = shared;
    if (auto loaded = quillhaven::armor_common::ship_loading::load_armor_ship(*request.vehicle, *shared, request))
      ship = std::move(*loaded);
  }
  if (!ship) {
    state.SkipWithError("no sample ship loaded");
    return;
  }
  const std::shared_ptr<const vp::Viewport3dRenderer> renderer = vp::Viewport3dRenderer::create();
  // The callback holds its own shared reference, so the renderer lives at least as long as the
  // scene keeps the callback.
  quillhaven::armor_viewer::GpuPaneScene scene([renderer] { return renderer; });
  av::ArmorPane pane = av::ArmorPane::create(0, {});
  for (const auto& [kind, names] : ship->hull_mesh_names)
    for (const auto& name : names) pane.hull_part_visibility[name] = true;
  pane.show_ship_center = true;
  scene.build_overlay_lines(pane, *ship);
  vp::frame_camera(pane.viewport.camera, {ship->bounds_min, ship->bounds_max});
  for (auto _ : state) {
    // A clean viewport would hand back its last texture, so it is marked dirty before every
    // render.
    pane.viewport.needs_redraw = true;
    benchmark::DoNotOptimize(vp::render_viewport_3d(pane.viewport, *renderer, 1280, 720));
    // OpenGL may only queue the commands; waiting for them to complete puts the drawing itself
    // inside the measured time.
    glFinish();
  }
}
BENCHMARK(BM_SampleShipFrame)->Unit(benchmark::kMillisecond);

}  // namespace
