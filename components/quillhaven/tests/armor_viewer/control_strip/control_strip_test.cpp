// The control strip over an armor pane and the realtime view's toolbar, headless: which controls show,
// their labels, colours and hover texts, the two exclusive click modes, the pop-ups' toggling, and the
// requests the strip hands to the tab.
#include "quillhaven/armor_viewer/control_strip/control_strip.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_viewer::control_strip;
using namespace quillhaven::armor_viewer;
using namespace quillhaven::armor_viewer::tab;
using namespace quillhaven::state::armor_viewer;
using dovuzeruro::ballistics::AmmoType;
using dovuzeruro::ballistics::ShellParams;

// One shell per listed kind, in order, so a repeated kind gives two shells and an empty list a
// ship with none. Fields other than kind and caliber keep their defaults.
PenCheckShip ship_with(std::initializer_list<AmmoType::Kind> kinds) {
  PenCheckShip ship;
  ship.name = "Compared";
  for (const AmmoType::Kind kind : kinds) {
    ShellParams shell;
    shell.ammo_type.kind = kind;
    shell.caliber = 203;
    ship.shells.push_back(shell);
  }
  return ship;
}

// Full alpha, since the result is compared as a whole packed colour with the one the text was
// drawn in.
ImU32 rgb(const std::uint8_t (&c)[3]) { return IM_COL32(c[0], c[1], c[2], 255); }

