/*
 * Runs the armor tab headlessly: each test fills the state, draws frames through ImGui and then
 * checks the viewer state and the text the last frame drew. The ArmorTab tests replace the tab's
 * assets thread with a port that only stores the job and its sender, so a test decides whether the
 * load succeeds, fails or ends without an answer, and sees the effect on the next frame. The
 * ShipSidebar tests draw the ship list on its own with a four-ship catalogue, and find what to
 * click by the drawn text. Because input and results take effect through frames, a check on text
 * has to come after a frame that could have drawn it. Free functions for sorting, name folding and
 * widths are tested at their boundary values.
 */
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"

#include "quillhaven/armor_viewer/pane_view.hpp"

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/export/ship.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/viewport_3d/renderer.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/answered_state.hpp"
#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include <chrono>
#include <thread>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_viewer::tab;
using namespace quillhaven::armor_viewer;
using namespace quillhaven::armor_viewer::analysis;
namespace av = quillhaven::armor_common::armor_viewer_state;
namespace gp = dovuzeruro::game_params;
namespace mx = dovuzeruro::model_export;

class CountingGui final : public util::ui_channel::GuiContext {
 public:
  // Counts only immediate requests. The delayed form below is accepted and ignored, so a growing
  // count means that the tab asked for its next frame at once.
  void request_repaint(std::source_location) override { ++repaints; }
  void request_repaint_after(std::chrono::nanoseconds, std::source_location) override {}
  std::atomic<int> repaints = 0;
};

// The sample installation's newest build as the working state's current game data.
struct SampleBuild {
  dovuzeruro::data::VirtualPath vfs;
  std::shared_ptr<gp::GameMetadataProvider> provider;
  data::game_data::SharedBuildData build;

  // Finds the builds, opens the file system of the last one listed, then loads its parameters.
  // Each step needs the one before it, and a failure throws, which GoogleTest reports as a failure
  // of the running test.
  static SampleBuild load() {
    const auto& root = qh_test_paths::sample_dir();
    const auto builds = dovuzeruro::data::find_game_builds(root);
    // Without the generated sample installation every test here would read through an empty result.
    if (!builds || builds->empty()) throw std::runtime_error("no sample installation: build the sample_data target");
    auto vfs = dovuzeruro::data::build_game_vfs(root, builds->back(), false);
    if (!vfs) throw std::runtime_error("the sample installation did not open");
    auto provider = gp::GameMetadataProvider::from_vfs(*vfs);
    if (!provider) throw std::runtime_error("the sample installation's parameters did not load");
    data::game_data::BuildData data(builds->back(), *vfs);
    // Set before the data moves into the shared build. The same provider pointer also goes into
    // SampleBuild, which lets a test compare a job's metadata with it by identity.
    data.game_metadata = *provider;
    return {*vfs, *provider, std::make_shared<data::game_data::SharedBuild>(std::move(data))};
  }
};

class ArmorTab : public ::testing::Test {
 protected:
  // The locale is fixed to English because the tests look for literal English text on the screen.
  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    state = qh_test::answered_state();
    gui = std::make_shared<CountingGui>();
    state->gui_context = gui;
    // No thread is started. The job and its sender are stored at the same index, and the load
    // stays open until a test runs the job, sends a result or destroys the sender.
    ports.start_assets_load = [this](armor_common::ship_loading::ShipAssetsJob job,
                                     util::ui_channel::UiSender<av::AssetsResult> sender) {
      jobs.push_back(std::move(job));
      senders.push_back(std::move(sender));
    };
  }

  // Tests call this before their first frame when they want the tab past its request for game
  // data. The registry starts with an empty path and gets the sample build set directly as its
  // current one.
  void with_game_data() {
    sample.emplace(SampleBuild::load());
    state->krev_data = std::make_shared<data::game_data::GameDataRegistry>(std::filesystem::path(), "en", "");
    state->krev_data->set_current(sample->build->data.build, sample->build);
  }

  // The window covers the whole 1000 by 700 display and has no decoration, so the text found after
  // a frame comes from the tab and not from a title bar.
  void frame() {
    imgui.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({1000, 700});
      ImGui::Begin("tab", nullptr, ImGuiWindowFlags_NoDecoration);
      show_armor_viewer_tab(*state, ports, memory);
      ImGui::End();
    });
  }

  // Looks at the output of the last drawn frame, so a state change made after that frame is not
  // visible here yet.
  static bool shows(std::string_view text) { return qh_test::drawn_text_centre(text).has_value(); }

  av::ArmorViewerState& viewer() { return av::armor_viewer_of(*state); }

  // Declared before the state, ports and memory, so it is built before them and destroyed after
  // them.
  qh_test::HeadlessImGui imgui{1000, 700};
  std::unique_ptr<state::tab_state::TabState> state;
  std::shared_ptr<CountingGui> gui;
  ArmorTabPorts ports;
  ArmorTabMemory memory;
  std::vector<armor_common::ship_loading::ShipAssetsJob> jobs;
  std::vector<util::ui_channel::UiSender<av::AssetsResult>> senders;
  std::optional<SampleBuild> sample;
};

