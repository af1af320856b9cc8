// One armor pane frame, headless: status screens, the render size, camera drags and animation, the
// keys, the light indicator's life, the display window and the Hull drop-down's requests; and the pure
// pieces of the light indicator, the perspective view and the aim marker.
#include "quillhaven/armor_viewer/pane_view.hpp"

#include "quillhaven/armor_viewer/display_controls/display_options.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../support/drawn_text.hpp"
#include "../support/headless_imgui.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_viewer;
using namespace quillhaven::armor_viewer::control_strip;
using namespace quillhaven::armor_viewer::tab;
using namespace quillhaven::state::armor_viewer;
namespace vp = quillhaven::viewport_3d;
namespace mx = dovuzeruro::model_export;
using Clock = std::chrono::steady_clock;

// Counts the calls and touches no GL, which lets the tests tell a hull upload from a redraw of the
// overlays without a window.
class CountingScene final : public armor_common::ship_loading::PaneScene {
 public:
  void build_overlay_lines(ArmorPane&, const LoadedArmorShip&) override { ++builds; }
  void rebuild_hull_meshes(ArmorPane&, const LoadedArmorShip&) override { ++hull_uploads; }
  void draw_overlays(ArmorPane&) override { ++overlays; }
  int builds = 0, hull_uploads = 0, overlays = 0;
};

// A ship with a name and bounds but no armor zones, so the pane shows no control strip until a
// test adds zone_materials.
LoadedArmorShip box_ship() {
  LoadedArmorShip ship;
  ship.name = "Testship";
  ship.bounds_min = {-10, -2, -50};
  ship.bounds_max = {10, 8, 50};
  return ship;
}

// Drives show_armor_pane frame by frame through replaced ports: rendering only records its size,
// the clock stands still unless a test moves it, and repaint requests are counted. The pane lives
// on between frames, while the viewer is renewed for each one, so the viewer's fields tell what
// the last frame reported and nothing older.
class PaneView : public testing::Test {
 protected:
  PaneView() {
    // The id 3 comes back in clicked_pane and camera_moved, and ends the id of the display window.
    pane = ArmorPane::create(3, {});
    // The lambdas capture this and refer to the fixture's members, so a test can change
    // render_result or clock between frames without setting the port again.
    ports.render = [this](vp::Viewport3d& viewport, std::uint32_t width, std::uint32_t height) {
      rendered = {width, height};
      viewport.needs_redraw = false;
      // An empty render_result plays a viewport that gives no image.
      return render_result;
    };
    ports.now = [this] { return clock; };
    ports.request_repaint = [this] { ++repaints; };
  }
  // One frame with the given input. The mouse button is a state, not an event: ImGui finds presses
  // and releases by comparing with the frame before, so a click takes a frame with down true and
  // one with down false at the same place, usually after a frame that only hovers. The default
  // position lies outside the window.
  void frame(ImVec2 mouse = {-1, -1}, bool down = false, qh_test::HeldKeys keys = {}, float dt = 1.0F / 60.0F) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    gui.frame([&] { qh_test::in_plain_window([&] { draw(); }); }, keys, dt);
  }
  void draw() {
    // A fresh viewer each frame, as its fields carry requests out of the pane; a request left
    // standing would look like a new one in the next frame.
    viewer = ArmorPaneViewer{};
    viewer.gpu = &scene;
    viewer.compare_ships = compare_ships;
    viewer.compare_version = compare_version;
    show_armor_pane(pane, viewer, ports);
    // Kept apart because the next draw() wipes the viewer, and the request may come in any frame
    // of a longer click sequence.
    if (viewer.camo_change) camo_request = viewer;
  }

  qh_test::HeadlessImGui gui;
  ArmorPane pane;
  CountingScene scene;
  PaneViewPorts ports;
  ArmorPaneViewer viewer;
  std::optional<ArmorPaneViewer> camo_request;
  std::optional<std::uint32_t> render_result = 7;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> rendered;
  // Starts an hour in, so that a test can set a time stamp some seconds back and still have a
  // positive time.
  Clock::time_point clock = Clock::time_point(std::chrono::hours(1));
  int repaints = 0;
  std::vector<PenCheckShip> compare_ships;
  std::uint64_t compare_version = 0;
};

TEST_F(PaneView, WithoutAShipShowsItsStatusAndKeepsFramesComingWhileLoading) {
  pane.loading = true;
  frame();
  EXPECT_TRUE(qh_test::drawn_text_centre("Loading ship..."));
  // No input arrives while a ship loads, so the pane has to ask for the next frame itself to
  // notice the end of the loading.
  EXPECT_EQ(repaints, 1);
  EXPECT_FALSE(rendered);

  pane.loading = false;
  frame();
  EXPECT_TRUE(qh_test::drawn_text_centre("Select a ship from the list"));
  EXPECT_EQ(repaints, 1) << "an idle empty pane asks for nothing";

  // A ship still shown while its successor loads is neither rendered nor handled.
  pane.loaded = box_ship();
  pane.loading = true;
  frame();
  EXPECT_FALSE(rendered);
}

