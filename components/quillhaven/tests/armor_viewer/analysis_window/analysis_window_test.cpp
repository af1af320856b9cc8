// The window "Analysis": the comparison list (folded search, at most ten candidates, additions before the
// removal), the Ships and Splash rows, the Trajectory tab's listing and requests, and what a closed window
// or an undrawn Trajectory tab hands back.
#include "quillhaven/armor_viewer/analysis_window/analysis_window.hpp"

#include "../../../src/armor_viewer/analysis_window/trajectory_tab.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/cjk_glyphs.hpp"
#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"
#include "../../support/locale_scope.hpp"
#include "../../support/reachable.hpp"
#include "../../support/slider_grabs.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_viewer::analysis_window;
using namespace quillhaven::armor_viewer;
using namespace quillhaven::armor_viewer::analysis;
using namespace quillhaven::armor_viewer::tab;
namespace gp = dovuzeruro::game_params;
using armor_common::armor_viewer_state::ArmorPane;
using armor_common::armor_viewer_state::ArmorViewerState;
using armor_common::armor_viewer_state::ShotTrajectory;
using dovuzeruro::ballistics::AmmoType;
using dovuzeruro::ballistics::PenetrationOutcome;

// Sets just enough for a row of text. The penetration arguments stay empty unless given, which is
// how the tests get "n/a pen". Mass, muzzle speed, drag, normalization and fuse threshold keep
// their defaults, so a test that needs a shell fit for simulation has to fill them in itself. The
// type's text is only set for the kind Other.
ShellParams shell(AmmoType::Kind kind, float caliber, std::optional<float> he = {}, std::optional<float> sap = {}) {
  ShellParams s;
  s.name = "shell";
  s.ammo_type = AmmoType{kind, kind == AmmoType::Kind::Other ? "torpedo" : ""};
  s.caliber = caliber;
  s.he_penetration = he;
  s.cs_penetration = sap;
  s.krupp = 2574;
  return s;
}

// The diameter is in metres here, while a compared shell's caliber is in millimetres: 0.203 shows
// up as "AP 203mm" in the Ships tab. Vehicles refer to a projectile by the name given here, not by
// its id or its index "P1".
gp::Param projectile(std::uint64_t id, std::string name, std::string type, float diameter_m, float he_pen) {
  gp::Projectile p;
  p.ammo_type = std::move(type);
  p.bullet_diametr = diameter_m;
  p.alpha_piercing_he = he_pen;
  return gp::Param{gp::GameParamId{id}, "P" + std::to_string(id), std::move(name), std::nullopt, "", p};
}

// The shell names are only stored, not checked, so a vehicle can name a projectile that does not
// exist. The configuration has to be emplaced before its ammunition can be filled.
gp::Param vehicle(std::uint64_t id, std::string index, std::string name, std::vector<std::string> shells) {
  gp::Vehicle v;
  v.level = 8;
  v.config_data.emplace();
  v.config_data->main_battery_ammo.insert(shells.begin(), shells.end());
  return gp::Param{
      gp::GameParamId{id}, std::move(index), std::move(name), gp::ParamSpecies{gp::Species::Cruiser}, "Japan", v};
}

// Three ships with shells (S1 to S3) and one whose shell is missing (S4).
std::shared_ptr<const gp::GameMetadataProvider> sample_provider() {
  // Each ship has two keys: the index ("S1"), which the catalogue and the add requests use, and
  // the parameter name ("PJSC001_Mogami"), which a compared ship stores. The tests depend on the
  // two being different, because matching them takes the provider.
  std::vector<gp::Param> params{projectile(1, "HE_203", "HE", 0.203F, 34),
                                projectile(2, "AP_203", "AP", 0.203F, 0),
                                vehicle(10, "S1", "PJSC001_Mogami", {"HE_203", "AP_203"}),
                                vehicle(11, "S2", "PJSC002_Myoko", {"AP_203"}),
                                vehicle(12, "S3", "PJSC003_Oyodo", {"HE_203"}),
                                vehicle(13, "S4", "PJSC004_Broken", {"NoSuchShell"})};
  return gp::GameMetadataProvider::from_parts(std::move(params), {});
}

// A compared ship without shells, enough for tests that look at names and positions only. Tests
// about shells fill the list afterwards.
PenCheckShip compared(std::string name, std::string display) {
  PenCheckShip ship;
  ship.name = std::move(name);
  ship.display_name = std::move(display);
  return ship;
}

state::palette::ShipList catalogue(std::vector<state::palette::ShipListSource> ships) {
  return state::palette::build_ship_list(std::move(ships));
}

// Covers three rules of the candidate search: how the text is matched, which ships are left out,
// and where the list is cut.
TEST(ComparisonCandidates, FoldedSearchSkipsComparedShipsAndKeepsTenInCatalogueOrder) {
  std::vector<state::palette::ShipListSource> ships;
  // Twelve ships Y10 to Y21 match the search. With Y10 already compared eleven remain, so the
  // limit of ten must cut exactly Y21. Two-digit numbers keep the order of the names the same as
  // the order of the numbers.
  for (int i = 0; i < 12; ++i) {
    ships.push_back({"Y" + std::to_string(10 + i), "\u014Cyodo " + std::to_string(10 + i), "japan",
                     state::palette::ShipClass::Cruiser, 8});
  }
  ships.push_back({"S1", "Mogami", "japan", state::palette::ShipClass::Cruiser, 8});
  const auto list = catalogue(std::move(ships));
  // Y10 is compared under its index; the provider knows nothing of the others.
  const std::vector<PenCheckShip> taken{compared("Y10", "\u014Cyodo 10")};

  // The query has an acute accent and capitals, the names a macron and small letters. Both sides
  // have to be folded to plain "oyodo" for a match, and "Mogami" must not slip in.
  const auto found = comparison_candidates(list, "\u00D3YODO", taken, nullptr);
  std::vector<std::string> keys;
  for (const auto& ship : found) keys.push_back(ship.identifier);
  EXPECT_EQ(keys, (std::vector<std::string>{"Y11", "Y12", "Y13", "Y14", "Y15", "Y16", "Y17", "Y18", "Y19", "Y20"}));
  // An empty search offers nothing, rather than the first ten ships.
  EXPECT_TRUE(comparison_candidates(list, "", {}, nullptr).empty());

  // A compared ship is known by its parameter name, which the provider ties to the catalogue's index.
  const auto provider = sample_provider();
  const std::vector<PenCheckShip> mogami{compared("PJSC001_Mogami", "Mogami")};
  EXPECT_TRUE(comparison_candidates(list, "mog", mogami, provider.get()).empty());
  // The same search with nothing compared finds the ship, so the empty result before it comes from
  // the exclusion and not from a failed match.
  EXPECT_EQ(comparison_candidates(list, "mog", {}, provider.get()).size(), 1U);
}

