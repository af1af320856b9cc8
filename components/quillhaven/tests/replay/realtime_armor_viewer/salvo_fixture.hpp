/*
 * Builds shells and salvos from a few values and enters them in a viewer's list and key index
 * together. The fixture's setup first adds the walls and installs the draw recorder, then ties
 * each shell of the first salvo to a hit in the history by a shared shot id. Tests start from that
 * state and act on the viewer directly.
 */
#pragma once
// A viewer holding two salvos on the synthetic ship: salvo 5, two shells from the history not analysed
// yet, and salvo 6, one ricochet whose path 900 is already drawn.

#include "synthetic_ship.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace qh_test::realtime {

// Without a trajectory the shell counts as not analysed; passing an id makes it look analysed
// without running anything.
inline rav::SalvoShell shell_at(float range_m, rav::HitOutcome::Kind kind = rav::HitOutcome::Kind::Penetration,
                                std::optional<std::uint64_t> trajectory = std::nullopt) {
  rav::SalvoShell shell;
  shell.range_m = range_m;
  shell.outcome = {kind, {}};
  shell.trajectory = trajectory;
  return shell;
}

inline rav::SalvoGroup group_of(std::uint32_t key, float first_time, std::vector<rav::SalvoShell> shells) {
  rav::SalvoGroup group;
  group.key = rav::SalvoKey{key};
  group.first_time = first_time;
  group.last_time = first_time;
  group.attacker_name = "Alice";
  group.shell_label = "AP Mk8";
  group.shell.caliber = 406;
  group.shells = std::move(shells);
  return group;
}

// The index stores the position the group is about to take, so it must be written before the push,
// while the key is still readable in the unmoved group.
inline void add_group(rav::RealtimeArmorViewer& viewer, rav::SalvoGroup group) {
  viewer.salvo_index[group.key] = viewer.salvos.size();
  viewer.salvos.push_back(std::move(group));
}

class SalvoFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    add_walls(viewer.pane);
    draws.install(viewer);
    auto history = std::make_shared<win::ShipHitHistory>();
    rav::SalvoGroup salvo = group_of(5, 10, {});
    salvo.shell = big_ap_shell();
    // Shot ids 1 and 2 appear in both the hit and its shell.
    for (std::uint32_t shot = 1; shot <= 2; ++shot) {
      history->hits.push_back({hit_from(0, 0, shot), 10});
      rav::SalvoShell shell = shell_at(9000, rav::HitOutcome::Kind::Overpenetration);
      shell.shot_id = shot;
      salvo.shells.push_back(shell);
    }
    viewer.ship_hits = history;
    add_group(viewer, salvo);
    add_group(viewer, group_of(6, 20, {shell_at(9000, rav::HitOutcome::Kind::Ricochet, 900)}));
  }
  rav::RealtimeArmorViewer viewer;
  DrawRecorder draws;
};

}  // namespace qh_test::realtime