// The pane, ship, ports and comparison list last for the whole test, so clicks build on each
// other. The viewer and `out` are made anew in each frame, and the requests are copied out of the
// viewer so that a test can read them later.
class ControlStrip : public testing::Test {
 protected:
  ControlStrip() {
    pane = ArmorPane::create(4, {});
    ship.param_index = "PASC001";
    ship.name = "Testship";
    ship.zone_materials = {{"Hull", {"steel"}}};
  }
  void draw() {
    // The window sits at the origin without decoration, so a text's screen position is also its
    // position in the pane and can be compared with `width` directly.
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({width, 400});
    ImGui::Begin("strip", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    // A fresh viewer each frame means that a request found below was made in this very frame and
    // is not left over from an earlier one.
    viewer = ArmorPaneViewer{};
    viewer.compare_ships = compare;
    out = show_controls({pane, ship, viewer, toggle_display}, ports);
    // These two keep the last request until the test resets them. The next draw() throws the
    // viewer away, so without the copy a request would be lost one frame after the click.
    if (viewer.open_analysis_tab) analysis_request = viewer.open_analysis_tab;
    if (viewer.export_request) export_request = viewer.export_request;
    // Counts frames that ask, not clicks: a request repeated over two frames would make it 2.
    if (viewer.toggle_analysis) ++pen_checks;
    ImGui::End();
  }
  // By default the pointer is outside the window with the button up, so a plain frame() hovers
  // nothing and also lets go of a button held in the frame before.
  void frame(ImVec2 mouse = {-1, -1}, bool down = false) {
    gui.frame([&] { draw(); }, mouse, down);
  }
  // Presses and releases on the centre of the label's text.
  void click(std::string_view label, std::size_t skip = 0) {
    // Draws once with the pointer away, so that the position comes from the current layout and not
    // from one before the last change. Then hover, press and release take a frame each, and `out`
    // afterwards holds the result of the release frame. A failed ASSERT leaves only this helper,
    // not the calling test.
    frame();
    const auto at = qh_test::drawn_text_centre(label, skip);
    ASSERT_TRUE(at) << label;
    frame(*at);
    frame(*at, true);
    frame(*at);
  }
  // Reads what the last frame drew and draws nothing itself, so a change that shows a frame later
  // needs a frame() first. `skip` passes over that many earlier matches: 1 asks for the second.
  bool shown(std::string_view label, std::size_t skip = 0) {
    return qh_test::drawn_text_centre(label, skip).has_value();
  }
  // The hover text over the label.
  void hover(std::string_view label, std::size_t skip = 0) {
    frame();
    const auto at = qh_test::drawn_text_centre(label, skip);
    ASSERT_TRUE(at) << label;
    // The pointer rests on the label for two frames without a press; the tests read the hover text
    // from the second.
    frame(*at);
    frame(*at);
  }

  qh_test::HeadlessImGui gui{1800, 800};
  float width = 1800;  // of the pane the strip is drawn in
  ArmorPane pane;
  LoadedArmorShip ship;
  ArmorPaneViewer viewer;
  ControlStripPorts ports;
  std::vector<PenCheckShip> compare;
  // Stands for Ctrl+S. It stays set until the test clears it, so it must be on for a single frame:
  // two frames would toggle the pop-up twice.
  bool toggle_display = false;
  ControlStripOutput out;
  std::optional<AnalysisTab> analysis_request;
  std::optional<ShipExportRequest> export_request;
  int pen_checks = 0;
};

TEST_F(ControlStrip, AShipWithoutHullPartsOrSplashBoxesShowsTheOtherControls) {
  // The empty name is what removes Export here; the Hull button and the splash box button are
  // absent because the ship's hull names and box groups start empty.
  ship.name.clear();
  frame();
  for (const char* label : {"Armor", "Show Hidden", "Gaps", "Display", "Pen Check", "Trajectory", "Splash", "Roll"})
    EXPECT_TRUE(shown(label)) << label;
  EXPECT_FALSE(shown("Hull"));
  EXPECT_FALSE(shown("Splash", 1)) << "one Splash: the mode";
  EXPECT_FALSE(shown("Export")) << "no ship name";
  EXPECT_FALSE(shown("Continue past ricochet"));

  ship.name = "Testship";
  // One entry under any category is enough for the Hull button, so a value-initialised category
  // serves as the key.
  ship.hull_mesh_names[armor_common::armor_viewer_state::MeshCategory{}] = {"hull_01"};
  ship.splash_box_groups = {{"Citadel", {"Hull_SB_cit_1"}}};
  frame();
  EXPECT_TRUE(shown("Export"));
  EXPECT_TRUE(shown("Hull"));
  EXPECT_TRUE(shown("Splash", 1)) << "the splash box pop-up and the mode";
  // Left to right: the pop-up buttons first, the mode and the roll last.
  EXPECT_LT(qh_test::drawn_text_centre("Armor")->x, qh_test::drawn_text_centre("Hull")->x);
  // Comparing x alone gives the order only because the strip fits on one row at the default width
  // of 1800.
  EXPECT_LT(qh_test::drawn_text_centre("Hull")->x, qh_test::drawn_text_centre("Show Hidden")->x);
  EXPECT_LT(qh_test::drawn_text_centre("Export")->x, qh_test::drawn_text_centre("Pen Check")->x);
  EXPECT_LT(qh_test::drawn_text_centre("Trajectory")->x, qh_test::drawn_text_centre("Roll")->x);
}

TEST_F(ControlStrip, ANarrowPaneWrapsTheStripSoThatEveryControlShows) {
  ship.hull_mesh_names[armor_common::armor_viewer_state::MeshCategory{}] = {"hull_01"};
  ship.splash_box_groups = {{"Citadel", {"Hull_SB_cit_1"}}};
  pane.trajectory_mode = true;
  // The number tells equal texts apart: "Splash" 0 is the pop-up button and "Splash" 1 the mode
  // button after it.
  const std::pair<const char*, std::size_t> labels[] = {
      {"Armor", 0},   {"Hull", 0},   {"Splash", 0},    {"Show Hidden", 0}, {"Gaps", 0},
      {"Display", 0}, {"Export", 0}, {"Pen Check", 0}, {"Trajectory", 0},  {"Continue past ricochet", 0},
      {"Splash", 1},  {"Roll", 0},
  };
  const struct {
    float width;
    bool one_row;
  } cases[] = {{1800, true}, {640, false}, {380, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    width = c.width;
    frame();
    for (const auto& [label, skip] : labels) {
      const auto at = qh_test::drawn_text_centre(label, skip);
      ASSERT_TRUE(at) << label;
      // The centre plus half the text's width is the label's right edge, which must not pass the
      // pane's edge. A label centred at 600 and 100 wide ends at 650 and would fail at width 640.
      EXPECT_LE(at->x + ImGui::CalcTextSize(label).x / 2, c.width) << label;
    }
    const auto roll = qh_test::drawn_text_centre("Roll");
    // The label's left edge less 120 pixels for the slider must still lie inside the pane, since
    // the slider is not text and can't be looked up.
    EXPECT_GE(roll->x - ImGui::CalcTextSize("Roll").x / 2 - 120, 0) << "the roll slider left of its label";
    // Checks both ways: at 1800 the first and last control must share a row, at 640 and 380 they
    // must not.
    EXPECT_EQ(roll->y == qh_test::drawn_text_centre("Armor")->y, c.one_row);
  }

  // The controls on a second row still take their clicks.
  width = 640;
  click("Continue past ricochet");
  EXPECT_TRUE(pane.continue_past_ricochet);
  // Trajectory mode has been on since the start of the test, so this click switches it off.
  click("Trajectory [ON]");
  EXPECT_FALSE(pane.trajectory_mode);
}

TEST(ControlStripLabels, GapsAndPenCheckCounts) {
  struct Case {
    bool show;
    std::uint64_t count;
    const char* text;
    std::optional<ThemeColor> colour;
  };
  // The first case has 12 edges but the overlay off, so neither count nor colour may appear. The
  // last keeps a zero count visible, with another icon and colour.
  const Case cases[] = {
      {false, 12, "\uE4E0 Gaps", std::nullopt},
      {true, 12, "\uE4E0 Gaps (12)", kAmber},
      {true, 0, "\uE182 Gaps (0)", kGreen},
  };
  for (const Case& c : cases) {
    const GapsLabel label = gaps_label(c.show, c.count);
    EXPECT_EQ(label.text, c.text);
    // Presence is compared first, so that a missing colour fails here and is never dereferenced
    // below.
    EXPECT_EQ(label.colour.has_value(), c.colour.has_value()) << c.text;
    if (label.colour && c.colour) {
      EXPECT_EQ(label.colour->dark[0], c.colour->dark[0]) << c.text;
    }
  }
  EXPECT_EQ(pen_check_label(0), "\uE1D6 Pen Check");
  EXPECT_EQ(pen_check_label(3), "\uE1D6 Pen Check (3)");
}

TEST_F(ControlStrip, GapsAreOrangeWithEdgesAndGreenWithoutInEitherTheme) {
  pane.show_gaps = true;
  pane.gap_edge_count = 12;
  frame();
  EXPECT_EQ(qh_test::drawn_text_colour("Gaps (12)"), rgb(kAmber.dark));
  pane.gap_edge_count = 0;
  frame();
  EXPECT_EQ(qh_test::drawn_text_colour("Gaps (0)"), rgb(kGreen.dark));
  // Changes the style in the middle of the test; the strip has to pick its colour from the current
  // theme in each frame.
  ImGui::StyleColorsLight();
  frame();
  EXPECT_EQ(qh_test::drawn_text_colour("Gaps (0)"), rgb(kGreen.light));
  pane.show_gaps = false;
  frame();
  // The expected value is read from the style now active, the light one.
  EXPECT_EQ(qh_test::drawn_text_colour("Gaps"), ImGui::GetColorU32(ImGuiCol_Text)) << "off: the usual text";
}

TEST_F(ControlStrip, TogglesFlipTheirFlagAndAskForARebuild) {
  click("Show Hidden");
  EXPECT_TRUE(pane.show_hidden);
  EXPECT_TRUE(out.overlays_changed) << "in the frame of the click";
  frame();
  // An idle frame after the click must not ask again, or the overlays would be rebuilt in every
  // frame.
  EXPECT_FALSE(out.overlays_changed) << "only then";
  click("Gaps");
  EXPECT_TRUE(pane.show_gaps);
  EXPECT_TRUE(out.overlays_changed);
  click("Show Hidden");
  EXPECT_FALSE(pane.show_hidden);
}

TEST_F(ControlStrip, TrajectoryAndSplashModesExcludeEachOtherWhenSwitchedOn) {
  // The splash data and the HE shell in the comparison list are both needed, or the Splash button
  // would be disabled and ignore the click.
  ship.splash = armor_common::splash::SplashData{};
  compare = {ship_with({AmmoType::Kind::HE})};
  // No skip is needed: this ship has no splash box groups, so the mode button is the only
  // "Splash".
  click("Splash");
  EXPECT_TRUE(pane.splash_mode);
  EXPECT_EQ(analysis_request, AnalysisTab{2});
  frame();
  EXPECT_TRUE(shown("Splash [ON]"));

  // The request is kept across frames, so it is cleared to make sure that the next one comes from
  // the Trajectory click.
  analysis_request.reset();
  click("Trajectory");
  EXPECT_TRUE(pane.trajectory_mode);
  EXPECT_FALSE(pane.splash_mode);
  EXPECT_EQ(analysis_request, AnalysisTab{1});
  frame();
  EXPECT_TRUE(shown("Trajectory [ON]"));
  EXPECT_TRUE(shown("Continue past ricochet")) << "shown while trajectory mode is on";

  analysis_request.reset();
  click("Trajectory [ON]");
  EXPECT_FALSE(pane.trajectory_mode);
  EXPECT_FALSE(pane.splash_mode) << "switching off touches nothing else";
  // Only switching a mode on asks for its analysis tab.
  EXPECT_FALSE(analysis_request);
  // No frame() comes before this, so it looks at the release frame itself.
  EXPECT_FALSE(shown("Continue past ricochet")) << "gone in the frame it is switched off";
}

TEST_F(ControlStrip, TheModeButtonsAreFilledWhileOn) {
  pane.trajectory_mode = true;
  frame();
  // The text turns dark on the filled button in the dark theme, and light in the light theme
  // below, the reverse of the usual text.
  EXPECT_EQ(qh_test::drawn_text_colour("Trajectory [ON]"), IM_COL32(24, 24, 22, 255));
  ImGui::StyleColorsLight();
  frame();
  EXPECT_EQ(qh_test::drawn_text_colour("Trajectory [ON]"), IM_COL32(244, 243, 239, 255));
}

TEST_F(ControlStrip, SplashModeNeedsSplashDataAndAnHeOrSapShell) {
  struct Case {
    bool splash_data;
    std::vector<PenCheckShip> compare;
    SplashModeState state;
    const char* hover;
  };
  // The first case has a fitting shell, so only the missing data can disable the button. In the
  // last, one CS shell among AP shells, on the second ship, is enough: every ship and shell
  // counts, not just the first.
  const std::vector<Case> cases = {
      {false, {ship_with({AmmoType::Kind::HE})}, SplashModeState::NoData, "No splash data for this ship"},
      {true, {}, SplashModeState::NoShells, "Add a ship with HE/SAP shells to the comparison list"},
      {true,
       {ship_with({AmmoType::Kind::AP}), ship_with({AmmoType::Kind::AP})},
       SplashModeState::NoShells,
       "Add a ship with HE/SAP shells to the comparison list"},
      {true,
       {ship_with({AmmoType::Kind::AP}), ship_with({AmmoType::Kind::AP, AmmoType::Kind::CS})},
       SplashModeState::Ready,
       "Click armor to visualize HE splash damage volume"},
  };
  for (const Case& c : cases) {
    // The ship is shared by the cases, so data set by one must be removed before the next.
    ship.splash.reset();
    if (c.splash_data) ship.splash = armor_common::splash::SplashData{};
    compare = c.compare;
    // The state is checked directly, then through the button's hover text and its response to a
    // click.
    EXPECT_EQ(splash_mode_state(ship, compare), c.state) << c.hover;
    hover("Splash");
    EXPECT_TRUE(shown(c.hover)) << c.hover;
    click("Splash");
    EXPECT_EQ(pane.splash_mode, c.state == SplashModeState::Ready) << "a disabled button takes no click: " << c.hover;
    // Left on, the mode would carry over into the next case and change its label and result.
    pane.splash_mode = false;
  }
}

TEST_F(ControlStrip, SplashModeLeftOnWhenTheShellsGoStaysOnButDisabledUntilTrajectory) {
  ship.splash = armor_common::splash::SplashData{};
  // Set directly, because the button can't switch it on here: the comparison list is empty, as if
  // the shells had been removed later.
  pane.splash_mode = true;
  frame();
  EXPECT_TRUE(shown("Splash [ON]"));
  click("Splash [ON]");
  EXPECT_TRUE(pane.splash_mode) << "disabled";
  // Trajectory clears the splash mode although the Splash button itself is disabled, so the user
  // is not stuck in it.
  click("Trajectory");
  EXPECT_FALSE(pane.splash_mode);
  EXPECT_TRUE(pane.trajectory_mode);
}

TEST_F(ControlStrip, ExportAndPenCheckHandTheirRequestsToTheTab) {
  // The chosen upgrade must travel with the request as `hull_upgrade`.
  pane.selected_upgrade = "B";
  compare = {ship_with({AmmoType::Kind::AP}), ship_with({AmmoType::Kind::HE})};
  frame();
  EXPECT_TRUE(shown("Pen Check (2)"));
  click("Export");
  // An ASSERT, since the lines below dereference the request.
  ASSERT_TRUE(export_request);
  EXPECT_EQ(export_request->param_index, "PASC001");
  EXPECT_EQ(export_request->ship_name, "Testship");
  EXPECT_EQ(export_request->hull_upgrade, "B");
  click("Pen Check");
  EXPECT_EQ(pen_checks, 1);
  EXPECT_FALSE(analysis_request) << "pen check only asks to flip the window";
}

TEST_F(ControlStrip, DisplayPopUpTogglesByClickAndByCtrlS) {
  ports.display_controls.display_toggles = [](ArmorPane&, const LoadedArmorShip&, std::optional<bool>&,
                                              std::optional<bool>) {
    ImGui::TextUnformatted("display toggles here");
    return false;
  };
  click("Display");
  // The click ends in the frame that opens the pop-up; its contents are looked for one frame
  // later.
  frame();
  EXPECT_TRUE(shown("display toggles here")) << "a click opens it";
  EXPECT_TRUE(shown("Save as defaults"));
  click("Display");
  frame();
  EXPECT_FALSE(shown("display toggles here")) << "a second click closes it";

  toggle_display = true;
  frame();
  toggle_display = false;
  frame();
  EXPECT_TRUE(shown("display toggles here")) << "Ctrl+S opens it";
  toggle_display = true;
  frame();
  toggle_display = false;
  frame();
  EXPECT_FALSE(shown("display toggles here")) << "and closes it";

  // A click and Ctrl+S in one frame toggle it twice.
  frame();
  const auto at = qh_test::drawn_text_centre("Display");
  ASSERT_TRUE(at);
  frame(*at);
  frame(*at, true);
  // Set in the release frame, the one in which the button counts as clicked. Closed, opened,
  // closed again: the pop-up must end as it began.
  toggle_display = true;
  frame(*at);
  toggle_display = false;
  frame();
  EXPECT_FALSE(shown("display toggles here"));
}

TEST_F(ControlStrip, TheRicochetOptionAndTheRollAskForTheShotsToBeFiredAgain) {
  pane.trajectory_mode = true;
  click("Continue past ricochet");
  EXPECT_TRUE(pane.continue_past_ricochet);
  // Of the three answers, the option gives Refire. Rolling gives Reaim if the pane has shots and
  // None if it has not.
  EXPECT_EQ(out.arcs, ArcRefresh::Refire);

  // The roll slider: a press on its left end sets -25 degrees. Its value stands between it and its label.
  frame();
  const auto roll = qh_test::drawn_text_centre("Roll");
  ASSERT_TRUE(roll);
  // The value's text at -25.0 degrees, with the spacing on both sides of it, is the gap between
  // the slider and its label.
  const float value = ImGui::CalcTextSize("-25.0\u00B0").x + 2 * ImGui::GetStyle().ItemInnerSpacing.x;
  // Works back from the label's centre: half its width gives its left edge, the gap gives the
  // slider's right edge, and 116 more lands just inside the left end.
  const ImVec2 slider_left{roll->x - ImGui::CalcTextSize("Roll").x / 2 - value - 116, roll->y};
  frame(slider_left);
  frame(slider_left, true);
  EXPECT_LT(pane.viewport.roll, -0.3F);
  EXPECT_EQ(out.arcs, ArcRefresh::None) << "no shots, nothing to aim again";
  // Lets go of the slider, so that the press further right is a new one.
  frame(slider_left);
  // An empty trajectory will do, since what matters is whether the pane has any.
  pane.trajectories.emplace_back();
  // 90 pixels right of the first press is past the slider's middle, where the roll turns positive.
  const ImVec2 slider_right{slider_left.x + 90, roll->y};
  frame(slider_right);
  frame(slider_right, true);
  EXPECT_GT(pane.viewport.roll, 0.0F);
  EXPECT_EQ(out.arcs, ArcRefresh::Reaim);
  EXPECT_TRUE(pane.viewport.needs_redraw);
}

TEST_F(ControlStrip, ThePopUpsListTheirBodiesAndReportChangesAndTheHoveredRow) {
  ship.hull_mesh_names[armor_common::armor_viewer_state::MeshCategory{}] = {"hull_01"};
  ship.splash_box_groups = {{"Citadel", {"Hull_SB_cit_1"}}};
  pane.show_splash_boxes = true;
  // Sets both result fields, so the checks below show that the strip passes each of them on to
  // `out`.
  ports.display_controls.armor_zone_controls_ui = [](ArmorPane&, const LoadedArmorShip&, const MaterialNameFn&) {
    ImGui::TextUnformatted("zone list");
    ControlsResult result;
    result.changed = true;
    result.highlight = HighlightTarget{};
    return result;
  };
  ports.display_controls.splash_box_controls_ui = [](ArmorPane&, const LoadedArmorShip&) {
    ImGui::TextUnformatted("box list");
    return ControlsResult{};
  };
  // The hull rows report through the reference parameter instead of a result, and the strip hands
  // it on as `hull_changed`, apart from `overlays_changed`.
  ports.hull_rows.hull_visibility_buttons = [](const std::vector<std::string>&, HullPartVisibility&, bool&,
                                               bool& changed) {
    ImGui::TextUnformatted("hull rows");
    changed = true;
  };
  click("Armor");
  frame();  // a pop-up that sizes itself shows from its second frame
  EXPECT_TRUE(shown("zone list"));
  EXPECT_TRUE(out.overlays_changed);
  EXPECT_TRUE(out.highlight);
  click("Armor");
  click("Hull");
  frame();
  EXPECT_TRUE(shown("hull rows"));
  EXPECT_TRUE(out.hull_changed);
  click("Hull");
  frame();
  EXPECT_FALSE(shown("hull rows"));
  // The ship has box groups, so the first "Splash" is the pop-up button and not the mode.
  click("Splash");
  frame();
  EXPECT_TRUE(shown("box list"));
}

// Each pop-up with something to show and the text that says it is open.
class ControlStripPopUps : public ControlStrip {
 protected:
  // Runs after the base constructor has set up the ship. Each body is a text that no button
  // carries, so finding it proves that its pop-up is open, and none of them reports a change.
  ControlStripPopUps() {
    ship.hull_mesh_names[armor_common::armor_viewer_state::MeshCategory{}] = {"hull_01"};
    ship.splash_box_groups = {{"Citadel", {"Hull_SB_cit_1"}}};
    ports.display_controls.armor_zone_controls_ui = [](ArmorPane&, const LoadedArmorShip&, const MaterialNameFn&) {
      ImGui::TextUnformatted("zone list");
      return ControlsResult{};
    };
    ports.display_controls.splash_box_controls_ui = [](ArmorPane&, const LoadedArmorShip&) {
      ImGui::TextUnformatted("box list");
      return ControlsResult{};
    };
    ports.hull_rows.hull_visibility_buttons = [](const std::vector<std::string>&, HullPartVisibility&, bool&, bool&) {
      ImGui::TextUnformatted("hull rows");
    };
    ports.display_controls.display_toggles = [](ArmorPane&, const LoadedArmorShip&, std::optional<bool>&,
                                                std::optional<bool>) {
      ImGui::TextUnformatted("display toggles");
      return false;
    };
  }
  // Opens the pop-up of the button `label` (the `skip`-th text so written) and checks it shows `body`.
  void open(std::string_view label, std::size_t skip, std::string_view body) {
    // Needs the pop-up closed beforehand, as the click would otherwise close it. Callers wrap this
    // in ASSERT_NO_FATAL_FAILURE, because a failed ASSERT here would not stop them.
    click(label, skip);
    frame();
    ASSERT_TRUE(shown(body)) << label;
  }
  struct PopUp {
    const char* button;
    std::size_t skip;
    const char* body;
  };
  static constexpr PopUp kPopUps[] = {{"Armor", 0, "zone list"},
                                      {"Hull", 0, "hull rows"},
                                      {"Splash", 0, "box list"},
                                      {"Display", 0, "display toggles"}};
};

TEST_F(ControlStripPopUps, EscapeClosesEachPopUp) {
  for (const auto& popup : kPopUps) {
    SCOPED_TRACE(popup.button);
    ASSERT_NO_FATAL_FAILURE(open(popup.button, popup.skip, popup.body));
    // Escape is down for this one frame; the plain frame() after it lets the key go.
    gui.frame([&] { draw(); }, qh_test::HeldKeys{false, false, false, {ImGuiKey_Escape}});
    frame();
    EXPECT_FALSE(shown(popup.body));
  }
}

TEST_F(ControlStripPopUps, AClickOutsideClosesThePopUpAndReachesWhatItLandsOn) {
  for (const auto& popup : kPopUps) {
    SCOPED_TRACE(popup.button);
    ASSERT_NO_FATAL_FAILURE(open(popup.button, popup.skip, popup.body));
    // The flag flips on each pass of the loop, so the test compares it with its last value and not
    // with true.
    const bool before = pane.show_hidden;
    click("Show Hidden");
    EXPECT_NE(pane.show_hidden, before) << "one click closes the pop-up and presses the button";
    // Checked without another frame: the pop-up must be gone by the time the button is released.
    EXPECT_FALSE(shown(popup.body));
  }
  // A click on another pop-up's button closes the open one and opens that one.
  ASSERT_NO_FATAL_FAILURE(open("Armor", 0, "zone list"));
  click("Hull");
  frame();
  EXPECT_TRUE(shown("hull rows"));
  EXPECT_FALSE(shown("zone list"));
  // A click on its own button still closes it, and a click inside leaves it open.
  click("Hull");
  frame();
  EXPECT_FALSE(shown("hull rows"));
  ASSERT_NO_FATAL_FAILURE(open("Display", 0, "display toggles"));
  click("display toggles");
  frame();
  EXPECT_TRUE(shown("display toggles"));
}

TEST_F(ControlStrip, TheToolbarHasThePopUpsAndTheRollOnly) {
  ship.hull_mesh_names[armor_common::armor_viewer_state::MeshCategory{}] = {"hull_01"};
  ship.splash_box_groups = {{"Citadel", {"Hull_SB_cit_1"}}};
  // Empty until the port is called, which tells "never called" from "called without a stored
  // value"; the comparison with false below fails on the first.
  std::optional<bool> legend_switch_offered;
  // Captures a local by reference, so this port may be called only while the test body runs.
  ports.display_controls.display_toggles = [&](ArmorPane&, const LoadedArmorShip&, std::optional<bool>&,
                                               std::optional<bool> stored) {
    legend_switch_offered = stored.has_value();
    return true;
  };
  ToolbarOutput toolbar;
  // Replaces the fixture's draw(). The toolbar is given the pane and the ship but no viewer, so it
  // has nowhere to put an analysis or export request.
  const auto draw_toolbar = [&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({1800, 400});
    ImGui::Begin("toolbar", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    toolbar = show_toolbar({pane, ship}, ports);
    ImGui::End();
  };
  gui.frame(draw_toolbar);
  for (const char* label : {"Armor", "Hull", "Splash", "Display", "Roll"}) EXPECT_TRUE(shown(label)) << label;
  for (const char* label : {"Show Hidden", "Gaps", "Export", "Pen Check", "Trajectory"})
    EXPECT_FALSE(shown(label)) << label;
  EXPECT_FALSE(shown("Splash", 1)) << "no splash mode";

  const auto display = qh_test::drawn_text_centre("Display");
  ASSERT_TRUE(display);
  // The fixture's own click() would draw the strip instead of the toolbar, so the click goes
  // through `gui` with this draw function.
  gui.click(draw_toolbar, *display);
  gui.frame(draw_toolbar);
  EXPECT_EQ(legend_switch_offered, false) << "no legend switch";
  // Comes from the true that the display port returned in the last frame.
  EXPECT_TRUE(toolbar.overlays_changed);
  EXPECT_FALSE(shown("Pop out"));
  EXPECT_FALSE(shown("Save as defaults"));
}

}  // namespace