// Works on a plain list and counter, without a window. The counter goes up once for each change
// that really happens, not once per call.
TEST(ShipsRequests, AdditionsComeBeforeTheRemovalAndEveryChangeRaisesTheGeneration) {
  const auto provider = sample_provider();
  std::vector<PenCheckShip> ships{compared("a", "A"), compared("b", "B"), compared("c", "C")};
  std::uint64_t generation = 7;
  // Of the three keys only S3 yields a ship: S4 exists but its shell does not resolve, and
  // "missing" is unknown. The new ship goes to the end, so index 1 still means "b" when the
  // removal runs: a, b, c, Oyodo becomes a, c, Oyodo. The counter goes from 7 to 8 to 9.
  apply_ships_requests(ships, generation, {{"S3", "S4", "missing"}, 1, false}, provider.get());
  std::vector<std::string> names;
  for (const auto& ship : ships) names.push_back(ship.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "c", "PJSC003_Oyodo"}));
  EXPECT_EQ(generation, 9U) << "one addition, one removal; keys without an entry are dropped";

  // Without a provider the key S1 cannot be resolved. The list keeps its three ships and the
  // counter stays at 9, which the final check of 10 relies on.
  apply_ships_requests(ships, generation, {{"S1"}, std::nullopt, false}, nullptr);
  EXPECT_EQ(ships.size(), 3U) << "nothing is added without game data";
  // Index 5 lies past the three ships and is ignored, while the clear flag empties the list. That
  // counts as one change however many ships go, so the counter moves from 9 to 10.
  apply_ships_requests(ships, generation, {{}, 5, true}, provider.get());
  EXPECT_TRUE(ships.empty());
  EXPECT_EQ(generation, 10U) << "a removal past the end does nothing";
}

