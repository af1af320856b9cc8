#pragma once
// The NAL units of an H.264 or H.265 access unit in Annex B form.

#include <cstdint>
#include <span>
#include <vector>

namespace krev_minimap_renderer::encoder {

// The units after each start code (00 00 01 or 00 00 00 01, wholly inside the data) up to the next start
// code or the end, without their start codes; empty units are left out.
[[nodiscard]] std::vector<std::span<const std::uint8_t>> annex_b_nal_units(std::span<const std::uint8_t> data);

}  // namespace krev_minimap_renderer::encoder