TEST_F(PaneView, RendersAtThePixelSizeAndADragTurnsTheCamera) {
  pane.loaded = box_ship();
  // Different scales per axis would show a swap of width and height: (400 - 16) x 1.5 = 576 and
  // (300 - 16) x 2 = 568.
  ImGui::GetIO().DisplayFramebufferScale = ImVec2(1.5F, 2.0F);
  frame();
  ASSERT_TRUE(rendered);
  // The plain window is 400 x 300 with 8 points of padding on each side.
  EXPECT_EQ(*rendered, (std::pair<std::uint32_t, std::uint32_t>(576, 568)));
  EXPECT_FALSE(viewer.camera_moved);

  const float yaw = pane.viewport.camera.yaw;
  // The pointer rests on the image for a frame before the button goes down, so that the press
  // begins on an item already hovered.
  frame({200, 150});
  frame({200, 150}, true);
  EXPECT_EQ(viewer.clicked_pane, 3U) << "a press on the image makes the pane active";
  // Moving 50 points to the left with the button held raises the yaw.
  frame({150, 150}, true);
  EXPECT_GT(pane.viewport.camera.yaw, yaw);
  EXPECT_EQ(viewer.camera_moved, 3U);
  EXPECT_EQ(viewer.clicked_pane, 3U);
  EXPECT_GT(repaints, 0);
  frame({150, 150}, false);
  EXPECT_TRUE(pane.undo_stack.empty()) << "a drag is no click";

  // No image, no input: the same drag leaves the camera.
  render_result.reset();
  // From here the render port returns nothing, and the yaw has to stay exactly as it is, not
  // merely close.
  const float kept = pane.viewport.camera.yaw;
  frame({200, 150}, true);
  frame({100, 150}, true);
  EXPECT_EQ(pane.viewport.camera.yaw, kept);
  EXPECT_FALSE(viewer.camera_moved);
}

TEST_F(PaneView, AClickOnTheGizmoInTheImagesVisibleCornerTurnsTheCamera) {
  pane.loaded = box_ship();
  // The window must have been drawn once before its content and clip rectangles can be read below.
  frame();
  // The image fills the plain window's content; the gizmo sits 8 points in from the visible top right.
  const ImGuiWindow* window = ImGui::FindWindowByName("test");
  ASSERT_NE(window, nullptr);
  const ImVec2 content = window->ContentRegionRect.Min;
  const vp::ScreenRect image{{content.x, content.y}, {content.x + 384, content.y + 284}};
  // The gizmo is placed in the part of the image that can be seen, the overlap of the image with
  // the window's clip rectangle. Taking the whole image would put the click beside the gizmo
  // wherever the window cuts the image off.
  const vp::ScreenRect visible{
      {std::max(image.min.x, window->ClipRect.Min.x), std::max(image.min.y, window->ClipRect.Min.y)},
      {std::min(image.max.x, window->ClipRect.Max.x), std::min(image.max.y, window->ClipRect.Max.y)}};
  // The end is given as an axis number and a sign: axis 1 with true is +Y.
  const vp::ScreenPoint top = vp::gizmo_end_position(gizmo_square(visible), pane.viewport.camera, {1, true});
  frame({top.x, top.y});
  frame({top.x, top.y}, true);
  frame({top.x, top.y});
  // The click only starts an animation; the camera reaches the new view over the following frames.
  EXPECT_TRUE(pane.viewport.camera.snap.active) << "a click on +Y turns the camera to look down";
  EXPECT_EQ(viewer.camera_moved, 3U);
  EXPECT_TRUE(pane.undo_stack.empty()) << "the gizmo's click is no plate click";
}

TEST_F(PaneView, TheCameraAnimationEasesAndReportsWhileItRuns) {
  pane.loaded = box_ship();
  // In order: running, the yaw and pitch it starts from, the yaw and pitch it goes to, the seconds
  // passed and the seconds it takes. With 0.4 s in all, a frame of 0.1 s moves t on by 0.25.
  pane.viewport.camera.snap = {true, 0.0F, 0.2F, 1.0F, 0.4F, 0.0F, 0.4F};
  frame({-1, -1}, false, {}, 0.1F);
  // t = 0.25: 4 t^3 = 0.0625.
  EXPECT_FLOAT_EQ(pane.viewport.camera.yaw, 0.0625F);
  EXPECT_EQ(viewer.camera_moved, 3U);
  EXPECT_EQ(viewer.clicked_pane, 3U);
  frame({-1, -1}, false, {}, 0.1F);
  // t = 0.5, where the two halves of the curve meet: 4 x 0.125 = 0.5.
  EXPECT_FLOAT_EQ(pane.viewport.camera.yaw, 0.5F);
  frame({-1, -1}, false, {}, 0.1F);
  // t = 0.75: 1 - (0.5)^3 / 2.
  EXPECT_FLOAT_EQ(pane.viewport.camera.yaw, 0.9375F);
  const int before = repaints;
  // Only 0.1 s of the animation is left. The longer step has to end exactly on the target and not
  // run past it.
  frame({-1, -1}, false, {}, 0.5F);
  EXPECT_FLOAT_EQ(pane.viewport.camera.yaw, 1.0F);
  EXPECT_FLOAT_EQ(pane.viewport.camera.pitch, 0.4F);
  EXPECT_FALSE(pane.viewport.camera.snap.active);
  EXPECT_FALSE(viewer.camera_moved) << "the animation ended";
  // The frame that ends the animation asks for no further one, otherwise an idle pane would go on
  // drawing.
  EXPECT_EQ(repaints, before);
}

TEST_F(PaneView, KeysUndoOneStepAndToggleTrajectoryMode) {
  pane.loaded = box_ship();
  const PlateKey a{"Hull", "steel", 250};
  const PlateKey b{"Hull", "steel", 320};
  // push_undo comes before each change, as it stores the state to return to. The stack then holds
  // the state with nothing set and the state with only a set.
  pane.push_undo();
  pane.plate_visibility[a] = false;
  pane.push_undo();
  pane.plate_visibility[b] = false;
  // Undo takes back the change of b alone: one state remains on the stack and one key in the map.
  frame({-1, -1}, false, {.ctrl = true, .down = {'Z'}});
  EXPECT_EQ(pane.undo_stack.size(), 1U) << "one press, one step";
  EXPECT_EQ(pane.plate_visibility.size(), 1U);
  EXPECT_EQ(scene.overlays, 1) << "the armor is redrawn";
  // Ctrl+R brings back what Ctrl+Z took away, so both keys are in the map again.
  frame({-1, -1}, false, {.ctrl = true, .down = {'R'}});
  EXPECT_EQ(pane.plate_visibility.size(), 2U);
  EXPECT_EQ(scene.overlays, 2);

  EXPECT_FALSE(pane.trajectory_mode);
  frame({-1, -1}, false, {.ctrl = true, .down = {'T'}});
  EXPECT_TRUE(pane.trajectory_mode);
  // A frame without keys releases T. A key still held from the frame before would not count as a
  // new press.
  frame();
  frame({-1, -1}, false, {.down = {'T'}});
  EXPECT_TRUE(pane.trajectory_mode) << "T alone is no shortcut";
  frame();
  frame({-1, -1}, false, {.ctrl = true, .down = {'T'}});
  EXPECT_FALSE(pane.trajectory_mode);
}