// The two missing things are reported in order: game data first, and the GPU only once game data
// is there. Neither case may start an assets load.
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
  // Taken after the first loading frame, so the growth checked below can only come from the second
  // one.
  const int repaints = gui->repaints;
  frame();
  EXPECT_GT(gui->repaints, repaints) << "the loading screen asks for the next frame itself";
  EXPECT_EQ(jobs.size(), 1U);

  // The real thread body, on this thread.
  const auto* ship = [&]() -> const gp::Param* {
    // Takes the first vehicle that has a model path and a non-empty group other than "clan". With
    // no such vehicle the result is null and the assertion below stops the test.
    for (const auto& param : sample->provider->params()) {
      const auto* vehicle = std::get_if<gp::Vehicle>(&param->data);
      if (vehicle && vehicle->model_path && !vehicle->group.empty() && vehicle->group != "clan") return param.get();
    }
    return nullptr;
  }();
  ASSERT_NE(ship, nullptr);
  // Set while the assets are still loading, so the frame that receives them finds a ship already
  // waiting.
  viewer().pending_ship = ship->index;
  // Runs to its end before returning, so the result is waiting for the next frame. Only the
  // elements are moved from; `jobs` keeps its size of 1, which the last check of this test relies
  // on.
  armor_common::ship_loading::load_armor_ship_assets_thread(std::move(jobs[0]), std::move(senders[0]));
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

  // The ship itself loads in the background, and its result is taken up while frames are drawn, so
  // the loop has to keep drawing. The deadline turns a load that never ends into a failed
  // assertion instead of a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!pane->loaded && std::chrono::steady_clock::now() < deadline) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(pane->loaded);
  // `loaded` may have been set in the middle of the loop's last frame. One more frame makes sure
  // the drawn name comes from the loaded state.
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
  // The result was sent only once. A second frame shows that the failure is kept in the state and
  // neither falls back to the loading screen nor starts another job.
  frame();
  EXPECT_TRUE(shows("Failed to load ship data: Could not find content/assets.bin in VFS"));
  EXPECT_EQ(jobs.size(), 1U);
}

// Destroying the only sender without sending closes the channel. The tab must treat that as a
// failure, or it would show the loading screen forever.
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
  // Loads the assets directly from the sample and sends them by hand, since this test needs only a
  // tab that is past its loading screen.
  const auto assets = mx::load_assets_bin(sample->vfs, sample->provider);
  ASSERT_TRUE(assets);
  ASSERT_TRUE(senders[0].send(av::AssetsResult(*assets)));
  frame();
  // The layout and the pane map are emptied together, because both refer to panes by id and would
  // disagree if only one were cleared.
  viewer().dock = state::dock::new_layout<av::PaneId>({});
  viewer().panes.clear();
  frame();
  // The fresh pane takes id 1, becomes the active one and moves the counter to 2, so the next pane
  // cannot get the same id.
  EXPECT_EQ(viewer().pane_ids(), std::vector<av::PaneId>{1});
  EXPECT_EQ(viewer().active_pane, 1U);
  EXPECT_EQ(viewer().next_pane_id, 2U);
  EXPECT_TRUE(shows("Select a ship from the list"));
}

