/*
 * Exercises the armor penetration rules from the inside out: which zone a shell path is in after a
 * number of plates, what a simulated shot amounts to, and whether that agrees with the outcome the
 * server reported. The later tests cover the simpler check of one plate against one shell, and the
 * building of a ship entry whose shells are looked up by name among the game parameters. The
 * parameters are small hand-made sets, so each expected value can be worked out from the numbers
 * in the test.
 */
#include "quillhaven_viewmodel/armor/penetration.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillhaven_viewmodel::armor {
namespace {

namespace gp = dovuzeruro::game_params;
using dovuzeruro::ballistics::AmmoType;
using dovuzeruro::ballistics::PlateResult;

// The inverse of the factor that the expected RngZone bounds below multiply by.
constexpr float kRadiansPerDegree = 1.0F / 57.29578F;

// A plate opens its zone when first crossed and closes it when crossed again. After two plates the
// path is in the citadel, after three it is back in the hull, and after four it is outside.
TEST(ArmorZones, PlatesToggleTheZoneThePathIsIn) {
  const std::vector<std::string> zones{"hull", "citadel", "citadel", "hull"};
  // The sixth entry asks for five crossings of a four-plate path: a count past the end gives no
  // zone.
  const std::vector<std::optional<std::string>> expected{std::nullopt, "hull", "citadel", "hull", std::nullopt,
                                                         std::nullopt};
  for (std::size_t count = 0; count < expected.size(); ++count) {
    EXPECT_EQ(zone_at_crossing(zones, count), expected[count]) << count;
  }
}

TEST(ArmorSimulation, OutcomeFollowsDetonationZoneOrStoppingPlate) {
  const std::vector<std::string> zones{"Hull", "Citadel_Bow", "Citadel_Bow"};
  // The detonation index names the last plate crossed. Index 1 means two plates are behind the
  // shell, Hull and Citadel_Bow, so it bursts inside the citadel. The zone name only has to denote
  // a citadel part, not equal "Citadel".
  ShotSimulation shot{.detonated = true, .detonation_index = 1, .stop_index = {}, .plate_results = {}};
  EXPECT_EQ(simulated_outcome(shot, zones), SimOutcome::Citadel);
  shot.detonation_index = 2;  // left the citadel again
  EXPECT_EQ(simulated_outcome(shot, zones), SimOutcome::Penetration);
  // Detonating without an index means the shell burst after leaving the ship, which counts the
  // same as never detonating.
  shot.detonation_index.reset();
  EXPECT_EQ(simulated_outcome(shot, zones), SimOutcome::Overpenetration);

  shot = {.detonated = false, .detonation_index = {}, .stop_index = {}, .plate_results = {}};
  EXPECT_EQ(simulated_outcome(shot, zones), SimOutcome::Overpenetration);
  shot.plate_results.resize(2);
  shot.plate_results[0].kind = 2;
  shot.plate_results[1].kind = 3;
  // The stopping plate's result kind decides: 2 is a ricochet and 3 a shatter. Index 2 lies past
  // the two results and falls back to Stopped.
  const std::vector<std::pair<std::size_t, SimOutcome>> cases{
      {0, SimOutcome::Ricochet}, {1, SimOutcome::Shatter}, {2, SimOutcome::Stopped}};
  for (const auto& [index, outcome] : cases) {
    shot.stop_index = index;
    EXPECT_EQ(simulated_outcome(shot, zones), outcome) << index;
  }
}

TEST(ArmorSimulation, ServerComparisonAppliesOvermatchAndRicochetBands) {
  ShellBallistics shell;
  shell.caliber = 460;
  shell.ricochet_at = 45 * kRadiansPerDegree;
  shell.always_ricochet_at = 60 * kRadiansPerDegree;
  const std::vector<std::string> zones{"Hull"};
  const ShotSimulation penetrated{.detonated = true, .detonation_index = 0, .stop_index = {}, .plate_results = {}};
  const ShellOutcome ricochet{ShellOutcome::Kind::Ricochet, {}};
  const ShellOutcome penetration{ShellOutcome::Kind::Penetration, {}};

  // With no zones there is nothing to compare, so no verdict is given.
  EXPECT_EQ(compare_with_server(penetrated, {}, 10, 50, penetration, shell), std::nullopt);
  // 50 degrees lies between 45 and 60, where a ricochet is a matter of chance, so neither side can
  // be called wrong. The bounds repeat the conversion to radians and back because float rounding
  // need not return exactly 45 and 60.
  EXPECT_EQ(compare_with_server(penetrated, zones, 50, 50, ricochet, shell),
            SimVerdict(RngZone{50, 45 * kRadiansPerDegree * 57.29578F, 60 * kRadiansPerDegree * 57.29578F}));
  EXPECT_EQ(compare_with_server(penetrated, zones, 70, 50, ricochet, shell), SimVerdict(Agrees{}));
  EXPECT_EQ(compare_with_server(penetrated, zones, 44, 50, ricochet, shell),
            SimVerdict(Disagrees{ricochet, SimOutcome::RicochetAngleTooLow}));
  // 460 > 14.3 x 32 = 457.6 overmatches; 33 mm (471.9) does not.
  EXPECT_EQ(compare_with_server(penetrated, zones, 50, 32, ricochet, shell),
            SimVerdict(Disagrees{ricochet, SimOutcome::OvermatchNoRicochet}));
  // At 70 degrees a 33 mm plate must bounce the shell, which contradicts the reported penetration.
  // With 32 mm, in the next check, overmatch rules the ricochet out and the same report agrees.
  EXPECT_EQ(compare_with_server(penetrated, zones, 70, 33, penetration, shell),
            SimVerdict(Disagrees{penetration, SimOutcome::AlwaysRicochet}));
  EXPECT_EQ(compare_with_server(penetrated, zones, 70, 32, penetration, shell), SimVerdict(Agrees{}));
  const ShellOutcome citadel{ShellOutcome::Kind::Citadel, {}};
  // The angle is harmless here, so the zones decide: after the only plate the shell is in Hull,
  // which is a penetration and not a citadel hit.
  EXPECT_EQ(compare_with_server(penetrated, zones, 10, 50, citadel, shell),
            SimVerdict(Disagrees{citadel, SimOutcome::Penetration}));
  // An underwater outcome has no simulated counterpart and gives no verdict, whereas an
  // unrecognized one is still compared and disagrees.
  EXPECT_EQ(compare_with_server(penetrated, zones, 10, 50, {ShellOutcome::Kind::Underwater, {}}, shell), std::nullopt);
  const ShellOutcome odd{ShellOutcome::Kind::Unrecognized, "odd"};
  EXPECT_EQ(compare_with_server(penetrated, zones, 65, 50, odd, shell),
            SimVerdict(Disagrees{odd, SimOutcome::AlwaysRicochet}));
}

TEST(ArmorPenetration, CheckByAmmoType) {
  ShellParams he;
  he.name = "he";
  he.ammo_type = AmmoType{AmmoType::Kind::HE, {}};
  he.he_penetration = 30;
  EXPECT_EQ(check_plate_penetration(he, 37, true), PenCheck::Shatters);
  EXPECT_EQ(check_plate_penetration(he, 37, false), PenCheck::Penetrates);  // 37.5 with IFHE
  // Thickness equal to the penetration still passes; the limit is inclusive.
  EXPECT_EQ(check_plate_penetration(he, 30, true), PenCheck::Penetrates);
  he.he_penetration.reset();
  EXPECT_EQ(check_plate_penetration(he, 10, true), PenCheck::Unknown);

  ShellParams cs;
  cs.ammo_type = AmmoType{AmmoType::Kind::CS, {}};
  cs.cs_penetration = 30;
  EXPECT_EQ(check_plate_penetration(cs, 37, false), PenCheck::Shatters);  // never multiplied

  ShellParams ap;
  ap.ammo_type = AmmoType{AmmoType::Kind::AP, {}};
  ap.caliber = 460;
  EXPECT_EQ(check_plate_penetration(ap, 32, true), PenCheck::Penetrates);
  EXPECT_EQ(check_plate_penetration(ap, 33, true), PenCheck::AngleDependent);
  // However thick the plate, AP without overmatch is never reported as shattering, since the
  // result depends on the angle.
  EXPECT_EQ(check_plate_penetration(ap, 500, true), PenCheck::AngleDependent);

  // The capture must exist before the call whose message it collects.
  qh_test::LogCapture log({"quillhaven_viewmodel::armor::penetration"});
  ShellParams torpedo;
  torpedo.name = "T1";
  torpedo.ammo_type = AmmoType{AmmoType::Kind::Other, "torpedo"};
  EXPECT_EQ(check_plate_penetration(torpedo, 10, true), PenCheck::Unknown);
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"Unknown ammo type 'torpedo' for shell 'T1', cannot check penetration"});
}