TEST_F(PaneView, TheControlStripGetsCtrlSAndItsChangesRebuildTheHullOrTheScene) {
  pane.loaded = box_ship();
  std::vector<bool> popup_toggles;
  ControlStripOutput next;
  // This replaces the real strip. It returns next, so the test decides before each frame which
  // change the strip reports.
  ports.controls = [&](ControlStripInputs inputs) {
    popup_toggles.push_back(inputs.toggle_display_popup);
    // The ship is taken out of the pane while the strip runs and is passed as inputs.ship. Code
    // called from the strip must therefore not look for it in pane.loaded.
    EXPECT_FALSE(inputs.pane.loaded) << "the ship is handed over on its own";
    EXPECT_EQ(inputs.ship.name, "Testship");
    return next;
  };
  frame();
  EXPECT_TRUE(popup_toggles.empty()) << "no strip for a ship without armor zones";

  // Armor zones are what makes the strip appear.
  pane.loaded->zone_materials = {{"Hull", {"steel"}}};
  frame({-1, -1}, false, {.ctrl = true, .down = {'S'}});
  frame();
  // The request lasts for the one frame in which Ctrl+S was pressed.
  EXPECT_EQ(popup_toggles, (std::vector<bool>{true, false}));
  // A strip that reports no change must not cost an upload or a redraw.
  EXPECT_EQ(scene.hull_uploads + scene.overlays, 0);

  // A hull change goes to the hull upload and an overlay change to draw_overlays, which the two
  // separate counters tell apart.
  next.hull_changed = true;
  frame();
  EXPECT_EQ(scene.hull_uploads, 1);
  next = {};
  next.overlays_changed = true;
  frame();
  EXPECT_EQ(scene.overlays, 1);
  // Were the ship not put back after the strip, the next frame would find an empty pane.
  ASSERT_TRUE(pane.loaded) << "the ship is back in the pane";
}

TEST_F(PaneView, TheLightIndicatorGoesFiveSecondsAfterTheLastChange) {
  pane.loaded = box_ship();
  // The id is entered both in the pane's list and in the viewport, since the cleanup has to remove
  // it from both.
  pane.light_indicator_meshes = {77};
  pane.viewport.meshes[77] = {};
  // Exactly five seconds, the edge of the range: at this age the indicator is already gone.
  pane.light_changed_at = clock - std::chrono::milliseconds(5000);
  frame();
  EXPECT_TRUE(pane.light_indicator_meshes.empty());
  EXPECT_FALSE(pane.viewport.meshes.contains(77));
  EXPECT_EQ(repaints, 0) << "nothing fades any more";
}

TEST_F(PaneView, TheDisplayWindowIsThePanesOwnAndShowsTheShipNameAsItIs) {
  pane.loaded = box_ship();
  // ImGui hides the part of a title after ## and starts the id anew at ###, and %s would be read
  // as a format if the name were used as one. The name holds all three.
  pane.loaded->name = "Bis##marck###x %s";
  pane.display_window_open = true;
  frame();
  frame();  // a window that sizes itself shows from its second frame
  // ImGui's hash starts over at ###, so this text without the title gives the same id as the full
  // title. A change of ship thus keeps the window and its place.
  const ImGuiWindow* window = ImGui::FindWindowByID(ImHashStr("###armor_display_window3"));
  ASSERT_NE(window, nullptr) << "the window's id is made of the pane's id alone";
  // Two hashes become "# #" and three become "# # #", while the ### before the pane's own id
  // remains the only one in the title.
  EXPECT_STREQ(window->Name, "Display - Bis# #marck# # #x %s###armor_display_window3");
  // Shown as long as no display_toggles port is set.
  EXPECT_TRUE(qh_test::drawn_text_centre("This feature is not available"));

  std::optional<bool> shown_legend;
  // The port gets the stored legend switch as a value and answers through legend_toggle; its
  // return value says whether a display option changed.
  ports.display_controls.display_toggles = [&](ArmorPane&, const LoadedArmorShip&, std::optional<bool>& legend_toggle,
                                               std::optional<bool> show_legend) {
    shown_legend = show_legend;
    legend_toggle = false;
    return true;
  };
  const int overlays = scene.overlays;
  // This frame is written out because draw() does not set show_legend on the viewer it renews.
  gui.frame([&] {
    qh_test::in_plain_window([&] {
      viewer = ArmorPaneViewer{};
      viewer.gpu = &scene;
      viewer.show_legend = false;
      show_armor_pane(pane, viewer, ports);
    });
  });
  EXPECT_EQ(shown_legend, false) << "the stored switch as the tab gives it";
  EXPECT_EQ(viewer.legend_toggle, false);
  EXPECT_EQ(scene.overlays, overlays + 1) << "a changed display option rebuilds the scene";
}

