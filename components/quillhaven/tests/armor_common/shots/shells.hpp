#pragma once
// A shell of the shot tests: 118 kg at 853 m/s, of the given kind and calibre in millimetres.

#include "heavy_shell.hpp"
#include "quillhaven/armor_common/shots/shots.hpp"

#include <string>
#include <utility>

namespace qh_test {

inline quillhaven::armor_common::shots::ShellParams test_shell(dovuzeruro::ballistics::AmmoType::Kind kind,
                                                               float caliber, std::string name = "shell") {
  quillhaven::armor_common::shots::ShellParams s = dovuzeruro_test::heavy_shell(std::move(name));
  s.ammo_type.kind = kind;
  s.caliber = caliber;
  return s;
}

}  // namespace qh_test
