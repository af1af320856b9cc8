// libFuzzer target: any bytes read as a constants XML file (and its battle sections), and as the text
// of a versioned constants JSON document.
#include "dovuzeruro/rpc/constants.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace rpc = dovuzeruro::rpc;
  if (auto group = rpc::parse_constants_xml({data, size}, "battle.xml")) {
    if (auto battle = rpc::battle_constants_from(std::move(*group), "battle.xml"); !battle) {
      (void)battle.error().to_string();
    }
  } else {
    (void)group.error().to_string();
  }
  rpc::GameConstants constants = rpc::GameConstants::builtin();
  constants.merge_versioned_json(std::string_view(reinterpret_cast<const char*>(data), size), {});
  return 0;
}