TEST_F(PaneView, TheDisplayWindowOpensWideEnoughForEveryLabel) {
  // The labels are looked up by their English text below, so the locale must not depend on the
  // tests run before.
  quillhaven_i18n::set_current_locale("en");
  pane.loaded = box_ship();
  pane.loaded->cameras = {{"Artillery", {}}};
  pane.loaded->hull_meshes.emplace_back();
  pane.show_camera_rings = true;
  pane.display_window_open = true;
  ports.display_controls.display_toggles = display_controls::display_toggles_port();
  // A window that sizes itself measures its content in one frame and uses the result in a later
  // one; the extra frames let the size settle.
  for (int i = 0; i < 4; ++i) frame();
  const ImGuiWindow* window = ImGui::FindWindowByID(ImHashStr("###armor_display_window3"));
  ASSERT_NE(window, nullptr);
  // The right edge of the room for content, inside the window's padding.
  const float right = window->Pos.x + window->Size.x - window->WindowPadding.x;
  for (const char* label : {"Show Armor Thickness Legend", "Camera FOV", "Camera height", "Flat (ambient)",
                            "Light intensity", "Light elevation", "Shininess", "Ambient color"}) {
    const auto at = qh_test::drawn_text_centre(label);
    ASSERT_TRUE(at) << label;
    // The helper gives the centre of the text, so half its width is added to get its right end.
    // Half a point is allowed for rounding.
    EXPECT_LE(at->x + ImGui::CalcTextSize(label).x / 2, right + 0.5F) << label << " is cut";
  }
}

TEST_F(PaneView, TheHullDropDownHandsACamouflageChangeToTheTab) {
  pane.loaded = box_ship();
  pane.loaded->zone_materials = {{"Hull", {"steel"}}};
  mx::CamoSchemeInfo info;
  info.display_name = "Arctic";
  info.id = mx::CamoSchemeId{5};
  pane.loaded->camo_scheme_infos = {info};
  pane.loaded->hull_mesh_names[mx::MeshCategory{}] = {"hull_01"};
  // The scheme selected is the one in the ship's list, so choosing "Stock (none)" is a real
  // change. ports.controls is left alone, which means that the pane's own strip is drawn.
  pane.selected_camo = mx::CamoSchemeId{5};
  pane.pending_camo_decode = 2;

  frame();
  const auto hull = qh_test::drawn_text_centre("Hull");
  ASSERT_TRUE(hull) << "the strip shows the Hull drop-down";
  frame(*hull);
  frame(*hull, true);
  frame(*hull);
  // One more frame after the release, so that the opened drop-down has drawn its entries before
  // they are looked for.
  frame(*hull);
  const auto stock = qh_test::drawn_text_centre("Stock (none)");
  ASSERT_TRUE(stock) << "the drop-down opened";
  frame(*stock);
  frame(*stock, true);
  frame(*stock);
  // Read from the copy that draw() keeps and not from the viewer, so it does not matter which of
  // the frames made the request.
  ASSERT_TRUE(camo_request);
  EXPECT_EQ(camo_request->camo_change, 3U);
  EXPECT_FALSE(pane.selected_camo);
  // A change of camouflage must not pull an upgrade change or a model update along.
  EXPECT_FALSE(camo_request->upgrade_change);
  EXPECT_FALSE(camo_request->model_update);
  ASSERT_TRUE(pane.loaded) << "the ship is back in the pane after the strip";
}

TEST_F(PaneView, CtrlSOpensTheDisplayPopUpWhoseButtonsPopOutAndSaveDefaults) {
  pane.loaded = box_ship();
  pane.loaded->zone_materials = {{"Hull", {"steel"}}};
  frame();
  EXPECT_FALSE(qh_test::drawn_text_centre("Save as defaults"));
  frame({-1, -1}, false, {.ctrl = true, .down = {'S'}});
  // The pop-up is looked for a frame after the shortcut that opens it.
  frame();
  const auto save = qh_test::drawn_text_centre("Save as defaults");
  ASSERT_TRUE(save) << "Ctrl+S opened the display pop-up";
  frame(*save);
  frame(*save, true);
  // The release that completes the click. Nothing may be drawn between it and the check, because
  // draw() renews the viewer and save_defaults with it.
  gui.frame([&] { qh_test::in_plain_window([&] { draw(); }); }, *save, false);
  // The click's frame: the pane asked for its options as the defaults.
  EXPECT_TRUE(viewer.save_defaults);

  frame();
  const auto pop_out = qh_test::drawn_text_centre("Pop out");
  ASSERT_TRUE(pop_out);
  frame(*pop_out);
  frame(*pop_out, true);
  frame(*pop_out);
  // The button changes the pane, not just the viewer, so the window stays open in the frames that
  // follow.
  EXPECT_TRUE(pane.display_window_open);
  frame();
  frame({-1, -1}, false, {.ctrl = true, .down = {'S'}});
  frame();
  frame();
  // Ctrl+S toggles, so seeing the pop-up after one press also shows that "Pop out" had closed it.
  EXPECT_TRUE(qh_test::drawn_text_centre("Pop out")) << "opened again";
  frame({-1, -1}, false, {.ctrl = true, .down = {'S'}});
  frame();
  EXPECT_FALSE(qh_test::drawn_text_centre("Pop out")) << "Ctrl+S closes it";
}

TEST_F(PaneView, ShortcutsWaitWhileATextFieldHasTheKeyboard) {
  pane.loaded = box_ship();
  pane.loaded->zone_materials = {{"Hull", {"steel"}}};
  const PlateKey a{"Hull", "steel", 250};
  pane.push_undo();
  pane.plate_visibility[a] = false;
  bool focus = true;
  char search[32] = {};
  // Draws a text field before the pane in the same window and gives it the keyboard once, in the
  // first frame. It stays focused afterwards by itself, as in a search being typed.
  const auto typing_frame = [&](qh_test::HeldKeys keys) {
    gui.frame(
        [&] {
          qh_test::in_plain_window([&] {
            if (focus) ImGui::SetKeyboardFocusHere();
            focus = false;
            ImGui::InputText("##search", search, sizeof search);
            draw();
          });
        },
        keys);
  };
  // Focus asked for in one frame is taken up in a later one, and WantTextInput follows after that.
  // The assertion below makes sure that the shortcuts are not tried too early.
  typing_frame({});
  typing_frame({});
  typing_frame({});
  ASSERT_TRUE(ImGui::GetIO().WantTextInput) << "the search field has the keyboard";
  for (const int key : {'T', 'S', 'Z', 'R'}) {
    typing_frame({.ctrl = true, .down = {key}});
    // Releases the key, so that each shortcut of the loop gets a press of its own.
    typing_frame({});
  }
  EXPECT_FALSE(pane.trajectory_mode);
  EXPECT_FALSE(qh_test::drawn_text_centre("Save as defaults")) << "no display pop-up";
  EXPECT_EQ(pane.plate_visibility.size(), 1U) << "nothing undone";
  EXPECT_EQ(pane.undo_stack.size(), 1U);

  frame();  // the field lost the keyboard: no text input this frame
  frame();
  // With the field gone the same keys work again, so it was the text input that held them back.
  frame({-1, -1}, false, {.ctrl = true, .down = {'T'}});
  EXPECT_TRUE(pane.trajectory_mode);
}