// Records the scene rebuilds the tab asks for.
class CountingScene final : public armor_common::ship_loading::PaneScene {
 public:
  // Line and hull rebuilds are accepted and dropped, so no renderer work is needed. Only overlay
  // redraws are counted, and the tests use that count to see whether an action touched the scene.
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
  // Each snapshot is taken before its change, so the stack holds the states with zero and with one
  // plate entry. One undo from two entries must therefore give one, and one redo must give two
  // again.
  pane.push_undo();
  pane.plate_visibility[{"Hull", "ST", 254}] = false;
  pane.push_undo();
  pane.plate_visibility[{"Hull", "ST", 320}] = false;

  // Draws the same window as `frame`, but with the given keys held during that frame.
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
  // A frame without keys releases Z, so the next frame counts as a new press and not as a key
  // still held.
  with_keys({});
  with_keys({.ctrl = true, .down = {'Z'}});
  EXPECT_EQ(pane.plate_visibility.size(), 1U) << "one press, one step";
  EXPECT_EQ(scene->overlays, 1);
  with_keys({});
  with_keys({.ctrl = true, .down = {'R'}});
  EXPECT_EQ(pane.plate_visibility.size(), 2U);
  EXPECT_EQ(scene->overlays, 2);
}

TEST_F(ArmorTab, TheAnalysisPanelActsOnTheActivePaneAfterTheDock) {
  with_game_data();
  state->viewport_3d_renderer = std::make_shared<viewport_3d::Viewport3dRenderer>();
  auto scene = std::make_shared<CountingScene>();
  ports.scene = scene;
  frame();
  const auto assets = mx::load_assets_bin(sample->vfs, sample->provider);
  ASSERT_TRUE(assets);
  ASSERT_TRUE(senders[0].send(av::AssetsResult(*assets)));
  frame();
  av::ArmorPane& pane = *viewer().pane(viewer().active_pane);
  // One trajectory through one plate in zone "Hull" is the least that gives the isolation switch
  // below something to act on at index 0.
  pane.trajectories.resize(1);
  pane.trajectories[0].plates.resize(1);
  pane.trajectories[0].plates[0].zone = "Hull";

  AnalysisPanelOutput output;
  output.default_range = 7.5F;
  // The pair names the trajectory by index and gives its new switch: trajectory 0, isolation on.
  output.zone_isolation = {{0, true}};
  int calls = 0;
  ports.analysis_panel = [&](const AnalysisPanelInputs& inputs) {
    ++calls;
    EXPECT_EQ(&inputs.viewer, &viewer());
    // Hands out the prepared output once and leaves an empty one behind. The second frame
    // therefore calls the panel again but gives the tab nothing to apply.
    return std::exchange(output, AnalysisPanelOutput{});
  };
  frame();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(pane.trajectory_range_km, 7.5F);
  EXPECT_TRUE(pane.trajectories[0].isolate_zones);
  // The isolation can be undone: it left exactly one snapshot on the pane's stack.
  EXPECT_EQ(pane.undo_stack.size(), 1U);
  EXPECT_EQ(scene->overlays, 1) << "the isolation redrew the pane";
  frame();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(scene->overlays, 1) << "nothing done, nothing redrawn";
}