// Each ammo type shows its own figure: krupp for AP, penetration for HE and SAP. A type with no
// such figure gives an empty line.
TEST(ShipsRows, ShellLinesByAmmoType) {
  struct Case {
    ShellParams shell;
    std::string line;
  };
  // 34.5 is exact in binary floating point, so it is a real tie: rounding to even gives 34, where
  // rounding half up would give 35.
  const std::vector<Case> cases{
      {shell(AmmoType::Kind::AP, 406), "  AP 406mm \u2014 2574 krupp"},
      {shell(AmmoType::Kind::HE, 203, 34.5F), "  HE 203mm \u2014 34mm pen"},  // ties to even
      {shell(AmmoType::Kind::HE, 152), "  HE 152mm \u2014 n/a pen"},
      {shell(AmmoType::Kind::CS, 76, std::nullopt, 38), "  SAP 76mm \u2014 38mm pen"},
      {shell(AmmoType::Kind::Other, 533), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(compared_shell_line(c.shell), c.line) << c.line;
}

// Checks the comparison behind a Splash row as well as its text, with values picked so that IFHE
// decides the result.
TEST(SplashRows, PenetrationAgainstTheBoxWithIfheMarkingEveryRow) {
  PenCheckShip ship = compared("x", "Kongo");
  ship.shells = {shell(AmmoType::Kind::AP, 356), shell(AmmoType::Kind::HE, 356, 57),
                 shell(AmmoType::Kind::CS, 152, std::nullopt, 40), shell(AmmoType::Kind::HE, 127)};
  const std::vector<PenCheckShip> ships{ship};
  // The AP shell is left out, so three of the four remain. Each entry points into the ships' own
  // shell vectors instead of holding a copy, so the ships must outlive the entries and must not be
  // changed while these are in use.
  const auto shells = collect_he_sap_shells(ships);
  ASSERT_EQ(shells.size(), 3U);
  EXPECT_EQ(shells[0].shell, &ships[0].shells[1]);

  // 57 mm raised by a quarter is 71.25 mm: enough for 70 mm, and written as 71. Without IFHE the
  // same shell stays at 57 and fails.
  EXPECT_EQ(splash_shell_row(shells[0], 70, true), (SplashShellRow{true, "Kongo 356mm HE \u2014 71mm pen (IFHE)"}));
  EXPECT_EQ(splash_shell_row(shells[0], 70, false), (SplashShellRow{false, "Kongo 356mm HE \u2014 57mm pen"}));
  // 45 mm is chosen to tell the two apart: 40 mm raised by a quarter would be 50 and would pass.
  // The label still carries the IFHE mark although the value is unchanged.
  EXPECT_EQ(splash_shell_row(shells[1], 45, true), (SplashShellRow{false, "Kongo 152mm SAP \u2014 40mm pen (IFHE)"}))
      << "IFHE never raises SAP";
  // A missing value counts as 0 and equality is enough to penetrate, so 0 against 0 passes and 0
  // against 1 does not.
  EXPECT_TRUE(splash_shell_row(shells[2], 0, false).penetrates) << "a box of 0 mm falls to a shell without a value";
  EXPECT_FALSE(splash_shell_row(shells[2], 1, false).penetrates);
}

// A shot through five 25 mm plates of the citadel. Kongo's first AP shell ricochets at plate 2, its second
// arms at plate 1 and detonates behind plate 4; its HE shell is not simulated.
ShotTrajectory five_plate_shot() {
  ShotTrajectory shot;
  // The number deliberately differs from the shot's position in the pane. Requests must name
  // position 0, not this 3.
  shot.number = 3;
  shot.range_km = 10;
  shot.total_thickness = 125;
  // Five times 25 mm makes up the total of 125 set above. The equal plates make the listed sum
  // easy to read: four listed plates give 100.
  for (int i = 0; i < 5; ++i) {
    armor_common::armor_viewer_state::PlateHit hit;
    hit.zone = "Cit";
    hit.material = "ST";
    hit.thickness = 25;
    hit.angle_degrees = 10;
    shot.plates.push_back(hit);
  }
  armor_common::armor_viewer_state::PlateOutcome passed;
  passed.outcome = armor_common::armor_viewer_state::PlateOutcome::Outcome::Penetrated;
  passed.kind = armor_common::armor_viewer_state::PlateOutcome::kNormalized;
  passed.penetration = 300;
  passed.effective_thickness = 25;
  passed.speed_before = 450;
  // Copies the passed plate and changes only how it ended, so penetration, effective thickness and
  // speed stay filled in.
  armor_common::armor_viewer_state::PlateOutcome ricochet = passed;
  ricochet.outcome = armor_common::armor_viewer_state::PlateOutcome::Outcome::Stopped;
  ricochet.kind = armor_common::armor_viewer_state::PlateOutcome::kRicochet;

  // The first two numbers tell the results apart: the first is the same for all three shells, the
  // second counts them up from 0.
  armor_common::armor_viewer_state::ShotShellResult bounced{0, 0, "Kongo", shell(AmmoType::Kind::AP, 356), std::nullopt,
                                                            {}};
  bounced.outcome.emplace();
  // Plate positions count from zero here and from one on screen, so 2 is shown as "#3". The shell
  // has outcomes for plates 0 to 2 only, as it goes no further.
  bounced.outcome->stopped_at = 2;
  bounced.outcome->plates = {passed, passed, ricochet};
  armor_common::armor_viewer_state::ShotShellResult fused{0, 1, "Kongo", shell(AmmoType::Kind::AP, 356), std::nullopt,
                                                          {}};
  fused.outcome.emplace();
  // Armed at position 1 and detonated after position 4, this shell passes all five plates, so it
  // needs five plate outcomes. The flag on plate 1 has to agree with the arming position. The
  // travel of 3.3 m appears as "3.3m after plate #2".
  fused.outcome->fuse_armed_at = 1;
  fused.outcome->detonated_after = 4;
  fused.outcome->fuse_travel_m = 3.3F;
  fused.outcome->plates = {passed, passed, passed, passed, passed};
  fused.outcome->plates[1].fuse_armed_here = true;
  armor_common::armor_viewer_state::ShotShellResult he{0, 2, "Kongo", shell(AmmoType::Kind::HE, 356, 57), std::nullopt,
                                                       {}};
  // The leading 2 is the position of the first end, where the ricochet happens. Plates past it are
  // dropped from the list unless a shell detonates there. The last value repeats the shot's range.
  shot.shell_results = armor_common::armor_viewer_state::ArcResults{2, {bounced, fused, he}, 1, 10};
  return shot;
}

// With the first end at position 2, plates 0 to 2 are listed in full. Plate 3 has nothing to
// report and is hidden; plate 4 comes back because the second shell detonates behind it.
TEST(TrajectoryListing, PlatesPastTheFirstEndShowOnlyForADetonation) {
  const ShotTrajectory shot = five_plate_shot();
  const std::vector<PlateListing> expected{PlateListing::Full, PlateListing::Full, PlateListing::Full,
                                           PlateListing::Hidden, PlateListing::DetonationOnly};
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(plate_listing(shot, k), expected[k]) << k;

  // Without results there is no first end, so nothing may be hidden.
  ShotTrajectory not_computed = shot;
  not_computed.shell_results.reset();
  EXPECT_EQ(plate_listing(not_computed, 4), PlateListing::Full);
}

// The summary counts the plates the list shows and adds up their armor, whatever else the line crossed.
TEST(TrajectoryListing, TheSummaryCountsTheListedPlates) {
  // The locale is shared by the whole process. It is set here because the expected texts are
  // English, and set back at the end because later tests read English without choosing it.
  quillhaven_i18n::set_current_locale("en");
  ShotTrajectory two_of_four;  // every shell ends at the second plate
  two_of_four.range_km = 0.5F;
  // The plates sum to 304 mm. Ending at position 1 lists 127 + 25 = 152, ending at position 0
  // lists 127, and without results all four count. Unequal leading plates make a wrong cut show up
  // in the sum.
  for (const float thickness : {127.0F, 25.0F, 76.0F, 76.0F}) {
    armor_common::armor_viewer_state::PlateHit hit;
    hit.thickness = thickness;
    two_of_four.plates.push_back(hit);
  }
  two_of_four.total_thickness = 304;
  // No shells are given, so no detonation can bring a later plate back. Only the first end,
  // position 1, decides what is listed.
  two_of_four.shell_results = armor_common::armor_viewer_state::ArcResults{1, {}, 1, 0.5F};
  ShotTrajectory first_only = two_of_four;
  first_only.range_km = 10;
  first_only.shell_results->first_end = 0;
  ShotTrajectory not_computed = two_of_four;
  not_computed.shell_results.reset();

  const std::pair<ShotTrajectory, std::string_view> cases[] = {
      {two_of_four, "2 hits, 152mm @ 0.5km"},
      {first_only, "1 hit, 127mm @ 10.0km"},
      {not_computed, "4 hits, 304mm @ 0.5km"},
      {five_plate_shot(), "4 hits, 100mm @ 10.0km"},  // #4 is hidden, #5 shown for its detonation
  };
  for (const auto& [shot, text] : cases) EXPECT_EQ(arc_summary_text(shot), text);
  // The heading counts from one while its argument counts from zero.
  EXPECT_EQ(arc_heading_text(1), "Arc 2");

  // German puts each figure behind a label of its own, so the wording need not change between one
  // hit and several.
  quillhaven_i18n::set_current_locale("de");
  EXPECT_EQ(arc_summary_text(two_of_four), "Treffer: 2  Panzerung: 152mm  Entfernung: 0.5km");
  quillhaven_i18n::set_current_locale("en");
}

// Runs the real window frame by frame without a display. Tests set the viewer's state, draw, and
// then look up the drawn texts or read the returned requests. A click goes to the place where an
// earlier frame drew its text, so the layout has to hold still between frames.
class AnalysisWindowFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pane 1 is both present and active. Tests that need no active pane change only the active
    // number and leave this pane in place.
    viewer.panes.emplace(1, ArmorPane::create(1, {}));
    viewer.active_pane = 1;
    viewer.analysis_open = true;
    viewer.assets =
        armor_common::armor_viewer_state::AssetsLoaded{std::make_shared<const dovuzeruro::model_export::ShipAssets>(
            dovuzeruro::model_export::ShipAssets{{}, dovuzeruro::data::VirtualPath(nullptr), sample_provider(), {}})};
    // The identifiers match the indexes in the sample provider, so a clicked candidate can be
    // resolved to a ship with shells. The accented name differs from the provider's plain "Myoko".
    catalog.nations = catalogue({{"S1", "Mogami", "japan", state::palette::ShipClass::Cruiser, 8},
                                 {"S2", "My\u014Dk\u014D", "japan", state::palette::ShipClass::Cruiser, 8},
                                 {"S3", "Oyodo", "japan", state::palette::ShipClass::Cruiser, 8}});
  }

  // Draws one frame and returns what the window asked for in that frame alone. Requests from
  // earlier frames are not collected, so a test must keep the output of the very frame it cares
  // about.
  AnalysisPanelOutput frame(std::optional<ImVec2> mouse = std::nullopt, bool down = false) {
    AnalysisPanelOutput output;
    const auto draw = [&] {
      // Pinning the window to the corner in every frame keeps positions found in one frame valid
      // in the next.
      ImGui::SetNextWindowPos({0, 0});
      output = show_analysis_window({viewer, material_name, &catalog});
      // From the next frame on tall enough for every row of the test shots: texts outside it are not drawn.
      if (viewer.analysis_open) ImGui::SetWindowSize("Analysis###analysis_panel", window_size);
    };
    if (mouse) {
      ui.frame(draw, *mouse, down);
    } else {
      ui.frame(draw);
    }
    return output;
  }
  // Presses the drawn text as a user would, over three frames; the output of the frame it fired in.
  AnalysisPanelOutput press(std::string_view text) {
    // Draws once first so that the text is looked up in the current state. Then the mouse hovers,
    // goes down and comes up at the same spot. ImGui's ordinary buttons fire on release, so the
    // last frame's output is the one returned.
    frame();
    const auto at = qh_test::drawn_text_centre(text);
    EXPECT_TRUE(at) << text;
    // A text that was not drawn fails the check but does not end the test. The caller gets an
    // output without requests.
    if (!at) return {};
    frame(*at, false);
    frame(*at, true);
    return frame(*at, false);
  }
  // Brings the tab to the front, with a frame for the dock to lay it out.
  void show(AnalysisTab tab) {
    // If the dock has no such tab, the front tab stays as it is and only a frame is drawn.
    if (const auto at = state::dock::find_tab(viewer.analysis_dock, tab))
      state::dock::set_active(viewer.analysis_dock, *at);
    frame();
  }
  // Reaches pane 1 whichever pane is active, so tests can go on filling it while the active number
  // points elsewhere.
  ArmorPane& pane() { return viewer.panes.at(1); }

  qh_test::HeadlessImGui ui{1280, 2000};
  // Kept as a member so that a test can narrow the window. The height fits inside the 2000 pixels
  // of the display.
  ImVec2 window_size{600, 1900};
  ArmorViewerState viewer = ArmorViewerState::create();
  ShipCatalog catalog;
  // The prefix marks every name that went through this lookup: material "ST" has to appear as
  // "mat:ST", and a bare "ST" would show that the lookup was skipped.
  MaterialNameFn material_name = [](std::string_view key) { return "mat:" + std::string(key); };
};