TEST_F(PaneView, CtrlTFlipsTrajectoryModeAloneAndReachesEveryPaneOfTheFrame) {
  pane.loaded = box_ship();
  pane.loaded->zone_materials = {{"Hull", {"steel"}}};
  pane.splash_mode = true;
  ArmorPane second = ArmorPane::create(5, {});
  second.loaded = pane.loaded;
  // Both panes are drawn in one frame, each in a child window of its own, so the same key press is
  // there for both to see.
  const auto both = [&](qh_test::HeldKeys keys) {
    gui.frame(
        [&] {
          ImGui::SetNextWindowPos({0, 0});
          ImGui::SetNextWindowSize({1280, 800});
          ImGui::Begin("two panes", nullptr, ImGuiWindowFlags_NoDecoration);
          ImGui::BeginChild("one", {1280, 380});
          draw();
          ImGui::EndChild();
          ImGui::BeginChild("two", {1280, 380});
          // A viewer of its own, without a scene, so that what the second pane reports does not
          // mix with the first pane's viewer.
          ArmorPaneViewer other;
          show_armor_pane(second, other, ports);
          ImGui::EndChild();
          ImGui::End();
        },
        keys);
  };
  both({.ctrl = true, .down = {'T'}});
  EXPECT_TRUE(pane.trajectory_mode);
  EXPECT_TRUE(pane.splash_mode) << "Ctrl+T leaves splash mode on";
  EXPECT_FALSE(viewer.open_analysis_tab) << "and asks for no Analysis tab";
  // The first pane must not use the key press up, and the second needs neither focus nor the
  // pointer to react.
  EXPECT_TRUE(second.trajectory_mode);
  // One pop-up can be open at a time: Ctrl+S opens a display pop-up, and the next closes whichever is open.
  for (const bool open : {true, false, true}) {
    // Releases the keys of the round before; without it the next Ctrl+S would be a key held down
    // and no press.
    both({});
    both({.ctrl = true, .down = {'S'}});
    both({});
    EXPECT_EQ(qh_test::drawn_text_centre("Save as defaults").has_value(), open);
  }
}

// A ground plate under the image's centre (no triangle edge through the origin the camera looks at).
void add_ground_plate(ArmorPane& pane) {
  // The corner at z = 101 moves the diagonal off the origin: at x = 0 it passes z = 0.5, so a ray
  // through the origin hits the inside of one triangle.
  pane.viewport.pick_meshes[40] = {{{-100, 0, -100}, {100, 0, -100}, {100, 0, 101}, {-100, 0, 101}},
                                   {0, 1, 2, 0, 2, 3}};
  // The geometry in pick_meshes is not enough by itself; the mesh of the same id in the viewport's
  // list carries the visible flag.
  pane.viewport.meshes[40].visible = true;
  mx::PlateInfo plate;
  plate.zone = "Deck";
  plate.material_name = "steel";
  plate.thickness = 32;
  // Two triangles, so two records of the same plate.
  pane.plate_tables = {{40, {plate, plate}}};
}

TEST_F(PaneView, TrajectoryClicksFireShotsThatFollowTheComparisonAndTheTooltipChecksThePlate) {
  pane.loaded = box_ship();
  add_ground_plate(pane);
  PenCheckShip ship;
  ship.display_name = "Alpha";
  ship.tier = 10;
  ship.shells.resize(1);
  ship.shells[0].ammo_type.kind = dovuzeruro::ballistics::AmmoType::Kind::AP;
  // A calibre of 460 against a thickness of 32 is a ratio of about 14.4, and the tooltip is
  // expected to call it an overmatch.
  ship.shells[0].caliber = 460;
  compare_ships = {ship};
  int drawn = 0;
  // Only counts. Returning no mesh id is allowed, so the shots are kept even though nothing was
  // drawn for them.
  ports.shots.draw_trajectory = [&](vp::Viewport3d&, const armor_common::armor_viewer_state::ShotTrajectory&,
                                    const armor_common::armor_viewer_state::TrajectoryColor&, float, float,
                                    bool) -> std::optional<vp::MeshId> {
    ++drawn;
    return std::nullopt;
  };

  // Hovering the plate shows its penetration check against the compared ship.
  for (int i = 0; i < 3; ++i) frame({200, 150});
  // The pointer is at the middle of the image, where the camera looks at the origin and so at the
  // ground plate.
  EXPECT_TRUE(pane.hovered_plate);
  EXPECT_TRUE(qh_test::drawn_text_start("Penetration Check"));
  EXPECT_TRUE(qh_test::drawn_text_start("X Alpha"));
  EXPECT_TRUE(qh_test::drawn_text_start("AP 460mm (overmatch)"));

  pane.trajectory_mode = true;
  frame({200, 150}, true);
  frame({200, 150}, false);
  ASSERT_EQ(pane.trajectories.size(), 1U);
  EXPECT_EQ(pane.trajectories[0].plates.size(), 1U);
  // The same click outside trajectory mode would change a plate's visibility, which the mode has
  // to prevent.
  EXPECT_TRUE(pane.plate_visibility.empty()) << "the click fired; it hid nothing";
  EXPECT_EQ(drawn, 1);

  // A second without a press is longer than ImGui's double-click time.
  frame({200, 150}, false, {}, 1.0F);  // no double click: that would frame the ship
  frame({200, 150}, true, {.shift = true});
  frame({200, 150}, false, {.shift = true});
  EXPECT_EQ(pane.trajectories.size(), 2U) << "Shift adds a shot";
  EXPECT_EQ(drawn, 2);

  // The pane notices a new comparison by this number, not by comparing the ships, so it has to
  // change whenever the list does.
  ++compare_version;
  frame({200, 150});
  // Two draws from the clicks and one more for each of the two shots. The next frame has the same
  // version and adds none.
  EXPECT_EQ(drawn, 4) << "both shots recomputed for the new comparison";
  frame({200, 150});
  EXPECT_EQ(drawn, 4);
}

