/*
 * Splits an H.264 Annex B byte stream at its start codes into views of the NAL units, leaving the
 * codes out; the spans point into `data`, which must outlive them, and bytes ahead of the first
 * code are dropped.
 */
#include "krev_minimap_renderer/encoder/annex_b.hpp"

#include <utility>

namespace krev_minimap_renderer::encoder {

std::vector<std::span<const std::uint8_t>> annex_b_nal_units(std::span<const std::uint8_t> data) {
  // Start code positions (where the code begins) and the position of the unit after each.
  std::vector<std::pair<std::size_t, std::size_t>> codes;
  // 00 00 00 01 67 00 00 01 68 gives codes (0, 4) and (5, 8).
  for (std::size_t i = 0; i + 3 <= data.size();) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      codes.emplace_back(i, i + 3);
      i += 3;
    } else if (i + 4 <= data.size() && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1) {
      codes.emplace_back(i, i + 4);
      i += 4;
    } else {
      ++i;
    }
  }
  std::vector<std::span<const std::uint8_t>> units;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    const std::size_t begin = codes[k].second;
    // A unit ends where the next code begins, the last at the end of the data.
    const std::size_t end = k + 1 < codes.size() ? codes[k + 1].first : data.size();
    if (end > begin) units.push_back(data.subspan(begin, end - begin));
  }
  return units;
}

}  // namespace krev_minimap_renderer::encoder