// Follows a ship from the search text through the click into the viewer's state, then through IFHE
// and the clearing of the list.
TEST_F(AnalysisWindowFrames, ACandidateClickedInTheShipsTabJoinsTheComparison) {
  viewer.compare_search = "myo";
  frame();
  // The searched text stops before the accented letter, so the check does not depend on the font
  // having it.
  EXPECT_TRUE(qh_test::drawn_text_centre("VIII My"));  // the folded search found the accented name
  press("VIII My");
  ASSERT_EQ(viewer.compare_ships.size(), 1U);
  EXPECT_EQ(viewer.compare_ships[0].name, "PJSC002_Myoko");
  // Adding the ship raises the version from 0 to 1 and also empties the search, which closes the
  // candidate list.
  EXPECT_EQ(viewer.compare_version, 1U);
  EXPECT_TRUE(viewer.compare_search.empty());
  frame();
  EXPECT_TRUE(qh_test::drawn_text_centre("AP 203mm"));

  // Switching IFHE leaves the version alone: it still reads 1 before the clearing and 2 after it.
  press("IFHE (+25% HE penetration)");
  EXPECT_TRUE(viewer.ifhe);
  press("Clear all");
  EXPECT_TRUE(viewer.compare_ships.empty());
  EXPECT_EQ(viewer.compare_version, 2U);
  frame();
  EXPECT_TRUE(qh_test::drawn_text_centre("Search and add ships above to compare penetration"));
}

// Passed to ImGui as a label, "##2" would be cut off and two equal names would share one id; used
// as a format, "%s" would be read as a placeholder. Both names must appear whole, and a click must
// reach the right one.
TEST_F(AnalysisWindowFrames, NamesFromTheGameAreShownAsTheyStand) {
  // Two candidates of the same name, one with ImGui's id marker and a format sign in it.
  catalog.nations = catalogue({{"S1", "Mo%sgami##2", "japan", state::palette::ShipClass::Cruiser, 8},
                               {"S3", "Mo%sgami##2", "japan", state::palette::ShipClass::Cruiser, 8}});
  viewer.compare_search = "mo%s";
  frame();
  EXPECT_TRUE(qh_test::drawn_text_centre("VIII Mo%sgami##2"));
  EXPECT_TRUE(qh_test::drawn_text_centre("VIII Mo%sgami##2", 1));
  // Picks the first of the two equal texts. The ship that joins carries the provider's name for
  // S1, which shows that the identifier is used and not the displayed name.
  press("VIII Mo%sgami##2");
  ASSERT_EQ(viewer.compare_ships.size(), 1U);
  EXPECT_EQ(viewer.compare_ships[0].name, "PJSC001_Mogami") << "the first of the two, by its own id";
}