// The ship list on a small catalogue of its own, drawn in a window of the sidebar's size.
class ShipSidebar : public ::testing::Test {
 protected:
  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    using state::palette::ShipClass;
    // The fields are key, name, nation, class and tier. "age" occurs only in Kagero, so a search
    // for it leaves one nation, and tier 12 lies beyond the numerals the list can show.
    catalog.nations = state::palette::build_ship_list({
        {"PASD001", "Sims", "usa", ShipClass::Destroyer, 7},
        {"PASB001", "Iowa", "usa", ShipClass::Battleship, 9},
        {"PJSD001", "Kagero", "japan", ShipClass::Destroyer, 9},
        {"PBSC001", "Belfast", "uk", ShipClass::Cruiser, 12},
    });
    active = av::ArmorPane::create(0, {});
  }

  // Draws one frame and returns what the sidebar asked for in that frame alone. The default
  // pointer position is outside the window, so nothing is hovered.
  SidebarOutput frame(ImVec2 mouse = {-1, -1}, bool down = false) {
    SidebarOutput out;
    imgui.frame(
        [&] {
          ImGui::SetNextWindowPos({0, 0});
          ImGui::SetNextWindowSize({200, 600});
          ImGui::Begin("armor_sidebar_global", nullptr, ImGuiWindowFlags_NoDecoration);
          // The sidebar writes back through these inputs: tests read `last_search` and `mirror`
          // after a frame. Without `with_active` it gets a null pane.
          out = draw_ship_sidebar(SidebarInputs{search, last_search, &catalog, several, mirror, sync, nullptr,
                                                with_active ? &active : nullptr, nullptr, nullptr},
                                  memory);
          ImGui::End();
        },
        mouse, down);
    return out;
  }
  // Presses and releases at `at`, long after any earlier click; the choice of any of the frames.
  std::optional<ShipChoice> press_at(ImVec2 at) {
    // Advances ImGui's clock by a whole second, past its default double-click time of 0.3 seconds,
    // so two calls in a row stay two single clicks. The normal frame time is restored before the
    // press.
    ImGui::GetIO().DeltaTime = 1.0F;
    frame();
    ImGui::GetIO().DeltaTime = 1.0F / 60.0F;
    std::optional<ShipChoice> choice;
    // The pointer first rests on the spot with the button up, then presses, then releases, so the
    // row is already hovered when the button goes down.
    for (const bool down : {false, true, false}) {
      if (auto out = frame(at, down); out.choice) choice = out.choice;
    }
    return choice;
  }
  std::optional<ShipChoice> click(std::string_view label) {
    frame();
    const auto at = qh_test::drawn_text_centre(label);
    // A missing label is recorded with EXPECT because GoogleTest's ASSERT macros need a function
    // that returns void. The early return then keeps the empty position from being read.
    EXPECT_TRUE(at) << label;
    if (!at) return std::nullopt;
    return press_at(*at);
  }
  bool open(std::string_view nation) { return memory.tree.open[state::ui_memory::armor_nation_node(nation)]; }

  qh_test::HeadlessImGui imgui{1000, 700};
  ShipCatalog catalog;
  std::string search;
  std::string last_search;
  bool several = false;
  bool mirror = false;
  bool sync = false;
  bool with_active = true;
  av::ArmorPane active;
  ArmorTabMemory memory;
};

TEST_F(ShipSidebar, ASearchShowsAndOpensOnlyTheBranchesWithHitsAndClearingFoldsAll) {
  frame();
  EXPECT_TRUE(qh_test::drawn_text_centre("japan") && qh_test::drawn_text_centre("uk"));
  search = "AGE";  // any letter case
  frame();
  // The second frame draws the tree with the open branches the changed search has set by then, so
  // the checks do not depend on the order of steps within one frame.
  frame();
  // The stored search is the folded form, "AGE" becoming "age".
  EXPECT_EQ(last_search, "age");
  EXPECT_TRUE(open("japan"));
  EXPECT_TRUE(memory.tree.open[state::ui_memory::armor_class_node("japan", "Destroyer")]);
  EXPECT_TRUE(qh_test::drawn_text_centre("IX Kagero"));
  EXPECT_FALSE(qh_test::drawn_text_centre("usa")) << "branches without hits are hidden, not only closed";
  EXPECT_FALSE(qh_test::drawn_text_centre("uk"));

  search.clear();
  frame();
  frame();
  EXPECT_FALSE(open("japan"));
  EXPECT_TRUE(qh_test::drawn_text_centre("usa") && qh_test::drawn_text_centre("japan"));
  EXPECT_FALSE(qh_test::drawn_text_centre("IX Kagero"));
}

