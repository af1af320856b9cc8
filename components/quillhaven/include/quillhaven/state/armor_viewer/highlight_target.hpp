#pragma once
// What a pane's highlight overlay shows: an armor zone, a material group of a zone, one plate, named
// hull parts or named splash boxes (two targets are equal when kind and data are, lists in order); and
// the camera rings a pane's scene drew.

#include "quillhaven/state/armor_viewer/plate_key.hpp"

#include <array>
#include <string>
#include <variant>
#include <vector>

namespace quillhaven::state::armor_viewer {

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

// A camera ring as a pane's scene drew it, for its hover tooltip: its points are (center x + semi_x cos a,
// center y + vertical_offset, center z + semi_z sin a).
struct CameraRing {
  std::string label;
  float semi_x = 0;
  float semi_z = 0;
  std::array<float, 3> center{};  // y without the offset
  float vertical_offset = 0;
};

}  // namespace quillhaven::state::armor_viewer