// Requests must come only from controls that were drawn in the same frame. The first press shows
// that the control works while its tab is in front.
TEST_F(AnalysisWindowFrames, AClosedWindowDrawsNothingAndReturnsNoRequests) {
  pane().trajectories = {five_plate_shot()};
  show(kTrajectoryTab);
  EXPECT_TRUE(press("Clear All").clear_all);

  // Closed by its close button: from the next frame on nothing is drawn.
  frame();
  // The close button has no text to look up, so its centre is worked out from the window's top
  // right corner: inwards by the frame padding and half the font size on both axes.
  const ImVec2 corner = ImGui::FindWindowByName("Analysis###analysis_panel")->Rect().GetTR();
  const ImVec2 close(corner.x - ImGui::GetStyle().FramePadding.x - ImGui::GetFontSize() / 2,
                     corner.y + ImGui::GetStyle().FramePadding.y + ImGui::GetFontSize() / 2);
  frame(close, false);
  frame(close, true);
  frame(close, false);
  EXPECT_FALSE(viewer.analysis_open);
  frame();
  EXPECT_FALSE(qh_test::drawn_text_centre("Clear All"));

  // Open on another tab: the Trajectory tab's requests are not drawn, so none come back.
  viewer.analysis_open = true;
  // The pane still has its shot here, so a missing request is due to the tab being behind another
  // and not to an empty list.
  show(kShipsTab);
  EXPECT_EQ(frame().delete_arc, std::nullopt);
}

// Each request pairs the shot's position in the pane with the new value. Position 0 is expected
// throughout although the shot is number 3.
TEST_F(AnalysisWindowFrames, TrajectoryControlsBecomeRequestsForTheActivePane) {
  pane().trajectories = {five_plate_shot()};
  pane().trajectories[0].isolate_zones = true;
  show(kTrajectoryTab);
  frame();
  EXPECT_TRUE(qh_test::drawn_text_centre("4 hits, 100mm @ 10.0km"));
  EXPECT_TRUE(qh_test::drawn_text_centre("#3"));
  EXPECT_FALSE(qh_test::drawn_text_centre("#4")) << "past the first end without a detonation";
  EXPECT_TRUE(qh_test::drawn_text_centre("#5"));
  EXPECT_TRUE(qh_test::drawn_text_centre("Cit / mat:ST"));

  const AnalysisPanelOutput plates = press("Isolate Plates");
  // A toggle asks for the opposite of the current state. Plate isolation is off and asks for true;
  // zone isolation was switched on above and asks for false.
  EXPECT_EQ(plates.plate_isolation, (std::vector<std::pair<std::size_t, bool>>{{0, true}}));
  EXPECT_EQ(press("Isolate Zones").zone_isolation, (std::vector<std::pair<std::size_t, bool>>{{0, false}}));
  EXPECT_TRUE(press("Show Hit Plates").isolate_all_plates);
  EXPECT_TRUE(press("Show Hit Zones").isolate_all_zones);
  EXPECT_TRUE(frame().range_changes.empty());

  // The shot's slider dragged to its right end: 30 km, in the frame it moved only.
  // Both range sliders write their value beside the frame, where no grab covers it: at 15 km the grab stands
  // where the middle of the frame would write it.
  qh_test::mark_slider_grabs();
  // 15 km is the middle of a slider that runs from 0 to 30, the one place where a value written in
  // the frame's centre would lie under the grab.
  pane().trajectory_range_km = 15.0F;
  frame();
  ASSERT_EQ(qh_test::marked_grabs().size(), 2U);
  const auto covered = qh_test::grab_covers("15.0 km");
  ASSERT_TRUE(covered);
  EXPECT_FALSE(*covered);
  // Back to 10 km, so that the default range and the shot's range read the same and the lookup by
  // occurrence below can count on its order.
  pane().trajectory_range_km = 10.0F;
  frame();
  // Blanks are not drawn: the default range's value, then the heading's "10.0km", then the shot's value, with
  // its slider's frame left of it.
  const auto value = qh_test::drawn_text_centre("10.0 km", 2);
  ASSERT_TRUE(value);
  // From the centre of the value, half the text's width leads to its left edge, and 12 pixels more
  // reach into the right end of the slider's frame.
  const ImVec2 shot_slider(value->x - ImGui::CalcTextSize("10.0 km").x / 2 - 12, value->y);
  const auto* label = &shot_slider;
  const ImGuiWindow* window = ImGui::FindWindowByName("Analysis###analysis_panel");
  const ImVec2 end(window->Rect().Max.x - 4, label->y);
  frame(*label, false);
  frame(*label, true);
  // Dragging 400 pixels past the window's edge makes the slider stop at its upper limit, so
  // exactly 30 is expected whatever the frame's width.
  const AnalysisPanelOutput dragged = frame(ImVec2(end.x + 400, label->y), true);
  EXPECT_EQ(dragged.range_changes, (std::vector<std::pair<std::size_t, float>>{{0, 30.0F}}));
  // The two sliders are separate: moving the shot's own range must not also ask for a new default.
  EXPECT_FALSE(dragged.default_range);
  // Once the mouse is released, the next frame must report no change, or a resting slider would
  // ask for the same range in every frame.
  frame(ImVec2(end.x + 400, label->y), false);
  EXPECT_TRUE(frame().range_changes.empty());
}

TEST_F(AnalysisWindowFrames, ShellOutcomesStandUnderTheirPlates) {
  pane().trajectories = {five_plate_shot()};
  show(kTrajectoryTab);
  frame();
  // The test font has no dash: texts are looked for on either side of it.
  EXPECT_TRUE(qh_test::drawn_text_centre("ricochet @ #3 25mm mat:ST"));
  EXPECT_TRUE(qh_test::drawn_text_centre("detonation inside Cit"));
  EXPECT_TRUE(qh_test::drawn_text_centre("300/25mm eff"));
  EXPECT_TRUE(qh_test::drawn_text_centre("ricochet @ 10.0"));
  // The unsimulated HE shell only under the first plate; the detonation line only under the fifth.
  EXPECT_TRUE(qh_test::drawn_text_centre("57mm pen"));
  // The second argument picks a later occurrence, counted from zero, so this says that the text
  // was drawn once only.
  EXPECT_FALSE(qh_test::drawn_text_centre("57mm pen", 1));
  EXPECT_TRUE(qh_test::drawn_text_centre("Kongo AP detonates inside Cit"));
  EXPECT_TRUE(qh_test::drawn_text_centre("3.3m after plate #2"));

  // Without compared ships: the shot's rows, no shell rows.
  pane().trajectories[0].shell_results = armor_common::armor_viewer_state::ArcResults{};
  frame();
  EXPECT_TRUE(qh_test::drawn_text_centre("#5"));
  EXPECT_FALSE(qh_test::drawn_text_centre("Kongo"));
}

