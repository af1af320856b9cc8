#pragma once
// What a pane's highlight overlay shows: an armor zone, a material group of a zone, one plate, named
// hull parts or named splash boxes. Two targets are equal when kind and data are (lists in order).

#include "quillhaven/state/armor_viewer/plate_key.hpp"

#include <string>
#include <variant>
#include <vector>

namespace quillhaven::armor_viewer {

struct ZoneHighlight {
  std::string zone;
  friend bool operator==(const ZoneHighlight&, const ZoneHighlight&) = default;
};
struct ZoneMaterialHighlight {
  std::string zone;
  std::string material;
  friend bool operator==(const ZoneMaterialHighlight&, const ZoneMaterialHighlight&) = default;
};
struct HullPartsHighlight {
  std::vector<std::string> names;
  friend bool operator==(const HullPartsHighlight&, const HullPartsHighlight&) = default;
};
struct SplashBoxesHighlight {
  std::vector<std::string> names;
  friend bool operator==(const SplashBoxesHighlight&, const SplashBoxesHighlight&) = default;
};

using HighlightTarget =
    std::variant<ZoneHighlight, ZoneMaterialHighlight, PlateKey, HullPartsHighlight, SplashBoxesHighlight>;

}  // namespace quillhaven::armor_viewer
