// libFuzzer target: the expected-values reader on any text, and the rating over what it read.
#include "krev_replay_insights/expected_values/expected_values.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using krev_replay_insights::expected_values::ExpectedValuesData;
  using krev_replay_insights::expected_values::ShipBattleTotals;
  const auto read = ExpectedValuesData::from_json(std::string_view(reinterpret_cast<const char*>(data), size));
  // The error text is built and dropped so that the formatting of errors is exercised as well.
  if (!read) {
    (void)read.error().to_string();
    return 0;
  }
  std::vector<ShipBattleTotals> totals;
  // Eight ships with ids 0 to 7, whether or not the text read has values for them; ship 0 has a
  // zero second figure, and ship 5 gives {5, 5000, 1, 3, 1}.
  for (std::uint64_t ship = 0; ship < 8; ++ship)
    totals.push_back({ship, 1000 * ship, 1, static_cast<std::uint32_t>(1 + ship % 3), 1});
  (void)ExpectedValuesData::rating_band(&*read, totals);
  return 0;
}
