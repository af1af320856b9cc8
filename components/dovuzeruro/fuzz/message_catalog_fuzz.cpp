// libFuzzer target: a game build's compiled message catalogue (.mo) and look-ups in it.
#include "dovuzeruro/gettext/catalog.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto catalog = dovuzeruro::gettext::MessageCatalog::from_mo_bytes({data, size});
  if (!catalog) return 0;
  const std::string_view id(reinterpret_cast<const char*>(data), size < 16 ? size : 16);
  (void)catalog->gettext(id);
  (void)catalog->gettext("IDS_SHIP");
  return 0;
}