// A shell's outcome reads in the interface language, and in a narrow window its line breaks rather than running
// past the edge: every word of it is drawn inside the window.
TEST_F(AnalysisWindowFrames, ShellOutcomesReadInTheInterfaceLanguageAndStayInsideANarrowWindow) {
  struct Case {
    const char* locale;
    std::string overpen;  // a shell that passed every plate without arming its fuse
    std::string ricochet;
    std::string detonation;
  };
  const std::vector<Case> cases{
      {"en", "overpen (fuse never armed)", "ricochet @ #3 25mm mat:ST", "detonation inside Cit"},
      {"ru", "сквозное пробитие (взрыватель не взведён)", "рикошет @ #3 25mm mat:ST", "взрыв внутри: Cit"},
      {"ja", "過貫通（信管未作動）", "跳弾 @ #3 25mm mat:ST", "Cit内で爆発"},
  };
  // Russian and Japanese need glyphs that the test font may lack. All expected texts are gathered
  // first so that the glyphs are merged once, before anything is drawn.
  std::vector<std::string> all;
  for (const Case& c : cases) all.insert(all.end(), {c.overpen, c.ricochet, c.detonation});
  ASSERT_TRUE(qh_test::merge_cjk_glyphs(all)) << "fonts-wqy-microhei";
  ShotTrajectory shot = five_plate_shot();
  // A copy of the shell that detonated. With arming and detonation both cleared it counts as
  // having passed through, which adds the third kind of outcome to the same shot.
  auto through = shot.shell_results->shells[1];
  through.outcome->fuse_armed_at.reset();
  through.outcome->detonated_after.reset();
  shot.shell_results->shells.push_back(through);
  pane().trajectories = {shot};
  // The new width takes effect a frame late, which the frames drawn by show() and after it allow
  // for.
  window_size = {260, 1900};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const qh_test::LocaleScope scope(c.locale);
    show(kTrajectoryTab);
    frame();
    const ImGuiWindow* window = ImGui::FindWindowByName("Analysis###analysis_panel");
    ASSERT_NE(window, nullptr);
    const ImVec2 min = window->InnerClipRect.Min;
    const ImVec2 max = window->InnerClipRect.Max;
    // A wrapped line is drawn in pieces, so the whole sentence could not be found as one text. The
    // words are looked up one by one and each must lie inside the window's clip area.
    std::vector<std::string> words = qh_test::words_of(c.overpen);
    for (const std::string& word : qh_test::words_of(c.ricochet)) words.push_back(word);
    for (const std::string& word : qh_test::words_of(c.detonation)) words.push_back(word);
    qh_test::expect_drawn_within(words, min, max);
    // Looks for a word of another language, which catches a text that is drawn in English beside
    // its translation.
    EXPECT_FALSE(qh_test::drawn_text_centre(c.locale == std::string("en") ? "сквозное" : "overpen"));
  }
}

// At the range slider's ends an AP shell has no outcome: from 0 km nothing is fired, at 27.5 km the 203 mm
// shell falls short while the 406 mm one is simulated. Each says why.
TEST_F(AnalysisWindowFrames, AnApShellWithoutAnOutcomeSaysWhy) {
  // This shell has every value the simulation needs, so only the range can explain its missing
  // outcome.
  ShellParams cruiser = shell(AmmoType::Kind::AP, 203);
  cruiser.mass = 118;
  cruiser.muzzle_speed = 762;
  cruiser.air_drag = 0.3F;
  cruiser.normalization = 8;
  cruiser.detonator_threshold = 34;
  ShellParams no_values = shell(AmmoType::Kind::AP, 406);  // no normalization or fuse threshold
  show(kTrajectoryTab);
  for (const auto& [range, text] :
       {std::pair{0.0F, "not fired at 0 km"}, std::pair{27.5F, "out of range at 27.5 km"}}) {
    SCOPED_TRACE(text);
    ShotTrajectory shot = five_plate_shot();
    shot.range_km = range;
    armor_common::armor_viewer_state::ShotShellResult short_of{0, 0, "Mogami", cruiser, std::nullopt, {}};
    armor_common::armor_viewer_state::ShotShellResult broken{0, 1, "Mogami", no_values, std::nullopt, {}};
    // Neither shell has an outcome, so there is no first end either. The reason shown has to come
    // from the shell's own values and the range.
    shot.shell_results = armor_common::armor_viewer_state::ArcResults{std::nullopt, {short_of, broken}, 1, range};
    pane().trajectories = {shot};
    frame();
    EXPECT_TRUE(qh_test::drawn_text_centre(text));
    // At 0 km the range is reason enough for both shells, so the missing values are not mentioned.
    // Only at 27.5 km does the second shell report them.
    EXPECT_EQ(qh_test::drawn_text_centre("no ballistic data").has_value(), range > 0);
    EXPECT_FALSE(qh_test::drawn_text_centre("unknown"));
  }
}

