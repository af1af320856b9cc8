// libFuzzer target: the text of "discord_parties_postees.json" read as the record of posted battles, and a
// record read back written again the same.
#include "quillhaven/integrations/discord/posted_store.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parties = quillhaven::integrations::discord::parse_posted_parties(text);
  if (!parties) return 0;
  const auto again = quillhaven::integrations::discord::parse_posted_parties(
      quillhaven::integrations::discord::posted_parties_text(*parties));
  if (!again || *again != *parties) std::abort();
  return 0;
}
