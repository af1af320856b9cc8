#pragma once
// Whether two sets of camouflage schemes hold the same schemes.

#include "dovuzeruro/export/camo_scheme_id.hpp"

#include <algorithm>
#include <set>

namespace quillhaven::data::game_data {

[[nodiscard]] inline bool camo_sets_equal(const std::set<dovuzeruro::model_export::CamoSchemeId>& a,
                                          const std::set<dovuzeruro::model_export::CamoSchemeId>& b) {
  return a.size() == b.size() && std::ranges::equal(a, b);
}

}  // namespace quillhaven::data::game_data
