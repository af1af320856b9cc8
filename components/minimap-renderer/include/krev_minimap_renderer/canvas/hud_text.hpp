#pragma once
// Texts and icon keys of the battle overlays that every painter of draw commands shares.

#include <cstdint>
#include <string>
#include <string_view>

#include "dovuzeruro/rpc/enums.hpp"

namespace krev_minimap_renderer {

// The key of a cause of death among the death-cause icons; "main_caliber" for any other reason.
std::string_view death_cause_icon_key(const dovuzeruro::rpc::DeathReason& reason);

// Minutes and seconds, each at least two digits: 125 -> "02:05", 6000 -> "100:00".
std::string clock_text(std::int64_t seconds);

}  // namespace krev_minimap_renderer
