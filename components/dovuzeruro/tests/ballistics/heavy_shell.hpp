#pragma once
// The heavy 203 mm shell of the ballistics tests and benchmarks: 118 kg at 853 m/s.

#include <string>
#include <utility>

#include "dovuzeruro/ballistics/ballistics.hpp"

namespace dovuzeruro_test {

inline dovuzeruro::ballistics::ShellParams heavy_shell(std::string name) {
  dovuzeruro::ballistics::ShellParams s;
  s.name = std::move(name);
  s.caliber = 203;
  s.mass = 118;
  s.muzzle_speed = 853;
  s.krupp = 2400;
  s.air_drag = 0.321F;
  s.normalization = 6;
  s.detonator_threshold = 34;
  return s;
}

}  // namespace dovuzeruro_test
