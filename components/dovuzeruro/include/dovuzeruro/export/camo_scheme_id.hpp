#pragma once
// The number of one camouflage scheme of a ship's camouflage source: its position in the source's
// scheme list, texture-only schemes first.

#include <compare>
#include <cstdint>
#include <string>

namespace dovuzeruro::model_export {

struct CamoSchemeId {
  std::uint64_t value = 0;

  // "CamoSchemeId(7)".
  std::string debug_string() const { return "CamoSchemeId(" + std::to_string(value) + ")"; }
  friend auto operator<=>(const CamoSchemeId&, const CamoSchemeId&) = default;
};

}  // namespace dovuzeruro::model_export