TEST_F(PaneView, ShotsAreAimedAgainWithTheShipBackInThePane) {
  pane.loaded = box_ship();
  pane.loaded->zone_materials = {{"Hull", {"steel"}}};
  add_ground_plate(pane);
  // A shot set up by hand, 50 above the origin and pointing straight down, with no plates yet. The
  // plate found later can then only come from a new search.
  pane.trajectories.emplace_back();
  pane.trajectories[0].impact_point = {0, 0, 0};
  pane.trajectories[0].origin = {0, 50, 0};
  pane.trajectories[0].direction = {0, -1, 0};
  std::vector<bool> ship_in_pane;
  ports.shots.draw_trajectory = [&](vp::Viewport3d&, const armor_common::armor_viewer_state::ShotTrajectory&,
                                    const armor_common::armor_viewer_state::TrajectoryColor&, float, float,
                                    bool) -> std::optional<vp::MeshId> {
    // Notes whether the ship was in the pane at the moment of drawing. The strip runs with the
    // ship taken out, so the shots may only be aimed again after it has been put back.
    ship_in_pane.push_back(pane.loaded.has_value());
    return std::nullopt;
  };
  ControlStripOutput next;
  ports.controls = [&](ControlStripInputs) { return next; };
  frame();
  // Without a request from the strip the shot is left alone.
  EXPECT_TRUE(ship_in_pane.empty());
  next.arcs = ArcRefresh::Reaim;
  frame();
  // One entry: a single draw, and the ship was there.
  EXPECT_EQ(ship_in_pane, std::vector<bool>{true});
  ASSERT_EQ(pane.trajectories[0].plates.size(), 1U) << "the ground plate found again";
  EXPECT_EQ(pane.trajectories[0].plates[0].zone, "Deck");
  next.arcs = ArcRefresh::Refire;
  frame();
  EXPECT_EQ(ship_in_pane, (std::vector<bool>{true, true}));
}

TEST(LightIndicator, PointsAtTheLightAndFades) {
  // An azimuth of 90 degrees at elevation 0 points along +x, which is why the largest x is
  // measured.
  state::armor_viewer::LightingSettings lighting;
  lighting.azimuth_deg = 90;
  lighting.elevation_deg = 0;
  // Extents 20 along x and 100 along z: R = 65; the cross half-length 0.12 R.
  const vp::LineMesh mesh = light_indicator_mesh(lighting, {-10, -2, -50}, {10, 8, 50}, 2.5F);
  // A quad has four vertices, so a segment of two quads has eight: 32 in all.
  ASSERT_EQ(mesh.vertices.size(), 4U * 8U) << "four segments of two quads";
  float far_x = 0;
  for (const auto& v : mesh.vertices) {
    far_x = std::max(far_x, v.position[0]);
    // Half of the five seconds have passed, so the opacity is 1 - 2.5 / 5 = 0.5; the colour itself
    // does not fade.
    EXPECT_FLOAT_EQ(v.color[3], 0.5F);
    EXPECT_FLOAT_EQ(v.color[1], 0.85F);
  }
  // The cross reaches past the line's end by its half-length: 65 + 7.8 = 72.8.
  EXPECT_NEAR(far_x, 65.0F + 0.12F * 65.0F, 1e-3F);

  // A small ship still gets a 5 m indicator; straight up it ends at (0, 5, 0).
  lighting.elevation_deg = 90;
  const vp::LineMesh small = light_indicator_mesh(lighting, {0, 0, 0}, {1, 1, 1}, 0.0F);
  float top = 0;
  for (const auto& v : small.vertices) top = std::max(top, v.position[1]);
  // The cross is 0.12 x 5 = 0.6 here, so the highest point is at 5.6.
  EXPECT_NEAR(top, 5.0F + 0.6F, 1e-4F);

  // At five seconds the mesh is empty, the same edge at which the pane removes the indicator.
  EXPECT_TRUE(light_indicator_mesh(lighting, {0, 0, 0}, {1, 1, 1}, 5.0F).empty());
  lighting.enabled = false;
  EXPECT_TRUE(light_indicator_mesh(lighting, {0, 0, 0}, {1, 1, 1}, 0.0F).empty());
  // A box that never got bounds gives the floor size, not NaN.
  lighting.enabled = true;
  for (const auto& v : light_indicator_mesh(lighting, box_ship().bounds_min, LoadedArmorShip{}.bounds_max, 0).vertices)
    EXPECT_TRUE(std::isfinite(v.position[1]));
}

TEST(GizmoSquare, EightPointsInFromTheTopRight) {
  // The right edge is 500 - 8 = 492 and the top 50 + 8 = 58; the side of 64 leads to 428 and 122.
  const vp::ScreenRect square = gizmo_square({{100, 50}, {500, 400}});
  EXPECT_EQ(square.min, (vp::ScreenPoint{428, 58}));
  EXPECT_EQ(square.max, (vp::ScreenPoint{492, 122}));
}

