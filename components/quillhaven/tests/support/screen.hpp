#pragma once
// What the real-window tests share: how many colours a picture holds (a blank or broken one holds a handful).

#include "quillhaven/app/shell/screenshot.hpp"

#include <cstddef>
#include <cstdint>
#include <set>

namespace qh_test {

inline std::size_t distinct_colours(const quillhaven::app::shell::Screenshot& shot) {
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i + 3 < shot.rgba.size(); i += 4) {
    colours.insert(shot.rgba[i] | shot.rgba[i + 1] << 8 | shot.rgba[i + 2] << 16);
  }
  return colours.size();
}

}  // namespace qh_test