TEST_F(AnalysisWindowFrames, SplashTabListsTheReachedBoxesAgainstTheComparedShells) {
  PenCheckShip kongo = compared("k", "Kongo");
  kongo.shells = {shell(AmmoType::Kind::AP, 356), shell(AmmoType::Kind::HE, 203, 40)};
  viewer.compare_ships = {kongo};
  viewer.ifhe = true;
  // The reference stays good for the whole test because the result is filled in place and never
  // reset or emplaced again.
  auto& result = pane().splash_result.emplace();
  // 203 / 6 / 1000 is 0.03383, shown with four decimals as 0.0338.
  result.size = 203.0F / 6 / 1000;
  show(kSplashTab);
  EXPECT_TRUE(qh_test::drawn_text_centre("Splash half-extent: 0.0338 model units"));
  EXPECT_TRUE(qh_test::drawn_text_centre("No splash boxes overlap at this point."));
  // The triangle counts are optional. Until they are present the line is left out, rather than
  // shown with zeros.
  EXPECT_FALSE(qh_test::drawn_text_centre("Triangles in volume"));

  result.hits.emplace();
  result.hits->triangles_in_volume = 12;
  result.hits->triangles_penetrated = 5;
  result.reached = {{"Magazine", "Hull_SB_cit_ammo", 60, 1200, true}, {"Bow 2.3", "Hull_SB_bow_2_3", 0, 0, false}};
  frame();
  EXPECT_TRUE(qh_test::drawn_text_centre("Triangles in volume: 12  |  Penetrated: 5"));
  EXPECT_TRUE(qh_test::drawn_text_centre("Magazine"));
  EXPECT_TRUE(qh_test::drawn_text_centre("60mm"));
  EXPECT_TRUE(qh_test::drawn_text_centre("1200 HP"));
  // One row per HE or SAP shell under each box: 40 mm raised to 50 by IFHE.
  EXPECT_TRUE(qh_test::drawn_text_centre("Kongo 203mm HE"));
  // Two boxes and one HE shell make two rows, so a second occurrence must exist and a third must
  // not. The AP shell gets no row under either box.
  EXPECT_TRUE(qh_test::drawn_text_centre("50mm pen (IFHE)", 1));
  EXPECT_FALSE(qh_test::drawn_text_centre("Kongo 203mm HE", 2));
  EXPECT_FALSE(qh_test::drawn_text_centre("Kongo 356mm"));
}

TEST_F(AnalysisWindowFrames, ImpactLinesCarryTheShipDotOnlyWhenShipsAreCompared) {
  ShotTrajectory shot = five_plate_shot();
  dovuzeruro::ballistics::ImpactResult impact;
  impact.impact_speed = 468;
  impact.flight_time = 6.2F;
  // The angle is in radians and is shown in degrees: 0.1675 is about 9.6.
  impact.impact_angle = 0.1675F;
  shot.arcs = {{{}, impact, 0}};
  pane().trajectories = {shot};
  show(kTrajectoryTab);
  // Gives the left edge of a text's first glyph, or -1 if it was not drawn. Two missing texts
  // would compare as equal, so the check that the line was drawn has to come before the
  // comparison.
  const auto start_x = [](std::string_view text) {
    const auto at = qh_test::drawn_text_start(text);
    return at ? at->first->VtxBuffer[at->second].pos.x : -1.0F;
  };
  EXPECT_TRUE(qh_test::drawn_text_centre("v=468 m/s  t=6.2s  fall=9.6"));
  EXPECT_FLOAT_EQ(start_x("v=468"), start_x("Arc 1")) << "one ship: no dot before the line";

  impact.impact_speed = 470;
  // The last value is the ship's position. A second ship among the shot's arcs is what brings the
  // dots in, as the viewer's own comparison list stays empty throughout. Both lines must then
  // start further right than the heading.
  pane().trajectories[0].arcs.push_back({{}, impact, 1});
  frame();
  EXPECT_GT(start_x("v=468"), start_x("Arc 1"));
  EXPECT_GT(start_x("v=470"), start_x("Arc 1"));
}

// No pane has the number 9. The Trajectory tab says so, while the Splash tab shows the same hint
// as for a pane without a result. With pane 1 active again the Trajectory tab asks for a click.
TEST_F(AnalysisWindowFrames, HintsWithoutAPaneOrItsResults) {
  viewer.active_pane = 9;
  show(kTrajectoryTab);
  frame();
  EXPECT_TRUE(qh_test::drawn_text_centre("No active pane."));
  show(kSplashTab);
  frame();
  EXPECT_TRUE(qh_test::drawn_text_centre("Click on armor in Splash mode to analyze HE splash damage."));
  viewer.active_pane = 1;
  show(kTrajectoryTab);
  frame();
  EXPECT_TRUE(qh_test::drawn_text_centre("Click on armor in Trajectory mode to cast shell arcs."));
}