TEST(PerspectiveView, DragAndWheelStayWithinTheirRanges) {
  armor_common::armor_viewer_state::PerspectiveCamera camera;
  // With no drag and no wheel step nothing changes, even though a drag distance is passed and the
  // pointer is over the image.
  EXPECT_FALSE(perspective_camera_input(camera, false, {50, 50}, true, 0));
  EXPECT_TRUE(perspective_camera_input(camera, true, {100, 20}, false, 40));
  // 100 points to the right turn the yaw by -0.5, which is 0.005 for a point.
  EXPECT_FLOAT_EQ(camera.yaw, -0.5F);
  EXPECT_FLOAT_EQ(camera.pitch, 0.45F);
  EXPECT_FLOAT_EQ(camera.zoom, 0.0F) << "the wheel needs the pointer over the image";
  EXPECT_TRUE(perspective_camera_input(camera, true, {0, 1000}, true, -400));
  // 1000 points would turn the camera far beyond the limit, so the pitch stops at 1.4, a little
  // short of straight down.
  EXPECT_FLOAT_EQ(camera.pitch, 1.4F);
  EXPECT_FLOAT_EQ(camera.zoom, 0.4F);
  camera.fov_deg = 10;
  // The field of view is brought into its range even by a call without any input, so a value set
  // elsewhere does not stay below 30.
  perspective_camera_input(camera, false, {}, false, 0);
  EXPECT_FLOAT_EQ(camera.fov_deg, 30.0F);
}

TEST(PerspectiveView, LooksFromTheEyeAtTheWater) {
  vp::OrbitCamera camera;
  // Sine and cosine of 45 degrees: from a height of 10 the line of sight meets y = 0 after 10
  // along z, and the distance is 10 x sqrt(2), about 14.14.
  const float s = std::sqrt(0.5F);
  const PerspectivePose pose{{0, 10, 0}, {0, -s, s}};
  const PerspectiveView view = apply_perspective_view(camera, pose, 60, 100);
  EXPECT_TRUE(view.changed);
  EXPECT_NEAR(view.aim[2], 10.0F, 1e-4F);
  EXPECT_NEAR(view.aim[1], 0.0F, 1e-4F);
  EXPECT_NEAR(camera.eye()[1], 10.0F, 1e-3F);
  EXPECT_NEAR(camera.distance, 10.0F * std::sqrt(2.0F), 1e-3F);
  EXPECT_FLOAT_EQ(camera.fov_y, 60 * 0.017453292F);
  EXPECT_FLOAT_EQ(camera.near, 0.05F);
  // Eight times the scene size of 100. A size of 0.5 would give 4, which is raised to 10.
  EXPECT_FLOAT_EQ(camera.far, 800.0F);
  // The second call compares with what the first one wrote into the camera. Reporting a change
  // each time would redraw a still view without end.
  EXPECT_FALSE(apply_perspective_view(camera, pose, 60, 100).changed) << "the same pose again";
  // A different field of view counts as a change even when the pose stays the same.
  EXPECT_TRUE(apply_perspective_view(camera, pose, 61, 100).changed);

  // Looking up never meets the water: the aim stops 5000 along the line; a tiny scene keeps far at 10.
  vp::OrbitCamera up;
  // The direction is used at the length given: its x of 1 leads to exactly 5000, whereas a
  // normalised one would end near 4903.
  const PerspectiveView sky = apply_perspective_view(up, {{0, 10, 0}, {1, 0.2F, 0}}, 60, 0.5F);
  EXPECT_NEAR(sky.aim[0], 5000.0F, 1e-2F);
  EXPECT_FLOAT_EQ(up.far, 10.0F);
}

TEST(AimMarker, CircleAndCrossSizedToTheScene) {
  // 48 circle segments and two cross arms, each two quads.
  const vp::LineMesh small = aim_marker_mesh({5, 0, 5}, 10);
  // 48 + 2 segments of two quads with four vertices each make 400.
  EXPECT_EQ(small.vertices.size(), 50U * 8U);
  const auto widest = [](const vp::LineMesh& mesh, float centre) {
    float r = 0;
    for (const auto& v : mesh.vertices) r = std::max(r, std::abs(v.position[0] - centre));
    return r;
  };
  EXPECT_NEAR(widest(small, 5), 1.0F, 0.02F) << "r at least 1";
  // The radius is 3 percent of the scene size: 200 gives 6, while 10 would give 0.3 and 1000 would
  // give 30, which the two limits catch.
  EXPECT_NEAR(widest(aim_marker_mesh({0, 0, 0}, 200), 0), 6.0F, 0.02F);
  EXPECT_NEAR(widest(aim_marker_mesh({0, 0, 0}, 1000), 0), 8.0F, 0.02F) << "r at most 8";
}

TEST(TitleSafe, BreaksEveryDoubleHash) {
  // A space goes between any two neighbouring hashes, so no ## is left for ImGui to cut the title
  // at. A single hash stays as it is.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Yamato", "Yamato"}, {"A#B", "A#B"}, {"A##B", "A# #B"}, {"###", "# # #"}, {"", ""}, {"#", "#"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(title_safe(in), out) << in;
}

}  // namespace

