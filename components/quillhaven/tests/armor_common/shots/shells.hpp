#pragma once
// A shell of the shot tests: 118 kg at 853 m/s, of the given kind and calibre in millimetres.

#include "quillhaven/armor_common/shots/shots.hpp"

#include <string>

namespace qh_test {

inline quillhaven::armor_shots::ShellParams test_shell(dovuzeruro::ballistics::AmmoType::Kind kind, float caliber,
                                                       std::string name = "shell") {
  quillhaven::armor_shots::ShellParams s;
  s.name = std::move(name);
  s.ammo_type.kind = kind;
  s.caliber = caliber;
  s.mass = 118;
  s.muzzle_speed = 853;
  s.krupp = 2400;
  s.air_drag = 0.321F;
  s.normalization = 6;
  s.detonator_threshold = 34;
  return s;
}

}  // namespace qh_test