// The window's own words in the language shown, tab by tab: titles, controls, hovers, units and hints.
TEST_F(AnalysisWindowFrames, EveryTabReadsInTheInterfaceLanguage) {
  struct Case {
    const char* locale;
    std::vector<std::string> ships;       // with a compared ship
    std::vector<std::string> trajectory;  // with the five plate shot
    std::string hover;                    // over the button that isolates the hit plates
    std::vector<std::string> splash;      // with a result that reached no box
    std::string zones;                    // once it reached one
    std::vector<std::string> hints;       // no ships, no pane, no shots, no splash result
  };
  const std::vector<Case> cases{
      {"en",
       {"Analysis", "Ships", "Trajectory", "Splash", "IFHE (+25% HE penetration)", "Clear all"},
       {"This simulation is based on reverse engineered data and may not accurately reflect how the game simulates "
        "ballistics.",
        "Range:", "Clear All", "Show Hit Plates", "Show Hit Zones", "Isolate Plates", "Isolate Zones",
        "4 hits, 100mm @ 10.0km", "10.0 km"},
       "Isolate only armor plates hit by all trajectories",
       {"Splash half-extent: 0.0338 model units", "Triangles in volume: 12  |  Penetrated: 5",
        "No splash boxes overlap at this point."},
       "Zones in splash volume:",
       {"Search and add ships above to compare penetration", "No active pane.",
        "Click on armor in Trajectory mode to cast shell arcs.",
        "Click on armor in Splash mode to analyze HE splash damage."}},
      {"de",
       {"Analyse", "Schiffe", "Flugbahn", "Splash", "IFHE (+25 % HE-Durchschlag)", "Alle entfernen"},
       {"Diese Simulation beruht auf per Reverse Engineering gewonnenen Daten und gibt womöglich nicht genau wieder, "
        "wie das Spiel die Ballistik simuliert.",
        "Entfernung:", "Alle löschen", "Getroffene Platten", "Getroffene Zonen", "Platten isolieren",
        "Zonen isolieren", "Treffer: 4  Panzerung: 100mm  Entfernung: 10.0km", "10.0 km"},
       "Nur die von allen Bahnen getroffenen Panzerplatten isolieren",
       {"Halbe Splash-Ausdehnung: 0.0338 Modelleinheiten", "Dreiecke im Volumen: 12  |  Durchschlagen: 5",
        "An dieser Stelle überschneiden sich keine Splash-Boxen."},
       "Zonen im Splash-Volumen:",
       {"Oben Schiffe suchen und hinzufügen, um die Durchschlagskraft zu vergleichen", "Kein aktiver Bereich.",
        "Im Flugbahn-Modus auf die Panzerung klicken, um Granatenbahnen zu zeichnen.",
        "Im Splash-Modus auf die Panzerung klicken, um den HE-Splash-Schaden zu untersuchen."}},
      {"fr",
       {"Analyse", "Navires", "Trajectoire", "Éclats", "IFHE (+25 % de pénétration HE)", "Tout effacer"},
       {"Cette simulation repose sur des données issues de rétro-ingénierie et peut ne pas refléter exactement la "
        "façon dont le jeu simule la balistique.",
        "Distance :", "Tout effacer", "Plaques touchées", "Zones touchées", "Isoler les plaques", "Isoler les zones",
        "Coups : 4  Blindage : 100mm  Distance : 10.0km", "10.0 km"},
       "Isoler uniquement les plaques de blindage touchées par toutes les trajectoires",
       {"Demi-étendue des éclats : 0.0338 unités du modèle", "Triangles dans le volume : 12  |  Pénétrés : 5",
        "Aucune zone d'éclats ne chevauche ce point."},
       "Zones dans le volume d'éclats :",
       {"Recherchez et ajoutez des navires ci-dessus pour comparer la pénétration", "Aucun volet actif.",
        "Cliquez sur le blindage en mode Trajectoire pour tracer des arcs d'obus.",
        "Cliquez sur le blindage en mode Éclats pour analyser les dégâts d'éclats HE."}},
      {"zh",
       {"分析", "战舰", "弹道", "溅射", "IFHE（高爆弹穿深 +25%）", "全部清除"},
       {"此模拟基于逆向工程得到的数据，可能无法准确反映游戏模拟弹道的方式。", "距离：", "全部清除", "显示命中装甲板",
        "显示命中区域", "隔离装甲板", "隔离区域", "命中：4  装甲：100毫米  距离：10.0公里", "10.0 公里"},
       "仅单独显示所有弹道命中的装甲板",
       {"溅射半径：0.0338 模型单位", "范围内三角形：12  |  已击穿：5", "此处没有重叠的溅射盒。"},
       "溅射范围内的区域：",
       {"在上方搜索并添加舰船以比较穿深", "没有活动窗格。", "在弹道模式下点击装甲以绘制炮弹弹道。",
        "在溅射模式下点击装甲以分析高爆弹溅射伤害。"}},
  };
  std::vector<std::string> all;
  for (const Case& c : cases) {
    // Every text that will be looked up, hovers and headings included, must be in this list, or
    // its glyphs would be missing when it is drawn.
    for (const auto* texts : {&c.ships, &c.trajectory, &c.splash, &c.hints}) all.insert(all.end(), texts->begin(), texts->end());
    all.push_back(c.hover);
    all.push_back(c.zones);
  }
  ASSERT_TRUE(qh_test::merge_cjk_glyphs(all)) << "fonts-wqy-microhei";
  PenCheckShip kongo = compared("k", "Kongo");
  kongo.shells = {shell(AmmoType::Kind::HE, 203, 40)};
  const auto shows = [](const std::vector<std::string>& texts) {
    for (const std::string& text : texts) EXPECT_TRUE(qh_test::drawn_text_centre(text)) << text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const qh_test::LocaleScope scope(c.locale);
    // Shots and splash result are cleared as well, so that each language starts from the same
    // state as the first.
    viewer.active_pane = 1;
    viewer.compare_ships = {kongo};
    pane().trajectories.clear();
    pane().splash_result.reset();
    show(kShipsTab);
    frame();
    shows(c.ships);

    pane().trajectories = {five_plate_shot()};
    show(kTrajectoryTab);
    frame();
    shows(c.trajectory);
    // Position 3 has to stay the button for the hit plates in every language, because the hover
    // text is checked over it. The long notice at the front is one entry, although it is written
    // as two joined literals in some languages.
    const auto button = qh_test::drawn_text_centre(c.trajectory[3]);
    ASSERT_TRUE(button);
    frame(*button);  // a tooltip is measured in the frame it appears and drawn from the next
    frame(*button);
    EXPECT_TRUE(qh_test::drawn_text_centre(c.hover)) << c.hover;

    auto& result = pane().splash_result.emplace();
    result.size = 203.0F / 6 / 1000;
    result.hits.emplace();
    result.hits->triangles_in_volume = 12;
    result.hits->triangles_penetrated = 5;
    show(kSplashTab);
    frame();
    shows(c.splash);
    // No box was reached until now, which the "no boxes" text above needed. The reference is still
    // good here and ends with the reset below.
    result.reached = {{"Magazine", "Hull_SB_cit_ammo", 60, 1200, true}};
    frame();
    EXPECT_TRUE(qh_test::drawn_text_centre(c.zones)) << c.zones;

    viewer.compare_ships.clear();
    pane().splash_result.reset();
    // The hints need the opposite state: no compared ships, then no active pane, then a pane
    // without shots and without a splash result. Each step changes only what its hint depends on.
    show(kShipsTab);
    EXPECT_TRUE(qh_test::drawn_text_centre(c.hints[0])) << c.hints[0];
    viewer.active_pane = 9;
    show(kTrajectoryTab);
    frame();
    EXPECT_TRUE(qh_test::drawn_text_centre(c.hints[1])) << c.hints[1];
    viewer.active_pane = 1;
    pane().trajectories.clear();
    frame();
    EXPECT_TRUE(qh_test::drawn_text_centre(c.hints[2])) << c.hints[2];
    show(kSplashTab);
    frame();
    EXPECT_TRUE(qh_test::drawn_text_centre(c.hints[3])) << c.hints[3];
  }
}

}  // namespace
