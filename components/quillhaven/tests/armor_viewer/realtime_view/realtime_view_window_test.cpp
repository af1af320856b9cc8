// The realtime armor viewer in the whole program, in a real window (llvmpipe under Xvfb) on the sample
// installation: a renderer window's "Show Realtime Armor" request becomes a viewer through the program's
// armor view port, which shares the armor tab's ship assets; its window shows the loading state, then the
// sample ship's armor loaded by its update, with the toolbar and the compass. Writes PNGs.
#include "dovuzeruro/game_params/provider.hpp"
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"
#include "quillhaven/replay/aux_windows/aux_windows.hpp"
#include "quillhaven/replay/realtime_armor_viewer/realtime_armor_viewer.hpp"

#include "../../support/armor_window.hpp"
#include "../../support/slider_grabs.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>

namespace {

namespace av = quillhaven::armor_common::armor_viewer_state;
namespace rav = quillhaven::replay::realtime_armor_viewer;
namespace rw = quillhaven::replay::window;

using RealtimeArmorWindow = qh_test::ArmorWindow;

std::shared_ptr<quillhaven::util::threads::Locked<rav::RealtimeArmorViewer>> viewer_of(
    const quillhaven::app::frame::ArmorViewerHandle& handle) {
  return handle->with([](const quillhaven::app::frame::ArmorViewerWindow& w) {
    return std::static_pointer_cast<quillhaven::util::threads::Locked<rav::RealtimeArmorViewer>>(w.viewer);
  });
}

TEST_F(RealtimeArmorWindow, ARequestOpensTheViewerWhichShowsTheSampleShipsArmor) {
  ASSERT_NO_FATAL_FAILURE(open_armor_viewer());
  const std::string key = first_ship_with_model();
  ASSERT_FALSE(key.empty());
  const auto param = ship_assets()->provider->game_param_by_index(key);
  ASSERT_TRUE(param && *param);

  // A renderer window whose playback filled the ship's bridge, and the map menu's request.
  auto window = std::make_shared<rw::ReplayRendererWindow>();
  window->window_sizes = app->state->window_sizes;
  rw::ArmorBridge bridge;
  bridge.ship = rav::EntityId{42};
  const auto shared_bridge = quillhaven::util::threads::make_shared_locked(std::move(bridge));
  window->shared->with([&](rw::RendererSharedState& s) {
    s.armor_bridges.push_back(shared_bridge);
    s.armor_view_requests.push_back({nullptr, 42});
  });
  services->session->renderer_windows->with([&](auto& windows) { windows.push_back(window); });
  draw(5);
  EXPECT_TRUE(app->armor_viewer_windows.empty()) << "no viewer before the playback filled the roster";
  EXPECT_EQ(window->shared->with([](const rw::RendererSharedState& s) { return s.armor_view_requests.size(); }), 1u);
  shared_bridge->with([&](rw::ArmorBridge& b) {
    b.roster.push_back({std::nullopt, "captain_k", "Sample Ship", *param, 0, rav::EntityId{42}});
    b.roster.push_back({std::nullopt, "other_side", "", nullptr, 1, rav::EntityId{77}});
  });

  ASSERT_TRUE(until([&] { return !app->armor_viewer_windows.empty(); }));
  EXPECT_TRUE(window->shared->with([](const rw::RendererSharedState& s) { return s.armor_view_requests.empty(); }));
  const auto viewer = viewer_of(app->armor_viewer_windows.front());
  ASSERT_NE(viewer, nullptr);
  viewer->with([&](rav::RealtimeArmorViewer& v) {
    EXPECT_EQ(*v.title, "Armor Viewer \u2014 Sample Ship (captain_k)");
    EXPECT_EQ(v.bridge, shared_bridge);
    EXPECT_EQ(v.target.entity_id, rav::EntityId{42});
    EXPECT_EQ(v.target.vehicle, *param);
    EXPECT_EQ(v.pane.ship_param_index, key);
    EXPECT_EQ(v.assets, ship_assets()) << "the tab and the view share the build's assets";
    EXPECT_NE(v.scene, nullptr);
    EXPECT_TRUE(v.playback_commands.has_value());
  });
  save(draw(4), "realtime_armor_opened.png");

  // The viewer's update loads the target's model and installs it.
  ASSERT_TRUE(until([&] {
    return viewer->with([](const rav::RealtimeArmorViewer& v) { return v.ship_loaded && !v.pane.loading; });
  }));
  const auto shot = draw(6);
  save(shot, "realtime_armor_ship.png");
  // The toolbar's roll reads whole beside its slider, clear of the grab.
  const auto covered = qh_test::grab_covers("0.0\u00B0", qh_test::style_grab_colours());
  ASSERT_TRUE(covered) << "the roll is drawn";
  EXPECT_FALSE(*covered) << "the grab covers the roll";
  viewer->with([](rav::RealtimeArmorViewer& v) {
    EXPECT_TRUE(v.pane.viewport.target) << "the 3D area was rendered";
    EXPECT_FALSE(v.pane.plate_tables.empty()) << "the armor went into the viewport";
  });
  EXPECT_TRUE(qh_test::drawn_text_start("N").has_value()) << "the compass";
  EXPECT_TRUE(qh_test::drawn_text_start("Armor").has_value()) << "the toolbar";

  // Closing the window keeps its geometry.
  viewer->with([](rav::RealtimeArmorViewer& v) { v.open->store(false); });
  draw(2);
  EXPECT_TRUE(app->armor_viewer_windows.empty());
}

}  // namespace