TEST_F(ShipSidebar, NationsOpenOnAClickOnTheirNameAndShipsShowTheirTier) {
  // A nation row opens its branch but is no ship, so the click must not give a choice.
  ASSERT_FALSE(click("uk"));
  EXPECT_TRUE(open("uk"));
  click("Cruiser");
  frame();
  EXPECT_TRUE(qh_test::drawn_text_centre("? Belfast")) << "tier 12 has no numeral";
  click("uk");
  EXPECT_FALSE(open("uk"));
}

TEST_F(ShipSidebar, SelectingTheShownShipDoesNothingAndActivatingReloadsIt) {
  // The search opens the branches above Kagero, so its row can be clicked without opening the
  // nation and the class first.
  search = "kagero";
  const auto chosen = click("IX Kagero");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->ship_key, "PJSD001");
  EXPECT_EQ(chosen->display_name, "Kagero");
  EXPECT_FALSE(chosen->activated);

  // From here the pane counts as showing Kagero, so a single click on its row has nothing to load.
  active.ship_param_index = "PJSD001";
  memory.tree.selected.clear();
  EXPECT_FALSE(click("IX Kagero")) << "the active pane already shows it";

  // A second press soon after is a double click: the activation reloads.
  const auto at = *qh_test::drawn_text_centre("IX Kagero");
  std::optional<ShipChoice> reload;
  // The two presses are two frames apart, about 33 milliseconds at 60 frames a second, well within
  // the double-click time.
  for (const bool down : {true, false, true, false}) {
    if (auto out = frame(at, down); out.choice) reload = out.choice;
  }
  ASSERT_TRUE(reload);
  EXPECT_TRUE(reload->activated);

  with_active = false;
  EXPECT_FALSE(click("IX Kagero")) << "nothing loads without an active pane";
}

TEST_F(ShipSidebar, TheSelectionFollowsTheActivePane) {
  active.ship_param_index = "PASB001";
  frame();
  EXPECT_EQ(memory.tree.selected, std::vector<GuiId>{state::ui_memory::armor_ship_node("PASB001")});
  // The pane's ship moves the selection only when there is one. An empty pane must not clear what
  // the user has selected in the tree.
  active.ship_param_index.reset();
  frame();
  EXPECT_EQ(memory.tree.selected, std::vector<GuiId>{state::ui_memory::armor_ship_node("PASB001")})
      << "a pane without a ship leaves it";
}

TEST_F(ShipSidebar, CommonSettingsShowOnlyWithTwoPanes) {
  frame();
  EXPECT_FALSE(qh_test::drawn_text_centre("Common Settings"));
  several = true;
  frame();
  const auto header = qh_test::drawn_text_centre("Common Settings");
  ASSERT_TRUE(header);
  // The settings start folded, so the header has to be clicked and another frame drawn before the
  // boxes inside can be found.
  press_at(*header);
  frame();
  const auto mirror_box = qh_test::drawn_text_centre("Mirror cameras");
  ASSERT_TRUE(mirror_box);
  EXPECT_TRUE(qh_test::drawn_text_centre("Sync options"));
  press_at(*mirror_box);
  EXPECT_TRUE(mirror);
}

TEST(CommonSettings, TheBodyIsAtLeastOneHundredEightyPointsWide) {
  qh_test::HeadlessImGui imgui;
  bool mirror = false;
  bool sync = false;
  float width = 0;
  imgui.frame([&] {
    qh_test::in_plain_window([&] {
      common_settings_body(mirror, sync);
      // The right edge of the last item, measured from where the window's content begins: window
      // position and left padding are taken off, leaving the width of the body.
      width = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x - ImGui::GetStyle().WindowPadding.x;
    });
  });
  EXPECT_GE(width, kCommonSettingsWidth);
}