gp::Param projectile(std::uint64_t id, std::string name, std::string type, float diameter_m) {
  gp::Projectile p;
  p.ammo_type = std::move(type);
  p.bullet_diametr = diameter_m;
  return gp::Param{gp::GameParamId{id}, "P" + std::to_string(id), std::move(name), std::nullopt, "", p};
}

// Shells are given by parameter name, not by id, so they must equal the name of a projectile in
// the same set.
gp::Param ship(std::uint64_t id, std::string name, std::vector<std::string> shells) {
  gp::Vehicle vehicle;
  vehicle.level = 8;
  vehicle.config_data.emplace();
  vehicle.config_data->main_battery_ammo.insert(shells.begin(), shells.end());
  return gp::Param{gp::GameParamId{id}, "S" + std::to_string(id), std::move(name),
                   gp::ParamSpecies{gp::Species::Cruiser}, "Japan", vehicle};
}

TEST(ArmorPenetration, ShipEntrySortsShellsAndRejectsUnknownShells) {
  std::vector<gp::Param> params{projectile(1, "HE_203", "HE", 0.203F), projectile(2, "AP_203", "AP", 0.203F),
                                projectile(3, "HE_127", "HE", 0.127F), ship(10, "PJSC001_Cruiser", {"HE_203", "AP_203", "HE_127"}),
                                ship(11, "PJSC002_Broken", {"HE_203", "NoSuchShell"}), ship(12, "PJSC003_Odd", {"PJSC001_Cruiser"})};
  const auto provider = gp::GameMetadataProvider::from_parts(std::move(params), {});

  const auto entry = pen_check_ship(*provider, "PJSC001_Cruiser");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->display_name, "PJSC001_Cruiser");  // no catalogue: the parameter's own name
  EXPECT_EQ(entry->tier, 8U);
  EXPECT_EQ(entry->species, static_cast<std::uint8_t>(gp::Species::Cruiser));
  std::vector<std::string> names;
  for (const auto& shell : entry->shells) names.push_back(shell.name);
  // Sorted by name, not by caliber or by the order in which they were given.
  EXPECT_EQ(names, (std::vector<std::string>{"AP_203", "HE_127", "HE_203"}));

  // One unknown shell rejects the whole ship, even though HE_203 exists.
  EXPECT_FALSE(pen_check_ship(*provider, "PJSC002_Broken"));
  EXPECT_FALSE(pen_check_ship(*provider, "PJSC003_Odd"));  // names a ship, not a projectile
  EXPECT_FALSE(pen_check_ship(*provider, "HE_203"));       // not a ship
  EXPECT_FALSE(pen_check_ship(*provider, "missing"));
}

}  // namespace
}  // namespace quillhaven_viewmodel::armor
