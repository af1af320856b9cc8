#include "quillhaven/armor_viewer/tab/armor_tab.hpp"

#include "quillhaven/armor_viewer/pane_view.hpp"

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/export/ship.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/util/i18n/translations.hpp"
#include "quillhaven/viewport_3d/renderer.hpp"

#include "../../support/answered_state.hpp"
#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_viewer;
namespace av = quillhaven::armor_viewer_state;
namespace gp = dovuzeruro::game_params;
namespace mx = dovuzeruro::model_export;

class CountingGui final : public ui_channel::GuiContext {
 public:
  void request_repaint(std::source_location) override { ++repaints; }
  void request_repaint_after(std::chrono::nanoseconds, std::source_location) override {}
  std::atomic<int> repaints = 0;
};

// The sample installation's newest build as the working state's current game data.
struct SampleBuild {
  dovuzeruro::data::VirtualPath vfs;
  std::shared_ptr<gp::GameMetadataProvider> provider;
  game_data::SharedBuildData build;

  static SampleBuild load() {
    const auto& root = qh_test_paths::sample_dir();
    const auto builds = dovuzeruro::data::find_game_builds(root);
    auto vfs = dovuzeruro::data::build_game_vfs(root, builds->back(), false);
    auto provider = gp::GameMetadataProvider::from_vfs(*vfs);
    game_data::BuildData data(builds->back(), *vfs);
    data.game_metadata = *provider;
    return {*vfs, *provider, std::make_shared<game_data::SharedBuild>(std::move(data))};
  }
};

class ArmorTab : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_current_locale("en");
    state = qh_test::answered_state();
    gui = std::make_shared<CountingGui>();
    state->gui_context = gui;
    ports.start_assets_load = [this](av::ShipAssetsJob job, ui_channel::UiSender<av::AssetsResult> sender) {
      jobs.push_back(std::move(job));
      senders.push_back(std::move(sender));
    };
  }

  void with_game_data() {
    sample.emplace(SampleBuild::load());
    state->krev_data = std::make_shared<task::GameDataRegistry>(std::filesystem::path(), "en", "");
    state->krev_data->set_current(sample->build->data.build, sample->build);
  }

  void frame() {
    imgui.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({1000, 700});
      ImGui::Begin("tab", nullptr, ImGuiWindowFlags_NoDecoration);
      show_armor_viewer_tab(*state, ports, memory);
      ImGui::End();
    });
  }

  static bool shows(std::string_view text) { return qh_test::drawn_text_centre(text).has_value(); }

  av::ArmorViewerState& viewer() { return av::armor_viewer_of(*state); }

  qh_test::HeadlessImGui imgui{1000, 700};
  std::unique_ptr<tab_state::TabState> state;
  std::shared_ptr<CountingGui> gui;
  ArmorTabPorts ports;
  ArmorTabMemory memory;
  std::vector<av::ShipAssetsJob> jobs;
  std::vector<ui_channel::UiSender<av::AssetsResult>> senders;
  std::optional<SampleBuild> sample;
};

TEST_F(ArmorTab, WithoutGameDataOnlyAsksForItEvenWithoutAGpu) {
  frame();
  EXPECT_TRUE(shows("Load game data in Settings to use the Armor Viewer."));
  EXPECT_FALSE(shows("GPU render state not available."));
  EXPECT_TRUE(jobs.empty());

  with_game_data();
  frame();
  EXPECT_TRUE(shows("GPU render state not available."));
  EXPECT_FALSE(shows("Load game data in Settings to use the Armor Viewer."));
  EXPECT_TRUE(jobs.empty()) << "no assets load without a GPU";
  EXPECT_TRUE(std::holds_alternative<av::AssetsNotStarted>(viewer().assets));
}

TEST_F(ArmorTab, LoadsTheAssetsOnceKeepsRepaintingAndThenOpensAPendingShip) {
  with_game_data();
  state->viewport_3d_renderer = std::make_shared<viewport_3d::Viewport3dRenderer>();
  frame();
  ASSERT_EQ(jobs.size(), 1U);
  EXPECT_EQ(jobs[0].metadata, sample->provider);
  EXPECT_TRUE(shows("Loading ship data..."));
  const int repaints = gui->repaints;
  frame();
  EXPECT_GT(gui->repaints, repaints) << "the loading screen asks for the next frame itself";
  EXPECT_EQ(jobs.size(), 1U);

  // The real thread body, on this thread.
  const auto* ship = [&]() -> const gp::Param* {
    for (const auto& param : sample->provider->params()) {
      const auto* vehicle = std::get_if<gp::Vehicle>(&param->data);
      if (vehicle && vehicle->model_path && !vehicle->group.empty() && vehicle->group != "clan") return param.get();
    }
    return nullptr;
  }();
  ASSERT_NE(ship, nullptr);
  viewer().pending_ship = ship->index;
  av::load_armor_ship_assets_thread(std::move(jobs[0]), std::move(senders[0]));
  senders.clear();
  frame();
  ASSERT_TRUE(std::holds_alternative<av::AssetsLoaded>(viewer().assets));
  ASSERT_TRUE(viewer().ship_catalog);
  const auto name = viewer().ship_catalog->display_name(ship->index);
  ASSERT_TRUE(name);
  EXPECT_FALSE(viewer().pending_ship) << "taken up once";
  av::ArmorPane* pane = viewer().pane(viewer().active_pane);
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->ship_param_index, ship->index);
  EXPECT_TRUE(shows("Loading ship..."));

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!pane->loaded && std::chrono::steady_clock::now() < deadline) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(pane->loaded);
  frame();
  EXPECT_EQ(pane->loaded->name, *name);
  EXPECT_TRUE(shows(*name));
  EXPECT_FALSE(pane->group_visibility.empty());
  EXPECT_EQ(jobs.size(), 1U) << "no second assets load";
}

