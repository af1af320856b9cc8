// libFuzzer target: the text of "discord_parties_postees.json" read as the record of posted battles.
#include "quillhaven/integrations/discord/posted_store.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto store = quillhaven::integrations::discord::PostedStore::from_text("discord_parties_postees.json", text);
  (void)store->contains(text.substr(0, size / 2));
  return 0;
}
