// libFuzzer target: the text of "clan_trajectoires_envoyees.json" read as the sent-trajectories store; what it reads
// is written again and must read back the same.
#include "quillhaven/integrations/clan_trajectories/store.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ct = quillhaven::integrations::clan_trajectories;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto state = ct::parse_clan_trajectoires_state(text);
  if (!state) return 0;
  std::string written;
  try {
    written = ct::serialize_clan_trajectoires_state(*state);
  } catch (...) {
    return 0;  // names that are not UTF-8 cannot be written; the store then keeps its file
  }
  const auto again = ct::parse_clan_trajectoires_state(written);
  if (!again || *again != *state) std::abort();
  return 0;
}