TEST_F(ShipSidebar, TheShipMenuAsksForACompareSplit) {
  search = "sims";
  frame();
  const auto at = *qh_test::drawn_text_centre("VII Sims");
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = at;
  // Button 1 is ImGui's right button. It is set directly on the input state because the `down`
  // argument of `frame` is not used for it here.
  io.MouseDown[1] = true;
  frame(at);
  io.MouseDown[1] = false;
  frame(at);
  // One more frame after the release, so the menu is drawn before its item is looked up.
  frame(at);
  const auto item = qh_test::drawn_text_centre("Compare in new split");
  ASSERT_TRUE(item);
  std::optional<ShipRef> compare;
  for (const bool down : {false, true, false}) {
    if (auto out = frame(*item, down); out.compare) compare = out.compare;
  }
  EXPECT_EQ(compare, (ShipRef{"PASD001", "Sims"}));
}

// Without game texts the keys serve as names. They sort by bytes: the capital C comes before any
// lower-case letter, and "uk" before "usa" because k comes before s.
TEST(SortedTreeNations, ByDisplayNameKeepingTheCatalogOrderOnTies) {
  ShipCatalog catalog;
  using state::palette::ShipClass;
  catalog.nations = state::palette::build_ship_list({{"A", "a", "usa", ShipClass::Cruiser, 1},
                                                     {"B", "b", "Commonwealth", ShipClass::Cruiser, 1},
                                                     {"C", "c", "uk", ShipClass::Cruiser, 1}});
  std::vector<std::string> keys;
  for (const auto& nation : sorted_tree_nations(catalog, nullptr)) keys.push_back(nation.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Commonwealth", "uk", "usa"}));
}

// What ICU's own shell tool makes of each name, one per line.
std::vector<std::string> uconv_folded(const std::vector<std::string>& names) {
  // The process id in the name keeps test processes that run at the same time from overwriting
  // each other's input.
  const auto input = std::filesystem::temp_directory_path() / ("qh-fold-" + std::to_string(::getpid()) + ".txt");
  {
    // The inner block closes the stream, which writes its buffer out before the command reads the
    // file.
    std::ofstream out(input);
    for (const auto& name : names) out << name << "\n";
  }
  const std::string command = "uconv -f utf-8 -t utf-8 -x 'Latin-ASCII; Lower' < '" + input.string() + "'";
  // The pipe is closed with pclose on every way out. If it could not be opened, the loop is
  // skipped and the list stays empty, which the caller's size check reports.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::vector<std::string> lines;
  std::array<char, 512> buffer{};
  // fgets keeps the newline, which is stripped below. A line of more than 511 bytes would arrive
  // in pieces and count as several; the names used here are far shorter.
  while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get())) {
    std::string line = buffer.data();
    while (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  std::filesystem::remove(input);
  return lines;
}

TEST_F(ShipSidebar, TheSearchFoldsNamesAsIcusLatinAsciiAndLowerDo) {
  const std::vector<std::string> names = {"Großer Kurfürst", "Émile Bertin", "Błyskawica", "São Paulo", "Ørn",
                                          "Œuvre",           "Đuro",         "Ägir"};
  const auto expected = uconv_folded(names);
  ASSERT_EQ(expected.size(), names.size()) << "uconv (icu-devtools) answers one line per name";
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(state::palette::ship_search_key(names[i]), expected[i]) << names[i];

  using state::palette::ShipClass;
  catalog.nations =
      state::palette::build_ship_list({{"PGSB001", "Großer Kurfürst", "germany", ShipClass::Battleship, 10},
                                       {"PASD001", "Sims", "usa", ShipClass::Destroyer, 7}});
  // Folds to "grosser kurf", the beginning of the folded name "grosser kurfurst". A match needs
  // both sides folded the same way, with ß becoming ss.
  search = "GROSSER KURF";
  frame();
  frame();
  EXPECT_TRUE(qh_test::drawn_text_centre("Kurf")) << "found by its folded name";
  EXPECT_FALSE(qh_test::drawn_text_centre("Sims"));
}

// Thirty percent of 1000 would be 300 and is cut to 200, while 500 gives 150. The cap takes over
// at a width of about 667.
TEST(ArmorTabLayout, SidebarIsThirtyPercentAtMostTwoHundred) {
  EXPECT_FLOAT_EQ(sidebar_width(1000), 200);
  EXPECT_FLOAT_EQ(sidebar_width(500), 150);
}

}  // namespace
