// libFuzzer target: any bytes read as a pickle give a value tree or an error; an accepted tree can be
// walked as JSON and as the parameter dictionary without a fault.
#include "dovuzeruro/game_params/decode.hpp"
#include "dovuzeruro/game_params/pickle_json.hpp"
#include "dovuzeruro/pickle/reader.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace pickle = dovuzeruro::pickle;
  namespace gp = dovuzeruro::game_params;
  for (const bool decode_strings : {true, false}) {
    pickle::ReadOptions options;
    options.decode_strings = decode_strings;
    auto prefix = pickle::read_prefix({data, size}, options);
    if (!prefix) {
      (void)prefix.error().to_string();
      continue;
    }
    if (!decode_strings) break;
    (void)gp::pickle_to_json(*prefix->value);
    if (auto load = gp::params_from_root(*prefix->value); !load) (void)load.error().to_string();
  }
  return 0;
}