TEST_F(ArmorTab, AFailedAssetsLoadKeepsItsMessage) {
  with_game_data();
  state->viewport_3d_renderer = std::make_shared<viewport_3d::Viewport3dRenderer>();
  frame();
  ASSERT_EQ(senders.size(), 1U);
  ASSERT_TRUE(
      senders[0].send(av::AssetsResult(std::unexpected(std::string("Could not find content/assets.bin in VFS")))));
  frame();
  frame();
  EXPECT_TRUE(shows("Failed to load ship data: Could not find content/assets.bin in VFS"));
  EXPECT_EQ(jobs.size(), 1U);
}

TEST_F(ArmorTab, AnAssetsThreadThatEndsSilentlyFailsTheLoad) {
  with_game_data();
  state->viewport_3d_renderer = std::make_shared<viewport_3d::Viewport3dRenderer>();
  frame();
  senders.clear();  // the job's end without a result
  frame();
  EXPECT_TRUE(std::holds_alternative<av::AssetsFailed>(viewer().assets));
}

TEST_F(ArmorTab, ClosingEveryPaneGivesAFreshActivePane) {
  with_game_data();
  state->viewport_3d_renderer = std::make_shared<viewport_3d::Viewport3dRenderer>();
  frame();
  const auto assets = mx::load_assets_bin(sample->vfs, sample->provider);
  ASSERT_TRUE(assets);
  ASSERT_TRUE(senders[0].send(av::AssetsResult(*assets)));
  frame();
  viewer().dock = dock::new_layout<av::PaneId>({});
  viewer().panes.clear();
  frame();
  EXPECT_EQ(viewer().pane_ids(), std::vector<av::PaneId>{1});
  EXPECT_EQ(viewer().active_pane, 1U);
  EXPECT_EQ(viewer().next_pane_id, 2U);
  EXPECT_TRUE(shows("Select a ship from the list"));
}

// Records the scene rebuilds the tab asks for.
class CountingScene final : public av::PaneScene {
 public:
  void build_overlay_lines(av::ArmorPane&, const av::LoadedArmorShip&) override {}
  void rebuild_hull_meshes(av::ArmorPane&, const av::LoadedArmorShip&) override {}
  void draw_overlays(av::ArmorPane&) override { ++overlays; }
  int overlays = 0;
};

TEST_F(ArmorTab, CtrlZAndCtrlRUndoAndRedoOneStepOfThePanesPlates) {
  with_game_data();
  state->viewport_3d_renderer = std::make_shared<viewport_3d::Viewport3dRenderer>();
  auto scene = std::make_shared<CountingScene>();
  ports.scene = scene;
  ports.pane_view = [](av::ArmorPane& pane, ArmorPaneViewer& viewer) { show_armor_pane(pane, viewer, {}); };
  frame();
  const auto assets = mx::load_assets_bin(sample->vfs, sample->provider);
  ASSERT_TRUE(assets);
  ASSERT_TRUE(senders[0].send(av::AssetsResult(*assets)));
  frame();
  av::ArmorPane& pane = *viewer().pane(viewer().active_pane);
  pane.push_undo();
  pane.plate_visibility[{"Hull", "ST", 254}] = false;
  pane.push_undo();
  pane.plate_visibility[{"Hull", "ST", 320}] = false;

  const auto with_keys = [&](qh_test::HeldKeys keys) {
    imgui.frame(
        [&] {
          ImGui::SetNextWindowPos({0, 0});
          ImGui::SetNextWindowSize({1000, 700});
          ImGui::Begin("tab", nullptr, ImGuiWindowFlags_NoDecoration);
          show_armor_viewer_tab(*state, ports, memory);
          ImGui::End();
        },
        keys);
  };
  with_keys({.ctrl = false, .down = {'Z'}});
  EXPECT_EQ(pane.plate_visibility.size(), 2U) << "Z alone does nothing";
  with_keys({});
  with_keys({.ctrl = true, .down = {'Z'}});
  EXPECT_EQ(pane.plate_visibility.size(), 1U) << "one press, one step";
  EXPECT_EQ(scene->overlays, 1);
  with_keys({});
  with_keys({.ctrl = true, .down = {'R'}});
  EXPECT_EQ(pane.plate_visibility.size(), 2U);
  EXPECT_EQ(scene->overlays, 2);
}

TEST(ArmorTabLayout, SidebarIsThirtyPercentAtMostTwoHundred) {
  EXPECT_FLOAT_EQ(sidebar_width(1000), 200);
  EXPECT_FLOAT_EQ(sidebar_width(500), 150);
}

}  // namespace
