// libFuzzer target: contents listings of the constants repository's data/versions folder. What reads is
// ascending, and each number's plain decimal file name lists it again.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "krev_data_mgr/constants/listing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace krev_data_mgr::constants;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto builds = parse_constants_listing(text);
  if (!builds) return 0;
  if (!std::is_sorted(builds->begin(), builds->end())) std::abort();
  nlohmann::json plain = nlohmann::json::array();
  for (const auto build : *builds) plain.push_back({{"name", std::to_string(build) + ".json"}});
  const auto again = parse_constants_listing(plain.dump());
  if (!again || *again != *builds) std::abort();
  return 0;
}
