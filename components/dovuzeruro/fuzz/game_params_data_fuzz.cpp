// libFuzzer target: any bytes given as GameParams.data (reversed zlib around a pickle) give parameter
// records or an error, never a fault.
#include "dovuzeruro/game_params/decode.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto load = dovuzeruro::game_params::unpickle_game_params_report(std::vector<std::uint8_t>(data, data + size));
  if (!load) (void)load.error().to_string();
  return 0;
}