namespace {

LoadedArmorShip ship_with_camera(std::array<std::array<float, 2>, 2> semi_axes) {
  LoadedArmorShip ship = box_ship();
  dovuzeruro::game_params::CameraTrajectory camera;
  camera.pos_center = {{{0, 5, 0}, {0, 9, 0}}};
  camera.semi_axes = semi_axes;
  camera.tags = "T";
  // The empty camera of another group comes first, so a lookup that took the first entry instead
  // of the matching name would give a wrong eye.
  ship.cameras = {{"Torpedoes", {}}, {"Artillery", camera}};
  return ship;
}

TEST(PerspectivePose, EyeOnTheEllipseLookingAlongTheHeadingOrAtTheCentre) {
  // pitch goes in and pitch_after is what the call leaves in the pane, as the function writes the
  // limited value back.
  struct Case {
    float yaw, pitch;
    armor_common::armor_viewer_state::PerspectiveProjection projection;
    vp::Vec3 eye;
    float pitch_after;
    vp::Vec3 heading;  // the direction before the pitch tilts it
  };
  using armor_common::armor_viewer_state::PerspectiveProjection;
  const float c = std::cos(0.7853982F), s = std::sin(0.7853982F);
  // Centre y 5 + 2 x 0.5 for the letter T; semi-axes 10 along x, 20 along z at FOV fraction 0.
  const float toward = 1.0F / std::hypot(10 * c, 20 * s);
  const std::vector<Case> cases = {
      {0, 0.35F, PerspectiveProjection::Game, {10, 6, 0}, 0.35F, {-1, 0, 0}},
      // Looking down further than at the centre on the water is not allowed: atan(6 / 10).
      {0, 1.4F, PerspectiveProjection::Game, {10, 6, 0}, std::atan(0.6F), {-1, 0, 0}},
      {0.7853982F, 0.2F, PerspectiveProjection::Game, {10 * c, 6, 20 * s}, 0.2F, {-c, 0, -s}},
      {0.7853982F,
       0.2F,
       PerspectiveProjection::ThroughCenter,
       {10 * c, 6, 20 * s},
       0.2F,
       {-10 * c * toward, 0, -20 * s * toward}},
  };
  const LoadedArmorShip ship = ship_with_camera({{{10, 20}, {30, 40}}});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& k = cases[i];
    // A new pane for each case, since the pitch written back would otherwise leak into the next
    // one.
    ArmorPane pane = ArmorPane::create(1, {});
    pane.camera_height = 0.5F;
    pane.perspective_camera.yaw = k.yaw;
    pane.perspective_camera.pitch = k.pitch;
    pane.perspective_camera.projection = k.projection;
    const auto pose = perspective_camera_pose(pane, ship);
    ASSERT_TRUE(pose) << i;
    EXPECT_NEAR(pane.perspective_camera.pitch, k.pitch_after, 1e-5F) << i;
    // Taken after the call, so the expected direction uses the limited pitch. In the first case
    // 0.35 gives y = -0.343 and a horizontal part of 0.939.
    const float p = pane.perspective_camera.pitch;
    for (int a = 0; a < 3; ++a) {
      const auto n = static_cast<std::size_t>(a);
      EXPECT_NEAR(pose->eye[n], k.eye[n], 1e-4F) << i << " eye " << a;
      const float expected = a == 1 ? -std::sin(p) : std::cos(p) * k.heading[n];
      EXPECT_NEAR(pose->direction[n], expected, 1e-5F) << i << " direction " << a;
    }
  }

  // Right over the centre the limit is 1.4; without a camera for the group there is no pose.
  const LoadedArmorShip over = ship_with_camera({{{0, 0}, {0, 0}}});
  ArmorPane pane = ArmorPane::create(1, {});
  pane.perspective_camera.pitch = 1.4F;
  ASSERT_TRUE(perspective_camera_pose(pane, over));
  EXPECT_FLOAT_EQ(pane.perspective_camera.pitch, 1.4F);
  // The ship has cameras for "Torpedoes" and "Artillery" only.
  pane.weapon_group = "Secondaries";
  EXPECT_FALSE(perspective_camera_pose(pane, over));
}

}  // namespace

TEST(CameraRingLabels, CaptionsBesideTheRingsWhileTheyAreShown) {
  qh_test::HeadlessImGui gui;
  ArmorPane pane = ArmorPane::create(1, {});
  pane.viewport.camera.target = {0, 0, 0};
  pane.viewport.camera.distance = 20;
  const std::string caption = "Artillery inner (current FOV)\ny 1.50  semiH 2.00  semiV 3.00";
  // The anchor expected below is the ring's centre moved by 2 along x, its first semi-axis, and by
  // 1 along y, the last number given here.
  pane.camera_rings.push_back({caption, 2, 3, {0.5F, 1.5F, 0}, 1.0F});
  EXPECT_EQ(camera_ring_label_anchor(pane.camera_rings[0]), (vp::Vec3{2.5F, 2.5F, 0}));
  const vp::ScreenRect image{{0, 0}, {400, 300}};
  const auto at = vp::project_to_screen(pane.viewport.camera, {2.5F, 2.5F, 0}, image);
  ASSERT_TRUE(at);
  // The window's list; with the caption drawn its glyph quads follow the window's own vertices.
  const auto vertices = [&] {
    gui.frame(
        [&] { qh_test::in_plain_window([&] { draw_camera_ring_labels(pane, *ImGui::GetWindowDrawList(), image); }); });
    const ImDrawList& list = *ImGui::GetDrawData()->CmdLists[0];
    // A copy, because ImGui fills the same draw list again in the next frame.
    return std::vector<ImDrawVert>(list.VtxBuffer.begin(), list.VtxBuffer.end());
  };
  // The vertices of the bare window, subtracted below to leave those of the caption.
  const std::size_t window = vertices().size();  // rings off: no caption
  pane.show_camera_rings = true;
  const auto all = vertices();
  const std::vector<ImDrawVert> shown(all.begin() + static_cast<std::ptrdiff_t>(window), all.end());
  // A visible character makes one quad of four vertices and a space makes none. The caption has 49
  // visible characters, so the bound of 40 leaves some room.
  ASSERT_GE(shown.size(), 4 * 40U) << "the caption's glyphs";
  EXPECT_NEAR(shown[0].pos.x, at->x + 4, 3.0F) << "beside the ring's point";
  EXPECT_NEAR(shown[0].pos.y, at->y - 11, 4.0F);
  // The camera at z = -5 looks towards -z, away from the anchor at z = 0: no place on screen.
  pane.viewport.camera.yaw = 0;
  pane.viewport.camera.pitch = 0;
  pane.viewport.camera.distance = 5;
  pane.viewport.camera.target = {0, 0, -10};
  // A point behind the camera must add no vertices at all, not a caption mirrored onto the image.
  EXPECT_EQ(vertices().size(), window);
}
